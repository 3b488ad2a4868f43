#!/usr/bin/env bash
# The app with an unusable data folder: the start-failure line with the system's text on
# standard error, exit status 1, and no display needed to get there.
set -uo pipefail
app=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/file"

check() {  # expected-text, then the environment to run with
  local expected=$1; shift
  local out status
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" "$app" 2>&1 >/dev/null)
  status=$?
  if [[ $status -ne 1 || "$out" != "$expected" ]]; then
    echo "FAIL: expected exit 1 and '$expected', got exit $status and '$out'" >&2
    exit 1
  fi
}

check "Lyrafold konnte nicht starten: Not a directory" XDG_DATA_HOME="$scratch/file" LANG=C LC_ALL=C
# A healthy data folder but no display: GTK's own text, still a clean start failure.
check "Lyrafold konnte nicht starten: Cannot open display: " XDG_DATA_HOME="$scratch/data" LANG=C LC_ALL=C
[[ -d "$scratch/data/com.lyrafold.desktop/audio" ]] || { echo "FAIL: audio directory missing" >&2; exit 1; }
echo "start failures reported as expected"
