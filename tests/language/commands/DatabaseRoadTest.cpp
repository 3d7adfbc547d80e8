// The whole road of a method on a database: the program opens the structure given on
// its command line, its main process runs a three-line method (create a record,
// [T]F := 5, save it) through the interpreter with the command syntax of the program's
// own resources ('SYNT' 0, built from resources/List syntax), the cache-manager
// process flushes, the program quits and closes the database; the next run finds the record in the data file. A method that writes a
// field of a table the structure does not have stops with its error and saves nothing.
// The structure's "On Startup" method runs when the program opens it.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/code/Tokeniser.h"
#include "language/code/TokensToText.h"
#include "language/code/MethodParser.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/RecordCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Resources.h"

#include <functional>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include "host/Files.h"
#include "language/dispatch/CommandNumbers.h"
#include <fstream>
#include <string>

namespace {

using namespace dbrun;

class DatabaseRoadTest : public DatabaseRunFixture {
protected:
    // Runs the method in the main process; the process's stop code after it.
    int16_t RunMethod(int16_t table, std::function<void(TokenLineBuilder&)> value = [](TokenLineBuilder& b) { b.Long(5); })
    {
        int16_t stop = -1;
        EXPECT_EQ(0, Run(
                         [&] {
                             cursorFrames = AnimatedCursorFrameCount();
                             MethodCodeBuilder method;
                             method.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
                             TokenLineBuilder assignment;
                             assignment.Field(1, table).Kind(kTokAssign);
                             value(assignment);
                             method.AddLine(assignment.Take());
                             method.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
                             MethodCode code = method.Take(true);
                             CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
                             stop = CurrentLanguageProcess().stopCode;
                             DisposeMethodCode(&code);
                             UnloadRecord(1);
                             RequestCacheFlush(false);
                             ForgetCommandSyntax();
                         },
                         { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } }));
        return stop;
    }

    // Another run, in a new process: the table's record count and field F of record 0.
    std::pair<int32_t, int32_t> ReadBack(int32_t record = 0,
                                         std::vector<UpperLayer> layers = { { StartEngineCore, nullptr } })
    {
        testsupport::ChildOutcome out = RunInNewProcess(
            [&] {
                int32_t count = CountTableRecords(1), f = 0;
                if (count > record && LoadRecordImage(record, 1, false, false, nullptr)) {
                    std::vector<uint8_t> value;
                    GetRecordFieldBytes(TableState(1).image, 1, value);
                    if (value.size() == 4)
                        std::memcpy(&f, value.data(), 4);
                    UnloadRecord(1);
                }
                testsupport::ChildReport("count", count);
                testsupport::ChildReport("f", f);
            },
            layers);
        return { int32_t(out.Int("count")), int32_t(out.Int("f")) };
    }

    // Adds the three-line method to the structure as its "On Startup" project method
    // (or the lines given).
    void AddStartupMethod(std::vector<Handle> lines = {})
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        if (lines.empty()) {
            method.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            method.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(5).Take());
            method.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        }
        for (Handle line : lines)
            method.AddLine(line);
        StoreOnlyProjectMethod("On Startup", method);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // The busy cursor's frames as the language's start loaded them.
    int32_t cursorFrames = -1;
};

TEST_F(DatabaseRoadTest, AMethodSavesARecordThatTheNextRunReads)
{
    MakeStructure();
    EXPECT_EQ(0, RunMethod(1));
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(cursorFrames, 4) << "the language's start loads the busy cursor";
    EXPECT_EQ(std::make_pair(1, 5), ReadBack());
}

TEST_F(DatabaseRoadTest, TheProgramsNamedConstantsReachTheField)
{
    // By name, and by a coded reference to an item of the constants list 2.
    MakeStructure();
    EXPECT_EQ(0, RunMethod(1, [](TokenLineBuilder& b) { b.Named(kTokNamedConstant, "largest long"); }));
    EXPECT_EQ(std::make_pair(1, 2147483647), ReadBack());
    const int16_t ref[2] = { 2, 4 };
    std::string coded(1, '\x02');
    coded.append(reinterpret_cast<const char*>(ref), 4);
    EXPECT_EQ(0, RunMethod(1, [&](TokenLineBuilder& b) { b.Named(kTokNamedConstant, coded); }));
    EXPECT_EQ(std::make_pair(2, int32_t(-2147483647 - 1)), ReadBack(1)) << "item 4, smallest long";
}

TEST_F(DatabaseRoadTest, AFieldOfAnUnknownTableStopsTheMethodBeforeItSaves)
{
    MakeStructure();
    EXPECT_NE(0, RunMethod(9));
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(0, ReadBack().first);
}

} // namespace

namespace {

TEST_F(DatabaseRoadTest, TheStructuresStartupMethodRunsWhenTheProgramOpensIt)
{
    MakeStructure();
    AddStartupMethod();
    int32_t afterStartup = -1;
    Run(
        [&] {
            // The start-up method ran before this.
            afterStartup = CountTableRecords(1);
            RequestCacheFlush(false);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(1, afterStartup);
    // The next run reads it back, after its own start-up method saved the second.
    EXPECT_EQ(std::make_pair(2, 5),
              ReadBack(0, { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } }));
}

} // namespace

namespace {

TEST_F(DatabaseRoadTest, AStartupMethodThatStopsWithAnErrorIsToldHeadless)
{
    MakeStructure();
    // Line 2 is a value alone, no statement: error 37; the message shows the line.
    std::vector<Handle> lines;
    lines.push_back(TokenLineBuilder().Command(kCmdCreateRecord).Take());
    lines.push_back(TokenLineBuilder().Long(5).Take());
    lines.push_back(TokenLineBuilder().Command(kCmdSaveRecord).Take());
    AddStartupMethod(std::move(lines));
    testing::internal::CaptureStderr();
    int32_t afterStartup = -1;
    Run([&] { afterStartup = CountTableRecords(1); },
        { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(afterStartup, 0) << "the method stopped before it saved";
    EXPECT_NE(told.find("7q: The statement is not an assignment or a call. 0x5 (error 37, method \"On Startup\", line 2)"),
              std::string::npos)
        << told;
}

} // namespace

namespace {

// SIGTERM while the structure's "On Startup" method runs: the program ends the normal
// way and the method's run is unwound (nothing of it is left for the leak checker).
TEST_F(DatabaseRoadTest, SigtermWhileTheStartupMethodRunsEndsTheProgramCleanly)
{
    MakeStructure();
    // While (True): command 5, which says once that the method runs; End while.
    std::vector<Handle> lines;
    lines.push_back(TokenLineBuilder().Kind(kTokWhile).Command(214).Take());
    lines.push_back(TokenLineBuilder().Command(5).Take());
    lines.push_back(TokenLineBuilder().Kind(kTokEndWhile).Take());
    AddStartupMethod(std::move(lines));
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    static std::string sRunning;
    sRunning = (home.path() / "running").string();
    if (child == 0) {
        dup2(err[1], 2);
        close(err[0]);
        RegisterCommandBody(5, [](CommandCall&) {
            if (!fs::exists(sRunning))
                std::ofstream(sRunning) << "the method runs";
        });
        const int code = Run([] {}, { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        std::exit(code); // the leak checker runs at this exit
    }
    close(err[1]);
    for (int i = 0; i < 6000 && !fs::exists(sRunning); ++i)
        usleep(10000);
    if (!fs::exists(sRunning)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "the method never ran";
    }
    usleep(100000);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    std::string told;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, size_t(n));
    close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << told;
    EXPECT_EQ(told.find("LeakSanitizer"), std::string::npos) << told;
}

} // namespace

namespace {

// Command 291 (quit) inside "On Startup": the program ends, the run unwound first.
TEST_F(DatabaseRoadTest, QuittingFromTheStartupMethodUnwindsItsRun)
{
    MakeStructure();
    std::vector<Handle> lines;
    lines.push_back(TokenLineBuilder().Command(291).Take());
    lines.push_back(TokenLineBuilder().Command(kCmdCreateRecord).Take());
    AddStartupMethod(std::move(lines));
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(err[1], 2);
        close(err[0]);
        const int code = Run([] {}, { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        std::exit(code == 0 ? 3 : code); // the quit never returns here
    }
    close(err[1]);
    std::string told;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << told;
    EXPECT_EQ(told.find("LeakSanitizer"), std::string::npos) << told;
}

} // namespace

namespace {

// Method text typed as the user types it: tokenised in the running program against its
// structure and word lists, stored as the structure's "On Startup" method, run by the
// next run of the program (a new process), which also reads the stored code back and
// shows it as text again.
TEST_F(DatabaseRoadTest, AMethodWrittenAsTextIsStoredRunAndShownAgainByTheNextRun)
{
    MakeStructure();
    const std::vector<std::string> texts = {"CREATE RECORD", "[T]F := 2+3", "SAVE RECORD"};
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            for (const std::string& text : texts) {
                Handle line = NewTokenLine();
                TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    ASSERT_EQ(tokenised.size(), 3u);
    std::vector<Handle> lines;
    for (const std::vector<uint8_t>& bytes : tokenised) {
        Handle line = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*line, bytes.data(), bytes.size());
        lines.push_back(line);
    }
    AddStartupMethod(std::move(lines));

    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            testsupport::ChildReport("count", CountTableRecords(1));
            int32_t count = 0;
            Handle records = gInterpreterServices.MethodRecords(&count);
            int16_t id = 0;
            if (records && count >= 1)
                std::memcpy(&id, *records + 32, 2);
            MethodCode code;
            std::string shown;
            if (gInterpreterServices.MethodCodeOf(id, &code)) {
                for (int32_t i = 0; i < MethodLineCount(code); ++i) {
                    CTokens2Text render(MethodLine(code, i), nullptr);
                    std::string text;
                    for (char16_t c : WithoutMarkers(render.GetText()))
                        text += char(MacCharacterOf(c));
                    shown += (i ? "|" : "") + text;
                }
            }
            testsupport::ChildReport("shown", shown);
            int32_t f = 0;
            if (CountTableRecords(1) > 0 && LoadRecordImage(0, 1, false, false, nullptr)) {
                std::vector<uint8_t> value;
                GetRecordFieldBytes(TableState(1).image, 1, value);
                if (value.size() == 4)
                    std::memcpy(&f, value.data(), 4);
                UnloadRecord(1);
            }
            testsupport::ChildReport("f", f);
        },
        { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(out.Int("count"), 1) << "the start-up method made its record";
    EXPECT_EQ(out.Int("f"), 5);
    EXPECT_EQ(out.Text("shown"), "CREATE RECORD|[T]F:=2+3|SAVE RECORD");
}

} // namespace
