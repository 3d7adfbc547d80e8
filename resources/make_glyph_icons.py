#!/usr/bin/env python3
# Writes the 'cicn' sources of the classic look's glyphs (check boxes and radio buttons,
# 130-137), the lists' expanders (138-141) and ruler thumbs (819 horizontal, 821 vertical) to stdout, for
# resources/Program.rsrc.txt. The colours are the fixed system colours of
# host/SystemColors: window white, button text black, shadow grey, dark shadow, face.
import math
import sys

# Pixel value -> colour.
TABLE = [(0xFF, 0xFF, 0xFF), (0x00, 0x00, 0x00), (0x80, 0x80, 0x80), (0x40, 0x40, 0x40), (0xD4, 0xD0, 0xC8)]
WHITE, BLACK, SHADOW, DARK, FACE = range(5)

CHECK = ["......X",
         ".....XX",
         "X...XXX",
         "XX.XXX.",
         "XXXXX..",
         ".XXX...",
         "..X...."]


def check_box(on, pressed):
    n = 13
    px = [[FACE] * n for _ in range(n)]
    for i in range(n):
        px[0][i] = SHADOW if i < n - 1 else WHITE
        px[i][0] = SHADOW if i < n - 1 else WHITE
        px[n - 1][i] = WHITE
        px[i][n - 1] = WHITE
    for i in range(1, n - 1):
        px[1][i] = DARK if i < n - 2 else FACE
        px[i][1] = DARK if i < n - 2 else FACE
        px[n - 2][i] = FACE
        px[i][n - 2] = FACE
    for y in range(2, n - 2):
        for x in range(2, n - 2):
            px[y][x] = FACE if pressed else WHITE
    if on:
        for y, row in enumerate(CHECK):
            for x, c in enumerate(row):
                if c == "X":
                    px[3 + y][3 + x] = BLACK
    return px, [[True] * n for _ in range(n)]


def radio(on, pressed):
    n = 12
    px = [[WHITE] * n for _ in range(n)]
    mask = [[False] * n for _ in range(n)]
    c = (n - 1) / 2
    for y in range(n):
        for x in range(n):
            d = math.hypot(x - c, y - c)
            upper = x + y < n - 1
            if d <= 6.0:
                mask[y][x] = True
            if d > 5.0:
                px[y][x] = SHADOW if upper else WHITE
            elif d > 4.0:
                px[y][x] = DARK if upper else FACE
            elif on and d <= 1.9:
                px[y][x] = BLACK
            else:
                px[y][x] = FACE if pressed else WHITE
    return px, mask


def thumb(width, height):
    # A raised box: light top and left, dark shadow bottom and right, shadow inside it.
    px = [[FACE] * width for _ in range(height)]
    for x in range(width):
        px[0][x] = WHITE
        px[height - 1][x] = DARK
        if 0 < x < width - 1:
            px[height - 2][x] = SHADOW
    for y in range(height):
        px[y][0] = WHITE if y < height - 1 else DARK
        px[y][width - 1] = DARK
        if 0 < y < height - 1:
            px[y][width - 2] = SHADOW
    return px, [[True] * width for _ in range(height)]


def thumb31(width, height):
    # The Windows 3.1 thumb: a black outline around a face with a white top-left
    # inner edge and a shadow bottom-right one.
    px = [[FACE] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                px[y][x] = BLACK
            elif x == 1 or y == 1:
                px[y][x] = WHITE
            elif x == width - 2 or y == height - 2:
                px[y][x] = SHADOW
    return px, [[True] * width for _ in range(height)]


def box_expander(expanded):
    # Tree lines: a grey box with a plus (collapsed) or a minus (expanded).
    n = 9
    px = [[WHITE] * n for _ in range(n)]
    for i in range(n):
        px[0][i] = px[n - 1][i] = px[i][0] = px[i][n - 1] = SHADOW
    for i in range(2, n - 2):
        px[n // 2][i] = BLACK
        if not expanded:
            px[i][n // 2] = BLACK
    return px, [[True] * n for _ in range(n)]


def triangle(expanded):
    # Disclosure: a black triangle pointing right (collapsed) or down (expanded).
    n = 9
    px = [[WHITE] * n for _ in range(n)]
    mask = [[False] * n for _ in range(n)]
    for a in range(5):
        for b in range(a, 9 - a):
            y, x = (b, a + 2) if not expanded else (a + 2, b)
            px[y][x] = BLACK
            mask[y][x] = True
    return px, mask


def w16(v):
    return [(v >> 8) & 0xFF, v & 0xFF]


def w32(v):
    return w16(v >> 16) + w16(v & 0xFFFF)


def cicn(px, mask, table=None, dark=None):
    table = table or TABLE
    dark = dark or (BLACK, DARK, SHADOW)
    h, w = len(px), len(px[0])
    row = (w + 1) // 2 * 2
    bits_row = (w + 15) // 16 * 2
    b = []
    b += w32(0) + w16(0x8000 | row) + w16(0) + w16(0) + w16(h) + w16(w)
    b += w16(0) + w16(0) + w32(0) + w32(0x480000) + w32(0x480000)
    b += w16(0) + w16(8) + w16(1) + w16(8) + w32(0) + w32(0) + w32(0)
    for _ in range(2):
        b += w32(0) + w16(bits_row) + w16(0) + w16(0) + w16(h) + w16(w)
    b += w32(0)

    def bits(pred):
        out = []
        for y in range(h):
            line = [0] * bits_row
            for x in range(w):
                if pred(x, y):
                    line[x // 8] |= 0x80 >> (x % 8)
            out += line
        return out

    b += bits(lambda x, y: mask[y][x])
    b += bits(lambda x, y: mask[y][x] and px[y][x] in dark)
    b += w32(0) + w16(0) + w16(len(table) - 1)
    for i, (r, g, bl) in enumerate(table):
        b += w16(i) + w16(r * 257) + w16(g * 257) + w16(bl * 257)
    for y in range(h):
        line = [px[y][x] if mask[y][x] else 0 for x in range(w)]
        b += line + [0] * (row - w)
    return b


def emit(rid, name, data):
    print(f"resource 'cicn' {rid} \"{name}\" purgeable hex {{")
    for i in range(0, len(data), 24):
        print("    " + " ".join(f"{v:02X}" for v in data[i:i + 24]))
    print("}")


GLYPHS = [
    (130, "CheckOff", check_box(False, False)), (131, "CheckOn", check_box(True, False)),
    (132, "CheckPressedOff", check_box(False, True)), (133, "CheckPressedOn", check_box(True, True)),
    (134, "RadioOff", radio(False, False)), (135, "RadioOn", radio(True, False)),
    (136, "RadioPressedOff", radio(False, True)), (137, "RadioPressedOn", radio(True, True)),
    (138, "TreeCollapsed", box_expander(False)), (139, "TreeExpanded", box_expander(True)),
    (140, "DisclosureCollapsed", triangle(False)), (141, "DisclosureExpanded", triangle(True)),
    (819, "RulerThumbH", thumb(11, 14)), (821, "RulerThumbV", thumb(14, 11)),
    (818, "RulerThumbH31", thumb31(11, 14)), (820, "RulerThumbV31", thumb31(14, 11)),
]

# The report builder's subtotal icons 14933-14938 (sum, average, minimum, maximum, count,
# standard deviation): a 16 by 16 black sign on a framed white square.
SUBTOTAL_SIGNS = [
    ("Sum", ["XXXXXXX", "X......", ".X.....", "..X....", "...X...", "..X....", ".X.....", "X......",
             "XXXXXXX"]),
    ("Average", ["XXXXXXX", ".......", "..XXX..", ".X...X.", ".X...X.", ".X...X.", ".X...X.", "..XXX..",
                 "......."]),
    ("Minimum", ["...X...", "...X...", "...X...", "...X...", "X..X..X", ".X.X.X.", "..XXX..", "...X...",
                 "XXXXXXX"]),
    ("Maximum", ["XXXXXXX", "...X...", "..XXX..", ".X.X.X.", "X..X..X", "...X...", "...X...", "...X...",
                 "...X..."]),
    ("Count", ["..X.X..", "..X.X..", "XXXXXXX", "..X.X..", "..X.X..", "XXXXXXX", "..X.X..", "..X.X..",
               "......."]),
    ("Deviation", ["XXXXXXX", ".X.....", "..X....", "...XXX.", "..X...X", ".X....X", "X.....X", ".X...X.",
                   "..XXX.."]),
]


def subtotal_icon(sign):
    n = 16
    px = [[WHITE] * n for _ in range(n)]
    mask = [[True] * n for _ in range(n)]
    for i in range(n):
        px[0][i] = px[n - 1][i] = px[i][0] = px[i][n - 1] = SHADOW
    for y, row in enumerate(sign):
        for x, c in enumerate(row):
            if c == "X":
                px[y + 3][x + 4] = BLACK
    return px, mask


def small_icons(count):
    # 'SICN' 256: the small icons that texts of the lists' font 109 begin with, 16 rows
    # of 2 bytes each: a frame holding icon n's number as dots in a 4 by 4 grid.
    out = []
    for n in range(count):
        rows = [0x8001] * 16
        rows[0] = rows[15] = 0xFFFF
        for k in range(16):
            if (n + 1) >> k & 1 and k < 6:
                y, x = 3 + (k // 3) * 5, 3 + (k % 3) * 4
                for dy in range(3):
                    for dx in range(2):
                        rows[y + dy] |= 0x8000 >> (x + dx)
        for r in rows:
            out += w16(r)
    return out


def order_arrow(up):
    # A solid triangle pointing up (ascending) or down (descending), 12 by 12; only the
    # triangle is drawn.
    n = 12
    px = [[BLACK] * n for _ in range(n)]
    mask = [[False] * n for _ in range(n)]
    for row in range(2, 10):
        half = (row - 2) * 5 // 7
        y = row if up else n - 1 - row
        for x in range(5 - half, 7 + half):
            mask[y][x] = True
    return px, mask


def padlock(locked):
    # A padlock 16 by 16: a grey shackle over a black body with a white keyhole; the
    # open one has its shackle raised and swung off the body on the right.
    n = 16
    px = [[BLACK] * n for _ in range(n)]
    mask = [[False] * n for _ in range(n)]
    lift = 0 if locked else 2
    for y in range(1, 8):
        for x in (4, 5, 10, 11):
            if locked or x < 10 or y < 4:
                yy = y - lift
                if yy >= 0:
                    px[yy][x] = SHADOW
                    mask[yy][x] = True
    for x in range(4, 12):
        for y in (1, 2):
            yy = y - lift
            if yy >= 0:
                px[yy][x] = SHADOW
                mask[yy][x] = True
    for y in range(8, 15):
        for x in range(2, 14):
            px[y][x] = BLACK
            mask[y][x] = True
    for y in range(10, 13):
        px[y][7] = px[y][8] = WHITE
    return px, mask


def palette_icon(glyph, state):
    # A round button 16 by 16 of the entry palette: the disc is the mask (the part that
    # takes clicks); a black ring and glyph when plain, a white glyph on a dark disc
    # when pressed, all grey when disabled. The decoration has no ring.
    n = 16
    c = (n - 1) / 2
    ink = SHADOW if state == 2 else (WHITE if state == 1 else BLACK)
    ground = DARK if state == 1 else FACE
    ring = SHADOW if state == 2 else BLACK
    px = [[ground] * n for _ in range(n)]
    mask = [[False] * n for _ in range(n)]
    for y in range(n):
        for x in range(n):
            d = math.hypot(x - c, y - c)
            if d <= 7.8:
                mask[y][x] = True
                if d > 6.6 and glyph != "dot":
                    px[y][x] = ring
    for y, row in enumerate(PALETTE_GLYPHS[glyph]):
        for x, ch in enumerate(row):
            if ch == "X":
                px[4 + y][4 + x] = ink
    return px, mask


# 8 by 8 glyphs drawn at (4, 4).
PALETTE_GLYPHS = {
    "last": ["X...X..X", "XX..X..X", "XXX.X..X", "XXXXX..X", "XXXXX..X", "XXX.X..X", "XX..X..X", "X...X..X"],
    "first": ["X..X...X", "X..X..XX", "X..X.XXX", "X..XXXXX", "X..XXXXX", "X..X.XXX", "X..X..XX", "X..X...X"],
    "nextpage": ["XXXXX...", "X...XX..", "X.X.XXX.", "X.XX..X.", "X.XXX.X.", "X.XX..X.", "X.X...X.", "XXXXXXX."],
    "prevpage": ["...XXXXX", "..XX...X", ".XXX.X.X", ".X..XX.X", ".X.XXX.X", ".X..XX.X", ".X...X.X", ".XXXXXXX"],
    "delete": ["XX....XX", "XXX..XXX", ".XXXXXX.", "..XXXX..", "..XXXX..", ".XXXXXX.", "XXX..XXX", "XX....XX"],
    "cancel": ["..XXXX..", ".X....X.", "X....XXX", "X...X..X", "X..X...X", "XXX....X", ".X....X.", "..XXXX.."],
    "accept": [".......X", "......XX", ".....XX.", "X...XX..", "XX.XX...", ".XXX....", "..X.....", "........"],
    "next": ["..X.....", "..XX....", "..XXX...", "..XXXX..", "..XXXX..", "..XXX...", "..XX....", "..X....."],
    "previous": [".....X..", "....XX..", "...XXX..", "..XXXX..", "..XXXX..", "...XXX..", "....XX..", ".....X.."],
    "dot": ["........", "...XX...", "..XXXX..", ".XXXXXX.", ".XXXXXX.", "..XXXX..", "...XX...", "........"],
}
PALETTE_ICONS = [(665, "last"), (668, "first"), (671, "nextpage"), (674, "prevpage"), (677, "delete"),
                 (680, "cancel"), (683, "accept"), (686, "next"), (689, "previous"), (692, "dot")]


PADLOCKS = [(400, "Locked", padlock(True)), (401, "Unlocked", padlock(False))]

ORDER_ARROWS = [(652, "SortAscending", order_arrow(True)), (653, "SortDescending", order_arrow(False))]

# The Platinum look's check boxes and radio buttons (880-897), 12 by 12 in the greys of
# its ramp: normal (a black frame round a light well), disabled (a grey frame, the mark
# grey) and pressed (a dark well); the mark a cross, a dot or, mixed, a dash.
PLATINUM = [(0xFF, 0xFF, 0xFF), (0x00, 0x00, 0x00), (0xEE, 0xEE, 0xEE), (0xDD, 0xDD, 0xDD), (0xAA, 0xAA, 0xAA),
            (0x88, 0x88, 0x88), (0x66, 0x66, 0x66), (0x99, 0x99, 0x99)]
P_WHITE, P_BLACK, P_EE, P_DD, P_AA, P_88, P_66, P_99 = range(8)


def platinum_glyph(radio_button, value, look):
    n = 12
    frame, well, mark = {"normal": (P_BLACK, P_EE, P_BLACK), "disabled": (P_88, P_DD, P_99),
                         "pressed": (P_BLACK, P_66, P_BLACK)}[look]
    px = [[well] * n for _ in range(n)]
    mask = [[True] * n for _ in range(n)]
    c = (n - 1) / 2
    for y in range(n):
        for x in range(n):
            if radio_button:
                d = math.hypot(x - c, y - c)
                if d > 6.0:
                    mask[y][x] = False
                elif d > 5.0:
                    px[y][x] = frame
            elif x in (0, n - 1) or y in (0, n - 1):
                px[y][x] = frame
    if look == "normal":
        # The well's light top-left and shaded bottom-right.
        for i in range(2, n - 2):
            if px[1][i] == well:
                px[1][i] = P_WHITE
            if px[n - 2][i] == well:
                px[n - 2][i] = P_AA
    if value == "mixed":
        for x in range(3, n - 3):
            px[5][x] = px[6][x] = mark
    elif value == "on" and radio_button:
        for y in range(n):
            for x in range(n):
                if math.hypot(x - c, y - c) <= 2.3:
                    px[y][x] = mark
    elif value == "on":
        for i in range(3, n - 3):
            px[i][i] = px[i][n - 1 - i] = mark
            px[i][i + 1 if i + 1 < n - 3 else i] = mark
    return px, mask


PLATINUM_GLYPHS = []
for rid, radio_button, value, look in [
        (880, True, "off", "normal"), (881, True, "on", "normal"), (882, True, "off", "disabled"),
        (883, True, "on", "disabled"), (884, True, "off", "pressed"), (885, True, "on", "pressed"),
        (886, False, "off", "normal"), (887, False, "on", "normal"), (888, False, "off", "disabled"),
        (889, False, "on", "disabled"), (890, False, "off", "pressed"), (891, False, "on", "pressed"),
        (892, True, "mixed", "normal"), (893, True, "mixed", "disabled"), (894, True, "mixed", "pressed"),
        (895, False, "mixed", "normal"), (896, False, "mixed", "disabled"), (897, False, "mixed", "pressed")]:
    name = ("Radio" if radio_button else "Check") + " " + value + " " + look
    PLATINUM_GLYPHS.append((rid, name, platinum_glyph(radio_button, value, look)))

def packbits(data):
    out, i = [], 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            out += [257 - run, data[i]]
            i += run
            continue
        start = i
        while i < len(data) and i - start < 128:
            if i + 2 < len(data) and data[i] == data[i + 1] == data[i + 2]:
                break
            i += 1
        out += [i - start - 1] + data[start:i]
    return out


def pict(px):
    """A version 2 picture of one direct-bits opcode: 32-bit pixels, their alpha, red,
    green and blue planes packed row by row."""
    h, w = len(px), len(px[0])
    rect = w16(0) + w16(0) + w16(h) + w16(w)
    b = rect + [0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE] + [0] * 22
    b += w16(0x1E) + w16(1) + w16(10) + rect + w16(0x9A) + w32(0xFF) + w16(0x8000 | (w * 4)) + rect
    b += w16(0) + w16(4) + w32(0) + w32(0x480000) + w32(0x480000) + w16(16) + w16(32) + w16(4) + w16(8)
    b += w32(0) + w32(0) + w32(0) + rect + rect + w16(0)
    for y in range(h):
        planes = [255] * w + [c[0] for c in px[y]] + [c[1] for c in px[y]] + [c[2] for c in px[y]]
        packed = packbits(planes)
        b += (w16(len(packed)) if w * 4 > 250 else [len(packed)]) + packed
    if len(b) % 2:
        b += [0]
    b += w16(0xFF)
    # Stored big-endian like every picture of the resource files: the program's swap
    # routine turns the size word and the frame into host order when it loads them.
    return w16(len(b) + 2 & 0xFFFF) + b


def emit_pict(rid, name, data):
    print(f"resource 'PICT' {rid} \"{name}\" purgeable hex {{")
    for i in range(0, len(data), 24):
        print("    " + " ".join(f"{v:02X}" for v in data[i:i + 24]))
    print("}")


def palette_background():
    # The record arrows sit on a sunken disc, the record numbers and the page arrows on
    # a panel, accept, cancel and delete on a column of their own.
    w, h = 78, 310
    px = [[(222, 222, 222)] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            dx, dy = x - 37, y - 52
            if dx * dx + dy * dy <= 44 * 44:
                edge = dx * dx + dy * dy >= 42 * 42
                px[y][x] = (150, 150, 150) if edge else (200, 206, 214)
            if 112 <= y <= 176 and 3 <= x <= 73:
                px[y][x] = (150, 150, 150) if y in (112, 176) or x in (3, 73) else (206, 210, 218)
            if 192 <= y <= 296 and 18 <= x <= 46:
                px[y][x] = (150, 150, 150) if y in (192, 296) or x in (18, 46) else (206, 210, 218)
    return px


def empty_window_picture(kind):
    # 1981: a form sheet crossed out (no form to show); 1982: an empty list (no record).
    n = 48
    px = [[(255, 255, 255)] * n for _ in range(n)]
    for y in range(4, 44):
        for x in range(8, 40):
            border = y in (4, 43) or x in (8, 39)
            px[y][x] = (64, 64, 64) if border else (236, 236, 236)
    if kind == 1981:
        for i in range(30):
            for t in range(-1, 2):
                px[9 + i][9 + i + t] = (200, 0, 0)
                px[9 + i][38 - i + t] = (200, 0, 0)
    else:
        for y in (12, 20, 28, 36):
            for x in range(13, 35):
                px[y][x] = (0, 0, 160)
                px[y + 1][x] = (0, 0, 160)
    return px


def application_background():
    # 5002: a window whose bar holds three menu titles, one pulled down: the
    # application's own menus are what it runs.
    w, h = 120, 90
    px = [[(255, 255, 255)] * w for _ in range(h)]
    for y in range(4, 86):
        for x in range(4, 116):
            border = y in (4, 85) or x in (4, 115)
            px[y][x] = (70, 70, 90) if border else (232, 238, 248)
    for y in range(5, 17):
        for x in range(5, 115):
            px[y][x] = (200, 210, 228)
    for left in (12, 40, 68):
        for y in (9, 10, 11, 12):
            for x in range(left, left + 18):
                px[y][x] = (40, 40, 60)
    for y in range(17, 58):
        for x in range(38, 80):
            border = y == 57 or x in (38, 79)
            px[y][x] = (70, 70, 90) if border else (255, 255, 255)
    for row in range(4):
        y = 23 + row * 9
        for x in range(44, 72):
            px[y][x] = (40, 40, 160) if row == 1 else (90, 90, 110)
            px[y + 1][x] = (40, 40, 160) if row == 1 else (90, 90, 110)
    return px


if __name__ == "__main__" and "--application-picture" in sys.argv:
    print("# The application environment's window when its menu bar has no picture (5002).")
    print("# Written by resources/make_glyph_icons.py --application-picture.")
    emit_pict(5002, "Application", pict(application_background()))
    sys.exit(0)


if __name__ == "__main__" and "--user-pictures" in sys.argv:
    print("# The palette's background 651, and the user environment's window without a form")
    print("# to show (1981) and with no record selected (1982).")
    print("# Written by resources/make_glyph_icons.py --user-pictures.")
    emit_pict(651, "Palette background", pict(palette_background()))
    emit_pict(1981, "No form", pict(empty_window_picture(1981)))
    emit_pict(1982, "No record", pict(empty_window_picture(1982)))
    sys.exit(0)


if __name__ == "__main__" and "--platinum" in sys.argv:
    print("# The Platinum look's radio buttons and check boxes (880-897): off, on, mixed, each")
    print("# normal, disabled and pressed. Written by resources/make_glyph_icons.py --platinum.")
    for rid, name, (px, mask) in PLATINUM_GLYPHS:
        emit(rid, name, cicn(px, mask, PLATINUM, (P_BLACK, P_66, P_88)))
elif __name__ == "__main__" and sys.argv[1:] == ["--small-icons"]:
    print("# The lists' small icons (font 109), 49 of them. Written by")
    print("# resources/make_glyph_icons.py --small-icons.")
    data = small_icons(49)
    print("resource 'SICN' 256 \"ListIcons\" purgeable hex {")
    for i in range(0, len(data), 24):
        print("    " + " ".join(f"{v:02X}" for v in data[i:i + 24]))
    print("}")
elif __name__ == "__main__" and "--subtotal-icons" in sys.argv:
    print("# The report builder's subtotal icons: sum, average, minimum, maximum, count and")
    print("# standard deviation (14933-14938). Written by resources/make_glyph_icons.py")
    print("# --subtotal-icons.")
    for i, (name, sign) in enumerate(SUBTOTAL_SIGNS):
        px, mask = subtotal_icon(sign)
        emit(14933 + i, "Subtotal " + name, cicn(px, mask))
elif __name__ == "__main__" and "--padlocks" in sys.argv:
    print("# The padlock of the flowchart and the framed icons: closed 400, open 401.")
    print("# Written by resources/make_glyph_icons.py --padlocks.")
    for rid, name, (px, mask) in PADLOCKS:
        emit(rid, name, cicn(px, mask))
elif __name__ == "__main__" and "--palette-icons" in sys.argv:
    print("# The entry palette's buttons, each plain (n), pressed (n + 1) and disabled (n + 2):")
    print("# last record 665, first 668, next page 671, previous page 674, delete 677, cancel")
    print("# 680, accept 683, next record 686, previous 689 and the arrows' centre 692.")
    print("# Written by resources/make_glyph_icons.py --palette-icons.")
    for rid, glyph in PALETTE_ICONS:
        for state, suffix in enumerate(("", "Pressed", "Disabled")):
            px, mask = palette_icon(glyph, state)
            emit(rid + state, "Palette " + glyph + suffix, cicn(px, mask))
elif __name__ == "__main__" and "--order-arrows" in sys.argv:
    print("# The order-by editor's direction icons: ascending 652, descending 653.")
    print("# Written by resources/make_glyph_icons.py --order-arrows.")
    for rid, name, (px, mask) in ORDER_ARROWS:
        emit(rid, name, cicn(px, mask))
elif __name__ == "__main__":
    print("# The classic look's glyphs: check box off, on, pressed off, pressed on (130-133),")
    print("# radio button the same (134-137), the lists' expanders (tree lines 138 and 139,")
    print("# disclosure triangles 140 and 141, collapsed then expanded), and the ruler's thumb,")
    print("# horizontal 819 and vertical 821, and the Windows 3.1 look's, 818 and 820.")
    print("# Written by resources/make_glyph_icons.py.")
    for rid, name, (px, mask) in GLYPHS:
        emit(rid, name, cicn(px, mask))
