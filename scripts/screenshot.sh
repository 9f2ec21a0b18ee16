#!/usr/bin/env bash
# Starts the program under Xvfb with scratch data folders and saves what a user sees:
#   first-start.png  the first start (PIN set-up)
#   codes.png        the codes list with accounts
#   row-menu.png     the row menu of the first account
#   codes-200.png    the codes list magnified to 200 % (Ctrl + wheel)
#   help.png         the help and support page
#   placements.png   the demo placements of maker-service: strips and the first pop-up (only
#                    when the build's service port is free, so the shot shows our demo set)
# Usage: scripts/screenshot.sh [OUT_DIR]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
mkdir -p "$out"
scripts/setup-deps.sh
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

run_app() {
    build/host/keywell >/dev/null 2>&1 &
    app=$!
    window=$(wait_window)
    sleep 1
}
stop_app() {
    kill "$app" && wait "$app" 2>/dev/null || true
    app=""
}

# First start: an empty data folder.
export KEYWELL_DATA_DIR=$scratch/first/data KEYWELL_CONFIG_DIR=$scratch/first/config
run_app
import -window "$window" "$out/first-start.png"
stop_app

# Accounts and a PIN, then unlocked.
export KEYWELL_DATA_DIR=$scratch/codes/data KEYWELL_CONFIG_DIR=$scratch/codes/config
build/bench/seed_data 7 123456 >/dev/null
run_app
type_pin "$window" 123456
sleep 1.5
import -window "$window" "$out/codes.png"
open_first_row_menu "$window"
sleep 0.8
import -window "$window" "$out/row-menu.png"
xdotool key Escape
sleep 0.3
xdotool mousemove --window "$window" 640 360 keydown ctrl click 4 click 4 click 4 click 4 keyup ctrl
sleep 0.8
import -window "$window" "$out/codes-200.png"
xdotool key ctrl+0
sleep 0.3
click_named "$window" help-button
sleep 1.5
import -window "$window" "$out/help.png"
stop_app
saved="$out/first-start.png $out/codes.png $out/row-menu.png $out/codes-200.png $out/help.png"

# The demo placements, from a maker-service started here on the build's port.
service_url=$(sed -n 's/^KEYWELL_SERVICE_URL:[A-Z]*=//p' build/CMakeCache.txt)
if [[ ${service_url:-http://127.0.0.1:8787} =~ ^http://127\.0\.0\.1:([0-9]+)/?$ ]] &&
    ! (exec 3<>"/dev/tcp/127.0.0.1/${BASH_REMATCH[1]}") 2>/dev/null; then
    build/service/maker-service --listen "127.0.0.1:${BASH_REMATCH[1]}" --data service/data \
        >/dev/null 2>&1 &
    service=$!
    sleep 0.5
    export KEYWELL_DATA_DIR=$scratch/places/data KEYWELL_CONFIG_DIR=$scratch/places/config
    run_app
    sleep 1.5
    import -window "$window" "$out/placements.png"
    stop_app
    kill "$service" && wait "$service" 2>/dev/null || true
    saved="$saved $out/placements.png"
else
    echo "The build's service port is taken or not on this machine: no placements shot."
fi

echo "Saved $saved"
