/*
 * Places the first output buffer against a scheduled start, in output frames, for the output
 * adapter's first callback.
 */
#include "audio/stream_callbacks.h"

#include "audio/sample_math.h"

namespace lyrafold {

std::int64_t scheduled_position(MonotonicTime now, StreamInstant callback, StreamInstant playback,
                                MonotonicTime scheduled_start, std::uint32_t rate) noexcept {
  // Output latency the host reports: playback − callback, never negative.
  std::int64_t latency_ns = 0;
  std::int64_t seconds = 0;
  if (!__builtin_sub_overflow(playback.seconds, callback.seconds, &seconds) &&
      !__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &latency_ns) &&
      !__builtin_add_overflow(latency_ns,
                              static_cast<std::int64_t>(playback.nanoseconds) -
                                  static_cast<std::int64_t>(callback.nanoseconds),
                              &latency_ns)) {
    latency_ns = std::max<std::int64_t>(latency_ns, 0);
  } else {
    latency_ns = 0;  // overflow: heard "now"
  }
  std::int64_t heard = 0;
  if (__builtin_add_overflow(now.count(), latency_ns, &heard)) heard = now.count();
  const double past_start =
      (static_cast<double>(heard) - static_cast<double>(scheduled_start.count())) / 1e9;
  // Example: heard 10 ms before the scheduled start at 48000 Hz gives −480, so the adapter plays
  // 480 frames of silence before the feed begins.
  return saturating_round(static_cast<double>(rate) * past_start);
}

}  // namespace lyrafold
