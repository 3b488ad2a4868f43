#include "audio/address_policy.h"

namespace lyrafold {
namespace {

constexpr std::string_view kSignedPrefix = "/storage/v1/object/sign/";

// Same scheme, host and port; a missing port is the scheme's default (the parser drops it).
bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.hostname() == b.hostname() && a.port == b.port;
}

}  // namespace

Result<Url> allowed_audio_address(std::string_view url, std::string_view origin) {
  auto address = parse_url(url);
  if (!address) return fail(kBadAudioAddress);
  const auto server = parse_url(origin);
  if (!server) return fail(kBadServer);
  // The path is compared after normalisation, so "sign/../public" cannot pass as signed.
  const std::string path = address->pathname();
  const bool allowed = address->scheme == "https" && server->scheme == "https" && address->host &&
                       same_origin(*address, *server) && path.size() >= kSignedPrefix.size() &&
                       path.starts_with(kSignedPrefix) && address->username.empty() &&
                       address->password.empty();
  if (!allowed) return fail(kAddressRefused);
  return std::move(*address);
}

}  // namespace lyrafold
