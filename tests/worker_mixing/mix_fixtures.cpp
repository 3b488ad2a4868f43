/*
 * Builds material for the mixing tests: a per-test temporary folder, a synthetic sung note, a
 * stereo backing track, and writers that store them as WAV files. It also builds a take placed at
 * a start sample and provides a decoder that reports failures through gtest. All signals are
 * computed at kEngineRate.
 */
#include "mix_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <random>

#include "audio_codec/decode.h"
#include "audio_codec/take_wav.h"
#include "mixing/mix_wav.h"

namespace lyrafold::mixing::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The name joins suite and test, with '/' from parameterized names turned into '_'; together
  // with the process id this keeps tests and parallel processes out of each other's folders.
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  path_ = fs::temp_directory_path() / ("mixing-" + std::to_string(::getpid()) + "-" + name);
  // Removing the folder first clears anything left by an earlier run with the same name.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() { fs::remove_all(path_); }

std::vector<float> voice_note(double f0, double seconds, double level) {
  const auto n = std::size_t(seconds * kEngineRate);
  std::vector<float> out(n);
  // Attack lasts 20 ms and release 50 ms, in samples. The envelope is the least of 1 and the two
  // ramps, so it is 0 at sample 0 and falls toward 0 at the end.
  const double attack = 0.02 * kEngineRate, release = 0.05 * kEngineRate;
  for (std::size_t i = 0; i < n; ++i) {
    double s = 0;
    for (int k = 1; k <= 6; ++k) {
      // Six harmonics, the k-th at k times f0 with amplitude 1/k.
      s += std::sin(2 * std::numbers::pi * f0 * k * double(i) / kEngineRate) / k;
    }
    const double env = std::min({1.0, double(i) / attack, double(n - i) / release});
    out[i] = static_cast<float>(level * 0.5 * s * env);
  }
  return out;
}

ChannelData backing(double seconds, double level, std::uint32_t seed) {
  const auto n = std::size_t(seconds * kEngineRate);
  ChannelData out(2, std::vector<float>(n));
  std::mt19937 rng(seed);
  // The fixed seed makes the noise, and so each backing, repeat exactly from run to run.
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kEngineRate;
    const double chord = std::sin(2 * std::numbers::pi * 110 * t) +
                         0.6 * std::sin(2 * std::numbers::pi * 164.8 * t) +
                         0.5 * std::sin(2 * std::numbers::pi * 220 * t * (1 + 0.001 * std::sin(t)));
    // pulse swings between 0 and 1 twice a second; the right channel weights the chord by 1 −
    // 0.3·pulse, so the two channels differ.
    const double pulse = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 2 * t);  // a beat
    out[0][i] = static_cast<float>(level * (0.3 * chord * pulse + noise(rng)));
    out[1][i] = static_cast<float>(level * (0.3 * chord * (1 - 0.3 * pulse) + noise(rng)));
  }
  return out;
}

void write_stereo(const fs::path& path, const ChannelData& stereo) {
  // ASSERT inside a void helper returns only from the helper; the calling test keeps running.
  ASSERT_TRUE(write_mix_wav(path, stereo).ok());
}

void write_mono(const fs::path& path, const std::vector<float>& samples) {
  ASSERT_TRUE(write_take_wav(path, samples).ok());
}

MixTake take_at(const fs::path& path, std::int64_t start, std::string part) {
  MixTake t;
  // The take id is the file name without extension, and line_id is built from it, so each file
  // gives distinct ids.
  t.id = path.stem().string();
  t.path = path;
  t.start_sample = start;
  t.part = std::move(part);
  t.singer = "Anna";
  t.line_id = "l-" + t.id;
  return t;
}

ChannelData decode(const fs::path& path) {
  auto decoded = decode_audio_file(path);
  EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error());
  // On failure the test is marked failed and an empty ChannelData is returned.
  return decoded.ok() ? std::move(decoded).value() : ChannelData{};
}

}  // namespace lyrafold::mixing::testing
