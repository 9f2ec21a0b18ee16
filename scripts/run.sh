#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and starts the program. Without a display (no
# DISPLAY or WAYLAND_DISPLAY) the window opens on a private Xvfb display; scripts/screenshot.sh
# shows what it looks like.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting the window under Xvfb (stop with Ctrl+C)."
    exec xvfb-run -a -s "-screen 0 1300x740x24" build/host/keywell "$@"
fi
exec build/host/keywell "$@"
