#!/usr/bin/env python3
"""Merges the per-language translation files into the catalog asset the app loads.

Source: app/assets/i18n/<code>.json, each an object of English text -> translation.
Output: app/assets/i18n.json, {"<code>": {...}, ...} with the offered languages first, in the
order of the language picker.

    scripts/build-i18n-catalog.py           write the asset
    scripts/build-i18n-catalog.py --check   fail when the asset is not what the sources give

Both modes refuse sources that would show broken text: a translation that loses or gains the
space at either end of its English fragment (the screens put numbers and names beside such
fragments), or one that drops "TAVERO" or a number of its English text.
"""
import json
import re
import sys
import unicodedata
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "app" / "assets" / "i18n"
ASSET = ROOT / "app" / "assets" / "i18n.json"
OFFERED = ["hi", "mr", "bn", "te", "ta", "gu", "kn", "ml", "pa", "or", "as", "ne"]
ACCEPTED = OFFERED + ["sa", "mai", "kok", "doi"]


def problems_of(code, table):
    found = []
    for english, translation in table.items():
        if not isinstance(translation, str) or not translation:
            found.append(f"{code}: {english!r} has no text")
            continue
        for edge, test in (("leading", str.startswith), ("trailing", str.endswith)):
            if test(english, " ") != test(translation, " "):
                found.append(f"{code}: {english!r} and its translation differ in {edge} space")
        if "TAVERO" in english and "TAVERO" not in translation:
            found.append(f"{code}: {english!r} lost the word TAVERO")
        for number in re.findall(r"\d+", english):
            if number not in re.findall(r"\d+", translation):
                found.append(f"{code}: {english!r} lost the number {number}")
        if unicodedata.normalize("NFC", translation) != translation:
            found.append(f"{code}: {english!r} has a translation not in NFC form")
    return found


def catalog():
    tables, problems = {}, []
    for path in sorted(SOURCES.glob("*.json")):
        code = path.stem
        if code not in ACCEPTED:
            problems.append(f"{path.name}: {code} is not a language the app accepts")
            continue
        tables[code] = json.loads(path.read_text(encoding="utf-8"))
        problems += problems_of(code, tables[code])
    for code in OFFERED:
        if code not in tables:
            problems.append(f"{code}: no translation file")
    order = [code for code in ACCEPTED if code in tables]
    return {code: tables[code] for code in order}, problems


def main():
    merged, problems = catalog()
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    text = json.dumps(merged, ensure_ascii=False, indent=1) + "\n"
    if "--check" in sys.argv[1:]:
        if not ASSET.exists() or ASSET.read_text(encoding="utf-8") != text:
            print(f"{ASSET.relative_to(ROOT)} is out of date: run {Path(__file__).name}",
                  file=sys.stderr)
            return 1
        return 0
    ASSET.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
