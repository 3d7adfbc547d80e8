// The form's band markers: values typed in the property list within their neighbours'
// limits, additions just past a list's end, refused removals, and drags with Option
// (a marker added beside), Command (removal) and Shift (the markers below move too,
// no further than the form's last position); every change is one undo step.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/FormMarkers.h"
#include "design/formeditor/PropsDialog.h"
#include "support/resources/ResourceData.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"
#include "design/formobjects/EditableObject.h"
#include "framework/graphics/VOffscreenPainter.h"

#include <memory>

#include <cstring>
#include <string>

namespace {

using namespace editingpage;

class FormMarkersTest : public EditingTest {};

// Marker 1 = 50, no headers, marker 2 = 120, one break at 200, the end at 300.
MarkerSet Basic()
{
    MarkerSet m;
    m.breakCount = 1;
    m.headerCount = 0;
    m.markers[1] = 50;
    m.markers[2] = 120;
    m.markers[3] = 200;
    m.markers[0] = 300;
    return m;
}

TEST_F(FormMarkersTest, TypedValuesStayWithinTheirNeighboursAndEmptyTextRemoves)
{
    struct Case {
        const char* what;
        int32_t id;
        const char* text;
        bool accepted;
        int16_t breaks, headers;
        int index;
        int16_t value;
    };
    const Case cases[] = {
        { "marker 1 past marker 2", 61, "130", false, 1, 0, 1, 50 },
        { "marker 1 up to marker 2", 61, "120", true, 1, 0, 1, 120 },
        { "marker 1 below 0", 61, "-1", false, 1, 0, 1, 50 },
        { "marker 2 past the first break", 60, "201", false, 1, 0, 2, 120 },
        { "the end marker above the last break", 72, "199", false, 1, 0, 0, 300 },
        { "the end marker to the last position", 72, "32767", true, 1, 0, 0, 32767 },
        { "not a number", 72, "12a", false, 1, 0, 0, 300 },
        { "a header just past the list's end", 62, "80", true, 1, 1, 13, 80 },
        { "a header beyond the list's end", 63, "80", false, 1, 0, 14, 0 },
        { "a new header outside markers 1 and 2", 62, "130", false, 1, 0, 13, 0 },
        { "a break just past the list's end", 74, "250", true, 2, 0, 4, 250 },
        { "removing the only break", 73, "", false, 1, 0, 3, 200 },
        { "removing marker 2", 60, "", false, 1, 0, 2, 120 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        Basic().StoreInto(*page.editor);
        const int beeps = page.editor->beeps;
        EXPECT_EQ(page.editor->SetMarkerFromProperty(c.text, c.id), c.accepted);
        const MarkerSet after = MarkerSet::Of(*page.editor);
        EXPECT_EQ(after.breakCount, c.breaks);
        EXPECT_EQ(after.headerCount, c.headers);
        EXPECT_EQ(after.markers[c.index], c.value);
        EXPECT_EQ(page.editor->beeps > beeps, !c.accepted);
        EXPECT_EQ(page.editor->modified, c.accepted);
        EXPECT_EQ(page.editor->Undo().CanUndo(), c.accepted);
        if (c.accepted) {
            page.editor->UndoRedo(true);
            const MarkerSet back = MarkerSet::Of(*page.editor);
            EXPECT_EQ(back.breakCount, 1);
            EXPECT_EQ(back.headerCount, 0);
            EXPECT_EQ(back.markers[c.index], Basic().markers[c.index]);
        }
    }
    // Removing a header moves the later ones up; undo brings it and its count back.
    Page page;
    MarkerSet m = Basic();
    m.headerCount = 3;
    m.markers[13] = 60, m.markers[14] = 70, m.markers[15] = 80;
    m.StoreInto(*page.editor);
    ASSERT_TRUE(page.editor->SetMarkerFromProperty("", 63));
    MarkerSet after = MarkerSet::Of(*page.editor);
    EXPECT_EQ(after.headerCount, 2);
    EXPECT_EQ(after.markers[13], 60);
    EXPECT_EQ(after.markers[14], 80);
    page.editor->UndoRedo(true);
    after = MarkerSet::Of(*page.editor);
    EXPECT_EQ(after.headerCount, 3);
    EXPECT_EQ(after.markers[14], 70);
}

TEST_F(FormMarkersTest, DragsAddRemoveAndMoveTheMarkersBelowWithShift)
{
    // Option on a break of a full list beeps and changes nothing.
    {
        Page page;
        MarkerSet m = Basic();
        m.breakCount = 10;
        for (int i = 0; i < 10; ++i)
            m.markers[3 + i] = int16_t(130 + i * 10);
        m.StoreInto(*page.editor);
        MarkerDrag drag(*page.editor, 5, kModifierOption);
        EXPECT_FALSE(drag.Dragging());
        EXPECT_EQ(page.editor->beeps, 1);
        EXPECT_FALSE(page.editor->Undo().CanUndo());
        EXPECT_EQ(MarkerSet::Of(*page.editor).breakCount, 10);
    }
    // Option on a break adds a copy right after it and drags the copy.
    {
        Page page;
        Basic().StoreInto(*page.editor);
        MarkerDrag drag(*page.editor, 3, kModifierOption);
        ASSERT_TRUE(drag.Dragging());
        EXPECT_EQ(drag.Index(), 4);
        drag.Step(260);
        const MarkerSet m = MarkerSet::Of(*page.editor);
        EXPECT_EQ(m.breakCount, 2);
        EXPECT_EQ(m.markers[3], 200);
        EXPECT_EQ(m.markers[4], 260);
        drag.Step(400);
        EXPECT_EQ(MarkerSet::Of(*page.editor).markers[4], 300) << "no further than the end marker";
    }
    // Option on marker 1 starts the header list at marker 1's place.
    {
        Page page;
        Basic().StoreInto(*page.editor);
        MarkerDrag drag(*page.editor, 1, kModifierOption);
        EXPECT_EQ(drag.Index(), 13);
        EXPECT_EQ(MarkerSet::Of(*page.editor).headerCount, 1);
        EXPECT_EQ(MarkerSet::Of(*page.editor).markers[13], 50);
    }
    // Command on the only break is refused; on a second break it removes that one.
    {
        Page page;
        Basic().StoreInto(*page.editor);
        EXPECT_FALSE(MarkerDrag(*page.editor, 3, kModifierCommand).Dragging());
        EXPECT_EQ(page.editor->beeps, 1);
        ASSERT_TRUE(page.editor->SetMarkerFromProperty("250", 74));
        EXPECT_FALSE(MarkerDrag(*page.editor, 3, kModifierCommand).Dragging());
        const MarkerSet m = MarkerSet::Of(*page.editor);
        EXPECT_EQ(m.breakCount, 1);
        EXPECT_EQ(m.markers[3], 250);
    }
    // Shift-dragging marker 2 moves the breaks and the end marker as far; the
    // end marker stays within the last position; a selected object below moves.
    {
        Page page;
        MarkerSet m = Basic();
        m.markers[0] = 32760;
        m.StoreInto(*page.editor);
        LayoutObject* below = page.Add("below", { 130, 0, 150, 40 }, true);
        LayoutObject* across = page.Add("across", { 100, 0, 140, 40 }, true);
        LayoutObject* unselected = page.Add("other", { 130, 50, 150, 90 });
        {
            MarkerDrag drag(*page.editor, 2, kModifierShift);
            drag.Step(125);
            MarkerSet after = MarkerSet::Of(*page.editor);
            EXPECT_EQ(after.markers[2], 125);
            EXPECT_EQ(after.markers[3], 205);
            EXPECT_EQ(after.markers[0], 32765);
            EXPECT_EQ(below->fBounds.top, 135);
            EXPECT_EQ(across->fBounds.top, 100);
            EXPECT_EQ(across->fBounds.bottom, 145) << "stretched";
            EXPECT_EQ(unselected->fBounds.top, 130);
            drag.Step(500);
            after = MarkerSet::Of(*page.editor);
            EXPECT_EQ(after.markers[0], 32767);
            EXPECT_EQ(after.markers[3], 207);
            EXPECT_EQ(after.markers[2], 127);
            EXPECT_EQ(below->fBounds.top, 137) << "moved by the whole drag, once";
        }
        // One undo step puts markers and objects back.
        page.editor->UndoRedo(true);
        const MarkerSet back = MarkerSet::Of(*page.editor);
        EXPECT_EQ(back.markers[2], 120);
        EXPECT_EQ(back.markers[0], 32760);
        EXPECT_EQ(below->fBounds.top, 130);
        EXPECT_EQ(across->fBounds.bottom, 140);
    }
}

TEST_F(FormMarkersTest, TheFormsOwnPropertiesShowMarkersEventsNameAndSizeChoice)
{
    Page page;
    LayoutEditor& e = *page.editor;
    MarkerSet m = Basic();
    m.headerCount = 1;
    m.markers[13] = 70;
    m.StoreInto(e);
    std::memcpy(e.entry, "\x05Input", 6);
    e.fProperties.formFlags[0] = 1u << 3;
    e.fProperties.formFlags[1] = 1u << 1;
    e.fProperties.sizeObjectName[0] = 0;
    e.fProperties.width = 0;
    e.fProperties.height = -40;
    struct Case {
        int32_t id;
        bool has;
        int32_t number;
        const char16_t* text;
    };
    const Case cases[] = {
        { 60, true, 120, nullptr }, { 61, true, 50, nullptr }, { 72, true, 300, nullptr },
        { 73, true, 200, nullptr }, { 74, false, 0, nullptr }, { 83, false, 0, nullptr },
        { 62, true, 70, nullptr }, { 63, false, 0, nullptr },
        { 373, true, 1, nullptr }, { 372, true, 0, nullptr }, { 403, true, 1, nullptr },
        { 100, true, 0, u"Input" }, { 150, true, 0, u"Objects and margins" }, { 154, true, 40, nullptr },
        { 112, false, 0, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LayoutPropertyValue v;
        ASSERT_EQ(e.ReadPropertyValue(nullptr, c.id, &v), c.has);
        if (!c.has)
            continue;
        if (c.text)
            EXPECT_EQ(v.text, std::u16string(c.text));
        else
            EXPECT_EQ(v.number, c.number);
    }
    e.fProperties.width = 200;
    LayoutPropertyValue v;
    ASSERT_TRUE(GetFormPropertyValue(e, 150, &v));
    EXPECT_EQ(v.text, u"Size given");
    // The lists show their markers and the place of one more, the rest dimmed.
    const struct {
        int32_t id;
        int32_t state;
    } states[] = { { 62, 1 }, { 63, 1 }, { 64, -1 }, { 74, 1 }, { 75, -1 }, { 72, 1 } };
    for (const auto& s : states)
        EXPECT_EQ(e.IsFormPropertyApplicable(s.id), s.state) << s.id;
}

// The markers drawn in their colour where Display item 6 shows them, the vertical one
// too; a drag's feedback lines for one marker or for a marker and those below it.
TEST_F(FormMarkersTest, MarkersAndTheirDragFeedbackAreDrawnAtTheirPositions)
{
    Page page;
    LayoutEditor& e = *page.editor;
    MarkerSet m = Basic();
    m.vertical = 400;
    m.StoreInto(e);
    e.AdoptAreaRect(TbRect { 0, 0, 400, 600 });
    // The lines are told from white, black and grey by their colour.
    // A coloured pixel, whatever order the painter keeps its bytes in.
    auto reddish = [](uint32_t c) {
        const int x = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), y = int(c & 0xFF);
        return std::max(x, y) > g + 40 && std::abs(x - y) > 40;
    };
    auto wy = [&](int16_t v) { return int(e.FormToWindowCoord(v, false)); };
    auto wx = [&](int16_t h) { return int(e.FormToWindowCoord(h, true)); };
    auto draw = [&] {
        auto p = std::make_unique<VOffscreenPainter>(600, 400, 32);
        e.DrawArea(*p);
        return p;
    };
    auto marked = [&](VOffscreenPainter& p, int x, int y) {
        for (int d = -1; d <= 1; ++d)
            if (reddish(p.GetPixel(x, y + d)) || reddish(p.GetPixel(x + d, y)))
                return true;
        return false;
    };
    const struct {
        uint8_t options;
        bool shown;
    } states[] = { { 0, false }, { kDisplayMarkers, false }, { kDisplayItem6, true } };
    for (const auto& s : states) {
        SCOPED_TRACE(int(s.options));
        e.SetDisplayOptions(s.options);
        auto p = draw();
        for (int16_t y : { 50, 120, 200, 300 })
            EXPECT_EQ(marked(*p, 10, wy(y)), s.shown) << y;
        EXPECT_EQ(marked(*p, wx(400), 10), s.shown) << "the vertical marker";
        EXPECT_FALSE(marked(*p, 10, wy(80)));
    }

    const struct {
        int index;
        int16_t offset;
        std::vector<int16_t> lines;
    } feedback[] = {
        { 3, -5, { 195 } },
        { -2, 10, { 130, 210, 310 } },  // marker 2, the break and the end
        { -1, 0, { 50, 120, 200, 300 } },
        { 14, 5, {} },                  // no such header marker
    };
    for (const auto& f : feedback) {
        SCOPED_TRACE(f.index);
        e.DrawMarkerFeedback(f.index, f.offset);
        EXPECT_EQ(e.markerFeedback, f.lines);
    }
    e.SetDisplayOptions(0);
    e.DrawMarkerFeedback(-2, 10);
    auto p = draw();
    auto grey = [&](int x, int y) {
        const uint32_t c = p->GetPixel(x, y);
        const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        return r < 200 && std::abs(r - g) < 8 && std::abs(g - b) < 8;
    };
    EXPECT_TRUE(grey(300, wy(130)) || grey(300, wy(130) - 1) || grey(300, wy(130) + 1))
        << "the feedback shows with the markers hidden";
    EXPECT_FALSE(grey(300, wy(80)));
}

// With markers and labels shown each marker gets a filled box at its line, left of the
// area, naming its band and position; a drag shows the labels and its lines and puts
// the labels' flag back at the end.
TEST_F(FormMarkersTest, LabelsNameEachMarkersBandAndPositionAndShowWhileDragging)
{
    Page page;
    LayoutEditor& e = *page.editor;
    MarkerSet m = Basic();
    m.headerCount = 1;
    m.markers[13] = 80;
    m.StoreInto(e);
    e.AdoptAreaRect(TbRect { 0, 0, 400, 600 });
    const struct {
        int index;
        const char* text;
    } labels[] = { { 1, "Header 50" }, { 13, "Header 80" }, { 2, "Detail 120" }, { 3, "Break 200" }, { 0, "Footer 300" } };
    for (const auto& l : labels)
        EXPECT_EQ(MarkerLabelText(l.index, m.markers[l.index]), l.text) << "the shipped list 803 holds the labels";

    auto draw = [&] {
        auto p = std::make_unique<VOffscreenPainter>(600, 400, 32);
        e.DrawArea(*p);
        return p;
    };
    auto empty = [](const TbRect& r) { return r.right <= r.left || r.bottom <= r.top; };
    e.SetDisplayOptions(kDisplayItem6);
    draw();
    for (const TbRect& r : e.markerLabelRects)
        EXPECT_TRUE(empty(r)) << "no labels unless asked";
    e.SetDisplayOptions(kDisplayItem6 | kDisplayMarkers);
    auto p = draw();
    for (const auto& l : labels) {
        SCOPED_TRACE(l.text);
        const TbRect r = e.markerLabelRects[l.index];
        ASSERT_FALSE(empty(r));
        EXPECT_EQ(r.left, kMarkerLabelInset);
        EXPECT_EQ(r.top, e.FormToWindowCoord(m.markers[l.index], false));
        const uint32_t c = p->GetPixel(r.left + 1, r.top + 2);
        const int hi = int(std::max((c >> 16) & 0xFF, c & 0xFF)), g = int((c >> 8) & 0xFF), lo = int(std::min((c >> 16) & 0xFF, c & 0xFF));
        EXPECT_TRUE(hi > 230 && g > 230 && lo < 225) << std::hex << c << ": the label's pale yellow";
    }
    EXPECT_TRUE(empty(e.markerLabelRects[4])) << "no second break";

    // A drag with the labels off shows them and its lines, and turns them off again.
    e.SetDisplayOptions(kDisplayItem6);
    {
        MarkerDrag drag(e, 2, 0);
        ASSERT_TRUE(drag.Dragging());
        EXPECT_TRUE(e.displayOptions & kDisplayMarkers);
        drag.Step(150);
        EXPECT_EQ(e.markerFeedback, std::vector<int16_t> { 150 });
        draw();
        EXPECT_EQ(e.markerLabelRects[2].top, e.FormToWindowCoord(150, false));
    }
    EXPECT_FALSE(e.displayOptions & kDisplayMarkers);
    EXPECT_TRUE(e.markerFeedback.empty());
    // With Shift the followers' lines show too.
    {
        MarkerDrag drag(e, 2, kModifierShift);
        drag.Step(160);
        EXPECT_EQ(e.markerFeedback, (std::vector<int16_t> { 160, 210, 310 }));
    }
}

TEST_F(FormMarkersTest, TheVerticalMarkerIsKeptWithinItsRangeAndUndoneWithTheOthers)
{
    Page page;
    LayoutEditor& e = *page.editor;
    const int16_t stored = 1500;
    std::memcpy(e.entry + kVerticalMarkerOffset, &stored, 2);
    EXPECT_EQ(MarkerSet::Of(e).vertical, kVerticalMarkerMaximum) << "a damaged entry gives a marker within 0 to 1000";
    MarkerSet m = Basic();
    m.vertical = 250;
    m.StoreInto(e);
    UndoChangeTaquet undo(e);
    MarkerSet moved = m;
    moved.vertical = 700;
    moved.StoreInto(e);
    delete undo.Apply(e, false);
    EXPECT_EQ(MarkerSet::Of(e).vertical, 250);
}

// A dragged marker's moving frame: the first patterns of the shipped 'PAT#' 258, each
// one step on from the one before, taken round; a list the program lacks has none.
TEST_F(FormMarkersTest, TheMovingFrameTakesTheFirstPatternsOfItsList)
{
    struct Case {
        int16_t list, frames, count;
    };
    const Case cases[] = { { kMarkerFramePatterns, kMarkerFrameCount, 8 }, { kMarkerFramePatterns, 3, 3 },
                           { kMarkerFramePatterns, 20, 8 }, { 32000, 8, 0 } };
    const uint8_t first[8] = { 0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87 };
    const uint8_t second[8] = { 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.list) + " " + std::to_string(c.frames));
        const AnimatedFrame frame(c.list, c.frames);
        ASSERT_EQ(frame.Count(), c.count);
        uint8_t pattern[8];
        EXPECT_EQ(frame.Pattern(0, pattern), c.count > 0);
        if (c.count == 0)
            continue;
        EXPECT_EQ(std::memcmp(pattern, first, 8), 0);
        ASSERT_TRUE(frame.Pattern(c.count + 1, pattern)) << "taken round the count";
        EXPECT_EQ(std::memcmp(pattern, second, 8), 0);
        ASSERT_TRUE(frame.Pattern(-c.count, pattern));
        EXPECT_EQ(std::memcmp(pattern, first, 8), 0);
    }
}

} // namespace

// The markers' colour is written to the settings file as three 16-bit components and
// read back from it; an unchanged colour writes nothing.
TEST_F(FormMarkersTest, TheMarkersColourIsKeptInTheSettingsFile)
{
    constexpr ResType kOption = MakeOSType('F', 'O', 'p', 't');
    testsupport::TempDir dir;
    const std::string settings = (dir.path() / "Settings.rsrc").string();
    ASSERT_EQ(SharedResourceFileUsers(), 0);
    SetSharedResourceFilePath(settings);
    EXPECT_EQ(MarkerColour(), 0xFF8C00u) << "orange when never stored";
    EXPECT_TRUE(SetMarkerColour(0x1234AB));
    EXPECT_EQ(MarkerColour(), 0x1234ABu);
    const int32_t failures = ResourceDataWriteFailures();
    EXPECT_TRUE(SetMarkerColour(0x1234AB));
    EXPECT_EQ(ResourceDataWriteFailures(), failures);
    ASSERT_EQ(SharedResourceFileUsers(), 0);
    SetSharedResourceFilePath("");

    const int16_t ref = TbResFileOpenByName(settings, kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile);
    const int16_t was = TbResFileGetCurrent();
    TbResFileSetCurrent(ref);
    Handle h = TbResourceGetFromCurrentFile(kOption, kMarkerColourSetting);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(TbResourceGetSize(h), 6);
    uint16_t rgb[3];
    std::memcpy(rgb, *h, 6);
    EXPECT_EQ(rgb[0], 0x1212);
    EXPECT_EQ(rgb[1], 0x3434);
    EXPECT_EQ(rgb[2], 0xABAB);
    TbResourceRelease(h);
    TbResFileSetCurrent(was);
    TbResFileClose(ref);
}
