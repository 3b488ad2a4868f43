#pragma once
// Takes on the local disk: "<id>.wav" and "<id>.json" in the audio directory, listed, read and
// deleted through the metadata file, with the owner check; the quota figure; start-up clean-up.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "audio/records.h"
#include "support/folders.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr const char* kBadAudioId = "Ungültige Audio-ID.";
inline constexpr const char* kTakeNotFound = "Take nicht gefunden.";
inline constexpr const char* kTakeDamaged = "Take-Metadaten beschädigt.";
inline constexpr const char* kTakeOfOtherUser = "Dieser Take gehört einem anderen Konto.";
inline constexpr const char* kTakeUnreadable = "Take kann nicht gelesen werden.";

struct LoadedTake {
  Take take;
  std::filesystem::path audio_path;  // not checked for existence
};

// Audio first, metadata second, each synced before the next step, so the metadata file never
// points at incomplete audio even after a power loss.
Status save_take(const Folders& folders, const Take& take, std::span<const float> samples);

Result<LoadedTake> load_take(const Folders& folders, std::string_view id, std::string_view user_id);

// Command audio_takes: the user's takes of the session, oldest first (ties by id).
Result<std::vector<Take>> list_takes(const Folders& folders, std::string_view user_id,
                                     std::string_view session_id);

// Command audio_read_take: the WAV file's bytes.
Result<std::vector<std::uint8_t>> read_take(const Folders& folders, std::string_view id,
                                            std::string_view user_id);

// Command audio_delete_take.
Status delete_take(const Folders& folders, std::string_view id, std::string_view user_id);

// Sum of the sizes of the entries directly in the audio directory.
Result<std::uint64_t> audio_directory_size(const Folders& folders);

// Start-up: removes cache files older than a day and take audio without metadata older than an
// hour.
Status clean_audio_directory(const Folders& folders);

}  // namespace lyrafold
