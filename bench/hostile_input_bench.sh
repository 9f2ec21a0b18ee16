#!/usr/bin/env bash
# Memory and time of the readers of outside input on big and hostile input, each against the
# same work done by another build when BEFORE_CLI / BEFORE_SERVICE name its binaries:
#   backup    keywell-cli backup-open of a 200,000-account backup (about 50 MB): max resident
#             set and CPU time; then a 120 KB file nested 60,000 deep and one of 200,000 members
#   service   maker-service against a 100 MB body, a 200 KB body nested 100,000 deep, bodies of
#             60,000 and 200,000 members, and 100 idle connections under a 64-descriptor limit
#             (service CPU time in 2 s)
# Usage: bench/hostile_input_bench.sh   (from the repository root, after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli=${CLI:-build/cli/keywell-cli}
service=${SERVICE:-build/service/maker-service}

python3 - "$work" <<'PY'
import base64, json, sys
work = sys.argv[1]
issuers = ["GitHub", "Google", "Microsoft", "Dropbox", "Amazon", "Proton", "Slack", "Discord",
           "Bank", "Cloudflare"]
with open(work + "/accounts.jsonl", "w") as f:
    for i in range(200000):
        secret = base64.b32encode(("seed-secret-%08d" % i).encode()).decode().rstrip("=")
        f.write(json.dumps({"id": "id%014d" % i, "issuer": issuers[i % 10],
                            "label": "user%d@example.com" % i, "secret": secret,
                            "algorithm": "SHA1", "digits": 6, "period": 30, "type": "totp",
                            "counter": 0}, separators=(",", ":")) + "\n")
with open(work + "/deep.oab", "w") as f:
    f.write('{"x":' + "[" * 60000 + "]" * 60000 + ',"format":"olva-authenticator-backup"}')
with open(work + "/wide.oab", "w") as f:
    f.write("{" + ",".join('"k%d":%d' % (i, i) for i in range(200000)) + ',"format":"x"}')
PY
echo 'bench password' | "$cli" backup-create "$work/accounts.jsonl" -o "$work/200k.oab"
echo "== backup ($(stat -c %s "$work/200k.oab") bytes)"
for binary in "$cli" ${BEFORE_CLI:-}; do
    for file in 200k deep wide; do
        echo 'bench password' | /usr/bin/time -f "$binary $file: %e s wall, %U s user, %S s sys, %M KB max RSS, exit %x" \
            timeout 600 "$binary" backup-open "$work/$file.oab" 2>&1 >/dev/null | grep -E "signal|KB max" || true
    done
done

echo "== service"
for binary in "$service" ${BEFORE_SERVICE:-}; do
    for what in upload deep wide fds; do
        echo "-- $binary $what"
        timeout 300 python3 bench/hostile_service_probe.py "$binary" 18977 "$what" || true
    done
done
