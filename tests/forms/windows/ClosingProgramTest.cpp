// The closing of a database the way a user meets it: the built 7q opens a structure whose
// "On Startup" method quits; its "On Exit" database method then runs before the program
// ends, and its alert reaches the error stream.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace startupmethod;

constexpr int16_t kCmdAlert = 41;
constexpr uint32_t kDatabaseMethodsType = 0x44425052; // 'DBPR'

class ClosingProgramTest : public StartupMethodProgramTest {
protected:
    // The structure's "On Exit" (database method 2): one alert.
    void AddExitMethod(const std::string& text)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        method.AddLine(Line("", kCmdAlert, { S(text) }));
        MethodCode code = method.Take(true);
        int16_t id = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        Handle table = TbHandleNewZeroed(20);
        std::memcpy(*table + 1 * 2, &id, 2);
        ASSERT_EQ(noErr, PseudoAddResource(table, kDatabaseMethodsType, 0));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(ClosingProgramTest, TheExitMethodRunsWhenTheStartupMethodQuits)
{
    MakeStructure();
    AddStartupMethod({ Line("", kCmdAlert, { S("Starting.") }), Line("", kCmdQuit, {}) });
    AddExitMethod("Leaving the database.");
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const std::string errors = program.Errors();
    const size_t start = errors.find("Starting.");
    const size_t exit = errors.find("Leaving the database.");
    ASSERT_NE(start, std::string::npos) << errors;
    ASSERT_NE(exit, std::string::npos) << errors;
    EXPECT_LT(start, exit) << errors;
}

} // namespace
