// Centre extraction against the truth of a synthetic song, beside plain mid/side.

#include <gtest/gtest.h>

#include <iostream>

#include "test_material.h"
#include "worker/centre_extractor.h"

namespace lyrafold::worker {
namespace {

using namespace testing;

// The baseline is mid_side_split; the test requires 3 dB more SDR on both stems and at least 6 dB
// on the vocals.
TEST(CentreExtractor, BeatsMidSideOnBothStemsOfAVoiceCentredOverAWideInstrumental) {
  const double seconds = 13.0;
  const std::vector<float> voice = sung_voice(test_melody(), seconds);
  const ChannelData instrumental = wide_instrumental(seconds);
  const ChannelData mix = centred_mix(voice, instrumental);

  const Stems baseline = mid_side_split(mix);
  auto stems = CentreExtractor().separate(mix, nullptr);
  ASSERT_TRUE(stems) << stems.error();
  // Vocals come back as one channel, the instrumental as two, both as long as the mix.
  ASSERT_EQ(stems->vocals.size(), 1u);
  ASSERT_EQ(stems->instrumental.size(), 2u);
  ASSERT_EQ(stems->vocals[0].size(), mix[0].size());
  ASSERT_EQ(stems->instrumental[1].size(), mix[1].size());

  const double vocals = sdr_db(voice, stems->vocals[0]);
  const double vocals_ms = sdr_db(voice, baseline.vocals[0]);
  double instrumental_sdr = 0, instrumental_ms = 0;
  for (std::size_t c = 0; c < 2; ++c) {
    // Instrumental SDR is the mean over the two channels.
    instrumental_sdr += sdr_db(instrumental[c], stems->instrumental[c]) / 2;
    instrumental_ms += sdr_db(instrumental[c], baseline.instrumental[c]) / 2;
  }
  std::cout << "SDR vocals " << vocals << " dB (mid/side " << vocals_ms << " dB), instrumental "
            << instrumental_sdr << " dB (mid/side " << instrumental_ms << " dB)\n";
  EXPECT_GT(vocals, vocals_ms + 3.0);
  EXPECT_GT(instrumental_sdr, instrumental_ms + 3.0);
  EXPECT_GT(vocals, 6.0);
}

TEST(CentreExtractor, LeavesMonoMixesWholeAndGivesNoVocalStem) {
  const std::vector<float> voice = sung_voice(test_melody(), 3.0);
  // One channel and two identical channels both count as mono: the instrumental is the voice
  // unchanged, in one channel, and vocals stay empty.
  for (const ChannelData& mix : {ChannelData{voice}, ChannelData{voice, voice}}) {
    auto stems = CentreExtractor().separate(mix, nullptr);
    ASSERT_TRUE(stems) << stems.error();
    EXPECT_TRUE(stems->vocals.empty());
    ASSERT_EQ(stems->instrumental.size(), 1u);
    EXPECT_EQ(stems->instrumental[0], voice);
  }
}

}  // namespace
}  // namespace lyrafold::worker
