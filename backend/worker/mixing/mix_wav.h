#pragma once
// The mix as a file: RIFF WAVE, stereo, 48 kHz, 24-bit PCM (extensible format).

#include <filesystem>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold::mixing {

// Two channels of equal length; samples are stored as take files store them. On failure the
// operating system's description.
Status write_mix_wav(const std::filesystem::path& path, const ChannelData& stereo);

}  // namespace lyrafold::mixing
