#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the tools need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-httpserver-dev
    qt6-image-formats-plugins libqt6sql6-sqlite qcoro-qt6-dev libssl-dev libargon2-dev nlohmann-json3-dev
    libzxing-dev qtkeychain-qt6-dev libqrencode-dev
    gstreamer1.0-plugins-good
    libgtest-dev libgmock-dev googletest libbenchmark-dev g++-mingw-w64-x86-64
    fonts-noto-core fonts-droid-fallback fonts-noto-color-emoji xvfb xauth x11-utils imagemagick
    xdotool libx11-dev libxdamage-dev zip unzip
    oathtool argon2 openssl chromium
    dpkg-dev file desktop-file-utils appstream unzip
    dbus python3-dbusmock python3-argon2 python3-cryptography
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
