/*
 * Decodes complete audio sources through StreamDecoder. Each entry point opens a decoder on a file
 * path or an in-memory source, with or without a target rate, and decode_whole runs it to the end
 * and takes its result. decode_audio_file keeps only the 48 kHz channels.
 */
#include "audio_codec/decode.h"

#include <limits>

#include "audio_codec/decode_source.h"
#include "audio_codec/stream_decoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace lyrafold {
namespace {

Result<DecodedAudio> decode_whole(Result<std::unique_ptr<StreamDecoder>> opened) {
  // An open failure is returned as it is.
  if (!opened) return std::move(opened).take_error();
  StreamDecoder& decoder = **opened;
  // The largest std::uint64_t is the limit, so decoding is not cut short; finish runs only after
  // this succeeds.
  if (auto decoded = decoder.decode_until(std::numeric_limits<std::uint64_t>::max()); !decoded)
    return std::move(decoded).take_error();
  return std::move(decoder).finish();
}

}  // namespace

Result<DecodedAudio> media::decode_source(ByteSource& source,
                                          std::optional<std::uint32_t> convert_to) {
  return decode_whole(StreamDecoder::open(source, convert_to));
}

Result<DecodedAudio> decode_audio_native(const std::filesystem::path& path) {
  return decode_whole(StreamDecoder::open(path, std::nullopt));
}

Result<DecodedAudio> decode_audio_bytes(std::span<const std::uint8_t> bytes) {
  // The source refers to bytes and lives only for this call.
  media::MemorySource source(bytes);
  return media::decode_source(source, std::nullopt);
}

// Converted while decoding: the same samples as resample_channels on the whole decoded channel
// list, without holding that list.
Result<DecodedAudio> decode_audio_at(const std::filesystem::path& path, std::uint32_t rate) {
  return decode_whole(StreamDecoder::open(path, rate));
}

Result<ChannelData> decode_audio_file(const std::filesystem::path& path) {
  // Only the channels are kept; rate and file figures are dropped.
  auto decoded = decode_audio_at(path, kEngineRate);
  if (!decoded) return std::move(decoded).take_error();
  return std::move(decoded->channels);
}

// The level is process-wide, so every other use of the decoding library goes quiet too.
void silence_decoder_log() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace lyrafold
