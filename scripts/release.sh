#!/usr/bin/env bash
# Builds a release of build number N, packs its install tree as the self-update expects (one
# top-level folder "authenticator-N" holding the whole tree) and signs it:
#
#   scripts/release.sh --build N --url-base URL --key KEY.pem [--test-release] [--out DIR]
#
# Writes DIR/authenticator-N.zip and DIR/authenticator-N.offer.json, the offer map for the
# registry's "linux" entry (URL-BASE/authenticator-N.zip). The development key of
# scripts/dev-release-key.pem is refused unless --test-release says this is a test release.
# KEYWELL_RELEASE_PUBLIC_KEY (Base64 raw Ed25519 key) in the environment sets the key that the
# new build itself trusts for the next update; the default is the public half of KEY. A release
# that would trust the development key is a test release too.
set -euo pipefail
cd "$(dirname "$0")/.."

build="" url_base="" key="" test_release=0 out="build-release/out"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --url-base) url_base=${2%/}; shift 2 ;;
        --key) key=$2; shift 2 ;;
        --test-release) test_release=1; shift ;;
        --out) out=$2; shift 2 ;;
        *) echo "release.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
if ! [[ $build =~ ^[1-9][0-9]*$ ]] || [ -z "$url_base" ] || [ -z "$key" ]; then
    echo "usage: scripts/release.sh --build N --url-base URL --key KEY.pem [--test-release] [--out DIR]" >&2
    exit 2
fi

public_of() { openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64; }
dev_public=$(public_of scripts/dev-release-key.pem)
signing_public=$(public_of "$key" 2>/dev/null) || {
    echo "release.sh: $key holds no Ed25519 private key (PKCS#8 PEM)" >&2
    exit 1
}
if [ "$signing_public" = "$dev_public" ] && [ $test_release -eq 0 ]; then
    echo "release.sh: $key is the development key; sign real releases with the maker's key" \
         "(or pass --test-release)." >&2
    exit 1
fi
# Whoever holds the development key (it is in the repository) could sign updates for a build
# that trusts it: only test releases may.
trusted=${KEYWELL_RELEASE_PUBLIC_KEY:-$signing_public}
if [ "$trusted" = "$dev_public" ] && [ $test_release -eq 0 ]; then
    echo "release.sh: the build would trust the development key for its updates; set" \
         "KEYWELL_RELEASE_PUBLIC_KEY to the maker's public key (or pass --test-release)." >&2
    exit 1
fi

scripts/setup-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYWELL_BENCH=OFF \
    -DKEYWELL_INSTALL_PROGRAM_DIR=. -DKEYWELL_DESKTOP_EXEC=keywell \
    -DKEYWELL_OLVA_BUILD="$build" -DKEYWELL_RELEASE_PUBLIC_KEY="$trusted" >/dev/null
cmake --build build-release

name="authenticator-$build"
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The relocatable install tree (program, "data" folder, menu entry and icons) under one
# top-level folder: the form the apply script mirrors over the install folder.
cmake --install build-release --prefix "$stage/$name" --strip >/dev/null
scripts/release-pack.sh build-release/cli/keywell-cli "$stage" "$name" "$build" "$key" \
    "$url_base/$name.zip" "$out/$name.zip" > "$out/$name.offer.json"
echo "$out/$name.zip"
echo "$out/$name.offer.json: $(cat "$out/$name.offer.json")"
