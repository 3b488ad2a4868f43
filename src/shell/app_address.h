#pragma once
// Which file or command an address of the app's own scheme asks for.

#include <optional>
#include <string>
#include <string_view>

namespace lyrafold {

// The path of an address inside the app origin ("lyrafold://app/..."), without query and
// fragment, with each valid percent escape decoded and every other "%" kept as it is; nothing
// for an address of another origin. Never fails on the path itself: an unknown or odd path
// still leads to the start document.
std::optional<std::string> app_request_path(std::string_view address);

}  // namespace lyrafold
