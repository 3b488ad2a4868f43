#include "worker/song_audio.h"

#include <string>

#include "audio_codec/decode.h"

namespace lyrafold::worker {

std::int64_t duration_ms_of(std::size_t frames) {
  return static_cast<std::int64_t>((frames + 24) / 48);
}

Result<SongAudio> load_song_audio(const std::filesystem::path& original) {
  auto decoded = decode_audio_file(original);
  if (!decoded) {
    // The decoder stops at its own 370-second bound; anything past six minutes is one case.
    if (decoded.error() == "Audio überschreitet sechs Minuten plus Vorlauf.")
      return fail(std::string(kTooLongText));
    return fail(std::string(kUnreadableText));
  }
  SongAudio song{std::move(*decoded), 0};
  song.duration_ms = duration_ms_of(song.channels[0].size());
  if (song.duration_ms > kMaxSongMs) return fail(std::string(kTooLongText));
  if (song.duration_ms < 1) return fail(std::string(kUnreadableText));
  return song;
}

}  // namespace lyrafold::worker
