// What the program tells a user who starts it on a database that does not open, and
// what it never does to the files it finds: each case runs the built 7q in a new
// process, the way a user starts it, and reads its error stream and exit status.
#include "tests/app/ProgramRun.h"

#include "framework/core/VMemoryMgr.h"
#include "host/SingleInstance.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

TEST_F(ProgramTellsTest, IdleConnectionsToTheSingleInstanceSocketDoNotDelayTheEnd)
{
    MakeBase();
    Program first(home.path(), { At("Base.7QB").string() });
    const std::string socketPath = SocketOfRunningCopy();
    ASSERT_FALSE(socketPath.empty()) << first.Errors();
    // Answered once the database is open.
    ASSERT_EQ(RunProgram(home.path(), {}).code, 0) << first.Errors();
    // As many idle peers as the copy keeps: were each read in turn until its
    // one-second deadline, the end would take more than half a minute.
    std::vector<int> idle;
    for (size_t i = 0; i < SingleInstance::kMaxPending; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
        idle.push_back(fd);
    }
    // The copy meets them at its next pass; they send nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = std::chrono::steady_clock::now();
    kill(first.Pid(), SIGTERM);
    const int code = first.Finish(120);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(code, 0) << first.Errors();
    // The end took 1.4 s at a load of 40; the bound is well over ten times that, and
    // still short of what waiting for the peers in turn would take.
    EXPECT_LT(took, 25.0) << "seconds from SIGTERM to the end";
    for (int fd : idle)
        close(fd);
}

} // namespace
