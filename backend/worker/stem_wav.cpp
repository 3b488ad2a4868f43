/*
 * Writes one or two channels of samples as a RIFF WAVE file of 32-bit float at kEngineRate,
 * interleaved frame by frame. header() builds the fmt, fact and data chunk headers from the
 * channel and frame counts. write_stem_wav first checks that those counts fit the 32-bit size
 * fields, writes the header, then streams the samples through one reusable interleave buffer. It
 * checks the stream only after close, so open, write and flush failures all surface as one failed
 * Status.
 */
#include "worker/stem_wav.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace lyrafold::worker {

namespace {

// Fields are copied in host byte order while WAV stores little-endian, so a big-endian build stops
// here rather than writing swapped fields.
static_assert(std::endian::native == std::endian::little, "WAV fields are written as stored");

template <class T>
void put(std::vector<char>& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

void put_tag(std::vector<char>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// WAVE_FORMAT_IEEE_FLOAT with a fact chunk, as the format asks for non-PCM data.
std::vector<char> header(std::uint16_t channels, std::uint32_t frames) {
  // Four bytes per float sample, e.g. two channels of 48000 frames give 384000 data bytes.
  const std::uint32_t data_bytes = frames * channels * 4u;
  std::vector<char> h;
  put_tag(h, "RIFF");
  // The RIFF size counts everything after this field: "WAVE" (4), fmt (8+18), fact (8+4) and data
  // (8+data_bytes).
  put<std::uint32_t>(h, 4 + (8 + 18) + (8 + 4) + (8 + data_bytes));
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  // Eighteen bytes because the fmt chunk carries the trailing extension-size field written below
  // as 0.
  put<std::uint32_t>(h, 18);
  put<std::uint16_t>(h, 3);
  put<std::uint16_t>(h, channels);
  put<std::uint32_t>(h, kEngineRate);
  // Byte rate equals the sample rate times the block align written on the next line.
  put<std::uint32_t>(h, kEngineRate * channels * 4u);
  put<std::uint16_t>(h, static_cast<std::uint16_t>(channels * 4u));
  put<std::uint16_t>(h, 32);
  put<std::uint16_t>(h, 0);
  put_tag(h, "fact");
  put<std::uint32_t>(h, 4);
  // The fact chunk holds the frame count per channel.
  put<std::uint32_t>(h, frames);
  put_tag(h, "data");
  put<std::uint32_t>(h, data_bytes);
  return h;
}

}  // namespace

Status write_stem_wav(const std::filesystem::path& path, const ChannelData& channels) {
  const auto count = static_cast<std::uint16_t>(channels.size());
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  // The frame limit keeps frames*count*4 within the 32-bit data size field, e.g. stereo allows at
  // most 0x1fffffff frames.
  if (count < 1 || count > 2 || frames > 0x3fffffffu / count)
    return fail("Die Spur kann nicht als WAV geschrieben werden.");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::vector<char> head = header(count, static_cast<std::uint32_t>(frames));
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  constexpr std::size_t kBlock = 16384;
  // One buffer of kBlock frames is reused for every block, so memory stays bounded whatever the
  // song length.
  std::vector<float> block(kBlock * count);
  // The loop stops as soon as the stream fails; the failure is reported after close.
  for (std::size_t start = 0; start < frames && out; start += kBlock) {
    const std::size_t n = std::min(kBlock, frames - start);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < count; ++c) block[i * count + c] = channels[c][start + i];
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(n * count * sizeof(float)));
  }
  out.close();
  // The check after close() also covers buffered data that failed to flush.
  if (!out) return fail("Die Spur kann nicht gespeichert werden: " + path.string());
  return {};
}

}  // namespace lyrafold::worker
