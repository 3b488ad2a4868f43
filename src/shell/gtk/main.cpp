// The desktop app takes no arguments and reads no configuration.
#include "shell/gtk/app.h"

int main() { return lyrafold::app_main({}); }
