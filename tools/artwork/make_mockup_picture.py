#!/usr/bin/python3
"""Draws docs/mockup_photo.png, docs/mockups.md's before/after picture of a
photo-like mockup: a phone turned in a hand, a thumb over a corner of its
screen, a soft glare across it. Left the template, right what
`quillaro-batch --place perspective --edges smooth --light keep` makes of it
with the example background.

Regenerate after building quillaro-batch:
    /usr/bin/python3 tools/artwork/make_mockup_picture.py [BUILD_DIR]
(BUILD_DIR defaults to build/; needs Debian's python3-pil, python3-numpy and
fonts-dejavu-core).
"""

import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sketch import SANS, Sketch, placed_by_batch, save_side_by_side  # noqa: E402

KEY = (255, 0, 0)
W, H = 400, 300


def turned(cx, cy, w, h, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + u * c - v * s, cy + u * s + v * c)
            for u, v in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2))]


def template():
    sk = Sketch(W, H, (0, 0, 0), scale=4)
    sk.fill(sk.rounded((0, 0, W, H), 0), sk.vertical_gradient((214, 222, 226), (168, 176, 184)))
    body = turned(200, 150, 250, 150, -18)
    sk.shadow(sk.polygon(body), (5, 8), 7, 0.45)
    sk.fill(sk.polygon(body), (30, 32, 38))
    screen = turned(200, 150, 226, 128, -18)
    sk.fill(sk.polygon(screen), KEY)  # anti-aliased, as a renderer leaves it
    # A thumb over the screen's bottom-right corner, with its soft shadow.
    tx, ty = screen[2]
    sk.shadow(sk.ellipse((tx - 42, ty - 30, tx + 50, ty + 26)), (-4, -3), 6, 0.35)
    sk.fill(sk.ellipse((tx - 40, ty - 32, tx + 48, ty + 24)), (222, 170, 138))
    picture = np.asarray(sk.result().convert("RGB")).astype(np.float32)
    # A soft glare across the screen: its red mixed with up to 47 % white.
    y, x = np.mgrid[0:H, 0:W]
    white = 0.47 * np.exp(-(((x - 170) * 0.8 + (y - 120) * 0.6) ** 2) / (2 * 13 ** 2))
    red = (picture[..., 0] - np.maximum(picture[..., 1], picture[..., 2])) / 255
    lit = np.clip(red, 0, 1)[..., None] * white[..., None]
    picture = picture + lit * (255 - picture)
    return Image.fromarray((picture + 0.5).astype(np.uint8))


def panel(picture, caption):
    out = Image.new("RGB", (W, H + 34), "white")
    out.paste(picture, (0, 0))
    ImageDraw.Draw(out).text((W / 2, H + 17), caption, font=ImageFont.truetype(SANS, 15),
                             fill=(40, 40, 46), anchor="mm")
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else None
    before = template()
    after = placed_by_batch(before, "phone.png", "--place", "perspective", "--edges", "smooth",
                            "--light", "keep", build=build)
    save_side_by_side(panel(before, "the template"),
                      panel(after, "--place perspective --edges smooth --light keep"), "mockup_photo.png")


if __name__ == "__main__":
    main()
