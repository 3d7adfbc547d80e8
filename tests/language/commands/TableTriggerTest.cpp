// A table's trigger runs when the built program saves a record: the structure's
// "On Startup" method creates a record of table T with F = 5 and saves it, the
// table's trigger runs on that save, and once the program has quit the data file
// shows what the trigger decided: a trigger whose $0 is not 0 refuses the save and
// nothing is stored; one that changes a field has its value stored.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "language/commands/RecordCommands.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace dbrun;

constexpr auto kPatience = std::chrono::seconds(30);

fs::path ProgramPath()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "7q";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TableTriggerTest : public DatabaseRunFixture {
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
        int16_t triggerId = 0;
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
        int16_t startupId = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&startupId, code));
        DisposeMethodCode(&code);
        Handle records = TbHandleNew(44);
        std::memset(*records, 0, 44);
        const char name[] = "On Startup";
        (*records)[0] = char(sizeof name - 1);
        std::memcpy(*records + 1, name, sizeof name - 1);
        std::memcpy(*records + 32, &startupId, 2);
        ASSERT_EQ(noErr, PseudoAddResource(records, 0x54503751 /* 'TP7Q' */, 0));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // The built program on the structure until its data file exists and it listens
    // for other copies, then a quit signal; its exit status.
    int RunProgram()
    {
        const fs::path out = home.path() / "7q.out", err = home.path() / "7q.err";
        const std::string program = ProgramPath().string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            execl(program.c_str(), program.c_str(), structure.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        auto listening = [&] {
            std::error_code ec;
            for (const fs::directory_entry& e : fs::directory_iterator(home.path() / "run" / "7q", ec))
                if (e.is_socket(ec))
                    return true;
            return false;
        };
        int status = 0;
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            if (listening() && fs::exists(home.path() / "Base.7QD"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(pid, SIGTERM);
            while (std::chrono::steady_clock::now() < deadline && waitpid(pid, &status, WNOHANG) != pid)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!WIFEXITED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        errors = ReadText(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string errors;
};

struct TriggerCase {
    const char* what;
    std::function<void(MethodCodeBuilder&)> trigger;
    int32_t records;
    int32_t f;
};

TEST_F(TableTriggerTest, TheProgramStoresWhatTheTriggerDecided)
{
    ASSERT_TRUE(fs::exists(ProgramPath())) << "the program is not built at " << ProgramPath();
    const TriggerCase cases[] = {
        { "$0 := -15001 refuses the save",
          [](MethodCodeBuilder& m) { m.AddLine(TokenLineBuilder().Parameter(0).Kind(kTokAssign).Long(-15001).Take()); },
          0, 0 },
        { "[T]F := [T]F + 100 changes the field",
          [](MethodCodeBuilder& m) {
              m.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Field(1, 1).Operator(0).Long(100).Take());
          },
          1, 105 },
        { "$0 := 0 accepts it as it is",
          [](MethodCodeBuilder& m) { m.AddLine(TokenLineBuilder().Parameter(0).Kind(kTokAssign).Long(0).Take()); },
          1, 5 },
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::directory_entry& e : fs::directory_iterator(home.path()))
            if (e.is_regular_file() && e.path().filename().string().rfind("Base.", 0) == 0)
                fs::remove(e.path());
        MakeStructure();
        AddTriggerAndStartup(c.trigger);
        ASSERT_EQ(0, RunProgram()) << errors;
        // This process reads the data file the program left (engine only: no start-up
        // method runs here).
        int32_t count = -1, f = 0;
        Run([&] {
            count = CountTableRecords(1);
            f = count > 0 ? StoredLong(0, -1) : 0;
        });
        ASSERT_TRUE(gOpenSeen);
        EXPECT_EQ(c.records, count) << errors;
        EXPECT_EQ(c.f, f);
    }
}

} // namespace
