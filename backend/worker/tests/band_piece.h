#pragma once
// A band playing a chord progression for key detection: chords in one of a few voicings, a bass
// line on the roots and fifths, and a drum kit (kick, snare, hi-hat), mono at 48 kHz.

#include <span>
#include <vector>

namespace lyrafold::worker::testing {

struct BandChord {
  int root = 0;  // pitch class, 0 = C
  bool minor = false;
  bool seventh = false;  // adds the minor seventh
};

enum class Voicing { piano, guitar, synth };

// One chord per 4/4 bar; the list repeats until `seconds`.
std::vector<float> band_piece(std::span<const BandChord> bars, Voicing voicing, double bpm,
                              double seconds);

}  // namespace lyrafold::worker::testing
