#!/usr/bin/env bash
# The apps page and the idle codes screen under Xvfb, with the reference registry's apps:
#   in the real interface (apps_page_probe, in-process over in-memory storage): the apps page
#     opened to its first painted frame (first opening and median of RUNS), resident memory with
#     it open against the settled codes screen, and the timer events and CPU of IDLE_SECONDS on
#     the codes screen;
#   as a process (build/host/keywell, ACCOUNTS accounts): CPU time and wake-ups (voluntary
#     context switches) in IDLE_SECONDS on the unlocked codes screen.
# Usage: bench/apps_page_bench.sh   (from the repository root, after a build in build/)
# Goals: first frame under 50 ms; at most 3 MB more than the codes screen; idle under 0.5 % of
# one core, with no timer but the codes screen's once-a-second tick.
set -euo pipefail
cd "$(dirname "$0")/.."
accounts=${ACCOUNTS:-100}
idle_seconds=${IDLE_SECONDS:-30}
runs=${RUNS:-15}
source scripts/xvfb-session.sh
begin_xvfb_session 1300x740x24
# Nothing is fetched from a real service: the update check meets a closed loopback port.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
export KEYWELL_MASTER_KEY=file KEYWELL_SERVICE_URL=http://127.0.0.1:9
export KEYWELL_DATA_DIR=$scratch/data KEYWELL_CONFIG_DIR=$scratch/config
mkdir -p "$HOME"

echo "== in the real interface (apps_page_probe)"
build/bench/apps_page_probe service/data/olva-apps.json "$accounts" "$idle_seconds" "$runs"

echo "== as a process: $accounts accounts, codes screen idle ${idle_seconds} s"
build/bench/seed_data "$accounts" 123456 >/dev/null
start_app
window=$(wait_window)
sleep 1
type_pin "$window" 123456
sleep 3
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$app/status"; }
t0=$(ticks) w0=$(wakeups)
sleep "$idle_seconds"
t1=$(ticks) w1=$(wakeups)
rss=$(awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status")
awk -v t=$((t1 - t0)) -v w=$((w1 - w0)) -v hz="$(getconf CLK_TCK)" -v s="$idle_seconds" -v rss="$rss" \
    'BEGIN { printf "keywell: idle %.3f%% of one core, %.1f wake-ups a second, %s MB resident\n", 100 * t / hz / s, w / s, rss }'
