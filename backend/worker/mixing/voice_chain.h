#pragma once
// What every take goes through before it meets the others: high-pass, gentle noise reduction,
// optional pitch correction, an even level and light compression.

#include <cstdint>
#include <vector>

#include "mixing/mix_types.h"
#include "mixing/noise_reduction.h"
#include "mixing/pitch_correction.h"

namespace lyrafold::mixing {

inline constexpr double kTakeLevelLufs = -20.0;

class VoiceChain {
 public:
  VoiceChain(const MixParams& params, const ReferencePitch& reference);

  void process(std::vector<float>& take, std::int64_t start_sample);

 private:
  const MixParams& params_;
  const ReferencePitch& reference_;
  NoiseReducer noise_;
  PitchCorrector pitch_;
};

}  // namespace lyrafold::mixing
