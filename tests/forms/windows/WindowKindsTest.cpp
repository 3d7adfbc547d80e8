// Program windows: placement below the menu and tool bars, the icon of one window,
// the kind table and its messages (only to the current process's windows), the front
// windows among floating ones, the "DL7Q" routing and the clipboard window.
#include "tests/forms/windows/ProgramWindowsFixture.h"

#include "language/services/WindowServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "host/InputState.h"
#include "toolbox/Scrap.h"

#include <string>
#include <vector>

namespace {

using progwin::ProgramWindowsFixture;

// Tests of the window-kind services, run as simulated processes: Launch yields a process number,
// and In runs a lambda as that process, so ownership checks see the right caller. Windows mostly
// come from NewIn, get a kind attached, and are then driven by messages, idle passes or pointer
// input. Handlers set to Recording leave their calls in gReceived, a list shared by the whole file
// and emptied before a test starts. The dialog routines and tool bar placement are also shared
// state, so TearDown puts their defaults back.
OSType Code(const char* s)
{
    // Going through uint8_t keeps a character above 127 from sign-extending into the higher bytes.
    // The first character lands in the top byte, so "CLIP" gives 0x434C4950. The string must hold
    // at least four characters.
    return OSType(uint8_t(s[0])) << 24 | OSType(uint8_t(s[1])) << 16 | OSType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

struct Received {
    TbWindow* window = nullptr;
    int32_t reference = 0;
    int32_t message = 0;
};
std::vector<Received> gReceived;

// Answers true, as a handler that took the message would. The two pointer arguments are dropped,
// so a test can check which window, reference and message arrived but not the data sent with them.
bool Recording(TbWindow* window, int32_t reference, int32_t message, const uint8_t*, void*)
{
    gReceived.push_back({ window, reference, message });
    return true;
}

class WindowKindsTest : public ProgramWindowsFixture {
protected:
    // The list outlives a single test, so without the clear, records of an earlier test would
    // upset the checks that expect exactly one entry.
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        gReceived.clear();
    }
    // Both tables are reached by reference and outlive the fixture. Lambdas left in them would
    // still be called by the next test that opens a window or sends a dialog message.
    void TearDown() override
    {
        TheDialogWindowRoutines() = DialogWindowRoutines {};
        TheToolBarPlacement() = ToolBarPlacement {};
        ProgramWindowsFixture::TearDown();
    }
    // Creates the window while process n is current, which makes n its owner. The result leaves
    // the lambda through w, which starts null so that a caller's ASSERT_NE can catch a failed
    // creation. The reference is the number a kind handler later receives.
    TbWindow* NewIn(int16_t n, const TbRect& bounds, bool keepVisible = false, int32_t reference = 0)
    {
        TbWindow* w = nullptr;
        In(n, [&] { w = NewAppWindow(bounds, keepVisible, nullptr, true, 8, 0, nullptr, -1, true, reference); });
        return w;
    }
};

TEST_F(WindowKindsTest, TheTableHoldsItsEighteenRowsAndAnUnknownKindGetsRowZero)
{
    EXPECT_EQ(WindowKindTableRow(0).kind, Code("PROC"));
    EXPECT_EQ(WindowKindTableRow(0).idle, 1);
    EXPECT_EQ(WindowKindTableRow(13).kind, Code("TB7Q"));
    EXPECT_EQ(WindowKindTableRow(14).kind, kWindowKindDialog);
    EXPECT_EQ(WindowKindTableRow(17).kind, kWindowKindClipboard);
    EXPECT_EQ(WindowKindTableRow(15).handler, nullptr) << "USER has no handler";
    EXPECT_EQ(WindowKindRowOf(Code("CLIP")), 17);
    // Row 0 is also the row of "PROC", so the row number alone cannot tell an unknown kind from
    // that one.
    EXPECT_EQ(WindowKindRowOf(Code("ZZZZ")), 0);

    const int16_t a = Launch();
    TbWindow* w = NewIn(a, TbRect { 100, 100, 200, 300 }, false, 77);
    ASSERT_NE(w, nullptr);
    SetWindowKindHandler(Code("PROC"), Recording);
    // The unknown code is stored on the window as given; only the lookup of its handler falls back
    // to row 0. That is why Recording was installed under "PROC".
    In(a, [&] { AttachWindowKind(w, Code("ZZZZ")); });
    EXPECT_EQ(WindowKindOf(w), Code("ZZZZ"));
    bool sent = false;
    In(a, [&] { sent = SendWindowMessage(kWindowMessageRedraw, w, nullptr, nullptr); });
    EXPECT_TRUE(sent);
    ASSERT_EQ(gReceived.size(), 1u) << "row 0's handler serves the unknown kind";
    EXPECT_EQ(gReceived[0].message, kWindowMessageRedraw);
    EXPECT_EQ(gReceived[0].reference, 77);
    // A row whose subsystem has not filled it answers as not handled, yet was called.
    SetWindowKindHandler(Code("PROC"), nullptr);
    In(a, [&] { sent = SendWindowMessage(kWindowMessageRedraw, w, nullptr, nullptr); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(gReceived.size(), 1u);
}

TEST_F(WindowKindsTest, AWindowAskedAboveTheScreenComesBelowTheToolBar)
{
    struct Case {
        const char* what;
        TbRect bounds;
        bool keepVisible;
        int16_t toolBar;
        // In the cases that move, the expected top is the tool bar height plus 50 (55 gives 105,
        // 30 gives 80) and the left is 20. A window asked at -300 to -200 therefore ends at 105 to
        // 205, its height of 100 unchanged.
        TbPoint at; // v, h
    } const cases[] = {
        { "above the screen, tool bar kind 0", { -300, 500, -200, 700 }, true, 55, { 105, 20 } },
        { "above the screen, tool bar kind 2", { -300, 500, -200, 700 }, true, 30, { 80, 20 } },
        { "right of the screen", { 100, 2000, 200, 2100 }, true, 55, { 105, 20 } },
        { "its title bar reachable: stays", { 100, 500, 200, 700 }, true, 55, { 100, 500 } },
        { "not asked to keep visible: stays", { -300, 500, -200, 700 }, false, 55, { -300, 500 } },
        { "parked far above (bottom -1000 or less): stays", { -1300, 500, -1000, 700 }, true, 55, { -1300, 500 } },
    };
    const int16_t a = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Static so that the lambda below can read it without a capture. It is assigned separately
        // because a static's initializer would run only on the first pass.
        static int16_t height;
        height = c.toolBar;
        TheToolBarPlacement().height = [] { return height; };
        TbWindow* w = NewIn(a, c.bounds, c.keepVisible);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->bounds.top, c.at.v);
        EXPECT_EQ(w->bounds.left, c.at.h);
        EXPECT_EQ(w->bounds.bottom - w->bounds.top, c.bounds.bottom - c.bounds.top);
        EXPECT_EQ(AppWindowLayerOption(53), 1);
        // Both bits of 0x41 must be set; the other bits of the option may have any value.
        EXPECT_EQ(AppWindowLayerOption(31) & 0x41, 0x41);
        In(a, [&] { TbWindowDispose(w); });
    }
    EXPECT_EQ(ToolBarHeightForKind(0), 55);
    EXPECT_EQ(ToolBarHeightForKind(2), 30);
}

TEST_F(WindowKindsTest, TheIconNumberSetForOneWindowAppliesToThatWindowOnly)
{
    const int16_t a = Launch();
    // The number serves one creation. Making the first window uses up 300 and brings the default
    // back, which is checked before the second window is made.
    SetWindowIconId(300);
    TbWindow* first = NewIn(a, TbRect { 100, 100, 200, 300 });
    EXPECT_EQ(GetWindowIconId(), kDefaultWindowIcon);
    TbWindow* second = NewIn(a, TbRect { 100, 100, 200, 300 });
    EXPECT_EQ(WindowSmallIcon(first), 300);
    EXPECT_EQ(WindowSmallIcon(second), kDefaultWindowIcon);
}

TEST_F(WindowKindsTest, MessagesReachOnlyTheCurrentProcesssWindows)
{
    const int16_t a = Launch(), b = Launch();
    TbWindow* w = NewIn(a, TbRect { 100, 100, 200, 300 });
    SetWindowKindHandler(Code("EXPL"), Recording);
    In(a, [&] { AttachWindowKindWithValue(w, Code("EXPL"), 4242); });
    EXPECT_EQ(FindWindowOfValue(4242), w);
    EXPECT_EQ(FindWindowOfValue(1), nullptr);
    EXPECT_EQ(WindowKindHandler(w), Recording);
    // Both start at the opposite of the expected answer, so a send that never ran would fail the
    // checks.
    bool fromB = true, fromA = false;
    In(b, [&] { fromB = SendWindowMessage(kWindowMessageClose, w, nullptr, nullptr); });
    In(a, [&] { fromA = SendWindowMessage(kWindowMessageClose, w, nullptr, nullptr); });
    EXPECT_FALSE(fromB) << "another process's window";
    EXPECT_TRUE(fromA);
    // One record, not two: the send from process b was refused before the handler was called, not
    // merely answered with false.
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].window, w);
    EXPECT_EQ(gReceived[0].message, kWindowMessageClose);

    // A window without a kind takes no message; the document flag follows the kind.
    TbWindow* plain = NewIn(a, TbRect { 100, 100, 200, 300 });
    In(a, [&] { fromA = SendWindowMessage(kWindowMessageClose, plain, nullptr, nullptr); });
    EXPECT_FALSE(fromA);
    In(a, [&] { AttachWindowKind(plain, Code("FORM")); });
    EXPECT_EQ(GetProcessWindowEntry(plain, false)->documentWindow, 1);
    EXPECT_EQ(GetProcessWindowEntry(w, false)->documentWindow, 0);

    // Idle messages go to the kinds that take them, of the current process only.
    SetWindowKindHandler(Code("PROC"), Recording);
    TbWindow* editor = NewIn(a, TbRect { 100, 100, 200, 300 });
    In(a, [&] { AttachWindowKind(editor, Code("PROC")); });
    // Drops the close message recorded above, so that what follows counts idle messages alone.
    gReceived.clear();
    In(b, [] { SendIdleMessages(); });
    EXPECT_TRUE(gReceived.empty());
    In(a, [] { SendIdleMessages(); });
    // Window w also belongs to process a and its "EXPL" handler is Recording too, so a single
    // record shows that "EXPL" takes no idle messages while "PROC" does.
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].window, editor);
    EXPECT_EQ(gReceived[0].message, kWindowMessageIdle);
}

TEST_F(WindowKindsTest, FrontWindowsAmongFloatingOnes)
{
    const int16_t a = Launch(), b = Launch();
    auto floating = [&](int16_t n) {
        TbWindow* w = nullptr;
        In(n, [&] {
            // The mark applies to the creation that follows, so it is set immediately before it
            // and in the same process. The document made later without it counts as an ordinary
            // window.
            SetNextAppWindowFloating(true);
            w = NewAppWindow(TbRect { 100, 100, 200, 300 }, false, nullptr, true, 720, 0, nullptr, -1, false, 0);
        });
        return w;
    };
    TbWindow* first = floating(a);
    TbWindow* second = floating(b);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->kind, 14) << "the creation marks it floating";
    EXPECT_EQ(FrontActiveWindow(), TbWindowGetFirst()) << "only floating windows: the first of the list";
    TbWindow* onTop = nullptr;
    In(a, [&] { onTop = FrontProcessWindow(); });
    EXPECT_EQ(GetProcessWindowEntry(onTop, false)->owner, a) << "its own floating window";
    // Unlike FrontProcessWindow, this lookup does not settle for a floating window, so process a,
    // which has nothing else, gets null.
    In(a, [&] { onTop = FrontWindowOfProcess(); });
    EXPECT_EQ(onTop, nullptr);

    TbWindow* document = NewIn(b, TbRect { 100, 100, 200, 300 });
    EXPECT_EQ(FrontActiveWindow(), document);
    In(a, [&] { onTop = FrontWindowOfProcess(); });
    EXPECT_EQ(onTop, nullptr) << "process b's document";
    In(b, [&] { onTop = FrontWindowOfProcess(); });
    EXPECT_EQ(onTop, document);
    In(b, [&] { TbWindowHide(document); });
    EXPECT_NE(FrontVisibleWindow(), document);
    // A floating window with the dialog reference counts as a dialog's.
    first->refCon = -1111;
    // The lookup goes by the reference number: no kind was ever attached to this window.
    EXPECT_EQ(FrontDialogWindow(), first);
}

TEST_F(WindowKindsTest, DialogWindowsHandTheirMessagesToTheDialogRoutines)
{
    // Static so that the captureless lambdas can reach them; statics keep their contents between
    // runs, hence the clearing.
    static std::vector<int32_t> events, objects;
    events.clear();
    objects.clear();
    TheDialogWindowRoutines().eventRoutine = [](TbWindow*, int32_t message, void*) {
        events.push_back(message);
        return true;
    };
    // This routine is not given the message number, so it records the constant for the one message
    // expected to lead here.
    TheDialogWindowRoutines().objectMessage = [](TbWindow*, void*) {
        objects.push_back(kWindowMessageObject);
        return true;
    };
    const int16_t a = Launch();
    TbWindow* w = NewIn(a, TbRect { 100, 100, 200, 300 });
    int dialogObject = 0;
    // Through the service the language's dialogs call: a pointer that is no window
    // (a dialog without its window yet) takes no kind.
    In(a, [&] {
        gWindowServices.AttachWindowKind(&dialogObject, kInternalDialogWindowKind);
        gWindowServices.AttachWindowKind(w, kInternalDialogWindowKind);
    });
    EXPECT_EQ(WindowKindOf(w), kWindowKindDialog);
    In(a, [&] {
        // Of these, 1, 3, 4 and 6 go to the event routine and 18 to the object routine. Messages 2
        // and 10 must reach neither, so they appear in neither list.
        for (int32_t m : { 1, 2, 3, 4, 6, 10, 18 })
            SendWindowMessage(m, w, nullptr, nullptr);
    });
    EXPECT_EQ(events, (std::vector<int32_t> { 1, 3, 4, 6 }));
    EXPECT_EQ(objects, (std::vector<int32_t> { 18 }));
}

TEST_F(WindowKindsTest, TheClipboardWindowShowsTheFirst32700Characters)
{
    struct Case {
        // One length above the limit, one exactly on it and one below: only the 40000 characters
        // are cut.
        int32_t length;
        int32_t shown;
    } const cases[] = { { 40000, kClipboardTextLimit }, { kClipboardTextLimit, kClipboardTextLimit }, { 12, 12 } };
    const int16_t a = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(size_t(c.length), 'x');
        // Puts a carriage return after each run of 80 characters, at 80, 161, 242 and so on. The
        // text of 12 characters gets none.
        for (size_t i = 80; i < text.size(); i += 81)
            text[i] = '\r';
        TbScrapClear();
        ASSERT_EQ(TbScrapPut(int32_t(text.size()), "TEXT"_os, text.data()), noErr);
        In(a, [] { ShowClipboardWindow(); });
        TbWindow* w = ClipboardWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(WindowKindOf(w), kWindowKindClipboard);
        EXPECT_EQ(w->refCon, kClipboardReference);
        EXPECT_EQ(w->bounds.left, 50);
        EXPECT_EQ(w->bounds.right, 400);
        EXPECT_EQ(ClipboardWindowTextLength(), c.shown);
        Str255 title;
        TbWindowGetTitle(w, title);
        // The title is a Pascal string: its length is in byte 0 and its characters start at byte
        // 1.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Clipboard") << "'STR#' 71 item 6";
        // Showing it again brings the same window forward; message 2 closes it.
        In(a, [] { ShowClipboardWindow(); });
        EXPECT_EQ(ClipboardWindow(), w);
        // Sent as process a, which opened the window, because a message from another process would
        // be refused. Once closed, the window is forgotten, and the next case opens a new one.
        In(a, [&] { SendWindowMessage(kWindowMessageClose, w, nullptr, nullptr); });
        EXPECT_EQ(ClipboardWindow(), nullptr);
    }
}

TEST_F(WindowKindsTest, WindowsFollowTheKindOfTheFrontWindowOnceItHasStayed)
{
    const int16_t a = Launch();
    TbWindow* form = NewIn(a, TbRect { 100, 100, 200, 300 });
    TbWindow* formTools = NewIn(a, TbRect { 100, 400, 200, 500 });
    TbWindow* explorerTools = NewIn(a, TbRect { 100, 600, 200, 700 });
    In(a, [&] {
        AttachWindowKind(form, Code("FORM"));
        // For these tool windows the attached value is the kind they follow: this one belongs with
        // "FORM" windows, the next with "EXPL" windows.
        AttachWindowKindWithValue(formTools, Code("TlKt"), int32_t(Code("FORM")));
        AttachWindowKindWithValue(explorerTools, Code("TlKt"), int32_t(Code("EXPL")));
        TbWindowSelect(form);
    });
    auto idle = [&](int64_t ticks) {
        m_clock.AdvanceTicks(ticks);
        In(a, [] { UpdateFollowingWindows(); });
    };
    // This pass lets the update notice the new front window, from which the delay is counted. The
    // next two steps add up to exactly kFollowDelayTicks, so the change must come on the last tick
    // and not one earlier.
    idle(0);
    EXPECT_TRUE(formTools->visible && explorerTools->visible) << "the front window has only just come";
    idle(kFollowDelayTicks - 1);
    EXPECT_TRUE(explorerTools->visible);
    idle(1);
    EXPECT_TRUE(formTools->visible) << "the front window is a form";
    EXPECT_FALSE(explorerTools->visible);
    SetFollowerHiding(1);
    // No ticks pass here: once the front window has stayed long enough, a change of the hiding
    // value takes effect at the next update.
    idle(0);
    EXPECT_FALSE(formTools->visible) << "hidden while the hiding value is set";
    SetFollowerHiding(0);
    idle(0);
    EXPECT_TRUE(formTools->visible);
    In(a, [&] { TbWindowHide(form); });
    idle(0);
    EXPECT_FALSE(formTools->visible) << "no front window of kind 1 or 4";
}

TEST_F(WindowKindsTest, GrowingKeepsTheLimitsAndZoomingFillsTheUsableAreaThenGoesBack)
{
    const int16_t a = Launch();
    TbWindow* w = NewIn(a, TbRect { 100, 100, 200, 300 });
    struct Case {
        const char* what;
        TbPoint release; // v, h, from the grow box at (200, 300)
        // Expected size is the starting 200 by 100 plus the drag, held to the limits. Releasing at
        // (260, 420) adds 120 and 60, giving 320 by 160. Releasing at (120, 150) would give 50 by
        // 20, raised to 250 by 100; (700, 1000) would give 900 by 600, lowered to 400 by 500.
        int16_t width, height;
    } const cases[] = {
        { "within the limits", { 260, 420 }, 320, 160 },
        { "below the minimum", { 120, 150 }, 250, 100 },
        { "past the maximum", { 700, 1000 }, 400, 500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        In(a, [&] {
            // Each case must start from the same size, since the press at (200, 300) is on the
            // grow box only while the window is 200 wide and 100 high.
            TbWindowResize(w, 200, 100, false);
            // The pointer takes h before v, the reverse of TbPoint. It is placed before the call
            // because growing reads the release position from it.
            HostInputSetPointer(c.release.h, c.release.v);
            TbEventRecord press {};
            press.what = kEventMouseDown;
            press.where = TbPoint { 200, 300 };
            GrowAppWindowWithin(w, press, 250, 400, 100, 500);
        });
        EXPECT_EQ(w->bounds.right - w->bounds.left, c.width);
        EXPECT_EQ(w->bounds.bottom - w->bounds.top, c.height);
    }
    HostInputReset();
    // Holds the size left by the last grow case, 400 by 500, which the second zoom has to restore.
    const TbRect before = w->bounds;
    In(a, [&] { ZoomAppWindow(w, 0); });
    const TbRect usable = GetMainWindowContentRect();
    EXPECT_EQ(w->bounds.left, usable.left + 3);
    EXPECT_EQ(w->bounds.right, usable.right - 4);
    EXPECT_EQ(w->bounds.bottom, usable.bottom - 5);
    // The bounds leave out the title bar, so the top needs its height on top of the margin; the
    // other sides need only a few pixels.
    EXPECT_EQ(w->bounds.top, usable.top + kTbTitleBarHeight + 1 + 2);
    In(a, [&] { ZoomAppWindow(w, 0); });
    EXPECT_EQ(w->bounds.left, before.left) << "back to the place it had";
    EXPECT_EQ(w->bounds.top, before.top);
    EXPECT_EQ(w->bounds.right, before.right);
    EXPECT_EQ(w->bounds.bottom, before.bottom);
}

TEST_F(WindowKindsTest, AlertsCentreOnTheMainWindowsContent)
{
    // Read through the alerts' own service table, so this also checks that the entry is connected.
    // With no tool bar placement set, the area starts right under the menu bar.
    const TbRect area = gAlertDialogServices.MainWindowContentRect();
    EXPECT_EQ(area.top, kTbMenuBarHeight);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.bottom, 768);
    EXPECT_EQ(area.right, 1024);
}

} // namespace
