#!/usr/bin/python3
"""Writes random mutations of the valid and hostile test files, for replaying
under valgrind (the toolkit's decoders are not instrumented, so libFuzzer's
AddressSanitizer does not see inside them):

    /usr/bin/python3 fuzz/mutate.py OUT_DIR [PER_SEED] [SEED]
    valgrind -q --suppressions=tests/valgrind.supp \\
        build/fuzz/load_image_replay OUT_DIR/* 2>&1 | grep -B1 '^==[0-9]*== [A-Z]'
"""
import glob
import os
import random
import sys

HOSTILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "hostile")
SPECIAL = [0, 1, 2, 3, 4, 8, 12, 0x7F, 0x80, 0xFE, 0xFF]
PAIRS = [b"\xff\xff", b"\x00\x00", b"\x00\x80", b"\xff\x7f", b"\x00\x01", b"\x00\x02"]


def mutate(data, rng):
    b = bytearray(data)
    for _ in range(rng.choice([1, 2, 3, 4, 6, 10, 16])):
        if len(b) < 8:
            break
        i = rng.randrange(len(b))
        op = rng.random()
        if op < 0.35:
            b[i] ^= 1 << rng.randrange(8)
        elif op < 0.65:
            b[i] = rng.choice(SPECIAL + [rng.randrange(256)])
        elif op < 0.75:
            del b[i:i + rng.randrange(1, 16)]
        elif op < 0.85:
            b[i:i] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 12)))
        elif op < 0.92:
            del b[rng.randrange(4, len(b)):]
        else:
            b[i:i + 2] = rng.choice(PAIRS)
    return bytes(b)


def main():
    out = sys.argv[1]
    per_seed = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    seeds = sorted(glob.glob(os.path.join(HOSTILE, "valid", "*")))
    seeds += sorted(p for p in glob.glob(os.path.join(HOSTILE, "*.*")) if not p.endswith(".py"))
    os.makedirs(out, exist_ok=True)
    n = 0
    for path in seeds:
        with open(path, "rb") as f:
            data = f.read()
        for _ in range(per_seed):
            with open(os.path.join(out, "m%06d" % n), "wb") as f:
                f.write(mutate(data, rng))
            n += 1
    print(n, "files in", out)


if __name__ == "__main__":
    main()
