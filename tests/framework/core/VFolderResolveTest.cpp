// Folder-to-file resolution on real folders.
#include "framework/core/VFolderResolve.h"

#include "host/Files.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/xattr.h>

namespace {

namespace fs = std::filesystem;

TbFileSpec SpecOf(const fs::path& path)
{
    // Zeroed first, because a failed conversion is only reported by EXPECT_EQ and the spec is
    // returned all the same.
    TbFileSpec spec{};
    EXPECT_EQ(TbFileSpecFromPath(path.c_str(), &spec), 0) << path;
    return spec;
}

std::string NameOf(const TbFileSpec& spec)
{
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    return name;
}

class FolderResolve : public ::testing::Test {
protected:
    void Touch(const fs::path& path) { testsupport::WriteFileBytes(path, {1}); }
    testsupport::TempDir fDir;
};

TEST_F(FolderResolve, APlainFileGivesFalseAndLeavesOutAlone)
{
    Touch(fDir / "file");
    TbFileSpec out{};
    // A marker value: finding 77 again proves that a false result leaves the caller's spec
    // unwritten.
    out.volume = 77;
    EXPECT_FALSE(ResolveFolderToFile(SpecOf(fDir / "file"), &out));
    int16_t volume = out.volume;
    EXPECT_EQ(volume, 77);
}

TEST_F(FolderResolve, TheFirstVisibleItemInNameOrderIsTheFile)
{
    // The dot files sort before "main" but are passed over, and "main" wins over "zz" although it
    // is created later, so creation order does not count.
    fs::create_directory(fDir / "plugin");
    Touch(fDir / "plugin" / ".hidden");
    Touch(fDir / "plugin" / ".more");
    Touch(fDir / "plugin" / "zz");
    Touch(fDir / "plugin" / "main");
    TbFileSpec out{};
    ASSERT_TRUE(ResolveFolderToFile(SpecOf(fDir / "plugin"), &out));
    EXPECT_EQ(NameOf(out), "main");
    // Packed fields are read by value.
    int32_t parent = out.parentId;
    int32_t expected = SpecOf(fDir / "plugin" / "main").parentId;
    EXPECT_EQ(parent, expected);
}

TEST_F(FolderResolve, ASubFolderFirstGivesFalse)
{
    // "a-folder" comes first by name and ends the search; "b-file" behind it is not tried.
    fs::create_directories(fDir / "plugin" / "a-folder");
    Touch(fDir / "plugin" / "b-file");
    TbFileSpec out{};
    EXPECT_FALSE(ResolveFolderToFile(SpecOf(fDir / "plugin"), &out));
}

TEST_F(FolderResolve, LinksAreFollowed)
{
    fs::create_directory(fDir / "real");
    Touch(fDir / "target");
    // The only item is a link whose own name starts with a dot, yet it is taken, and the result
    // names the target, not the link. The folder itself is reached through a link too.
    fs::create_symlink(fDir / "target", fDir / "real" / ".link");
    fs::create_directory_symlink(fDir / "real", fDir / "alias");
    TbFileSpec out{};
    ASSERT_TRUE(ResolveFolderToFile(SpecOf(fDir / "alias"), &out));
    EXPECT_EQ(NameOf(out), "target");

    // A link to nothing resolves to no file.
    fs::create_directory(fDir / "broken");
    fs::create_symlink(fDir / "missing", fDir / "broken" / "x");
    EXPECT_FALSE(ResolveFolderToFile(SpecOf(fDir / "broken"), &out));

    // A chain that loops is refused.
    fs::create_directory(fDir / "loop");
    // Links may be created before their target exists, which lets a and b point at each other.
    fs::create_symlink(fDir / "loop" / "b", fDir / "loop" / "a");
    fs::create_symlink(fDir / "loop" / "a", fDir / "loop" / "b");
    EXPECT_FALSE(ResolveFolderToFile(SpecOf(fDir / "loop"), &out));
}

TEST_F(FolderResolve, TheInvisibleFinderFlagHidesAnItem)
{
    fs::create_directory(fDir / "plugin");
    Touch(fDir / "plugin" / "a");
    Touch(fDir / "plugin" / "b");
    uint8_t record[kAfpInfoSize] = {'A', 'F', 'P', 0};
    // The bit 0x40 in byte 24 is what hides "a"; apart from the signature the record is zero.
    record[24] = 0x40;
    // Some file systems refuse user attributes; the test is then skipped, since nothing could be
    // hidden.
    if (setxattr((fDir / "plugin" / "a").c_str(), kAfpInfoAttribute, record, sizeof record, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    TbFileSpec out{};
    ASSERT_TRUE(ResolveFolderToFile(SpecOf(fDir / "plugin"), &out));
    // "a" would win by name, so getting "b" shows the flag was read.
    EXPECT_EQ(NameOf(out), "b");
}

TEST(FolderResolveHelpers, CallbackAndClearing)
{
    testsupport::TempDir dir;
    fs::create_directory(dir / "p");
    testsupport::WriteFileBytes(dir / "p" / "f", {1});
    TbFileSpec in{}, out{};
    ASSERT_EQ(TbFileSpecFromPath((dir / "p").c_str(), &in), 0);
    // The callback form returns false even when it resolves the folder, so success shows in out
    // and not in the return value.
    EXPECT_FALSE(ResolveFolderToFileCallback(&in, nullptr, nullptr, &out));
    EXPECT_EQ(NameOf(out), "f");

    int32_t a = 5, b = 6;
    ClearTwoResults(nullptr, &a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // Null result pointers are accepted and skipped.
    ClearTwoResults(nullptr, nullptr, nullptr);
}

} // namespace
