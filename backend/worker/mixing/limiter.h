#pragma once
// A look-ahead peak limiter over stereo-linked channels: no sample leaves above the ceiling,
// and the gain has already come down when a peak arrives.

#include "audio_codec/channel_data.h"

namespace lyrafold::mixing {

void limit_peaks(ChannelData& channels, double ceiling);

}  // namespace lyrafold::mixing
