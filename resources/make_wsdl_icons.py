#!/usr/bin/env python3
# Writes the 'cicn' sources of the web-service wizard's list icons to stdout, for
# resources/Program.rsrc.txt: a service 1306 (a framed globe), an operation 502 (a
# plain arrow) and an operation with complex parts or of document style 698 (an arrow
# over a block). Each is 16 by 16 in the fixed system colours.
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


SERVICE = [
    "                ",
    "     ######     ",
    "   ##..o...##   ",
    "  #...o.o....#  ",
    "  #..o...o...#  ",
    " #..o.....o...# ",
    " ##############  "[:16],
    " #...o...o....# ",
    " #...o...o....# ",
    " ##############  "[:16],
    " #..o.....o...# ",
    "  #..o...o...#  ",
    "  #...o.o....#  ",
    "   ##..o...##   ",
    "     ######     ",
    "                ",
]

PLAIN = [
    "                ",
    "                ",
    "                ",
    "        #       ",
    "        ##      ",
    "        #+#     ",
    "  #######++#    ",
    "  #+++++++++#   ",
    "  #+++++++++#   ",
    "  #######++#    ",
    "        #+#     ",
    "        ##      ",
    "        #       ",
    "                ",
    "                ",
    "                ",
]

COMPLEX = [
    "                ",
    "      #         ",
    "      ##        ",
    "      #+#       ",
    " ######++#      ",
    " #+++++++#      ",
    " ######++#      ",
    "      #+#       ",
    "      ##        ",
    "      #  ###### ",
    "         #....# ",
    "         #.oo.# ",
    "         #.oo.# ",
    "         #....# ",
    "         ###### ",
    "                ",
]

ICONS = [(1306, "WebService", SERVICE), (502, "WebOperation", PLAIN), (698, "WebOperationComplex", COMPLEX)]

if __name__ == "__main__":
    for rid, name, rows in ICONS:
        assert len(rows) == N and all(len(r) == N for r in rows), name
        px, mask = drawn(rows)
        emit(rid, name, cicn(px, mask))
