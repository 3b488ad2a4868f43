#pragma once
// The decoding steps on any byte source (file or memory). Internal; tests use it to feed
// sources that fail.

#include <cstdint>
#include <optional>

#include "audio_codec/decode.h"
#include "audio_codec/media_input.h"

namespace lyrafold::media {

// With `convert_to`, the result is converted to that rate (unless the file has it already).
Result<DecodedAudio> decode_source(ByteSource& source, std::optional<std::uint32_t> convert_to);

}  // namespace lyrafold::media
