#!/usr/bin/python3
"""Reads an exported vCard or CSV file with an independent reader and prints its cards as JSON:
[{"name", "address", "notes", "created"}...], line breaks as LF."""
import csv
import json
import re
import sys

import vobject


def caret(value):
    # RFC 6868 first, then the value escapes that producers also write in LABEL.
    value = re.sub(r"\^(.)", lambda m: {"n": "\n", "'": '"', "^": "^"}.get(m.group(1), m.group(0)), value)
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) in "nN" else m.group(1), value)


def read_vcards(path):
    cards = []
    with open(path, encoding="utf-8", newline="") as f:
        for card in vobject.readComponents(f.read()):
            address = ""
            if "label" in card.contents:
                address = card.label.value
            elif "adr" in card.contents:
                address = caret(card.adr.params["LABEL"][0])
            cards.append({
                "name": card.fn.value,
                "address": address,
                "notes": card.note.value if "note" in card.contents else "",
                "created": card.contents["x-tessary-created"][0].value,
                "n": [card.n.value.family, card.n.value.given] if "n" in card.contents else None,
            })
    return cards


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["Name", "Mailing Address", "Notes", "Created"], rows[0]
    return [{"name": r[0], "address": r[1].replace("\r\n", "\n"),
             "notes": r[2].replace("\r\n", "\n"), "created": r[3]} for r in rows[1:]]


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    print(json.dumps(read_vcards(path) if kind == "vcard" else read_csv(path)))
