#include "mixing/noise_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "audio_codec/channel_data.h"
#include "mix_fixtures.h"

namespace lyrafold::mixing {
namespace {

constexpr std::size_t kSecond = kEngineRate;

// Room noise throughout, and the voice where `sung` says so (one flag per second).
std::vector<float> noisy_take(const std::vector<bool>& sung) {
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  std::vector<float> take;
  for (bool s : sung) {
    auto second = s ? testing::voice_note(262, 1.0, 0.3) : std::vector<float>(kSecond, 0.0f);
    take.insert(take.end(), second.begin(), second.end());
  }
  for (float& x : take) x += noise(rng);
  return take;
}

double db(const std::vector<float>& x, std::size_t second) {
  double e = 0;
  // The middle half of the second, away from the note's attack and release.
  for (std::size_t i = second * kSecond + kSecond / 4; i < second * kSecond + 3 * kSecond / 4;
       ++i) {
    e += double(x[i]) * x[i];
  }
  return 10 * std::log10(e);
}

TEST(NoiseReduction, QuietensTheNoiseBetweenPhrasesAndKeepsTheVoice) {
  const auto before = noisy_take({false, true, true, false, true, false});
  auto after = before;
  NoiseReducer().process(after);
  for (std::size_t s : {0u, 3u, 5u}) {
    const double drop = db(before, s) - db(after, s);
    EXPECT_GE(drop, 6) << "second " << s;
    EXPECT_LE(drop, 12.5) << "second " << s << ": more than a gentle reduction";
  }
  for (std::size_t s : {1u, 2u, 4u}) EXPECT_NEAR(db(after, s), db(before, s), 1) << s;
}

TEST(NoiseReduction, LeavesATakeWithoutQuietMomentsAlone) {
  const auto before = noisy_take({true, true, true, true});
  auto after = before;
  NoiseReducer().process(after);
  EXPECT_EQ(after, before);
}

// A worker runs several mix jobs at once, each planning and dropping FFTs for every take. Nothing
// else in this process has made FFTW's planner thread-safe, so the reducer has to.
TEST(NoiseReduction, ReducersOnSeveralThreadsPlanSafelyAndAgree) {
  const auto take = noisy_take({false, true});
  auto expected = take;
  NoiseReducer().process(expected);
  ASSERT_NE(expected, take);

  constexpr int kThreads = 4, kRounds = 150;
  std::vector<int> agreeing(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          auto samples = take;
          NoiseReducer().process(samples);
          agreeing[std::size_t(t)] += samples == expected ? 1 : 0;
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(agreeing[std::size_t(t)], kRounds) << "thread " << t;
}

}  // namespace
}  // namespace lyrafold::mixing
