#pragma once
// Rate conversion of whole channel data with the converter's delay removed: output sample n lies
// at the instant of input sample n * from / to.

#include <cstdint>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold {

// Returns floor(length of channel 0 * to / from) samples per channel; channels shorter than
// channel 0 are treated as zero-padded. Equal rates return a copy.
Result<ChannelData> resample_channels(const ChannelData& channels, std::uint32_t from,
                                      std::uint32_t to);

}  // namespace lyrafold
