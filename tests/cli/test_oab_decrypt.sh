#!/usr/bin/env bash
# The published backup reader (tools/oab_decrypt.py, written only from docs/backup-format.md)
# opens a backup that keywell-cli wrote with the app's own code into exactly the same accounts,
# and refuses a wrong password and a changed file as the app does.
# Usage: test_oab_decrypt.sh KEYWELL_CLI SOURCE_DIR
set -euo pipefail
cli=$1
tool=$2/tools/oab_decrypt.py
# The Debian packages the tool needs belong to the system's Python, which another Python on the
# PATH may hide.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

cat >"$work/accounts.txt" <<'ACCOUNTS'
{"id":"a1","issuer":"GitHub","label":"alice@example.com","secret":"JBSWY3DPEHPK3PXP","algorithm":"SHA1","digits":6,"period":30,"type":"totp","counter":0}
{"id":"b2","issuer":"Bänk \"Ω\"","label":"bob","secret":"GEZDGNBVGY3TQOJQ","algorithm":"SHA256","digits":8,"period":60,"type":"hotp","counter":9007199254740993}
{"id":"c3","issuer":"","label":"no issuer","secret":"MFRGGZDFMZTWQ2LK","algorithm":"SHA512","digits":6,"period":30,"type":"totp","counter":0}
ACCOUNTS
password='correct horse battery'
printf '%s\n' "$password" | "$cli" backup-create "$work/accounts.txt" -o "$work/b.oab" >/dev/null
printf '%s\n' "$password" | "$cli" backup-open "$work/b.oab" >"$work/by-app.txt"

if ! printf '%s\n' "$password" | "$python" "$tool" "$work/b.oab" >"$work/by-tool.txt"; then
    fail "the tool did not open the app's backup"
fi
cmp -s "$work/by-app.txt" "$work/by-tool.txt" ||
    fail "the tool read other accounts than the app: $(diff "$work/by-app.txt" "$work/by-tool.txt")"
# The 64-bit counter survives exactly (a reader over doubles would round it).
grep -q '"counter":9007199254740993' "$work/by-tool.txt" || fail "the HOTP counter was not kept"

code=0
printf '%s\n' 'wrong password' | "$python" "$tool" "$work/b.oab" >"$work/out.txt" 2>"$work/err.txt" || code=$?
[ "$code" -eq 1 ] && grep -q 'Wrong password, or the file has been changed.' "$work/err.txt" &&
    [ ! -s "$work/out.txt" ] || fail "wrong password: exit $code, $(cat "$work/err.txt")"

# One character of the sealed data changed: refused, nothing printed.
"$python" - "$work/b.oab" "$work/changed.oab" <<'PY'
import json, sys
envelope = json.load(open(sys.argv[1], encoding="utf-8"))
data = envelope["data"]
envelope["data"] = ("B" if data[0] == "A" else "A") + data[1:]
open(sys.argv[2], "w", encoding="utf-8").write(json.dumps(envelope, indent=1))
PY
code=0
printf '%s\n' "$password" | "$python" "$tool" "$work/changed.oab" >"$work/out.txt" 2>"$work/err.txt" || code=$?
[ "$code" -eq 1 ] && [ ! -s "$work/out.txt" ] || fail "changed data: exit $code"

echo '{"format":"something else"}' >"$work/other.json"
code=0
printf '%s\n' "$password" | "$python" "$tool" "$work/other.json" >/dev/null 2>"$work/err.txt" || code=$?
[ "$code" -eq 1 ] && grep -q 'not a TAVERO Authenticator backup' "$work/err.txt" ||
    fail "another file: exit $code, $(cat "$work/err.txt")"
exit $status
