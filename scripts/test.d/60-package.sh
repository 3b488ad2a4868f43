#!/usr/bin/env bash
# The Debian packages end to end, on this machine (as root): build both from a release build
# with an https origin (an http origin is refused), lintian / desktop entry / AppStream / unit
# checks, install, the app started through its desktop entry shows the start document, the
# worker started as its unit does claims a job, installed sizes and the start-up benchmark,
# then remove and purge leave nothing behind. Last, the Supabase CLI pushes the migrations twice.
# The packages are purged on every exit.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="${LYRAFOLD_BUILD_DIR:-$top/build}"
release="$top/build-release"
debs="$release/packages"
checks="$top/scripts/package-check"
[[ $(id -u) -eq 0 ]] || { echo "60-package: installing packages needs root" >&2; exit 1; }

"$top/scripts/install-apt.sh"
"$top/scripts/install-npm.sh"
scratch=$(mktemp -d)
purge_packages() { dpkg --purge lyrafold lyrafold-worker >/dev/null 2>&1 || true; }
trap 'purge_packages; rm -rf "$scratch"' EXIT
step_start=$(date +%s)
step() { echo "--- $1 ($(( $(date +%s) - step_start )) s so far)"; }

step "a release build with an http origin is refused"
if cmake -S "$top" -B "$scratch/refused" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLYRAFOLD_DEFAULT_SERVER_ORIGIN=http://backend.example.org >"$scratch/refused.log" 2>&1; then
  echo "60-package: a release build accepted an http server origin" >&2
  exit 1
fi
grep -q "needs an https" "$scratch/refused.log" || { cat "$scratch/refused.log" >&2; exit 1; }

step "package build"
origin=https://backend.lyrafold.example.org
"$top/scripts/package.sh" "$origin" "$release"
# The embedded interface is the production build for that origin, with no trace of the local one.
[[ $(cat "$release/ui-dist/.built") == "origin=$origin release=1" ]] ||
  { echo "60-package: the release UI was built with: $(cat "$release/ui-dist/.built")" >&2; exit 1; }
grep -rqF "$origin" "$release/ui-dist/assets" || { echo "60-package: the UI lacks $origin" >&2; exit 1; }
if grep -rqF "127.0.0.1:54321" "$release/ui-dist/assets"; then
  echo "60-package: the release UI still names the local backend" >&2
  exit 1
fi

step "static checks"
"$checks/lint.sh" "$debs"

step "contents"
for deb in "$debs"/*.deb; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Installed-Size) KiB installed, $(stat -c %s "$deb") bytes packed"
  echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { printf "  %s %9d %s\n", $1, $3, $6 }'
done

step "install"
purge_packages
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
  "$(ls "$debs"/lyrafold_*.deb)" "$(ls "$debs"/lyrafold-worker_*.deb)" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; exit 1; }
getent passwd lyrafold-worker >/dev/null || { echo "60-package: no system user lyrafold-worker" >&2; exit 1; }
[[ $(stat -c '%a %U:%G' /etc/lyrafold/worker.env) == "640 root:lyrafold-worker" ]] ||
  { echo "60-package: /etc/lyrafold/worker.env is $(stat -c '%a %U:%G' /etc/lyrafold/worker.env)" >&2; exit 1; }

step "the app from its desktop entry"
"$checks/app-start.sh"

step "the worker as its unit runs it"
"$checks/worker-claims.sh"

step "benchmark: installed start-up"
if [[ -x "$build/bench/shell/bench-bare-window" && -x "$build/lyrafold" ]]; then
  (source "$top/scripts/node-env.sh" && node "$top/bench/package/startup-installed.mjs" "$build" 3) ||
    echo "60-package: the start-up benchmark failed (figures missing, not a test failure)"
else
  echo "60-package: no development build in $build; start-up benchmark skipped"
fi

step "remove"
dpkg --remove lyrafold lyrafold-worker >/dev/null
"$checks/leftovers.sh" remove "$debs"
step "purge"
# Only the worker is left in state config-files; the app had no conffiles.
dpkg --purge lyrafold-worker >/dev/null
"$checks/leftovers.sh" purge "$debs"

step "deploy with the Supabase CLI"
"$top/scripts/deploy-check.sh"
step "done"
