#pragma once
// The two-channel playback buffer of a run at 48 kHz: source plus guide × gain from the source
// offset on, the click track for calibration, or silence.

#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include "audio/records.h"
#include "audio/run_mode.h"
#include "audio/song_analysis.h"
#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold {

// The song's instrumental and vocal guide as takes are scored against them (analysis_signal.h).
struct SongSignals {
  std::vector<float> instrumental;
  std::vector<float> guide;
  SongAnalysis analysis;  // of the song positions the run's takes reach
};

// Decodes source and guide side by side; when both fail, the source's message is the one given.
// With `keep`, their analysis signals for scoring the takes are made on a side thread after the
// playback buffer is ready, so they never delay the first played buffer.
Result<ChannelData> prepare_playback(const Request& request, const RunMode& mode,
                                     const std::optional<std::filesystem::path>& source,
                                     const std::optional<std::filesystem::path>& guide,
                                     std::future<SongSignals>* keep = nullptr);

// Mixes into `playback` (two channels of equal length, zero-filled): from source sample
// `offset` on, source channel min(c, n − 1) plus guide × gain, clamped to ±1.
void mix_into(ChannelData& playback, const ChannelData& source, const ChannelData* guide,
              float guide_gain, std::int64_t offset, float source_gain = 1.0f);

}  // namespace lyrafold
