#include "app/ProcessWindows.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/windows/EventServices.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include "tests/app/SchedulerFixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace {

using schedtest::SchedulerFixture;

// Work handed to a process: each slice runs what is queued for it, then yields.
std::map<int16_t, std::deque<std::function<void()>>> gWork;

void WorkingProcess()
{
    for (;;) {
        auto& todo = gWork[CurrentProcessNumber()];
        while (!todo.empty()) {
            auto job = std::move(todo.front());
            todo.pop_front();
            job();
        }
        YieldProcess();
    }
}

TbRect Rect(int16_t top, int16_t left, int16_t bottom, int16_t right) { return { top, left, bottom, right }; }

class ProcessWindowsTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        ShutDownScheduler();
        gWork.clear();
        TbWindowsServeEntries();
        TbEventsServeEntries();
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, schedtest::FakeWaitNextEvent);
        InstallProcessWindows();
        InitScheduler();
    }
    void TearDown() override
    {
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        ResetProcessWindows();
        ResetProcessEvents();
        TbEventsSetUpdateSource(nullptr);
        gWork.clear();
        SchedulerFixture::TearDown();
    }
    int16_t Start() { return NewProcess(WorkingProcess, 1, 0, false); }
    // Runs `job` inside process n during one round.
    void In(int16_t n, std::function<void()> job)
    {
        gWork[n].push_back(std::move(job));
        Rounds(1);
    }
    TbWindow* NewIn(int16_t n, int32_t kind, int16_t left = 10, bool visible = true)
    {
        TbWindow* made = nullptr;
        In(n, [&] {
            SetNextWindowKind(kind);
            made = TbWindowNew(Rect(40, left, 140, int16_t(left + 100)), nullptr, visible, false, false, 0, true);
        });
        return made;
    }
    std::vector<TbWindow*> Order()
    {
        std::vector<TbWindow*> out;
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
            out.push_back(w);
        return out;
    }
    V7QEventQueue& Queue(int16_t n) { return *ProcessEntryOf(n)->eventQueue; }
    TbEventRecord Record(uint16_t what, uint32_t message = 0, uint16_t modifiers = 0)
    {
        TbEventRecord r {};
        r.what = what;
        r.message = message;
        r.modifiers = modifiers;
        return r;
    }
};

// The layer's window call, made from a process, reaches the scheduler's replacement.
TEST_F(ProcessWindowsTest, APatchedWindowCallReachesTheScheduler)
{
    int16_t a = Start(), b = Start();
    TbWindow* wa = NewIn(a, 0);
    TbWindow* wb = NewIn(b, 0);
    ASSERT_TRUE(wa && wb);
    EXPECT_EQ(ProcessOfWindow(wa), a);
    EXPECT_EQ(ProcessOfWindow(wb), b);
    EXPECT_EQ(ProcessWindowCount(), 2);
    EXPECT_EQ(ActiveProcessWindow(), wb);

    // And the event calls: a process asking the layer is served from its own queue.
    PostProcessEvent(Record(kEventKeyDown, 'x'), a);
    TbEventRecord got {};
    bool answered = false;
    In(a, [&] { answered = TbEventGetNext(1u << kEventKeyDown, &got); });
    EXPECT_TRUE(answered);
    uint32_t message = got.message;
    EXPECT_EQ(message, uint32_t('x'));
    EXPECT_EQ(TbEventCount(), 0); // the layer's queue was never involved
}

TEST_F(ProcessWindowsTest, PalettesStayInFrontOfDocuments)
{
    int16_t a = Start();
    TbWindow* doc = NewIn(a, kWindowKindDocument);
    TbWindow* palette = NewIn(a, kWindowKindPalette);
    TbWindow* doc2 = NewIn(a, kWindowKindDocument);
    EXPECT_EQ(Order(), (std::vector<TbWindow*> { palette, doc2, doc }));
    In(a, [&] { TbWindowSelect(doc); });
    EXPECT_EQ(Order(), (std::vector<TbWindow*> { palette, doc, doc2 }));
    EXPECT_EQ(ActiveProcessWindow(), doc);
    EXPECT_TRUE(palette->hilited);
    EXPECT_TRUE(doc->hilited);
    EXPECT_FALSE(doc2->hilited);

    // Insertion points, by kind.
    EXPECT_EQ(FindInsertionPoint(nullptr, nullptr, kWindowKindDocument), palette);
    EXPECT_EQ(FindInsertionPoint(nullptr, doc, kWindowKindDocument), doc);
    EXPECT_EQ(FindInsertionPoint(nullptr, nullptr, kWindowKindPalette), kInsertAtFront);
    EXPECT_EQ(FindInsertionPoint(nullptr, nullptr, kWindowKindModal), kInsertAtFront);
}

// The framework's floating and plain windows tell the process windows their kind first.
TEST_F(ProcessWindowsTest, FrameworkWindowsTellTheirKindBeforeTheyAreMade)
{
    int16_t a = Start();
    struct Case {
        int32_t windowKind, processKind;
    };
    for (const Case c : { Case { 6, kWindowKindPalette }, Case { 7, kWindowKindPlain }, Case { 8, kWindowKindPlain },
             Case { 5, kWindowKindDocument } }) {
        In(a, [&] {
            VWindow window(nullptr, c.windowKind, false, false, true);
            EXPECT_EQ(c.processKind, GetProcessWindowKind(window.GetToolboxWindow())) << c.windowKind;
            EXPECT_EQ(0, GetNextWindowKind());
        });
    }
}

// The Windows menu's arranging items: cascade keeps the order and steps each window by
// a title bar from the corner (unfolding it), fold-all folds documents only, and the
// folded windows line up on the bottom edge, a row higher when the next one does not fit.
TEST_F(ProcessWindowsTest, ArrangingTheDocumentWindows)
{
    int16_t a = Start();
    TbWindow* back = NewIn(a, kWindowKindDocument, 10);
    TbWindow* palette = NewIn(a, kWindowKindPalette, 300);
    TbWindow* middle = NewIn(a, kWindowKindDocument, 200);
    TbWindow* hidden = NewIn(a, kWindowKindDocument, 50, false);
    TbWindow* front = NewIn(a, kWindowKindDocument, 120);
    const std::vector<TbWindow*> order = Order();
    const TbRect area = Rect(20, 0, 400, 250);
    TbWindowSetCollapsed(middle, true);

    EXPECT_EQ(ArrangeDocumentWindows(WindowArrangement::Cascade, area), 3);
    EXPECT_EQ(Order(), order) << "the stacking order stays";
    const struct {
        TbWindow* window;
        int16_t top, left;
    } cascaded[] = { { back, 44, 4 }, { middle, 66, 26 }, { front, 88, 48 } };
    for (const auto& c : cascaded) {
        EXPECT_EQ(c.window->bounds.top, c.top);
        EXPECT_EQ(c.window->bounds.left, c.left);
        EXPECT_EQ(c.window->bounds.right - c.window->bounds.left, 100) << "the size stays";
        EXPECT_FALSE(c.window->collapsed);
    }
    EXPECT_EQ(palette->bounds.left, 300) << "palettes stay where they are";
    EXPECT_EQ(hidden->bounds.left, 50);

    EXPECT_EQ(ArrangeDocumentWindows(WindowArrangement::FoldAll, area), 3);
    EXPECT_TRUE(back->collapsed && middle->collapsed && front->collapsed);
    EXPECT_FALSE(palette->collapsed);
    EXPECT_FALSE(hidden->collapsed);
    EXPECT_EQ(ArrangeDocumentWindows(WindowArrangement::FoldAll, area), 0) << "nothing left to fold";

    // Two 100-pixel titles fit in the 250 pixels of a row; the third goes a row up.
    EXPECT_EQ(ArrangeDocumentWindows(WindowArrangement::LineUpFolded, area), 3);
    const struct {
        TbWindow* window;
        int16_t titleTop, left;
    } lined[] = { { back, 378, 0 }, { middle, 378, 102 }, { front, 356, 0 } };
    for (const auto& c : lined) {
        EXPECT_EQ(c.window->bounds.top - kTbTitleBarHeight, c.titleTop);
        EXPECT_EQ(c.window->bounds.left, c.left);
    }
}

// Cascading more windows than the upper half of the area holds starts again at the
// corner instead of running the titles off the screen.
TEST_F(ProcessWindowsTest, ACascadeStartsAgainAtTheCorner)
{
    int16_t a = Start();
    std::vector<TbWindow*> windows;
    for (int n = 0; n < 5; ++n)
        windows.push_back(NewIn(a, kWindowKindDocument));
    // 100 pixels high: two steps of 22 fit in its upper half.
    ASSERT_EQ(ArrangeDocumentWindows(WindowArrangement::Cascade, Rect(0, 0, 100, 400)), 5);
    const int16_t tops[] = { 24, 46, 24, 46, 24 };
    for (size_t n = 0; n < windows.size(); ++n)
        EXPECT_EQ(windows[n]->bounds.top, tops[n]) << n;
}

TEST_F(ProcessWindowsTest, HidingTheFrontDocumentActivatesTheNextVisibleOne)
{
    int16_t a = Start();
    TbWindow* first = NewIn(a, kWindowKindDocument);
    TbWindow* hidden = NewIn(a, kWindowKindDocument, 10, false);
    TbWindow* front = NewIn(a, kWindowKindDocument);
    ASSERT_EQ(ActiveProcessWindow(), front);
    In(a, [&] { TbWindowHide(front); });
    EXPECT_FALSE(front->visible);
    EXPECT_FALSE(hidden->visible);
    EXPECT_EQ(FrontDocumentWindow(), first);
    EXPECT_EQ(ActiveProcessWindow(), first);
    EXPECT_TRUE(first->hilited);
}

TEST_F(ProcessWindowsTest, AHiddenProcessKeepsItsWindowsHiddenUntilItIsShown)
{
    int16_t a = Start();
    TbWindow* byProgram = NewIn(a, kWindowKindDocument, 10, false);
    TbWindow* plain = NewIn(a, kWindowKindDocument, 10, false);
    SetHiddenByProgram(byProgram, true);
    ProcessEntryOf(a)->hidden = 1;
    In(a, [&] { TbWindowShow(plain); });
    EXPECT_FALSE(plain->visible);
    SetHiddenByProgram(byProgram, true);
    ShowProcess(a);
    EXPECT_TRUE(plain->visible);
    EXPECT_FALSE(byProgram->visible);

    // A window parked far to the left stays hidden.
    TbWindow* parked = NewIn(a, kWindowKindDocument, -6000, false);
    In(a, [&] { TbWindowShow(parked); });
    EXPECT_FALSE(parked->visible);
}

TEST_F(ProcessWindowsTest, InvalidationKeepsOnlyThePartInsideTheWindow)
{
    int16_t a = Start();
    TbWindow* w = NewIn(a, kWindowKindDocument); // 100 x 100
    InvalidateWindowRect(w, Rect(-20, 50, 30, 300));
    const WindowUpdateNode* node = FindUpdateNode(w);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->pending.Box().top, 0);
    EXPECT_EQ(node->pending.Box().left, 50);
    EXPECT_EQ(node->pending.Box().bottom, 30);
    EXPECT_EQ(node->pending.Box().right, 100);
    InvalidateWindowRect(w, Rect(500, 500, 600, 600)); // wholly outside: nothing
    EXPECT_EQ(FindUpdateNode(w)->pending.Box().bottom, 30);
    // Two corners: the pending region is their union, not the box around them.
    InvalidateWindowRect(w, Rect(90, 0, 120, 10));
    EXPECT_TRUE(FindUpdateNode(w)->pending.Contains(5, 95));
    EXPECT_FALSE(FindUpdateNode(w)->pending.Contains(5, 60));
    TbScopedRegion before;
    TbRegionCopy(w->port.clipRegion, before);
    BeginWindowUpdate(w);
    EXPECT_EQ(FindUpdateNode(w), nullptr);
    ASSERT_NE(w->port.clipRegion, nullptr);
    EXPECT_EQ((*w->port.clipRegion)->bounds.top, 0); // drawing is limited to the update
    EXPECT_EQ((*w->port.clipRegion)->bounds.bottom, 100);
    EXPECT_FALSE(TbPointInRegion({ 60, 5 }, w->port.clipRegion));
    // The screen was composited while the update waited: what the update draws must
    // still reach it.
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
    TbWindowsComposite(screen);
    ASSERT_FALSE(TbWindowsCompositePending());
    EndWindowUpdate(w);
    EXPECT_TRUE(TbWindowsCompositePending()) << "the drawn update is composited again";
    cairo_surface_destroy(screen);
    EXPECT_EQ(Sched().updateDepth, 0);
    EXPECT_EQ((*w->port.clipRegion)->bounds.bottom, before->bounds.bottom);
}

TEST_F(ProcessWindowsTest, ClosingAWindowRemovesItsEventsFromEveryQueue)
{
    int16_t a = Start(), b = Start();
    TbWindow* w = NewIn(a, kWindowKindDocument);
    TbWindow* other = NewIn(b, kWindowKindDocument);
    for (int16_t n : { a, b })
        Queue(n).RemoveIf([](const V7QEvent&) { return true; });
    for (int16_t n : { a, b }) {
        PostProcessEvent(Record(kEventWindowActivation, w->id, 1), n);
        PostProcessEvent(Record(kEventWindowActivation, other->id, 1), n);
        PostProcessEvent(Record(kEventKeyDown, 'k'), n);
    }
    uint32_t id = w->id;
    In(a, [&] { TbWindowDispose(w); });
    for (int16_t n : { a, b }) {
        bool named = false;
        for (int32_t i = 0; i < Queue(n).Count(); ++i)
            named |= Queue(n).At(i)->Message() == id;
        EXPECT_FALSE(named);
        EXPECT_EQ(Queue(n).Count(), 2);
    }
    EXPECT_EQ(ProcessWindowCount(), 1);
}

TEST_F(ProcessWindowsTest, QueueRulesByKind)
{
    int16_t a = Start();
    TbWindow* w = NewIn(a, kWindowKindDocument);
    Queue(a).RemoveIf([](const V7QEvent&) { return true; });

    // A kind-38 pair for one window with opposite bits cancels out.
    PostProcessEvent(Record(kEventWindowActivation, w->id, 0), a);
    PostProcessEvent(Record(kEventWindowActivation, w->id, 1), a);
    EXPECT_EQ(Queue(a).Count(), 0);

    // Past 200 the oldest mouse, key or kind-38 event goes (not an application event).
    PostProcessEvent(Record(kEventApplication, 1), a);
    PostProcessEvent(Record(kEventKeyUp, 2), a);
    PostProcessEvent(Record(kEventMouseDown, 3), a);
    for (uint32_t i = 0; i < 197; ++i)
        PostProcessEvent(Record(kEventKeyDown, 100 + i), a);
    ASSERT_EQ(Queue(a).Count(), 200);
    EXPECT_EQ(Queue(a).At(2)->Message(), 3u);
    EXPECT_EQ(Queue(a).At(2)->What(), kEventMouseDown);
    PostProcessEvent(Record(kEventKeyDown, 999), a);
    EXPECT_EQ(Queue(a).Count(), 200);
    EXPECT_EQ(Queue(a).At(0)->What(), kEventApplication);
    EXPECT_EQ(Queue(a).At(1)->What(), kEventKeyUp);
    EXPECT_EQ(Queue(a).At(2)->Message(), 100u); // the mouse down went

    // Update and activate events are not queued.
    PostProcessEvent(Record(kEventUpdate, w->id), a);
    EXPECT_EQ(Queue(a).Count(), 200);
    EXPECT_NE(FindUpdateNode(w), nullptr);
}

TEST_F(ProcessWindowsTest, AnUpdateComesBeforeKeysOnlyAfterANonUpdate)
{
    int16_t a = Start();
    TbWindow* w = NewIn(a, kWindowKindDocument);
    Queue(a).RemoveIf([](const V7QEvent&) { return true; });
    ForgetPendingActivations(w);
    PostProcessEvent(Record(kEventKeyDown, 'a'), a);
    PostProcessEvent(Record(kEventKeyDown, 'b'), a);
    InvalidateWindowRect(w, Rect(0, 0, 10, 10));
    std::vector<uint16_t> kinds;
    for (int i = 0; i < 3; ++i) {
        V7QEvent* ev = PeekOrTakeProcessEvent(a, 0x148, true);
        ASSERT_NE(ev, nullptr);
        kinds.push_back(ev->What());
        ev->Release();
    }
    // The update stays listed until it is drawn, so it comes between the keys.
    EXPECT_EQ(kinds, (std::vector<uint16_t> { kEventUpdate, kEventKeyDown, kEventUpdate }));
    // Without the update bit in the mask the keys come in order.
    V7QEvent* key = PeekOrTakeProcessEvent(a, 0x108, true);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Message(), uint32_t('b'));
    key->Release();
}

TEST_F(ProcessWindowsTest, ABusyPollingLoopYieldsOnceAfterSixtyFruitlessPolls)
{
    int16_t a = Start();
    int16_t b = Start();
    int bRuns = 0;
    gWork[b].push_back([&] {
        for (;;) {
            ++bRuns;
            YieldProcess();
        }
    });
    Rounds(1);
    int before = bRuns;
    int yieldsSeen = 0;
    In(a, [&] {
        ProcessEntryOf(a)->lastEventTicks = TbTicksGet() - 31;
        ProcessEntryOf(a)->pollsSinceEvent = 0;
        int start = bRuns;
        TbEventRecord r;
        for (int i = 0; i < 61; ++i)
            TbEventGetNext(kEveryEvent, &r);
        yieldsSeen = bRuns - start;
    });
    Rounds(1); // a yielded inside its job: it finishes it now
    EXPECT_EQ(yieldsSeen, 1);
    EXPECT_GT(bRuns, before);
}

} // namespace

namespace {

std::vector<int16_t> gDrawnBy;
void RecordingHandler(TbWindow*, int32_t reference)
{
    gDrawnBy.push_back(int16_t(CurrentProcessNumber() * 100 + reference));
}

// A busy process's window is drawn by its own handler when the scheduler's poll finds
// its update, inside the owner, between two of its slices.
TEST_F(ProcessWindowsTest, TheScheduledUpdateRunsTheHandlerInsideTheOwner)
{
    gDrawnBy.clear();
    int16_t a = Start(), b = Start();
    TbWindow* w = NewIn(a, kWindowKindDocument);
    TbWindow* quiet = NewIn(b, kWindowKindDocument);
    SetWindowHandler(w, RecordingHandler, 7);
    SetWindowHandler(quiet, RecordingHandler, 8);
    ChangeSuspendCount(quiet, false); // suspended: not drawn
    InvalidateWindowRect(w, Rect(0, 0, 10, 10));
    InvalidateWindowRect(quiet, Rect(0, 0, 10, 10));
    schedtest::TheLog().nextEvent = [](TbEventRecord* e) { return TbEventWaitNextLayer(kEveryEvent, e, 0, nullptr); };
    Rounds(1, 1, true);
    EXPECT_EQ(gDrawnBy, std::vector<int16_t> { int16_t(a * 100 + 7) });
    EXPECT_EQ(FindUpdateNode(w), nullptr);
    EXPECT_NE(FindUpdateNode(quiet), nullptr);
    EXPECT_EQ(ProcessEntryOf(a)->inWindowHandler, 0);
    // Nothing servable is left: the poll gets no update event.
    TbEventRecord e;
    EXPECT_FALSE(TbEventFetch(1u << kEventUpdate, &e, true));
    schedtest::TheLog().nextEvent = nullptr;
}

} // namespace

namespace {

// A process in a modal dialog waits while it is hidden, then until its dialog is in front.
TEST_F(ProcessWindowsTest, AModalDialogWaitsForItsProcessToBeShown)
{
    int16_t a = Start();
    TbWindow* doc = NewIn(a, kWindowKindDocument);
    ProcessEntryOf(a)->hidden = 1;
    TbWindow* dialog = NewIn(a, kWindowKindModal);
    ASSERT_FALSE(dialog->visible);
    int16_t hit = -1;
    TbWindow* frontInside = nullptr;
    gWork[a].push_back([&] {
        TbEntryAs<TbModalDialogProc>(kTrapModalDialog)(nullptr, &hit);
        frontInside = TbWindowGetFront();
    });
    Rounds(3);
    EXPECT_EQ(hit, -1);
    EXPECT_EQ(ProcessEntryOf(a)->modalCount, 1);
    ShowProcess(a);
    Rounds(2);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(ProcessEntryOf(a)->modalCount, 0);
    EXPECT_EQ(frontInside, dialog);
    EXPECT_TRUE(doc->visible);
}

} // namespace

namespace {

int gExplorerOpened = 0;
int gInterrupts = 0;

TEST_F(ProcessWindowsTest, EventsAreRoutedToTheOwnersOfTheirWindows)
{
    gExplorerOpened = gInterrupts = 0;
    // The key combination always asks for a process of the explorer's own.
    TheProcessEventServices().openRuntimeExplorer = [](bool ownProcess) { gExplorerOpened += ownProcess ? 1 : 100; };
    TheProcessEventServices().setRuntimeInterrupt = [] { ++gInterrupts; };
    int16_t a = Start(), b = Start();
    TbWindow* docA = NewIn(a, kWindowKindDocument, 10);
    TbWindow* docB = NewIn(b, kWindowKindDocument, 300);
    ASSERT_EQ(FrontDocumentWindow(), docB);
    EXPECT_EQ(Sched().shownMenuBarProcess, b);

    auto key = [](uint8_t c, uint8_t code, uint16_t modifiers) {
        TbEventRecord r {};
        r.what = kEventKeyDown;
        r.message = c | (uint32_t(code) << 8);
        r.modifiers = modifiers;
        return r;
    };
    struct Case {
        const char* what;
        TbEventRecord event;
        int16_t expected;
    };
    TbEventRecord clickA {};
    clickA.what = kEventMouseDown;
    clickA.where = { 60, 20 }; // in docA's content, which docB does not cover
    TbEventRecord desk {};
    desk.what = kEventMouseDown;
    desk.where = { 700, 1000 };
    for (const Case& c : { Case { "a key", key('k', 0x28, 0), b },
                           Case { "F9 with control and shift", key(0x10, 0x65, kModifierControl | kModifierShift), 0 },
                           Case { "control-escape", key(27, 0x35, kModifierControl), 0 },
                           Case { "a click in a's window", clickA, a }, Case { "the desk", desk, 0 },
                           // A click behind the front window does not activate it: its
                           // owner selects it.
                           Case { "a key after the click", key('k', 0x28, 0), b } })
        EXPECT_EQ(RouteEvent(c.event), c.expected) << c.what;
    EXPECT_EQ(gExplorerOpened, 1);
    EXPECT_EQ(ActiveProcessWindow(), docB);
    In(a, [&] { TbWindowSelect(docA); });
    EXPECT_EQ(ActiveProcessWindow(), docA);
    EXPECT_EQ(Sched().shownMenuBarProcess, a);
    EXPECT_EQ(RouteEvent(key('k', 0x28, 0)), a);
    // The edit shortcuts go to the front modal window's owner.
    TbWindow* dialogB = NewIn(b, kWindowKindModal, 600);
    EXPECT_EQ(FrontModalWindow(), dialogB);
    EXPECT_EQ(RouteEvent(key(3, 'C', kModifierControl)), b);

    // With an interrupt process every key goes to it, but control-shift-backspace
    // interrupts the runtime.
    Sched().keyInterruptProcess = b;
    EXPECT_EQ(RouteEvent(key('k', 0x28, 0)), b);
    EXPECT_EQ(RouteEvent(key(8, 0x33, kModifierControl | kModifierShift)), 0);
    EXPECT_EQ(gInterrupts, 1);
    EXPECT_EQ(Sched().keyInterruptProcess, 0);

    // Suspending makes the front window's deactivation pending for its owner.
    TbEventRecord suspend {};
    suspend.what = kEventOperatingSystem;
    suspend.message = kOsSuspendResumeMessage;
    EXPECT_EQ(RouteEvent(suspend), 0);
    EXPECT_TRUE(ApplicationInBackground());
    EXPECT_EQ(PendingDeactivation(), dialogB);
    EXPECT_FALSE(dialogB->hilited);
    TheProcessEventServices() = ProcessEventServices {};
}

} // namespace

namespace {

TEST_F(ProcessWindowsTest, AnEventLoopDrawsItsOwnUpdatesAndAnAbortEndsAModalWait)
{
    gDrawnBy.clear();
    int16_t a = Start();
    TbWindow* w = NewIn(a, kWindowKindDocument);
    SetWindowHandler(w, RecordingHandler, 3);
    Queue(a).RemoveIf([](const V7QEvent&) { return true; });
    ForgetPendingActivations(w);
    InvalidateWindowRect(w, Rect(0, 0, 5, 5));
    PostProcessEvent(Record(kEventKeyDown, 'q'), a);
    std::vector<int16_t> answers;
    std::vector<uint16_t> kinds;
    In(a, [&] {
        for (int i = 0; i < 2; ++i) {
            TbEventRecord e {};
            answers.push_back(NextProcessEvent(0x148, &e, 0));
            kinds.push_back(e.what);
        }
    });
    Rounds(2);
    EXPECT_EQ(answers, (std::vector<int16_t> { 0, 257 }));
    EXPECT_EQ(kinds, (std::vector<uint16_t> { kEventNull, kEventKeyDown }));
    EXPECT_EQ(gDrawnBy, std::vector<int16_t> { int16_t(a * 100 + 3) });
    EXPECT_EQ(FindUpdateNode(w), nullptr);

    TheSchedulerHooks().abortRequested = [](int16_t) { return true; };
    uint32_t message = 0;
    In(a, [&] {
        ++ProcessEntryOf(a)->modalCount;
        TbEventRecord e {};
        TbEventWaitNext(kEveryEvent, &e, 30, nullptr);
        message = e.message;
        --ProcessEntryOf(a)->modalCount;
    });
    EXPECT_EQ(message & 0xFF, 13u);
    TheSchedulerHooks().abortRequested = nullptr;
}

} // namespace

namespace {

std::vector<uint16_t> gFiltered;
int gIdles = 0;

// The event loop of a process offers each event it takes to the filter (the windows of
// plug-in areas): what the filter used comes back as a null event; with nothing to
// take, the idle hook runs.
TEST_F(ProcessWindowsTest, TheEventLoopOffersItsEventsToTheFilterAndIdlesWithout)
{
    gFiltered.clear();
    gIdles = 0;
    SetProcessEventFilter([](const TbEventRecord& e) {
        gFiltered.push_back(e.what);
        return (e.message & 0xFF) == 'x';
    });
    SetProcessIdleHook([] { ++gIdles; });
    int16_t a = Start();
    Queue(a).RemoveIf([](const V7QEvent&) { return true; });
    PostProcessEvent(Record(kEventKeyDown, 'x'), a);
    PostProcessEvent(Record(kEventKeyDown, 'y'), a);
    std::vector<std::pair<int16_t, uint32_t>> seen;
    In(a, [&] {
        for (int i = 0; i < 3; ++i) {
            TbEventRecord e {};
            const int16_t got = NextProcessEvent(kEveryEvent, &e, 0);
            seen.emplace_back(got, e.what == kEventNull ? 0u : e.message & 0xFF);
        }
    });
    Rounds(3);
    SetProcessEventFilter(nullptr);
    SetProcessIdleHook(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<int16_t, uint32_t> { 0, 0u })) << "the filter took the first key";
    EXPECT_EQ(seen[1], (std::pair<int16_t, uint32_t> { 257, uint32_t('y') })) << "the second goes on to the loop";
    EXPECT_EQ(gFiltered, (std::vector<uint16_t> { kEventKeyDown, kEventKeyDown }));
    EXPECT_EQ(seen[2].first, 0);
    EXPECT_GE(gIdles, 1) << "the idle pass ran with nothing to take";
}

} // namespace

namespace {

TEST_F(ProcessWindowsTest, WindowsOpenAtSchedulerStartBelongToProcessOne)
{
    ShutDownScheduler();
    TbWindow* early = TbWindowNewLayer(Rect(40, 10, 100, 100), nullptr, true, false, false, 0, true);
    InitScheduler();
    const ProcessWindowEntry* e = GetProcessWindowEntry(early, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, 1);
    EXPECT_EQ(e->kind, kWindowKindDocument);
    int16_t one = Start();
    ASSERT_EQ(one, 1);
    EXPECT_EQ(ProcessOfWindow(early), 1);
}

} // namespace

namespace {

TEST_F(ProcessWindowsTest, TheSystemsOwnKindsComeOnlyToTheEveryEventMask)
{
    int16_t a = Start();
    Queue(a).RemoveIf([](const V7QEvent&) { return true; });
    PostApplicationEvent(a, 0x48454C50 /* 'HELP' */, 12);
    EXPECT_EQ(PeekOrTakeProcessEvent(a, 0x7FFF, true), nullptr);
    V7QEvent* ev = PeekOrTakeProcessEvent(a, kEveryEvent, true);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->What(), kEventApplication);
    EXPECT_EQ(ev->Message(), 0x48454C50u);
    ev->Release();
}

} // namespace

namespace {

TEST_F(ProcessWindowsTest, ClosingSelectingAndTheSpecialWindows)
{
    int16_t one = Start(), a = Start();
    ASSERT_EQ(one, 1);
    TbWindow* back = NewIn(a, kWindowKindDocument, 10);
    TbWindow* front = NewIn(a, kWindowKindDocument, 300);
    // Closing the window whose port is current makes the front window's current.
    In(a, [&] {
        TbPortSetCurrent(&front->port);
        TbWindowDispose(front);
    });
    EXPECT_EQ(TbPortCurrent(), &back->port);
    EXPECT_EQ(ActiveProcessWindow(), back);

    TbWindow* other = NewIn(a, kWindowKindDocument, 300);
    ASSERT_EQ(ActiveProcessWindow(), other);
    In(a, [&] {
        SetSelectWithoutActivation(true);
        TbWindowSelect(back);
    });
    EXPECT_EQ(TbWindowGetFirst(), back);
    EXPECT_EQ(ActiveProcessWindow(), other); // brought forward, not activated

    // The debugger's own window counts as process 1's, and is never selected.
    TbWindow* debugger = TbWindowNewLayer(Rect(400, 400, 500, 500), nullptr, true, false, false, 0, false);
    SetProcessOneWindows(debugger, nullptr);
    EXPECT_EQ(ProcessOfWindow(debugger), 1);
    TbWindowSelect(debugger);
    EXPECT_NE(TbWindowGetFirst(), debugger);

    // A click outside a transient pop-up closes it.
    TbWindow* popUp = NewIn(a, kWindowKindPlain, 700);
    SetTransientWindow(popUp);
    TbEventRecord click {};
    click.what = kEventMouseDown;
    click.where = { 60, 20 };
    RouteEvent(click);
    EXPECT_FALSE(TbWindowIsListed(popUp));
    EXPECT_EQ(GetTransientWindow(), nullptr);
    SetProcessOneWindows(nullptr, nullptr);
}

// The 201st posting takes out the oldest mouse or key event, never an update or an
// activate.
TEST_F(ProcessWindowsTest, TheTwoHundredAndFirstPostingDropsTheOldestInputEvent)
{
    int16_t n = Start();
    V7QEventQueue& q = *ProcessEntryOf(n)->eventQueue;
    while (q.Count() > 0)
        q.RemoveAt(0);
    // Updates and activates reach a queue by their own paths: placed there as queued.
    for (uint16_t what : { kEventUpdate, kEventActivate }) {
        auto* queued = new V7QEvent(Record(what, 1));
        q.Post(queued);
        queued->Release();
    }
    PostProcessEvent(Record(kEventKeyDown, 'a'), n); // the oldest input event
    for (int i = 0; i < 197; ++i)
        PostProcessEvent(Record(kEventMouseDown, uint32_t(1000 + i)), n);
    ASSERT_EQ(200, q.Count());
    PostProcessEvent(Record(kEventMouseUp, 7), n);
    ASSERT_EQ(200, q.Count());
    EXPECT_EQ(kEventUpdate, q.At(0)->What());
    EXPECT_EQ(kEventActivate, q.At(1)->What());
    EXPECT_EQ(kEventMouseDown, q.At(2)->What()); // the key down went
    EXPECT_EQ(1000u, q.At(2)->Message());
    EXPECT_EQ(kEventMouseUp, q.At(199)->What());
}

// Under the scheduler the toolbox's invalidate and validate reach the update list.
TEST_F(ProcessWindowsTest, InvalidateAndValidateEntriesServeTheUpdateList)
{
    int16_t a = Start();
    TbWindow* w = NewIn(a, 0);
    ASSERT_TRUE(w);
    EmptyUpdateList();
    TbWindowInvalidateRect(w, Rect(0, 0, 20, 30));
    ASSERT_NE(nullptr, FindUpdateNode(w));
    EXPECT_TRUE(FindUpdateNode(w)->pending.Contains(25, 15));
    EXPECT_TRUE(w->update.IsEmpty()); // the layer's own region is not used
    TbWindowValidateRect(w, Rect(0, 0, 20, 30));
    EXPECT_EQ(nullptr, FindUpdateNode(w));
}

} // namespace
