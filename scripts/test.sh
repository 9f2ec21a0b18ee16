#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, then builds and runs every test: the normal build, the same
# tests under AddressSanitizer+UndefinedBehaviorSanitizer, and each fuzz target for a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs=$(nproc)

echo "== build and test"
# Optimised (build.sh's RelWithDebInfo), as shipped: some warnings only show up with the
# optimiser on.
scripts/build.sh build -DKEYWELL_WERROR=ON
ctest --test-dir build --output-on-failure --parallel "$jobs"

echo "== sanitizer build and test"
scripts/build.sh build-asan -DKEYWELL_SANITIZE=ON -DKEYWELL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DKEYWELL_WERROR=ON
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
