#pragma once
// The engine tests' reference signal and the lag search that finds it again in a recording;
// shared with the host benchmark (no test framework here).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyrafold::testing_engine {

// A band-limited signal without repeats: a few incommensurate tones below 4 kHz whose phases
// wander, so a shift of one sample changes it everywhere.
inline double signal_at(double t) {
  const double f[] = {211.0, 523.3, 1171.7, 2293.1, 3607.9};
  double v = 0;
  for (int k = 0; k < 5; ++k)
    v += std::sin(2 * M_PI * f[k] * t + 0.7 * k + 0.3 * std::sin(0.9 * t * (k + 1)));
  return 0.15 * v;
}

// `n` samples of the signal at 48 kHz.
inline std::vector<float> test_signal(std::size_t n) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<float>(signal_at(static_cast<double>(i) / 48000.0));
  return s;
}

// Index shift (in samples, sub-sample by a parabola through the best three) at which `take`
// best matches `reference` from `offset` on, searched within ±`reach`.
inline double best_lag(const std::vector<float>& take, const std::vector<float>& reference,
                       std::int64_t offset, std::size_t from, std::size_t count, int reach = 6) {
  std::vector<double> score;
  for (int lag = -reach; lag <= reach; ++lag) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      const std::int64_t j = offset + static_cast<std::int64_t>(i) + lag;
      if (j >= 0 && static_cast<std::size_t>(j) < reference.size())
        sum += static_cast<double>(take[i]) * reference[static_cast<std::size_t>(j)];
    }
    score.push_back(sum);
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < score.size(); ++k)
    if (score[k] > score[best]) best = k;
  double fraction = 0;
  if (best > 0 && best + 1 < score.size()) {
    const double a = score[best - 1], b = score[best], c = score[best + 1];
    if (a - 2 * b + c != 0) fraction = 0.5 * (a - c) / (a - 2 * b + c);
  }
  return static_cast<double>(best) - reach + fraction;
}

}  // namespace lyrafold::testing_engine
