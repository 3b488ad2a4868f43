#include "mixing/limiter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace lyrafold::mixing {
namespace {

constexpr std::size_t kLookahead = 96;  // 2 ms
constexpr double kReleaseMs = 80;

}  // namespace

void limit_peaks(ChannelData& channels, double ceiling) {
  if (channels.empty() || channels[0].empty()) return;
  const std::size_t n = channels[0].size();
  // needed[k]: the gain that brings frame k under the ceiling. held[k]: the smallest of needed
  // over [k − L, k]. The gain of frame p is the mean of held over [p, p + L]: every term of it
  // looks back at p, so the mean never exceeds needed[p].
  auto needed = [&](std::size_t k) {
    float peak = 0;
    for (const auto& ch : channels) peak = std::max(peak, std::abs(ch[k]));
    return peak > ceiling ? static_cast<float>(ceiling / peak) : 1.0f;
  };
  std::vector<float> held(n);
  std::deque<std::pair<std::size_t, float>> window;  // increasing gains, the oldest first
  for (std::size_t k = 0; k < n; ++k) {
    const float g = needed(k);
    while (!window.empty() && window.back().second >= g) window.pop_back();
    window.emplace_back(k, g);
    if (window.front().first + kLookahead < k) window.pop_front();
    held[k] = window.front().second;
  }

  const double release = 1 - std::exp(-1.0 / (kReleaseMs * 0.001 * kEngineRate));
  double sum = 0;  // held over [p, p + L], held beyond the end counting as 1
  for (std::size_t k = 0; k <= kLookahead; ++k) sum += k < n ? held[k] : 1.0f;
  double gain = 1;
  for (std::size_t p = 0; p < n; ++p) {
    const double target = sum / (kLookahead + 1);
    // Down at once (the look-ahead already shaped it), up slowly.
    gain = target < gain ? target : gain + (target - gain) * release;
    gain = std::min(gain, target);
    if (gain < 1) {
      for (auto& ch : channels) ch[p] = static_cast<float>(ch[p] * gain);
    }
    sum -= held[p];
    sum += p + kLookahead + 1 < n ? held[p + kLookahead + 1] : 1.0f;
  }
}

}  // namespace lyrafold::mixing
