#pragma once
// The process's monotonic clock in the forms the device hosts need.

#include <cmath>
#include <cstdint>
#include <ctime>

#include "audio/audio_host.h"

namespace lyrafold {

inline double seconds_of(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double monotonic_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return seconds_of(t);
}

inline MonotonicTime monotonic_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Wall clock minus monotonic clock, now; re-sampled at every use because the wall clock steps.
inline double realtime_minus_monotonic() {
  timespec mono{};
  timespec real{};
  clock_gettime(CLOCK_MONOTONIC, &mono);
  clock_gettime(CLOCK_REALTIME, &real);
  return static_cast<double>(real.tv_sec - mono.tv_sec) +
         static_cast<double>(real.tv_nsec - mono.tv_nsec) * 1e-9;
}

inline StreamInstant instant_at(double seconds) {
  double whole = std::floor(seconds);
  auto ns = std::llround((seconds - whole) * 1e9);
  if (ns >= 1'000'000'000) {
    whole += 1;
    ns -= 1'000'000'000;
  }
  return {static_cast<std::int64_t>(whole), static_cast<std::uint32_t>(ns)};
}

}  // namespace lyrafold
