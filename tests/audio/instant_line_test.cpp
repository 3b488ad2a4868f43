#include "audio/instant_line.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lyrafold {
namespace {

constexpr double kRate = 48000;
constexpr double kBuffer = 480;  // 10 ms
constexpr double kOffset = 100.0;

// Feeds `count` buffers whose true instants lie on kOffset + frame / rate, plus `error(i)`.
template <class Error>
void feed(InstantLine& line, int from, int count, Error error) {
  for (int i = from; i < from + count; ++i) {
    const double frame = i * kBuffer;
    line.observe(frame, kOffset + frame / kRate + error(i));
  }
}

TEST(InstantLine, SettlesOnTheTrueLineAndIgnoresSingleOutliers) {
  InstantLine line({.rate = kRate});
  // Alternating ±0.3 ms jitter and a 5 ms spike every 7th buffer.
  feed(line, 0, 120, [](int i) { return (i % 7 == 3 ? 0.005 : 0.0) + (i % 2 ? 3e-4 : -3e-4); });
  ASSERT_TRUE(line.settled());
  EXPECT_NEAR(line.instant(48000), kOffset + 1.0, 3.1e-4);
  EXPECT_EQ(line.jumps(), 0u);
}

// What a sound server reports: stamps within a few microseconds, and now and then one taken
// late (up to a good fraction of a millisecond). A plain average would sit several samples late.
TEST(InstantLine, LeavesOutLateReportsAndFollowsADriftingClock) {
  struct Case {
    const char* name;
    double ppm;
  };
  for (const Case c : {Case{"nominal clock", 0.0}, Case{"device 40 ppm slow", 40.0}}) {
    SCOPED_TRACE(c.name);
    InstantLine line({.rate = kRate});
    const auto error = [&](int i) {
      const double drift = i * kBuffer / kRate * c.ppm * 1e-6;
      const double scatter = ((i * 7919) % 11 - 5) * 1e-6;      // ±5 µs
      const double late = i % 9 == 4 ? 1e-4 * (1 + i % 8) : 0;  // 0.1 … 0.8 ms
      return drift + scatter + late;
    };
    feed(line, 0, 400, error);
    ASSERT_TRUE(line.settled());
    const double newest = 399 * kBuffer;
    const double truth = kOffset + newest / kRate + 399 * kBuffer / kRate * c.ppm * 1e-6;
    EXPECT_NEAR(line.instant(newest), truth, 1.5e-6);  // well inside a sample (20.8 µs)
  }
}

// A sound server stamps its answer after measuring, late by up to the answer's round trip: on a
// loaded machine most reports are some tens of microseconds late, more so the slower the answer.
TEST(InstantLine, PlacesTheLineByTheQuickestReports) {
  const auto round_trip = [](int i) { return 1e-4 + ((i * 7919) % 50) * 1e-5; };  // 0.1 … 0.6 ms
  const auto late = [&](int i) { return 0.1 * (round_trip(i) - 1e-4); };          // 0 … 49 µs
  InstantLine line({.rate = kRate});
  InstantLine blind({.rate = kRate});
  for (int i = 0; i < 400; ++i) {
    const double frame = i * kBuffer;
    line.observe(frame, kOffset + frame / kRate + late(i), round_trip(i));
    blind.observe(frame, kOffset + frame / kRate + late(i));
  }
  ASSERT_TRUE(line.settled());
  EXPECT_NEAR(line.instant(0), kOffset, 7e-6);  // a third of a sample
  // Without the round trips the same reports put the line over a sample late.
  EXPECT_GT(blind.instant(0) - kOffset, 2e-5);
}

TEST(InstantLine, WaitsForTheWarmUpAndForAQuietWindow) {
  InstantLine line({.rate = kRate, .min_warm_s = 1.5});
  // Capture instants that are half a second off at first, then correct.
  feed(line, 0, 100, [](int) { return -0.5; });
  EXPECT_FALSE(line.settled()) << "settled before the warm-up";
  feed(line, 100, 300, [](int) { return 0.0; });
  ASSERT_TRUE(line.settled());
  EXPECT_NEAR(line.instant(0), kOffset, 1e-9);

  InstantLine drifting({.rate = kRate});
  // An idle sink: the offset keeps moving (nothing plays yet), 2 ms per buffer.
  feed(drifting, 0, 100, [](int i) { return 0.002 * i; });
  EXPECT_FALSE(drifting.settled());
}

TEST(InstantLine, FollowsAJumpThatPersists) {
  InstantLine line({.rate = kRate});
  feed(line, 0, 30, [](int) { return 0.0; });
  feed(line, 30, 2, [](int) { return 0.0047; });  // not yet confirmed
  EXPECT_NEAR(line.instant(0), kOffset, 1e-9);
  feed(line, 32, 10, [](int) { return 0.0047; });
  EXPECT_EQ(line.jumps(), 1u);
  EXPECT_NEAR(line.instant(0), kOffset + 0.0047, 1e-9);

  // A settled line stays settled across a jump: the reports before it move along.
  InstantLine warm({.rate = kRate});
  feed(warm, 0, 150, [](int) { return 0.0; });
  ASSERT_TRUE(warm.settled());
  feed(warm, 150, 4, [](int) { return 0.0047; });
  EXPECT_EQ(warm.jumps(), 1u);
  EXPECT_TRUE(warm.settled());
  EXPECT_NEAR(warm.instant(0), kOffset + 0.0047, 1e-9);

  // The reports that confirm a jump may be late; the reports that follow measure it again.
  InstantLine remeasured({.rate = kRate});
  feed(remeasured, 0, 150, [](int) { return 0.0; });
  feed(remeasured, 150, 3, [](int) { return 0.0047 + 6e-5; });
  EXPECT_EQ(remeasured.jumps(), 1u);
  feed(remeasured, 153, 60, [](int) { return 0.0047; });
  EXPECT_NEAR(remeasured.instant(0), kOffset + 0.0047, 1e-6);

  // Runs of late reports that disagree with each other (a busy machine) are no jump.
  InstantLine busy({.rate = kRate});
  feed(busy, 0, 200, [](int i) { return i > 10 && i % 10 < 4 ? 0.002 * (i % 10) : 0.0; });
  EXPECT_EQ(busy.jumps(), 0u);
  EXPECT_TRUE(busy.settled());
  EXPECT_NEAR(busy.instant(0), kOffset, 1e-6);
}

// A device that delivers buffers in bursts stamps a whole burst from one latency figure: after a
// stall the burst agrees on a wrong instant, and the next burst is back on the line. One burst is
// one witness; the same offset from three bursts is a jump.
TEST(InstantLine, OneBurstOfAlikeReportsIsOneWitness) {
  // Bursts of five buffers; the reports of burst `off` lie 11.5 ms early.
  const auto bursts = [](InstantLine& line, int from, int count, auto off) {
    for (int i = from; i < from + count; ++i) {
      const double frame = i * kBuffer;
      line.observe(frame, kOffset + frame / kRate - (off(i / 5) ? 0.0115 : 0.0), 0, i % 5 != 0);
    }
  };
  InstantLine line({.rate = kRate});
  bursts(line, 0, 150, [](int) { return false; });
  ASSERT_TRUE(line.settled());
  bursts(line, 150, 100, [](int burst) { return burst == 35; });
  EXPECT_EQ(line.jumps(), 0u);
  EXPECT_NEAR(line.instant(0), kOffset, 1e-6);

  bursts(line, 250, 20, [](int burst) { return burst >= 51; });
  EXPECT_EQ(line.jumps(), 1u);
  EXPECT_NEAR(line.instant(0), kOffset - 0.0115, 1e-6);
}

// A busy machine delays the answers: several in a row arrive late by about the same amount and
// agree with each other. Each is later than the line by no more than its own round trip, so it
// may be late and nothing else; only a loss the stream saw, or reports too quick to be that
// late, move the line.
TEST(InstantLine, ReportsLateByTheirRoundTripNeverMoveTheLine) {
  const auto feed_timed = [](InstantLine& line, int from, int count, double error,
                             double round_trip) {
    for (int i = from; i < from + count; ++i) {
      const double frame = i * kBuffer;
      line.observe(frame, kOffset + frame / kRate + error, round_trip);
    }
  };
  struct Case {
    const char* name;
    double error;
    double round_trip;
    bool loss_seen;
    std::size_t jumps;
  };
  const Case cases[] = {
      {"a burst of answers 12 ms late after 15 ms trips", 0.012, 0.015, false, 0},
      {"the same burst after a loss the stream saw", 0.012, 0.015, true, 1},
      {"12 ms off with 1 ms trips: the timeline moved", 0.012, 0.001, false, 1},
      {"early by 12 ms: no delay explains it", -0.012, 0.015, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstantLine line({.rate = kRate});
    feed_timed(line, 0, 150, 0.0, 0.0002);
    ASSERT_TRUE(line.settled());
    if (c.loss_seen) line.expect_jump();
    feed_timed(line, 150, 8, c.error, c.round_trip);
    feed_timed(line, 158, 100, c.jumps ? c.error : 0.0, 0.0002);
    EXPECT_EQ(line.jumps(), c.jumps);
    EXPECT_NEAR(line.instant(0), kOffset + (c.jumps ? c.error : 0.0), 2e-6);
    EXPECT_TRUE(line.settled());
  }
}

TEST(InstantLine, ADropoutBecomesAGapBeyondTheAlignmentTolerance) {
  InstantLine line({.rate = kRate});
  feed(line, 0, 30, [](int) { return 0.0; });
  const double before = line.instant(30 * kBuffer);
  line.dropout();
  EXPECT_GT(line.instant(30 * kBuffer) - before, 0.01);
  // Later observations of the unshifted device line do not quietly undo the gap at once.
  feed(line, 30, 2, [](int) { return 0.0; });
  EXPECT_GT(line.instant(30 * kBuffer) - before, 0.01);
}

}  // namespace
}  // namespace lyrafold
