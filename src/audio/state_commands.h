#pragma once
// Command handlers that only touch AudioState: audio_status, audio_stop, audio_release.

#include <string_view>

#include "audio/audio_state.h"
#include "support/result.h"

namespace lyrafold {

Result<AudioStatus> audio_status(AudioState& state);
void audio_stop(AudioState& state);
Status audio_release(AudioState& state, std::string_view id);

}  // namespace lyrafold
