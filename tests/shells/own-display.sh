#!/usr/bin/env bash
# Runs a test program on an X server of its own, for tests that move the pointer and click:
# on the shared screen they would meet the windows and menus of the tests running beside them.
#     bash own-display.sh PROGRAM [ARGS...]
set -uo pipefail
source "$(dirname "$0")/../support/standalone-x.sh"
start_display
BRAKKOR_OWN_DISPLAY=1 "$@"
