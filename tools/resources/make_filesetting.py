#!/usr/bin/env python3
"""Writes a signature settings file from a table of file types, for the build.

    make_filesetting.py TABLE.tsv OUT

TABLE.tsv (app/res/FileSetting.tsv is the default table) has a header row and one file type
a row; lines starting with "#" are comments. OUT gets one 177-byte record per row, numbered
from 0, in the layout the engine reads (engine/raw/RawSignatureSetting.cpp); a unit test
encodes the default table with the engine's own code and compares the two byte for byte.
"""

import os
import re
import struct
import sys

RECORD_SIZE = 177
ANY_BYTE = 0x2A
MAX_TYPES = 128


class TableError(Exception):
    pass


def signature(text, where):
    """Hexadecimal bytes separated by blanks; "??" matches any byte; "-" is none."""
    if text == "-":
        return b""
    out = bytearray()
    for piece in text.split():
        if piece == "??":
            out.append(ANY_BYTE)
            continue
        if not re.fullmatch(r"[0-9A-Fa-f]{2}", piece):
            raise TableError(f"{where}: '{piece}' is not a byte")
        value = int(piece, 16)
        if value == ANY_BYTE:
            raise TableError(f"{where}: 2A would match any byte; write ?? for that")
        out.append(value)
    if not 1 <= len(out) <= 10:
        raise TableError(f"{where}: a signature holds 1 to 10 bytes")
    return bytes(out)


def utf16_field(text, units):
    data = text.encode("utf-16-le")
    if len(data) > 2 * units:
        raise TableError(f"'{text}' is longer than {units} units")
    return data.ljust(2 * units, b"\0")


def record(row, index, where):
    ext, start_offset, start, end, size_offset, size_bytes, header, includes, skip, approx, category = row
    if not re.fullmatch(r"[a-z0-9]{1,4}", ext):
        raise TableError(f"{where}: extension '{ext}' is not 1-4 of [a-z0-9]")
    if len(category) > 49:
        raise TableError(f"{where}: a category holds at most 49 characters")
    start_bytes = signature(start, where)
    end_bytes = signature(end, where) if end != "-" else b""
    if size_bytes == "-":
        size_offset_value, size_bytes_value, header_value, includes_value = -1, 0, 0, 0
    else:
        size_offset_value, size_bytes_value, header_value = int(size_offset), int(size_bytes), int(header)
        includes_value = {"yes": 1, "no": 0}[includes]
    out = bytearray()
    out += utf16_field(ext[:4], 5)
    out += struct.pack("<hB", int(start_offset), len(ext))
    out += start_bytes.ljust(10, b"\0") + end_bytes.ljust(10, b"\0")
    out += struct.pack("<BBB", len(start_bytes), len(end_bytes), index)
    out += struct.pack("<iiiBi", size_offset_value, size_bytes_value, header_value, includes_value, 0)
    out += struct.pack("<qq", int(approx), int(skip))
    out += utf16_field(category, 50)
    out += struct.pack("<q", 0)
    assert len(out) == RECORD_SIZE
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    rows = []
    with open(argv[1], encoding="utf-8") as table:
        lines = [line.rstrip("\n") for line in table if line.strip() and not line.startswith("#")]
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != 11:
            raise TableError(f"row {number}: 11 fields expected, {len(fields)} found")
        rows.append(fields)
    if len(rows) > MAX_TYPES:
        raise TableError(f"at most {MAX_TYPES} file types")
    data = b"".join(record(row, i, f"row {i + 2} ({row[0]})") for i, row in enumerate(rows))
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    with open(argv[2], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except TableError as error:
        sys.exit(f"make_filesetting.py: {error}")
