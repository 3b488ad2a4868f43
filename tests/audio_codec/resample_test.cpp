/*
 * Tests resample_channels, which converts a set of channels between two integer sample rates. The
 * output of every channel is floor(n × to / from) frames long even when the input channels differ
 * in length; an impulse lands at its scaled position with no leading delay; and a 1 kHz sine keeps
 * its amplitude and phase. Equal rates give an unchanged copy, and rate pairs the converter cannot
 * handle give German messages.
 */
#include "audio_codec/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace lyrafold {
namespace {

struct LengthCase {
  std::size_t n;
  std::uint32_t from, to;
};

TEST(ResampleTest, OutputLengthIsFloorOfScaledInputForEveryChannel) {
  const std::vector<LengthCase> cases = {
      {0, 44100, 48000},      {1, 44100, 48000},     {7, 48000, 44100},     {100, 8000, 48000},
      {1023, 44100, 48000},   {1024, 44100, 48000},  {1025, 48000, 44100},  {2047, 22050, 48000},
      {44100, 44100, 48000},  {48000, 48000, 44100}, {12345, 48000, 96000}, {12345, 96000, 48000},
      {99999, 192000, 48000}, {5000, 48000, 192000}, {3001, 11025, 48000},  {777, 48000, 8000},
      {10007, 44100, 48001},  {20000, 32000, 44100},
  };
  for (const auto& c : cases) {
    // The second channel is shorter: it counts as zero-padded and still comes out full length.
    ChannelData in = {std::vector<float>(c.n, 0.25f), std::vector<float>(c.n / 2, -0.25f)};
    const auto out = resample_channels(in, c.from, c.to);
    ASSERT_TRUE(out.ok()) << out.error();
    // The product is taken in 64 bits because 99999 × 48000 = 4 799 952 000 overflows 32 bits; for
    // 1023 frames at 44100 → 48000 the expected length is floor(1113.47) = 1113.
    const auto expected = static_cast<std::size_t>(std::uint64_t{c.n} * c.to / c.from);
    ASSERT_EQ(out->size(), 2u);
    EXPECT_EQ((*out)[0].size(), expected) << c.n << " " << c.from << "->" << c.to;
    EXPECT_EQ((*out)[1].size(), expected) << c.n << " " << c.from << "->" << c.to;
  }
}

// Index of the largest magnitude, the first one on ties.
std::size_t peak_index(const std::vector<float>& x) {
  return static_cast<std::size_t>(
      std::max_element(x.begin(), x.end(),
                       [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
      x.begin());
}

TEST(ResampleTest, ImpulseLandsAtTheScaledPositionWithoutLeadingDelay) {
  struct Case {
    std::uint32_t from, to;
    std::size_t k;
  };
  const std::vector<Case> cases = {
      {48000, 96000, 0},    {48000, 96000, 1000}, {96000, 48000, 4000},
      {44100, 48000, 1023}, {44100, 48000, 1024}, {44100, 48000, 20000},
      {48000, 44100, 5000}, {8000, 48000, 300},   {48000, 8000, 6000},
  };
  for (const auto& c : cases) {
    std::vector<float> x(30000, 0.0f);
    x[c.k] = 1.0f;
    const auto out = resample_channels({x}, c.from, c.to);
    ASSERT_TRUE(out.ok()) << out.error();
    // For 44100 → 48000 with k = 1024 the exact position is 1114.56, so within 0.5001 only frame
    // 1115 passes; the k = 0 case rules out any leading delay.
    const double expected = static_cast<double>(c.k) * c.to / c.from;
    EXPECT_NEAR(static_cast<double>(peak_index((*out)[0])), expected, 0.5001)
        << c.from << "->" << c.to << " k=" << c.k;
  }
}

TEST(ResampleTest, SineKeepsItsAmplitudeAndPhaseWithinTheNoiseFloor) {
  for (auto [from, to] : {std::pair{44100u, 48000u}, std::pair{48000u, 44100u}}) {
    const double f = 1000.0;
    std::vector<float> x(from);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * f * double(i) / from));
    const auto out = resample_channels({x}, from, to);
    ASSERT_TRUE(out.ok()) << out.error();
    double err = 0.0;
    const auto& y = (*out)[0];
    // Away from the edges the output is the same sine sampled at the new rate.
    for (std::size_t i = to / 10; i < y.size() - to / 10; ++i) {
      const double ideal = 0.5 * std::sin(2 * std::numbers::pi * f * double(i) / to);
      err = std::max(err, std::fabs(y[i] - ideal));
    }
    EXPECT_LT(err, 1e-5) << from << "->" << to;  // -106 dB of full scale
  }
}

// With equal rates nothing is padded or filtered: the 1-frame second channel stays 1 frame long
// and the NaN is kept.
TEST(ResampleTest, EqualRatesReturnAnUnchangedCopy) {
  const ChannelData in = {{0.1f, -0.2f, std::nanf(""), 1.5f}, {0.3f}};
  const auto out = resample_channels(in, 44100, 44100);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[1], in[1]);
  ASSERT_EQ((*out)[0].size(), 4u);
  EXPECT_EQ((*out)[0][3], 1.5f);
  EXPECT_TRUE(std::isnan((*out)[0][2]));
}

// Rate 7 and rate 0 fail with different messages, each naming the rates.
TEST(ResampleTest, RatePairsWithoutUsefulCommonDivisorAreRefused) {
  const ChannelData in = {std::vector<float>(100, 0.0f)};
  const auto seven = resample_channels(in, 7, 48000);
  ASSERT_FALSE(seven.ok());
  EXPECT_EQ(seven.error(), "Umrechnung von 7 Hz auf 48000 Hz wird nicht unterstützt.");
  const auto zero = resample_channels(in, 0, 48000);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error(), "Samplerate 0 Hz kann nicht umgerechnet werden.");
}

}  // namespace
}  // namespace lyrafold
