#!/usr/bin/env bash
# Start-up, unlock, memory and idle benchmarks of the whole program under Xvfb, each beside its
# peers in the same run, for 100, 1,000 and 10,000 accounts (COUNTS changes the list):
#   first frame  process start to the window shown (the lock screen), median of RUNS (default
#                11): keywell with each count, a Qt Widgets hello world, KeePassXC
#   unlock       the last PIN key clicked to the codes screen settled (the process has used no
#                CPU for 400 ms), median of UNLOCK_RUNS (default 3)
#   memory       resident set on the lock screen and on the codes screen
#   idle         CPU time used in IDLE_SECONDS (default 60) on the codes screen
#   keywell-cli  10,000 links turned into codes by one `keywell-cli code` against 10,000 codes of
#                one key by `oathtool --totp -w 9999`
#   derivations  PBKDF2 and Argon2id against the same libraries called in-process (bench_kdf)
# Usage: bench/app_process_bench.sh   (from the repository root; builds first)
# Goals, 10,000 accounts: idle under 0.5% of one core, unlock under 150 ms, codes screen under
# 60 MB, first frame within 1.1x of the 100-account figure. 100 accounts: idle under 0.3%,
# first frame at most 1.3x the hello world, at most 42 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-11}
unlock_runs=${UNLOCK_RUNS:-3}
idle_seconds=${IDLE_SECONDS:-60}
counts=${COUNTS:-"100 1000 10000"}
scripts/setup-deps.sh
# KeePassXC and oathtool are only the benchmark's peers, so they are installed here and not by
# setup-deps.
missing=()
command -v keepassxc >/dev/null || missing+=(keepassxc)
command -v oathtool >/dev/null || missing+=(oathtool)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
scripts/build.sh build >/dev/null
source scripts/xvfb-session.sh
begin_xvfb_session 1300x740x24
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config KEYWELL_MASTER_KEY=file
mkdir -p "$HOME"

use_data() { # count
    export KEYWELL_DATA_DIR=$scratch/accounts$1/data KEYWELL_CONFIG_DIR=$scratch/accounts$1/config
}
for n in $counts; do
    use_data "$n"
    build/bench/seed_data "$n" 123456 >/dev/null
done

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
now_ns() { date +%s%N; }

# Milliseconds from START_NS until the process last used CPU, once it has used none for 400 ms.
settled_ms() { # pid start_ns
    local pid=$1 start=$2 ticks last last_change now
    last=$(cpu_ticks "$pid")
    last_change=$(now_ns)
    while :; do
        sleep 0.005
        now=$(now_ns)
        ticks=$(cpu_ticks "$pid")
        if [ "$ticks" != "$last" ]; then
            last=$ticks
            last_change=$now
        elif ((now - last_change > 400000000)); then
            break
        fi
    done
    echo $(((last_change - start) / 1000000))
}

# Starts keywell on the current data folder: RSS_AT_START is its resident memory on the lock
# screen; then enters the PIN, and UNLOCK_MS is the time from the last key to the codes screen
# settled.
start_unlocked() {
    start_app
    local window start
    window=$(wait_window)
    sleep 2
    RSS_AT_START=$(rss_mb "$app")
    type_pin "$window" 12345
    sleep 0.5
    start=$(now_ns)
    click_named "$window" pin-6
    UNLOCK_MS=$(settled_ms "$app" "$start")
}
UI_GEOMETRY=$(build/bench/ui_geometry 2>/dev/null)
hz=$(getconf CLK_TCK)

echo "== first frame (median of $runs; same probe for every program)"
first_frame "Qt Widgets hello world" build/bench/hello_qt
first_frame "KeePassXC" keepassxc
for n in $counts; do
    use_data "$n"
    first_frame "keywell, $n accounts" build/host/keywell
done

echo "== per account count: memory (lock screen, codes screen), unlock, idle ${idle_seconds} s"
for n in $counts; do
    use_data "$n"
    unlocks=()
    for run in $(seq "$unlock_runs"); do
        start_unlocked
        unlocks+=("$UNLOCK_MS")
        if [ "$run" -lt "$unlock_runs" ]; then
            stop_app
        fi
    done
    unlock=$(printf '%s\n' "${unlocks[@]}" | median)
    sleep 2
    codes_rss=$(rss_mb "$app")
    ticks0=$(cpu_ticks "$app")
    sleep "$idle_seconds"
    ticks1=$(cpu_ticks "$app")
    stop_app
    awk -v n="$n" -v lock="$RSS_AT_START" -v codes="$codes_rss" -v unlock="$unlock" \
        -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$idle_seconds" \
        'BEGIN { printf "keywell, %6d accounts   lock screen %6.1f MB   codes screen %6.1f MB   unlock %5d ms   idle %.3f%% of one core\n", n, lock, codes, unlock, 100 * t / hz / s }'
done
start_app build/bench/hello_qt
sleep 2
echo "Qt Widgets hello world            $(rss_mb "$app") MB"
stop_app

echo "== keywell-cli code: 10,000 links in one process against oathtool's 10,000 codes of one key"
links=$scratch/links.txt
for i in $(seq 10000); do
    secret=$(printf 'seed-secret-%08d' "$i" | base32 | tr -d '=')
    echo "otpauth://totp/Example:user$i@example.com?secret=$secret&issuer=Example"
done >"$links"
mapfile -t link_list <"$links"
cli_times=$(for _ in $(seq 5); do
    start=$(now_ns)
    build/cli/keywell-cli code --at 1700000000 "${link_list[@]}" >/dev/null
    echo $((($(now_ns) - start) / 1000000))
done)
oath_times=$(for _ in $(seq 5); do
    start=$(now_ns)
    oathtool --totp -w 9999 -N @1700000000 3132333435363738393031323334353637383930 >/dev/null
    echo $((($(now_ns) - start) / 1000000))
done)
cli=$(echo "$cli_times" | median)
oath=$(echo "$oath_times" | median)
awk -v c="$cli" -v o="$oath" \
    'BEGIN { printf "keywell-cli code %d ms, oathtool %d ms, ratio %.2fx (median of 5)\n", c, o, c / o }'

echo "== key derivations against the same libraries in-process"
build/bench/bench_kdf --benchmark_filter='Ours|InProcess' 2>/dev/null | sed -n '/Time per derivation/,/Against the commands/p' | sed '$d'
