// A program killed while its "On Startup" method is inside a transaction: the records
// the transaction saved never reach the data file, which the next run opens with the
// records it had before, unchanged.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/language/commands/TypedMethods.h"

#include "language/code/Tokeniser.h"
#include "language/commands/RecordCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

class TransactionKillTest : public DatabaseRunFixture {};

TEST_F(TransactionKillTest, AKillInsideATransactionLeavesTheDataFileAsItWasBefore)
{
    MakeStructure();
    // A run before saves one record. The method's transaction saves two more and changes
    // that one, then the method waits in a loop (command 5 flushes the cache and says once that it got there)
    // until it is killed.
    std::vector<std::vector<uint8_t>> lines;
    Run(
        [&] {
            MethodCodeBuilder first;
            for (const char* text : { "CREATE RECORD([T])", "[T]F := 1", "SAVE RECORD([T])" })
                first.AddLine(TypedLine(text));
            MethodCode code = first.Take(true);
            CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
            DisposeMethodCode(&code);
            UnloadRecord(1);
            RequestCacheFlush(false);
            for (const char* text : { "START TRANSACTION", "CREATE RECORD([T])", "[T]F := 2", "SAVE RECORD([T])", "CREATE RECORD([T])",
                                      "[T]F := 3", "SAVE RECORD([T])", "GOTO RECORD([T];0)", "[T]F := 9",
                                      "SAVE RECORD([T])" })
                lines.push_back(LineBytes(TypedLine(text)));
            lines.push_back(LineBytes(TokenLineBuilder().Kind(kTokWhile).Command(214).Take()));
            lines.push_back(LineBytes(TokenLineBuilder().Command(5).Take()));
            lines.push_back(LineBytes(TokenLineBuilder().Kind(kTokEndWhile).Take()));
        },
        kLanguageLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", lines);

    static std::string sInside;
    sInside = (home.path() / "inside").string();
    const pid_t child = fork();
    if (child == 0) {
        RegisterCommandBody(5, [](CommandCall&) {
            if (fs::exists(sInside))
                return;
            // Whatever the cache holds is written first: only the transaction keeps
            // its records out of the data file.
            RequestCacheFlush(true);
            std::ofstream(sInside) << "inside the transaction";
        });
        const int code = Run([] {}, kLanguageLayers);
        std::_Exit(code == 0 ? 3 : code); // only the kill ends it
    }
    for (int i = 0; i < 6000 && !fs::exists(sInside); ++i)
        usleep(10000); // a backstop for a method that never gets there
    const bool inside = fs::exists(sInside);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(inside) << "the method never reached its loop";
    ASSERT_TRUE(WIFSIGNALED(status));

    // The next run (the method renamed so that it does not run again).
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Kept", lines);
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            testsupport::ChildReport("count", CountTableRecords(1));
            int32_t f = -1;
            if (GotoRecord(0, 1) && !TableState(1).deleted) {
                std::vector<uint8_t> value;
                GetRecordFieldBytes(TableState(1).image, 1, value);
                if (value.size() == 4)
                    std::memcpy(&f, value.data(), 4);
            }
            UnloadRecord(1);
            testsupport::ChildReport("f", f);
        },
        kLanguageLayers);
    EXPECT_EQ(out.Int("count"), 1) << "the transaction's new records are gone";
    EXPECT_EQ(out.Int("f"), 1) << "and the change it made to the record saved before";
}

} // namespace
