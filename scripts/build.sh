#!/usr/bin/env bash
# Configures and builds one build folder. Usage: scripts/build.sh DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
# Optimised with debug information unless the options choose another build type.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# KEYWELL_BUILD_JOBS caps the jobs on a shared machine; all cores otherwise.
cmake --build "$dir" --parallel "${KEYWELL_BUILD_JOBS:-$(nproc)}"
