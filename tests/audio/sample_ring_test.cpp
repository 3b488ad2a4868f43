// The captured samples' ring: what goes in comes out in order across the wrap, and a write that
// does not fit is refused whole.

#include "audio/sample_ring.h"

#include <gtest/gtest.h>

namespace lyrafold {
namespace {

TEST(SampleRing, CarriesSamplesInOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  SampleRing ring(6);  // rounded up to 8
  std::vector<float> out;
  float next = 0;
  const auto counting = [&](std::size_t) { return next++; };
  ASSERT_TRUE(ring.write(5, counting));
  EXPECT_EQ(ring.read(out, 3), 3u);
  ASSERT_TRUE(ring.write(6, counting));  // wraps
  EXPECT_FALSE(ring.write(1, counting)) << "full: 8 waiting";
  EXPECT_FLOAT_EQ(ring.peak(2), 4.0f);
  EXPECT_EQ(ring.read(out, 100), 8u);
  std::vector<float> expected(11);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<float>(i);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ring.read(out, 1), 0u);
}

}  // namespace
}  // namespace lyrafold
