#pragma once
// Pitch detection (aubio's YIN) and the notes it adds up to.

#include <cstddef>
#include <span>
#include <vector>

namespace lyrafold::mixing {

inline constexpr std::size_t kPitchHop = 256;

// One fundamental per hop in hertz, 0 where the voice is silent, noisy or unsure. Frame i
// describes the moment i × hop of the input.
std::vector<float> track_pitch(std::span<const float> samples, double rate);

struct Note {
  std::size_t begin = 0;  // samples of the take, [begin, end)
  std::size_t end = 0;
  double cents = 0;  // median pitch, cents above A4 = 440 Hz
};

// Runs of voiced frames that stay within about half a semitone of one another.
std::vector<Note> find_notes(std::span<const float> pitch_hz, std::size_t total_samples);

double hz_to_cents(double hz);

}  // namespace lyrafold::mixing
