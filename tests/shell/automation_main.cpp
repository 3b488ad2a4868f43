// The shell under WebDriver: the same app, started by WebKitWebDriver with "--automation",
// plus commands that exist only in this test executable. WebDriver's screenshots never answer in
// WebKit's non-composited mode (2.50), so compositing stays at WebKit's default here unless
// "--shipped-tuning" asks for the product's settings (benchmarks, which take no screenshots);
// "--default=NAME" leaves one more setting at WebKit's default.
#include <cstdio>
#include <string_view>

#include "shell/gtk/app.h"
#include "test_commands.h"

int main(int argc, char** argv) {
  lyrafold::AppOptions options;
  bool shipped = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--automation") options.automation = true;
    if (arg == "--shipped-tuning") shipped = true;
    if (arg.starts_with("--default=")) {
      if (auto left = lyrafold::leave_at_default(options.tuning, arg.substr(10)); !left) {
        std::fprintf(stderr, "%s\n", left.error().c_str());
        return 2;
      }
    }
  }
  if (!shipped) (void)lyrafold::leave_at_default(options.tuning, "compositing");
  options.extra_commands = lyrafold::add_test_commands;
  return lyrafold::app_main(options);
}
