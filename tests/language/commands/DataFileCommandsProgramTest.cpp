// The data-file command in the built 7q: a method names another data file of the
// structure, and the next start of the program opens that file; what is no data file
// is refused.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/language/commands/TypedMethods.h"

#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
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

class DataFileCommandsProgramTest : public DatabaseRunFixture {
protected:
    // The structure's "On Startup" becomes the tokenised lines (tokenised by a run of the
    // program before any of them is stored: a stored one would run there).
    void StoreStartup(const std::vector<std::vector<uint8_t>>& lines)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        for (const std::vector<uint8_t>& bytes : lines) {
            Handle line = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*line, bytes.data(), bytes.size());
            method.AddLine(line);
        }
        StoreProjectMethods({ { "On Startup", &method } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(DataFileCommandsProgramTest, TheDataFileAMethodNamesIsOpenedAtTheNextStart)
{
    MakeStructure();
    const fs::path dir = home.path();
    const fs::path sandbox = dir / "sandbox";
    programrun::MakeSandbox(sandbox);
    const std::string other = (dir / "Other.7QD").string();
    std::vector<std::vector<uint8_t>> methods[3];
    Run(
        [&] {
            methods[0] = TokenisedLines({ "QUIT 7Q" });
            methods[1] = TokenisedLines({ "ALERT(\"on \"+Data file)", "USE DATA FILE(\"" + other + "\")",
                                          "ALERT(\"used \"+String(OK))", "QUIT 7Q" });
            methods[2] = TokenisedLines({ "ALERT(\"on \"+Data file)", "QUIT 7Q" });
        },
        kLanguageLayers);
    StoreStartup(methods[0]);
    const programrun::Result made = programrun::RunProgram(sandbox, { structure });
    ASSERT_EQ(made.code, 0) << made.errors;
    ASSERT_TRUE(fs::exists(dir / "Base.7QD")) << made.errors;
    fs::copy_file(dir / "Base.7QD", dir / "Other.7QD");

    StoreStartup(methods[1]);
    const programrun::Result used = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(used.code, 0) << used.errors;
    EXPECT_NE(used.errors.find("on " + (dir / "Base.7QD").string()), std::string::npos) << used.errors;
    EXPECT_NE(used.errors.find("used 1"), std::string::npos) << used.errors;

    StoreStartup(methods[2]);
    const programrun::Result next = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(next.code, 0) << next.errors;
    EXPECT_NE(next.errors.find("on " + other), std::string::npos) << next.errors;
}

// A new data file asked for by a method is made at the next start and stays the
// structure's; a second request whose path came to hold a file in between leaves that
// file alone and the structure opens its data file as before.
TEST_F(DataFileCommandsProgramTest, TheDataFileAMethodAsksForIsMadeAtTheNextStart)
{
    MakeStructure();
    const fs::path dir = home.path();
    const fs::path sandbox = dir / "sandbox";
    programrun::MakeSandbox(sandbox);
    const std::string made = (dir / "Made.7QD").string();
    const std::string taken = (dir / "Taken.7QD").string();
    std::vector<std::vector<uint8_t>> methods[3];
    Run(
        [&] {
            methods[0] = TokenisedLines({ "CREATE DATA FILE(\"" + made + "\")", "ALERT(\"asked \"+String(OK))",
                                          "QUIT 7Q" });
            methods[1] = TokenisedLines({ "ALERT(\"on \"+Data file)", "CREATE DATA FILE(\"" + taken + "\")",
                                          "QUIT 7Q" });
            methods[2] = TokenisedLines({ "ALERT(\"on \"+Data file)", "QUIT 7Q" });
        },
        kLanguageLayers);
    StoreStartup(methods[0]);
    const programrun::Result asked = programrun::RunProgram(sandbox, { structure });
    ASSERT_EQ(asked.code, 0) << asked.errors;
    EXPECT_NE(asked.errors.find("asked 1"), std::string::npos) << asked.errors;
    EXPECT_FALSE(fs::exists(made));

    StoreStartup(methods[1]);
    const programrun::Result first = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(first.code, 0) << first.errors;
    EXPECT_NE(first.errors.find("on " + made), std::string::npos) << first.errors;
    EXPECT_TRUE(fs::exists(made));

    // Something else is put where the second request points before the program starts.
    testsupport::WriteFileBytes(taken, { 'k', 'e', 'e', 'p' });
    StoreStartup(methods[2]);
    const programrun::Result next = programrun::RunProgram(sandbox, { structure });
    EXPECT_EQ(next.code, 0) << next.errors;
    EXPECT_NE(next.errors.find("on " + made), std::string::npos) << next.errors;
    EXPECT_EQ(testsupport::ReadFileBytes(taken), (std::vector<uint8_t> { 'k', 'e', 'e', 'p' }));
}

// A file that is no data file, or none at all, is refused with its code and the
// stored data file stays.
TEST_F(DataFileCommandsProgramTest, WhatIsNoDataFileIsRefused)
{
    MakeStructure();
    testsupport::WriteFileBytes(home.path() / "notes.txt", { 'n', 'o' });
    struct Case {
        std::string path;
        int16_t code;
        const char* command;
    } cases[] = { { (home.path() / "notes.txt").string(), -39, "USE DATA FILE" },
                  { (home.path() / "gone.7QD").string(), -43, "USE DATA FILE" },
                  // A new data file never takes the place of what is there, nor goes
                  // into a folder that is not.
                  { (home.path() / "notes.txt").string(), -48, "CREATE DATA FILE" },
                  { (home.path() / "Base.7QD").string(), -48, "CREATE DATA FILE" },
                  { (home.path() / "none" / "New.7QD").string(), -120, "CREATE DATA FILE" } };
    Run(
        [&] {
            for (const Case& c : cases) {
                SetProcessLastError(0);
                RunTypedLines({ std::string(c.command) + "(\"" + c.path + "\")" });
                EXPECT_EQ(ProcessLastError(), c.code) << c.command << " " << c.path;
                EXPECT_EQ(VariableNumber("OK"), 0) << c.command << " " << c.path;
                bool asked = true;
                ReadDataFileToCreate(TheDatabaseContext().structureRef, &asked);
                EXPECT_FALSE(asked) << c.command << " " << c.path;
            }
        },
        kLanguageLayers);
    EXPECT_EQ(testsupport::ReadFileBytes(home.path() / "notes.txt"), (std::vector<uint8_t> { 'n', 'o' }));
}

} // namespace
