#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, address + undefined sanitizers) in build-fuzz and runs
# each for a while on a scratch copy of its seed corpus.
#   scripts/reliability-fuzz.sh [seconds per target, default 300] [target ...]   (state, cabinet)
# A crash leaves its input in build-fuzz/findings/<target>/; once fixed, copy it into
# fuzz/regressions/<target>/ so that tests/reliability replays it for good.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}; shift || true
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=(state cabinet)
jobs=${BRAKKOR_JOBS:-$(nproc)}

bash scripts/setup.sh
bash scripts/reliability-setup.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRAKKOR_FUZZ=ON -DBRAKKOR_SANITIZERS=address,undefined -DBRAKKOR_BUILD_TESTS=OFF -DBRAKKOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target $(printf '%s_fuzzer ' "${targets[@]}")

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
for t in "${targets[@]}"; do
  work=build-fuzz/corpus/$t; findings=build-fuzz/findings/$t
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/$t/* "$work"/ 2>/dev/null || true
  cp -n fuzz/regressions/$t/* "$work"/ 2>/dev/null || true
  dict=fuzz/$t.dict
  echo "== $t: $seconds s"
  build-fuzz/fuzz/${t}_fuzzer "$work" -dict="$dict" -max_total_time="$seconds" -max_len=8192 \
    -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$findings/" 2>&1 | tail -n 25
done
