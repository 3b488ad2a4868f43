#include "audio/calibration.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lyrafold {
namespace {

constexpr std::size_t kSearchOffsets = 24000;  // just under 500 ms after each nominal start
constexpr std::size_t kMinRecording = 192000;  // 4 s
constexpr double kMinCorrelation = 0.05;
constexpr double kMaxSpreadMs = 10.0;

using Template = std::array<double, kClickSamples>;

// The click's shape in double precision, `t` samples after its onset.
double click_shape(double t) { return (1.0 - t / 240.0) * (std::sin(0.72 * t) * 0.5); }

// The template the recording is correlated with.
Template click_template() {
  Template w{};
  for (std::size_t j = 0; j < kClickSamples; ++j) w[j] = click_shape(static_cast<double>(j));
  return w;
}

double correlate(std::span<const float> r, std::size_t at, std::span<const double> w) {
  const float* x = r.data() + at;
  double s = 0.0;
  for (std::size_t j = 0; j < w.size(); ++j) s += static_cast<double>(x[j]) * w[j];
  return s;
}

// Fine search: the click shape delayed by tenths of a sample, one sample longer than the click
// so that its tail still fits.
constexpr std::size_t kSteps = 10;
// The coarse choice lies within about 10 samples of the onset: further away, the envelope's fall
// costs more than any grid offset can.
constexpr int kFineReach = 16;  // samples either side of the coarse choice
using DelayedTemplate = std::array<double, kClickSamples + 1>;

std::array<DelayedTemplate, kSteps> delayed_templates() {
  std::array<DelayedTemplate, kSteps> all{};
  for (std::size_t step = 0; step < kSteps; ++step)
    for (std::size_t j = 0; j < kClickSamples + 1; ++j) {
      const double t = static_cast<double>(j) - static_cast<double>(step) / kSteps;
      if (t >= 0.0 && t < static_cast<double>(kClickSamples)) all[step][j] = click_shape(t);
    }
  return all;
}

// The tone's half period is 4.36 samples, so the inverted half-wave 4 samples away matches
// almost as well as the click itself: once the click sits a third of a sample off the grid it
// wins by a hair and the largest |s| is 4 (or 8) samples wrong. Matched with the click delayed by
// the right fraction, the true onset beats every other half-wave by the envelope's fall (about
// 3 % per half period). The offset is the best fine position rounded to the nearest sample; one
// that lies just before the nominal start (a loopback with no residual delay) counts as 0.
std::size_t nearest_sample(std::span<const float> r, std::size_t start, std::size_t first) {
  static const auto delayed = delayed_templates();
  const long lo = static_cast<long>(first) - kFineReach;
  const long hi = static_cast<long>(first) + kFineReach;
  double best = -1.0;
  double position = static_cast<double>(first);
  for (long i = lo; i <= hi; ++i)
    for (std::size_t step = 0; step < kSteps; ++step) {
      const double s = std::fabs(
          correlate(r, static_cast<std::size_t>(static_cast<long>(start) + i), delayed[step]));
      if (s > best) {
        best = s;
        position = static_cast<double>(i) + static_cast<double>(step) / kSteps;
      }
    }
  const long rounded = std::lround(position);
  return static_cast<std::size_t>(
      std::clamp<long>(rounded, 0, static_cast<long>(kSearchOffsets) - 1));
}

// Offset (in samples) of the strongest match of the template after `start`, or nothing when
// even the strongest is too weak. On equal strength the earliest offset wins.
std::optional<std::size_t> find_click(std::span<const float> r, std::size_t start,
                                      const Template& w) {
  double best = -1.0;
  std::size_t best_offset = 0;
  for (std::size_t i = 0; i < kSearchOffsets; ++i) {
    const double s = std::fabs(correlate(r, start + i, w));
    if (s > best) {
      best = s;
      best_offset = i;
    }
  }
  if (best < kMinCorrelation) return std::nullopt;
  return nearest_sample(r, start, best_offset);
}

}  // namespace

void write_click_track(std::span<float> channel) {
  for (std::size_t start : kClickStarts) {
    for (std::size_t k = 0; k < kClickSamples; ++k) {
      const float x = static_cast<float>(k);
      channel[start + k] = std::sin(0.72f * x) * 0.5f * (x / -240.0f + 1.0f);
    }
  }
}

std::vector<float> click_track() {
  std::vector<float> track(kClickTrackSamples, 0.0f);
  write_click_track(track);
  return track;
}

Result<double> measure_click_offset(std::span<const float> recording) {
  if (recording.size() < kMinRecording) return fail("Kalibrieraufnahme ist zu kurz.");
  const auto w = click_template();
  std::array<double, 3> offsets_ms{};
  for (std::size_t n = 0; n < kClickStarts.size(); ++n) {
    const auto offset = find_click(recording, kClickStarts[n], w);
    if (!offset)
      return fail(
          "Klick nicht erkannt. Einen Kopfhörer direkt ans Mikrofon halten und erneut "
          "kalibrieren.");
    offsets_ms[n] = static_cast<double>(*offset) / 48.0;
  }
  std::sort(offsets_ms.begin(), offsets_ms.end());
  if (offsets_ms[2] - offsets_ms[0] > kMaxSpreadMs)
    return fail("Kalibrierung schwankt zu stark. Ruhiger testen oder Offset manuell einstellen.");
  return offsets_ms[1];
}

}  // namespace lyrafold
