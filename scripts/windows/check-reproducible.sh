#!/usr/bin/env bash
# Builds the Windows deliverables twice from the same commit, in two clean trees at different
# paths with different build folders, and compares the files byte for byte.
#
#   bash scripts/windows/check-reproducible.sh [COMMIT]     (default: HEAD)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")

for n in 1 2; do
  tree="$work/tree-$n-$RANDOM"
  mkdir -p "$tree"
  git -C "$root" archive "$commit" | tar -x -C "$tree"
  echo "== build $n in $tree"
  BRAKKOR_SKIP_SETUP=$([ $n = 1 ] && echo "${BRAKKOR_SKIP_SETUP:-0}" || echo 1) \
    bash "$tree/scripts/windows/build.sh" "$tree/out-$n" "$work/deps-$n" >"$work/build-$n.log" 2>&1 ||
    { tail -n 30 "$work/build-$n.log"; exit 1; }
  (cd "$tree/out-$n" && find shells/Brakkor_artefacts/Release tools/brakkor-render -type f \
     \( -name '*.exe' -o -name '*.vst3' \) -print0 | sort -z | xargs -0 sha256sum) >"$work/sums-$n"
done

cat "$work/sums-1"
if diff -u "$work/sums-1" "$work/sums-2"; then
  echo "reproducible: $(wc -l <"$work/sums-1") files identical in both builds"
else
  echo "NOT reproducible: the builds differ (above)"
  exit 1
fi
