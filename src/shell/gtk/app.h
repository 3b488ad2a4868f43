#pragma once
// Start-up of the desktop app, in a fixed order: builder defaults, AudioState, command table,
// setup hook, configuration, build (setup hook, then window), event loop.

#include <functional>
#include <memory>

#include "audio/audio_state.h"
#include "shell/command.h"
#include "shell/gtk/webview_tuning.h"
#include "support/result.h"

namespace lyrafold {

struct AppOptions {
  // Test builds only.
  bool automation = false;
  // Benchmarks and test builds leave settings at WebKit's defaults to measure them.
  WebViewTuning tuning;
  std::function<void(CommandTable&, std::shared_ptr<AudioState>)> extra_commands;
};

// Returns when the window has closed; an error ends the start before the event loop.
Status run_app(const AppOptions& options);

// The entry point's part: runs the app, reports a start failure on standard error.
int app_main(const AppOptions& options);

}  // namespace lyrafold
