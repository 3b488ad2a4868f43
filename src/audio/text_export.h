#pragma once
// Command text_export: writes a text the interface made (a chart as LRC or UltraStar TXT) into the
// downloads folder under a new name. The web view itself saves no downloads.

#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_state.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr std::size_t kTextExportLimit = 32u << 20;

// "Lyrafold-<title>-<random id>.<extension>" (lrc or txt) in the downloads folder, in UTF-8;
// answers its full path.
Result<std::string> text_export(const AudioState& state, std::string_view text,
                                std::string_view extension,
                                const std::optional<std::string>& title);

}  // namespace lyrafold
