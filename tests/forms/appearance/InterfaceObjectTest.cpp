// Interface objects: the kind and drawing-class table, objects built from form object
// records and from stored records, the Boolean title split over the shipped labels,
// the range of a title and the drawing context's brackets.
#include "tests/forms/appearance/AppearanceFixture.h"
#include "tests/support/RecordingPort.h"

#include "forms/runtime/FormRecords.h"
#include "toolbox/Memory.h"

#include <memory>

using namespace appearance;
using namespace formtest;

namespace {

// Adds nothing to the fixture but the suite name; each test builds its own objects and records, so
// the tests can run in any order.
class InterfaceObject : public AppearanceFixture { };

TEST_F(InterfaceObject, EveryKindGivesItsDrawingClassWhenDefaultsAreAsked)
{
    struct Case {
        int kind;
        int16_t drawingClass;
    };
    const Case cases[] = { { 0, 8 }, { 1, 8 }, { 2, 4 }, { 3, 5 }, { 4, 6 }, { 5, 8 }, { 7, 8 }, { 12, 11 }, { 13, 12 },
        { 14, 13 }, { 15, 8 }, { 16, 18 }, { 17, 8 }, { 18, 15 }, { 19, 15 }, { 20, 15 }, { 21, 8 }, { 22, 16 },
        { 23, 8 }, { 24, 14 }, { 25, 19 }, { 26, 19 }, { 27, 8 }, { 28, 4 }, { 29, 17 }, { 30, 8 }, { 200, 8 },
        { 255, 8 } };
    for (const Case& c : cases) {
        VIObj o;
        // No row of the table expects class 3, so a SetKind that wrote the class without being
        // asked fails the first check, and one that forgot to write it when asked fails the last.
        o.Record().drawingClass = 3;
        o.SetKind(uint8_t(c.kind), false);
        EXPECT_EQ(o.Record().drawingClass, 3) << "without defaults the class stays, kind " << c.kind;
        o.SetKind(uint8_t(c.kind), true);
        EXPECT_EQ(o.Kind(), uint8_t(c.kind));
        EXPECT_EQ(o.Record().drawingClass, c.drawingClass) << "kind " << c.kind;
    }
    VIObj fresh;
    EXPECT_EQ(fresh.Kind(), kKindNone) << "a reset record has no kind";
    EXPECT_EQ(fresh.Record().drawingClass, 0);
}

// Builds the smallest active control record, zeroed except for the fields set here. The title goes
// in as a Pascal string, so "OK" becomes the bytes 2, 'O', 'K'; the length must fit one byte and
// the text must fit the record, since nothing here checks either. The caller owns the handle and
// disposes of it.
Handle ActiveRecord(uint8_t subtype, const std::string& title = {})
{
    using namespace formrec;
    Handle h = TbHandleNewZeroed(kControlRecordMinimum);
    SetByte(h, kKindOffset, kKindActive);
    // The byte at offset 60 comes back as Kind() of an object built from this record.
    SetByte(h, 60, subtype);
    (*h)[kActiveControl.text] = char(title.size());
    std::memcpy(*h + kActiveControl.text + 1, title.data(), title.size());
    // Codes -1 and -2 are the standard foreground and background, not RGB values; the cast stores
    // them as 0xFFFFFFFF and 0xFFFFFFFE.
    SetLong(h, kActiveControl.fore, uint32_t(-1));
    SetLong(h, kActiveControl.back, uint32_t(-2));
    return h;
}

TEST_F(InterfaceObject, AFormObjectGivesItsClassTitleAndValueByKind)
{
    struct Case {
        uint8_t subtype;
        int32_t value;
        bool threeState;
        const char* title;
        const char* valueText;
        int16_t drawingClass;
        int32_t shownValue;
        const char* shownTitle;
    };
    // The check box rows show two readings of the value. With three states it is held to 0..2, so
    // -5 gives 0 and 7 gives 2; with two states anything but zero is on, so 7 gives 1, as -3 does
    // for the radio button.
    const Case cases[] = {
        { 21, 0, false, "x", "Second", 14, 0, "Second" }, // pop-up: the current value's text
        { 21, 0, false, "!", "Second", 14, 0, "!" },      // "!" keeps the record's title
        { 25, 0, false, "!", "Paris", 19, 0, "Paris" },   // a combo box always shows its value
        { 26, 0, false, "!", "Rome", 19, 0, "!" },
        { 24, 0, false, "t", nullptr, 14, 0, "" },        // no list: an empty title
        { 4, -5, true, "c", nullptr, 6, 0, "c" },
        { 4, 7, true, "c", nullptr, 6, 2, "c" },
        { 4, 7, false, "c", nullptr, 6, 1, "c" },
        { 3, -3, false, "r", nullptr, 5, 1, "r" },
        { 2, 0, false, "OK", nullptr, 4, 0, "OK" },
        { 28, 0, false, "OK", nullptr, 4, 0, "OK" },
        { 18, 5, false, "b", nullptr, 15, 0, "b" }, // a pushing bevel has no value
        { 19, 5, false, "b", nullptr, 15, 5, "b" },
        { 22, 0, false, "3;2", nullptr, 16, 0, "3;2" },
        { 29, 0, false, "", nullptr, 17, 0, "" },
        { 27, 0, false, "", nullptr, 8, 0, "" },
    };
    for (const Case& c : cases) {
        Handle h = ActiveRecord(c.subtype, c.title);
        VIObjSource s;
        s.record = h;
        // TbRect lists top, left, bottom, right, so the width is 120 - 20 = 100 and the height 30
        // - 10 = 20.
        s.windowRect = TbRect { 10, 20, 30, 120 };
        s.value = c.value;
        s.threeState = c.threeState;
        // The source only points at this text, so it needs a name that lives past the constructor
        // call. A row without text passes null, not an empty string, which is how the kind 24 row
        // ends up with an empty title instead of "t".
        PStr text(c.valueText ? c.valueText : "");
        s.valueText = c.valueText ? static_cast<const uint8_t*>(text) : nullptr;
        VIObj o(s);
        EXPECT_EQ(o.Kind(), c.subtype);
        EXPECT_EQ(o.Record().drawingClass, c.drawingClass) << "subtype " << int(c.subtype);
        EXPECT_EQ(o.Record().value, c.shownValue) << "subtype " << int(c.subtype) << " value " << c.value;
        EXPECT_EQ(P(o.Record().title), c.shownTitle) << "subtype " << int(c.subtype);
        EXPECT_EQ(o.width, 100);
        EXPECT_EQ(o.height, 20);
        EXPECT_EQ(o.right, 120);
        // The handle goes before the object does, so the object's destructor must not touch the
        // record it was built from.
        TbHandleDispose(h);
    }
}

TEST_F(InterfaceObject, EnablingFocusAndPressOfAFormObject)
{
    Handle h = ActiveRecord(2, "Go");
    VIObjSource s;
    s.record = h;
    s.enabled = true;
    s.focused = true;
    s.pressed = true;
    VIObj on(s);
    EXPECT_EQ(on.Record().flags & (kVIEnabled | kVIFocused | kVIActive), kVIEnabled | kVIFocused | kVIActive);
    EXPECT_EQ(on.hilite, kHiliteActivated);
    // Focus and press stay set in the source, so whatever changes in the second object comes from
    // the enabled flag alone.
    s.enabled = false;
    VIObj off(s);
    EXPECT_EQ(off.Record().flags & (kVIEnabled | kVIActive), 0);
    EXPECT_EQ(off.hilite, kHiliteNormal) << "a disabled object is never shown activated";
    TbHandleDispose(h);
    // Kind 1 (display only) is never enabled.
    Handle d = ActiveRecord(1);
    // The source still says pressed from above; the missing kVIActive is therefore due to the
    // kind.
    s.record = d;
    s.enabled = true;
    VIObj display(s);
    EXPECT_EQ(display.Record().flags & (kVIEnabled | kVIActive), 0);
    EXPECT_EQ(display.Record().drawingClass, 8);
    TbHandleDispose(d);
}

TEST_F(InterfaceObject, ACopyOfATabControlNeverFreesTheOriginalsBlock)
{
    Handle h = ActiveRecord(16, "Tabs");
    VIObjSource s;
    s.record = h;
    s.value = 2;
    VIObj tabs(s);
    ASSERT_EQ(tabs.Record().drawingClass, kClassTabControl);
    // parameters is an untyped pointer. Reading it as a VI_TabInfo is right only for a tab
    // control, hence the class is asserted first.
    auto* info = static_cast<VI_TabInfo*>(tabs.Record().parameters);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(tabs.ownsInfo);
    {
        // The inner scope ends the copy's life before the block is used again, so a copy that
        // freed it would be caught below.
        VIObj copy(tabs);
        EXPECT_FALSE(copy.ownsInfo);
        EXPECT_EQ(copy.Record().parameters, info);
        EXPECT_EQ(P(copy.Record().title), "Tabs") << "the copy's title is its own buffer";
        // title is a pointer into the object's own buffer. A plain member-by-member copy would
        // leave it pointing into the original, where a later title change or the original's end
        // would reach the copy.
        EXPECT_EQ(copy.Record().title, copy.titleBuffer);
    }
    // The block is still alive (the sanitizer would see a use after free).
    info->titles.push_back("One");
    EXPECT_EQ(info->selected, 2);
    TbHandleDispose(h);
}

TEST_F(InterfaceObject, AStoredRecordIsActivatedOnlyWhenPressedAndEnabled)
{
    struct Case {
        uint8_t flags, moreFlags;
        int32_t hilite;
    };
    // Pressed and enabled are each tried without the other, and neither alone changes the hilite
    // from 0.
    for (const Case& c : { Case { kVIEnabled, kVIStoredPressed, 3 }, Case { 0, kVIStoredPressed, 0 },
             Case { kVIEnabled, 0, 0 } }) {
        VIStruct r;
        r.Reset();
        r.rect = TbRect { 5, 6, 25, 86 };
        r.flags = c.flags;
        r.moreFlags = c.moreFlags;
        VIObj o(r);
        EXPECT_EQ(o.hilite, c.hilite);
        EXPECT_EQ(o.left, 6);
        EXPECT_EQ(o.bottom, 25);
        EXPECT_EQ(o.width, 80);
    }
}

TEST_F(InterfaceObject, ABooleanTitleSplitsAtItsFirstSemicolon)
{
    struct Case {
        std::string title;
        bool splits;
        std::string first, second;
    };
    // A title keeps 63 characters. Here that is 60 of 'a', the semicolon and 63 - 61 = 2 of 'b',
    // which is why the table expects a second label of two characters.
    const std::string seventy = std::string(60, 'a') + ";" + std::string(9, 'b');
    const std::string late = std::string(65, 'a') + ";b"; // the ";" lies past the 63 kept
    const Case cases[] = {
        { "Oui;Non", true, "Oui", "Non" },
        { "Yes;No;Maybe", true, "Yes", "No;Maybe" },
        { ";", true, "", "" },
        { "", true, "True", "False" }, // the shipped labels
        { "Alone", false, "", "" },
        { seventy, true, std::string(60, 'a'), std::string(2, 'b') },
        { late, false, "", "" },
    };
    for (const Case& c : cases) {
        VIObj o;
        o.Record().drawingClass = kClassBoolean;
        o.SetTitle(PStr(c.title));
        // 256 bytes hold the length byte and the 255 characters of the longest Pascal string.
        uint8_t a[256], b[256];
        EXPECT_EQ(o.SplitTitle(a, b), c.splits) << c.title;
        // The two buffers are looked at only after a split that succeeded; on false their contents
        // mean nothing.
        if (c.splits) {
            EXPECT_EQ(P(a), c.first) << c.title;
            EXPECT_EQ(P(b), c.second) << c.title;
        }
    }
    VIObj none;
    uint8_t a[256], b[256];
    ASSERT_TRUE(none.SplitTitle(a, b)) << "no title at all takes the shipped labels too";
    EXPECT_EQ(P(a), "True");
}

TEST_F(InterfaceObject, TheRangeOfATitleUsesTheParameterSeparator)
{
    struct Case {
        const char* title;
        double minimum, maximum;
    };
    for (const Case& c : { Case { "3;2", 3, 2 }, Case { "-10;250.5", -10, 250.5 }, Case { "abc", 0, 0 },
             Case { "abc;7", 0, 7 }, Case { ";", 0, 0 }, Case { "12", 12, 0 } }) {
        VIObj o;
        o.SetTitle(PStr(c.title));
        // Both start at -1, which no row expects, so a 0 in the result was really written. Each
        // half is read by itself: "abc;7" gives 0 and 7, and "12" gives 12 and 0. The order is not
        // corrected, so "3;2" stays 3 and 2.
        double lo = -1, hi = -1;
        o.GetRangeFromTitle(&lo, &hi);
        EXPECT_EQ(lo, c.minimum) << c.title;
        EXPECT_EQ(hi, c.maximum) << c.title;
    }
}

TEST_F(InterfaceObject, OnlyTheOutermostNativeBracketMovesTheViewportOrigin)
{
    RecordingPort rec(100, 80);
    rec.MakeCurrent();
    // With the port origin at 10,20 the port point 10,20 is the device's 0,0, so the native origin
    // has to become -10,-20.
    TbPortSetOrigin(10, 20);
    gdi::HDC dc = TbPortGetDC();
    ASSERT_NE(dc, nullptr);
    // An origin unlike both 0,0 and -10,-20, so that putting back the old one cannot be confused
    // with clearing it.
    gdi::SetViewportOrgEx(dc, 3, 4, nullptr);
    VIObj o;
    o.BeginDrawing(nullptr);
    auto origin = [&] {
        gdi::POINT p { 0, 0 };
        gdi::GetViewportOrgEx(dc, &p);
        return std::pair<int32_t, int32_t>(p.x, p.y);
    };
    o.Context().BeginNativeDrawing();
    EXPECT_EQ(origin(), std::make_pair(-10, -20)) << "port coordinates become device coordinates";
    gdi::SetViewportOrgEx(dc, 50, 50, nullptr); // what the inner drawing does to it
    o.Context().BeginNativeDrawing();
    EXPECT_EQ(origin(), std::make_pair(50, 50)) << "the inner bracket leaves the origin alone";
    o.Context().EndNativeDrawing();
    EXPECT_EQ(origin(), std::make_pair(50, 50)) << "and so does its end";
    o.Context().EndNativeDrawing();
    EXPECT_EQ(origin(), std::make_pair(3, 4)) << "the outermost end puts back the origin it found";
    // The nesting count has to stop at 0: at -1 the next Begin would no longer count as the
    // outermost one and would leave the origin unset.
    o.Context().EndNativeDrawing();
    EXPECT_EQ(origin(), std::make_pair(3, 4)) << "an end too many changes nothing";
    EXPECT_EQ(o.Context().NativeNesting(), 0);
    o.EndDrawing(true);
}

TEST_F(InterfaceObject, ARecordMessageDrawsOrAnswersAndIsCopiedBack)
{
    RecordingPort rec(100, 80);
    rec.MakeCurrent();
    VIStruct r;
    r.Reset();
    r.rect = TbRect { 10, 10, 30, 60 };
    r.drawingClass = kClassCheckBox;
    HandleRecordMessage(&r, 6);
    EXPECT_EQ(r.partCode, 1) << "a check box is a button";
    // The same record is asked again with 1 still in partCode, so the 0 below shows that the
    // answer is written even when it is zero.
    r.drawingClass = kClassRuler;
    HandleRecordMessage(&r, 6);
    EXPECT_EQ(r.partCode, 0);
    // Emptying the log first makes the first call below belong to message 3 and not to the two
    // queries before it.
    rec.Clear();
    HandleRecordMessage(&r, 3);
    ASSERT_EQ(rec.Count("rect"), 1u);
    EXPECT_TRUE(TbRectEqual(rec.Calls()[0].rect, r.rect));
    rec.Clear();
    HandleRecordMessage(&r, 42);
    EXPECT_TRUE(rec.Calls().empty()) << "an unknown message does nothing";
}

} // namespace
