#pragma once
// "waveform.json" beside the instrumental: its duration and up to 36 000 peaks per channel, the
// numbers rounded so that a six-minute stereo song stays well below 1 000 000 bytes.

#include <cstddef>
#include <string>

#include "audio_codec/channel_data.h"

namespace lyrafold::worker {

inline constexpr std::size_t kMaxPeaksPerChannel = 36'000;

// Per channel, one signed peak (the sample of largest magnitude, clamped to ±1) per bucket of
// about 10 ms; `duration` is the length of `channels` in seconds.
std::string waveform_json(const ChannelData& channels);

}  // namespace lyrafold::worker
