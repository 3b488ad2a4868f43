#include "audio_codec/resample.h"

#include <algorithm>
#include <span>

#include "audio_codec/fft_converter.h"
#include "audio_codec/sample_buffer.h"

namespace lyrafold {
namespace {

// Runs `channels` through one converter in chunks of 1024 frames, zero-padded past each
// channel's end, until `expected` frames per channel have come out after the converter's delay.
Result<ChannelData> convert(std::span<const std::vector<float>> channels, std::uint32_t from,
                            std::uint32_t to, std::uint64_t expected) {
  auto created = FftConverter::create(from, to, channels.size());
  if (!created) return std::move(created).take_error();
  FftConverter& converter = *created;
  // The converter's lead-in is dropped as it comes out rather than cut off afterwards, so the
  // result is written once.
  converter.discard_output(converter.output_delay());
  ChannelData out(channels.size());
  for (auto& channel : out)
    reserve_samples(channel, expected + 2 * kConverterChunkFrames * to / from + 1);

  std::vector<std::vector<float>> padded(channels.size());
  std::vector<std::span<const float>> chunk(channels.size());
  for (std::size_t position = 0; !out.empty() && out[0].size() < expected;
       position += kConverterChunkFrames) {
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const auto& in = channels[c];
      if (position + kConverterChunkFrames <= in.size()) {
        chunk[c] = std::span<const float>(in).subspan(position, kConverterChunkFrames);
        continue;
      }
      padded[c].assign(kConverterChunkFrames, 0.0f);
      if (position < in.size())
        std::copy(in.begin() + static_cast<std::ptrdiff_t>(position), in.end(), padded[c].begin());
      chunk[c] = padded[c];
    }
    if (auto s = converter.process(chunk, out); !s) return std::move(s).take_error();
  }
  for (auto& channel : out) channel.resize(static_cast<std::size_t>(expected));
  return out;
}

}  // namespace

Result<ChannelData> resample_channels(const ChannelData& channels, std::uint32_t from,
                                      std::uint32_t to) {
  if (from == to) return ChannelData(channels);
  if (auto s = FftConverter::check_rates(from, to); !s) return std::move(s).take_error();
  const std::uint64_t expected =
      channels.empty() ? 0 : std::uint64_t{channels[0].size()} * to / from;
  return convert(channels, from, to, expected);
}

}  // namespace lyrafold
