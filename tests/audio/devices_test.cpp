// Device listing and selection by name, and the stream adapters' conversions.

#include "audio/devices.h"

#include <gtest/gtest.h>

#include "audio/simulated_host.h"

namespace lyrafold {
namespace {

// Only the channel count and sample format vary between the simulated streams; each one runs at
// 48000 Hz and keeps SimulatedStreamSpec's other defaults.
SimulatedStreamSpec spec(std::uint16_t channels, SampleFormat format = SampleFormat::f32) {
  SimulatedStreamSpec s;
  s.config = {channels, 48000, format};
  return s;
}

// Two microphones named alike, a device whose name cannot be read, an output-only "Lautsprecher",
// and an input/output headset; no default input.
SimulatedHostOptions crowded() {
  SimulatedHostOptions o;
  // The device keys expected by the selection test are these positions: "Lautsprecher" is 2 and
  // the empty-named device is 4.
  o.devices = {
      {"USB-Mikrofon", spec(1), std::nullopt},
      {std::nullopt, spec(1), spec(2)},
      {"Lautsprecher", std::nullopt, spec(2)},
      {"USB-Mikrofon", spec(2), std::nullopt},
      {"", spec(1), spec(2)},
  };
  o.default_output = 2;
  return o;
}

TEST(Devices, ListsNamesAsEnumeratedWithDuplicatesAndAbsentDefaults) {
  SimulatedHost host(crowded());
  auto listed = list_audio_devices(host);
  ASSERT_TRUE(listed.ok());
  // The nameless device at position 1 is in neither list, while "" is listed as an ordinary name,
  // and the two microphones stay as two entries in enumeration order.
  EXPECT_EQ(listed->inputs, (std::vector<std::string>{"USB-Mikrofon", "USB-Mikrofon", ""}));
  EXPECT_EQ(listed->outputs, (std::vector<std::string>{"Lautsprecher", ""}));
  EXPECT_FALSE(listed->default_input);
  EXPECT_EQ(listed->default_output, "Lautsprecher");

  EXPECT_EQ(host.listings(), 1u) << "one enumeration of the system per listing";
  // Selecting "" succeeds because only the device at position 4 carries that name; the nameless
  // one does not match it.
  ASSERT_TRUE(select_audio_device(host, Direction::input, "").ok());
  EXPECT_EQ(host.listings(), 2u) << "one enumeration per selection";

  auto options = crowded();
  // The enumeration error reaches listing and selection unchanged, even a selection of the
  // default.
  options.enumeration_error = "Audiodienst nicht erreichbar.";
  SimulatedHost broken(options);
  EXPECT_EQ(list_audio_devices(broken).error(), "Audiodienst nicht erreichbar.");
  EXPECT_EQ(select_audio_device(broken, Direction::output, std::nullopt).error(),
            "Audiodienst nicht erreichbar.");
}

TEST(Devices, SelectsByExactName) {
  SimulatedHost host(crowded());
  struct Case {
    Direction direction;
    std::optional<std::string> name;
    std::optional<std::uint64_t> device;
    const char* refusal;
  };
  // Matching is exact and per direction: "usb-mikrofon" differs in case and "Lautsprecher" has no
  // input, so both count as gone, while two exact matches are refused as duplicates instead of
  // picking one.
  const Case cases[] = {
      {Direction::output, std::nullopt, 2, nullptr},
      {Direction::input, std::nullopt, std::nullopt, kNoDefaultDevice},
      {Direction::input, "USB-Mikrofon", std::nullopt, kDuplicateDeviceName},
      {Direction::input, "usb-mikrofon", std::nullopt, kDeviceGone},
      {Direction::input, "Lautsprecher", std::nullopt, kDeviceGone},
      {Direction::output, "Lautsprecher", 2, nullptr},
      {Direction::input, "", 4, nullptr},
      {Direction::output, "", 4, nullptr},
  };
  for (const Case& c : cases) {
    auto selected = select_audio_device(host, c.direction, c.name);
    SCOPED_TRACE(c.name.value_or("(default)"));
    if (c.refusal) {
      EXPECT_EQ(selected.ok() ? "" : selected.error(), c.refusal);
    } else {
      ASSERT_TRUE(selected.ok()) << selected.error();
      EXPECT_EQ(selected->key, *c.device);
    }
  }
}

// The adapters on their own: one render/capture call through a queue of our own.
struct AdapterBench {
  std::shared_ptr<EventQueue> queue = EventQueue::create();
  std::shared_ptr<std::atomic<bool>> overrun = std::make_shared<std::atomic<bool>>(false);

  template <class T>
  std::vector<T> render(const ChannelData& playback, std::uint16_t channels, std::size_t frames) {
    OutputCallbackState s;
    s.playback = PlaybackFeed::whole(playback);
    s.rate = 48000;
    s.channels = channels;
    s.producer = queue->producer();
    s.overrun = overrun;
    OutputAdapter<T> adapter(std::move(s));
    // The buffer holds frames*channels samples plus one, all preset to 7, so the expectations show
    // which samples the adapter wrote and that an incomplete trailing frame is left untouched.
    std::vector<T> out(frames * channels + 1, T{7});  // one trailing partial frame
    adapter.render(std::span<T>(out), {}, {});
    return out;
  }
  template <class T>
  std::vector<float> capture(const std::vector<T>& interleaved, std::uint16_t channels) {
    auto ring = std::make_shared<SampleRing>(64);
    InputAdapter<T> adapter(InputCallbackState{channels, queue->producer(), overrun, ring, 0});
    adapter.captured(std::span<const T>(interleaved), {});
    AudioEvent event;
    EXPECT_EQ(queue->receive(event, std::chrono::milliseconds(0)), EventQueue::Wait::event);
    std::vector<float> block;
    ring->read(block, static_cast<std::size_t>(event.frames));
    return block;
  }
};

TEST(Devices, OutputAdapterConvertsAndSpreadsChannels) {
  AdapterBench b;
  const ChannelData stereo = {{1.0f, -1.0f, 0.5f}, {0.25f, 0.0f, -0.5f}};
  // Stereo to int16 over 4 frames: 1.0 clamps to 32767, 0.25 gives 8192, 0.5 gives 16384, -1.0
  // gives -32768; the fourth frame lies past the 3-frame playback and is 0, and the ninth sample
  // stays 7.
  EXPECT_EQ(b.render<std::int16_t>(stereo, 2, 4),
            (std::vector<std::int16_t>{32767, 8192, -32768, 0, 16384, -16384, 0, 0, 7}));
  // Mono: the extra sample is a whole frame, past the end of the playback.
  EXPECT_EQ(b.render<std::uint16_t>(stereo, 1, 4),
            (std::vector<std::uint16_t>{0xFFFF, 0x0000, 0xC000, 0x8000, 0x8000}));
  // The mono case takes channel 0 alone (1.0 becomes 0xFFFF, silence 0x8000); here device channels
  // 2 and 3 repeat channel 1's 0.25 and the trailing sample stays 7.
  EXPECT_EQ(b.render<float>(stereo, 4, 1), (std::vector<float>{1.0f, 0.25f, 0.25f, 0.25f, 7.0f}));
}

TEST(Devices, InputAdapterAveragesFramesToMono) {
  AdapterBench b;
  // Six channels, seven samples: only the first whole frame is averaged, and the seventh sample is
  // ignored.
  EXPECT_EQ(b.capture<float>({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1.0f}, 6),
            (std::vector<float>{(0.1f + 0.2f + 0.3f + 0.4f + 0.5f + 0.6f) / 6.0f}));
  // Signed 16-bit divides by 32768, so -32768 becomes -1.0 and 16384 becomes 0.5.
  EXPECT_EQ(b.capture<std::int16_t>({-32768, 16384, 0}, 1),
            (std::vector<float>{-1.0f, 0.5f, 0.0f}));
  // Unsigned 16-bit is centred at 0x8000: frame (0x8000, 0x0000) is (0, -1), averaging to -0.5,
  // and (0xC000, 0xC000) is 0.5.
  EXPECT_EQ(b.capture<std::uint16_t>({0x8000, 0x0000, 0xC000, 0xC000}, 2),
            (std::vector<float>{-0.5f, 0.5f}));
}

}  // namespace
}  // namespace lyrafold
