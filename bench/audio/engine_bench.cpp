// Engine figures on the simulated host. Prints numbers; asserts nothing.
//   bench_engine start SONG GUIDE   seconds from audio_start to the first played buffer
//   bench_engine after-loop         what is left once the loop of a six-minute run with 200
//                                   lines ends (the last pieces of the conversion and alignment,
//                                   cutting and saving), beside converting the whole recording
//   bench_engine output-callback    allocations and time per buffer of the output callback,
//                                   beside copying the same frames

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_start.h"
#include "audio/converted_recording.h"
#include "audio/run_mode.h"
#include "audio/simulated_host.h"
#include "audio/state_commands.h"
#include "audio/stream_callbacks.h"
#include "audio/take_cutting.h"
#include "audio_clock/live_alignment.h"
#include "audio_codec/decode.h"
#include "audio_codec/resample.h"

// glibc's own allocator entry point, so the replacement malloc below can count a call and still
// allocate.
extern "C" void* __libc_malloc(std::size_t);
namespace {
// Thread-local, so only calls on the measuring thread while `counting` is set are counted, not
// those of other threads.
thread_local bool counting = false;
std::atomic<long> allocations{0};
}  // namespace
// Replaces malloc for the whole program; only malloc calls are counted, not calloc or realloc.
extern "C" void* malloc(std::size_t n) {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}

namespace {

using namespace lyrafold;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A simulated host with an output device at index 0 (default spec) and a mono 48 kHz float input
// at index 1, both set as defaults.
SimulatedHostOptions studio() {
  SimulatedHostOptions o;
  SimulatedStreamSpec mic;
  mic.config = {1, 48000, SampleFormat::f32};
  o.devices = {{"Kopfhörer", std::nullopt, SimulatedStreamSpec{}}, {"Mikrofon", mic, std::nullopt}};
  o.default_output = 0;
  o.default_input = 1;
  return o;
}

std::filesystem::path scratch() {
  auto dir =
      std::filesystem::temp_directory_path() / ("lyrafold-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Prints the seconds from calling audio_start to the first output callback of the simulated host.
int start(const char* song, const char* guide) {
  const auto home = scratch();
  std::atomic<bool> first{false};
  Clock::time_point first_at;
  auto options = studio();
  options.before_callback = [&](Direction d) {
    // exchange returns the old value, so only the first output callback records its time.
    if (d == Direction::output && !first.exchange(true)) first_at = Clock::now();
  };
  AudioState state(Folders{home, std::nullopt});
  state.host = std::make_shared<SimulatedHost>(options);
  (void)state.prepared.with([&](auto& p) {
    // Registers the prepared files under the keys that r.source and r.guide refer to.
    p["song"] = song;
    p["guide"] = guide;
  });
  Request r;
  r.mode = "record";
  r.source = "song";
  r.guide = "guide";
  r.guide_gain = 0.3f;
  r.start_ms = 0;
  r.end_ms = 360000;
  r.user_id = r.session_id = "00000000-0000-4000-8000-000000000001";
  r.lines = {{"l", 1000, 2000}};
  const auto t0 = Clock::now();
  if (auto s = audio_start(state, r); !s) {
    std::cerr << s.error() << '\n';
    return 1;
  }
  // The 200 µs polling only decides when to stop waiting; the figure itself comes from the
  // callback's timestamp. If the engine stops without playing, its error is printed and the run
  // fails.
  while (!first.load()) {
    auto status = audio_status(state);
    if (!status->running) {
      std::cerr << status->error << '\n';
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double seconds = std::chrono::duration<double>(first_at - t0).count();
  audio_stop(state);
  while (audio_status(state)->running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::filesystem::remove_all(home);
  std::printf("%.3f\n", seconds);
  return 0;
}

// Replays a six-minute run buffer by buffer, as the run thread would, then times what is left
// after the loop against a one-shot resample of the whole recording.
int after_loop() {
  constexpr std::uint32_t in_rate = 44100, out_rate = 48000;
  constexpr double seconds = 360;
  constexpr std::size_t buffer = 441;
  const auto frames = static_cast<std::size_t>(seconds * in_rate);
  std::vector<float> recording(frames);
  for (std::size_t i = 0; i < frames; ++i)
    recording[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)));
  TimestampTable input, output;
  for (std::size_t f = 0; f < frames; f += buffer)
    input.push_back({static_cast<double>(f), 0.003 + static_cast<double>(f) / in_rate});
  // One extra second of output entries, so the output table covers the whole input.
  const auto output_frames = static_cast<std::size_t>(seconds * out_rate) + 48000;
  for (std::size_t f = 0; f < output_frames; f += 480)
    output.push_back({static_cast<double>(f), static_cast<double>(f) / out_rate});
  Request r;
  r.mode = "record";
  r.start_ms = 0;
  r.end_ms = seconds * 1000 - 1000;
  r.user_id = r.session_id = "00000000-0000-4000-8000-000000000001";
  for (int i = 0; i < 200; ++i)
    r.lines.push_back({std::to_string(i), 1000.0 + i * 1700.0, 1000.0 + i * 1700.0 + 1500.0});
  const auto home = scratch();
  const Folders folders{home, std::nullopt};

  ChannelData mono{recording};
  const auto t_ref = Clock::now();
  // Reference: resampling the whole recording from 44.1 to 48 kHz in one call.
  auto plain = resample_channels(mono, in_rate, 48000);
  const double reference = seconds_since(t_ref);

  // The run thread converts each input buffer as it takes it from the ring, and aligns what the
  // tables settle.
  const std::size_t range = range_samples((r.end_ms - r.start_ms) / 1000);
  const auto t_run = Clock::now();
  ConvertedRecording converting(in_rate, frames);
  LiveAlignment live(in_rate, out_rate, range);
  const std::span<const float> all(recording);
  std::size_t played = 0;
  for (std::size_t f = 0; f < frames; f += buffer) {
    converting.append(all.subspan(f, std::min(buffer, frames - f)));
    // Number of buffers appended so far; the index captured − 1 is the newest input entry.
    const std::size_t captured = f / buffer + 1;
    while (played < output.size() && output[played].time <= input[captured - 1].time) ++played;
    // Each step sees only the table prefixes known so far, so the alignment does only what those
    // entries settle.
    live.advance(converting.converted(), std::span(input).first(captured),
                 std::span(output).first(played));
  }
  const double during = seconds_since(t_run);

  const auto t0 = Clock::now();
  auto converted = std::move(converting).finish();
  const double t_convert = seconds_since(t0);
  if (!converted) {
    std::cerr << converted.error() << '\n';
    return 1;
  }
  auto aligned = std::move(live).finish(std::move(*converted), input, output);
  // Measured from the same start as the conversion, so the conversion time is subtracted.
  const double t_align = seconds_since(t0) - t_convert;
  if (!aligned) {
    std::cerr << aligned.error() << '\n';
    return 1;
  }
  auto takes = cut_takes(r, *aligned, folders);
  // Includes conversion, alignment and cutting with saving; the cut+save share is what remains
  // after the first two.
  const double total = seconds_since(t0);
  if (!takes) {
    std::cerr << takes.error() << '\n';
    return 1;
  }
  std::filesystem::remove_all(home);
  std::printf(
      "after the loop (6 min at 44.1 kHz, 200 lines): %.3f s (rest of conversion %.3f, align "
      "%.3f, cut+save %.3f) | converted and aligned during the run %.3f s | conversion alone %.3f "
      "s | ratio "
      "%.2f\n",
      total, t_convert, t_align, total - t_convert - t_align, during, reference, total / reference);
  return 0;
}

int output_callback() {
  // 20,000 buffers of 480 frames, 200 s of audio at 48 kHz.
  constexpr std::size_t frames = 480, buffers = 20000;
  auto queue = EventQueue::create();
  OutputCallbackState s;
  ChannelData playback(2, std::vector<float>(frames * buffers));
  for (auto& c : playback)
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<float>(i % 100) / 100.0f;
  s.playback = PlaybackFeed::whole(playback);
  s.rate = 48000;
  s.channels = 2;
  s.producer = queue->producer();
  s.overrun = std::make_shared<std::atomic<bool>>(false);
  OutputAdapter<float> adapter(std::move(s));
  std::vector<float> out(frames * 2), copy(frames * 2);
  std::vector<double> ours, reference;
  ours.reserve(buffers);
  reference.reserve(buffers);
  AudioEvent drained;
  long counted = 0;
  for (std::size_t b = 0; b < buffers; ++b) {
    // The count is reset and enabled only around render, so the vector appends and queue draining
    // outside it are not counted.
    allocations = 0;
    counting = true;
    const auto t0 = Clock::now();
    adapter.render(std::span<float>(out), {}, {});
    const auto t1 = Clock::now();
    counting = false;
    counted += allocations.load();
    ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    const auto r0 = Clock::now();
    std::memcpy(copy.data(), out.data(), out.size() * sizeof(float));
    reference.push_back(std::chrono::duration<double, std::micro>(Clock::now() - r0).count());
    (void)queue->receive(drained, std::chrono::milliseconds(0));
  }
  // Sorts a copy and returns the element at 99 % of the length: index 19,800 for 20,000 times.
  auto p99 = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() * 99 / 100];
  };
  std::printf(
      "output callback, %zu buffers of %zu stereo frames: allocations %ld | p99 %.2f us, max "
      "%.2f us | memcpy of the same frames p99 %.2f us, max %.2f us\n",
      buffers, frames, counted, p99(ours), *std::max_element(ours.begin(), ours.end()),
      p99(reference), *std::max_element(reference.begin(), reference.end()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  silence_decoder_log();
  const std::string_view command = argc > 1 ? argv[1] : "";
  // The start command needs exactly two file arguments; any other input prints the usage and
  // returns 2.
  if (command == "start" && argc == 4) return start(argv[2], argv[3]);
  if (command == "after-loop") return after_loop();
  if (command == "output-callback") return output_callback();
  std::cerr << "Aufruf: bench_engine start SONG GUIDE | after-loop | output-callback\n";
  return 2;
}
