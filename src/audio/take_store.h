#pragma once
// Takes on the local disk: "<id>.wav" and "<id>.json" in the audio directory, listed, read and
// deleted through the metadata file, with the owner check; the quota figure; start-up clean-up.

#include <cstdint>
#include <filesystem>
#include <functional>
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

// A take about to be saved with its audio.
struct TakeAudio {
  Take take;
  std::span<const float> samples;
};

// The points between the steps of saving, where a test may look at the directory or make the
// next step fail.
enum class SaveStep { written, flushed, audio_named, metadata_named };
using SaveProbe = std::function<Status(SaveStep)>;

// Saves takes without ever showing a partial file under a take's name: every file is written
// under its name plus ".tmp", all are flushed to the disk together, then the audio files get
// their names, then (the directory flushed in between) the metadata files. A metadata file under
// its name therefore always means a complete pair, even after a crash or a power loss.
// When writing take k fails, the takes before it are still saved and nothing of take k or later
// remains; when flushing or naming fails, nothing of any of them remains.
Status save_takes(const Folders& folders, std::span<const TakeAudio> takes,
                  const SaveProbe& probe = {});
// The same, with `before_metadata` run beside the writing and flushing of the audio files and
// finished before any metadata is written: what the metadata still needs (a take's score) is made
// in the time the disk takes.
Status save_takes(const Folders& folders, std::span<const TakeAudio> takes,
                  const std::function<void()>& before_metadata, const SaveProbe& probe = {});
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

// Start-up: removes cache files older than a day, and what an interrupted save or delete left
// once it is older than an hour (younger files may still be written by another process): audio
// without readable metadata, metadata that is damaged or lost its audio, temporary files. A
// temporary metadata file beside its complete audio is given its name instead: that take was
// complete and only the last step was missing.
Status clean_audio_directory(const Folders& folders);

}  // namespace lyrafold
