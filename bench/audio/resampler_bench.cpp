// Quality and speed of resample_channels beside libsoxr HQ and VHQ, on the same input and in
// the same run. Prints figures; asserts nothing.
//   bench_resampler [seconds-for-speed=360]

#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "audio_codec/resample.h"

namespace {

using lyrafold::ChannelData;
using Converter = std::function<ChannelData(const ChannelData&, unsigned, unsigned)>;

// Any conversion error ends the process with status 1.
ChannelData ours(const ChannelData& in, unsigned from, unsigned to) {
  auto r = lyrafold::resample_channels(in, from, to);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

// libsoxr streaming in blocks of 65536 frames, split channels, one thread, then flushed.
Converter with_soxr(unsigned long quality) {
  // Builds a fresh soxr instance on every call, so the speed figures include its setup.
  return [quality](const ChannelData& in, unsigned from, unsigned to) {
    const std::size_t n = in[0].size();
    const auto channels = static_cast<unsigned>(in.size());
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    // Recipe is the given quality with flags 0; the runtime spec asks for one thread.
    const soxr_quality_spec_t q = soxr_quality_spec(quality, 0);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t err = nullptr;
    soxr_t soxr = soxr_create(from, to, channels, &err, &io, &q, &rt);
    if (err != nullptr) {
      std::fprintf(stderr, "soxr: %s\n", err);
      std::exit(1);
    }
    // Expected output length plus one block of slack, so each write has room.
    const auto capacity = static_cast<std::size_t>(double(n) * to / from) + 65536;
    ChannelData out(in.size(), std::vector<float>(capacity));
    std::size_t written = 0;
    const std::size_t block = 65536;
    for (std::size_t pos = 0;; pos += block) {
      // Once pos passes n, len is 0 and the call below flushes; pointers are clamped to n so they
      // stay within the input.
      const std::size_t len = pos < n ? std::min(block, n - pos) : 0;
      std::vector<const float*> ip;
      std::vector<float*> op;
      for (unsigned c = 0; c < channels; ++c) {
        ip.push_back(in[c].data() + std::min(pos, n));
        op.push_back(out[c].data() + written);
      }
      std::size_t done = 0;
      // A null input flushes.
      err = soxr_process(soxr, len ? ip.data() : nullptr, len, nullptr, op.data(),
                         capacity - written, &done);
      written += done;
      // Ends on an error or when a flush produces no more output.
      if (err != nullptr || (len == 0 && done == 0)) break;
    }
    soxr_delete(soxr);
    // Trims the slack so every channel holds exactly the frames soxr wrote.
    for (auto& ch : out) ch.resize(written);
    return out;
  };
}

// One channel of n samples of a sine at f Hz, starting at phase 0.
ChannelData tone(double f, unsigned rate, std::size_t n, double amplitude) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * f * double(i) / rate));
  return {x};
}

struct Fit {
  double gain;      // fitted amplitude / input amplitude
  double residual;  // residual power / fitted tone power, dB
};

// Least-squares fit of a tone of frequency f to the middle of y (edges skipped), and what is
// left over: noise, aliasing and images together.
Fit fit_tone(const std::vector<float>& y, double f, unsigned rate, double amplitude) {
  // Skips half a second at each end, so y needs more than rate samples.
  const std::size_t skip = rate / 2, end = y.size() - rate / 2;
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (std::size_t i = skip; i < end; ++i) {
    const double w = 2 * std::numbers::pi * f * double(i) / rate;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s, cc += c * c, sc += s * c, ys += y[i] * s, yc += y[i] * c;
  }
  // Solves the 2x2 normal equations for the sine and cosine coefficients a and b by Cramer's rule.
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double res = 0, sig = 0;
  for (std::size_t i = skip; i < end; ++i) {
    const double w = 2 * std::numbers::pi * f * double(i) / rate;
    const double fitted = a * std::sin(w) + b * std::cos(w);
    res += (y[i] - fitted) * (y[i] - fitted);
    sig += fitted * fitted;
  }
  // Gain is the fitted amplitude hypot(a, b) over the input amplitude; residual is leftover power
  // over fitted power, in dB.
  return {std::hypot(a, b) / amplitude, 10 * std::log10(res / sig)};
}

// Output power (over the middle) relative to the input tone's power, dB: for tones that must
// not come through at all.
double leak_db(const std::vector<float>& y, unsigned rate, double amplitude) {
  // Same half-second skip at each end as fit_tone.
  const std::size_t skip = rate / 2, end = y.size() - rate / 2;
  double p = 0;
  for (std::size_t i = skip; i < end; ++i) p += double(y[i]) * y[i];
  p /= double(end - skip);
  // A sine of amplitude A has mean power A²/2, 0.125 for amplitude 0.5, so 0 dB means the tone
  // passed at full strength.
  return 10 * std::log10(p / (amplitude * amplitude / 2));
}

void quality(const char* name, const Converter& convert, unsigned from, unsigned to) {
  const double amp = 0.5;
  // Four seconds at the source rate, leaving three seconds measured after the edges.
  const std::size_t n = 4 * from;
  const auto snr = fit_tone(convert(tone(1000, from, n, amp), from, to)[0], 1000, to, amp);
  std::printf("  %-8s SNR 1 kHz %6.1f dB", name, -snr.residual);
  // Tones near the top of the band; the residual is spurious power relative to the tone, in dBc.
  for (double f : {19000.0, 21000.0}) {
    const auto t = fit_tone(convert(tone(f, from, n, amp), from, to)[0], f, to, amp);
    std::printf(" | %2.0f kHz spurious %6.1f dBc", f / 1000, t.residual);
  }
  // 23 kHz lies above 22.05 kHz, half of 44.1 kHz, so only when downsampling must it be removed;
  // the leak is measured against the input tone.
  if (to < from) {
    for (double f : {23000.0}) {
      const auto y = convert(tone(f, from, n, amp), from, to)[0];
      std::printf(" | %2.0f kHz alias %6.1f dB", f / 1000, leak_db(y, to, amp));
    }
  }
  double lo = 1e9, hi = -1e9;
  // About 73 tones spaced by a factor of 1.1, each two seconds long; the figure is the spread
  // between the highest and lowest gain in dB.
  for (double f = 20; f <= 20000; f *= 1.1) {
    const auto t = fit_tone(convert(tone(f, from, 2 * from, amp), from, to)[0], f, to, amp);
    const double g = 20 * std::log10(t.gain);
    lo = std::min(lo, g), hi = std::max(hi, g);
  }
  std::printf(" | ripple 20 Hz-20 kHz %.5f dB\n", hi - lo);
}

double seconds_of(const std::function<void()>& run) {
  // Best of three wall-clock runs, so a single slow run does not count.
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void speed(unsigned from, unsigned to, double seconds) {
  const auto n = static_cast<std::size_t>(seconds * from);
  ChannelData in(2, std::vector<float>(n));
  // Fixed seed, so each run converts the same stereo noise in [-0.5, 0.5].
  std::srand(1);
  for (auto& ch : in)
    for (auto& v : ch) v = static_cast<float>(double(std::rand()) / RAND_MAX - 0.5);
  const double t_ours = seconds_of([&] { ours(in, from, to); });
  const double t_hq = seconds_of([&] { with_soxr(SOXR_HQ)(in, from, to); });
  const double t_vhq = seconds_of([&] { with_soxr(SOXR_VHQ)(in, from, to); });
  std::printf(
      "  speed, %.0f s stereo, one thread each: ours %.3f s | soxr HQ %.3f s | soxr VHQ %.3f s | "
      "ours/HQ %.2f | ours/VHQ %.2f\n",
      seconds, t_ours, t_hq, t_vhq, t_ours / t_hq, t_ours / t_vhq);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 360.0;
  // Both directions, each with its quality rows and then the speed row.
  for (auto [from, to] : {std::pair{44100u, 48000u}, std::pair{48000u, 44100u}}) {
    std::printf("%u -> %u Hz\n", from, to);
    quality("ours", ours, from, to);
    quality("soxr HQ", with_soxr(SOXR_HQ), from, to);
    quality("soxr VHQ", with_soxr(SOXR_VHQ), from, to);
    speed(from, to, seconds);
  }
}
