#!/usr/bin/env bash
# The install as a user gets it: `cmake --install` into a scratch DESTDIR gives a complete tree
# whose menu entry and AppStream data validate, whose commands run from where they were put, and
# whose program opens its window (under a private Xvfb display, with scratch data folders).
# With "deb", also packs the Debian package and checks its contents and dependencies.
# Usage: test_install.sh BUILD_DIR SOURCE_DIR [deb]
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    stop_xvfb 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/opt/tavero-test
DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >/dev/null
tree=$work/root$prefix
app_id=app.tavero.authenticator
for file in keywell keywell-cli data/libapp.so data/libkeywell_camera.so \
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$app_id.svg; do
    [ -e "$tree/$file" ] || fail "missing $file"
done
for size in 16 24 32 48 64 128 256 512; do
    png=$tree/share/icons/hicolor/${size}x$size/apps/$app_id.png
    [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x$size" ] ||
        fail "icon $size is not ${size}x$size"
done
grep -q '^MimeType=x-scheme-handler/olvaauthenticator;' "$tree/share/applications/$app_id.desktop" ||
    fail "the menu entry does not open olvaauthenticator links"
desktop-file-validate "$tree/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$tree/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$tree/share/metainfo/$app_id.metainfo.xml"

# Relocatable: no path into the build folder is left in what was installed.
for binary in "$tree/keywell" "$tree/keywell-cli" "$tree"/data/*.so; do
    if readelf -d "$binary" | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then
        fail "$binary still points into the build folder"
    fi
done
moved=$work/moved
mv "$tree" "$moved"
"$moved/keywell-cli" --help | grep -q backup-open || fail "keywell-cli --help from the tree"

# The installed program opens its window.
. "$source/scripts/xvfb-session.sh"
start_xvfb 800x600x24
mkdir -p "$work/data" "$work/config"
KEYWELL_DATA_DIR=$work/data KEYWELL_CONFIG_DIR=$work/config KEYWELL_MASTER_KEY=file \
    "$moved/keywell" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_window) || true
[ -n "$window" ] || { cat "$work/app.log" >&2; fail "the installed program showed no window"; }
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

[ "${3:-}" = deb ] || exit 0
# The Debian package: files in place, library dependencies computed, commands run.
(cd "$build" && cpack -G DEB -B "$work/cpack" \
    -D CPACK_PACKAGING_INSTALL_PREFIX=/usr >/dev/null 2>&1)
deb=$(ls "$work"/cpack/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libssl3 libargon2; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
grep -q "/usr/share/applications/$app_id.desktop" <<<"$contents" || fail "no menu entry"
dpkg-deb -x "$deb" "$work/deb"
program=$(find "$work/deb" -name keywell-cli -type f | head -n 1)
"$program" --help | grep -q backup-open || fail "keywell-cli --help from the package"
echo "install tree and package are complete"
