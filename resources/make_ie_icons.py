#!/usr/bin/env python3
# Writes the 'cicn' sources of the import and export editor's icons to stdout, for
# resources/ImportExport.rsrc.txt: the column menu's mark 806 and the field kinds'
# icons 1150 + kind (a framed white square holding the kind's sign in a 3 by 5 font).
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_glyph_icons import BLACK, DARK, SHADOW, WHITE, cicn, emit  # noqa: E402

FONT = {
    "A": ["XXX", "X.X", "XXX", "X.X", "X.X"],
    "B": ["XX.", "X.X", "XX.", "X.X", "XX."],
    "C": ["XXX", "X..", "X..", "X..", "XXX"],
    "D": ["XX.", "X.X", "X.X", "X.X", "XX."],
    "N": ["X.X", "XXX", "XXX", "X.X", "X.X"],
    "T": ["XXX", ".X.", ".X.", ".X.", ".X."],
    "Y": ["X.X", "X.X", ".X.", ".X.", ".X."],
    "0": ["XXX", "X.X", "X.X", "X.X", "XXX"],
    "1": [".X.", "XX.", ".X.", ".X.", "XXX"],
    "2": ["XX.", "..X", ".X.", "X..", "XXX"],
    "3": ["XX.", "..X", ".X.", "..X", "XX."],
    "4": ["X.X", "X.X", "XXX", "..X", "..X"],
    "5": ["XXX", "X..", "XX.", "..X", "XX."],
    "6": [".XX", "X..", "XXX", "X.X", "XXX"],
    "8": ["XXX", "X.X", "XXX", "X.X", "XXX"],
    "9": ["XXX", "X.X", "XXX", "..X", "XX."],
    ":": ["...", ".X.", "...", ".X.", "..."],
    ".": ["...", "...", "...", "...", ".X."],
    "/": ["..X", "..X", ".X.", "X..", "X.."],
}

# Kind -> (name, first line, second line): the signs are drawn centred, one or two lines.
KINDS = [
    (0, "Alpha", "ABC", ""),
    (1, "Real", "1.5", ""),
    (2, "Text", "T", "ABC"),
    (3, "Picture", None, ""),
    (4, "Date", "D", "31"),
    (6, "Boolean", "Y/N", ""),
    (7, "Subtable", None, ""),
    (8, "Integer", "12", ""),
    (9, "Long integer", "123", ""),
    (11, "Time", "12:", "30"),
    (25, "Integer 64 bits", "64", ""),
    (30, "BLOB", "01", "10"),
]


def framed():
    n = 16
    px = [[WHITE] * n for _ in range(n)]
    for i in range(n):
        px[0][i] = px[n - 1][i] = px[i][0] = px[i][n - 1] = SHADOW
    return px, [[True] * n for _ in range(n)]


def sign(px, text, top):
    width = 4 * len(text) - 1
    left = (16 - width) // 2
    for k, ch in enumerate(text):
        for y, row in enumerate(FONT[ch]):
            for x, c in enumerate(row):
                if c == "X":
                    px[top + y][left + 4 * k + x] = BLACK


def kind_icon(kind, first, second):
    px, mask = framed()
    if kind == 3:
        # A picture: a frame holding a hill under a sun.
        for x in range(3, 13):
            px[3][x] = px[12][x] = DARK
        for y in range(3, 13):
            px[y][3] = px[y][12] = DARK
        for y in range(8, 12):
            for x in range(4 + (11 - y), 12 - (11 - y) // 2):
                px[y][x] = BLACK
        px[5][9] = px[5][10] = px[6][9] = px[6][10] = BLACK
    elif kind == 7:
        # A subtable: three rows of a table.
        for y in (4, 7, 10):
            for x in range(3, 13):
                px[y][x] = BLACK
        for y in range(4, 13):
            px[y][3] = px[y][12] = BLACK
        for x in range(3, 13):
            px[12][x] = BLACK
    elif second:
        sign(px, first, 2)
        sign(px, second, 9)
    else:
        sign(px, first, 5)
    return px, mask


def menu_mark():
    # The column's menu: a black triangle pointing down, only the triangle drawn.
    n = 16
    px = [[BLACK] * n for _ in range(n)]
    mask = [[False] * n for _ in range(n)]
    for row in range(4):
        for x in range(4 + row, 12 - row):
            mask[6 + row][x] = True
    return px, mask


if __name__ == "__main__":
    print("# The import and export editor's icons: the column menu's mark (806) and the field")
    print("# kinds' icons, 1150 + the kind. Written by resources/make_ie_icons.py.")
    px, mask = menu_mark()
    emit(806, "IE column menu", cicn(px, mask))
    for kind, name, first, second in KINDS:
        px, mask = kind_icon(kind, first, second)
        emit(1150 + kind, "Field kind " + name, cicn(px, mask))
