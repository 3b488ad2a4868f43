#include "audio_clock/timestamp_table.h"

#include <gtest/gtest.h>

#include "audio_clock/stream_clock.h"

namespace lyrafold {
namespace {

TEST(StreamClockTest, SignedSecondsFromTheOrigin) {
  struct Case {
    StreamInstant instant, origin;
    double seconds;
  };
  const Case cases[] = {
      {{100, 0}, {100, 0}, 0.0},
      {{101, 500000000}, {100, 0}, 1.5},
      {{99, 750000000}, {100, 0}, -0.25},
      {{10, 100}, {9, 999999900}, 200e-9},  // nanoseconds borrow across the second
      {{-5, 0}, {5, 0}, -10.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(clock_seconds(c.instant, c.origin), c.seconds);
}

TEST(InterpolateTimestampTest, InterpolatesAndExtrapolatesAlongTheNearestSegment) {
  const TimestampTable table = {{0, 1.0}, {480, 1.01}, {960, 1.03}};
  struct Case {
    double x;
    TimestampKey key;
    double expected;
  };
  const Case cases[] = {
      {480, TimestampKey::frame, 1.01},   // on an entry: its value
      {240, TimestampKey::frame, 1.005},  // between neighbours
      {720, TimestampKey::frame, 1.02},
      {-480, TimestampKey::frame, 0.99},  // before the first: first segment extended
      {1440, TimestampKey::frame, 1.05},  // after the last: last segment extended
      {1.02, TimestampKey::time, 720},    // keyed by time
      {1.0, TimestampKey::time, 0},
      {0.99, TimestampKey::time, -480},
  };
  for (const auto& c : cases) {
    const auto r = interpolate_timestamp(table, c.x, c.key);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NEAR(*r, c.expected, 1e-9) << c.x;
  }
}

TEST(InterpolateTimestampTest, RefusesTooSmallTablesAndNonIncreasingBrackets) {
  const TimestampTable one = {{0, 0.0}};
  EXPECT_EQ(interpolate_timestamp(one, 0.0, TimestampKey::frame).error(),
            "Zu wenige Audio-Zeitstempel.");
  EXPECT_EQ(interpolate_timestamp({}, 0.0, TimestampKey::time).error(),
            "Zu wenige Audio-Zeitstempel.");
  const TimestampTable flat = {{0, 0.0}, {512, 0.0}, {1024, 0.02}};
  // Times before the table use the first segment, whose times are equal.
  EXPECT_EQ(interpolate_timestamp(flat, -1.0, TimestampKey::time).error(),
            "Audio-Gerät liefert ungültige Zeitstempel.");
  // Later times use the last segment, which increases; keyed by frame the table is fine.
  EXPECT_TRUE(interpolate_timestamp(flat, 0.0, TimestampKey::time).ok());
  EXPECT_TRUE(interpolate_timestamp(flat, 100.0, TimestampKey::frame).ok());
}

}  // namespace
}  // namespace lyrafold
