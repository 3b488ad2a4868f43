// URL parsing on arbitrary bytes, alone and against a base with every component set. A parsed
// URL's href must parse again to the same href.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/url.h"

namespace {

void check_round_trip(const lyrafold::Url& url) {
  const std::string href = url.href();
  const auto again = lyrafold::parse_url(href);
  if (!again || again->href() != href) std::abort();
  (void)url.origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = lyrafold::parse_url("https://user:pw@example.org:8080/a/b/c?q=1#frag");
  static const auto file_base = lyrafold::parse_url("file:///C:/dir/file.txt");
  if (const auto url = lyrafold::parse_url(input)) check_round_trip(*url);
  if (const auto url = lyrafold::parse_url(input, &*base)) check_round_trip(*url);
  if (const auto url = lyrafold::parse_url(input, &*file_base)) check_round_trip(*url);
  return 0;
}
