"""Drawing helpers shared by the artwork and example generators.

A Sketch is drawn at several times its final size and scaled down at the end,
which is how the shapes and type come out anti-aliased: Pillow's own shape
drawing has no anti-aliasing.  Coordinates are always given in final pixels.
"""

import math

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
SANS = FONT_DIR + "DejaVuSans.ttf"
SANS_BOLD = FONT_DIR + "DejaVuSans-Bold.ttf"
CONDENSED_BOLD = FONT_DIR + "DejaVuSansCondensed-Bold.ttf"

# The colour of the main window and of every button face.
FACE = (96, 127, 158)


def rotated_box(cx, cy, w, h, degrees):
    """The corners of a w x h box centred on (cx, cy), turned by degrees."""
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + x * c - y * s, cy + x * s + y * c)
            for x, y in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2))]


def mix(a, b, t):
    """The colour t of the way from a to b."""
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


class Sketch:
    def __init__(self, width, height, fill, scale=4):
        self.width, self.height, self.scale = width, height, scale
        self.image = Image.new("RGB", (width * scale, height * scale), fill)

    # Masks: greyscale images at drawing size, white where the shape is.

    def _mask(self, draw):
        mask = Image.new("L", self.image.size, 0)
        draw(ImageDraw.Draw(mask))
        return mask

    def _box(self, box):
        return [round(v * self.scale) for v in box]

    def _points(self, points):
        return [(x * self.scale, y * self.scale) for x, y in points]

    def rounded(self, box, radius):
        return self._mask(lambda d: d.rounded_rectangle(
            self._box(box), radius=radius * self.scale, fill=255))

    def ellipse(self, box):
        return self._mask(lambda d: d.ellipse(self._box(box), fill=255))

    def polygon(self, points):
        return self._mask(lambda d: d.polygon(self._points(points), fill=255))

    def line(self, points, width):
        """A polyline with round joints and ends."""
        pts = self._points(points)
        w = width * self.scale

        def draw(d):
            d.line(pts, fill=255, width=round(w), joint="curve")
            for x, y in (pts[0], pts[-1]):
                d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=255)
        return self._mask(draw)

    def text_mask(self, xy, text, font, size, anchor="mm"):
        face = ImageFont.truetype(font, round(size * self.scale))
        return self._mask(lambda d: d.text(
            (xy[0] * self.scale, xy[1] * self.scale), text, font=face, fill=255,
            anchor=anchor))

    @staticmethod
    def union(*masks):
        out = masks[0]
        for m in masks[1:]:
            out = ImageChops.lighter(out, m)
        return out

    @staticmethod
    def intersect(mask, other):
        return ImageChops.darker(mask, other)

    # Painting.

    def fill(self, mask, paint):
        """Paint a mask with a colour or with an image of drawing size."""
        if isinstance(paint, tuple):
            paint = Image.new("RGB", self.image.size, paint)
        self.image.paste(paint, (0, 0), mask)

    def vertical_gradient(self, top, bottom, y0=0, y1=None):
        """An image of drawing size running from top (at y0) to bottom (at y1)."""
        y1 = self.height if y1 is None else y1
        h = self.image.size[1]
        a, b = y0 * self.scale, y1 * self.scale
        column = Image.new("L", (1, h))
        column.putdata([max(0, min(255, round((y - a) * 255 / max(1, b - a))))
                        for y in range(h)])
        return Image.composite(Image.new("RGB", (1, h), bottom),
                               Image.new("RGB", (1, h), top),
                               column).resize(self.image.size)

    def shadow(self, mask, offset=(0, 2), blur=3.0, strength=0.35, colour=(0, 0, 0)):
        """A soft shadow under a shape, drawn before the shape itself."""
        dx, dy = offset
        moved = Image.new("L", mask.size, 0)
        moved.paste(mask, (round(dx * self.scale), round(dy * self.scale)))
        soft = moved.filter(ImageFilter.GaussianBlur(blur * self.scale))
        self.fill(soft.point(lambda v: round(v * strength)), colour)

    def text(self, xy, text, font, size, colour, anchor="mm"):
        self.fill(self.text_mask(xy, text, font, size, anchor), colour)

    def result(self):
        return self.image.resize((self.width, self.height), Image.Resampling.LANCZOS)



def placed_by_batch(template, name, *options, build=None):
    """`template` (a picture) put through quillaro-batch with `options` over the
    example workspace's background, as the file `name`; the result."""
    import os
    import subprocess
    import tempfile
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    batch = os.path.join(build or os.path.join(top, "build"), "quillaro-batch")
    with tempfile.TemporaryDirectory() as work:
        templates, output = os.path.join(work, "Templates"), os.path.join(work, "out")
        os.makedirs(templates)
        os.makedirs(output)
        template.save(os.path.join(templates, name))
        subprocess.run([batch, "--quiet", *options, "--background",
                        os.path.join(top, "examples", "background.jpg"), "--templates", templates,
                        "--output", output], check=True)
        return Image.open(os.path.join(output, name)).convert("RGB")


def save_side_by_side(left, right, name):
    """Two panels of one size, 12 pixels apart, saved as docs/`name`."""
    import os
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    width, height = left.size
    picture = Image.new("RGB", (2 * width + 12, height), "white")
    picture.paste(left, (0, 0))
    picture.paste(right, (width + 12, 0))
    picture.save(os.path.join(top, "docs", name), optimize=True)
