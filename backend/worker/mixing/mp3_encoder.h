#pragma once
// The mix as MP3 (LAME, 320 kbit/s constant bit rate) with an ID3v2 title and artist and the
// LAME/Info frame that lets decoders drop the encoder delay, so it decodes to the WAV's length.

#include <filesystem>
#include <string_view>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold::mixing {

Status write_mix_mp3(const std::filesystem::path& path, const ChannelData& stereo,
                     std::string_view title, std::string_view artist);

}  // namespace lyrafold::mixing
