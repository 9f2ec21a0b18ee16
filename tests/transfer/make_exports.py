#!/usr/bin/env python3
"""Writes one export file per format (and variant) that the importer reads, from each format's
published facts, with Python's own crypto (hashlib, cryptography, argon2-cffi): the importer's
crypto is checked against an independent implementation, not against itself.

Usage: make_exports.py OUT_DIR
Writes the files into OUT_DIR and OUT_DIR/manifest.json: for each file its format name, whether
it is encrypted, its password, the accounts it must give (in file order), how many entries it
must leave out, and whether it is read only with its format named (nothing in it tells it)."""

import base64
import hashlib
import json
import os
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

PASSWORD = "correct horse ✓ battery"

# The accounts, as this app stores them (id aside).
ACME = dict(issuer="Acme", label="ann@example.com", secret="JBSWY3DPEHPK3PXP", algorithm="SHA1",
            digits=6, period=30, type="totp", counter=0)
BANK = dict(issuer="Bank", label="bob", secret="GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ",
            algorithm="SHA256", digits=8, period=60, type="totp", counter=0)
FORGE = dict(issuer="Forge", label="carl", secret="MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U",
             algorithm="SHA512", digits=7, period=30, type="hotp", counter=7)
STEAM_KEY = bytes(range(1, 21))
STEAM = dict(issuer="Steam", label="dana", secret=base64.b32encode(STEAM_KEY).decode(),
             algorithm="SHA1", digits=5, period=30, type="steam", counter=0)


def b32bytes(secret):
    return base64.b32decode(secret + "=" * (-len(secret) % 8))


def link(a, extra=""):
    from urllib.parse import quote
    kind = a["type"]
    query = "secret=%s&issuer=%s&algorithm=%s&digits=%d&period=%d" % (
        a["secret"], quote(a["issuer"]), a["algorithm"], a["digits"], a["period"])
    if kind == "hotp":
        query += "&counter=%d" % a["counter"]
    return "otpauth://%s/%s:%s?%s%s" % (kind, quote(a["issuer"]), quote(a["label"]), query, extra)


def gcm(key, nonce, plain):
    return AESGCM(key).encrypt(nonce, plain, None)  # ciphertext followed by the 16-byte tag


# --- Aegis -------------------------------------------------------------------------------------

def aegis_db(accounts):
    entries = []
    for i, a in enumerate(accounts):
        entries.append({
            "type": a["type"], "uuid": "00000000-0000-0000-0000-%012d" % i, "name": a["label"],
            "issuer": a["issuer"], "note": "", "favorite": False, "icon": None,
            "info": {"secret": a["secret"], "algo": a["algorithm"], "digits": a["digits"],
                     "period": a["period"], **({"counter": a["counter"]} if a["type"] == "hotp" else {})},
            "groups": []})
    # A kind this app does not compute.
    entries.append({"type": "motp", "uuid": "x", "name": "m", "issuer": "M",
                    "info": {"secret": "JBSWY3DPEHPK3PXP", "algo": "MD5", "digits": 6,
                             "period": 10, "pin": "1234"}})
    return {"version": 3, "entries": entries, "groups": []}


def aegis_plain(accounts):
    return json.dumps({"version": 1, "header": {"slots": None, "params": None},
                       "db": aegis_db(accounts)}, indent=4).encode()


def aegis_encrypted(accounts, password):
    master = os.urandom(32)
    db_nonce = os.urandom(12)
    sealed_db = gcm(master, db_nonce, json.dumps(aegis_db(accounts)).encode())
    salt = os.urandom(32)
    kek = hashlib.scrypt(password.encode(), salt=salt, n=32768, r=8, p=1, maxmem=64 << 20,
                         dklen=32)
    key_nonce = os.urandom(12)
    sealed_key = gcm(kek, key_nonce, master)
    slots = [
        # A biometric slot comes first in real vaults; it must be passed over.
        {"type": 2, "uuid": "b", "key": os.urandom(32).hex(),
         "key_params": {"nonce": os.urandom(12).hex(), "tag": os.urandom(16).hex()}},
        {"type": 1, "uuid": "p", "key": sealed_key[:-16].hex(),
         "key_params": {"nonce": key_nonce.hex(), "tag": sealed_key[-16:].hex()},
         "n": 32768, "r": 8, "p": 1, "salt": salt.hex(), "repaired": True, "is_backup": False},
    ]
    return json.dumps({"version": 1,
                       "header": {"slots": slots, "params": {"nonce": db_nonce.hex(),
                                                             "tag": sealed_db[-16:].hex()}},
                       "db": base64.b64encode(sealed_db[:-16]).decode()}).encode()


# --- 2FAS --------------------------------------------------------------------------------------

def twofas_services(accounts, schema):
    services = []
    for i, a in enumerate(accounts):
        otp = {"account": a["label"], "digits": a["digits"], "period": a["period"],
               "algorithm": a["algorithm"], "tokenType": a["type"].upper(),
               "counter": a["counter"], "source": "Manual"}
        if schema >= 2:
            otp["issuer"] = a["issuer"]
            otp["label"] = "%s:%s" % (a["issuer"], a["label"])
        services.append({"name": a["issuer"], "secret": a["secret"], "updatedAt": 1700000000000,
                         "otp": otp, "order": {"position": i},
                         "icon": {"selected": "Label", "label": {"text": "AC",
                                                                 "backgroundColor": "Orange"}}})
    return services


def twofas(accounts, schema, password=None):
    document = {"services": twofas_services(accounts, schema), "groups": [],
                "updatedAt": 1700000000000, "schemaVersion": schema, "appVersionCode": 5000017,
                "appVersionName": "5.3.5", "appOrigin": "android"}
    if password is not None:
        salt = os.urandom(32)
        key = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, 10000, 32)
        iv = os.urandom(12)
        sealed = gcm(key, iv, json.dumps(document["services"]).encode())
        b64 = lambda b: base64.b64encode(b).decode()
        document["services"] = []
        document["servicesEncrypted"] = "%s:%s:%s" % (b64(sealed), b64(salt), b64(iv))
        ref_iv = os.urandom(12)
        document["reference"] = "%s:%s:%s" % (b64(gcm(key, ref_iv, b"reference")), b64(salt),
                                              b64(ref_iv))
    return json.dumps(document).encode()


# --- andOTP ------------------------------------------------------------------------------------

def andotp_plain_json(accounts, old_labels=False):
    entries = []
    for a in accounts:
        entry = {"secret": a["secret"], "digits": a["digits"], "type": a["type"].upper(),
                 "algorithm": a["algorithm"], "thumbnail": "Default", "last_used": 0,
                 "used_frequency": 0, "period": a["period"], "tags": []}
        if a["type"] == "hotp":
            entry["counter"] = a["counter"]
        if old_labels:
            entry["label"] = "%s - %s" % (a["issuer"], a["label"])
        else:
            entry["issuer"] = a["issuer"]
            entry["label"] = a["label"]
        entries.append(entry)
    return json.dumps(entries).encode()


def andotp_encrypted(accounts, password, rounds=2000):
    salt = os.urandom(12)
    key = hashlib.pbkdf2_hmac("sha1", password.encode(), salt, rounds, 32)
    nonce = os.urandom(12)
    return rounds.to_bytes(4, "big") + salt + nonce + gcm(key, nonce,
                                                           andotp_plain_json(accounts))


def andotp_encrypted_old(accounts, password):
    key = hashlib.sha256(password.encode()).digest()
    nonce = os.urandom(12)
    return nonce + gcm(key, nonce, andotp_plain_json(accounts))


# --- Bitwarden ---------------------------------------------------------------------------------

def bitwarden_json(items):
    return json.dumps({"encrypted": False, "folders": [], "items": [
        {"id": "i%d" % i, "organizationId": None, "folderId": None, "type": 1, "reprompt": 0,
         "name": name, "notes": None, "favorite": False,
         "login": {"uris": [], "username": user, "password": "pw", "totp": totp},
         "collectionIds": None} for i, (name, user, totp) in enumerate(items)]}).encode()


def bitwarden_csv(items):
    rows = ["folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
            "login_password,login_totp"]
    for name, user, totp in items:
        cell = lambda v: '"%s"' % v.replace('"', '""') if v and any(c in v for c in ',"\n') else (v or "")
        rows.append(",".join(["", "", "login", cell(name), cell('a note, "quoted"\nover lines'),
                              "", "0", "https://example.com", cell(user), "pw", cell(totp)]))
    return ("\r\n".join(rows) + "\r\n").encode()


# --- Authenticator Pro -------------------------------------------------------------------------

def authpro_json(accounts):
    kinds = {"hotp": 1, "totp": 2, "steam": 4}
    algorithms = {"SHA1": 0, "SHA256": 1, "SHA512": 2}
    items = [{"Type": kinds[a["type"]], "Icon": None, "Issuer": a["issuer"],
              "Username": a["label"], "Secret": a["secret"], "Pin": None,
              "Algorithm": algorithms[a["algorithm"]], "Digits": a["digits"],
              "Period": a["period"], "Counter": a["counter"], "Ranking": 0, "CopyCount": 0}
             for a in accounts]
    items.append({"Type": 5, "Issuer": "Yandex", "Username": "y", "Secret": "JBSWY3DPEHPK3PXP",
                  "Pin": "1234", "Algorithm": 0, "Digits": 8, "Period": 30, "Counter": 0})
    return json.dumps({"Authenticators": items, "Categories": [], "AuthenticatorCategories": [],
                       "CustomIcons": []}).encode()


def authpro_encrypted(accounts, password):
    import argon2
    salt = os.urandom(16)
    key = argon2.low_level.hash_secret_raw(password.encode(), salt, time_cost=3,
                                           memory_cost=65536, parallelism=4, hash_len=32,
                                           type=argon2.low_level.Type.ID)
    iv = os.urandom(12)
    return b"AUTHENTICATORPRO" + salt + iv + gcm(key, iv, authpro_json(accounts))


def authpro_encrypted_legacy(accounts, password):
    salt = os.urandom(20)
    key = hashlib.pbkdf2_hmac("sha1", password.encode(), salt, 64000, 32)
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    plain = padder.update(authpro_json(accounts)) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return b"AuthenticatorPro" + salt + iv + encryptor.update(plain) + encryptor.finalize()


# --- the rest ----------------------------------------------------------------------------------

def freeotp_plus(accounts):
    tokens = []
    for a in accounts:
        raw = b32bytes(a["secret"])
        tokens.append({"algo": a["algorithm"], "counter": a["counter"], "digits": a["digits"],
                       "issuerExt": a["issuer"], "issuerInt": "", "label": a["label"],
                       "period": a["period"], "type": a["type"].upper(),
                       "secret": [b - 256 if b > 127 else b for b in raw]})
    return json.dumps({"tokenOrder": ["%s:%s" % (a["issuer"], a["label"]) for a in accounts],
                       "tokens": tokens}).encode()


def proton(accounts):
    entries = []
    for i, a in enumerate(accounts):
        if a["type"] == "steam":
            content = {"uri": "steam://" + a["secret"], "entry_type": "Steam", "name": a["label"]}
        else:
            content = {"uri": link(a), "entry_type": "Totp", "name": a["label"]}
        entries.append({"id": "e%d" % i, "content": content, "note": None})
    return json.dumps({"version": 1, "entries": entries}).encode()


def steam_mafile(account):
    return json.dumps({
        "shared_secret": base64.b64encode(b32bytes(account["secret"])).decode(),
        "serial_number": "1234567890", "revocation_code": "R12345", "uri": "otpauth://totp/x",
        "server_time": 1700000000, "account_name": account["label"], "token_gid": "abc",
        "identity_secret": base64.b64encode(b"i" * 20).decode(), "secret_1": "c2VjcmV0",
        "status": 1, "device_id": "android:0000", "fully_enrolled": True,
        "Session": {"SessionID": "s", "SteamID": 76561190000000000}}).encode()


def ente(accounts):
    display = "&codeDisplay=%7B%22pinned%22%3Afalse%2C%22trashed%22%3Afalse%2C%22tapCount%22%3A0%7D"
    return "\n".join(link(a, display) for a in accounts).encode() + b"\n"


def otpauth_list(accounts):
    lines = ["# exported by hand", ""]
    for a in accounts:
        lines += [link(a), "   "]
    return "\r\n".join(lines).encode()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    everything = [ACME, BANK, FORGE, STEAM]
    no_steam = [ACME, BANK, FORGE]
    manifest = {}

    def write(name, data, fmt, accounts, encrypted=False, skipped=0, password=None,
              forced=False):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        manifest[name] = {"format": fmt, "encrypted": encrypted, "password": password,
                          "accounts": accounts, "skipped": skipped, "forced": forced}

    write("aegis-plain.json", aegis_plain(everything), "aegis", everything, skipped=1)
    write("aegis-encrypted.json", aegis_encrypted(everything, PASSWORD), "aegis", everything,
          True, 1, PASSWORD)
    # Schema 1 has no issuer in "otp": the service's name stands for it.
    for schema in (1, 2, 3, 4):
        write("2fas-schema%d.2fas" % schema, twofas(everything, schema), "2fas", everything)
    write("2fas-encrypted.2fas", twofas(everything, 4, PASSWORD), "2fas", everything, True, 0,
          PASSWORD)
    write("andotp.json", andotp_plain_json(everything), "andotp", everything)
    write("andotp-old-labels.json", andotp_plain_json(everything, old_labels=True), "andotp",
          everything)
    write("andotp.json.aes", andotp_encrypted(everything, PASSWORD), "andotp", everything, True,
          0, PASSWORD)
    # The oldest encrypted form has nothing to tell it by: it is read when the format is named.
    write("andotp-old.json.aes", andotp_encrypted_old(everything, PASSWORD), "andotp",
          everything, True, 0, PASSWORD, forced=True)
    bare = dict(ACME, issuer="Bare", label="eve")
    items = [("Acme", "ann@example.com", link(ACME)),
             ("Bank site", "bob", link(BANK)),
             ("Steam", "dana", "steam://" + STEAM["secret"]),
             ("Bare", "eve", "jbsw y3dp ehpk 3pxp"),
             ("Password only", "zed", None)]
    bitwarden_expected = [ACME, BANK, STEAM, bare]
    write("bitwarden.json", bitwarden_json(items), "bitwarden", bitwarden_expected)
    write("bitwarden.csv", bitwarden_csv(items), "bitwarden", bitwarden_expected)
    write("ente.txt", ente(everything), "ente", everything)
    write("freeotp-plus.json", freeotp_plus(no_steam), "freeotp-plus", no_steam)
    proton_accounts = [ACME, BANK, STEAM]
    write("proton.json", proton(proton_accounts), "proton", proton_accounts)
    write("authenticator-pro.json", authpro_json(everything), "authenticator-pro", everything,
          skipped=1)
    write("authenticator-pro.authpro", authpro_encrypted(everything, PASSWORD),
          "authenticator-pro", everything, True, 1, PASSWORD)
    write("authenticator-pro-legacy.authpro", authpro_encrypted_legacy(everything, PASSWORD),
          "authenticator-pro", everything, True, 1, PASSWORD)
    write("dana.maFile", steam_mafile(STEAM), "steam", [STEAM])
    write("links.txt", otpauth_list(everything), "otpauth", everything)

    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, ensure_ascii=False)


if __name__ == "__main__":
    main()
