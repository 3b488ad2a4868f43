#include "mixing/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <span>

namespace lyrafold::mixing {
namespace {

constexpr std::size_t kBlockFrames = 8192;

struct StateDeleter {
  void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};
using Meter = std::unique_ptr<ebur128_state, StateDeleter>;

// Feeds every frame to a meter of the given mode; none when libebur128 refuses.
Meter measure(std::span<const std::vector<float>> channels, int mode) {
  const auto count = static_cast<unsigned>(channels.size());
  Meter meter(ebur128_init(count, kEngineRate, mode));
  if (!meter || channels.empty()) return nullptr;
  // A lone channel is a voice heard on both speakers.
  if (count == 1) ebur128_set_channel(meter.get(), 0, EBUR128_DUAL_MONO);
  const std::size_t frames = channels[0].size();
  std::vector<float> block(kBlockFrames * count);
  for (std::size_t at = 0; at < frames; at += kBlockFrames) {
    const std::size_t n = std::min(kBlockFrames, frames - at);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t c = 0; c < count; ++c) block[i * count + c] = channels[c][at + i];
    }
    if (ebur128_add_frames_float(meter.get(), block.data(), n) != EBUR128_SUCCESS) return nullptr;
  }
  return meter;
}

constexpr double kSilence = -std::numeric_limits<double>::infinity();

}  // namespace

double integrated_lufs(const ChannelData& channels) {
  const Meter meter = measure(channels, EBUR128_MODE_I);
  double lufs = kSilence;
  if (!meter || ebur128_loudness_global(meter.get(), &lufs) != EBUR128_SUCCESS) return kSilence;
  return std::isfinite(lufs) ? lufs : kSilence;
}

// Oversampling is the costly part of the meter; the channels are independent, so each gets a core.
double true_peak_dbtp(const ChannelData& channels) {
  auto channel_peak = [&](std::size_t c) {
    const Meter meter = measure(std::span(channels).subspan(c, 1), EBUR128_MODE_TRUE_PEAK);
    double p = 0;
    if (!meter || ebur128_true_peak(meter.get(), 0, &p) != EBUR128_SUCCESS) return 0.0;
    return p;
  };
  std::vector<std::future<double>> others;
  for (std::size_t c = 1; c < channels.size(); ++c) {
    others.push_back(std::async(std::launch::async, channel_peak, c));
  }
  double peak = channels.empty() ? 0 : channel_peak(0);
  for (auto& f : others) peak = std::max(peak, f.get());
  return peak > 0 ? 20 * std::log10(peak) : kSilence;
}

}  // namespace lyrafold::mixing
