#pragma once
// A fundamental-frequency track of a voice at the analysis rate: YIN's cumulative mean normalised
// difference, its autocorrelation computed through FFTW, one frame every 20 ms.

#include <span>
#include <vector>

#include "audio/correlation.h"

namespace lyrafold {

inline constexpr double kPitchHopMs = 20.0;
inline constexpr double kLowestPitchHz = 70.0;
inline constexpr double kHighestPitchHz = 1000.0;

// One value per hop, the frame starting at hop × k; 0 where the frame is unvoiced or silent.
struct PitchTrack {
  double hop_ms = kPitchHopMs;
  std::vector<float> f0_hz;
};

PitchTrack pitch_track(std::span<const float> at_analysis_rate);
// The same with the transforms taken from (and kept in) `transforms`.
PitchTrack pitch_track(std::span<const float> at_analysis_rate, CorrelatorSet& transforms);

// A track given at another hop (the chart's reference pitch), read at this module's hop from
// `from_ms` on, `count` values; nearest value, 0 outside.
PitchTrack resample_track(const PitchTrack& track, double from_ms, std::size_t count);

}  // namespace lyrafold
