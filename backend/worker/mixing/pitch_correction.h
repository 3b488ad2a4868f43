#pragma once
// Pitch correction towards the chart's reference: each sung note is moved as a whole (its
// vibrato and glides kept) by `strength` times its distance to the reference, with Rubber Band
// at an unchanged time ratio so that no sample moves in time.

#include <cstdint>
#include <memory>
#include <vector>

#include "mixing/mix_types.h"

namespace lyrafold::mixing {

class PitchCorrector {
 public:
  PitchCorrector();
  ~PitchCorrector();
  PitchCorrector(const PitchCorrector&) = delete;
  PitchCorrector& operator=(const PitchCorrector&) = delete;

  // `start_sample`: the song position of take sample 0 (48 kHz).
  void process(std::vector<float>& take, std::int64_t start_sample, const ReferencePitch& reference,
               double strength);

 private:
  struct Shifter;
  std::unique_ptr<Shifter> shifter_;
};

// Cents from `sung` to the reference note, folded into one octave so a singer an octave away
// is corrected to their own octave.
double correction_cents(double sung_cents, double reference_cents);

}  // namespace lyrafold::mixing
