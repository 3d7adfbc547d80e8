// The event, mouse, key and cursor commands in the built 7q: the structure's "On
// Startup" method starts a process that installs an event handler, posts a key and a
// key event to the handler's process, waits until the handler method has run for
// both, then beeps, sets cursors, reads the mouse and the keys, and tells what it
// found with ALERT on the error stream.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/app/ProgramRun.h"
#include "tests/language/commands/TypedMethods.h"

#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

class EventCommandsProgramTest : public DatabaseRunFixture {};

TEST_F(EventCommandsProgramTest, APostedKeyReachesTheHandlerProcessAndTheInputCommandsAnswer)
{
    MakeStructure();
    // \xD7 is the interprocess mark.
    // The work runs in a process of its own, which can wait for the handler.
    const std::vector<std::string> startup = { "$p:=Launch process(\"Worker\";0;\"Worker\")" };
    const std::vector<std::string> worker = {
        "\xD7vHits:=0",
        "SET EVENT HANDLER(\"Handler\";\"Keys\")",
        "vP:=Find process(\"Keys\")",
        // The handler's process takes events once it has run.
        "DELAY PROCESS(Current process;1)",
        "POST KEY(321;0;vP)",
        "POST EVENT(3;66;0;0;0;0;vP)",
        // Only catches a hang: the handler runs as soon as the processes switch.
        "vW:=0",
        "While ((\xD7vHits<2) & (vW<3000))",
        "DELAY PROCESS(Current process;1)",
        "vW:=vW+1",
        "End while",
        "BEEP(0)",
        "BEEP",
        "SET CURSOR(31999)",
        "SET CURSOR(9001)",
        "SET CURSOR",
        "GET MOUSE(vX;vY;vB;*)",
        "ALERT(\"handler \"+String(Num(vP>0))+\" hits \"+String(\xD7vHits)+\" buttons \"+String(vB)+\" shift \"+"
        "String(Num(Shift down))+\" caps \"+String(Num(Caps lock down))+\" right \"+String(Num(Right click)))",
        "SET EVENT HANDLER(\"\")",
        "QUIT 7Q",
    };
    std::vector<std::vector<uint8_t>> lines[3];
    Run(
        [&] {
            lines[0] = TokenisedLines(startup);
            lines[1] = TokenisedLines({ "\xD7vHits:=\xD7vHits+1" });
            lines[2] = TokenisedLines(worker);
        },
        kLanguageLayers);
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder methods[3];
        for (int m = 0; m < 3; ++m)
            for (const std::vector<uint8_t>& bytes : lines[m]) {
                Handle line = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*line, bytes.data(), bytes.size());
                methods[m].AddLine(line);
            }
        StoreProjectMethods({ { "On Startup", &methods[0] }, { "Handler", &methods[1] }, { "Worker", &methods[2] } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const fs::path sandbox = home.path() / "sandbox";
    programrun::MakeSandbox(sandbox);
    const programrun::Result ran = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(ran.code, 0) << ran.errors;
    EXPECT_NE(ran.errors.find("handler 1 hits 2 buttons 0 shift 0 caps 0 right 0"), std::string::npos) << ran.errors;
    EXPECT_EQ(ran.errors.find("not available"), std::string::npos) << ran.errors;
    EXPECT_EQ(ran.errors.find("7q: The"), std::string::npos) << ran.errors;
}

} // namespace
