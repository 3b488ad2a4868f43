#pragma once
// Cutting a recording run's aligned track into one take per line, shifted by the latency, and
// saving each in the take store.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "audio/records.h"
#include "support/folders.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr const char* kCutEndMissing =
    "Aufnahmeende fehlt nach Latenzkorrektur. Bitte erneut aufnehmen.";
inline constexpr const char* kCutEmpty = "Aufnahme deckt die Zeile nicht ab.";
inline constexpr const char* kSystemTimeInvalid = "Systemzeit ungültig.";

using SystemNow = std::chrono::system_clock::time_point (*)();

struct CutRange {
  std::uint64_t begin = 0;  // a: first aligned sample
  std::uint64_t end = 0;    // b: one past the last
};

// The slice of the aligned track that holds `line` of a run starting at `start_ms`.
CutRange cut_range(const Line& line, double start_ms, double latency_ms);

// Scores one cut take before it is saved; none: the take is saved without a score.
using TakeScorer = std::function<std::optional<TakeScore>(const Take&, std::span<const float>)>;

// Cuts the takes in line order, scores them and saves them together (save_takes). Takes cut before
// a line that cannot be cut are saved; a failed save leaves no file of the takes it could not
// complete.
Result<std::vector<Take>> cut_takes(const Request& request, std::span<const float> aligned,
                                    const Folders& folders,
                                    SystemNow system_now = &std::chrono::system_clock::now,
                                    const TakeScorer& scorer = {});

}  // namespace lyrafold
