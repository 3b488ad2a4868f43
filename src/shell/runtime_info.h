#pragma once

#include "audio/records.h"

namespace lyrafold {

// What the program was built as; no state, cannot fail.
RuntimeInfo runtime_info();

}  // namespace lyrafold
