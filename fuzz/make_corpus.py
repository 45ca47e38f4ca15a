#!/usr/bin/env python3
"""Writes the seed corpus of the metadata fuzzer (fuzz/corpus): small JPEG files and TIFF blocks
with the structures the readers and writers meet: both byte orders, every Exif directory
(including those below IFD1), maker notes, thumbnails, out-of-order tables, project markers,
comment and restart segments. The picture data comes from cjpeg. Run from the repository root:
python3 fuzz/make_corpus.py"""
import os
import struct
import subprocess
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}
BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEF, SRATIONAL = 1, 2, 3, 4, 5, 7, 10


class Tiff:
    """Directories laid out one after another behind the header, each with its data behind its
    table; entries are written in the order given (not sorted), pointers filled in."""

    def __init__(self, big):
        self.e = ">" if big else "<"
        self.big = big
        self.dirs = []  # (name, entries, next_name)

    def pack(self, fmt, *v):
        return struct.pack(self.e + fmt, *v)

    def short(self, *v):
        return (SHORT, len(v), b"".join(self.pack("H", x) for x in v))

    def long(self, *v):
        return (LONG, len(v), b"".join(self.pack("I", x) for x in v))

    def rational(self, *pairs, signed=False):
        f = "i" if signed else "I"
        return (SRATIONAL if signed else RATIONAL, len(pairs),
                b"".join(self.pack(f + f, n, d) for n, d in pairs))

    @staticmethod
    def ascii(text, count=None):
        data = text.encode() + b"\0"
        return (ASCII, count if count is not None else len(data), data)

    @staticmethod
    def undefined(data):
        return (UNDEF, len(data), data)

    @staticmethod
    def bytes_(*v):
        return (BYTE, len(v), bytes(v))

    def add(self, name, entries, next_name=None):
        self.dirs.append((name, entries, next_name))

    def build(self, blobs=None):
        """entries: (tag, value) with value a tuple (type, count, data), or ("ptr", dir name),
        or ("blob", name) for an offset to a named blob / ("bloblen", name) for its length."""
        blobs = blobs or {}

        def dir_size(entries):
            size = 2 + 12 * len(entries) + 4
            for _, v in entries:
                if v[0] in ("ptr", "blob", "bloblen"):
                    continue
                n = len(v[2])
                if n > 4:
                    size += n + (n & 1)
            return size

        at, pos = {}, 8
        for name, entries, _ in self.dirs:
            at[name] = pos
            pos += dir_size(entries)
        for name, data in blobs.items():
            at["blob:" + name] = pos
            pos += len(data) + (len(data) & 1)
        out = bytearray((b"MM" if self.big else b"II") + self.pack("H", 42) + self.pack("I", 8))
        for name, entries, next_name in self.dirs:
            assert len(out) == at[name]
            table = bytearray(self.pack("H", len(entries)))
            data = bytearray()
            data_at = at[name] + 2 + 12 * len(entries) + 4
            for tag, v in entries:
                if v[0] == "ptr":
                    v = (LONG, 1, self.pack("I", at[v[1]]))
                elif v[0] == "blob":
                    v = (LONG, 1, self.pack("I", at["blob:" + v[1]]))
                elif v[0] == "bloblen":
                    v = (LONG, 1, self.pack("I", len(blobs[v[1]])))
                typ, count, raw = v
                if len(raw) > 4:
                    value = self.pack("I", data_at + len(data))
                    data += raw + b"\0" * (len(raw) & 1)
                else:
                    value = raw + b"\0" * (4 - len(raw))
                table += self.pack("HHI", tag, typ, count) + value
            table += self.pack("I", at[next_name] if next_name else 0)
            out += table + data
        for name, data in blobs.items():
            out += data + b"\0" * (len(data) & 1)
        return bytes(out)


def segment(code, payload):
    return bytes([0xFF, code]) + struct.pack(">H", len(payload) + 2) + payload


def app_end(jpeg):
    """Offset of the first marker behind SOI and the APPn segments."""
    pos = 2
    while jpeg[pos] == 0xFF and 0xE0 <= jpeg[pos + 1] <= 0xEF:
        pos += 2 + struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
    return pos


def cjpeg(width, height, *args):
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(
        (x * 37 + y * 11 + c * 90) & 0xFF for y in range(height) for x in range(width) for c in range(3))
    with tempfile.NamedTemporaryFile(suffix=".ppm") as f:
        f.write(ppm)
        f.flush()
        return subprocess.run(["cjpeg", *args, f.name], check=True, capture_output=True).stdout


def with_segments(jpeg, *segments, keep_app=True):
    cut = app_end(jpeg) if keep_app else 2
    return jpeg[:2] + (jpeg[2:cut] if keep_app else b"") + b"".join(segments) + jpeg[app_end(jpeg):]


def exif_photo(big, maker):
    """Every directory the writer knows, IFD1 with a thumbnail and directories of its own."""
    t = Tiff(big)
    thumb = cjpeg(8, 8, "-quality", "50")
    make = {"canon": "Canon", "nikon": "NIKON CORPORATION"}[maker]
    if maker == "canon":
        note = Tiff(big)
        note.add("n", [(0x0001, note.short(1, 2, 3)), (0x0006, note.ascii("IMG:TEST JPEG"))])
        note_bytes = note.build()[8:]
    else:
        inner = Tiff(big)
        inner.add("n", [(0x0002, inner.short(0, 200)), (0x0004, inner.ascii("FINE  "))])
        note_bytes = b"Nikon\0\x02\x10\0\0" + inner.build()
    t.add("ifd0", [(0x010F, t.ascii(make)), (0x0110, t.ascii("Model 1")),
                   (0x0112, t.short(6)), (0x011A, t.rational((72, 1))),
                   (0x011B, t.rational((72, 1))), (0x0128, t.short(2)),
                   (0x0131, t.ascii("Oxna 3.1")), (0x0132, t.ascii("2009:05:12 10:11:12")),
                   (0x8298, (ASCII, 14, b"Photo\0Editor\0\0")),
                   (0x8769, ("ptr", "exif")), (0x8825, ("ptr", "gps"))], "ifd1")
    t.add("exif", [(0x829A, t.rational((1, 125))), (0x829D, t.rational((28, 10))),
                   (0x8827, t.short(200)), (0x9000, t.undefined(b"0220")),
                   (0x9003, t.ascii("2009:05:12 10:11:12")),
                   (0x9004, t.ascii("2009:05:12 10:11:12")),
                   (0x9201, t.rational((7, 1), signed=True)), (0x9206, t.rational((5, 0))),
                   (0x9209, t.short(0x19)), (0x9214, t.short(8, 6, 4, 2)),
                   (0x927C, t.undefined(note_bytes)),
                   (0x9286, t.undefined(b"UNICODE\0" + "現場".encode("utf-16-le"))),
                   (0x9291, t.ascii("25")), (0xA000, t.undefined(b"0100")),
                   (0xA001, t.short(1)), (0xA002, t.long(16)), (0xA003, t.long(16)),
                   (0xA005, ("ptr", "interop")), (0xA301, t.undefined(b"\x01"))])
    t.add("gps", [(0x0000, t.bytes_(2, 2, 0, 0)), (0x0001, t.ascii("N")),
                  (0x0002, t.rational((35, 1), (40, 1), (1234, 100))),
                  (0x0007, t.rational((1, 1), (2, 1), (325, 100))),
                  (0x001D, t.ascii("2009:05:12"))])
    t.add("interop", [(0x0001, t.ascii("R98")), (0x0002, t.undefined(b"0100")),
                      (0x1001, t.short(16)), (0x1002, t.short(16))])
    t.add("ifd1", [(0x0103, t.short(6)), (0x0112, t.short(1)), (0x0201, ("blob", "thumb")),
                   (0x0202, ("bloblen", "thumb")), (0x8769, ("ptr", "exif1")),
                   (0x8825, ("ptr", "gps1"))])
    t.add("exif1", [(0x9000, t.undefined(b"0221")), (0xA005, ("ptr", "interop1"))])
    t.add("gps1", [(0x0000, t.bytes_(2, 2, 0, 0))])
    t.add("interop1", [(0x0001, t.ascii("THM"))])
    tiff = t.build({"thumb": thumb})
    return with_segments(cjpeg(16, 16, "-quality", "60"), segment(0xE1, b"Exif\0\0" + tiff))


def out_of_order(big):
    t = Tiff(big)
    t.add("ifd0", [(0x8769, ("ptr", "exif")), (0x0112, t.short(6)), (0x010F, t.ascii("Phone"))])
    t.add("exif", [(0xA002, t.long(16)), (0xA420, t.ascii("ABC")),
                   (0x9003, t.ascii("2009:05:12 10:11:12")), (0x9000, t.undefined(b"0230"))])
    return with_segments(cjpeg(16, 16, "-quality", "60"), segment(0xE1, b"Exif\0\0" + t.build()))


def marker(big):
    t = Tiff(big)
    corr = bytes([1, 10, 0, 0, 0, 0, 0, 0, 0, 100] + [0] * 18)
    t.add("m", [(0x1602, t.bytes_(*corr)), (0x1101, t.ascii("2009:05:12 10:11:12")),
                (0x1102, t.undefined(b"\0" * 8 + "山田".encode())),
                (0x1201, t.ascii("2010:01:02 03:04:05")), (0x1202, t.ascii("site/base")),
                (0x1301, t.bytes_(1)), (0x1311, t.bytes_(0)),
                (0x1401, t.undefined(b"\0" * 8 + b"comment")),
                (0x1402, t.undefined(b"\0" * 8 + b"root")),
                (0x1403, t.undefined(b"\0" * 8 + b"a\\b")),
                (0x1501, t.long(0x11111111)), (0x1502, t.long(0x22222222)),
                (0x1503, t.long(0x33333333)), (0x1504, t.long(0x44444444)),
                (0x1601, t.long(6))])
    own = segment(0xE6, b"NORKA-C\0" + t.build())
    small = Tiff(big)
    small.add("ifd0", [(0x8769, ("ptr", "exif"))])
    small.add("exif", [(0x9003, small.ascii("    :  :     :  :  ", 20))])
    exif = segment(0xE1, b"Exif\0\0" + small.build())
    foreign = segment(0xE6, b"OTHER\0\0\0payload")
    base = cjpeg(16, 16, "-quality", "60")
    return with_segments(base, exif, foreign, own) if big else with_segments(base, exif, own)


def raw_tiff_pentax():
    t = Tiff(False)
    note = Tiff(True)
    note.add("n", [(0x0001, note.short(1)), (0x0002, note.short(2)), (0x0005, note.long(9))])
    t.add("ifd0", [(0x010F, t.ascii("PENTAX")), (0x8769, ("ptr", "exif"))])
    t.add("exif", [(0x927C, t.undefined(b"AOC\0MM" + note.build()[8:])),
                   (0x9003, t.ascii("2001:02:03 04:05:06"))])
    return t.build()


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "exif_all_dirs_canon_ii.jpg": exif_photo(False, "canon"),
        "exif_all_dirs_nikon_mm.jpg": exif_photo(True, "nikon"),
        "exif_out_of_order_ii.jpg": out_of_order(False),
        "exif_out_of_order_mm.jpg": out_of_order(True),
        "marker_ii.jpg": marker(False),
        "marker_mm_foreign_app6.jpg": marker(True),
        "tiff_pentax_maker_note.tif": raw_tiff_pentax(),
        "plain_progressive_restart_comment.jpg": with_segments(
            cjpeg(24, 16, "-progressive", "-restart", "1", "-quality", "40"),
            segment(0xFE, b"a comment")),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
