/*
 * Checks how restyling a selection rewrites a record of style runs, and how typed data goes into
 * an edit record. A style record is a handle that holds two counts and a list of runs, each a
 * start offset and a style index, and it refers to a second handle with the style entries the runs
 * share. The fixture makes such a record for ten characters in one plain style. Apply sets a
 * selection and restyles it, and Read decodes the raw bytes into vectors to compare. The failure
 * tests compare the bytes before and after instead.
 */
#include "support/text/TextEditStyles.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The record's runs and styles, read straight from its bytes.
struct Layout {
    // Two runs give three pairs. The closing pair starts at the text length and has index 0,
    // whatever style the last run uses.
    std::vector<std::pair<int16_t, int16_t>> runs; // start, index; the closing run included
    struct Entry {
        int16_t count, lineHeight, ascent, font;
        uint8_t face;
        int16_t size;
        uint16_t red;
    };
    std::vector<Entry> entries;
};

// Copies the bytes out, so the offset need not be aligned for the type.
template <typename T>
T At(const char* p, int offset)
{
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

Layout Read(Handle record)
{
    Layout l;
    const char* p = *record;
    const int16_t runs = At<int16_t>(p, 0), styles = At<int16_t>(p, 2);
    // Each run takes 4 bytes and the closing one is stored too, hence the extra one. A record that
    // kept slack after a merge would fail here.
    EXPECT_EQ(TbHandleGetSize(record), kStyleRecordHeaderSize + 4 * (runs + 1)) << "shrunk to its runs";
    // Runs to and including the count, to take in the closing run. The pairs begin at byte 20, so
    // the third has its start at 28 and its index at 30.
    for (int i = 0; i <= runs; ++i)
        l.runs.emplace_back(At<int16_t>(p, 20 + 4 * i), At<int16_t>(p, 22 + 4 * i));
    // The record stores the table's handle as a 32-bit value, which has to be turned back into a
    // handle before use.
    Handle table = TbHandleFrom32(At<uint32_t>(p, 4));
    EXPECT_EQ(TbHandleGetSize(table), kStyleEntrySize * styles);
    for (int i = 0; i < styles; ++i) {
        // Entries are 18 bytes apart, and of the colour only the red part at offset 12 is read.
        const char* e = *table + 18 * i;
        l.entries.push_back({At<int16_t>(e, 0), At<int16_t>(e, 2), At<int16_t>(e, 4), At<int16_t>(e, 6),
                             uint8_t(e[8]), At<int16_t>(e, 10), At<uint16_t>(e, 12)});
    }
    return l;
}

using Runs = std::vector<std::pair<int16_t, int16_t>>;

class StyleRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before the record is made, so disposing it in TearDown must account for the
        // record and its style table.
        fLiveBefore = TbHandleCountLive();
        fPlain.font = 3;
        fPlain.size = 12;
        fRecord.textLength = 10;
        fRecord.styles = NewStyleRecord(10, fPlain);
        ASSERT_NE(fRecord.styles, nullptr);
    }
    void TearDown() override
    {
        // The budget and the measure are global and would otherwise carry over into the next test.
        TbArenaSetBudget(0);
        SetTextStyleMeasure(nullptr);
        DisposeStyleRecord(fRecord.styles);
        EXPECT_EQ(TbHandleCountLive(), fLiveBefore) << "handles leaked";
    }
    // The mode decides which fields of the style are applied; the others keep the values of each
    // run.
    OSErr Apply(int16_t from, int16_t to, int16_t mode, const TextStyle& style)
    {
        fRecord.selStart = from;
        fRecord.selEnd = to;
        return SetTextStyleRange(mode, style, true, &fRecord);
    }
    static TextStyle Face(uint8_t face)
    {
        TextStyle s;
        s.face = face;
        return s;
    }
    // Covers the run record only. The style entries sit in their own handle and are not compared.
    std::vector<char> Bytes() const { return std::vector<char>(*fRecord.styles, *fRecord.styles + TbHandleGetSize(fRecord.styles)); }

    uint32_t fLiveBefore = 0;
    TextStyle fPlain;
    StyledTextRecord fRecord;
};

TEST_F(StyleRunsTest, ANewRecordHasOneRunAndOneStyle)
{
    const Layout l = Read(fRecord.styles);
    EXPECT_EQ(l.runs, (Runs{{0, 0}, {10, 0}}));
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].count, 1);
    EXPECT_EQ(l.entries[0].font, 3);
    EXPECT_EQ(l.entries[0].size, 12);
    EXPECT_EQ(l.entries[0].ascent, 12);
    // With no measure installed, size 12 gives an ascent of 12 and a line height of 15.
    EXPECT_EQ(l.entries[0].lineHeight, 15);
}

TEST_F(StyleRunsTest, StylingARangeSplitsItsRunsAndMergesThemBack)
{
    ASSERT_EQ(Apply(2, 5, kStyleFace, Face(1)), noErr);
    Layout l = Read(fRecord.styles);
    // The one run is cut at 2 and at 5. The outer pieces still share entry 0, so its count is 2.
    EXPECT_EQ(l.runs, (Runs{{0, 0}, {2, 1}, {5, 0}, {10, 0}}));
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[0].count, 2);
    EXPECT_EQ(l.entries[1].count, 1);
    EXPECT_EQ(l.entries[1].face, 1);
    EXPECT_EQ(l.entries[1].font, 3) << "only the face changed";

    // Bold is not common to the whole text, so toggling sets it everywhere; the plain
    // style is then unused and removed, and the runs merge into one.
    ASSERT_EQ(Apply(0, 10, kStyleFace | kStyleToggleFace, Face(1)), noErr);
    l = Read(fRecord.styles);
    EXPECT_EQ(l.runs, (Runs{{0, 0}, {10, 0}}));
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].face, 1);
    EXPECT_EQ(l.entries[0].count, 1);

    // Now it is common: toggling clears it, and keeps the bits not asked about.
    ASSERT_EQ(Apply(0, 4, kStyleFace, Face(1 | 4)), noErr);
    ASSERT_EQ(Apply(0, 10, kStyleFace | kStyleToggleFace, Face(1)), noErr);
    l = Read(fRecord.styles);
    // The first four characters go from face 5 to 4 and the rest from 1 to 0. Entries keep their
    // places in the table, so the first run may have the higher index.
    EXPECT_EQ(l.runs, (Runs{{0, 1}, {4, 0}, {10, 0}}));
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[1].face, 4);
    EXPECT_EQ(l.entries[0].face, 0);
}

TEST_F(StyleRunsTest, RemovingAStyleMovesTheLastIntoItsPlace)
{
    TextStyle red = fPlain;
    red.colour = {0xFFFF, 0, 0};
    TextStyle big = fPlain;
    big.size = 24;
    ASSERT_EQ(Apply(3, 6, kStyleColour, red), noErr);  // style 1
    ASSERT_EQ(Apply(6, 10, kStyleSize, big), noErr);   // style 2
    ASSERT_EQ(Read(fRecord.styles).runs, (Runs{{0, 0}, {3, 1}, {6, 2}, {10, 0}}));
    // The red run takes the big style: red goes, big (last) moves to index 1.
    ASSERT_EQ(Apply(3, 6, kStyleSize | kStyleColour, big), noErr);
    const Layout l = Read(fRecord.styles);
    // Both neighbours now use the big style, so they merge into one run from 3 to 10, and its
    // count is 1 again.
    EXPECT_EQ(l.runs, (Runs{{0, 0}, {3, 1}, {10, 0}}));
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[1].size, 24);
    EXPECT_EQ(l.entries[1].red, 0);
    EXPECT_EQ(l.entries[1].count, 1);
}

TEST_F(StyleRunsTest, SizesAddAndStayPositive)
{
    struct Case {
        int16_t mode, size, expected;
    };
    // The cases build on each other: 18 is set, 2 more makes 20, and taking off 40 would give -20
    // but stops at 1. The last has the add flag without the size flag and changes nothing.
    for (const Case& c : std::vector<Case>{{kStyleSize, 18, 18}, {kStyleSize | kStyleAddSize, 2, 20},
                                           {kStyleSize | kStyleAddSize, -40, 1}, {kStyleAddSize, 5, 1}}) {
        TextStyle s;
        s.size = c.size;
        ASSERT_EQ(Apply(0, 10, c.mode, s), noErr);
        TextStyle now;
        ASSERT_TRUE(StyleAtOffset(fRecord.styles, 5, &now));
        EXPECT_EQ(now.size, c.expected) << c.mode << " " << c.size;
    }
}

TEST_F(StyleRunsTest, NewStylesAreMeasuredByTheInstalledMeasure)
{
    SetTextStyleMeasure([](const TextStyle& s, int16_t* lineHeight, int16_t* ascent) {
        *lineHeight = int16_t(s.size * 2);
        *ascent = int16_t(s.font);
    });
    TextStyle s;
    s.size = 30;
    ASSERT_EQ(Apply(0, 1, kStyleSize, s), noErr);
    const Layout l = Read(fRecord.styles);
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[1].lineHeight, 60);
    // The font of 3 comes from the plain style and only the size was asked for, so the measure
    // must see the complete new style.
    EXPECT_EQ(l.entries[1].ascent, 3);
}

TEST_F(StyleRunsTest, AnEmptySelectionSetsTheTypingStyleOnly)
{
    const std::vector<char> before = Bytes();
    TextStyle s;
    s.face = 2;
    ASSERT_EQ(Apply(4, 4, kStyleFace | kStyleToggleFace, s), noErr);
    // No character is selected, so the runs stay byte for byte the same and the style waits for
    // the next typing.
    EXPECT_EQ(Bytes(), before);
    ASSERT_TRUE(fRecord.typingStyleSet);
    EXPECT_EQ(fRecord.typingStyle.face, 2);
    EXPECT_EQ(fRecord.typingStyle.font, 3) << "from the run at the insertion point";
    ASSERT_EQ(Apply(10, 10, kStyleFace | kStyleToggleFace, s), noErr);
    // The runs still have face 0, so toggling against them would set the bit again. It is compared
    // with the waiting typing style instead, even at another offset.
    EXPECT_EQ(fRecord.typingStyle.face, 0) << "toggled off again";
}

TEST_F(StyleRunsTest, BadRecordsAndSelectionsChangeNothing)
{
    const std::vector<char> before = Bytes();
    struct Case {
        int16_t from, to;
    };
    // A negative start, an end before the start, and an end beyond the ten characters.
    for (const Case& c : std::vector<Case>{{-1, 3}, {5, 3}, {0, 11}}) {
        EXPECT_EQ(Apply(c.from, c.to, kStyleFace, Face(1)), paramErr) << c.from << ".." << c.to;
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(SetTextStyleRange(kStyleFace, Face(1), false, nullptr), paramErr);

    // Damaged records: each case corrupts a fresh copy of a three-run record.
    ASSERT_EQ(Apply(2, 5, kStyleFace, Face(1)), noErr);
    // The intact record has runs at 0, 2 and 5 and the closing one at 10, stored from byte 20 in
    // steps of 4, and two styles. The offsets below pick single 16-bit values out of this layout.
    const std::vector<char> good = Bytes();
    struct Damage {
        const char* what;
        int offset;
        int16_t value;
    };
    const std::vector<Damage> damages = {
        {"first run not at 0", 20, 1},
        {"runs out of order", 28, 1},
        {"closing run before the last", 32, 4},
        {"style index past the table", 26, 2},
        {"negative style index", 26, -1},
        {"no runs", 0, 0},
        {"more runs than the record holds", 0, 4},
        {"more styles than the table holds", 2, 3},
    };
    for (const Damage& d : damages) {
        // Starts from the intact bytes each time, so only one value is wrong per case. The copy
        // fits because a refused call leaves the size alone.
        std::memcpy(*fRecord.styles, good.data(), good.size());
        std::memcpy(*fRecord.styles + d.offset, &d.value, 2);
        const std::vector<char> damaged = Bytes();
        EXPECT_EQ(Apply(0, 3, kStyleFace, Face(2)), paramErr) << d.what;
        EXPECT_EQ(Bytes(), damaged) << d.what;
    }
    // Repairs the record, because TearDown still has to dispose it and its table.
    std::memcpy(*fRecord.styles, good.data(), good.size());

    StyledTextRecord none;
    // A selection of one character but no style record behind it.
    none.selEnd = 1;
    EXPECT_EQ(SetTextStyleRange(kStyleFace, Face(1), false, &none), paramErr);
}

TEST_F(StyleRunsTest, AShortageLeavesTheRecordAsItWas)
{
    const std::vector<char> before = Bytes();
    // The remaining 1000 bytes are too few for the call below, which must fail before it has
    // altered a run.
    TbArenaSetBudget(TbArenaBytesInUse() + 1000);
    EXPECT_EQ(Apply(2, 5, kStyleFace, Face(1)), memFullErr);
    TbArenaSetBudget(0);
    EXPECT_EQ(Bytes(), before);
    // The same call now succeeds, so the failure left the record usable.
    EXPECT_EQ(Apply(2, 5, kStyleFace, Face(1)), noErr);
}

TEST(InsertTypedTextTest, KindsAndErrors)
{
    struct Case {
        ResType kind;
        OSErr answer;
        const char* result;
    };
    // Text replaces the selected "b". Style data is accepted but inserts nothing, and a picture is
    // refused with the text unchanged.
    for (const Case& c : std::vector<Case>{{"TEXT"_os, noErr, "aXYc"}, {"styl"_os, noErr, "abc"},
                                           {"PICT"_os, OSErr(-102), "abc"}}) {
        TbTextEdit* edit = TbTextEditNew("abc", 3);
        ASSERT_NE(edit, nullptr);
        edit->selStart = 1;
        edit->selEnd = 2;
        EXPECT_EQ(InsertTypedText(edit, c.kind, "XY", 2), c.answer);
        // The length comes from the handle's size, so the text needs no closing zero.
        EXPECT_EQ(std::string(*edit->text, size_t(TbHandleGetSize(edit->text))), c.result);
        TbTextEditDispose(edit);
    }
    EXPECT_EQ(InsertTypedText(nullptr, "TEXT"_os, "x", 1), paramErr);
}

} // namespace
