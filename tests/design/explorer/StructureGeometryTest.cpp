// The structure diagram's geometry: metrics, box layout, field rows, relation paths
// and their hit test, the table order block, the move and resize limits, the arrows'
// repeat delays and the picture compression record.
#include "design/explorer/StructureGeometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Edges are compared one by one and the answer is a plain bool, so a failing
// EXPECT_TRUE(Same(...)) does not tell which edge differs; the loops add the case's own values to
// the message for that.
bool Same(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST(StructureGeometryTest, MetricsFollowTheTypeIconOption)
{
    // With icons the row is the icon's height if that is at least the line's, else the line plus
    // 4: 20 against 12 gives 20, 10 against 12 gives 16. The text is centred in the row, (20 - 12)
    // / 2 = 4. The type column is the wider of icon and reference in the first three cases, and
    // the a88 width without icons.
    struct Case {
        bool icons;
        int16_t line, iconH, iconW, reference, a88;
        StructureMetrics want;
    } cases[] = {
        { true, 12, 10, 16, 14, 20, { 16, 2, 16, 16 } },  // icon lower than the line
        { true, 12, 20, 10, 14, 20, { 20, 4, 14, 16 } },  // icon taller; narrow icon: reference width
        { true, 12, 12, 16, 14, 20, { 12, 0, 16, 16 } },  // equal heights take the icon's
        { false, 12, 20, 16, 14, 23, { 18, 2, 23, 16 } }, // no icons: the bold "A88"
    };
    for (const Case& c : cases) {
        const StructureMetrics m = ComputeStructureMetrics(c.icons, c.line, c.iconH, c.iconW, c.reference, c.a88);
        EXPECT_EQ(m.rowHeight, c.want.rowHeight) << c.icons << " " << c.iconH;
        EXPECT_EQ(m.textOffset, c.want.textOffset) << c.icons << " " << c.iconH;
        EXPECT_EQ(m.typeColumn, c.want.typeColumn) << c.icons << " " << c.iconH;
        // The title is the line's height plus 4, here 12 + 4 = 16, with or without icons, so this
        // check needs no case in its message.
        EXPECT_EQ(m.titleHeight, c.want.titleHeight);
    }
}

TEST(StructureGeometryTest, BoxesAreResetSnappedToRowsAndGetArrowsWhenFieldsDoNotFit)
{
    // These are the values the case without icons gives above: rows of 18, text 2 down, a type
    // column of 23 and a title of 16. The sums in the cases below rest on them.
    const StructureMetrics m { 18, 2, 23, 16 };
    struct Case {
        TbRect stored;
        int16_t fields;
        int16_t first;
        TbRect want; // right edge from the widths below
        int16_t shown;
        bool arrows;
    } cases[] = {
        // left 6000: reset to 50/50/150/250, then snapped: (250-16-50-14)/18 = 9 rows.
        { { 50, 6000, 250, 6100 }, 3, 0, { 50, 50, 50 + 9 * 18 + 16 + 16, 0 }, 9, false },
        { { -1, 10, 100, 100 }, 3, 0, { 50, 50, 50 + 9 * 18 + 16 + 16, 0 }, 9, false },
        // 100 high: (100-16-14)/18 = 3 rows; bottom = 3*18+16+16 = 86.
        { { 0, 0, 100, 90 }, 3, 0, { 0, 0, 86, 0 }, 3, false },
        { { 0, 0, 100, 90 }, 4, 0, { 0, 0, 86, 0 }, 3, true },
        { { 0, 0, 100, 90 }, 2, 1, { 0, 0, 86, 0 }, 3, true }, // scrolled list
        { { 0, 0, 20, 90 }, 2, 0, { 0, 0, 32, 0 }, 0, true },   // too low for a row
    };
    // The row count is a truncating division, so in the last case (20 - 16 - 14) / 18 comes to 0
    // and the bottom to 0 * 18 + 16 + 16 = 32. Arrows appear when the fields outnumber the rows,
    // and also when the list is scrolled: 2 fields fit in 3 rows, but with first at 1 the user
    // needs the arrows to get back.
    for (const Case& c : cases) {
        // The box goes in with 0 rows and no arrows, so what is checked afterwards comes from the
        // layout. The right edge in want is a filler; the width is checked on its own below.
        StructureBox box { c.stored, c.first, 0, false };
        LayoutTableBox(box, m, c.fields, 50, 30, 12);
        EXPECT_EQ(box.rect.top, c.want.top);
        EXPECT_EQ(box.rect.left, c.want.left);
        EXPECT_EQ(box.rect.bottom, c.want.bottom) << c.stored.bottom;
        EXPECT_EQ(box.shown, c.shown);
        EXPECT_EQ(box.arrows, c.arrows) << c.fields << " " << c.first;
        // Width: title 50 + 10, plus the arrows' 2 * 12 + 10; at least 30 + 23 + 20; + 10.
        EXPECT_EQ(box.rect.right - box.rect.left, (c.arrows ? 60 + 34 : 73) + 10);
    }
    // A short title counts as 40; a wide field name wins over the title.
    StructureBox narrow { { 0, 0, 100, 0 }, 0, 0, false };
    // The field name decides here: 10 + 23 + 20 = 53 is more than the 40 + 10 of the title, and
    // the margin of 10 makes 63.
    LayoutTableBox(narrow, m, 1, 12, 10, 12);
    EXPECT_EQ(narrow.rect.right, 23 + 10 + 20 + 10);
    // The same box is laid out again, now with its snapped bottom of 86. (86 - 16 - 14) / 18 is 3
    // rows again, so a repeated layout does not shrink the box; just the width changes, to 153.
    LayoutTableBox(narrow, m, 1, 12, 100, 12);
    EXPECT_EQ(narrow.rect.right, 100 + 23 + 20 + 10);
}

TEST(StructureGeometryTest, FieldRowsLieUnderTheTitleAndHiddenFieldsMapToTheTitleRow)
{
    // The second value of the box, first, counts the fields scrolled away while field numbers
    // start at 1. So first 1 with 3 rows shows fields 2, 3 and 4.
    const StructureMetrics m { 18, 2, 23, 16 };
    const StructureBox box { { 100, 200, 186, 300 }, 1, 3, true }; // fields 2 to 4 shown
    struct Case {
        int16_t field, scrollH, scrollV;
        TbRect want;
    } cases[] = {
        { 2, 0, 0, { 100 + 5 + 16 + 4, 205, 125 + 18, 293 } },
        { 4, 0, 0, { 125 + 36, 205, 125 + 54, 293 } },
        { 1, 0, 0, { 105, 205, 105 + 16, 293 } }, // before the first shown
        { 5, 0, 0, { 105, 205, 105 + 16, 293 } }, // after the last shown
        { 2, 30, 40, { 125 - 40, 175, 143 - 40, 263 } },
    };
    // Field 2's row starts 5 + 16 + 4 below the box's top and each later field is 18 further down,
    // so field 4 runs from 161 to 179. The sides lie 5 inside the left edge and 7 inside the
    // right. Scroll positions are subtracted: 30 across turns 205 into 175, 40 down turns 125 into
    // 85.
    for (const Case& c : cases)
        EXPECT_TRUE(Same(FieldRowRect(box, m, c.field, c.scrollH, c.scrollV), c.want)) << c.field;
    // The wide row takes no scroll position; it reaches from the box's left edge to 2 short of its
    // right edge.
    const TbRect wide = FieldRowRectWide(box, m, 2);
    EXPECT_EQ(wide.left, 200);
    EXPECT_EQ(wide.right, 298);
}

TEST(StructureGeometryTest, RelationPathsBendByTheGapBetweenTheBoxes)
{
    // Rows 20 high at v 100..120 (source) and 200..220 (destination): middles 110 and 210.
    auto row = [](int16_t left, int16_t right, int16_t top) { return TbRect { top, left, int16_t(top + 20), right }; };
    // a, bend and d are horizontal positions. The ends stand 2 pixels off the box, so a source
    // ending at 100 starts its path at 102. The halfway turn of "far right" is (102 + 198) / 2 =
    // 150; the near and overlapping cases turn 20 outside the destination's edge, as 230 + 20 =
    // 250.
    struct Case {
        const char* what;
        TbRect source, destination;
        bool sameTable;
        int16_t a, bend, d;
    } cases[] = {
        // 30 apart, destination right: D at its right edge, the turn 20 beyond it.
        { "near right", row(0, 100, 100), row(130, 230, 200), false, 102, 250, 232 },
        // 100 apart: D at its left edge, the turn halfway.
        { "far right", row(0, 100, 100), row(200, 300, 200), false, 102, 150, 198 },
        { "near left", row(130, 230, 100), row(0, 100, 200), false, 128, -20, -2 },
        { "far left", row(200, 300, 100), row(0, 100, 200), false, 198, 150, 102 },
        { "overlap, destination more left", row(50, 150, 100), row(0, 100, 200), false, 48, -20, -2 },
        { "overlap, destination more right", row(0, 100, 100), row(50, 150, 200), false, 102, 170, 152 },
        { "same table", row(0, 100, 100), row(0, 100, 200), true, -2, -20, -2 },
    };
    for (const Case& c : cases) {
        const RelationPathPoints p = RelationPath(c.source, c.destination, c.sameTable, false);
        EXPECT_FALSE(p.loop) << c.what;
        EXPECT_EQ(p.a.h, c.a) << c.what;
        EXPECT_EQ(p.b.h, c.bend) << c.what;
        // B and C share one horizontal position: the middle segment is upright, and A and D lie on
        // the middles of their rows.
        EXPECT_EQ(p.c.h, c.bend) << c.what;
        EXPECT_EQ(p.d.h, c.d) << c.what;
        EXPECT_EQ(p.a.v, 110) << c.what;
        EXPECT_EQ(p.d.v, 210) << c.what;
        EXPECT_EQ(p.bounds.top, 110) << c.what;
        // The bottom is one past the lowest point, 210, since a rectangle's bottom edge is not
        // part of it. C need not enter the left bound below because it shares B's position.
        EXPECT_EQ(p.bounds.bottom, 211) << c.what;
        EXPECT_EQ(p.bounds.left, std::min({ p.a.h, p.b.h, p.d.h })) << c.what;
    }
    // A relation drawn as a loop has a box left of the source row: 30 wide, from 10 to the row's
    // left edge at 40, and 6 above and below the row's 100 to 120.
    const RelationPathPoints loop = RelationPath(row(40, 140, 100), row(40, 140, 100), true, true);
    EXPECT_TRUE(loop.loop);
    EXPECT_TRUE(Same(loop.bounds, TbRect { 94, 10, 126, 40 }));
}

TEST(StructureGeometryTest, RelationHitsAreWithinThreePixelsOfASegment)
{
    const RelationPathPoints p = RelationPath(TbRect { 100, 0, 120, 100 }, TbRect { 200, 200, 220, 300 }, false, false);
    // A (102,110) - B (150,110) - C (150,210) - D (198,210).
    struct Case {
        // The last two points lie on the lines of the first and last segment but far beyond their
        // ends, 42 left of A and 52 right of D; they must miss, so the distance is to the segment
        // and not to the endless line.
        int16_t h, v;
        bool hit;
    } cases[] = {
        { 120, 110, true }, { 120, 113, true }, { 120, 107, true }, { 120, 114, false }, { 120, 106, false },
        { 150, 160, true }, { 153, 160, true }, { 147, 160, true }, { 154, 160, false }, { 146, 160, false },
        { 180, 212, true }, { 180, 216, false }, { 60, 110, false }, { 250, 210, false },
    };
    // TbPoint holds the vertical value first, so the case's h and v are swapped here.
    for (const Case& c : cases)
        EXPECT_EQ(RelationPathHit(p, TbPoint { c.v, c.h }), c.hit) << c.h << "," << c.v;
    // The destination may be empty for a loop, which is laid out from the source row alone. The
    // miss at 45 is 5 right of the loop's box, which ends at 40.
    const RelationPathPoints loop = RelationPath(TbRect { 100, 40, 120, 140 }, TbRect {}, true, true);
    EXPECT_TRUE(RelationPathHit(loop, TbPoint { 110, 20 }));
    EXPECT_FALSE(RelationPathHit(loop, TbPoint { 110, 45 }));
}

// Turns words into the bytes of a stored block in the machine's own byte order. An empty list
// gives an empty block and skips the copy, as data() of an empty vector may be null.
std::vector<uint8_t> Block(std::vector<int16_t> words)
{
    std::vector<uint8_t> b(words.size() * 2);
    if (!words.empty())
        std::memcpy(b.data(), words.data(), b.size());
    return b;
}

TEST(StructureGeometryTest, TableOrderIsCompletedHighestFirstAndDropsWhatIsOutOfRange)
{
    // The first stored word is the count and the table numbers start at the fifth. Tables not
    // named are added at the end from the highest down: 2, 1, 3 of five tables becomes 2, 1, 3, 5,
    // 4. The changed flag tells of added tables; dropping the 9 in the third case leaves it false.
    struct Case {
        const char* what;
        std::vector<int16_t> stored;
        int16_t tables;
        std::vector<int16_t> want;
        bool changed;
    } cases[] = {
        { "3 stored of 5", { 3, 1, 0, 0, 2, 1, 3 }, 5, { 2, 1, 3, 5, 4 }, true },
        { "complete", { 3, 2, 1, 0, 3, 1, 2 }, 3, { 3, 1, 2 }, false },
        { "number past the tables", { 3, 0, 0, 0, 2, 9, 1 }, 2, { 2, 1 }, false },
        { "negative and repeated numbers", { 3, 0, 0, 0, -4, 1, 1 }, 2, { 1, 2 }, true },
        { "count above 255", { 300, 0, 0, 0, 1 }, 1, { 1 }, false },
        { "damaged count", { -7, 0, 0, 0 }, 2, { 2, 1 }, true },
        { "missing", {}, 3, { 3, 2, 1 }, true },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Block(c.stored);
        // Reading is given the block's length as well as its count, so a count of 300 over a
        // single number must still end with that number, and a count of -7 reads none.
        TableOrder order = ReadTableOrder(b.data(), int32_t(b.size()), c.tables);
        EXPECT_EQ(CompleteTableOrder(order, c.tables), c.changed) << c.what;
        EXPECT_EQ(order.tables, c.want) << c.what;
        // current is a position in the list starting at 0; the checks let it be as large as the
        // list's size but not negative.
        EXPECT_GE(order.current, 0) << c.what;
        EXPECT_LT(order.current, int16_t(order.tables.size()) + 1) << c.what;
    }
    // Written back: 518 bytes, read again the same.
    TableOrder order;
    order.current = 1;
    order.hideInvisible = 1;
    order.tables = { 4, 2, 7 };
    // The size does not depend on how many tables are listed: 4 words before the numbers and room
    // for 255 numbers make 259 words, 518 bytes.
    const auto bytes = TableOrderBytes(order);
    EXPECT_EQ(bytes.size(), 518u);
    // The table count passed must be at least 7, the highest number in the order, or that table
    // would be dropped as out of range.
    const TableOrder back = ReadTableOrder(bytes.data(), int32_t(bytes.size()), 7);
    EXPECT_EQ(back.tables, order.tables);
    EXPECT_EQ(back.current, 1);
    EXPECT_EQ(back.hideInvisible, 1);
    // A full order of 255 tables fits in the block.
    order.tables.clear();
    for (int16_t t = 1; t <= 255; ++t)
        order.tables.push_back(t);
    const auto full = TableOrderBytes(order);
    EXPECT_EQ(ReadTableOrder(full.data(), int32_t(full.size()), 255).tables.size(), 255u);
}

TEST(StructureGeometryTest, TabGoesBehindTheCurrentTableWrappingAndSkippingUnreadable)
{
    // The list runs from back to front, so going behind means stepping down one position, from 0
    // to the last. The call also moves current: the first answer is table 4 at position 3, the
    // next is table 3 at position 2.
    TableOrder order;
    order.tables = { 1, 2, 3, 4 };
    order.current = 0;
    auto all = [](int16_t) { return true; };
    EXPECT_EQ(NextTableBehind(order, all), 4); // first position wraps to the last
    EXPECT_EQ(order.current, 3);
    EXPECT_EQ(NextTableBehind(order, all), 3);
    // From position 0 the search wraps to 4, skips it and 3, and stops at table 2. When no table
    // is accepted, or the list is empty, the answer is 0, which is no table's number.
    auto not3or4 = [](int16_t t) { return t != 3 && t != 4; };
    order.current = 0;
    EXPECT_EQ(NextTableBehind(order, not3or4), 2);
    EXPECT_EQ(NextTableBehind(order, [](int16_t) { return false; }), 0);
    TableOrder empty;
    EXPECT_EQ(NextTableBehind(empty, all), 0);
    // The table moves to the end, the front of the order, the others keep their sequence, and
    // current follows it to position 3.
    BringToFrontOfOrder(order, 1);
    EXPECT_EQ(order.tables, (std::vector<int16_t> { 2, 3, 4, 1 }));
    EXPECT_EQ(order.current, 3);
}

TEST(StructureGeometryTest, BoxesStopAtTheCanvasEdgesAndKeepTheirLeastHeight)
{
    const TbRect box { 20, 30, 120, 130 };
    // A move past an edge is cut short without changing the size: 30 - 50 would put the left edge
    // at -20, so it stops at 0 and the right edge at 100.
    EXPECT_TRUE(Same(MovedBox(box, -50, 0), TbRect { 20, 0, 120, 100 }));
    EXPECT_TRUE(Same(MovedBox(box, 0, -40), TbRect { 0, 30, 100, 130 }));
    EXPECT_TRUE(Same(MovedBox(box, 15, 5), TbRect { 25, 45, 125, 145 }));
    // The point is the new bottom right corner, vertical value first. A bottom of 30 is raised to
    // 20 + 55 = 75 while the right edge still follows to 200.
    EXPECT_TRUE(Same(ResizedBox(box, TbPoint { 30, 200 }), TbRect { 20, 30, 75, 200 })); // 10 high: 55
    EXPECT_TRUE(Same(ResizedBox(box, TbPoint { 300, 200 }), TbRect { 20, 30, 300, 200 }));
}

TEST(StructureGeometryTest, HeldArrowsRepeatAfterShrinkingDelays)
{
    // Steps count from 1. The delay is 15 - step held between 3 and 10: step 5 gives 10, step 6
    // gives 9, and from step 12 on it stays at 3.
    const int16_t want[] = { 10, 10, 10, 10, 10, 9, 8, 7, 6, 5, 4, 3, 3, 3 };
    for (int32_t step = 1; step <= 14; ++step)
        EXPECT_EQ(ArrowRepeatDelay(step), want[step - 1]) << step;
}

TEST(StructureGeometryTest, FieldTypesOfTheDragAndThePopUp)
{
    for (int type = 0; type < 32; ++type) {
        const bool want = type == 0 || type == 1 || type == 4 || type == 6 || type == 8 || type == 9 || type == 11 ||
                          type == 25;
        EXPECT_EQ(RelationDragType(uint8_t(type)), want) << type;
    }
    // The index is the menu item. Items 0, 1, 12 and 13 all give 0, which is also a type the drag
    // accepts, so a 0 alone does not tell which item was chosen.
    const uint8_t items[] = { 0, 0, 2, 1, 8, 9, 4, 11, 6, 3, 7, 30, 0, 0 };
    for (int16_t item = 0; item < 14; ++item)
        EXPECT_EQ(FieldTypeOfMenuItem(item), items[item]) << item;
}

TEST(StructureGeometryTest, PictureCompressionRecordIsThirtyEightBytesBigEndian)
{
    const PictureCompression defaults = ReadPictureCompression(nullptr, 0);
    EXPECT_EQ(defaults.type, 0x6A706567u);
    EXPECT_EQ(defaults.compressor, 0);
    EXPECT_EQ(defaults.quality, 512);
    EXPECT_EQ(defaults.depth, 0);
    // Each byte of compressor and quality differs, so swapped bytes or a shifted field would show
    // in the comparison.
    PictureCompression s { 0x706E6720 /* 'png ' */, 0x01020304, 0x0A0B, 32 };
    const auto b = PictureCompressionBytes(s);
    // The type stands at byte 4, the compressor at 8, the quality at 12 and the depth at 20. The
    // bytes not listed are zero by initialisation, so the comparison also demands zeros up to byte
    // 38.
    const uint8_t want[38] = { 0, 0, 0, 0, 'p', 'n', 'g', ' ', 1, 2, 3, 4, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0, 0, 32 };
    EXPECT_EQ(std::memcmp(b.data(), want, 38), 0);
    const PictureCompression back = ReadPictureCompression(b.data(), 38);
    EXPECT_EQ(back.type, s.type);
    EXPECT_EQ(back.compressor, s.compressor);
    EXPECT_EQ(back.quality, s.quality);
    EXPECT_EQ(back.depth, s.depth);
    // Short bytes give the defaults.
    EXPECT_EQ(ReadPictureCompression(b.data(), 37).type, 0x6A706567u);
    // The number fills the low 16 bits under the fixed upper half 0x5154.
    EXPECT_EQ(PictureCompressionType(0x1234), ResType(0x51541234));
}


TEST(StructureGeometryTest, CentringMovesOnlyForABoxOutsideTheInnerView)
{
    // The view 0,0 to 200,300; the box in canvas coordinates; the positions before.
    const TbRect view { 0, 0, 200, 300 };
    // h and v are the scroll positions before the call. A box outside the view inset by 20 is
    // centred: the box from 285 to 400 has its middle at 342, less half the view's 300 gives 192.
    // Vertically 50 - 100 is negative and becomes 0.
    struct Case {
        TbRect box;
        int16_t h, v;
        bool moves;
        int16_t wantH, wantV;
    } cases[] = {
        { { 20, 40, 80, 140 }, 0, 0, false, 0, 0 },          // in view
        { { 20, 275, 80, 400 }, 0, 0, false, 0, 0 },         // reaching 5 pixels into the inner view
        { { 20, 285, 80, 400 }, 0, 0, true, 192, 0 },        // wholly beyond the inner view
        { { 600, 700, 700, 800 }, 0, 0, true, 600, 550 },    // centred
        { { 10, 10, 60, 60 }, 500, 500, true, 0, 0 },        // behind the view: positions not below 0
        { { 9000, 9000, 9100, 9100 }, 0, 0, true, 5000, 5000 }, // the canvas's limit
    };
    for (const Case& c : cases) {
        int16_t h = c.h, v = c.v;
        // The positions are passed by pointer and changed in place, so the loop works on copies.
        // 5000 limits both directions: 9050 - 150 = 8900 is cut to 5000.
        EXPECT_EQ(CenteredScroll(c.box, view, 5000, &h, &v), c.moves) << c.box.left;
        EXPECT_EQ(h, c.wantH) << c.box.left;
        EXPECT_EQ(v, c.wantV) << c.box.left;
    }
}


TEST(StructureGeometryTest, CompressionFormTextsAreCheckedBeforeTheyAreStored)
{
    const PictureCompressionTexts shown = PictureCompressionToTexts(PictureCompression {});
    EXPECT_EQ(shown.type, "jpeg");
    EXPECT_EQ(shown.quality, "512");
    // A type shorter than four characters is filled with spaces, so "png" ends in 0x20; an empty
    // or longer one is refused. Numbers may have spaces around them. Quality runs from 0 to 1024
    // and depth from 0 to 40, with cases on both sides of the upper limits; 99999999999 does not
    // fit the 32-bit compressor.
    struct Case {
        PictureCompressionTexts texts;
        bool ok;
        uint32_t type;
        int32_t compressor;
        int16_t quality, depth;
    } cases[] = {
        { { "jpeg", "0", "512", "0" }, true, 0x6A706567, 0, 512, 0 },
        { { "png", " 7 ", "1024", "32" }, true, 0x706E6720, 7, 1024, 32 },
        { { "rle", "-2", "0", "40" }, true, 0x726C6520, -2, 0, 40 },
        { { "", "0", "512", "0" }, false, 0, 0, 0, 0 },
        { { "jpegs", "0", "512", "0" }, false, 0, 0, 0, 0 },
        { { "jpeg", "x", "512", "0" }, false, 0, 0, 0, 0 },
        { { "jpeg", "0", "1025", "0" }, false, 0, 0, 0, 0 },
        { { "jpeg", "0", "-1", "0" }, false, 0, 0, 0, 0 },
        { { "jpeg", "0", "512", "41" }, false, 0, 0, 0, 0 },
        { { "jpeg", "99999999999", "512", "0" }, false, 0, 0, 0, 0 },
        { { "jpeg", "0", "", "0" }, false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        PictureCompression s;
        // 1 is neither the default type nor one of the cases' types, so a refused text that still
        // wrote the type would be noticed.
        s.type = 1;
        ASSERT_EQ(PictureCompressionFromTexts(c.texts, &s), c.ok) << c.texts.type << " " << c.texts.quality;
        if (!c.ok) {
            EXPECT_EQ(s.type, 1u) << "a refused text changes nothing";
            // The zeros in the refused cases are fillers and must not be compared.
            continue;
        }
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.compressor, c.compressor);
        EXPECT_EQ(s.quality, c.quality);
        EXPECT_EQ(s.depth, c.depth);
    }
}

} // namespace
