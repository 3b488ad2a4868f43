#include "mixing/compressor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lyrafold::mixing {
namespace {

// Gain reduction in dB (≤ 0) for a level in dB.
double reduction_db(double level_db, const CompressorSettings& s) {
  const double over = level_db - s.threshold_db;
  const double slope = 1.0 / s.ratio - 1.0;
  if (2 * over <= -s.knee_db) return 0;
  if (2 * over >= s.knee_db) return slope * over;
  const double into = over + s.knee_db / 2;
  return slope * into * into / (2 * s.knee_db);
}

double coefficient(double ms, double rate) { return std::exp(-1.0 / (ms * 0.001 * rate)); }

}  // namespace

void compress(std::span<float> samples, const CompressorSettings& settings, double rate) {
  const double attack = coefficient(settings.attack_ms, rate);
  const double release = coefficient(settings.release_ms, rate);
  const double makeup = std::pow(10.0, settings.makeup_db / 20);
  double power = 0;  // smoothed mean square
  double gain = makeup;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    float& s = samples[i];
    const double x2 = double{s} * s;
    const double k = x2 > power ? attack : release;
    power = k * power + (1 - k) * x2;
    // The gain moves slowly next to the sample rate: recomputing it every 8 samples is enough.
    if (i % 8 == 0) {
      // +3 dB: the level of a sine whose mean square this is, so thresholds read as peaks.
      const double level_db = 10 * std::log10(std::max(power, 1e-12)) + 3.0103;
      gain = std::pow(10.0, reduction_db(level_db, settings) / 20) * makeup;
    }
    s = static_cast<float>(s * gain);
  }
}

}  // namespace lyrafold::mixing
