#pragma once
// Feeds channel data to the FFT converter in chunks of 1024 frames and collects the output with
// the converter's delay removed. Input may arrive in pieces (decoding converts as it goes); the
// result is the same as converting everything at once.

#include <cstddef>
#include <cstdint>

#include "audio_codec/channel_data.h"
#include "audio_codec/fft_converter.h"
#include "support/result.h"

namespace lyrafold {

class ChunkedResampler {
 public:
  // `expected_input` only sizes the output buffers (0 when unknown).
  static Result<ChunkedResampler> create(std::uint32_t from, std::uint32_t to, std::size_t channels,
                                         std::uint64_t expected_input);

  // Converts every whole chunk of `input` from frame `offset` on; advances `offset` past them.
  Status feed(const ChannelData& input, std::size_t& offset);

  // As `feed`, for input that keeps growing: once `offset` reaches `drop_at`, the converted
  // frames are dropped from the front of `input` and `offset` starts again at 0. Returns how many
  // frames were dropped. Fewer than a chunk's frames stay behind, so a small `drop_at` costs next
  // to nothing per call; a large one keeps appends from moving data often.
  Result<std::size_t> feed_and_drop(ChannelData& input, std::size_t& offset, std::size_t drop_at);

  // What the whole chunks fed so far gave, with the converter's delay removed.
  const ChannelData& output() const { return out_; }

  // Frames of output() that neither later input nor finish() changes: all but the last few,
  // which finish() may still trim to the exact length.
  std::size_t settled_frames() const;

  // Converts the rest of `input` from `offset`, then zero chunks, until the output holds
  // floor(total_input × to ÷ from) frames per channel, and returns it. Channels shorter than
  // channel 0 count as zero-padded.
  Result<ChannelData> finish(const ChannelData& input, std::size_t offset,
                             std::uint64_t total_input) &&;

 private:
  ChunkedResampler(FftConverter converter, std::uint32_t from, std::uint32_t to,
                   std::size_t channels);
  Status convert_chunk(const ChannelData& input, std::size_t position);

  FftConverter converter_;
  std::uint32_t from_, to_;
  ChannelData out_;
  std::vector<std::vector<float>> padded_;
  std::vector<std::span<const float>> chunk_;
};

}  // namespace lyrafold
