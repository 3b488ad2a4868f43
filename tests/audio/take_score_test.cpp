/*
 * Scores synthetic takes with score_take. The guide voice and instrumental come from sung_signal.h
 * and are converted with to_analysis_rate, while each take stays at 48 kHz as a 4 s slice of the
 * song. Scores are checked against the guide, against a chart pitch track standing in for a
 * missing guide, and against the chart's phrase starts. The last test checks that a score survives
 * the take's JSON file and that files without a score or with a broken one still load.
 */
#include "audio/take_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio/analysis_signal.h"
#include "audio/song_analysis.h"
#include "audio/take_json.h"
#include "sung_signal.h"

namespace lyrafold {
namespace {

constexpr double kSongSeconds = 8.0;
// 96000 samples, 2 s at 48 kHz.
constexpr std::int64_t kTakeStart = 48000 * 2;  // the line from 2 s to 6 s of the song
// 192000 samples, so a slice covers song samples 96000 to 287999.
constexpr std::size_t kTakeLength = 48000 * 4;

std::vector<float> slice(const std::vector<float>& song) {
  return {song.begin() + kTakeStart, song.begin() + kTakeStart + kTakeLength};
}

// Field order matters for the cases below: name, take, min, max, cents, timing, then the three
// flags.
struct Case {
  std::string name;
  std::vector<float> take;
  // Expectations; a missing one is not checked.
  std::optional<double> min_in_tune, max_in_tune, cents, timing;
  bool clipping = false, too_quiet = false, bleed = false;
};

TEST(TakeScore, SyntheticTakesAgainstASungGuide) {
  const std::vector<float> guide = test::sung_voice(kSongSeconds);
  const std::vector<float> band = test::instrumental(kSongSeconds);
  std::vector<float> clipped = slice(guide);
  // sung_voice peaks at most 0.25 × (1 + 1/2 + … + 1/8) ≈ 0.68. Times 6 that can reach about 4.1,
  // so peaks are clamped to ±1.
  for (float& v : clipped) v = std::clamp(v * 6.0f, -1.0f, 1.0f);
  std::vector<float> leaked = slice(guide);
  // A gain of 0.1 is 20·log10(0.1) = −20 dB, the bleed expected below.
  for (std::size_t i = 0; i < leaked.size(); ++i)
    leaked[i] += 0.1f * band[static_cast<std::size_t>(kTakeStart) + i];

  // By field order, "60 cents sharp" sets max_in_tune 10, cents 60 and timing 0. "silence" sets
  // max_in_tune 0 and too_quiet.
  const std::vector<Case> cases = {
      {"exact copy", slice(guide), 95.0, {}, 0.0, 0.0},
      {"60 cents sharp", slice(test::sung_voice(kSongSeconds, 60)), {}, 10.0, 60.0, 0.0},
      {"an octave lower", slice(test::sung_voice(kSongSeconds, -1200)), 90.0, {}, 0.0, 0.0},
      {"40 ms late", slice(test::sung_voice(kSongSeconds, 0, 0.040)), 90.0, {}, 0.0, 40.0},
      {"clipped", clipped, {}, {}, {}, {}, true},
      {"instrumental at -20 dB", leaked, 90.0, {}, 0.0, 0.0, false, false, true},
      {"silence", std::vector<float>(kTakeLength, 0.0f), {}, 0.0, {}, {}, false, true},
  };
  const std::vector<float> guide_8k = to_analysis_rate(guide);
  const std::vector<float> band_8k = to_analysis_rate(band);
  // Made once for the song as a run makes it; a take must read the same values from it as it
  // makes on the spot.
  CorrelatorSet transforms;
  // Analyses the whole song, from sample 0 to the guide's full length at the analysis rate.
  const SongAnalysis analysis =
      analyse_song(guide_8k, band_8k, 0, static_cast<std::int64_t>(guide_8k.size()), transforms);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scores once without and once with the precomputed analysis. Equal JSON means both paths read
    // the same values.
    const TakeScore s = score_take(c.take, kTakeStart, {guide_8k, band_8k, nullptr});
    EXPECT_EQ(dump_compact(to_json(s)),
              dump_compact(to_json(
                  score_take(c.take, kTakeStart, {guide_8k, band_8k, nullptr, &analysis}))));
    if (c.min_in_tune) {
      EXPECT_GE(s.in_tune_percent, *c.min_in_tune);
    }
    if (c.max_in_tune) {
      EXPECT_LE(s.in_tune_percent, *c.max_in_tune);
    }
    if (c.cents) {
      ASSERT_TRUE(s.median_cents);
      EXPECT_NEAR(*s.median_cents, *c.cents, 8.0);
    }
    if (c.timing) {
      ASSERT_TRUE(s.timing_ms);
      EXPECT_NEAR(*s.timing_ms, *c.timing, 5.0);
    }
    EXPECT_EQ(s.clipping, c.clipping);
    EXPECT_EQ(s.too_quiet, c.too_quiet);
    EXPECT_EQ(s.bleed_db.has_value(), c.bleed);
    // The size of the bleed is checked only when a bleed is both expected and reported.
    if (c.bleed && s.bleed_db) {
      EXPECT_NEAR(*s.bleed_db, -20.0, 2.0);
    }
  }
}

// With silence and an empty band, the peak is the floor kSilentDbfs and in_tune_percent is exactly
// zero.
TEST(TakeScore, SilenceHasNoPitchNoTimingAndTheFloorPeak) {
  const std::vector<float> guide_8k = to_analysis_rate(test::sung_voice(kSongSeconds));
  const TakeScore s =
      score_take(std::vector<float>(kTakeLength, 0.0f), kTakeStart, {guide_8k, {}, nullptr});
  EXPECT_EQ(s.in_tune_percent, 0.0);
  EXPECT_FALSE(s.median_cents);
  EXPECT_FALSE(s.timing_ms);
  EXPECT_EQ(s.peak_dbfs, kSilentDbfs);
}

TEST(TakeScore, ChartReferencePitchStandsInForAMissingGuide) {
  // The chart's track of the melody, 10 ms apart, read where the take sits in the song.
  PitchTrack reference{10.0, {}};
  const auto melody = test::sung_melody(kSongSeconds);
  // Frames within 30 ms of a syllable's edges stay at 0 Hz. Example: the first syllable, 220 Hz
  // from 0.3 s for 0.22 s, fills only the frames from 330 ms up to, but not including, 490 ms.
  for (double ms = 0; ms < kSongSeconds * 1000; ms += 10) {
    float hz = 0;
    for (const auto& s : melody)
      if (ms / 1000 >= s.start_s + 0.03 && ms / 1000 < s.start_s + s.length_s - 0.03)
        hz = static_cast<float>(s.hz);
    reference.f0_hz.push_back(hz);
  }
  const std::vector<float> take = slice(test::sung_voice(kSongSeconds));
  const std::vector<float> sharp = slice(test::sung_voice(kSongSeconds, 60));
  EXPECT_GE(score_take(take, kTakeStart, {{}, {}, &reference}).in_tune_percent, 90.0);
  // The chart has no vibrato: a take 60 cents sharp with ±25 cents of it is out of tune mostly.
  const TakeScore off = score_take(sharp, kTakeStart, {{}, {}, &reference});
  // The take is sharp by 60 cents, with vibrato of ±25 cents around that, so most frames fall out
  // of tune.
  EXPECT_LE(off.in_tune_percent, 50.0);
  ASSERT_TRUE(off.median_cents);
  EXPECT_NEAR(*off.median_cents, 60.0, 8.0);
}

// The chart's pitch as song processing makes it from a vocal: a value every 10 ms for the window
// around that instant.
PitchTrack chart_pitch_of(const std::vector<float>& voice) {
  const std::vector<float> at_8k = to_analysis_rate(voice);
  CorrelatorSet transforms;
  // Starting half a frame early centres each frame on its instant. A hop of 80 samples per 10 ms
  // frame implies 8000 samples a second, giving size / 80 frames.
  return {10.0, pitch_frames(at_8k, -static_cast<std::int64_t>(kPitchFrame / 2), 80,
                             at_8k.size() / 80, transforms)};
}

TEST(TakeScore, TimingAgainstTheChartsPhraseStarts) {
  const PitchTrack chart = chart_pitch_of(test::sung_voice(kSongSeconds));
  struct TimingCase {
    std::string name;
    std::vector<float> take;
    std::optional<double> timing;
  };
  // Early singing gives a negative timing, as in −25 ms. Silence must give no timing.
  const std::vector<TimingCase> cases = {
      {"exact copy", slice(test::sung_voice(kSongSeconds)), 0.0},
      {"40 ms late", slice(test::sung_voice(kSongSeconds, 0, 0.040)), 40.0},
      {"25 ms early, 60 cents sharp", slice(test::sung_voice(kSongSeconds, 60, -0.025)), -25.0},
      {"silence", std::vector<float>(kTakeLength, 0.0f), std::nullopt},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TakeScore s = score_take(c.take, kTakeStart, {{}, {}, &chart});
    ASSERT_EQ(s.timing_ms.has_value(), c.timing.has_value());
    if (c.timing) {
      EXPECT_NEAR(*s.timing_ms, *c.timing, 5.0);
    }
  }
  // A chart without phrase starts where the take sings gives no timing rather than a guess.
  PitchTrack held = chart;
  // A constant 220 Hz holds no phrase start, so score_take must leave timing_ms empty.
  std::fill(held.f0_hz.begin(), held.f0_hz.end(), 220.0f);
  EXPECT_FALSE(
      score_take(slice(test::sung_voice(kSongSeconds)), kTakeStart, {{}, {}, &held}).timing_ms);
}

TEST(TakeScore, ScoreTravelsInTheTakeFileAndOldFilesStillLoad) {
  const std::string old_file =
      R"({"createdAtMs":1,"id":"i","userId":"u","sessionId":"s","lineId":"l",)"
      R"("durationSamples":48000,"songStartSample":0,"latencyOffsetSamples":0)";
  // The old file has no score. It parses without one and writes back byte for byte, so an absent
  // score adds no key.
  const auto old_take = parse_take_json(old_file + "}");
  ASSERT_TRUE(old_take);
  EXPECT_FALSE(old_take->score);
  EXPECT_EQ(take_json_text(*old_take), old_file + "}");

  Take scored = *old_take;
  // By position: 87.5 in tune, −12 cents, 40.2 ms, −3.1 dBFS peak, clipping, not too quiet, and no
  // bleed, which is written as null.
  scored.score = TakeScore{87.5, -12.0, 40.2, -3.1, true, false, std::nullopt};
  const auto back = parse_take_json(take_json_text(scored));
  ASSERT_TRUE(back && back->score);
  EXPECT_EQ(dump_compact(to_json(*back->score)),
            R"({"inTunePercent":87.5,"medianCents":-12.0,"timingMs":40.2,"peakDbfs":-3.1,)"
            R"("clipping":true,"tooQuiet":false,"bleedDb":null})");

  // A damaged score leaves the take itself readable.
  const auto damaged = parse_take_json(old_file + R"(,"score":{"inTunePercent":"viel"}})");
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(damaged->score);
}

}  // namespace
}  // namespace lyrafold
