/*
 * Tests write_take_wav, which writes float samples to a WAV file with a fixed header of
 * kTakeWavHeaderBytes (68) followed by one 3-byte little-endian value per sample, and
 * take_wav_sample, which converts one float to that value. Checks cover the exact header bytes,
 * clamping and rounding, agreement with std::round next to every half-way point and across the
 * whole range, replacing an existing longer file, long takes and the error text on failure.
 */
#include "audio_codec/take_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the 3 bytes of sample i after the header and sign-extends bit 23 into the top byte: bytes
// 01 00 80 give 0x800001, which becomes 0xFF800001, that is -8388607.
std::int32_t sample_at(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  const std::size_t at = kTakeWavHeaderBytes + 3 * i;
  std::uint32_t v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
  if (v & 0x800000) v |= 0xFF000000u;
  return static_cast<std::int32_t>(v);
}

class TakeWavTest : public ::testing::Test {
 protected:
  // The folder name joins the run's random seed and the test name, so tests never share a folder.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("takewav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(TakeWavTest, HeaderIsByteExactForOddSampleCount) {
  const std::vector<float> samples = {0.0f, 0.25f, -0.25f};  // odd: data size 9, no pad byte
  const auto path = dir_ / "t.wav";
  ASSERT_TRUE(write_take_wav(path, samples).ok());
  const auto bytes = read_all(path);
  // clang-format off
  const std::vector<std::uint8_t> expected_header = {
      'R','I','F','F', 69,0,0,0, 'W','A','V','E', 'f','m','t',' ', 40,0,0,0,
      0xFE,0xFF, 1,0, 0x80,0xBB,0,0, 0x80,0x32,0x02,0, 3,0, 24,0, 22,0, 24,0, 1,0,0,0,
      0x01,0x00,0x00,0x00, 0x00,0x00, 0x10,0x00, 0x80,0x00, 0x00,0xAA,0x00,0x38,0x9B,0x71,
      'd','a','t','a', 9,0,0,0};
  // clang-format on
  ASSERT_EQ(bytes.size(), 68u + 9u);
  // Only the 68 header bytes are compared; the sample bytes are checked by the other tests.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 68), expected_header);
}

TEST_F(TakeWavTest, SampleValuesAreClampedScaledAndRoundedAwayFromZero) {
  struct Case {
    float in;
    std::int32_t stored;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The scale is 8388607, so -1.0 and -7.0 both store -8388607 and -8388608 is never produced; 0.5
  // gives 4194303.5, which rounds away from zero to 4194304; NaN stores 0; 0.4 and -0.6 of one
  // step round to 0 and -1.
  const std::vector<Case> cases = {
      {1.5f, 8388607},        {-1.0f, -8388607},        {1.0f, 8388607},  {-7.0f, -8388607},
      {0.5f, 4194304},        {-0.5f, -4194304},        {0.0f, 0},        {-0.0f, 0},
      {std::nanf(""), 0},     {inf, 8388607},           {-inf, -8388607}, {1.0f / 8388607.0f, 1},
      {0.4f / 8388607.0f, 0}, {-0.6f / 8388607.0f, -1},
  };
  std::vector<float> samples;
  for (const auto& c : cases) samples.push_back(c.in);
  const auto path = dir_ / "v.wav";
  ASSERT_TRUE(write_take_wav(path, samples).ok());
  const auto bytes = read_all(path);
  ASSERT_EQ(bytes.size(), 68u + 3 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(sample_at(bytes, i), cases[i].stored) << "input " << cases[i].in;
  }
}

// Floats on both sides of the half-way points, and across the whole range, store what rounding
// the clamped and scaled value with the library gives.
TEST(TakeWavSample, RoundsLikeTheLibraryNextToEveryHalfWayPoint) {
  std::vector<float> samples;
  for (const double k : {0.0, 1.0, 2.0, 1000.0, 4194303.0, 4194304.0, 8388605.0, 8388606.0})
    for (const float sign : {1.0f, -1.0f}) {
      // x starts at the signed half-way value (k + 0.5) / 8388607, steps 8 floats toward zero and
      // then records 16 consecutive floats moving outward, so the half-way point lies inside each
      // window.
      float x = static_cast<float>(sign * (k + 0.5) / 8388607.0);
      for (int step = 0; step < 8; ++step) x = std::nextafter(x, 0.0f);
      for (int step = 0; step < 16; ++step, x = std::nextafter(x, 2.0f * sign))
        samples.push_back(x);
    }
  std::uint32_t state = 7;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    // state >> 8 keeps 24 bits, and dividing by 2^24 gives [0, 1); shifted and scaled this spans
    // [-1.25, 1.25), so clamping is covered too.
    samples.push_back((static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 2.5f);
  }
  std::size_t wrong = 0;
  for (const float x : samples) {
    const double expected = std::round(std::clamp(static_cast<double>(x), -1.0, 1.0) * 8388607.0);
    // Only the first mismatch is reported in detail; the total count is checked below.
    if (take_wav_sample(x) != static_cast<std::int32_t>(expected) && wrong++ == 0)
      ADD_FAILURE() << "input " << x << " stored " << take_wav_sample(x) << ", not " << expected;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(TakeWavTest, EmptyTakeAndReplacementOfAnExistingFile) {
  const auto path = dir_ / "e.wav";
  const std::vector<float> many(100000, 0.1f);
  ASSERT_TRUE(write_take_wav(path, many).ok());
  // 100000 samples at 3 bytes each give 300000 data bytes.
  EXPECT_EQ(fs::file_size(path), 68u + 300000u);
  ASSERT_TRUE(write_take_wav(path, {}).ok());
  const auto bytes = read_all(path);
  // Writing an empty take must shrink the file to the bare header: byte 4 holds the RIFF size 60
  // (68 − 8), and byte 64 the low byte of the zero data size.
  ASSERT_EQ(bytes.size(), 68u);
  EXPECT_EQ(bytes[4], 60);
  EXPECT_EQ(bytes[64], 0);
}

TEST_F(TakeWavTest, LongTakeCrossesWriteBlocksIntact) {
  std::vector<float> samples(40000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01));
  const auto path = dir_ / "l.wav";
  ASSERT_TRUE(write_take_wav(path, samples).ok());
  const auto bytes = read_all(path);
  ASSERT_EQ(bytes.size(), 68u + 120000u);
  // The data size at bytes 64..67 must be 40000 × 3 = 120000.
  EXPECT_EQ(bytes[64] | (bytes[65] << 8) | (bytes[66] << 16) | (bytes[67] << 24), 120000);
  // Samples on both sides of index 16384 and the last one must match take_wav_sample.
  for (std::size_t i : {0u, 16383u, 16384u, 39999u})
    EXPECT_EQ(sample_at(bytes, i), take_wav_sample(samples[i])) << i;
}

// The error is the system's description text; these strings are those of ENOENT for a missing
// folder and EISDIR when the path is the folder dir_ itself.
TEST_F(TakeWavTest, FailureGivesTheSystemDescription) {
  const auto missing_dir = dir_ / "nope" / "t.wav";
  const auto r = write_take_wav(missing_dir, std::vector<float>{0.1f});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
  const auto on_dir = write_take_wav(dir_, std::vector<float>{0.1f});
  ASSERT_FALSE(on_dir.ok());
  EXPECT_EQ(on_dir.error(), "Is a directory");
}

}  // namespace
}  // namespace lyrafold
