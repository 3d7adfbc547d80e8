#!/usr/bin/env python3
# Writes the 'cicn' sources of the table and form chooser's list icons to stdout, for
# resources/Program.rsrc.txt: a table 500 (a grid with a title row) and a form 501 (a
# page with two fields); the table chooser window's two form columns, an entry form
# 1250 (a page with a field and a button) and a list form 1251 (a page of lines). Each
# is 16 by 16 in the fixed system colours.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_glyph_icons import BLACK, DARK, SHADOW, WHITE, cicn, emit  # noqa: E402

N = 16


def drawn(rows):
    # '#' black, '+' dark, 'o' grey shadow, '.' white, ' ' clear.
    colours = {"#": BLACK, "+": DARK, "o": SHADOW, ".": WHITE}
    px = [[colours.get(c, WHITE) for c in row] for row in rows]
    mask = [[c != " " for c in row] for row in rows]
    return px, mask


TABLE = [
    "                ",
    "                ",
    " ############## ",
    " #++++++++++++# ",
    " #++++++++++++# ",
    " ############## ",
    " #....#.......# ",
    " #....#.......# ",
    " ############## ",
    " #....#.......# ",
    " #....#.......# ",
    " ############## ",
    " #....#.......# ",
    " ############## ",
    "                ",
    "                ",
]

FORM = [
    "                ",
    "  ##########    ",
    "  #........##   ",
    "  #........#.#  ",
    "  #........#### ",
    "  #.oo.......o# ",
    "  #.oo.#####.o# ",
    "  #....#...#.o# ",
    "  #....#####.o# ",
    "  #.oo.......o# ",
    "  #.oo.#####.o# ",
    "  #....#...#.o# ",
    "  #....#####.o# ",
    "  #..........o# ",
    "  #############  "[:16],
    "                ",
]

ENTRY = [
    "                ",
    "  ###########   ",
    "  #.........#   ",
    "  #.oo......#   ",
    "  #.oo.####.#   ",
    "  #....#..#.#   ",
    "  #....####.#   ",
    "  #.........#   ",
    "  #.oo.####.#   ",
    "  #....#..#.#   ",
    "  #....####.#   ",
    "  #.........#   ",
    "  #...+++++.#   ",
    "  #.........#   ",
    "  ###########   ",
    "                ",
]

LIST = [
    "                ",
    "  ###########   ",
    "  #+++++++++#   ",
    "  ###########   ",
    "  #.........#   ",
    "  #.#######.#   ",
    "  #.........#   ",
    "  #.#######.#   ",
    "  #.........#   ",
    "  #.#######.#   ",
    "  #.........#   ",
    "  #.#######.#   ",
    "  #.........#   ",
    "  #.........#   ",
    "  ###########   ",
    "                ",
]

ICONS = [(500, "ChooserTable", TABLE), (501, "ChooserForm", FORM), (1250, "TableChooserEntry", ENTRY),
         (1251, "TableChooserList", LIST)]

if __name__ == "__main__":
    for rid, name, rows in ICONS:
        assert len(rows) == N and all(len(r) == N for r in rows), name
        px, mask = drawn(rows)
        emit(rid, name, cicn(px, mask))
