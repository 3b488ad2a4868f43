#pragma once

namespace lyrafold {

// The value of one hexadecimal digit in either letter case, or -1. Takes an int so that the URL
// parser's end-of-input marker can be passed as it is.
constexpr int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace lyrafold
