#pragma once
// A record run that lost audio keeps the takes of the lines the loss did not touch: the gaps on
// the run's clock are placed on the song range, and each line is kept or named for recording
// again.

#include <span>
#include <string>
#include <vector>

#include "audio/records.h"
#include "audio_clock/timeline_gaps.h"
#include "audio_clock/timestamp_table.h"
#include "support/result.h"

namespace lyrafold {

// A stretch of the playback range in samples at 48 kHz, counted from the range's start.
struct SongSpan {
  double from = 0;
  double to = 0;
};

struct GapVerdict {
  std::vector<Line> kept;
  // Nothing when every line was kept; else e.g. "Aussetzer bei 0:42 — Zeilen 7 und 8 bitte neu
  // aufnehmen."
  std::string sentence;
};

// Where on the playback range each gap lies, through the output stream's table.
Result<std::vector<SongSpan>> gaps_in_song(std::span<const ClockSpan> gaps,
                                           std::span<const TimestampEntry> output,
                                           std::uint32_t output_rate);

// Lines whose cut range comes near a gap are refused: the instants around a loss are known only
// after it, so a margin before the gap covers what was stamped before the host noticed it.
GapVerdict judge_lines(const Request& request, std::span<const SongSpan> gaps);

}  // namespace lyrafold
