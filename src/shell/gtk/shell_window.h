#pragma once
// The one main window: a GTK top-level with the web view that shows the embedded UI.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/asset_table.h"
#include "shell/command.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/gtk/webview_tuning.h"
#include "shell/identity.h"
#include "shell/status_feed.h"
#include "support/folders.h"

namespace lyrafold {

// The shell's configuration, built from the build-time values.
struct ShellConfig {
  WindowSettings window = kMainWindow;
  std::string security_policy;
  AssetTable assets;
  Folders folders;
  WebViewTuning tuning;
  // Test builds only: let WebKitWebDriver drive the view.
  bool automation = false;
};

class ShellWindow {
 public:
  // Needs an initialised GTK. The window is shown and loads the start document.
  static Result<std::unique_ptr<ShellWindow>> create(const ShellConfig& config,
                                                     const CommandTable& commands);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  // The user asked to close: the page may veto through its close-requested event.
  void request_close();
  // Closes for good; the event loop ends.
  void destroy();

  WebKitWebView* view() const { return view_; }
  bool destroyed() const { return window_ == nullptr; }

  ShellWindow(const ShellConfig& config, const CommandTable& commands);

 private:
  void build_view();
  void on_automation_started(WebKitAutomationSession* session);
  void push_status(const StatusReading& reading);
  // Checks the status feed and keeps its 100 ms tick going while it needs one.
  void check_status();

  ShellConfig config_;
  SchemeHandler scheme_;
  StatusFeed status_feed_;
  guint status_tick_ = 0;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GtkWidget* window_ = nullptr;    // owned by GTK once shown; cleared on "destroy"
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace lyrafold
