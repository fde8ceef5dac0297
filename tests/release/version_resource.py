#!/usr/bin/env python3
"""Reads the version resource of Windows files from their own bytes, as
Explorer's Properties does, and holds it against the version it must carry.

  version_resource.py --version 2.0.0.0 FILE=SHIPPED_NAME...

Each file must have one version resource whose fixed part (signature,
structure version 1.0, file and product version, OS, type) and strings
(FileVersion, ProductVersion, OriginalFilename = the shipped name,
FileDescription, ProductName) agree, in the one language that its
translation list names. The lengths of every block must add up, since
Windows reads the blocks by them.
"""
import argparse
import struct
import sys

RT_VERSION = 16
VS_FFI_SIGNATURE = 0xFEEF04BD
VOS_NT_WINDOWS32 = 0x40004
VFT_APP, VFT_DLL = 1, 2


class Bad(Exception):
    pass


def resource_data(data):
    """The bytes of the first language of the first RT_VERSION resource."""
    if data[:2] != b"MZ":
        raise Bad("not an MZ file")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise Bad("no PE header")
    sections, = struct.unpack_from("<H", data, pe + 6)
    opt_size, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    magic, = struct.unpack_from("<H", data, opt)
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
    if not rsrc_size:
        raise Bad("no resource section")
    table = opt + opt_size
    spans = []
    for i in range(sections):
        _, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        spans.append((rva, max(vsize, raw_size), raw))

    def offset(r):
        for rva, size, raw in spans:
            if rva <= r < rva + size:
                return raw + r - rva
        raise Bad("RVA %#x in no section" % r)

    base = offset(rsrc_rva)

    def entries(at):
        names, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(names + ids):
            yield struct.unpack_from("<II", data, base + at + 16 + 8 * i)

    def subdirectory(at, wanted=None):
        for ident, value in entries(at):
            if wanted is None or ident == wanted:
                if not value & 0x80000000:
                    raise Bad("resource directory entry %#x is not a directory" % ident)
                return value & 0x7FFFFFFF
        return None

    types = subdirectory(0, RT_VERSION)
    if types is None:
        raise Bad("no version resource")
    langs = subdirectory(types)
    leaves = [value for _, value in entries(langs)] if langs is not None else []
    if not leaves or leaves[0] & 0x80000000:
        raise Bad("version resource has no data entry")
    leaf = leaves[0]
    rva, size = struct.unpack_from("<II", data, base + leaf)
    return data[offset(rva):offset(rva) + size]


def node(blob, at, end):
    """One block: (key, type, value bytes, children, end of block)."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, at)
    stop = at + length
    if length < 6 or stop > end:
        raise Bad("block at %d claims %d bytes, %d left" % (at, length, end - at))
    key_end = at + 6
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= stop:
            raise Bad("block at %d: key without terminator" % at)
    key = blob[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = blob[pos:pos + value_bytes]
    if pos + value_bytes > stop:
        raise Bad("block %r: value runs past the block" % key)
    pos = (pos + value_bytes + 3) & ~3
    children = []
    while pos < stop:
        child = node(blob, pos, stop)
        children.append(child)
        pos = (child[4] + 3) & ~3
    return key, kind, value, children, stop


def read(data):
    """The version resource: fixed part as a dict, translations and strings."""
    blob = resource_data(data)
    key, _, fixed, children, _ = node(blob, 0, len(blob))
    if key != "VS_VERSION_INFO":
        raise Bad("root block is %r" % key)
    if len(fixed) != 52:
        raise Bad("fixed part has %d bytes, not 52" % len(fixed))
    f = struct.unpack("<13I", fixed)
    info = {"signature": f[0], "struct": f[1],
            "file": (f[2] >> 16, f[2] & 0xFFFF, f[3] >> 16, f[3] & 0xFFFF),
            "product": (f[4] >> 16, f[4] & 0xFFFF, f[5] >> 16, f[5] & 0xFFFF),
            "flags": f[7] & f[6], "os": f[8], "type": f[9]}
    tables, translations = {}, []
    for ckey, _, _, grand, _ in children:
        if ckey == "StringFileInfo":
            for tkey, _, _, strings, _ in grand:
                tables[tkey.upper()] = {
                    s[0]: s[2].decode("utf-16-le").split("\0")[0] for s in strings}
        elif ckey == "VarFileInfo":
            for _, _, value, _, _ in grand:
                for i in range(0, len(value) - 3, 4):
                    translations.append("%04X%04X" % struct.unpack_from("<HH", value, i))
    return info, translations, tables


def problems(path, shipped_name, version, data=None):
    """What is wrong with the version resource of the file at path (or of
    its bytes, data, when given)."""
    if data is None:
        with open(path, "rb") as f:
            data = f.read()
    try:
        info, translations, tables = read(data)
    except (Bad, struct.error, UnicodeDecodeError) as e:
        return ["%s: %s" % (path, e)]
    out = []
    want = tuple(int(p) for p in version.split("."))
    expected_type = VFT_DLL if shipped_name.lower().endswith(".dll") else VFT_APP
    for what, got, wanted in (
            ("signature", info["signature"], VS_FFI_SIGNATURE),
            ("structure version", info["struct"], 0x10000),
            ("file version", info["file"], want),
            ("product version", info["product"], want),
            ("flags", info["flags"], 0),
            ("OS", info["os"], VOS_NT_WINDOWS32),
            ("file type", info["type"], expected_type)):
        if got != wanted:
            out.append("%s: %s is %r, expected %r" % (path, what, got, wanted))
    if len(translations) != 1 or translations[0] not in tables or len(tables) != 1:
        out.append("%s: translations %s, string tables %s: expected one of each, the same"
                   % (path, translations, sorted(tables)))
        return out
    strings = tables[translations[0]]
    for name, wanted in (("FileVersion", version), ("ProductVersion", version),
                         ("OriginalFilename", shipped_name)):
        if strings.get(name) != wanted:
            out.append("%s: %s is %r, expected %r" % (path, name, strings.get(name), wanted))
    for name in ("FileDescription", "ProductName", "InternalName"):
        if not strings.get(name):
            out.append("%s: no %s" % (path, name))
    if not out:
        print("%s: %s %s, %s: %s" % (path, shipped_name, version, strings["ProductName"],
                                    strings["FileDescription"]))
    return out


def problems_of(files, version):
    """Every problem of the (path, shipped name) pairs."""
    return [p for path, name in files for p in problems(path, name, version)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--version", required=True, help="dotted version, e.g. 2.0.0.0")
    ap.add_argument("files", nargs="+", metavar="FILE=SHIPPED_NAME")
    a = ap.parse_args()
    found = problems_of([pair.partition("=")[::2] for pair in a.files], a.version)
    for p in found:
        print("FAIL: " + p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
