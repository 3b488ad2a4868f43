/*
 * Returns the other column's value at a key by linear interpolation between neighbouring entries,
 * extrapolating from the first or last segment outside the table.
 */
#include "audio_clock/timestamp_table.h"

#include <algorithm>

#include "audio_clock/timestamp_segment.h"

namespace lyrafold {

Result<double> interpolate_timestamp(std::span<const TimestampEntry> table, double x,
                                     TimestampKey key) {
  if (table.size() < 2) return fail("Zu wenige Audio-Zeitstempel.");
  const auto below =
      std::upper_bound(table.begin(), table.end(), x,
                       [key](double v, const TimestampEntry& e) { return v < key_of(e, key); });
  // count is the number of entries with key <= x. Keys 0, 10, 20 with x 25 give count 3 and d 2,
  // the segment 10–20; x −5 gives d 1.
  const auto count = static_cast<std::size_t>(below - table.begin());
  const std::size_t d = std::clamp<std::size_t>(count, 1, table.size() - 1);
  // A zero-width or reversed segment has no slope to interpolate with.
  if (key_of(table[d], key) - key_of(table[d - 1], key) <= 0.0)
    return fail("Audio-Gerät liefert ungültige Zeitstempel.");
  return along_segment(table[d - 1], table[d], x, key);
}

}  // namespace lyrafold
