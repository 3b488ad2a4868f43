// A loss in a record run refuses the lines it comes near, names them as the singer sees them,
// and keeps the rest.

#include "audio/run_gaps.h"

#include <gtest/gtest.h>

namespace lyrafold {
namespace {

Request run_of(std::vector<Line> lines, double start_ms = 0, double latency_ms = 0) {
  Request r;
  r.mode = "record";
  r.start_ms = start_ms;
  r.latency_ms = latency_ms;
  r.lines = std::move(lines);
  return r;
}

// A gap of `length_ms` at `at_ms` of the range, in samples at 48 kHz.
SongSpan gap(double at_ms, double length_ms = 20) { return {at_ms * 48, (at_ms + length_ms) * 48}; }

std::vector<std::string> ids(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.id);
  return out;
}

TEST(RunGaps, RefusesTheLinesNearAGapAndKeepsTheOthers) {
  struct Case {
    const char* name;
    Request request;
    std::vector<SongSpan> gaps;
    std::vector<std::string> kept;
    std::string sentence;
  };
  const std::vector<Line> three = {
      {"a", 4000, 6000, 7}, {"b", 9000, 11000, 8}, {"c", 40000, 42000, 12}};
  const Case cases[] = {
      {"no gap", run_of(three), {}, {"a", "b", "c"}, ""},
      {"inside a line",
       run_of(three),
       {gap(5000)},
       {"b", "c"},
       "Aussetzer bei 0:05 — Zeile 7 bitte neu aufnehmen."},
      {"between two lines, near both",
       run_of(three),
       {gap(7000, 1600)},
       {"c"},
       "Aussetzer bei 0:07 — Zeilen 7 und 8 bitte neu aufnehmen."},
      // The margin before a gap covers what was stamped before the host noticed the loss.
      {"just after a line's cut",
       run_of(three),
       {gap(6500)},
       {"b", "c"},
       "Aussetzer bei 0:06 — Zeile 7 bitte neu aufnehmen."},
      {"far from every line", run_of(three), {gap(25000)}, {"a", "b", "c"}, ""},
      {"two gaps, song time with the range start",
       run_of(three, -4000),
       {gap(9000), gap(46000)},
       {"b"},
       "Aussetzer bei 0:05 und 0:42 — Zeilen 7 und 12 bitte neu aufnehmen."},
      {"lines without numbers count in the run",
       run_of({{"x", 1000, 2000}, {"y", 70000, 71000}, {"z", 80000, 81000}}),
       {gap(70500), gap(80200)},
       {"x"},
       "Aussetzer bei 1:10 und 1:20 — Zeilen 2 und 3 bitte neu aufnehmen."},
      {"every line touched",
       run_of({{"a", 1000, 2000, 3}}),
       {gap(1500)},
       {},
       "Aussetzer bei 0:01 — Zeile 3 bitte neu aufnehmen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GapVerdict verdict = judge_lines(c.request, c.gaps);
    EXPECT_EQ(ids(verdict.kept), c.kept);
    EXPECT_EQ(verdict.sentence, c.sentence);
  }
}

TEST(RunGaps, PlacesClockGapsOnTheRangeThroughThePlaybackTable) {
  // Output at 44.1 kHz, first frame heard at clock 2.0 s.
  const TimestampTable output = {{0, 2.0}, {44100, 3.0}, {88200, 4.0}};
  const ClockSpan gaps[] = {{3.5, 3.52}, {2.25, 2.25}};
  auto song = gaps_in_song(gaps, output, 44100);
  ASSERT_TRUE(song.ok()) << song.error();
  ASSERT_EQ(song->size(), 2u);
  EXPECT_NEAR((*song)[0].from, 0.25 * 48000, 1e-6);
  EXPECT_NEAR((*song)[0].to, 0.25 * 48000, 1e-6);
  EXPECT_NEAR((*song)[1].from, 1.5 * 48000, 1e-6);
  EXPECT_NEAR((*song)[1].to, 1.52 * 48000, 1e-6);
}

}  // namespace
}  // namespace lyrafold
