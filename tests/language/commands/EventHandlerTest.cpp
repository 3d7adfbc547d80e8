// The event handler as a method installs it in the started program: SET EVENT HANDLER
// starts the handler's process (named from the program's process names, of the engine
// kind), a key typed on the display reaches it through the program's own event routing
// and runs the handler method there; 705 names the method; an empty name switches the
// handler off and its process ends.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/app/ProgramRun.h"
#include "tests/language/commands/TypedMethods.h"

#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "host/Display.h"
#include "host/Fiber.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

// Each entry pairs a start with its stop. The engine core stands first, ahead of the language
// runtime.
const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

// Plays one whole key press as three events: key down, the text it types, key up. The text has to
// fit SDL's fixed buffer of 32 bytes with its ending zero, as strcpy does not check.
void InjectKey(SDL_Keycode sym, const char* text)
{
    SDL_Event e {};
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    InjectEvent(e);
    SDL_Event t {};
    t.text.type = SDL_TEXTINPUT;
    std::strcpy(t.text.text, text);
    InjectEvent(t);
    // The same event is used again, so the key stays the same and only type and state change.
    e.key.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    InjectEvent(e);
}

class EventHandlerTest : public DatabaseRunFixture {};

// The handler method is tokenised and stored first, then a new process runs the commands and
// reports what it finds by name, and the checks at the end judge those reports here.
TEST_F(EventHandlerTest, AKeyTypedRunsTheHandlerMethodInItsOwnProcessUntilItIsSwitchedOff)
{
    MakeStructure();
    std::vector<std::vector<uint8_t>> handler;
    Run(
        [&] { handler = TokenisedLines({ "\xD7vHits:=\xD7vHits+1" }); },
        kLanguageLayers);
    // The method has to be in the structure file before the new process starts, since SET EVENT
    // HANDLER gives only its name.
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Handler", handler);

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // The counter is interprocess because the handler adds to it in another process, and
            // it must be 0 before the first key.
            RunTypedLines({ "\xD7vHits:=0" });
            // A handler whose process cannot be made: language error 93, and nothing is on.
            Fiber::FailNextCreatesForTesting(1);
            // Only one creation is made to fail, so this installation stops with an error and the
            // next one can succeed.
            testsupport::ChildReport("failedStop", RunTypedLines({ "SET EVENT HANDLER(\"Handler\")" }));
            testsupport::ChildReport("failedHandler", int64_t(EventHandlerProcess()));
            // Asked in a run of its own, so that the stop above cannot keep the name from being
            // read.
            RunTypedLines({ "vName:=Event handler method" });
            testsupport::ChildReport("failedName", VariableText("vName"));
            testsupport::ChildReport("stop", RunTypedLines({ "SET EVENT HANDLER(\"Handler\")", "vName:=Event handler method" }));
            testsupport::ChildReport("name", VariableText("vName"));
            // Kept for the checks below: once the handler is switched off, EventHandlerProcess
            // gives 0 and no longer leads to this process.
            const int16_t handler = EventHandlerProcess();
            testsupport::ChildReport("started", handler != 0 && LiveTaskUser(handler) != nullptr);
            // \015 is octal for 13, the length of the name in the Pascal string.
            testsupport::ChildReport("found", int64_t(FindProcessByName(reinterpret_cast<ConstStringPtr>("\015Event Handler")) == handler));
            testsupport::ChildReport("type", int64_t(GetProcessType(handler)));
            // A second installation keeps the one process.
            RunTypedLines({ "SET EVENT HANDLER(\"Handler\")" });
            testsupport::ChildReport("same", EventHandlerProcess() == handler);

            InjectKey(SDLK_a, "a");
            // The handler runs in its own process, so this one has to yield until the count has
            // moved. The result tells whether that happened.
            testsupport::ChildReport("handled", YieldUntil([] { return VariableNumber("vHits", kScopeInterprocess, 0) >= 1; }));
            // InjectKey sends three events for the key, yet the count expected is 1.
            testsupport::ChildReport("hits", int64_t(VariableNumber("vHits", kScopeInterprocess, 0)));

            RunTypedLines({ "SET EVENT HANDLER(\"\")", "vName:=Event handler method" });
            testsupport::ChildReport("offName", VariableText("vName"));
            // The process does not have to be gone when the command returns; it gets its turns to
            // end while this one yields.
            testsupport::ChildReport("ended", YieldUntil([handler] { return LiveTaskUser(handler) == nullptr; }));
            testsupport::ChildReport("routed", int64_t(EventHandlerProcess()));
        },
        kLanguageLayers);
    EXPECT_NE(run.Int("failedStop"), 0);
    EXPECT_EQ(run.Int("failedHandler"), 0);
    EXPECT_EQ(run.Text("failedName"), "") << "a handler that did not start is not on";
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Text("name"), "Handler");
    EXPECT_TRUE(run.Bool("started"));
    EXPECT_EQ(run.Int("found"), 1) << "the process takes the program's name for it";
    EXPECT_EQ(run.Int("type"), -10);
    EXPECT_TRUE(run.Bool("same"));
    EXPECT_TRUE(run.Bool("handled")) << "the key reached the handler's process";
    EXPECT_EQ(run.Int("hits"), 1) << "one key press, one run";
    EXPECT_EQ(run.Text("offName"), "");
    EXPECT_TRUE(run.Bool("ended"));
    EXPECT_EQ(run.Int("routed"), 0);
}

// The built program: the structure's "On Startup" method installs the handler, asks
// for its name and quits with the handler's process still waiting for events; the
// program ends the normal way.
TEST_F(EventHandlerTest, TheProgramQuitsWithItsEventHandlerInstalled)
{
    MakeStructure();
    // The alert joins its text to the method's name, giving "handler Handler", which is looked for
    // in the error stream below. "Keys" names the process, not the method.
    const std::vector<std::string> startup = {
        "SET EVENT HANDLER(\"Handler\";\"Keys\")",
        "ALERT(\"handler \"+Event handler method)",
        "QUIT 7Q",
    };
    // Plain byte vectors carry the tokenised lines out of Run, whose layers are needed for
    // tokenising but not for the storing that follows.
    std::vector<std::vector<uint8_t>> lines[2];
    Run(
        [&] {
            lines[0] = TokenisedLines(startup);
            lines[1] = TokenisedLines({ "\xD7vHits:=1" });
        },
        kLanguageLayers);
    {
        // The storing below needs handles and an open resource file, so both managers are set up
        // for this block, memory first.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder methods[2];
        for (int m = 0; m < 2; ++m)
            for (const std::vector<uint8_t>& bytes : lines[m]) {
                // Each line gets a handle of exactly its own size, and the bytes are copied to
                // where the handle points.
                Handle line = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*line, bytes.data(), bytes.size());
                methods[m].AddLine(line);
            }
        // "Handler" must match the name in the startup lines, and "On Startup" is the method the
        // program runs by itself.
        StoreProjectMethods({ { "On Startup", &methods[0] }, { "Handler", &methods[1] } });
        // Closed before the resource manager is disposed of, and before the program opens the same
        // structure.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const fs::path sandbox = home.path() / "sandbox";
    programrun::MakeSandbox(sandbox);
    const programrun::Result ran = programrun::RunProgram(sandbox, { structure });
    // The handler is never switched off in the startup lines, so an exit code of 0 shows that its
    // waiting process does not hold up the quit.
    EXPECT_EQ(ran.code, 0) << ran.errors;
    EXPECT_NE(ran.errors.find("handler Handler"), std::string::npos) << ran.errors;
    EXPECT_EQ(ran.errors.find("7q: The"), std::string::npos) << ran.errors;
}

} // namespace
