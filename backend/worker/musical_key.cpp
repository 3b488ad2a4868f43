#include "worker/musical_key.h"

#include <cmath>
#include <complex>
#include <vector>

#include "audio_codec/channel_data.h"
#include "worker/fft_frames.h"

namespace lyrafold::worker {

namespace {

constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                  2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                  2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

double correlation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile,
                   int tonic) {
  double mc = 0, mp = 0;
  for (int i = 0; i < 12; ++i) {
    mc += chroma[static_cast<std::size_t>(i)] / 12;
    mp += profile[static_cast<std::size_t>(i)] / 12;
  }
  double num = 0, dc = 0, dp = 0;
  for (int i = 0; i < 12; ++i) {
    const double c = chroma[static_cast<std::size_t>((i + tonic) % 12)] - mc;
    const double p = profile[static_cast<std::size_t>(i)] - mp;
    num += c * p;
    dc += c * c;
    dp += p * p;
  }
  return dc > 0 && dp > 0 ? num / std::sqrt(dc * dp) : 0.0;
}

}  // namespace

std::array<double, 12> chroma_of(std::span<const float> mono) {
  constexpr std::size_t kSize = 8192;  // 5.9 Hz bins: semitones apart from 100 Hz up
  RealFft fft(kSize);
  const std::vector<float> window = hann_window(kSize);
  std::vector<float> frame(kSize);
  std::vector<std::complex<float>> spectrum(fft.bins());
  // Pitch class of every bin in range, -1 outside.
  std::vector<int> pitch_class(fft.bins(), -1);
  for (std::size_t k = 1; k < fft.bins(); ++k) {
    const double hz = static_cast<double>(k) * kEngineRate / kSize;
    if (hz < 55.0 || hz > 5000.0) continue;
    const long midi = std::lround(69.0 + 12.0 * std::log2(hz / 440.0));
    pitch_class[k] = static_cast<int>(((midi % 12) + 12) % 12);
  }
  std::array<double, 12> chroma{};
  for (std::size_t start = 0; start + kSize <= mono.size(); start += kSize) {
    for (std::size_t i = 0; i < kSize; ++i) frame[i] = mono[start + i] * window[i];
    fft.forward(frame, spectrum);
    for (std::size_t k = 0; k < fft.bins(); ++k)
      if (pitch_class[k] >= 0)
        chroma[static_cast<std::size_t>(pitch_class[k])] += std::sqrt(std::abs(spectrum[k]));
  }
  return chroma;
}

MusicalKey key_from_chroma(const std::array<double, 12>& chroma) {
  MusicalKey best;
  double best_score = -2.0;
  for (int tonic = 0; tonic < 12; ++tonic)
    for (bool minor : {false, true}) {
      const double score = correlation(chroma, minor ? kMinorProfile : kMajorProfile, tonic);
      if (score > best_score) {
        best_score = score;
        best = {tonic, minor};
      }
    }
  return best;
}

std::string german_key_name(MusicalKey key) {
  static constexpr std::array<const char*, 12> kMajor = {"C",   "Des", "D",  "Es", "E", "F",
                                                         "Fis", "G",   "As", "A",  "B", "H"};
  static constexpr std::array<const char*, 12> kMinor = {"c",   "cis", "d",   "es", "e", "f",
                                                         "fis", "g",   "gis", "a",  "b", "h"};
  const auto i = static_cast<std::size_t>(key.tonic % 12);
  return key.minor ? std::string(kMinor[i]) + "-Moll" : std::string(kMajor[i]) + "-Dur";
}

}  // namespace lyrafold::worker
