#pragma once
// Timing against the chart's reference pitch, for a song without a vocal guide: where the voiced
// phrases start. A take's onsets are its first voiced frames after at least 40 ms unvoiced that
// stay voiced for at least 60 ms, placed to 1 ms by halving between the 20 ms frame and the one
// before it; the chart's onsets follow the same rule on its own grid. Each is placed halfway
// between its last unvoiced and first voiced frame, at the frames' middle (the chart's values
// belong to the middle of their windows). The lag within
// ±300 ms whose pairs of onsets lie closest (each pair up to 30 ms apart weighs by its closeness)
// is the timing, positive: late; there is none unless that lag pairs at least two onsets and at
// least 60 % of the take's.

#include <optional>
#include <span>

#include "audio/correlation.h"
#include "audio/pitch_track.h"

namespace lyrafold {

inline constexpr double kOnsetQuietMs = 40.0;
inline constexpr double kOnsetVoicedMs = 60.0;
inline constexpr double kOnsetPairMs = 30.0;
inline constexpr double kOnsetPairedShare = 0.6;

// `voice` at the analysis rate from song position `start_ms`, `track` its pitch_track.
std::optional<double> chart_timing(std::span<const float> voice, const PitchTrack& track,
                                   double start_ms, const PitchTrack& reference,
                                   CorrelatorSet& transforms);

}  // namespace lyrafold
