#include "audio/converted_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio_codec/resample.h"

namespace lyrafold {
namespace {

std::vector<float> noise(std::size_t n) {
  std::vector<float> x(n);
  std::uint32_t state = 12345;
  for (float& v : x) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  }
  return x;
}

// Feeds `whole` in pieces of the given sizes, cycling through them; `halfway` gets a copy of
// what was converted once half of it was in.
ConvertedRecording fed_in_pieces(std::uint32_t rate, const std::vector<float>& whole,
                                 const std::vector<std::size_t>& sizes,
                                 std::vector<float>& halfway) {
  ConvertedRecording recording(rate, whole.size());
  std::span<const float> rest(whole);
  for (std::size_t i = 0; !rest.empty(); ++i) {
    const std::size_t n = std::min(sizes[i % sizes.size()], rest.size());
    recording.append(rest.first(n));
    rest = rest.subspan(n);
    if (halfway.empty() && rest.size() <= whole.size() / 2)
      halfway.assign(recording.converted().begin(), recording.converted().end());
  }
  return recording;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(ConvertedRecording, PiecesGiveTheSamplesOfConvertingTheWholeRecording) {
  struct Case {
    std::uint32_t rate;
    std::size_t frames;
    std::vector<std::size_t> pieces;
  };
  const std::vector<Case> cases = {
      {44100, 0, {441}},
      {44100, 700, {441}},                       // shorter than one chunk
      {44100, 3 * 44100 + 17, {441}},            // the usual buffer
      {44100, 50000, {0, 1, 1023, 1025, 5000}},  // chunk edges and empty pieces
      {96000, 40000, {4096, 13}},
      {22050, 30011, {2048}},
      {32000, 20000, {1024}},
      {48000, 30000, {480, 7}},  // already at 48 kHz: kept as it came
  };
  for (const Case& c : cases) {
    const std::vector<float> whole = noise(c.frames);
    auto expected = resample_channels({whole}, c.rate, kEngineRate);
    ASSERT_TRUE(expected.ok()) << expected.error();
    std::vector<float> halfway;
    ConvertedRecording recording = fed_in_pieces(c.rate, whole, c.pieces, halfway);
    EXPECT_EQ(recording.frames(), c.frames);
    auto converted = std::move(recording).finish();
    ASSERT_TRUE(converted.ok()) << converted.error();
    EXPECT_TRUE(same_bits(*converted, (*expected)[0]))
        << c.rate << " Hz, " << c.frames << " frames: " << converted->size() << " samples";
    // What was there halfway is final: the start of the result, short of its half by no more
    // than a few chunks.
    const std::size_t lag = 4 * kConverterChunkFrames * kEngineRate / c.rate;
    ASSERT_LE(halfway.size(), converted->size());
    EXPECT_GE(halfway.size() + lag, converted->size() / 2);
    EXPECT_TRUE(same_bits(
        halfway,
        {converted->begin(), converted->begin() + static_cast<std::ptrdiff_t>(halfway.size())}));
  }
}

TEST(ConvertedRecording, ARefusedRateStillCountsFramesAndReportsWhenFinished) {
  ConvertedRecording recording(7, 100);
  recording.append(std::vector<float>(60, 0.1f));
  recording.append(std::vector<float>(40, 0.1f));
  EXPECT_EQ(recording.frames(), 100u);
  auto converted = std::move(recording).finish();
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error(), "Umrechnung von 7 Hz auf 48000 Hz wird nicht unterstützt.");
}

}  // namespace
}  // namespace lyrafold
