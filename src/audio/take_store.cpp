/*
 * Reads, lists and deletes stored takes through their metadata files in the audio directory, and
 * sums the directory's size. Every id goes through take_paths, which parses it and builds both
 * file names from its canonical form. load_take reads and parses the metadata and checks the
 * owner. read_take and delete_take call load_take first, so they share that check and its error
 * texts. list_takes reads each ".json" entry through the open directory handle and keeps those of
 * the given user and session.
 */
#include "audio/take_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "audio/store_files.h"
#include "audio/take_files.h"
#include "audio/take_json.h"
#include "audio_codec/take_wav.h"
#include "support/uuid.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

// A take is cut from one run, and a run records at most 380 s: no take file is larger than this.
constexpr std::size_t kLongestTakeSamples = std::size_t{380} * 48'000;
// Header plus three bytes for each sample of the longest take: 380 × 48000 = 18,240,000 samples,
// so 54,720,000 bytes beyond the header; read_take refuses anything larger.
constexpr std::size_t kTakeFileLimit = kTakeWavHeaderBytes + 3 * kLongestTakeSamples;

// File names come from the canonical form of the parsed id, never from the text as given, so
// a braced or "urn:uuid:" id cannot name another file.
Result<TakeFilePaths> take_paths(const Folders& folders, std::string_view id) {
  const auto canonical = canonical_uuid(id);
  // An id that does not parse fails with kBadAudioId before any path is formed.
  if (!canonical) return fail(kBadAudioId);
  auto directory = audio_directory(folders);
  if (!directory) return std::move(directory).take_error();
  return take_file_paths(*directory, *canonical);
}

Status remove_if_present(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  // A file that is already gone counts as removed, so deleting a take whose audio is missing still
  // succeeds.
  if (ec && ec != std::errc::no_such_file_or_directory) return fail(ec.message());
  return {};
}

struct Entry {
  fs::path path;
  struct stat info;
};

// Every entry of the directory that can be looked at (symbolic links not followed).
Result<std::vector<Entry>> list_entries(const fs::path& directory) {
  auto listing = list_directory(directory);
  if (!listing) return std::move(listing).take_error();
  std::vector<Entry> entries;
  for (const auto& name : listing->names) {
    Entry entry{directory / name, {}};
    // An entry whose fstatat fails is left out rather than failing the whole listing; with
    // AT_SYMLINK_NOFOLLOW, a link's own size is counted, not its target's.
    if (::fstatat(listing->directory.get(), name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) == 0)
      entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Result<LoadedTake> load_take(const Folders& folders, std::string_view id,
                             std::string_view user_id) {
  auto paths = take_paths(folders, id);
  if (!paths) return std::move(paths).take_error();
  const auto text = read_file(paths->metadata, kMetadataLimit);
  if (!text) {
    std::error_code ec;
    // A file that exists but is too large to be metadata is damaged, not missing.
    if (fs::is_regular_file(paths->metadata, ec) &&
        fs::file_size(paths->metadata, ec) > kMetadataLimit)
      return fail(kTakeDamaged);
    // Any other read failure, including a file that is not there, is reported as not found.
    return fail(kTakeNotFound);
  }
  auto take = parse_take_json(*text);
  if (!take) return fail(kTakeDamaged);
  // The owner check comes after parsing, so a damaged file is reported as damaged whoever asks.
  if (take->user_id != user_id) return fail(kTakeOfOtherUser);
  return LoadedTake{std::move(*take), paths->audio};
}

Result<std::vector<Take>> list_takes(const Folders& folders, std::string_view user_id,
                                     std::string_view session_id) {
  if (!parse_uuid(user_id) || !parse_uuid(session_id)) return fail(kBadAudioId);
  const auto directory = audio_directory(folders);
  if (!directory) return fail(directory.error());
  const auto listing = list_directory(*directory);
  if (!listing) return fail(listing.error());
  std::vector<Take> takes;
  for (const auto& name : listing->names) {
    // A name that is only ".json" carries no id and is skipped.
    if (!name.ends_with(".json") || name.size() == 5) continue;  // exact: ".JSON" is no take
    const auto text = read_file_at(listing->directory.get(), name.c_str(), kMetadataLimit);
    // Unreadable or damaged metadata is skipped, so one bad file does not fail the whole listing.
    if (!text) continue;
    auto take = parse_take_json(*text);
    if (take && take->user_id == user_id && take->session_id == session_id)
      takes.push_back(std::move(*take));
  }
  // Equal creation times fall back to the id, so the order does not change between calls.
  std::sort(takes.begin(), takes.end(), [](const Take& a, const Take& b) {
    if (a.created_at_ms != b.created_at_ms) return a.created_at_ms < b.created_at_ms;
    return a.id < b.id;
  });
  return takes;
}

Result<std::vector<std::uint8_t>> read_take(const Folders& folders, std::string_view id,
                                            std::string_view user_id) {
  const auto loaded = load_take(folders, id, user_id);
  if (!loaded) return fail(loaded.error());
  const auto bytes = read_file(loaded->audio_path, kTakeFileLimit);
  if (!bytes) return fail(kTakeUnreadable);
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

Status delete_take(const Folders& folders, std::string_view id, std::string_view user_id) {
  const auto loaded = load_take(folders, id, user_id);
  if (!loaded) return fail(loaded.error());
  if (auto removed = remove_if_present(loaded->audio_path); !removed) return removed;
  // The audio goes first; if removing it fails, the metadata stays, so the take is still listed
  // and the delete can be repeated. The metadata path is the audio path with its extension
  // swapped.
  auto metadata = loaded->audio_path;
  metadata.replace_extension(".json");
  return remove_if_present(metadata);
}

Result<std::uint64_t> audio_directory_size(const Folders& folders) {
  const auto directory = audio_directory(folders);
  if (!directory) return fail(directory.error());
  const auto entries = list_entries(*directory);
  if (!entries) return fail(entries.error());
  std::uint64_t total = 0;
  // Every entry counts, including temporary files and subdirectories.
  for (const auto& entry : *entries) total += static_cast<std::uint64_t>(entry.info.st_size);
  return total;
}

}  // namespace lyrafold
