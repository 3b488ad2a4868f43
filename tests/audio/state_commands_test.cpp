#include "audio/state_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

AudioState make_state() { return AudioState(Folders{testing::TempDir(), std::nullopt}); }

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

  EXPECT_TRUE(audio_release(state, "a").ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(audio_release(state, "a").ok()) << "second release finds nothing";
  EXPECT_TRUE(audio_release(state, "not even a uuid").ok());
  EXPECT_EQ(state.prepared.with([](auto& prepared) { return prepared.size(); }), 0u);
}

TEST(StateCommands, BrokenLocksGiveTheirMessages) {
  auto state = make_state();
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
