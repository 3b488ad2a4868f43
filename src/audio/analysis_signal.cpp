/*
 * Turns engine-rate channels into the mono analysis signal and cuts fixed-length windows from it.
 * mono_analysis averages the channels and hands the mean to to_analysis_rate, which low-passes and
 * decimates in one pass. analysis_segment then reads any window of that result, padding with
 * silence.
 */
#include "audio/analysis_signal.h"

#include <algorithm>
#include <iterator>

namespace lyrafold {
namespace {

constexpr std::int64_t kHalfTaps = 5;  // weights 1, 2, …, 6, …, 2, 1 over 36

}  // namespace

std::vector<float> to_analysis_rate(std::span<const float> at_engine_rate) {
  // Only whole steps count: 100 samples with a step of 6 give 16 outputs, centred on samples 0, 6,
  // …, 90.
  const std::size_t n = at_engine_rate.size() / kAnalysisStep;
  std::vector<float> out(n);
  const auto size = static_cast<std::int64_t>(at_engine_rate.size());
  constexpr float kWeights[] = {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1};
  for (std::size_t k = 0; k < n; ++k) {
    const auto centre = static_cast<std::int64_t>(k * kAnalysisStep);
    float sum = 0;
    // Near either end the missing taps are skipped but the sum is still divided by 36, so the
    // first output (centre 0) gets only the weights 6, 5, 4, 3, 2, 1.
    if (centre >= kHalfTaps && centre + kHalfTaps < size) {
      // Inside the signal: no bounds to check.
      const float* x = at_engine_rate.data() + (centre - kHalfTaps);
      for (std::size_t t = 0; t < std::size(kWeights); ++t) sum += x[t] * kWeights[t];
    } else {
      for (std::int64_t t = -kHalfTaps; t <= kHalfTaps; ++t) {
        const std::int64_t j = centre + t;
        if (j < 0 || j >= size) continue;
        sum += at_engine_rate[static_cast<std::size_t>(j)] *
               kWeights[static_cast<std::size_t>(t + kHalfTaps)];
      }
    }
    out[k] = sum / 36.0f;
  }
  return out;
}

std::vector<float> mono_analysis(const ChannelData& at_engine_rate) {
  if (at_engine_rate.empty()) return {};
  if (at_engine_rate.size() == 1) return to_analysis_rate(at_engine_rate[0]);
  // The mix takes the first channel's length; a shorter channel adds only to its prefix, and a
  // longer one is cut to it.
  std::vector<float> mono(at_engine_rate[0].size(), 0.0f);
  const float share = 1.0f / static_cast<float>(at_engine_rate.size());
  for (const auto& channel : at_engine_rate)
    for (std::size_t i = 0; i < std::min(mono.size(), channel.size()); ++i)
      mono[i] += channel[i] * share;
  return to_analysis_rate(mono);
}

std::vector<float> analysis_segment(std::span<const float> signal, std::int64_t start,
                                    std::size_t length) {
  std::vector<float> out(length, 0.0f);
  const auto size = static_cast<std::int64_t>(signal.size());
  const std::int64_t from = std::max<std::int64_t>(start, 0);
  // Example: start −3 and length 10 over a 5-sample signal copy signal[0..4] to out[3..7] and
  // leave the rest zero.
  const std::int64_t to = std::min<std::int64_t>(start + static_cast<std::int64_t>(length), size);
  for (std::int64_t j = from; j < to; ++j)
    out[static_cast<std::size_t>(j - start)] = signal[static_cast<std::size_t>(j)];
  return out;
}

}  // namespace lyrafold
