/*
 * Runs the host file functions against real files, largely in temporary folders, and checks the
 * returned errno values together with what is left on disk. Refused operations matter as much as
 * successful ones: a failed rename or replacement must leave the existing content untouched. The
 * sharing tests keep their open descriptors in a fixture, because a lock lasts until its
 * descriptor is closed. Path handling, name folding and opening beneath a folder are checked by
 * pairing inputs with the expected result.
 */
#include "host/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The array type accepts exactly four characters and the terminator, so a literal of another
// length does not compile. The uint8_t casts keep bytes above 0x7F from being sign-extended over
// the others. TEXT gives 0x54455854.
constexpr uint32_t Code(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8)
        | uint32_t(uint8_t(c[3]));
}

TEST(HostRename, NeverReplacesAnExistingTarget)
{
    TempDir dir;
    WriteFileBytes(dir / "a", Bytes("old a"));
    WriteFileBytes(dir / "b", Bytes("old b"));
    EXPECT_EQ(HostRenameNoReplace(dir / "a", dir / "b"), EEXIST);
    EXPECT_EQ(ReadFileBytes(dir / "a"), Bytes("old a"));
    EXPECT_EQ(ReadFileBytes(dir / "b"), Bytes("old b"));

    EXPECT_EQ(HostRenameNoReplace(dir / "a", dir / "c"), 0);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(ReadFileBytes(dir / "c"), Bytes("old a"));
    EXPECT_EQ(HostRenameNoReplace(dir / "missing", dir / "d"), ENOENT);
}

TEST(HostFolded, NamesCompareWithCaseFolded)
{
    EXPECT_TRUE(HostNamesEqualFolded("Report.TXT", "report.txt"));
    EXPECT_TRUE(HostNamesEqualFolded("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89")); // Été / éTÉ
    EXPECT_FALSE(HostNamesEqualFolded("report.txt", "report.txt2"));
    // In UTF-8 these two signs differ by 0x20 in the second byte, just like É (C3 89) and é (C3
    // A9), so folding by that offset alone would wrongly match them.
    EXPECT_FALSE(HostNamesEqualFolded("a\xC3\x97", "a\xC3\xB7")); // × is no letter
    // FF is not valid UTF-8; it must match itself while the letters before it still fold.
    EXPECT_TRUE(HostNamesEqualFolded("bad\xFF", "BAD\xFF"));
}

TEST(HostFolded, OnlyAUniqueMatchIsFound)
{
    TempDir dir;
    WriteFileBytes(dir / "Report.TXT", {});
    std::string found;
    EXPECT_EQ(HostFindFoldedMatch(dir / "report.txt", found), 1);
    EXPECT_EQ(found, (dir / "Report.TXT").string());

    // Now two names fold to report.txt and neither is spelled that way, so the count is 2 and no
    // name is picked. The test needs a file system that tells case apart.
    WriteFileBytes(dir / "REPORT.txt", {});
    found.clear();
    EXPECT_EQ(HostFindFoldedMatch(dir / "report.txt", found), 2);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(HostFindFoldedMatch(dir / "other.txt", found), 0);
    EXPECT_EQ(HostFindFoldedMatch(dir / "nofolder" / "x", found), 0);
}

TEST(HostAfpInfo, WritesTheSixtyByteRecordAndKeepsItsOtherBytes)
{
    TempDir dir;
    const std::string path = dir / "typed";
    WriteFileBytes(path, {});
    ASSERT_EQ(HostWriteAfpInfo(path, Code("TEXT"), Code("7QDB")), 0);
    uint8_t record[80];
    ASSERT_EQ(getxattr(path.c_str(), kAfpInfoAttribute, record, sizeof record), 60);
    // The type sits at offset 16 and the creator at offset 20, with the first character of each
    // first.
    const uint8_t expectedHead[24] = {'A', 'F', 'P', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x80,
                                      'T', 'E', 'X', 'T', '7', 'Q', 'D', 'B'};
    EXPECT_EQ(testsupport::ByteDiff(expectedHead, 24, record, 24), "");
    for (int i = 24; i < 60; ++i)
        EXPECT_EQ(record[i], i == 48 ? 4 : 0) << "offset " << i;

    // A record someone else wrote keeps its other bytes.
    record[30] = 0x55;
    // Byte 30 lies outside the type and creator, so it must still be 0x55 after both have been
    // rewritten.
    ASSERT_EQ(setxattr(path.c_str(), kAfpInfoAttribute, record, 60, 0), 0);
    ASSERT_EQ(HostWriteAfpInfo(path, Code("PICT"), Code("ttxt")), 0);
    uint32_t type = 0, creator = 0;
    ASSERT_EQ(HostReadAfpInfo(path, type, creator), 0);
    EXPECT_EQ(type, Code("PICT"));
    EXPECT_EQ(creator, Code("ttxt"));
    ASSERT_EQ(getxattr(path.c_str(), kAfpInfoAttribute, record, sizeof record), 60);
    EXPECT_EQ(record[30], 0x55);

    WriteFileBytes(dir / "plain", {});
    EXPECT_EQ(HostReadAfpInfo(dir / "plain", type, creator), ENODATA);
}

class HostShareTest : public testing::Test {
protected:
    // Each call opens the path anew, so two calls stand for two independent openers. Modes other
    // than Read open for reading and writing.
    int OpenWith(HostShare share)
    {
        const int flags = share == HostShare::Read ? O_RDONLY : O_RDWR;
        const int fd = open(path.c_str(), flags | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        fds.push_back(fd);
        return fd;
    }
    void SetUp() override
    {
        path = dir / "shared";
        WriteFileBytes(path, Bytes("data"));
    }
    void TearDown() override
    {
        // A test that closes its descriptors must also clear the list, otherwise a number would be
        // closed twice, perhaps after it was reused.
        for (int fd : fds)
            close(fd);
    }

    TempDir dir;
    std::string path;
    std::vector<int> fds;
};

TEST_F(HostShareTest, OpenersCoexistOnlyWithTheirOwnGroup)
{
    struct Case {
        HostShare first, second;
        bool together;
    } cases[] = {
        {HostShare::Read, HostShare::Read, true},
        {HostShare::ReadWrite, HostShare::ReadWrite, true},
        {HostShare::Read, HostShare::ReadWrite, false},
        {HostShare::ReadWrite, HostShare::Read, false},
        {HostShare::Read, HostShare::Exclusive, false},
        {HostShare::Exclusive, HostShare::Read, false},
        {HostShare::Exclusive, HostShare::Exclusive, false},
        {HostShare::ReadWrite, HostShare::Exclusive, false},
    };
    for (const Case& c : cases) {
        const int a = OpenWith(c.first);
        const int b = OpenWith(c.second);
        ASSERT_EQ(HostShareLock(a, c.first), 0);
        // A refused lock reports EAGAIN at once instead of waiting; a wait would hang here, as the
        // same thread holds the other lock.
        EXPECT_EQ(HostShareLock(b, c.second), c.together ? 0 : EAGAIN)
            << int(c.first) << " then " << int(c.second);
        EXPECT_TRUE(HostShareIsHeld(path));
        close(a);
        close(b);
        fds.clear();
        EXPECT_FALSE(HostShareIsHeld(path));
    }
}

TEST_F(HostShareTest, CreateReplacesOnlyAFileNobodyHolds)
{
    const int holder = OpenWith(HostShare::Read);
    ASSERT_EQ(HostShareLock(holder, HostShare::Read), 0);
    int fd = -1;
    bool replaceFailed = false;
    EXPECT_EQ(HostCreateFile(path, true, fd, replaceFailed), EBUSY);
    EXPECT_TRUE(replaceFailed);
    EXPECT_EQ(ReadFileBytes(path), Bytes("data"));
    close(holder);
    fds.clear();

    // An unusual mode, so the later check can tell that the new file took over the old one's
    // permissions.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(HostCreateFile(path, true, fd, replaceFailed), 0);
    fds.push_back(fd);
    EXPECT_EQ(fs::file_size(path), 0u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The new file is held exclusively, and no temporary file is left.
    const int other = OpenWith(HostShare::Read);
    EXPECT_EQ(HostShareLock(other, HostShare::Read), EAGAIN);
    size_t items = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++items;
    EXPECT_EQ(items, 1u);

    EXPECT_EQ(HostCreateFile(path, false, fd, replaceFailed), EEXIST);
}

// These paths need not exist. A .. is dropped with the name before it: /a/b/../c/./d/ loses b,
// then the dot and the last slash, giving /a/c/d. At the root .. has nothing to remove, and an
// empty path means the current folder.
TEST(HostPaths, AbsolutePathsAreComputedFromTheText)
{
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"/a/b/../c/./d/", "/a/c/d"},
        {"/../..", "/"},
        {"//a///b", "/a/b"},
        {"/", "/"},
        {"x/y", cwd == "/" ? "/x/y" : cwd + "/x/y"},
        {"", cwd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostAbsolutePath(c.in), c.out) << c.in;
}

TEST(HostPaths, LinkChainsEndOrStopAtTheDepth)
{
    TempDir dir;
    WriteFileBytes(dir / "target", {});
    // The relative text target is resolved against the folder of the link, not the current folder.
    // From two the chain takes two steps, one and then target, so a depth of 1 is too small and
    // gives ELOOP.
    ASSERT_EQ(symlink("target", (dir / "one").c_str()), 0);
    ASSERT_EQ(symlink((dir / "one").c_str(), (dir / "two").c_str()), 0);
    std::string target;
    EXPECT_EQ(HostResolveLinkChain(dir / "two", 8, target), 0);
    EXPECT_EQ(target, (dir / "target").string());
    EXPECT_EQ(HostResolveLinkChain(dir / "two", 1, target), ELOOP);
    EXPECT_EQ(HostResolveLinkChain(dir / "target", 8, target), EINVAL);

    ASSERT_EQ(symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (dir / "loop-b").c_str()), 0);
    EXPECT_EQ(HostResolveLinkChain(dir / "loop-a", 32, target), ELOOP);
}

TEST(HostFolders, DeletingContentsRemovesLinksNeverTheirTargets)
{
    TempDir dir;
    const fs::path outside = dir / "outside";
    fs::create_directories(outside / "keep");
    WriteFileBytes(outside / "keep" / "precious", Bytes("x"));
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "a" / "b");
    WriteFileBytes(tree / "a" / "b" / "f", {});
    WriteFileBytes(tree / ".hidden", {});
    fs::create_directory_symlink(outside, tree / "a" / "link");
    fs::create_symlink(outside / "keep" / "precious", tree / "filelink");

    int error = 0;
    // With false a folder that has contents is refused, and with true the same tree is emptied.
    // The two links inside it are removed as links, so what they point to stays.
    EXPECT_EQ(HostDeleteContents(tree, false, error), HostDeleteFailure::FolderNotEmpty);
    EXPECT_EQ(HostDeleteContents(tree, true, error), HostDeleteFailure::None);
    EXPECT_TRUE(HostFolderIsEmpty(tree));
    EXPECT_EQ(ReadFileBytes(outside / "keep" / "precious"), Bytes("x"));

    // A folder named through a link of its own is not emptied.
    fs::create_directory_symlink(outside, dir / "alias");
    EXPECT_EQ(HostDeleteContents(dir / "alias", true, error), HostDeleteFailure::Missing);
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(fs::exists(outside / "keep" / "precious"));
}

TEST(HostFolders, ReaderDeliversEveryItemButDotAndDotDot)
{
    TempDir dir;
    WriteFileBytes(dir / ".profile", {});
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "sublink");
    HostFolderReader reader;
    ASSERT_EQ(reader.Open(dir.path()), 0);
    std::map<std::string, std::pair<bool, bool>> seen;
    HostFolderEntry e;
    // The map keeps names apart, so a size of 3 also shows that neither . nor .. was delivered. A
    // link to a folder counts as both folder and link.
    while (reader.Next(e))
        seen[e.name] = {e.isFolder, e.isLink};
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[".profile"], std::make_pair(false, false));
    EXPECT_EQ(seen["sub"], std::make_pair(true, false));
    EXPECT_EQ(seen["sublink"], std::make_pair(true, true));
    EXPECT_FALSE(HostFolderIsEmpty(dir.path()));
}

TEST(HostTimes, FileTimesCountFrom1601)
{
    TempDir dir;
    WriteFileBytes(dir / "f", {});
    // The first entry is the access time, the second the modification time; 3661 seconds are 1
    // hour, 1 minute and 1 second.
    const timespec when[2] = {{86400, 0}, {86400 + 3661, 500000000}}; // 1970-01-02 01:01:01.5
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), when, 0), 0);
    HostFileTimes times;
    ASSERT_EQ(HostGetFileTimes(dir / "f", times), 0);
    // Times are counted in units of 100 ns. 11644473600 is the number of seconds from 1601 to
    // 1970, and the half second adds 5000000 units.
    EXPECT_EQ(times.modification, (11644473600LL + 86400 + 3661) * 10000000LL + 5000000);
    EXPECT_EQ(times.access, (11644473600LL + 86400) * 10000000LL);
    HostCivilTime civil;
    ASSERT_TRUE(HostCivilTimeOf(times.modification, false, civil));
    EXPECT_EQ(civil.year, 1970);
    EXPECT_EQ(civil.month, 1);
    EXPECT_EQ(civil.day, 2);
    EXPECT_EQ(civil.hour, 1);
    EXPECT_EQ(civil.minute, 1);
    EXPECT_EQ(civil.second, 1);
    EXPECT_EQ(civil.millisecond, 500);
    EXPECT_EQ(HostGetFileTimes(dir / "missing", times), ENOENT);
}

} // namespace

namespace {

// Positioned transfers: a write lands where asked and reads back; a read past the end
// answers what there was; a full disk answers ENOSPC.
TEST(HostPositionedTransfer, WritesReadBackAndTheEndsAreReported)
{
    TempDir dir;
    const std::string path = (dir.path() / "data").string();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const std::string text = "positioned bytes";
    // The 16 bytes land at 100 to 115 of an empty file, so a read at 110 finds 6 and a read at
    // 4096 finds none, which is 0 and not an error.
    ASSERT_TRUE(HostWriteAt(fd, 100, text.data(), text.size()));
    std::string back(text.size(), '\0');
    EXPECT_EQ(int64_t(text.size()), HostReadAt(fd, 100, back.data(), back.size()));
    EXPECT_EQ(text, back);
    char tail[64] = {};
    EXPECT_EQ(6, HostReadAt(fd, 110, tail, sizeof tail)) << "only what lies before the end";
    EXPECT_EQ(0, HostReadAt(fd, 4096, tail, sizeof tail));
    close(fd);
    EXPECT_EQ(-1, HostReadAt(fd, 0, tail, 1)) << "a closed descriptor";

    // On Linux a write to /dev/full fails with ENOSPC, which tests a full disk without filling
    // one. errno is cleared so that an old value cannot pass.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    errno = 0;
    EXPECT_FALSE(HostWriteAt(full, 0, text.data(), text.size()));
    EXPECT_EQ(ENOSPC, errno);
    close(full);
}

} // namespace

// The walk inside a folder opens what lies in it, through links that stay in it, and
// refuses every way out with an error (never the file outside).
TEST(HostOpenBeneath, OpensWhatLiesInsideAndRefusesEveryWayOut)
{
    TempDir dir;
    const fs::path top = dir / "web";
    fs::create_directories(top / "sub");
    WriteFileBytes(top / "page.html", Bytes("inside"));
    WriteFileBytes(top / "sub" / "deep.txt", Bytes("deeper"));
    WriteFileBytes(dir / "secret.txt", Bytes("outside"));
    fs::create_symlink("page.html", top / "near");
    fs::create_symlink("../secret.txt", top / "out");
    fs::create_symlink((top / "page.html").string(), top / "absolute");
    // Opening a pipe with no writer for reading normally blocks, so the open has to refuse it
    // without waiting.
    ASSERT_EQ(mkfifo((top / "pipe").c_str(), 0600), 0);

    struct Case {
        const char* path;
        const char* content; // null: the open fails
    };
    const Case cases[] = {
        {"page.html", "inside"},
        {"sub/deep.txt", "deeper"},
        {"sub/../page.html", "inside"},
        {"near", "inside"},
        {"../secret.txt", nullptr},
        {"sub/../../secret.txt", nullptr},
        {"out", nullptr},
        {"absolute", nullptr},
        {"/etc/passwd", nullptr},
        {"sub", nullptr},
        {"pipe", nullptr},
        {"missing", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const bool reading : {true, false}) {
            int fd = -1;
            int64_t size = -1, modified = 0;
            const int err = HostOpenRegularFileBeneath(top.string(), c.path, reading, fd, size, modified);
            // GTEST_SKIP returns from the test, so no case is judged where the kernel lacks the
            // call.
            if (err == ENOSYS)
                GTEST_SKIP() << "the system cannot walk a path beneath a folder";
            if (c.content == nullptr) {
                EXPECT_NE(err, 0);
                EXPECT_EQ(fd, -1);
                continue;
            }
            ASSERT_EQ(err, 0);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(size, int64_t(std::strlen(c.content)));
            EXPECT_GT(modified, 0);
            if (reading) {
                char text[32] = {};
                EXPECT_EQ(read(fd, text, sizeof text), ssize_t(size));
                EXPECT_STREQ(text, c.content);
            }
            close(fd);
        }
    }
}
