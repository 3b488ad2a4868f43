// The device host is chosen at the first device question, once, and never for the clock.
#include "shell/lazy_audio_host.h"

#include <gtest/gtest.h>

#include "audio/audio_start.h"

namespace lyrafold {
namespace {

// Listing devices succeeds and every other device call fails with "nein", which shows the call
// reached this host. Its clock answers zero, so a positive now() proves the lazy host did not ask
// it.
struct ListingHost final : AudioHost {
  Result<DeviceListing> devices() override { return DeviceListing{}; }
  Result<StreamConfig> default_config(AudioDevice, Direction) override { return fail("nein"); }
  Result<std::unique_ptr<AudioStream>> build_input_stream(AudioDevice, const StreamConfig&,
                                                          std::unique_ptr<InputHandler>) override {
    return fail("nein");
  }
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice, const StreamConfig&, std::unique_ptr<OutputHandler>) override {
    return fail("nein");
  }
  MonotonicTime now() const noexcept override { return MonotonicTime(0); }
};

TEST(LazyAudioHost, ChoosesOnceAtTheFirstDeviceQuestionNeverForTheClock) {
  int chosen = 0;
  LazyAudioHost host([&]() -> std::shared_ptr<AudioHost> {
    ++chosen;
    return std::make_shared<ListingHost>();
  });
  // The clock is read before any device question; chosen staying 0 shows that reading it never
  // runs the factory.
  const auto before = host.now();
  EXPECT_GT(host.now().count(), 0);  // the shared monotonic clock, not the host's
  EXPECT_GE(host.now(), before);
  EXPECT_EQ(chosen, 0);
  EXPECT_TRUE(host.devices());
  // default_config is forwarded to the chosen host, so its error text arrives unchanged.
  EXPECT_EQ(host.default_config(AudioDevice{}, Direction::input).error(), "nein");
  EXPECT_TRUE(host.devices());
  // Two listings and a config query, yet the factory ran once: the first host it returns is kept.
  EXPECT_EQ(chosen, 1);
  EXPECT_TRUE(host.chosen());
}

TEST(LazyAudioHost, WithoutAnyHostSaysSoAndAsksAgainNextTime) {
  int asked = 0;
  LazyAudioHost host([&]() -> std::shared_ptr<AudioHost> {
    ++asked;
    return nullptr;
  });
  // A null result is not kept, so each device question fails with kNoAudioSystem and calls the
  // factory again; two calls make asked 2.
  EXPECT_EQ(host.devices().error(), kNoAudioSystem);
  EXPECT_EQ(host.build_output_stream(AudioDevice{}, StreamConfig{}, nullptr).error(),
            kNoAudioSystem);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace lyrafold
