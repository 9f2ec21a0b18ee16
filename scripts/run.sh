#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and starts the program with the reference sign-in
# service (maker-service) beside it on loopback, so one-tap sign-in works out of the box; the
# service stops when the program ends. Without a display (no DISPLAY or WAYLAND_DISPLAY) the
# window opens on a private Xvfb display; scripts/screenshot.sh shows what it looks like.
# The fresh build keeps its accounts and settings in a development data folder of its own, so a
# copy installed for the same user (its own folders, its own single-instance socket) is never
# what appears instead, and never sees these test accounts. KEYWELL_DATA_DIR and
# KEYWELL_CONFIG_DIR, when set, are used as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh build

app_pid=""
service_pid=""
# The program runs in its own process group (with Xvfb, when started here), so that all of it
# ends with this script, however the script ends.
stop_all() {
    [ -n "$app_pid" ] && kill -- "-$app_pid" 2>/dev/null || true
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The service the app was built against (KEYWELL_SERVICE_URL); started here only when that is a
# plain-http loopback address, which is what the reference service is for.
service_url=$(sed -n 's/^KEYWELL_SERVICE_URL:[A-Z]*=//p' build/CMakeCache.txt)
service_url=${service_url:-http://127.0.0.1:8787}
if [[ $service_url =~ ^http://(127\.0\.0\.1|localhost):([0-9]+)/?$ ]]; then
    port=${BASH_REMATCH[2]}
    # Pairings and sign-ins survive restarts in a per-user state database, the same one that
    # scripts/run-service.sh uses; the files it serves are the repository's service/data.
    state_dir=${XDG_STATE_HOME:-$HOME/.local/state}/keywell
    mkdir -p "$state_dir"
    chmod 700 "$state_dir"
    # The JSON state of earlier versions moves to the database's name; the service takes it over.
    if [ -f "$state_dir/maker-service.json" ] && [ ! -e "$state_dir/maker-service.sqlite" ]; then
        mv "$state_dir/maker-service.json" "$state_dir/maker-service.sqlite"
    fi
    if answers "$port"; then
        echo "Something already answers on port $port: using it as the sign-in service."
    else
        build/service/maker-service --listen "127.0.0.1:$port" --data service/data \
            --state "$state_dir/maker-service.sqlite" &
        service_pid=$!
        for _ in $(seq 50); do
            answers "$port" && break
            if ! kill -0 "$service_pid" 2>/dev/null; then
                echo "maker-service did not start." >&2
                exit 1
            fi
            sleep 0.1
        done
        echo "Sign-in service: ${service_url%/}/demo/ (state: $state_dir/maker-service.sqlite)"
    fi
fi

dev_home=${XDG_DATA_HOME:-$HOME/.local/share}/keywell-dev
export KEYWELL_DATA_DIR=${KEYWELL_DATA_DIR:-$dev_home/data}
export KEYWELL_CONFIG_DIR=${KEYWELL_CONFIG_DIR:-$dev_home/settings}
echo "Development data folder: $KEYWELL_DATA_DIR (settings: $KEYWELL_CONFIG_DIR)"
echo "An installed copy keeps its own data and runs beside this one."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting the window under Xvfb (stop with Ctrl+C)."
    setsid xvfb-run -a -s "-screen 0 1300x740x24" build/host/keywell "$@" &
else
    setsid build/host/keywell "$@" &
fi
app_pid=$!
wait "$app_pid"
