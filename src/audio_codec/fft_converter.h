#pragma once
// Synchronous FFT sample-rate converter with a fixed input chunk. Each channel is cut into blocks
// of M input frames (M a multiple of from/gcd, about half a chunk); every block is zero-padded to
// 2M, transformed, multiplied by a Kaiser-windowed low-pass of M+1 taps, its spectrum resized to
// 2M' bins (M' = M * to / from) and transformed back; the blocks overlap-add with a hop of M'.
// The linear-phase filter delays the output by exactly M'/2 frames.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr std::size_t kConverterChunkFrames = 1024;
inline constexpr std::size_t kConverterSubChunks = 2;

class FftConverter {
 public:
  // Fails with a German description when the rate pair needs transforms too large to be useful.
  static Result<FftConverter> create(std::uint32_t from, std::uint32_t to, std::size_t channels);
  // The same check without building anything.
  static Status check_rates(std::uint32_t from, std::uint32_t to);

  FftConverter(FftConverter&&) noexcept;
  FftConverter& operator=(FftConverter&&) noexcept;
  ~FftConverter();

  // Output frames by which the converter lags its input.
  std::size_t output_delay() const;

  // Drops the next `frames` output frames of every channel instead of appending them.
  void discard_output(std::size_t frames);

  // Consumes exactly kConverterChunkFrames frames of every channel and appends the output this
  // produces (whole blocks only, so the count varies from call to call) to `out`.
  Status process(std::span<const std::span<const float>> chunk, ChannelData& out);

 private:
  struct Impl;
  explicit FftConverter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lyrafold
