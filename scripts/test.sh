#!/usr/bin/env bash
# Builds everything and runs every test: the whole suite in an ordinary build, the logic,
# service and fuzz-replay tests again under AddressSanitizer and UBSan, and each fuzz target
# for a short while under libFuzzer when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${TOLLGATE_FUZZ_SECONDS:-15}

echo "== build"
cmake -S . -B build -G Ninja -DTOLLGATE_BUILD_UI=ON -DTOLLGATE_BUILD_TESTS=ON \
    -DTOLLGATE_BUILD_BENCH=ON -DTOLLGATE_SANITIZE=OFF -DTOLLGATE_FUZZ=OFF >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests under ASan+UBSan"
cmake -S . -B build-asan -G Ninja -DTOLLGATE_SANITIZE=ON -DTOLLGATE_BUILD_UI=OFF \
    -DTOLLGATE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'logic|service|fuzz'

if command -v clang++ >/dev/null; then
    echo "== fuzzing (${fuzz_seconds}s per target)"
    CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTOLLGATE_FUZZ=ON -DTOLLGATE_BUILD_UI=OFF \
        -DTOLLGATE_BUILD_TESTS=OFF -DTOLLGATE_BUILD_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs"
    for f in build-fuzz/fuzz/*; do
        [ -x "$f" ] || continue
        name=$(basename "$f")
        work=$(mktemp -d)
        cp -r "tests/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
        # Targets that go through files run far faster on tmpfs (no real fsync there).
        fuzz_tmp=${TMPDIR:-/tmp}
        [ -w /dev/shm ] && fuzz_tmp=/dev/shm
        TMPDIR=$fuzz_tmp "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" 2>&1 |
            tail -n 2
        rm -rf "$work"
    done
fi
echo "== source format"
cmake --build build --target format-check >/dev/null || {
    echo "Some files are not clang-formatted: run 'cmake --build build --target format'." >&2
    exit 1
}
echo "== all tests passed"
