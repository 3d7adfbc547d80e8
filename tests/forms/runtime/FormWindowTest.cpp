// The form window and its iterator, the context's scrolling, drawing and searches, the
// form scroller and object references, in real windows of the toolbox layer; the
// drawing is checked in the pixels of the port and of the saved screen.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/runtime/FormObjectCommands.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/services/FormRuntimeServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "framework/core/VEngine.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Memory.h"
#include "forms/runtime/VFormScroller.h"
#include "forms/runtime/VFormWindow.h"
#include "app/ProcessWindows.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "host/Display.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include "tests/framework/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace formtest;
using namespace formrec;

namespace {

// A test class that fills its rectangle: red for objects named "last...", else blue.
class FilledObject : public VFormObject {
public:
    using VFormObject::VFormObject;
    // Ignores the painter it is handed and fills through the toolbox's current colour and port, so
    // the result can be read back as plain pixels: red comes out as FF0000, blue as 0000FF.
    void DrawWithPainter(VPainter*, int32_t) override
    {
        // Holds a Pascal string: the length byte and up to 31 characters.
        uint8_t name[32];
        Name(Record(), kNameOffset, name);
        // The length is tested first, so that a name shorter than four characters is never
        // compared against bytes that were not filled in.
        const bool last = name[0] >= 4 && std::memcmp(name + 1, "last", 4) == 0;
        TbForeColorSet(last ? RGBColor { 0xFFFF, 0, 0 } : RGBColor { 0, 0, 0xFFFF });
        TbRectPaint(GetBounds());
        // Black goes back into the port, since the fore colour outlives this call and would tint
        // whatever is drawn after the object.
        TbForeColorSet(RGBColor { 0, 0, 0 });
    }
};

// An active object that is disabled when its name starts with "x".
class SwitchedObject : public VFormObject {
public:
    using VFormObject::VFormObject;
    // Only a lower-case "x" switches the object off; any other name, the empty one included,
    // leaves the answer to the base class. The search and shortcut tests use this to place
    // disabled objects among enabled ones.
    bool IsEnabled(int32_t row) const override
    {
        uint8_t name[32];
        Name(Record(), kNameOffset, name);
        return !(name[0] > 0 && name[1] == 'x') && VFormObject::IsEnabled(row);
    }
};

// Takes the sides in the order of TbRect, vertical first: R(0, 0, 250, 300) is 250 high and 300
// wide. Points follow the same order, while the mouse script and the pixel readers take x first.
TbRect R(int16_t top, int16_t left, int16_t bottom, int16_t right) { return TbRect { top, left, bottom, right }; }

// Gives each test a fresh window world and runtime classes whose drawing and enabled state it can
// predict. Objects of kind 2 become FilledObject and those of kind 9 SwitchedObject, so a test
// picks the behaviour by the kind it writes in its form.
class FormWindowTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        world_.Make();
        // Updates left by earlier windows would make Pending answer true before the test has
        // invalidated anything.
        EmptyUpdateList();
        // The classes are registered before a test loads a form, so that its objects come out as
        // these two types.
        RegisterFormObjectClass(2, -1, [](VFormContext* c, Handle r, int32_t p) { return new FilledObject(c, r, p); });
        RegisterFormObjectClass(9, -1, [](VFormContext* c, Handle r, int32_t p) { return new SwitchedObject(c, r, p); });
    }
    // Undoes SetUp from the end backwards: the windows' world goes before the form fixture it was
    // built on.
    void TearDown() override
    {
        EmptyUpdateList();
        world_.End();
        FormFixture::TearDown();
    }

    // A shown window whose content is w x h at (x, y) on the screen.
    static VFormWindow* NewWindow(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        // The window comes back as a bare pointer. Show hands it straight to a context, and the
        // test of the inactive window keeps its own in a unique_ptr.
        auto* window = new VFormWindow(nullptr, 5, false, false, false);
        window->SetPosition(x, y, 0);
        window->SetSize(w, h, 0);
        window->SetShown(true);
        return window;
    }

    // A context showing form `id` in a new window, its content w x h at the window's
    // top left.
    std::unique_ptr<VFormContext> Show(int16_t id, int16_t w, int16_t h, int32_t windowW, int32_t windowH)
    {
        // The window stands at x 60, y 80 on the screen. Tests that press the mouse or read the
        // saved screen add these two numbers to their local coordinates, so moving the window here
        // means changing them there too. A window larger than the content leaves room for scroll
        // bars: 216 is a content of 200 and a bar of 16.
        auto context = std::make_unique<VFormContext>(nullptr, false, NewWindow(60, 80, windowW, windowH));
        // A fatal ASSERT cannot be used here, because the function returns a value.
        EXPECT_TRUE(context->LoadForm(RefTo(id), false));
        context->SetCurrentPage(1);
        context->SetWindowContentOrigin(0, 0);
        context->SetWindowContentWidth(w);
        context->SetWindowContentHeight(h);
        // The extent comes from the rectangles of the form's objects. The furthest scroll is the
        // extent less the content size, so a 300 wide form in a content of 100 scrolls to 200 at
        // most.
        context->UpdateExtent(true);
        return context;
    }

    // Looks for the window in the toolbox's update list, which tells whether something was
    // invalidated since the last EmptyUpdateList. It does not tell which part.
    static bool Pending(VFormContext& c) { return FindUpdateNode(c.GetToolboxWindow()) != nullptr; }

    // Reads the window's own port and not the screen, so x and y are local to the window. With the
    // content origin at 0, 0 they are also form coordinates until the form is scrolled.
    uint32_t PortPixel(VFormContext& c, int x, int y)
    {
        cairo_surface_t* s = c.GetToolboxWindow()->port.surface;
        // Cairo may still hold drawing back; it must be flushed before the surface's memory is
        // read.
        cairo_surface_flush(s);
        // The mask drops the alpha byte, leaving RRGGBB to compare with.
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    }

    // Made in SetUp and ended in TearDown; the windows of a test live between the two.
    ViewWorld world_;
};

// Twenty rows of objects 30 high, 40 apart: the last one ends at 800.
std::vector<ObjectDesc> Column()
{
    // Row i covers 10 + 40 * i to 40 + 40 * i, with a gap of 10 before the next. Row 19 is named
    // "last19" and covers 770 to 800, and FilledObject paints it red. In a content 150 high the
    // form therefore scrolls to 800 - 150 = 650, the number the scroller tests rely on.
    std::vector<ObjectDesc> objects;
    for (int i = 0; i < 20; ++i)
        objects.push_back({ .kind = 2, .name = (i == 19 ? "last" : "o") + std::to_string(i),
                            .rect = R(int16_t(10 + 40 * i), 10, int16_t(40 + 40 * i), 100) });
    return objects;
}

} // namespace

// A walk starts with the background, page 0, and then takes every page of the form, whichever one
// is shown. Pages 1 and 2 are empty here, so after "b" the iterator must go straight on to "c" and
// give its page as 3.
TEST_F(FormWindowTest, TheIteratorPassesOverEmptyPagesAndStartsAtTheEndOfAnEmptyForm)
{
    AddForm(1, [] { return MakeForm({ { { 2, "a" }, { 2, "b" } }, {}, {}, { { 2, "c" }, { 2, "d" } } }, 0); });
    VFormContext context(nullptr, false);
    ASSERT_TRUE(context.LoadForm(RefTo(1), false));
    // Page 1 has no objects and page 3 has two, so the background is joined once to nothing and
    // once to a real chain. Following that link blindly would give "c" and "d" the wrong page or
    // visit them twice.
    for (int32_t page : { 1, 3 }) {
        // The background chain is linked behind the page shown; the walk is the same.
        context.SetCurrentPage(page);
        std::vector<std::pair<std::string, int32_t>> seen;
        for (VFormObjectIterator it(&context); it.Current(); it.Next()) {
            seen.push_back({ NameOf(it.Current()), it.Page() });
            // The iterator gives both the record and its runtime object; they must belong together
            // at every step.
            EXPECT_EQ(RuntimeObjectOf(it.Current()), it.CurrentObject());
        }
        const std::vector<std::pair<std::string, int32_t>> want = { { "a", 0 }, { "b", 0 }, { "c", 3 }, { "d", 3 } };
        EXPECT_EQ(want, seen) << "page " << page;
    }

    // This form is never loaded into a context: the iterator walks the handle itself, and the test
    // has to free it.
    Handle empty = MakeForm({ {}, {}, {} }, 0);
    VFormObjectIterator it(empty);
    EXPECT_EQ(nullptr, it.Current());
    FreeForm(empty, [](Handle) {});
    // The cast picks the constructor that takes a form handle. A bare nullptr would fit the one
    // taking a context just as well and would not compile.
    VFormObjectIterator none(static_cast<Handle>(nullptr));
    EXPECT_EQ(nullptr, none.Current());
}

// A target outside the range is brought to its nearest end, and the window is invalidated only if
// the position really changes.
TEST_F(FormWindowTest, ScrollingIsClampedToTheExtentAndTheSamePositionInvalidatesNothing)
{
    AddForm(1, [] { return MakeForm({ {}, { { .kind = 2, .name = "wide", .rect = R(0, 0, 250, 300) } } }, 0); });
    // The object is 300 wide and 250 high in a content of 100 by 100, which gives the limits 200
    // and 150 checked next.
    auto context = Show(1, 100, 100, 200, 200);
    ASSERT_EQ(200, context->MaxHorizontalScroll());
    ASSERT_EQ(150, context->MaxVerticalScroll());
    struct Case {
        int32_t from, to, want;
        bool invalidates;
    };
    // From 50, a target of -5 becomes 0, which is a move. From 200, a target of 200 is none, even
    // though it is the limit.
    const Case cases[] = { { 50, -5, 0, true }, { 0, 999, 200, true }, { 120, 120, 120, false }, { 200, 200, 200, false } };
    for (const Case& c : cases) {
        context->ScrollHorizontallyTo(c.from, false, false);
        // Going to the starting position may itself invalidate the window, so the list is emptied
        // between the two scrolls and Pending speaks for the second alone.
        EmptyUpdateList();
        context->ScrollHorizontallyTo(c.to, false, false);
        EXPECT_EQ(c.want, context->HorizontalScroll()) << c.to;
        EXPECT_EQ(c.invalidates, Pending(*context)) << c.to;
    }
    context->ScrollVerticallyTo(-1, false, false);
    EXPECT_EQ(0, context->VerticalScroll());
    // 40000 does not fit in a signed 16-bit number: cut down first, it would be -25536 and end at
    // 0. The expected 150 shows that the limit is applied to the full value.
    context->ScrollVerticallyTo(40000, false, false);
    EXPECT_EQ(150, context->VerticalScroll());
    // The objects follow the scroll.
    EXPECT_EQ(-150, context->Objects()[0]->GetRectInWindow().top);
}

// Adding the content origin to a form coordinate can leave the range of a 16-bit rectangle, where
// wrapping round would turn a far right edge into a far left one.
TEST_F(FormWindowTest, FarOutRectanglesClampToSixteenBits)
{
    VFormContext context(nullptr, false);
    context.SetWindowContentOrigin(30000, -30000);
    // The origin is horizontal 30000, vertical -30000. The top becomes -60000 and is held at
    // -32768, left 60000 and right 62000 are both held at 32767, and the bottom comes to exactly
    // 0.
    const TbRect r = context.FormToWindowRect(R(-30000, 30000, 30000, 32000));
    EXPECT_EQ(-32768, r.top);
    EXPECT_EQ(32767, r.left);
    EXPECT_EQ(0, r.bottom);
    EXPECT_EQ(32767, r.right);
}

// The rectangles are in form coordinates and each call starts from the scroll the one before left
// behind, so the order of the calls matters. The result tells whether the form was moved.
TEST_F(FormWindowTest, ScrollIntoViewKeepsAMarginOfTen)
{
    AddForm(1, [] { return MakeForm({ {}, { { .kind = 2, .name = "big", .rect = R(0, 0, 400, 400) } } }, 0); });
    auto context = Show(1, 100, 100, 200, 200);
    // Below the content: the bottom comes 10 above the content's bottom.
    EXPECT_TRUE(context->ScrollIntoView(R(150, 10, 170, 20), false));
    // The bottom 170 plus the margin 10, less the content height 100, gives 80. Horizontally 10 to
    // 20 was already visible, so that direction stays at 0.
    EXPECT_EQ(80, context->VerticalScroll());
    EXPECT_EQ(0, context->HorizontalScroll());
    // Above it: the top comes 10 below the content's top.
    EXPECT_TRUE(context->ScrollIntoView(R(20, 10, 30, 20), false));
    // The top 20 less the margin 10. It lay above the view, which then began at 80.
    EXPECT_EQ(10, context->VerticalScroll());
    // Right of it.
    EXPECT_TRUE(context->ScrollIntoView(R(20, 150, 30, 160), false));
    // The right edge 160 plus 10, less the content width 100.
    EXPECT_EQ(70, context->HorizontalScroll());
    // Already in view, and wider than the content with its left edge visible: nothing.
    EmptyUpdateList();
    // With the scroll at 70 across and 10 down, the first rectangle lies at 10 to 30 across,
    // inside the content. The second lies at 30 to 230: it can never fit, and moving it would gain
    // nothing while its left edge shows.
    EXPECT_FALSE(context->ScrollIntoView(R(20, 80, 30, 100), false));
    EXPECT_FALSE(context->ScrollIntoView(R(20, 100, 30, 300), false));
    EXPECT_EQ(70, context->HorizontalScroll());
    EXPECT_FALSE(Pending(*context));
}

// The order goes by the upper edge and, where two are level, by the left one: "c" and "d" both
// start at 50 and "c" is further left. For "d" the smaller of top and bottom counts, since its
// rectangle is upside down; its raw top of 60 would not make it level with "c".
TEST_F(FormWindowTest, SortingPutsThePageInReadingOrder)
{
    AddForm(1, [] {
        return MakeForm({ { { .kind = 2, .name = "bg", .rect = R(0, 0, 5, 5) } },
                          { { .kind = 2, .name = "c", .rect = R(50, 10, 60, 20) },
                            { .kind = 2, .name = "b", .rect = R(11, 40, 20, 50) },
                            { .kind = 2, .name = "d", .rect = R(60, 70, 50, 60) }, // upside down: top 50
                            { .kind = 2, .name = "a", .rect = R(10, 10, 20, 20) },
                            { .kind = 2, .name = "e", .rect = R(90, 0, 95, 5) } } },
                        0);
    });
    VFormContext context(nullptr, false);
    ASSERT_TRUE(context.LoadForm(RefTo(1), false));
    context.SetCurrentPage(1);
    // Sorting relinks the records of the shown page. The page's first and last links and the join
    // from the background chain must all follow, which the checks below read one by one; the
    // background keeps its place in front.
    context.SortPageObjects();
    EXPECT_EQ(1, context.CurrentPage());
    EXPECT_EQ("a|b|c|d|e", ChainNames(PageFirst(context.Form(), 1)));
    EXPECT_EQ("e", NameOf(PageLast(context.Form(), 1)));
    EXPECT_EQ("bg|a|b|c|d|e", ChainNames(context.CurrentPageChain()));
}

// The searches run over the background and page 1 as one chain: under, over, xoff, ok, box. "xoff"
// is disabled by its name, and "box" is of the kind that takes no entry.
TEST_F(FormWindowTest, SearchesOverThePageChain)
{
    auto active = [](std::string name, TbRect rect, uint8_t subtype = 0) {
        return ObjectDesc { .kind = 9, .name = std::move(name), .subtype = subtype, .rect = rect };
    };
    AddForm(1, [&] {
        Handle f = MakeForm({ { active("under", R(0, 0, 50, 50)) },
                              { active("over", R(10, 10, 30, 30)), active("xoff", R(20, 20, 40, 40)),
                                active("ok", R(60, 0, 70, 10), 28), { .kind = 2, .name = "box", .rect = R(80, 0, 90, 10) } } },
                            0);
        return f;
    });
    VFormContext context(nullptr, false);
    ASSERT_TRUE(context.LoadForm(RefTo(1), false));
    context.SetCurrentPage(1);
    auto name = [](VFormObject* o) { return o ? NameOf(o->Record()) : std::string("-"); };
    // Three objects cover this point and the last in the chain wins, as it is drawn on top. With
    // true as the second argument the disabled "xoff" is passed over and "over" is found beneath
    // it.
    EXPECT_EQ("xoff", name(context.ObjectAtPoint(TbPoint { 25, 25 }, false)));
    EXPECT_EQ("over", name(context.ObjectAtPoint(TbPoint { 25, 25 }, true)));
    EXPECT_EQ("under", name(context.ObjectAtPoint(TbPoint { 45, 5 }, true)));
    EXPECT_EQ("-", name(context.ObjectAtPoint(TbPoint { 100, 100 }, false)));

    // Next and previous, with and without wrapping.
    Handle first = context.CurrentPageChain();
    // No starting record means the beginning of the chain, which is the background's first object
    // and not the page's.
    EXPECT_EQ("under", NameOf(context.NextRecord(nullptr, false)));
    EXPECT_EQ(nullptr, context.NextRecord(PageLast(context.Form(), 1), false));
    // Wrapping leads from the last object of the page back to the background, as both are one ring
    // here.
    EXPECT_EQ(first, context.NextRecord(PageLast(context.Form(), 1), true));
    EXPECT_EQ("box", NameOf(context.PreviousRecord(first, true)));
    EXPECT_EQ(nullptr, context.PreviousRecord(first, false));
    // Entry passes over the disabled object and the static one, and stops where it began.
    Handle over = Next(first);
    // "xoff" comes next but is disabled, so the search goes on to "ok".
    EXPECT_EQ("ok", NameOf(context.NextEntryRecord(over, false)));
    // The search starts from "ok": "box" does not take entry, the end of the chain is passed, and
    // "under" is the first that does.
    EXPECT_EQ("under", NameOf(context.NextEntryRecord(Next(Next(over)), true)));
    EXPECT_EQ("over", NameOf(context.PreviousEntryRecord(Next(Next(over)), false)));
    // A null record is a valid question here, and the answer is no.
    EXPECT_FALSE(context.RecordAcceptsEntry(nullptr, 2));
}

// A shortcut is a key character with modifiers, and a function key also has its key code. These
// are compared with the event, letter case aside, and a disabled object is left out even when it
// matches.
TEST_F(FormWindowTest, ShortcutsCompareMaskedModifiersAndPassOverDisabledObjects)
{
    // Returns a function that writes the key and the modifiers into an object's record, so that
    // the list below can be applied while the form is being built.
    auto keyed = [](std::string name, uint8_t key, uint16_t modifiers, uint8_t subtype = 0) {
        return [=](Handle h) {
            SetByte(h, kActiveShortcutCharOffset, key);
            SetWord(h, kActiveShortcutModifiersOffset, int16_t(modifiers));
            (void)name;
            (void)subtype;
        };
    };
    std::vector<std::function<void(Handle)>> setters = {
        keyed("save", 's', 0x0100), keyed("xsave", 's', 0x0100), keyed("ctl", 'k', 0x1000 | 0x0100), keyed("f5", 16, 0),
    };
    AddForm(1, [setters] {
        Handle f = MakeForm({ {},
                              { { .kind = 9, .name = "save" }, { .kind = 9, .name = "xsave" }, { .kind = 9, .name = "ctl" },
                                { .kind = 9, .name = "f5" }, { .kind = 9, .name = "default", .subtype = 28 } } },
                            0);
        Handle h = PageFirst(f, 1);
        // Setters and objects are paired by position alone, so both lists must keep the same
        // order. There are four setters for five objects: "default" gets no shortcut and is found
        // by its subtype 28.
        for (const auto& set : setters) {
            set(h);
            h = Next(h);
        }
        // The fourth record, "f5", also gets a key code. Its character 16 is not enough to tell
        // one function key from another.
        SetWord(PageFirst(f, 1) != nullptr ? Next(Next(Next(PageFirst(f, 1)))) : nullptr, kActiveShortcutKeyCodeOffset, 0x60);
        return f;
    });
    VFormContext context(nullptr, false);
    ASSERT_TRUE(context.LoadForm(RefTo(1), false));
    context.SetCurrentPage(1);
    // Fills in only the fields the search depends on and gives "-" when no object is found.
    auto find = [&](uint16_t what, uint32_t message, uint16_t modifiers, bool wantDefault = false) {
        TbEventRecord e {};
        e.what = what;
        e.message = message;
        e.modifiers = modifiers;
        VFormObject* o = context.FindShortcutObject(e, wantDefault);
        return o ? NameOf(o->Record()) : std::string("-");
    };
    struct Case {
        uint16_t what;
        uint32_t message;
        uint16_t modifiers;
        bool wantDefault;
        std::string want;
    };
    // The message holds the character in its low byte and the key code in the next: 0x6010 is
    // character 16 with code 0x60 and finds "f5", while 0x6110 differs only in the code and finds
    // nothing. For 's' the event's 0x0180 is masked to 0x0100, which equals the record's
    // modifiers.
    const Case cases[] = {
        { 3, 'S', 0x0100, false, "save" },        // upper case matches; the disabled later match is passed over
        { 5, 's', 0x0100 | 0x0080, false, "save" }, // auto-key; bits outside the event mask do not count
        { 3, 's', 0x0200, false, "-" },            // shift is compared
        { 3, 'k', 0x1100, false, "-" },            // the object's control bit is compared, the event's is not
        { 3, 'k', 0x0100, false, "-" },
        { 3, 0x6010, 0, false, "f5" },             // a function key by its key code
        { 3, 0x6110, 0, false, "-" },
        { 3, 0, 0, true, "default" },
        { 1, 's', 0x0100, false, "-" },            // not a key event
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, find(c.what, c.message, c.modifiers, c.wantDefault)) << std::hex << c.message << " " << c.modifiers;
}

// The context's scroll and the bar's value are two copies of one number, so the test compares both
// with the expected position after moves near the ends.
TEST_F(FormWindowTest, TheScrollerStopsAtTheEndsAndReportsKeysUnhandled)
{
    AddForm(1, [] { return MakeForm({ {}, Column() }, 0); });
    auto context = Show(1, 200, 150, 240, 190);
    // The scroller is counted by references. The context takes one when it is set, and Release
    // gives up the one from new, so the count of 1 below is the context's and the pointer stays
    // good for as long as the context keeps this scroller.
    auto* scroller = new VFormScroller(context.get(), true, true, 0);
    context->SetScroller(scroller);
    scroller->Release();
    ASSERT_EQ(1, scroller->GetRefCount());
    TbControl* v = scroller->VerticalBar();
    ASSERT_NE(nullptr, v);
    // The column ends at 800 and the content is 150 high, so 650 is left to scroll.
    ASSERT_EQ(650, v->maximum);
    EXPECT_EQ(150, v->viewSize);

    // Arrows at the ends do nothing.
    VFormScroller::BarAction(v, kTbPartUpArrow);
    EXPECT_EQ(0, context->VerticalScroll());
    context->ScrollVerticallyTo(650, true, false);
    EXPECT_EQ(650, v->value);
    VFormScroller::BarAction(v, kTbPartDownArrow);
    EXPECT_EQ(650, context->VerticalScroll());
    // A page near the end moves only to the end; an arrow moves by the step.
    context->ScrollVerticallyTo(645, true, false);
    // A full page from 645 would reach 795; it is cut at 650.
    VFormScroller::BarAction(v, kTbPartPageDown);
    EXPECT_EQ(650, context->VerticalScroll());
    EXPECT_EQ(650, v->value);
    VFormScroller::BarAction(v, kTbPartUpArrow);
    EXPECT_EQ(640, context->VerticalScroll());
    // Part 0 stands for no part of the bar, and nothing may move.
    VFormScroller::BarAction(v, 0);
    EXPECT_EQ(640, context->VerticalScroll());

    // Keys scroll and stay unhandled.
    struct Key {
        int16_t key;
        int32_t want;
    };
    // Each key starts where the one before ended: 0, one step to 10, a page of 150 to 160, a step
    // back to 150, a page back to 0, then the end at 650. Changing the order changes the expected
    // numbers.
    const Key keys[] = { { kNavHome, 0 }, { kNavDown, 10 }, { kNavPageDown, 160 }, { kNavUp, 150 },
                         { kNavPageUp, 0 }, { kNavEnd, 650 } };
    for (const Key& k : keys) {
        EXPECT_FALSE(scroller->HandleKey(k.key)) << k.key;
        EXPECT_EQ(k.want, context->VerticalScroll()) << k.key;
    }
    // A positive turn goes up by one step, from 650 to 640.
    scroller->HandleWheel(1, false);
    EXPECT_EQ(640, context->VerticalScroll());

    // Unchanged values redraw nothing; a change is drawn through the update.
    EmptyUpdateList();
    // The count is taken after the moves above, so that it can show whether setting the same three
    // values draws the bar once more.
    const int32_t redraws = v->redrawCount;
    scroller->SetBarValues(v, v->value, v->maximum, v->viewSize);
    EXPECT_EQ(redraws, v->redrawCount);
    EXPECT_FALSE(Pending(*context));
    // A changed value is stored at once, but the bar appears on the screen only when the window's
    // pending update is drawn.
    scroller->SetBarValues(v, 100, v->maximum, v->viewSize);
    EXPECT_EQ(100, v->value);
    EXPECT_TRUE(Pending(*context));
}

// Bars are 16 wide. Outside, they lie beyond the 200 by 150 content and run its full length.
// Inside, they take the last 16 of it and each ends 16 early, the vertical at 150 - 16 = 134 and
// the horizontal at 200 - 16 = 184, so they do not overlap in the corner.
TEST_F(FormWindowTest, BarsInsideStopOneBarWidthShortOfEachOther)
{
    AddForm(1, [] { return MakeForm({ {}, Column() }, 0); });
    auto context = Show(1, 200, 150, 240, 190);
    struct Case {
        uint8_t inside;
        TbRect vertical, horizontal;
    };
    const Case cases[] = {
        { 0, R(0, 200, 150, 216), R(150, 0, 166, 200) },
        { 1, R(0, 184, 134, 200), R(134, 0, 150, 184) },
    };
    for (const Case& c : cases) {
        auto* scroller = new VFormScroller(context.get(), true, true, c.inside);
        // On the second pass the new scroller takes the place of the first, which the context was
        // alone in holding.
        context->SetScroller(scroller);
        scroller->Release();
        EXPECT_TRUE(TbRectEqual(c.vertical, scroller->VerticalBar()->rect)) << int(c.inside);
        EXPECT_TRUE(TbRectEqual(c.horizontal, scroller->HorizontalBar()->rect)) << int(c.inside);
        EXPECT_TRUE(scroller->HitTest(TbPoint { int16_t(c.vertical.top + 5), int16_t(c.vertical.left + 5) }));
        // A point in the content belongs to the form, so the scroller must not claim it.
        EXPECT_FALSE(scroller->HitTest(TbPoint { 5, 5 }));
    }
    context->SetScroller(nullptr);
    EXPECT_FALSE(context->GetScroller());
}

// The rendered road: a form taller than its window, shown and scrolled to its end by
// the bar's page part, saved from the screen: the last object at the bottom of the
// content and the thumb at the end of its track.
TEST_F(FormWindowTest, AFormScrolledToItsEndByPagesShowsItsLastObjectsAndTheThumbAtTheEnd)
{
    // The display has to be running with a frame before the window is made and composited;
    // headless, it needs no real screen.
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 500, 400 }, "7Q", false), 0);
    {
        // The inner block ends the context, and its window with it, before the frame and the
        // display are taken down below.
        AddForm(1, [] { return MakeForm({ {}, Column() }, 0); });
        auto context = Show(1, 200, 150, 216, 150);
        auto* scroller = new VFormScroller(context.get(), true, false, 0);
        context->SetScroller(scroller);
        scroller->Release();
        // Shown: the whole window is to be drawn.
        InvalidateWindowRect(context->GetToolboxWindow(), R(0, 0, 150, 216));
        ASSERT_TRUE(context->DrawNow());
        // The first object covers 10 to 40 down and 10 to 100 across. The two points after it lie
        // in the gap from 40 to 50 and to the right of 100.
        EXPECT_EQ(0x0000FFu, PortPixel(*context, 50, 20));  // the first object
        EXPECT_EQ(0xFFFFFFu, PortPixel(*context, 50, 45));  // the gap between rows
        EXPECT_EQ(0xFFFFFFu, PortPixel(*context, 150, 20)); // right of the column
        TbControl* v = scroller->VerticalBar();
        // The button held on the page area below the thumb (local 208, 130; the
        // content's top left is 60, 80 on the screen) until the bar is at its end.
        {
            ScriptedMouse mouse;
            // The script is laid out beforehand because HandleMouseDown follows the whole press
            // and returns only when it is over. At 150 a page the form needs five steps: 150, 300,
            // 450, 600 and 650. Local y 130 lies within 118 to 134, the place the thumb takes at
            // the end, so it does not stop the paging early.
            mouse.Press(60 + 208, 80 + 130);
            mouse.Hold(60 + 208, 80 + 130, 80, 1);
            TbEventRecord down {};
            down.what = kEventMouseDown;
            // The event's point is vertical first, the reverse of the script's x and y, and both
            // are in screen coordinates.
            down.where = TbPoint { 80 + 130, 60 + 208 };
            EXPECT_TRUE(scroller->HandleMouseDown(down));
        }
        EXPECT_EQ(650, v->value);
        EXPECT_EQ(650, context->VerticalScroll());
        // Draws what the last scroll left pending; otherwise the saved screen could show an
        // earlier position.
        context->DrawNow();

        // Windows draw into their own ports. Compositing copies them to the screen surface, and
        // only then is there something to save.
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        const std::filesystem::path png = std::filesystem::temp_directory_path() / "7q-formwindow.png";
        ASSERT_TRUE(testsupport::SaveScreenPng(png));
        cairo_surface_t* saved = testsupport::LoadPngArgb(png);
        ASSERT_NE(saved, nullptr);
        // Takes window coordinates and adds the window's place on the screen.
        auto at = [&](int x, int y) { return testsupport::PixelAt(saved, 60 + x, 80 + y) & 0xFFFFFF; };
        // The last object (770..800 in the form) fills 120..150 of the content.
        EXPECT_EQ(0xFF0000u, at(50, 125));
        EXPECT_EQ(0xFF0000u, at(50, 149));
        // This object lies at 80 to 110 after the scroll, and the check after it reads the gap
        // from 110 to 120.
        EXPECT_EQ(0x0000FFu, at(50, 100)); // the one before it, 730..760
        EXPECT_EQ(0xFFFFFFu, at(50, 115));
        // The thumb (white) is the last 16 pixels of the track, above the down arrow.
        EXPECT_EQ(0xFFFFFFu, at(208, 150 - 16 - 8));
        EXPECT_NE(0xFFFFFFu, at(208, 16 + 8));
        cairo_surface_destroy(saved);
        // After a failure the picture stays in the temporary directory, so that it can be looked
        // at.
        if (!HasFailure())
            std::filesystem::remove(png);
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

// A reference names an object in one of three ways: by its name, by a variable or by a field. Each
// kind must answer no to the questions about the others, with 255 as the scope when no variable is
// involved.
TEST_F(FormWindowTest, ReferencesByNameAndByPointer)
{
    // A name of 40 characters keeps 31 of them.
    uint8_t longName[41] = { 40 };
    std::memset(longName + 1, 'n', 40);
    VFormObjectRef byName(nullptr, longName);
    uint8_t out[256] = {};
    byName.GetName(out);
    EXPECT_TRUE(byName.HasName());
    EXPECT_EQ(31, out[0]);
    EXPECT_EQ(nullptr, byName.GetPointer());
    EXPECT_EQ(255, byName.GetVariableScope());

    // The flag chooses between an interprocess variable, scope 2, and the other kind, scope 1. The
    // string is the variable's name, so HasName, which asks for an object's name, stays false.
    VFormObjectRef inter(reinterpret_cast<ConstStringPtr>("\003vIp"), true);
    VFormObjectRef local(reinterpret_cast<ConstStringPtr>("\002vL"), false);
    EXPECT_FALSE(inter.HasName());
    EXPECT_TRUE(inter.IsVariablePointer());
    EXPECT_EQ(2, inter.GetVariableScope());
    EXPECT_EQ(1, local.GetVariableScope());
    inter.GetVariableName(out);
    EXPECT_EQ(std::string("vIp"), std::string(reinterpret_cast<char*>(out + 1), out[0]));

    AddForm(1, [] {
        Handle f = MakeForm({ {}, { { .kind = 1, .name = "fieldA" }, { .kind = 2, .name = "" }, { .kind = 2, .name = "Box" } } }, 0);
        Handle field = PageFirst(f, 1);
        // Binds "fieldA" to table 1, field 1; a reference made from this record becomes a field
        // pointer.
        SetWord(field, kFieldTableOffset, 1);
        SetWord(field, kFieldNumberOffset, 1);
        return f;
    });
    VFormContext context(nullptr, false);
    ASSERT_TRUE(context.LoadForm(RefTo(1), false));
    context.SetCurrentPage(1);
    Handle fieldRecord = PageFirst(context.Form(), 1);
    VFormObject* field = RuntimeObjectOf(fieldRecord);
    VFormObject* unnamed = RuntimeObjectOf(Next(fieldRecord));
    VFormObject* box = RuntimeObjectOf(Next(Next(fieldRecord)));

    // Made with new because its life ends with the last Release. The count goes 1, 2, 1, 0, and
    // the pointer must not be used after the 0. The references on the stack are not retained or
    // released here.
    auto* fieldRef = new VFormObjectRef(fieldRecord);
    EXPECT_TRUE(fieldRef->IsFieldPointer());
    EXPECT_FALSE(fieldRef->IsVariablePointer());
    EXPECT_EQ(255, fieldRef->GetVariableScope());
    EXPECT_TRUE(field->MatchesRef(fieldRef));
    EXPECT_FALSE(box->MatchesRef(fieldRef));
    fieldRef->Retain();
    EXPECT_EQ(1, fieldRef->Release());
    EXPECT_EQ(0, fieldRef->Release());

    // A match by name needs no pointer, and the field's object does not answer to it.
    VFormObjectRef boxRef(nullptr, reinterpret_cast<ConstStringPtr>("\003Box"));
    EXPECT_TRUE(box->MatchesRef(&boxRef));
    EXPECT_FALSE(field->MatchesRef(&boxRef));
    // An empty name and no pointer: nothing, not even an object without a name.
    VFormObjectRef nothing(nullptr, reinterpret_cast<ConstStringPtr>("\000"));
    // An empty name equal to an object's empty name does not count as a match; otherwise such a
    // reference would hit every unnamed object of the form.
    EXPECT_FALSE(unnamed->MatchesRef(&nothing));
    EXPECT_FALSE(unnamed->MatchesRef(nullptr));
}

// 511 and 512 over the form being entered: only the objects bound to the variable or
// the field are marked for redrawing.
TEST_F(FormWindowTest, APluginRedrawsTheObjectsOfAVariableOrAField)
{
    AddForm(1, [] {
        Handle f = MakeForm({ {},
                              { { .kind = 1, .name = "f1" }, { .kind = 1, .name = "f2" },
                                { .kind = 9, .name = "count", .variable = "vCount" },
                                { .kind = 9, .name = "other", .variable = "vOther" } } },
                            0);
        Handle first = PageFirst(f, 1);
        // Both objects belong to table 1, "f1" to field 1 and "f2" to field 2, so a request for
        // field 2 must tell them apart.
        for (auto [record, field] : { std::pair { first, 1 }, std::pair { Next(first), 2 } }) {
            SetWord(record, kFieldTableOffset, 1);
            SetWord(record, kFieldNumberOffset, int16_t(field));
        }
        return f;
    });
    RegisterFormObjectCommands();
    // Variable names are compared by the language through the engine's call.
    const bool engineMade = gEngine == nullptr;
    if (engineMade)
        CreateEngine([](int16_t selector, PluginParamBlock* b) { return GatewayDispatch(selector, *b); });
    RegisterPluginLanguageServices();
    // Table 1 with two fields, for the objects' field sources.
    Handle fields = TbHandleNewZeroed(kFieldArrayHeader + 2 * kFieldDescriptorSize);
    const int16_t two = 2;
    std::memcpy(*fields + kFaFieldCount, &two, 2);
    // The table list and the entry form service are shared by the whole process, so both are kept
    // here and put back after the cases.
    const std::vector<TableEntry> tablesBefore = TableEntries();
    TableEntries() = { TableEntry { fields, nullptr, 0 } };
    const auto saved = TheFormRuntimeServices().CurrentEntryForm;
    struct Case {
        const char* what;
        int16_t selector;
        const char* name;
        uint8_t interprocess;
        int16_t table, field;
        std::vector<bool> marked; // f1, f2, count, other
    };
    // The four marks stand for f1, f2, count and other, in chain order. Field 0 of table 1 marks
    // both field objects, while field 1 of table 2 marks none, though "f1" has the same field
    // number.
    for (const Case& c : {
             Case { "the variable's object", kApiRedrawVariableObjects, "vCount", 0, 0, 0, { false, false, true, false } },
             Case { "an interprocess one of that name is another", kApiRedrawVariableObjects, "<>vCount", 0, 0, 0,
                    { false, false, false, false } },
             Case { "no object of that variable", kApiRedrawVariableObjects, "vNone", 0, 0, 0,
                    { false, false, false, false } },
             Case { "the field's object", kApiRedrawFieldObjects, "", 0, 1, 2, { false, true, false, false } },
             Case { "field 0: every field of the table", kApiRedrawFieldObjects, "", 0, 1, 0,
                    { true, true, false, false } },
             Case { "another table", kApiRedrawFieldObjects, "", 0, 2, 1, { false, false, false, false } },
         }) {
        SCOPED_TRACE(c.what);
        // A new context for each case starts with unmarked objects, so marks from the case before
        // cannot be mistaken for new ones.
        VFormContext context(nullptr, false);
        ASSERT_TRUE(context.LoadForm(RefTo(1), false));
        context.SetCurrentPage(1);
        // The function refers to the context of this pass, which is gone when the pass ends. The
        // next pass sets it anew, and after the last one the kept service is put back before
        // anything is dispatched again.
        TheFormRuntimeServices().CurrentEntryForm = [&]() -> VFormContext* { return &context; };
        std::vector<VFormObject*> objects;
        for (Handle r = PageFirst(context.Form(), 1); r != nullptr; r = Next(r))
            objects.push_back(RuntimeObjectOf(r));
        ASSERT_EQ(4u, objects.size());
        for (VFormObject* o : objects)
            ASSERT_FALSE(o->NeedsRedraw());
        PluginParamBlock b;
        // The name travels as a Pascal string, so its length byte is written by hand and no
        // terminator is copied.
        b.bytes[kPbText] = uint8_t(std::strlen(c.name));
        std::memcpy(b.bytes + kPbText + 1, c.name, std::strlen(c.name));
        b.bytes[kPbFlag1] = c.interprocess;
        b.SetInt16(kPbTable, c.table);
        b.SetInt16(kPbField, c.field);
        // The command reports 0 even when it finds nothing to mark.
        EXPECT_EQ(0, GatewayDispatch(c.selector, b));
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(c.marked[i], objects[i]->NeedsRedraw()) << i;
    }
    TheFormRuntimeServices().CurrentEntryForm = saved;
    // The list goes back before the handle is disposed, so that it never holds a table whose
    // fields have been freed.
    TableEntries() = tablesBefore;
    TbHandleDispose(fields);
    PluginParamBlock none;
    std::memcpy(none.bytes + kPbText, "\006vCount", 7);
    EXPECT_EQ(0, GatewayDispatch(kApiRedrawVariableObjects, none)) << "no form being entered: nothing to mark";
    // The commands are taken out while the engine still exists.
    UnregisterFormObjectCommands();
    if (engineMade)
        DestroyEngine();
}

// The extent is one size for the whole form, taken over the pages in each direction separately:
// the width 420 comes from the background and the height 700 from page 2, though page 1 is shown.
TEST_F(FormWindowTest, TheExtentIsTheLargestPageAndAContextWithoutAFrameDrawsNothing)
{
    AddForm(1, [] {
        return MakeForm({ { { .kind = 2, .name = "bg", .rect = R(0, 0, 20, 420) } },
                          { { .kind = 2, .name = "p1", .rect = R(0, 0, 300, 50) } },
                          { { .kind = 2, .name = "p2", .rect = R(0, 0, 700, 60) } } },
                        0);
    });
    VFormContext context(nullptr, false);
    ASSERT_TRUE(context.LoadForm(RefTo(1), false));
    context.SetCurrentPage(1);
    // Measuring looks at pages that are not shown; the current page and its chain must be the same
    // afterwards.
    context.UpdateExtent(true);
    EXPECT_EQ(420, context.ContentWidth());
    EXPECT_EQ(700, context.ContentHeight());
    EXPECT_EQ(1, context.CurrentPage());
    EXPECT_EQ("bg|p1", ChainNames(context.CurrentPageChain()));
    // No window of its own and none above it.
    EXPECT_EQ(nullptr, context.GetFrame());
    EXPECT_FALSE(context.DrawNow());
    // There is no window to mark, and the call simply has to return.
    context.InvalidateRect(R(0, 0, 10, 10));
    EXPECT_TRUE(context.IsDrawable());
}

// Being behind another window is enough to stop the drawing, even where nothing is covered.
TEST_F(FormWindowTest, AContextBehindAnotherWindowDrawsOnlyWhenAskedToWhenInactive)
{
    AddForm(1, [] { return MakeForm({ {}, Column() }, 0); });
    auto context = Show(1, 200, 150, 216, 150);
    EXPECT_EQ(context.get(), context->GetWindow()->GetFormContext());
    // The second window starts at 300, 300, clear of the first, which ends at 276, 230. It is
    // declared after the context and so is destroyed before it.
    std::unique_ptr<VFormWindow> front(NewWindow(300, 300, 100, 100));
    TbWindowSelect(front->GetToolboxWindow());
    ASSERT_EQ(front->GetToolboxWindow(), TbWindowGetFront());
    EXPECT_FALSE(context->IsWindowInFront());
    EXPECT_FALSE(context->IsDrawable());
    context->SetDrawWhenInactive(true);
    EXPECT_TRUE(context->IsDrawable());
    // The update lock is the window table's counter of the frame's window.
    RegisterProcessWindow(kWindowKindDocument, context->GetToolboxWindow(), 1, 0);
    EXPECT_EQ(1, context->ChangeUpdateLock(false));
    EXPECT_EQ(2, context->ChangeUpdateLock(false));
    EXPECT_EQ(1, context->ChangeUpdateLock(true));
    // Taken out of the table while the window still exists, as the context ends with the test.
    UnregisterWindow(context->GetToolboxWindow());
    // The window's region holds the content rectangle.
    VRegion region;
    context->GetWindow()->GetVisibleRegion(region);
    EXPECT_FALSE(region.IsEmpty());
}

// The thumb follows the mouse, and the form has to end at the value the bar ends at.
TEST_F(FormWindowTest, DraggingTheThumbScrollsTheFormToTheBarsValue)
{
    AddForm(1, [] { return MakeForm({ {}, Column() }, 0); });
    auto context = Show(1, 200, 150, 216, 150);
    auto* scroller = new VFormScroller(context.get(), true, false, 0);
    context->SetScroller(scroller);
    scroller->Release();
    TbControl* v = scroller->VerticalBar();
    // The thumb starts just below the up arrow; it is dragged 50 pixels down.
    {
        ScriptedMouse mouse;
        // The up arrow takes the first 16 pixels, so local y 24 is on the thumb. The two holds
        // lead it to 50 and then 74.
        mouse.Press(60 + 208, 80 + 24);
        mouse.Hold(60 + 208, 80 + 50, 3, 1);
        mouse.Hold(60 + 208, 80 + 74, 3, 1);
        TbEventRecord down {};
        down.what = kEventMouseDown;
        down.where = TbPoint { 80 + 24, 60 + 208 };
        EXPECT_TRUE(scroller->HandleMouseDown(down));
    }
    // The drag covers 50 pixels of the track, neither none nor all of it, so the value is only
    // held between the ends and not to one number.
    EXPECT_GT(v->value, 0);
    EXPECT_LT(v->value, 650);
    EXPECT_EQ(v->value, context->VerticalScroll());
    // A press outside the bars is not the scroller's.
    TbEventRecord elsewhere {};
    elsewhere.what = kEventMouseDown;
    elsewhere.where = TbPoint { 80 + 20, 60 + 20 };
    // Local 20, 20 is in the content; false leaves the press to others.
    EXPECT_FALSE(scroller->HandleMouseDown(elsewhere));
}

// References can also be made from the language's pointer values, whose block tells a variable
// from a field. Values of other types give a reference to nothing.
TEST_F(FormWindowTest, ReferencesFromLanguagePointerValues)
{
    // Wraps a copy of the 42 bytes in a handle and puts it in a value of pointer type. The handle
    // is not freed with the value, so the test disposes of it at the end.
    auto pointerValue = [](const uint8_t* block) {
        LanguageValueRecord v;
        v.type = kLvPointer;
        Handle h = TbHandleNewZeroed(42);
        std::memcpy(*h, block, 42);
        v.SetHandle(kLvPayload, h);
        return v;
    };
    uint8_t variable[42] = { 1, 2, 3, 'v', 'I', 'p' };
    const int32_t element = 3;
    // The element number goes in byte by byte at offset 34, which need not be aligned for a 32-bit
    // number.
    std::memcpy(variable + 34, &element, 4);
    uint8_t field[42] = {};
    const int16_t fieldNumber = 2, table = 1;
    // The field number comes before the table number in the block, the reverse of the usual way of
    // naming a field.
    std::memcpy(field + 2, &fieldNumber, 2);
    std::memcpy(field + 4, &table, 2);

    LanguageValueRecord a = pointerValue(variable), b = pointerValue(field), c;
    c.type = kLvLong;
    // A name is passed along with the pointer, and the pointer wins: HasName is false below.
    VFormObjectRef toVariable(&a, reinterpret_cast<ConstStringPtr>("\004name"));
    VFormObjectRef toField(&b, nullptr);
    // A long value has no block to read, so the reference is neither a variable nor a field
    // pointer.
    VFormObjectRef toNothing(&c, nullptr);
    EXPECT_FALSE(toVariable.HasName());
    EXPECT_TRUE(toVariable.IsVariablePointer());
    EXPECT_EQ(2, toVariable.GetVariableScope());
    uint8_t name[32];
    toVariable.GetVariableName(name);
    EXPECT_EQ(std::string("vIp"), std::string(reinterpret_cast<char*>(name + 1), name[0]));
    EXPECT_TRUE(toField.IsFieldPointer());
    EXPECT_EQ(255, toField.GetVariableScope());
    EXPECT_FALSE(toNothing.IsVariablePointer());
    EXPECT_FALSE(toNothing.IsFieldPointer());
    // The blocks go only after the last question to the references. The third value was never
    // given one.
    TbHandleDispose(a.PointerBlock());
    TbHandleDispose(b.PointerBlock());
}
