#pragma once
// Shared pieces of the engine tests: a simulated studio (headphones, microphone, loopback), a
// band-limited test signal written as a source file, and helpers that run the engine.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio_state.h"
#include "audio/run_audio.h"
#include "audio/simulated_host.h"
#include "audio_codec/decode.h"
#include "audio_codec/take_wav.h"
#include "loopback_signal.h"
#include "temp_home.h"

namespace lyrafold::testing_engine {

inline constexpr const char* kUser = "00000000-0000-4000-8000-0000000000a1";
inline constexpr const char* kSession = "00000000-0000-4000-8000-0000000000b2";

// Headphones (device 0, stereo f32 out) and a microphone (device 1, mono f32 in), both defaults.
inline SimulatedHostOptions studio(double round_trip_s = 0) {
  SimulatedHostOptions o;
  SimulatedDevice headphones{"Kopfhörer", std::nullopt, SimulatedStreamSpec{}};
  SimulatedStreamSpec mic;
  mic.config = {1, 48000, SampleFormat::f32};
  mic.latency_s = 0.003;
  SimulatedDevice microphone{"Mikrofon", mic, std::nullopt};
  o.devices = {headphones, microphone};
  o.default_output = 0;
  o.default_input = 1;
  o.round_trip_s = round_trip_s;
  return o;
}

// The signal as stored in a take WAV (24-bit), so comparisons see the same quantisation.
inline std::vector<float> stored(std::vector<float> s) {
  for (float& x : s) x = static_cast<float>(take_wav_sample(x)) / 8388607.0f;
  return s;
}

inline std::filesystem::path write_source(const TempHome& home, const std::string& name,
                                          const std::vector<float>& samples) {
  const auto path = home.root() / name;
  EXPECT_TRUE(write_take_wav(path, samples).ok());
  return path;
}

inline std::vector<float> read_take_samples(const TempHome& home, const Take& take) {
  auto decoded = decode_audio_native(home.audio() / (take.id + ".wav"));
  EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error());
  return decoded.ok() ? decoded->channels[0] : std::vector<float>{};
}

inline Request record_request(double start_ms, double end_ms, std::vector<Line> lines,
                              double latency_ms = 0) {
  Request r;
  r.mode = "record";
  r.start_ms = start_ms;
  r.end_ms = end_ms;
  r.latency_ms = latency_ms;
  r.user_id = kUser;
  r.session_id = kSession;
  r.lines = std::move(lines);
  return r;
}

// A run of the engine on the calling thread, with fresh status and stop flag.
struct EngineRun {
  std::shared_ptr<SimulatedHost> host;
  RunInputs inputs;

  EngineRun(SimulatedHostOptions options, const TempHome& home, Request request)
      : host(std::make_shared<SimulatedHost>(std::move(options))) {
    inputs.request = std::move(request);
    inputs.folders = home.folders();
    inputs.status = std::make_shared<Guarded<AudioStatus>>();
    inputs.stop = std::make_shared<std::atomic<bool>>(false);
    inputs.host = host;
  }
  Result<RunResult> run() { return run_audio(inputs); }
};

// Waits (in real time) until the shared status says the run has ended.
inline AudioStatus wait_for_end(Guarded<AudioStatus>& status) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    auto copy = status.with([](const AudioStatus& s) { return s; });
    if (!copy || !copy->running || std::chrono::steady_clock::now() > give_up)
      return copy.value_or(AudioStatus{});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace lyrafold::testing_engine
