#!/usr/bin/env bash
# Starts the program under Xvfb with scratch data folders and saves what a user sees:
#   first-start.png  the first start (PIN set-up)
#   codes.png        the codes list with accounts
#   row-menu.png     the row menu of the first account
#   codes-200.png    the codes list magnified to 200 % (Ctrl + wheel)
#   help.png         the help and support page
#   lock-focus.png   the lock screen with the keyboard on the keypad (its focus ring)
#   list-focus.png   the codes list with the keyboard on a row
#   form-focus.png   the add-key form opened by keyboard (Ctrl+N), a field and a chooser focused
#   language-list.png  the language chooser open (one size for every script)
#   file-dialog.png  the restore file dialog in the dark theme
#   first-start-service.png  the first start with maker-service running and its demo
#                    placements served: PIN set-up as without them (no strip, no pop-up)
#   placements-popup.png  the same run once the PIN is typed: the home shell
#                    with the demo's pop-up, its close button holding the keyboard
#   placements.png   then with the pop-up closed by Escape: the demo's two strips
#                    (these three only when the build's service port is free, so the shots show
#                    our demo set)
#   apps.png         the apps page with an update of this app waiting, and a shared profile
#   apps-hi.png      the same in Hindi
#                    (both from a maker-service started here, like placements.png)
#   codes-800.png    the codes screen in an 800 x 600 window (two columns)
#   approvals-keyboard.png  a sign-in request on the "Approve" tab, its first number reached by
#                    Tab (the focus ring), from a maker-service started here
# Usage: scripts/screenshot.sh [OUT_DIR]   (default build/screenshots)
# KEYWELL_BUILD_JOBS caps the build's jobs (all cores otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
mkdir -p "$out"
scripts/setup-deps.sh
scripts/build.sh build >/dev/null
source scripts/xvfb-session.sh
begin_xvfb_session 1300x740x24

run_app() {
    start_app
    window=$(wait_window)
    sleep 1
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
xdotool key --window "$window" Tab Tab
sleep 0.3
import -window "$window" "$out/lock-focus.png"
type_pin "$window" 123456
sleep 1.5
import -window "$window" "$out/codes.png"
xdotool key --window "$window" Tab Down
sleep 0.3
import -window "$window" "$out/list-focus.png"
xdotool key --window "$window" Escape ctrl+n
sleep 0.5
xdotool key --window "$window" Down Return
sleep 0.5
xdotool type --window "$window" --delay 20 "Example"
xdotool key --window "$window" Tab Tab Tab
sleep 0.3
import -window "$window" "$out/form-focus.png"
xdotool key --window "$window" Escape
sleep 0.3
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
# Settings by keyboard (Ctrl+3, then Tab in reading order: Change PIN, the lock time, the idle
# lock, the two switches (the tray one is off without a system tray), save, restore, import,
# export, automatic backups, language).
xdotool key --window "$window" Escape ctrl+3
sleep 0.5
xdotool key --window "$window" Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab alt+Down
sleep 0.6
import -window root "$out/language-list.png"
xdotool key Escape
sleep 0.3
xdotool key --window "$window" shift+Tab shift+Tab shift+Tab shift+Tab space
sleep 1.5
import -window root "$out/file-dialog.png"
xdotool key Escape
sleep 0.3
# The file dialog was a window of its own: with no window manager to hand the keyboard back,
# the program's window takes it again here (its shortcuts act only while it is active).
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 10 300
# The same accounts in a small desktop window: two columns.
xdotool windowsize "$window" 800 600
xdotool key --window "$window" ctrl+1
sleep 0.8
import -window "$window" "$out/codes-800.png"
stop_app
saved="$out/first-start.png $out/lock-focus.png $out/codes.png $out/list-focus.png $out/codes-800.png"
saved="$saved $out/form-focus.png $out/row-menu.png $out/codes-200.png $out/help.png"
saved="$saved $out/language-list.png $out/file-dialog.png"

# The demo placements, from a maker-service started here on the build's port.
service_url=$(sed -n 's/^KEYWELL_SERVICE_URL:[A-Z]*=//p' build/CMakeCache.txt)
if [[ ${service_url:-http://127.0.0.1:8787} =~ ^http://127\.0\.0\.1:([0-9]+)/?$ ]] &&
    ! (exec 3<>"/dev/tcp/127.0.0.1/${BASH_REMATCH[1]}") 2>/dev/null; then
    build/service/maker-service --listen "127.0.0.1:${BASH_REMATCH[1]}" --data service/data \
        >/dev/null 2>&1 &
    service=$!
    sleep 0.5
    # A first start: the placements are fetched, but none stands on PIN set-up, which takes the
    # PIN from the keyboard as without them. The pop-up waits for the home shell.
    export KEYWELL_DATA_DIR=$scratch/places/data KEYWELL_CONFIG_DIR=$scratch/places/config
    run_app
    sleep 1.5
    import -window "$window" "$out/first-start-service.png"
    xdotool key --window "$window" --delay 60 1 2 3 4 5 6
    sleep 0.5
    xdotool key --window "$window" --delay 60 1 2 3 4 5 6
    sleep 2
    import -window "$window" "$out/placements-popup.png"
    xdotool key --window "$window" Escape
    sleep 0.8
    import -window "$window" "$out/placements.png"
    stop_app
    kill "$service" && wait "$service" 2>/dev/null || true
    saved="$saved $out/first-start-service.png $out/placements-popup.png $out/placements.png"

    # The apps page: the service's registry with a newer build of this app on offer (its package
    # is missing, so nothing is downloaded), no placements, a shared profile with some details.
    port=${BASH_REMATCH[1]}
    cp -r service/data "$scratch/apps-data"
    rm -rf "$scratch/apps-data/placements"
    python3 - "$scratch/apps-data/olva-apps.json" "$port" <<'PY'
import json, sys
path, port = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    registry = json.load(f)
for app in registry["apps"]:
    if app["id"] == "authenticator":
        app["linux"] = {"build": 491600, "size": 1048576, "sha256": "0" * 64, "sig": "AA==",
                        "zip": f"http://127.0.0.1:{port}/static/authenticator-491600.zip"}
with open(path, "w", encoding="utf-8") as f:
    json.dump(registry, f, ensure_ascii=False)
PY
    mkdir -p "$scratch/apps-xdg/TAVERO"
    printf '%s' '{"name": "Asha Rao", "dob": "1990-04-12", "mobile": "+91 98450 12345", "vehicle": "KA 01 AB 1234", "facing": "East"}' \
        >"$scratch/apps-xdg/TAVERO/profile.json"
    build/service/maker-service --listen "127.0.0.1:$port" --data "$scratch/apps-data" \
        >/dev/null 2>&1 &
    service=$!
    sleep 0.5
    for lang in en hi; do
        shot="$out/apps.png"
        [ "$lang" = en ] || shot="$out/apps-$lang.png"
        export KEYWELL_DATA_DIR=$scratch/apps-$lang/data KEYWELL_CONFIG_DIR=$scratch/apps-$lang/config
        build/bench/seed_data 7 123456 >/dev/null
        mkdir -p "$KEYWELL_CONFIG_DIR"
        printf '[General]\napp_lang=%s\n' "$lang" >"$KEYWELL_CONFIG_DIR/settings.ini"
        XDG_CONFIG_HOME=$scratch/apps-xdg run_app
        type_pin "$window" 123456
        sleep 1.5
        click_named "$window" apps-button
        sleep 2
        import -window "$window" "$shot"
        stop_app
        saved="$saved $shot"
    done
    kill "$service" && wait "$service" 2>/dev/null || true

    # A sign-in request answered from the keyboard: pair through a family link (confirmed with
    # Tab and Enter), start a sign-in on the service, then Tab to its first number.
    build/service/maker-service --listen "127.0.0.1:$port" --data "$scratch/apps-data" \
        >/dev/null 2>&1 &
    service=$!
    sleep 0.5
    api=http://127.0.0.1:$port/demo/api
    post() { # path body: the reply's body
        python3 -c 'import sys, urllib.request as u
r = u.Request(sys.argv[1], sys.argv[2].encode(), {"Content-Type": "application/json"})
print(u.urlopen(r).read().decode())' "$api/$1" "$2"
    }
    token=$(post pairing '{"username": "asha"}' |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["token"])')
    export KEYWELL_DATA_DIR=$scratch/approve/data KEYWELL_CONFIG_DIR=$scratch/approve/config
    build/bench/seed_data 3 123456 >/dev/null
    start_app build/host/keywell "olvaauthenticator://open/pair?t=$token&s=http://127.0.0.1:$port"
    window=$(wait_window)
    sleep 1
    type_pin "$window" 123456
    sleep 1.5
    xdotool key --window "$window" Tab Return
    sleep 2
    post signin '{"username": "asha", "agent": "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"}' \
        >/dev/null
    sleep 4
    xdotool key --window "$window" ctrl+1 ctrl+2 Tab Tab
    sleep 0.5
    import -window "$window" "$out/approvals-keyboard.png"
    stop_app
    saved="$saved $out/approvals-keyboard.png"
    kill "$service" && wait "$service" 2>/dev/null || true
else
    echo "The build's service port is taken or not on this machine: no placements shot."
fi

echo "Saved $saved"
