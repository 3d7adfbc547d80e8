// The form window's size and how an entry form follows its window: the opening size
// of each axis, the objects pushed when the window grows or shrinks, form event 29,
// the size limits, and the idle timer and the activation events.
#include "tests/forms/entry/EntryFixture.h"

#include "forms/entry/EntryCommands.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryResize.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormWindowSize.h"
#include "host/InputState.h"
#include "language/dispatch/CommandDispatcher.h"
#include "tests/language/commands/CommandHarness.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace entrytest;

constexpr int16_t kFormMethod = 60;

// A form's size settings, written where the form editor's reader keeps them.
struct Sizes {
    // Zeros and an empty name mean no reference object, no margin and no limits, so Sizes {}
    // leaves the opening size to the content. Designated initializers must name these fields in
    // the order declared here.
    const char* reference = "";
    int16_t widthOption = 0, heightOption = 0;
    int16_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    bool fixedWidth = false, fixedHeight = false;
};

void SetSizes(Handle form, const Sizes& s)
{
    // The place of these fields depends on the page count, so the pages must be complete before
    // this is called.
    const int32_t at = formrec::EditorFieldsOffset(formrec::PageCount(form));
    // A record that ends before the fields is lengthened first; otherwise the write below would
    // run past its end.
    if (TbHandleGetSize(form) < at + formrec::kEditorFieldsSize)
        TbHandleSetSize(form, at + formrec::kEditorFieldsSize);
    formrec::EditorFields f {};
    f.sizeObjectName[0] = uint8_t(std::strlen(s.reference));
    std::memcpy(f.sizeObjectName + 1, s.reference, f.sizeObjectName[0]);
    // The six values are copied as one block, so their order here is the order in the record:
    // minimum and maximum per axis first, then the two options.
    const int16_t sizes[6] = { s.minWidth, s.maxWidth, s.minHeight, s.maxHeight, s.widthOption, s.heightOption };
    std::memcpy(f.sizes, sizes, sizeof sizes);
    f.fixedWidth = s.fixedWidth;
    f.fixedHeight = s.fixedHeight;
    formrec::SetEditorFields(form, f);
}

// Counts the runs of one method by its letter, for tests where the number of runs matters and
// other letters would not.
int Count(const std::string& log, char c) { return int(std::count(log.begin(), log.end(), c)); }

class EntryResizeTest : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        AddLogMethod(kFormMethod, "F");
    }

    // Page 1: "content" reaching 300 x 50 and "anchor" ending at 120 x 40; page 2:
    // "far" beyond x 380. The form method logs F for the events given.
    saisierec& ShowSized(const Sizes& sizes, uint64_t events = Events({ 29 }))
    {
        // The lambda takes the sizes and events by value, so it does not depend on this call's
        // parameters still existing when the form is built. A rectangle is top, left, bottom,
        // right: content's { 10, 10, 50, 300 } ends at x 300 and y 50.
        AddForm(1, [sizes, events] {
            Handle form = MakeForm({ {},
                                     { { .kind = 1, .name = "content", .rect = { 10, 10, 50, 300 } },
                                       { .kind = 9, .name = "anchor", .rect = { 20, 20, 40, 120 } } },
                                     { { .kind = 2, .name = "far", .rect = { 10, 380, 20, 395 } } } },
                                   events);
            SetSizes(form, sizes);
            return form;
        });
        return Show(1, kFormMethod);
    }

    static TbRect RectOf(saisierec& context, const std::string& name)
    {
        VFormObject* o = Named(context, name);
        // A name not found gives a rectangle of -1s, so the comparison fails with a readable value
        // instead of the test reading through null.
        return o ? formrec::Rect(o->Record()) : TbRect { -1, -1, -1, -1 };
    }
};

TEST_F(EntryResizeTest, TheOpeningSizeOfEachAxis)
{
    // Page 1's content ends at 300 x 50. A negative option is a margin, so -20 gives 300 + 20 =
    // 320, while a positive one is the size itself. With a reference object the sign drops out:
    // anchor ends at 120 x 40, so -8 and 4 give 128 x 44. Limits are applied last, and just on an
    // axis that is not fixed.
    struct Case {
        const char* name;
        Sizes sizes;
        int16_t width, height;
    };
    const Case cases[] = {
        { "the content with no margin", {}, 300, 50 },
        { "the content plus the margin -option", { .widthOption = -20, .heightOption = -5 }, 320, 55 },
        { "a fixed size", { .widthOption = 250, .heightOption = 90 }, 250, 90 },
        { "the reference object's edges plus |option|", { .reference = "anchor", .widthOption = -8, .heightOption = 4 },
          128, 44 },
        { "a reference nobody bears: the content plus 5", { .reference = "nobody" }, 305, 55 },
        { "the minimum", { .minWidth = 400, .minHeight = 60 }, 400, 60 },
        { "the maximum", { .maxWidth = 200, .maxHeight = 30 }, 200, 30 },
        { "fixed axes take no limits", { .minWidth = 400, .maxHeight = 30, .fixedWidth = true, .fixedHeight = true },
          300, 50 },
    };
    for (const Case& c : cases) {
        saisierec& context = ShowSized(c.sizes);
        // The size is worked out from the chain of the current page, so page 1 is chosen first.
        // Page 2's object at 395 must not count here.
        context.SetCurrentPage(1);
        int16_t w = 0, h = 0;
        GetFormWindowSize(context.Form(), context.CurrentPageChain(), &w, &h);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        int16_t only = 0;
        GetFormWindowSize(context.Form(), context.CurrentPageChain(), &only, nullptr);
        EXPECT_EQ(only, c.width) << c.name << ": a null output is left alone";
    }
}

TEST_F(EntryResizeTest, ContentSizesAndMinimumsOfEdgeCases)
{
    EXPECT_EQ(ChainContentWidth(nullptr), 1) << "an empty chain is 1 wide";
    int16_t w = 0, h = 0;
    // Eight zeroed bytes are no form record. The size then falls back to 5 on both axes, even with
    // no chain to measure.
    Handle notAForm = TbHandleNewZeroed(8);
    GetFormWindowSize(notAForm, nullptr, &w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 5);
    TbHandleDispose(notAForm);

    // A context without a form answers a minimum of 0 rather than reading a record.
    saisierec formless(Handle(nullptr), true, fTable);
    EXPECT_EQ(FormMinWidth(formless), 0);
    EXPECT_EQ(FormMinHeight(formless), 0);

    // The largest page: page 2's object reaches 395.
    saisierec& context = ShowSized({ .widthOption = -10 });
    // Page 2 reaches 395, and the margin of 10 makes 405. Asked for page 1 alone, the answer is
    // 300 + 10 = 310.
    EXPECT_EQ(FormMinWidth(context), 405);
    EXPECT_EQ(FormPageMinWidth(1, context), 310);
    // Measuring the other pages must not leave one of them as the current page.
    EXPECT_EQ(context.CurrentPage(), 1) << "the page shown is put back";
    context.SetScrollBarModes(2, 2);
    EXPECT_EQ(FormPageMinWidth(1, context), 310 - context.VerticalScrollBarWidth()) << "less the scroll bar";
}

// The window is 400 wide; the form's content 370: a grow by 30. Objects beyond the
// old edge move on every page; before it, only objects that follow the edge.
TEST_F(EntryResizeTest, GrowingTheWindowPushesObjectsBeyondTheOldEdgeAndRunsEvent29Once)
{
    saisierec& context = ShowSized({});
    // Byte 57 of an object's record says how it follows the right edge: 1 moves both sides, 2
    // moves the right side alone. Both objects start left of the old edge at 370, so without it
    // they would stay in place.
    formrec::SetByte(Named(context, "anchor")->Record(), 57, 1); // moves with the edge
    formrec::SetByte(Named(context, "content")->Record(), 57, 2); // grows with it
    context.SetWindowContentOrigin(0, 0);
    // This is the size the form remembers, set apart from the window's own 400 x 300. The
    // difference, 400 - 370 = 30, is what the resize hands on; the heights agree, so nothing moves
    // vertically.
    context.SetWindowContentWidth(370);
    context.SetWindowContentHeight(300);
    ClearLog();
    // False means that a new size was dealt with, true that there was nothing to do.
    EXPECT_FALSE(HandleWindowResize(context, true, false));
    EXPECT_EQ(Count(Log(), 'F'), 1) << Log();
    const TbRect far = RectOf(context, "far"), anchor = RectOf(context, "anchor"), content = RectOf(context, "content");
    // 380 + 30 = 410. In the same way anchor goes from 20..120 to 50..150, and content keeps its
    // left side while its right goes from 300 to 330.
    EXPECT_EQ(far.left, 410) << "page 2 is pushed too";
    EXPECT_EQ(anchor.left, 50);
    EXPECT_EQ(anchor.right, 150);
    EXPECT_EQ(content.left, 10);
    EXPECT_EQ(content.right, 330);
    // The form now remembers the window's width. This is what makes the second call below find no
    // change and push nothing twice.
    EXPECT_EQ(context.ContentRectInWindow(false).right, 400);

    ClearLog();
    EXPECT_TRUE(HandleWindowResize(context, true, false)) << "nothing changed the second time";
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(RectOf(context, "far").left, 410);
}

TEST_F(EntryResizeTest, AnObjectWithoutOptionsBeforeTheEdgeStaysAndAnObjectAcrossItStretches)
{
    saisierec& context = ShowSized({});
    context.SetWindowContentOrigin(0, 0);
    // The old edge at 200 divides the objects: anchor ends at 120 and stays, while content runs
    // from 10 to 300 and lies across it. The window is 400 wide, so content's right side goes to
    // 300 + 200 = 500.
    context.SetWindowContentWidth(200);
    context.SetWindowContentHeight(300);
    HandleWindowResize(context, true, false);
    EXPECT_EQ(RectOf(context, "anchor").left, 20);
    EXPECT_EQ(RectOf(context, "anchor").right, 120);
    EXPECT_EQ(RectOf(context, "content").right, 500) << "across the old edge at 200: stretched by 200";
    EXPECT_EQ(RectOf(context, "content").left, 10);
}

TEST_F(EntryResizeTest, ShrinkingAScrollingFormBelowItsMinimumMovesNothing)
{
    saisierec& context = ShowSized({});
    context.SetScrollBarModes(2, 2);
    context.SetWindowContentOrigin(0, 0);
    // The minimum (395 less the bar) is above the old width already.
    context.SetWindowContentWidth(370);
    context.SetWindowContentHeight(300);
    TbWindow* window = context.EntryWindow();
    // Resizing the window does not yet tell the form, which still remembers 370 until
    // HandleWindowResize compares the two.
    ASSERT_TRUE(TbWindowResize(window, 340, 300, false));
    ClearLog();
    HandleWindowResize(context, true, false);
    // This object lies beyond the old edge at 370, so a plain shrink by 30 would have pulled it to
    // 350. Below the minimum the scroll bars take up the difference instead.
    EXPECT_EQ(RectOf(context, "far").left, 380);
    EXPECT_EQ(RectOf(context, "content").right, 300);
    EXPECT_EQ(Count(Log(), 'F'), 1) << "the size changed all the same";
}

TEST_F(EntryResizeTest, AFormNeverSizedTakesTheWindowsSizeWithoutMovingAnything)
{
    saisierec& context = ShowSized({});
    formrec::SetByte(Named(context, "anchor")->Record(), 57, 1);
    ClearLog();
    // No content size was set beforehand, so there is no old edge to measure from. The form takes
    // over 400 x 300, returns true and runs no event 29; even anchor, marked to move with the
    // edge, stays at 20.
    EXPECT_TRUE(HandleWindowResize(context, true, false));
    EXPECT_EQ(RectOf(context, "anchor").left, 20);
    EXPECT_EQ(Log(), "");
    const TbRect content = context.ContentRectInWindow(false);
    EXPECT_EQ(content.right - content.left, 400);
    EXPECT_EQ(content.bottom - content.top, 300);
}

TEST_F(EntryResizeTest, AResizeNotRunNowIsLeftForTheEndOfTheEvent)
{
    saisierec& context = ShowSized({});
    context.SetWindowContentOrigin(0, 0);
    context.SetWindowContentWidth(380);
    context.SetWindowContentHeight(300);
    ClearLog();
    // The second argument says whether to run the resize now. The width does differ, 380 against
    // 400, but with false the event is marked as waiting and the log stays empty.
    EXPECT_FALSE(HandleWindowResize(context, false, false));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(context.deferredResizeEvent_, 1);
}

TEST_F(EntryResizeTest, SizeLimitsFollowTheFormsSettings)
{
    // The minimum width of 395 comes from page 2 and the minimum height of 50 from page 1, as the
    // largest page counts. A form minimum of 450 is above 395 and wins. An axis without a maximum
    // gets 32000, and a fixed axis has both limits at its present size.
    struct Case {
        const char* name;
        Sizes sizes;
        int16_t minW, maxW, minH, maxH;
    };
    // The content is 380 x 200 at the window's top left, no scroll bars.
    const Case cases[] = {
        { "resizable: the form's minimum content, no maximum", {}, 395, 32000, 50, 32000 },
        { "resizable within the form's limits", { .minWidth = 450, .maxWidth = 600, .maxHeight = 250 }, 450, 600, 50,
          250 },
        { "fixed axes: the content's size", { .fixedWidth = true, .fixedHeight = true }, 380, 380, 200, 200 },
    };
    for (const Case& c : cases) {
        saisierec& context = ShowSized(c.sizes);
        context.SetWindowContentOrigin(0, 0);
        context.SetWindowContentWidth(380);
        context.SetWindowContentHeight(200);
        // Left unset on purpose: WindowSizeLimits has to fill in all four.
        int16_t minW, maxW, minH, maxH;
        WindowSizeLimits(context, &minW, &maxW, &minH, &maxH);
        EXPECT_EQ(minW, c.minW) << c.name;
        EXPECT_EQ(maxW, c.maxW) << c.name;
        EXPECT_EQ(minH, c.minH) << c.name;
        EXPECT_EQ(maxH, c.maxH) << c.name;
    }
    // A zoom beyond the limits is brought back into them.
    saisierec& context = ShowSized({ .maxWidth = 350, .maxHeight = 250 });
    context.SetWindowContentOrigin(0, 0);
    // The window goes from 400 x 300 to 350 x 250. The form's maximum of 350 wins over the 395
    // that page 2 reaches. The result tells whether the size was changed, so the second call
    // answers false.
    EXPECT_TRUE(ClampWindowSize(context));
    const TbRect& p = context.EntryWindow()->port.portRect;
    EXPECT_EQ(p.right - p.left, 350);
    EXPECT_EQ(p.bottom - p.top, 250);
    EXPECT_FALSE(ClampWindowSize(context));
}

// The method's resize of its form window: each change stops at the form's limits (395
// to 600 wide, 50 to 250 high from a 400 x 200 window), nothing happens when both end
// up 0, and the form handles the new size (event 29) once per resize.
TEST_F(EntryResizeTest, ResizeFormWindowKeepsWithinTheFormsLimitsAndRunsEvent29)
{
    // The command bodies are looked up by number below, so they must be registered first. The test
    // takes them out again at its end.
    RegisterEntryCommands();
    struct Case {
        const char* name;
        int32_t dw, dh;
        int16_t width, height;
        int events;
    };
    // Each row starts from 400 x 200: 50 and 20 give 450 x 220, and a height change of -1000 stops
    // at the content's 50. A width change of -30 is cut to 0 because the minimum is already 400,
    // so no event runs. The extreme values check that adding them to the present size does not
    // overflow before the limits apply.
    const Case cases[] = {
        { "both grow", 50, 20, 450, 220, 1 },
        { "the width stops at its maximum", 1000, 0, 600, 200, 1 },
        { "the height stops at its minimum", 0, -1000, 400, 50, 1 },
        { "a shrink by 5 stops at the minimum width", -5, 0, 395, 200, 1 },
        { "changes the limits cut to 0 do nothing", -30, 0, 400, 200, 0 },
        { "no change", 0, 0, 400, 200, 0 },
        { "the largest values", INT32_MAX, INT32_MIN, 600, 50, 1 },
    };
    for (const Case& c : cases) {
        saisierec& context = ShowSized({ .minWidth = 400, .maxWidth = 600, .maxHeight = 250 });
        context.SetWindowContentOrigin(0, 0);
        context.SetWindowContentWidth(400);
        // The remembered size and the window's size both start at 400 x 200, so the event counted
        // below comes from the command's change alone.
        context.SetWindowContentHeight(200);
        TbWindow* window = context.EntryWindow();
        ASSERT_TRUE(TbWindowResize(window, 400, 200, false));
        // 395 is the form's least width: the minimum of 400 sits above it.
        if (c.dw == -5)
            SetWidthLimits(context, 395, 600);
        // Neither command is passed a form: both work on the current entry context of the process.
        CurrentEntryProcess().currentEntryContext = &context;
        cmdtest::CallBuilder current(kCmdCurrentFormWindow);
        current.Result(MakeLong(0));
        RegisteredCommandBody(kCmdCurrentFormWindow)(current.Call());
        EXPECT_EQ(current.ResultValue().Long(), int32_t(window->id)) << c.name;
        ClearLog();
        cmdtest::CallBuilder resize(kCmdResizeFormWindow);
        resize.Long(c.dw).Long(c.dh);
        RegisteredCommandBody(kCmdResizeFormWindow)(resize.Call());
        const TbRect& p = window->port.portRect;
        EXPECT_EQ(p.right - p.left, c.width) << c.name;
        EXPECT_EQ(p.bottom - p.top, c.height) << c.name;
        EXPECT_EQ(Count(Log(), 'F'), c.events) << c.name << ": " << Log();
        const TbRect content = context.ContentRectInWindow(false);
        EXPECT_EQ(content.right - content.left, c.width) << c.name << ": the form follows its window";
    }
    // Without a current form both answer nothing and change nothing.
    CurrentEntryProcess().currentEntryContext = nullptr;
    cmdtest::CallBuilder none(kCmdCurrentFormWindow);
    // The result starts at -1, so the 0 read back must have been written by the command.
    none.Result(MakeLong(-1));
    RegisteredCommandBody(kCmdCurrentFormWindow)(none.Call());
    EXPECT_EQ(none.ResultValue().Long(), 0);
    cmdtest::CallBuilder resize(kCmdResizeFormWindow);
    resize.Long(10).Long(10);
    RegisteredCommandBody(kCmdResizeFormWindow)(resize.Call());
    UnregisterEntryCommands();
}

TEST_F(EntryResizeTest, SettersChangeOnlyAFormRecord)
{
    saisierec& context = ShowSized({});
    int16_t lo = 0, hi = 0;
    // The result says whether the axis may be resized. The limits are handed out either way, as
    // the fixed width below still gives 100 and 500.
    EXPECT_TRUE(GetHorizontalResizing(context, &lo, &hi));
    SetHorizontalFixed(context, true);
    SetWidthLimits(context, 100, 500);
    EXPECT_FALSE(GetHorizontalResizing(context, &lo, &hi));
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 500);
    SetHeightLimits(context, 20, 90);
    EXPECT_TRUE(GetVerticalResizing(context, &lo, &hi));
    EXPECT_EQ(hi, 90);

    saisierec formless(Handle(nullptr), true, fTable);
    // Setting a context without a form is ignored. The getter answers false and writes 0 over the
    // 20 and 90 left in lo and hi by the call before.
    SetHorizontalFixed(formless, true);
    EXPECT_FALSE(GetHorizontalResizing(formless, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

TEST_F(EntryResizeTest, ATimerOfMinusOneRunsEvent27AtEveryIdlePass)
{
    saisierec& context = ShowSized({}, Events({ 27 }));
    // The remembered size equals the window's 400 x 300, so an idle pass finds no resize to deal
    // with.
    context.SetWindowContentOrigin(0, 0);
    context.SetWindowContentWidth(400);
    context.SetWindowContentHeight(300);
    ClearLog();
    // A period of -1 has no waiting time, so two idle passes give two runs.
    context.timerPeriod_ = -1;
    Dispatch(context, KindEvent(kEntryIdle));
    Dispatch(context, KindEvent(kEntryIdle));
    EXPECT_EQ(Count(Log(), 'F'), 2);
    // A period of hours that began now does not run.
    context.timerPeriod_ = 1000000;
    // The period is counted from this tick, so it has to be set to the present for the next run to
    // lie far ahead.
    context.lastTimerTick_ = TbTicksGet();
    ClearLog();
    Dispatch(context, KindEvent(kEntryIdle));
    EXPECT_EQ(Log(), "");
    // A period of 0 means no timer.
    context.timerPeriod_ = 0;
    Dispatch(context, KindEvent(kEntryIdle));
    EXPECT_EQ(Log(), "");
}

TEST_F(EntryResizeTest, TheToolboxsActivationRunsEvents11And12)
{
    struct Case {
        const char* name;
        uint16_t kind;
        uint16_t modifiers;
        uint64_t events;
        int runs;
    };
    // The lowest modifier bit tells an activation, 1, from a deactivation, 0. The third row sends
    // an activation to a form with just event 12 on, and the last uses the event kind for a
    // method's own activation; neither may run the form method.
    const Case cases[] = {
        { "activated by the toolbox", kEventActivate, 1, Events({ 11 }), 1 },
        { "deactivated by the toolbox", kEventActivate, 0, Events({ 12 }), 1 },
        { "activation runs no deactivate event", kEventActivate, 1, Events({ 12 }), 0 },
        { "a method's activation runs none", kEntryProgrammaticActivate, 1, Events({ 11 }), 0 },
    };
    for (const Case& c : cases) {
        saisierec& context = ShowSized({}, c.events);
        context.SetWindowContentOrigin(0, 0);
        context.SetWindowContentWidth(400);
        context.SetWindowContentHeight(300);
        ClearLog();
        // The event names its window by id, here the window of the entry itself.
        TbEventRecord e = KindEvent(c.kind, context.EntryWindow()->id);
        e.modifiers = c.modifiers;
        Dispatch(context, e);
        EXPECT_EQ(Count(Log(), 'F'), c.runs) << c.name << ": " << Log();
    }
}

} // namespace

namespace {

class DialogButtonsTest : public EntryFixture {
protected:
    // Cancel, from 100 to 180, lies left of accept, from 200 to 240, so an accept button that
    // widens needs cancel to make room.
    saisierec& ShowDialog()
    {
        AddForm(2, [] {
            return MakeForm({ {},
                              { { .kind = 9, .name = "bOK", .rect = { 10, 200, 30, 240 } },
                                { .kind = 9, .name = "bCancel", .rect = { 10, 100, 30, 180 } } } },
                            0);
        });
        saisierec& context = Show(2);
        // Here a static int's address marks the context as a dialog. Being static, it stays valid
        // after this function has returned.
        static int sDialog;
        context.dialog_ = &sDialog;
        return context;
    }
    // Builds a title in a new handle as a length byte and its characters, so a text may have at
    // most 255. The caller disposes of the handle.
    static Handle Title(const char* text)
    {
        const size_t n = std::strlen(text);
        Handle h = TbHandleNew(int32_t(n + 1));
        (*h)[0] = char(n);
        std::memcpy(*h + 1, text, n);
        return h;
    }
    static std::string TextOf(saisierec& context, const char* name)
    {
        const Handle r = Named(context, name)->Record();
        // The length byte is read as unsigned, since as a signed char a length above 127 would
        // come out negative.
        return std::string(*r + formrec::kActiveControl.text + 1, uint8_t((*r)[formrec::kActiveControl.text]));
    }
};

TEST_F(DialogButtonsTest, AWideAcceptTitleWidensTheButtonAndMovesCancelLeft)
{
    saisierec& context = ShowDialog();
    Handle accept = Title("Accept every change made to these records");
    Handle cancel = Title("No");
    context.acceptTitle_ = accept;
    context.cancelTitle_ = cancel;
    LayoutDialogButtons(context);
    const TbRect ok = formrec::Rect(Named(context, "bOK")->Record());
    const TbRect no = formrec::Rect(Named(context, "bCancel")->Record());
    EXPECT_EQ(TextOf(context, "bOK"), "Accept every change made to these records");
    EXPECT_EQ(TextOf(context, "bCancel"), "No");
    EXPECT_EQ(ok.left, 200);
    // The button was 240 - 200 = 40 wide. The growth is measured rather than written down because
    // the width of the title depends on the font.
    const int grown = (ok.right - ok.left) - 40;
    EXPECT_GT(grown, 0);
    // The left side of accept stays at 200 and its growth goes to the right, yet cancel moves left
    // by the same amount. Its width of 180 - 100 = 80 is kept.
    EXPECT_EQ(no.left, 100 - grown) << "cancel moved left by what accept grew";
    EXPECT_EQ(no.right - no.left, 80) << "its own short title fits";
    // The context still points at both titles, so they are taken out of it before the handles are
    // disposed of.
    context.acceptTitle_ = context.cancelTitle_ = nullptr;
    TbHandleDispose(accept);
    TbHandleDispose(cancel);
}

TEST_F(DialogButtonsTest, ShortTitlesAndOtherContextsChangeNoPlace)
{
    saisierec& context = ShowDialog();
    Handle accept = Title("OK");
    context.acceptTitle_ = accept;
    LayoutDialogButtons(context);
    EXPECT_EQ(TextOf(context, "bOK"), "OK");
    // "OK" fits the 40 the button has, so accept still ends at 240 and cancel still starts at 100.
    // A short title does not narrow a button.
    EXPECT_EQ(formrec::Rect(Named(context, "bOK")->Record()).right, 240);
    EXPECT_EQ(formrec::Rect(Named(context, "bCancel")->Record()).left, 100);

    // Not a dialog: the form's own titles stay.
    context.dialog_ = nullptr;
    Handle other = Title("Something much longer than the button is wide");
    // This title would change both the text and the width if it were used, so the old "OK" shows
    // that a context without a dialog is left alone.
    context.acceptTitle_ = other;
    LayoutDialogButtons(context);
    EXPECT_EQ(TextOf(context, "bOK"), "OK");
    context.acceptTitle_ = nullptr;
    TbHandleDispose(accept);
    TbHandleDispose(other);
}

// Mouse tracking at idle: the object the mouse comes over is told it came (35) and
// moved (37), a resting mouse tells nothing, the one it leaves is told it went (36),
// and a move over no object of the window runs the form's event 37 (which the form,
// having 37 on, also runs after each object's).
TEST_F(EntryResizeTest, TheObjectsUnderTheMouseAreToldItCameMovedAndWent)
{
    constexpr int16_t kMethodA = 61, kMethodB = 62;
    // The object methods log small letters and the form method F, so a log shows who was told and
    // in which order.
    AddLogMethod(kMethodA, "a");
    AddLogMethod(kMethodB, "b");
    const uint64_t mouse = Events({ 35, 36, 37 });
    AddForm(1, [mouse] {
        // A covers x 10 to 100 and B covers 150 to 250, both from y 10 to 50. The gap and the
        // space below them belong to no object.
        return MakeForm({ {},
                          { { .kind = 1, .name = "A", .method = kMethodA, .events = mouse, .rect = { 10, 10, 50, 100 } },
                            { .kind = 1, .name = "B", .method = kMethodB, .events = mouse, .rect = { 10, 150, 50, 250 } } } },
                        Events({ 37 }));
    });
    saisierec& context = Show(1, kFormMethod);
    context.SetCurrentPage(1);
    TbWindow* window = context.EntryWindow();
    ASSERT_NE(window, nullptr);
    // The window is selected before the pointer is moved over it.
    TbWindowSelect(window);
    // The global point of a local one in the entry window.
    auto at = [&](int16_t v, int16_t h) {
        TbPoint p { v, h };
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&p);
        HostInputSetPointer(p.h, p.v);
    };
    // Each step starts where the one before left the mouse, so their order matters. Coming over A
    // logs "aa" for 35 and 37, then F for the form. From A to B gives "abbF": A's 36, B's 35 and
    // 37, then the form. Leaving B for empty space is "bF", while leaving the window gives "b"
    // alone, as no move is reported outside it.
    struct Step {
        const char* what;
        int16_t v, h;
        bool outside;
        const char* log;
    } const steps[] = {
        { "outside the window", 0, 0, true, "" },
        { "over A", 20, 20, false, "aaF" },
        { "resting over A", 20, 20, false, "" },
        { "moving over A", 30, 40, false, "aF" },
        { "from A to B", 30, 200, false, "abbF" },
        { "over no object", 100, 120, false, "bF" },
        { "resting over no object", 100, 120, false, "" },
        { "out of the window", 0, 0, true, "" },
        { "back over B", 20, 160, false, "bbF" },
        { "out again", 0, 0, true, "b" },
    };
    for (const Step& s : steps) {
        // A point 200 beyond the bottom right corner of the window's bounds is outside it wherever
        // the window stands.
        if (s.outside)
            HostInputSetPointer(window->bounds.right + 200, window->bounds.bottom + 200);
        else
            at(s.v, s.h);
        ClearLog();
        // The mouse is looked at during an idle pass, so a step shows nothing until this event is
        // dispatched.
        Dispatch(context, KindEvent(kEntryIdle));
        EXPECT_EQ(Log(), s.log) << s.what;
    }
    // The pointer belongs to the host, not to this fixture, so it is put back at 0, 0 for whatever
    // runs next.
    HostInputSetPointer(0, 0);
}

} // namespace
