#!/usr/bin/env python3
"""Describes each entry of a ZIP archive as Python's zipfile reads it, one line per entry, for
comparing an archive with its converted copy: everything a copy must keep, nothing it may change.
Left out: the name, flag bit 11 and "version made by" (convert sets them), and the extra fields
0x0001 (Zip64: offsets differ), 0x7075 and 0x6375 (Unicode Path and Comment: convert rewrites them).
The entry comment is decoded as the entry's name is (UTF-8 with bit 11, else CP932)."""
import hashlib
import struct
import sys
import zipfile

DROPPED = {0x0001, 0x7075, 0x6375}


def kept_blocks(extra):
    out, at = b"", 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag not in DROPPED:
            out += extra[at:at + 4 + size]
        at += 4 + size
    return out + extra[at:]


def describe(path):
    with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
        for info in archive.infolist():
            raw.seek(info.header_offset)
            local = raw.read(30)
            (_sig, _version, local_flag, _method, _time, _date, _crc, _csize, _usize, name_length,
             extra_length) = struct.unpack("<IHHHHHIIIHH", local)
            raw.seek(name_length, 1)
            local_extra = raw.read(extra_length)
            data = raw.read(info.compress_size)
            after = raw.read(4)
            encoding = "utf-8" if info.flag_bits & 0x800 else "cp932"
            print(" ".join([
                "flag=%#x" % (info.flag_bits & ~0x800), "local_flag=%#x" % (local_flag & ~0x800),
                "method=%d" % info.compress_type, "time=%s" % (info.date_time,),
                "attributes=%#x/%#x" % (info.external_attr, info.internal_attr),
                "crc=%08x" % info.CRC, "sizes=%d/%d" % (info.compress_size, info.file_size),
                "extra=" + kept_blocks(info.extra).hex(), "local_extra=" + kept_blocks(local_extra).hex(),
                "comment=" + info.comment.decode(encoding).encode().hex(),
                "data=" + hashlib.sha256(data).hexdigest()[:16],
                "descriptor=%s" % (after == b"PK\x07\x08"),
            ]))


describe(sys.argv[1])
