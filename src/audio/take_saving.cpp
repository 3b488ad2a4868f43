// save_take and save_takes of take_store.h: temporary names, one flush, then the final names.

#include <filesystem>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

#include "audio/store_files.h"
#include "audio/take_files.h"
#include "audio/take_json.h"
#include "audio/take_store.h"
#include "audio_codec/take_wav.h"
#include "support/parallel_for.h"
#include "support/uuid.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void remove_all_files(const std::vector<TakeFilePaths>& takes) {
  for (const auto& paths : takes)
    for (const auto* path :
         {&paths.metadata, &paths.audio, &paths.metadata_temp, &paths.audio_temp})
      remove_quietly(*path);
}

Status probed(const SaveProbe& probe, SaveStep step) { return probe ? probe(step) : Status{}; }

// The audio under its temporary name; nothing remains when it fails. File names come from the
// canonical form of the id, so a braced or "urn:uuid:" id cannot name another file.
Result<TakeFilePaths> write_temporary_audio(const fs::path& directory, const TakeAudio& take) {
  const auto canonical = canonical_uuid(take.take.id);
  if (!canonical) return fail(kBadAudioId);
  auto paths = take_file_paths(directory, *canonical);
  if (auto written = write_take_wav(paths.audio_temp, take.samples); !written) {
    remove_quietly(paths.audio_temp);
    return std::move(written).take_error();
  }
  // The disk takes it while the other takes are still being written.
  start_writeback(paths.audio_temp);
  return paths;
}

// The metadata beside it; when that fails, neither file remains.
Status write_temporary_metadata(const TakeFilePaths& paths, const TakeAudio& take) {
  auto written = write_file(paths.metadata_temp, take_json_text(take.take));
  if (!written) {
    remove_quietly(paths.audio_temp);
    remove_quietly(paths.metadata_temp);
  }
  return written;
}

// Audio names first, then the metadata names, each group made durable before the next.
Status give_names(const fs::path& directory, const std::vector<TakeFilePaths>& takes,
                  const SaveProbe& probe) {
  std::vector<fs::path> written;
  for (const auto& paths : takes) {
    written.push_back(paths.audio_temp);
    written.push_back(paths.metadata_temp);
  }
  if (auto synced = sync_files(directory, written); !synced) return synced;
  if (auto step = probed(probe, SaveStep::flushed); !step) return step;
  for (const auto& paths : takes)
    if (auto renamed = rename_file(paths.audio_temp, paths.audio); !renamed) return renamed;
  if (auto synced = sync_path(directory); !synced) return synced;
  if (auto step = probed(probe, SaveStep::audio_named); !step) return step;
  for (const auto& paths : takes)
    if (auto renamed = rename_file(paths.metadata_temp, paths.metadata); !renamed) return renamed;
  if (auto synced = sync_path(directory); !synced) return synced;
  return probed(probe, SaveStep::metadata_named);
}

}  // namespace

Status save_takes(const Folders& folders, std::span<const TakeAudio> takes,
                  const SaveProbe& probe) {
  return save_takes(folders, takes, {}, probe);
}

Status save_takes(const Folders& folders, std::span<const TakeAudio> takes,
                  const std::function<void()>& before_metadata, const SaveProbe& probe) {
  const auto directory = audio_directory(folders);
  if (!directory) return fail(directory.error());
  std::future<void> finishing;
  if (before_metadata) finishing = std::async(std::launch::async, before_metadata);
  // The files are written side by side; as before, a failure keeps only the takes before it.
  std::vector<std::optional<Result<TakeFilePaths>>> results(takes.size());
  parallel_for(takes.size(), worker_threads(), [&](std::size_t i) {
    results[i].emplace(write_temporary_audio(*directory, takes[i]));
  });
  // While the metadata still waits for its figures, the audio goes to the disk in that time.
  Status audio_flushed;
  if (finishing.valid()) {
    std::vector<fs::path> audio;
    for (const auto& result : results)
      if (*result) audio.push_back((*result)->audio_temp);
    audio_flushed = sync_files(*directory, audio);
    finishing.get();
  }
  parallel_for(takes.size(), worker_threads(), [&](std::size_t i) {
    if (!*results[i]) return;
    if (auto written = write_temporary_metadata(**results[i], takes[i]); !written)
      results[i].emplace(fail(written.error()));
  });
  std::vector<TakeFilePaths> written;
  std::vector<TakeFilePaths> after_failure;
  Status writing;
  for (auto& result : results) {
    if (!*result) {
      if (writing) writing = fail(result->error());
    } else if (writing) {
      written.push_back(std::move(**result));
    } else {
      after_failure.push_back(std::move(**result));
    }
  }
  remove_all_files(after_failure);
  if (!audio_flushed) {
    remove_all_files(written);
    return audio_flushed;
  }
  if (auto step = probed(probe, SaveStep::written); !step) {
    remove_all_files(written);
    return step;
  }
  if (written.empty()) return writing;
  if (auto named = give_names(*directory, written, probe); !named) {
    remove_all_files(written);
    return named;
  }
  return writing;
}

Status save_take(const Folders& folders, const Take& take, std::span<const float> samples) {
  const TakeAudio one{take, samples};
  return save_takes(folders, std::span<const TakeAudio>(&one, 1));
}

}  // namespace lyrafold
