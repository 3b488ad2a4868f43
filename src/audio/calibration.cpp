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

// The click in double precision, the template the recording is correlated with; `quadrature`
// gives the same burst with a cosine, a quarter period away.
Template click_template(bool quadrature = false) {
  Template w{};
  for (std::size_t j = 0; j < kClickSamples; ++j) {
    const double x = static_cast<double>(j);
    const double tone = quadrature ? std::cos(0.72 * x) : std::sin(0.72 * x);
    w[j] = (1.0 - x / 240.0) * (tone * 0.5);
  }
  return w;
}

double correlate(std::span<const float> r, std::size_t at, const Template& w) {
  const float* x = r.data() + at;
  double s = 0.0;
  for (std::size_t j = 0; j < kClickSamples; ++j) s += static_cast<double>(x[j]) * w[j];
  return s;
}

// The tone's half period is 4.36 samples, so the inverted half-wave 4 samples away matches
// almost as well as the click itself: once the click sits a third of a sample off the grid it
// wins by a hair and the offset is 4 samples wrong. The envelope of the correlation (sine and
// cosine template together) has no such second peak; the offset is the strongest match within
// two samples of the envelope's peak near the first choice.
std::size_t on_the_envelope(std::span<const float> r, std::size_t start, std::size_t first,
                            const Template& w) {
  static const Template q = click_template(true);
  const std::size_t lo = first >= 6 ? first - 6 : 0;
  const std::size_t hi = std::min(first + 6, kSearchOffsets - 1);
  double peak = -1.0;
  std::size_t centre = first;
  for (std::size_t i = lo; i <= hi; ++i) {
    const double s = correlate(r, start + i, w);
    const double c = correlate(r, start + i, q);
    if (s * s + c * c > peak) {
      peak = s * s + c * c;
      centre = i;
    }
  }
  double best = -1.0;
  std::size_t chosen = centre;
  for (std::size_t i = centre >= 2 ? centre - 2 : 0; i <= std::min(centre + 2, hi); ++i) {
    const double s = std::fabs(correlate(r, start + i, w));
    if (s > best) {
      best = s;
      chosen = i;
    }
  }
  return chosen;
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
  return on_the_envelope(r, start, best_offset, w);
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
