/*
 * Decides, byte by byte, which bytes each percent-encode set of the URL standard escapes, and uses
 * that to encode whole strings and to decode them. The sets nest: query adds to the C0-control
 * set, path adds to query, and userinfo adds to path, so each helper builds on the one before it.
 */
#include "support/url_percent.h"

#include "support/hex_digit.h"

namespace lyrafold {
namespace {

bool in_query_set(unsigned char b) {
  return b < 0x20 || b > 0x7e || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path_set(unsigned char b) {
  return in_query_set(b) || b == '?' || b == '`' || b == '{' || b == '}';
}

}  // namespace

bool in_percent_set(unsigned char b, PercentSet set) {
  switch (set) {
    case PercentSet::kC0Control:
      // Bytes above 0x7e include DEL and every byte of a multi-byte UTF-8 sequence.
      return b < 0x20 || b > 0x7e;
    case PercentSet::kFragment:
      return b < 0x20 || b > 0x7e || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case PercentSet::kQuery:
      return in_query_set(b);
    case PercentSet::kSpecialQuery:
      return in_query_set(b) || b == '\'';
    case PercentSet::kPath:
      return in_path_set(b);
    case PercentSet::kUserinfo:
      return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
             (b >= '[' && b <= '^') || b == '|';
  }
  // Reached only for a value outside the enum; such a set escapes every byte.
  return true;
}

void append_percent_encoded(std::string& out, unsigned char byte, PercentSet set) {
  if (!in_percent_set(byte, set)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0f]);
}

std::string percent_encode(std::string_view bytes, PercentSet set) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) append_percent_encoded(out, static_cast<unsigned char>(c), set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after '%': a "%4" at the end or a "%zz" is copied unchanged, while
    // "%41" becomes 'A'.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace lyrafold
