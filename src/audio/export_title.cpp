/*
 * Builds the readable part of an export name by walking the UTF-8 title one code point at a time.
 * It keeps allowed code points as their original bytes and stops after 50 of them. It then trims
 * edge spaces and falls back to "Mix".
 */
#include "audio/export_title.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace lyrafold {
namespace {

// Counts kept code points, not bytes, so 50 can span up to 200 bytes.
constexpr int kMaxKept = 50;

bool is_numeric(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool keep(UChar32 c) {
  return c == ' ' || c == '-' || c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         is_numeric(c);
}

}  // namespace

std::string export_title(const std::optional<std::string>& title) {
  std::string kept;
  if (title) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(title->data());
    const auto length = static_cast<std::int32_t>(title->size());
    int count = 0;
    for (std::int32_t i = 0; i < length && count < kMaxKept;) {
      const std::int32_t start = i;
      UChar32 c = 0;
      // U8_NEXT moves i past one code point, or past an ill-formed sequence, which makes c
      // negative. start remembers where it began so the original bytes are copied unchanged.
      U8_NEXT(bytes, i, length, c);
      if (c < 0 || !keep(c)) continue;  // ill-formed bytes are dropped like symbols
      kept.append(*title, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
      ++count;
    }
  }
  // Only spaces are trimmed, so "  -a b " becomes "-a b".
  const auto first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return "Mix";
  return kept.substr(first, kept.find_last_not_of(' ') - first + 1);
}

}  // namespace lyrafold
