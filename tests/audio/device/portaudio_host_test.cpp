// PortAudioHost through ALSA's pulse plugin on the private sound server: devices are enumerated
// afresh at every listing while no stream is open, and never under an open stream.

#include "audio/portaudio_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/devices.h"
#include "pulse_server.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

// A home folder of our own, so that ALSA reads this test's ".asoundrc"; restored at the end.
class AlsaHome {
 public:
  AlsaHome() : home_(std::getenv("HOME") ? std::getenv("HOME") : "") {
    std::string pattern = testing::TempDir() + "lyrafold-alsa-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    ::setenv("HOME", dir_.c_str(), 1);
  }
  ~AlsaHome() {
    ::setenv("HOME", home_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  AlsaHome(const AlsaHome&) = delete;
  AlsaHome& operator=(const AlsaHome&) = delete;

  // An ALSA device "lyrafold_later" that plays into the server's sink "loop".
  void plug_in() const {
    std::ofstream(dir_ / ".asoundrc") << "pcm.lyrafold_later {\n type pulse\n device loop\n}\n";
  }

 private:
  std::string home_;
  fs::path dir_;
};

bool lists(const AudioDevices& devices, const std::string& name) {
  return std::count(devices.outputs.begin(), devices.outputs.end(), name) > 0;
}

class SilentOutput final : public OutputHandler {
 public:
  void failed() noexcept override {}
  void render(OutputSamples samples, StreamInstant, StreamInstant) noexcept override {
    std::visit([](auto span) { std::fill(span.begin(), span.end(), 0); }, samples);
  }
};

TEST(PortAudioHost, FindsADevicePluggedInLaterButNeverRescansUnderAnOpenStream) {
  ASSERT_TRUE(test::pulse_server_given());
  AlsaHome home;
  auto host = PortAudioHost::open();
  ASSERT_TRUE(host.ok()) << host.error();
  const auto first = list_audio_devices(**host);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_FALSE(lists(*first, "lyrafold_later"));

  // A stream is open: its device keys and PortAudio's state must stay as they are.
  auto output = select_audio_device(**host, Direction::output, "pulse");
  ASSERT_TRUE(output.ok()) << output.error();
  auto config = (*host)->default_config(*output, Direction::output);
  ASSERT_TRUE(config.ok()) << config.error();
  auto stream = (*host)->build_output_stream(*output, *config, std::make_unique<SilentOutput>());
  ASSERT_TRUE(stream.ok()) << stream.error();
  ASSERT_TRUE((*stream)->start().ok());
  home.plug_in();
  const auto during = list_audio_devices(**host);
  ASSERT_TRUE(during.ok()) << during.error();
  EXPECT_FALSE(lists(*during, "lyrafold_later"));
  stream->reset();

  const auto after = list_audio_devices(**host);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_TRUE(lists(*after, "lyrafold_later"));
  EXPECT_TRUE(select_audio_device(**host, Direction::output, "lyrafold_later").ok());
  // The indices moved: a device handed out before opens nothing now.
  const auto stale = (*host)->default_config(*output, Direction::output);
  EXPECT_EQ(stale.ok() ? "" : stale.error(), "Audiogerät nicht gefunden.");
}

}  // namespace
}  // namespace lyrafold
