#include "mixing/reverb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>

namespace lyrafold::mixing {
namespace {

// Mutually prime delay lengths in samples at 44.1 kHz, scaled to the rate in use.
constexpr std::array<int, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kPasses = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kOutputGain = 3.0f;
constexpr std::size_t kParallelBlock =
    4096;  // shorter blocks cost more to hand over than they save

std::size_t scaled(int samples, double rate) {
  return std::max<std::size_t>(1, std::size_t(std::lround(samples * rate / 44100.0)));
}

}  // namespace

// Each filter runs over the whole block before the next: tight loops over one delay line.
void Reverb::Comb::process(std::span<const float> in, std::span<float> out, float feedback,
                           float damp) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float y = buffer[at];
    store = y * (1 - damp) + store * damp;
    buffer[at] = in[i] + store * feedback;
    if (++at == buffer.size()) at = 0;
    out[i] += y;
  }
}

void Reverb::AllPass::process(std::span<float> samples) {
  for (float& x : samples) {
    const float delayed = buffer[at];
    buffer[at] = x + delayed * 0.5f;
    if (++at == buffer.size()) at = 0;
    x = delayed - x;
  }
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

void Reverb::process(std::span<const float> in, std::span<float> left, std::span<float> right) {
  delayed_.resize(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    delayed_[i] = pre_delay_[pre_at_];
    pre_delay_[pre_at_] = in[i] * kInputGain;
    if (++pre_at_ == pre_delay_.size()) pre_at_ = 0;
  }
  // The sides share nothing but the input: a long block runs them on two cores.
  auto side = [&](std::vector<Comb>& combs, std::vector<AllPass>& passes, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (auto& c : combs) c.process(delayed_, out, feedback_, damp_);
    for (auto& a : passes) a.process(out);
    for (float& x : out) x *= kOutputGain;
  };
  if (in.size() < kParallelBlock) {
    side(left_combs_, left_passes_, left);
    side(right_combs_, right_passes_, right);
    return;
  }
  auto left_side = std::async(std::launch::async, [&] { side(left_combs_, left_passes_, left); });
  side(right_combs_, right_passes_, right);
  left_side.get();
}

}  // namespace lyrafold::mixing
