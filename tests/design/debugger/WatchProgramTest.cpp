// Watches in the running program: the program starts as main starts it with a
// structure whose "On Startup" method has a break on its line 5. At the stop, a second
// process of the program reads the method's local variable and the field of its new
// record through a task switcher into the stopped process, edits both, and the method
// goes on with the edited values;
// once the program has ended the same watch reads nothing.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "app/ProcessTable.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "design/debugger/LanguageWatches.h"
#include "engine/records/RecordLocks.h"
#include "design/debugger/TaskSwitcher.h"
#include "language/commands/PointerValues.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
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

std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

constexpr int16_t kCmdCreateRecord = 68, kCmdSaveRecord = 53;

// The method: $x := 5; CREATE RECORD; [T]F := 3; SAVE RECORD; vY := 1 (the break, line
// 5); vCopy := $x.
void MakeStructureWithLocal(const std::filesystem::path& resources)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder startup;
    startup.AddLine(TokenLineBuilder().Named(kTokLocalVariable, "x").Kind(kTokAssign).Long(5).Take());
    startup.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
    startup.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(3).Take());
    startup.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
    startup.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vY").Kind(kTokAssign).Long(1).Take());
    startup.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vCopy").Kind(kTokAssign).Named(kTokLocalVariable, "x").Take());
    MethodCode code = startup.Take(true);
    int16_t startupId = 0;
    ASSERT_EQ(noErr, SaveMethodCode(&startupId, code));
    DisposeMethodCode(&code);
    ASSERT_EQ(noErr, PseudoAddResource(OneProjectMethodRecord("On Startup", startupId), kProjectMethodTableType, 0));
    // One persistent break on line 5: version, count, reserved, disabled, skips, no
    // tokens, the line, the descriptor's kind and stream.
    const int16_t words[] = {0, 0, 0, 0, 0, 5, 1, startupId, 1};
    const int32_t head[] = {-2, 1};
    for (int16_t user = -1; user <= 2; ++user) {
        Handle h = TbHandleNew(int32_t(sizeof head + sizeof words));
        std::memcpy(*h, head, sizeof head);
        std::memcpy(*h + sizeof head, words, sizeof words);
        ASSERT_EQ(noErr, PseudoAddResource(h, kBreakType, user));
    }
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
}

struct Look {
    int16_t stopped = 0;
    uint32_t frame = 0;
    bool done = false;
    AWatchLocalVariable* kept = nullptr;
};
Look gLook;

// A pane that keeps the labels of the rows a watch inserts.
struct LabelPane : AWatchPane {
    uint8_t options = 0;
    std::string labels;
    int32_t InsertWatchItem(int32_t, int32_t, AWatch& w) override
    {
        uint8_t label[256];
        w.GetLabel(label, 256, nullptr, 0);
        labels += Str(label);
        if (w.Kind() == kWatchLockedRecords) {
            w.GetValueText(label, 256, nullptr, 0);
            labels += "=" + Str(label);
        }
        labels += ";";
        return 0;
    }
    void DeleteRowChildren(int32_t) override { labels.clear(); }
    void CollapseRow(int32_t) override {}
    void CollapseChildren(int32_t) override {}
    const RunContext* ShownFrame() const override { return nullptr; }
    uint8_t Options() const override { return options; }
    bool HasFrameContext() const override { return false; }
    void SuspendDrawing(bool) override {}
};

// The second process: reads and edits the stopped method's local through a switcher.
void Reader()
{
    AWatchLocalVariable x(PString("x"), gLook.frame);
    uint8_t text[256];
    x.GetValueText(text, 256, nullptr, 0);
    std::fprintf(stderr, "from process %d without a switch: \"%s\"\n", int(CurrentProcessNumber()), Str(text).c_str());
    // This process has no current record of the table: a typed value is refused.
    AWatchField mine(1, 1);
    std::fprintf(stderr, "own field edited %d\n", int(mine.SetValueFromText(PString("1"), nullptr)));
    {
        ATaskSwitcher into(gLook.stopped);
        std::fprintf(stderr, "switched %d, current %d\n", int(into.Switched()), int(CurrentProcessNumber()));
        x.GetValueText(text, 256, nullptr, 0);
        std::fprintf(stderr, "x reads \"%s\"\n", Str(text).c_str());
        std::fprintf(stderr, "x edited %d\n", int(x.SetValueFromText(PString("77"), nullptr)));
        // The field of the stopped process's current record.
        AWatchField table(1, 0), field(1, 1);
        table.GetLabel(text, 256, nullptr, 0);
        std::fprintf(stderr, "table \"%s\"", Str(text).c_str());
        table.GetValueText(text, 256, nullptr, 0);
        std::fprintf(stderr, " holds \"%s\"", Str(text).c_str());
        field.GetLabel(text, 256, nullptr, 0);
        std::fprintf(stderr, " field \"%s\"", Str(text).c_str());
        field.GetValueText(text, 256, nullptr, 0);
        std::fprintf(stderr, " reads \"%s\"\n", Str(text).c_str());
        std::fprintf(stderr, "field edited %d\n", int(field.SetValueFromText(PString("9"), nullptr)));
        // A pointer to the method's local, from no frame of its own: it names the method,
        // and its pointee reads the local of that frame.
        PointerTarget target;
        target.scope = kScopeLocal;
        target.name = "x";
        target.frame = gLook.frame;
        LanguageValueRecord p = MakePointerValue(target);
        ProcessVariables()->SetValue(PString("vP"), &p);
        AWatchVariable vp(kWatchProcessVariable, PString("vP"));
        vp.GetValueText(text, 256, nullptr, 0);
        LabelPane pointee;
        vp.ExpandValue(pointee, 0);
        std::fprintf(stderr, "pointer \"%s\" to %s\n", Str(text).c_str(), pointee.labels.c_str());
        // The table's rows: first its locked records (one, locked here), then the fields
        // in their order, or by name.
        const bool locked = LockRecord(1, 0);
        LabelPane pane;
        table.Expand(pane, 0);
        std::fprintf(stderr, "fields %s", pane.labels.c_str());
        pane.options = kWatchSorted;
        table.Expand(pane, 0);
        std::fprintf(stderr, " sorted %s\n", pane.labels.c_str());
        if (locked)
            UnlockRecord(0, 1);
    }
    gLook.kept = static_cast<AWatchLocalVariable*>(x.Clone());
    gLook.done = true;
}

class WatchProgramTest : public DatabaseRunFixture {};

TEST_F(WatchProgramTest, AnotherProcessReadsAndEditsTheStoppedMethodsLocalThroughTheSwitcher)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "B", kFieldLongValue, 0, 0 } });
    MakeStructureWithLocal(home.path() / "Base.7QR");
    const std::string errors = (home.path() / "stderr.txt").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        TheDebuggerWindowLink().RunStop = [](const DebuggerStop& stop) -> int16_t {
            gLook.stopped = stop.process;
            gLook.frame = stop.run ? stop.run->callFrame : 0;
            std::fprintf(stderr, "stop in process %d at line %d\n", int(stop.process), int(stop.line));
            if (NewProcess(Reader, 1, 0, true) <= 0)
                return kDebugRun;
            // As the debugger window's loop does: other processes go on meanwhile.
            for (int i = 0; i < 1000 && !gLook.done; ++i)
                YieldProcess();
            LanguageValueRecord own;
            V7QVariables* locals = CurrentLanguageProcess().localTable;
            if (locals && locals->GetValue(PString("x"), own) && own.type == kLvLong)
                std::fprintf(stderr, "the method's own x is %d\n", int(own.Long()));
            AWatchField field(1, 1);
            uint8_t text[256];
            field.GetValueText(text, 256, nullptr, 0);
            std::fprintf(stderr, "the method's own field is %s\n", Str(text).c_str());
            return kDebugRun;
        };
        const int status = Run(nullptr, ProgramLayers());
        if (gLook.kept) {
            // The frame is gone: the watch reads nothing.
            uint8_t text[256];
            gLook.kept->GetValueText(text, 256, nullptr, 0);
            std::fprintf(stderr, "after the method: \"%s\"\n", Str(text).c_str());
            delete gLook.kept;
        }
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
    EXPECT_NE(text.find("at line 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("table \"[T]\" holds \"1 records\" field \"F\" reads \"3\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nfield edited 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pointer \"$x (On Startup)\" to $x;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fields Locked records of [T]=1;F;B; sorted Locked records of [T]=1;B;F;\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("own field edited 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("the method's own field is 9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("without a switch: \"\"\n"), std::string::npos) << "the frame is not its own: " << text;
    EXPECT_NE(text.find("switched 1"), std::string::npos) << text;
    EXPECT_NE(text.find("x reads \"5\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("x edited 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("the method's own x is 77\n"), std::string::npos) << text;
    EXPECT_NE(text.find("after the method: \"\"\n"), std::string::npos) << text;
}

}  // namespace
