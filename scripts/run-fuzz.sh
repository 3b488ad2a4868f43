#!/usr/bin/env bash
# run-fuzz.sh BUILD_DIR TARGET SECONDS — builds one libFuzzer target with clang and the address
# and undefined-behaviour sanitizers, then fuzzes it for a bounded time with a memory limit.
set -euo pipefail
# Let clean clones in other folders reuse the compiler cache.
export CCACHE_BASEDIR="$(cd "$(dirname "$0")/.." && pwd)" CCACHE_NOHASHDIR=1
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1 target=$2 seconds=$3
if [[ ! -f "$build/build.ninja" ]]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLYRAFOLD_FUZZ=ON "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target "$target" >/dev/null
corpus="$build/corpus/$target"
mkdir -p "$corpus"
# Seeds: committed ones, and ones a target's script makes at test time (real media files).
seeds=()
[[ -d "$top/tests/fuzz/seeds/$target" ]] && seeds+=("$top/tests/fuzz/seeds/$target")
if [[ -x "$top/tests/fuzz/make_${target}_seeds.sh" ]]; then
  rm -rf "$build/seeds/$target"
  "$top/tests/fuzz/make_${target}_seeds.sh" "$build/seeds/$target"
  seeds+=("$build/seeds/$target")
fi
options=()
[[ -f "$top/tests/fuzz/$target.dict" ]] && options+=("-dict=$top/tests/fuzz/$target.dict")
cd "$build"
"$build/tests/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
  -print_final_stats=1 "${options[@]}" "$corpus" "${seeds[@]}"
