# SPDX-License-Identifier: MIT
"""The memory image of an Intel HEX file as python3-intelhex reads it, for
check-real-firmware.sh.

  firmware_image.py info HEXFILE
      One line of tab-separated fields: loaded (1 or 0), then either the reason
      it did not load, or the file's size in bytes, its records, its 02 and 04
      records, its 03 and 05 records, the lowest and the highest address that
      holds a byte, the data bytes and the number of 64 KiB windows
      (address >> 16) that hold bytes.

  firmware_image.py compare HEXFILE BINARY FROM
      Whether BINARY is the file's image: from the lowest address (FROM=lowest,
      pasmo's binary, whose addresses keep 16 bits) or from address 0
      (FROM=zero, GNU as's section, which counts .org from 0), gaps and the
      bytes before the lowest address filled with zeros. Prints "ok", or where
      the first difference is, and exits 0 or 1.
"""

import mmap
import os
import sys

import intelhex

CHUNK = 1 << 24


def load(path):
    image = intelhex.IntelHex()
    image.padding = 0
    image.loadhex(path)
    return image


def info(path):
    try:
        image = load(path)
    except Exception as error:  # any reason intelhex gives for not loading it
        print(f"0\t{type(error).__name__}: {error}")
        return 0
    records = addressing = start = 0
    with open(path, "rb") as hexfile:
        for line in hexfile:
            line = line.strip()
            if not line.startswith(b":"):
                continue
            records += 1
            kind = line[7:9].upper()
            if kind in (b"02", b"04"):
                addressing += 1
            elif kind in (b"03", b"05"):
                start += 1
    addresses = image.addresses()
    if not addresses:
        print("0\tno data bytes")
        return 0
    windows = len({address >> 16 for address in addresses})
    print(
        "1\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d"
        % (os.path.getsize(path), records, addressing, start, image.minaddr(),
           image.maxaddr(), len(addresses), windows)
    )
    return 0


def first_difference(actual, expected, base):
    for index, (a, b) in enumerate(zip(actual, expected)):
        if a != b:
            return "address 0x%X holds 0x%02X, the image 0x%02X" % (base + index, a, b)
    return "lengths %d and %d" % (len(actual), len(expected))


def compare(path, binary_path, origin):
    image = load(path)
    low, high = image.minaddr(), image.maxaddr()
    base = low if origin == "lowest" else 0
    size = os.path.getsize(binary_path)
    if size != high + 1 - base:
        print("binary of %d bytes, the image from 0x%X to 0x%X has %d" % (size, base, high,
                                                                         high + 1 - base))
        return 1
    with open(binary_path, "rb") as binary_file, \
            mmap.mmap(binary_file.fileno(), 0, access=mmap.ACCESS_READ) as binary:
        # The data, range by range, then every byte between them: zeros.
        filled = base
        for start, end in image.segments():
            expected = image.tobinstr(start=start, end=end - 1)
            actual = binary[start - base:end - base]
            if actual != expected:
                print(first_difference(actual, expected, start))
                return 1
            for gap in range(filled, start, CHUNK):
                piece = binary[gap - base:min(start, gap + CHUNK) - base]
                if piece.count(0) != len(piece):
                    offset = next(i for i, byte in enumerate(piece) if byte != 0)
                    print("address 0x%X holds 0x%02X, outside the data" % (gap + offset,
                                                                           piece[offset]))
                    return 1
            filled = end
    print("ok")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "info":
        return info(argv[2])
    if len(argv) == 5 and argv[1] == "compare" and argv[4] in ("lowest", "zero"):
        return compare(argv[2], argv[3], argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
