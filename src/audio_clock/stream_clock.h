#pragma once
// Instants of the device interface's stream clock, and clock times relative to a run's origin.

#include <cstdint>

namespace lyrafold {

struct StreamInstant {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// Signed seconds from `origin` to `instant`.
double clock_seconds(StreamInstant instant, StreamInstant origin);

}  // namespace lyrafold
