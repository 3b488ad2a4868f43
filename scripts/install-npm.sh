#!/usr/bin/env bash
# Installs the pinned Node runtime (tools/node) with the system's npm, then runs `npm ci` on that
# runtime in every project folder whose package-lock.json (or the runtime) changed since the last
# install. A second run installs nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# npm ci only when the lock (or the runtime it was installed for) changed.
install_folder() {
  local dir=$1 tag=$2
  shift 2
  local lock="$top/$dir/package-lock.json"
  [[ -f "$lock" ]] || return 0
  local stamp="$top/$dir/node_modules/.lyrafold-lock-sha256"
  local sum
  sum="$(sha256sum "$lock" | cut -d' ' -f1) $tag"
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$sum" ]]; then return 0; fi
  echo "install-npm: npm ci in $dir"
  (cd "$top/$dir" && npm ci --no-audit --no-fund --loglevel=error "$@")
  echo "$sum" >"$stamp"
}

# The runtime: the wrapper package's own install step would fetch its platform binary again,
# unpinned; the lock already holds that binary, so scripts stay off.
install_folder tools/node bootstrap --ignore-scripts
source "$top/scripts/node-env.sh"
runtime=$(node --version)
for dir in ui backend/devstack tools/supabase; do
  install_folder "$dir" "$runtime"
done
