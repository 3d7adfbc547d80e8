// A table's trigger runs when the program saves a record: a process of its own starts
// the program as main does (main's layers, "7q <structure>"), the structure's
// "On Startup" method creates a record of table T with F = 5 and saves it, the table's
// trigger runs on that save, and the program quits. This process then reads what the
// data file holds: a trigger whose $0 is not 0 refused the save and nothing is stored;
// one that changed a field has its value stored. A second structure opened in the same
// process runs its own code, not the first one's kept under the same number.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "app/ApplicationStart.h"
#include "app/ProgramMain.h"
#include "design/debugger/BreakManager.h"
#include "language/code/CodeDescriptors.h"
#include "app/StartupDatabase.h"

#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "language/commands/RecordCommands.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbrun;

class ProgramTriggerTest : public DatabaseRunFixture {
protected:
    // The trigger's code on saving a new or an existing record of table 1, and the
    // start-up method that saves one record with F = 5.
    void AddTriggerAndStartup(const std::function<void(MethodCodeBuilder&)>& trigger)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);

        MethodCodeBuilder triggerCode;
        trigger(triggerCode);
        MethodCode code = triggerCode.Take(true);
        triggerId = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&triggerId, code));
        DisposeMethodCode(&code);
        Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
        ASSERT_NE(prefs, nullptr);
        int16_t faId = 0;
        std::memcpy(&faId, *prefs + kPrefsHeaderSize, 2);
        Handle fa = PseudoGetResource(kFieldArrayResType, faId, true);
        ASSERT_NE(fa, nullptr);
        std::memcpy(*fa + kFaTrigger, &triggerId, 2);
        (*fa)[24] = 1; // saving a new record
        (*fa)[25] = 1; // saving an existing one
        ASSERT_EQ(noErr, PseudoChangedResource(fa));

        MethodCodeBuilder startup;
        startup.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
        startup.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(5).Take());
        startup.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        code = startup.Take(true);
        startupId = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&startupId, code));
        DisposeMethodCode(&code);
        ASSERT_EQ(noErr, PseudoAddResource(OneProjectMethodRecord("On Startup", startupId), kProjectMethodTableType, 0));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // The trigger's code of the structure at `resources` replaced, under the same number.
    void ReplaceTrigger(const fs::path& resources, const std::function<void(MethodCodeBuilder&)>& trigger)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder builder;
        trigger(builder);
        MethodCode code = builder.Take(true);
        int16_t id = triggerId;
        ASSERT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        EXPECT_EQ(triggerId, id);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // The program's run in a process of its own: its exit status (the start-up method
    // ran before the quit).
    int RunProgramInItsOwnProcess(std::function<void()> inMain = nullptr)
    {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int code = Run(std::move(inMain), ProgramLayers());
            _exit(gOpenSeen ? code : 99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The records of table 1 the data file of `path` holds, and the first one's F.
    std::pair<int32_t, int32_t> StoredOf(const std::string& path)
    {
        structure = path;
        int32_t count = -1, f = 0;
        Run([&] {
            count = CountTableRecords(1);
            f = count > 0 ? StoredLong(0, -1) : 0;
        });
        EXPECT_TRUE(gOpenSeen) << path;
        return { count, f };
    }

    // The break stream 'brkp' the structure at `resources` holds (kept under the user's
    // number): its bytes, empty for none.
    std::vector<uint8_t> StoredBreaks(const fs::path& resources)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        std::vector<uint8_t> bytes;
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        EXPECT_GT(ref, 0);
        PseudoUseResFile(ref);
        if (Handle h = PseudoCount1Resources(0x62726B70, true) > 0 ? PseudoGet1IndResource(0x62726B70, 1) : nullptr; h && *h)
            bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
        return bytes;
    }

    int16_t triggerId = 0;
    int16_t startupId = 0;
};

class ProjectMethodSource : public ACodeSource {
public:
    explicit ProjectMethodSource(int16_t number) : fNumber(number) {}
    ACodeDesc* CopyCodeDesc() override { return new AProcDesc(fNumber, true); }

private:
    int16_t fNumber;
};

MethodCodeBuilder& AddToF(MethodCodeBuilder& m, int32_t n)
{
    m.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Field(1, 1).Operator(0).Long(n).Take());
    return m;
}

struct TriggerCase {
    const char* what;
    std::function<void(MethodCodeBuilder&)> trigger;
    int32_t records;
    int32_t f;
};

TEST_F(ProgramTriggerTest, TheProgramStoresWhatTheTriggerDecided)
{
    const TriggerCase cases[] = {
        { "$0 := -15001 refuses the save",
          [](MethodCodeBuilder& m) { m.AddLine(TokenLineBuilder().Parameter(0).Kind(kTokAssign).Long(-15001).Take()); },
          0, 0 },
        { "[T]F := [T]F + 100 changes the field",
          [](MethodCodeBuilder& m) { AddToF(m, 100); },
          1, 105 },
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::directory_entry& e : fs::directory_iterator(home.path()))
            if (e.is_regular_file() && e.path().filename().string().rfind("Base.", 0) == 0)
                fs::remove(e.path());
        MakeStructure();
        AddTriggerAndStartup(c.trigger);
        ASSERT_EQ(0, RunProgramInItsOwnProcess());
        // This process reads the data file the program left (engine only: no start-up
        // method runs here).
        int32_t count = -1, f = 0;
        Run([&] {
            count = CountTableRecords(1);
            f = count > 0 ? StoredLong(0, -1) : 0;
        });
        ASSERT_TRUE(gOpenSeen);
        EXPECT_EQ(c.records, count);
        EXPECT_EQ(c.f, f);
    }
}

// The program's reopen: the first structure's start-up method runs, another database
// is chosen, and the program opens it in the same process. The second structure's
// trigger has the same number as the first's but other code: its own code runs.
TEST_F(ProgramTriggerTest, ASecondStructureOpenedInTheSameProcessRunsItsOwnTrigger)
{
    MakeStructure();
    AddTriggerAndStartup([](MethodCodeBuilder& m) { AddToF(m, 100); });
    const std::string first = structure;
    const fs::path other = home.path() / "other";
    fs::create_directories(other);
    const std::string second = (other / "Base.7QB").string();
    for (const char* name : { "Base.7QB", "Base.7QR" })
        fs::copy_file(home.path() / name, other / name);
    ReplaceTrigger(other / "Base.7QR", [](MethodCodeBuilder& m) { AddToF(m, 200); });

    ASSERT_EQ(0, RunProgramInItsOwnProcess([second] {
        if (AppFlags().passes != 1)
            return;
        // What the open command does once the user chose another database.
        SetPendingDatabase(second, false);
        AppFlags().reopen = 1;
        AppFlags().stopRounds = 1;
    }));
    EXPECT_EQ(std::make_pair(1, 105), StoredOf(first));
    EXPECT_EQ(std::make_pair(1, 205), StoredOf(second));
}

// A break point set while one structure is open goes into it when the user opens another
// in the same process, though that open closes it without the close service.
TEST_F(ProgramTriggerTest, ABreakPointSetBeforeAnotherOpenIsWrittenIntoItsOwnStructure)
{
    MakeStructure();
    AddTriggerAndStartup([](MethodCodeBuilder& m) { AddToF(m, 100); });
    const fs::path other = home.path() / "other";
    fs::create_directories(other);
    const std::string second = (other / "Base.7QB").string();
    for (const char* name : { "Base.7QB", "Base.7QR" })
        fs::copy_file(home.path() / name, other / name);

    const int16_t method = startupId;
    ASSERT_EQ(0, RunProgramInItsOwnProcess([second, method] {
        if (AppFlags().passes != 1)
            return;
        ABreakManager* manager = TheBreakManager();
        if (!manager)
            _exit(98);
        ProjectMethodSource source(method);
        manager->AddBreak(source, 2, true);
        SetPendingDatabase(second, false);
        AppFlags().reopen = 1;
        AppFlags().stopRounds = 1;
    }));
    const std::vector<uint8_t> first = StoredBreaks(home.path() / "Base.7QR");
    ASSERT_GE(first.size(), 8u) << "the first structure keeps its break point";
    EXPECT_EQ(first[4], 1) << "one break";
    const std::vector<uint8_t> theOther = StoredBreaks(other / "Base.7QR");
    EXPECT_TRUE(theOther.size() < 8 || theOther[4] == 0) << "the second structure has none of the first's";
}

} // namespace
