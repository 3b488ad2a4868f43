#pragma once
// Latency calibration: the click track a "calibrate" run plays, and the measurement of where the
// clicks come back in the aligned recording.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "support/result.h"

namespace lyrafold {

inline constexpr std::size_t kClickTrackSamples = 5 * 48000;
inline constexpr std::size_t kClickSamples = 240;
inline constexpr std::array<std::size_t, 3> kClickStarts = {48000, 96000, 144000};

// Writes the three clicks (32-bit float) over `channel`; everything else is left as it is.
// `channel` must hold at least kClickStarts.back() + kClickSamples samples.
void write_click_track(std::span<float> channel);

// Five seconds of silence with the three clicks: one channel of the calibration playback.
std::vector<float> click_track();

// The residual latency in milliseconds (0 ≤ x < 500, in steps of 1/48 ms): the median of the
// three clicks' offsets in a 48 kHz recording aligned with the click track.
Result<double> measure_click_offset(std::span<const float> recording);

}  // namespace lyrafold
