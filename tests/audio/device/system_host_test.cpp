// The app's host on the private sound server: it chooses again while no stream is open, so a
// sound server that answers only after the app started is used from the next listing on.

#include "audio/system_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/devices.h"
#include "pulse_server.h"

namespace lyrafold {
namespace {

using test::LoadedModule;

// PULSE_SERVER pointed elsewhere for the lifetime of this object: no sound server answers.
class ServerAway {
 public:
  ServerAway() : server_(std::getenv("PULSE_SERVER")) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/lyrafold-test/native", 1);
  }
  ~ServerAway() { back(); }
  ServerAway(const ServerAway&) = delete;
  ServerAway& operator=(const ServerAway&) = delete;
  void back() { ::setenv("PULSE_SERVER", server_.c_str(), 1); }

 private:
  std::string server_;
};

TEST(SystemAudioHost, TakesTheSoundServerOnceItAnswers) {
  ASSERT_TRUE(test::pulse_server_given());
  ServerAway away;
  SystemAudioHost host;
  ASSERT_EQ(host.current(), "portaudio");
  const auto before = host.devices();
  ASSERT_TRUE(before.ok()) << before.error();

  away.back();
  const auto listed = list_audio_devices(host);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(host.current(), "pulse");
  EXPECT_EQ(listed->outputs, std::vector<std::string>{"Schleife"});
  EXPECT_EQ(listed->default_output, "Schleife");
  // A device handed out by the host it replaced opens nothing on the new one.
  for (const auto& info : before->devices) {
    if (!info.output) continue;
    const auto config = host.default_config(info.device, Direction::output);
    EXPECT_EQ(config.ok() ? "" : config.error(), "Audiogerät nicht gefunden.");
  }
}

TEST(SystemAudioHost, ListsADeviceAddedAfterItWasCreated) {
  SystemAudioHost host;
  ASSERT_EQ(host.current(), "pulse");
  ASSERT_TRUE(list_audio_devices(host).ok());
  LoadedModule later(
      "module-null-sink sink_name=spaeter sink_properties=device.description=Später");
  const auto listed = list_audio_devices(host);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->outputs, (std::vector<std::string>{"Schleife", "Später"}));
  const auto selected = select_audio_device(host, Direction::output, "Später");
  ASSERT_TRUE(selected.ok()) << selected.error();
  const auto config = host.default_config(*selected, Direction::output);
  ASSERT_TRUE(config.ok()) << config.error();
}

}  // namespace
}  // namespace lyrafold
