// Arbitrary bytes through the decoder and, when they decode, the rate converter: no crash, no
// leak, bounded memory. The first byte picks a container signature to put in front of the rest
// (0: none), so that the fuzzer reaches every demuxer's inner code even from junk; the seeds
// (make_decode_fuzz_seeds.sh: a 0 byte, then a real file) and decode_fuzz.dict take it further.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "audio_codec/channel_data.h"
#include "audio_codec/decode.h"
#include "audio_codec/resample.h"

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::string_view, 10> kSignatures = {
    ""sv,                              // as given
    "RIFF\x24\x00\x01\x00WAVEfmt "sv,  // WAV
    "fLaC"sv,                          // native FLAC
    "OggS\x00\x02"sv,                  // Ogg, first page
    "\xFF\xFB"sv,                      // MPEG-1 Layer III frame
    "\xFF\xF1"sv,                      // ADTS AAC frame
    "\x00\x00\x00\x18"
    "ftypM4A \x00\x00\x00\x00"sv,  // MP4/M4A
    "\x1A\x45\xDF\xA3"sv,          // Matroska/WebM (EBML)
    "caff\x00\x01\x00\x00"sv,      // CAF
    "FORM\x00\x01\x00\x00"
    "AIFF"sv,  // AIFF
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lyrafold::silence_decoder_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view prefix = kSignatures[data[0] % kSignatures.size()];
  std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
  bytes.insert(bytes.end(), data + 1, data + size);
  auto decoded = lyrafold::decode_audio_bytes(bytes);
  if (decoded.ok())
    (void)lyrafold::resample_channels(decoded->channels, decoded->rate, lyrafold::kEngineRate);
  return 0;
}
