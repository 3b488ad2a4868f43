#!/usr/bin/env bash
# After `remove` (state "remove") or `purge` (state "purge"): what the two packages leave behind.
# Remove keeps only the worker's conffile (and its system user, which purge takes); purge
# keeps nothing. Every file the packages shipped must be gone in both states.
#   scripts/package-check/leftovers.sh remove|purge <folder with the .deb files>
set -euo pipefail
state=${1:?usage: leftovers.sh remove|purge <debs>}
debs=${2:?usage: leftovers.sh remove|purge <debs>}
problems=()

for deb in "$debs"/lyrafold_*.deb "$debs"/lyrafold-worker_*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  expected="not-installed"
  [[ "$state" == remove && "$package" == lyrafold-worker ]] && expected="config-files"
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)
  [[ "$status" == "$expected" ]] || problems+=("$package: dpkg state $status, expected $expected")
  # Files (not directories) of the package that are still there, conffiles aside on remove.
  while read -r path; do
    [[ -d "$path" ]] && continue
    [[ "$state" == remove && "$path" == /etc/lyrafold/worker.env ]] && continue
    [[ -e "$path" || -L "$path" ]] && problems+=("$package left $path")
  done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$')
done

# Directories the packages own alone, and what the service and the maintainer scripts create.
for dir in /usr/share/doc/lyrafold /usr/share/doc/lyrafold-worker /var/cache/lyrafold-worker; do
  [[ -e "$dir" ]] && problems+=("left $dir")
done
if [[ "$state" == remove ]]; then
  [[ -f /etc/lyrafold/worker.env ]] || problems+=("remove took the conffile /etc/lyrafold/worker.env")
else
  [[ -e /etc/lyrafold ]] && problems+=("purge left /etc/lyrafold")
  getent passwd lyrafold-worker >/dev/null && problems+=("purge left the user lyrafold-worker")
  getent group lyrafold-worker >/dev/null && problems+=("purge left the group lyrafold-worker")
  [[ -e /etc/systemd/system/multi-user.target.wants/lyrafold-worker.service ]] &&
    problems+=("purge left the service's enablement link")
fi

if [[ ${#problems[@]} -gt 0 ]]; then
  echo "leftovers after $state:" >&2
  printf '  %s\n' "${problems[@]}" >&2
  exit 1
fi
if [[ "$state" == remove ]]; then
  echo "leftovers: after remove only the conffile /etc/lyrafold/worker.env and the system user are left"
else
  echo "leftovers: after purge nothing is left"
fi
