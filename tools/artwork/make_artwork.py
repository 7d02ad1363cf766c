#!/usr/bin/python3
"""Draws Quillaro's artwork into Resources/, and the menu icons into desktop/icons/.

Regenerate with:  /usr/bin/python3 tools/artwork/make_artwork.py
(needs Debian's python3-pil and fonts-dejavu-core).  Change a label or colour
below, run it, look at the window, and commit the pictures it wrote.
"""

import os
import struct
import sys
from io import BytesIO

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sketch import CONDENSED_BOLD, FACE, SANS, SANS_BOLD, Sketch, mix, rotated_box  # noqa: E402

WHITE = (250, 252, 255)
INK = (33, 45, 61)             # dark text and outlines
SOFT_TEXT = (214, 226, 238)    # captions on the face colour
SKY_TOP, SKY_LOW = (103, 164, 222), (196, 224, 246)
SUN = (255, 196, 74)
HILL_FAR, HILL_NEAR = (84, 146, 128), (58, 118, 82)
KEY_RED = (226, 36, 36)
FOLDER_BACK, FOLDER_FRONT, FOLDER_LOW = (216, 152, 50), (252, 204, 98), (240, 176, 64)
GO_TOP, GO_LOW = (104, 201, 108), (52, 140, 58)
TICK_GREEN = (67, 170, 76)


def landscape(sk, box):
    """Sky, sun and two hills, clipped to box: the picture that goes into templates."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    area = sk.rounded(box, max(1, min(w, h) * 0.04))
    sk.fill(area, sk.vertical_gradient(SKY_TOP, SKY_LOW, y0, y1))
    r = min(w, h) * 0.17
    sk.fill(sk.intersect(sk.ellipse((x0 + w * 0.68 - r, y0 + h * 0.30 - r,
                                     x0 + w * 0.68 + r, y0 + h * 0.30 + r)), area), SUN)
    far = sk.polygon([(x0, y0 + h * 0.72), (x0 + w * 0.30, y0 + h * 0.38),
                      (x0 + w * 0.55, y0 + h * 0.66), (x0 + w * 0.75, y0 + h * 0.50),
                      (x1, y0 + h * 0.70), (x1, y1), (x0, y1)])
    sk.fill(sk.intersect(far, area), HILL_FAR)
    near = sk.polygon([(x0, y0 + h * 0.86), (x0 + w * 0.35, y0 + h * 0.70),
                       (x0 + w * 0.70, y0 + h * 0.84), (x1, y0 + h * 0.76), (x1, y1), (x0, y1)])
    sk.fill(sk.intersect(near, area), HILL_NEAR)


def photo(sk, box, border, shadow=True):
    """A landscape print with a white border."""
    x0, y0, x1, y1 = box
    outer = sk.rounded(box, border * 0.9)
    if shadow:
        sk.shadow(outer, (0, 2), 2.5, 0.35)
    sk.fill(outer, WHITE)
    landscape(sk, (x0 + border, y0 + border, x1 - border, y1 - border))


def step_badge(sk, cx, cy, number):
    r = 12
    sk.fill(sk.ellipse((cx - r, cy - r, cx + r, cy + r)), WHITE)
    sk.text((cx, cy + 0.5), str(number), SANS_BOLD, 15, FACE)


def button_card(sk, step, title, caption):
    """The common face of the three tall buttons: a step number, a pictogram
    (drawn by the caller) and a label, straight on the face colour, since the
    toolkit draws the button's own frame around the picture."""
    step_badge(sk, sk.width / 2, 30, step)
    sk.text((sk.width / 2, 196), title, CONDENSED_BOLD, 14.5, WHITE)
    sk.text((sk.width / 2, 217), caption, SANS, 10.5, SOFT_TEXT)


def background_button():
    sk = Sketch(124, 253, FACE)
    button_card(sk, 1, "Background", "the picture to use")
    photo(sk, (18, 86, 106, 154), 5)
    return sk.result()


def template_card(sk, cx, cy, degrees, key):
    w, h = 54, 70
    outline = sk.polygon(rotated_box(cx, cy, w, h, degrees))
    sk.shadow(outline, (0, 2), 2.5, 0.35)
    sk.fill(outline, WHITE)
    if key:
        sk.fill(sk.polygon(rotated_box(cx, cy - 5, w - 16, h - 30, degrees)), KEY_RED)
        for i, length in enumerate((30, 20)):
            y = cy + 22 + i * 7
            sk.fill(sk.line([(cx - 15, y), (cx - 15 + length, y)], 2.6), (190, 198, 208))


def templates_button():
    sk = Sketch(124, 253, FACE)
    button_card(sk, 2, "Templates", "tick the ones to fill")
    template_card(sk, 48, 124, -14, False)
    template_card(sk, 76, 124, 12, False)
    template_card(sk, 62, 118, 0, True)
    # the tick: templates are chosen in a checklist
    cx, cy, r = 88, 148, 13
    badge = sk.ellipse((cx - r, cy - r, cx + r, cy + r))
    sk.shadow(badge, (0, 1.5), 2, 0.35)
    sk.fill(sk.ellipse((cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2)), WHITE)
    sk.fill(badge, TICK_GREEN)
    sk.fill(sk.line([(cx - 6, cy), (cx - 1.5, cy + 5), (cx + 6.5, cy - 5)], 3.6), WHITE)
    return sk.result()


def folder(sk, box):
    x0, y0, x1, y1 = box
    back = sk.union(sk.rounded((x0, y0 + 8, x1, y1), 6),
                    sk.rounded((x0, y0, x0 + (x1 - x0) * 0.42, y0 + 20), 5))
    sk.shadow(back, (0, 2), 2.5, 0.35)
    sk.fill(back, FOLDER_BACK)
    return back


def results_button():
    sk = Sketch(124, 253, FACE)
    button_card(sk, 3, "Results folder", "where results go")
    x0, y0, x1, y1 = 18, 82, 106, 152
    folder(sk, (x0, y0, x1, y1))
    # finished pictures standing in the folder
    photo(sk, (30, 88, 84, 126), 3.5)
    photo(sk, (44, 94, 98, 132), 3.5)
    front = sk.polygon([(x0 - 2, y0 + 30), (x1 + 2, y0 + 30), (x1 - 3, y1), (x0 + 3, y1)])
    front = sk.union(front, sk.rounded((x0 + 1, y0 + 30, x1 - 1, y1), 6))
    sk.shadow(front, (0, -1), 2, 0.25)
    sk.fill(front, sk.vertical_gradient(FOLDER_FRONT, FOLDER_LOW, y0 + 30, y1))
    return sk.result()


def go_button():
    sk = Sketch(99, 73, FACE)
    face = sk.rounded((4, 4, 95, 67), 11)
    sk.shadow(face, (0, 2), 2, 0.4)
    sk.fill(face, sk.vertical_gradient(GO_TOP, GO_LOW, 4, 67))
    sk.fill(sk.intersect(sk.rounded((6, 6, 93, 34), 9), face),
            sk.vertical_gradient((146, 220, 146), GO_TOP, 6, 34))
    sk.text((41, 36), "Go", SANS_BOLD, 25, WHITE)
    sk.fill(sk.polygon([(64, 25), (64, 47), (81, 36)]), WHITE)
    return sk.result()


def arrow_image():
    sk = Sketch(97, 99, FACE)
    colour = (224, 233, 242)
    shaft = sk.rounded((40, 6, 57, 60), 5)
    head = sk.union(sk.polygon([(22, 52), (75, 52), (48.5, 90)]),
                    sk.line([(22, 52), (75, 52), (48.5, 90), (22, 52)], 6))
    shape = sk.union(shaft, head)
    sk.shadow(shape, (0, 2), 3, 0.3)
    sk.fill(shape, sk.vertical_gradient(mix(colour, FACE, 0.5), colour, 6, 60))
    return sk.result()


def view_button():
    sk = Sketch(96, 72, FACE)
    # an eye
    cx, cy, r, d = 48, 28, 24, 13.5
    eye = sk.intersect(sk.ellipse((cx - r, cy + d - r, cx + r, cy + d + r)),
                       sk.ellipse((cx - r, cy - d - r, cx + r, cy - d + r)))
    sk.fill(eye, WHITE)
    sk.fill(sk.ellipse((cx - 7.5, cy - 7.5, cx + 7.5, cy + 7.5)), FACE)
    sk.fill(sk.ellipse((cx - 3.5, cy - 3.5, cx + 3.5, cy + 3.5)), INK)
    sk.fill(sk.ellipse((cx + 1, cy - 5, cx + 4, cy - 2)), WHITE)
    sk.text((cx, 54), "View", SANS_BOLD, 14, WHITE)
    return sk.result()


def splash():
    sk = Sketch(400, 250, FACE, scale=3)
    sk.fill(sk.rounded((0, 0, 400, 250), 0),
            sk.vertical_gradient(mix(FACE, INK, 0.55), mix(FACE, WHITE, 0.05)))
    # one picture going into three templates
    photo(sk, (28, 34, 128, 104), 5)
    arrow = sk.union(sk.line([(140, 69), (166, 69)], 5),
                     sk.polygon([(162, 59), (176, 69), (162, 79)]))
    sk.fill(arrow, SOFT_TEXT)
    frames = [(190, 28, 246, 96), (258, 40, 320, 84), (332, 22, 372, 100)]
    for i, (x0, y0, x1, y1) in enumerate(frames):
        outer = sk.rounded((x0, y0, x1, y1), 4 if i != 2 else 7)
        sk.shadow(outer, (0, 2), 2.5, 0.4)
        sk.fill(outer, (WHITE, (120, 86, 60), INK)[i])
        inset = (6, 5, 4)[i]
        landscape(sk, (x0 + inset, y0 + inset, x1 - inset, y1 - inset))
    sk.text((200, 158), "Quillaro", SANS_BOLD, 46, WHITE)
    sk.text((200, 196), "One picture into all your templates, in one go.", SANS, 13, SOFT_TEXT)
    sk.text((200, 232), "version 1.0", SANS, 10, mix(SOFT_TEXT, FACE, 0.35))
    return sk.result()


def icon(size):
    sk = Sketch(size, size, (0, 0, 0), scale=8)
    tile = sk.rounded((0.5, 0.5, size - 0.5, size - 0.5), size * 0.2)
    sk.fill(tile, sk.vertical_gradient(mix(FACE, WHITE, 0.15), mix(FACE, INK, 0.3)))
    # a template's red fill area, with the picture laid over it
    border = max(1.2, size * 0.07)
    back = (size * 0.14, size * 0.14, size * 0.66, size * 0.60)
    sk.fill(sk.rounded(back, border * 0.9), WHITE)
    sk.fill(sk.rounded((back[0] + border, back[1] + border, back[2] - border, back[3] - border),
                       border * 0.3), KEY_RED)
    photo(sk, (size * 0.30, size * 0.34, size * 0.88, size * 0.84), border, shadow=size >= 32)
    rgb = sk.result()
    alpha = tile.resize((size, size), Image.Resampling.LANCZOS)
    rgba = rgb.convert("RGBA")
    rgba.putalpha(alpha)
    return rgba


ICON_THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)


def write_ico(path, images):
    """An ICO of 32-bit BMP entries, each with its AND mask, which every
    reader including wxWidgets' understands."""
    entries = []
    for im in images:
        w, h = im.size
        rows = []
        mask_rows = []
        stride = ((w + 31) // 32) * 4
        px = im.load()
        for y in reversed(range(h)):
            rows.append(b"".join(struct.pack("BBBB", px[x, y][2], px[x, y][1], px[x, y][0],
                                             px[x, y][3]) for x in range(w)))
            bits = bytearray(stride)
            for x in range(w):
                if px[x, y][3] < 128:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask_rows.append(bytes(bits))
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0,
                             len(rows) * w * 4 + len(mask_rows) * stride, 0, 0, 0, 0)
        entries.append((w, h, header + b"".join(rows) + b"".join(mask_rows)))
    out = BytesIO()
    out.write(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for w, h, data in entries:
        out.write(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset))
        offset += len(data)
    for _, _, data in entries:
        out.write(data)
    with open(path, "wb") as f:
        f.write(out.getvalue())


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    resources = os.path.join(top, "Resources")
    os.makedirs(resources, exist_ok=True)
    pictures = {
        "bgButton.bmp": background_button(),
        "tempButton.bmp": templates_button(),
        "putButton.bmp": results_button(),
        "goButton.bmp": go_button(),
        "arrowImage.bmp": arrow_image(),
        "viewButton.bmp": view_button(),
        "QuillaroSplash.bmp": splash(),
    }
    for name, picture in pictures.items():
        picture.convert("RGB").save(os.path.join(resources, name), "BMP")
    write_ico(os.path.join(resources, "Quillaro.ico"), [icon(s) for s in (16, 32, 48)])
    # The sizes the icon theme looks for; cmake/Install.cmake puts each into
    # share/icons/hicolor/<size>/apps under the program's desktop id.
    icons = os.path.join(top, "desktop", "icons")
    os.makedirs(icons, exist_ok=True)
    for size in ICON_THEME_SIZES:
        icon(size).save(os.path.join(icons, f"{size}x{size}.png"), optimize=True)


if __name__ == "__main__":
    main()
