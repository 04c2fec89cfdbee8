#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet. When another apt
# or dpkg run (unattended upgrades, a second set-up script) holds the package locks, waits up to
# 10 minutes for it instead of failing at once.
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
wait_seconds=600
lock=(-o "DPkg::Lock::Timeout=$wait_seconds")

# apt-get waits for the dpkg lock by itself, but not for the package lists' lock that update takes.
waited=0
while ! out=$($SUDO apt-get "${lock[@]}" update -qq 2>&1); do
  if ! grep -q 'Could not get lock' <<<"$out" || [ $waited -ge $wait_seconds ]; then
    printf '%s\n' "$out" >&2
    exit 1
  fi
  [ $waited -gt 0 ] || echo "install-packages: waiting for another apt process to finish" >&2
  sleep 5
  waited=$((waited + 5))
done
[ -z "$out" ] || printf '%s\n' "$out" >&2
$SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
