#pragma once
// Decoding of audio files (any container and codec FFmpeg reads) into float channels.

#include <cstdint>
#include <filesystem>
#include <span>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold {

struct DecodedAudio {
  ChannelData channels;           // one or two, equal length
  std::uint32_t rate = 0;         // rate of `channels`
  std::uint32_t file_rate = 0;    // the file's own sample rate
  std::uint64_t file_frames = 0;  // frames per channel decoded at the file's rate
};

// One or two channels at 48 kHz, or one German sentence (or the converter's description).
Result<ChannelData> decode_audio_file(const std::filesystem::path& path);

// The same steps without the final rate conversion: the samples at the file's own rate.
Result<DecodedAudio> decode_audio_native(const std::filesystem::path& path);

// decode_audio_file at any target rate, with the file's own figures.
Result<DecodedAudio> decode_audio_at(const std::filesystem::path& path, std::uint32_t rate);

// Decodes bytes held in memory, exactly as a file with these contents.
Result<DecodedAudio> decode_audio_bytes(std::span<const std::uint8_t> bytes);

// Stops the decoding library from printing its own warnings on standard error (process-wide).
void silence_decoder_log();

}  // namespace lyrafold
