#!/usr/bin/env python3
"""Writes Intl.rsrc.txt: the character-set, case and set tables of the international
manager, the web server's byte tables ('ISO ' 0 and 1, 'MapC' 128 and 129) and the
'XDLN' 128 language list, in the resource compiler's source format.

    python3 resources/make_intl_tables.py [output]      (default: resources/Intl.rsrc.txt)

The tables follow the formats described at the top of framework/core/VIntlMgr.h; the
resource compiler stores each body as written here, so every 16-bit value is written
big-endian and byte sequences as they are. The mappings come from the Python codecs
(the published mappings of the code pages); the case mappings and sets from the
Unicode database of this Python. The build runs it into its own folder.
"""

import sys
import unicodedata
from pathlib import Path

# Script index -> (Mac codec, Windows codec, bytes per character). The Mac double-byte
# scripts use the national standard that their Mac encodings extend. Scripts without
# a codec here (Hebrew 6, Thai 14, Vietnamese 15) have no tables: their languages use
# the default language's.
SCRIPTS = {
    0: ("mac_roman", "cp1252", 1),
    1: ("shift_jis", "cp932", 2),
    2: ("big5", "cp950", 2),
    3: ("gb2312", "cp936", 2),
    4: ("euc_kr", "cp949", 2),
    5: ("mac_arabic", "cp1256", 1),
    7: ("mac_greek", "cp1253", 1),
    8: ("mac_cyrillic", "cp1251", 1),
    9: ("mac_latin2", "cp1250", 1),
    10: ("mac_croatian", "cp1250", 1),
    11: ("mac_iceland", "cp1252", 1),
    13: ("mac_romanian", "cp1250", 1),
    16: ("mac_turkish", "cp1254", 1),
}

# The languages offered to the user: number and name (Mac Roman).
LANGUAGES = [
    (1033, "English"), (2057, "English (United Kingdom)"), (1036, "Fran\u00e7ais"),
    (1031, "Deutsch"), (1040, "Italiano"), (3082, "Espa\u00f1ol"), (1043, "Nederlands"),
    (1053, "Svenska"), (1030, "Dansk"), (1044, "Norsk"), (1035, "Suomi"),
    (2070, "Portugu\u00eas"), (1046, "Portugu\u00eas (Brasil)"), (1041, "Japanese"),
    (1028, "Chinese (Traditional)"), (2052, "Chinese (Simplified)"), (1042, "Korean"),
    (1049, "Russian"), (1032, "Greek"), (1029, "Czech"), (1045, "Polish"),
    (1038, "Hungarian"), (1050, "Croatian"), (1048, "Romanian"), (1055, "Turkish"),
    (1039, "\u00cdslenska"), (1025, "Arabic"),
]


def words(values):
    out = bytearray()
    for v in values:
        out += bytes(((v >> 8) & 0xFF, v & 0xFF))
    return out


def decode_single(codec, byte):
    try:
        text = bytes([byte]).decode(codec)
    except UnicodeDecodeError:
        text = ""
    if len(text) == 1 and ord(text) <= 0xFFFF:
        return ord(text)
    # Undefined C1 bytes keep their control code so that they round-trip.
    return byte if 0x80 <= byte <= 0x9F else 0xFFFD


def single_byte_pairs(codec):
    """(byte, code) for bytes 128 to 255."""
    return [(b, decode_single(codec, b)) for b in range(128, 256)]


def double_byte_pairs(codec):
    """(byte sequence, code) for every single byte >= 128 and two-byte sequence that
    decodes to one BMP character, sorted by the zero-padded sequence."""
    pairs = []
    for lead in range(0x80, 0x100):
        try:
            text = bytes([lead]).decode(codec)
            if len(text) == 1 and ord(text) <= 0xFFFF:
                pairs.append((bytes([lead, 0]), ord(text)))
            continue
        except UnicodeDecodeError:
            pass
        for trail in range(0x40, 0x100):
            seq = bytes([lead, trail])
            try:
                text = seq.decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1 and 0x80 <= ord(text) <= 0xFFFF:
                pairs.append((seq, ord(text)))
    pairs.sort()
    return pairs


def decoding_table(codec, n):
    if n == 1:
        table = [0] * 256
        for b in range(256):
            table[b] = b
        for b, code in single_byte_pairs(codec):
            table[b] = code
        return words([1] + table)
    pairs = double_byte_pairs(codec)
    out = words([n, len(pairs)])
    for seq, code in pairs:
        out += words([code]) + seq
    return out


def encoding_table(codec, n):
    """Ranges of codes from 128 up; each code's entry holds its byte sequence (the one
    the codec's encoder gives), zero-padded to n rounded up to even bytes."""
    width = (n + 1) // 2 * 2
    entries = {}
    if n == 1:
        for b, code in single_byte_pairs(codec):
            if code >= 128 and code != 0xFFFD:
                entries.setdefault(code, bytes([b]))
    else:
        for seq, code in double_byte_pairs(codec):
            try:
                encoded = chr(code).encode(codec)
            except UnicodeEncodeError:
                encoded = seq.rstrip(b"\0")
            entries.setdefault(code, encoded)
    codes = sorted(entries)
    out = bytearray()
    ranges = 0
    i = 0
    while i < len(codes):
        # A range runs while the next code is at most 8 away.
        j = i
        while j + 1 < len(codes) and codes[j + 1] - codes[j] <= 8:
            j += 1
        first, last = codes[i], codes[j]
        out += words([first, last])
        for code in range(first, last + 1):
            seq = entries.get(code, b"")
            out += seq + bytes(width - len(seq))
        ranges += 1
        i = j + 1
    return words([n, ranges]) + out


def simple_case(c, upper):
    ch = chr(c)
    mapped = ch.upper() if upper else ch.lower()
    if len(mapped) == 1 and mapped != ch and ord(mapped) <= 0xFFFF:
        return ord(mapped)
    return None


def case_table(upper):
    mapping = {}
    for c in range(0, 0x10000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        m = simple_case(c, upper)
        if m is not None:
            mapping[c] = m
    codes = sorted(mapping)
    out = bytearray()
    ranges = 0
    i = 0
    while i < len(codes):
        j = i
        while j + 1 < len(codes) and codes[j + 1] - codes[j] <= 8:
            j += 1
        first, last = codes[i], codes[j]
        out += words([first, last] + [mapping.get(c, c) for c in range(first, last + 1)])
        ranges += 1
        i = j + 1
    return words([ranges]) + out


def set_table(member):
    pairs = []
    start = None
    for c in range(0, 0x10001):
        inside = c <= 0xFFFF and not (0xD800 <= c <= 0xDFFF) and member(chr(c))
        if inside and start is None:
            start = c
        elif not inside and start is not None:
            pairs += [start, c - 1]
            start = None
    return words([len(pairs) // 2] + pairs)


def is_letter(ch):
    return unicodedata.category(ch).startswith("L")


def is_digit(ch):
    return unicodedata.category(ch) == "Nd"


SETS = {
    0: is_letter,
    1: is_digit,
    2: lambda ch: is_letter(ch) or is_digit(ch) or ch == "_",
    3: lambda ch: ch in "\t\n\v\f\r" or unicodedata.category(ch) == "Zs",
}


def xdln():
    lines = ["    int16 %d" % len(LANGUAGES)]
    for number, name in LANGUAGES:
        lines.append('    int32 %d pstring "%s"' % (number, name))
    return "\n".join(lines)


def hex_body(data):
    lines = []
    for at in range(0, len(data), 48):
        lines.append("    " + data[at:at + 48].hex())
    return "\n".join(lines)


def resource(type_, id_, name, body):
    # Not purgeable: the manager keeps the detached handles for the life of the process.
    return "resource '%s' %d \"%s\" hex {\n%s\n}\n" % (type_, id_, name, hex_body(body))


def web_tables():
    """The web server's byte tables between the system's text (Mac Roman) and the web:
    'ISO ' 0 Mac Roman -> ISO-8859-1 and 'ISO ' 1 back; 'MapC' 128 (a received byte
    -> Mac Roman) and 129 (Mac Roman -> the byte sent): the upper halves of the
    tables of the single-byte web sets, here Windows-1252. ISO-8859-1 is sent the
    way browsers read it, as Windows-1252. A character the other side lacks becomes
    "?"."""
    def table(source, target):
        out = bytearray(range(256))
        for b in range(128, 256):
            try:
                out[b] = bytes([b]).decode(source).encode(target)[0]
            except (UnicodeDecodeError, UnicodeEncodeError):
                out[b] = ord("?")
        return out

    def latin1(b):
        # Bytes 128 to 159 are what Windows-1252 puts there, where it defines them.
        try:
            return bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            return bytes([b]).decode("latin-1")

    iso_out = bytearray(range(256))
    iso_in = bytearray(range(256))
    for b in range(128, 256):
        ch = bytes([b]).decode("mac_roman")
        try:
            iso_out[b] = ch.encode("cp1252")[0]
        except UnicodeEncodeError:
            iso_out[b] = ch.encode("latin-1")[0] if ord(ch) < 256 else ord("?")
        try:
            iso_in[b] = latin1(b).encode("mac_roman")[0]
        except UnicodeEncodeError:
            iso_in[b] = ord("?")
    return [
        resource("ISO ", 0, "Mac Roman to ISO-8859-1", iso_out),
        resource("ISO ", 1, "ISO-8859-1 to Mac Roman", iso_in),
        resource("MapC", 128, "web to Mac Roman, upper half", table("cp1252", "mac_roman")[128:]),
        resource("MapC", 129, "Mac Roman to web, upper half", table("mac_roman", "cp1252")[128:]),
    ]


def main():
    out_path = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("Intl.rsrc.txt")
    parts = [
        "# The tables of the international manager and the language list.\n"
        "# Generated by make_intl_tables.py; do not edit by hand.\n"
    ]
    for script, (mac, win, n) in sorted(SCRIPTS.items()):
        parts.append(resource("macu", script, "%s to UTF-16" % mac, decoding_table(mac, n)))
        parts.append(resource("umac", script, "UTF-16 to %s" % mac, encoding_table(mac, n)))
        parts.append(resource("winu", script, "%s to UTF-16" % win, decoding_table(win, n)))
        parts.append(resource("uwin", script, "UTF-16 to %s" % win, encoding_table(win, n)))
    upper, lower = case_table(True), case_table(False)
    for type_, body in (("uprn", upper), ("upra", upper), ("lwrn", lower), ("lwra", lower)):
        parts.append(resource(type_, 0, "case", body))
    for index, member in SETS.items():
        parts.append(resource("uset", index, "set %d" % index, set_table(member)))
    parts += web_tables()
    parts.append("resource 'XDLN' 128 \"languages\" data {\n%s\n}\n" % xdln())
    out_path.write_text("\n".join(parts), encoding="utf-8")


if __name__ == "__main__":
    main()
