#include "mixing/reverb.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lyrafold::mixing {
namespace {

// Mutually prime delay lengths in samples at 44.1 kHz, scaled to the rate in use.
constexpr std::array<int, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kPasses = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kOutputGain = 3.0f;

std::size_t scaled(int samples, double rate) {
  return std::max<std::size_t>(1, std::size_t(std::lround(samples * rate / 44100.0)));
}

}  // namespace

float Reverb::Comb::process(float in, float feedback, float damp) {
  const float out = buffer[at];
  store = out * (1 - damp) + store * damp;
  buffer[at] = in + store * feedback;
  if (++at == buffer.size()) at = 0;
  return out;
}

float Reverb::AllPass::process(float in) {
  const float delayed = buffer[at];
  buffer[at] = in + delayed * 0.5f;
  if (++at == buffer.size()) at = 0;
  return delayed - in;
}

Reverb::Reverb(const RoomSettings& s, double rate)
    : pre_delay_(std::max<std::size_t>(1, std::size_t(s.pre_delay_ms * rate / 1000))),
      feedback_(static_cast<float>(0.7 + 0.28 * s.size)),
      damp_(static_cast<float>(0.4 * s.damping)) {
  for (int d : kCombs) {
    left_combs_.push_back({std::vector<float>(scaled(d, rate), 0.0f)});
    right_combs_.push_back({std::vector<float>(scaled(d + kStereoSpread, rate), 0.0f)});
  }
  for (int d : kPasses) {
    left_passes_.push_back({std::vector<float>(scaled(d, rate), 0.0f)});
    right_passes_.push_back({std::vector<float>(scaled(d + kStereoSpread, rate), 0.0f)});
  }
}

void Reverb::process(float in, float& left, float& right) {
  const float delayed = pre_delay_[pre_at_];
  pre_delay_[pre_at_] = in * kInputGain;
  if (++pre_at_ == pre_delay_.size()) pre_at_ = 0;
  float l = 0, r = 0;
  for (auto& c : left_combs_) l += c.process(delayed, feedback_, damp_);
  for (auto& c : right_combs_) r += c.process(delayed, feedback_, damp_);
  for (auto& a : left_passes_) l = a.process(l);
  for (auto& a : right_passes_) r = a.process(r);
  left = l * kOutputGain;
  right = r * kOutputGain;
}

}  // namespace lyrafold::mixing
