#!/usr/bin/python3
"""Writes the small broken and hostile image files of this folder.

Run it from anywhere with Debian's python3 (it needs python3-pil):
    /usr/bin/python3 tests/data/hostile/make_hostile.py
Every file is small and made from scratch, so the set can be rebuilt and read.
valid/ holds one good file of each readable format; the image tests cut those
short at several lengths, and the fuzzer starts from them. The found_* files
are not made here: they are inputs that fuzzing found, kept as they were.
"""
import io
import os
import struct
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT = 178956970  # pixels


def write(name, data):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- BMP / DIB

def dib(width, height, bpp, comp, palette, pixels, clr_used=None):
    """A BITMAPINFOHEADER, its palette and pixel bytes (no file header)."""
    if clr_used is None:
        clr_used = len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, comp,
                         len(pixels), 2835, 2835, clr_used, 0)
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return header + pal + pixels


def bmp(width, height, bpp, comp, palette, pixels, clr_used=None):
    body = dib(width, height, bpp, comp, palette, pixels, clr_used)
    offset = 14 + 40 + 4 * len(palette)
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def icon(dib_or_png, kind=1, width=4, height=4):
    """An ICO (kind 1) or CUR (kind 2) holding one image."""
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0,
                        1 if kind == 1 else 2, 32 if kind == 1 else 2,
                        len(dib_or_png), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + dib_or_png


GREY = [(i, i, i) for i in range(256)]
TWO = [(0, 0, 0), (255, 255, 255)]

# An absolute run of 255 pixels in rows 4 pixels wide.
RLE8_LONG_RUN = b"\x00\xff" + bytes(255) + b"\x00" + b"\x00\x01"
# A delta that moves far below the last row, then a run there.
RLE8_DELTA_OUT = b"\x00\x02\x00\xf0" + b"\x04\x01" + b"\x00\x01"
# Row after row of index 255 in a two-colour palette.
INDEX_PAST_PALETTE = bytes([255] * 4) * 4

# ---------------------------------------------------------------- GIF

def gif(width, height, code_size, lzw, screen=None, colours=TWO, version=b"89a",
        local=False):
    sw, sh = screen or (width, height)
    bits = max(1, (len(colours) - 1).bit_length())
    table = b"".join(bytes(c) for c in colours) + bytes(3 * ((1 << bits) - len(colours)))
    flags = 0x80 | (bits - 1)
    out = b"GIF" + version + struct.pack("<HHBBB", sw, sh, 0 if local else flags, 0, 0)
    if not local:
        out += table
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, flags if local else 0)
    if local:
        out += table
    out += bytes([code_size])
    for i in range(0, len(lzw), 255):
        chunk = lzw[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\x00;"


def lzw_codes(codes, code_size):
    """Packs codes LSB first, growing the width as a GIF encoder would."""
    width = code_size + 1
    free = (1 << code_size) + 2
    acc = nbits = 0
    out = bytearray()
    first = True
    for code in codes:
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
        if code == 1 << code_size:
            width, free, first = code_size + 1, (1 << code_size) + 2, True
            continue
        if not first:
            free += 1
            if free > (1 << width) - 1 and width < 12:
                width += 1
        first = False
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


# ---------------------------------------------------------------- PNG / JPEG

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_header_only(width, height):
    """A PNG that declares its size and holds one tiny compressed row."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\x00" + bytes(3 * min(width, 16)))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat)
            + png_chunk(b"IEND", b""))


def jpeg_header_only(width, height):
    """SOI, a frame header declaring the size, and nothing else."""
    sof = struct.pack(">BBHBHHB", 0xFF, 0xC0, 11, 8, height, width, 1) + b"\x01\x11\x00"
    return b"\xff\xd8" + sof + b"\xff\xd9"


def xpm(width, height, colours, rows, cpp=1):
    lines = ['"%d %d %d %d",' % (width, height, len(colours), cpp)]
    lines += ['"%s c %s",' % (key, value) for key, value in colours]
    lines += ['"%s",' % row for row in rows]
    return ("/* XPM */\nstatic char *picture[] = {\n" + "\n".join(lines) + "\n};\n").encode()


# ---------------------------------------------------------------- valid files

def valid_files():
    img = Image.new("RGB", (13, 7), (30, 60, 90))
    for x in range(3, 9):
        for y in range(2, 5):
            img.putpixel((x, y), (250, 5, 5))
    files = {}
    for ext, fmt, opts in (("png", "PNG", {}), ("jpg", "JPEG", {"quality": 90}),
                           ("bmp", "BMP", {}), ("gif", "GIF", {})):
        buf = io.BytesIO()
        img.save(buf, fmt, **opts)
        files[ext] = buf.getvalue()
    buf = io.BytesIO()
    img.resize((16, 16)).save(buf, "ICO", sizes=[(16, 16)])
    files["png.ico"] = buf.getvalue()
    # The toolkit's own icon decoder reads the classic kind: 8-bit colours and a mask.
    icon_pixels = bytes((x // 4 + y) % 4 for y in range(8) for x in range(8))
    icon_mask = bytes([0x0F, 0, 0, 0]) * 8
    files["ico"] = icon(dib(8, 16, 8, 0, [(0, 0, 0), (250, 5, 5), (30, 60, 90), (255, 255, 255)],
                            icon_pixels + icon_mask, clr_used=4), width=8, height=8)
    # A cursor is an icon whose directory says 2 and keeps its hotspot in the entry.
    cur = bytearray(files["ico"])
    cur[2:4] = struct.pack("<H", 2)
    cur[6 + 4:6 + 8] = struct.pack("<HH", 3, 4)
    files["cur"] = bytes(cur)
    files["xpm"] = xpm(5, 3, [(".", "#1E3C5A"), ("r", "red"), (" ", "None")],
                       [".rrr.", ".r r.", "....."])
    # The other shapes the toolkit's readers take: interlaced and animated GIF,
    # 1-bit and 32-bit BMP, the old core header, an XPM with comments.
    buf = io.BytesIO()
    img.save(buf, "GIF", interlace=True)
    files["interlaced.gif"] = buf.getvalue()
    buf = io.BytesIO()
    img.save(buf, "GIF", save_all=True, append_images=[img.rotate(180)], duration=50, loop=0)
    files["animated.gif"] = buf.getvalue()
    buf = io.BytesIO()
    img.convert("1").save(buf, "BMP")
    files["1bit.bmp"] = buf.getvalue()
    buf = io.BytesIO()
    img.convert("RGBA").save(buf, "BMP")
    files["32bit.bmp"] = buf.getvalue()
    core = struct.pack("<IHHHH", 12, 2, 2, 1, 24) + bytes([9, 9, 250, 9, 9, 250, 0, 0]) * 2
    files["core.bmp"] = b"BM" + struct.pack("<IHHI", 14 + len(core), 0, 0, 26) + core
    files["comments.xpm"] = xpm(3, 2, [(".", "gray50"), ("r", "#FF0000")],
                                ["r.r", ".r."]).replace(b"{\n", b"{\n/* colours */ ")
    # Paletted BMPs, plain and run-length coded.
    files["8bit.bmp"] = bmp(4, 2, 8, 0, GREY[:4], bytes([0, 1, 2, 3, 3, 2, 1, 0]))
    files["rle8.bmp"] = bmp(4, 2, 8, 1, GREY[:4],
                            b"\x04\x01" + b"\x00\x00" + b"\x00\x04\x00\x01\x02\x03" + b"\x00\x01")
    files["rle4.bmp"] = bmp(4, 2, 4, 2, GREY[:16], b"\x04\x12\x00\x00\x04\x33\x00\x01")
    return files


def main():
    for name, data in valid_files().items():
        write("valid/quillaro." + name, data)

    # One file per defect of the toolkit's own decoders.
    codes12 = bytes(64)  # 13-bit codes of value 0: every one adds an alphabet entry
    write("gif_lzw_code_size_12.gif", gif(8, 8, 12, codes12))
    write("gif_first_frame_1x0.gif", gif(1, 0, 2, lzw_codes([4, 0, 5], 2), screen=(1, 1)))
    write("gif_index_past_table.gif", gif(2, 2, 2, lzw_codes([4, 3, 3, 3, 3, 5], 2),
                                          colours=TWO[:1] + [(9, 9, 9)]))
    write("gif_cut_in_image_data.gif", gif(8, 8, 2, lzw_codes([4, 0, 0, 5], 2)))
    write("bmp_rle8_run_past_row.bmp", bmp(4, 4, 8, 1, GREY, RLE8_LONG_RUN))
    write("bmp_rle8_delta_past_end.bmp", bmp(4, 4, 8, 1, GREY, RLE8_DELTA_OUT))
    write("bmp_rle4_run_past_row.bmp",
          bmp(4, 4, 4, 2, GREY[:16], b"\x00\xff" + bytes(128) + b"\x00\x01"))
    write("bmp_index_past_palette.bmp", bmp(4, 4, 8, 0, TWO, INDEX_PAST_PALETTE, clr_used=2))
    write("bmp_no_pixels.bmp", bmp(0, 4, 24, 0, [], b""))
    write("ico_rle8_run_past_row.ico",
          icon(dib(4, 8, 8, 1, GREY, RLE8_LONG_RUN + bytes(16))))
    write("cur_rle8_run_past_row.cur",
          icon(dib(4, 8, 8, 1, GREY, RLE8_LONG_RUN + bytes(16)), kind=2))
    write("ico_index_past_palette.ico",
          icon(dib(4, 8, 8, 0, TWO, INDEX_PAST_PALETTE + bytes(16), clr_used=2)))
    write("cur_index_past_palette.cur",
          icon(dib(4, 8, 8, 0, TWO, INDEX_PAST_PALETTE + bytes(16), clr_used=2), kind=2))
    # Width times characters per pixel wraps to 59 in 32 bits.
    key = "k" * 63
    write("xpm_width_times_cpp_wraps.xpm",
          xpm(68174085, 1, [(key, "#FF0000")], [key], cpp=63))
    good = xpm(5, 3, [(".", "#1E3C5A"), ("r", "red")], [".rrr.", ".r.r.", "....."])
    # Cut three characters into the first string: the toolkit's unquoting then
    # walks past the end of its buffer.
    write("xpm_cut_in_string.xpm", good[:good.index(b'"') + 3])
    write("xpm_cut_in_comment.xpm", good[:good.index(b"\n") + 1] + b"/* unfinished")
    write("xpm_duplicate_colour.xpm", xpm(2, 1, [(".", "red"), (".", "blue")], [".."]))
    write("png_declares_20000x20000.png", png_header_only(20000, 20000))
    write("png_declares_60000x60000.png", png_header_only(60000, 60000))
    write("jpeg_declares_65000x65000.jpg", jpeg_header_only(65000, 65000))
    write("ico_png_declares_20000x20000.ico", icon(png_header_only(20000, 20000)))

    # The pixel limit: exactly at it (refused later, for want of data) and past it.
    for name, over in (("at", 0), ("over", 1)):
        h = LIMIT // 10 + over  # 10 x 17895697 is exactly the limit
        # Bitmaps reach it only top-down: the toolkit caps positive heights at 32767.
        write("limit/%s.bmp" % name, bmp(10, -h, 24, 0, [], b""))
        write("limit/%s.ico" % name, icon(dib(10, -2 * h, 24, 0, [], b"")))
        write("limit/%s.cur" % name, icon(dib(10, -2 * h, 24, 0, [], b""), kind=2))
        write("limit/%s.png" % name, png_header_only(10, h))
        write("limit/%s.xpm" % name, xpm(10, h, [(".", "red")], []))
        # 16-bit sizes cannot hit the limit exactly: the nearest below and above.
        w16, h16 = (65535, 2730) if not over else (65535, 2731)
        write("limit/%s.gif" % name, gif(w16, h16, 2, b""))
        write("limit/%s.jpg" % name, jpeg_header_only(w16, h16))


if __name__ == "__main__":
    main()
