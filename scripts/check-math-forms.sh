#!/usr/bin/env bash
# The engine's own forms of the maths library's functions (source/engine/FastMath.h) against the
# library over every float, on the scalar form and both batch paths; exits 1 on any difference.
# Takes a few minutes on all cores (the suite checks a sample of the same values).
#   scripts/check-math-forms.sh         BUILD (default build) is the build folder
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
cmake --build "$build" --target math-forms-check
"$build/tests/engine/math-forms-check"
