#include "mixing/placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace lyrafold::mixing {
namespace {

TEST(Placement, TakeLandsSampleExactAndIsCutBeforeSongStart) {
  struct Case {
    std::int64_t start;
    std::size_t impulse;    // index in the take
    std::int64_t expected;  // song sample, or −1 when cut away
  };
  const Case cases[] = {
      {1000, 0, 1000}, {1000, 17, 1017}, {-300, 299, -1}, {-300, 300, 0},
      {-300, 301, 1},  {1995, 4, 1999},  {1998, 3, -1},  // the last one falls past the song
  };
  for (const auto& c : cases) {
    std::vector<float> bus(2000, 0.0f);
    std::vector<float> take(400, 0.0f);
    take[c.impulse] = 1.0f;
    add_take(bus, take, c.start, Envelope{});
    std::int64_t found = -1;
    for (std::size_t i = 0; i < bus.size(); ++i) {
      if (bus[i] != 0.0f) {
        EXPECT_EQ(found, -1) << "more than one sample set";
        found = std::int64_t(i);
        EXPECT_EQ(bus[i], 1.0f);
      }
    }
    EXPECT_EQ(found, c.expected) << "start " << c.start << " impulse " << c.impulse;
  }
}

TEST(Placement, OverlappingTakesOfOnePartCrossfadeWithEqualPower) {
  const Span a{0, 10000}, b{9000, 20000};  // 1000 samples of overlap
  const Envelope out = envelope_between(std::nullopt, a, b);
  const Envelope in = envelope_between(a, b, std::nullopt);
  EXPECT_EQ(out.fade_out_start, in.fade_in_start);
  EXPECT_EQ(out.fade_out_length, 1000);  // shorter than 30 ms: the whole overlap
  for (std::int64_t s = 8990; s < 10010; ++s) {
    const double ga = out.gain(s), gb = in.gain(s);
    EXPECT_NEAR(ga * ga + gb * gb, 1.0, 1e-9) << s;
  }
  EXPECT_EQ(out.gain(8999), 1.0);
  EXPECT_EQ(in.gain(8999), 0.0);
  EXPECT_EQ(out.gain(10000), 0.0);
  EXPECT_EQ(in.gain(10000), 1.0);

  // A long overlap (the pre-roll of one line over the tail of the last) fades for 30 ms in its
  // middle only.
  const Span c{0, 48000}, d{33600, 60000};
  const Envelope long_out = envelope_between(std::nullopt, c, d);
  EXPECT_EQ(long_out.fade_out_length, kCrossfadeSamples);
  EXPECT_EQ(long_out.fade_out_start, 33600 + 7200 - kCrossfadeSamples / 2);
}

TEST(Placement, TakesThatOnlyTouchOrDoNotMeetKeepFullGain) {
  const Span a{0, 1000};
  for (const Span next : {Span{1000, 2000}, Span{5000, 6000}}) {
    const Envelope e = envelope_between(std::nullopt, a, next);
    EXPECT_EQ(e.gain(0), 1.0);
    EXPECT_EQ(e.gain(999), 1.0);
    EXPECT_EQ(envelope_between(a, next, std::nullopt).gain(next.start), 1.0);
  }
}

}  // namespace
}  // namespace lyrafold::mixing
