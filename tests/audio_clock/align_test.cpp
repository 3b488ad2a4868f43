#include "audio_clock/align.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_clock/live_alignment.h"
#include "audio_clock/timeline_gaps.h"

namespace lyrafold {
namespace {

// A device stream's table: one entry per `block` frames, frame f played/captured at
// start + f / (rate * speed), optionally with a jump of `jump` seconds from entry `jump_at` on.
TimestampTable table(double rate, double start, std::size_t entries, double block = 512,
                     double speed = 1.0, std::size_t jump_at = 0, double jump = 0.0) {
  TimestampTable t;
  for (std::size_t e = 0; e < entries; ++e) {
    const double frame = static_cast<double>(e) * block;
    const double extra = (jump_at != 0 && e >= jump_at) ? jump : 0.0;
    t.push_back({frame, start + frame / (rate * speed) + extra});
  }
  return t;
}

// A 48 kHz recording whose sample k holds the clock time at which it was captured, for an
// input device that started at `start` and runs `speed` times its nominal rate.
// Uniform noise in ±0.5 from a fixed seed: every sample differs from its neighbours.
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> r(n);
  for (float& v : r) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  return r;
}

std::vector<float> ramp_recording(std::size_t n, double start, double speed) {
  std::vector<float> r(n);
  for (std::size_t k = 0; k < n; ++k)
    r[k] = static_cast<float>(start + static_cast<double>(k) / (48000.0 * speed));
  return r;
}

TEST(AlignRecordingTest, SameClockAndRateGivesTheRecordingSampleForSample) {
  std::vector<float> r(48000);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = std::sin(0.01f * static_cast<float>(i));
  const auto in = table(48000, 0.0, 100);
  const auto out = table(48000, 0.0, 100);
  const auto aligned = align_recording(r, 48000, in, 48000, out, 40000);
  ASSERT_TRUE(aligned.ok()) << aligned.error();
  ASSERT_EQ(aligned->size(), 40000u);
  // Equal up to the rounding of the two table look-ups.
  for (std::size_t i = 0; i < aligned->size(); ++i) ASSERT_NEAR((*aligned)[i], r[i], 1e-6f) << i;
}

TEST(AlignRecordingTest, FollowsTheTimestampsAtOtherRatesAndDriftWithoutAccumulatingError) {
  struct Case {
    std::string name;
    double in_rate, out_rate, speed;
    double mic_start = 0.0;  // before 0 the microphone ran before playback began
  };
  const Case cases[] = {
      {"44.1 kHz input", 44100, 48000, 1.0},
      {"input 0.1 % fast", 44100, 48000, 1.001},
      {"44.1 kHz output, input 0.1 % slow", 48000, 44100, 0.999},
      // The usual order: these fill the result into the recording's own buffer.
      {"microphone first, 44.1 kHz", 44100, 48000, 1.0, -0.05},
      {"microphone first, input 0.1 % slow", 44100, 48000, 0.999, -0.2},
      {"microphone 50 ms late", 44100, 48000, 1.0, 0.05},
  };
  const std::size_t range = 20 * 48000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t entries = static_cast<std::size_t>(21 * c.in_rate / 512);
    const auto in = table(c.in_rate, c.mic_start, entries, 512, c.speed);
    const auto out = table(c.out_rate, 0.0, static_cast<std::size_t>(21 * c.out_rate / 480), 480);
    const auto r = ramp_recording(21 * 48000, c.mic_start, c.speed);
    const auto aligned = align_recording(r, static_cast<std::uint32_t>(c.in_rate), in,
                                         static_cast<std::uint32_t>(c.out_rate), out, range);
    ASSERT_TRUE(aligned.ok()) << aligned.error();
    ASSERT_EQ(aligned->size(), range);
    // Sample i must hold what was captured while playback sample i was heard: time i / 48000.
    // Following the nominal rate instead would be 20 ms off after 20 s.
    for (std::size_t i = 0; i < range; i += 997) {
      const double heard = static_cast<double>(i) / 48000.0;
      // Before a late microphone started there is silence.
      ASSERT_NEAR((*aligned)[i], heard < c.mic_start ? 0.0 : heard, 2e-5) << i;
    }
    EXPECT_NEAR(aligned->back(), static_cast<double>(range - 1) / 48000.0, 2e-5);
  }
}

// Long ranges are filled in pieces side by side, over the recording's own buffer where they can:
// every sample must still read the recording as it was captured, never a neighbour's result.
TEST(AlignRecordingTest, EverySampleOfALongRangeReadsTheCapturedRecording) {
  struct Case {
    std::string name;
    double mic_start, speed;
  };
  const Case cases[] = {
      {"microphone 3 ms first", -0.003, 1.0},
      {"microphone 7 s first, past the next piece", -7.0, 1.0003},
      {"microphone 0.8 s late", 0.8, 0.9997},
      {"microphone within a sample of playback", -0.00001, 1.0},
  };
  const std::size_t range = 30 * 48000;
  const std::vector<float> r = noise(38 * 48000, 99);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto in =
        table(44100, c.mic_start, static_cast<std::size_t>(38 * 44100 / 441), 441, c.speed);
    const auto out = table(48000, 0.0, static_cast<std::size_t>(31 * 48000 / 480), 480);
    const auto aligned = align_recording(r, 44100, in, 48000, out, range);
    ASSERT_TRUE(aligned.ok()) << aligned.error();
    ASSERT_EQ(aligned->size(), range);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < range; ++i) {
      const double t = *interpolate_timestamp(out, static_cast<double>(i), TimestampKey::frame);
      const double p = *interpolate_timestamp(in, t, TimestampKey::time) * 48000.0 / 44100.0;
      float expected = 0.0f;
      if (p >= 0.0 && p + 1.0 < static_cast<double>(r.size())) {
        const auto k = static_cast<std::size_t>(p);
        expected = r[k] + static_cast<float>(p - static_cast<double>(k)) * (r[k + 1] - r[k]);
      }
      if (std::fabs((*aligned)[i] - expected) > 1e-4f && wrong++ == 0)
        ADD_FAILURE() << "sample " << i << ": " << (*aligned)[i] << ", not " << expected;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// While the run plays the tables and the converted recording grow at their own paces; what
// LiveAlignment fills then and at the end must be exactly what aligning afterwards gives, also
// when an entry the run left out at its end had already been seen.
TEST(LiveAlignmentTest, GivesExactlyTheAlignmentOfTheFinishedRun) {
  struct Case {
    std::string name;
    double mic_start, speed;
    std::size_t steps;
    std::size_t recording_pace, input_pace, output_pace;  // 3: all of it by the last step
    bool stray_entry = false;  // an input entry that does not move forward
  };
  const Case cases[] = {
      {"microphone 30 ms first", -0.03, 1.0003, 400, 2, 3, 4},
      {"microphone 0.4 s late, recording ahead", 0.4, 0.9997, 37, 4, 2, 3},
      {"microphone within a sample of playback", -0.00001, 1.0, 1000, 3, 4, 2},
      {"recording ahead of both tables", -0.03, 1.0, 300, 5, 2, 2},
      {"an entry left out at the end", -0.03, 1.0, 50, 2, 3, 4, true},
  };
  const std::size_t range = 12 * 48000;
  const std::vector<float> r = noise(14 * 48000, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = table(44100, c.mic_start, 14 * 44100 / 441, 441, c.speed);
    if (c.stray_entry) in[200].time = in[198].time;
    const auto out = table(48000, 0.0, 13 * 48000 / 480, 480);
    const auto final_in = forward_entries(in);
    const auto expected = align_recording(r, 44100, final_in, 48000, out, range);
    ASSERT_TRUE(expected.ok()) << expected.error();

    LiveAlignment live(44100, 48000, range);
    for (std::size_t k = 1; k <= c.steps; ++k) {
      const auto seen = [&](std::size_t size, std::size_t pace) {
        return std::min(size, size * k * pace / (c.steps * 3));
      };
      live.advance(std::span<const float>(r).first(seen(r.size(), c.recording_pace)),
                   std::span<const TimestampEntry>(in).first(seen(in.size(), c.input_pace)),
                   std::span<const TimestampEntry>(out).first(seen(out.size(), c.output_pace)));
    }
    // What was settled during the run is not made again: the start of the recording is gone.
    std::vector<float> at_end = r;
    if (!c.stray_entry) std::fill_n(at_end.begin(), at_end.size() / 4, 9.0f);
    const auto aligned = std::move(live).finish(at_end, final_in, out);
    ASSERT_TRUE(aligned.ok()) << aligned.error();
    ASSERT_EQ(aligned->size(), range);
    EXPECT_EQ(std::memcmp(aligned->data(), expected->data(), range * sizeof(float)), 0);
  }
}

TEST(AlignRecordingTest, LateMicrophoneLeavesLeadingSilenceUpToOneSecond) {
  const std::size_t range = 3 * 48000;
  const auto out = table(48000, 0.0, 400);
  const auto in = table(48000, 0.5, 400);
  const std::vector<float> r(4 * 48000, 0.25f);
  const auto aligned = align_recording(r, 48000, in, 48000, out, range);
  ASSERT_TRUE(aligned.ok()) << aligned.error();
  EXPECT_EQ((*aligned)[0], 0.0f);
  EXPECT_EQ((*aligned)[23999], 0.0f);
  EXPECT_EQ((*aligned)[24001], 0.25f);
  EXPECT_EQ((*aligned)[range - 1], 0.25f);

  const auto too_late = table(48000, 1.5, 400);
  const auto refused = align_recording(r, 48000, too_late, 48000, out, range);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Das Mikrofon hat den Aufnahmebereich nicht vollständig erfasst.");
}

TEST(AlignRecordingTest, RecordingMustReachWithinTenMillisecondsOfTheRangeEnd) {
  const std::size_t range = 48000;
  const auto out = table(48000, 0.0, 200);
  const auto in = table(48000, 0.0, 200);
  // Last sample 9 ms before the end: accepted; 11 ms before: refused.
  const std::vector<float> nearly(range - 432 + 1, 0.1f);
  EXPECT_TRUE(align_recording(nearly, 48000, in, 48000, out, range).ok());
  const std::vector<float> short_by_11ms(range - 528 + 1, 0.1f);
  EXPECT_EQ(align_recording(short_by_11ms, 48000, in, 48000, out, range).error(),
            "Das Mikrofon hat den Aufnahmebereich nicht vollständig erfasst.");
  EXPECT_EQ(align_recording({}, 48000, in, 48000, out, range).error(),
            "Das Mikrofon hat den Aufnahmebereich nicht vollständig erfasst.");
}

TEST(AlignRecordingTest, RefusesBrokenTablesInTheFixedOrder) {
  const std::vector<float> r(96000, 0.0f);
  const auto good = table(48000, 0.0, 200);
  const std::string broken = "Audio-Zeitstempel sind unterbrochen. Bitte erneut aufnehmen.";

  auto same_instant = good;
  same_instant[10].time = same_instant[9].time;  // two buffers reported at the same instant
  auto frames_back = good;
  frames_back[10].frame = frames_back[9].frame;
  const auto jumped = table(48000, 0.0, 200, 512, 1.0, 50, 0.030);  // 30 ms more than frames
  const auto small_jump = table(48000, 0.0, 200, 512, 1.0, 50, 0.009);

  struct Case {
    std::string name;
    TimestampTable in, out;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"one input entry", {good[0]}, good, broken},
      {"one output entry", good, {good[0]}, broken},
      {"equal output instants", good, same_instant, broken},
      {"equal input frames", frames_back, good, broken},
      // Gaps are the caller's to judge: the samples on either side stay aligned.
      {"input jumps 30 ms", jumped, good, ""},
      {"output jumps 30 ms", good, jumped, ""},
      {"jump of 9 ms", small_jump, good, ""},
      {"continuity with a jump beside it", jumped, same_instant, broken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto aligned = align_recording(r, 48000, c.in, 48000, c.out, 48000);
    if (c.message.empty()) {
      EXPECT_TRUE(aligned.ok()) << aligned.error();
    } else {
      ASSERT_FALSE(aligned.ok());
      EXPECT_EQ(aligned.error(), c.message);
    }
  }
}

}  // namespace
}  // namespace lyrafold
