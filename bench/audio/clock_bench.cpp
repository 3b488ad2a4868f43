// align_recording over a six-minute range and measure_click_offset on a calibration recording,
// each beside a reference measured in the same run. Prints figures; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

#include "audio/calibration.h"
#include "audio_clock/align.h"
#include "audio_clock/timestamp_table.h"

namespace {

using namespace lyrafold;

// Runs `run` the given number of times and returns the fastest wall-clock time in seconds, so
// one-off stalls do not count.
double best_seconds(const std::function<void()>& run, int repeats = 3) {
  double best = 1e9;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Adds one entry every `block` frames, mapping frame f to start + f / (rate × speed). At speed
// 1.0003 each second holds 1.0003 × rate frames. Entries stop once the time reaches `seconds`.
TimestampTable table(double rate, double start, double seconds, double block, double speed) {
  TimestampTable t;
  for (double f = 0; f / (rate * speed) < seconds; f += block)
    t.push_back({f, start + f / (rate * speed)});
  return t;
}

// The alignment written literally: two binary searches per output sample.
std::vector<float> align_by_search(std::span<const float> r, double r_in, const TimestampTable& in,
                                   double r_out, const TimestampTable& out, std::size_t range) {
  std::vector<float> aligned(range);
  const double n = static_cast<double>(r.size());
  for (std::size_t i = 0; i < range; ++i) {
    // Output sample i on the 48 kHz grid becomes an output-device frame. Its time is looked up in
    // the output table, then the input frame at that time, scaled to an index into the 48 kHz
    // recording `r`.
    const double x = static_cast<double>(i) * r_out / 48000.0;
    const double t = *interpolate_timestamp(out, x, TimestampKey::frame);
    const double p = *interpolate_timestamp(in, t, TimestampKey::time) * 48000.0 / r_in;
    // Positions whose interpolation would need a sample outside `r` are skipped and stay 0.
    if (p < 0.0 || p + 1.0 >= n) continue;
    const auto k = static_cast<std::size_t>(p);
    aligned[i] = r[k] + static_cast<float>(p - static_cast<double>(k)) * (r[k + 1] - r[k]);
  }
  return aligned;
}

void bench_align() {
  const double seconds = 360.0;
  const auto range = static_cast<std::size_t>(seconds * 48000);
  // The input table has one entry per 441 frames (10 ms at 44.1 kHz) and starts 20 ms late. Both
  // tables run one second past the range, so lookups near its end stay inside them.
  const auto in = table(44100, 0.02, seconds + 1, 441, 1.0003);
  const auto out = table(48000, 0.0, seconds + 1, 480, 1.0);
  std::vector<float> r(static_cast<std::size_t>((seconds + 1) * 48000));
  // A sawtooth with a period of 1,000 samples, so interpolation errors would show.
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<float>(i % 1000) / 1000.0f;

  std::vector<float> a, b;
  const double ours = best_seconds([&] { a = *align_recording(r, 44100, in, 48000, out, range); });
  const double search = best_seconds([&] { b = align_by_search(r, 44100, in, 48000, out, range); });
  // Exact float equality of both alignments, element by element.
  const bool identical = a == b;
  std::vector<float> copy(range);
  // Baseline: copying the same number of samples with no arithmetic.
  const double memcpy_s = best_seconds([&] { std::copy_n(r.begin(), range, copy.begin()); });
  std::printf(
      "align_recording, 360 s range (input 44.1 kHz +0.03 %%, %zu/%zu entries): "
      "%.3f s | literal binary-search version %.3f s (ours/literal %.2f) | "
      "plain copy of the range %.4f s | results identical: %s\n",
      in.size(), out.size(), ours, search, ours / search, memcpy_s, identical ? "yes" : "NO");
}

void bench_measure() {
  auto recording = click_track();
  // Rotating right by 480 samples delays the recording by 10 ms at 48 kHz, wrapping the last 480
  // samples to the front.
  std::rotate(recording.rbegin(), recording.rbegin() + 480, recording.rend());  // 10 ms late
  double result = 0;
  const double ours = best_seconds([&] { result = *measure_click_offset(recording); }, 5);
  // The bare arithmetic: 3 x 24000 dot products of 240 terms.
  std::vector<double> w(240, 0.5);
  double sink = 0;
  const double dots = best_seconds(
      [&] {
        // Each start in kClickStarts gets 24,000 dot products, each read from the recording at
        // successive offsets.
        for (std::size_t c : kClickStarts)
          for (std::size_t i = 0; i < 24000; ++i)
            sink += std::inner_product(w.begin(), w.end(), recording.data() + c + i, 0.0);
      },
      5);
  std::printf(
      "measure_click_offset: %.4f s (result %.3f ms) | bare 3x24000x240 dot products "
      "%.4f s (ratio %.2f)%s\n",
      ours, result, dots, ours / dots, sink == 0.123 ? " " : "");
}

}  // namespace

int main() {
  bench_align();
  bench_measure();
}
