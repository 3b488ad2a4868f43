/*
 * Reads UUIDs in four text forms and writes the lower-case hyphenated form. parse_uuid picks the
 * form by length and strips braces or the "urn:uuid:" prefix. It leaves parse_digits to check the
 * hyphen positions and pack the hex digits into 16 bytes. canonical_uuid chains the two steps, and
 * new_uuid_v4 formats bytes from libuuid.
 */
#include "support/uuid.h"

#include <uuid/uuid.h>

#include <cstddef>

#include "support/hex_digit.h"

namespace lyrafold {
namespace {

// Only `a` is lowered, so `b` must already be lower case, as kUrn is.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Reads 32 hex digits, with hyphens exactly at the 8-4-4-4-12 positions when `hyphenated`.
std::optional<UuidBytes> parse_digits(std::string_view text, bool hyphenated) {
  constexpr std::size_t kHyphens[] = {8, 13, 18, 23};
  UuidBytes bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated &&
        (i == kHyphens[0] || i == kHyphens[1] || i == kHyphens[2] || i == kHyphens[3])) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_digit_value(text[i]);
    if (v < 0) return std::nullopt;
    // Even nibbles set a byte's high half and odd ones add the low half: "a1" makes 0xa0, then
    // 0xa1.
    auto& byte = bytes[nibble / 2];
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
    ++nibble;
  }
  // Callers pass 32 or 36 characters, so this holds whenever every character passed the checks
  // above.
  if (nibble != 32) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<UuidBytes> parse_uuid(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == 32) return parse_digits(text, false);
  if (text.size() == 36) return parse_digits(text, true);
  // 38 characters means braces around the hyphenated form.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    return parse_digits(text.substr(1, 36), true);
  if (text.size() == kUrn.size() + 36 && equals_ignoring_case(text.substr(0, kUrn.size()), kUrn))
    return parse_digits(text.substr(kUrn.size()), true);
  return std::nullopt;
}

std::string format_uuid(const UuidBytes& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

std::optional<std::string> canonical_uuid(std::string_view text) {
  const auto bytes = parse_uuid(text);
  if (!bytes) return std::nullopt;
  return format_uuid(*bytes);
}

std::string new_uuid_v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  UuidBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = raw[i];
  return format_uuid(bytes);
}

}  // namespace lyrafold
