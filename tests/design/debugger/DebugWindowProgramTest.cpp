// The debugger window on the program's own road: the structure's "On Startup" stops at
// the break kept for its line 2, the window opens on the headless screen with the
// method's code, a click on Step Over moves the current-line arrow one row down and a
// click on Run lets the method finish.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/support/ScreenSupport.h"
#include "app/ProgramMain.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/DebugWindow.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "forms/windows/ColorIcons.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbrun;

constexpr uint32_t kBreakType = 0x62726B70;  // 'brkp'
constexpr uint32_t kCatchType = 0x6174626C;  // 'atbl'

// One persistent break point at `line` of project code `codeId`, as the stream holds it:
// version word and count, then reserved, disabled, skip count, a 32-bit token length
// of 0, the line, the descriptor's kind and its own stream (number, kind).
Handle BreakStream(int16_t codeId, int16_t line)
{
    const int16_t words[] = {0, 0, 0, 0, 0, line, 1, codeId, 1};
    Handle h = TbHandleNew(8 + int32_t(sizeof words));
    const int32_t head[] = {-2, 1};
    std::memcpy(*h, head, 8);
    std::memcpy(*h + 8, words, sizeof words);
    return h;
}

class DebugWindowProgramTest : public DatabaseRunFixture {
protected:
    // Runs the program in a process of its own; `atStop` (in that process) is the window's
    // answer to a stop. Its error stream comes back.
    std::string RunProgram(std::function<void()> atStop)
    {
        const std::string errors = (home.path() / "stderr.txt").string();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            if (atStop)
                atStop();
            const int status = Run(nullptr, ProgramLayers());
            _exit(gOpenSeen ? status : 99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// A click posted at a global point.
void PostClick(int16_t h, int16_t v)
{
    for (uint16_t what : {uint16_t(kEventMouseDown), uint16_t(kEventMouseUp)}) {
        TbEventRecord e {};
        e.what = what;
        e.when = TbTicksGet();
        e.where = TbPoint {v, h};
        TbEventPostRecord(e);
    }
}

// Draws the window, saves the screen and answers the line whose row shows the green
// current-line arrow (0 none).
int ArrowLineOnScreen(ADebugWindow* desc)
{
    TbWindow* w = desc->Window();
    ACodeView* code = desc->CodeView();
    cairo_surface_t* screen = HostDisplayScreenSurface();
    if (!w || !code || !screen)
        return -1;
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&w->port);
    desc->Update();
    TbPortSetCurrent(saved);
    TbWindowsComposite(screen);
    const std::filesystem::path png = std::filesystem::temp_directory_path() / ("debugger-" + std::to_string(::getpid()) + ".png");
    if (!testsupport::SaveScreenPng(png))
        return -2;
    cairo_surface_t* image = testsupport::LoadPngArgb(png);
    std::filesystem::remove(png);
    if (!image)
        return -3;
    int found = 0;
    for (int16_t line = 1; line <= code->LineCount(); ++line) {
        const TbRect row = code->RowRect(line);
        if (row.top < code->GetBounds().top || row.bottom > code->GetBounds().bottom)
            continue;
        const int x = w->bounds.left + row.left + 14;
        const int y = w->bounds.top + (row.top + row.bottom) / 2;
        const uint32_t p = testsupport::PixelAt(image, x, y);
        if ((p & 0xFFFFFF) == 0x00A000)
            found = found ? -4 : line;
    }
    cairo_surface_destroy(image);
    return found;
}

// One catch on the command `command`, as 'atbl' holds it: version word and count, the
// tag 'Comm', reserved, disabled, skip count, a 32-bit token length of 0, the number.
Handle CatchStream(int16_t command)
{
    const int32_t head[] = {-3, 1, 0x436F6D6D};
    const int16_t words[] = {0, 0, 0, 0, 0, command};
    Handle h = TbHandleNew(int32_t(sizeof head + sizeof words));
    std::memcpy(*h, head, sizeof head);
    std::memcpy(*h + sizeof head, words, sizeof words);
    return h;
}

// The structure with its "On Startup" method and, for whichever user the program runs
// as, a 'brkp' with a break on the method's line 2. With `catchTrue` the method has a
// fourth line that calls the command True, and the structure an 'atbl' catching it.
void MakeStructureWithBreak(const std::filesystem::path& resources, bool catchTrue = false)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder startup;
    for (const char* name : {"vA", "vB", "vC"})
        startup.AddLine(TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(1).Take());
    if (catchTrue)
        startup.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vD").Kind(kTokAssign).Command(214).Take());
    MethodCode code = startup.Take(true);
    int16_t startupId = 0;
    ASSERT_EQ(noErr, SaveMethodCode(&startupId, code));
    DisposeMethodCode(&code);
    ASSERT_EQ(noErr, PseudoAddResource(OneProjectMethodRecord("On Startup", startupId), kProjectMethodTableType, 0));
    for (int16_t user = -1; user <= 2; ++user)
        ASSERT_EQ(noErr, PseudoAddResource(BreakStream(startupId, 2), kBreakType, user));
    for (int16_t user = -1; catchTrue && user <= 2; ++user) {
        ASSERT_EQ(noErr, PseudoAddResource(CatchStream(214), kCatchType, user));
    }
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
}

// The structure's start-up database method ('DBPR' 0 names its code), with a break kept
// in 'brkp' on its line 2 (a database-method descriptor of index 1).

TEST_F(DebugWindowProgramTest, TheWindowShowsTheStoppedLineStepsOverOnAClickAndRunsOn)
{
    MakeStructure();
    MakeStructureWithBreak(home.path() / "Base.7QR");
    const std::string text = RunProgram([] {
        RunDebuggerOnHeadlessScreen(true);
        SetDebugWindowShownHook([](ADebugWindow* desc) {
            static int shown = 0;
            ++shown;
            TbWindow* w = desc->Window();
            const int arrow = ArrowLineOnScreen(desc);
            // The row's pictures and the arrow's are shipped with the program.
            int icons = 0;
            for (int16_t id : {850, 852, 853, 854, 855, 856, 857, 862, 863, 876})
                if (TbColorIcon* icon = TbIconLoadColor(id)) {
                    ++icons;
                    TbIconDisposeColor(icon);
                }
            std::fprintf(stderr, "icons %d\n", icons);
            // Over the margin the cursor is the margin's own, 'CURS' 851 as shipped.
            if (shown == 1) {
                ACodeView* code = desc->CodeView();
                const TbRect row = code->RowRect(1);
                TbPort* saved = TbPortCurrent();
                TbPortSetCurrent(&w->port);
                code->AdjustCursor(TbPoint {int16_t((row.top + row.bottom) / 2), int16_t(row.left + 4)}, 0);
                TbPortSetCurrent(saved);
                Handle shape = TbResourceGet(0x43555253, 851);
                const bool same = shape && TbHandleGetSize(shape) == 68 &&
                                  std::memcmp(*shape, TbCursorCurrent().data, 32) == 0;
                std::fprintf(stderr, "margin cursor %d %s\n", int(TbCursorGetNumbered()), same ? "shipped" : "other");
            }
            std::fprintf(stderr, "shown %d: line %d, arrow on line %d, %d lines, reason \"%.*s\"\n", shown,
                         int(desc->CodeView()->ShownLine()), arrow, int(desc->CodeView()->LineCount()),
                         int(desc->ReasonText()[0]), reinterpret_cast<const char*>(desc->ReasonText() + 1));
            // Step Over the first time, Run the second; the buttons are clicked.
            const TbRect b = desc->ButtonRect(shown == 1 ? 7 : 4);
            PostClick(int16_t(w->bounds.left + (b.left + b.right) / 2), int16_t(w->bounds.top + (b.top + b.bottom) / 2));
        });
    });
    EXPECT_NE(text.find("icons 10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("margin cursor 851 shipped\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shown 1: line 2, arrow on line 2, 4 lines, reason \"Break point\""), std::string::npos) << text;
    EXPECT_NE(text.find("shown 2: line 3, arrow on line 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("shown 3"), std::string::npos) << "Run lets the method finish\n" << text;
}

// The arrow pressed on line 2 and let go on the method's end position: lines 2 and 3
// are passed over, so Step Into stops next at the end, and the screen shows the arrow
// there.
TEST_F(DebugWindowProgramTest, TheArrowDraggedToTheEndPassesOverTheLinesBetween)
{
    MakeStructure();
    MakeStructureWithBreak(home.path() / "Base.7QR");
    const std::string text = RunProgram([] {
        RunDebuggerOnHeadlessScreen(true);
        SetDebugWindowShownHook([](ADebugWindow* desc) {
            static int shown = 0;
            ++shown;
            TbWindow* w = desc->Window();
            ACodeView* code = desc->CodeView();
            std::fprintf(stderr, "shown %d: line %d, arrow on line %d\n", shown, int(code->ShownLine()),
                         ArrowLineOnScreen(desc));
            if (shown == 1) {
                // Pressed on the arrow; the button is up again with the pointer on the
                // end position's row, where the window's idle sees it let go.
                const TbRect from = code->RowRect(2), to = code->RowRect(code->LineCount());
                HostInputSetPointer(w->bounds.left + to.left + 30, w->bounds.top + (to.top + to.bottom) / 2);
                TbEventRecord down {};
                down.what = kEventMouseDown;
                down.when = TbTicksGet();
                down.where = TbPoint {int16_t(w->bounds.top + (from.top + from.bottom) / 2),
                                      int16_t(w->bounds.left + from.left + ACodeView::kMargin - 6)};
                TbEventPostRecord(down);
            }
            const TbRect b = desc->ButtonRect(shown == 1 ? 5 : 4);
            PostClick(int16_t(w->bounds.left + (b.left + b.right) / 2), int16_t(w->bounds.top + (b.top + b.bottom) / 2));
        });
    });
    EXPECT_NE(text.find("shown 1: line 2, arrow on line 2"), std::string::npos) << text;
    EXPECT_NE(text.find("shown 2: line 4, arrow on line 4"), std::string::npos) << text;
    EXPECT_EQ(text.find("shown 3"), std::string::npos) << text;
}

constexpr uint32_t kLayoutType = 0x64627072;  // 'dbpr'

// The layout kept for the user puts the window where it was; Save Layout writes the
// window's layout back into the structure, read again after the program ended.
TEST_F(DebugWindowProgramTest, TheLayoutKeptForTheUserPlacesTheWindowAndSaveLayoutWritesIt)
{
    MakeStructure();
    MakeStructureWithBreak(home.path() / "Base.7QR");
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        DebugLayout layout;
        layout.rect = TbRect {200, 150, 640, 790};
        layout.percents[0] = 60;
        for (int16_t id = -3; id <= -1; ++id)
            ASSERT_EQ(noErr, PseudoAddResource(WriteDebugLayout(layout), kLayoutType, id));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const std::string text = RunProgram([] {
        RunDebuggerOnHeadlessScreen(true);
        SetDebugWindowShownHook([](ADebugWindow* desc) {
            TbWindow* w = desc->Window();
            std::fprintf(stderr, "window at %d %d %d %d, split %d\n", w->bounds.top, w->bounds.left, w->bounds.bottom,
                         w->bounds.right, int(desc->LayoutState().percents[0]));
            // Save Layout, then Run.
            for (int16_t place : {9, 4}) {
                const TbRect b = desc->ButtonRect(place);
                PostClick(int16_t(w->bounds.left + (b.left + b.right) / 2), int16_t(w->bounds.top + (b.top + b.bottom) / 2));
            }
        });
    });
    EXPECT_NE(text.find("window at 200 150 640 790, split 60\n"), std::string::npos) << text;

    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    int saved = 0;
    for (int16_t id = -3; id <= -1; ++id) {
        Handle h = PseudoGetResource(kLayoutType, id, true);
        ASSERT_NE(h, nullptr);
        DebugLayout read;
        ASSERT_TRUE(ReadDebugLayout(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), read)) << id;
        EXPECT_EQ(read.rect.top, 200);
        EXPECT_EQ(read.rect.right, 790);
        EXPECT_EQ(read.percents[0], 60);
        // Only the running user's was written again: with both column widths.
        saved += read.columns[0] > 0 && read.columns[1] > 0 ? 1 : 0;
    }
    EXPECT_EQ(saved, 1) << text;
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
}

}  // namespace
