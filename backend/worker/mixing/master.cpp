#include "mixing/master.h"

#include <cmath>
#include <future>

#include "mixing/limiter.h"
#include "mixing/loudness_meter.h"

namespace lyrafold::mixing {
namespace {

constexpr int kRounds = 4;
constexpr double kLoudnessTolerance = 0.1;  // LU; well inside what is promised
constexpr double kPeakMargin = 0.1;         // dB under the ceiling, for the MP3 to come
constexpr double kFirstSampleCeilingDb = -1.8;

double to_gain(double db) { return std::pow(10.0, db / 20); }

void scale(ChannelData& mix, double gain) {
  for (auto& ch : mix) {
    for (float& s : ch) s = static_cast<float>(s * gain);
  }
}

}  // namespace

// Gain to the target, then limit; limiting takes some loudness away and inter-sample peaks can
// still stick out, so measure again and repeat with what was learnt. The true peak is the costly
// measurement: once a round.
MasterFigures master_loudness(ChannelData& mix) {
  const double peak_goal = kCeilingDbtp - kPeakMargin;
  double ceiling_db = kFirstSampleCeilingDb;
  double lufs = integrated_lufs(mix);
  double peak = 0;
  for (int round = 0; round < kRounds && std::isfinite(lufs); ++round) {
    if (std::abs(lufs - kTargetLufs) > kLoudnessTolerance / 2) {
      scale(mix, to_gain(kTargetLufs - lufs));
    }
    limit_peaks(mix, to_gain(ceiling_db));
    // Both only read the mix: the loudness is measured beside the true peak.
    auto measured = std::async(std::launch::async, [&] { return integrated_lufs(mix); });
    peak = true_peak_dbtp(mix);
    lufs = measured.get();
    if (std::abs(lufs - kTargetLufs) <= kLoudnessTolerance && peak <= peak_goal) break;
    // Inter-sample peaks rose above the sample ceiling: the next round limits lower.
    if (peak > peak_goal) ceiling_db -= peak - peak_goal + 0.05;
  }
  if (!std::isfinite(lufs)) peak = true_peak_dbtp(mix);
  // Whatever the rounds left: the ceiling wins over loudness.
  if (std::isfinite(peak) && peak > peak_goal) {
    scale(mix, to_gain(peak_goal - peak));
    lufs = integrated_lufs(mix);
    peak = true_peak_dbtp(mix);
  }
  return {lufs, peak};
}

}  // namespace lyrafold::mixing
