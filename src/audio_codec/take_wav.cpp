/*
 * Writes a mono take as a WAV file whose header layout and sample encoding are fixed here.
 * `write_take_wav` first writes a header with both sizes zero, then converts the samples block by
 * block through `take_wav_sample` into three little-endian bytes each. Last, it seeks back and
 * rewrites the header with the real sizes. `header` builds all 68 bytes from the one value that
 * varies, the data size.
 */
#include "audio_codec/take_wav.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace lyrafold {
namespace {

constexpr std::uint32_t kSampleRate = 48000;
constexpr std::uint32_t kBytesPerSample = 3;
// Samples per write call; keeps the staging buffer small for long takes.
constexpr std::size_t kBlockSamples = 16384;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string os_error(int code) { return std::system_category().message(code); }

void put_u16(std::uint8_t* out, std::uint16_t v) {
  out[0] = static_cast<std::uint8_t>(v & 0xFF);
  out[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

std::array<std::uint8_t, kTakeWavHeaderBytes> header(std::uint32_t data_bytes) {
  std::array<std::uint8_t, kTakeWavHeaderBytes> h{};
  auto tag = [&](std::size_t at, const char* four) {
    for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(four[i]);
  };
  tag(0, "RIFF");
  // The RIFF size counts everything after its own eight bytes: for 300 data bytes it is 68 − 8 +
  // 300 = 360.
  put_u32(&h[4], kTakeWavHeaderBytes - 8 + data_bytes);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put_u32(&h[16], 40);
  put_u16(&h[20], 0xFFFE);
  put_u16(&h[22], 1);
  put_u32(&h[24], kSampleRate);
  put_u32(&h[28], kSampleRate * kBytesPerSample);
  put_u16(&h[32], kBytesPerSample);
  put_u16(&h[34], 24);
  put_u16(&h[36], 22);
  put_u16(&h[38], 24);
  put_u32(&h[40], 1);
  // KSDATAFORMAT_SUBTYPE_PCM 00000001-0000-0010-8000-00AA00389B71: first three fields
  // little-endian, the last eight bytes as written.
  constexpr std::array<std::uint8_t, 16> pcm_guid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                     0x00, 0x38, 0x9B, 0x71};
  // The GUID fills bytes 44 to 59, so the fmt chunk body runs from 20 to 59, the 40 bytes declared
  // at 16, and the data chunk header ends at 68.
  for (std::size_t i = 0; i < pcm_guid.size(); ++i) h[44 + i] = pcm_guid[i];
  tag(60, "data");
  put_u32(&h[64], data_bytes);
  return h;
}

Status write_bytes(std::FILE* f, const std::uint8_t* data, std::size_t n) {
  // errno can still be 0 after a short fwrite, so EIO supplies the message then; zero bytes skip
  // the call.
  if (n != 0 && std::fwrite(data, 1, n, f) != n) return fail(os_error(errno ? errno : EIO));
  return {};
}

}  // namespace

std::int32_t take_wav_sample(float x) {
  if (std::isnan(x)) return 0;
  // 24 bits times 23 bits: the product is exact, and so is adding one half to it, so truncating
  // rounds half away from zero as std::round does, without a library call per sample.
  const double scaled = std::clamp(static_cast<double>(x), -1.0, 1.0) * 8388607.0;
  // Example: 0.5 scales to 4194303.5 and gives 4194304; −0.5 gives −4194304; 1.0 gives 8388607,
  // the largest 24-bit signed value.
  return scaled < 0.0 ? -static_cast<std::int32_t>(0.5 - scaled)
                      : static_cast<std::int32_t>(scaled + 0.5);
}

Status write_take_wav(const std::filesystem::path& path, std::span<const float> samples) {
  // The RIFF size is 60 plus the data bytes and must fit 32 bits, which allows at most 1431655745
  // samples, about 8.3 hours at 48 kHz.
  constexpr std::uint64_t max_data = std::numeric_limits<std::uint32_t>::max() - 60;
  const std::uint64_t data_bytes = std::uint64_t{kBytesPerSample} * samples.size();
  if (data_bytes > max_data) return fail("Take ist zu lang für eine WAV-Datei.");

  // Cleared so the message reports this fopen's error, not an earlier one.
  errno = 0;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail(os_error(errno));

  // Sizes stay zero until the last sample is out, so a cut-off file never claims data it lacks.
  auto head = header(0);
  if (auto s = write_bytes(file.get(), head.data(), head.size()); !s) return s;

  std::vector<std::uint8_t> block;
  block.reserve(kBlockSamples * kBytesPerSample);
  // A 40000-sample take goes out in blocks of 16384, 16384 and 7232 samples.
  for (std::size_t start = 0; start < samples.size(); start += kBlockSamples) {
    const auto part = samples.subspan(start, std::min(kBlockSamples, samples.size() - start));
    block.resize(part.size() * kBytesPerSample);
    std::uint8_t* out = block.data();
    for (float x : part) {
      // Two's complement keeps the low 24 bits right: −1 becomes 0xFFFFFFFF and is stored as FF FF
      // FF.
      const auto v = static_cast<std::uint32_t>(take_wav_sample(x));
      out[0] = static_cast<std::uint8_t>(v & 0xFF);
      out[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
      out[2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
      out += kBytesPerSample;
    }
    if (auto s = write_bytes(file.get(), block.data(), block.size()); !s) return s;
  }

  // The cast keeps every value, since data_bytes passed the max_data check.
  head = header(static_cast<std::uint32_t>(data_bytes));
  errno = 0;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return fail(os_error(errno ? errno : EIO));
  if (auto s = write_bytes(file.get(), head.data(), head.size()); !s) return s;
  errno = 0;
  // Released first so FileCloser does not close the file again; fclose also flushes buffered
  // bytes, so a late write failure shows up here.
  if (std::fclose(file.release()) != 0) return fail(os_error(errno ? errno : EIO));
  return {};
}

}  // namespace lyrafold
