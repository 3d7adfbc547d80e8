// The progress window on the program's real start: the main process sorts the records
// of the open database (the engine's sort, as a method's sort runs it); the window
// opens centred in the main window's usable area, the first update shows it, a click
// on Stop given to the display as SDL delivers it stops the sort, and the screen as it
// was shown (saved as PNG and read back) holds the bar and the Stop button where they
// belong. The window is gone after the close.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ApplicationStart.h"
#include "app/ProgramMain.h"
#include "app/StartupDatabase.h"
#include "app/Scheduler.h"
#include "app/services/DatabaseServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "design/debugger/BreakManager.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Ticks.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "engine/database/CurrentSelections.h"
#include "forms/windows/ProgressWindows.h"
#include "forms/windows/WindowKinds.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace dbrun;

constexpr int32_t kRecords = 400;

struct Seen {
    bool clicked = false;
    TbRect window {}, stop {}, bar {};
    cairo_surface_t* shown = nullptr;
};

// A pixel of the PNG as 0xRRGGBB.
uint32_t At(cairo_surface_t* s, int x, int y) { return testsupport::PixelAt(s, x, y) & 0xFFFFFF; }

uint32_t Rgb(gdi::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Pixels of the rectangle (screen coordinates) that are not `background`.
int Marked(cairo_surface_t* s, const TbRect& r, uint32_t background)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += At(s, x, y) != background;
    return n;
}

TbRect Offset(TbRect r, const TbRect& by)
{
    TbRectOffset(&r, by.left, by.top);
    return r;
}

// While a step runs, each reading of the clock is a second later than the one before,
// so that a deferred progress window shows at the step's first update and every update
// draws it, however fast or slow the machine is. The clock only ever moves forward.
struct FastClock {
    static inline uint32_t base = 0;
    static inline uint32_t added = 0;
    static inline bool running = false;
    static inline std::chrono::steady_clock::time_point start {};
    static uint32_t Now()
    {
        if (running)
            added += 61;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return base + TbTicksFromNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) +
               added;
    }
    static void Install()
    {
        base = TbTicksGet();
        added = 0;
        running = false;
        start = std::chrono::steady_clock::now();
        TbTicksSetSource(Now);
    }
};

class ProgramProgressTest : public DatabaseRunFixture, public ::testing::WithParamInterface<uint8_t> {
protected:
    // The structure's progress style: byte 56 of its preferences record 'PR7Q' 0.
    void PutStyle(uint8_t style)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle prefs = PseudoGetResource("PR7Q"_os, 0, true);
        ASSERT_NE(prefs, nullptr) << "the structure's creation writes its preferences";
        ASSERT_GT(TbHandleGetSize(prefs), 56);
        (*prefs)[56] = char(style);
        ASSERT_EQ(PseudoChangedResource(prefs), noErr);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// 0 the counter style, 1 the thermometer.
INSTANTIATE_TEST_SUITE_P(Styles, ProgramProgressTest, ::testing::Values(uint8_t(0), uint8_t(1)));

TEST_P(ProgramProgressTest, AClickOnStopStopsTheSortAndTheScreenShowsTheBarAndTheButton)
{
    MakeStructure();
    PutStyle(GetParam());
    Seen seen;
    uint8_t style = 99;
    bool sorted = true, interrupted = false, goneAfter = false;
    TbRect usable {};
    int32_t saved = 0;
    Run(
        [&] {
            for (int32_t k = 0; k < kRecords; ++k) {
                if (!LoadRecordImage(kRecordNew, 1, false, false, nullptr))
                    break;
                const int32_t value = (k * 37) % kRecords;
                SetRecordFieldBytes(TableState(1).image, 1, &value, 4);
                TableState(1).modified = 1;
                if (SaveRecord(1, nullptr, false) == 0)
                    ++saved;
                UnloadRecord(1);
            }
            usable = GetMainWindowContentRect();
            // At the first showing of the progress window the person clicks Stop.
            HostDisplaySetPresentHook([&] {
                ACadran_Ecran* dial = CurrentProgressWindow();
                if (seen.clicked || !dial || !dial->window || !dial->window->visible || !HostDisplayScreenSurface())
                    return;
                seen.clicked = true;
                style = dial->style;
                seen.shown = testsupport::CopyOfSurface(HostDisplayScreenSurface());
                seen.window = dial->window->bounds;
                seen.stop = Offset(dial->StopRect(), seen.window);
                seen.bar = Offset(dial->BarRect(), seen.window);
                const int x = (seen.stop.left + seen.stop.right) / 2, y = (seen.stop.top + seen.stop.bottom) / 2;
                testsupport::InjectMotion(x, y);
                testsupport::InjectClick(x, y);
                // The scheduler's own poll, without waiting for its next turn: the
                // press reaches the process that owns the window under it.
                for (int i = 0; i < 8 && PollAndRouteEvent(0); ++i) {
                }
            });
            SelectAllRecords(1);
            TableSortCriteria(1) = { { 1, 1, 1, 0 } };
            FastClock::Install();
            FastClock::running = true;
            sorted = SortSelection(1, false);
            FastClock::running = false;
            HostDisplaySetPresentHook(nullptr);
            interrupted = CurrentEngineProcess().interruptFlag;
            goneAfter = CurrentProgressWindow() == nullptr && CurrentProgressDepth() == 0;
            CurrentEngineProcess().interruptFlag = false;
        },
        ProgramLayers());
    ASSERT_TRUE(gOpenSeen);
    ASSERT_EQ(saved, kRecords);
    ASSERT_TRUE(seen.clicked) << "the progress window was never shown";
    EXPECT_FALSE(sorted) << "the sort was stopped";
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(goneAfter);
    EXPECT_EQ(style, GetParam()) << "the structure's setting";

    // The window: 320 x 110, 90 below the top, centred in the usable area.
    EXPECT_EQ(seen.window.top, 90);
    EXPECT_EQ(seen.window.left, (usable.right - usable.left - kProgressWidth) / 2);
    EXPECT_EQ(seen.window.right - seen.window.left, kProgressWidth);
    EXPECT_EQ(seen.window.bottom - seen.window.top, kProgressHeight);
    EXPECT_EQ(seen.stop.left - seen.window.left, 115);
    EXPECT_EQ(seen.window.right - seen.stop.right, 115);
    EXPECT_EQ(seen.window.bottom - seen.stop.bottom, 20);

    // What was shown, written and read back.
    ASSERT_NE(seen.shown, nullptr);
    const fs::path png = home.path() / "progress.png";
    ASSERT_TRUE(testsupport::SaveSurfacePng(seen.shown, png));
    cairo_surface_destroy(seen.shown);
    cairo_surface_t* shot = testsupport::LoadPngArgb(png);
    ASSERT_NE(shot, nullptr);
    const uint32_t face = Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE));
    // The window's ground between the title and the bar, and left of the Stop button.
    EXPECT_EQ(At(shot, seen.window.left + 3, seen.window.top + 28), face);
    EXPECT_EQ(At(shot, seen.stop.left - 5, (seen.stop.top + seen.stop.bottom) / 2), face);
    // The button and the bar are drawn inside their rectangles, and only there.
    EXPECT_GT(Marked(shot, seen.stop, face), (seen.stop.right - seen.stop.left) * 2) << "the Stop button";
    EXPECT_GT(Marked(shot, seen.bar, face), (seen.bar.right - seen.bar.left) * 2) << "the bar";
    const TbRect below { int16_t(seen.stop.bottom + 2), int16_t(seen.window.left + 2), int16_t(seen.window.bottom - 2),
                         int16_t(seen.window.right - 2) };
    EXPECT_EQ(Marked(shot, below, face), 0) << "nothing below the button";
    // The title's ink in its line (the default title of the sort).
    const TbRect titleLine { int16_t(seen.window.top + 4), seen.window.left, int16_t(seen.window.top + 20),
                             seen.window.right };
    EXPECT_GT(Marked(shot, titleLine, face), 20) << "the title";
    cairo_surface_destroy(shot);
}

// The records of table 1 saved from the main process (the value of F mixed up).
int32_t SaveRecords(int32_t count)
{
    int32_t saved = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (!LoadRecordImage(kRecordNew, 1, false, false, nullptr))
            break;
        const int32_t value = (k * 37) % count;
        SetRecordFieldBytes(TableState(1).image, 1, &value, 4);
        TableState(1).modified = 1;
        if (SaveRecord(1, nullptr, false) == 0)
            ++saved;
        UnloadRecord(1);
    }
    return saved;
}

// A method of one line: the command of that number, without arguments.
void RunCommandMethod(int16_t command)
{
    MethodCodeBuilder method;
    method.AddLine(TokenLineBuilder().Command(command).Take());
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
}

class ProgramWindowsRoadTest : public DatabaseRunFixture {};

// Commands 175 and 181 in a method of the main process: the sort after 175 shows no
// progress window, the one after 181 does.
TEST_F(ProgramWindowsRoadTest, AMethodKeepsTheProgressWindowBackAndLetsItShowAgain)
{
    MakeStructure();
    static bool sShown;
    bool shownSuppressed = true, shownAgain = false, sortedBoth = false;
    int32_t saved = 0;
    Run(
        [&] {
            saved = SaveRecords(kRecords);
            FastClock::Install();
            HostDisplaySetPresentHook([] {
                ACadran_Ecran* dial = CurrentProgressWindow();
                sShown = sShown || (dial && dial->window && dial->window->visible);
            });
            auto sortShows = [&] {
                sShown = false;
                SelectAllRecords(1);
                TableSortCriteria(1) = { { 1, 1, 1, 0 } };
                FastClock::running = true;
                const bool sorted = SortSelection(1, false);
                FastClock::running = false;
                return std::pair { sorted, sShown };
            };
            RunCommandMethod(175);
            const auto [first, seenFirst] = sortShows();
            RunCommandMethod(181);
            const auto [second, seenSecond] = sortShows();
            HostDisplaySetPresentHook(nullptr);
            shownSuppressed = seenFirst;
            shownAgain = seenSecond;
            sortedBoth = first && second;
        },
        ProgramLayers());
    ASSERT_TRUE(gOpenSeen);
    ASSERT_EQ(saved, kRecords);
    EXPECT_TRUE(sortedBoth);
    EXPECT_FALSE(shownSuppressed) << "after command 175";
    EXPECT_TRUE(shownAgain) << "after command 181";
}

// The program's own idle round serves both the debugger's count and the program
// windows: a tool window that follows the form kind comes up once a form has stayed
// in front, with nothing but the program's pump to do it.
TEST_F(ProgramWindowsRoadTest, TheProgramsIdleShowsTheWindowsThatFollowTheFrontWindow)
{
    MakeStructure();
    bool followed = false, debuggerCounted = false;
    Run(
        [&] {
            TbWindow* form = NewAppWindow(TbRect { 120, 100, 300, 400 }, false, nullptr, true, 8, 1, nullptr, -1,
                                          true, 0);
            TbWindow* tools = NewAppWindow(TbRect { 120, 450, 300, 550 }, false, nullptr, false, 8, 0, nullptr, -1,
                                           true, 0);
            if (!form || !tools)
                return;
            AttachWindowKind(form, OSType(0x464F524D));                          // 'FORM'
            AttachWindowKindWithValue(tools, OSType(0x546C4B74), 0x464F524D);    // 'TlKt' following 'FORM'
            TbWindowSelect(form);
            // A backstop only: the follower waits for the form to stay in front.
            const uint32_t start = TbTicksGet();
            while (!tools->visible && TbTicksGet() - start < 60 * 60)
                YieldProcess();
            followed = tools->visible;
            if (ABreakManager* manager = TheBreakManager())
                debuggerCounted = manager->IdleCount() > 0 || manager->IdleRate() > 0;
            TbWindowDispose(tools);
            TbWindowDispose(form);
        },
        ProgramLayers());
    ASSERT_TRUE(gOpenSeen);
    EXPECT_TRUE(followed) << "no idle round reached the program windows";
    EXPECT_TRUE(debuggerCounted) << "the debugger's count left the idle round";
}

// An outside procedure installed through selector 168 goes with the database: the user
// opens another one in the same run, and the second has none.
void NoOutside(OutsideProgressCall*) {}

TEST_F(ProgramWindowsRoadTest, OpeningAnotherDatabaseRemovesTheOutsideProgressProcedure)
{
    MakeStructure();
    const fs::path other = home.path() / "other";
    fs::create_directories(other);
    for (const char* name : { "Base.7QB", "Base.7QR" })
        fs::copy_file(home.path() / name, other / name);
    static std::string sSecond;
    sSecond = (other / "Base.7QB").string();
    static int16_t sError;
    static int sInstalledInPass[3];
    sError = 1;
    sInstalledInPass[1] = sInstalledInPass[2] = -1;
    const bool quitAfter = quitAfterMain;
    quitAfterMain = false;
    Run(
        [] {
            const int pass = AppFlags().passes;
            if (pass == 1) {
                const uint32_t id =
                    GatewayIds().Register(GatewayIdKind(kSqAddressRoutine), reinterpret_cast<void*>(NoOutside));
                PluginParamBlock block;
                block.SetInt32(kPbArg1, 1);
                block.SetInt32(kPbArg2, int32_t(id));
                block.SetInt16(kPbArg3, 0);
                ServeProgressSelector(block);
                sError = block.GetInt16(kPbError);
                GatewayIds().Retire(id);
                sInstalledInPass[1] = OutsideProgressInstalled(1);
                // What the open command does once the user chose another database.
                SetPendingDatabase(sSecond, false);
                AppFlags().reopen = 1;
                AppFlags().stopRounds = 1;
            } else if (pass == 2) {
                sInstalledInPass[2] = OutsideProgressInstalled(1);
                PostQuitRequest();
            }
        },
        ProgramLayers());
    quitAfterMain = quitAfter;
    ASSERT_TRUE(gOpenSeen);
    EXPECT_EQ(sError, 0);
    EXPECT_EQ(sInstalledInPass[1], 1);
    EXPECT_EQ(sInstalledInPass[2], 0) << "the second database's run has no outside procedure";
}

} // namespace
