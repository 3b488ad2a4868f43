#pragma once
// The "lyrafold" scheme: embedded files at lyrafold://app/<path>, commands as POST to
// lyrafold://app/__ipc/<command>, the page's request to destroy the window and its status watch.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/asset_table.h"
#include "shell/command.h"

namespace lyrafold {

struct SchemeHandler {
  AssetTable assets;
  const CommandTable* commands = nullptr;
  std::string security_policy;
  std::function<void()> destroy_window;
  // The page's status watch, and every answered command (a run may have started or ended).
  std::function<void(bool on)> watch_status;
  std::function<void()> after_command;

  void handle(WebKitURISchemeRequest* request) const;

 private:
  void answer_command(WebKitURISchemeRequest* request, std::string_view name) const;
  void answer_watch(WebKitURISchemeRequest* request) const;
  void serve_asset(WebKitURISchemeRequest* request, std::string_view path) const;
};

// Registers `handler` (which must outlive `context`) for the scheme.
void register_scheme(WebKitWebContext* context, const SchemeHandler& handler);

}  // namespace lyrafold
