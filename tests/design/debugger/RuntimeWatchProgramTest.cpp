// The runtime items in the running program: the program starts as main starts it with
// a structure whose "On Startup" method sets its query limit and destination, starts a
// transaction and stops at a break. The stopped process takes a semaphore and makes a
// set; a second process switches into it and reads the information, semaphore and
// set categories as the runtime explorer's pane would.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "app/ProcessTable.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "design/debugger/TaskSwitcher.h"
#include "design/debugger/Watches.h"
#include "engine/database/NamedSets.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbrun;

constexpr uint32_t kBreakType = 0x62726B70;  // 'brkp'
constexpr int16_t kCmdSetQueryLimit = 661, kCmdSetQueryDestination = 396, kCmdStartTransaction = 239,
                  kCmdCancelTransaction = 241;

// Pascal string: the first byte is the length and the text follows, so no terminating zero is
// looked for.
std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// SET QUERY LIMIT(7); SET QUERY DESTINATION(1; "hits"); START TRANSACTION; vY := 1
// (the break, line 4); CANCEL TRANSACTION.
void MakeStructureWithQueries(const std::filesystem::path& resources)
{
    // The managers live only for this function: the structure is written and closed before the
    // program, started later in its own process, opens it.
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder startup;
    startup.AddLine(TokenLineBuilder().Command(kCmdSetQueryLimit).Kind(kTokOpenParen).Long(7).Kind(kTokCloseParen).Take());
    startup.AddLine(TokenLineBuilder()
                        .Command(kCmdSetQueryDestination)
                        .Kind(kTokOpenParen)
                        .Long(1)
                        .Kind(kTokSeparator)
                        .Alpha("hits")
                        .Kind(kTokCloseParen)
                        .Take());
    startup.AddLine(TokenLineBuilder().Command(kCmdStartTransaction).Take());
    startup.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vY").Kind(kTokAssign).Long(1).Take());
    startup.AddLine(TokenLineBuilder().Command(kCmdCancelTransaction).Take());
    MethodCode code = startup.Take(true);
    int16_t startupId = 0;
    // The save fills in startupId, which both the method's record and the break point below need,
    // so it comes first.
    ASSERT_EQ(noErr, SaveMethodCode(&startupId, code));
    DisposeMethodCode(&code);
    ASSERT_EQ(noErr, PseudoAddResource(OneProjectMethodRecord("On Startup", startupId), kProjectMethodTableType, 0));
    const int16_t words[] = {0, 0, 0, 0, 0, 4, 1, startupId, 1};
    const int32_t head[] = {-2, 1};
    // Break points are kept per user, so the same one is stored under each id from -1 to 2 to
    // cover whichever user the program runs as. Each resource gets a handle of its own.
    for (int16_t user = -1; user <= 2; ++user) {
        Handle h = TbHandleNew(int32_t(sizeof head + sizeof words));
        std::memcpy(*h, head, sizeof head);
        std::memcpy(*h + sizeof head, words, sizeof words);
        ASSERT_EQ(noErr, PseudoAddResource(h, kBreakType, user));
    }
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
}

// Globals because Reader is started as a plain function without arguments. The stop sets gStopped
// before starting it, and Reader sets gDone to end the stop's wait. Both change only in the forked
// process.
int16_t gStopped = 0;
bool gDone = false;

// A pane that writes "label=value;" for every row a category inserts, and expands the
// rows that have children.
struct TextPane : AWatchPane {
    std::string text;
    // Lets a top row expand but not its children: Expand calls back into InsertWatchItem, where
    // depth is then 1. The destination row thus reads "Query Destination=Set hits;{hits=...".
    int depth = 0;
    int32_t InsertWatchItem(int32_t, int32_t, AWatch& w) override
    {
        uint8_t label[256], value[256];
        w.GetLabel(label, 256, nullptr, 0);
        w.GetValueText(value, 256, nullptr, 0);
        text += Str(label) + "=" + Str(value) + ";";
        if (depth == 0 && w.IsExpandable(nullptr)) {
            ++depth;
            text += "{";
            w.Expand(*this, 0);
            text += "}";
            --depth;
        }
        return 0;
    }
    void DeleteRowChildren(int32_t) override {}
    void CollapseRow(int32_t) override {}
    void CollapseChildren(int32_t) override {}
    const RunContext* ShownFrame() const override { return nullptr; }
    uint8_t Options() const override { return 0; }
    bool HasFrameContext() const override { return false; }
    void SuspendDrawing(bool) override {}
};

// Category and pane are built anew on each call, so the text reflects the process that is current
// at that moment and nothing carries over from an earlier read.
std::string CategoryText(int32_t type)
{
    AWatchCategory category(type);
    TextPane pane;
    category.Populate(pane, 0);
    category.Expand(pane, 0);
    return pane.text;
}

void Reader()
{
    // Read before the switch, so this line shows the reader's own state for comparison.
    std::fprintf(stderr, "own: %s\n", CategoryText(kCatInformation).c_str());
    {
        // The braces end the switcher's life before gDone is set; until then the reads concern the
        // stopped process.
        ATaskSwitcher into(gStopped);
        std::fprintf(stderr, "information: %s\n", CategoryText(kCatInformation).c_str());
        std::fprintf(stderr, "semaphores: %s\n", CategoryText(kCatSemaphores).c_str());
        std::fprintf(stderr, "sets: %s\n", CategoryText(kCatSets).c_str());
    }
    // Set last: once the stop sees it, the method runs on and cancels the transaction being read.
    gDone = true;
}

class RuntimeWatchProgramTest : public DatabaseRunFixture {};

TEST_F(RuntimeWatchProgramTest, AnotherProcessReadsTheStoppedProcesssQueryStateTransactionSemaphoreAndSet)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 } });
    // Opens Base.7QR by path to add to it, so MakeStructure has to come first.
    MakeStructureWithQueries(home.path() / "Base.7QR");
    const std::string errors = (home.path() / "stderr.txt").string();
    // Output still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        TheDebuggerWindowLink().RunStop = [](const DebuggerStop& stop) -> int16_t {
            gStopped = stop.process;
            std::fprintf(stderr, "stop at line %d\n", int(stop.line));
            // SetSemaphore returns false when the semaphore was free and is now taken, hence the
            // negation: "semaphore 1" means taken. For the set, 0 is success.
            const bool taken = !SetSemaphore(PString("lock").Data(), 0);
            const int16_t made = CreateEmptySet("s1", 1);
            std::fprintf(stderr, "semaphore %d set %d\n", int(taken), int(made));
            if (NewProcess(Reader, 1, 0, true) <= 0)
                return kDebugRun;
            for (int i = 0; i < 1000 && !gDone; ++i)
                YieldProcess();
            // Released only after the wait, since the reader must still find it held.
            ClearSemaphore(PString("lock").Data());
            return kDebugRun;
        };
        const int status = Run(nullptr, ProgramLayers());
        // 99 tells a program that never opened its database from one whose run returned a status.
        // _exit also keeps the child from running the test runner's own exit code.
        _exit(gOpenSeen ? status : 99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(errors);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    EXPECT_NE(text.find("stop at line 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("semaphore 1 set 0\n"), std::string::npos) << text;
    const size_t at = text.find("information: ");
    ASSERT_NE(at, std::string::npos) << text;
    // Cut to this one line, so a row printed for the reader's own process cannot satisfy the
    // checks below.
    const std::string info = text.substr(at, text.find('\n', at) - at);
    // The stopped process's own state, in the category's order.
    for (const char* row : { "Execution Cycle=;", "In Transaction=True;", "Stack Space=", "Minimum Stack Space=",
                             "Physical Memory=", "Automatic Relations (Many to One)=False;",
                             "Automatic Relations (One to Many)=False;", "Query Destination=Set hits;{hits=",
                             "Query Limit=7;", "Trigger Level=0;" })
        EXPECT_NE(info.find(row), std::string::npos) << row << " in " << info;
    // The search also matches inside "Minimum Stack Space=0 bytes", so neither figure may be zero.
    EXPECT_EQ(info.find("Stack Space=0 bytes"), std::string::npos) << "measured on its own stack: " << info;
    EXPECT_LT(info.find("In Transaction"), info.find("Stack Space"));
    EXPECT_LT(info.find("Query Destination"), info.find("Query Limit"));
    // The reader's own process: no transaction, no limit, the selection.
    const size_t own = text.find("own: ");
    ASSERT_NE(own, std::string::npos) << text;
    const std::string mine = text.substr(own, text.find('\n', own) - own);
    // Values that differ from the stopped process's show that the switch, not some shared state,
    // decided what was read.
    EXPECT_NE(mine.find("In Transaction=False;"), std::string::npos) << mine;
    EXPECT_NE(mine.find("Query Limit=0;"), std::string::npos) << mine;
    EXPECT_NE(mine.find("Query Destination=Current Selection;"), std::string::npos) << mine;
    // Only the start of the value is compared, so the holder's description may vary. The label
    // right after the prefix makes "lock" the first row.
    EXPECT_NE(text.find("semaphores: lock=Held by "), std::string::npos) << text;
    EXPECT_NE(text.find("sets: s1=0 records [T];"), std::string::npos) << text;
}

}  // namespace
