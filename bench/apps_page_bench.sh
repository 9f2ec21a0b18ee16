#!/usr/bin/env bash
# The apps page and the idle codes screen under Xvfb, with the reference registry's apps:
#   in the real interface (apps_page_probe, in-process over in-memory storage): the apps page
#     opened to its first painted frame (first opening and median of RUNS), resident memory with
#     it open against the settled codes screen, and the timer events and CPU of IDLE_SECONDS on
#     the codes screen;
#   as a process (build/host/keywell, ACCOUNTS accounts): CPU time and wake-ups (voluntary and
#     involuntary context switches) of all its threads in IDLE_SECONDS on the unlocked codes
#     screen (build/bench/proc_watch).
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
# CPU and wake-ups over every thread of the process (voluntary and involuntary context switches).
read -r cpu wakeups threads rss < <(build/bench/proc_watch idle "$app" "$idle_seconds")
echo "keywell: idle $cpu% of one core, $wakeups wake-ups a second over its $threads threads, $rss MB resident"
