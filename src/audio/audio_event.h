#pragma once
// What the stream callbacks tell the run thread.

#include <cstdint>
#include <vector>

#include "audio_clock/stream_clock.h"

namespace lyrafold {

struct AudioEvent {
  enum class Kind : std::uint8_t { captured, played, device_failed };

  Kind kind = Kind::device_failed;
  // Captured: the first frame's capture instant; Played: when the first frame is heard.
  StreamInstant instant;
  // Played: the buffer's playback position in output frames.
  std::int64_t position = 0;
  // Captured: the mono block at the input rate.
  std::vector<float> block;
};

}  // namespace lyrafold
