#!/usr/bin/env bash
# The decode fuzz seeds are what they claim: every one, behind its leading 0 byte, is a file the
# decoder reads (so fuzzing starts past the probing in every container and codec), and the
# dictionary is in libFuzzer's format.
set -euo pipefail
tool=$1 here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$here/make_decode_fuzz_seeds.sh" "$work/seeds"
for seed in "$work/seeds"/*; do
  name=$(basename "$seed")
  [[ $(head -c 1 "$seed" | od -An -tu1 | tr -d ' ') == 0 ]] || { echo "$name: no leading 0"; exit 1; }
  tail -c +2 "$seed" > "$work/$name"
  out=$("$tool" decode "$work/$name" 2>&1) || { echo "$name: $out"; exit 1; }
  [[ "$out" == channels=1\ frames=* ]] || { echo "$name: $out"; exit 1; }
done

# name="value" lines (comments and blank lines aside), escapes only as \xNN, \\ or \".
if grep -vE '^(#.*|"([^"\\]|\\x[0-9A-Fa-f]{2}|\\\\|\\")+")?$' "$here/decode_fuzz.dict"; then
  echo "malformed dictionary lines above"
  exit 1
fi
echo ok
