// Progress windows in launched processes: nesting and the outer close, a close
// without a window, the deferred window, the 30-tick throttle, the range kept by -1,
// the 64-bit halving, the window's place, the Stop click (and flag 0x08), the count a
// killed process gives back, and selector 168.
#include "tests/forms/windows/ProgramWindowsFixture.h"

#include "engine/records/EngineProcess.h"
#include "engine/services/EngineServices.h"
#include "engine/services/EntryServices.h"
#include "app/services/DatabaseServices.h"
#include "framework/services/StorageServices.h"
#include "language/services/WindowServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"

#include <string>
#include <vector>

namespace {

using progwin::ProgramWindowsFixture;

// What an outside procedure was asked: selector, value and maximum.
struct Call {
    // The tests tell the requests apart by selector: 16 comes at the open, 18 with each redraw and
    // 17 at the close.
    int32_t selector, value, maximum;
    bool operator==(const Call&) const = default;
};
// Shared by the whole test program, so SetUp empties it before each test, and a test with several
// cases empties it again before each case.
std::vector<Call> gCalls;

void Recorder(OutsideProgressCall* call)
{
    // The three numbers are copied and the pointer is not kept, so the list does not depend on how
    // long the call record lives.
    gCalls.push_back({ call->event.what, call->value, call->maximum });
}

// Turns a Pascal string into a std::string: byte 0 is the length and the characters start at byte
// 1, so { 5, 'O', 'u', 't', 'e', 'r' } gives "Outer".
std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The leading 5 is the length byte and must match the number of characters that follow.
const uint8_t kTitleA[] = { 5, 'O', 'u', 't', 'e', 'r' };
const uint8_t kTitleB[] = { 5, 'I', 'n', 'n', 'e', 'r' };

class ProgressWindowsTest : public ProgramWindowsFixture {
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        gCalls.clear();
    }
    // Time passes only as far as a test asks for it here, which lets the cases below sit exactly
    // on a limit such as 30 or 60 ticks.
    void Ticks(int64_t n) { m_clock.AdvanceTicks(n); }
    // The outside procedure takes the display: every redraw is one update call.
    void Record() { ASSERT_EQ(InstallOutsideProgress(1, Recorder, 0), 0); }
    // Counts the update calls alone; the open (16) and the close (17) are left out, so the result
    // is the number of redraws. The comparison adds 0 or 1 for each call.
    int Updates() const
    {
        int n = 0;
        for (const Call& c : gCalls)
            n += c.selector == 18;
        return n;
    }
};

TEST_F(ProgressWindowsTest, AnInnerOpenReusesTheWindowAndOnlyTheOuterCloseRemovesIt)
{
    const int16_t a = Launch();
    In(a, [&] {
        OpenProgress(kTitleA, 7, 0, 1);
        ACadran_Ecran* outer = CurrentProgressWindow();
        // A failed ASSERT inside a job returns from the job only. In() then still counts the job
        // as ended, and the test body goes on after it.
        ASSERT_NE(outer, nullptr);
        TbWindow* window = outer->window;
        ASSERT_NE(window, nullptr) << "made at once without flag 0x40";
        // Values other than zero are stored first, so that the zeros expected after the inner open
        // prove a reset and are not just left from the start.
        UpdateProgress(40, 100, false);
        EXPECT_TRUE(window->visible);
        OpenProgress(kTitleB, 8, 0, 1);
        EXPECT_EQ(CurrentProgressWindow(), outer);
        EXPECT_EQ(outer->window, window);
        // The inner open takes over the object: its title and kind replace the outer ones, and
        // value and maximum start again from 0.
        EXPECT_EQ(Text(outer->title), "Inner");
        EXPECT_EQ(outer->kind, 8);
        EXPECT_EQ(outer->value, 0);
        EXPECT_EQ(outer->maximum, 0);
        EXPECT_EQ(CurrentProgressDepth(), 2);
        EXPECT_EQ(OpenProgressCount(), 2);
        // Lowers the depth from 2 to 1. The window has to survive this, because the outer
        // operation is still running.
        CloseProgress();
        EXPECT_EQ(CurrentProgressWindow(), outer);
        EXPECT_TRUE(TbWindowIsListed(window));
        CloseProgress();
        EXPECT_EQ(CurrentProgressWindow(), nullptr);
        // The window is gone by now, so the saved pointer is only looked up in the window list and
        // the test reads nothing through it.
        EXPECT_FALSE(TbWindowIsListed(window));
        EXPECT_EQ(CurrentProgressDepth(), 0);
        EXPECT_EQ(OpenProgressCount(), 0);
    });
}

TEST_F(ProgressWindowsTest, DefaultTitlesComeFromTheShippedLists)
{
    // Kinds 8 and 22 share one title, and kind 3 stands for a kind without a title, which has to
    // give an empty string.
    struct Case {
        uint8_t kind;
        const char* title;
    } const cases[] = {
        { 6, "Importing records" }, { 8, "Sorting records" }, { 22, "Sorting records" }, { 15, "Printing" },
        { 23, "Backing up" },       { 3, "" },
    };
    for (const Case& c : cases) {
        // Not initialised on purpose of the check: for kind 3 the call itself must write the
        // length byte 0, or the comparison with "" would read whatever was there.
        Str255 title;
        ProgressDefaultTitle(c.kind, title);
        // The cast makes a failure print the kind as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(Text(title), c.title) << int(c.kind);
    }
    Str255 stop;
    TbStringListGetItem(stop, kStopTitleList, kStopTitleItem);
    EXPECT_EQ(Text(stop), "Stop");
}

TEST_F(ProgressWindowsTest, ACloseWithoutAWindowStillLowersTheDepthAndTheCount)
{
    const int16_t a = Launch();
    In(a, [&] {
        // With progress not allowed, the open makes no object at all, yet it still counts. The
        // close must therefore lower both counters without finding a window, or they would drift
        // apart from the calls.
        CurrentTaskUser()->progressAllowed = 0;
        OpenProgress(kTitleA, 0, 0, 1);
        EXPECT_EQ(CurrentProgressWindow(), nullptr);
        EXPECT_EQ(CurrentProgressDepth(), 1);
        EXPECT_EQ(OpenProgressCount(), 1);
        UpdateProgress(1, 2, false); // only yields
        CloseProgress();
        EXPECT_EQ(CurrentProgressDepth(), 0);
        EXPECT_EQ(OpenProgressCount(), 0);
        // Suppressed (command 175): the object exists, no window is made.
        CurrentTaskUser()->progressAllowed = 1;
        // Differs from the case above in what the open leaves behind: here there is a current
        // object whose window is null, there the object itself is null.
        SetProgressSuppressed(true);
        OpenProgress(kTitleA, 0, 0, 1);
        ASSERT_NE(CurrentProgressWindow(), nullptr);
        EXPECT_EQ(CurrentProgressWindow()->window, nullptr);
        CloseProgress();
        SetProgressSuppressed(false);
    });
}

TEST_F(ProgressWindowsTest, ADeferredWindowWaitsSixtyTicks)
{
    // The limit is exclusive: an update exactly 60 ticks after the open still shows nothing, and
    // 61 is the first that does.
    struct Case {
        const char* what;
        int64_t after; // ticks from the open to the update
        bool shown;
    } const cases[] = {
        { "an operation that ends within 60 ticks", 59, false },
        { "exactly 60", 60, false },
        { "past 60", 61, true },
    };
    const int16_t a = Launch();
    // The procedure goes in before the first open, since an install is refused with -3 while
    // progress is open.
    Record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCalls.clear();
        // The job may capture the loop's locals by reference because In() runs rounds until the
        // job has ended before it returns.
        In(a, [&] {
            OpenProgress(kTitleA, 0, kProgressDeferred, 1);
            EXPECT_TRUE(gCalls.empty()) << "nothing shown at the open";
            Ticks(c.after);
            UpdateProgress(1, 10, false);
            CloseProgress();
        });
        // A window that was shown announces itself with selector 16 as the first call. If the wait
        // was not over, the update and the close must not produce that call either.
        EXPECT_EQ(!gCalls.empty() && gCalls.front().selector == 16, c.shown);
    }
}

// Show Progress from another process: a deferred window waits no longer, its own
// process makes it at its next update; a suppressed one stays back.
TEST_F(ProgressWindowsTest, ShowProgressEndsTheWaitOfADeferredWindow)
{
    struct Case {
        const char* what;
        bool suppressed;
        bool shown;
    } const cases[] = {
        { "a deferred window", false, true },
        { "a suppressed one", true, false },
    };
    const int16_t a = Launch();
    Record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCalls.clear();
        // The progress is left open when this job ends. It belongs to the process, so the second
        // job below finds it again and continues it.
        In(a, [&] {
            SetProgressSuppressed(c.suppressed);
            OpenProgress(kTitleA, 0, kProgressDeferred, 1);
            Ticks(10);
        });
        // Called from the test body, outside process a. It may only end the wait; the check at the
        // start of the next job proves that it made no window itself.
        ShowEveryProgress();
        In(a, [&] {
            EXPECT_TRUE(gCalls.empty()) << "the window is its own process's to make";
            // The update now comes 11 ticks after the open, far below the 60 of the normal wait,
            // so a window shown here can only be due to the call above.
            Ticks(1);
            UpdateProgress(1, 10, false);
            CloseProgress();
            SetProgressSuppressed(false);
        });
        EXPECT_EQ(!gCalls.empty() && gCalls.front().selector == 16, c.shown);
    }
}

// Traces the throttle over updates at 0, 10, 29, 30, 45 and 61 ticks. The ones at 0, 30 and 61 are
// drawn: 10 and 29 are too close to 0, 45 is 15 after the redraw at 30, and 61 is 31 after it.
// That makes 3, against all 6 with flag 0x20.
TEST_F(ProgressWindowsTest, UpdatesCloserThanThirtyTicksDoNotRedraw)
{
    struct Case {
        const char* what;
        uint8_t flags;
        int redraws;
    } const cases[] = {
        { "throttled", 0, 3 },
        { "flag 0x20: every update", kProgressEveryUpdate, 6 },
    };
    const int16_t a = Launch();
    Record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCalls.clear();
        In(a, [&] {
            OpenProgress(kTitleA, 0, c.flags, 1);
            // Ticks after the open of each update: the first draws, then 30 apart.
            int64_t at = 0;
            for (int64_t t : { 0, 10, 29, 30, 45, 61 }) {
                // The list holds times since the open but the clock takes steps, so the difference
                // is passed: 0, 10, 19, 1, 15 and 16.
                Ticks(t - at);
                at = t;
                UpdateProgress(int32_t(t), 100, false);
            }
            CloseProgress();
        });
        EXPECT_EQ(Updates(), c.redraws);
        EXPECT_EQ(gCalls.back().selector, 17) << "the close";
    }
}

TEST_F(ProgressWindowsTest, MaximumMinusOneKeepsTheRangeAndLargeRangesAreHalved)
{
    const int16_t a = Launch();
    In(a, [&] {
        // No ticks pass between the updates of this test, so the flag keeps the 30-tick throttle
        // out of it.
        OpenProgress(kTitleA, 0, kProgressEveryUpdate, 1);
        ACadran_Ecran* w = CurrentProgressWindow();
        ASSERT_NE(w, nullptr);
        UpdateProgress(5, 100, false);
        // A maximum of -1 stores the new value and leaves the range alone: 7 of 100.
        UpdateProgress(7, -1, false);
        EXPECT_EQ(w->value, 7);
        EXPECT_EQ(w->maximum, 100);
        UpdateProgress(9, 50, true); // refresh only: nothing stored
        EXPECT_EQ(w->value, 7);
        EXPECT_EQ(w->maximum, 100);
        // Value and maximum are halved together until the maximum fits 32 bits with sign. After
        // nine halvings 2^40 is 2^31, still one more than INT32_MAX; the tenth gives 2^30. The
        // same ten steps turn 3 * 2^30 into 3 * 2^20, so the proportion is kept.
        UpdateProgress64(uint64_t(3) << 30, uint64_t(1) << 40, false);
        EXPECT_EQ(w->maximum, int32_t(1) << 30) << "halved ten times";
        EXPECT_EQ(w->value, 3 << 20);
        // The largest maximum that still fits must pass unchanged, which fixes the limit of the
        // halving from the other side.
        UpdateProgress64(5, uint64_t(INT32_MAX), false);
        EXPECT_EQ(w->maximum, INT32_MAX) << "fits: not halved";
        EXPECT_EQ(w->value, 5);
        CloseProgress();
    });
}

TEST_F(ProgressWindowsTest, TheWindowIsPlacedInTheUsableAreaAndReopensWhereItWas)
{
    struct Case {
        const char* what;
        uint8_t flags;
        // In the order top, left, bottom, right; the window is 110 high and 320 wide in both
        // cases. For the second, left is 1024 - 330 = 694 and top is 90 + 578 = 668, where 578 is
        // 768 - 190.
        TbRect at;
    } const cases[] = {
        // Centred: (1024 - 320) / 2 = 352; bottom right: moved by (1024 - 330, 768 - 190).
        { "centred", 0, { 90, 352, 200, 672 } },
        { "flag 0x01: bottom right", kProgressAtBottomRight, { 668, 694, 778, 1014 } },
    };
    const int16_t a = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TbRect first {}, again {}, stop {};
        In(a, [&] {
            // An empty place means none is remembered. Without this the second case would open
            // where the first one was left and not at its own default place.
            CurrentTaskUser()->lastProgressPlace = TbRect {};
            OpenProgress(kTitleA, 0, c.flags, 1);
            ACadran_Ecran* w = CurrentProgressWindow();
            ASSERT_TRUE(w && w->window);
            // Bounds and Stop rectangle are copied out while the window exists, because the close
            // below removes it.
            first = w->window->bounds;
            stop = w->StopRect();
            EXPECT_EQ(w->window->kind, 14) << "a floating window";
            // The horizontal position comes first: left becomes 30 and top 300, as the checks on
            // the reopened window expect.
            TbWindowMove(w->window, 30, 300, false);
            CloseProgress();
            // Opened with the same flags as before, so the remembered place is seen to win over
            // both the centring and flag 0x01.
            OpenProgress(kTitleA, 0, c.flags, 1);
            again = CurrentProgressWindow()->window->bounds;
            CloseProgress();
        });
        EXPECT_EQ(first.top, c.at.top);
        EXPECT_EQ(first.left, c.at.left);
        EXPECT_EQ(first.bottom, c.at.bottom);
        EXPECT_EQ(first.right, c.at.right);
        EXPECT_EQ(again.top, 300);
        EXPECT_EQ(again.left, 30);
        // Stop: 115 pixels in from both sides, 40 to 20 above the bottom.
        EXPECT_EQ(stop.left, 115);
        // In the window's own coordinates, for 320 x 110: 320 - 115 = 205, 110 - 40 = 70 and 110 -
        // 20 = 90.
        EXPECT_EQ(stop.right, 205);
        EXPECT_EQ(stop.top, 70);
        EXPECT_EQ(stop.bottom, 90);
    }
}

TEST_F(ProgressWindowsTest, AClickOnStopSetsTheInterruptFlagUnlessStopIsInactive)
{
    struct Case {
        const char* what;
        uint8_t flags;
        int16_t dh, dv; // from the Stop button's centre
        bool stopped;
    } const cases[] = {
        { "on Stop", 0, 0, 0, true },
        { "flag 0x08: Stop inactive", kProgressNoStop, 0, 0, false },
        { "elsewhere in the window", 0, 0, -40, false },
    };
    const int16_t a = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled inside the job and compared after it. entryAnswer stays false in the flag 0x08
        // case, which skips the engine's entry, and that agrees with its stopped value.
        bool interrupted = false, latched = false, entryAnswer = false, keyLeft = true;
        In(a, [&] {
            // Without the every-update flag, the second update would follow the first within 30
            // ticks and be throttled.
            OpenProgress(kTitleA, 0, uint8_t(c.flags | kProgressEveryUpdate), 1);
            ACadran_Ecran* w = CurrentProgressWindow();
            ASSERT_TRUE(w && w->window);
            UpdateProgress(1, 10, false); // shown
            const TbRect s = w->StopRect();
            TbEventRecord click {};
            click.what = kEventMouseDown;
            // StopRect is relative to the window and the event needs desktop coordinates, so the
            // window's origin is added. The centre of Stop is at 80, 160; with the window at top
            // 90 and left 352 the click lands at 170, 512. A dv of -40 gives 40 in the window,
            // above Stop's top edge of 70 but still inside the window.
            click.where = TbPoint { int16_t(w->window->bounds.top + (s.top + s.bottom) / 2 + c.dv),
                                    int16_t(w->window->bounds.left + (s.left + s.right) / 2 + c.dh) };
            TbEventRecord key {};
            key.what = kEventKeyDown;
            key.message = 'k';
            // Both events wait in the queue before the update. The key stands behind the click, so
            // it shows whether the update discarded pending keys.
            PostProcessEvent(click, a);
            PostProcessEvent(key, a);
            UpdateProgress(2, 10, false);
            interrupted = CurrentEngineProcess().interruptFlag;
            TbEventRecord left {};
            // Only looks for a key without removing it; the mask has one bit for each event kind.
            keyLeft = ProcessEventAvailable(1u << kEventKeyDown, &left);
            if (keyLeft) {
                TbEventRecord take {};
                // A key that was left is taken out here, or it would still be queued when the next
                // case counts on its own.
                GetNextProcessEvent(1u << kEventKeyDown, &take);
            }
            // Reading the stop also clears it, so the second call has to answer false.
            latched = TakeProgressStop();
            EXPECT_FALSE(TakeProgressStop()) << "asked once";
            CloseProgress();
            // Through the engine's entry: the answer of the update after a stop.
            if (!(c.flags & kProgressNoStop)) {
                gEngineEntry.OpenProgress("Sorting");
                PostProcessEvent(click, a);
                entryAnswer = gEngineEntry.UpdateProgress(1, 10);
                gEngineEntry.CloseProgress();
            }
            // The flag outlives the progress window; left set, it would make the next case look
            // interrupted from the start.
            CurrentEngineProcess().interruptFlag = false;
        });
        EXPECT_EQ(interrupted, c.stopped);
        EXPECT_EQ(latched, c.stopped);
        EXPECT_EQ(entryAnswer, c.stopped);
        EXPECT_EQ(keyLeft, !c.stopped) << "after tracking Stop the pending keys are discarded";
    }
}

TEST_F(ProgressWindowsTest, AProcessKilledInsideAnOpenGivesBackItsDepth)
{
    const int16_t a = Launch();
    TbWindow* window = nullptr;
    In(a, [&] {
        OpenProgress(kTitleA, 0, 0, 1);
        OpenProgress(kTitleB, 0, 0, 1);
        // The job ends with two opens and no close, which is the state a process killed in the
        // middle of its work leaves.
        window = CurrentProgressWindow()->window;
    });
    EXPECT_EQ(OpenProgressCount(), 2);
    EXPECT_EQ(InstallOutsideProgress(1, Recorder, 0), -3) << "refused while progress is open";
    // Run from the test body for process a. It must give back both opens, not just one, and remove
    // the window with them.
    CleanUpEndingProcess(a);
    EXPECT_EQ(OpenProgressCount(), 0);
    EXPECT_FALSE(TbWindowIsListed(window));
    // The same install that gave -3 is accepted now, so the refusal came from the open count
    // alone.
    EXPECT_EQ(InstallOutsideProgress(1, Recorder, 0), 0);
}

TEST_F(ProgressWindowsTest, SelectorOneSixtyEightInstallsAnOutsideProcedure)
{
    // The parameter block carries the routine as a 32-bit id and not as a pointer, so the routine
    // is registered first and looked up by its id.
    const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressRoutine), reinterpret_cast<void*>(Recorder));
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t routine;
        bool openFirst;
        int16_t error;
        bool installed;
    } const cases[] = {
        { "refused while a progress window is open", 1, id, true, -3, false },
        { "kind 1", 1, id, false, 0, true },
        { "another kind", 7, id, false, -2, false },
        { "an unknown routine id", 1, id + 1000, false, -109, false },
    };
    const int16_t a = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null procedure takes out the one an earlier case installed. Otherwise the case after
        // "kind 1" would still record calls and seem to have installed its own.
        InstallOutsideProgress(1, nullptr, 0);
        gCalls.clear();
        PluginParamBlock block;
        block.SetInt32(kPbArg1, c.kind);
        block.SetInt32(kPbArg2, int32_t(c.routine));
        block.SetInt16(kPbArg3, 0);
        In(a, [&] {
            if (c.openFirst)
                OpenProgress(kTitleA, 0, 0, 1);
            // Served while the first open is still active when openFirst is set, which is what
            // brings the -3.
            ServeProgressSelector(block);
            if (c.openFirst)
                CloseProgress();
            // A fresh open and close after the selector: only an installed Recorder leaves a trace
            // of it, beginning with selector 16 and a value and maximum of 0.
            OpenProgress(kTitleA, 0, 0, 1);
            CloseProgress();
        });
        EXPECT_EQ(block.GetInt16(kPbError), c.error);
        EXPECT_EQ(!gCalls.empty() && gCalls.front() == (Call { 16, 0, 0 }), c.installed);
    }
    GatewayIds().Retire(id);
}

TEST_F(ProgressWindowsTest, AFloatingWindowTakesThePlainFrameOfTheFrontWindow)
{
    struct Case {
        // Only a front window with layerFrame 1 changes the definition, to 1; 0 and 2 both keep
        // 720.
        int32_t frontFrame;
        int16_t definition;
    } const cases[] = { { 0, 720 }, { 1, 1 }, { 2, 720 } };
    const int16_t a = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontFrame);
        In(a, [&] {
            TbWindow* front = NewAppWindow(TbRect { 100, 100, 300, 400 }, false, nullptr, true, 8, 0, nullptr, -1, true, 0);
            ASSERT_NE(front, nullptr);
            // Set before the open, because the definition is settled when the progress window is
            // made.
            front->layerFrame = c.frontFrame;
            OpenProgress(kTitleA, 0, 0, 1);
            ASSERT_NE(CurrentProgressWindow(), nullptr);
            ASSERT_NE(CurrentProgressWindow()->window, nullptr);
            EXPECT_EQ(CurrentProgressWindow()->window->definition, c.definition);
            CloseProgress();
            TbWindowDispose(front);
        });
    }
}

int16_t gFileAtOpen = 0;
void NoteCurrentFile(OutsideProgressCall* call)
{
    // Only the open is noted. The close also calls this procedure, after the current file has been
    // put back, and would overwrite the answer.
    if (call->event.what == 16)
        gFileAtOpen = TbResFileGetCurrent();
}

TEST_F(ProgressWindowsTest, TheWindowIsMadeWithTheStructuresResourceFileCurrent)
{
    const testsupport::TempDir dir;
    const std::string path = (dir.path() / "Structure.7QR").string();
    TbResFileCreateByName(path);
    const int16_t structure = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(structure, kTbResNoFile);
    // The service is global and its replacement returns a file that is closed at the end of the
    // test, so the earlier one is kept and put back.
    const auto saved = gStorageServices.StructureResFile;
    gStorageServices.StructureResFile = [structure] { return structure; };
    // Starts from a file other than the structure's, so that both the switch during the creation
    // and the return afterwards can be seen.
    TbResFileSetCurrent(file_);
    // Without a file of its own, the procedure runs in the file the window is made in.
    ASSERT_EQ(InstallOutsideProgress(1, NoteCurrentFile, 0), 0);
    const int16_t a = Launch();
    int16_t after = 0;
    In(a, [&] {
        OpenProgress(kTitleA, 0, 0, 1);
        after = TbResFileGetCurrent();
        CloseProgress();
    });
    InstallOutsideProgress(1, nullptr, 0);
    gStorageServices.StructureResFile = saved;
    TbResFileClose(structure);
    EXPECT_EQ(gFileAtOpen, structure);
    EXPECT_EQ(after, file_) << "restored after the creation";
}

TEST_F(ProgressWindowsTest, ClosingTheDatabaseRemovesTheOutsideProcedures)
{
    bool earlierClosingRan = false;
    gDatabaseServices.StructureClosing = [&] { earlierClosingRan = true; };
    StopProgressWindows();
    StartProgressWindows(); // now over the closing above
    ASSERT_EQ(InstallOutsideProgress(1, Recorder, 0), 0);
    // Both kinds are installed so that the closing is seen to remove each of them and not only the
    // first.
    ASSERT_EQ(InstallOutsideProgress(2, Recorder, 0), 0);
    gDatabaseServices.StructureClosing();
    EXPECT_TRUE(earlierClosingRan) << "the closing it wraps still runs";
    EXPECT_FALSE(OutsideProgressInstalled(1));
    EXPECT_FALSE(OutsideProgressInstalled(2));
    const int16_t a = Launch();
    In(a, [&] {
        OpenProgress(kTitleA, 0, 0, 1);
        ASSERT_NE(CurrentProgressWindow(), nullptr);
        EXPECT_FALSE(CurrentProgressWindow()->outside);
        EXPECT_NE(CurrentProgressWindow()->window, nullptr) << "the program's own window again";
        CloseProgress();
    });
    EXPECT_TRUE(gCalls.empty());
    StopProgressWindows();
    // Cleared so that the next check needs a second run of the closing and cannot pass on the
    // first.
    earlierClosingRan = false;
    gDatabaseServices.StructureClosing();
    EXPECT_TRUE(earlierClosingRan) << "the stop gives the closing back";
    // The closing installed above refers to a local of this test and must not outlive it. The
    // services are emptied before the restart, and the layer is started again because TearDown
    // stops it.
    gDatabaseServices = DatabaseServices {};
    StartProgressWindows();
}

TEST_F(ProgressWindowsTest, TheLanguagesSuppressionKeepsTheWindowBack)
{
    const int16_t a = Launch();
    const int16_t b = Launch();
    TbWindow* shownA = nullptr;
    TbWindow* shownB = nullptr;
    // Set in a job of its own: the suppression has to stay with process a until its next job, and
    // process b must not notice it.
    In(a, [&] { gWindowServices.SetProgressSuppressed(true); });
    In(a, [&] {
        OpenProgress(kTitleA, 0, 0, 1);
        // Kept past the close for a comparison with null only.
        shownA = CurrentProgressWindow()->window;
        CloseProgress();
    });
    In(b, [&] {
        OpenProgress(kTitleA, 0, 0, 1);
        shownB = CurrentProgressWindow()->window;
        CloseProgress();
    });
    EXPECT_EQ(shownA, nullptr) << "suppressed in its process";
    EXPECT_NE(shownB, nullptr) << "another process is not";
    In(a, [&] {
        gWindowServices.SetProgressSuppressed(false);
        OpenProgress(kTitleA, 0, 0, 1);
        shownA = CurrentProgressWindow()->window;
        CloseProgress();
    });
    EXPECT_NE(shownA, nullptr);
}

// A plug-in installs each kind of progress routine once: again gives -3 until it takes
// it out, a kind this program has not -2, an unknown routine id -109.
TEST_F(ProgressWindowsTest, APluginInstallsEachKindOnce)
{
    // The raw address is registered and the steps pass the number that comes back.
    const uint32_t routine = SevenQRegisterAddress(reinterpret_cast<void*>(&Recorder), kSqAddressRoutine);
    struct Step {
        int32_t kind;
        uint32_t routine;
        int16_t error;
    };
    // The steps build on each other. Routine 0 takes kind 1 out again, the unknown id 77 then
    // leaves it empty, and so the last step succeeds where the second was refused. Kind 2 stays
    // installed from the third step on, so both kinds are in place at the end.
    const Step steps[] = { { 1, routine, 0 }, { 1, routine, -3 }, { 2, routine, 0 }, { 2, routine, -3 },
                           { 3, routine, -2 }, { 0, routine, -2 }, { 1, 0, 0 }, { 1, 77, kApiErrBadHandle },
                           { 1, routine, 0 } };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.kind << " " << s.routine);
        // A new block for each step, so an error cannot be left over from the step before.
        PluginParamBlock b;
        b.SetInt32(kPbArg1, s.kind);
        b.Set<uint32_t>(kPbArg2, s.routine);
        ServeProgressSelector(b);
        EXPECT_EQ(b.GetError(), s.error);
    }
    EXPECT_TRUE(OutsideProgressInstalled(1));
    EXPECT_TRUE(OutsideProgressInstalled(2));
    // The procedures are taken out before the id they were installed by is retired.
    RemoveOutsideProgress();
    SevenQRetireAddress(routine);
}

} // namespace
