#include "shell/app_address.h"

#include "shell/identity.h"
#include "support/url_percent.h"

namespace lyrafold {

std::optional<std::string> app_request_path(std::string_view address) {
  if (!address.starts_with(kAppOrigin)) return std::nullopt;
  std::string_view rest = address.substr(kAppOrigin.size());
  // "lyrafold://app.other/" or "lyrafold://app:1/" name another origin.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
    return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string("/");
  // Lenient on purpose: "%zz" or a cut UTF-8 sequence is a path the asset table lacks, not an
  // address error. The bytes only serve a table look-up, never a file system path.
  return percent_decode(rest);
}

}  // namespace lyrafold
