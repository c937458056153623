#!/usr/bin/env python3
"""Writes a handful of small, valid bitmaps of every layout the reader decodes into a folder."""
import os
import struct
import sys


def bitmap(header_size, bits, width, height, compression=0, masks=None, table=None, rows=None):
    if header_size == 12:
        info = struct.pack('<IHhHH', 12, width, height, 1, bits)
    else:
        info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, 0, 0, 0, 0, 0)
        info = struct.pack('<I', header_size) + info[4:]
        extra = b''
        if header_size > 40:
            extra = struct.pack('<IIII', *(masks or (0, 0, 0)), 0) + bytes(header_size - 56)
        elif masks:
            extra = struct.pack('<III', *masks)
        info += extra
    table = table or b''
    row_size = (width * bits + 31) // 32 * 4
    pixels = b''.join((rows[i % len(rows)] if rows else bytes(range(i, i + row_size)))[:row_size]
                      .ljust(row_size, b'\0') for i in range(abs(height)))
    offset = 14 + len(info) + len(table)
    return b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + info + table + pixels


def palette(bits, entry_size):
    return b''.join(bytes([i * 37 % 256, i * 91 % 256, i * 13 % 256, 0][:entry_size])
                    for i in range(1 << bits))


def seeds():
    for bits in (1, 4, 8):
        yield f'core{bits}', bitmap(12, bits, 9, 3, table=palette(bits, 3))
        yield f'info{bits}', bitmap(40, bits, 7, -2, table=palette(bits, 4))
    yield 'rle8', bitmap(40, 8, 4, 2, compression=1, table=palette(8, 4))
    yield 'rgb555', bitmap(40, 16, 5, 3)
    yield 'rgb565', bitmap(40, 16, 5, -3, compression=3, masks=(0xF800, 0x07E0, 0x001F))
    yield 'rgb24', bitmap(40, 24, 3, 2)
    yield 'rgb32', bitmap(40, 32, 2, 2)
    yield 'v4_32', bitmap(108, 32, 3, 2, compression=3, masks=(0xFF, 0xFF00, 0xFF0000))
    yield 'v5_16', bitmap(124, 16, 4, 2, compression=3, masks=(0x0F00, 0x00F0, 0x000F))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, f'seed-{name}.bmp'), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
