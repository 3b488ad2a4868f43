#include "audio_clock/stream_clock.h"

namespace lyrafold {

double clock_seconds(StreamInstant instant, StreamInstant origin) {
  const auto nanos = static_cast<std::int64_t>(instant.nanoseconds) -
                     static_cast<std::int64_t>(origin.nanoseconds);
  std::int64_t whole = 0;
  std::int64_t total = 0;
  // Whole nanoseconds first, so that nearby instants lose nothing to cancellation.
  if (!__builtin_sub_overflow(instant.seconds, origin.seconds, &whole) &&
      !__builtin_mul_overflow(whole, std::int64_t{1000000000}, &total) &&
      !__builtin_add_overflow(total, nanos, &total))
    return static_cast<double>(total) / 1e9;
  // Instants centuries apart are nonsense from a device; stay defined anyway.
  return static_cast<double>(instant.seconds) - static_cast<double>(origin.seconds) +
         static_cast<double>(nanos) / 1e9;
}

}  // namespace lyrafold
