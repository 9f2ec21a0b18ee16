#!/usr/bin/env bash
# scripts/release.sh refuses, before it builds anything, a release that the development key
# (committed in the repository) could update: signed with it, or trusting it for the next update,
# unless --test-release says so; and a key file that holds no Ed25519 private key.
# Usage: test_release_keys.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl genpkey -algorithm ed25519 -out "$work/maker.pem" 2>/dev/null
echo "not a key" >"$work/junk.pem"
dev_public=$(openssl pkey -in "$source/scripts/dev-release-key.pem" -pubout -outform DER |
    tail -c 32 | base64)

status=0
while IFS='|' read -r case trusted key expected; do
    code=0
    KEYWELL_RELEASE_PUBLIC_KEY=$trusted timeout 20 "$source/scripts/release.sh" --build 5 \
        --url-base https://releases.invalid --key "$key" --out "$work/out" \
        >"$work/out.txt" 2>&1 || code=$?
    if [ "$code" -ne 1 ] || ! grep -q "$expected" "$work/out.txt"; then
        echo "FAIL: $case: exit $code, said: $(cat "$work/out.txt")" >&2
        status=1
    fi
done <<EOF2
signed with the development key||$source/scripts/dev-release-key.pem|is the development key
trusting the development key explicitly|$dev_public|$work/maker.pem|would trust the development key
a key file without a key||$work/junk.pem|holds no Ed25519 private key
EOF2
[ ! -e "$work/out" ] || { echo "FAIL: a refused release wrote $work/out" >&2; status=1; }
[ $status -eq 0 ] && echo "release.sh refuses what the development key could update"
exit $status
