#include "shell/gtk/app.h"

#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "audio/audio_start.h"
#include "audio/choose_host.h"
#include "shell/command_table.h"
#include "shell/csp.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/shell_window.h"
#include "shell/gtk/webview_tuning.h"
#include "shell/identity.h"
#include "shell/lazy_audio_host.h"
#include "shell/setup_hook.h"

namespace lyrafold {
namespace {

using SetupHook = std::function<Status()>;

struct AppBuilder {
  std::shared_ptr<AudioState> state;
  CommandTable commands;
  SetupHook setup;
};

struct App {
  std::unique_ptr<ShellWindow> window;
};

Status init_gtk() {
  const std::string name(kProductName);
  g_set_prgname(std::string(kAppIdentifier).c_str());
  g_set_application_name(name.c_str());
  GError* raw_error = nullptr;
  // No command-line options: GTK gets an empty argument list.
  const gboolean ok = gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (!ok) return fail(error ? error->message : "GTK konnte nicht gestartet werden.");
  return {};
}

// Building runs the setup hook first: it needs no display, so a broken data folder is reported
// as such even where no window could open.
Result<App> build(AppBuilder& builder, const ShellConfig& config) {
  if (auto setup = builder.setup(); !setup) return std::move(setup).take_error();
  keep_gl_out_of_the_window_process(config.tuning, has_gpu_render_node());
  if (auto gtk = init_gtk(); !gtk) return std::move(gtk).take_error();
  auto window = ShellWindow::create(config, builder.commands);
  if (!window) return std::move(window).take_error();
  return App{std::move(*window)};
}

// Saving a long run's takes takes a few seconds; a run that hangs must not keep the app alive.
constexpr std::chrono::seconds kRunEndWait{15};

}  // namespace

Status run_app(const AppOptions& options) {
  AppBuilder builder;
  builder.state = std::make_shared<AudioState>(Folders::from_platform());
  builder.commands = product_command_table(builder.state);
  if (options.extra_commands) options.extra_commands(builder.commands, builder.state);
  builder.setup = [state = builder.state] { return run_setup_hook(state->folders); };

  ShellConfig config;
  config.window = kMainWindow;
  config.security_policy = content_security_policy();
  config.assets = embedded_assets();
  config.folders = builder.state->folders;
  config.automation = options.automation;
  config.tuning = options.tuning;

  auto app = build(builder, config);
  if (!app) return std::move(app).take_error();
  // Only once the app starts for real, and only when audio is first asked for (PortAudio's
  // probing is slow and talks on stderr); without any host the audio commands answer that there
  // is no audio system.
  builder.state->host = std::make_shared<LazyAudioHost>([]() -> std::shared_ptr<AudioHost> {
    auto chosen = choose_audio_host();
    return chosen ? chosen->host : nullptr;
  });
  gtk_main();
  // The window is gone: a run still going is stopped, and one being saved finishes its files.
  (void)stop_audio_run(*builder.state, kRunEndWait);
  return {};
}

int app_main(const AppOptions& options) {
  // A download peer that drops the connection must end that download, not the process: libcurl
  // runs without its own signal handling because several downloads share the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (auto status = run_app(options); !status) {
    std::fprintf(stderr, "Lyrafold konnte nicht starten: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace lyrafold
