#!/usr/bin/env bash
# Starts the program under Xvfb with scratch data folders and saves what a user sees:
#   first-start.png  the first start (PIN set-up)
#   codes.png        the codes list with accounts
#   row-menu.png     the row menu of the first account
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
stop_app

echo "Saved $out/first-start.png $out/codes.png $out/row-menu.png"
