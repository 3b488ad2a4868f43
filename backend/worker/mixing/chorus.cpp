#include "mixing/chorus.h"

#include <cmath>
#include <numbers>

namespace lyrafold::mixing {
namespace {

constexpr double kBaseMs[2] = {18, 23};
constexpr double kDepthMs = 3;
constexpr double kRateHz[2] = {0.8, 1.1};

}  // namespace

Chorus::Chorus(double rate) : line_(std::size_t(rate * 0.05), 0.0f), rate_(rate) {}

float Chorus::tap(double delay) const {
  // Linear interpolation between the two samples around the fractional delay.
  const double pos = double(at_) - delay + double(line_.size());
  auto i = static_cast<std::size_t>(pos);
  const double frac = pos - double(i);
  // pos lies in [size − max delay, 2 × size): one subtraction wraps it.
  if (i >= line_.size()) i -= line_.size();
  const std::size_t j = i + 1 == line_.size() ? 0 : i + 1;
  const float a = line_[i], b = line_[j];
  return static_cast<float>(a + (b - a) * frac);
}

void Chorus::process(float in, float& left, float& right) {
  line_[at_] = in;
  // The delays wander at about 1 Hz; moving them every 16 samples is as smooth as every sample.
  if (samples_ % 16 == 0) {
    const double t = double(samples_) / rate_;
    for (int side = 0; side < 2; ++side) {
      const double wobble = std::sin(2 * std::numbers::pi * kRateHz[side] * t + side * 1.5);
      delay_[side] = (kBaseMs[side] + kDepthMs * wobble) * rate_ / 1000;
    }
  }
  left = tap(delay_[0]);
  right = tap(delay_[1]);
  ++samples_;
  if (++at_ == line_.size()) at_ = 0;
}

}  // namespace lyrafold::mixing
