#!/usr/bin/env bash
# Without a GPU the window's process loads no GL driver (Mesa's software driver maps LLVM,
# ≈ 55 MB) and the page still runs. The same app with compositing left at WebKit's default is the
# control: there the check must find the driver.
#   window_process_gl_test.sh <lyrafold> <bench-lyrafold-tuning>   (under a private X server)
set -uo pipefail
app=$1 tuning_app=$2
if compgen -G "/dev/dri/renderD*" >/dev/null; then
  echo "skipped: this machine has a GPU render node"
  exit 77
fi
scratch=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT

# Starts the app, waits for its page's first command, answers whether the window's process has
# the software GL driver mapped.
gl_in_window_process() {
  local log=$scratch/log
  : >"$log"
  env -u GDK_GL -u WEBKIT_DISABLE_DMABUF_RENDERER -u WEBKIT_WEB_RENDER_DEVICE_FILE \
    G_MESSAGES_DEBUG=lyrafold XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
    "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    grep -q "command runtime_info" "$log" && break
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: $1 ended: $(cat "$log")" >&2; exit 1; }
    sleep 0.1
  done
  grep -q "command runtime_info" "$log" || { echo "FAIL: the page of $1 never ran" >&2; exit 1; }
  local mapped=no
  grep -qE "swrast_dri|libLLVM" "/proc/$pid/maps" && mapped=yes
  kill "$pid"
  wait "$pid" 2>/dev/null
  pid=
  echo "$mapped"
}

shipped=$(gl_in_window_process "$app") || exit 1
control=$(gl_in_window_process "$tuning_app" --default=compositing) || exit 1
[[ $control == yes ]] || { echo "FAIL: the check found no GL driver even with compositing at WebKit's default" >&2; exit 1; }
[[ $shipped == no ]] || { echo "FAIL: the window's process loaded the software GL driver" >&2; exit 1; }
echo "no GL driver in the window's process; the page ran"
