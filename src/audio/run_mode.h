#pragma once
// What each run mode does: whether it captures, how long it plays, what it shows while running.

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "audio/records.h"

namespace lyrafold {

struct RunMode {
  bool captures = false;
  bool offsets_source = false;  // the source starts at round(startMs × 48)
  double duration_s = 0;        // D
  const char* phase = "";
};

// Nothing for an unknown mode.
std::optional<RunMode> run_mode(const Request& request);

// L = ⌈D × 48 000⌉, 0 for a negative D.
inline std::size_t range_samples(double duration_s) {
  const double samples = std::ceil(duration_s * 48000.0);
  return samples > 0 ? static_cast<std::size_t>(samples) : 0;
}

}  // namespace lyrafold
