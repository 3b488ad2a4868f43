#pragma once
// Reading a timestamp entry by either key, and the interpolation formula of single look-ups (the
// alignment takes the same segments as lines, one per pass).

#include "audio_clock/timestamp_table.h"

namespace lyrafold {

inline double key_of(const TimestampEntry& e, TimestampKey key) {
  return key == TimestampKey::frame ? e.frame : e.time;
}

inline double value_of(const TimestampEntry& e, TimestampKey key) {
  return key == TimestampKey::frame ? e.time : e.frame;
}

// Linear through entries a and b (keys strictly increasing), evaluated at key x.
inline double along_segment(const TimestampEntry& a, const TimestampEntry& b, double x,
                            TimestampKey key) {
  const double h = key_of(b, key) - key_of(a, key);
  return (x - key_of(a, key)) / h * (value_of(b, key) - value_of(a, key)) + value_of(a, key);
}

}  // namespace lyrafold
