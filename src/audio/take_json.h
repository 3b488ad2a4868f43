#pragma once
// Reading a take's metadata file. Writing is `to_json` in records.h (compact, declaration order).

#include <optional>
#include <string>
#include <string_view>

#include "audio/records.h"

namespace lyrafold {

// All eight keys required, "score" read when it is whole, other keys ignored, integers whole and
// within their types.
std::optional<Take> parse_take_json(std::string_view text);

// The metadata file's content: compact JSON without a line break at the end.
std::string take_json_text(const Take& take);

}  // namespace lyrafold
