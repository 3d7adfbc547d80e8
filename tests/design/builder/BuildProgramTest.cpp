// A build the way a user meets it: the program, with its database open, builds a
// stand-alone application from a settings file into a temporary folder; the built
// program, started there with no argument, opens its own copy of the structure
// without a dialog and its start-up method saves a record; the next start of the
// built program (a new process) finds that record; the build log is read back.
#include "tests/net/xml/StartupMethodProgram.h"

#include "app/ProgramMain.h"
#include "design/builder/BuildRun.h"
#include "design/builder/BuildSettings.h"
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;
namespace fs = std::filesystem;

class BuildProgramTest : public StartupMethodProgramTest {};

TEST_F(BuildProgramTest, TheBuiltProgramOpensItsOwnStructureAndKeepsItsRecords)
{
    MakeStructure();
    const std::vector<TypedTable> tables = { { "T", { { "F", kFieldLongValue } } } };
    std::vector<Handle> lines = Typed({ "ALL RECORDS([T])",
                                        "vCount:=Records in table([T])",
                                        "CREATE RECORD([T])",
                                        "[T]F:=vCount+41",
                                        "SAVE RECORD([T])",
                                        "ALERT(\"built run \"+String(vCount))" },
                                      tables);
    // No quit: the build runs in the original's run after this method, and the built
    // program is ended as a user ends it once the method has told its count.
    AddStartupMethod(lines);

    const fs::path out = home.path() / "Built";
    const fs::path settings = home.path() / "Settings" / "BuildApp.xml";
    {
        CreateMemoryMgr();
        fs::create_directories(settings.parent_path());
        VXmlPrefsFile file(settings.string(), u"");
        const std::pair<const char*, std::string> keys[] = {
            { "BuildApplicationName", "Shop" },
            { "BuildWinDestFolder", out.string() },
            { "BuildApplicationSerialized", "True" },
            { "SourcesFiles/RuntimeVL/RuntimeVLIncludeIt", "True" },
            { "OEM/ExtentionsFolderName", "Shop Extensions" },
        };
        for (const auto& [key, value] : keys)
            ASSERT_TRUE(WriteSettingText(file, std::string(kBuildKeys) + key, value));
        ASSERT_TRUE(file.Save());
    }

    // The program's own run builds, its engine being the program's tree.
    const std::string settingsPath = settings.string();
    testsupport::ChildOutcome build = RunInNewProcess(
        [&] { testsupport::ChildReport("result", int64_t(BuildApplicationFromSettings(settingsPath))); },
        ProgramLayers());
    ASSERT_TRUE(build.Bool("open"));
    ASSERT_EQ(0, build.Int("result"));

    const fs::path target = out / "Final Application";
    const fs::path program = target / "bin" / "Shop";
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_TRUE(fs::is_regular_file(target / "share" / "7q" / "Res7Q.RSR"));
    EXPECT_TRUE(fs::is_regular_file(target / "Database" / "Shop.7QC"));
    EXPECT_TRUE(fs::is_regular_file(target / "share" / "7q" / "Shop Extensions" / "ByteSwap.txt"))
        << "the extensions folder under its new name, which the built program reads from its resources";
    const fs::path log = home.path() / "Settings" / "BuildApp.log.xml";
    {
        VXmlPrefsFile file(log.string(), u"");
        ASSERT_TRUE(file.Load());
        std::string first, last, type;
        EXPECT_TRUE(ReadSettingText(file, "/BuildApplicationLog/Log[1]/Message", first));
        EXPECT_EQ("Building the stand-alone application", first);
        EXPECT_TRUE(ReadSettingText(file, "/BuildApplicationLog/Log[1]/Target", type));
        EXPECT_EQ("Application", type);
        EXPECT_TRUE(ReadSettingText(file, "/BuildApplicationLog/Log[4]/Message", last));
        EXPECT_EQ("The stand-alone application is done", last);
    }

    // The built program in a sandbox of its own, twice.
    const fs::path sandbox = home.path() / "User";
    programrun::MakeSandbox(sandbox);
    for (int run = 0; run < 2; ++run) {
        programrun::Program started(sandbox, {}, {}, program.string());
        const std::string told = "built run " + std::to_string(run);
        EXPECT_TRUE(programrun::WaitFor([&] { return started.Errors().find(told) != std::string::npos; }))
            << started.Errors();
        kill(started.Pid(), SIGTERM);
        EXPECT_EQ(0, started.Finish()) << started.Errors();
        EXPECT_EQ(std::string::npos, started.Errors().find("did not load")) << started.Errors();
    }
    EXPECT_TRUE(fs::is_regular_file(target / "Database" / "Shop.7QD")) << "its data file beside its structure";
}

} // namespace
