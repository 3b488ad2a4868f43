#include "support/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lyrafold {

std::string system_text(int error_number) { return std::generic_category().message(error_number); }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileHandle::close() {
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(system_text(errno));
  return {};
}

Result<FileHandle> open_regular_file(int directory, const char* name) {
  // Opening a FIFO for reading waits for a writer unless O_NONBLOCK is given.
  FileHandle file(::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return fail(system_text(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(system_text(errno));
  if (!S_ISREG(info.st_mode)) return fail("Keine gewöhnliche Datei.");
  // Reads of a regular file never block anyway; the flag goes so the descriptor is plain.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(system_text(errno));
  return file;
}

}  // namespace lyrafold
