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

// The system text to ISO-8859-1 and back through the server's shipped tables: é is 142
// in the system's set and 233 in ISO-8859-1; ß is 167 and 223.
TEST_F(ValueCommandsProgramTest, TextsGoToIsoAndBackThroughTheServersTables)
{
    MakeStructure();
    AddTypedStartupMethod({
        "$iso := Mac to ISO(Char(142)+\"a\"+Char(167))",
        "$mac := ISO to Mac(Char(233)+Char(223))",
        "ALERT(\"iso \"+String(Ascii(Substring($iso;1;1)))+\" \"+Substring($iso;2;1)+\" \"+String(Ascii(Substring($iso;3;1)))+\" mac \"+String(Ascii(Substring($mac;1;1)))+\" \"+String(Ascii(Substring($mac;2;1))))",
        "QUIT 7Q",
    });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    EXPECT_NE(program.Errors().find("iso 233 a 223 mac 142 167"), std::string::npos) << program.Errors();
}

} // namespace
