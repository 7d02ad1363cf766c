#!/usr/bin/python3
"""Draws docs/place_perspective.png, docs/mockups.md's before/after picture of a
tilted screen: a tablet on a desk, drawn anti-aliased as designers draw mockup
templates, filled by quillaro-batch with the example background as
`--place cover` puts it (upright, with a red fringe) and as
`--place perspective --edges smooth` does. Each half has a magnified corner.

Regenerate after building quillaro-batch:
    /usr/bin/python3 tools/artwork/make_perspective_picture.py [BUILD_DIR]
(BUILD_DIR defaults to build/; needs Debian's python3-pil and fonts-dejavu-core).
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sketch import SANS, Sketch, mix, placed_by_batch, save_side_by_side  # noqa: E402

KEY = (255, 0, 0)
W, H = 400, 300
# The screen, seen from the front left and a little above.
SCREEN = [(96, 62), (318, 84), (306, 232), (70, 222)]
ZOOM_AT, ZOOM = (80, 50), 4  # the magnified corner: its top-left and scale


def inset(points, towards, by):
    """Each corner moved `by` of the way towards `towards`."""
    return [(x + (towards[0] - x) * by, y + (towards[1] - y) * by) for x, y in points]


def outset(points, by):
    cx = sum(x for x, _ in points) / 4
    cy = sum(y for _, y in points) / 4
    return [(x + (x - cx) * by, y + (y - cy) * by) for x, y in points]


def tablet_template():
    sk = Sketch(W, H, (0, 0, 0), scale=4)
    sk.fill(sk.rounded((0, 0, W, H), 0), sk.vertical_gradient((222, 214, 200), (188, 172, 150)))
    body = outset(SCREEN, 0.1)
    sk.shadow(sk.polygon(body), (6, 9), 7, 0.45)
    sk.fill(sk.polygon(body), (36, 38, 44))
    sk.fill(sk.polygon(outset(SCREEN, 0.02)), (14, 15, 18))
    sk.fill(sk.polygon(SCREEN), KEY)  # anti-aliased, as a renderer leaves it
    return sk.result()


def panel(picture, caption):
    out = Image.new("RGB", (W, H + 34), "white")
    out.paste(picture, (0, 0))
    zx, zy = ZOOM_AT
    zoomed = picture.crop((zx, zy, zx + 30, zy + 30)).resize((30 * ZOOM, 30 * ZOOM), Image.NEAREST)
    draw = ImageDraw.Draw(out)
    draw.rectangle((zx - 1, zy - 1, zx + 30, zy + 30), outline=(255, 255, 255))
    px, py = W - 30 * ZOOM - 8, H - 30 * ZOOM - 8
    draw.rectangle((px - 2, py - 2, px + 30 * ZOOM + 1, py + 30 * ZOOM + 1), fill=(255, 255, 255))
    out.paste(zoomed, (px, py))
    draw.text((W / 2, H + 17), caption, font=ImageFont.truetype(SANS, 15), fill=(40, 40, 46),
              anchor="mm")
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else None
    tablet = tablet_template()
    before = placed_by_batch(tablet, "tablet.png", "--place", "cover", build=build)
    after = placed_by_batch(tablet, "tablet.png", "--place", "perspective", "--edges", "smooth",
                            build=build)
    save_side_by_side(panel(before, "--place cover"),
                      panel(after, "--place perspective --edges smooth"), "place_perspective.png")


if __name__ == "__main__":
    main()
