/*
 * Turns the facts about a processed song into the version-1 chart JSON. Its line spans become
 * lines with ids l1, l2, …, alternating parts and no text, and the pitch track and tempo are
 * clamped into fixed ranges.
 */
#include "worker/chart_builder.h"

#include <algorithm>

namespace lyrafold::worker {

Json build_chart(const ChartFacts& facts) {
  Json lines = Json::array();
  std::int64_t previous_start = 0;
  for (const LineSpan& span : facts.lines) {
    // Guards the chart rules even for spans a caller did not clip: ordered, inside the song.
    const std::int64_t start = std::clamp(span.start_ms, previous_start, facts.duration_ms - 1);
    // With duration 1000 and a previous start of 950, a span of 900..2000 becomes 950..1000, and
    // an end never falls on or before its start.
    const std::int64_t end = std::clamp(span.end_ms, start + 1, facts.duration_ms);
    previous_start = start;
    const std::string part = lines.size() % 2 == 0 ? "P1" : "P2";
    lines.push_back(Json{{"id", "l" + std::to_string(lines.size() + 1)},
                         {"startMs", start},
                         {"endMs", end},
                         {"text", ""},
                         {"words", Json::array()},
                         {"singers", Json::array({part})},
                         {"type", "solo"}});
  }
  Json f0 = Json::array();
  // Pitch values are kept within 0..20000 Hz, and bpm within 20..400.
  for (float hz : facts.f0_hz) f0.push_back(float32_json(std::clamp(hz, 0.0f, 20000.0f)));
  return Json{{"schemaVersion", 1},
              {"song",
               {{"title", facts.title},
                {"artist", facts.artist},
                {"durationMs", facts.duration_ms},
                {"key", facts.key},
                {"bpm", std::clamp(facts.bpm, 20.0, 400.0)},
                {"audioFingerprint", nullptr}}},
              {"parts", Json::array({"P1", "P2"})},
              {"lines", std::move(lines)},
              {"referencePitch", {{"hopMs", facts.hop_ms}, {"f0Hz", std::move(f0)}}}};
}

}  // namespace lyrafold::worker
