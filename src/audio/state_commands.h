#pragma once
// Command handlers that only touch AudioState: audio_status, audio_clock, audio_stop,
// audio_release.

#include <string_view>

#include "audio/audio_state.h"
#include "support/result.h"

namespace lyrafold {

Result<AudioStatus> audio_status(AudioState& state);
// The status as it stands at `now` on the host's clock (the position heard at that instant).
Result<AudioStatus> audio_status_at(AudioState& state, MonotonicTime now);
// The engine's monotonic clock in milliseconds: the clock `startAtMs` is given on.
Result<double> audio_clock(AudioState& state);
void audio_stop(AudioState& state);
Status audio_release(AudioState& state, std::string_view id);

}  // namespace lyrafold
