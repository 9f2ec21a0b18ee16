#!/usr/bin/env bash
# Packs an install tree as the self-update expects it (one top-level folder NAME holding the
# whole tree, zip) and prints the signed offer map for the registry's "linux" entry:
#
#   scripts/release-pack.sh CLI STAGE NAME BUILD KEY.pem URL ZIP
#
# CLI is the keywell-cli that signs, STAGE the folder that holds STAGE/NAME.
set -euo pipefail
if [ $# -ne 7 ]; then
    echo "usage: scripts/release-pack.sh CLI STAGE NAME BUILD KEY.pem URL ZIP" >&2
    exit 2
fi
cli=$(realpath "$1") stage=$2 name=$3 build=$4 key=$(realpath "$5") url=$6
zip=$(realpath -m "$7")
[ -d "$stage/$name" ] || { echo "release-pack.sh: no folder $stage/$name" >&2; exit 1; }
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")
"$cli" release-sign --key "$key" --build "$build" --url "$url" "$zip"
