#pragma once
// A run's mono microphone recording, converted to 48 kHz while the run plays: every piece the run
// thread takes from the ring goes through the converter at once, so when the loop ends only the
// last partial chunk is left to convert. The result is the same as resample_channels of the whole
// recording.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio_codec/channel_data.h"
#include "audio_codec/chunked_resampler.h"
#include "support/result.h"

namespace lyrafold {

class ConvertedRecording {
 public:
  // An empty recording that arrives at 48 kHz already.
  ConvertedRecording();
  // `expected_frames` (at the input rate) only sizes the buffers.
  ConvertedRecording(std::uint32_t input_rate, std::size_t expected_frames);

  // Frames captured so far, at the input rate.
  std::size_t frames() const { return frames_; }

  void append(std::span<const float> samples);

  // The samples at 48 kHz so far; they stay as they are.
  std::span<const float> converted() const;

  // floor(frames × 48000 ÷ input rate) samples; a rate the converter refuses is reported here,
  // where converting the whole recording reported it.
  Result<std::vector<float>> finish() &&;

 private:
  std::size_t frames_ = 0;
  ChannelData pending_;  // input not yet converted; all of it at 48 kHz
  std::optional<ChunkedResampler> resampler_;
  Status status_;
};

}  // namespace lyrafold
