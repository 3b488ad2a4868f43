#pragma once
// Stem files: RIFF WAVE, 48 kHz, 32-bit float, one or two channels interleaved. Float keeps every
// separated sample exactly as computed, and the app's decoder reads it back bit for bit.

#include <filesystem>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold::worker {

Status write_stem_wav(const std::filesystem::path& path, const ChannelData& channels);

}  // namespace lyrafold::worker
