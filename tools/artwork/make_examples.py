#!/usr/bin/python3
"""Draws the example workspace: examples/background.jpg and examples/Templates/.

Regenerate with:  /usr/bin/python3 tools/artwork/make_examples.py
(needs Debian's python3-pil, python3-numpy and fonts-dejavu-core).

Every template's fill area is painted last, in pure red and with hard edges:
a blended edge pixel would not count as key and would stay as a red fringe
around the background in the result.
"""

import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sketch import SANS, SANS_BOLD, Sketch, mix, rotated_box  # noqa: E402

KEY = (255, 0, 0)


def is_key(pixels):
    """The template rule: red above 200, green and blue below 20."""
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    return (r > 200) & (g < 20) & (b < 20)


def hard_mask(size, draw):
    mask = Image.new("L", size, 0)
    draw(ImageDraw.Draw(mask))
    return mask


def paint_key(picture, mask):
    picture.paste(KEY, (0, 0), mask)
    return picture


def grain(picture, amount, seed):
    """A little noise, so walls and desks look like surfaces, not fills."""
    rng = np.random.default_rng(seed)
    pixels = np.asarray(picture).astype(np.int16)
    noise = rng.integers(-amount, amount + 1, pixels.shape[:2], dtype=np.int16)[..., None]
    return Image.fromarray(np.clip(pixels + noise, 0, 255).astype(np.uint8))


def wood(sk, box, light, dark, seed):
    """Planks with soft streaks."""
    x0, y0, x1, y1 = box
    rng = np.random.default_rng(seed)
    sk.fill(sk.rounded(box, 0), light)
    y = y0
    while y < y1:
        for _ in range(5):
            sy = y + rng.uniform(2, 28)
            sk.fill(sk.line([(x0, sy), (x1, sy + rng.uniform(-3, 3))], rng.uniform(0.6, 2.0)),
                    mix(light, dark, rng.uniform(0.15, 0.4)))
        y += 32
        sk.fill(sk.rounded((x0, y - 1, x1, y + 0.5), 0), dark)


def dusk_lake(width, height):
    """A mountain lake at dusk, drawn from noise with a fixed seed."""
    rng = np.random.default_rng(2024)
    y = np.linspace(0, 1, height)[:, None]
    x = np.linspace(0, 1, width)[None, :]
    horizon = 0.62
    sky_top, sky_mid, sky_low = np.array([44, 78, 150]), np.array([150, 150, 200]), np.array([255, 190, 126])
    t = np.clip(y / horizon, 0, 1)
    sky = np.where(t[..., None] < 0.55,
                   sky_top + (sky_mid - sky_top) * (t[..., None] / 0.55),
                   sky_mid + (sky_low - sky_mid) * ((t[..., None] - 0.55) / 0.45))
    sky = np.broadcast_to(sky, (height, width, 3)).copy()
    sun_x, sun_y = 0.56, horizon - 0.27
    d = np.sqrt(((x - sun_x) * width / height) ** 2 + (y - sun_y) ** 2)
    glow = np.exp(-d * 6.0)[..., None]
    sky = sky + (np.array([255, 226, 170]) - sky) * glow * 0.85
    sky[d < 0.06] = [255, 244, 214]

    def ridge(base, rough, seed):
        r = np.random.default_rng(seed)
        n = 513
        h = np.zeros(n)
        step, scale = n - 1, rough
        h[0], h[-1] = r.uniform(-rough, rough), r.uniform(-rough, rough)
        while step > 1:
            half = step // 2
            for i in range(half, n - 1, step):
                h[i] = (h[i - half] + h[i + half]) / 2 + r.uniform(-scale, scale)
            step, scale = half, scale * 0.55
        return base + np.interp(np.linspace(0, n - 1, width), np.arange(n), h)

    picture = sky
    layers = [(0.44, 0.10, (176, 132, 160)), (0.50, 0.09, (122, 98, 140)),
              (0.53, 0.08, (84, 78, 118)), (0.585, 0.05, (40, 58, 74))]
    for i, (base, rough, colour) in enumerate(layers):
        top = ridge(base, rough, 10 + i)[None, :]
        mountain = (y >= top) & (y < horizon + 0.01)
        shade = np.clip((y - top) * 3, 0, 0.3)[..., None]
        tone = np.array(colour) * (1 - shade)
        picture = np.where(mountain[..., None], tone, picture)
    # the lake mirrors what is above the horizon, darker and rippled
    h_row = int(horizon * height)
    for r_ in range(h_row, height):
        src = 2 * h_row - r_ - 1
        shift = int(rng.normal(0, 2 + (r_ - h_row) * 0.05))
        picture[r_] = np.roll(picture[max(src, 0)], shift, axis=0) * 0.78 + np.array([8, 14, 30]) * 0.22
    return Image.fromarray(np.clip(picture, 0, 255).astype(np.uint8))


def frame_on_wall():
    w, h = 800, 600
    sk = Sketch(w, h, (0, 0, 0), scale=2)
    sk.fill(sk.rounded((0, 0, w, h), 0), sk.vertical_gradient((226, 218, 204), (196, 186, 170)))
    for x in range(0, w, 40):  # a quiet striped wallpaper
        sk.fill(sk.rounded((x, 0, x + 20, 500), 0), (220, 211, 196))
    wood(sk, (0, 500, w, h), (150, 104, 66), (104, 70, 42), 3)
    sk.fill(sk.rounded((0, 494, w, 504), 0), (236, 230, 220))  # skirting board
    # the frame: dark wood, a cream mat, and the picture behind glass
    outer = (230, 90, 570, 360)
    frame = sk.rounded(outer, 3)
    sk.shadow(frame, (6, 10), 10, 0.45)
    sk.fill(frame, sk.vertical_gradient((86, 58, 38), (58, 38, 24), 90, 360))
    sk.fill(sk.rounded((248, 108, 552, 342), 1), (244, 240, 230))
    sk.fill(sk.rounded((248, 108, 552, 112), 0), (210, 204, 190))  # the mat's bevel shade
    # a plant on a small stand
    sk.fill(sk.rounded((640, 380, 720, 500), 4), (236, 232, 224))
    sk.shadow(sk.rounded((650, 320, 710, 385), 10), (3, 4), 6, 0.3)
    sk.fill(sk.polygon([(652, 330), (708, 330), (700, 385), (660, 385)]), (190, 96, 64))
    for angle, length in ((-60, 90), (-95, 110), (-125, 85), (-30, 70), (-150, 70)):
        a = math.radians(angle)
        tip = (680 + math.cos(a) * length, 332 + math.sin(a) * length)
        sk.fill(sk.line([(680, 332), tip], 14), (58, 124, 74))
        sk.fill(sk.line([(680, 332), tip], 4), (86, 156, 96))
    picture = grain(sk.result(), 3, 1)
    return paint_key(picture, hard_mask((w, h), lambda d: d.rectangle((278, 138, 521, 311), fill=255)))


def phone():
    w, h = 420, 700
    sk = Sketch(w, h, (0, 0, 0), scale=2)
    sk.fill(sk.rounded((0, 0, w, h), 0), sk.vertical_gradient((214, 222, 230), (168, 180, 194)))
    body_box = (78, 60, 342, 640)
    body = sk.rounded(body_box, 38)
    sk.shadow(body, (10, 16), 14, 0.45)
    sk.fill(sk.rounded((341, 170, 347, 230), 2), (40, 44, 52))  # side buttons
    sk.fill(sk.rounded((73, 150, 79, 190), 2), (40, 44, 52))
    sk.fill(body, sk.vertical_gradient((58, 62, 72), (24, 26, 32), 60, 640))
    sk.fill(sk.rounded((84, 66, 336, 634), 33), (12, 13, 16))
    picture = grain(sk.result(), 2, 2)
    screen = hard_mask((w, h), lambda d: d.rounded_rectangle((92, 74, 327, 625), radius=26, fill=255))
    paint_key(picture, screen)
    ImageDraw.Draw(picture).ellipse((203, 86, 216, 99), fill=(12, 13, 16))  # the camera
    return picture


def bricks(sk, box, seed):
    x0, y0, x1, y1 = box
    rng = np.random.default_rng(seed)
    sk.fill(sk.rounded(box, 0), (176, 168, 156))  # mortar
    bh, bw = 26, 70
    for row, y in enumerate(range(y0, y1, bh)):
        offset = -bw / 2 if row % 2 else 0
        x = x0 + offset
        while x < x1:
            tone = mix((164, 82, 58), (120, 62, 48), rng.uniform(0, 1))
            sk.fill(sk.rounded((x + 2, y + 2, x + bw - 2, y + bh - 2), 2), tone)
            x += bw


def poster_on_wall():
    w, h = 800, 600
    sk = Sketch(w, h, (0, 0, 0), scale=2)
    bricks(sk, (0, 0, w, h), 5)
    cx, cy, pw, ph, tilt = 400, 290, 330, 460, -3
    poster = sk.polygon(rotated_box(cx, cy, pw, ph, tilt))
    sk.shadow(poster, (5, 8), 8, 0.5)
    sk.fill(poster, (246, 244, 238))
    # the caption strip under the picture
    a = math.radians(tilt)
    cap_x, cap_y = cx - math.sin(a) * 190, cy + math.cos(a) * 190
    sk.text((cap_x, cap_y), "SUMMER SHOW  ·  14 JULY", SANS_BOLD, 17, (40, 40, 46))
    for corner in rotated_box(cx, cy, pw - 10, ph - 10, tilt):  # tape
        sk.fill(sk.polygon(rotated_box(corner[0], corner[1], 46, 18, tilt + 40 * (1 if corner[0] < cx else -1))),
                (232, 224, 196))
    picture = grain(sk.result(), 4, 3)
    picture = paint_key(picture, hard_mask(
        (w, h), lambda d: d.polygon(rotated_box(cx + math.sin(a) * 35, cy - math.cos(a) * 35,
                                            pw - 72, ph - 130, tilt), fill=255)))
    return picture


def laptop():
    w, h = 800, 520
    sk = Sketch(w, h, (0, 0, 0), scale=2)
    sk.fill(sk.rounded((0, 0, w, 380), 0), sk.vertical_gradient((236, 238, 240), (208, 212, 218), 0, 380))
    wood(sk, (0, 380, w, h), (196, 164, 124), (160, 128, 92), 4)
    lid = sk.rounded((170, 40, 630, 340), 14)
    sk.shadow(lid, (0, 8), 12, 0.35)
    sk.fill(lid, (44, 46, 52))
    base = sk.polygon([(170, 338), (630, 338), (700, 380), (100, 380)])
    sk.shadow(base, (0, 8), 8, 0.45)
    sk.fill(base, sk.vertical_gradient((214, 216, 222), (170, 174, 182), 338, 380))
    sk.fill(sk.rounded((100, 378, 700, 386), 3), (132, 136, 144))
    sk.fill(sk.rounded((360, 338, 440, 346), 3), (150, 154, 162))
    # a mug, for scale
    mug = sk.rounded((690, 300, 750, 375), 6)
    sk.shadow(mug, (4, 5), 5, 0.35)
    sk.fill(sk.ellipse((736, 315, 772, 355)), (70, 110, 150))
    sk.fill(sk.ellipse((744, 323, 764, 347)), (220, 224, 228))
    sk.fill(mug, (70, 110, 150))
    picture = grain(sk.result(), 2, 4)
    paint_key(picture, hard_mask((w, h), lambda d: d.rectangle((188, 58, 611, 321), fill=255)))
    return picture


def polaroid():
    w, h = 640, 480
    sk = Sketch(w, h, (0, 0, 0), scale=2)
    wood(sk, (0, 0, w, h), (112, 80, 56), (74, 52, 36), 6)
    cx, cy, tilt = 320, 236, 4
    card = sk.polygon(rotated_box(cx, cy, 300, 350, tilt))
    sk.shadow(card, (6, 9), 9, 0.55)
    sk.fill(card, (248, 247, 242))
    a = math.radians(tilt)
    sk.text((cx - math.sin(a) * 148, cy + math.cos(a) * 148), "our trip", SANS, 20, (70, 74, 110))
    # a pen lying beside it
    sk.fill(sk.line([(520, 400), (610, 300)], 10), (36, 60, 110))
    sk.fill(sk.line([(606, 304), (614, 295)], 4), (200, 200, 206))
    picture = grain(sk.result(), 3, 6)
    return paint_key(picture, hard_mask(
        (w, h), lambda d: d.polygon(rotated_box(cx + math.sin(a) * 25, cy - math.cos(a) * 25,
                                            256, 256, tilt), fill=255)))


def triptych():
    w, h = 800, 450
    sk = Sketch(w, h, (0, 0, 0), scale=2)
    sk.fill(sk.rounded((0, 0, w, h), 0), sk.vertical_gradient((244, 242, 238), (214, 210, 204)))
    sk.fill(sk.rounded((0, 400, w, h), 0), (120, 118, 116))
    spots = []
    for x0 in (110, 330, 550):
        canvas = sk.rounded((x0, 90, x0 + 140, 330), 2)
        sk.shadow(canvas, (4, 7), 8, 0.4)
        sk.fill(canvas, (40, 40, 44))
        spots.append((x0 + 4, 94, x0 + 135, 325))
    sk.text((400, 372), "Three panels, one picture", SANS, 13, (110, 108, 104))
    picture = grain(sk.result(), 2, 7)
    return paint_key(picture, hard_mask(
        (w, h), lambda d: [d.rectangle(s, fill=255) for s in spots]))


def save_jpeg_checked(picture, path):
    """JPEG shifts colours near edges; the fill area must still read as key."""
    drawn = is_key(np.asarray(picture)).sum()
    picture.save(path, "JPEG", quality=96, subsampling=0)
    decoded = is_key(np.asarray(Image.open(path).convert("RGB"))).sum()
    if decoded < drawn * 0.98 or decoded > drawn:
        sys.exit(f"{path}: {decoded} key pixels after JPEG, {drawn} drawn")
    print(f"{os.path.basename(path)}: {decoded} of {drawn} key pixels survive JPEG")


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    examples = os.path.join(top, "examples")
    templates = os.path.join(examples, "Templates")
    os.makedirs(os.path.join(templates, "Devices"), exist_ok=True)
    dusk_lake(640, 400).save(os.path.join(examples, "background.jpg"), "JPEG", quality=90)
    frame_on_wall().save(os.path.join(templates, "frame_on_wall.png"))
    phone().save(os.path.join(templates, "Devices", "phone.png"))
    laptop().save(os.path.join(templates, "Devices", "laptop.png"))
    poster_on_wall().save(os.path.join(templates, "poster_on_wall.png"))
    triptych().save(os.path.join(templates, "gallery_triptych.png"))
    save_jpeg_checked(polaroid(), os.path.join(templates, "polaroid.jpg"))


if __name__ == "__main__":
    main()
