#pragma once
// The "lyrafold" scheme: embedded files at lyrafold://app/<path>, commands as POST to
// lyrafold://app/__ipc/<command>, and the page's request to destroy the window.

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

  void handle(WebKitURISchemeRequest* request) const;

 private:
  void answer_command(WebKitURISchemeRequest* request, std::string_view name) const;
  void serve_asset(WebKitURISchemeRequest* request, std::string_view path) const;
};

// Registers `handler` (which must outlive `context`) for the scheme.
void register_scheme(WebKitWebContext* context, const SchemeHandler& handler);

}  // namespace lyrafold
