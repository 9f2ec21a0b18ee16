#!/usr/bin/env bash
# Start-up, memory and idle benchmarks of the whole program under Xvfb, each beside its peers
# in the same run:
#   first frame  process start to the window shown, median of RUNS (default 11): keywell with
#                100 accounts, a Qt Widgets hello world, KeePassXC
#   memory       resident set after start (the lock screen) and on the codes screen, with 100
#                and 1,000 accounts (the hello world for reference)
#   idle         CPU time used in IDLE_SECONDS (default 60) on the codes screen with 100 accounts
# Usage: bench/app_process_bench.sh   (from the repository root; builds first)
# Goals: first frame within 2x the hello world and ahead of KeePassXC; under 45 MB with 100
# accounts; idle under 0.5% of one core.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-11}
idle_seconds=${IDLE_SECONDS:-60}
scripts/setup-deps.sh
# KeePassXC is only the benchmark's peer, so it is installed here and not by setup-deps.
if ! command -v keepassxc >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends keepassxc \
        >/dev/null
fi
scripts/build.sh build >/dev/null
source scripts/xvfb-session.sh

scratch=$(mktemp -d)
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    stop_xvfb
    rm -rf "$scratch"
}
trap cleanup EXIT
start_xvfb 1300x740x24
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config
mkdir -p "$HOME"

seed() { # name count
    export KEYWELL_DATA_DIR=$scratch/$1/data KEYWELL_CONFIG_DIR=$scratch/$1/config
    build/bench/seed_data "$2" 123456 >/dev/null
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

first_frame() { # label command...
    local label=$1
    shift
    build/bench/first_frame_probe "$@" >/dev/null 2>&1 || true # warms the file cache
    local times
    # A start that shows no window (KeePassXC now and then hands over to a copy still ending)
    # counts for nothing instead of ending the whole benchmark.
    times=$(for _ in $(seq "$runs"); do
        build/bench/first_frame_probe "$@" 2>/dev/null || true
    done)
    printf '%-34s %8s ms\n' "$label" "$(echo "$times" | median)"
}

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Starts keywell on the seeded folder (RSS_AT_START: its resident memory on the first screen,
# the lock screen), unlocks it and waits for the codes screen.
start_unlocked() {
    build/host/keywell >/dev/null 2>&1 &
    app=$!
    local window
    window=$(wait_window)
    sleep 2
    RSS_AT_START=$(rss_mb "$app")
    type_pin "$window" 123456
    sleep 3
}
stop_app() {
    kill "$app" && wait "$app" 2>/dev/null || true
    app=""
}

echo "== first frame (median of $runs; same probe for every program)"
seed accounts100 100
first_frame "keywell, 100 accounts" build/host/keywell
first_frame "Qt Widgets hello world" build/bench/hello_qt
first_frame "KeePassXC" keepassxc

echo "== resident memory after start (the lock screen), then on the codes screen"
export KEYWELL_DATA_DIR=$scratch/accounts100/data KEYWELL_CONFIG_DIR=$scratch/accounts100/config
start_unlocked
echo "keywell, 100 accounts                $RSS_AT_START MB, codes screen $(rss_mb "$app") MB"
ticks0=$(cpu_ticks "$app")
sleep "$idle_seconds"
ticks1=$(cpu_ticks "$app")
stop_app
seed accounts1000 1000
start_unlocked
echo "keywell, 1,000 accounts              $RSS_AT_START MB, codes screen $(rss_mb "$app") MB"
stop_app
build/bench/hello_qt >/dev/null 2>&1 &
app=$!
sleep 2
echo "Qt Widgets hello world               $(rss_mb "$app") MB"
stop_app

echo "== idle on the codes screen, 100 accounts, ${idle_seconds} s"
hz=$(getconf CLK_TCK)
awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$idle_seconds" \
    'BEGIN { printf "CPU time %.2f s = %.3f%% of one core\n", t / hz, 100 * t / hz / s }'
