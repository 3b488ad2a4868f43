#pragma once
// What the stream callbacks tell the run thread. Events hold no audio: captured samples travel
// through the run's sample ring, so a callback never allocates.

#include <cstdint>

#include "audio_clock/stream_clock.h"

namespace lyrafold {

struct AudioEvent {
  enum class Kind : std::uint8_t { captured, played, device_failed, unsettled, dropout };

  Kind kind = Kind::device_failed;
  // Captured: the first frame's capture instant; Played: when the first frame is heard;
  // Dropout: where the loss began.
  StreamInstant instant;
  // Played: the buffer's playback position in output frames; Captured: the index of the first
  // frame in the input stream.
  std::int64_t position = 0;
  // Captured: mono samples now waiting in the sample ring; Played: the buffer's frames.
  std::int64_t frames = 0;
  // Dropout: how long the audio was lost.
  double seconds = 0;
};

}  // namespace lyrafold
