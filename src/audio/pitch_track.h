#pragma once
// A fundamental-frequency track of a voice at the analysis rate: YIN's cumulative mean normalised
// difference, its autocorrelation computed through FFTW, one frame every 20 ms.

#include <cstdint>
#include <span>
#include <vector>

#include "audio/correlation.h"

namespace lyrafold {

inline constexpr double kPitchHopMs = 20.0;
inline constexpr double kLowestPitchHz = 70.0;
inline constexpr double kHighestPitchHz = 1000.0;
// Samples at the analysis rate: the hop of a track and the length one frame reads.
inline constexpr std::size_t kPitchHop = 160;
inline constexpr std::size_t kPitchFrame = 242;

// One value per hop, the frame starting at hop × k; 0 where the frame is unvoiced or silent.
struct PitchTrack {
  double hop_ms = kPitchHopMs;
  std::vector<float> f0_hz;
};

PitchTrack pitch_track(std::span<const float> at_analysis_rate);
// The same with the transforms taken from (and kept in) `transforms`.
PitchTrack pitch_track(std::span<const float> at_analysis_rate, CorrelatorSet& transforms);

// Frames starting at `first` + hop × k of `signal` (analysis rate; silence outside it), `count`
// values as pitch_track gives them: pitch_track is this with first 0 and its own hop.
std::vector<float> pitch_frames(std::span<const float> signal, std::int64_t first, std::size_t hop,
                                std::size_t count, CorrelatorSet& transforms);

// A track given at another hop (the chart's reference pitch), read at this module's hop from
// `from_ms` on, `count` values; nearest value, 0 outside.
PitchTrack resample_track(const PitchTrack& track, double from_ms, std::size_t count);

}  // namespace lyrafold
