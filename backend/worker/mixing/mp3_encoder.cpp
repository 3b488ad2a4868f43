/*
 * Encodes the mix to a constant-bit-rate MP3 through LAME in a fixed order. The ID3v2 tag is taken
 * from LAME and written first. The audio follows in 8192-frame blocks and a flush. The stream then
 * seeks back to overwrite the first audio frame with the LAME/Info frame. configure() must succeed
 * before anything is written, since both the tag and the Info frame come from its settings.
 */
#include "mixing/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "mixing/mix_messages.h"

namespace lyrafold::mixing {
namespace {

constexpr int kBitrate = 320;
constexpr int kBlockFrames = 8192;

struct LameDeleter {
  void operator()(lame_global_flags* g) const { lame_close(g); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

// UTF-8 to UTF-16 with a byte-order mark, zero-terminated, as LAME's ID3v2 text frames want it.
std::vector<unsigned short> utf16(std::string_view text) {
  std::vector<unsigned short> out = {0xFEFF};
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes, and each continuation byte adds six
    // bits. The loop stops at the end of the text, so a cut-off sequence yields a partial code
    // point.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + std::size_t(k) < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
    }
    i += std::size_t(extra) + 1;
    // Beyond the BMP, the code point becomes a surrogate pair. For example, U+1F600 minus 0x10000
    // is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<unsigned short>(cp));
    }
  }
  out.push_back(0);
  return out;
}

Lame configure(std::string_view title, std::string_view artist) {
  Lame lame(lame_init());
  if (!lame) return nullptr;
  lame_set_in_samplerate(lame.get(), int(kEngineRate));
  lame_set_out_samplerate(lame.get(), int(kEngineRate));
  lame_set_num_channels(lame.get(), 2);
  lame_set_mode(lame.get(), JOINT_STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), kBitrate);
  lame_set_quality(
      lame.get(),
      5);  // LAME's own default; 2–3 cost a quarter more for nothing audible at 320 kbit/s
  lame_set_bWriteVbrTag(lame.get(), 1);
  // The tag is instead fetched and written by hand at the start of the file, so the Info frame's
  // offset equals the tag's size.
  lame_set_write_id3tag_automatic(lame.get(), 0);
  id3tag_init(lame.get());
  id3tag_v2_only(lame.get());
  if (!title.empty()) id3tag_set_textinfo_utf16(lame.get(), "TIT2", utf16(title).data());
  if (!artist.empty()) id3tag_set_textinfo_utf16(lame.get(), "TPE1", utf16(artist).data());
  // Returns null both when LAME cannot be created and when it rejects the settings; in the second
  // case the deleter frees the half-made encoder.
  if (lame_init_params(lame.get()) < 0) return nullptr;
  return lame;
}

}  // namespace

Status write_mix_mp3(const std::filesystem::path& path, const ChannelData& stereo,
                     std::string_view title, std::string_view artist) {
  if (stereo.size() != 2 || stereo[0].size() != stereo[1].size()) return fail(kMp3Failed);
  const Lame lame = configure(title, artist);
  if (!lame) return fail(kMp3Failed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(kMixNotWritten);

  // A call with no buffer returns the tag's size; the second call fills the buffer.
  std::vector<unsigned char> tag(lame_get_id3v2_tag(lame.get(), nullptr, 0));
  if (!tag.empty()) lame_get_id3v2_tag(lame.get(), tag.data(), tag.size());
  out.write(reinterpret_cast<const char*>(tag.data()), std::streamsize(tag.size()));

  // Worst case per LAME's documentation: 1.25 × samples + 7200 bytes.
  std::vector<unsigned char> mp3(std::size_t(1.25 * kBlockFrames) + 7200);
  const std::size_t frames = stereo[0].size();
  for (std::size_t at = 0; at < frames; at += kBlockFrames) {
    // Every block is 8192 frames except the last. With the buffer at 10240 + 7200 = 17440 bytes,
    // each block fits LAME's stated worst case.
    const int n = int(std::min<std::size_t>(kBlockFrames, frames - at));
    const int bytes = lame_encode_buffer_ieee_float(
        lame.get(), stereo[0].data() + at, stereo[1].data() + at, n, mp3.data(), int(mp3.size()));
    if (bytes < 0) return fail(kMp3Failed);
    out.write(reinterpret_cast<const char*>(mp3.data()), bytes);
  }
  // The flush emits the frames LAME still holds, into the same buffer.
  const int tail = lame_encode_flush(lame.get(), mp3.data(), int(mp3.size()));
  if (tail < 0) return fail(kMp3Failed);
  out.write(reinterpret_cast<const char*>(mp3.data()), tail);

  // The first audio frame was a placeholder for the Info frame, which knows the final counts.
  std::vector<unsigned char> info(lame_get_lametag_frame(lame.get(), nullptr, 0));
  // Written only when LAME hands over exactly the size it announced; otherwise the placeholder
  // frame stays as it is.
  if (!info.empty() &&
      lame_get_lametag_frame(lame.get(), info.data(), info.size()) == info.size()) {
    out.seekp(std::streamoff(tag.size()));
    out.write(reinterpret_cast<const char*>(info.data()), std::streamsize(info.size()));
  }
  out.close();
  if (!out) return fail(kMixNotWritten);
  return {};
}

}  // namespace lyrafold::mixing
