#!/usr/bin/env bash
# Builds the two ways to install the program, in dist/:
#   tavero-authenticator_<version>_<arch>.deb   a Debian package (program in
#                                               /usr/lib/tavero-authenticator, commands in /usr/bin)
#   tavero-authenticator-<version>-linux-<arch>.zip
#                                               the per-user archive: one top-level folder holding
#                                               the complete relocatable tree (the form self-update
#                                               applies; scripts/install-user.sh installs it)
# Usage: [KEYWELL_RELEASE_PUBLIC_KEY=KEY] scripts/package.sh [BUILD_DIR]   (default build-package)
# KEYWELL_RELEASE_PUBLIC_KEY (Base64 of the maker's raw Ed25519 public key) is the key the
# per-user archive's self-update checks packages with; without it that archive trusts no key and
# never updates itself. The Debian package never updates itself (its package manager does), so
# it trusts no key either way. The development key is refused.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
dir=${1:-build-package}
release_key=${KEYWELL_RELEASE_PUBLIC_KEY:-}
dev_key=$(openssl pkey -in scripts/dev-release-key.pem -pubout -outform DER | tail -c 32 | base64)
if [ "$release_key" = "$dev_key" ]; then
    echo "package.sh: KEYWELL_RELEASE_PUBLIC_KEY is the development key, whose private half is" \
         "in the repository; give the maker's public key." >&2
    exit 1
fi
[ -n "$release_key" ] || echo "package.sh: no KEYWELL_RELEASE_PUBLIC_KEY: the per-user archive" \
    "will not update itself." >&2
mkdir -p dist

# The Debian package: the program folder under /usr/lib, links in /usr/bin.
# Only what is installed is built (not the tests), and installing does not build the rest.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYWELL_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DKEYWELL_RELEASE_PUBLIC_KEY= \
    -DCMAKE_INSTALL_PREFIX=/usr -DKEYWELL_INSTALL_PROGRAM_DIR=lib/tavero-authenticator \
    -DKEYWELL_DESKTOP_EXEC=keywell >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target keywell keywell-cli app keywell_camera \
    keywell_icons
(cd "$dir" && cpack -G DEB -B "$PWD/cpack" >/dev/null)
deb=$(ls -t "$dir"/cpack/*.deb | head -n 1)
cp "$deb" dist/

# The per-user archive: the same build, installed as a relocatable tree, trusting the release
# key. Only the install rules and the one file that holds the key change, so little is
# compiled again.
cmake -S . -B "$dir" -DKEYWELL_INSTALL_PROGRAM_DIR=. -DKEYWELL_DESKTOP_EXEC=keywell \
    -DKEYWELL_RELEASE_PUBLIC_KEY="$release_key" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target keywell keywell-cli app keywell_camera \
    keywell_icons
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
