/*
 * Synthesises the band test signal additively into one mono buffer. band_piece steps through bars
 * of four beats, picks each bar's chord cyclically from the list, and adds that bar's chords in
 * the chosen voicing, the bass line and the drums. Pitched parts go through add_note, drums
 * through a local hit helper, and every part sums into the same samples. The drum noise comes from
 * one mt19937 with a fixed seed whose draws are consumed bar after bar, so equal arguments give
 * identical output.
 */
#include "band_piece.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "audio_codec/channel_data.h"

namespace lyrafold::worker::testing {

namespace {

constexpr double kRate = kEngineRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Truncates toward zero: at 48000 Hz, 0.5 s is frame 24000.
std::size_t frame_at(double seconds) { return static_cast<std::size_t>(seconds * kRate); }
// Equal temperament with MIDI 69 at 440 Hz, so MIDI 60 is about 261.6 Hz.
double hz_of(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A tone with `harmonics` partials falling as 1/h^tilt, an attack and an exponential decay
// (decay_s <= 0: held), ending softly at `end_s`.
void add_note(std::vector<float>& out, double start_s, double end_s, int midi, double gain,
              int harmonics, double tilt, double decay_s) {
  // The end is clamped to the buffer, so notes running past the piece are cut; when from >= to
  // nothing is written.
  const std::size_t from = frame_at(start_s), to = std::min(out.size(), frame_at(end_s));
  const double hz = hz_of(midi);
  std::vector<double> weights;
  // Partials at or above 20 kHz are dropped, so high notes get fewer than `harmonics` partials.
  for (int h = 1; h <= harmonics && hz * h < 20000; ++h) weights.push_back(1.0 / std::pow(h, tilt));
  // Each partial turns by a fixed rotation per frame; cheaper than a sine per partial and frame.
  const std::complex<double> turn = std::polar(1.0, kTwoPi * hz / kRate);
  std::complex<double> phasor = 1.0;
  for (std::size_t i = from; i < to; ++i) {
    const double t = static_cast<double>(i - from) / kRate;
    const double left = static_cast<double>(to - i) / kRate;
    // A 10 ms linear attack and a 30 ms linear fade before the note's end, capped at 1.
    double env = std::min({1.0, t / 0.01, left / 0.03});
    if (decay_s > 0) env *= std::exp(-t / decay_s);
    double v = 0.0;
    // Partial h is phasor^h, so its imaginary part is sin(2π·h·hz·t), and every partial starts at
    // phase 0.
    std::complex<double> partial = phasor;
    for (double w : weights) {
      v += w * partial.imag();
      partial *= phasor;
    }
    // The phasor advances after use, so each note's first sample is zero.
    phasor *= turn;
    out[i] += static_cast<float>(gain * env * v);
  }
}

// The chord's notes as MIDI numbers from `base` up, in the voicing's spacing.
std::vector<int> chord_notes(const BandChord& c, Voicing voicing) {
  // A minor third is 3 semitones above the root, a major third 4.
  const int third = c.minor ? 3 : 4;
  std::vector<int> intervals;
  switch (voicing) {
    case Voicing::piano:
      intervals = {0, third, 7};
      break;  // close, from C4 up
    case Voicing::guitar:
      intervals = {0, 7, 12, 12 + third, 19};
      break;  // open, from E2 up
    case Voicing::synth:
      intervals = {third, 7, 12};
      break;  // first inversion
  }
  // The minor seventh is 10 semitones up, an octave higher for guitar to fit its open spread.
  if (c.seventh) intervals.push_back(10 + (voicing == Voicing::guitar ? 12 : 0));
  const int base = voicing == Voicing::guitar ? 40 : 60;
  // Moves the pitch class into the octave starting at base; the double modulo keeps it
  // non-negative, e.g. guitar base 40, root 0: (0-40)%12 = -4 → 8 → MIDI 48.
  const int root = base + ((c.root - base) % 12 + 12) % 12;
  std::vector<int> notes;
  for (int i : intervals) notes.push_back(root + i);
  return notes;
}

void add_chords(std::vector<float>& out, const BandChord& chord, Voicing voicing, double bar_s,
                double beat) {
  const auto notes = chord_notes(chord, voicing);
  switch (voicing) {
    case Voicing::piano:  // struck on every half bar, decaying
      for (int half = 0; half < 2; ++half)
        for (int n : notes)
          add_note(out, bar_s + half * 2 * beat, bar_s + (half + 1) * 2 * beat, n, 0.05, 6, 1.5,
                   0.8);
      break;
    case Voicing::guitar:  // strummed in eighths, bright
      for (int eighth = 0; eighth < 8; ++eighth)
        for (std::size_t k = 0; k < notes.size(); ++k)
          add_note(out, bar_s + eighth * beat / 2 + 0.006 * static_cast<double>(k),
                   bar_s + (eighth + 1) * beat / 2, notes[k], 0.03, 10, 1.0, 0.25);
      break;
    case Voicing::synth:  // a held pad with an arpeggio over it
      for (int n : notes) add_note(out, bar_s, bar_s + 4 * beat, n, 0.03, 8, 1.0, 0.0);
      for (int sixteenth = 0; sixteenth < 16; ++sixteenth)
        add_note(out, bar_s + sixteenth * beat / 4, bar_s + (sixteenth + 1) * beat / 4,
                 notes[static_cast<std::size_t>(sixteenth) % notes.size()] + 12, 0.04, 4, 1.2, 0.1);
      break;
  }
}

void add_bass(std::vector<float>& out, const BandChord& chord, double bar_s, double beat) {
  // Bass roots lie from MIDI 36 up.
  const int root = 36 + chord.root % 12;
  // Root on one and three, the fifth on the "and" of four.
  add_note(out, bar_s, bar_s + 1.9 * beat, root, 0.14, 5, 1.3, 1.2);
  add_note(out, bar_s + 2 * beat, bar_s + 3.4 * beat, root, 0.14, 5, 1.3, 1.2);
  add_note(out, bar_s + 3.5 * beat, bar_s + 4 * beat, root + 7, 0.12, 5, 1.3, 1.2);
}

void add_drums(std::vector<float>& out, double bar_s, double beat, std::mt19937& random) {
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  // hit adds length_s of samples starting at `at` and stops at the buffer end; the sample function
  // gets time since the hit.
  auto hit = [&](double at, double length_s, auto sample) {
    const std::size_t from = frame_at(at);
    for (std::size_t i = 0; i < frame_at(length_s) && from + i < out.size(); ++i)
      out[from + i] += sample(static_cast<double>(i) / kRate);
  };
  for (int b = 0; b < 4; ++b) {
    const double at = bar_s + b * beat;
    if (b % 2 == 0)  // kick: a falling sine
      hit(at, 0.25, [](double t) {
        return static_cast<float>(
            0.5 * std::exp(-t / 0.08) *
            std::sin(kTwoPi * (45.0 * t + 60.0 * 0.03 * (1 - std::exp(-t / 0.03)))));
      });
    else  // snare: noise and a body
      hit(at, 0.2, [&](double t) {
        return static_cast<float>(std::exp(-t / 0.05) *
                                  (0.25 * noise(random) + 0.15 * std::sin(kTwoPi * 185.0 * t)));
      });
    for (int half = 0; half < 2; ++half) {  // hi-hat: differenced noise, short
      // `last` restarts per hit; subtracting the previous noise value tilts the noise toward high
      // frequencies.
      float last = 0.0f;
      hit(at + half * beat / 2, 0.05, [&](double t) {
        const float n = noise(random), v = n - last;
        last = n;
        return static_cast<float>(0.06 * std::exp(-t / 0.012)) * v;
      });
    }
  }
}

}  // namespace

std::vector<float> band_piece(std::span<const BandChord> bars, Voicing voicing, double bpm,
                              double seconds) {
  std::vector<float> out(frame_at(seconds));
  const double beat = 60.0 / bpm;
  // Fixed seed, so the noise in drums is the same on every run.
  std::mt19937 random(5);
  // A bar is started while its start lies before `seconds`; at 120 BPM (2 s bars) and 13 s, bars
  // 0..6 run, the last one cut at the buffer end.
  for (std::size_t bar = 0; static_cast<double>(bar) * 4 * beat < seconds; ++bar) {
    const double bar_s = static_cast<double>(bar) * 4 * beat;
    // The chord list repeats cyclically over the bars.
    const BandChord& chord = bars[bar % bars.size()];
    add_chords(out, chord, voicing, bar_s, beat);
    add_bass(out, chord, bar_s, beat);
    add_drums(out, bar_s, beat, random);
  }
  return out;
}

}  // namespace lyrafold::worker::testing
