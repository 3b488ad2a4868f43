/*
 * Answers scheme questions of the URL standard and turns a parsed Url's fields into its text
 * forms. href joins scheme, credentials, host and port, path, query and fragment, while the
 * accessors give each part on its own.
 */
#include "support/url.h"

namespace lyrafold {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// "file" is special but has no default port, so it gives nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::special() const { return is_special_scheme(scheme); }

std::string Url::hostname() const { return host ? host->text : std::string(); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::host_text() const {
  if (!host) return {};
  return port ? host->text + ":" + std::to_string(*port) : host->text;
}

std::string Url::pathname() const {
  // An opaque path is one string kept as the only element; a list path with no segments gives "".
  if (opaque_path) return path.empty() ? std::string() : path.front();
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

// An empty query gives "" here, while href still writes the lone "?".
std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }

std::string Url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_text();
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    // Keeps "web+demo:/.//not-a-host/" from reading back as a host.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob URL takes the origin of the URL in its path, but only for http and https; for
    // anything else its origin is "null".
    const auto inner = parse_url(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (special() && scheme != "file") return scheme + "://" + host_text();
  return "null";
}

}  // namespace lyrafold
