// The program's own road to a break point: a process of its own starts the program as
// main does with a structure whose "On Startup" method has a break on its line 2 kept
// in the structure's 'brkp'. The open reloads the break points, loading the method's
// code plants the break, and the process stops there (with nobody to play the user on
// the headless screen, the stop is told on the error stream and the method runs on).
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "app/ProgramMain.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "language/code/CodeDescriptors.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "design/debugger/BreakLists.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "toolbox/Windows.h"

#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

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

class ProgramBreakTest : public DatabaseRunFixture {
protected:
    // Runs the program in a process of its own; `atStop` (in that process) is the window's
    // answer to a stop. Its error stream comes back.
    std::string RunProgram(std::function<int16_t(const DebuggerStop&)> atStop)
    {
        const std::string errors = (home.path() / "stderr.txt").string();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            if (atStop)
                TheDebuggerWindowLink().RunStop = atStop;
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
void MakeStructureWithDatabaseMethodBreak(const std::filesystem::path& resources)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder startup;
    for (const char* name : {"vA", "vB"})
        startup.AddLine(TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(1).Take());
    MethodCode code = startup.Take(true);
    int16_t startupId = 0;
    ASSERT_EQ(noErr, SaveMethodCode(&startupId, code));
    DisposeMethodCode(&code);
    Handle methods = PseudoGetResource(0x44425052, 0, true);  // 'DBPR'
    ASSERT_NE(methods, nullptr);
    ASSERT_GE(TbHandleGetSize(methods), 20);
    std::memcpy(*methods, &startupId, 2);
    ASSERT_EQ(noErr, PseudoChangedResource(methods));
    // Reserved, disabled, skips, no tokens, line 2; kind 5 and its stream (number,
    // kind, index 1).
    const int16_t words[] = {0, 0, 0, 0, 0, 2, 5, 0, 5, 1};
    const int32_t head[] = {-2, 1};
    for (int16_t user = -1; user <= 2; ++user) {
        Handle h = TbHandleNew(int32_t(sizeof head + sizeof words));
        std::memcpy(*h, head, sizeof head);
        std::memcpy(*h + sizeof head, words, sizeof words);
        ASSERT_EQ(noErr, PseudoAddResource(h, kBreakType, user));
    }
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
}

TEST_F(ProgramBreakTest, TheStartupDatabaseMethodRunsInADatabaseMethodFrame)
{
    MakeStructure();
    MakeStructureWithDatabaseMethodBreak(home.path() / "Base.7QR");
    const std::string text = RunProgram([](const DebuggerStop& stop) -> int16_t {
        std::string frames;
        for (int32_t i = 0; i < stop.chain->Count(); ++i) {
            CallFrame f;
            stop.chain->GetFrame(i, f);
            uint8_t name[256] = {0};
            if (f.descriptor)
                f.descriptor->GetName(name, 255, true);
            frames += " kind " + std::to_string(f.descriptor ? f.descriptor->Kind() : -1) + " \"" +
                      std::string(reinterpret_cast<char*>(name + 1), name[0]) + "\"";
        }
        std::fprintf(stderr, "stop at line %d, frames:%s\n", int(stop.line), frames.c_str());
        return kDebugRun;
    });
    EXPECT_NE(text.find("stop at line 2, frames: kind 5 \"On Startup\"\n"), std::string::npos) << text;
}

TEST_F(ProgramBreakTest, TheStartupMethodStopsAtTheBreakKeptInTheStructure)
{
    MakeStructure();
    MakeStructureWithBreak(home.path() / "Base.7QR");
    const std::string text = RunProgram(nullptr);
    EXPECT_NE(text.find("stopped at line 2 (Break point)"), std::string::npos) << text;
}

TEST_F(ProgramBreakTest, TheCatchKeptInTheStructureStopsAtTheLineThatCallsItsCommand)
{
    MakeStructure();
    MakeStructureWithBreak(home.path() / "Base.7QR", true);
    const std::string text = RunProgram(nullptr);
    EXPECT_NE(text.find("stopped at line 2 (Break point)"), std::string::npos) << text;
    EXPECT_NE(text.find("stopped at line 4 (Catch: True)"), std::string::npos) << text;
    EXPECT_EQ(text.find("stopped at line 3"), std::string::npos) << text;
}

TEST_F(ProgramBreakTest, ABreakChangedWhileTheProgramRunsIsInTheStructureForTheNextRun)
{
    MakeStructure();
    MakeStructureWithBreak(home.path() / "Base.7QR");
    // At the stop the break is disabled, as the window's break list would.
    const std::string text = RunProgram([](const DebuggerStop&) -> int16_t {
        ABreakManager* manager = TheBreakManager();
        if (manager->BreakCount() == 1)
            manager->ToggleBreakDisabled(manager->BreakAt(0)->Id());
        return kDebugRun;
    });
    EXPECT_EQ(text.find("could not be saved"), std::string::npos) << text;

    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    int disabled = 0;
    for (int16_t user = -1; user <= 2; ++user) {
        Handle h = PseudoGetResource(kBreakType, user, true);
        ASSERT_NE(h, nullptr) << "user " << user;
        ASSERT_GE(TbHandleGetSize(h), 14);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
        EXPECT_EQ(b[4], 1) << "still one break for user " << user;
        disabled += b[10] | (b[11] << 8);
    }
    EXPECT_EQ(disabled, 1) << "the running user's break, written little-endian";
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
}

// At the stop the user opens the break point in the shipped "BreakPoint" dialog, types
// a skip count over its limit and clicks OK: the limited count is in the structure when
// the program has ended.
TEST_F(ProgramBreakTest, TheBreakPointDialogOnScreenChangesTheBreakKeptInTheStructure)
{
    MakeStructure();
    MakeStructureWithBreak(home.path() / "Base.7QR");
    const std::string text = RunProgram([](const DebuggerStop&) -> int16_t {
        ABreakManager* manager = TheBreakManager();
        if (manager->BreakCount() != 1)
            return kDebugRun;
        RunFormDialogsOnHeadlessScreen(true);
        static formtest::ScriptedMouse* sMouse = nullptr;
        formtest::ScriptedMouse mouse({});
        sMouse = &mouse;
        SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
            VFormWindow* window = MakeStandardDialogWindow(request);
            SetDialogText(request.dialog, "vSkipCount", "5000");
            TbRect ok {};
            GetDialogObjectRect(request.dialog, "bOK", &ok);
            if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                sMouse->Click(int16_t(w->bounds.left + (ok.left + ok.right) / 2),
                              int16_t(w->bounds.top + (ok.top + ok.bottom) / 2));
            return window;
        });
        const bool accepted = EditBreakpoint(manager->BreakAt(0)->Id(), true);
        SetDialogWindowMaker(nullptr);
        RunFormDialogsOnHeadlessScreen(false);
        std::fprintf(stderr, "dialog %s, skip count %d\n", accepted ? "accepted" : "cancelled",
                     int(manager->BreakAt(0)->SkipCount()));
        return kDebugRun;
    });
    EXPECT_NE(text.find("dialog accepted, skip count 1000\n"), std::string::npos) << text;

    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    int changed = 0;
    for (int16_t user = -1; user <= 2; ++user) {
        Handle h = PseudoGetResource(kBreakType, user, true);
        ASSERT_NE(h, nullptr) << "user " << user;
        ASSERT_GE(TbHandleGetSize(h), 14);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
        changed += (b[12] | (b[13] << 8)) == 1000 ? 1 : 0;
    }
    EXPECT_EQ(changed, 1) << "the running user's break keeps the limited skip count";
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
}

}  // namespace
