#include "audio/chart_timing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/analysis_signal.h"
#include "audio/correlation.h"
#include "audio/take_score.h"

namespace lyrafold {
namespace {

constexpr std::int64_t kOnsetPrecision = kAnalysisRate / 1000;  // 1 ms
constexpr double kFrameMiddleMs = 1000.0 * kPitchFrame / 2.0 / kAnalysisRate;

// Indices of `f0` that start a voiced run: `quiet` unvoiced values before, `voiced` voiced from it.
std::vector<std::size_t> run_starts(std::span<const float> f0, std::size_t quiet,
                                    std::size_t voiced) {
  std::vector<std::size_t> starts;
  for (std::size_t k = quiet; k + voiced <= f0.size(); ++k) {
    const auto before = f0.subspan(k - quiet, quiet);
    const auto from = f0.subspan(k, voiced);
    if (std::all_of(before.begin(), before.end(), [](float v) { return v <= 0; }) &&
        std::all_of(from.begin(), from.end(), [](float v) { return v > 0; }))
      starts.push_back(k);
  }
  return starts;
}

std::size_t frames_for(double ms, double hop_ms) {
  return static_cast<std::size_t>(std::ceil(ms / hop_ms - 1e-9));
}

// Song times of the take's onsets.
std::vector<double> take_onsets(std::span<const float> voice, const PitchTrack& track,
                                double start_ms, CorrelatorSet& transforms) {
  std::vector<double> onsets;
  for (const std::size_t k : run_starts(track.f0_hz, frames_for(kOnsetQuietMs, kPitchHopMs),
                                        frames_for(kOnsetVoicedMs, kPitchHopMs))) {
    // The first voiced frame lies after `unvoiced` and at or before `voiced`.
    auto unvoiced = static_cast<std::int64_t>((k - 1) * kPitchHop);
    auto voiced = static_cast<std::int64_t>(k * kPitchHop);
    while (voiced - unvoiced > kOnsetPrecision) {
      const std::int64_t middle = (unvoiced + voiced) / 2;
      (pitch_frames(voice, middle, 1, 1, transforms)[0] > 0 ? voiced : unvoiced) = middle;
    }
    const double between = static_cast<double>(unvoiced + voiced) / 2.0;
    onsets.push_back(start_ms + 1000.0 * between / kAnalysisRate + kFrameMiddleMs);
  }
  return onsets;
}

// Song times of the chart's onsets within [from_ms, to_ms].
std::vector<double> reference_onsets(const PitchTrack& reference, double from_ms, double to_ms) {
  std::vector<double> onsets;
  if (reference.hop_ms <= 0) return onsets;
  const std::size_t quiet = frames_for(kOnsetQuietMs, reference.hop_ms);
  const double first =
      std::max(0.0, std::floor(from_ms / reference.hop_ms) - static_cast<double>(quiet));
  const double last = std::min(static_cast<double>(reference.f0_hz.size()),
                               std::ceil(to_ms / reference.hop_ms) + 1);
  if (last <= first) return onsets;
  const auto from = static_cast<std::size_t>(first);
  const auto part =
      std::span(reference.f0_hz).subspan(from, static_cast<std::size_t>(last - first));
  // The voice began after the last unvoiced value: halfway is the best guess.
  for (const std::size_t k : run_starts(part, quiet, frames_for(kOnsetVoicedMs, reference.hop_ms)))
    onsets.push_back((static_cast<double>(from + k) - 0.5) * reference.hop_ms);
  return onsets;
}

// How closely the onsets pair at `lag_ms`, and how many of the take's find a partner.
struct Pairing {
  double closeness = 0;
  std::size_t paired = 0;
};

Pairing pair_at(std::span<const double> take, std::span<const double> chart, double lag_ms) {
  Pairing p;
  for (const double t : take) {
    bool found = false;
    for (const double c : chart) {
      const double apart = std::fabs(t - lag_ms - c);
      if (apart >= kOnsetPairMs) continue;
      p.closeness += 1.0 - apart / kOnsetPairMs;
      found = true;
    }
    if (found) ++p.paired;
  }
  return p;
}

}  // namespace

std::optional<double> chart_timing(std::span<const float> voice, const PitchTrack& track,
                                   double start_ms, const PitchTrack& reference,
                                   CorrelatorSet& transforms) {
  const std::vector<double> take = take_onsets(voice, track, start_ms, transforms);
  if (take.size() < 2) return {};
  const double end_ms = start_ms + 1000.0 * static_cast<double>(voice.size()) / kAnalysisRate;
  const std::vector<double> chart = reference_onsets(
      reference, start_ms - kTimingRangeMs - kOnsetPairMs, end_ms + kTimingRangeMs + kOnsetPairMs);
  if (chart.empty()) return {};
  // Closeness at every whole ms of lag, the best refined by a parabola.
  const auto range = static_cast<int>(kTimingRangeMs);
  std::vector<double> c(static_cast<std::size_t>(2 * range + 1));
  for (int lag = -range; lag <= range; ++lag)
    c[static_cast<std::size_t>(lag + range)] = pair_at(take, chart, lag).closeness;
  const double lag = refined_peak(c) - range;
  const std::size_t paired = pair_at(take, chart, lag).paired;
  if (paired < 2 ||
      static_cast<double>(paired) < kOnsetPairedShare * static_cast<double>(take.size()))
    return {};
  return lag;
}

}  // namespace lyrafold
