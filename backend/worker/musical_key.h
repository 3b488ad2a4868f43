#pragma once
// Key of the song from its chroma (evidence per pitch class) correlated with key profiles; named
// in German ("C-Dur", "fis-Moll", "B-Dur" for B flat, "H-Dur"). No key where the evidence is weak.

#include <array>
#include <optional>
#include <span>
#include <string>

namespace lyrafold::worker {

struct MusicalKey {
  int tonic = 0;  // pitch class, 0 = C
  bool minor = false;
};

// Evidence per pitch class (C first) of a 48 kHz signal: spectral peaks from E1 to E7 near a
// note's centre, with the overtones of lower notes taken away; all notes, and the bass alone.
struct Chroma {
  std::array<double, 12> all{};
  std::array<double, 12> bass{};
};
Chroma chroma_of(std::span<const float> mono);

// No key when the best key hardly beats the runner-up or fits poorly.
std::optional<MusicalKey> key_from_chroma(const Chroma& chroma);

std::string german_key_name(MusicalKey key);

// The song's key as named in the chart; empty when the evidence is weak.
std::string song_key_name(std::span<const float> mono);

}  // namespace lyrafold::worker
