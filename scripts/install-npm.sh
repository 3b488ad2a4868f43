#!/usr/bin/env bash
# Runs `npm ci` in every project folder whose package-lock.json changed since the last install.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for dir in ui backend/devstack; do
  lock="$top/$dir/package-lock.json"
  [[ -f "$lock" ]] || continue
  stamp="$top/$dir/node_modules/.lyrafold-lock-sha256"
  sum=$(sha256sum "$lock" | cut -d' ' -f1)
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$sum" ]]; then continue; fi
  echo "install-npm: npm ci in $dir"
  (cd "$top/$dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$sum" > "$stamp"
done
