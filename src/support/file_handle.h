#pragma once
// An owned POSIX file descriptor, and opening a file for reading only when it is a regular file.

#include <string>
#include <utility>

#include "support/result.h"

namespace lyrafold {

// strerror text of an errno value ("No space left on device").
std::string system_text(int error_number);

// An open file descriptor, closed when it goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to a new owner (fdopen, say).
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports what close said (a late write error surfaces here).
  Status close();

 private:
  int fd_ = -1;
};

// Opens `name` (relative to the open directory `directory`, or AT_FDCWD) for reading. The open
// itself does not block, so a FIFO or device under the name cannot stall the caller; anything
// that is not a regular file is refused.
Result<FileHandle> open_regular_file(int directory, const char* name);

}  // namespace lyrafold
