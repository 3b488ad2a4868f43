#pragma once
// UUID text: accepts the 32-digit, hyphenated, braced and "urn:uuid:" forms in either letter
// case; always writes the lower-case hyphenated form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lyrafold {

using UuidBytes = std::array<std::uint8_t, 16>;

std::optional<UuidBytes> parse_uuid(std::string_view text);

// The lower-case hyphenated 36-character form.
std::string format_uuid(const UuidBytes& bytes);

// Canonical text of any accepted form, or nothing when `text` is no UUID.
std::optional<std::string> canonical_uuid(std::string_view text);

// A random version-4 UUID in canonical text.
std::string new_uuid_v4();

}  // namespace lyrafold
