#pragma once
// Chart lines from vocal activity: the voice's loudness per 10 ms, gaps shorter than a breath
// bridged, runs split at pauses, very short runs dropped and long ones cut into equal pieces.

#include <cstdint>
#include <span>
#include <vector>

namespace lyrafold::worker {

inline constexpr int kActivityFrameMs = 10;

struct LineSettings {
  float below_loud_db = 24.0f;   // active: within this of the loud level (95th percentile)
  float floor_db = -55.0f;       // never active below this level (dBFS)
  std::int64_t bridge_ms = 400;  // shorter gaps stay inside a line; longer ones end it
  std::int64_t min_ms = 300;     // shorter runs are noise or leakage
  std::int64_t max_ms = 8000;    // longer runs are cut into equal lines
};

struct LineSpan {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// One flag per kActivityFrameMs of `voice` (48 kHz).
std::vector<bool> vocal_activity(std::span<const float> voice, const LineSettings& settings = {});

std::vector<LineSpan> lines_from_activity(const std::vector<bool>& active, std::int64_t duration_ms,
                                          const LineSettings& settings = {});

}  // namespace lyrafold::worker
