#pragma once
// Which addresses audio_prepare may download: signed storage objects of the connected server,
// over HTTPS, without credentials, judged on the parsed and normalised URL.

#include <string_view>

#include "support/result.h"
#include "support/url.h"

namespace lyrafold {

inline constexpr const char* kBadAudioAddress = "Ungültige Audio-Adresse.";
inline constexpr const char* kBadServer = "Ungültiger Server.";
inline constexpr const char* kAddressRefused =
    "Nur private HTTPS-Audioadressen dieses Servers sind erlaubt.";

// The parsed address when it may be fetched; the caller fetches exactly its href.
Result<Url> allowed_audio_address(std::string_view url, std::string_view origin);

// The connected server for a call the engine makes itself: an origin alone (no credentials,
// path, query or fragment), over HTTPS, or over HTTP when the server runs on this machine.
Result<Url> allowed_server_origin(std::string_view origin);

}  // namespace lyrafold
