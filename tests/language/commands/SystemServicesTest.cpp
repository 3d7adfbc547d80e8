// The system services on real files in a temporary folder: sizes past 4 GB, the
// locked and hidden flags (with the change calls they make), times, copying and
// moving that never lose a target, listings by kind, volume codes, and the type a
// document's extension gives.
#include "language/commands/FileCommands.h"
#include "language/commands/SystemServices.h"

#include "framework/files/FileTypeTable.h"
#include "host/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opening the stream truncates, so an existing file's content is replaced. The stream closes when
// the function returns, so the bytes are in the file before a caller asks about it.
void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that is missing reads as an empty string, so a comparison with non-empty text also proves
// that the file exists.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Probes the file system by clearing the hidden flag on a file that is not hidden, which leaves it
// visible. Only ENOTSUP counts as "not kept"; any other result lets the caller go on with the flag
// checks.
bool AttributesKept(const fs::path& file)
{
    return HostWriteHidden(file.string(), false) != ENOTSUP;
}

TEST(SystemServicesTest, ASparseFilePast4GBReportsItsExactSize)
{
    testsupport::TempDir dir;
    const fs::path big = dir / "big.bin";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extending with ftruncate writes no data, so the file takes almost no disk space. The size
    // lies above 2^32 = 4294967296; cut to 32 bits it would read 705032704.
    ASSERT_EQ(::ftruncate(fd, 5000000000LL), 0);
    ::close(fd);
    double size = 0;
    EXPECT_EQ(GetDocumentSize(big.string(), size), kServiceOK);
    // A double holds whole numbers exactly up to 2^53, so an exact comparison is valid here.
    EXPECT_EQ(size, 5000000000.0);
    EXPECT_EQ(GetDocumentSize((dir / "none").string(), size), kServiceFileNotFound);
    // The failed call must overwrite the 5000000000 left by the successful one, so a caller never
    // sees a stale size.
    EXPECT_EQ(size, 0);
}

TEST(SystemServicesTest, FlagsChangeOnlyWhenTheyDiffer)
{
    testsupport::TempDir dir;
    const fs::path file = dir / "doc.txt";
    Write(file, "x");
    // Both start as true so that the false results below can only come from the call.
    bool locked = true, hidden = true;
    ASSERT_EQ(GetDocumentFlags(file.string(), locked, hidden), kServiceOK);
    EXPECT_FALSE(locked);
    EXPECT_FALSE(hidden);

    // Locked: no write bit; unlocked again: the owner may write.
    int32_t calls = DocumentFlagChangeCount();
    EXPECT_EQ(SetDocumentLocked(file.string(), true), kServiceOK);
    // The counter is compared with a reading taken just before the step, because its absolute
    // value depends on whatever ran earlier in the process.
    EXPECT_EQ(DocumentFlagChangeCount(), calls + 1);
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    calls = DocumentFlagChangeCount();
    EXPECT_EQ(SetDocumentLocked(file.string(), true), kServiceOK);
    EXPECT_EQ(DocumentFlagChangeCount(), calls) << "already locked: no change call";
    EXPECT_EQ(SetDocumentLocked(file.string(), false), kServiceOK);
    // Only the owner's write bit is required back; the group's and others' bits are left open.
    EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);

    // A leading "." is hidden already: setting it makes no change and keeps the name.
    const fs::path dotted = dir / ".quiet";
    Write(dotted, "y");
    calls = DocumentFlagChangeCount();
    EXPECT_EQ(SetDocumentHidden(dotted.string(), true), kServiceOK);
    EXPECT_EQ(DocumentFlagChangeCount(), calls);
    ASSERT_EQ(GetDocumentFlags(dotted.string(), locked, hidden), kServiceOK);
    EXPECT_TRUE(hidden);

    // A name without a leading "." can be hidden only through a stored attribute, so this part is
    // skipped where the file system does not support one.
    if (AttributesKept(file)) {
        EXPECT_EQ(SetDocumentHidden(file.string(), true), kServiceOK);
        EXPECT_TRUE(fs::exists(file)) << "hiding never renames";
        ASSERT_EQ(GetDocumentFlags(file.string(), locked, hidden), kServiceOK);
        EXPECT_TRUE(hidden);
        calls = DocumentFlagChangeCount();
        EXPECT_EQ(SetDocumentHidden(file.string(), true), kServiceOK);
        EXPECT_EQ(DocumentFlagChangeCount(), calls) << "already hidden: no change call";
        EXPECT_EQ(SetDocumentHidden(file.string(), false), kServiceOK);
        ASSERT_EQ(GetDocumentFlags(file.string(), locked, hidden), kServiceOK);
        EXPECT_FALSE(hidden);
    }
    EXPECT_EQ(SetDocumentHidden((dir / "none").string(), true), kServiceFileNotFound);
    EXPECT_EQ(GetDocumentFlags((dir / "none").string(), locked, hidden), kServiceFileNotFound);
}

TEST(SystemServicesTest, TheModificationTimeIsWrittenAndReadBackInLocalTime)
{
    testsupport::TempDir dir;
    const fs::path file = dir / "t.txt";
    Write(file, "x");
    DateTimeParts when;
    when.year = 2019;
    when.month = 7;
    when.day = 14;
    when.hour = 9;
    when.minute = 30;
    when.second = 5;
    // The null pointer stands for the creation time, so this call asks for the modification time
    // alone. The parts are written and read back through the same conversion, so the expected
    // values do not depend on the machine's offset from UTC.
    ASSERT_EQ(SetDocumentTimes(file.string(), nullptr, &when), kServiceOK);
    DateTimeParts created, modified;
    ASSERT_EQ(GetDocumentTimes(file.string(), created, modified), kServiceOK);
    EXPECT_EQ(modified.year, 2019);
    EXPECT_EQ(modified.month, 7);
    EXPECT_EQ(modified.day, 14);
    EXPECT_EQ(modified.hour, 9);
    EXPECT_EQ(modified.minute, 30);
    EXPECT_EQ(modified.second, 5);
    EXPECT_EQ(SetDocumentTimes((dir / "none").string(), nullptr, &when), kServiceFileNotFound);
}

TEST(SystemServicesTest, CopyAndMoveNeverLoseATarget)
{
    testsupport::TempDir dir;
    const fs::path source = dir / "a.txt", target = dir / "b.txt";
    std::string bytes(50000, 'q');  // several blocks
    // The differing last byte makes a copy that loses or repeats its tail compare unequal.
    bytes[49999] = 'z';
    Write(source, bytes);
    Write(target, "old");

    // An existing target without permission to replace gives the same code as a missing source.
    // The code alone cannot tell the two apart, so the target's content is checked as well.
    EXPECT_EQ(CopyDocument(source.string(), target.string(), false), kServiceFileNotFound);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(CopyDocument(source.string(), target.string(), true), kServiceOK);
    EXPECT_EQ(Read(target), bytes);
    EXPECT_EQ(CopyDocument(source.string(), (dir / "c.txt").string(), false), kServiceOK);
    EXPECT_EQ(Read(dir / "c.txt"), bytes);
    // Permission to replace must not create or empty a target when there is no source to read.
    EXPECT_EQ(CopyDocument((dir / "none").string(), (dir / "d.txt").string(), true), kServiceFileNotFound);
    EXPECT_FALSE(fs::exists(dir / "d.txt"));
    // Into a folder that is not there: nothing is left behind.
    EXPECT_EQ(CopyDocument(source.string(), (dir / "no" / "e.txt").string(), true), kServiceFileNotFound);

    // A move takes no replace argument: an existing target refuses it, and the source has to stay
    // where it was.
    EXPECT_EQ(MoveDocument((dir / "c.txt").string(), target.string()), kServiceFileNotFound);
    EXPECT_TRUE(fs::exists(dir / "c.txt"));
    EXPECT_EQ(MoveDocument((dir / "c.txt").string(), (dir / "m.txt").string()), kServiceOK);
    EXPECT_FALSE(fs::exists(dir / "c.txt"));
    EXPECT_EQ(Read(dir / "m.txt"), bytes);
    // The whole folder is compared, so a leftover from any of the copies and moves above, failed
    // ones included, would show up. Directory order is unspecified, hence the sort.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> {"a.txt", "b.txt", "m.txt"})) << "no temporary file is left";
}

TEST(SystemServicesTest, ListingsGiveOneKindOfEntry)
{
    testsupport::TempDir dir;
    Write(dir / "one.txt", "1");
    Write(dir / "two.txt", "2");
    EntrySearchHandle search;
    std::string name;
    // Starts as true so that the false below proves the search wrote it. Finding nothing in an
    // existing folder is still kServiceOK; only a folder that is missing gives an error code.
    bool found = true;
    // Only files: the folder search answers 0, none found, the search closed.
    EXPECT_EQ(FindFirstEntry(dir.path().string(), true, name, search, found), kServiceOK);
    EXPECT_FALSE(found);
    EXPECT_FALSE(search);

    fs::create_directory(dir / "sub");
    std::vector<std::string> files;
    ASSERT_EQ(FindFirstEntry(dir.path().string(), false, name, search, found), kServiceOK);
    // The first search already delivers a name, so each name is stored before the next one is
    // fetched. The folder "sub" must not appear among the files.
    while (found) {
        files.push_back(name);
        found = FindNextEntry(search, name);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> {"one.txt", "two.txt"}));
    ASSERT_EQ(FindFirstEntry(dir.path().string(), true, name, search, found), kServiceOK);
    EXPECT_TRUE(found);
    EXPECT_EQ(name, "sub");
    // With "sub" as the sole answer, the entries "." and ".." are shown to be left out of folder
    // listings.
    EXPECT_FALSE(FindNextEntry(search, name));

    EXPECT_EQ(FindFirstEntry((dir / "none").string(), false, name, search, found), kServiceFileNotFound);
}

TEST(SystemServicesTest, VolumesAnswerTheirCodes)
{
    // The total starts at -1, so the check for more than 0 needs a value written by the call. The
    // later failure must then reset both numbers to 0 instead of leaving those of "/".
    double total = -1, free = -1;
    EXPECT_EQ(GetVolumeSpace("/", total, free), kServiceOK);
    EXPECT_GT(total, 0);
    EXPECT_GE(total, free);
    EXPECT_EQ(GetVolumeSpace("/no/such/volume", total, free), kServiceNoVolume);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(free, 0);
    const std::vector<std::string> volumes = MountedVolumes();
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), "/"), volumes.end());
    EXPECT_EQ(std::find(volumes.begin(), volumes.end(), "/proc"), volumes.end()) << "no storage there";
}

TEST(SystemServicesTest, FoldersEndWithTheSeparatorAndUnknownKindsAreEmpty)
{
    const std::string temporary = GetTemporaryFolderPath();
    ASSERT_FALSE(temporary.empty());
    // The closing separator lets a caller append a file name directly.
    EXPECT_EQ(temporary.back(), '/');
    for (int32_t kind : {6, 7, 10, 11, 17, 40})
        EXPECT_EQ(SystemFolderOfKind(kind), "") << kind;
    const std::string home = SystemFolderOfKind(3);
    // This kind may have no folder in the environment the test runs in, so the separator is
    // checked only when a path came back.
    if (!home.empty()) {
        EXPECT_EQ(home.back(), '/');
    }
    EXPECT_FALSE(GetMachineName().empty());
    EXPECT_FALSE(IsWindows9x());
    EXPECT_FALSE(IsOldWindows());
}

TEST(SystemServicesTest, TheTypeOfAnExtensionAndTheNameOfAType)
{
    // The type table is shared by the whole process. It is emptied here and again at the end, so
    // rows from other tests cannot affect the results and these rows do not leak out.
    ResetFileTypes();
    RegisterFileType("TEXT"_os, ExtensionCodeOfText("TXT"));
    RegisterFileType("JPEG"_os, ExtensionCodeOfText("JPG"));
    // The extension given with the description keeps its letter case when a name is built, so TEXT
    // yields ".txt"; JPEG has no such entry and yields ".JPG" from its registered code.
    SetFileTypeDescription("TEXT"_os, "txt", "Text");
    struct Row {
        const char* path;
        const char* type;
    };
    // Registered extensions match in either letter case. Others become the type themselves in
    // capitals, cut to their last four characters: "abcdef" gives "CDEF". Only the last "." of the
    // final path part counts, and a path ending in "/" has no type.
    const Row types[] = {
        {"/d/notes.txt", "TEXT"},   {"/d/Photo.jpg", "JPEG"},  {"/d/a.b.jpg", "JPEG"},
        {"/d/data.xyz", "XYZ"},     {"/d/long.abcdef", "CDEF"}, {"/d/noext", ""},
        {"/d/folder.ext/", ""},     {"/d.x/plain", ""},        {"/d/trailing.", ""},
    };
    for (const Row& r : types)
        EXPECT_EQ(DocumentTypeOfPath(r.path), r.type) << r.path;

    struct NameRow {
        const char* path;
        const char* type;
        const char* renamed;
    };
    // An old extension is dropped only if its "." is among the last four characters: ".doc" is
    // four long and goes, ".jpeg" is five long and stays, with the new extension added after it.
    const NameRow names[] = {
        {"/d/notes.doc", "TEXT", "/d/notes.txt"},     // the table's extension replaces
        {"/d/report", "TEXT", "/d/report.txt"},       // added when there is none
        {"/d/pic.jpeg", "JPEG", "/d/pic.jpeg.JPG"},   // a "." before the last four stays
        {"/d/archive.tar.gz", "ZIPP", "/d/archive.tar.ZIP"},  // no row: the type's own three
        {"/d/v1.2/notes", "TEXT", "/d/v1.2/notes.txt"},  // a "." of the folder is not the name's
        {"/d/blank.old", "   ", "/d/blank"},          // three blanks: no extension
    };
    for (const NameRow& r : names) {
        const char* t = r.type;
        // A row's type needs at least three characters. For exactly three, t[3] is the terminating
        // zero and is replaced by a blank, so "   " becomes four blanks.
        const OSType type = MakeOSType(t[0], t[1], t[2], t[3] ? t[3] : ' ');
        EXPECT_EQ(NameWithTypeExtension(r.path, type), r.renamed) << r.path;
    }
    ResetFileTypes();
}

TEST(SystemServicesTest, DesktopNamesBecomePaths)
{
    testsupport::TempDir dir;
    fs::create_directory(dir / "my folder");
    Write(dir / "my folder" / "a b.txt", "x");
    const std::string folder = (dir / "my folder").string();
    struct Row {
        std::string display, path;
    };
    // The path must exist to be accepted, whether plain or a file URL with an empty or "localhost"
    // host. "%20" is decoded to a blank, and a folder gains a closing "/". A missing file, a
    // relative name or a URL without a path gives an empty string.
    const Row rows[] = {
        {folder + "/a b.txt", folder + "/a b.txt"},
        {"file://" + dir.path().string() + "/my%20folder/a%20b.txt", folder + "/a b.txt"},
        {"file://localhost" + dir.path().string() + "/my%20folder", folder + "/"},
        {folder, folder + "/"},
        {folder + "/none.txt", ""},
        {"relative/name", ""},
        {"file://", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PathFromDisplayName(r.display), r.path) << r.display;
}

TEST(SystemServicesTest, CommittedMemoryIsWritableUntilReleased)
{
    const size_t size = size_t(GetPageSize()) * 3;
    auto* bytes = static_cast<uint8_t*>(CommitMemory(size));
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 1;
    // Touching the first and the last byte of three pages shows that the whole range is writable,
    // not just its first page.
    bytes[size - 1] = 2;
    EXPECT_EQ(bytes[0] + bytes[size - 1], 3);
    // The release takes the same size as the commit, and the bytes must not be touched afterwards.
    ReleaseMemory(bytes, size);
    // A request for zero bytes gives a null pointer, not an empty block that would need releasing;
    // NewBlock keeps the same rule below.
    EXPECT_EQ(CommitMemory(0), nullptr);
    void* block = NewBlock(64);
    EXPECT_NE(block, nullptr);
    FreeBlock(block);
    EXPECT_EQ(NewBlock(0), nullptr);
}

}  // namespace
