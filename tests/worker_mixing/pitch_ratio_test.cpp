#include "mixing/pitch_ratio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lyrafold::mixing {
namespace {

// Every correction the corrector applies, in steps finer than any singer sings, comes out
// within 0.05 cents with terms small enough for a short resampling filter.
TEST(PitchRatio, EveryCorrectionWithinAFewHundredthsOfACentWithSmallTerms) {
  for (int milli = 500; milli <= 250000; milli += 7) {
    for (const double cents : {milli / 1000.0, -milli / 1000.0}) {
      const Fraction f = pitch_scale_fraction(cents);
      ASSERT_GT(f.num, 0);
      ASSERT_GT(f.den, 0);
      ASSERT_LE(std::max(f.num, f.den), kMaxPitchTerm) << cents;
      const double error = std::abs(1200 * std::log2(f.value()) - cents);
      ASSERT_LT(error, 0.05) << cents << " cents as " << f.num << "/" << f.den;
    }
  }
  // Exact where the scale is a simple fraction: a fifth down is 2/3.
  const Fraction fifth = pitch_scale_fraction(1200 * std::log2(2.0 / 3));
  EXPECT_EQ(fifth.num, 2);
  EXPECT_EQ(fifth.den, 3);
}

}  // namespace
}  // namespace lyrafold::mixing
