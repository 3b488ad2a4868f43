/*
 * Wraps POSIX calls for the take store and the caches: creating, writing, flushing and renaming
 * files, bounded reads of regular files, directory listing, and paths as displayable UTF-8.
 * Write-side failures carry the system's text for errno, while reads give nothing instead.
 * list_directory keeps the directory open so that read_file_at can read each listed name relative
 * to it.
 */
#include "audio/store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lyrafold {

Result<FileHandle> create_exclusive(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return fail(system_text(errno));
  return FileHandle(fd);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // An interrupted write is retried, and a short write loops on with the remaining bytes.
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  FileHandle file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!file.valid()) return fail(system_text(errno));
  if (auto written = write_all(file.get(), bytes); !written) return written;
  // The result of close is returned, so an error it reports is not lost.
  return file.close();
}

Status sync_path(const std::filesystem::path& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return fail(system_text(errno));
  if (::fsync(file.get()) != 0) return fail(system_text(errno));
  return file.close();
}

void start_writeback(const std::filesystem::path& path) {
#ifdef __linux__
  const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // Offset 0 with length 0 covers the whole file. SYNC_FILE_RANGE_WRITE starts writeback without
  // waiting, and its result is ignored because a later flush reports failures.
  if (file.valid()) (void)::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)path;
#endif
}

Status sync_files(const std::filesystem::path& directory,
                  std::span<const std::filesystem::path> files) {
#ifdef __linux__
  // One pass over the file system costs one journal commit instead of one per file.
  (void)files;
  // Any descriptor on the file system serves syncfs, so the directory's own is used and the file
  // list is not needed.
  FileHandle handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle.valid()) return fail(system_text(errno));
  if (::syncfs(handle.get()) != 0) return fail(system_text(errno));
  return handle.close();
#else
  (void)directory;
  // Without syncfs, each file is flushed in turn, stopping at the first failure.
  for (const auto& file : files)
    if (auto synced = sync_path(file); !synced) return synced;
  return {};
#endif
}

Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(system_text(errno));
  return {};
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  return read_file_at(AT_FDCWD, path.c_str(), limit);
}

Result<DirectoryEntries> list_directory(const std::filesystem::path& path) {
  DirectoryEntries entries;
  entries.directory = FileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!entries.directory.valid()) return fail(system_text(errno));
  // fdopendir takes over the descriptor it is given. Handing it a duplicate keeps
  // entries.directory open for the callers' *at() calls.
  const int reader_fd = ::fcntl(entries.directory.get(), F_DUPFD_CLOEXEC, 0);
  if (reader_fd < 0) return fail(system_text(errno));
  const std::unique_ptr<DIR, int (*)(DIR*)> reader(::fdopendir(reader_fd), &::closedir);
  if (!reader) {
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(reader_fd);
    return fail(system_text(error));
  }
  for (;;) {
    // readdir returns null both at the end and on error; clearing errno beforehand tells the two
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(reader.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(system_text(errno));
      return entries;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.names.emplace_back(name);
  }
}

std::optional<std::string> read_file_at(int directory, const char* name, std::size_t limit) {
  // A FIFO under a take's name must not stall the caller: only regular files are read.
  auto file = open_regular_file(directory, name);
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return std::nullopt;
  // The size is checked before allocating, so an oversized file is refused without being read.
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    // Reading goes past the stat size until read returns 0, growing the buffer by 4096 bytes
    // whenever it is full. It gives nothing once the total passes `limit`.
    if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file may have grown
    const ssize_t got = ::read(file->get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled > limit) return std::nullopt;
  }
  bytes.resize(filled);
  return bytes;
}

std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::string text;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT advances i past one code point, or past one ill-formed sequence, for which it sets c
    // negative. Valid sequences are copied byte for byte; each ill-formed one is replaced once.
    U8_NEXT(data, i, length, c);
    if (c < 0)
      text += "\xEF\xBF\xBD";
    else
      text.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return text;
}

}  // namespace lyrafold
