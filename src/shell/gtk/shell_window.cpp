/*
 * Builds the app's single window: a WebKit view in its own web context with a private data
 * manager, the custom scheme wired to the member SchemeHandler, and an injected bridge script, all
 * inside a GTK top-level. Control returns through GTK signals and the scheme's callbacks. The
 * navigation policy keeps the view on the start URL. The page's close request, window.close() and
 * the window's close button all end in destroy(), whose "destroy" signal clears window_ and view_
 * and quits the main loop. Commands, watch requests and page loads call check_status(), which runs
 * a GLib timeout only while StatusFeed asks for ticks. Only create() calls build_view(), so a
 * ShellWindow built with the constructor alone has no view or window.
 */
#include "shell/gtk/shell_window.h"

#include <string_view>

#include "shell/gtk/bridge_script.h"

namespace lyrafold {
namespace {

std::string to_string(const std::filesystem::path& path) { return path.string(); }

// Navigation stays inside the app: the commands trust only pages of our own origin.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Decisions other than navigations, such as response decisions, return FALSE so WebKit applies
  // its own default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (target.starts_with(kStartUrl) || target == "about:blank")) {
    webkit_policy_decision_use(decision);
  } else {
    g_debug("navigation to %s refused", uri != nullptr ? uri : "(none)");
    webkit_policy_decision_ignore(decision);
  }
  // TRUE tells WebKit that this handler has made the decision.
  return TRUE;
}

}  // namespace

// The status reader captures `commands` by reference, so the CommandTable must outlive this
// object. The scheme callbacks capture `this` and are set here so they are ready before
// build_view() registers the handler.
ShellWindow::ShellWindow(const ShellConfig& config, const CommandTable& commands)
    : config_(config),
      status_feed_([&commands] { return read_status(commands); },
                   [this](const StatusReading& reading) { push_status(reading); }) {
  scheme_.assets = config_.assets;
  scheme_.commands = &commands;
  scheme_.security_policy = config_.security_policy;
  scheme_.destroy_window = [this] { destroy(); };
  // watch() resets the last pushed reading, so the check_status() right after it pushes the
  // current status to a new watcher at once.
  scheme_.watch_status = [this](bool on) {
    status_feed_.watch(on);
    check_status();
  };
  scheme_.after_command = [this] { check_status(); };
}

// The timeout is removed first so its callback cannot run on a freed object. Destroying a live
// window still fires the "destroy" handler.
ShellWindow::~ShellWindow() {
  if (status_tick_ != 0) g_source_remove(status_tick_);
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

// check() is true only while the page watches and a run goes. For example, a command that starts a
// run calls after_command, check() returns true, and a 100 ms timeout is added. When the run ends,
// the tick's own check() returns false and the timeout stops itself.
void ShellWindow::check_status() {
  const bool ticking = status_feed_.check();
  if (ticking && status_tick_ == 0) {
    status_tick_ = g_timeout_add(
        static_cast<guint>(kStatusTick.count()),
        +[](gpointer self) -> gboolean {
          auto* shell = static_cast<ShellWindow*>(self);
          if (shell->status_feed_.check()) return G_SOURCE_CONTINUE;
          // The id is cleared before returning G_SOURCE_REMOVE because GLib drops the source
          // itself, and a later g_source_remove on this id would refer to a source already gone.
          shell->status_tick_ = 0;
          return G_SOURCE_REMOVE;
        },
        this);
  } else if (!ticking && status_tick_ != 0) {
    // This covers the watch being turned off while the timeout still runs.
    g_source_remove(status_tick_);
    status_tick_ = 0;
  }
}

void ShellWindow::push_status(const StatusReading& reading) {
  // After the window is destroyed there is no view to push to, so readings are dropped. The
  // script's result is not awaited.
  if (view_ == nullptr) return;
  const std::string script = status_push_script(reading.ok, reading.text);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(const ShellConfig& config,
                                                         const CommandTable& commands) {
  auto shell = std::make_unique<ShellWindow>(config, commands);
  shell->build_view();
  // build_view() reports failure only by leaving view_ null.
  if (shell->view_ == nullptr) return fail("Die Web-Ansicht konnte nicht angelegt werden.");
  return shell;
}

void ShellWindow::build_view() {
  // Local storage and caches live beside the audio directory, under the app's identifier.
  const auto data_dir = to_string(config_.folders.data_home / kAppIdentifier / "webview");
  const auto cache_dir =
      to_string(std::filesystem::path(g_get_user_cache_dir()) / kAppIdentifier / "webview");
  GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(),
                   "base-cache-directory", cache_dir.c_str(), nullptr)));
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  register_scheme(context_.get(), scheme_);

  // The automation handler is connected only when automation is on, and it receives this object as
  // user data.
  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(
        context_.get(), "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
          static_cast<ShellWindow*>(self)->on_automation_started(session);
        }),
        this);
  }

  content_.reset(webkit_user_content_manager_new());
  const std::string script = bridge_script();
  // Injected into the top frame at document start, so the bridge exists before any page script
  // runs.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);
  webkit_user_script_unref(user_script);

  // apply_tuning() may change these settings further, so it runs before the view is created with
  // them.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-access-clipboard", TRUE,
      "enable-back-forward-navigation-gestures", FALSE, nullptr);
  apply_tuning(config_.tuning, has_gpu_render_node(), context_.get(), settings);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content_.get(), "settings", settings,
                                       "is-controlled-by-automation",
                                       config_.automation ? TRUE : FALSE, nullptr));
  // The view has been created with these settings, so this local reference is released.
  g_object_unref(settings);

  const auto& w = config_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(w.title), label(w.label);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  // The window label serves as both the window role and the widget name.
  gtk_window_set_role(GTK_WINDOW(window_), label.c_str());
  gtk_widget_set_name(window_, label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  // The minimum size is set both as a window hint and as the view's size request. For kMainWindow
  // that is 840×640.
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_set_size_request(GTK_WIDGET(view_), w.min_width, w.min_height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // A new page has no watcher yet.
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // Each page load turns the watch off, and check_status() then stops any
                     // running timeout. A reloaded page must therefore ask to watch again.
                     if (event != WEBKIT_LOAD_STARTED) return;
                     auto* shell = static_cast<ShellWindow*>(self);
                     shell->status_feed_.watch(false);
                     shell->check_status();
                   }),
                   this);
  // window.close() from the page and WebDriver's session end.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<ShellWindow*>(self)->destroy();
                   }),
                   this);
  g_signal_connect(window_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<ShellWindow*>(self)->request_close();
                     // Returning TRUE stops GTK from destroying the window itself; request_close()
                     // decides instead.
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<ShellWindow*>(self);
                     // Clearing both pointers turns destroy(), request_close(), push_status() and
                     // the destructor's widget destruction into no-ops. The main loop is quit only
                     // if one is running.
                     shell->window_ = nullptr;
                     shell->view_ = nullptr;
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   this);

  // The view is told to load before the window is shown.
  const std::string start(kStartUrl);
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
}

// The close script runs asynchronously, and only a boolean false answer keeps the window. A true
// answer, any other value or an evaluation error closes it.
void ShellWindow::request_close() {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(
      view_, kRequestCloseScript, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        GError* raw_error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
        // The error is only freed here; a failed evaluation shows up as a null value.
        GErrorPtr error(raw_error);
        // A page that cannot answer (broken, not loaded) must not trap the user.
        const bool allowed =
            value == nullptr || !jsc_value_is_boolean(value) || jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        if (allowed) static_cast<ShellWindow*>(self)->destroy();
      },
      this);
}

void ShellWindow::destroy() {
  // Repeated calls do nothing once the window is gone.
  if (window_ == nullptr) return;
  gtk_widget_destroy(window_);
}

void ShellWindow::on_automation_started(WebKitAutomationSession* session) {
  // The session is given the product name and a fixed version.
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(kProductName);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // WebDriver asking for a web view receives the existing one, so the session drives this window
  // rather than a new view.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<ShellWindow*>(self)->view();
                   }),
                   this);
}

}  // namespace lyrafold
