/*
 * Drives VFile against real files in a temporary directory and checks each result from two sides:
 * the status code the object returns, and the bytes or names found on disk by other means. Helpers
 * turn UTF-8 strings into the framework's text and back, so expectations stay plain strings. The
 * tests follow a file through creation, opening, positioned reads and writes, renaming, copying
 * and closing, then cover streams, shortcuts, dates and character sets. File types registered by
 * one test live in a table outside the fixture, which is why the fixture resets it around every
 * test.
 */
#include "framework/files/VFile.h"

#include "framework/files/FileTypeTable.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VFolder.h"
#include "host/Files.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

VText Text(const std::string& utf8)
{
    VText t;
    VPath::SetUtf8(t, utf8);
    return t;
}

// The path goes out through a VText and comes back as UTF-8, so a test can compare the object's
// current idea of its path after Open or Rename has changed it.
std::string FullPath(VPath& p)
{
    VText out;
    p.GetFullPath(out);
    return VPath::Utf8Of(out);
}

class VFileTest : public testing::Test {
protected:
    // Reset on both sides: a type left behind by earlier code would change the extensions expected
    // here, and one left by this test would reach whatever runs next.
    void SetUp() override { ResetFileTypes(); }
    void TearDown() override { ResetFileTypes(); }

    std::string Make(const std::string& name, const std::string& content)
    {
        const std::string path = dir / name;
        WriteFileBytes(path, Bytes(content));
        return path;
    }

    TempDir dir;
};

TEST_F(VFileTest, CreateNeverLosesAnExistingFile)
{
    const std::string path = Make("old.txt", "old contents");
    VFile file(Text(path));
    // With false an existing file is refused outright, and the refusal leaves the object closed,
    // so the later calls start from a clean state.
    EXPECT_EQ(file.Create(false), kFileExists);
    EXPECT_EQ(ReadFileBytes(path), Bytes("old contents"));
    EXPECT_EQ(file.GetState(), kFileStateClosed);

    // Another opener holds it: it cannot be replaced, and stays as it was.
    VFile holder(Text(path));
    ASSERT_EQ(holder.Open(kFilePermissionRead), kFileOK);
    EXPECT_EQ(file.Create(true), kFileCannotDelete);
    EXPECT_EQ(ReadFileBytes(path), Bytes("old contents"));
    EXPECT_EQ(holder.Close(), kFileOK);

    // The same call that failed a moment ago succeeds once the holder has closed. Success leaves
    // the file open for reading and writing, so WriteBytes needs no Open first.
    ASSERT_EQ(file.Create(true), kFileOK);
    EXPECT_EQ(file.GetState(), kFileStateReadWrite);
    EXPECT_EQ(file.WriteBytes("new", 3), kFileOK);
    EXPECT_EQ(file.Create(true), kFileExists); // open
    EXPECT_EQ(file.Close(), kFileOK);
    EXPECT_EQ(ReadFileBytes(path), Bytes("new"));

    VFile nowhere(Text(dir / "no" / "such.txt"));
    // The folder "no" does not exist, so the system's own ENOENT has to arrive in the error stack.
    // Entries are numbered from 1, not 0.
    EXPECT_EQ(nowhere.Create(false), kFileSystemError);
    ASSERT_EQ(nowhere.GetErrorStack().GetCount(), 1);
    EXPECT_EQ(nowhere.GetErrorStack().GetAt(1)->GetSystemCode(), ENOENT);
}

TEST_F(VFileTest, ReadsWritesAndPositions)
{
    VFile file(Text(Make("data", "0123456789")));
    char buffer[16] = {};
    // The count is passed in as the bytes wanted and comes back as the bytes read. A refused read
    // must set it to 0, or a caller would take the untouched buffer for data.
    int32_t count = 4;
    EXPECT_EQ(file.ReadBytes(buffer, &count), kFileNotOpen);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.GetPos(), -1);
    EXPECT_EQ(file.SetPos(0), kFileNotOpen);
    // The argument decides how closing a file that is not open is reported: true makes it an
    // error, false lets it pass as success.
    EXPECT_EQ(file.Close(true), kFileNotOpen);
    EXPECT_EQ(file.Close(false), kFileOK);
    // On a closed file the argument matters: 1 yields 0, while 0 yields the real 10 bytes on disk.
    EXPECT_EQ(file.GetSize(1), 0);
    EXPECT_EQ(file.GetSize(0), 10);

    ASSERT_EQ(file.Open(kFilePermissionRead), kFileOK);
    EXPECT_EQ(file.GetState(), kFileStateRead);
    EXPECT_EQ(file.Open(kFilePermissionRead), kFileBusy);
    count = 3;
    // Reading 3 bytes at offset 6 gives "678" and leaves the position at 6 + 3 = 9, so one byte of
    // the ten remains for the next read.
    EXPECT_EQ(file.ReadAt(6, buffer, &count), kFileOK);
    EXPECT_EQ(std::string(buffer, 3), "678");
    EXPECT_EQ(file.GetPos(), 9);
    count = 5;
    // Five bytes are asked for and one is left. The call returns kFileEndOfData but still delivers
    // that byte and reports a count of 1.
    EXPECT_EQ(file.ReadBytes(buffer, &count), kFileEndOfData);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(file.GetErrorStack().GetCount(), 0); // a short read records nothing
    EXPECT_EQ(file.WriteBytes("x", 1), kFileNotWritable);
    EXPECT_EQ(file.SetSize(0), kFileNotWritable);
    EXPECT_EQ(file.Close(), kFileOK);

    ASSERT_EQ(file.Open(kFilePermissionReadWrite), kFileOK);
    // Writing "ab" at 2 turns the contents into 01ab456789 with the position at 4. Stepping back
    // by 1 gives 3, and cutting the size to 5 leaves 01ab4, which the read from disk confirms
    // after the close.
    EXPECT_EQ(file.WriteAt(2, "ab", 2), kFileOK);
    EXPECT_EQ(file.SetPosBy(-1), kFileOK);
    EXPECT_EQ(file.GetPos(), 3);
    EXPECT_EQ(file.SetSize(5), kFileOK);
    EXPECT_EQ(file.GetSize(), 5);
    EXPECT_EQ(file.Close(), kFileOK);
    EXPECT_EQ(ReadFileBytes(FullPath(file)), Bytes("01ab4"));
    EXPECT_EQ(file.Open(9), kFileBadPermission);
}

TEST_F(VFileTest, MissingFilesAndBadNames)
{
    VFile missing(Text(dir / "none.txt"));
    EXPECT_EQ(missing.Open(kFilePermissionRead), kFileMissing);
    EXPECT_EQ(missing.Delete(), kFileMissing);
    EXPECT_EQ(missing.Rename(Text("x")), kFileMissing);
    EXPECT_EQ(missing.GetSize(0), -1);
    // A folder is reported like a file that is not there, so callers need no separate case for it.
    VFile folder(Text(dir.path().string()));
    EXPECT_EQ(folder.Open(kFilePermissionRead), kFileMissing);

    const std::string path = Make("name.txt", "n");
    VFile file(Text(path));
    // A new name must be a single, non-empty path component. A separator or a dot name would move
    // the file or point at a folder, so each is refused before the disk is touched.
    for (const char* bad : {"a/b", ".", "..", ""}) {
        EXPECT_EQ(file.Rename(Text(bad)), kFileBadName) << bad;
        EXPECT_TRUE(fs::exists(path));
    }
    // 256 bytes is one more than the 255 that common Linux file systems allow for one name.
    EXPECT_EQ(file.Rename(Text(std::string(256, 'n'))), kFileBadName);
}

TEST_F(VFileTest, RenameNeverReplacesAnotherFile)
{
    const std::string path = Make("first.txt", "1");
    Make("second.txt", "2");
    VFile file(Text(path));
    // A plain POSIX rename would silently replace second.txt. Here the existing name must win:
    // EEXIST is recorded and both files keep their contents.
    EXPECT_EQ(file.Rename(Text("second.txt")), kFileSystemError);
    ASSERT_EQ(file.GetErrorStack().GetCount(), 1);
    EXPECT_EQ(file.GetErrorStack().GetAt(1)->GetSystemCode(), EEXIST);
    EXPECT_EQ(ReadFileBytes(dir / "second.txt"), Bytes("2"));
    EXPECT_EQ(ReadFileBytes(path), Bytes("1"));

    ASSERT_EQ(file.Rename(Text("third.dat")), kFileOK);
    // After a successful rename the object follows the file: its path and extension are the new
    // ones, and later calls such as Open and Delete act on third.dat.
    EXPECT_EQ(FullPath(file), (dir / "third.dat").string());
    VText ext;
    file.GetExtension(ext);
    EXPECT_EQ(VPath::Utf8Of(ext), ".dat");
    EXPECT_EQ(ReadFileBytes(dir / "third.dat"), Bytes("1"));

    ASSERT_EQ(file.Open(kFilePermissionRead), kFileOK);
    EXPECT_EQ(file.Rename(Text("fourth")), kFileBusy);
    EXPECT_EQ(file.Delete(), kFileBusy);
    file.Close();
    EXPECT_EQ(file.Delete(), kFileOK);
    EXPECT_FALSE(fs::exists(dir / "third.dat"));
}

// A file that opens for reading but never for writing, even for root.
std::string ReadOnlyFile(const TempDir& dir, std::string& why)
{
    // For an ordinary user mode 0444 is enough to refuse writing. Root passes over permission
    // bits, so that case needs a kernel file that refuses writing by itself.
    if (geteuid() != 0) {
        const std::string path = dir / "readonly";
        WriteFileBytes(path, Bytes("r"));
        chmod(path.c_str(), 0444);
        return path;
    }
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"}) {
        const int w = open(candidate, O_RDWR | O_CLOEXEC);
        // A candidate that root can open for writing is of no use here, so it is closed and the
        // next one tried.
        if (w >= 0) {
            close(w);
            continue;
        }
        const int r = open(candidate, O_RDONLY | O_CLOEXEC);
        if (r >= 0) {
            close(r);
            return candidate;
        }
    }
    // An empty path together with a reason tells the caller to skip the test instead of failing
    // it.
    why = "running as root and no file here refuses writing to root";
    return {};
}

TEST_F(VFileTest, OpeningWithAnyPermissionRecordsEachRefusal)
{
    std::string why;
    const std::string path = ReadOnlyFile(dir, why);
    if (path.empty())
        GTEST_SKIP() << why;
    VFile file(Text(path));
    // Automatic permission falls back until something works. On this file it ends with reading,
    // and the three attempts refused on the way stay in the error stack even though the call
    // itself returns kFileOK.
    ASSERT_EQ(file.Open(kFilePermissionAuto), kFileOK);
    EXPECT_EQ(file.GetState(), kFileStateRead);
    ASSERT_EQ(file.GetErrorStack().GetCount(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(file.GetErrorStack().GetAt(i)->GetStatusCode(), kFileSystemError);
        EXPECT_NE(file.GetErrorStack().GetAt(i)->GetMessageText().GetLength(), 0);
    }
    file.Close();
}

TEST_F(VFileTest, SharesHoldBetweenOpeners)
{
    const std::string path = Make("shared", "s");
    VFile writer(Text(path)), reader(Text(path));
    // An opener with read-write permission shuts out the others, even a reader in the same
    // process. The refusal shows as EAGAIN, and the automatic fallback finds no permission that
    // gets through either.
    ASSERT_EQ(writer.Open(kFilePermissionReadWrite), kFileOK);
    EXPECT_EQ(reader.Open(kFilePermissionRead), kFileSystemError);
    ASSERT_EQ(reader.GetErrorStack().GetCount(), 1);
    EXPECT_EQ(reader.GetErrorStack().GetAt(1)->GetSystemCode(), EAGAIN);
    EXPECT_EQ(reader.Open(kFilePermissionAuto), kFileCannotOpen);
    EXPECT_EQ(reader.GetErrorStack().GetCount(), 5);
    writer.Close();

    // Two openers that both ask for the shared permission can hold the file together.
    VFile a(Text(path)), b(Text(path));
    EXPECT_EQ(a.Open(kFilePermissionShared), kFileOK);
    EXPECT_EQ(b.Open(kFilePermissionShared), kFileOK);
}

TEST_F(VFileTest, OpenFindsAUniqueNameWithCaseIgnored)
{
    Make("Report.TXT", "r");
    VFile file(Text(dir / "report.txt"));
    // Exists looks for the exact spelling, while Open also accepts a name that differs in case,
    // provided one file alone matches. The object then takes over the spelling found on disk.
    EXPECT_FALSE(file.Exists());
    ASSERT_EQ(file.Open(kFilePermissionRead), kFileOK);
    EXPECT_EQ(FullPath(file), (dir / "Report.TXT").string());
    file.Close();

    // A typed file keeps the extension it was found with.
    RegisterFileType("TEXT"_os, "txt "_os, "TEXT"_os);
    Make("Memo.txt", "m");
    VFile typed(Text(dir / "memo.txt"), "TEXT"_os);
    // Before Open the path stands as it was given; the spelling on disk replaces it when the file
    // is opened.
    EXPECT_EQ(FullPath(typed), (dir / "memo.txt").string());
    ASSERT_EQ(typed.Open(kFilePermissionRead), kFileOK);
    EXPECT_EQ(FullPath(typed), (dir / "Memo.txt").string());
    typed.Close();

    // A path written with its type's extension names that very file; a bare name
    // takes the type's extension.
    Make("plan.txt", "p");
    VFile exact(Text(dir / "plan.txt"), "TEXT"_os);
    EXPECT_TRUE(exact.Exists());
    EXPECT_EQ(FullPath(exact), (dir / "plan.txt").string());
    // The type was registered with "txt " in small letters, yet the extension added to a name
    // comes out as .TXT. An extension that is not the type's own, such as .dat, is replaced in the
    // same way.
    VFile bare(Text(dir / "plan"), "TEXT"_os);
    EXPECT_EQ(FullPath(bare), (dir / "plan.TXT").string());
    VFile other(Text(dir / "plan.dat"), "TEXT"_os);
    EXPECT_EQ(FullPath(other), (dir / "plan.TXT").string());

    // Report.TXT and REPORT.txt now both match report.txt with case ignored and neither matches it
    // exactly. Open does not pick one of them but reports the file as missing. This needs a file
    // system that tells case apart.
    Make("REPORT.txt", "R");
    VFile ambiguous(Text(dir / "report.txt"));
    EXPECT_EQ(ambiguous.Open(kFilePermissionRead), kFileMissing);
    // Create never folds: it makes the exact name.
    ASSERT_EQ(ambiguous.Create(false), kFileOK);
    ambiguous.Close();
    EXPECT_EQ(ReadFileBytes(dir / "Report.TXT"), Bytes("r"));
    EXPECT_TRUE(fs::exists(dir / "report.txt"));
}

TEST_F(VFileTest, AFullDiskIsReportedAsSuch)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    VFile full(Text("/dev/full"));
    // On Linux /dev/full accepts an open, and writes to it fail with ENOSPC, so the full-disk path
    // runs without filling a disk.
    ASSERT_EQ(full.Open(kFilePermissionWrite), kFileOK);
    EXPECT_EQ(full.WriteBytes("x", 1), kFileDiskFull);
    ASSERT_EQ(full.GetErrorStack().GetCount(), 1);
    EXPECT_EQ(full.GetErrorStack().GetAt(1)->GetSystemCode(), ENOSPC);
    EXPECT_EQ(full.Close(), kFileOK);
}

// Says no to every close and counts the questions, so a test can tell a hook that was not asked
// from one that was asked and overruled.
class RefusingHook : public VFileCloseHook {
public:
    bool ConfirmClose(VFile&) override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

TEST_F(VFileTest, TheCloseHookIsAskedAfterAWrittenClose)
{
    VFile file(Text(Make("hooked", "h")));
    RefusingHook hook;
    file.SetCloseHook(&hook, false);
    ASSERT_EQ(file.Open(kFilePermissionRead), kFileOK);
    EXPECT_EQ(file.Close(), kFileOK);
    ASSERT_EQ(file.Open(kFilePermissionWrite), kFileOK);
    // Opening with write permission is enough for the hook to be asked; no byte was written. Its
    // refusal changes the returned code, but the file is closed all the same. The count of 1 shows
    // that the read-only close before did not ask.
    EXPECT_EQ(file.Close(), kFileCloseRefused);
    EXPECT_EQ(file.GetState(), kFileStateClosed);
    EXPECT_EQ(hook.asked, 1);
}

TEST_F(VFileTest, TypedFilesKeepTypeAndCreatorBesideThem)
{
    RegisterFileType("TEXT"_os, "txt "_os, "TEXT"_os);
    RegisterFileType("NOAL"_os, "noa "_os);
    VFile typed(Text(dir / "typed.txt"), "TEXT"_os, "7QDB"_os);
    ASSERT_EQ(typed.Create(false), kFileOK);
    typed.Close();
    EXPECT_TRUE(fs::exists(dir / "typed.txt"));
    uint32_t type = 0, creator = 0;
    ASSERT_EQ(HostReadAfpInfo(dir / "typed.txt", type, creator), 0);
    EXPECT_EQ(type, "TEXT"_os);
    EXPECT_EQ(creator, "7QDB"_os);

    // NOAL is registered without the third argument, and then no type and creator record is kept,
    // though a creator is given: reading it back yields ENODATA. The bare name x becomes x.NOA
    // through the type's extension.
    VFile noAlternate(Text(dir / "x"), "NOAL"_os, "7QDB"_os);
    ASSERT_EQ(noAlternate.Create(false), kFileOK);
    noAlternate.Close();
    EXPECT_EQ(HostReadAfpInfo(dir / "x.NOA", type, creator), ENODATA);
}

TEST_F(VFileTest, CreatesAnEmptyResourceFile)
{
    VFile file(Text(dir / "empty.rsr"));
    ASSERT_EQ(file.CreateResourceFile(false, false), kFileOK);
    EXPECT_EQ(file.GetState(), kFileStateClosed);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "empty.rsr");
    // The file is a 256-byte header area followed by the resource map. The map's length is 30,
    // which ends at 286, and two zero bytes bring the file to 288.
    ASSERT_EQ(bytes.size(), 288u);
    // Four big-endian longs: data at 256, map at 256, data length 0, map length 30. With no data
    // the two offsets coincide. The map begins with a copy of these 16 bytes, which the second
    // comparison checks at 256.
    const uint8_t head[16] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 30};
    EXPECT_EQ(testsupport::ByteDiff(head, 16, bytes.data(), 16), "");
    EXPECT_EQ(testsupport::ByteDiff(head, 16, bytes.data() + 256, 16), "");
    // The rest of the map: the type list lies at 28 and the name list at 30, both counted from the
    // map's start. The type count is stored less one, so 0xFFFF stands for no types.
    const uint8_t tail[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0, 30, 0xFF, 0xFF, 0, 0};
    EXPECT_EQ(testsupport::ByteDiff(tail, 16, bytes.data() + 272, 16), "");
    EXPECT_EQ(file.CreateResourceFile(false, false), kFileExists);
}

TEST_F(VFileTest, CopiesAndReplacesContents)
{
    std::string big(100000, 'z');
    // One odd byte far into the uniform data makes a chunk that was dropped, repeated or misplaced
    // visible in the comparison.
    big[77777] = 'q';
    VFile source(Text(Make("source", big)));
    VFile target(Text(dir / "copy"));
    ASSERT_EQ(source.CopyTo(target, false, false), kFileOK);
    EXPECT_EQ(ReadFileBytes(dir / "copy"), Bytes(big));
    EXPECT_EQ(target.GetState(), kFileStateClosed);
    EXPECT_EQ(source.GetState(), kFileStateClosed);
    EXPECT_EQ(source.CopyTo(target, false, false), kFileExists);

    VFile small(Text(Make("small", "abc")));
    // The last argument allows an existing target to be replaced. Three bytes go over 100000, so
    // the comparison also proves that no old tail is left.
    ASSERT_EQ(small.CopyTo(target, false, true), kFileOK);
    EXPECT_EQ(ReadFileBytes(dir / "copy"), Bytes("abc"));
    ASSERT_EQ(small.CopyToName(Text(dir / "named"), false, false), kFileOK);
    EXPECT_EQ(ReadFileBytes(dir / "named"), Bytes("abc"));
    VFile from(Text(dir / "from"));
    ASSERT_EQ(from.CopyFrom(small, false), kFileOK);
    EXPECT_EQ(ReadFileBytes(dir / "from"), Bytes("abc"));

    // Onto itself, by another name too: refused, and nothing is lost.
    fs::create_symlink(dir / "small", dir / "small-link");
    // The link has another path but leads to the same file, so comparing paths would not be
    // enough. Emptying the target first would destroy the source.
    VFile same(Text(dir / "small")), sameByLink(Text(dir / "small-link"));
    EXPECT_EQ(small.CopyTo(same, true, false), kFileBusy);
    EXPECT_EQ(small.CopyTo(sameByLink, false, true), kFileBusy);
    EXPECT_EQ(same.CopyFrom(small, true), kFileBusy);
    EXPECT_EQ(ReadFileBytes(dir / "small"), Bytes("abc"));

    VFile missing(Text(dir / "none"));
    EXPECT_EQ(missing.CopyTo(target, true, false), kFileMissing);
    // Here the source exists and the target does not. With the middle argument true the target
    // must already be there, so the copy is refused instead of creating it.
    EXPECT_EQ(small.CopyTo(missing, true, true), kFileMissing);
}

TEST_F(VFileTest, ShortcutsAreSymbolicLinks)
{
    const std::string target = Make("target.txt", "t");
    VFile link(Text(dir / "link"));
    VFile targetFile(Text(target));
    ASSERT_EQ(link.MakeShortcutTo(targetFile), kFileOK);
    EXPECT_EQ(link.MakeShortcutTo(targetFile), kFileExists);
    EXPECT_TRUE(link.IsShortcut());
    EXPECT_FALSE(targetFile.IsShortcut());
    // The caller owns the returned path, and its class tells file from folder. A null pointer
    // means that nothing could be resolved.
    std::unique_ptr<VPath> resolved(link.ResolveShortcut());
    ASSERT_NE(resolved, nullptr);
    EXPECT_FALSE(resolved->IsFolder());
    EXPECT_EQ(FullPath(*resolved), target);

    fs::create_symlink(dir / "link", dir / "link2");
    fs::create_directory_symlink(dir.path(), dir / "folderlink");
    // link2 leads to link, which leads to the file; resolving follows the chain to its end and
    // does not stop at the first hop.
    VFile chain(Text(dir / "link2"));
    resolved.reset(chain.ResolveShortcut());
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(FullPath(*resolved), target);

    VFile toFolder(Text(dir / "folderlink"));
    EXPECT_TRUE(toFolder.IsShortcut());
    resolved.reset(toFolder.ResolveShortcut());
    ASSERT_NE(resolved, nullptr);
    EXPECT_TRUE(resolved->IsFolder());
    EXPECT_EQ(FullPath(*resolved), dir.path().string());

    // A cycle ends, with nothing.
    fs::create_symlink("cycle-b", dir / "cycle-a");
    fs::create_symlink("cycle-a", dir / "cycle-b");
    VFile cycle(Text(dir / "cycle-a"));
    EXPECT_EQ(cycle.ResolveShortcut(), nullptr);

    // A shortcut copied from elsewhere is known by its extension and never followed.
    VFile lnk(Text(Make("old.lnk", "binary")));
    EXPECT_TRUE(lnk.IsShortcut());
    EXPECT_EQ(lnk.ResolveShortcut(), nullptr);
}

TEST_F(VFileTest, StreamsReadAndWriteThroughTheFile)
{
    VFile file(Text(Make("streamed", "0123456789")));
    {
        VFileStream writer(&file);
        ASSERT_EQ(writer.OpenWriting(), kFileOK);
        ASSERT_EQ(writer.PutData("AB", 2), kFileOK);
        // Two bytes written at the start overwrite "01" and leave the size at 10.
        // CloseWriting(false) then keeps the remaining "23456789" in place.
        EXPECT_EQ(file.GetSize(), 10);
        EXPECT_EQ(writer.CloseWriting(false), kFileOK);
    }
    EXPECT_EQ(ReadFileBytes(dir / "streamed"), Bytes("AB23456789"));
    VFileStream reader(&file);
    ASSERT_EQ(reader.OpenReading(), kFileOK);
    char buffer[4] = {};
    int32_t count = 4;
    EXPECT_EQ(reader.GetData(buffer, &count), kFileOK);
    EXPECT_EQ(std::string(buffer, 4), "AB23");
    EXPECT_EQ(reader.CloseReading(), kFileOK);
}

TEST_F(VFileTest, SpecificationsToolboxFilesAndCopies)
{
    const std::string path = Make("spec.txt", "s");
    VFile file(Text(path), 0, 0, 0);
    TbFileSpec spec {};
    ASSERT_EQ(file.GetFileSpec(spec), noErr);
    VFile back(spec);
    EXPECT_EQ(FullPath(back), path);

    int16_t ref = 0;
    ASSERT_EQ(TbFileOpenByName(path.c_str(), kTbPermRead, &ref), noErr);
    VFile adopted(Text(path));
    // Adopting uses a reference that someone else opened. Closing the adopted file must leave that
    // reference open, which the successful TbFileClose afterwards shows, so whoever opened it
    // still has to close it.
    ASSERT_EQ(adopted.AdoptToolboxFile(ref), kFileOK);
    EXPECT_EQ(adopted.GetState(), kFileStateRead);
    char c = 0;
    int32_t count = 1;
    EXPECT_EQ(adopted.ReadBytes(&c, &count), kFileOK);
    EXPECT_EQ(c, 's');
    EXPECT_EQ(adopted.Close(), kFileOK);
    EXPECT_EQ(TbFileClose(ref), noErr);

    ASSERT_EQ(file.Open(kFilePermissionRead), kFileOK);
    // A copy takes the path but not the open state, so the two objects do not share one open file.
    VFile copy(file);
    EXPECT_EQ(copy.GetState(), kFileStateClosed);
    EXPECT_EQ(FullPath(copy), path);
    file.Close();

    int64_t freeBytes = 0, total = 0;
    EXPECT_EQ(file.GetVolumeSpace(freeBytes, total), kFileOK);
    EXPECT_GT(total, 0);
    EXPECT_LE(freeBytes, total);
    std::unique_ptr<VFolder> parent(file.GetParentFolder());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(FullPath(*parent), dir.path().string());
}

TEST_F(VFileTest, ConstructorsTakeEachCharacterSet)
{
    // A Pascal string: the first byte, 7, is the length of the text after it, and there is no
    // closing zero. The three constructors read different encodings of the same name, and all must
    // arrive at the UTF-8 bytes C3 A9.
    const uint8_t mac[] = {7, '/', 'a', '/', 0x8E, '.', 'd', 'b'}; // é in Mac Roman
    VFile fromMac(mac);
    EXPECT_EQ(FullPath(fromMac), "/a/\xC3\xA9.db");
    VFile fromAnsi("/a/\xE9.db"); // é in Windows-1252
    EXPECT_EQ(FullPath(fromAnsi), "/a/\xC3\xA9.db");
    VFile fromUni(u"/a/\u00E9.db");
    EXPECT_EQ(FullPath(fromUni), "/a/\xC3\xA9.db");
    VText ext;
    fromUni.GetExtension(ext);
    EXPECT_EQ(VPath::Utf8Of(ext), ".db");
}

TEST_F(VFileTest, DatesOfAFileAreLocal)
{
    const std::string path = Make("dated", "d");
    // The first entry is the access time and the second the modification time. They differ by 3723
    // seconds, so reading the wrong one would show.
    const timespec when[2] = {{951782400, 0}, {951782400 + 3723, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
    VFile file(Text(path));
    DateRecord date;
    int32_t time = -1;
    const int64_t fileTime = file.GetModificationDate(date, time);
    // File times count 100-nanosecond steps from 1601. 11644473600 is the number of seconds from
    // there to 1970, and a second holds 10000000 steps.
    EXPECT_EQ(fileTime, (11644473600LL + 951782400 + 3723) * 10000000LL);
    const time_t t = 951782400 + 3723;
    struct tm local {};
    localtime_r(&t, &local);
    EXPECT_EQ(date, (DateRecord {int16_t(local.tm_mday), int16_t(local.tm_mon + 1), int16_t(local.tm_year + 1900)}));
    // The time of day is in milliseconds and local. The expectation goes through localtime_r, so
    // it holds in any time zone; in UTC, 01:02:03 gives 3723000.
    EXPECT_EQ(time, ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000);
    EXPECT_GT(file.GetCreationDate(date, time), 0);
    VFile missing(Text(dir / "none"));
    // A file that is not there gives 0 and also clears the date, so values from the earlier calls
    // cannot be taken for its own.
    EXPECT_EQ(missing.GetCreationDate(date, time), 0);
    EXPECT_EQ(date, DateRecord {});
}

// A FIFO without a writer would block an ordinary open for ever.
TEST_F(VFileTest, OnlyFilesOpenNeverAFifoOrAFolder)
{
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const std::string& path : { fifo, (dir / "folder").string() }) {
        for (int16_t permission : { kFilePermissionAuto, kFilePermissionRead, kFilePermissionReadWrite }) {
            // A fresh object for each attempt keeps the state of one refusal out of the next.
            // Automatic permission is included because its fallback must not end in a plain open
            // of the FIFO.
            VFile item(Text(path));
            EXPECT_EQ(item.Open(permission), kFileMissing) << path << " permission " << permission;
            EXPECT_FALSE(item.IsOpen());
        }
    }
}

} // namespace
