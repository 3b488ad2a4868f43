#pragma once
// Build-time identity and window values of the desktop app.

#include <string_view>

#include "support/folders.h"

namespace lyrafold {

inline constexpr std::string_view kProductName = "Lyrafold";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kShortDescription = "Asynchronous multiplayer karaoke";
// kAppIdentifier ("com.lyrafold.desktop") lives in support/folders.h: it names the data folder.

struct WindowSettings {
  std::string_view label;
  std::string_view title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string_view content;
};

inline constexpr WindowSettings kMainWindow{"main", "Lyrafold", 1280, 880, 840, 640, "index.html"};

// The embedded UI and the command channel share one custom-scheme origin, so the page reaches
// the commands with same-origin requests (no CORS, `connect-src 'self'`).
inline constexpr std::string_view kScheme = "lyrafold";
inline constexpr std::string_view kAppOrigin = "lyrafold://app";
inline constexpr std::string_view kStartUrl = "lyrafold://app/";
inline constexpr std::string_view kCommandPathPrefix = "/__ipc/";
inline constexpr std::string_view kDestroyWindowPath = "/__window/destroy";
// The page starts ({"on":true}) or stops watching the engine status, which the shell then pushes.
inline constexpr std::string_view kStatusWatchPath = "/__status/watch";

}  // namespace lyrafold
