#!/usr/bin/env bash
# Starts the local services (scripts/services.d/*.sh start), opens the app, stops them afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/${1:-build}"
started=()
stop_all() {
  for (( i=${#started[@]}-1; i>=0; i-- )); do "${started[$i]}" stop || true; done
}
trap stop_all EXIT
for svc in "$top"/scripts/services.d/*.sh; do
  [[ -x "$svc" ]] || continue
  "$svc" start
  started+=("$svc")
done
"$build/lyrafold"
