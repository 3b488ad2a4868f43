#pragma once
// Where a stream's timestamp table shows that audio was lost: consecutive entries whose clock
// times and frame positions disagree by more than a tolerance, or that do not move forward.

#include <span>
#include <vector>

#include "audio_clock/timestamp_table.h"

namespace lyrafold {

// A stretch of the run's clock, in seconds.
struct ClockSpan {
  double from = 0;
  double to = 0;
};

// The stretches between entries whose clock step differs from their frame step ÷ `rate` by more
// than `tolerance_s`, or whose time or frame does not grow.
std::vector<ClockSpan> timeline_gaps(std::span<const TimestampEntry> table, double rate,
                                     double tolerance_s);

// The table without the entries that step back (in time or frame) behind an earlier entry, so
// that what remains can be interpolated.
TimestampTable forward_entries(std::span<const TimestampEntry> table);

}  // namespace lyrafold
