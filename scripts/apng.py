#!/usr/bin/env python3
"""Joins PNG frames of one size and pixel format into an animated PNG, without decoding them.

Usage: apng.py OUT.png SHOTS.txt
SHOTS.txt has one line per frame, "TIME FILE", TIME in hundredths of a second: each frame is shown
until the next one's time, the last for 3 s. The frames' image data is taken as it is, so every
frame must have the first one's header (width, height, bit depth, colour type, interlace).
"""

import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
LAST_FRAME_CS = 300


def read_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise SystemExit(f"apng: {path} is not a PNG file")
    chunks, pos = [], len(SIGNATURE)
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if pos + 12 + length > len(data):
            break
        chunks.append((kind, data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise SystemExit(f"apng: {path} is cut short")
    return chunks


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    out_path, shots_path = sys.argv[1], sys.argv[2]
    shots = []
    with open(shots_path, encoding="utf-8") as f:
        for line in f:
            taken, path = line.rstrip("\n").split(" ", 1)
            shots.append((int(taken), path))
    if not shots:
        raise SystemExit("apng: no frames")

    header = None
    out = [SIGNATURE]
    sequence = 0
    for i, (taken, path) in enumerate(shots):
        chunks = read_chunks(path)
        if header is None:
            header = chunks[0][1]
            width, height = struct.unpack(">II", header[:8])
            out.append(chunk(b"IHDR", header))
            out.append(chunk(b"acTL", struct.pack(">II", len(shots), 0)))  # 0: plays for ever
        elif chunks[0][1] != header:
            raise SystemExit(f"apng: {path} differs from the first frame in size or pixel format")
        delay = shots[i + 1][0] - taken if i + 1 < len(shots) else LAST_FRAME_CS
        # The whole frame at (0, 0), shown for delay hundredths, replacing the one before.
        out.append(chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, width, height, 0, 0,
                                              max(delay, 1), 100, 0, 0)))
        sequence += 1
        for kind, body in chunks:
            if kind != b"IDAT":
                continue
            if i == 0:
                out.append(chunk(b"IDAT", body))
            else:
                out.append(chunk(b"fdAT", struct.pack(">I", sequence) + body))
                sequence += 1
    out.append(chunk(b"IEND", b""))
    with open(out_path, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
