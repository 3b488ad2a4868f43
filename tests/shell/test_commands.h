#pragma once
// Commands registered only in the automation executable, to drive the real bridge from a test.

#include <memory>

#include "audio/audio_state.h"
#include "shell/command.h"

namespace lyrafold {

// test_bytes {size}: "RIFF" then every byte value in turn, answered as raw bytes.
// test_wait {ms}: sleeps on a task thread, then answers {"ms":…,"mainThread":false}.
// test_close_window: asks the main window to close as its close button would.
// test_throw: throws from its handler on the main thread.
void add_test_commands(CommandTable& table, std::shared_ptr<AudioState> state);

}  // namespace lyrafold
