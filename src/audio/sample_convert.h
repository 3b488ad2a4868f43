#pragma once
// Sample conversions of the stream adapters between the device formats and 32-bit float.

#include <cmath>
#include <cstdint>

namespace lyrafold {

inline float sample_to_float(std::int16_t v) { return static_cast<float>(v) / 32768.0f; }
inline float sample_to_float(std::uint16_t v) {
  return (static_cast<float>(v) - 32768.0f) / 32768.0f;
}
inline float sample_to_float(float v) { return v; }

// Signed 16-bit: × 32 768, clamped, truncated toward zero (not a number gives 0).
inline std::int16_t float_to_i16(float x) {
  const float scaled = x * 32768.0f;
  if (!(scaled > -32768.0f)) return std::isnan(scaled) ? 0 : -32768;
  if (scaled >= 32767.0f) return 32767;
  return static_cast<std::int16_t>(scaled);
}

template <class T>
T float_to_sample(float x);
template <>
inline float float_to_sample<float>(float x) {
  return x;
}
template <>
inline std::int16_t float_to_sample<std::int16_t>(float x) {
  return float_to_i16(x);
}
// Unsigned 16-bit: the signed value with its top bit inverted.
template <>
inline std::uint16_t float_to_sample<std::uint16_t>(float x) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(float_to_i16(x)) ^ 0x8000u);
}

template <class T>
constexpr T silence_sample() {
  if constexpr (std::is_same_v<T, std::uint16_t>) return 0x8000;
  return T{};
}

}  // namespace lyrafold
