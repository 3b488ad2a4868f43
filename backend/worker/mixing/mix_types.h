#pragma once
// What a mix is made of, how it is to sound, and what comes out.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lyrafold::mixing {

enum class Preset { clean, warm, party };

// The job's settings as the host chose them.
struct MixParams {
  Preset preset = Preset::clean;
  bool pitch_correction = false;
  double strength = 0.4;  // 0 = no correction, 1 = full correction to the reference
  bool guide = false;     // the original voice, quietly under the takes
  // Off only for diagnostics and tests: takes are placed as recorded, without the voice chain,
  // levelling or colour (the master loudness stage still runs).
  bool voice_processing = true;
  // Threads that process takes side by side; 0 = one per core. The result is the same for any
  // count: the benchmark compares one thread with all.
  std::size_t threads = 0;
};

// One selected take, already downloaded. `start_sample` is the song position of its first sample
// at 48 kHz and may be negative (the part before song time 0 is cut).
struct MixTake {
  std::string id;
  std::filesystem::path path;
  std::int64_t start_sample = 0;
  std::string line_id;
  std::string part;       // "P1" … "P8": takes of one part never sound at the same time
  std::string singer;     // display name for messages; the part when empty
  std::string line_text;  // for messages; may be empty
};

// The chart's reference pitch: one fundamental per hop, 0 where nobody sings.
struct ReferencePitch {
  double hop_ms = 10.0;
  std::vector<float> f0_hz;
};

struct MixInputs {
  std::filesystem::path instrumental = {};
  // The vocal stem for the guide; none when the song has no separated voice (a mono upload),
  // and the mix then leaves the guide out.
  std::optional<std::filesystem::path> vocals = {};
  std::vector<MixTake> takes = {};
  ReferencePitch reference = {};
  std::string title = {};
  std::string artist = {};
  std::filesystem::path output_dir = {};  // receives mix.wav and mix.mp3 (replaced)
};

struct MixOutput {
  std::filesystem::path wav_path;
  std::filesystem::path mp3_path;
  std::int64_t samples = 0;      // per channel, 48 kHz
  std::int64_t duration_ms = 0;  // samples / 48, rounded down
  double integrated_lufs = 0;
  double true_peak_dbtp = 0;
  std::uintmax_t wav_bytes = 0;
  std::uintmax_t mp3_bytes = 0;
};

enum class MixStage { instrumental, voices, colour, loudness, files };

// `fraction` runs 0…1 within the stage; `percent` 0…100 over the whole mix.
struct MixProgress {
  MixStage stage;
  double fraction;
  int percent;
};

using ProgressFn = std::function<void(const MixProgress&)>;

}  // namespace lyrafold::mixing
