#pragma once
// The pitch scale handed to Rubber Band, as a fraction with small terms. Its built-in resampler
// builds a filter as long as the larger term of the scale as a fraction (times ≈120): an
// arbitrary scale comes out near 192 000 and costs most of a second per note, one with terms
// up to a few thousand a few milliseconds, for a pitch that differs by far less than a cent.

#include <cstdint>

namespace lyrafold::mixing {

struct Fraction {
  std::int64_t num = 1, den = 1;
  double value() const { return double(num) / double(den); }
};

// Neither term exceeds this.
inline constexpr std::int64_t kMaxPitchTerm = 4096;

// The fraction nearest to 2^(cents / 1200) with terms up to kMaxPitchTerm. For the corrections
// the corrector applies (0.5 to 250 cents either way) it lies within 0.05 cents of the request.
Fraction pitch_scale_fraction(double cents);

}  // namespace lyrafold::mixing
