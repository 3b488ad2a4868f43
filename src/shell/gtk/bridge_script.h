#pragma once

#include <string>
#include <string_view>

namespace lyrafold {

// Injected into the top frame before any page script: the desktop flag, `invoke`, the status
// watch and the close-request hook. The names are documented for the UI in ui/src/lib/native.ts.
std::string bridge_script();

// Hands one pushed status to the page's watchers: the `audio_status` answer's JSON text, or the
// error sentence when `ok` is false.
std::string status_push_script(bool ok, std::string_view text);

// Evaluated when the user asks to close the window; true when no page handler vetoed.
inline constexpr const char* kRequestCloseScript =
    "typeof window.__LYRAFOLD_REQUEST_CLOSE__ === 'function' ? "
    "window.__LYRAFOLD_REQUEST_CLOSE__() : true";

}  // namespace lyrafold
