// The engine on both real hosts through the sound server's loopback (sink monitor as microphone).
// Every run must be accepted the first time, whatever else the machine is doing: a refusal is a
// failure, never repeated. PortAudio reaches this server only through ALSA's pulse plugin, whose
// delay figure wanders by tens of samples (bench_hosts), so it is held to a coarser tolerance and
// runs on request only.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "../engine_fixture.h"
#include "audio/choose_host.h"
#include "pulse_server.h"

namespace lyrafold {
namespace {

using namespace testing_engine;
using test::LoadedModule;

struct HostRun {
  ChosenHost chosen;
  RunInputs inputs;

  HostRun(HostKind kind, const TempHome& home, Request request) {
    auto host = choose_audio_host(kind);
    EXPECT_TRUE(host.ok()) << (host.ok() ? "" : host.error());
    if (host.ok()) chosen = std::move(*host);
    inputs.request = std::move(request);
    inputs.folders = home.folders();
    inputs.status = std::make_shared<Guarded<AudioStatus>>();
    inputs.stop = std::make_shared<std::atomic<bool>>(false);
    inputs.host = chosen.host;
  }
  Result<RunResult> run() { return run_audio(inputs); }
};

Request calibration() {
  Request r;
  r.mode = "calibrate";
  r.user_id = kUser;
  r.session_id = kSession;
  return r;
}

const char* host_label(HostKind kind) { return kind == HostKind::pulse ? "pulse" : "portaudio"; }

// The sound server's own timing information holds takes and calibrations within one sample.
// PortAudio can reach this server only through ALSA's pulse plugin, whose delay figure comes from
// libpulse's interpolating clock and wanders by several samples per second (bench_hosts shows
// it); a missing latency term or a wrong clock would still cost whole milliseconds.
struct HostTolerance {
  double calibration_spread_ms;
  double take_lag_samples;
};

HostTolerance tolerance(HostKind kind) {
  return kind == HostKind::pulse ? HostTolerance{1000.0 / 48000.0, 1.0} : HostTolerance{1.0, 24.0};
}

class EngineLoopback : public ::testing::TestWithParam<HostKind> {};

Result<double> calibrate_once(HostKind kind) {
  TempHome home;
  HostRun run(kind, home, calibration());
  if (!run.chosen.host) return fail("kein Host");
  auto measured = run.run();
  if (!measured) return std::move(measured).take_error();
  if (!measured->latency_ms) return fail("keine Latenz gemessen");
  return *measured->latency_ms;
}

TEST_P(EngineLoopback, FiveCalibrationsInARowAgreeWithinOneSample) {
  std::vector<double> results;
  for (int i = 0; i < 5; ++i) {
    auto latency = calibrate_once(GetParam());
    ASSERT_TRUE(latency.ok()) << "run " << i << ": " << latency.error();
    results.push_back(*latency);
  }
  const auto [lo, hi] = std::minmax_element(results.begin(), results.end());
  EXPECT_LE(*hi - *lo, tolerance(GetParam()).calibration_spread_ms + 1e-9)
      << "from " << *lo << " to " << *hi << " ms on " << host_label(GetParam());
}

TEST_P(EngineLoopback, RecordedLinesHoldThePlayedSignalAtTheirSongPositions) {
  TempHome home;
  double latency_ms = 0;
  {
    auto measured = calibrate_once(GetParam());
    ASSERT_TRUE(measured.ok()) << measured.error();
    latency_ms = *measured;
  }
  const auto song = test_signal(48000 * 8);
  const auto source = write_source(home, "song.wav", song);
  HostRun run(GetParam(), home,
              record_request(500, 5500, {{"a", 1000, 2500}, {"b", 3000, 5000}}, latency_ms));
  run.inputs.source = source;
  auto result = run.run();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->refused, "");
  ASSERT_EQ(result->takes.size(), 2u);
  for (const Take& take : result->takes) {
    SCOPED_TRACE(take.line_id);
    const auto samples = read_take_samples(home, take);
    ASSERT_GT(samples.size(), 48000u);
    const double lag =
        best_lag(samples, song, take.song_start_sample, 4800, samples.size() - 9600, 48);
    // The loopback itself has no residual delay, so a take sits exactly the used latency late.
    EXPECT_LE(std::fabs(lag - latency_ms * 48.0), tolerance(GetParam()).take_lag_samples);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, EngineLoopback, ::testing::Values(HostKind::pulse),
                         [](const auto& tested) { return std::string(host_label(tested.param)); });
// On request only: the plugin route wanders by tens of samples.
INSTANTIATE_TEST_SUITE_P(DISABLED_PluginRoute, EngineLoopback,
                         ::testing::Values(HostKind::portaudio),
                         [](const auto& tested) { return std::string(host_label(tested.param)); });

// A tone into the sink shows on the meter; unloading the sink mid-run ends the run with the
// device message and leaves no stream on the server.
TEST(EngineLoopbackPulse, MeterMovesAndARemovedSinkEndsTheRun) {
  LoadedModule sink(
      "module-null-sink sink_name=weg rate=48000 format=float32le "
      "sink_properties=device.description=Weg");
  LoadedModule tone("module-sine sink=loop frequency=440");
  TempHome home;
  Request meter;
  meter.mode = "meter";
  meter.output = "Weg";
  HostRun run(HostKind::pulse, home, meter);
  // As audio_start does: without it the wait below ends at once, before the run has ended.
  (void)run.inputs.status->with([](AudioStatus& s) { s.running = true; });
  std::thread engine([&] { run_and_publish(run.inputs); });
  float peak = 0;
  for (int i = 0; i < 900 && peak <= 0.01f; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    peak = run.inputs.status->with([](const AudioStatus& s) { return s.peak; }).value_or(0);
  }
  EXPECT_GT(peak, 0.01f);
  sink.unload();
  const AudioStatus end = wait_for_end(*run.inputs.status);
  engine.join();
  EXPECT_EQ(end.error, kDeviceFailed);
  tone.unload();
  EXPECT_EQ(test::pactl("list short sink-inputs"), "");
  EXPECT_EQ(test::pactl("list short source-outputs"), "");
}

}  // namespace
}  // namespace lyrafold
