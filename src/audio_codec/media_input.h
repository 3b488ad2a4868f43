#pragma once
// FFmpeg handles with owners, and the buffered byte stream the demuxer reads from. Internal to
// the codec library.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

namespace lyrafold::media {

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Where the bytes come from: an open file or a block of memory. Reads and seeks follow the
// AVIOContext callback conventions (AVERROR_EOF at the end, AVSEEK_SIZE asks for the size).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int read(std::uint8_t* buffer, int size) = 0;
  virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
  virtual std::int64_t size() const = 0;
};

class FileSource final : public ByteSource {
 public:
  // Nothing when the path cannot be opened as a regular file for reading.
  static std::unique_ptr<FileSource> open(const std::filesystem::path& path);
  FileSource(std::FILE* file, std::int64_t size) : file_(file), size_(size) {}
  int read(std::uint8_t* buffer, int size) override;
  std::int64_t seek(std::int64_t offset, int whence) override;
  std::int64_t size() const override { return size_; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::int64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  int read(std::uint8_t* buffer, int size) override;
  std::int64_t seek(std::int64_t offset, int whence) override;
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

// The demuxer's buffered stream over a source, with a read buffer of 64 KiB.
class MediaStream {
 public:
  explicit MediaStream(ByteSource& source);
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;
  AVIOContext* get() const { return context_; }  // nullptr when allocation failed

 private:
  AVIOContext* context_ = nullptr;
};

}  // namespace lyrafold::media
