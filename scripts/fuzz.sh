#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/build.sh build-fuzz -DKEYWELL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYWELL_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
status=0
for target in build-fuzz/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=fuzz/seeds/$name
    [ -d "$seeds" ] || seeds=""
    echo "-- $name for ${seconds}s"
    # Inputs up to 256 KiB: deep enough (about 100000 levels) and wide enough to pass every
    # depth and member limit, where the default 4 KiB stops near 2000 levels.
    if ! "$target" -max_total_time="$seconds" -max_len=262144 -print_final_stats=0 \
        -artifact_prefix=build-fuzz/ "$corpus" $seeds >"build-fuzz/$name.log" 2>&1; then
        echo "FAILED: $name (see build-fuzz/$name.log)"
        tail -n 40 "build-fuzz/$name.log"
        status=1
    fi
done
exit $status
