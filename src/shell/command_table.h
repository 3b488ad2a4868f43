#pragma once
// The eleven commands of the desktop app, each routed to its handler.

#include <memory>

#include "audio/audio_state.h"
#include "shell/command.h"

namespace lyrafold {

CommandTable product_command_table(std::shared_ptr<AudioState> state);

}  // namespace lyrafold
