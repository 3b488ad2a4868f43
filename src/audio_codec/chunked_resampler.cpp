/*
 * Pushes channel data through an FftConverter in fixed 1024-frame chunks and collects its output.
 * feed and feed_and_drop convert only whole chunks and report progress through offset, so callers
 * can append input between calls. finish converts the remainder, zero-padding past the end, then
 * trims each channel to the exact converted length. The converter's delay is discarded as output
 * appears, so output frame 0 corresponds to input frame 0.
 */
#include "audio_codec/chunked_resampler.h"

#include <algorithm>

#include "support/sample_buffer.h"

namespace lyrafold {

Result<ChunkedResampler> ChunkedResampler::create(std::uint32_t from, std::uint32_t to,
                                                  std::size_t channels,
                                                  std::uint64_t expected_input) {
  auto converter = FftConverter::create(from, to, channels);
  if (!converter) return std::move(converter).take_error();
  ChunkedResampler resampler(std::move(*converter), from, to, channels);
  // A header's length claim only sizes buffers up to 32 Mi frames; longer output grows as needed.
  constexpr std::uint64_t max_reserved = std::uint64_t{32} << 20;
  // Reserving 441000 input frames from 44100 to 48000 Hz gives 480000 + 2229 + 1 = 482230; the
  // extra room covers the zero chunks finish may convert before trimming.
  const std::uint64_t expected_output = std::min(
      expected_input * to / from + 2 * kConverterChunkFrames * to / from + 1, max_reserved);
  for (auto& channel : resampler.out_)
    reserve_samples(channel, static_cast<std::size_t>(expected_output));
  return resampler;
}

ChunkedResampler::ChunkedResampler(FftConverter converter, std::uint32_t from, std::uint32_t to,
                                   std::size_t channels)
    : converter_(std::move(converter)),
      from_(from),
      to_(to),
      out_(channels),
      padded_(channels),
      chunk_(channels) {
  // The converter's lead-in is dropped as it comes out rather than cut off afterwards, so the
  // result is written once.
  converter_.discard_output(converter_.output_delay());
}

Status ChunkedResampler::feed(const ChannelData& input, std::size_t& offset) {
  // Channel 0's length decides how many chunks are whole; convert_chunk zero-pads shorter
  // channels. An empty channel list converts nothing.
  while (!input.empty() && input[0].size() >= offset + kConverterChunkFrames) {
    if (auto s = convert_chunk(input, offset); !s) return s;
    offset += kConverterChunkFrames;
  }
  return {};
}

std::size_t ChunkedResampler::settled_frames() const {
  constexpr std::size_t kUnsettledFrames = 256;
  const std::size_t size = out_.empty() ? 0 : out_[0].size();
  // All but the last 256 frames; output shorter than that gives 0.
  return size - std::min(size, kUnsettledFrames);
}

Result<std::size_t> ChunkedResampler::feed_and_drop(ChannelData& input, std::size_t& offset,
                                                    std::size_t drop_at) {
  if (auto s = feed(input, offset); !s) return std::move(s).take_error();
  // Nothing is dropped before offset reaches drop_at, or while no chunk has been converted.
  if (offset < drop_at || offset == 0) return std::size_t{0};
  for (auto& channel : input)
    channel.erase(channel.begin(),
                  channel.begin() + static_cast<std::ptrdiff_t>(std::min(offset, channel.size())));
  const std::size_t dropped = offset;
  offset = 0;
  return dropped;
}

Result<ChannelData> ChunkedResampler::finish(const ChannelData& input, std::size_t offset,
                                             std::uint64_t total_input) && {
  // Integer division floors the length: 1000 frames from 44100 to 48000 Hz give 1088.
  const std::uint64_t expected = total_input * to_ / from_;
  // Past the input's end convert_chunk supplies zero chunks, so this continues until channel 0
  // holds at least expected frames.
  for (; !out_.empty() && out_[0].size() < expected; offset += kConverterChunkFrames)
    if (auto s = convert_chunk(input, offset); !s) return std::move(s).take_error();
  // Cuts the overshoot of the last block; shorter channels are padded with zeros instead.
  for (auto& channel : out_) channel.resize(static_cast<std::size_t>(expected));
  return std::move(out_);
}

// One chunk of exactly 1024 frames per channel from `position`, zero past each channel's end.
Status ChunkedResampler::convert_chunk(const ChannelData& input, std::size_t position) {
  for (std::size_t c = 0; c < input.size(); ++c) {
    const auto& in = input[c];
    // A whole chunk inside the channel is passed as a view without copying; chunk_ then points
    // into input until process returns.
    if (position + kConverterChunkFrames <= in.size()) {
      chunk_[c] = std::span<const float>(in).subspan(position, kConverterChunkFrames);
      continue;
    }
    // A partial or absent chunk is copied into a zeroed buffer, so frames past the channel's end
    // count as silence.
    padded_[c].assign(kConverterChunkFrames, 0.0f);
    if (position < in.size())
      std::copy(in.begin() + static_cast<std::ptrdiff_t>(position), in.end(), padded_[c].begin());
    chunk_[c] = padded_[c];
  }
  return converter_.process(chunk_, out_);
}

}  // namespace lyrafold
