#!/usr/bin/env bash
# Builds the two ways to install the program, in dist/:
#   tavero-authenticator_<version>_<arch>.deb   a Debian package (program in
#                                               /usr/lib/tavero-authenticator, commands in /usr/bin)
#   tavero-authenticator-<version>-linux-<arch>.zip
#                                               the per-user archive: one top-level folder holding
#                                               the complete relocatable tree (the form self-update
#                                               applies; scripts/install-user.sh installs it)
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
dir=${1:-build-package}
mkdir -p dist

# The Debian package: the program folder under /usr/lib, links in /usr/bin.
# Only what is installed is built (not the tests), and installing does not build the rest.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYWELL_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_INSTALL_PREFIX=/usr -DKEYWELL_INSTALL_PROGRAM_DIR=lib/tavero-authenticator \
    -DKEYWELL_DESKTOP_EXEC=keywell >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target keywell keywell-cli app keywell_camera \
    keywell_icons
(cd "$dir" && cpack -G DEB -B "$PWD/cpack" >/dev/null)
deb=$(ls -t "$dir"/cpack/*.deb | head -n 1)
cp "$deb" dist/

# The per-user archive: the same build, installed as a relocatable tree. Only the install
# rules change, so nothing is compiled again.
cmake -S . -B "$dir" -DKEYWELL_INSTALL_PROGRAM_DIR=. -DKEYWELL_DESKTOP_EXEC=keywell >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
arch=$(uname -m)
name=tavero-authenticator-$version
stage=$dir/stage
rm -rf "$stage"
cmake --install "$dir" --prefix "$stage/$name" --strip >/dev/null
archive=$PWD/dist/$name-linux-$arch.zip
rm -f "$archive"
(cd "$stage" && cmake -E tar cf "$archive" --format=zip "$name")
echo "dist/$(basename "$deb")"
echo "dist/$(basename "$archive")"
