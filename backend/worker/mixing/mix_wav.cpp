/*
 * Writes a stereo mix as one 24-bit extensible WAV. header() builds the fixed 68-byte header from
 * the data size, then write_mix_wav converts frames block by block through a reused Bytes buffer
 * and appends them. The data size must be known and checked before anything is written, since the
 * header carries it and comes first.
 */
#include "mixing/mix_wav.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "audio_codec/take_wav.h"

namespace lyrafold::mixing {
namespace {

constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kFrameBytes = 3 * kChannels;
constexpr std::size_t kBlockFrames = 16384;

// A little-endian byte buffer. i24 keeps the low three bytes, which hold a signed sample in two's
// complement as long as it lies within the 24-bit range.
class Bytes {
 public:
  void text(const char (&four)[5]) { out_.insert(out_.end(), four, four + 4); }
  void u8(std::uint32_t v) { little(v, 1); }
  void u16(std::uint32_t v) { little(v, 2); }
  void u32(std::uint32_t v) { little(v, 4); }
  void i24(std::int32_t v) { little(static_cast<std::uint32_t>(v), 3); }
  const std::vector<char>& data() const { return out_; }
  void clear() { out_.clear(); }

 private:
  void little(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::vector<char> out_;
};

Bytes header(std::uint32_t data_bytes) {
  Bytes h;
  h.text("RIFF");
  // The RIFF size counts everything after this field: 4 for WAVE, plus 48 for the fmt chunk with
  // its own header, plus 8 for the data header, which makes 60, plus the samples.
  h.u32(60 + data_bytes);
  h.text("WAVE");
  h.text("fmt ");
  h.u32(40);
  h.u16(0xFFFE);  // extensible: the only form meant for more than 16 bits
  h.u16(kChannels);
  h.u32(kEngineRate);
  h.u32(kEngineRate * kFrameBytes);
  h.u16(kFrameBytes);
  h.u16(24);
  h.u16(22);
  h.u16(24);
  h.u32(0x3);         // front left, front right
  h.u32(0x00000001);  // PCM subtype GUID 00000001-0000-0010-8000-00AA00389B71
  h.u16(0x0000);
  h.u16(0x0010);
  for (std::uint32_t b : {0x80u, 0x00u, 0x00u, 0xAAu, 0x00u, 0x38u, 0x9Bu, 0x71u}) h.u8(b);
  h.text("data");
  h.u32(data_bytes);
  return h;
}

std::string os_error() { return std::system_category().message(errno ? errno : EIO); }

}  // namespace

Status write_mix_wav(const std::filesystem::path& path, const ChannelData& stereo) {
  const std::uint64_t frames = stereo.empty() ? 0 : stereo[0].size();
  const std::uint64_t data_bytes = frames * kFrameBytes;
  if (stereo.size() != kChannels || stereo[1].size() != frames ||
      data_bytes > std::numeric_limits<std::uint32_t>::max() - 60) {
    return fail("Der Mix ist für eine WAV-Datei zu lang.");
  }
  // Cleared so that os_error reports this open or write and not an earlier call; if errno is still
  // 0, it falls back to EIO.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(os_error());
  const Bytes head = header(static_cast<std::uint32_t>(data_bytes));
  out.write(head.data().data(), std::streamsize(head.data().size()));
  Bytes block;
  // The loop stops at the first failed write, and the close below then reports it. Each full block
  // is 16384 frames × 6 bytes = 98304 bytes.
  for (std::uint64_t at = 0; at < frames && out; at += kBlockFrames) {
    block.clear();
    const std::uint64_t end = std::min<std::uint64_t>(frames, at + kBlockFrames);
    for (std::uint64_t i = at; i < end; ++i) {
      block.i24(take_wav_sample(stereo[0][i]));
      block.i24(take_wav_sample(stereo[1][i]));
    }
    out.write(block.data().data(), std::streamsize(block.data().size()));
  }
  out.close();
  if (!out) return fail(os_error());
  return {};
}

}  // namespace lyrafold::mixing
