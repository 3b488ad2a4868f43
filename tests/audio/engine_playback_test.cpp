// What the headphones get: scheduled starts, song time before 0, the playback mix, and stops
// during each phase of a run.

#include <gtest/gtest.h>

#include "audio/audio_start.h"
#include "audio/playback_buffer.h"
#include "audio/state_commands.h"
#include "engine_fixture.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

constexpr auto kStart = std::chrono::seconds(1000);  // the simulated clock before any stream
constexpr double kOutputLatency_s = 0.005;           // SimulatedStreamSpec's default

Request listen_request(double start_ms, double end_ms) {
  Request r;
  r.mode = "listen";
  r.scheduled = true;
  r.start_ms = start_ms;
  r.end_ms = end_ms;
  r.user_id = kUser;
  r.session_id = kSession;
  return r;
}

// The headphones start 300 ms early (300 ms of silence, then the song from startMs) or 200 ms
// late (the song from startMs + 200 ms), so every listener hears the same song position at the
// same moment.
TEST(EnginePlayback, ScheduledListenLinesUpWithTheScheduledMoment) {
  struct Case {
    double early_ms;
  };
  for (const Case c : {Case{300}, Case{-200}}) {
    SCOPED_TRACE(c.early_ms);
    TempHome home;
    const auto song = stored(test_signal(48000 * 6));
    EngineRun run(studio(), home, listen_request(1000, 3000));
    run.inputs.source = write_source(home, "song.wav", song);
    // The clock stands still until the stream starts: the first frame is heard at
    // kStart + output latency.
    const auto heard = kStart + std::chrono::microseconds(std::llround(kOutputLatency_s * 1e6));
    run.inputs.scheduled_start = heard + std::chrono::microseconds(std::llround(c.early_ms * 1000));
    std::optional<double> position_early;
    run.host->at(0.1, [&] {
      position_early = run.inputs.status->with([](auto& s) { return s.position_ms; }).value();
    });
    auto result = run.run();
    ASSERT_TRUE(result.ok()) << result.error();
    const auto played = run.host->played();
    const auto skip = static_cast<std::int64_t>(std::llround(-c.early_ms * 48));
    for (std::size_t i = 0; i < 48000; ++i) {
      const std::int64_t at = skip + static_cast<std::int64_t>(i);
      const float expected = at < 0 ? 0.0f : song[48000 + static_cast<std::size_t>(at)];
      ASSERT_NEAR(played[i], expected, 1e-6) << "frame " << i;
    }
    ASSERT_TRUE(position_early);
    if (c.early_ms > 0) {
      EXPECT_LT(*position_early, 1000);
    }
  }
}

// A record run from −2 s: song time before 0 plays silence, and the line is still cut.
TEST(EnginePlayback, NegativeStartPlaysSilenceBeforeTheSong) {
  TempHome home;
  const auto song = stored(test_signal(48000 * 4));
  EngineRun run(studio(), home, record_request(-2000, 2000, {{"first", 500, 1500}}));
  run.inputs.source = write_source(home, "song.wav", song);
  auto result = run.run();
  ASSERT_TRUE(result.ok()) << result.error();
  const auto played = run.host->played();
  for (std::size_t i = 0; i < 96000; ++i) ASSERT_EQ(played[i], 0.0f) << i;
  EXPECT_NEAR(played[96000], song[0], 1e-6);
  ASSERT_EQ(result->takes.size(), 1u);
  EXPECT_EQ(result->takes[0].song_start_sample, 12000);  // 250 ms before the line
}

TEST(EnginePlayback, MixFeedsBothChannelsAndClamps) {
  const ChannelData stereo_source = {{0.9f, 0.1f, 0.2f}, {-0.9f, 0.3f, 0.4f}};
  const ChannelData mono_guide = {{0.4f, 0.5f}};
  ChannelData playback(2, std::vector<float>(4, 0.0f));
  mix_into(playback, stereo_source, &mono_guide, 0.5f, 0);
  EXPECT_EQ(playback[0], (std::vector<float>{1.0f, 0.35f, 0.2f, 0.0f}));
  EXPECT_EQ(playback[1], (std::vector<float>{-0.7f, 0.55f, 0.4f, 0.0f}));

  ChannelData shifted(2, std::vector<float>(3, 0.0f));
  const ChannelData mono_source = {{0.1f, 0.2f}};
  mix_into(shifted, mono_source, nullptr, 0.0f, -1);
  EXPECT_EQ(shifted[0], (std::vector<float>{0.0f, 0.1f, 0.2f}));
  EXPECT_EQ(shifted[1], shifted[0]);

  ChannelData quiet(2, std::vector<float>(2, 0.0f));
  mix_into(quiet, mono_source, &mono_guide, 0.5f, 0, 0.5f);
  EXPECT_EQ(quiet[0], (std::vector<float>{0.25f, 0.35f}));
}

// "preview" plays the take's own file from its first sample; positionMs counts from startMs.
TEST(EnginePlayback, PreviewPlaysTheTakeFromItsStart) {
  TempHome home;
  const auto take = stored(test_signal(48000 * 2));
  Request r = listen_request(5000, 6000);
  r.mode = "preview";
  r.scheduled = false;
  EngineRun run(studio(), home, r);
  run.inputs.source = write_source(home, "take.wav", take);
  auto result = run.run();
  ASSERT_TRUE(result.ok()) << result.error();
  const auto played = run.host->played();
  for (std::size_t i = 0; i < 48000; ++i) ASSERT_NEAR(played[i], take[i], 1e-6) << i;
  const auto position = run.inputs.status->with([](auto& s) { return s.position_ms; });
  EXPECT_GT(*position, 6000);
  EXPECT_EQ(run.inputs.status->with([](auto& s) { return s.phase; }), "Wiedergabe");
}

// audio_stop while loading, while opening the devices, and while recording: "Abgebrochen",
// no takes, no new files, no stream left.
TEST(EnginePlayback, StopInEveryPhaseCancelsTheRun) {
  enum class When { loading, opening, recording };
  for (const When when : {When::loading, When::opening, When::recording}) {
    SCOPED_TRACE(static_cast<int>(when));
    TempHome home;
    auto host = std::make_shared<SimulatedHost>(studio(0.01));
    AudioState state(home.folders());
    state.host = host;
    const auto song = write_source(home, "song.wav", test_signal(48000 * 5));
    (void)state.prepared.with([&](auto& p) { p["song"] = song; });
    if (when == When::opening) host->at(0, [&] { audio_stop(state); });
    if (when == When::recording) host->at(1.5, [&] { audio_stop(state); });
    Request r = record_request(0, 4000, {{"a", 1000, 2000}});
    r.source = "song";
    ASSERT_TRUE(audio_start(state, r).ok());
    if (when == When::loading) audio_stop(state);
    const AudioStatus end = wait_for_end(*state.status);
    EXPECT_EQ(end.phase, "Abgebrochen");
    EXPECT_EQ(end.error, "");
    EXPECT_TRUE(end.takes.empty());
    EXPECT_TRUE(std::filesystem::is_empty(home.audio()));
    EXPECT_EQ(host->open_streams(), 0u);
  }
}

}  // namespace
}  // namespace lyrafold
