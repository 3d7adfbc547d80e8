/*
 * Runs the file replacement and private folder functions on real temporary folders and judges them
 * by what is left on disk: bytes, permission bits and the names in the folder. One fixture fixes
 * the umask and resets the salt of temporary names; the other points the XDG variables into its
 * own folder. Most calls answer 0 or an errno value, while CreatePrivateFile answers a descriptor
 * or a negated errno. The test with two processes forks a writer and steers it through a pair of
 * pipes, so its steps run in a fixed order.
 */
#include "host/SafeFile.h"

#include "host/Files.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// lstat reports on a link itself and not on its target; the mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits.
mode_t ModeOf(const fs::path& p)
{
    struct stat st{};
    EXPECT_EQ(0, lstat(p.c_str(), &st)) << p;
    return st.st_mode & 07777;
}

// The names in a folder, to see that no temporary file was left behind.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no promised order, so sorting is what makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// The umask and the salt belong to the whole process, so TearDown puts the umask back and sets the
// salt to 0; otherwise a value chosen by one test would reach the next.
class ReplaceFileSafelyTest : public ::testing::Test {
protected:
    void SetUp() override { m_oldMask = umask(022); }
    void TearDown() override
    {
        umask(m_oldMask);
        SafeFileSetTempSaltForTesting(0);
    }
    TempDir dir;
    mode_t m_oldMask = 0;
};

TEST_F(ReplaceFileSafelyTest, NewFileGetsItsContentAndTheModeLessTheUmask)
{
    const fs::path file = dir / "new.txt";
    ASSERT_EQ(0, ReplaceFileSafely(file.string(), "hello", 5, 0666));
    EXPECT_EQ(Bytes("hello"), ReadFileBytes(file));
    // 0666 less the umask 022 leaves 0644.
    EXPECT_EQ(mode_t(0644), ModeOf(file));
    EXPECT_EQ(std::vector<std::string>{"new.txt"}, Names(dir.path()));
}

TEST_F(ReplaceFileSafelyTest, ReplacingKeepsTheOldModeAndLeavesNoTemporary)
{
    const fs::path file = dir / "data.bin";
    WriteFileBytes(file, Bytes("old content that is longer"));
    // 0640 is not what 0666 less the umask would give, so finding it afterwards shows that the
    // mode came from the old file.
    ASSERT_EQ(0, chmod(file.c_str(), 0640));
    ASSERT_EQ(0, ReplaceFileSafely(file.string(), "new", 3, 0666));
    EXPECT_EQ(Bytes("new"), ReadFileBytes(file));
    EXPECT_EQ(mode_t(0640), ModeOf(file));
    EXPECT_EQ(std::vector<std::string>{"data.bin"}, Names(dir.path()));
}

TEST_F(ReplaceFileSafelyTest, AFailingWriterLeavesTheOldFileUntouched)
{
    const fs::path file = dir / "keep.txt";
    WriteFileBytes(file, Bytes("precious"));
    // The writer gets the descriptor of the temporary file. Its non-zero result becomes the result
    // of the call, and the four bytes already written must vanish with that file.
    const int result = ReplaceFileSafely(file.string(), [](int fd) {
        HostWriteAll(fd, "half", 4);
        return ENOSPC;
    });
    EXPECT_EQ(ENOSPC, result);
    EXPECT_EQ(Bytes("precious"), ReadFileBytes(file));
    EXPECT_EQ(std::vector<std::string>{"keep.txt"}, Names(dir.path()));
}

TEST_F(ReplaceFileSafelyTest, WhileWritingTheNewFileIsPrivate)
{
    const fs::path file = dir / "public.txt";
    WriteFileBytes(file, Bytes("x"));
    ASSERT_EQ(0, chmod(file.c_str(), 0644));
    mode_t seen = 0;
    ASSERT_EQ(0, ReplaceFileSafely(file.string(), [&](int fd) {
        struct stat st{};
        fstat(fd, &st);
        // The mode is sampled in the middle of the write: 0600 here, although the finished file
        // takes the 0644 of the old one, so others cannot open half-written content.
        seen = st.st_mode & 07777;
        return HostWriteAll(fd, "y", 1);
    }));
    EXPECT_EQ(mode_t(0600), seen);
    EXPECT_EQ(mode_t(0644), ModeOf(file));
}

TEST_F(ReplaceFileSafelyTest, ASymlinkPlantedAtTheTemporaryNameIsNeverFollowed)
{
    const fs::path file = dir / "settings.xml";
    const fs::path victim = dir / "victim";
    WriteFileBytes(file, Bytes("old"));
    WriteFileBytes(victim, Bytes("not yours"));
    // A fixed salt makes the temporary name known in advance, so the link can sit exactly where
    // the write will want to create its file.
    const uint64_t salt = 0x5eed;
    SafeFileSetTempSaltForTesting(salt);
    fs::create_symlink(victim, dir / SafeFileTempName("settings.xml", salt));

    // A taken name ends the call with EEXIST instead of being opened or replaced; both the file
    // behind the link and the old target keep their bytes.
    EXPECT_EQ(EEXIST, ReplaceFileSafely(file.string(), "new", 3));
    EXPECT_EQ(Bytes("not yours"), ReadFileBytes(victim));
    EXPECT_EQ(Bytes("old"), ReadFileBytes(file));
}

TEST_F(ReplaceFileSafelyTest, ASymlinkedTargetIsRefusedAndItsTargetKept)
{
    const fs::path real = dir / "real.txt";
    const fs::path link = dir / "link.txt";
    WriteFileBytes(real, Bytes("real"));
    fs::create_symlink(real, link);
    // Following the link would change real.txt, and renaming over it would turn the link into a
    // plain file. The checks below rule out both.
    EXPECT_EQ(ELOOP, ReplaceFileSafely(link.string(), "new", 3));
    EXPECT_EQ(Bytes("real"), ReadFileBytes(real));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(ReplaceFileSafelyTest, RefusesFoldersAndMissingFolders)
{
    fs::create_directory(dir / "sub");
    EXPECT_EQ(EISDIR, ReplaceFileSafely((dir / "sub").string(), "x", 1));
    // With the trailing slash the path has no last name to write to, yet the answer is the same as
    // for the folder.
    EXPECT_EQ(EISDIR, ReplaceFileSafely((dir / "sub/").string(), "x", 1));
    EXPECT_EQ(ENOENT, ReplaceFileSafely((dir / "missing/file").string(), "x", 1));
}

// A crash during a safe write leaves its hidden temporary file; the next write into
// the folder removes those older than this run, and nothing else.
TEST_F(ReplaceFileSafelyTest, TemporariesOfACrashedWriteGoAtTheNextWrite)
{
    struct Entry {
        std::string name;
        bool old;      // modified an hour before this run
        bool removed;
    };
    // An entry goes only if it is both old and named exactly as SafeFileTempName spells it. The
    // other.xml row shows that the clean-up covers the whole folder and not just leftovers of the
    // file being written; near misses in the name stay, however old.
    const std::vector<Entry> entries = {
        { SafeFileTempName("a.txt", 0x1234), true, true },
        { SafeFileTempName("other.xml", 0xfeedface), true, true },
        { SafeFileTempName("a.txt", 0x5678), false, false },    // a writer of this run
        { ".a.txt.7q-notahexsaltatall", true, false },
        { ".a.txt.7q-00000000DEADBEEF", true, false },          // not our spelling
        { ".hidden", true, false },
        { "b.txt", true, false },
    };
    auto plant = [](const fs::path& folder, const std::vector<Entry>& list) {
        for (const Entry& e : list) {
            WriteFileBytes(folder / e.name, Bytes(e.name));
            if (e.old) {
                // The file was just written and so carries the present time, which is why it is
                // aged only afterwards. utimensat takes the access time first and the modification
                // time second. A failing ASSERT here leaves the lambda, not the test.
                struct timespec times[2] {};
                clock_gettime(CLOCK_REALTIME, &times[0]);
                times[0].tv_sec -= 3600;
                times[1] = times[0];
                ASSERT_EQ(0, utimensat(AT_FDCWD, (folder / e.name).c_str(), times, 0));
            }
        }
    };
    // The written name is put in first and skipped in the loop, because b.txt is also an entry and
    // would otherwise be expected twice.
    auto expectLeft = [](const fs::path& folder, const std::vector<Entry>& list, const std::string& written) {
        std::vector<std::string> left { written };
        for (const Entry& e : list)
            if (!e.removed && e.name != written)
                left.push_back(e.name);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, Names(folder));
    };

    const fs::path safe = dir / "safe";
    fs::create_directory(safe);
    plant(safe, entries);
    ASSERT_EQ(0, ReplaceFileSafely((safe / "a.txt").string(), "new", 3));
    expectLeft(safe, entries, "a.txt");
    EXPECT_EQ(Bytes("new"), ReadFileBytes(safe / "a.txt"));

    // Files made new over an old one clean their folder too.
    const fs::path created = dir / "created";
    // A second folder with a fresh set is needed, since the first call already removed its stale
    // entries.
    fs::create_directory(created);
    plant(created, entries);
    int fd = -1;
    bool replaceFailed = false;
    ASSERT_EQ(0, HostCreateFile((created / "b.txt").string(), true, fd, replaceFailed));
    close(fd);
    expectLeft(created, entries, "b.txt");
}

// Another running 7q writes a file slowly; its temporary file looks as old as a
// crashed one's, but the clean-up of this run leaves it while it is written, and the
// writer's save lands. A crashed writer's temporary file, with no lock, still goes.
TEST_F(ReplaceFileSafelyTest, TheCleanUpLeavesATemporaryThatAnotherProcessIsWriting)
{
    const fs::path folder = dir / "shared";
    fs::create_directory(folder);
    const fs::path target = folder / "a.txt";
    // The child inherits this salt through the fork, so the parent knows the path of the temporary
    // file the child will create.
    SafeFileSetTempSaltForTesting(0xabc);
    const fs::path temp = folder / SafeFileTempName("a.txt", 0xabc);
    const fs::path crashed = folder / SafeFileTempName("b.txt", 0xdef);
    WriteFileBytes(crashed, Bytes("left by a crash"));
    // Over started the writer reports that half the content is in place; over resume it is held
    // there until the parent has run the clean-up.
    int started[2], resume[2];
    ASSERT_EQ(0, pipe(started));
    ASSERT_EQ(0, pipe(resume));
    // Empties the stdio buffers before the fork, so that the child has no copy of pending output
    // to print a second time.
    std::fflush(nullptr);
    const pid_t writer = fork();
    if (writer == 0) {
        const int err = ReplaceFileSafely(target.string(), [&](int fd) {
            if (HostWriteAll(fd, "half", 4) != 0)
                return EIO;
            char c = 0;
            (void)!write(started[1], "s", 1);
            (void)!read(resume[0], &c, 1);
            return HostWriteAll(fd, " and the rest", 13);
        });
        // _exit runs no destructors or exit handlers, so the child's copy of the fixture does not
        // tear down what the parent still uses. A failure travels as 10 + errno: EIO, which is 5,
        // arrives as 15.
        _exit(err == 0 ? 0 : 10 + err);
    }
    char c = 0;
    // Blocks until the child is inside its writer; before that the temporary file need not exist
    // yet.
    ASSERT_EQ(1, read(started[0], &c, 1));
    ASSERT_TRUE(fs::exists(temp));
    struct timespec times[2] {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    // Ageing must follow the child's first write, which would have renewed the time. Both files
    // now look equally old, so age cannot explain why one stays and the other goes.
    for (const fs::path& p : { temp, crashed })
        ASSERT_EQ(0, utimensat(AT_FDCWD, p.c_str(), times, 0));
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    // Called directly, so no save by the parent mixes in; the folder descriptor stays the caller's
    // to close.
    RemoveStaleSafeFileTemps(folderFd);
    close(folderFd);
    EXPECT_TRUE(fs::exists(temp)) << "being written by another process";
    EXPECT_FALSE(fs::exists(crashed)) << "no writer holds it";
    // The writer may go on only after the checks above, because finishing its save takes the
    // temporary name away.
    ASSERT_EQ(1, write(resume[1], "r", 1));
    int status = -1;
    // The target is read only after the child has ended; until then the save may still be under
    // way.
    ASSERT_EQ(writer, waitpid(writer, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Bytes("half and the rest"), ReadFileBytes(target));
    EXPECT_FALSE(fs::exists(temp));
    for (int fd : { started[0], started[1], resume[0], resume[1] })
        close(fd);
}

TEST_F(ReplaceFileSafelyTest, TemporaryNameOfALongNameStillFits)
{
    // 255 bytes is the usual limit for a name on Linux, so a temporary name that merely added its
    // own parts to this one could not be created.
    const std::string name(255, 'n');
    EXPECT_LE(SafeFileTempName(name, 1).size(), 255u);
    ASSERT_EQ(0, ReplaceFileSafely((dir / name).string(), "x", 1));
    EXPECT_EQ(Bytes("x"), ReadFileBytes(dir / name));
}

class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.Set("XDG_CACHE_HOME", (dir / "cache").string());
        env.Unset("XDG_RUNTIME_DIR");
    }
    TempDir dir;
    // Declared after dir and therefore destroyed before it: the variables are put back while the
    // folder object still exists.
    ScopedEnv env;
};

TEST_F(PrivateFolderTest, FallsBackOnTheCacheFolderWithoutARuntimeFolder)
{
    std::string folder;
    // The cache folder does not exist yet, so the call must create each level of the path down to
    // run.
    ASSERT_EQ(0, PrivateFolder(PrivateKind::Runtime, folder));
    EXPECT_EQ((dir / "cache/7q/run").string(), folder);
    EXPECT_EQ(mode_t(0700), ModeOf(folder));
    ASSERT_EQ(0, PrivateFolder(PrivateKind::Temporary, folder));
    EXPECT_EQ((dir / "cache/7q/tmp").string(), folder);
    EXPECT_EQ(mode_t(0700), ModeOf(folder));
}

TEST_F(PrivateFolderTest, UsesAPrivateRuntimeFolder)
{
    const fs::path runtime = dir / "runtime";
    fs::create_directory(runtime);
    ASSERT_EQ(0, chmod(runtime.c_str(), 0700));
    env.Set("XDG_RUNTIME_DIR", runtime.string());
    std::string folder;
    ASSERT_EQ(0, PrivateFolder(PrivateKind::Runtime, folder));
    EXPECT_EQ((runtime / "7q").string(), folder);
    EXPECT_EQ(mode_t(0700), ModeOf(folder));

    // A runtime folder open to others is not used.
    ASSERT_EQ(0, chmod(runtime.c_str(), 0755));
    // An unsuitable runtime folder is no error: the call still answers 0 and moves on to the cache
    // folder.
    ASSERT_EQ(0, PrivateFolder(PrivateKind::Runtime, folder));
    EXPECT_EQ((dir / "cache/7q/run").string(), folder);
}

TEST_F(PrivateFolderTest, RefusesAnExistingFolderOpenToOthersWithoutRepairingIt)
{
    const fs::path tmp = dir / "cache/7q/tmp";
    fs::create_directories(tmp);
    // The parent gets the mode 0700, so the 0750 of tmp is the only thing left to refuse.
    ASSERT_EQ(0, chmod((dir / "cache/7q").c_str(), 0700));
    ASSERT_EQ(0, chmod(tmp.c_str(), 0750));
    std::string folder, reason;
    EXPECT_EQ(EPERM, PrivateFolder(PrivateKind::Temporary, folder, &reason));
    // On refusal the path stays empty and the reason names the mode wanted; the folder keeps its
    // 0750.
    EXPECT_TRUE(folder.empty());
    EXPECT_NE(std::string::npos, reason.find("0700")) << reason;
    EXPECT_EQ(mode_t(0750), ModeOf(tmp));
}

TEST_F(PrivateFolderTest, RefusesALinkInPlaceOfTheFolder)
{
    fs::create_directories(dir / "cache/7q");
    ASSERT_EQ(0, chmod((dir / "cache/7q").c_str(), 0700));
    fs::create_directory(dir / "elsewhere");
    ASSERT_EQ(0, chmod((dir / "elsewhere").c_str(), 0700));
    // The folder behind the link has the right owner and mode, so the refusal can only come from
    // the link.
    fs::create_directory_symlink(dir / "elsewhere", dir / "cache/7q/tmp");
    std::string folder;
    EXPECT_EQ(EPERM, PrivateFolder(PrivateKind::Temporary, folder));
}

TEST_F(PrivateFolderTest, RefusesAFolderOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const fs::path tmp = dir / "cache/7q/tmp";
    fs::create_directories(tmp);
    ASSERT_EQ(0, chmod((dir / "cache/7q").c_str(), 0700));
    ASSERT_EQ(0, chmod(tmp.c_str(), 0700));
    // The mode is already 0700, which leaves the owner as the single difference.
    ASSERT_EQ(0, chown(tmp.c_str(), 4321, 4321));
    std::string folder, reason;
    EXPECT_EQ(EPERM, PrivateFolder(PrivateKind::Temporary, folder, &reason));
    EXPECT_NE(std::string::npos, reason.find("another user")) << reason;
}

TEST_F(PrivateFolderTest, PrivateFilesAreNewAndOnlyTheOwners)
{
    std::string first, second;
    // The path comes back through the last argument and the open descriptor as the result; the
    // caller closes it. Asking twice with the same prefix must give two files.
    const int a = CreatePrivateFile(PrivateKind::Temporary, "sort", first);
    const int b = CreatePrivateFile(PrivateKind::Temporary, "sort", second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ((dir / "cache/7q/tmp").string(), fs::path(first).parent_path().string());
    // rfind with position 0 can match only at the start, so 0 means that the name begins with the
    // prefix.
    EXPECT_EQ(0u, fs::path(first).filename().string().rfind("sort-", 0));
    EXPECT_EQ(mode_t(0600), ModeOf(first));
    EXPECT_EQ(0, HostWriteAll(a, "abc", 3));
    close(a);
    close(b);
    EXPECT_EQ(Bytes("abc"), ReadFileBytes(first));

    std::string none;
    // A slash would lead out of the private folder, and an empty prefix is refused as well. Errors
    // are negated because values from 0 up are descriptors.
    EXPECT_EQ(-EINVAL, CreatePrivateFile(PrivateKind::Temporary, "a/b", none));
    EXPECT_EQ(-EINVAL, CreatePrivateFile(PrivateKind::Temporary, "", none));
}

} // namespace

// The held-open form: pieces written over a run, the target replaced only at the
// commit; an abandoned run or a write error leaves the old file and no temporary.
TEST_F(ReplaceFileSafelyTest, AHeldFileReplacesTheTargetOnlyAtItsCommit)
{
    struct Case {
        const char* what;
        bool commit;
        bool failWrite;
        std::string expected;
        int result;
    };
    const Case cases[] = {
        {"committed", true, false, "onetwo", 0},
        {"abandoned", false, false, "old", 0},
        {"a write error", true, true, "old", ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "report.txt";
        // Every round starts from "old" again, as the committed round leaves "onetwo" behind.
        WriteFileBytes(file, Bytes("old"));
        {
            // The inner scope destroys held before the folder is inspected, so the abandoned round
            // also covers what its destructor cleans up.
            HeldSafeFile held;
            ASSERT_EQ(0, held.Begin(file.string()));
            EXPECT_EQ(0, held.Write("one", 3));
            EXPECT_EQ(Bytes("old"), ReadFileBytes(file)) << "the target stays until the commit";
            if (c.failWrite) {
                // A full disk from here on: the next write fails and the error sticks.
                const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
                ASSERT_GE(full, 0);
                // dup2 puts /dev/full under the same descriptor number, so held keeps writing to
                // it unaware, and each write there fails with ENOSPC.
                ASSERT_EQ(held.Descriptor(), dup2(full, held.Descriptor()));
                close(full);
            }
            // The result is dropped on purpose of the check that follows: Commit must report the
            // earlier failure by itself and leave the target alone.
            held.Write("two", 3);
            if (c.commit) {
                EXPECT_EQ(c.result, held.Commit());
            }
        }
        EXPECT_EQ(Bytes(c.expected), ReadFileBytes(file));
        EXPECT_EQ(std::vector<std::string>{"report.txt"}, Names(dir.path()));
    }
    HeldSafeFile held;
    EXPECT_EQ(ENOENT, held.Begin((dir / "missing" / "x.txt").string()));
    EXPECT_FALSE(held.IsOpen());
}
