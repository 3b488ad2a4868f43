// Key detection on generated band pieces with known keys: four progressions in each of the 24
// keys, played in three voicings (piano, guitar, synth) with bass and drums, 24 s each; then
// pieces that modulate. Prints the share named right, left empty (evidence too weak) and wrong.
//   build/bench/worker/key_bench

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "band_piece.h"
#include "worker/musical_key.h"

namespace {

using namespace lyrafold::worker;
using testing::BandChord;
using testing::Voicing;

// A chord relative to the tonic. step is added to the tonic mod 12, and minor and seventh become
// the second and third fields of BandChord.
struct Degree {
  int step;  // semitones above the tonic
  bool minor;
  bool seventh = false;
};

// minor_key picks the mode of the expected key name. The chords themselves come only from degrees.
struct Progression {
  const char* name;
  bool minor_key;
  std::vector<Degree> degrees;
};

// Built once on first call. The modulation section depends on this order: index 0 is the major
// "I-V-vi-IV", index 4 the minor "i-iv-V-i".
const std::vector<Progression>& progressions() {
  static const std::vector<Progression> list = {
      {"I-V-vi-IV", false, {{0, false}, {7, false}, {9, true}, {5, false}}},
      {"I-vi-IV-V", false, {{0, false}, {9, true}, {5, false}, {7, false}}},
      {"I-IV-I-V7", false, {{0, false}, {5, false}, {0, false}, {7, false, true}}},
      {"ii-V7-I-I", false, {{2, true}, {7, false, true}, {0, false}, {0, false}}},
      {"i-iv-V-i", true, {{0, true}, {5, true}, {7, false}, {0, true}}},
      {"i-VI-VII-i", true, {{0, true}, {8, false}, {10, false}, {0, true}}},
      {"i-VII-VI-V", true, {{0, true}, {10, false}, {8, false}, {7, false}}},
      {"i-VI-iv-V7", true, {{0, true}, {8, false}, {5, true}, {7, false, true}}},
  };
  return list;
}

// Roots wrap into 0..11: tonic 9 with step 7 gives (9 + 7) % 12 = 4.
std::vector<BandChord> in_key(const Progression& p, int tonic) {
  std::vector<BandChord> bars;
  for (const Degree& d : p.degrees) bars.push_back({(tonic + d.step) % 12, d.minor, d.seventh});
  return bars;
}

// Wraps the tonic too, because the modulation section passes tonic + shift, up to 11 + 7 = 18.
std::string key_name(int tonic, bool minor) { return german_key_name({tonic % 12, minor}); }

const char* voicing_name(Voicing v) {
  return v == Voicing::piano ? "Klavier" : v == Voicing::guitar ? "Gitarre" : "Synth";
}

// Compares names as strings: an equal name counts as right, an empty one as empty, and any other
// name as wrong.
struct Tally {
  int right = 0, empty = 0, wrong = 0;
  void add(const std::string& found, const std::string& truth) {
    if (found == truth)
      ++right;
    else if (found.empty())
      ++empty;
    else
      ++wrong;
  }
  int total() const { return right + empty + wrong; }
};

void print_row(const std::string& label, const Tally& t) {
  // Each share is a percentage of the row's own total: 90 right of 96 prints 93.8 %.
  std::printf("%-26s %4d %6.1f %% %6.1f %% %6.1f %%\n", label.c_str(), t.total(),
              100.0 * t.right / t.total(), 100.0 * t.empty / t.total(),
              100.0 * t.wrong / t.total());
}

}  // namespace

int main(int argc, char** argv) {
  // --quick: every other tonic, for trying changes.
  const int tonic_step = argc > 1 && std::string(argv[1]) == "--quick" ? 2 : 1;
  constexpr double kSeconds = 24.0;
  constexpr std::array<Voicing, 3> kVoicings = {Voicing::piano, Voicing::guitar, Voicing::synth};
  std::map<std::string, Tally> rows;
  Tally all;
  std::vector<std::string> mistakes;
  int piece = 0;
  // 12 tonics × 8 progressions × 3 voicings = 288 pieces, or 144 with --quick. Major and minor
  // progressions together cover the 24 keys.
  for (int tonic = 0; tonic < 12; tonic += tonic_step)
    for (const Progression& p : progressions())
      for (Voicing v : kVoicings) {
        // The tempo steps through 84, 92, … 132 by piece count mod 7: piece 9 gives 9 % 7 = 2, so
        // 100 bpm. Because 7 and 3 share no factor, the tempos do not stay tied to one voicing.
        const double bpm = 84.0 + 8.0 * (piece++ % 7);
        const auto bars = in_key(p, tonic);
        const std::string truth = key_name(tonic, p.minor_key);
        const std::string found = song_key_name(testing::band_piece(bars, v, bpm, kSeconds));
        all.add(found, truth);
        // Each piece is scored in four tallies: all, its mode, its progression and its voicing.
        // The label strings must match the ones the print loops look up.
        rows[p.minor_key ? "Moll" : "Dur"].add(found, truth);
        rows[p.name].add(found, truth);
        rows[voicing_name(v)].add(found, truth);
        // Only wrong names are listed; empty results count in the tallies but are not listed.
        if (!found.empty() && found != truth)
          mistakes.push_back(truth + " " + p.name + " (" + voicing_name(v) + ") -> " + found);
      }

  std::printf("%-26s %4s %8s %8s %8s\n", "Stücke (24 s)", "n", "richtig", "leer", "falsch");
  // operator[] returns an empty Tally for a label that was never added.
  for (const char* label : {"Dur", "Moll", "Klavier", "Gitarre", "Synth"})
    print_row(label, rows[label]);
  for (const Progression& p : progressions()) print_row(p.name, rows[p.name]);
  print_row("alle", all);

  // Modulating: 16 s in the first key, then 8 s a whole tone up (or to the dominant).
  Tally first, second;
  int modulating = 0;
  // 12 tonics × 2 shifts = 24 pieces. Even tonics use the major progression at index 0, odd tonics
  // the minor one at index 4.
  for (int tonic = 0; tonic < 12; ++tonic)
    for (int shift : {2, 7}) {
      const Progression& p = progressions()[static_cast<std::size_t>(tonic % 2 == 0 ? 0 : 4)];
      // The progression twice in the first key, then once shifted: 12 bars, two thirds of them in
      // the first key.
      std::vector<BandChord> bars;
      for (int rep = 0; rep < 2; ++rep)
        for (const BandChord& c : in_key(p, tonic)) bars.push_back(c);
      for (const BandChord& c : in_key(p, tonic + shift)) bars.push_back(c);
      const std::string found = song_key_name(
          testing::band_piece(bars, kVoicings[static_cast<std::size_t>(tonic % 3)], 120.0, 24.0));
      // The same result is scored against both keys. The table prints first.right, first.empty and
      // second.right, so the last column is the share that named the second key.
      first.add(found, key_name(tonic, p.minor_key));
      second.add(found, key_name(tonic + shift, p.minor_key));
      ++modulating;
    }
  std::printf("\n%-26s %4s %8s %8s %8s\n", "Modulierend (16 + 8 s)", "n", "1. Tonart", "leer",
              "2. Tonart");
  std::printf("%-26s %4d %6.1f %% %6.1f %% %6.1f %%\n", "alle", modulating,
              100.0 * first.right / modulating, 100.0 * first.empty / modulating,
              100.0 * second.right / modulating);

  // The reported case: C-Am-F-G, 24 s.
  const std::vector<BandChord> reported = {{0, false}, {9, true}, {5, false}, {7, false}};
  for (Voicing v : kVoicings)
    std::printf("%sC-Am-F-G, 24 s (%s): \"%s\"\n", v == Voicing::piano ? "\n" : "", voicing_name(v),
                song_key_name(testing::band_piece(reported, v, 100.0, 24.0)).c_str());

  std::printf("\nFalsch benannt (%zu):\n", mistakes.size());
  for (const auto& m : mistakes) std::printf("  %s\n", m.c_str());
  return 0;
}
