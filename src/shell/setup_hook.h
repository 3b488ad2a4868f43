#pragma once

#include "support/folders.h"
#include "support/result.h"

namespace lyrafold {

// Runs once while the app is built, before anything needs a display; its error ends the start.
Status run_setup_hook(const Folders& folders);

}  // namespace lyrafold
