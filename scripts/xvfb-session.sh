#!/usr/bin/env bash
# Shared helpers for scripts that run the program under a private Xvfb display (sourced).

# Starts Xvfb on a free display number and exports DISPLAY; stops it when the caller exits.
start_xvfb() {
    local size=${1:-1300x740x24}
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "Xvfb did not start" >&2
    return 1
}

stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}

# Starts a private display (start_xvfb's size, if given) for the rest of the calling script,
# with a scratch folder in `scratch`; when the script exits, the program started by start_app,
# the display and the folder go.
begin_xvfb_session() {
    scratch=$(mktemp -d)
    app=""
    trap end_xvfb_session EXIT
    start_xvfb "$@"
}

end_xvfb_session() {
    stop_app
    stop_xvfb
    rm -rf "$scratch"
}

# Starts a program (the built keywell unless a command is given) in the background, its
# process id in `app`; its output is dropped.
start_app() {
    [ $# -gt 0 ] || set -- build/host/keywell
    "$@" >/dev/null 2>&1 &
    app=$!
}

stop_app() {
    if [ -n "${app:-}" ]; then
        kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
    fi
    app=""
}

# Waits for the program's window and prints its id.
wait_window() {
    # The title is translated, but always starts with the product name.
    timeout 20 xdotool search --sync --onlyvisible --name "^TAVERO" | head -n 1
}

# The places of bench/ui_geometry (in BUILD_DIR, default build) for the window's present size
# (the first window is sized from the screen), in UI_GEOMETRY; measured again only when the size
# changes. Fails, naming what is missing, when they cannot be had.
ui_places() { # window
    local size
    size=$(xdotool getwindowgeometry "$1" | awk '/Geometry:/ { print $2 }')
    [ -n "$size" ] || { echo "window $1 has no geometry" >&2; return 1; }
    if [ "$size" != "${UI_GEOMETRY_SIZE:-}" ]; then
        local helper=${BUILD_DIR:-build}/bench/ui_geometry
        [ -x "$helper" ] || { echo "$helper is missing (build with KEYWELL_BENCH)" >&2; return 1; }
        UI_GEOMETRY=$("$helper" "$size" 2>/dev/null)
        [ -n "$UI_GEOMETRY" ] || { echo "$helper printed no places for $size" >&2; return 1; }
        UI_GEOMETRY_SIZE=$size
    fi
}

# Enters a PIN on the window's keypad by clicking its keys, PAUSE seconds apart (default
# 0.05); their places come from build/bench/ui_geometry (the keypad takes no hardware keyboard).
type_pin() { # window pin [pause]
    local window=$1 pin=$2 pause=${3:-0.05} digit x y
    ui_places "$window"
    for digit in $(echo "$pin" | grep -o .); do
        read -r x y < <(echo "$UI_GEOMETRY" | awk -v k="pin-$digit" '$1 == k { print $2, $3 }')
        xdotool mousemove --window "$window" "$x" "$y" click 1
        sleep "$pause"
    done
}

# Right-clicks the first account row (opens its menu).
open_first_row_menu() {
    local window=$1 x y
    ui_places "$window"
    read -r x y < <(echo "$UI_GEOMETRY" | awk '$1 == "first-row" { print $2, $3 }')
    xdotool mousemove --window "$window" "$x" "$y" click 3
}

# Clicks a control whose place build/bench/ui_geometry prints ("help-button", ...).
click_named() {
    local window=$1 name=$2 x y
    ui_places "$window"
    read -r x y < <(echo "$UI_GEOMETRY" | awk -v k="$name" '$1 == k { print $2, $3 }')
    xdotool mousemove --window "$window" "$x" "$y" click 1
}
