#pragma once
// Millisecond and second figures turned into whole sample counts: round half away from zero,
// saturating to the signed 64-bit range, not a number giving 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace lyrafold {

inline std::int64_t saturating_round(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  // 2^63 is exactly representable; anything at or above it saturates.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// The same into unsigned: negative values become 0, too large ones saturate.
inline std::uint64_t saturating_round_unsigned(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r <= 0) return 0;
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

// Milliseconds of song time at the engine rate (× 48).
inline std::int64_t ms_to_samples(double ms) { return saturating_round(ms * 48.0); }

}  // namespace lyrafold
