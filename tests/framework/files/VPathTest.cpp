/*
 * Checks how path objects split a name into text and extension, put it back together, resolve it
 * on disk and export it as C strings and handles. Names go in through Text and come back through
 * Utf8 or FullPath, so expectations can be plain UTF-8 literals. Tests on the VPathTest fixture
 * start from a type table with a single registration and get a temporary folder for work on disk;
 * the pure text functions run without the fixture. Tests that change the process's current folder
 * restore it before their expectations run.
 */
#include "framework/files/VPath.h"

#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string Utf8(const VString& s) { return VPath::Utf8Of(s); }

VText Text(const std::string& utf8)
{
    VText t;
    VPath::SetUtf8(t, utf8);
    return t;
}

// Gives the path with its extension put back, where GetPathString leaves it off:
// "/data/report.txt" against "/data/report".
std::string FullPath(VPath& p)
{
    VText out;
    p.GetFullPath(out);
    return Utf8(out);
}

class VPathTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The type table outlives a fixture object, so it is cleared here and again in TearDown;
        // entries left by another test would change which extensions are recognised.
        ResetFileTypes();
        RegisterFileType("WDBN"_os, "DOC "_os, "WDBN"_os);
    }
    void TearDown() override { ResetFileTypes(); }
    TempDir dir;
};

TEST_F(VPathTest, AnUnspecifiedTypeKeepsItsExtensionAsText)
{
    // No type is passed and ".txt" is not in the table, so the lookup finds nothing and the
    // extension has to be kept as text.
    VFile file(Text("/data/report.txt"));
    EXPECT_TRUE(file.HasUnspecifiedType());
    EXPECT_EQ(Utf8(file.GetPathString()), "/data/report");
    VText ext, name, fileName;
    file.GetExtension(ext);
    EXPECT_EQ(Utf8(ext), ".txt");
    EXPECT_EQ(FullPath(file), "/data/report.txt");
    file.GetName(name);
    EXPECT_EQ(Utf8(name), "report");
    file.GetFileName(fileName);
    EXPECT_EQ(Utf8(fileName), "report.txt");
}

TEST_F(VPathTest, ARegisteredTypeTakesItsExtensionFromTheTable)
{
    VFile file(Text("/data/report.txt"), "WDBN"_os);
    EXPECT_FALSE(file.HasUnspecifiedType());
    EXPECT_EQ(Utf8(file.GetPathString()), "/data/report");
    // The given ".txt" is dropped and the table's "DOC " is appended without its padding space.
    // GetFileName then leaves the extension off, unlike for an unspecified type.
    EXPECT_EQ(FullPath(file), "/data/report.DOC");
    VText fileName;
    file.GetFileName(fileName);
    EXPECT_EQ(Utf8(fileName), "report");

    // The kind flag keeps the extension as given even for a known type.
    VFile kept(Text("/data/report.txt"), "WDBN"_os, 0, 1);
    EXPECT_EQ(FullPath(kept), "/data/report.txt");
    // A type of 0 is looked up from the extension.
    VFile looked(Text("/data/memo.doc"));
    // The lookup ignores case, since ".doc" matches "DOC ", yet the full path keeps the lower-case
    // spelling it was given.
    EXPECT_EQ(looked.GetType(), "WDBN"_os);
    EXPECT_EQ(FullPath(looked), "/data/memo.doc");
}

TEST_F(VPathTest, OnlyADotInTheLastComponentSplits)
{
    // A dot in a folder name or at the start of the last component does not split. With several
    // dots the last one counts, and a trailing dot ends up in neither the text nor the extension.
    struct Case {
        const char* path;
        const char* text;
        const char* extension;
    } cases[] = {
        {"/my.dir/file", "/my.dir/file", ""},
        {"/a/b.c.d", "/a/b.c", ".d"},
        {"plain", "plain", ""},
        {"/a/trailing.", "/a/trailing", ""},
        {"/home/.profile", "/home/.profile", ""},
        {".hidden", ".hidden", ""},
        {"/home/.old.txt", "/home/.old", ".txt"},
    };
    for (const Case& c : cases) {
        VFile file(Text(c.path));
        VText ext;
        file.GetExtension(ext);
        EXPECT_EQ(Utf8(file.GetPathString()), c.text) << c.path;
        EXPECT_EQ(Utf8(ext), c.extension) << c.path;
    }
}

TEST_F(VPathTest, CStringsLeaveOutAnExtensionThatDoesNotFit)
{
    VFile typed(Text("/abcdefghijklmno"), "WDBN"_os); // 16 characters
    char buffer[32];
    // The path takes 16 bytes, ".DOC" 4 and the terminating zero 1, so 21 is the smallest size
    // that holds it all. At 20 the extension is left out whole rather than cut to ".DO".
    typed.GetPathCString(buffer, 20, kCharSetAnsi);
    EXPECT_STREQ(buffer, "/abcdefghijklmno");
    typed.GetPathCString(buffer, 21, kCharSetAnsi);
    EXPECT_STREQ(buffer, "/abcdefghijklmno.DOC");
    char16_t units[32];
    typed.GetPathUniChars(units, 32);
    EXPECT_EQ(std::u16string(units), u"/abcdefghijklmno.DOC");
}

TEST(VPathText, NamesAndParents)
{
    // A trailing slash yields an empty name unless ignoreTrailing is set. A text without any
    // separator comes back whole, extension included, even with strip set.
    struct NameCase {
        const char* text;
        bool strip, ignoreTrailing;
        const char* name;
    } names[] = {
        {"/a/b.txt", true, false, "b"},
        {"/a/b.txt", false, false, "b.txt"},
        {"/a/b/", false, true, "b"},
        {"/a/b/", false, false, ""},
        {"b.txt", true, false, "b.txt"},
        {"", true, true, ""},
    };
    for (const NameCase& c : names) {
        VText out;
        VPath::NameOfPath(Text(c.text), out, c.strip, c.ignoreTrailing);
        EXPECT_EQ(Utf8(out), c.name) << c.text;
    }
    // A trailing separator does not count as a component, so "/a/b/" and "/a/b" share the parent
    // "/a". The root is its own parent, and a bare name is returned unchanged, whereas
    // ParentPathText answers an empty text for it.
    struct ParentCase {
        const char* text;
        int32_t style;
        const char* parent;
    } parents[] = {
        {"/a/b/", kPathStyleNative, "/a"},
        {"/a/b", kPathStyleNative, "/a"},
        {"/a", kPathStyleNative, "/"},
        {"/", kPathStyleNative, "/"},
        {"name", kPathStyleNative, "name"},
        {"", kPathStyleNative, ""},
        {"Disk:a:b:", kPathStyleColon, "Disk:a"},
    };
    for (const ParentCase& c : parents) {
        VText out;
        VPath::ParentOfPath(Text(c.text), out, c.style);
        EXPECT_EQ(Utf8(out), c.parent) << c.text;
    }
    VText out;
    VPath::ParentPathText(Text("/a/b/c"), out);
    EXPECT_EQ(Utf8(out), "/a/b");
    VPath::ParentPathText(Text("c"), out);
    EXPECT_EQ(Utf8(out), "");

    char block[] = "abcdef";
    // The source comes first and the destination second, the reverse of memmove. The ranges
    // overlap: a plain forward byte copy would read bytes it had already overwritten and give
    // "ababab".
    VPath::MoveBlock(block, block + 2, 4);
    EXPECT_STREQ(block, "ababcd");
}

TEST_F(VPathTest, TheStateIsResolvedOnceAndCached)
{
    const std::string path = dir / "kept.txt";
    WriteFileBytes(path, {});
    VFile file(Text(path));
    EXPECT_EQ(file.GetState(), kPathExists);
    fs::remove(path);
    EXPECT_TRUE(file.Exists()); // nothing reset it

    // A folder addressed through a VFile does not count as existing; only GetState tells this case
    // from a missing path.
    VFile asFile(Text(dir.path().string()));
    EXPECT_FALSE(asFile.Exists());
    EXPECT_EQ(asFile.GetState(), kPathOtherKind);
    VFile missing(Text(dir / "none"));
    EXPECT_EQ(missing.GetState(), kPathMissing);
}

TEST_F(VPathTest, RelativeNamesResolveAgainstTheCurrentFolderOnly)
{
    WriteFileBytes(dir / "here.txt", {});
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    VFile here(Text("here.txt"));
    VFile elsewhere(Text("ls"));
    // Both lookups must happen while the temporary folder is current. Their answers are held in
    // locals so that the folder is restored before anything is reported.
    const bool hereExists = here.Exists();
    const bool elsewhereExists = elsewhere.Exists();
    fs::current_path(before);
    EXPECT_TRUE(hereExists);
    EXPECT_FALSE(elsewhereExists); // never looked up along a search path
    // A relative name that is found keeps naming the same file from anywhere.
    EXPECT_EQ(FullPath(here), (fs::canonical(dir.path()) / "here.txt").string());
    // The current folder has changed back by now, so opening works only because the lookup stored
    // the absolute path.
    EXPECT_EQ(here.Open(kFilePermissionRead), kFileOK);
    EXPECT_EQ(here.Close(), kFileOK);

    fs::create_directory(dir / "sub");
    fs::current_path(dir.path());
    VFolder sub(Text("sub"));
    const bool subExists = sub.Exists();
    fs::current_path(before);
    EXPECT_TRUE(subExists);
    // Resolving a folder also gives its path text a closing slash.
    EXPECT_EQ(Utf8(sub.GetPathString()), (fs::canonical(dir.path()) / "sub").string() + "/");
}

TEST_F(VPathTest, CStringsRefuseAPathThatDoesNotFit)
{
    struct Case {
        const char* path;
        int32_t size;
        int32_t charSet;
        int16_t status;
        const char* text;
    };
    // The size includes the terminating zero, so the six characters of "/ab/cd" need 7. The
    // accented letter is one byte in the ANSI set and two in UTF-8, which is why size 6 is enough
    // for one and too small for the other.
    const Case cases[] = {
        { "/ab/cd", 7, kCharSetAnsi, kFileOK, "/ab/cd" },
        { "/ab/cd", 6, kCharSetAnsi, kFileSystemError, "" },
        { "/ab/\xc3\xa9", 6, kCharSetAnsi, kFileOK, "/ab/\xe9" },
        { "/ab/\xc3\xa9", 7, kCharSetUtf8, kFileOK, "/ab/\xc3\xa9" },
        { "/ab/\xc3\xa9", 6, kCharSetUtf8, kFileSystemError, "" },
    };
    for (const Case& c : cases) {
        VFile file(Text(c.path));
        char buffer[32];
        // With the buffer prefilled, an empty result proves that a refused call still writes a
        // terminator.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(file.GetPathCString(buffer, c.size, c.charSet), c.status) << c.path << " in " << c.size;
        EXPECT_STREQ(buffer, c.text) << c.path << " in " << c.size;
    }
}

TEST_F(VPathTest, HandlesCarryTheKindAndThePath)
{
    VFile file(Text("/x/report.txt"));
    Handle h = file.ToHandle();
    ASSERT_NE(h, nullptr);
    // Six bytes are stored besides the text, which takes two bytes per UTF-16 unit; the 13 units
    // include the extension, giving 32 bytes.
    EXPECT_EQ(TbHandleGetSize(h), 6 + 2 * 13);
    // FromHandle creates an object that the caller owns, while the handle stays the caller's to
    // dispose.
    std::unique_ptr<VPath> back(VPath::FromHandle(h));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsFolder());
    EXPECT_EQ(FullPath(*back), "/x/report.txt");
    TbHandleDispose(h);

    VFolder folder(Text("/x/y"));
    h = folder.ToHandle();
    back.reset(VPath::FromHandle(h));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsFolder());
    EXPECT_EQ(FullPath(*back), "/x/y");
    TbHandleDispose(h);
    EXPECT_EQ(VPath::FromHandle(nullptr), nullptr);
}

TEST_F(VPathTest, DatesAreReadInUtc)
{
    const std::string path = dir / "dated";
    WriteFileBytes(path, {});
    // utimensat takes the access time first and the modification time second. They differ by 3,723
    // seconds (3,600 + 120 + 3), so mixing them up would show.
    const timespec when[2] = {{951782400, 0}, {951782400 + 3723, 0}}; // 2000-02-29 01:02:03 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
    VFile file(Text(path));
    DateRecord date;
    int32_t time = -1;
    file.VPath::GetModificationDate(date, time);
    EXPECT_EQ(date, (DateRecord {29, 2, 2000}));
    // Times are milliseconds since midnight.
    EXPECT_EQ(time, 3723 * 1000);
    file.GetAccessDate(date, time);
    EXPECT_EQ(date, (DateRecord {29, 2, 2000}));
    EXPECT_EQ(time, 0);
    VFile missing(Text(dir / "none"));
    // The date still holds the previous answer, so this also shows that a missing file clears it.
    missing.GetAccessDate(date, time);
    EXPECT_EQ(date, DateRecord {});
    EXPECT_EQ(missing.SetPublicAccess(), 0);
}

} // namespace
