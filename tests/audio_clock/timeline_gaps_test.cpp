// Where a timestamp table shows lost audio, and what remains of it to interpolate.

#include "audio_clock/timeline_gaps.h"

#include <gtest/gtest.h>

namespace lyrafold {
namespace {

// Entries 10 ms apart at 48 kHz, with `extra_s` added to the clock from entry `at` on.
TimestampTable steps(std::size_t n, std::size_t at = 0, double extra_s = 0) {
  TimestampTable t;
  for (std::size_t i = 0; i < n; ++i)
    t.push_back(
        {480.0 * static_cast<double>(i), 0.01 * static_cast<double>(i) + (i >= at ? extra_s : 0)});
  return t;
}

TEST(TimelineGaps, FindsEveryStepBeyondTheToleranceAndEveryStepBack) {
  struct Case {
    const char* name;
    TimestampTable table;
    std::vector<std::pair<double, double>> gaps;
  };
  auto back = steps(6);
  back[3].time = 0.015;  // before entry 2
  auto two = steps(8, 2, 0.03);
  for (std::size_t i = 6; i < two.size(); ++i) two[i].time += 0.05;
  const Case cases[] = {
      {"continuous", steps(6), {}},
      {"9 ms: within the tolerance", steps(6, 3, 0.009), {}},
      {"30 ms later", steps(6, 3, 0.03), {{0.02, 0.06}}},
      {"30 ms earlier", steps(6, 3, -0.03), {{0.0, 0.02}}},
      {"two gaps", two, {{0.01, 0.05}, {0.08, 0.14}}},
      {"a step back in time", back, {{0.015, 0.02}, {0.015, 0.04}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gaps = timeline_gaps(c.table, 48000, 0.01);
    ASSERT_EQ(gaps.size(), c.gaps.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_NEAR(gaps[i].from, c.gaps[i].first, 1e-12);
      EXPECT_NEAR(gaps[i].to, c.gaps[i].second, 1e-12);
    }
  }
  // What steps back is left out, so the rest can be interpolated.
  const auto kept = forward_entries(back);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[3].frame, 4 * 480.0);
}

}  // namespace
}  // namespace lyrafold
