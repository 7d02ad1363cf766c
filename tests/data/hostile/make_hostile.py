#!/usr/bin/python3
"""Writes the small broken and hostile image files of this folder.

Run it from anywhere with Debian's python3 (it needs python3-pil):
    /usr/bin/python3 tests/data/hostile/make_hostile.py
Every file is small and made from scratch, so the set can be rebuilt and read.
valid/ holds good files: one of each readable format, which the image tests cut
short at several lengths and the fuzzer starts from, and the kinds of BMP the
toolkit reads, with files at the edges of what the checks allow. For each file
of valid/ that the tests compare pixel for pixel, expected/ holds what Pillow
reads from it as a PNG. The found_* files are not made here: they are inputs
that fuzzing found, kept as they were.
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


def png_stream_goes_on(width, height, extra):
    """A PNG whose one zlib stream holds its rows and then `extra` more zero
    bytes, which libpng would inflate to the end."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    packer = zlib.compressobj(9)
    idat = packer.compress((b"\x00" + bytes(range(256)) * (3 * width // 256 + 1))[:1 + 3 * width] * height)
    for _ in range(extra >> 20):
        idat += packer.compress(bytes(1 << 20))
    idat += packer.flush()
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


# ---------------------------------------------------------------- BMP kinds

# A 5 x 3 picture (rows of 5 need padding at every depth) in colours and in
# indices of a 16-colour palette, written in each kind of BMP.
PATTERN_W, PATTERN_H = 5, 3
PATTERN = [[((x * 60 + 10) % 256, (y * 90 + 20) % 256, ((x + y) * 40 + 30) % 256)
            for x in range(PATTERN_W)] for y in range(PATTERN_H)]
PALETTE16 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
             (255, 0, 255), (128, 128, 128), (200, 10, 10), (10, 200, 10), (10, 10, 200),
             (90, 90, 20), (20, 90, 90), (90, 20, 90), (250, 250, 250), (60, 60, 60)]
INDICES = [[(x + 2 * y) % 16 for x in range(PATTERN_W)] for y in range(PATTERN_H)]
MASKS_555 = (0x7C00, 0x3E0, 0x1F, 0)
MASKS_565 = (0xF800, 0x7E0, 0x1F, 0)
MASKS_BGRA = (0xFF0000, 0xFF00, 0xFF, 0xFF000000)
MASKS_RGBA = (0xFF, 0xFF00, 0xFF0000, 0xFF000000)


def info_header(size, bpp, compression, colours=0, masks=None, top_down=False,
                width=PATTERN_W, height=PATTERN_H):
    """A bitmap info header of `size` bytes: 12 (OS/2 1.x), 40, 52 and 56 (masks
    inside), 64 (OS/2 2.x), 108 (v4) or 124 (v5)."""
    if top_down:
        height = -height
    if size == 12:
        return struct.pack("<IhhHH", 12, width, height, 1, bpp)
    header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bpp, compression, 0,
                         2835, 2835, colours, 0)
    if size == 64:
        return header + bytes(24)
    if size >= 52:
        header += struct.pack("<III", *(masks or (0, 0, 0, 0))[:3])
    if size >= 56:
        header += struct.pack("<I", (masks or (0, 0, 0, 0))[3])
    if size >= 108:
        header += struct.pack("<I", 0x73524742) + bytes(48)  # sRGB, no end points or gamma
    if size >= 124:
        header += struct.pack("<IIII", 4, 0, 0, 0)  # intent, no profile
    return header


def bmp_file(header, pixels, palette=b"", after_header=b""):
    offset = 14 + len(header) + len(after_header) + len(palette)
    body = header + after_header + palette + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def palette_bytes(colours, entry=4):
    return b"".join(bytes((b, g, r) + (0,) * (entry - 3)) for (r, g, b) in colours)


def rows(bpp, top_down, pixel):
    """The picture's rows at `bpp`, padded to 4 bytes; `pixel(x, y)` gives an
    index below 8 bits a pixel, the pixel's bytes otherwise."""
    out = []
    for y in range(PATTERN_H):
        row = bytearray()
        if bpp < 8:
            values = [pixel(x, y) for x in range(PATTERN_W)]
            per = 8 // bpp
            for i in range(0, len(values), per):
                byte = 0
                for j, v in enumerate(values[i:i + per]):
                    byte |= v << (8 - bpp * (j + 1))
                row.append(byte)
        else:
            for x in range(PATTERN_W):
                row += pixel(x, y)
        row += bytes(-len(row) % 4)
        out.append(bytes(row))
    return b"".join(out if top_down else out[::-1])


def word16(masks):
    def pixel(x, y):
        value = 0
        for channel, mask in zip(PATTERN[y][x], masks[:3]):
            shift = (mask & -mask).bit_length() - 1
            bits = bin(mask).count("1")
            value |= (channel >> (8 - bits)) << shift
        return struct.pack("<H", value)
    return pixel


def bgr(x, y):
    return bytes(PATTERN[y][x][::-1])


def bgrx(x, y):
    return bgr(x, y) + b"\x00"


def bgra(x, y):
    return bgr(x, y) + b"\xc0"


def rgba(x, y):
    return bytes(PATTERN[y][x]) + b"\xc0"


def index(x, y):
    return INDICES[y][x]


def index_byte(x, y):
    return bytes([INDICES[y][x]])


def rle(bpp, top_down):
    """Each row as a run of two pixels and a literal of three, as both run-length
    codings write them, and an uncoded twin that Pillow reads right (its
    4-bit reader drops the last pixel of odd literals)."""
    picture = [[y + 1, y + 1, y + 4, y + 7, y + 9] for y in range(PATTERN_H)]
    coded = b""
    for y in (range(PATTERN_H) if top_down else reversed(range(PATTERN_H))):
        r = picture[y]
        if bpp == 8:
            coded += bytes([2, r[0], 0, 3]) + bytes(r[2:5]) + b"\x00"
        else:
            coded += bytes([2, r[0] << 4 | r[1], 0, 3, r[2] << 4 | r[3], r[4] << 4, 0, 0])
        coded += b"\x00\x00"
    coded = coded[:-2] + b"\x00\x01"
    header = info_header(40, bpp, 1 if bpp == 8 else 2, 16, top_down=top_down)
    palette = palette_bytes(PALETTE16)
    plain = rows(bpp, top_down, (lambda x, y: picture[y][x]) if bpp == 4
                 else (lambda x, y: bytes([picture[y][x]])))
    return (bmp_file(header, coded, palette),
            bmp_file(info_header(40, bpp, 0, 16, top_down=top_down), plain, palette))


def bmp_kinds():
    """name: (file, twin Pillow reads in its place or None, bits of each channel
    when fewer than 8). The toolkit widens 5- and 6-bit channels by shifting
    (31 as 248) where Pillow repeats the top bits (31 as 255)."""
    kinds = {}
    for top_down in (False, True):
        way = "top_down" if top_down else "bottom_up"
        h40 = lambda bpp, colours=0: info_header(40, bpp, 0, colours, top_down=top_down)
        kinds["1bit_" + way] = (bmp_file(h40(1), rows(1, top_down, lambda x, y: index(x, y) % 2),
                                         palette_bytes(PALETTE16[:2])), None, None)
        kinds["4bit_" + way] = (bmp_file(h40(4), rows(4, top_down, index),
                                         palette_bytes(PALETTE16)), None, None)
        kinds["8bit_" + way] = (bmp_file(h40(8), rows(8, top_down, index_byte),
                                         palette_bytes(PALETTE16 + GREY[16:])), None, None)
        kinds["16bit_555_" + way] = (bmp_file(h40(16), rows(16, top_down, word16(MASKS_555))),
                                     None, (5, 5, 5))
        kinds["24bit_" + way] = (bmp_file(h40(24), rows(24, top_down, bgr)), None, None)
        kinds["32bit_" + way] = (bmp_file(h40(32), rows(32, top_down, bgrx)), None, None)
        v5 = info_header(124, 16, 3, masks=MASKS_565, top_down=top_down)
        kinds["16bit_565_" + way] = (bmp_file(v5, rows(16, top_down, word16(MASKS_565))),
                                     None, (5, 6, 5))
        for bpp in (8, 4):
            coded, twin = rle(bpp, top_down)
            kinds["rle%d_%s" % (bpp, way)] = (coded, twin, None)
    # Colour masks in the headers that hold them (Pillow reads no 56-byte one:
    # its twin is the same pixels under a v4 header).
    for size in (56, 108, 124):
        for name, bpp, masks, pixel, bits in (
                ("16bit_555", 16, MASKS_555, word16(MASKS_555), (5, 5, 5)),
                ("16bit_565", 16, MASKS_565, word16(MASKS_565), (5, 6, 5)),
                ("32bit_bgra", 32, MASKS_BGRA, bgra, None),
                ("32bit_rgba", 32, MASKS_RGBA, rgba, None)):
            pixels = rows(bpp, False, pixel)
            twin = bmp_file(info_header(108, bpp, 3, masks=masks), pixels) if size == 56 else None
            kinds["masks_%d_%s" % (size, name)] = (
                bmp_file(info_header(size, bpp, 3, masks=masks), pixels), twin, bits)
    # OS/2: after the 12-byte header a full palette of three-byte entries,
    # after the 64-byte one as many four-byte entries as it says.
    for bpp, pixel in ((1, lambda x, y: index(x, y) % 2), (4, index), (8, index_byte),
                       (24, bgr)):
        colours = (PALETTE16 + GREY[16:])[:1 << bpp] if bpp < 16 else []
        kinds["os2_12_%dbit" % bpp] = (bmp_file(info_header(12, bpp, 0), rows(bpp, False, pixel),
                                                palette_bytes(colours, 3)), None, None)
    for bpp, pixel, colours in ((8, index_byte, 16), (24, bgr, 0)):
        kinds["os2_64_%dbit" % bpp] = (bmp_file(info_header(64, bpp, 0, colours),
                                                rows(bpp, False, pixel),
                                                palette_bytes(PALETTE16[:colours])), None, None)
    # Palettes shorter than the depth allows, every index within them.
    kinds["4bit_palette_of_5"] = (bmp_file(info_header(40, 4, 0, 5),
                                           rows(4, False, lambda x, y: index(x, y) % 5),
                                           palette_bytes(PALETTE16[:5])), None, None)
    kinds["8bit_palette_of_7"] = (bmp_file(info_header(40, 8, 0, 7),
                                           rows(8, False, lambda x, y: bytes([index(x, y) % 7])),
                                           palette_bytes(PALETTE16[:7])), None, None)
    return kinds


def as_pillow_reads(data, bits=None):
    """The picture Pillow reads from `data`, as a PNG; channels of fewer than 8
    bits widened by shifting, as the toolkit does."""
    img = Image.open(io.BytesIO(data)).convert("RGB")
    if bits:
        keep = tuple(0xFF & ~((1 << (8 - b)) - 1) for b in bits)
        img = Image.merge("RGB", [band.point(lambda v, k=k: v & k)
                                  for band, k in zip(img.split(), keep)])
    buf = io.BytesIO()
    img.save(buf, "PNG")
    return buf.getvalue()


def with_texts(png, zipped, compressed_international, plain=0):
    """`png` with text chunks after its header: zTXt, compressed iTXt, and
    plain tEXt and iTXt, which libpng does not inflate."""
    texts = b""
    for i in range(zipped):
        texts += png_chunk(b"zTXt", b"Comment%d\x00\x00" % i + zlib.compress(b"note " * 20))
    for i in range(compressed_international):
        texts += png_chunk(b"iTXt", b"Title%d\x00\x01\x00en\x00\x00" % i
                           + zlib.compress(b"title " * 20))
    for i in range(plain):
        texts += png_chunk(b"tEXt", b"Author%d\x00someone" % i)
        texts += png_chunk(b"iTXt", b"Source%d\x00\x00\x00\x00\x00plain" % i)
    end_of_header = 8 + 25
    return png[:end_of_header] + texts + png[end_of_header:]


def edge_files():
    """Files right at what the checks allow, and the refused neighbour of each:
    valid/ name -> (bytes, twin Pillow reads in its place or None), and
    name -> bytes. Pillow reads no icon this small: its twin is the bitmap
    with the same palette and pixels, and a mask that hides none."""
    valid, refused = {}, {}
    # Not black and white: Pillow reads an 8-bit bitmap of those two as 1-bit.
    two = [(30, 60, 90), (250, 5, 5)]
    one_of_two = bytes([1, 0, 1, 1]) * 4
    two_of_two = bytes([1, 0, 2, 1]) * 4
    valid["bmp_colour_1_of_2.bmp"] = (bmp(4, 4, 8, 0, two, one_of_two, clr_used=2), None)
    refused["bmp_colour_2_of_2.bmp"] = bmp(4, 4, 8, 0, two, two_of_two, clr_used=2)
    valid["ico_colour_1_of_2.ico"] = (icon(dib(4, 8, 8, 0, two, one_of_two + bytes(16),
                                               clr_used=2)),
                                      valid["bmp_colour_1_of_2.bmp"][0])
    refused["ico_colour_2_of_2.ico"] = icon(dib(4, 8, 8, 0, two, two_of_two + bytes(16),
                                                clr_used=2))
    valid["gif_colour_1_of_2.gif"] = (gif(2, 2, 2, lzw_codes([4, 1, 0, 0, 1, 5], 2), colours=two),
                                      None)
    refused["gif_colour_2_of_2.gif"] = gif(2, 2, 2, lzw_codes([4, 1, 2, 0, 1, 5], 2), colours=two)
    buf = io.BytesIO()
    Image.new("L", (1000000, 1), 200).save(buf, "PNG")
    valid["png_1000000_wide.png"] = (buf.getvalue(), None)
    refused["png_1000001_wide.png"] = png_header_only(1000001, 1)
    refused["png_1000001_tall.png"] = png_header_only(1, 1000001)
    small = valid_files()["png"]
    valid["png_16_compressed_texts.png"] = (with_texts(small, 8, 8, plain=20), None)
    refused["png_17_compressed_texts.png"] = with_texts(small, 9, 8)
    return valid, refused


def main():
    for name, data in valid_files().items():
        write("valid/quillaro." + name, data)
    for name, (data, twin, bits) in bmp_kinds().items():
        write("valid/bmp_%s.bmp" % name, data)
        write("expected/bmp_%s.png" % name, as_pillow_reads(twin or data, bits))
    valid, refused = edge_files()
    for name, (data, twin) in valid.items():
        write("valid/" + name, data)
        write("expected/" + os.path.splitext(name)[0] + ".png", as_pillow_reads(twin or data))
    for name, data in refused.items():
        write(name, data)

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
    write("png_stream_goes_on.png", png_stream_goes_on(64, 48, 64 << 20))
    write("png_declares_20000x20000.png", png_header_only(20000, 20000))
    write("png_declares_60000x60000.png", png_header_only(60000, 60000))
    write("jpeg_declares_65000x65000.jpg", jpeg_header_only(65000, 65000))
    write("ico_png_declares_20000x20000.ico", icon(png_header_only(20000, 20000)))

    # A GIF that ends inside a comment after its picture: where a block's
    # length should be, and inside a block. (After the picture of a GIF87a
    # the toolkit only skips blocks, and fails on these itself.)
    whole = b"GIF89a" + valid_files()["gif"][6:-1]
    write("gif_cut_in_extension.gif", whole + b"!\xfe\x03abc")
    write("gif_cut_in_extension_block.gif", whole + b"!\xfe\x05abc")

    # Kinds of BMP the toolkit reads wrong or not at all, and its size limits.
    masks = struct.pack("<III", *MASKS_565[:3])
    write("bmp_masks_after_40_byte_header.bmp",
          bmp_file(info_header(40, 16, 3), rows(16, False, word16(MASKS_565)), after_header=masks))
    write("bmp_masks_in_52_byte_header.bmp",
          bmp_file(info_header(52, 32, 3, masks=MASKS_BGRA), rows(32, False, bgra)))
    write("bmp_masks_10_bits.bmp",
          bmp_file(info_header(56, 32, 3, masks=(0x3FF00000, 0xFFC00, 0x3FF, 0)),
                   rows(32, False, bgrx)))
    write("bmp_masks_overlapping.bmp",
          bmp_file(info_header(56, 32, 3, masks=(0xFFFF00, 0xFF00, 0xFF, 0)),
                   rows(32, False, bgrx)))
    write("bmp_holds_jpeg.bmp", bmp_file(info_header(40, 0, 4), b"\xff\xd8\xff\xd9"))
    write("bmp_holds_png.bmp", bmp_file(info_header(40, 0, 5), png_header_only(5, 3)))
    write("bmp_alpha_masks_method_6.bmp",
          bmp_file(info_header(40, 32, 6), rows(32, False, bgra),
                   after_header=struct.pack("<IIII", *MASKS_BGRA)))
    write("bmp_masks_24_bits_a_pixel.bmp",
          bmp_file(info_header(56, 24, 3, masks=(0xFF0000, 0xFF00, 0xFF, 0)), rows(24, False, bgr)))
    write("bmp_masks_empty.bmp",
          bmp_file(info_header(56, 32, 3, masks=(0, 0xFF00, 0xFF, 0)), rows(32, False, bgrx)))
    write("bmp_os2_huffman.bmp", bmp_file(info_header(64, 1, 3, 2), bytes(12),
                                          palette_bytes(PALETTE16[:2])))
    write("bmp_2_bits_a_pixel.bmp", bmp_file(info_header(40, 2, 0, 4), bytes(12),
                                             palette_bytes(PALETTE16[:4])))
    write("bmp_os2_16_byte_header.bmp",
          bmp_file(struct.pack("<IIIHH", 16, PATTERN_W, PATTERN_H, 1, 24), rows(24, False, bgr)))
    write("bmp_40000_wide.bmp", bmp(40000, 8, 24, 0, [], b""))
    write("bmp_40000_tall_bottom_up.bmp", bmp(8, 40000, 24, 0, [], b""))

    # The pixel limit: exactly at it (refused later, for want of data) and past it.
    for name, over in (("at", 0), ("over", 1)):
        h = LIMIT // 10 + over  # 10 x 17895697 is exactly the limit
        # Bitmaps reach it only top-down: the toolkit caps positive heights at 32767.
        write("limit/%s.bmp" % name, bmp(10, -h, 24, 0, [], b""))
        write("limit/%s.ico" % name, icon(dib(10, -2 * h, 24, 0, [], b"")))
        write("limit/%s.cur" % name, icon(dib(10, -2 * h, 24, 0, [], b""), kind=2))
        # libpng takes at most 1,000,000 a side; 215 x 832358 is exactly the limit.
        write("limit/%s.png" % name, png_header_only(215, 832358) if not over
              else png_header_only(10, h))
        write("limit/%s.xpm" % name, xpm(10, h, [(".", "red")], []))
        # 16-bit sizes cannot hit the limit exactly: the nearest below and above.
        w16, h16 = (65535, 2730) if not over else (65535, 2731)
        write("limit/%s.gif" % name, gif(w16, h16, 2, b""))
        write("limit/%s.jpg" % name, jpeg_header_only(w16, h16))


if __name__ == "__main__":
    main()
