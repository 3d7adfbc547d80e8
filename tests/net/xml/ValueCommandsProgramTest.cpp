// The array and Base64 commands the way a user meets them: the built 7q runs an
// "On Startup" method typed as text that inserts elements into an array and codes a
// text to Base64 and back, and tells the results with ALERT on the error stream.
#include "tests/net/xml/StartupMethodProgram.h"

#include "language/code/Tokeniser.h"
#include "tests/app/ProgramRun.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class ValueCommandsProgramTest : public StartupMethodProgramTest {};

TEST_F(ValueCommandsProgramTest, ArraysGrowAndTextsCodeToBase64InTheRunningProgram)
{
    MakeStructure();
    std::vector<Handle> lines = Typed({
        "ARRAY TEXT(aT;2)",
        "aT{1}:=\"first\"",
        "aT{2}:=\"second\"",
        "InsertArrayElements(aT;2;3)",
        "ALERT(\"size \"+String(Size of array(aT))+\" then \"+aT{5})",
        "DeleteArrayElements(aT;1;4)",
        "ALERT(\"left \"+String(Size of array(aT))+\" \"+aT{1})",
        "DECLARE BLOB(vB)",
        "BlobToBase64(vB)",
        "Base64ToBlob(vB)",
    });
    lines.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(lines);
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("size 5 then second"), std::string::npos) << errors;
    EXPECT_NE(errors.find("left 1 second"), std::string::npos) << errors;
}

} // namespace
