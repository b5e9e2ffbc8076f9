#!/usr/bin/python3
"""Checks the standalone program's settings file.

check_settings.py <file> [--state present|absent] [--muted 0|1] [--position X,Y]
                  [--bank NAME]

The file must be JUCE's XML properties document (root "PROPERTIES", one
"VALUE" per key) holding "audioSetup", "shouldMuteInput", "windowX" and
"windowY". With --state present, "filterState" must be JUCE's base-64 text
(^\\d+\\.[.A-Za-z0-9+]*$) whose data decodes to the byte count its prefix
states, a JSON state block ended by one NUL that holds "Session Metadata";
with --state absent there must be no "filterState". With --bank, the state's
program must come from the bank of that name. Prints the reason and exits 1
on the first failure.
"""

import argparse
import json
import re
import sys
import xml.etree.ElementTree as ElementTree

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def fail(message):
    print("settings check failed: " + message)
    sys.exit(1)


def decode_juce_base64(text):
    """JUCE's memory-block text: a decimal byte count, '.', then 6 bits per
    character taken from the lowest bit of each byte upwards."""
    count_text, data = text.split(".", 1)
    count = int(count_text)
    bits = []
    for character in data:
        value = TABLE.index(character)
        bits.extend((value >> i) & 1 for i in range(6))
    if len(bits) < count * 8:
        fail("filterState has %d bits of data for %d bytes" % (len(bits), count))
    block = bytearray(count)
    for i in range(count * 8):
        block[i // 8] |= bits[i] << (i % 8)
    return count, bytes(block)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--state", choices=["present", "absent"])
    parser.add_argument("--muted", choices=["0", "1"])
    parser.add_argument("--position")
    parser.add_argument("--bank")
    arguments = parser.parse_args()

    try:
        root = ElementTree.parse(arguments.file).getroot()
    except (OSError, ElementTree.ParseError) as error:
        fail("not an XML document: %s" % error)
    if root.tag != "PROPERTIES":
        fail("root is %s, not PROPERTIES" % root.tag)
    values = {}
    for element in root:
        if element.tag != "VALUE":
            fail("element %s among the values" % element.tag)
        children = list(element)
        values[element.get("name")] = children[0] if children else element.get("val")

    for key in ("audioSetup", "shouldMuteInput", "windowX", "windowY"):
        if key not in values:
            fail("no %s" % key)
    setup = values["audioSetup"]
    if setup not in ("", None) and getattr(setup, "tag", None) != "DEVICESETUP":
        fail("audioSetup is neither empty nor a DEVICESETUP element")
    for key in ("windowX", "windowY"):
        if not re.fullmatch(r"-?\d+", values[key] or ""):
            fail("%s is %r" % (key, values[key]))
    if arguments.muted is not None and values["shouldMuteInput"] != arguments.muted:
        fail("shouldMuteInput is %r, not %r" % (values["shouldMuteInput"], arguments.muted))
    if arguments.position is not None:
        position = "%s,%s" % (values["windowX"], values["windowY"])
        if position != arguments.position:
            fail("the window position is %s, not %s" % (position, arguments.position))

    if arguments.state == "absent" and "filterState" in values:
        fail("filterState was written")
    if arguments.state == "present":
        text = values.get("filterState")
        if not isinstance(text, str) or not re.fullmatch(r"\d+\.[.A-Za-z0-9+]*", text):
            fail("filterState is %r" % (text,))
        count, block = decode_juce_base64(text)
        if len(block) != count or count < 2 or block[-1] != 0 or 0 in block[:-1]:
            fail("the state block is not text ended by one NUL")
        document = json.loads(block[:-1].decode("utf-8"))
        if "Session Metadata" not in document:
            fail("the state block holds no Session Metadata")
        if arguments.bank is not None:
            bank = document.get("Attributes", {}).get("Bank")
            if bank != arguments.bank:
                fail("the state's program is of the bank %r, not %r" % (bank, arguments.bank))
    print("settings check passed: " + ", ".join(sorted(values)))


if __name__ == "__main__":
    main()
