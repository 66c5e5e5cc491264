#!/usr/bin/env python3
"""screenshot.py <xwd file> <png file> [left top width height]

Writes the X screen (Xvfb's framebuffer, an XWD image) as a PNG file, or
the given part of it (a window's rectangle in screen pixels)."""
import struct
import sys
import zlib


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, version = header[0], header[1]
    if version != 7:
        raise SystemExit("screenshot: %s is not an XWD file" % path)
    width, height = header[4], header[5]
    byte_order, bpp, line = header[7], header[11], header[12]
    masks = header[14:17]
    ncolors = header[19]
    offset = header_size + ncolors * 12
    pixels = data[offset:offset + line * height]
    if bpp not in (24, 32):
        raise SystemExit("screenshot: %d bits per pixel are not supported" % bpp)
    step = bpp // 8
    shifts = []
    for mask in masks:
        shift = 0
        while mask and not mask & 1:
            mask >>= 1
            shift += 1
        shifts.append((shift, mask))
    order = "little" if byte_order == 0 else "big"
    rows = []
    if bpp == 32 and order == "little" and masks == (0xFF0000, 0xFF00, 0xFF):
        # The usual layout (B, G, R, unused): by slices, fast.
        for y in range(height):
            src = pixels[y * line:y * line + width * 4]
            row = bytearray(width * 3)
            row[0::3], row[1::3], row[2::3] = src[2::4], src[1::4], src[0::4]
            rows.append(bytes(row))
        return width, height, rows
    for y in range(height):
        row = bytearray()
        base = y * line
        for x in range(width):
            v = int.from_bytes(pixels[base + x * step:base + x * step + step], order)
            for shift, mask in shifts:
                row.append(((v >> shift) & mask) * 255 // mask if mask else 0)
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (3, 7):
        raise SystemExit(__doc__)
    width, height, rows = read_xwd(argv[1])
    if len(argv) == 7:
        left, top, w, h = (int(v) for v in argv[3:7])
        left, top = max(left, 0), max(top, 0)
        w, h = min(w, width - left), min(h, height - top)
        if w <= 0 or h <= 0:
            raise SystemExit("screenshot: the part lies outside the screen")
        rows = [r[left * 3:(left + w) * 3] for r in rows[top:top + h]]
        width, height = w, h
    write_png(argv[2], width, height, rows)


if __name__ == "__main__":
    main(sys.argv)
