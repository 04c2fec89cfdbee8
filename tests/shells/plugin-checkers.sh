#!/usr/bin/env bash
# The VST3 module judged by the checkers that hosts' makers use, built beside the other builds
# (scripts/test.sh builds them from ../shared/plugin-checkers into build-checkers):
#
#   plugin-checkers.sh validator|pluginval CHECKERS_DIR BUNDLE
#
# validator: the VST3 SDK's validator in its extensive mode, with no test failed.
# pluginval: pluginval at strictness 10 on a virtual screen of its own, with every test passed.
# Exits 77 (reported as skipped) when the checker was not built.
set -euo pipefail
checker=$1 dir=$2
bundle=$(cd "$3" && pwd)
tool="$dir/$checker"
if [ ! -x "$tool" ]; then
    echo "skipped: no $tool (built by scripts/test.sh from ../shared/plugin-checkers)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-checker.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Both keep settings and caches under the user's home: a private one.
export HOME="$work"

case $checker in
validator)
    status=0
    "$tool" -e "$bundle" >"$work/report.txt" 2>&1 || status=$?
    grep -E "ERROR|Failed|Result:" "$work/report.txt" || true
    failed=$(sed -n 's/^Result: [0-9]* tests passed, \([0-9]*\) tests failed.*/\1/p' "$work/report.txt" | tail -n 1)
    [ "$status" -eq 0 ] && [ "$failed" = 0 ] || { tail -40 "$work/report.txt"; echo "FAIL: validator exit $status, ${failed:-?} failed"; exit 1; }
    ;;
pluginval)
    # The per-test limit only bounds a hang; a loaded machine runs the slower tests for longer.
    # Its editor windows open on a screen of its own, away from the windows other tests click.
    status=0
    xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" --strictness-level 10 --timeout-ms 300000 --output-dir "$work" --validate "$bundle" >"$work/report.txt" 2>&1 || status=$?
    grep -E "^(Starting|FAILED|!!!|\*\*\*)|SUCCESS|ALL TESTS PASSED" "$work/report.txt" || true
    [ "$status" -eq 0 ] || { tail -60 "$work/report.txt"; echo "FAIL: pluginval exit $status"; exit 1; }
    ;;
*)
    echo "unknown checker $checker" >&2
    exit 2
    ;;
esac
echo "PASS $checker"
