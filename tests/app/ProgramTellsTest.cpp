// What the program tells a user who starts it on a database that does not open, and
// what it never does to the files it finds: each case runs the built 7q in a new
// process, the way a user starts it, and reads its error stream and exit status.
#include "tests/app/ProgramRun.h"

#include "framework/core/VMemoryMgr.h"
#include "host/SingleInstance.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace programrun;

class ProgramTellsTest : public ::testing::Test {
protected:
    void SetUp() override { MakeSandbox(home.path()); }

    fs::path At(const std::string& name) const { return home.path() / name; }

    // The single-instance socket of a running copy, once it listens.
    std::string SocketOfRunningCopy()
    {
        std::string found;
        WaitFor([&] {
            for (const auto& entry : fs::recursive_directory_iterator(At("run")))
                if (entry.path().extension() == ".sock")
                    found = entry.path().string();
            return !found.empty();
        });
        return found;
    }

    // A database the program made, closed again: "Base.7QB", ".7QR", ".7QD".
    void MakeBase()
    {
        ASSERT_TRUE(MakeDatabase(home.path(), At("Base.7QB")));
        ASSERT_TRUE(fs::exists(At("Base.7QR")));
        ASSERT_TRUE(fs::exists(At("Base.7QD")));
    }

    testsupport::TempDir home;
};

// The line the program prints: "7q: cannot open <file>: <reason>".
void ExpectToldAndGaveUp(const Result& r, const std::string& line, const std::string& reason, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(r.code, 1) << what << "\n" << r.errors;
    EXPECT_NE(r.errors.find(line), std::string::npos) << what << "\n" << r.errors;
    EXPECT_NE(r.errors.find(reason), std::string::npos) << what << "\n" << r.errors;
}

TEST_F(ProgramTellsTest, AFileThatIsNotThereOrNotAFileIsToldAndTheProgramGivesUp)
{
    fs::create_directories(At("Folder.7QB"));
    fs::create_directories(At("Lonely"));
    std::ofstream(At("Lonely/Lonely.7QB")).put('\0');
    std::ofstream(At("notes.txt")) << "not a database";
    const std::string missing = At("Missing.7QB").string();
    const std::string folder = At("Folder.7QB").string();
    const std::string nowhere = At("Nowhere/New.7QB").string();
    const std::string lonely = At("Lonely/Lonely.7QB").string();
    const std::string notes = At("notes.txt").string();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string line;
        std::string reason;
    } cases[] = {
        { "a missing path", { missing }, "7q: cannot open " + missing + ": ", "no such file" },
        { "a folder", { folder }, "7q: cannot open " + folder + ": ", "folder" },
        { "--new in a missing folder", { "--new", nowhere }, "7q: cannot create " + nowhere + ": ",
          "the folder " + At("Nowhere").string() + " does not exist" },
        { "a structure without its .7QR", { lonely }, "7q: cannot open " + lonely + ": ",
          At("Lonely/Lonely.7QR").string() },
        { "a file that is no database", { notes }, "7q: cannot open " + notes + ": ", "neither a structure" },
        { "--new with no structure name", { "--new", notes }, "7q: cannot create " + notes + ": ", ".7QB" },
    };
    for (const Case& c : cases)
        ExpectToldAndGaveUp(RunProgram(home.path(), c.arguments), c.line, c.reason, c.what);
    EXPECT_FALSE(fs::exists(At("Nowhere"))) << "nothing was made on the way";
}

TEST_F(ProgramTellsTest, ADatabaseInUseIsToldAndTheSecondCopyGivesUp)
{
    MakeBase();
    // The first copy keeps it open; the second one runs with a run-time folder of its
    // own, so that it does not hand its request over but meets the files in use.
    Program first(home.path(), { At("Base.7QB").string() });
    ASSERT_TRUE(WaitFor([&] { return HostShareIsHeld(At("Base.7QD").string()); })) << first.Errors();
    fs::create_directories(At("run2"));
    fs::permissions(At("run2"), fs::perms::owner_all, fs::perm_options::replace);
    const Result second = RunProgram(home.path(), { At("Base.7QB").string() }, { "", { { "XDG_RUNTIME_DIR", At("run2").string() } } });
    ExpectToldAndGaveUp(second, "7q: cannot open " + At("Base.7QB").string() + ": ", "in use", "in use");
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Finish(), 0) << first.Errors();
}

TEST_F(ProgramTellsTest, AReadOnlyDataFileIsToldAndTheProgramGivesUp)
{
    MakeBase();
    // As root every file can be written: the program then runs as a user without rights.
    Options options;
    if (geteuid() == 0) {
        options.uid = 65534;
        for (const auto& entry : fs::recursive_directory_iterator(home.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), options.uid, options.uid), 0) << entry.path();
        ASSERT_EQ(chown(home.path().c_str(), options.uid, options.uid), 0);
    }
    fs::permissions(At("Base.7QD"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    const std::string data = FileBytes(At("Base.7QD"));
    const Result r = RunProgram(home.path(), { At("Base.7QB").string() }, options);
    ExpectToldAndGaveUp(r, "7q: cannot open " + At("Base.7QB").string() + ": ", "", "a read-only data file");
    EXPECT_NE(r.errors.find("Base.7QD"), std::string::npos) << "the data file is named\n" << r.errors;
    EXPECT_TRUE(FileBytes(At("Base.7QD")) == data);
}

TEST_F(ProgramTellsTest, ADamagedDatabaseIsToldAndItsResourceFileIsNeverWritten)
{
    MakeBase();
    const std::string resources = FileBytes(At("Base.7QR"));
    const std::string data = FileBytes(At("Base.7QD"));
    ASSERT_GT(resources.size(), 64u);
    ASSERT_GT(data.size(), 64u);
    struct Case {
        const char* what;
        const char* file;
        size_t at;     // where the damage goes
        size_t length; // the file is cut to this length (0: kept)
    } cases[] = {
        { "a resource file cut short", "Base.7QR", 0, 100 },
        { "a resource file with a damaged header", "Base.7QR", 0, 0 },
        { "a data file with a damaged header", "Base.7QD", 0, 0 },
        { "a data file cut short", "Base.7QD", 0, 64 },
    };
    for (const Case& c : cases) {
        std::string damaged = c.file == std::string("Base.7QR") ? resources : data;
        for (size_t i = c.at; i < c.at + 16 && i < damaged.size(); ++i)
            damaged[i] = char(0xA5 ^ i);
        if (c.length)
            damaged.resize(c.length);
        std::ofstream(At(c.file), std::ios::binary | std::ios::trunc) << damaged;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Result r = RunProgram(home.path(), { At("Base.7QB").string() });
            ExpectToldAndGaveUp(r, "7q: cannot open " + At("Base.7QB").string() + ": ", "", c.what);
            EXPECT_TRUE(FileBytes(At(c.file)) == damaged) << c.what << ": a refused file is left as it was";
        }
        // The sound copies back for the next case.
        std::ofstream(At("Base.7QR"), std::ios::binary | std::ios::trunc) << resources;
        std::ofstream(At("Base.7QD"), std::ios::binary | std::ios::trunc) << data;
    }
}

// A structure whose resource file lacks what the open reads after the data file: the
// open's own error alert names what it was reading, with the error's code.
TEST_F(ProgramTellsTest, WhatTheOpenCouldNotReadIsToldWithItsCode)
{
    MakeBase();
    const std::string resources = FileBytes(At("Base.7QR"));
    struct Case {
        const char* what;
        std::function<void()> damage; // on the resource file, current
        const char* told;
        const char* code;
    } cases[] = {
        { "no methods", [] { ASSERT_EQ(noErr, PseudoRemoveResourceByID("TP7Q"_os, 0, true)); },
          "The methods could not be read.", "-192" },
        { "menus in the packed form", [] { ASSERT_EQ(noErr, PseudoWriteResource("old", 3, "ME7Q"_os, 0, 0)); },
          "The menu bars could not be read.", "-199" },
    };
    CreateMemoryMgr();
    InitPseudoResManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t ref = PseudoOpenResFileByPath(At("Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        c.damage();
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        const Result r = RunProgram(home.path(), { At("Base.7QB").string() });
        ExpectToldAndGaveUp(r, "7q: cannot open " + At("Base.7QB").string() + ": ", "", c.what);
        const size_t at = r.errors.find(c.told);
        ASSERT_NE(at, std::string::npos) << r.errors;
        const std::string line = r.errors.substr(at, r.errors.find('\n', at) - at);
        EXPECT_NE(line.find(c.code), std::string::npos) << line;
        std::ofstream(At("Base.7QR"), std::ios::binary | std::ios::trunc) << resources;
    }
    DisposePseudoResManager();
}

TEST_F(ProgramTellsTest, NewNeverReplacesAFileOfAnotherDatabase)
{
    for (const char* companion : { "Keep.7QD", "Keep.7QR" }) {
        SCOPED_TRACE(companion);
        std::ofstream(At(companion)) << "the user's own";
        const ino_t inode = fs::exists(At(companion)) ? [&] {
            struct stat st {};
            stat(At(companion).c_str(), &st);
            return st.st_ino;
        }() : 0;
        const Result r = RunProgram(home.path(), { "--new", At("Keep.7QB").string() });
        ExpectToldAndGaveUp(r, "7q: cannot create " + At("Keep.7QB").string() + ": ", At(companion).string(), companion);
        EXPECT_EQ(FileBytes(At(companion)), "the user's own");
        struct stat st {};
        ASSERT_EQ(stat(At(companion).c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_FALSE(fs::exists(At("Keep.7QB")));
        fs::remove(At(companion));
    }
}

TEST_F(ProgramTellsTest, HelpAndAWrongOptionPrintTheUsage)
{
    const Result help = RunProgram(home.path(), { "--help" });
    EXPECT_EQ(help.code, 0);
    const Result wrong = RunProgram(home.path(), { "--frobnicate" });
    EXPECT_EQ(wrong.code, 2);
    EXPECT_NE(wrong.errors.find("7q: unknown option --frobnicate"), std::string::npos) << wrong.errors;
    EXPECT_NE(wrong.errors.find("usage: 7q"), std::string::npos) << wrong.errors;
    EXPECT_NE(wrong.errors.find("SEVENQ_HEADLESS"), std::string::npos) << "the environment it reads";
    const Result alone = RunProgram(home.path(), { "--new" });
    EXPECT_EQ(alone.code, 2) << alone.errors;
}

TEST_F(ProgramTellsTest, TheFilesOfANewDatabaseHaveOneModeLessTheUmask)
{
    struct Case {
        int umask;
        unsigned mode;
    } cases[] = { { 022, 0644 }, { 0, 0644 }, { 077, 0600 } };
    for (const Case& c : cases) {
        const std::string name = "Mode" + std::to_string(c.umask);
        fs::create_directories(At(name));
        const fs::path structure = At(name + "/" + name + ".7QB");
        Options options;
        options.umask = c.umask;
        ASSERT_TRUE(MakeDatabase(home.path(), structure, options));
        for (const char* extension : { ".7QB", ".7QR", ".7QD" }) {
            fs::path file = structure;
            file.replace_extension(extension);
            struct stat st {};
            ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 0777, c.mode) << file << " at umask " << std::oct << c.umask;
        }
    }
}

TEST_F(ProgramTellsTest, ASecondCopyTellsWhatTheRunningOneDidWithItsRequest)
{
    MakeBase();
    ASSERT_TRUE(MakeDatabase(home.path(), At("Other.7QB")));
    Program first(home.path(), { At("Base.7QB").string() });
    ASSERT_FALSE(SocketOfRunningCopy().empty()) << first.Errors();
    // A copy with nothing to hand over is answered at once, opening or not.
    const Result front = RunProgram(home.path(), {});
    EXPECT_EQ(front.code, 0) << front.errors << first.Errors();
    ASSERT_TRUE(programrun::WaitFor([&] { return HostShareIsHeld(At("Base.7QD").string()); }))
        << "the first copy did not open its database: " << first.Errors();

    // Once its database is open, another one named is refused with the reason (the
    // first copy may still be finishing its open when its data file is held).
    const std::string refused = "another database is open there (" + At("Base.7QB").string() + ")";
    Result other;
    EXPECT_TRUE(programrun::WaitFor([&] {
        other = RunProgram(home.path(), { At("Other.7QB").string() });
        return other.code == 1 && other.errors.find(refused) != std::string::npos;
    })) << other.code << ": " << other.errors;
    // The same database, named from another folder: the running copy has it open.
    const Result same = RunProgram(home.path(), { "Base.7QB" });
    EXPECT_EQ(same.code, 0) << same.errors;
    // An option's value names no document.
    const Result port = RunProgram(home.path(), { "--web-port", "8123", "Base.7QB" });
    EXPECT_EQ(port.code, 0) << port.errors;
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Finish(), 0) << first.Errors();
}

// Idle peers are never read in turn until their deadlines: none of them is dropped
// while the copy runs, so the end does not wait for them. Each is watched until the
// program has ended; one closed while the socket file is still there was dropped
// before the end began.
TEST_F(ProgramTellsTest, IdleConnectionsToTheSingleInstanceSocketDoNotDelayTheEnd)
{
    MakeBase();
    Program first(home.path(), { At("Base.7QB").string() });
    const std::string socketPath = SocketOfRunningCopy();
    ASSERT_FALSE(socketPath.empty()) << first.Errors();
    // Answered once the database is open.
    ASSERT_EQ(RunProgram(home.path(), {}).code, 0) << first.Errors();
    // All but one of the peers the copy keeps: the later copy below is the last, so
    // that none goes for want of room.
    std::vector<int> idle;
    for (size_t i = 0; i + 1 < SingleInstance::kMaxPending; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
        idle.push_back(fd);
    }
    size_t droppedWhileRunning = 0;
    std::vector<bool> closed(idle.size());
    // `running`: the copy has not been told to end.
    auto watch = [&](bool running) {
        for (size_t i = 0; i < idle.size(); ++i) {
            pollfd p { idle[i], POLLIN, 0 };
            if (closed[i] || poll(&p, 1, 0) <= 0)
                continue;
            char b;
            if (recv(idle[i], &b, 1, MSG_DONTWAIT) <= 0) {
                closed[i] = true;
                // Its socket file still there after the close was seen: not the end.
                droppedWhileRunning += running || fs::exists(socketPath) ? 1 : 0;
            }
        }
    };
    // A later copy, answered in the same pass that took the idle peers before it.
    ASSERT_EQ(RunProgram(home.path(), {}).code, 0) << first.Errors();
    watch(true);
    kill(first.Pid(), SIGTERM);
    // The guard only stops an end that never comes.
    const bool ended = WaitFor(
        [&] {
            watch(false);
            return std::all_of(closed.begin(), closed.end(), [](bool c) { return c; });
        },
        120);
    EXPECT_TRUE(ended) << "idle peers still open";
    EXPECT_EQ(first.Finish(120), 0) << first.Errors();
    EXPECT_EQ(droppedWhileRunning, 0u) << "idle peers dropped one by one before the end";
    for (int fd : idle)
        close(fd);
}

} // namespace

namespace {

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the program with `arguments` in `folder`; with `untilOpen` it is ended by
// SIGTERM once that data file is held (the database is open), as a user quits it.
Result RunInFolder(const fs::path& sandbox, const fs::path& folder, const std::vector<std::string>& arguments,
                   const fs::path& untilOpen)
{
    Options options;
    options.folder = folder.string();
    Program p(sandbox, arguments, options);
    if (!untilOpen.empty()) {
        // Or until it ended by itself: then it did not open.
        bool ended = false;
        WaitFor([&] {
            siginfo_t info {};
            ended = waitid(P_PID, id_t(p.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.Pid();
            return ended || HostShareIsHeld(untilOpen.string());
        });
        const bool open = !ended && HostShareIsHeld(untilOpen.string());
        EXPECT_TRUE(open) << p.Errors();
        kill(p.Pid(), SIGTERM);
    }
    Result r;
    r.code = p.Finish();
    r.errors = p.Errors();
    return r;
}

} // namespace

// The start's arguments and the files they name, one run each in a new process: the
// exit status, the line told, and the names in the database's folder before and
// after. A database the program just made checks sound, and the check leaves its log
// and nothing else.
TEST_F(ProgramTellsTest, EachStartTellsTheTruthAboutItsArgumentsAndLeavesTheFolderAsItSays)
{
    const fs::path demo = At("Demo");
    const fs::path empty = At("Empty");
    fs::create_directories(demo);
    fs::create_directories(empty);
    const std::vector<std::string> database = { "Demo.7QB", "Demo.7QD", "Demo.7QR" };
    std::vector<std::string> checked = database;
    checked.push_back("Structure check.txt");
    std::sort(checked.begin(), checked.end());
    std::string checkLog;
    const std::string cannotOpen = "7q: cannot open Demo.7QB: the open was refused";
    struct Case {
        const char* what;
        fs::path folder;
        std::vector<std::string> arguments;
        std::function<void()> prepare;
        bool untilOpen;
        int code;
        std::vector<std::string> told; // in this order on the error stream
        std::vector<std::string> before, after;
    } cases[] = {
        { "the demo made", demo, { "--demo", "Demo.7QB" }, {}, true, 0, {}, {}, database },
        { "the demo just made, checked", demo, { "--check-structure", "Demo.7QB" }, {}, true, 0,
          { "The check found no problem." }, database, checked },
        { "its data file emptied", demo, { "Demo.7QB" },
          [&] {
              checkLog = FileBytes(demo / "Structure check.txt");
              fs::remove(demo / "Structure check.txt");
              fs::resize_file(demo / "Demo.7QD", 0);
          },
          false, 1, { "The data file is damaged: ", "Demo.7QD", cannotOpen }, database, database },
        { "an empty argument", empty, { "" }, {}, false, 2, { "7q: an empty name names no database", "usage:" }, {}, {} },
        { "an empty name to make", empty, { "--new", "" }, {}, false, 2, { "7q: an empty name names no database" }, {}, {} },
        { "two databases", demo, { "Demo.7QB", "Other.7QB" }, {}, false, 2,
          { "7q: one database at a time: Demo.7QB and Other.7QB were both named", "usage:" }, database, database },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare)
            c.prepare();
        EXPECT_EQ(c.before, Names(c.folder));
        const fs::path data = c.untilOpen ? c.folder / "Demo.7QD" : fs::path();
        const Result r = RunInFolder(home.path(), c.folder, c.arguments, data);
        EXPECT_EQ(c.code, r.code) << r.errors;
        size_t at = 0;
        for (const std::string& line : c.told) {
            const size_t found = r.errors.find(line, at);
            EXPECT_NE(found, std::string::npos) << "\"" << line << "\" (in this order) in:\n" << r.errors;
            at = found == std::string::npos ? at : found + line.size();
        }
        if (c.code == 0) {
            EXPECT_EQ(r.errors.find("damage"), std::string::npos) << r.errors;
        }
        EXPECT_EQ(c.after, Names(c.folder));
    }
    EXPECT_EQ(0u, fs::file_size(demo / "Demo.7QD")) << "a refused data file is left as it was";
    EXPECT_NE(std::string::npos, checkLog.find("The check found no problem.")) << checkLog;
    EXPECT_EQ(std::string::npos, checkLog.find("Missing")) << checkLog;
    // The methods of the drop-down list, the list box and the pop-up, all read and found.
    EXPECT_NE(std::string::npos, checkLog.find("Object methods (all, sound, damaged): 3 3 0")) << checkLog;
}
