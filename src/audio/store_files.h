#pragma once
// Small POSIX file helpers of the take store and the caches: writes, flushes and renames, bounded
// reads, exclusive creation, error texts as the operating system words them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_handle.h"
#include "support/result.h"

namespace lyrafold {

// Opens a new file for writing; fails when it exists already (no symlink followed).
Result<FileHandle> create_exclusive(const std::filesystem::path& path);

// Writes everything, retrying short writes and interruptions.
Status write_all(int fd, std::string_view bytes);

// Creates or replaces `path` with `bytes` (no symlink followed); not flushed to the disk.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// Flushes an already written file, or a directory's entries, to the disk.
Status sync_path(const std::filesystem::path& path);

// Starts writing a written file's contents to the disk and returns without waiting, so that a
// later flush finds less left to do. Only a hint: what fails shows in that flush.
void start_writeback(const std::filesystem::path& path);

// Flushes the written contents of `files`, all inside `directory`, to the disk together: one
// syncfs of the directory's file system where the system has it, else one fsync per file.
Status sync_files(const std::filesystem::path& directory,
                  std::span<const std::filesystem::path> files);

// rename(2): replaces `to` in one step.
Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// A path as text for the interface: bytes that are no UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The whole file, or nothing when it cannot be read or is larger than `limit` bytes.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit);
// The same for `name` inside an open directory: no path walk per file.
std::optional<std::string> read_file_at(int directory, const char* name, std::size_t limit);

struct DirectoryEntries {
  FileHandle directory;            // for the *at() calls on the names
  std::vector<std::string> names;  // without "." and ".."
};

// The names in a directory; on failure the operating system's text.
Result<DirectoryEntries> list_directory(const std::filesystem::path& path);

}  // namespace lyrafold
