#pragma once
// Tempo of the song with aubio's beat tracker.

#include <span>

namespace lyrafold::worker {

inline constexpr double kFallbackBpm = 120.0;

// Beats per minute rounded to 0.1, within 40..240; kFallbackBpm when the tracker finds no steady
// beat (silence, speech, rubato) or answers outside that range.
double estimate_bpm(std::span<const float> mono);

}  // namespace lyrafold::worker
