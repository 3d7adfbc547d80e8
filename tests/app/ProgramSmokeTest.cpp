// The built program as a user runs it: it starts on a database, keeps running, hands a
// second copy's arguments over, and ends cleanly on a quit signal with its frame
// position saved.
#include "framework/core/VMemoryMgr.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "tests/support/OffscreenDisplay.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// How long the program may take to start or to end: far past what a start under the
// sanitizers takes on a loaded machine.
constexpr auto kPatience = std::chrono::seconds(120);

fs::path ProgramPath()
{
    // The tests are built in <build>/tests, the program in <build>/bin.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "7q";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Child {
public:
    // Starts the program with `variables` set (an empty value removes the variable) and
    // its output in files beside `outputStem`.
    Child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables,
          const fs::path& outputStem, const fs::path& program = ProgramPath())
        : m_out(outputStem.string() + ".out"), m_err(outputStem.string() + ".err"), m_program(program)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!variables.count(entry.substr(0, entry.find('='))))
                environment.push_back(entry);
        }
        for (const auto& [name, value] : variables)
            if (!value.empty())
                environment.push_back(name + "=" + value);
        std::vector<std::string> argv { m_program.string() };
        argv.insert(argv.end(), arguments.begin(), arguments.end());

        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        m_pid = fork();
        if (m_pid == 0) {
            const int out = open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0)
                dup2(out, STDOUT_FILENO);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
    }

    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Running()
    {
        if (m_reaped)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            m_status = status;
            return false;
        }
        return true;
    }
    void Signal(int signal) { kill(m_pid, signal); }
    pid_t Pid() const { return m_pid; }

    // The exit status once it ended by itself within the patience, else nothing.
    std::optional<int> Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (Running()) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_status;
    }

    std::string Output() const { return ReadText(m_out); }
    std::string Errors() const { return ReadText(m_err); }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
    fs::path m_out, m_err;
    fs::path m_program;
};

std::string DescribeStatus(std::optional<int> status)
{
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return "killed by signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

bool ExitedWithZero(std::optional<int> status) { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }

class ProgramSmokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(ProgramPath()))
            FAIL() << "the program is not built at " << ProgramPath() << " (build the 7q target)";
        fs::create_directories(m_dir / "config");
        fs::create_directories(m_dir / "run");
        fs::permissions(m_dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_database = MakeDatabase();
    }

    // The database the runs open: an empty structure with its resource file, without
    // users (everybody is the Designer).
    std::string MakeDatabase()
    {
        const fs::path structure = m_dir / "Smoke.7QB";
        std::ofstream(structure) << "";
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoCreateResFileByPath((m_dir / "Smoke.7QR").c_str(), 0x42415335, 0x37513036);
        EXPECT_GT(ref, 0);
        // Its header: no tables, the current format 15 at +4 and +5, the check value
        // 4,444 at +10; no table names and no methods yet.
        Handle header = TbHandleNew(78);
        std::memset(*header, 0, 78);
        const int16_t check = 4444;
        std::memcpy(*header + 10, &check, 2);
        (*header)[4] = (*header)[5] = 15;
        EXPECT_EQ(noErr, PseudoAddResource(header, 0x50523751 /* 'PR7Q' */, 0));
        EXPECT_EQ(noErr, PseudoAddResource(TbHandleNew(0), 0x574E3751 /* 'WN7Q' */, 0));
        EXPECT_EQ(noErr, PseudoAddResource(TbHandleNew(0), 0x54503751 /* 'TP7Q' */, 0));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        return structure.string();
    }

    std::map<std::string, std::string> Variables(bool headless) const
    {
        std::map<std::string, std::string> v {
            { "XDG_CONFIG_HOME", (m_dir / "config").string() },
            { "XDG_RUNTIME_DIR", (m_dir / "run").string() },
            { "XDG_CACHE_HOME", (m_dir / "cache").string() },
        };
        if (headless) {
            v["SEVENQ_HEADLESS"] = "1";
            v["SDL_VIDEODRIVER"] = "";
        } else {
            v["SEVENQ_HEADLESS"] = "";
            v["SDL_VIDEODRIVER"] = "offscreen";
        }
        // No real display is ever opened by these runs.
        v["DISPLAY"] = "";
        v["WAYLAND_DISPLAY"] = "";
        return v;
    }

    // True once the running copy can be found by others (its socket exists).
    bool WaitUntilListening(Child& child)
    {
        const fs::path folder = m_dir / "run" / "7q";
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (child.Running() && std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
                if (e.is_socket(ec))
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path WinIni() const { return m_dir / "config" / "7Q" / "WIN.INI"; }

    // One whole run: start, a second copy, SIGTERM, a clean end with the frame saved.
    void RunsUntilTerminated(bool headless)
    {
        Child first({ m_database }, Variables(headless), m_dir / "first");
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(WaitUntilListening(first)) << DescribeStatus(first.Wait()) << "\n" << first.Errors();

        Child second({ "other.7QB" }, Variables(headless), m_dir / "second");
        ASSERT_TRUE(second.Started());
        const std::optional<int> secondStatus = second.Wait();
        // The first copy has its own database (open, or opening): it does not open the
        // other one, and the second copy says so.
        EXPECT_TRUE(secondStatus && WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 1) << DescribeStatus(secondStatus) << "\n" << second.Errors();
        EXPECT_NE(second.Errors().find("other.7QB was not opened"), std::string::npos) << second.Errors();
        EXPECT_TRUE(first.Running()) << "the first copy ended when the second started";
        EXPECT_FALSE(fs::exists(WinIni())) << "the second copy must not touch the first one's settings";

        first.Signal(SIGTERM);
        const std::optional<int> status = first.Wait();
        EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status) << "\n" << first.Errors();
        EXPECT_EQ(first.Output().rfind("7Q ", 0), 0u) << first.Output();
        const std::string ini = ReadText(WinIni());
        EXPECT_NE(ini.find("[7Q]"), std::string::npos) << ini;
        EXPECT_NE(ini.find("MDI="), std::string::npos) << ini;

        // The socket went with it: the next copy runs on its own again.
        Child next({ m_database }, Variables(headless), m_dir / "next");
        ASSERT_TRUE(WaitUntilListening(next)) << DescribeStatus(next.Wait()) << "\n" << next.Errors();
        next.Signal(SIGTERM);
        const std::optional<int> nextStatus = next.Wait();
        EXPECT_TRUE(ExitedWithZero(nextStatus)) << DescribeStatus(nextStatus) << "\n" << next.Errors();
    }

    testsupport::TempDir m_dir;
    std::string m_database;
};

// Without a database and without anybody to choose one, the open dialog is cancelled
// and the program ends by itself.
TEST_F(ProgramSmokeTest, AHeadlessRunWithoutADatabaseEnds)
{
    Child child({}, Variables(true), m_dir / "nodatabase");
    const std::optional<int> status = child.Wait();
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status) << "\n" << child.Errors();
}

// "--new" makes the structure the program then runs on; a second "--new" of the same
// name opens it and replaces nothing, and so does naming it alone.
TEST_F(ProgramSmokeTest, NewMakesADatabaseThatLaterRunsOpen)
{
    const fs::path structure = m_dir / "made" / "Made.7QB";
    fs::create_directories(structure.parent_path());
    for (const std::vector<std::string>& arguments :
         { std::vector<std::string> { "--new", structure.string() }, { "--new", structure.string() }, { structure.string() } }) {
        Child child(arguments, Variables(true), m_dir / "made-run");
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(WaitUntilListening(child)) << DescribeStatus(child.Wait()) << "\n" << child.Errors();
        child.Signal(SIGTERM);
        const std::optional<int> status = child.Wait();
        EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status) << "\n" << child.Errors();
        ASSERT_TRUE(fs::exists(structure));
        ASSERT_TRUE(fs::exists(m_dir / "made" / "Made.7QR"));
    }
    // The resource file the first run made is the one later runs opened.
    EXPECT_GT(fs::file_size(m_dir / "made" / "Made.7QR"), 0u);
}

TEST_F(ProgramSmokeTest, VersionOptionAnswersAtOnce)
{
    Child child({ "--version" }, Variables(true), m_dir / "version");
    const std::optional<int> status = child.Wait();
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status) << "\n" << child.Errors();
    EXPECT_EQ(child.Output().rfind("7Q ", 0), 0u) << child.Output();
    EXPECT_FALSE(fs::exists(m_dir / "run" / "7q")) << "--version must not start the program";
}

// The program finds its resources beside itself ("../share/7q"), wherever it was put,
// and never in the build tree's folder.
TEST_F(ProgramSmokeTest, AMovedCopyReadsTheResourcesBesideIt)
{
    const fs::path installed = m_dir / "opt";
    fs::create_directories(installed / "bin");
    fs::copy_file(ProgramPath(), installed / "bin" / "7q");
    for (bool withShare : { true, false }) {
        SCOPED_TRACE(withShare ? "with share/7q" : "without share/7q");
        if (withShare) {
            fs::create_directories(installed / "share");
            fs::copy(testsupport::ShareDir(), installed / "share" / "7q", fs::copy_options::recursive);
        }
        else
            fs::remove_all(installed / "share");
        Child child({ m_database }, Variables(true), m_dir / (withShare ? "moved" : "bare"), installed / "bin" / "7q");
        ASSERT_TRUE(WaitUntilListening(child)) << DescribeStatus(child.Wait()) << "\n" << child.Errors();
        child.Signal(SIGTERM);
        const std::optional<int> status = child.Wait();
        EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status) << "\n" << child.Errors();
        const std::string errors = child.Errors();
        const std::string missing = "cannot open " + (installed / "share" / "7q" / "Intl.RSR").string();
        if (withShare)
            EXPECT_EQ(errors.find("cannot open"), std::string::npos) << errors;
        else
            EXPECT_NE(errors.find(missing), std::string::npos) << errors;
    }
}

TEST_F(ProgramSmokeTest, HeadlessRunEndsOnSigterm)
{
    RunsUntilTerminated(true);
}

TEST_F(ProgramSmokeTest, OffscreenDisplayRunEndsOnSigterm)
{
    ASSERT_TRUE(testsupport::OffscreenDriverWorks()) << "SDL's offscreen video driver is not available";
    RunsUntilTerminated(false);
}

// The display library (and the fifty it brings) is mapped only by a run that shows a
// window: a headless run, a server's, never loads it.
TEST_F(ProgramSmokeTest, OnlyARunWithAWindowMapsTheDisplayLibrary)
{
    ASSERT_TRUE(testsupport::OffscreenDriverWorks()) << "SDL's offscreen video driver is not available";
    for (bool headless : { true, false }) {
        SCOPED_TRACE(headless ? "headless" : "offscreen window");
        Child child({ m_database }, Variables(headless), m_dir / (headless ? "maps-headless" : "maps-window"));
        ASSERT_TRUE(WaitUntilListening(child)) << DescribeStatus(child.Wait()) << "\n" << child.Errors();
        // The window shows once the start is done, which may come after the listening
        // socket: a run with a window is given until it maps the library.
        std::string maps = ReadText("/proc/" + std::to_string(child.Pid()) + "/maps");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!headless && maps.find("libSDL2") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            maps = ReadText("/proc/" + std::to_string(child.Pid()) + "/maps");
        }
        ASSERT_FALSE(maps.empty());
        EXPECT_EQ(maps.find("libSDL2") == std::string::npos, headless) << maps;
        child.Signal(SIGTERM);
        const std::optional<int> status = child.Wait();
        EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status) << "\n" << child.Errors();
    }
}

// Ctrl-C in the terminal quits as the other two do: exit 0, the frame position saved,
// the socket gone.
TEST_F(ProgramSmokeTest, EveryQuitSignalEndsThroughTheNormalPath)
{
    ASSERT_TRUE(testsupport::OffscreenDriverWorks()) << "SDL's offscreen video driver is not available";
    for (int signal : { SIGINT, SIGHUP, SIGTERM }) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(WinIni());
        Child child({ m_database }, Variables(false), m_dir / ("signal" + std::to_string(signal)));
        ASSERT_TRUE(WaitUntilListening(child)) << DescribeStatus(child.Wait()) << "\n" << child.Errors();
        child.Signal(signal);
        const std::optional<int> status = child.Wait();
        EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status) << "\n" << child.Errors();
        EXPECT_TRUE(fs::exists(WinIni()));
        EXPECT_EQ(child.Errors().find("cannot open"), std::string::npos) << child.Errors();
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(m_dir / "run" / "7q", ec))
            EXPECT_FALSE(e.is_socket(ec)) << e.path();
    }
}

} // namespace
