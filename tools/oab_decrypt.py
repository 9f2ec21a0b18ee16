#!/usr/bin/env python3
"""Decrypt a TAVERO Authenticator backup (.oab) without the app.

Usage: oab_decrypt.py [--raw] FILE

Prints the accounts one JSON object per line (--raw: the decrypted JSON as it is). The password is
asked for without echo on a terminal; otherwise it is the first line of standard input.
Exit status: 0 on success, 1 when the file is not a backup or the password is wrong, 2 on a usage
error. Needs the Debian packages python3-argon2 and python3-cryptography (run it with
/usr/bin/python3 where another Python comes first on the PATH). docs/backup-format.md describes
the format.
"""

import base64
import binascii
import getpass
import json
import sys

FORMAT = "olva-authenticator-backup"
MAX_FILE_BYTES = 128 * 1024 * 1024
# The bounds the app itself accepts, so a hostile file cannot ask for gigabytes or hours.
MEMORY_KIB = (8, 262144)
PASSES = (1, 10)
NOT_A_BACKUP = "This is not a TAVERO Authenticator backup file."
WRONG_PASSWORD = "Wrong password, or the file has been changed."


class Refused(Exception):
    pass


def _b64(value, name):
    if not isinstance(value, str):
        raise Refused(f'"{name}" is not a string')
    try:
        raw = base64.b64decode(value, validate=True)
    except (binascii.Error, ValueError):
        raise Refused(f'"{name}" is not Base64')
    # The app writes the canonical form only; any other was changed afterwards.
    if base64.b64encode(raw).decode("ascii") != value:
        raise Refused(WRONG_PASSWORD)
    return raw


def _whole(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise Refused(f'"{name}" is not a number')
    return int(value)


def decrypt(file_bytes, password):
    """The decrypted plaintext (bytes) of a backup file's bytes."""
    from argon2.low_level import Type, hash_secret_raw
    from cryptography.exceptions import InvalidTag
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM

    if len(file_bytes) > MAX_FILE_BYTES:
        raise Refused(NOT_A_BACKUP)
    try:
        envelope = json.loads(file_bytes.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise Refused(NOT_A_BACKUP)
    if not isinstance(envelope, dict) or envelope.get("format") != FORMAT:
        raise Refused(NOT_A_BACKUP)
    kdf = envelope.get("kdf")
    if not isinstance(kdf, dict):
        raise Refused('"kdf" is not an object')
    salt = _b64(kdf.get("salt"), "salt")
    memory = _whole(kdf.get("m"), "m")
    passes = _whole(kdf.get("t"), "t")
    if not (MEMORY_KIB[0] <= memory <= MEMORY_KIB[1] and PASSES[0] <= passes <= PASSES[1]):
        raise Refused(NOT_A_BACKUP)
    data = _b64(envelope.get("data"), "data")
    nonce = _b64(envelope.get("nonce"), "nonce")
    tag = _b64(envelope.get("mac"), "mac")
    if len(nonce) != 12 or len(tag) != 16:
        raise Refused('"nonce" or "mac" has the wrong length')

    key = hash_secret_raw(password.encode("utf-8"), salt, time_cost=passes, memory_cost=memory,
                          parallelism=1, hash_len=32, type=Type.ID, version=19)
    try:
        return AESGCM(key).decrypt(nonce, data + tag, None)
    except InvalidTag:
        raise Refused(WRONG_PASSWORD)


def accounts(plaintext):
    document = json.loads(plaintext.decode("utf-8"))
    if not isinstance(document, dict) or not isinstance(document.get("accounts"), list):
        raise Refused("the sealed accounts are not a JSON object with an \"accounts\" list")
    return [a for a in document["accounts"] if isinstance(a, dict)]


def read_password():
    if sys.stdin.isatty():
        return getpass.getpass("Backup password: ")
    line = sys.stdin.readline()
    return line[:-1] if line.endswith("\n") else line


def main(argv):
    args = argv[1:]
    raw = "--raw" in args
    args = [a for a in args if a != "--raw"]
    if len(args) != 1 or args[0] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(args[0], "rb") as f:
            file_bytes = f.read(MAX_FILE_BYTES + 1)
    except OSError as error:
        print(f"{args[0]}: {error.strerror}", file=sys.stderr)
        return 1
    try:
        plaintext = decrypt(file_bytes, read_password())
        if raw:
            sys.stdout.write(plaintext.decode("utf-8") + "\n")
        else:
            for account in accounts(plaintext):
                print(json.dumps(account, ensure_ascii=False, separators=(",", ":")))
    except Refused as refusal:
        print(refusal, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
