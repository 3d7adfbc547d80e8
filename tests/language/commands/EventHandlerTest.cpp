// The event handler as a method installs it in the started program: SET EVENT HANDLER
// starts the handler's process (named from the program's process names, of the engine
// kind), a key typed on the display reaches it through the program's own event routing
// and runs the handler method there; 705 names the method; an empty name switches the
// handler off and its process ends.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/app/ProgramRun.h"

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

const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

Handle TypedLine(const std::string& text)
{
    Handle line = NewTokenLine();
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    return line;
}

int16_t RunTyped(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts)
        method.AddLine(TypedLine(text));
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    const int16_t stop = CurrentLanguageProcess().stopCode;
    DisposeMethodCode(&code);
    return stop;
}

std::string TextVariable(const char* name)
{
    LanguageValueRecord v;
    uint8_t p[32] = { uint8_t(std::strlen(name)) };
    std::memcpy(p + 1, name, p[0]);
    GetVariable(kScopeProcess, p, v, 0);
    std::string out;
    if (v.type == kLvText && v.TextHandle() != nullptr)
        out.assign(*v.TextHandle(), size_t(v.TextCount()));
    ClearValue(v);
    return out;
}

double Hits()
{
    LanguageValueRecord v;
    GetVariable(kScopeInterprocess, reinterpret_cast<ConstStringPtr>("\005vHits"), v, 0);
    const double hits = v.type == kLvReal ? v.Real() : v.type == kLvLong ? v.Long() : 0;
    ClearValue(v);
    return hits;
}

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
    e.key.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    InjectEvent(e);
}

// Yields until `done` holds, a bounded number of rounds as a backstop.
template <typename Done>
bool YieldUntil(Done done)
{
    for (int round = 0; round < 20000 && !done(); ++round)
        YieldProcess();
    return done();
}

class EventHandlerTest : public DatabaseRunFixture {};

TEST_F(EventHandlerTest, AKeyTypedRunsTheHandlerMethodInItsOwnProcessUntilItIsSwitchedOff)
{
    MakeStructure();
    std::vector<std::vector<uint8_t>> handler;
    Run(
        [&] {
            for (const char* text : { "\xD7vHits:=\xD7vHits+1" }) {
                Handle line = TypedLine(text);
                handler.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                     reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
        },
        kLanguageLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Handler", handler);

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunTyped({ "\xD7vHits:=0" });
            // A handler whose process cannot be made: language error 93, and nothing is on.
            Fiber::FailNextCreatesForTesting(1);
            testsupport::ChildReport("failedStop", RunTyped({ "SET EVENT HANDLER(\"Handler\")" }));
            testsupport::ChildReport("failedHandler", int64_t(EventHandlerProcess()));
            RunTyped({ "vName:=Event handler method" });
            testsupport::ChildReport("failedName", TextVariable("vName"));
            testsupport::ChildReport("stop", RunTyped({ "SET EVENT HANDLER(\"Handler\")", "vName:=Event handler method" }));
            testsupport::ChildReport("name", TextVariable("vName"));
            const int16_t handler = EventHandlerProcess();
            testsupport::ChildReport("started", handler != 0 && LiveTaskUser(handler) != nullptr);
            testsupport::ChildReport("found", int64_t(FindProcessByName(reinterpret_cast<ConstStringPtr>("\015Event Handler")) == handler));
            testsupport::ChildReport("type", int64_t(GetProcessType(handler)));
            // A second installation keeps the one process.
            RunTyped({ "SET EVENT HANDLER(\"Handler\")" });
            testsupport::ChildReport("same", EventHandlerProcess() == handler);

            InjectKey(SDLK_a, "a");
            testsupport::ChildReport("handled", YieldUntil([] { return Hits() >= 1; }));
            testsupport::ChildReport("hits", int64_t(Hits()));

            RunTyped({ "SET EVENT HANDLER(\"\")", "vName:=Event handler method" });
            testsupport::ChildReport("offName", TextVariable("vName"));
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
    const std::vector<std::string> startup = {
        "SET EVENT HANDLER(\"Handler\";\"Keys\")",
        "ALERT(\"handler \"+Event handler method)",
        "QUIT 7Q",
    };
    std::vector<std::vector<uint8_t>> lines[2];
    Run(
        [&] {
            for (int m = 0; m < 2; ++m)
                for (const std::string& text : m == 0 ? startup : std::vector<std::string> { "\xD7vHits:=1" }) {
                    Handle line = TypedLine(text);
                    lines[m].emplace_back(reinterpret_cast<uint8_t*>(*line),
                                          reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                    TbHandleDispose(line);
                }
        },
        kLanguageLayers);
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder methods[2];
        for (int m = 0; m < 2; ++m)
            for (const std::vector<uint8_t>& bytes : lines[m]) {
                Handle line = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*line, bytes.data(), bytes.size());
                methods[m].AddLine(line);
            }
        StoreProjectMethods({ { "On Startup", &methods[0] }, { "Handler", &methods[1] } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const fs::path sandbox = home.path() / "sandbox";
    programrun::MakeSandbox(sandbox);
    const programrun::Result ran = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(ran.code, 0) << ran.errors;
    EXPECT_NE(ran.errors.find("handler Handler"), std::string::npos) << ran.errors;
    EXPECT_EQ(ran.errors.find("7q: The"), std::string::npos) << ran.errors;
}

} // namespace
