// Cell ranges: the one-range algebra, the adjustments to inserted and removed lines
// (with "to the end" edges that never move), and the two list algorithms checked
// both on the worked cases and, cell by cell, against a plain set of cells.
#include "framework/views/VCellRange.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Box = std::array<int32_t, 4>;

// Edges come in the order left, top, right, bottom. As a std::array they compare with == and
// Google Test prints all four when a check fails.
Box BoxOf(const VCellRange& r) { return { r.left, r.top, r.right, r.bottom }; }

// Positions in a range list count from 1. The boxes keep the list's order, so a test that compares
// whole vectors also pins the order in which merging and subtracting leave the ranges.
std::vector<Box> Boxes(const VCellRangeList& list)
{
    std::vector<Box> out;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        out.push_back(BoxOf(*VCellRange::At(list, i)));
    return out;
}

// Holds a range list for one test and empties it on destruction. Merge and Subtract return the
// same object so that calls chain; a chained temporary lasts until the end of its full expression,
// so copy out what is needed from it there.
struct List {
    VCellRangeList ranges;
    ~List() { ranges.RemoveAll(false); }
    List& Merge(const VCellRange& r)
    {
        r.MergeIntoList(ranges);
        return *this;
    }
    List& Subtract(const VCellRange& r)
    {
        r.SubtractFromList(ranges);
        return *this;
    }
};

using Cells = std::set<std::pair<int32_t, int32_t>>;

// Expands the ranges into single cells, both edges included. Use it on small bounded ranges: an
// edge at kCellEnd would make the loops run through an enormous number of cells, so tests with
// open ends compare boxes instead. A set also swallows duplicates, so overlapping ranges go
// unnoticed here and need Disjoint.
Cells CellsOf(const VCellRangeList& list)
{
    Cells cells;
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const VCellRange* r = VCellRange::At(list, i);
        for (int32_t c = r->left; c <= r->right; ++c)
            for (int32_t row = r->top; row <= r->bottom; ++row)
                cells.insert({ c, row });
    }
    return cells;
}

// True when no range is empty and no two share a cell; an empty list passes. Starting j after i
// tests each pair once and keeps a range from being compared with itself.
bool Disjoint(const VCellRangeList& list)
{
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        if (VCellRange::At(list, i)->IsEmpty())
            return false;
        for (int32_t j = i + 1; j <= list.GetCount(); ++j)
            if (VCellRange::At(list, i)->Intersects(*VCellRange::At(list, j)))
                return false;
    }
    return true;
}

} // namespace

TEST(CellRangeTest, PredicatesAndOneRangeAlgebra)
{
    EXPECT_TRUE(VCellRange().IsEmpty());
    // Lines count from 1, so a right or bottom edge of 0 makes a range empty, as does a left edge
    // past the right one. Edges are inclusive, which makes 2, 2, 2, 2 one cell.
    EXPECT_TRUE(VCellRange(1, 1, 0, 5).IsEmpty());
    EXPECT_TRUE(VCellRange(1, 1, 5, 0).IsEmpty());
    EXPECT_TRUE(VCellRange(3, 1, 2, 5).IsEmpty());
    EXPECT_FALSE(VCellRange(2, 2, 2, 2).IsEmpty());
    EXPECT_TRUE(VCellRange(1, 1, kCellEnd, kCellEnd).IsWholeGrid());
    EXPECT_FALSE(VCellRange(1, 2, kCellEnd, kCellEnd).IsWholeGrid());

    const VCellRange a(2, 2, 5, 5);
    EXPECT_TRUE(a.Contains(VCellRange(3, 3, 5, 4)));
    EXPECT_FALSE(a.Contains(VCellRange(3, 3, 6, 4)));
    EXPECT_TRUE(a.ContainsCell(2, 5));
    EXPECT_FALSE(a.ContainsCell(6, 5));
    // The two ranges share just the corner cell (5, 5). The next one starts at column 6, one past
    // the right edge, and touching is not intersecting.
    EXPECT_TRUE(a.Intersects(VCellRange(5, 5, 9, 9)));
    EXPECT_FALSE(a.Intersects(VCellRange(6, 1, 9, 9)));
    EXPECT_TRUE(a.Equals(VCellRange(2, 2, 5, 5)));
    EXPECT_TRUE(a.Differs(VCellRange(2, 2, 5, 6)));

    VCellRange x(a);
    // The larger of the near edges and the smaller of the far ones: columns 4 to 5, rows 2 to 3.
    x.IntersectWith(VCellRange(4, 1, 9, 3));
    EXPECT_EQ((Box { 4, 2, 5, 3 }), BoxOf(x));
    // With nothing in common all four edges become 0, rather than keeping crossed values such as
    // left 7 and right 5.
    x.IntersectWith(VCellRange(7, 7, 8, 8));
    EXPECT_EQ((Box { 0, 0, 0, 0 }), BoxOf(x));
    VCellRange u(a);
    // The union is the bounding box, so it takes in cells that neither range had, such as those of
    // column 6.
    u.UnionWith(VCellRange(7, 1, 8, 3));
    EXPECT_EQ((Box { 2, 1, 8, 5 }), BoxOf(u));
}

TEST(CellRangeTest, AdjustingToInsertedAndRemovedLines)
{
    // The two flags choose one of the four adjusting methods; at is the first inserted or removed
    // line and count the number of lines.
    struct Case {
        Box range;
        bool insert, columns;
        int32_t at, count;
        Box expected;
    };
    // For example, removing 3 columns at 2 takes out columns 2 to 4. A range over 3 to 9 loses 3
    // and 4, and its remaining 5 to 9 move down by 3 to become 2 to 6. When all its lines go, the
    // two edges on that axis become 0 and the other axis keeps its values.
    const Case cases[] = {
        // Inserting: a range at or after the point moves, a straddling one widens.
        { { 1, 5, kCellEnd, 5 }, true, true, 1, 3, { 4, 5, kCellEnd, 5 } },
        { { 2, 1, 4, 1 }, true, true, 3, 3, { 2, 1, 7, 1 } },
        { { 2, 1, 4, 1 }, true, true, 5, 3, { 2, 1, 4, 1 } },
        { { 1, 1, kCellEnd, kCellEnd }, true, false, 1, 10, { 1, 11, kCellEnd, kCellEnd } },
        { { 1, 1, 3, kCellEnd }, true, false, 2, 10, { 1, 1, 3, kCellEnd } },
        // Removing.
        { { 2, 1, 5, 1 }, false, true, 4, 3, { 2, 1, 3, 1 } },
        { { 2, 1, 5, 1 }, false, true, 2, 8, { 0, 1, 0, 1 } },
        { { 8, 1, 9, 1 }, false, true, 2, 3, { 5, 1, 6, 1 } },
        { { 3, 1, 9, 1 }, false, true, 2, 3, { 2, 1, 6, 1 } },
        { { 1, 1, kCellEnd, 1 }, false, true, 1, 3, { 1, 1, kCellEnd, 1 } },
        { { 5, 1, kCellEnd, 1 }, false, true, 1, 3, { 2, 1, kCellEnd, 1 } },
        { { 1, 4, 1, 7 }, false, false, 4, 4, { 1, 0, 1, 0 } },
        // Near the largest numbers nothing wraps, and the end marker stays.
        { { kCellEnd - 2, 1, kCellEnd - 1, 1 }, true, true, 1, 100, { kCellEnd - 1, 1, kCellEnd - 1, 1 } },
    };
    for (const Case& k : cases) {
        VCellRange r(k.range[0], k.range[1], k.range[2], k.range[3]);
        if (k.insert && k.columns)
            r.AdjustForInsertedColumns(k.at, k.count);
        else if (k.insert)
            r.AdjustForInsertedRows(k.at, k.count);
        else if (k.columns)
            r.AdjustForRemovedColumns(k.at, k.count);
        else
            r.AdjustForRemovedRows(k.at, k.count);
        // All cases fail on this same line, so the message gives the starting range and the
        // operation.
        EXPECT_EQ(k.expected, BoxOf(r)) << k.range[0] << "," << k.range[1] << "," << k.range[2] << "," << k.range[3]
                                        << (k.insert ? " insert " : " remove ") << k.at << "+" << k.count;
    }
    // The rows are still 1 to 1 here; columns of 0 alone must be enough to count as empty.
    VCellRange gone(2, 1, 5, 1);
    gone.AdjustForRemovedColumns(2, 8);
    EXPECT_TRUE(gone.IsEmpty());
}

TEST(CellRangeTest, MergingCoalescesNeighboursAndKeepsTheListDisjoint)
{
    {
        List l;
        // Same rows, and column 4 follows column 3, so the two form one rectangle.
        l.Merge({ 1, 1, 3, 3 }).Merge({ 4, 1, 6, 3 });
        EXPECT_EQ((std::vector<Box> { { 1, 1, 6, 3 } }), Boxes(l.ranges));
        // This one touches the listed range from below, but columns 1 to 3 against 1 to 6 would
        // not make a rectangle, so it stays separate.
        l.Merge({ 1, 4, 3, 6 });
        EXPECT_EQ((std::vector<Box> { { 1, 1, 6, 3 }, { 1, 4, 3, 6 } }), Boxes(l.ranges));
    }
    {
        // A range holding two listed ones replaces both.
        List l;
        l.Merge({ 2, 2, 2, 2 }).Merge({ 5, 5, 6, 6 }).Merge({ 1, 1, 8, 8 });
        EXPECT_EQ((std::vector<Box> { { 1, 1, 8, 8 } }), Boxes(l.ranges));
    }
    {
        // An overlap keeps the listed range and adds exactly the rest.
        List l;
        // How the remainder is cut up is left open: the test fixes the first range, the
        // disjointness and the covered cells, which are 9 + 16 - 4 = 21.
        l.Merge({ 1, 1, 3, 3 }).Merge({ 2, 2, 5, 5 });
        EXPECT_EQ((Box { 1, 1, 3, 3 }), Boxes(l.ranges).front());
        EXPECT_TRUE(Disjoint(l.ranges));
        Cells expected = CellsOf(List().Merge({ 1, 1, 3, 3 }).ranges);
        for (int c = 2; c <= 5; ++c)
            for (int r = 2; r <= 5; ++r)
                expected.insert({ c, r });
        EXPECT_EQ(expected, CellsOf(l.ranges));
    }
    {
        // A range already held changes nothing; rows of the same columns join.
        List l;
        l.Merge({ 1, 1, 4, 4 }).Merge({ 2, 2, 3, 3 }).Merge({ 1, 5, 4, 5 });
        EXPECT_EQ((std::vector<Box> { { 1, 1, 4, 5 } }), Boxes(l.ranges));
        // Whole rows next to each other join without overflowing the end marker.
        List w;
        w.Merge({ 1, 3, kCellEnd, 3 }).Merge({ 1, 4, kCellEnd, 5 });
        EXPECT_EQ((std::vector<Box> { { 1, 3, kCellEnd, 5 } }), Boxes(w.ranges));
    }
}

TEST(CellRangeTest, SubtractingSplitsAndDropsCells)
{
    {
        List l;
        // The hole leaves the full-height column on its left, the cells above and below it, then
        // the column on its right, in that order: 3 + 1 + 1 + 3 cells.
        l.Merge({ 1, 1, 3, 3 }).Subtract({ 2, 2, 2, 2 });
        EXPECT_EQ((std::vector<Box> { { 1, 1, 1, 3 }, { 2, 1, 2, 1 }, { 2, 3, 2, 3 }, { 3, 1, 3, 3 } }),
            Boxes(l.ranges));
    }
    {
        List l;
        l.Merge({ 2, 2, 3, 3 }).Merge({ 20, 20, 21, 21 }).Subtract({ 1, 1, 10, 10 });
        EXPECT_EQ((std::vector<Box> { { 20, 20, 21, 21 } }), Boxes(l.ranges));
    }
    {
        // Same rows, overlapping columns: both ends shorten.
        List l;
        l.Merge({ 3, 1, 6, 2 }).Subtract({ 1, 1, 4, 2 });
        EXPECT_EQ((std::vector<Box> { { 5, 1, 6, 2 } }), Boxes(l.ranges));
    }
    {
        // A whole column taken out of the whole grid.
        List l;
        // The column spans all rows, so no pieces arise above or below it, and the right-hand
        // piece keeps its open end.
        l.Merge({ 1, 1, kCellEnd, kCellEnd }).Subtract({ 3, 1, 3, kCellEnd });
        EXPECT_EQ((std::vector<Box> { { 1, 1, 2, kCellEnd }, { 4, 1, kCellEnd, kCellEnd } }), Boxes(l.ranges));
    }
}

// Random merges and subtractions on a small grid, each checked cell by cell.
TEST(CellRangeTest, ListsAgreeWithAPlainSetOfCells)
{
    // The fixed seed makes a failure repeat with the same standard library; the distribution's
    // algorithm is not fixed by the standard, so another library may draw other ranges.
    std::mt19937 rng(57);
    std::uniform_int_distribution<int32_t> coord(1, 8);
    for (int round = 0; round < 300; ++round) {
        List l;
        Cells model;
        for (int step = 0; step < 12; ++step) {
            // Two draws per axis, put in order below, give a range of at least one cell.
            int32_t l1 = coord(rng), l2 = coord(rng), t1 = coord(rng), t2 = coord(rng);
            const VCellRange r(std::min(l1, l2), std::min(t1, t2), std::max(l1, l2), std::max(t1, t2));
            const bool add = rng() % 3 != 0;
            if (add)
                l.Merge(r);
            else
                l.Subtract(r);
            // The casts to void are needed because insert and erase return different types, which
            // the conditional operator could not combine.
            for (int32_t c = r.left; c <= r.right; ++c)
                for (int32_t row = r.top; row <= r.bottom; ++row)
                    add ? (void)model.insert({ c, row }) : (void)model.erase({ c, row });
            // An assertion ends the test at the first difference, since later steps would build on
            // a list that is already wrong.
            ASSERT_EQ(model, CellsOf(l.ranges)) << "round " << round << " step " << step;
            ASSERT_TRUE(Disjoint(l.ranges)) << "round " << round << " step " << step;
        }
    }
}
