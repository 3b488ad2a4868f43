#pragma once
// Host parsing of the WHATWG URL standard: IPv6 in brackets, opaque hosts of non-special
// schemes, and domains (percent-decoded, IDNA UTS #46 via ICU, then IPv4 when numeric).

#include <optional>
#include <string>
#include <string_view>

namespace lyrafold {

enum class HostKind { kDomain, kIpv4, kIpv6, kOpaque, kEmpty };

struct UrlHost {
  HostKind kind = HostKind::kEmpty;
  std::string text;  // serialised form; IPv6 with its brackets
};

std::optional<UrlHost> parse_host(std::string_view input, bool is_opaque);

// UTS #46 ToASCII as the URL standard calls it (not strict), plus its forbidden code points.
std::optional<std::string> domain_to_ascii(std::string_view utf8_domain);

}  // namespace lyrafold
