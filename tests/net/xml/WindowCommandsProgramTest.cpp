// The window-opening command the way a user meets it: the built 7q runs an "On
// Startup" method typed as text that opens a window and asks for its current window
// again, and tells the answers with ALERT on the error stream.
#include "tests/net/xml/StartupMethodProgram.h"

#include "language/code/Tokeniser.h"
#include "tests/app/ProgramRun.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class WindowCommandsProgramTest : public StartupMethodProgramTest {};

TEST_F(WindowCommandsProgramTest, AStartupMethodOpensAWindowAndFindsItAgain)
{
    MakeStructure();
    std::vector<Handle> lines = Typed({
        "vW:=OpenProcessWindow(40;120;340;320;8;\"Notes\")",
        "vN:=OpenProcessWindow",
        "ALERT(\"window \"+String(Num(vW>0))+\" same \"+String(Num(vN=vW)))",
    });
    lines.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(lines);
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("window 1 same 1"), std::string::npos) << errors;
}

} // namespace
