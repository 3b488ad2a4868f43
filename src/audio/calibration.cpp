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

// The click in double precision, the template the recording is correlated with.
std::array<double, kClickSamples> click_template() {
  std::array<double, kClickSamples> w{};
  for (std::size_t j = 0; j < kClickSamples; ++j) {
    const double x = static_cast<double>(j);
    w[j] = (1.0 - x / 240.0) * (std::sin(0.72 * x) * 0.5);
  }
  return w;
}

// Offset (in samples) of the strongest match of the template after `start`, or nothing when
// even the strongest is too weak. On equal strength the earliest offset wins.
std::optional<std::size_t> find_click(std::span<const float> r, std::size_t start,
                                      const std::array<double, kClickSamples>& w) {
  double best = -1.0;
  std::size_t best_offset = 0;
  for (std::size_t i = 0; i < kSearchOffsets; ++i) {
    const float* x = r.data() + start + i;
    double s = 0.0;
    for (std::size_t j = 0; j < kClickSamples; ++j) s += static_cast<double>(x[j]) * w[j];
    if (std::fabs(s) > best) {
      best = std::fabs(s);
      best_offset = i;
    }
  }
  if (best < kMinCorrelation) return std::nullopt;
  return best_offset;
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
