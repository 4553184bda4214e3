#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes the window's two pictures for the Windows resource file, from the
# same XPM pictures as the Qt window, at the build:
#
#   pictures.py icon CHIP_XPM OUTPUT.ico     the 32 x 32 icon, 4 bits a pixel
#                                            in the standard 16 colours, with
#                                            its transparency mask
#   pictures.py glyph GLYPH_XPM OUTPUT.bmp   the 32 x 16 Convert glyph, 4 bits
#                                            a pixel, its greys 127 and 191
#
# A colour of a picture that its palette lacks, or a picture of another size,
# is an error (exit status 1) and writes nothing.
import re
import struct
import sys

# The standard 16 colours, in the order of Windows' 16-colour palette.
STANDARD = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# The glyph's palette: the standard one with its two greys darker.
GLYPH = STANDARD[:7] + [(191, 191, 191), (127, 127, 127)] + STANDARD[9:]


def read_xpm(path):
    """The picture's width, height and rows of colours (None: transparent)."""
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    width, height, count, per_pixel = map(int, strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + count]:
        key, rest = line[:per_pixel], line[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            colours[key] = None
        else:
            colours[key] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
    rows = []
    for line in strings[1 + count:1 + count + height]:
        keys = [line[i:i + per_pixel] for i in range(0, width * per_pixel, per_pixel)]
        rows.append([colours[key] for key in keys])
    return width, height, rows


def index_rows(rows, palette, path):
    out = []
    for y, row in enumerate(rows):
        indices = []
        for x, colour in enumerate(row):
            if colour is None:
                indices.append(0)
            elif colour in palette:
                indices.append(palette.index(colour))
            else:
                sys.exit(f"pictures.py: {path}: colour {colour} at {x},{y} is not in the palette")
        out.append(indices)
    return out


def four_bit_rows(indices):
    """Bottom-up rows of two pixels a byte, each row padded to 4 bytes."""
    data = b""
    for row in reversed(indices):
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, len(row), 2))
        data += packed + b"\0" * (-len(packed) % 4)
    return data


def palette_bytes(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)


def info_header(width, height, size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, size, 0, 0, 16, 0)


def icon(path):
    width, height, rows = read_xpm(path)
    if (width, height) != (32, 32):
        sys.exit(f"pictures.py: {path}: the icon must be 32 x 32")
    colour_bits = four_bit_rows(index_rows(rows, STANDARD, path))
    mask = b""
    for row in reversed(rows):
        bits = 0
        for colour in row:
            bits = (bits << 1) | (colour is None)
        mask += bits.to_bytes(4, "big")
    image = info_header(32, 64, len(colour_bits) + len(mask)) + palette_bytes(STANDARD)
    image += colour_bits + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def glyph(path):
    width, height, rows = read_xpm(path)
    if (width, height) != (32, 16):
        sys.exit(f"pictures.py: {path}: the glyph must be 32 x 16")
    bits = four_bit_rows(index_rows(rows, GLYPH, path))
    header = info_header(32, 16, len(bits)) + palette_bytes(GLYPH)
    offset = 14 + len(header)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + bits


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("icon", "glyph"):
        sys.exit("usage: pictures.py icon|glyph XPM OUTPUT")
    data = (icon if sys.argv[1] == "icon" else glyph)(sys.argv[2])
    with open(sys.argv[3], "wb") as f:
        f.write(data)


main()
