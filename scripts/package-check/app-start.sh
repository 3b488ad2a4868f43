#!/usr/bin/env bash
# Starts the installed app the way a desktop does, with the Exec line of its installed desktop
# entry, under a private Xvfb, and waits until the web view has loaded the start document and
# its entry module has called the shell (runtime_info).
set -euo pipefail
entry=/usr/share/applications/com.lyrafold.desktop.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=${exec_line%% *}
resolved=$(command -v "$program")
[[ "$resolved" == /usr/bin/lyrafold ]] || { echo "app-start: Exec=$exec_line finds $resolved, not /usr/bin/lyrafold" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$scratch/app.log"
# The shell's debug log (GLib domain "lyrafold") names every file it serves and every command.
XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config" \
  G_MESSAGES_DEBUG=lyrafold LOG="$log" EXEC_LINE="$exec_line" \
  xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" bash -c '
    $EXEC_LINE >"$LOG" 2>&1 </dev/null &
    pid=$!
    for (( i = 0; i < 600; i++ )); do
      grep -q "command runtime_info" "$LOG" && break
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    kill -TERM $pid 2>/dev/null
    wait $pid 2>/dev/null || true'
if ! grep -q "serve /index.html" "$log" || ! grep -q "command runtime_info" "$log"; then
  echo "app-start: the installed app showed no start document within 60 s:" >&2
  tail -30 "$log" >&2
  exit 1
fi
echo "app-start: $exec_line served $(grep -c "serve /" "$log" || true) files; the start document's script called runtime_info"
