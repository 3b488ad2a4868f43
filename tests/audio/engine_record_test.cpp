// Recording and calibration on the simulated loopback: takes must hold what was sung at their
// song positions, whatever the round trip, input rate, drift and timestamp jitter.

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

struct RecordCase {
  const char* name;
  double round_trip_ms;
};

// The worked example of a run from 6 s to 14 s with a line from 10 s to 12 s: whatever the
// latency, the take starts at song time 9 750 ms and lasts 2.55 s.
TEST(EngineRecord, TakesHoldTheSungLineAtItsSongPosition) {
  for (const RecordCase c : {RecordCase{"no latency", 0}, RecordCase{"120 ms", 120}}) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const auto song = test_signal(48000 * 15);
    EngineRun run(studio(c.round_trip_ms / 1000), home,
                  record_request(6000, 14000, {{"l1", 10000, 12000}}, c.round_trip_ms));
    run.inputs.source = write_source(home, "song.wav", song);
    auto result = run.run();
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->takes.size(), 1u);
    const Take& take = result->takes[0];
    EXPECT_EQ(take.song_start_sample, 468000);
    EXPECT_EQ(take.duration_samples, 122400u);
    EXPECT_EQ(take.latency_offset_samples, std::llround(c.round_trip_ms * 48));
    EXPECT_EQ(take.line_id, "l1");
    EXPECT_EQ(take.user_id, kUser);

    const auto samples = read_take_samples(home, take);
    const auto expected = stored(song);
    ASSERT_EQ(samples.size(), 122400u);
    float worst = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
      worst = std::max(worst, std::fabs(samples[i] - expected[468000 + i]));
    EXPECT_LT(worst, 1e-5f);
    EXPECT_EQ(run.host->open_streams(), 0u);
  }
}

// Calibrate on the loopback, then record with the measured value: the take lines up.
TEST(EngineRecord, CalibratedLatencyLinesTakesUpForEveryRoundTrip) {
  for (const double round_trip_ms : {0.0, 7.0, 33.3333, 250.0, 480.0}) {
    SCOPED_TRACE(round_trip_ms);
    TempHome home;
    Request calibrate;
    calibrate.mode = "calibrate";
    calibrate.user_id = kUser;
    calibrate.session_id = kSession;
    EngineRun calibration(studio(round_trip_ms / 1000), home, calibrate);
    auto measured = calibration.run();
    ASSERT_TRUE(measured.ok()) << measured.error();
    ASSERT_TRUE(measured->latency_ms);
    EXPECT_TRUE(measured->takes.empty());
    EXPECT_NEAR(*measured->latency_ms, round_trip_ms, 1.0 / 48);

    const auto song = test_signal(48000 * 8);
    EngineRun record(studio(round_trip_ms / 1000), home,
                     record_request(1000, 6000, {{"a", 2000, 4000}}, *measured->latency_ms));
    record.inputs.source = write_source(home, "song.wav", song);
    auto result = record.run();
    ASSERT_TRUE(result.ok()) << result.error();
    const Take& take = result->takes.at(0);
    const auto samples = read_take_samples(home, take);
    EXPECT_LE(std::fabs(best_lag(samples, song, take.song_start_sample, 0, samples.size())), 1.0);
  }
}

// 44.1 kHz microphone drifting against the headphones, with jittered timestamps: no drift
// accumulates over the take, at its start as at its end.
TEST(EngineRecord, DriftingJitteryInputStillLinesUp) {
  for (const double ppm : {1000.0, -1000.0}) {
    SCOPED_TRACE(ppm);
    TempHome home;
    auto options = studio(0.040);
    auto& mic = *options.devices[1].input;
    mic.config.rate = 44100;
    mic.drift_ppm = ppm;
    mic.jitter_s = 8e-6;
    options.devices[0].output->jitter_s = 8e-6;
    const auto song = test_signal(48000 * 20);
    EngineRun run(options, home, record_request(0, 16000, {{"l", 1000, 15000}}, 40));
    run.inputs.source = write_source(home, "song.wav", song);
    auto result = run.run();
    ASSERT_TRUE(result.ok()) << result.error();
    const Take& take = result->takes.at(0);
    const auto samples = read_take_samples(home, take);
    const std::size_t window = 4800;
    for (const std::size_t from : {std::size_t{2400}, samples.size() / 2, samples.size() - 7200})
      EXPECT_LE(std::fabs(best_lag(samples, song, take.song_start_sample, from, window)), 1.0)
          << "at " << from;
  }
}

}  // namespace
}  // namespace lyrafold
