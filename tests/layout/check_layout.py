#!/usr/bin/env python3
"""Checks the three rules that keep the program's parts apart.

    check_layout.py SOURCE_DIR WINDOW_FREE_SOURCE...

1. Each source of a window-free library, and every project header it reaches
   through its includes, includes only toolkit headers that need no window
   system: what links those libraries must run without a display.
2. Folders include each other one way only: no folder includes a header of a
   folder that, directly or through others, includes one of its own.
3. The compression and PNG libraries are reached from encode/, which writes
   images, and from imagefile/, which reads them: no other folder depends on
   how PNG bytes are made or read.
4. The drawing in docs/architecture.md (the table of which folder includes
   which) is the code's: a mark for every folder a folder includes, and none
   for one it does not.
"""
import os
import re
import sys

# Toolkit headers for strings, files, images and logging: nothing here opens
# a window or needs a display. Anything else (wx/wx.h, wx/frame.h, wx/dialog.h,
# wx/bitmap.h, ...) is a window header.
NO_WINDOW = {
    "wx/arrstr.h", "wx/cmdline.h", "wx/colour.h", "wx/debug.h", "wx/dir.h",
    "wx/dynarray.h", "wx/ffile.h", "wx/file.h", "wx/filefn.h", "wx/filename.h",
    "wx/image.h", "wx/imaggif.h", "wx/init.h", "wx/log.h", "wx/mstream.h", "wx/palette.h",
    "wx/quantize.h", "wx/stdpaths.h", "wx/strconv.h", "wx/stream.h", "wx/string.h",
    "wx/thread.h", "wx/utils.h", "wx/wfstream.h",
}
# Folders that are not parts of the program: they may use every part.
NOT_PARTS = {"tests", "bench", "fuzz", "tools", "examples", "docs", "scripts", "Resources"}
# A library header and the folders that may include it. libdeflate encodes
# only; imagefile/ reads the plainest PNGs with libpng and inflates the others'
# streams to bound them before the toolkit decodes them.
LIBRARY_HEADERS = {
    "zlib.h": {"encode", "imagefile"},
    "png.h": {"encode", "imagefile"},
    "libdeflate.h": {"encode"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def window_headers(top, sources):
    """(file, header) for each window header that a window-free source reaches."""
    found, seen, todo = [], set(), list(sources)
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        for quote, name in includes(path):
            if quote == '"':
                todo.append(os.path.join(top, name))
            elif name.startswith("wx/") and name not in NO_WINDOW:
                found.append((os.path.relpath(path, top), name))
    return found


def parts_of(top):
    return [d for d in sorted(os.listdir(top))
            if os.path.isdir(os.path.join(top, d)) and not d.startswith((".", "build"))
            and d not in NOT_PARTS]


def part_files(top, part):
    for folder, _, files in os.walk(os.path.join(top, part)):
        for name in files:
            if name.endswith((".h", ".cpp", ".c")):
                yield os.path.join(folder, name)


def library_includes(top):
    """(file, header) for each library header a folder may not include."""
    found = []
    for part in parts_of(top):
        for path in part_files(top, part):
            for quote, header in includes(path):
                if quote == "<" and part not in LIBRARY_HEADERS.get(header, {part}):
                    found.append((os.path.relpath(path, top), header))
    return found


def folder_uses(top):
    """Each folder and the folders whose headers it includes."""
    parts = parts_of(top)
    uses = {part: set() for part in parts}
    for part in parts:
        for path in part_files(top, part):
            for quote, header in includes(path):
                other = header.split("/")[0]
                if quote == '"' and other in uses and other != part:
                    uses[part].add(other)
    return uses


def drawn_uses(top):
    """The folders the drawing shows, each with those it marks as included.

    The drawing is the fenced block of docs/architecture.md whose first line
    names the folders after "includes:"; each row starts with a folder and has
    an x under each folder it includes; a last line may name folders that
    include none ("common/, compose/: none")."""
    with open(os.path.join(top, "docs", "architecture.md"), encoding="utf-8") as f:
        blocks = re.findall(r"^```\n(.*?)^```", f.read(), re.M | re.S)
    block = next((b for b in blocks if "includes:" in b.splitlines()[0]), None)
    if block is None:
        return None
    lines = block.splitlines()
    header = lines[0]
    columns = [(m.start(), m.end(), m.group(1))
               for m in re.finditer(r"(\w+)/", header[header.index("includes:"):])]
    offset = header.index("includes:")
    columns = [(offset + a, offset + b, name) for a, b, name in columns]
    drawn = {}
    for line in lines[1:]:
        row = re.match(r"\s*(\w+)/", line)
        if not row:
            continue
        if line.rstrip().endswith(": none"):
            for name in re.findall(r"(\w+)/", line):
                drawn[name] = set()
            continue
        marks = set()
        for mark in re.finditer(r"\bx\b", line[row.end():]):
            at = row.end() + mark.start()
            name = min(columns, key=lambda c: abs((c[0] + c[1]) / 2 - at))[2]
            marks.add(name)
        drawn[row.group(1)] = marks
    return drawn


def drawing_differences(top):
    """What the drawing says that the code does not, one line each."""
    drawn = drawn_uses(top)
    if drawn is None:
        return ["docs/architecture.md has no drawing of which folder includes which"]
    found = []
    for part, uses in sorted(folder_uses(top).items()):
        if not any(part_files(top, part)):
            continue  # no code: installed files, build rules
        if part not in drawn:
            found.append(f"{part}/ is not drawn")
            continue
        for other in sorted(uses - drawn[part]):
            found.append(f"{part}/ includes {other}/, which the drawing does not mark")
        for other in sorted(drawn[part] - uses):
            found.append(f"the drawing marks {part}/ as including {other}/, which it does not")
    for part in sorted(set(drawn) - set(folder_uses(top))):
        found.append(f"the drawing shows {part}/, which is no folder of the program")
    return found


def folder_cycles(top):
    """The folder pairs (a, b) where a includes b and b reaches a back."""
    parts = parts_of(top)
    uses = folder_uses(top)

    def reaches(start, goal):
        seen, todo = set(), [start]
        while todo:
            part = todo.pop()
            if part == goal:
                return True
            if part not in seen:
                seen.add(part)
                todo.extend(uses[part])
        return False

    return [(a, b) for a in parts for b in sorted(uses[a]) if reaches(b, a)]


def main():
    top, sources = sys.argv[1], sys.argv[2:]
    ok = True
    for path, header in window_headers(top, sources):
        print(f"{path}: includes the window header <{header}>, but its library must "
              "run without a display")
        ok = False
    for path, header in library_includes(top):
        allowed = ", ".join(f"{folder}/" for folder in sorted(LIBRARY_HEADERS[header]))
        print(f"{path}: includes <{header}>, which only {allowed} may include")
        ok = False
    for a, b in folder_cycles(top):
        print(f"{a}/ includes {b}/, which includes {a}/ back")
        ok = False
    for difference in drawing_differences(top):
        print(f"docs/architecture.md: {difference}")
        ok = False
    if not sources:
        print("no window-free sources were given")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
