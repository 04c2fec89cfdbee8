#!/usr/bin/env bash
# scripts/install-packages.sh waits for an apt run that holds the package locks instead of
# failing at once: with the locks held for a few seconds, it must get as far as asking the
# archive for a package that does not exist. Needs root (it takes the real locks) and the archive.
#
#   check-package-installer.sh ROOT
set -uo pipefail
root=$1
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: taking the apt locks needs root"
  exit 0
fi
work=$(mktemp -d)
holder=""
cleanup() {
  [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

# The locks an apt run holds, taken as apt takes them (fcntl record locks).
python3 - "$work/held" /var/lib/apt/lists/lock /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock <<'PY' &
import fcntl, os, sys, time
fds = []
for path in sys.argv[2:]:
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    fds.append(fd)
open(sys.argv[1], "w").close()
time.sleep(8)
PY
holder=$!
for _ in $(seq 1 100); do [ -f "$work/held" ] && break; sleep 0.1; done
[ -f "$work/held" ] || { echo "FAIL could not take the apt locks"; exit 1; }

rc=0
bash "$root/scripts/install-packages.sh" brakkor-no-such-package >"$work/out" 2>&1 || rc=$?
if grep -q 'Could not get lock' "$work/out"; then
  echo "FAIL the installer gave up on the held lock:"; sed 's/^/  /' "$work/out"; exit 1
fi
if [ $rc -eq 0 ] || ! grep -q 'Unable to locate package brakkor-no-such-package' "$work/out"; then
  echo "FAIL the installer did not reach the archive (status $rc):"; sed 's/^/  /' "$work/out"; exit 1
fi
echo "ok   the installer waited for the held apt locks, then went on"
