#pragma once
// The decoding steps on any byte source (file or memory). Internal; tests use it to feed
// sources that fail.

#include "audio_codec/decode.h"
#include "audio_codec/media_input.h"

namespace lyrafold::media {

Result<DecodedAudio> decode_source(ByteSource& source);

}  // namespace lyrafold::media
