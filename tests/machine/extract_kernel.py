#!/usr/bin/env python3
"""Writes the ELF kernel packed inside a bzImage: booting it straight (QEMU
boots an ELF kernel through its PVH entry) saves the seconds that the
bzImage spends decompressing itself under software emulation.

    extract_kernel.py BZIMAGE OUT
"""
import lzma
import struct
import sys
import zlib

ELF_MAGIC = b"\x7fELF"


def payload(image):
    """The compressed kernel, as the boot header places it."""
    if image[0x202:0x206] != b"HdrS":
        raise ValueError("not a bzImage (no HdrS boot header)")
    setup_sectors = image[0x1F1] or 4
    offset, length = struct.unpack_from("<II", image, 0x248)
    start = (setup_sectors + 1) * 512 + offset
    return image[start:start + length]


def decompress(data):
    # One stream each: the build appends the kernel's size after it.
    if data.startswith(b"\xfd7zXZ\x00"):
        return lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data)
    if data.startswith(b"\x1f\x8b"):
        return zlib.decompressobj(16 + zlib.MAX_WBITS).decompress(data)
    raise ValueError(f"kernel compressed in a way this script does not know ({data[:6].hex()})")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    with open(sys.argv[1], "rb") as image_file:
        image = image_file.read()
    try:
        kernel = decompress(payload(image))
    except (ValueError, lzma.LZMAError, OSError) as error:
        sys.exit(f"extract_kernel: {sys.argv[1]}: {error}")
    if not kernel.startswith(ELF_MAGIC):
        sys.exit(f"extract_kernel: {sys.argv[1]}: the payload is no ELF kernel")
    with open(sys.argv[2], "wb") as out:
        out.write(kernel)


if __name__ == "__main__":
    main()
