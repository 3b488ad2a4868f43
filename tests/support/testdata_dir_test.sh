#!/usr/bin/env bash
# The shared test data is found relative to the project, wherever the project lies: a copy of the
# project in another folder looks beside that copy, never at a fixed absolute path.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tracked files as they are now; a symbolic link would not do (".." behind it leads back).
mkdir "$work/project"
git -C "$source_dir" ls-files -z | (cd "$source_dir" && xargs -0 cp --parents -t "$work/project")
cmake -S "$work/project" -B "$work/build" -G Ninja >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
found=$(sed -n 's/^LYRAFOLD_TESTDATA_DIR:PATH=//p' "$work/build/CMakeCache.txt")
[[ "$found" == "$work/shared/testdata" ]] || { echo "test data looked for in: $found"; exit 1; }
echo ok
