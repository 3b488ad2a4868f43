#!/usr/bin/env bash
# Static checks of the built packages: lintian (errors fail, warnings are listed), the desktop
# entry, the AppStream metainfo and the systemd unit as they sit inside the packages.
#   scripts/package-check/lint.sh <folder with the .deb files>
set -euo pipefail
debs=${1:?usage: lint.sh <folder with the .deb files>}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
app_deb=$(ls "$debs"/lyrafold_*.deb)
worker_deb=$(ls "$debs"/lyrafold-worker_*.deb)

echo "lint: lintian"
# Root may run lintian only with this switch; nothing of the packages is executed.
lintian --allow-root --tag-display-limit 0 --fail-on error --display-level '>=warning' \
  "$app_deb" "$worker_deb" | tee "$scratch/lintian.txt"
echo "lint: lintian: $(grep -c '^E:' "$scratch/lintian.txt" || true) errors, $(grep -c '^W:' "$scratch/lintian.txt" || true) warnings"

dpkg-deb -x "$app_deb" "$scratch/app"
dpkg-deb -x "$worker_deb" "$scratch/worker"
echo "lint: desktop-file-validate"
desktop-file-validate "$scratch/app/usr/share/applications/com.lyrafold.desktop.desktop"
echo "lint: appstreamcli validate"
# No network here: the screenshot addresses are checked for form, not fetched.
appstreamcli validate --no-net --explain "$scratch/app/usr/share/metainfo/com.lyrafold.desktop.metainfo.xml"
echo "lint: systemd-analyze verify"
# The unit names /usr/bin/lyrafold-worker; verify against the unpacked binary's location.
sed "s|/usr/bin/lyrafold-worker|$scratch/worker/usr/bin/lyrafold-worker|" \
  "$scratch/worker/lib/systemd/system/lyrafold-worker.service" >"$scratch/lyrafold-worker.service"
# It reports a bad setting as a warning and still exits 0: any output is a fault.
SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$scratch/lyrafold-worker.service" \
  >"$scratch/verify.txt" 2>&1 || true
if [[ -s "$scratch/verify.txt" ]]; then
  cat "$scratch/verify.txt" >&2
  echo "lint: systemd-analyze found problems in the unit" >&2
  exit 1
fi
