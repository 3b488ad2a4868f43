// Take metadata parsing on arbitrary bytes. A take that parses must write and read back
// unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audio/take_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto take = lyrafold::parse_take_json(input);
  if (!take) return 0;
  const std::string text = lyrafold::take_json_text(*take);
  const auto again = lyrafold::parse_take_json(text);
  if (!again || lyrafold::take_json_text(*again) != text) std::abort();
  return 0;
}
