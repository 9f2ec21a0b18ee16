#!/usr/bin/env bash
# keywell-cli needs QtCore, OpenSSL and libargon2: it must not load the network, GUI, D-Bus or
# credential store libraries, whose loading would cost every command (a code for one link most).
# Usage: test_libraries.sh KEYWELL_CLI
set -euo pipefail
needed=$(readelf -d "$1" | awk '/NEEDED/ { gsub(/[][]/, "", $5); print $5 }')
echo "$needed"
unwanted=$(echo "$needed" | grep -E '^lib(Qt6(Network|Gui|Widgets|DBus|Svg)|qt6keychain|QCoro6Network|dbus-1)' || true)
if [ -n "$unwanted" ]; then
    echo "keywell-cli loads libraries no command needs: $unwanted" >&2
    exit 1
fi
