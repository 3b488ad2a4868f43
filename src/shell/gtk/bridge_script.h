#pragma once

#include <string>

namespace lyrafold {

// Injected into the top frame before any page script: the desktop flag, `invoke` and the
// close-request hook. The names are documented for the UI in ui/src/lib/native.ts.
std::string bridge_script();

// Evaluated when the user asks to close the window; true when no page handler vetoed.
inline constexpr const char* kRequestCloseScript =
    "typeof window.__LYRAFOLD_REQUEST_CLOSE__ === 'function' ? "
    "window.__LYRAFOLD_REQUEST_CLOSE__() : true";

}  // namespace lyrafold
