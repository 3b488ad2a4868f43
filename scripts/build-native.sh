#!/usr/bin/env bash
# Configures once and builds incrementally with Ninja (ccache when present).
set -euo pipefail
# Let clean clones in other folders reuse the compiler cache.
export CCACHE_BASEDIR="$(cd "$(dirname "$0")/.." && pwd)" CCACHE_NOHASHDIR=1
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
type=${2:-RelWithDebInfo}
cd "$top"
if [[ ! -f "$build/build.ninja" ]]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}"
fi
cmake --build "$build"
