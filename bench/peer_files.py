#!/usr/bin/env python3
"""The accounts of `seed_data COUNT` as other programs take them, made in one process:
links.txt (one otpauth:// link a line, for keywell-cli code) and keepass.xml (a KeePass XML
export with one TOTP entry per account, for keepassxc-cli import).
Usage: peer_files.py COUNT OUT_DIR"""

import base64
import os
import sys
from xml.sax.saxutils import escape

ISSUERS = ["GitHub", "Google", "Microsoft", "Dropbox", "Amazon",
           "Proton", "Slack", "Discord", "Bank", "Cloudflare"]


def secret(i: int) -> str:
    # The secret seed_data gives account i.
    return base64.b32encode(b"seed-secret-%08d" % i).decode().rstrip("=")


def link(i: int) -> str:
    issuer = ISSUERS[i % len(ISSUERS)]
    return (f"otpauth://totp/{issuer}:user{i}%40example.com?secret={secret(i)}"
            f"&issuer={issuer}")


def uuid(i: int) -> str:
    return base64.b64encode(i.to_bytes(16, "big")).decode()


def main() -> None:
    count, out = int(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "links.txt"), "w") as links:
        links.writelines(link(i) + "\n" for i in range(count))
    with open(os.path.join(out, "keepass.xml"), "w") as xml:
        xml.write('<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile>'
                  "<Meta><Generator>bench</Generator><DatabaseName>bench</DatabaseName></Meta>"
                  f"<Root><Group><UUID>{uuid(1 << 100)}</UUID><Name>Root</Name>")
        for i in range(count):
            xml.write(f"<Entry><UUID>{uuid(i + 1)}</UUID>"
                      f"<String><Key>Title</Key><Value>{ISSUERS[i % len(ISSUERS)]}</Value></String>"
                      f"<String><Key>UserName</Key><Value>user{i}@example.com</Value></String>"
                      f"<String><Key>otp</Key><Value>{escape(link(i))}</Value></String></Entry>")
        xml.write("</Group></Root></KeePassFile>\n")


if __name__ == "__main__":
    main()
