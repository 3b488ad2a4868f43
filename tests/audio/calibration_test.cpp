#include "audio/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace lyrafold {
namespace {

const std::string kNotFound =
    "Klick nicht erkannt. Einen Kopfhörer direkt ans Mikrofon halten und erneut kalibrieren.";
const std::string kSpread =
    "Kalibrierung schwankt zu stark. Ruhiger testen oder Offset manuell einstellen.";

TEST(ClickTrackTest, ThreeClicksAtOneTwoAndThreeSecondsInFiveSecondsOfSilence) {
  const auto track = click_track();
  ASSERT_EQ(track.size(), 240000u);
  std::size_t nonzero = 0;
  for (float v : track) nonzero += v != 0.0f;
  EXPECT_EQ(nonzero, 3u * 239u);  // sin(0) is the only zero inside a click
  for (std::size_t start : {48000u, 96000u, 144000u}) {
    EXPECT_EQ(track[start - 1], 0.0f);
    EXPECT_EQ(track[start], 0.0f);
    EXPECT_FLOAT_EQ(track[start + 1], std::sin(0.72f) * 0.5f * (1.0f - 1.0f / 240.0f));
    EXPECT_FLOAT_EQ(track[start + 100], std::sin(72.0f) * 0.5f * (1.0f - 100.0f / 240.0f));
    EXPECT_EQ(track[start + 240], 0.0f);
  }
}

// A recording of `length` samples with the three clicks at the given delays (in samples) after
// their nominal starts, scaled by `gain`.
std::vector<float> with_clicks(std::array<std::size_t, 3> delays, float gain = 1.0f,
                               std::size_t length = 240000) {
  const auto clean = click_track();
  std::vector<float> r(length, 0.0f);
  for (std::size_t n = 0; n < 3; ++n)
    for (std::size_t k = 0; k < kClickSamples; ++k) {
      const std::size_t at = kClickStarts[n] + delays[n] + k;
      if (at < r.size()) r[at] = gain * clean[kClickStarts[n] + k];
    }
  return r;
}

TEST(MeasureClickOffsetTest, MedianOfTheThreeOffsetsAndItsChecks) {
  struct Case {
    std::string name;
    std::vector<float> recording;
    double ms;  // expected result when message is empty
    std::string message;
  };
  const Case cases[] = {
      {"clicks on time", with_clicks({0, 0, 0}), 0.0, ""},
      {"230/240/250 samples", with_clicks({230, 240, 250}), 5.0, ""},
      {"inverted polarity", with_clicks({230, 250, 240}, -1.0f), 5.0, ""},
      {"quiet but above the threshold", with_clicks({48, 48, 48}, 0.02f), 1.0, ""},
      {"10/12/20 ms pass", with_clicks({480, 576, 960}), 12.0, ""},
      {"10/12/21 ms spread too far", with_clicks({480, 576, 1008}), 0.0, kSpread},
      {"silence", std::vector<float>(240000, 0.0f), 0.0, kNotFound},
      {"too quiet", with_clicks({0, 0, 0}, 0.003f), 0.0, kNotFound},
      {"second click missing",
       [] {
         auto r = with_clicks({0, 0, 0});
         std::fill(r.begin() + 90000, r.begin() + 130000, 0.0f);
         return r;
       }(),
       0.0, kNotFound},
      {"exactly 4 s long", with_clicks({10, 10, 10}, 1.0f, 192000), 10.0 / 48.0, ""},
      {"one sample short of 4 s", with_clicks({0, 0, 0}, 1.0f, 191999), 0.0,
       "Kalibrieraufnahme ist zu kurz."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = measure_click_offset(c.recording);
    if (c.message.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_DOUBLE_EQ(*r, c.ms);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.message);
    }
  }
}

TEST(MeasureClickOffsetTest, RecoversAnyDelayUpTo23000SamplesThroughNoise) {
  const auto track = click_track();
  std::mt19937 rng(7);
  // Uniform noise with an RMS of 0.01, i.e. -40 dBFS.
  std::uniform_real_distribution<float> noise(-0.01f * std::sqrt(3.0f), 0.01f * std::sqrt(3.0f));
  for (std::size_t d : {0u, 1u, 47u, 240u, 1000u, 4801u, 12345u, 19999u, 23000u}) {
    std::vector<float> recording(track.size());
    for (std::size_t i = 0; i < recording.size(); ++i)
      recording[i] = (i >= d ? track[i - d] : 0.0f) + noise(rng);
    const auto r = measure_click_offset(recording);
    ASSERT_TRUE(r.ok()) << d << ": " << r.error();
    EXPECT_DOUBLE_EQ(*r, static_cast<double>(d) / 48.0) << d;
  }
}

// A click between two samples (every real device delay is) must give the nearest sample, not the
// inverted half-wave 4 or 8 samples away that matches almost as well. Aligned recordings hold the
// played samples interpolated linearly at the capture instants, so both the click's continuous
// shape and a linear interpolation of the played track are tried.
std::vector<float> delayed_clicks(double delay, float polarity, bool interpolated) {
  const auto track = click_track();
  std::vector<float> recording(kClickTrackSamples, 0.0f);
  for (const std::size_t start : kClickStarts) {
    const double begins = static_cast<double>(start) + delay;
    for (auto n = static_cast<std::size_t>(begins) - 2; static_cast<double>(n) < begins + 242;
         ++n) {
      const double t = static_cast<double>(n) - begins;
      double v = 0.0;
      if (interpolated) {
        const double p = static_cast<double>(start) + t;
        const auto k = static_cast<std::size_t>(std::floor(p));
        v = track[k] + (p - std::floor(p)) * (track[k + 1] - track[k]);
      } else if (t >= 0 && t < static_cast<double>(kClickSamples)) {
        v = std::sin(0.72 * t) * 0.5 * (1 - t / 240);
      }
      recording[n] = polarity * static_cast<float>(v);
    }
  }
  return recording;
}

TEST(MeasureClickOffsetTest, ClicksBetweenSamplesGiveTheNearestSample) {
  struct Case {
    double delay;  // samples after each nominal start
    double ms;
  };
  // Slightly early clicks (a loopback without residual delay, read through timing with
  // microsecond errors) count as on time.
  for (const Case c :
       {Case{240.4, 5.0}, Case{239.6, 5.0}, Case{240.35, 5.0}, Case{239.65, 5.0}, Case{240.2, 5.0},
        Case{239.55, 5.0}, Case{0.4, 0.0}, Case{-0.4, 0.0}, Case{-0.6, 0.0}, Case{-1.3, 0.0},
        Case{0.6, 1.0 / 48.0}, Case{100.3, 100.0 / 48.0}, Case{4800.7, 4801.0 / 48.0}}) {
    for (const float polarity : {1.0f, -1.0f})
      for (const bool interpolated : {false, true}) {
        const auto r = measure_click_offset(delayed_clicks(c.delay, polarity, interpolated));
        ASSERT_TRUE(r.ok()) << c.delay << ": " << r.error();
        EXPECT_DOUBLE_EQ(*r, c.ms) << "delay " << c.delay << " polarity " << polarity
                                   << (interpolated ? " interpolated" : " continuous");
      }
  }
}

}  // namespace
}  // namespace lyrafold
