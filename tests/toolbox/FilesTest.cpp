/*
 * Exercises the file calls against real files in a temporary directory: paths become a volume, a
 * folder id and a name, and go back to paths, and files are opened, read, moved through and closed
 * by reference number. The specification tests call the conversions directly. The TbFileTest
 * fixture gives each of its tests a fresh ten-byte file and closes the references still listed in
 * refs, even when a test stops early. The name converter is state shared by the whole program, so
 * the test that installs one must put the default back.
 */
#include "toolbox/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(TbFileSpec, KeepsItsStoredLayout)
{
    // The 262 bytes are 2 for volume, 4 for parentId and 256 for name, a length byte and up to 255
    // characters. Natural alignment would move a four-byte parentId to offset 4, so the offsets
    // also prove that there is no padding.
    EXPECT_EQ(sizeof(TbFileSpec), 262u);
    EXPECT_EQ(offsetof(TbFileSpec, volume), 0u);
    EXPECT_EQ(offsetof(TbFileSpec, parentId), 2u);
    EXPECT_EQ(offsetof(TbFileSpec, name), 6u);
}

TEST(TbFileSpec, PathsAndSpecificationsRoundTrip)
{
    TempDir dir;
    WriteFileBytes(dir / "Caf\xC3\xA9.txt", Bytes("x")); // "Café.txt"
    TbFileSpec spec {};
    ASSERT_EQ(TbFileSpecFromPath((dir / "Caf\xC3\xA9.txt").c_str(), &spec), noErr);
    // The casts hand EXPECT_EQ a plain value; the macro takes its arguments by reference, and
    // parentId lies at an offset that is no multiple of four.
    EXPECT_EQ(int32_t(spec.volume), kTbVolumeRoot);
    EXPECT_GT(int32_t(spec.parentId), kTbRootFolderId);
    const unsigned char macName[] = {8, 'C', 'a', 'f', 0x8E, '.', 't', 'x', 't'}; // é is 0x8E in Mac Roman
    // Compares the length byte and the characters together. The name has 8 characters in Mac Roman
    // but 9 bytes in UTF-8, so a length copied from the UTF-8 form would fail here.
    EXPECT_EQ(std::memcmp(spec.name, macName, sizeof macName), 0);

    std::string name, path;
    TbFileSpecNameToUtf8(spec, name);
    EXPECT_EQ(name, "Caf\xC3\xA9.txt");
    ASSERT_EQ(TbFileFullPath(spec.volume, spec.parentId, name.c_str(), path), noErr);
    EXPECT_EQ(path, (dir / "Caf\xC3\xA9.txt").string());
    // The folder keeps its id; an empty name is the folder itself.
    TbFileSpec again {};
    // The file is missing but its folder exists, so the specification is filled in although the
    // answer is fnfErr. A missing folder, tested further down, leaves the specification alone.
    ASSERT_EQ(TbFileSpecFromPath((dir / "other").c_str(), &again), fnfErr);
    EXPECT_EQ(int32_t(again.parentId), int32_t(spec.parentId));
    ASSERT_EQ(TbFileFullPath(spec.volume, spec.parentId, "", path), noErr);
    EXPECT_EQ(path, dir.path().string());

    ASSERT_EQ(TbFileSpecFromPath("/tmp", &spec), noErr);
    EXPECT_EQ(int32_t(spec.parentId), kTbRootFolderId);
    ASSERT_EQ(TbFileFullPath(kTbVolumeRoot, kTbRootFolderId, "tmp", path), noErr);
    EXPECT_EQ(path, "/tmp");
}

TEST(TbFileSpec, RefusesWhatItCannotHold)
{
    TempDir dir;
    TbFileSpec spec {};
    // A marker value: it survives the three refusals below only if a failed conversion writes
    // nothing to the specification.
    spec.parentId = 77;
    EXPECT_EQ(TbFileSpecFromPath((dir / "no" / "such").c_str(), &spec), kTbFolderNotFoundErr);
    // 256 characters are one more than the name's length byte can count.
    EXPECT_EQ(TbFileSpecFromPath((dir / std::string(256, 'n')).c_str(), &spec), kTbBadNameErr);
    EXPECT_EQ(TbFileSpecFromPath((dir / "\xE4\xB8\xAD").c_str(), &spec), kTbBadNameErr); // no Mac Roman form
    EXPECT_EQ(int32_t(spec.parentId), 77);

    // The three failures are an unknown folder id, a name containing a slash and an unknown
    // volume; none of them may touch the output string.
    std::string path = "unchanged";
    EXPECT_EQ(TbFileFullPath(kTbVolumeRoot, 999999, "x", path), fnfErr);
    EXPECT_EQ(TbFileFullPath(kTbVolumeRoot, kTbRootFolderId, "a/b", path), kTbBadNameErr);
    EXPECT_EQ(TbFileFullPath(7, kTbRootFolderId, "x", path), fnfErr);
    EXPECT_EQ(path, "unchanged");
}

// Stores the name in upper case, and LowerFromMac reads it in lower case, so each direction leaves
// its own trace. It maps byte to byte and keeps the length in one byte, so it suits only ASCII
// names of at most 255 bytes.
bool UpperToMac(const char* utf8, unsigned char* pascal)
{
    const size_t n = std::strlen(utf8);
    pascal[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i)
        pascal[i + 1] = uint8_t(std::toupper(uint8_t(utf8[i])));
    return true;
}

void LowerFromMac(const unsigned char* pascal, std::string& utf8)
{
    utf8.clear();
    for (int i = 1; i <= pascal[0]; ++i)
        utf8 += char(std::tolower(pascal[i]));
}

TEST(TbFileSpec, AnInstalledConverterServesBothDirections)
{
    TbFileSetNameConverter(UpperToMac, LowerFromMac);
    TbFileSpec spec {};
    // The result is kept and checked later, since /tmp/name may or may not exist; both answers
    // fill in the specification.
    const OSErr err = TbFileSpecFromPath("/tmp/name", &spec);
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    // Null brings back the built-in conversion. Without this call, later tests would get their
    // names in upper case.
    TbFileSetNameConverter(nullptr);
    EXPECT_TRUE(err == noErr || err == fnfErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), "NAME");
    EXPECT_EQ(name, "name");
    // The same stored bytes, read without the converter, now come out as they are: "NAME", no
    // longer "name".
    TbFileSpecNameToUtf8(spec, name);
    EXPECT_EQ(name, "NAME");
}

class TbFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        path = dir / "data";
        WriteFileBytes(path, Bytes("0123456789"));
    }
    void TearDown() override
    {
        // Results are ignored here; this only releases what a test left open.
        for (int16_t r : refs)
            TbFileClose(r);
    }
    // Opens the test file and lists the reference for TearDown when success is expected; an
    // expected refusal lists nothing. It uses EXPECT because ASSERT macros return without a value
    // and so cannot stand in a function that returns one.
    int16_t Open(int8_t permission, OSErr expected = noErr)
    {
        int16_t ref = 0;
        EXPECT_EQ(TbFileOpenByName(path.c_str(), permission, &ref), expected);
        if (expected == noErr)
            refs.push_back(ref);
        return ref;
    }
    void Close(int16_t ref)
    {
        EXPECT_EQ(TbFileClose(ref), noErr);
        // Takes the reference off the list so that TearDown does not close it again. The reference
        // must be in refs, since erasing the end iterator is undefined.
        refs.erase(std::find(refs.begin(), refs.end(), ref));
    }

    TempDir dir;
    std::string path;
    std::vector<int16_t> refs;
};

TEST_F(TbFileTest, ReadsAndWritesAtThePosition)
{
    const int16_t ref = Open(kTbPermReadWrite);
    char buffer[16] = {};
    // The count goes in as the bytes wanted and comes back as the bytes moved, so it is set anew
    // before each call.
    int32_t count = 4;
    ASSERT_EQ(TbFileRead(ref, &count, buffer), noErr);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    int32_t position = -1;
    ASSERT_EQ(TbFileGetPosition(ref, &position), noErr);
    EXPECT_EQ(position, 4);

    // The write replaces "45" and leaves the position at 6. Of the 10 bytes then asked for only 4
    // remain, so the read delivers "6789" together with eofErr.
    count = 2;
    ASSERT_EQ(TbFileWrite(ref, &count, "ab"), noErr);
    count = 10;
    EXPECT_EQ(TbFileRead(ref, &count, buffer), eofErr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");

    int32_t size = 0;
    ASSERT_EQ(TbFileGetSize(ref, &size), noErr);
    EXPECT_EQ(size, 10);
    // The position stood at 10, past the new end, and is pulled back to 3. The cut also drops the
    // "ab" written at offset 4, so the file ends up as "012".
    ASSERT_EQ(TbFileSetSize(ref, 3), noErr);
    ASSERT_EQ(TbFileGetPosition(ref, &position), noErr);
    EXPECT_EQ(position, 3);
    Close(ref);
    EXPECT_EQ(ReadFileBytes(path), Bytes("012"));
}

TEST_F(TbFileTest, PositionModesAndLimits)
{
    const int16_t ref = Open(kTbPermRead);
    // The rows run in order on one reference, each starting from the position the row before left.
    // Going past the end gives eofErr and stops at the end, 10; going before the start gives
    // posErr and moves nothing, as does the unknown mode 9.
    struct Case {
        int16_t mode;
        int32_t offset;
        OSErr result;
        int32_t position;
    } cases[] = {
        {kTbFromStart, 3, noErr, 3},
        {kTbFromMark, 2, noErr, 5},
        {kTbFromMark, -1, noErr, 4},
        {kTbFromEnd, -2, noErr, 8},
        {kTbFromEnd, 0, noErr, 10},
        {kTbFromStart, 11, eofErr, 10},
        {kTbFromStart, 4, noErr, 4},
        {kTbFromMark, -5, posErr, 4},
        {kTbFromEnd, -11, posErr, 4},
        {9, 0, paramErr, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TbFileSetPosition(ref, c.mode, c.offset), c.result) << c.mode << " " << c.offset;
        int32_t position = -1;
        ASSERT_EQ(TbFileGetPosition(ref, &position), noErr);
        EXPECT_EQ(position, c.position) << c.mode << " " << c.offset;
    }
    int32_t count = 1;
    EXPECT_EQ(TbFileWrite(ref, &count, "x"), kTbWritePermissionErr);
    // A refused write reports that no bytes were moved.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(TbFileSetSize(ref, 0), kTbWritePermissionErr);
}

TEST_F(TbFileTest, ReferenceNumbersAndDescriptors)
{
    const int16_t ref = Open(kTbPermRead);
    const int fd = TbFileNativeHandle(ref);
    ASSERT_GE(fd, 0);
    char c = 0;
    // pread takes its own offset and leaves the descriptor's file position alone; offset 5 holds
    // the character '5'.
    EXPECT_EQ(pread(fd, &c, 1, 5), 1);
    EXPECT_EQ(c, '5');
    Close(ref);
    // Once closed, the number is dead for each call: no descriptor, no read and no second close.
    EXPECT_EQ(TbFileNativeHandle(ref), -1);
    int32_t count = 1;
    EXPECT_EQ(TbFileRead(ref, &count, &c), kTbRefNumErr);
    EXPECT_EQ(TbFileClose(ref), kTbRefNumErr);
    EXPECT_EQ(TbFileClose(0), kTbRefNumErr);
    EXPECT_EQ(TbFileNativeHandle(-4), -1);

    int16_t other = 0;
    EXPECT_EQ(TbFileOpenByName((dir / "missing").c_str(), kTbPermRead, &other), fnfErr);
    EXPECT_EQ(TbFileOpenByName(dir.path().c_str(), kTbPermRead, &other), fnfErr);
    // Neither the missing file nor the folder wrote a reference number.
    EXPECT_EQ(other, 0);
}

// Several readers may hold the file together, but while one does, opening for read-write or shared
// use is busy. Shared openers accept each other and keep a plain reader out.
TEST_F(TbFileTest, OpenersShareAsTheirPermissionsSay)
{
    const int16_t reader = Open(kTbPermRead);
    Open(kTbPermRead);
    Open(kTbPermReadWrite, kTbFileBusyErr);
    Open(kTbPermShared, kTbFileBusyErr);
    Close(reader);
    // Close would erase from refs while this loop walks it, so the remaining reader is closed
    // directly and the list cleared afterwards.
    for (int16_t r : refs)
        TbFileClose(r);
    refs.clear();
    Open(kTbPermShared);
    Open(kTbPermShared);
    Open(kTbPermRead, kTbFileBusyErr);
}

TEST_F(TbFileTest, OpensByFoldedNameAndBySpecification)
{
    WriteFileBytes(dir / "Notes.TXT", Bytes("n"));
    int16_t ref = 0;
    // The file on disk is "Notes.TXT"; the open finds it although the case differs.
    ASSERT_EQ(TbFileOpenByName((dir / "notes.txt").c_str(), kTbPermRead, &ref), noErr);
    refs.push_back(ref);
    char c = 0;
    int32_t count = 1;
    EXPECT_EQ(TbFileRead(ref, &count, &c), noErr);
    EXPECT_EQ(c, 'n');

    TbFileSpec spec {};
    ASSERT_EQ(TbFileSpecFromPath(path.c_str(), &spec), noErr);
    ASSERT_EQ(TbFileOpenData(&spec, kTbPermRead, &ref), noErr);
    refs.push_back(ref);
    count = 1;
    EXPECT_EQ(TbFileRead(ref, &count, &c), noErr);
    EXPECT_EQ(c, '0');
}

} // namespace

namespace {

// The open never waits for a FIFO's writer; only files open.
TEST(TbFileOpen, RefusesFifosAndFolders)
{
    TempDir dir;
    // Mode 0600 lets the owner read and write, so the refusal comes from the kind of file, not
    // from its access rights.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const char* name : { "pipe", "folder" }) {
        for (int8_t permission : { int8_t(0), kTbPermRead, kTbPermReadWrite }) {
            int16_t ref = -7;
            EXPECT_EQ(TbFileOpenByName((dir / name).c_str(), permission, &ref), fnfErr) << name;
            EXPECT_EQ(ref, -7);
        }
    }
}

} // namespace
