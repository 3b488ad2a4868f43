#pragma once
// Key of the song from its chroma (energy per pitch class) correlated with the Krumhansl-Kessler
// key profiles; named in German ("C-Dur", "fis-Moll", "B-Dur" for B flat, "H-Dur").

#include <array>
#include <span>
#include <string>

namespace lyrafold::worker {

struct MusicalKey {
  int tonic = 0;  // pitch class, 0 = C
  bool minor = false;
};

// Energy per pitch class (C first) of a 48 kHz signal, from 55 Hz to 5 kHz.
std::array<double, 12> chroma_of(std::span<const float> mono);

MusicalKey key_from_chroma(const std::array<double, 12>& chroma);

std::string german_key_name(MusicalKey key);

}  // namespace lyrafold::worker
