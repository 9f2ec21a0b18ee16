#!/usr/bin/env bash
# An Aegis vault that keywell-cli exports opens with an independent implementation of Aegis's
# published vault format (Python's hashlib.scrypt and cryptography's AES-GCM), not only with this
# app's own importer: the slot's scrypt parameters, the sealed master key and the sealed
# database are each checked, and the entries hold the accounts of the backup.
# Usage: test_aegis_export_opens.sh KEYWELL_CLI
set -euo pipefail
cli=$1
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/accounts.txt" <<'ACCOUNTS'
{"id":"a1","issuer":"Bänk","label":"ann","secret":"5OM4WOOGPLQEF6UGN3CPEOOLWU","algorithm":"SHA256","digits":7,"period":20,"type":"totp","counter":0}
{"id":"b2","issuer":"","label":"x:y","secret":"KRSXG5CTMVRXEZLU","algorithm":"SHA512","digits":8,"period":30,"type":"hotp","counter":9007199254740993}
{"id":"c3","issuer":"Steam","label":"gamer","secret":"JBSWY3DPEHPK3PXP","algorithm":"SHA1","digits":5,"period":30,"type":"steam","counter":0}
ACCOUNTS
printf '%s\n' 'backup pw' | "$cli" backup-create "$work/accounts.txt" -o "$work/b.oab" >/dev/null
printf '%s\n%s\n' 'backup pw' 'export pw ✓' |
    "$cli" export --format aegis -o "$work/vault.json" "$work/b.oab" 2>/dev/null

"$python" - "$work/vault.json" 'export pw ✓' <<'PY'
import base64, hashlib, json, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

vault = json.load(open(sys.argv[1], encoding="utf-8"))
password = sys.argv[2].encode("utf-8")
assert vault["version"] == 1, vault["version"]
header = vault["header"]
slot = [s for s in header["slots"] if s["type"] == 1][0]
assert (slot["n"], slot["r"], slot["p"]) == (32768, 8, 1), slot
salt = bytes.fromhex(slot["salt"])
assert len(salt) == 32
kek = hashlib.scrypt(password, salt=salt, n=slot["n"], r=slot["r"], p=slot["p"], dklen=32,
                     maxmem=64 * 1024 * 1024)
kp = slot["key_params"]
master = AESGCM(kek).decrypt(bytes.fromhex(kp["nonce"]),
                             bytes.fromhex(slot["key"]) + bytes.fromhex(kp["tag"]), None)
assert len(master) == 32
p = header["params"]
db = json.loads(AESGCM(master).decrypt(bytes.fromhex(p["nonce"]),
                                       base64.b64decode(vault["db"]) + bytes.fromhex(p["tag"]),
                                       None))
assert db["version"] == 3, db["version"]
got = [(e["type"], e["issuer"], e["name"], e["info"]["secret"], e["info"]["algo"],
        e["info"]["digits"], e["info"].get("period"), e["info"].get("counter"))
       for e in db["entries"]]
want = [("totp", "Bänk", "ann", "5OM4WOOGPLQEF6UGN3CPEOOLWU", "SHA256", 7, 20, None),
        ("hotp", "", "x:y", "KRSXG5CTMVRXEZLU", "SHA512", 8, None, 9007199254740993),
        ("steam", "Steam", "gamer", "JBSWY3DPEHPK3PXP", "SHA1", 5, 30, None)]
assert got == want, got
for e in db["entries"]:
    assert len(e["uuid"]) == 36, e["uuid"]
PY
