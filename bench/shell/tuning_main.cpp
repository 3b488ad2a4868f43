// The app with some web view settings left at WebKit's defaults, to measure what each one buys:
//   bench-lyrafold-tuning [--default=NAME]...   (NAME: a setting of webview_tuning.h, or "all")
#include <cstdio>
#include <string_view>

#include "shell/gtk/app.h"

int main(int argc, char** argv) {
  lyrafold::AppOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    auto left = arg.starts_with("--default=")
                    ? lyrafold::leave_at_default(options.tuning, arg.substr(10))
                    : lyrafold::Status(lyrafold::fail("Unbekanntes Argument."));
    if (!left) {
      std::fprintf(stderr, "%s\n", left.error().c_str());
      return 2;
    }
  }
  return lyrafold::app_main(options);
}
