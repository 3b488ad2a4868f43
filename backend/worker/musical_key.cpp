#include "worker/musical_key.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "audio_codec/channel_data.h"
#include "worker/fft_frames.h"

namespace lyrafold::worker {

namespace {

// Temperley's key profiles (from the Kostka-Payne corpus): they weigh the scale against the
// chords more evenly than probe-tone profiles, which pulls less towards the dominant. In minor,
// songs use the lowered seventh as much as the leading tone, so both weigh the same.
constexpr std::array<double, 12> kMajorProfile = {5.0, 2.0, 3.5, 2.0, 4.5, 4.0,
                                                  2.0, 4.5, 2.0, 3.5, 1.5, 4.0};
constexpr std::array<double, 12> kMinorProfile = {5.0, 2.0, 3.5, 4.5, 2.0, 4.0,
                                                  2.0, 4.5, 3.5, 2.0, 3.5, 3.5};

constexpr int kLowNote = 28;    // E1
constexpr int kHighNote = 100;  // E7
constexpr std::size_t kNotes = kHighNote - kLowNote + 1;

// Notes below C3 count as the bass: in most songs its commonest note is the tonic, which tells a
// minor key from its relative major (same notes, other tonic).
constexpr int kBassTop = 48;
constexpr double kBassWeight = 0.5;

// Below this score, or this close to the runner-up, the chroma does not name one key.
constexpr double kMinScore = 0.5;
constexpr double kMinMargin = 0.02;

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

// Spectral peaks of one frame gathered per note (a peak counts only near the note's centre).
void add_peaks(std::span<const std::complex<float>> spectrum, std::size_t size,
               std::array<double, kNotes>& notes) {
  std::vector<double> mag(spectrum.size());
  double loudest = 0.0;
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    mag[k] = std::abs(spectrum[k]);
    loudest = std::max(loudest, mag[k]);
  }
  const double floor = loudest * 1e-2;  // 40 dB below the loudest peak
  for (std::size_t k = 2; k + 1 < mag.size(); ++k) {
    if (mag[k] <= floor || mag[k] <= mag[k - 1] || mag[k] < mag[k + 1]) continue;
    // Parabolic interpolation of the peak's position on the log magnitude.
    const double a = std::log(mag[k - 1] + 1e-12), b = std::log(mag[k]),
                 c = std::log(mag[k + 1] + 1e-12);
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    const double hz = (static_cast<double>(k) + offset) * kEngineRate / static_cast<double>(size);
    const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
    const long note = std::lround(midi);
    if (note < kLowNote || note > kHighNote || std::fabs(midi - static_cast<double>(note)) > 0.35)
      continue;
    notes[static_cast<std::size_t>(note - kLowNote)] += mag[k];
  }
}

// Takes away, from low to high, what each note's overtones put on higher notes (partials
// assumed to fall as 1/h), so that fifths and thirds above the played notes do not pose as notes.
void remove_overtones(std::array<double, kNotes>& notes) {
  static constexpr std::array<int, 7> kSemitones = {12, 19, 24, 28, 31, 34, 36};  // partials 2..8
  for (std::size_t n = 0; n < kNotes; ++n)
    for (std::size_t h = 0; h < kSemitones.size(); ++h) {
      const std::size_t target = n + static_cast<std::size_t>(kSemitones[h]);
      if (target >= kNotes) break;
      notes[target] -= std::min(notes[target], notes[n] / static_cast<double>(h + 2));
    }
}

}  // namespace

std::vector<Chroma> chroma_by_part(std::span<const float> mono, double part_seconds) {
  constexpr std::size_t kSize = 16384;  // 2.9 Hz bins: semitones apart from 50 Hz up
  RealFft fft(kSize);
  const std::vector<float> window = hann_window(kSize);
  std::vector<float> frame(kSize);
  std::vector<std::complex<float>> spectrum(fft.bins());
  const auto part_frames = static_cast<std::size_t>(part_seconds * kEngineRate);
  std::vector<Chroma> parts;
  for (std::size_t start = 0; start + kSize <= mono.size(); start += kSize / 2) {
    const std::size_t part = start / part_frames;
    if (parts.size() <= part) parts.resize(part + 1);
    Chroma& chroma = parts[part];
    for (std::size_t i = 0; i < kSize; ++i) frame[i] = mono[start + i] * window[i];
    fft.forward(frame, spectrum);
    std::array<double, kNotes> notes{};
    add_peaks(spectrum, kSize, notes);
    remove_overtones(notes);
    for (std::size_t n = 0; n < kNotes; ++n) {
      const double evidence = std::sqrt(notes[n]);
      chroma.all[(n + kLowNote) % 12] += evidence;
      if (static_cast<int>(n) + kLowNote < kBassTop) chroma.bass[(n + kLowNote) % 12] += evidence;
    }
  }
  return parts;
}

Chroma chroma_of(std::span<const float> mono) {
  Chroma whole;
  for (const Chroma& part : chroma_by_part(mono, 1e9)) {
    for (std::size_t i = 0; i < 12; ++i) {
      whole.all[i] += part.all[i];
      whole.bass[i] += part.bass[i];
    }
  }
  return whole;
}

std::optional<MusicalKey> key_from_chroma(const Chroma& chroma) {
  double bass_total = 0.0;
  for (double b : chroma.bass) bass_total += b;
  MusicalKey best;
  double best_score = -2.0, second_score = -2.0;
  for (int tonic = 0; tonic < 12; ++tonic)
    for (bool minor : {false, true}) {
      const double bass_share =
          bass_total > 0 ? chroma.bass[static_cast<std::size_t>(tonic)] / bass_total : 0.0;
      const double score = correlation(chroma.all, minor ? kMinorProfile : kMajorProfile, tonic) +
                           kBassWeight * bass_share;
      if (score > best_score) {
        second_score = best_score;
        best_score = score;
        best = {tonic, minor};
      } else if (score > second_score) {
        second_score = score;
      }
    }
  if (best_score < kMinScore || best_score - second_score < kMinMargin) return std::nullopt;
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

std::string song_key_name(std::span<const float> mono) {
  // The whole song's key must also be the key of one of its parts: a song that modulates mixes
  // two scales, which can look like a third key that no part is in. Then most parts decide, or
  // none.
  constexpr double kPartSeconds = 8.0;
  const std::vector<Chroma> parts = chroma_by_part(mono, kPartSeconds);
  Chroma whole;
  std::vector<std::string> part_keys;
  for (const Chroma& part : parts) {
    for (std::size_t i = 0; i < 12; ++i) {
      whole.all[i] += part.all[i];
      whole.bass[i] += part.bass[i];
    }
    const auto key = key_from_chroma(part);
    part_keys.push_back(key ? german_key_name(*key) : std::string());
  }
  const auto key = key_from_chroma(whole);
  if (!key) return {};
  const std::string name = german_key_name(*key);
  if (parts.size() < 2 || std::ranges::count(part_keys, name) > 0) return name;
  for (const std::string& candidate : part_keys)
    if (!candidate.empty() &&
        2 * std::ranges::count(part_keys, candidate) > static_cast<long>(parts.size()))
      return candidate;
  return {};
}

}  // namespace lyrafold::worker
