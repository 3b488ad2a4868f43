/*
 * Adapts a file or a span of bytes to FFmpeg's custom I/O. MediaStream hands the source to
 * avio_alloc_context as the opaque pointer, and the two free callbacks cast it back and forward
 * reads and seeks to the virtual methods. Both sources resolve whence through seek_target and
 * answer AVSEEK_SIZE with their stored size. The stream keeps only a reference, so the source must
 * outlive it.
 */
#include "audio_codec/media_input.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

#include "support/file_handle.h"

namespace lyrafold::media {
namespace {

constexpr int kReadBufferBytes = 65536;

int read_callback(void* opaque, std::uint8_t* buffer, int size) {
  return static_cast<ByteSource*>(opaque)->read(buffer, size);
}

std::int64_t seek_callback(void* opaque, std::int64_t offset, int whence) {
  return static_cast<ByteSource*>(opaque)->seek(offset, whence);
}

// Resolves a seek request against a known size; -1 for an invalid target.
std::int64_t seek_target(std::int64_t offset, int whence, std::int64_t current, std::int64_t size) {
  std::int64_t target = -1;
  // AVSEEK_FORCE only asks for the seek to be done by any means, so it is masked off before the
  // base position is chosen.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = current + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return -1;
  }
  // A target before the start fails; a target past the end is accepted, and reads from there
  // return AVERROR_EOF.
  return target < 0 ? -1 : target;
}

}  // namespace

std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path& path) {
  // A FIFO would block the open until a writer comes; a directory opens fine but is no audio.
  auto file = open_regular_file(AT_FDCWD, path.c_str());
  if (!file) return nullptr;
  struct stat info {};
  if (fstat(file->get(), &info) != 0) return nullptr;
  // The handle keeps the descriptor until fdopen succeeds, so a failed fdopen still gets it
  // closed.
  std::FILE* raw = fdopen(file->get(), "rb");
  if (raw == nullptr) return nullptr;
  file->release();  // the stream owns the descriptor now
  return std::make_unique<FileSource>(raw, static_cast<std::int64_t>(info.st_size));
}

int FileSource::read(std::uint8_t* buffer, int size) {
  const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), file_.get());
  if (got > 0) return static_cast<int>(got);
  // An empty read with the stream's error flag set becomes a negative errno, EIO when errno is
  // zero; an empty read without it is the end of the file.
  if (std::ferror(file_.get())) return AVERROR(errno ? errno : EIO);
  return AVERROR_EOF;
}

std::int64_t FileSource::seek(std::int64_t offset, int whence) {
  // A size query returns the size fstat gave at open and leaves the position unchanged.
  if (whence & AVSEEK_SIZE) return size_;
  const std::int64_t target = seek_target(offset, whence, ftello(file_.get()), size_);
  if (target < 0 || fseeko(file_.get(), target, SEEK_SET) != 0) return AVERROR(EINVAL);
  return target;
}

int MemorySource::read(std::uint8_t* buffer, int size) {
  const auto total = static_cast<std::int64_t>(bytes_.size());
  if (position_ >= total) return AVERROR_EOF;
  // Reads stop at the end: with 10 bytes left and a size of 4096, 10 bytes are copied and the next
  // call returns AVERROR_EOF.
  const auto n = std::min<std::int64_t>(size, total - position_);
  std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return static_cast<int>(n);
}

std::int64_t MemorySource::seek(std::int64_t offset, int whence) {
  const auto total = static_cast<std::int64_t>(bytes_.size());
  if (whence & AVSEEK_SIZE) return total;
  const std::int64_t target = seek_target(offset, whence, position_, total);
  if (target < 0) return AVERROR(EINVAL);
  position_ = target;
  return target;
}

MediaStream::MediaStream(ByteSource& source) {
  // The buffer must come from av_malloc, because the context frees or replaces it with FFmpeg's
  // allocator.
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadBufferBytes));
  if (buffer == nullptr) return;
  // A write flag of 0 and no write callback make the stream read-only; &source is the opaque
  // pointer each callback receives.
  context_ = avio_alloc_context(buffer, kReadBufferBytes, 0, &source, read_callback, nullptr,
                                seek_callback);
  // The buffer is freed here only on failure; on success the context owns it.
  if (context_ == nullptr) av_free(buffer);
}

MediaStream::~MediaStream() {
  if (context_ == nullptr) return;
  av_freep(&context_->buffer);  // the context may have replaced the buffer it was given
  avio_context_free(&context_);
}

}  // namespace lyrafold::media
