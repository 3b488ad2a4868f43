#pragma once
// URL parsing after the WHATWG URL standard (the form browsers use): special schemes with their
// host, port and path normalisation, `file`, and other schemes with opaque hosts and paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/url_host.h"

namespace lyrafold {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<UrlHost> host;
  std::optional<std::uint16_t> port;  // nothing when absent or the scheme's default
  bool opaque_path = false;
  std::vector<std::string> path;  // one element holding the whole path when opaque
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  std::string href() const;
  std::string origin() const;  // "null" for an opaque origin
  std::string protocol() const { return scheme + ":"; }
  std::string host_text() const;  // host with ":port"
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;
};

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Nothing when `input` is no valid URL (relative to `base` when given).
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace lyrafold
