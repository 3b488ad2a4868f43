/*
 * Builds synthetic test audio as float buffers at the engine rate, along with a distortion measure
 * and a WAV writer. add_tone is the shared primitive: it sums a soft-edged harmonic tone into an
 * existing buffer, so repeated calls layer into chords, pads and parts. sung_voice renders a note
 * list as a vibrato voice, and wide_instrumental builds two channels that share nothing but a
 * phase-shifted pad. centred_mix then adds the voice equally to both channels. The random
 * generators use fixed seeds, so every call with the same arguments yields the same samples.
 */
#include "test_material.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>

namespace lyrafold::worker::testing {

namespace {

constexpr double kRate = kEngineRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Truncates toward zero; at 48 kHz, 1.55 s gives 74,400 frames.
std::size_t frames_of(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

// A harmonic tone with soft edges added into `out` from `start_s` to `end_s`.
void add_tone(std::vector<float>& out, double start_s, double end_s, double hz, double gain,
              int harmonics, double phase = 0.0) {
  // Only the end is clipped to the buffer; a start past the end leaves from >= to, so nothing is
  // written.
  const std::size_t from = frames_of(start_s), to = std::min(out.size(), frames_of(end_s));
  for (std::size_t i = from; i < to; ++i) {
    const double t = static_cast<double>(i - from) / kRate;
    const double left = static_cast<double>(to - i) / kRate;
    // Linear 20 ms fade-in and 30 ms fade-out, flat between; 10 ms into a tone the envelope is
    // 0.5.
    const double env = std::min({1.0, t / 0.02, left / 0.03});
    double v = 0.0;
    // Harmonic h has amplitude 1/h, and every harmonic gets the same added phase offset.
    for (int h = 1; h <= harmonics; ++h) v += std::sin(kTwoPi * hz * h * t + phase) / h;
    out[i] += static_cast<float>(gain * env * v);
  }
}

}  // namespace

// Equal temperament around A4: 69 gives 440 Hz and 60 gives about 261.63 Hz.
double midi_hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

std::vector<Note> test_melody() {
  // Notes within a phrase are 50 ms apart, and phrases are over a second apart, so the default
  // bridge of 400 ms joins each phrase into one line and splits the phrases from each other.
  return {{1.00, 1.55, 60},   {1.60, 2.15, 62},   {2.20, 2.75, 64},  {2.80, 3.90, 67},  // line 1
          {5.00, 5.70, 69},   {5.75, 6.40, 67},   {6.45, 7.20, 65},  {7.25, 8.50, 64},  // line 2
          {10.00, 10.60, 57}, {10.65, 11.30, 59}, {11.35, 12.40, 60}};                  // line 3
}

// Each span runs from its phrase's first note start to its last note end in ms, for example 1.00 s
// to 3.90 s gives {1000, 3900}.
std::vector<LineSpan> test_melody_lines() { return {{1000, 3900}, {5000, 8500}, {10000, 12400}}; }

std::vector<float> sung_voice(const std::vector<Note>& notes, double seconds) {
  std::vector<float> out(frames_of(seconds));
  for (const Note& n : notes) {
    const std::size_t from = frames_of(n.start_s), to = std::min(out.size(), frames_of(n.end_s));
    double phase = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i - from) / kRate;
      const double left = static_cast<double>(to - i) / kRate;
      // The fades here are longer than add_tone's, 30 ms in and 40 ms out.
      const double env = std::min({1.0, t / 0.03, left / 0.04});
      // ±10 cents of vibrato at 5.5 Hz, as a singer holds a note.
      const double hz = midi_hz(n.midi + 0.1 * std::sin(kTwoPi * 5.5 * t));
      // The phase is accumulated sample by sample rather than computed as hz × t, so the vibrato's
      // changing frequency never makes the phase jump.
      phase += kTwoPi * hz / kRate;
      double v = 0.0;
      // Eight harmonics with amplitudes falling geometrically as 0.6^(h-1): 1, 0.6, 0.36 and so
      // on.
      for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) * std::pow(0.6, h - 1);
      out[i] += static_cast<float>(0.25 * env * v);
    }
  }
  return out;
}

ChannelData wide_instrumental(double seconds) {
  ChannelData out(2, std::vector<float>(frames_of(seconds)));
  // Guitar-like chords on the left, keys on the right, every half second.
  for (double t = 0.0; t + 0.5 <= seconds; t += 0.5) {
    // Cycles 0 to 3 every two seconds; at t = 1.5 the step is 3, giving roots MIDI 54 and 61.
    const int step = static_cast<int>(t * 2) % 4;
    add_tone(out[0], t, t + 0.45, midi_hz(48 + 2 * step), 0.10, 6);
    add_tone(out[0], t, t + 0.45, midi_hz(55 + 2 * step), 0.07, 6);
    // The right-hand notes fall from 72 to 69 and start a quarter second into each half second, so
    // they never coincide with the left-hand chords.
    add_tone(out[1], t + 0.25, t + 0.5, midi_hz(72 - step), 0.08, 4);
  }
  // A wide pad: the same notes in both channels but a quarter period apart.
  add_tone(out[0], 0.0, seconds, midi_hz(52), 0.05, 3, 0.0);
  add_tone(out[1], 0.0, seconds, midi_hz(52), 0.05, 3, std::numbers::pi / 2);
  // Uncorrelated room noise.
  std::mt19937 random(7);
  // Both channels draw in turn from the one generator, so their noise differs but is the same on
  // every run.
  std::normal_distribution<float> noise(0.0f, 0.01f);
  for (auto& channel : out)
    for (float& s : channel) s += noise(random);
  return out;
}

ChannelData centred_mix(const std::vector<float>& voice, const ChannelData& instrumental) {
  // The voice is indexed by each channel's sample positions, so it must be at least as long as
  // every instrumental channel.
  ChannelData mix = instrumental;
  for (auto& channel : mix)
    for (std::size_t i = 0; i < channel.size(); ++i) channel[i] += voice[i];
  return mix;
}

std::vector<float> tonal_piece(double bpm, int tonic, bool minor, double seconds) {
  std::vector<float> out(frames_of(seconds));
  const double beat = 60.0 / bpm;
  const int third = minor ? 3 : 4;
  // Chord roots and qualities in semitones above the tonic: I IV V I (i iv V i in minor).
  const int roots[4] = {0, 5, 7, 0};
  // The chord on the fifth degree always takes the major third (4) in both modes.
  const int thirds[4] = {third, third, 4, third};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  // At 120 bpm a beat is 0.5 s; beats continue while their start lies before `seconds`.
  for (int b = 0; b * beat < seconds; ++b) {
    const double t = b * beat;
    // A new chord every four beats, cycling through the four progression entries.
    const int chord = (b / 4) % 4;
    if (b % 4 == 0) {
      const double bar_end = std::min(seconds, t + 4 * beat);
      const int root = 48 + tonic + roots[chord];
      // The chord is voiced an octave above 48 + tonic + root as root, third, fifth and octave;
      // the bass sits two octaves below that voicing.
      for (int interval : {0, thirds[chord], 7, 12})
        add_tone(out, t, bar_end, midi_hz(root + 12 + interval), 0.05, 4);
      add_tone(out, t, bar_end, midi_hz(36 + tonic + roots[chord]), 0.08, 3);
    }
    // The click: a short decaying noise burst.
    const std::size_t from = frames_of(t);
    // The click lasts 40 ms (1,920 frames at 48 kHz) and decays by 1/e every 300 samples, clipped
    // at the buffer end.
    for (std::size_t i = 0; i < frames_of(0.04) && from + i < out.size(); ++i)
      out[from + i] += 0.5f * noise(random) * std::exp(-static_cast<float>(i) / 300.0f);
  }
  return out;
}

// Computes 10·log10(Σ truth² / Σ (truth − estimate)²); `estimate` must be at least as long as
// `truth`. The error is floored at 1e-30, so identical signals give a large finite value rather
// than infinity.
double sdr_db(std::span<const float> truth, std::span<const float> estimate) {
  double signal = 0.0, error = 0.0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    signal += double{truth[i]} * truth[i];
    const double e = double{truth[i]} - estimate[i];
    error += e * e;
  }
  return 10.0 * std::log10(signal / std::max(error, 1e-30));
}

void write_pcm16_wav(const std::filesystem::path& path, std::uint32_t rate,
                     const ChannelData& channels) {
  // Channel count comes from the outer vector and frame count from the first channel, so
  // `channels` must be non-empty and every channel at least that long.
  const auto count = static_cast<std::uint16_t>(channels.size());
  const auto frames = static_cast<std::uint32_t>(channels[0].size());
  // Payload bytes at two per sample: 48,000 stereo frames give 192,000.
  const std::uint32_t data = frames * count * 2;
  std::ofstream out(path, std::ios::binary);
  auto put = [&](auto v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); };
  out.write("RIFF", 4);
  // The RIFF size counts everything after this field: 4 bytes of "WAVE", the 24-byte fmt chunk,
  // the 8-byte data header and the payload.
  put(std::uint32_t{36 + data});
  out.write("WAVEfmt ", 8);
  put(std::uint32_t{16});
  // fmt chunk of 16 bytes, format 1 (integer PCM).
  put(std::uint16_t{1});
  put(count);
  put(rate);
  // Byte rate, block align (bytes per frame) and bits per sample follow in that order.
  put(std::uint32_t{rate * count * 2u});
  put(static_cast<std::uint16_t>(count * 2));
  put(std::uint16_t{16});
  out.write("data", 4);
  put(data);
  // Samples are interleaved frame by frame, clamped to ±1, scaled by 32767 and rounded to the
  // nearest integer.
  for (std::uint32_t i = 0; i < frames; ++i)
    for (const auto& c : channels)
      put(static_cast<std::int16_t>(std::lround(std::clamp(c[i], -1.0f, 1.0f) * 32767.0f)));
}

}  // namespace lyrafold::worker::testing
