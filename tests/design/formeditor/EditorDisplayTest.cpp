// The editor's display: the form's computed size (fitted to an object, fixed, or the
// objects' extent, 640 by 480 when empty), scroll offsets that never go positive, the
// picture of a selection cut to 4000 pixels, the Display menu's marker labels that
// bring the markers, and the tool key table 'DLKy' 10000: big-endian words as
// stored, the shipped default, and a structure's own table read back by a new run.
#include "tests/design/formeditor/EditingPage.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/SubformObject.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <memory>

namespace {

using namespace editingpage;

class EditorDisplayTest : public EditingTest {};

// Each case writes h and v straight into fProperties and compares the size ComputeFormSize
// returns. Rectangles are given as top, left, bottom, right, so "a" ends at 300 across and 200
// down: margins of -20 and -30 give 300 + 20 = 320 by 200 + 30 = 230. For the fixed size, a height
// of -300 counts as 300, because the positive width has already chosen the fixed form.
TEST_F(EditorDisplayTest, TheFormSizeFitsAnObjectIsFixedOrFollowsTheObjects)
{
    struct Case {
        const char* what;
        const char* sizeObject;
        int16_t h, v;
        bool objects;
        int16_t width, height;
    };
    const Case cases[] = {
        { "an empty form measures 640 by 480", "", 0, 0, false, 640, 480 },
        { "the objects' extent and the margins", "", -20, -30, true, 320, 230 },
        { "a fixed size", "", 400, -300, true, 400, 300 },
        { "fitted to an object of page 0, plus the margins", "bg", 5, -6, true, 55, 46 },
        { "fitted to an object that is not there", "none", 5, 6, true, 5, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new page for each case, so objects added for one row cannot widen the extent measured
        // for the next.
        Page page;
        if (c.objects) {
            page.Add("a", { 10, 10, 200, 300 });
            // "bg" goes onto page 0 and the editor returns to page 1 before measuring, so the case
            // shows that the size object is looked up on page 0 while another page is current. Its
            // 50 by 40 plus 5 and 6 gives 55 by 46.
            page.editor->SetCurrentPage(0);
            page.Add("bg", { 0, 0, 40, 50 });
            page.editor->SetCurrentPage(1);
        }
        FormProperties& p = page.editor->fProperties;
        // The name is a length-prefixed string: byte 0 holds the count, the characters follow, and
        // no terminator is written. A count of 0 means that no size object is named.
        p.sizeObjectName[0] = uint8_t(std::strlen(c.sizeObject));
        std::memcpy(p.sizeObjectName + 1, c.sizeObject, p.sizeObjectName[0]);
        p.width = c.h;
        p.height = c.v;
        const TbPoint size = page.editor->ComputeFormSize();
        EXPECT_EQ(size.h, c.width);
        EXPECT_EQ(size.v, c.height);
    }
}

// The first argument of TrackScrollBar picks the direction: false moves vOrigin, true moves
// hOrigin. Offsets grow more negative as the view moves down or right.
TEST_F(EditorDisplayTest, ScrollOffsetsStayAtOrBelowZero)
{
    Page page;
    LayoutEditor& e = *page.editor;
    // The page step comes from the height of this rectangle: 400 / 8 = 50 steps less 2 is 48, or
    // 384 pixels. A page down from -16 therefore lands on -400.
    e.contentRect = { 0, 0, 400, 600 };
    e.TrackScrollBar(false, kPartUpArrow);
    EXPECT_EQ(e.vOrigin, 0) << "scrolling up from the top stays at the top";
    e.TrackScrollBar(false, kPartDownArrow);
    EXPECT_EQ(e.vOrigin, -16) << "an arrow is two steps of 8 pixels";
    e.TrackScrollBar(false, kPartPageDown);
    EXPECT_EQ(e.vOrigin, -16 - (400 / 8 - 2) * 8);
    e.TrackScrollBar(false, kPartPageUp);
    // The first page up brings -400 back to -16; the second would reach 368 and is held at 0. Both
    // calls are needed to reach the limit.
    e.TrackScrollBar(false, kPartPageUp);
    EXPECT_EQ(e.vOrigin, 0);
    e.ScrollToOffsets(40, -24);
    EXPECT_EQ(e.hOrigin, 0) << "a positive offset counts as 0";
    EXPECT_EQ(e.vOrigin, -24);
    e.TrackScrollBar(true, kPartDownArrow);
    EXPECT_EQ(e.hOrigin, -16);
    EXPECT_EQ(e.vOrigin, -24) << "the other direction stays";
}

// The wide object spans 5100 - 100 = 5000 pixels, above the cap, and is 50 high. The second object
// is not selected, so a height of 50 also shows that it was left out of the measurement.
TEST_F(EditorDisplayTest, APictureOfAWideSelectionIsCutTo4000Pixels)
{
    Page page;
    page.Add("wide", { 10, 100, 60, 5100 }, true);
    page.Add("other", { 100, 0, 120, 50 });
    // The caller owns the picture MakePicture returns, hence the unique_ptr.
    std::unique_ptr<VPictData> picture(page.editor->MakePicture(true, -1, false));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), kPictureWidthCap);
    EXPECT_EQ(picture->GetHeight(), 50);
    page.Select("");
    EXPECT_EQ(page.editor->MakePicture(true, -1, false), nullptr) << "nothing selected, no picture";
    // The whole page: the computed size.
    std::unique_ptr<VPictData> whole(page.editor->MakePicture(false, -1, true));
    ASSERT_NE(whole, nullptr);
    // 120 is the bottom edge of "other", the lowest on the page, so the unselected object counts
    // again here.
    EXPECT_EQ(whole->GetHeight(), 120);
}

// Commands carry the menu in the high word and the item in the low word: 105 << 16 | 7 is item 7
// of menu 105. The coupling runs one way only: turning item 7 on also sets the bit of item 6, but
// clearing item 6 leaves 7 set, so the two bits cannot be treated as one state.
TEST_F(EditorDisplayTest, MarkerLabelsBringTheMarkers)
{
    Page page;
    LayoutEditor& e = *page.editor;
    // Items 6 and 7 flip their bits, so the test starts from zero; a bit already set would be
    // switched off by the first command.
    e.SetDisplayOptions(0);
    ASSERT_TRUE(e.DoCommand(105 << 16 | 7));
    EXPECT_TRUE(e.displayOptions & DisplayBitOfItem(7));
    EXPECT_TRUE(e.displayOptions & DisplayBitOfItem(6)) << "labels on turns the markers on";
    ASSERT_TRUE(e.DoCommand(105 << 16 | 6));
    EXPECT_FALSE(e.displayOptions & DisplayBitOfItem(6));
    EXPECT_TRUE(e.displayOptions & DisplayBitOfItem(7)) << "markers off leave the labels' flag";
    EXPECT_TRUE(e.modified);
    // A form that may not change still changes its display.
    e.editable = false;
    ASSERT_TRUE(e.DoCommand(105 << 16 | 2));
    EXPECT_TRUE(e.displayOptions & kDisplayBackgroundPage);
}

// Negative width and height add margins to the extent of "a": 200 + 20 = 220 across and 100 + 30 =
// 130 down. The print rectangle is 250 wide and 150 high, which sets the spacing of the paper
// lines.
TEST_F(EditorDisplayTest, TheWindowLimitsAndPaperLimitsAreDrawnWhenShown)
{
    Page page;
    LayoutEditor& e = *page.editor;
    page.Add("a", { 10, 10, 100, 200 });
    e.fProperties.width = -20;
    e.fProperties.height = -30;
    e.fProperties.printRect = TbRect { 0, 0, 150, 250 };
    e.AdoptAreaRect(TbRect { 0, 0, 400, 600 });
    e.SetDisplayOptions(0);
    // Every call paints on a new canvas, the size of the adopted area, so lines from an earlier
    // state cannot satisfy a later check.
    auto draw = [&] {
        auto p = std::make_unique<VOffscreenPainter>(600, 400, 32);
        e.DrawArea(*p);
        return p;
    };
    // Dark means that the three channels add up to less than 240, an average under 80. A sum does
    // not depend on the order of the channels, and it also accepts lines that are not pure black.
    auto dark = [](VOffscreenPainter& p, int x, int y) {
        const uint32_t c = p.GetPixel(x, y) & 0xFFFFFF;
        return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 80;
    };
    {
        auto p = draw();
        EXPECT_FALSE(dark(*p, 220, 50)) << "no outline while the limits are hidden";
        EXPECT_FALSE(dark(*p, 250, 300));
    }
    // Window limits (Display item 8): the outline of 220 by 130.
    ASSERT_TRUE(e.DoCommand(105 << 16 | 8));
    {
        auto p = draw();
        // Either of two neighbouring pixels will do, as the check does not fix on which side of
        // the edge the line falls.
        EXPECT_TRUE(dark(*p, 220, 50) || dark(*p, 219, 50)) << "the right edge of the computed size";
        EXPECT_TRUE(dark(*p, 150, 130) || dark(*p, 150, 129)) << "its bottom edge";
        EXPECT_FALSE(dark(*p, 250, 300));
    }
    // Paper limits (item 4): lines at every page width (250) and height (150).
    ASSERT_TRUE(e.DoCommand(105 << 16 | 4));
    {
        auto p = draw();
        // The window limits are still on here, but all three sample points lie outside the 220 by
        // 130 outline, so only paper lines can darken them. 500 is the second page width and 300
        // the second page height.
        EXPECT_TRUE(dark(*p, 250, 300) || dark(*p, 249, 300) || dark(*p, 251, 300));
        EXPECT_TRUE(dark(*p, 500, 10) || dark(*p, 499, 10) || dark(*p, 501, 10));
        EXPECT_TRUE(dark(*p, 400, 300) || dark(*p, 400, 299) || dark(*p, 400, 301));
    }
}

// The entry-order badges (marker option 4): a subform is in the entry order after the
// field before it and shows its number; a rectangle has none.
TEST_F(EditorDisplayTest, TheEntryOrderBadgeNumbersASubformWithTheFields)
{
    Page page;
    LayoutEditor& e = *page.editor;
    // The three rectangles do not overlap, so the pixel sampled near each corner belongs to that
    // object alone.
    auto* field = page.Add<FieldObject>("f", { 20, 20, 40, 120 });
    auto* sub = page.Add<SubFormObject>("s", { 60, 20, 160, 220 });
    auto* shape = page.Add("r", { 200, 20, 220, 80 });
    e.AdoptAreaRect(TbRect { 0, 0, 400, 600 });
    e.SetDisplayOptions(0);
    // Positions count from 1 and -1 means that the object is not in the entry order.
    EXPECT_EQ(e.EntryOrderIndex(field), 1);
    EXPECT_EQ(e.EntryOrderIndex(sub), 2);
    EXPECT_EQ(e.EntryOrderIndex(shape), -1);
    // The badge pictures' fill: a red 0xAA, 0x11, 0x11.
    auto badged = [&](LayoutObject* o, int32_t options) {
        // With the display options at 0, the marker options alone decide whether a badge appears.
        e.markerOptions = options;
        auto p = std::make_unique<VOffscreenPainter>(600, 400, 32);
        e.DrawArea(*p);
        // Bounds are in form coordinates and the canvas is in window coordinates, so the corner
        // must be converted before a pixel is read; the sample sits one pixel inside it.
        const TbRect r = e.FormToWindow(o->fBounds);
        const uint32_t c = p->GetPixel(r.left + 1, r.top + 1) & 0xFFFFFF;
        // Red is the low byte of the pixel value. The thresholds leave room around the fill: 0xAA
        // is 170, above 140, and 0x11 is 17, below 60.
        const int red = int(c & 0xFF), green = int((c >> 8) & 0xFF), blue = int((c >> 16) & 0xFF);
        return red > 140 && green < 60 && blue < 60;
    };
    EXPECT_TRUE(badged(sub, 4));
    EXPECT_TRUE(badged(field, 4));
    EXPECT_FALSE(badged(shape, 4));
    EXPECT_FALSE(badged(sub, 1)) << "only with the entry-order option";
}

TEST_F(EditorDisplayTest, ToolKeysAreBigEndianWordsAndTheShippedTableChoosesTools)
{
    // Two full records of four 16-bit words, then two stray bytes: 18 bytes give 2 records. In the
    // first, 0xFFFF reads as the signed value -1.
    const std::vector<uint8_t> bytes { 0, 'R', 0xAB, 0xCD, 0, 1, 0xFF, 0xFF, 0, 'T', 0, 0, 0, 3, 0, 2, 0, 'X' };
    const std::vector<ToolShortcut> table = ParseToolShortcuts(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(table.size(), 2u) << "a partial record is dropped";
    EXPECT_EQ(table[0].key, 'R');
    EXPECT_EQ(table[0].unused, int16_t(0xABCD));
    EXPECT_EQ(table[0].tool, 1);
    EXPECT_EQ(table[0].variant, -1);
    // Writing the table back must reproduce the first 16 bytes exactly, which is why the unused
    // word is kept when parsing.
    EXPECT_EQ(ToolShortcutBytes(table), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
    // A negative variant keeps the button's; Shift goes to the next, wrapping at the
    // tool's count (tool 1 has 2).
    struct Case {
        uint8_t key;
        bool shift;
        int16_t current;
        bool found;
        int16_t tool, variant;
    };
    // Letters match in either case. With variant -1, "r" and Shift step 1 to 2, which wraps to 0,
    // and 0 to 1. The record for "T" names variant 2, so it gives 2 whatever the current variant,
    // even with Shift.
    for (const Case& c : { Case { 'r', false, 1, true, 1, 1 }, Case { 'r', true, 1, true, 1, 0 },
                           Case { 'R', true, 0, true, 1, 1 }, Case { 't', true, 0, true, 3, 2 },
                           Case { 'q', false, 0, false, 0, 0 } }) {
        int16_t tool = 0, variant = 0;
        EXPECT_EQ(MatchToolShortcut(table, c.key, c.shift, c.current, &tool, &variant), c.found) << c.key;
        // The two outputs are compared only after a match; their values after a miss are not part
        // of what is tested.
        if (c.found) {
            EXPECT_EQ(tool, c.tool) << c.key;
            EXPECT_EQ(variant, c.variant) << c.key << c.shift;
        }
    }
    // The shipped table (no structure open): read as stored, big-endian.
    Handle shipped = TbResourceGet(kToolShortcutType, kToolShortcutId);
    ASSERT_NE(shipped, nullptr) << "the shipped 'DLKy' 10000 is missing";
    const auto* raw = reinterpret_cast<const uint8_t*>(*shipped);
    const std::vector<ToolShortcut> loaded = LoadToolShortcuts();
    // Equal sizes show that the shipped resource holds whole records only and that each one was
    // loaded.
    ASSERT_EQ(int32_t(loaded.size()) * kToolShortcutRecordSize, TbHandleGetSize(shipped));
    EXPECT_EQ(loaded[0].key, int16_t(raw[0] << 8 | raw[1]));
    EXPECT_EQ(loaded[0].tool, int16_t(raw[4] << 8 | raw[5]));
    // Through the editor's keys: "R" chooses the palette's first tool group.
    Page page;
    TbEventRecord key {};
    key.what = kEventKeyDown;
    key.message = 'r';
    EXPECT_TRUE(page.editor->HandleToolShortcutKey(key));
    // A key without a record returns false, which tells the caller that it was not used as a tool
    // key.
    key.message = '!';
    EXPECT_FALSE(page.editor->HandleToolShortcutKey(key));
}

class ToolKeysRunTest : public dbrun::DatabaseRunFixture {};

// Writing and reading run in separate processes, so the table cannot come back from memory left by
// the first run.
TEST_F(ToolKeysRunTest, AStructuresOwnTableIsReadBackByTheNextRun)
{
    newDatabase = true;
    testsupport::ChildOutcome stored = RunInNewProcess(
        [] {
            // The child passes its results out through ChildReport, and the expectations are
            // checked in the parent.
            testsupport::ChildReport("stored", StoreToolShortcuts({ { 'Z', 7, 4, 3 }, { 'A', 0, 10, -1 } }));
        },
        ProgramLayers());
    EXPECT_TRUE(stored.Bool("stored"));
    // Cleared between the runs so that the second one opens the database the first one left, not a
    // new one.
    newDatabase = false;
    testsupport::ChildOutcome read = RunInNewProcess(
        [] {
            std::vector<int32_t> words;
            for (const ToolShortcut& r : LoadToolShortcuts())
                words.insert(words.end(), { r.key, r.unused, r.tool, r.variant });
            testsupport::ChildReport("words", words);
            Handle raw = nullptr;
            // This reads the stored bytes without the parser, so a byte-order mistake made alike
            // in writing and reading would still show. The handle is a copy, disposed of here
            // after its bytes are reported.
            if (GetResourceCopy(kToolShortcutType, kToolShortcutId, &raw, true) == noErr && raw) {
                const auto* p = reinterpret_cast<const uint8_t*>(*raw);
                testsupport::ChildReport("first", std::vector<int32_t> { p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7] });
                TbHandleDispose(raw);
            }
        },
        ProgramLayers());
    EXPECT_EQ(read.Ints("words"), (std::vector<int32_t> { 'Z', 7, 4, 3, 'A', 0, 10, -1 }));
    EXPECT_EQ(read.Ints("first"), (std::vector<int32_t> { 0, 'Z', 0, 7, 0, 4, 0, 3 })) << "big-endian as stored";
}

} // namespace
