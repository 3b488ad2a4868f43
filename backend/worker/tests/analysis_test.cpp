// Lines, reference pitch, tempo and key from synthetic material with known answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "band_piece.h"
#include "test_material.h"
#include "worker/centre_extractor.h"
#include "worker/musical_key.h"
#include "worker/pitch_tracker.h"
#include "worker/tempo.h"
#include "worker/vocal_lines.h"

namespace lyrafold::worker {
namespace {

using namespace testing;

constexpr double kSeconds = 13.0;

// The vocal stem separated from the test song, as the pipeline sees it.
const std::vector<float>& separated_voice() {
  static const std::vector<float> voice = [] {
    const ChannelData mix =
        centred_mix(sung_voice(test_melody(), kSeconds), wide_instrumental(kSeconds));
    auto stems = CentreExtractor().separate(mix, nullptr);
    return stems ? stems->vocals[0] : std::vector<float>();
  }();
  return voice;
}

TEST(VocalLines, FindTheSungPhrasesOfTheSeparatedVoice) {
  const auto lines = lines_from_activity(vocal_activity(separated_voice()), 13000);
  const auto truth = test_melody_lines();
  ASSERT_EQ(lines.size(), truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(lines[i].start_ms), static_cast<double>(truth[i].start_ms), 80)
        << "line " << i;
    EXPECT_NEAR(static_cast<double>(lines[i].end_ms), static_cast<double>(truth[i].end_ms), 80)
        << "line " << i;
  }
}

TEST(VocalLines, BridgeBreathsSplitPausesDropBlipsAndCutLongRuns) {
  // Activity in 10 ms frames: [0.1 s, 1 s) with a 200 ms breath, a 600 ms pause, a 100 ms blip,
  // then 20 s of singing.
  std::vector<bool> active(3000, false);
  auto set = [&](int from_ms, int to_ms) {
    for (int ms = from_ms; ms < to_ms; ms += 10) active[static_cast<std::size_t>(ms / 10)] = true;
  };
  set(100, 400);
  set(600, 1000);
  set(1600, 1700);
  set(2500, 22500);
  const auto lines = lines_from_activity(active, 30000);
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {100, 1000}, {2500, 9166}, {9166, 15833}, {15833, 22500}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].start_ms, expected[i].first) << i;
    EXPECT_EQ(lines[i].end_ms, expected[i].second) << i;
  }
  EXPECT_TRUE(lines_from_activity(std::vector<bool>(500, false), 5000).empty());
}

TEST(PitchTracker, FollowsTheMelodyWithinAFewCentsAndIsZeroBetweenPhrases) {
  const std::vector<Note> melody = test_melody();
  auto f0 = track_pitch(separated_voice());
  ASSERT_TRUE(f0) << f0.error();
  ASSERT_EQ(f0->size(), 1300u);
  std::vector<double> cents;
  std::size_t voiced_inside = 0, inside = 0, voiced_outside = 0, outside = 0;
  for (std::size_t i = 0; i < f0->size(); ++i) {
    const double t = static_cast<double>(i) * kPitchHopMs / 1000.0;
    const auto note = std::find_if(melody.begin(), melody.end(), [&](const Note& n) {
      return t >= n.start_s - 0.1 && t < n.end_s + 0.1;
    });
    if (note == melody.end()) {
      ++outside;
      voiced_outside += (*f0)[i] > 0;
      continue;
    }
    if (t < note->start_s + 0.06 || t > note->end_s - 0.06) continue;  // note changes
    ++inside;
    if ((*f0)[i] <= 0) continue;
    ++voiced_inside;
    cents.push_back(std::fabs(1200.0 * std::log2((*f0)[i] / midi_hz(note->midi))));
  }
  ASSERT_GT(cents.size(), 100u) << "voiced frames inside notes";
  std::sort(cents.begin(), cents.end());
  const double median = cents[cents.size() / 2], p90 = cents[cents.size() * 9 / 10];
  std::cout << "pitch: median " << median << " cents, 90 % within " << p90 << " cents, voiced "
            << voiced_inside << "/" << inside << " in notes\n";
  EXPECT_LT(median, 15.0);
  EXPECT_LT(p90, 40.0);
  EXPECT_GT(voiced_inside, inside * 9 / 10);
  // Unvoiced outside the phrases: track_pitch alone may hear leakage, which the pipeline removes
  // with the activity; here at most a small share.
  EXPECT_LT(voiced_outside, outside / 4);
}

TEST(PitchTracker, GivesZeroForSilence) {
  auto f0 = track_pitch(std::vector<float>(48000, 0.0f));
  ASSERT_TRUE(f0);
  ASSERT_EQ(f0->size(), 100u);
  EXPECT_TRUE(std::all_of(f0->begin(), f0->end(), [](float hz) { return hz == 0.0f; }));
}

struct PieceCase {
  double bpm;
  int tonic;
  bool minor;
  const char* key;
};

class TempoAndKey : public ::testing::TestWithParam<PieceCase> {};

TEST_P(TempoAndKey, OfAGeneratedPiece) {
  const PieceCase c = GetParam();
  const std::vector<float> piece = tonal_piece(c.bpm, c.tonic, c.minor, 30.0);
  EXPECT_NEAR(estimate_bpm(piece), c.bpm, c.bpm * 0.02);
  EXPECT_EQ(song_key_name(piece), c.key);
}

INSTANTIATE_TEST_SUITE_P(Pieces, TempoAndKey,
                         ::testing::Values(PieceCase{100, 2, false, "D-Dur"},
                                           PieceCase{128, 9, true, "a-Moll"},
                                           PieceCase{84, 10, false, "B-Dur"},
                                           PieceCase{140, 6, true, "fis-Moll"}));

// The reported song: C-Am-F-G for 24 s with bass and drums was named "G-Dur" (the overtones of
// the chords pose as the dominant's scale). In every voicing it is C major now.
TEST(Key, OfCAmFGWithBassAndDrumsIsCMajorInEveryVoicing) {
  const std::vector<BandChord> bars = {{0, false}, {9, true}, {5, false}, {7, false}};
  for (Voicing v : {Voicing::piano, Voicing::guitar, Voicing::synth})
    EXPECT_EQ(song_key_name(band_piece(bars, v, 100.0, 24.0)), "C-Dur") << static_cast<int>(v);
}

// Weak evidence gives no key rather than a guess: silence, noise, and major chords a whole tone
// apart, whose notes fit several keys alike.
TEST(Key, IsEmptyWhereNothingNamesOne) {
  EXPECT_EQ(song_key_name(std::vector<float>(48000 * 10, 0.0f)), "");
  std::vector<BandChord> whole_tone;
  for (int root = 0; root < 12; root += 2) whole_tone.push_back({root, false});
  std::vector<float> noise(48000 * 10);
  std::uint32_t state = 1;
  for (float& s : noise)
    s = static_cast<float>((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
  EXPECT_EQ(song_key_name(noise), "");
  EXPECT_EQ(song_key_name(band_piece(whole_tone, Voicing::piano, 100.0, 24.0)), "");
}

TEST(Tempo, FallsBackWhenThereIsNoBeat) {
  EXPECT_EQ(estimate_bpm(std::vector<float>(48000 * 5, 0.0f)), kFallbackBpm);
}

}  // namespace
}  // namespace lyrafold::worker
