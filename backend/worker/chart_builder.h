#pragma once
// The first chart of a processed song (version 1): one line per sung phrase with an empty text
// for the band to type, parts P1 and P2 taking turns, and the song's figures.

#include <cstdint>
#include <string>
#include <vector>

#include "support/json.h"
#include "worker/vocal_lines.h"

namespace lyrafold::worker {

struct ChartFacts {
  std::string title;
  std::string artist;
  std::int64_t duration_ms = 0;
  std::string key;
  double bpm = 0.0;
  std::vector<LineSpan> lines;
  int hop_ms = 10;
  std::vector<float> f0_hz;
};

Json build_chart(const ChartFacts& facts);

}  // namespace lyrafold::worker
