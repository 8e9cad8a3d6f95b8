"""Reads a browser's PNG picture of a bulletin's page and checks that each
colour of the bulletin lies where the bulletin puts it. The red frame is the
ruler: its left and right edges stand in the middles of columns 6 and 77, its
top and bottom lines in the middles of its first and last rows, which gives
the size of a character cell; each other colour's first column and first row
(the leftmost and the topmost of its pixels) must then be the ones the
bulletin writes it in, within half a cell.

    python3 picture.py daily|monthly PICTURE.png
"""
import struct
import sys
import zlib

RED = (0xAA, 0x00, 0x00)
BLACK = (0x00, 0x00, 0x00)

# For each page: the screen rows of the frame's top and bottom, and each
# colour with the column and row of its first character in the bulletin (and
# the row it is looked for from, when not the top).
PAGES = {
    "daily": (3, 14, {
        "bright blue labels": ((0x55, 0x55, 0xFF), 12, 5),
        "bright cyan date, times and figures": ((0x55, 0xFF, 0xFF), 32, 5),
    }),
    "monthly": (3, 10, {
        "bright white headings": ((0xFF, 0xFF, 0xFF), 9, 4),
        # The smoothed edges of the bright white headings hold its grey too:
        # it is looked for below them.
        "white tags": ((0xAA, 0xAA, 0xAA), 9, 7, 6),
        "bright cyan received today": ((0x55, 0xFF, 0xFF), 27, 7),
        "cyan received this month": ((0x00, 0xAA, 0xAA), 32, 7),
        "bright blue sent today": ((0x55, 0x55, 0xFF), 42, 7),
        "blue sent this month": ((0x00, 0x00, 0xAA), 48, 7),
    }),
}


def read_png(path):
    """The width, the height and the rows of (r, g, b) pixels of an 8-bit
    RGB or RGBA picture without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "an unusual PNG"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def box(rows, colour, first_y=0):
    """The leftmost, topmost, rightmost and bottommost pixel of `colour`
    (within a few steps, for the edges of smoothed strokes), from the pixel
    row `first_y` down."""
    def near(p):
        return all(abs(p[k] - colour[k]) <= 8 for k in range(3))
    found = [(x, y) for y, row in enumerate(rows) if y >= first_y
             for x, p in enumerate(row) if near(p)]
    if not found:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return min(xs), min(ys), max(xs), max(ys)


def main():
    page, path = sys.argv[1], sys.argv[2]
    top_row, bottom_row, colours = PAGES[page]
    width, height, rows = read_png(path)
    failed = []
    if rows[2][2] != BLACK:
        failed.append("the page is not black: %s" % (rows[2][2],))
    frame = box(rows, RED)
    if frame is None:
        print("%s: no red frame in the picture" % page)
        return 1
    left, top, right, bottom = frame
    cell_width = (right - left) / (77 - 6)
    cell_height = (bottom - top) / (bottom_row - top_row)
    if not (6 <= cell_width <= 14 and 12 <= cell_height <= 30):
        failed.append("a cell of %.1f by %.1f pixels" % (cell_width, cell_height))
    for name, (colour, column, row, *looked_from) in colours.items():
        first_y = top + (looked_from[0] - top_row) * cell_height if looked_from else 0
        found = box(rows, colour, int(first_y))
        if found is None:
            failed.append("no %s" % name)
            continue
        # The first glyph's left edge is in the left half of its cell, its
        # top in the upper half of its row.
        shown_column = 6 + (found[0] - left) / cell_width
        shown_row = top_row + (found[1] - top) / cell_height
        if not (column - 0.6 <= shown_column <= column + 0.1 and row - 0.6 <= shown_row <= row + 0.1):
            failed.append("%s from column %.2f, row %.2f, not %d, %d" % (name, shown_column, shown_row, column, row))
        else:
            print("%s: %s from column %.2f, row %.2f" % (page, name, shown_column, shown_row))
    for line in failed:
        print("%s: %s" % (page, line))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
