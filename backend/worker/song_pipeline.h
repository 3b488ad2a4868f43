#pragma once
// From the uploaded original to everything a ready song needs, over local files only: stems as
// WAV files, the waveform document and the first chart.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/json.h"
#include "support/result.h"
#include "worker/job_stages.h"
#include "worker/stem_separator.h"

namespace lyrafold::worker {

struct SongFacts {
  std::string title;
  std::string artist;
};

struct ProcessedSong {
  std::int64_t duration_ms = 0;
  std::filesystem::path instrumental;           // out_dir/instrumental.wav
  std::optional<std::filesystem::path> vocals;  // out_dir/vocals.wav, none for mono songs
  std::string waveform;                         // waveform.json text
  Json chart;
};

// Called with 0 when a step starts, with fractions while it runs and with 1 when it ends; an
// answer of false at a step's start or end stops the processing with kStoppedText.
using StageProgress = std::function<bool(Stage, double)>;

inline constexpr std::string_view kStoppedText = "Die Verarbeitung wurde angehalten.";

Result<ProcessedSong> process_song(const std::filesystem::path& original, const SongFacts& facts,
                                   const std::filesystem::path& out_dir,
                                   const StemSeparator& separator, const StageProgress& progress);

}  // namespace lyrafold::worker
