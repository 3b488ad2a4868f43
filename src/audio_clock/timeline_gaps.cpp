/*
 * Scans consecutive timestamp entries for lost audio or backward steps, and filters a table down
 * to entries that move forward in both columns.
 */
#include "audio_clock/timeline_gaps.h"

#include <cmath>

namespace lyrafold {

std::vector<ClockSpan> timeline_gaps(std::span<const TimestampEntry> table, double rate,
                                     double tolerance_s) {
  std::vector<ClockSpan> gaps;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const TimestampEntry& a = table[i - 1];
    const TimestampEntry& b = table[i];
    const bool forward = b.time > a.time && b.frame > a.frame;
    // At rate 48000 a 4800-frame step is 0.1 s; a clock step of 0.15 s with tolerance 0.01 marks a
    // gap.
    const double step_s = (b.frame - a.frame) / rate;
    // min and max keep the span ordered even when time steps back.
    if (!forward || std::fabs((b.time - a.time) - step_s) > tolerance_s)
      gaps.push_back({std::min(a.time, b.time), std::max(a.time, b.time)});
  }
  return gaps;
}

TimestampTable forward_entries(std::span<const TimestampEntry> table) {
  TimestampTable kept;
  kept.reserve(table.size());
  // The first entry is always kept; each later one only if it exceeds the last kept entry in both
  // time and frame.
  for (const TimestampEntry& e : table)
    if (kept.empty() || (e.time > kept.back().time && e.frame > kept.back().frame))
      kept.push_back(e);
  return kept;
}

}  // namespace lyrafold
