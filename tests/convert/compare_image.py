#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Compares an assembler's product with the memory image of a HEX file.
#
#   compare_image.py IMAGE.hex PRODUCT binary|hex FILL [words]
#
# IMAGE.hex is the input as objcopy rewrote it (its own reader: addresses
# placed, wraps resolved). A binary product must be the image from its lowest
# address to its highest, each gap byte FILL. A HEX product must hold every
# byte of the image at its address; any other byte it holds must be FILL and
# lie within the image's span, or, with "words", within the span widened to
# whole 2-byte words. Exit status 0 when they agree; otherwise the first
# difference on standard error and status 1.
import sys

from intelhex import IntelHex


def main():
    image_path, product_path, kind, fill_text = sys.argv[1:5]
    words = len(sys.argv) > 5 and sys.argv[5] == "words"
    fill = int(fill_text, 0)
    image = IntelHex(image_path).todict()
    image.pop("start_addr", None)
    if not image:
        sys.exit("the image holds no byte")
    lowest, highest = min(image), max(image)
    if kind == "binary":
        with open(product_path, "rb") as f:
            product = f.read()
        expected = bytes(image.get(a, fill) for a in range(lowest, highest + 1))
        if product != expected:
            at = next((i for i in range(min(len(product), len(expected)))
                       if product[i] != expected[i]), min(len(product), len(expected)))
            sys.exit(f"binary of {len(product)} bytes, expected {len(expected)}; "
                     f"first difference at 0x{lowest + at:08X}")
        return
    product = IntelHex(product_path).todict()
    product.pop("start_addr", None)
    for address, value in image.items():
        if product.get(address) != value:
            sys.exit(f"0x{address:08X}: product holds {product.get(address)}, image {value}")
    low, high = (lowest & ~1, highest | 1) if words else (lowest, highest)
    for address, value in product.items():
        if address in image:
            continue
        if value != fill or not low <= address <= high:
            sys.exit(f"0x{address:08X}: product holds {value:#04x} outside the image")


main()
