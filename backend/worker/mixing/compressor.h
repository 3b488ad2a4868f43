#pragma once
// A feed-forward compressor with a soft knee on a smoothed level, for one voice or the voice bus.

#include <span>

namespace lyrafold::mixing {

struct CompressorSettings {
  double threshold_db = -24;
  double ratio = 2.5;
  double knee_db = 6;
  double attack_ms = 10;
  double release_ms = 120;
  double makeup_db = 0;
};

void compress(std::span<float> samples, const CompressorSettings& settings, double rate);

}  // namespace lyrafold::mixing
