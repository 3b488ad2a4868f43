#pragma once
// Timestamp tables tie a device stream's frame positions to clock times; values in between are
// found by linear interpolation (and extrapolation past either end).

#include <span>
#include <vector>

#include "support/result.h"

namespace lyrafold {

struct TimestampEntry {
  double frame = 0.0;  // frame position in device frames
  double time = 0.0;   // clock time in seconds
};

using TimestampTable = std::vector<TimestampEntry>;

enum class TimestampKey { frame, time };

// The other column's value at `x` of the `key` column. The table is taken to be in ascending
// key order.
Result<double> interpolate_timestamp(std::span<const TimestampEntry> table, double x,
                                     TimestampKey key);

}  // namespace lyrafold
