#pragma once
// The uploaded original as 48 kHz channels, with the product's six-minute limit.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold::worker {

inline constexpr std::int64_t kMaxSongMs = 360'000;

inline constexpr std::string_view kTooLongText =
    "Der Song ist länger als sechs Minuten. Bitte eine kürzere Fassung hochladen.";
inline constexpr std::string_view kUnreadableText =
    "Die hochgeladene Datei lässt sich nicht als Audio lesen. Bitte eine intakte MP3-, FLAC-, "
    "M4A- oder WAV-Datei hochladen.";

struct SongAudio {
  ChannelData channels;  // one or two, 48 kHz
  std::int64_t duration_ms = 0;
};

// Milliseconds of `frames` at 48 kHz, rounded half away from zero.
std::int64_t duration_ms_of(std::size_t frames);

Result<SongAudio> load_song_audio(const std::filesystem::path& original);

}  // namespace lyrafold::worker
