#!/usr/bin/python3
"""Writes a ZIP archive described by JSON on stdin, with Python's zipfile.

{"path": "out.zip", "entries": [{"name": "a/b.txt", "data": "<base64>", "kind": "file",
  "mode": 420, "mtime": [2020, 1, 2, 3, 4, 6], "raw_name": "<base64>", "stored": false,
  "damage_crc": false}]}

kind is "file", "folder" or "symlink" (data is the link's target); mode 0 leaves the entry
as a DOS-made one; raw_name stores those bytes as the name without the UTF-8 flag;
damage_crc flips the first data byte of a stored entry after writing; declared_size is written
as the entry's uncompressed size in ZIP64 fields, in place of the real one.
"""
import base64
import json
import sys
import zipfile


class RawNameInfo(zipfile.ZipInfo):
    raw = b""

    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits & ~0x800


def main():
    request = json.load(sys.stdin)
    damaged = []
    with zipfile.ZipFile(request["path"], "w") as z:
        for e in request["entries"]:
            kind = e.get("kind", "file")
            name = e["name"] + ("/" if kind == "folder" and not e["name"].endswith("/") else "")
            mtime = tuple(e.get("mtime", [2021, 6, 15, 10, 30, 0]))
            if "raw_name" in e:
                info = RawNameInfo(name, mtime)
                info.raw = base64.b64decode(e["raw_name"])
            else:
                info = zipfile.ZipInfo(name, mtime)
            mode = e.get("mode", 0o644 if kind != "folder" else 0o755)
            kind_bits = {"file": 0o100000, "folder": 0o040000, "symlink": 0o120000}[kind]
            if mode or kind != "file":
                info.create_system = 3
                info.external_attr = (kind_bits | mode) << 16
                if kind == "folder":
                    info.external_attr |= 0x10
            else:
                info.create_system = 0
            info.compress_type = zipfile.ZIP_STORED if e.get("stored") else zipfile.ZIP_DEFLATED
            data = base64.b64decode(e.get("data", ""))
            if "declared_size" in e:
                with z.open(info, "w", force_zip64=True) as f:
                    f.write(data)
                info.file_size = int(e["declared_size"])
                end = z.fp.tell()
                z.fp.seek(info.header_offset)
                z.fp.write(info.FileHeader(True))
                z.fp.seek(end)
            else:
                z.writestr(info, data)
            if e.get("damage_crc"):
                damaged.append(info)
    if damaged:
        with open(request["path"], "r+b") as f:
            for info in damaged:
                f.seek(info.header_offset + 26)
                name_len = int.from_bytes(f.read(2), "little")
                extra_len = int.from_bytes(f.read(2), "little")
                at = info.header_offset + 30 + name_len + extra_len
                f.seek(at)
                byte = f.read(1)
                f.seek(at)
                f.write(bytes([byte[0] ^ 0xFF]))


if __name__ == "__main__":
    # The caller's sign that it is done (a test under Wine sees no exit status).
    try:
        main()
    except BaseException:
        print("failed", flush=True)
        raise
    print("made", flush=True)
