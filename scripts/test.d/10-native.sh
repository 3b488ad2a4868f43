#!/usr/bin/env bash
# C++ unit and component tests, including the labelled slow ones (fuzz, window, device).
set -euo pipefail
build=${LYRAFOLD_BUILD_DIR:-build}
ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 ${LYRAFOLD_CTEST_ARGS:-}
