#pragma once
// JSON on the command channel and in take files: compact, keys in declaration order.

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace lyrafold {

using Json = nlohmann::ordered_json;

// A 32-bit float as its shortest decimal form, so 0.1f is written as 0.1 and not as the
// double 0.10000000149011612. Not-finite values become null.
inline Json float32_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc{}) return nullptr;
  double widened = 0.0;
  std::from_chars(buffer, end, widened);  // locale-independent, unlike strtod
  return widened;
}

inline Json float64_json(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

inline std::string dump_compact(const Json& json) { return json.dump(); }

}  // namespace lyrafold
