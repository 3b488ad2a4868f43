// PulseHost against the private sound server: listing, selection, formats, and stream instants
// measured against the loopback itself.

#include "audio/pulse_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/devices.h"
#include "audio_clock/stream_clock.h"
#include "pulse_server.h"

namespace lyrafold {
namespace {

using test::LoadedModule;

// Returns null when connecting fails, after recording a non-fatal failure, so each test stops
// itself with ASSERT_TRUE(host).
std::unique_ptr<PulseHost> connect() {
  auto host = PulseHost::connect();
  EXPECT_TRUE(host.ok()) << (host.ok() ? "" : host.error());
  return host.ok() ? std::move(*host) : nullptr;
}

// True when `name` occurs at least once; duplicate names still count as listed.
bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::count(names.begin(), names.end(), name) > 0;
}

TEST(PulseHost, ListsTheServersDevicesAndDefaultsAfreshAtEveryCall) {
  auto host = connect();
  ASSERT_TRUE(host);
  auto listed = list_audio_devices(*host);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->outputs, std::vector<std::string>{"Schleife"});
  EXPECT_EQ(listed->default_output, "Schleife");
  // The default source is a monitor; it stays, as the loopback's microphone.
  EXPECT_EQ(listed->inputs, std::vector<std::string>{"Monitor of Schleife"});
  EXPECT_EQ(listed->default_input, "Monitor of Schleife");

  // Loaded after the first listing, so finding "Zweite" in the second listing shows the host asks
  // the server again rather than reusing the earlier result.
  LoadedModule second(
      "module-null-sink sink_name=zweite sink_properties=device.description=Zweite");
  auto again = list_audio_devices(*host);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->outputs, (std::vector<std::string>{"Schleife", "Zweite"}));
  EXPECT_FALSE(contains(again->inputs, "Monitor of Zweite")) << "a monitor is no microphone";
}

TEST(PulseHost, SelectsByDescriptionWithTheDeviceMessages) {
  auto host = connect();
  ASSERT_TRUE(host);
  // A second sink with the same description as the loop sink makes "Schleife" ambiguous as an
  // output, while selecting the default output by std::nullopt must still succeed.
  LoadedModule twin("module-null-sink sink_name=twin sink_properties=device.description=Schleife");
  struct Case {
    Direction direction;
    std::optional<std::string> name;
    const char* error;  // nullptr: found
  };
  const Case cases[] = {
      {Direction::output, "Schleife", kDuplicateDeviceName},
      {Direction::output, std::nullopt, nullptr},
      {Direction::output, "Unbekannt", kDeviceGone},
      {Direction::input, "Monitor of Schleife", nullptr},
      {Direction::input, "Schleife", kDeviceGone},  // only an output of that name
  };
  for (const auto& c : cases) {
    auto selected = select_audio_device(*host, c.direction, c.name);
    if (c.error)
      EXPECT_EQ(selected.ok() ? "" : selected.error(), c.error) << c.name.value_or("(default)");
    else
      EXPECT_TRUE(selected.ok()) << c.name.value_or("(default)") << ": " << selected.error();
  }
}

TEST(PulseHost, ReportsEachDevicesOwnFormatAndRefusesTheOthers) {
  auto host = connect();
  ASSERT_TRUE(host);
  // Each sink's own format, rate and channel count must come back from default_config: 16-bit mono
  // at 44100 Hz here, against the loop sink's float stereo at 48000 Hz.
  LoadedModule s16(
      "module-null-sink sink_name=s16 format=s16le rate=44100 channels=1 "
      "sink_properties=device.description=S16");
  LoadedModule s32(
      "module-null-sink sink_name=s32 format=s32le rate=48000 channels=2 "
      "sink_properties=device.description=S32");
  auto loop = select_audio_device(*host, Direction::output, "Schleife");
  auto narrow = select_audio_device(*host, Direction::output, "S16");
  auto wide = select_audio_device(*host, Direction::output, "S32");
  ASSERT_TRUE(loop.ok() && narrow.ok() && wide.ok());
  auto config = host->default_config(*loop, Direction::output);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->channels, 2);
  EXPECT_EQ(config->rate, 48000u);
  EXPECT_EQ(config->format, SampleFormat::f32);
  config = host->default_config(*narrow, Direction::output);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->channels, 1);
  EXPECT_EQ(config->rate, 44100u);
  EXPECT_EQ(config->format, SampleFormat::i16);
  auto wide_config = host->default_config(*wide, Direction::output);
  ASSERT_TRUE(wide_config.ok());
  // default_config accepts the 32-bit sink, but opening an output stream on it with that config is
  // refused with kOutputFormatUnsupported.
  auto refused = open_output_stream(*host, *wide, *wide_config, OutputCallbackState{});
  EXPECT_EQ(refused.ok() ? "" : refused.error(), kOutputFormatUnsupported);
}

// Channel 0 of the playback carries (k + 1) / 2^24 for played frame k; the monitor hands it back
// bit-exact, so every captured frame names the frame that was played into it.
constexpr double kCode = 16777216.0;

// A fixed table of (frame index, instant) pairs filled by one stream's callbacks and read after
// the streams are reset; count is stored only after both arrays are written, so a reader that
// loads count sees finished entries only.
struct Marks {
  static constexpr std::size_t kMax = 4096;
  std::array<double, kMax> frame{};
  std::array<double, kMax> time{};
  std::atomic<std::size_t> count{0};
  // Pairs beyond kMax are dropped silently, so a very long run keeps only its first 4096
  // callbacks.
  void add(double f, double t) {
    const std::size_t i = count.load();
    if (i >= kMax) return;
    frame[i] = f;
    time[i] = t;
    count.store(i + 1);
  }
};

double seconds(StreamInstant t) { return static_cast<double>(t.seconds) + t.nanoseconds * 1e-9; }

class CountingOutput final : public OutputHandler {
 public:
  explicit CountingOutput(Marks& marks) : marks_(marks) {}
  void failed() noexcept override {}
  // Marks the index of the buffer's first frame with its playback instant, then fills the
  // interleaved stereo buffer with the frame code on the left and silence on the right.
  void render(OutputSamples samples, StreamInstant, StreamInstant playback) noexcept override {
    auto frames = std::get<std::span<float>>(samples);
    marks_.add(static_cast<double>(next_), seconds(playback));
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
      // The +1 keeps frame 0 from encoding as 0.0, which the check below treats as nothing
      // captured; frame 99 is written as 100 / 2^24.
      frames[i] = static_cast<float>((static_cast<double>(next_) + 1) / kCode);
      frames[i + 1] = 0;
      ++next_;
    }
  }

 private:
  Marks& marks_;
  std::uint64_t next_ = 0;
};

class CapturingInput final : public InputHandler {
 public:
  CapturingInput(Marks& marks, std::vector<float>& codes) : marks_(marks), codes_(codes) {}
  void failed() noexcept override {}
  // Marks the capture index of the buffer's first frame with its instant and copies the left
  // channel into `codes`, stopping once `codes` is full.
  void captured(InputSamples samples, StreamInstant capture) noexcept override {
    auto frames = std::get<std::span<const float>>(samples);
    marks_.add(static_cast<double>(next_), seconds(capture));
    for (std::size_t i = 0; i + 1 < frames.size() && next_ < codes_.size(); i += 2)
      codes_[next_++] = frames[i];
  }

 private:
  Marks& marks_;
  std::vector<float>& codes_;
  std::size_t next_ = 0;
};

// Linear interpolation of `time` at `frame` in a table of marks.
double time_at(const Marks& marks, double frame) {
  // Picks the first mark after `frame`, or the last one, and interpolates between it and the mark
  // before; past either end it extrapolates. With frame 0 at 1.0 s and 4800 at 1.1 s, frame 2400
  // gives 1.05 s. At least two marks are needed.
  const std::size_t n = marks.count.load();
  std::size_t i = 1;
  while (i + 1 < n && marks.frame[i] <= frame) ++i;
  const double f0 = marks.frame[i - 1], f1 = marks.frame[i];
  return marks.time[i - 1] + (frame - f0) / (f1 - f0) * (marks.time[i] - marks.time[i - 1]);
}

TEST(PulseHost, InstantsOfInputAndOutputAgreeOnTheLoopbackWithinASample) {
  auto host = connect();
  ASSERT_TRUE(host);
  auto sink = select_audio_device(*host, Direction::output, std::nullopt);
  auto source = select_audio_device(*host, Direction::input, std::nullopt);
  ASSERT_TRUE(sink.ok() && source.ok());
  const StreamConfig stereo{2, 48000, SampleFormat::f32};
  Marks played;
  Marks recorded;
  std::vector<float> codes(48000 * 6, 0.0f);
  auto out = host->build_output_stream(*sink, stereo, std::make_unique<CountingOutput>(played));
  auto in =
      host->build_input_stream(*source, stereo, std::make_unique<CapturingInput>(recorded, codes));
  ASSERT_TRUE(out.ok() && in.ok());
  ASSERT_TRUE((*out)->start().ok());
  ASSERT_TRUE((*in)->start().ok());
  // Five seconds of capture stay under the six seconds `codes` can hold.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  in->reset();
  out->reset();

  // Playback is asked for in 100 ms requests: a few buffers a second.
  ASSERT_GT(played.count.load(), 10u) << "the output never settled";
  ASSERT_GT(recorded.count.load(), 100u) << "the input never settled";
  std::vector<double> errors;  // captured instant − heard instant, in samples
  // For each capture mark, the code at its first frame names the played frame k, whose playback
  // instant is interpolated from the output marks; the difference, times 48000, is the error in
  // samples.
  for (std::size_t r = 0; r + 1 < recorded.count.load(); ++r) {
    const auto j = static_cast<std::size_t>(recorded.frame[r]);
    if (j >= codes.size() || codes[j] <= 0) continue;
    // Inverts the encoding exactly: every code up to 2^24 / 2^24 is a float with no rounding, and
    // six seconds at 48000 Hz stay far below that.
    const double k = std::round(codes[j] * kCode) - 1;
    // Frames played before the first output mark would need extrapolation backwards, so they are
    // skipped.
    if (k < played.frame[0]) continue;
    errors.push_back((recorded.time[r] - time_at(played, k)) * 48000.0);
  }
  ASSERT_GT(errors.size(), 100u) << "too little of the playback came back";
  std::sort(errors.begin(), errors.end());
  // The upper middle element after sorting; one late buffer cannot move it.
  const double median = errors[errors.size() / 2];
  // Within three samples counts as agreeing; at least 80 % of all marks must.
  const auto close =
      std::count_if(errors.begin(), errors.end(), [](double e) { return std::abs(e) < 3.0; });
  EXPECT_LT(std::abs(median), 1.0) << "median " << median;
  // An underrun on a loaded machine may throw single buffers off until the line re-anchors.
  EXPECT_GE(static_cast<double>(close), 0.8 * static_cast<double>(errors.size()));
}

}  // namespace
}  // namespace lyrafold
