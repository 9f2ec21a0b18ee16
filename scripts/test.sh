#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, then builds and runs every test: the normal build, the same
# tests under AddressSanitizer+UndefinedBehaviorSanitizer, and each fuzz target for a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs=$(nproc)

# Line tables only (-g1): failures still name files and lines, and the builds take a fifth less
# time than with full debug information, which matters on a two-core machine.
line_tables=-g1

# Test builds, and only they, trust the development release key (its private half is in the
# repository): the self-update tests sign packages with it. A build configured without it
# trusts no key and never applies an update.
dev_release_key=$(openssl pkey -in scripts/dev-release-key.pem -pubout -outform DER | tail -c 32 |
    base64)

echo "== format"
# Every C++ source laid out as .clang-format says (clang-format 14, Debian 12's); a difference
# fails the run. To fix: clang-format -i on the files it names.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== build and test"
# Optimised (build.sh's RelWithDebInfo), as shipped: some warnings only show up with the
# optimiser on.
scripts/build.sh build -DKEYWELL_WERROR=ON -DKEYWELL_RELEASE_PUBLIC_KEY="$dev_release_key" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $line_tables -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $line_tables -DNDEBUG"
ctest --test-dir build --output-on-failure --parallel "$jobs"

echo "== sanitizer build and test"
scripts/build.sh build-asan -DKEYWELL_SANITIZE=ON -DKEYWELL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DKEYWELL_WERROR=ON -DKEYWELL_RELEASE_PUBLIC_KEY="$dev_release_key" \
    -DCMAKE_CXX_FLAGS_DEBUG="$line_tables" -DCMAKE_C_FLAGS_DEBUG="$line_tables"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
