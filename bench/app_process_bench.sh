#!/usr/bin/env bash
# What a user sees of the whole program, under Xvfb, beside its peers in the same run, for 100,
# 10,000 and 100,000 accounts (COUNTS changes the list):
#   first paint  process start to the first drawing into its window after the map (XDamage,
#                bench/first_frame_probe), median of RUNS (default 7): keywell on the lock
#                screen; a Qt Widgets hello world (bench/hello_qt); KeePassXC opening a database
#                of the same accounts (its unlock screen); OTPClient's first window
#   unlock       the end of the last PIN digit's key press (keywell) or of Return after the password
#                (KeePassXC) to the program settled: every thread together under 1 ms of CPU in
#                each 10 ms, none waiting on the disk, for 400 ms (bench/proc_watch settle);
#                median of UNLOCK_RUNS (default 3)
#   memory       resident set, settled, on the unlocked screen
#   idle         CPU time of all threads in IDLE_SECONDS (default 60) on the unlocked screen, as
#                a share of one processor, and wake-ups a second over all threads (voluntary and
#                involuntary context switches of every thread)
#   keywell-cli  `keywell-cli code` for one link against `oathtool --totp` for one key (median
#                of 21 whole processes: wall time, peak resident set), and for 10,000 links in one
#                process against oathtool's 10,000 codes of one key
#   derivations  PBKDF2 and Argon2id against the same libraries called in-process (bench_kdf)
# The measured programs run on CPUS (default 2,3); this script, Xvfb and every watcher run on the
# other processors, and nothing polls on the measured ones. The machine may be shared with other
# work: the figures are medians, and each stands beside its anchors measured in the same run.
# KeePassXC's database is made by keepassxc-cli from a KeePass XML file of the same accounts
# (bench/peer_files.py) with a 100 ms key derivation (the app's PIN check takes about 30 ms);
# PEER_COUNTS (default: COUNTS) limits the counts it opens. OTPClient's database format is not
# written here: it is timed to its first window only.
# Usage: bench/app_process_bench.sh   (from the repository root; BUILD names a build folder with
#        -DKEYWELL_BENCH=ON, built already; without it build/ is built first)
# Goals (100 accounts unless said): idle at most 0.2 % of one processor and 2 wake-ups a second;
# unlock at most 150 ms; first paint at most 1.2x the hello world; at most 40 MB on the codes
# screen, 110 MB with 100,000 accounts; keywell-cli code for one link at most 1.5x oathtool.
set -euo pipefail
# As on a desktop, the programs find a session bus (without one, Qt and GLib programs try to
# start one each, which the figures would count).
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
unlock_runs=${UNLOCK_RUNS:-3}
idle_seconds=${IDLE_SECONDS:-60}
counts=${COUNTS:-"100 10000 100000"}
peer_counts=${PEER_COUNTS:-$counts}
cpus=${CPUS:-2,3}
password=bench-password
scripts/setup-deps.sh
# KeePassXC and OTPClient are only the benchmark's peers, so they are installed here and not by
# setup-deps (PEERS=none leaves them out: they then show as 'not installed').
if [ "${PEERS:-install}" = install ]; then
    missing=()
    command -v keepassxc >/dev/null || missing+=(keepassxc)
    command -v otpclient >/dev/null || missing+=(otpclient)
    if [ ${#missing[@]} -gt 0 ]; then
        sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
            "${missing[@]}" >/dev/null || echo "could not install ${missing[*]}" >&2
    fi
fi
if [ -z "${BUILD:-}" ]; then
    BUILD=build
    scripts/build.sh "$BUILD" -DKEYWELL_BENCH=ON >/dev/null
fi
for tool in first_frame_probe proc_watch hello_qt seed_data; do
    [ -x "$BUILD/bench/$tool" ] || { echo "missing $BUILD/bench/$tool (configure with -DKEYWELL_BENCH=ON)" >&2; exit 1; }
done
# This script and all it starts run off the measured processors.
others=$(python3 -c "
import os, sys
mine = set()
for part in sys.argv[1].split(','):
    a, _, b = part.partition('-')
    mine.update(range(int(a), int(b or a) + 1))
print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c not in mine))" "$cpus")
[ -n "$others" ] || { echo "CPUS=$cpus leaves no processor for the watchers" >&2; exit 1; }
taskset -cp "$others" $$ >/dev/null
pinned() { taskset -c "$cpus" "$@"; }
have() { [ "${PEERS:-install}" != none ] && command -v "$1" >/dev/null; }

source scripts/xvfb-session.sh
begin_xvfb_session 1300x740x24
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
export KEYWELL_MASTER_KEY=file KEYWELL_SERVICE_URL=http://127.0.0.1:9
mkdir -p "$HOME"
probe=$BUILD/bench/first_frame_probe
watch=$BUILD/bench/proc_watch

use_data() { # count
    export KEYWELL_DATA_DIR=$scratch/accounts$1/data KEYWELL_CONFIG_DIR=$scratch/accounts$1/config
}
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print "-" }'; }
rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# Results: one line per figure, "figure|count|program|value".
results=$scratch/results
: >"$results"
note() { echo "$1|$2|$3|$4" >>"$results"; }

# Median first paint (ms) of a command, started on the measured processors.
first_paint() { # command...
    "$probe" --cpus "$cpus" "$@" >/dev/null 2>&1 || true # warms the file cache
    for _ in $(seq "$runs"); do
        "$probe" --cpus "$cpus" "$@" 2>/dev/null | awk '{ print $2 }' || true
    done | median
}

keepass_config() {
    mkdir -p "$HOME/.config/keepassxc"
    printf '[General]\nConfigVersion=2\nUpdateCheckMessageShown=true\n[GUI]\nCheckForUpdates=false\nShowTrayIcon=false\n' \
        >"$HOME/.config/keepassxc/keepassxc.ini"
}

echo "== preparing the data (seed_data, peer files)"
for n in $counts; do
    use_data "$n"
    "$BUILD/bench/seed_data" "$n" 123456 >/dev/null
    python3 bench/peer_files.py "$n" "$scratch/peer$n"
done
if have keepassxc-cli; then
    keepass_config
    for n in $peer_counts; do
        printf '%s\n%s\n' "$password" "$password" |
            keepassxc-cli import -q -p -t 100 "$scratch/peer$n/keepass.xml" "$scratch/peer$n/db.kdbx" >/dev/null
    done
fi

echo "== first paint (median of $runs)"
note paint - hello "$(first_paint "$BUILD/bench/hello_qt")"
if have otpclient; then note paint - otpclient "$(first_paint otpclient)"; fi
for n in $counts; do
    use_data "$n"
    note paint "$n" keywell "$(first_paint "$BUILD/host/keywell")"
done
if have keepassxc; then
    for n in $peer_counts; do
        note paint "$n" keepassxc "$(first_paint keepassxc "$scratch/peer$n/db.kdbx")"
    done
fi

# After an unlock: memory, then idle CPU and wake-ups over all threads.
settled_figures() { # count program
    sleep 2
    note memory "$1" "$2" "$(rss_mb "$app")"
    read -r cpu wakeups _threads _rss < <("$watch" idle "$app" "$idle_seconds")
    note idle "$1" "$2" "$cpu"
    note wakeups "$1" "$2" "$wakeups"
}

echo "== unlock (median of $unlock_runs), memory, idle ${idle_seconds} s"
for n in $counts; do
    use_data "$n"
    unlocks=()
    for run in $(seq "$unlock_runs"); do
        start_app taskset -c "$cpus" "$BUILD/host/keywell"
        window=$(wait_window)
        sleep 2
        # The keypad takes typed digits; the last one is the measured key.
        xdotool type --window "$window" --delay 50 12345
        sleep 0.5
        unlocks+=("$("$watch" settle "$app" -- xdotool key --window "$window" 6)")
        [ "$run" -lt "$unlock_runs" ] && stop_app
    done
    note unlock "$n" keywell "$(printf '%s\n' "${unlocks[@]}" | median)"
    settled_figures "$n" keywell
    stop_app
done
if have keepassxc; then
    for n in $peer_counts; do
        unlocks=()
        for run in $(seq "$unlock_runs"); do
            start_app taskset -c "$cpus" keepassxc "$scratch/peer$n/db.kdbx"
            window=$(timeout 30 xdotool search --sync --onlyvisible --name 'KeePassXC' | head -n 1)
            sleep 2
            xdotool windowfocus --sync "$window"
            xdotool type --delay 20 "$password"
            sleep 0.5
            unlocks+=("$("$watch" settle "$app" -- xdotool key Return)")
            [ "$run" -lt "$unlock_runs" ] && stop_app
        done
        note unlock "$n" keepassxc "$(printf '%s\n' "${unlocks[@]}" | median)"
        settled_figures "$n" keepassxc
        stop_app
    done
fi
start_app taskset -c "$cpus" "$BUILD/bench/hello_qt"
sleep 2
note memory - hello "$(rss_mb "$app")"
stop_app
if have otpclient; then
    start_app taskset -c "$cpus" otpclient
    sleep 3
    note memory - otpclient "$(rss_mb "$app")"
    stop_app
fi

echo "== keywell-cli code against oathtool"
key=3132333435363738393031323334353637383930
link="otpauth://totp/Example:a@example.com?secret=$(echo -n 12345678901234567890 | base32 | tr -d =)&issuer=Example"
read -r ms mb < <(pinned "$watch" runs 21 -- "$BUILD/cli/keywell-cli" code --at 1700000000 "$link")
note cli1 - keywell "$ms"
note cli1mem - keywell "$mb"
read -r ms mb < <(pinned "$watch" runs 21 -- oathtool --totp -N @1700000000 "$key")
note cli1 - oathtool "$ms"
note cli1mem - oathtool "$mb"
mapfile -t links < <(python3 bench/peer_files.py 10000 "$scratch/links10000" && cat "$scratch/links10000/links.txt")
read -r ms _ < <(pinned "$watch" runs 5 -- "$BUILD/cli/keywell-cli" code --at 1700000000 "${links[@]}")
note cli10k - keywell "$ms"
read -r ms _ < <(pinned "$watch" runs 5 -- oathtool --totp -w 9999 -N @1700000000 "$key")
note cli10k - oathtool "$ms"
echo "keywell-cli maps $(ldd "$BUILD/cli/keywell-cli" | wc -l) shared libraries, oathtool $(ldd "$(command -v oathtool)" | wc -l)"

echo
echo "== results (processors $cpus; medians; 'not installed' where a peer is missing)"
python3 - "$results" "$counts" <<'EOF'
import sys
rows = [line.rstrip("\n").split("|") for line in open(sys.argv[1]) if line.strip()]
counts = sys.argv[2].split()
value = {(f, c, p): v for f, c, p, v in rows}
def get(f, c, p):
    v = value.get((f, c, p))
    if v in (None, "", "-"):
        return None
    return float(v)
def fmt(v, unit):
    return "not installed" if v is None else f"{v:g} {unit}"
def ratio(a, b):
    return "" if a is None or b in (None, 0) else f"{a / b:.2f}x"
print(f"{'figure':<34}{'keywell':>14}   {'anchors':<58}{'ratio':>10}")
def line(name, ours, anchors, unit, against=None):
    text = ", ".join(f"{label} {fmt(v, unit)}" for label, v in anchors)
    print(f"{name:<34}{fmt(ours, unit):>14}   {text:<58}{ratio(ours, against):>10}")
hello = get("paint", "-", "hello")
otp = get("paint", "-", "otpclient")
for c in counts:
    line(f"first paint, {c} accounts", get("paint", c, "keywell"),
         [("hello", hello), ("KeePassXC", get("paint", c, "keepassxc")), ("OTPClient", otp)], "ms", hello)
for c in counts:
    kp = get("unlock", c, "keepassxc")
    line(f"unlock to settled, {c}", get("unlock", c, "keywell"), [("KeePassXC", kp)], "ms", kp)
for c in counts:
    kp = get("memory", c, "keepassxc")
    line(f"memory, codes screen, {c}", get("memory", c, "keywell"),
         [("hello", get("memory", "-", "hello")), ("KeePassXC", kp),
          ("OTPClient (no db)", get("memory", "-", "otpclient"))], "MB", get("memory", "-", "hello"))
for c in counts:
    kp = get("idle", c, "keepassxc")
    line(f"idle CPU, {c}", get("idle", c, "keywell"), [("KeePassXC", kp)], "%", kp)
for c in counts:
    kp = get("wakeups", c, "keepassxc")
    line(f"wake-ups/s, all threads, {c}", get("wakeups", c, "keywell"), [("KeePassXC", kp)], "/s", kp)
o = get("cli1", "-", "oathtool")
line("keywell-cli code, one link", get("cli1", "-", "keywell"), [("oathtool", o)], "ms", o)
o = get("cli1mem", "-", "oathtool")
line("keywell-cli code, peak memory", get("cli1mem", "-", "keywell"), [("oathtool", o)], "MB", o)
o = get("cli10k", "-", "oathtool")
line("keywell-cli code, 10,000 links", get("cli10k", "-", "keywell"), [("oathtool -w 9999", o)], "ms", o)
EOF

if [ -x "$BUILD/bench/bench_kdf" ]; then
    echo
    echo "== key derivations against the same libraries in-process"
    "$BUILD/bench/bench_kdf" --benchmark_filter='Ours|InProcess' 2>/dev/null |
        sed -n '/Time per derivation/,/Against the commands/p' | sed '$d'
fi
