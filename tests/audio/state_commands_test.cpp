/*
 * Tests the audio state commands on an AudioState rooted in the test temp directory. It covers the
 * heard position that audio_status reports from the shared status, the stop flag, and releasing
 * prepared files. It also checks the German messages returned when the prepared-file map or the
 * status guard is broken.
 */
#include "audio/state_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "audio/simulated_host.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

// The second Folders member is left empty.
AudioState make_state() { return AudioState(Folders{testing::TempDir(), std::nullopt}); }

// Buffers are written a quarter second before they are heard: the position is the one heard at
// the moment of asking, never beyond what was written.
TEST(StateCommands, StatusTellsThePositionHeardWhenAsked) {
  auto state = make_state();
  state.host = std::make_shared<SimulatedHost>(SimulatedHostOptions{});  // clock stands at 1000 s
  // 1000 s in nanoseconds, the simulated host's clock.
  const std::int64_t now_ns = 1000'000'000'000;
  struct Case {
    const char* name;
    bool running;
    std::int64_t heard_at_ns;
    double expected_ms;
  };
  // Worked values with heard_ms 2000: heard 250 ms ahead gives 2000 − 250 = 1750. Heard 40 ms ago
  // gives 2040. 900 ms ago would give 2900 but stops at written_ms 2100. With the run ended,
  // position_ms 2000 is returned unchanged.
  const Case cases[] = {
      {"heard 250 ms from now", true, now_ns + 250'000'000, 1750},
      {"heard 40 ms ago", true, now_ns - 40'000'000, 2040},
      {"past what was written", true, now_ns - 900'000'000, 2100},
      {"run ended: as recorded", false, now_ns - 40'000'000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)state.status->with([&](AudioStatus& s) {
      s.running = c.running;
      s.position_ms = 2000;
      s.heard_at_ns = c.heard_at_ns;
      s.heard_ms = 2000;
      s.written_ms = 2100;
    });
    auto status = audio_status(state);
    ASSERT_TRUE(status.ok());
    EXPECT_NEAR(status->position_ms, c.expected_ms, 1e-9);
  }
}

TEST(StateCommands, StopSetsTheFlag) {
  auto state = make_state();
  audio_stop(state);
  EXPECT_TRUE(state.stop->load());
}

TEST(StateCommands, ReleaseRemovesEntryAndFileAndIgnoresUnknownIds) {
  auto state = make_state();
  const fs::path file = fs::path(testing::TempDir()) / "cache-release.audio";
  std::ofstream(file) << "bytes";
  state.prepared.with([&](auto& prepared) { prepared["a"] = file; });

  // The first release removes both the map entry and the file. Later releases of a missing or
  // malformed id still succeed.
  EXPECT_TRUE(audio_release(state, "a").ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(audio_release(state, "a").ok()) << "second release finds nothing";
  EXPECT_TRUE(audio_release(state, "not even a uuid").ok());
  EXPECT_EQ(state.prepared.with([](auto& prepared) { return prepared.size(); }), 0u);
}

TEST(StateCommands, BrokenLocksGiveTheirMessages) {
  auto state = make_state();
  // A throw inside with is what leaves each guard broken for the commands below.
  state.prepared.with([](auto&) { throw std::runtime_error("holder failed"); });
  state.status->with([](auto&) { throw std::runtime_error("holder failed"); });

  const auto released = audio_release(state, "a");
  ASSERT_FALSE(released.ok());
  EXPECT_EQ(released.error(), "Audio-Speicher gesperrt.");
  const auto status = audio_status(state);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Audio-Status nicht verfügbar.");
}

}  // namespace
}  // namespace lyrafold
