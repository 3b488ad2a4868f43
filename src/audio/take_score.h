#pragma once
// Scoring a take against the song's vocal guide at the same song positions (or the chart's
// reference pitch where the song has no guide):
// - pitch: 20 ms frames voiced in both, deviation in cents folded into ±600 (an octave lower or
//   higher counts as the same note); in tune within ±50 cents; the signed median deviation;
// - timing: the lag within ±300 ms that best matches the onset envelopes (rises of the 10 ms
//   log energy, 2 ms apart) of take and guide, refined by a parabola; positive: late. The pitch
//   comparison is made at that lag, so phrasing late does not count as singing out of tune.
//   Without a guide the starts of voiced phrases are lined up with the chart's instead
//   (chart_timing.h), and none is given when they do not line up; the chart's pitch is compared
//   at the take's own position;
// - level: the peak in dBFS; clipping from three samples at or above 0.99 of full scale; too
//   quiet below a peak of −40 dBFS;
// - bleed: the instrumental's gain in the take, from the correlation of their second differences
//   (weighing the highs, where a sung note rarely meets the band) within ±20 ms: heard when the
//   normalised correlation is at least 0.02, its peak at least 4.5 times the RMS of the other
//   lags, and the gain at least −45 dB.

#include <cstdint>
#include <span>

#include "audio/pitch_track.h"
#include "audio/records.h"
#include "audio/song_analysis.h"

namespace lyrafold {

inline constexpr double kInTuneCents = 50.0;
inline constexpr double kTimingRangeMs = 300.0;
inline constexpr float kClipLevel = 0.99f;
inline constexpr std::size_t kClipSamples = 3;
inline constexpr double kTooQuietDbfs = -40.0;
inline constexpr double kBleedCorrelation = 0.02;
inline constexpr double kBleedProminence = 4.5;
inline constexpr double kBleedFloorDb = -45.0;
inline constexpr double kSilentDbfs = -120.0;

// Song signals at the analysis rate (analysis_signal.h); index 0 is song position 0.
struct ScoreSignals {
  std::span<const float> guide;           // empty: the song has no vocal guide
  std::span<const float> instrumental;    // empty: bleed is not measured
  const PitchTrack* reference = nullptr;  // used where there is no guide
  // Made once for the run (song_analysis.h); without it each take analyses its part of the song.
  const SongAnalysis* analysis = nullptr;
};

// `take` at the engine rate, its first sample at `song_start_sample` (48 kHz) of the song.
TakeScore score_take(std::span<const float> take, std::int64_t song_start_sample,
                     const ScoreSignals& song);
// The same with the transforms taken from (and kept in) `transforms`.
TakeScore score_take(std::span<const float> take, std::int64_t song_start_sample,
                     const ScoreSignals& song, CorrelatorSet& transforms);

}  // namespace lyrafold
