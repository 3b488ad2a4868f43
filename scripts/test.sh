#!/usr/bin/env bash
# Runs every suite in scripts/test.d in name order; one failing suite does not stop the others.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export LYRAFOLD_BUILD_DIR="$top/${1:-build}"
failed=()
for suite in "$top"/scripts/test.d/*.sh; do
  [[ -x "$suite" ]] || continue
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  start=$(date +%s)
  if "$suite"; then
    echo "=== suite $name passed in $(( $(date +%s) - start )) s"
  else
    echo "=== suite $name FAILED in $(( $(date +%s) - start )) s"
    failed+=("$name")
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
