#pragma once
// Turns one decoded FFmpeg buffer into float samples appended to separate channels.

extern "C" {
#include <libavutil/frame.h>
}

#include <cstddef>

#include "audio_codec/channel_data.h"

namespace lyrafold::media {

// Appends up to `max_frames` frames of `frame` (FFmpeg's standard conversion: signed n-bit
// integers divided by 2^(n-1), unsigned 8-bit shifted to signed first, doubles narrowed) to
// `channels`. Samples of channels the list does not have are dropped; list channels that this
// buffer lacks get 0.0 so that all channels stay aligned in time. Non-finite samples become 0.0.
// Returns the number of frames appended.
std::size_t append_frame(const AVFrame& frame, ChannelData& channels, std::size_t max_frames);

}  // namespace lyrafold::media
