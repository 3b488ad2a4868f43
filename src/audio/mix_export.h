#pragma once
// Command audio_export: copies a prepared mix into the downloads folder under a new name.

#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_state.h"
#include "support/result.h"

namespace lyrafold {

// "Lyrafold-<title>-<random id>.<extension>" in the downloads folder; answers its full path.
Result<std::string> audio_export(AudioState& state, std::string_view id, std::string_view extension,
                                 const std::optional<std::string>& title);

}  // namespace lyrafold
