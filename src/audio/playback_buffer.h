#pragma once
// What a run plays, at 48 kHz and in two channels: source plus guide × gain from the source
// offset on, the click track for calibration, or silence; and the song signals takes are scored
// against.

#include <cstdint>
#include <span>
#include <vector>

#include "audio/records.h"
#include "audio/run_mode.h"
#include "audio/song_analysis.h"
#include "audio_codec/channel_data.h"

namespace lyrafold {

// The song's instrumental and vocal guide as takes are scored against them (analysis_signal.h).
struct SongSignals {
  std::vector<float> instrumental;
  std::vector<float> guide;
  SongAnalysis analysis;  // of the song positions the run's takes reach
};

// The playback of a run without a source: silence, with the clicks when calibrating.
ChannelData fixed_playback(const Request& request, const RunMode& mode);

// Output frames [from, to) of the playback: out[c][k] = clamp(source[min(c, n − 1)][offset + k]
// × source gain + guide[…][offset + k] × guide gain, ±1), a missing sample counting as 0.
// `out` holds one pointer per output channel to the whole playback.
struct MixGains {
  float source = 1.0f;
  float guide = 0.0f;
};
void mix_frames(std::span<float* const> out, std::size_t from, std::size_t to,
                const ChannelData& source, const ChannelData* guide, MixGains gains,
                std::int64_t offset);

// The analysis signals of the decoded song for the positions the run's takes can reach.
SongSignals song_signals(const ChannelData& instrumental, const ChannelData& guide,
                         const Request& request, const RunMode& mode);

}  // namespace lyrafold
