#pragma once
// Synthetic songs made at test time: a sung melody (harmonic tone with vibrato) in the centre
// over a wide stereo instrumental, and tonal pieces with a steady beat.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "audio_codec/channel_data.h"
#include "worker/vocal_lines.h"

namespace lyrafold::worker::testing {

struct Note {
  double start_s;
  double end_s;
  int midi;
};

double midi_hz(double midi);

// The test song's melody: three phrases (lines) of several notes with pauses between them.
std::vector<Note> test_melody();
std::vector<LineSpan> test_melody_lines();  // the phrases' true spans

std::vector<float> sung_voice(const std::vector<Note>& notes, double seconds);

// Instruments panned hard left and right, a wide pad (channels out of phase in part) and
// uncorrelated room noise; nothing in the centre.
ChannelData wide_instrumental(double seconds);

// voice + instrumental, the voice equally in both channels.
ChannelData centred_mix(const std::vector<float>& voice, const ChannelData& instrumental);

// A chord progression (I-IV-V-I, or i-iv-V-i in minor) with a bass and a click on every beat.
std::vector<float> tonal_piece(double bpm, int tonic, bool minor, double seconds);

// Signal-to-distortion ratio in dB of `estimate` against `truth`.
double sdr_db(std::span<const float> truth, std::span<const float> estimate);

// A 16-bit PCM WAV file at any rate, for inputs of a given length.
void write_pcm16_wav(const std::filesystem::path& path, std::uint32_t rate,
                     const ChannelData& channels);

}  // namespace lyrafold::worker::testing
