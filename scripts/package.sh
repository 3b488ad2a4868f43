#!/usr/bin/env bash
# Builds the Debian packages lyrafold and lyrafold-worker into <build>/packages.
#   scripts/package.sh <https server origin> [build folder, default build-release]
# A release build (CMake build type Release) refuses a server origin that is not https, and
# builds the interface in production mode into <build>/ui-dist, never into ui/dist.
# Release flags are -O2 -g like the development build, so this second build folder mostly hits
# the shared compiler cache; the packages carry the binaries stripped.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
origin=${1:?usage: package.sh <https server origin> [build folder]}
build=${2:-build-release}
cd "$top"
[[ "$build" = /* ]] || build="$top/$build"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DLYRAFOLD_PACKAGING=ON -DLYRAFOLD_DEFAULT_SERVER_ORIGIN="$origin" \
  -DLYRAFOLD_UI_DIST_DIR="$build/ui-dist" "${launcher[@]}" >/dev/null
cmake --build "$build" --target lyrafold lyrafold-worker lyrafold_package_files
rm -rf "$build/packages"
(cd "$build" && cpack -B "$build/packages" >/dev/null)
rm -rf "$build/packages/_CPack_Packages"

# The AppStream screenshots: PNGs of the window tests (ctest -L window) that show a finished
# screen (the start shots are taken before the first paint), for publishing under the site.
mkdir -p "$build/packages/screenshots"
artifacts="$top/build/test-artifacts"
for shot in app-window-library shell-help-open; do
  if [[ -f "$artifacts/$shot.png" ]]; then
    cp "$artifacts/$shot.png" "$build/packages/screenshots/"
  else
    echo "package: $artifacts/$shot.png is missing (run ctest -L window first)" >&2
  fi
done
ls "$build"/packages/*.deb
