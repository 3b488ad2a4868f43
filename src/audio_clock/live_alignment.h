#pragma once
// align_recording done while the run plays, for a run's recording converted as it arrives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio_clock/timestamp_table.h"
#include "support/result.h"

namespace lyrafold {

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
