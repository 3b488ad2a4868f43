#include "audio_codec/resample.h"

#include <algorithm>
#include <span>

#include "audio_codec/fft_converter.h"

namespace lyrafold {

Result<ChannelData> resample_channels(const ChannelData& channels, std::uint32_t from,
                                      std::uint32_t to) {
  if (from == to) return ChannelData(channels);

  auto created = FftConverter::create(from, to, channels.size());
  if (!created) return std::move(created).take_error();
  FftConverter& converter = *created;
  const std::size_t delay = converter.output_delay();
  const std::uint64_t expected =
      channels.empty() ? 0 : std::uint64_t{channels[0].size()} * to / from;

  ChannelData out(channels.size());
  for (auto& channel : out)
    channel.reserve(expected + delay + 2 * kConverterChunkFrames * to / from + 1);

  // One chunk view per channel; chunks that run past a channel's end go through a zero-padded copy.
  std::vector<std::vector<float>> padded(channels.size());
  std::vector<std::span<const float>> chunk(channels.size());
  for (std::size_t position = 0; !out.empty() && out[0].size() < expected + delay;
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

  for (auto& channel : out) {
    channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(delay));
    channel.resize(static_cast<std::size_t>(expected));
  }
  return out;
}

}  // namespace lyrafold
