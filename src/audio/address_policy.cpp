#include "audio/address_policy.h"

namespace lyrafold {
namespace {

constexpr std::string_view kSignedPrefix = "/storage/v1/object/sign/";

// Same scheme, host and port; a missing port is the scheme's default (the parser drops it).
bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.hostname() == b.hostname() && a.port == b.port;
}

// A development server on this machine speaks plain http: the backend that `make run` starts,
// which the connection check accepts as well. Only then may the audio come over http, and only
// from that very server.
bool local_http_server(const Url& server) {
  const std::string host = server.hostname();
  return server.scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

bool scheme_allowed(const Url& address, const Url& server) {
  if (address.scheme == "https") return server.scheme == "https";
  return address.scheme == "http" && local_http_server(server);
}

}  // namespace

Result<Url> allowed_audio_address(std::string_view url, std::string_view origin) {
  auto address = parse_url(url);
  if (!address) return fail(kBadAudioAddress);
  const auto server = parse_url(origin);
  if (!server) return fail(kBadServer);
  // The path is compared after normalisation, so "sign/../public" cannot pass as signed.
  const std::string path = address->pathname();
  const bool allowed = scheme_allowed(*address, *server) && address->host &&
                       same_origin(*address, *server) && path.size() >= kSignedPrefix.size() &&
                       path.starts_with(kSignedPrefix) && address->username.empty() &&
                       address->password.empty();
  if (!allowed) return fail(kAddressRefused);
  return std::move(*address);
}

Result<Url> allowed_server_origin(std::string_view origin) {
  auto server = parse_url(origin);
  if (!server || !server->host) return fail(kBadServer);
  const bool bare = server->username.empty() && server->password.empty() &&
                    server->pathname() == "/" && !server->query && !server->fragment;
  const bool scheme = server->scheme == "https" || local_http_server(*server);
  if (!bare || !scheme) return fail(kBadServer);
  return std::move(*server);
}

}  // namespace lyrafold
