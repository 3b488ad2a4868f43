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

}  // namespace lyrafold
