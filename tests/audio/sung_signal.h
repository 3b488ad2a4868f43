#pragma once
// A sung-like guide made at test time: syllables of harmonic notes with attack, vibrato and gaps,
// a function of time so a test can shift it in pitch or in time; and an instrumental beside it.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace lyrafold::test {

struct Syllable {
  double start_s;
  double length_s;
  double hz;
};

inline std::vector<Syllable> sung_melody(double seconds) {
  static constexpr double kNotes[] = {220.0, 246.9, 261.6, 293.7, 329.6, 293.7, 246.9, 196.0};
  std::vector<Syllable> melody;
  double t = 0.3;
  for (std::size_t i = 0; t < seconds - 0.6; ++i) {
    const double length = 0.22 + 0.09 * static_cast<double>((i * 7) % 4);
    melody.push_back({t, length, kNotes[(i * 3) % 8]});
    t += length + 0.07 + 0.03 * static_cast<double>(i % 3);
  }
  return melody;
}

// The voice at 48 kHz: `cents` shifts every note; sample k sounds the song at k / 48000 − delay_s.
inline std::vector<float> sung_voice(double seconds, double cents = 0, double delay_s = 0) {
  const auto n = static_cast<std::size_t>(seconds * 48000);
  std::vector<float> out(n, 0.0f);
  const double shift = std::pow(2.0, cents / 1200.0);
  for (const Syllable& s : sung_melody(seconds)) {
    double phase = 0;
    const auto from = static_cast<std::int64_t>((s.start_s + delay_s) * 48000);
    const auto count = static_cast<std::int64_t>(s.length_s * 48000);
    for (std::int64_t j = 0; j < count; ++j) {
      const std::int64_t k = from + j;
      const double t = static_cast<double>(j) / 48000;
      const double vibrato =
          std::pow(2.0, 25.0 / 1200.0 * std::sin(2 * std::numbers::pi * 5.5 * t));
      phase += 2 * std::numbers::pi * s.hz * shift * vibrato / 48000;
      if (k < 0 || k >= static_cast<std::int64_t>(n)) continue;
      const double attack = std::min(1.0, t / 0.015);
      const double release = std::min(1.0, (s.length_s - t) / 0.04);
      double v = 0;
      for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
      out[static_cast<std::size_t>(k)] = static_cast<float>(0.25 * attack * release * v);
    }
  }
  return out;
}

// Chords and a noisy beat, other notes than the voice's.
inline std::vector<float> instrumental(double seconds) {
  const auto n = static_cast<std::size_t>(seconds * 48000);
  std::vector<float> out(n);
  std::uint32_t noise = 12345;
  for (std::size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / 48000;
    const double chord = std::sin(2 * std::numbers::pi * 110 * t) +
                         0.6 * std::sin(2 * std::numbers::pi * 164.8 * t) +
                         0.5 * std::sin(2 * std::numbers::pi * 554.4 * t);
    noise = noise * 1664525u + 1013904223u;
    const double beat = std::exp(-std::fmod(t, 0.5) * 30.0);
    out[k] = static_cast<float>(0.15 * chord +
                                0.3 * beat * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0));
  }
  return out;
}

}  // namespace lyrafold::test
