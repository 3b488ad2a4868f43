/*
 * Builds the waveform JSON for a set of channels. duration is the first channel's length in
 * seconds, rounded to the millisecond. Every channel gets the same bucket count, one per 10 ms up
 * to kMaxPeaksPerChannel. Each bucket holds the signed sample of largest magnitude, clamped to ±1
 * and rounded to 0.001.
 */
#include "worker/waveform.h"

#include <algorithm>
#include <cmath>

#include "support/json.h"

namespace lyrafold::worker {

namespace {

double rounded(double value, double unit) { return std::round(value / unit) * unit; }

Json channel_peaks(const std::vector<float>& samples, std::size_t buckets) {
  Json peaks = Json::array();
  const std::size_t n = samples.size();
  for (std::size_t b = 0; b < buckets; ++b) {
    // Bounds are proportional to the bucket index. `to` is at least from + 1, so when there are
    // more buckets than samples each bucket still reads one sample; with no samples, every peak
    // stays 0.
    const std::size_t from = b * n / buckets, to = std::max(from + 1, (b + 1) * n / buckets);
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, n); ++i)
      if (std::isfinite(samples[i]) && std::fabs(samples[i]) > std::fabs(peak)) peak = samples[i];
    // Adding +0.0 turns a rounded −0.0 into 0.0, so the JSON never contains "-0".
    peaks.push_back(rounded(std::clamp(static_cast<double>(peak), -1.0, 1.0), 0.001) + 0.0);
  }
  return peaks;
}

}  // namespace

std::string waveform_json(const ChannelData& channels) {
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  // Ceiling of frames / 480 at 48 kHz, held at a minimum of one bucket even for empty input.
  const std::size_t buckets = std::clamp<std::size_t>(
      (frames + kEngineRate / 100 - 1) / (kEngineRate / 100), 1, kMaxPeaksPerChannel);
  Json doc;
  doc["duration"] = rounded(static_cast<double>(frames) / kEngineRate, 0.001);
  doc["peaks"] = Json::array();
  for (const auto& channel : channels) doc["peaks"].push_back(channel_peaks(channel, buckets));
  return doc.dump();
}

}  // namespace lyrafold::worker
