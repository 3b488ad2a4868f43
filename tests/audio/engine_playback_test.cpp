// What the headphones get: scheduled starts, song time before 0, the playback mix, and stops
// during each phase of a run.

#include <gtest/gtest.h>

#include "audio/audio_start.h"
#include "audio/event_queue.h"
#include "audio/playback_buffer.h"
#include "audio/playback_feed.h"
#include "audio/state_commands.h"
#include "audio/stream_callbacks.h"
#include "audio_codec/resample.h"
#include "engine_fixture.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

// mix_frames over the whole of `playback` (two channels of equal length).
void mix_into(ChannelData& playback, const ChannelData& source, const ChannelData* guide,
              float guide_gain, std::int64_t offset, float source_gain = 1.0f) {
  std::vector<float*> out;
  for (auto& channel : playback) out.push_back(channel.data());
  const std::size_t length = playback.empty() ? 0 : playback[0].size();
  mix_frames(out, 0, length, source, guide, {source_gain, guide_gain}, offset);
}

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

// The playback is mixed while it plays, well past the first second filled before the start: the
// device hears exactly the whole mix, at 48 kHz and converted for a 44.1 kHz device; the guide
// ends early and the rest is the song alone.
TEST(EnginePlayback, PlaybackFilledWhilePlayingIsTheWholeMix) {
  for (const std::uint32_t rate : {48000u, 44100u}) {
    SCOPED_TRACE(rate);
    TempHome home;
    auto options = studio();
    options.devices[0].output->config.rate = rate;
    Request r = record_request(1000, 5500, {{"a", 2000, 3000}});
    r.guide_gain = 0.5f;
    EngineRun run(options, home, r);
    run.inputs.source = write_source(home, "song.wav", test_signal(48000 * 6));
    run.inputs.guide = write_source(home, "guide.wav", test_signal(48000 * 3));
    auto result = run.run();
    ASSERT_TRUE(result.ok()) << result.error();

    auto song = decode_audio_file(*run.inputs.source);
    auto guide = decode_audio_file(*run.inputs.guide);
    ASSERT_TRUE(song.ok() && guide.ok());
    ChannelData mix(2, std::vector<float>(48000 * 9 / 2, 0.0f));
    mix_into(mix, *song, &*guide, 0.5f, 48000);
    auto expected = resample_channels(mix, 48000, rate);
    ASSERT_TRUE(expected.ok());
    const auto played = run.host->played();
    ASSERT_GE(played.size(), (*expected)[0].size());
    for (std::size_t i = 0; i < (*expected)[0].size(); ++i)
      ASSERT_EQ(played[i], (*expected)[0][i]) << "frame " << i;
  }
}

// Frames the filling thread has not reached play as silence and are reported lost, so the lines
// they touch are asked for again; a simulated device waits for them instead.
TEST(EnginePlayback, FramesNotYetFilledPlaySilenceAndCountAsLost) {
  auto queue = EventQueue::create();
  auto feed = std::make_shared<PlaybackFeed>(2, 960);
  std::fill_n(feed->writable(0), 480, 0.25f);
  std::fill_n(feed->writable(1), 480, 0.25f);
  feed->publish(480);
  OutputCallbackState s;
  s.playback = feed;
  s.rate = 48000;
  s.channels = 1;
  s.producer = queue->producer();
  s.overrun = std::make_shared<std::atomic<bool>>(false);
  OutputAdapter<float> output(std::move(s));
  std::vector<float> first(480), second(480, 7.0f);
  EXPECT_FALSE(output.behind(480));
  output.render(std::span<float>(first), {}, {});
  EXPECT_TRUE(output.behind(480));
  output.render(std::span<float>(second), {}, {});
  EXPECT_EQ(first, std::vector<float>(480, 0.25f));
  EXPECT_EQ(second, std::vector<float>(480, 0.0f));
  std::vector<AudioEvent::Kind> kinds;
  AudioEvent event;
  while (queue->receive(event, std::chrono::milliseconds(0)) == EventQueue::Wait::event)
    kinds.push_back(event.kind);
  EXPECT_EQ(kinds, (std::vector{AudioEvent::Kind::played, AudioEvent::Kind::played,
                                AudioEvent::Kind::dropout}));
}

// A song the decoder refuses only after the playback began (here: longer than allowed, found at
// 370 s while its signals are made) still ends the record run with the decoder's sentence.
TEST(EnginePlayback, ASongRefusedWhilePlayingEndsTheRunWithItsSentence) {
  TempHome home;
  const auto long_song = home.root() / "long.wav";
  const std::string make =
      "ffmpeg -nostdin -v error -y -f lavfi -i anullsrc=r=8000:cl=mono -t 371 "
      "-c:a pcm_u8 '" +
      long_song.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  EngineRun run(studio(), home, record_request(0, 2000, {{"a", 500, 1500}}));
  run.inputs.source = long_song;
  auto result = run.run();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Audio überschreitet sechs Minuten plus Vorlauf.");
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
