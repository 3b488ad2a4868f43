#pragma once
// Percent-encoding as the WHATWG URL standard defines it, on UTF-8 bytes.

#include <string>
#include <string_view>

namespace lyrafold {

enum class PercentSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

bool in_percent_set(unsigned char byte, PercentSet set);

// Appends `byte`, or "%XX" with upper-case digits when it is in `set`.
void append_percent_encoded(std::string& out, unsigned char byte, PercentSet set);

std::string percent_encode(std::string_view bytes, PercentSet set);

// Replaces every "%XX" with valid hex digits by its byte; anything else is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace lyrafold
