#pragma once
// The preset's colour on the summed voices: mono in, stereo out, exactly as long as the input,
// so a reverb tail ends with the song instead of lengthening it.

#include <vector>

#include "audio_codec/channel_data.h"
#include "mixing/mix_types.h"

namespace lyrafold::mixing {

ChannelData apply_colour(std::vector<float>&& voices, Preset preset);

}  // namespace lyrafold::mixing
