/*
 * Resamples whole channel data in one go: after the rate check, every frame is fed to a
 * ChunkedResampler sized for channel 0's length, and finish builds the result from the frames fed
 * so far, whose count offset records.
 */
#include "audio_codec/resample.h"

#include "audio_codec/chunked_resampler.h"
#include "audio_codec/fft_converter.h"

namespace lyrafold {

Result<ChannelData> resample_channels(const ChannelData& channels, std::uint32_t from,
                                      std::uint32_t to) {
  // Equal rates skip conversion entirely.
  if (from == to) return ChannelData(channels);
  if (auto s = FftConverter::check_rates(from, to); !s) return std::move(s).take_error();
  const std::uint64_t total = channels.empty() ? 0 : channels[0].size();
  auto resampler = ChunkedResampler::create(from, to, channels.size(), total);
  if (!resampler) return std::move(resampler).take_error();
  std::size_t offset = 0;
  if (auto s = resampler->feed(channels, offset); !s) return std::move(s).take_error();
  return std::move(*resampler).finish(channels, offset, total);
}

}  // namespace lyrafold
