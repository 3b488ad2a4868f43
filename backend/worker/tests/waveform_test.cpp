// waveform.json as the chart editor checks it.

#include "worker/waveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/json.h"

namespace lyrafold::worker {
namespace {

// At 48 kHz, 360 s is 17,280,000 frames; at one 480-frame bucket per 10 ms that is exactly
// kMaxPeaksPerChannel buckets.
TEST(Waveform, SixMinutesOfStereoFitTheEditorsLimits) {
  const std::size_t frames = 360 * kEngineRate;
  ChannelData channels(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    // The left channel's amplitude of 1.5 must clamp to 1.0. The right channel's peak magnitude of
    // 0.123456 must round to 0.123.
    channels[0][i] = 1.5f * std::sin(static_cast<float>(i) * 0.001f);  // clipped: beyond ±1
    channels[1][i] = -0.123456f * std::cos(static_cast<float>(i) * 0.0007f);
  }
  const std::string text = waveform_json(channels);
  EXPECT_LT(text.size(), 1'000'000u);
  const Json doc = Json::parse(text);
  EXPECT_DOUBLE_EQ(doc["duration"].get<double>(), 360.0);
  ASSERT_EQ(doc["peaks"].size(), 2u);
  std::vector<double> largest;
  for (const Json& peaks : doc["peaks"]) {
    EXPECT_EQ(peaks.size(), kMaxPeaksPerChannel);
    double most = 0;
    for (const Json& v : peaks) {
      ASSERT_TRUE(v.is_number());
      most = std::max(most, std::fabs(v.get<double>()));
    }
    largest.push_back(most);
  }
  EXPECT_EQ(largest, (std::vector<double>{1.0, 0.123}));  // the first channel clipped
  // Near i = 0 the cosine is about 1, so the first right-hand bucket holds −0.123456, which keeps
  // its sign and rounds to −0.123.
  EXPECT_NEAR(doc["peaks"][1][0].get<double>(), -0.123, 1e-12);
}

TEST(Waveform, ShortAndMonoSongsGetAPeakPerTenMilliseconds) {
  // 48,005 frames last 1.000104 s, which rounds to 1.0. The bucket count is ceil(48,005 / 480) =
  // 101, and the last bucket spans frames 47,529 to 48,004.
  const Json doc = Json::parse(waveform_json(ChannelData{std::vector<float>(48'005, 0.25f)}));
  EXPECT_DOUBLE_EQ(doc["duration"].get<double>(), 1.0);
  ASSERT_EQ(doc["peaks"].size(), 1u);
  EXPECT_EQ(doc["peaks"][0].size(), 101u);
  EXPECT_EQ(doc["peaks"][0][100].get<double>(), 0.25);
}

}  // namespace
}  // namespace lyrafold::worker
