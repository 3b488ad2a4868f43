#pragma once
// Puts a run's microphone recording onto the playback timeline through both streams' timestamp
// tables: sample i of the result is what the microphone captured while playback sample i was
// heard (latency the device does not report stays in). Gaps in the tables are the caller's to
// judge (timeline_gaps): samples on either side of a gap stay aligned by their own entries.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio_clock/timestamp_table.h"
#include "support/result.h"

namespace lyrafold {

// `recording` is the mono input already converted to 48 kHz (its buffer is reused for the result
// where it can be); `range_samples` the length of the playback range at 48 kHz, which is the
// length of the result.
Result<std::vector<float>> align_recording(std::vector<float> recording, std::uint32_t input_rate,
                                           std::span<const TimestampEntry> input,
                                           std::uint32_t output_rate,
                                           std::span<const TimestampEntry> output,
                                           std::size_t range_samples);

// The same alignment done while the run plays: every pass whose table segments are settled and
// whose recording samples are converted is filled at once, so that finish() has only the end
// left. The result is exactly align_recording's for the final recording and tables.
class LiveAlignment {
 public:
  LiveAlignment() = default;
  LiveAlignment(std::uint32_t input_rate, std::uint32_t output_rate, std::size_t range_samples);

  // The recording converted to 48 kHz so far, and the tables as they stand.
  void advance(std::span<const float> recording, std::span<const TimestampEntry> input,
               std::span<const TimestampEntry> output);

  // align_recording's arguments at the end of the run.
  Result<std::vector<float>> finish(std::vector<float> recording,
                                    std::span<const TimestampEntry> input,
                                    std::span<const TimestampEntry> output) &&;

 private:
  std::uint32_t input_rate_ = 0, output_rate_ = 0;
  std::size_t range_ = 0;
  std::vector<float> aligned_;  // samples [0, next_) are final
  std::size_t next_ = 0;
  std::size_t played_below_ = 0, captured_below_ = 0;
  TimestampTable used_input_, used_output_;  // the entries the final samples were made with
};

}  // namespace lyrafold
