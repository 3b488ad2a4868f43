// The shell under WebDriver: the same app, started by WebKitWebDriver with "--automation",
// plus commands that exist only in this test executable.
#include <string_view>

#include "shell/gtk/app.h"
#include "test_commands.h"

int main(int argc, char** argv) {
  lyrafold::AppOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  options.extra_commands = lyrafold::add_test_commands;
  return lyrafold::app_main(options);
}
