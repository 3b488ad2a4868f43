// clean_audio_directory of take_store.h: stale cache files, and what an interrupted save or
// delete of a take left behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/store_files.h"
#include "audio/take_files.h"
#include "audio/take_json.h"
#include "audio/take_store.h"
#include "audio_codec/take_wav.h"
#include "support/uuid.h"

namespace lyrafold {
namespace {

constexpr std::int64_t kCacheLifetimeSeconds = 86'400;
// Younger take files may belong to a save or delete of another process that is still going on.
constexpr std::int64_t kLeftoverAgeSeconds = 3'600;

enum class Kind { audio_temp, metadata_temp, metadata, audio, count };

// What a file name is in the take store: a take file (its id part parses as a UUID) or not.
struct TakeFileName {
  Kind kind;
  std::string stem;
};

std::optional<TakeFileName> take_file_name(std::string_view name) {
  const std::string temp(kTempSuffix);
  const std::array<std::pair<std::string, Kind>, 4> suffixes = {
      {{".wav" + temp, Kind::audio_temp},
       {".json" + temp, Kind::metadata_temp},
       {".wav", Kind::audio},
       {".json", Kind::metadata}}};
  for (const auto& [suffix, kind] : suffixes) {
    if (!name.ends_with(suffix)) continue;
    const auto stem = name.substr(0, name.size() - suffix.size());
    if (!parse_uuid(stem)) return std::nullopt;
    return TakeFileName{kind, std::string(stem)};
  }
  return std::nullopt;
}

// Whole seconds since the last modification; nothing when that lies in the future.
std::optional<std::int64_t> age_seconds(const struct stat& info) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto modified =
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  if (modified > now) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(now - modified).count();
}

// The audio directory through its open descriptor: no path walk per file.
class Folder {
 public:
  explicit Folder(int fd) : fd_(fd) {}

  std::optional<struct stat> status(const std::string& name) const {
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return info;
  }
  bool exists(const std::string& name) const { return status(name).has_value(); }
  std::optional<Take> take(const std::string& name) const {
    const auto text = read_file_at(fd_, name.c_str(), kMetadataLimit);
    if (!text) return std::nullopt;
    return parse_take_json(*text);
  }
  // Failures are ignored: what cannot go now is tried again at the next start.
  void remove(const std::string& name) const { (void)::unlinkat(fd_, name.c_str(), 0); }
  bool rename(const std::string& from, const std::string& to) const {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
  }

 private:
  int fd_;
};

// The audio file holds exactly the take's samples behind the header.
bool audio_complete(const Folder& folder, const std::string& audio, const Take& take) {
  const auto info = folder.status(audio);
  if (!info || !S_ISREG(info->st_mode) || info->st_size < kTakeWavHeaderBytes) return false;
  const auto data = static_cast<std::uint64_t>(info->st_size) - kTakeWavHeaderBytes;
  return data % 3 == 0 && data / 3 == take.duration_samples;
}

// A save that stopped before the metadata got its name: when the metadata is whole and the audio
// beside it complete, the take was complete and gets its name; else the file goes.
void finish_or_remove_metadata(const Folder& folder, const std::string& stem) {
  const auto temp = stem + ".json" + std::string(kTempSuffix);
  const auto metadata = stem + ".json";
  const auto take = folder.take(temp);
  const bool complete = take && take->id == stem && !folder.exists(metadata) &&
                        audio_complete(folder, stem + ".wav", *take);
  if (!complete || !folder.rename(temp, metadata)) folder.remove(temp);
}

}  // namespace

Status clean_audio_directory(const Folders& folders) {
  const auto directory = audio_directory(folders);
  if (!directory) return fail(directory.error());
  const auto listing = list_directory(*directory);
  if (!listing) return fail(listing.error());
  const Folder folder(listing->directory.get());

  std::array<std::vector<std::string>, static_cast<std::size_t>(Kind::count)> leftovers;
  for (const auto& name : listing->names) {
    const auto info = folder.status(name);
    if (!info || S_ISDIR(info->st_mode)) continue;
    const auto age = age_seconds(*info);
    if (!age) continue;
    if (name.starts_with("cache-")) {
      if (*age > kCacheLifetimeSeconds) folder.remove(name);
      continue;
    }
    const auto take_file = take_file_name(name);
    if (take_file && *age > kLeftoverAgeSeconds)
      leftovers[static_cast<std::size_t>(take_file->kind)].push_back(take_file->stem);
  }

  // In this order: a temporary metadata file may still complete its take, and metadata is judged
  // before the audio that depends on it.
  const auto of = [&](Kind kind) -> const auto& {
    return leftovers[static_cast<std::size_t>(kind)];
  };
  for (const auto& stem : of(Kind::audio_temp))
    folder.remove(stem + ".wav" + std::string(kTempSuffix));
  for (const auto& stem : of(Kind::metadata_temp)) finish_or_remove_metadata(folder, stem);
  if (!of(Kind::metadata_temp).empty()) (void)sync_path(*directory);
  for (const auto& stem : of(Kind::metadata))
    if (!folder.take(stem + ".json") || !folder.exists(stem + ".wav"))
      folder.remove(stem + ".json");
  for (const auto& stem : of(Kind::audio))
    if (!folder.take(stem + ".json")) folder.remove(stem + ".wav");
  return {};
}

}  // namespace lyrafold
