#pragma once
// Pitch correction towards the chart's reference: each sung note is moved as a whole (its
// vibrato and glides kept) by `strength` times its distance to the reference, with Rubber Band
// at an unchanged time ratio so that no sample moves in time.

#include <cstdint>
#include <vector>

#include "mixing/mix_types.h"

namespace lyrafold::mixing {

class PitchCorrector {
 public:
  // `start_sample`: the song position of take sample 0 (48 kHz). A take comes out the same
  // whatever the corrector processed before.
  void process(std::vector<float>& take, std::int64_t start_sample, const ReferencePitch& reference,
               double strength);
};

// Cents from `sung` to the reference note, folded into one octave so a singer an octave away
// is corrected to their own octave.
double correction_cents(double sung_cents, double reference_cents);

}  // namespace lyrafold::mixing
