// The catalogue and alias resolution over real folders.
#include "toolbox/Catalog.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the spec is still returned.
TbFileSpec SpecOf(const fs::path& path)
{
    TbFileSpec spec {};
    EXPECT_EQ(TbFileSpecFromPath(path.c_str(), &spec), noErr) << path;
    return spec;
}

std::string NameOf(const TbFileSpec& spec)
{
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    return name;
}

TEST(Catalog, ItemsComeInNameOrderWithTheFoldersId)
{
    testsupport::TempDir dir;
    fs::create_directory(dir / "f");
    for (const char* name : {"c", "a", ".b"})
        testsupport::WriteFileBytes(dir / "f" / name, {1});
    fs::create_directory(dir / "f" / "d");
    TbFileSpec folder = SpecOf(dir / "f");
    TbCatalogInfo self;
    // Index 0 asks about the folder itself, while 1 and up ask for the items in it.
    ASSERT_EQ(TbCatalogGetInfo(folder, 0, &self), noErr);
    EXPECT_TRUE(self.isFolder);
    EXPECT_NE(self.folderId, 0);

    // Made in the order c, a, .b, d, so the sorting has to come from the catalogue. The dot sorts
    // before the letters, and the folder d takes its place among the files.
    const char* expected[] = {".b", "a", "c", "d"};
    for (int16_t i = 1; i <= 4; ++i) {
        TbCatalogInfo item;
        ASSERT_EQ(TbCatalogGetInfo(folder, i, &item), noErr);
        EXPECT_EQ(NameOf(item.spec), expected[i - 1]);
        int32_t parent = item.spec.parentId;
        EXPECT_EQ(parent, self.folderId);
        // Only the first item, .b, starts with a dot, and that alone makes it invisible.
        EXPECT_EQ((item.finderFlags & kTbFinderInvisible) != 0, i == 1);
        EXPECT_EQ(item.isFolder, i == 4);
    }
    TbCatalogInfo none;
    EXPECT_EQ(TbCatalogGetInfo(folder, 5, &none), fnfErr);
    // Running past the last item and looking for items inside a plain file are told apart by their
    // error codes.
    EXPECT_EQ(TbCatalogGetInfo(SpecOf(dir / "f" / "a"), 1, &none), kTbFolderNotFoundErr);
}

TEST(Catalog, AliasesResolveToTheirTargets)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "file", {1});
    fs::create_symlink(dir / "file", dir / "one");
    fs::create_symlink(dir / "one", dir / "two");
    // Two links lie between this spec and the file, so resolving has to go on past the first
    // target.
    TbFileSpec spec = SpecOf(dir / "two");
    bool isFolder = true, wasAlias = false;
    ASSERT_EQ(TbAliasResolve(&spec, &isFolder, &wasAlias), noErr);
    EXPECT_EQ(NameOf(spec), "file");
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(wasAlias);

    TbFileSpec plain = SpecOf(dir / "file");
    ASSERT_EQ(TbAliasResolve(&plain, &isFolder, &wasAlias), noErr);
    EXPECT_FALSE(wasAlias);

    // A link to itself would be followed for ever; it has to end in an error of its own.
    fs::create_symlink(dir / "loop", dir / "loop");
    TbFileSpec loop = SpecOf(dir / "loop");
    EXPECT_EQ(TbAliasResolve(&loop, &isFolder, nullptr), kTbAliasLoopErr);
    fs::create_symlink(dir / "missing", dir / "dangling");
    // A spec can be made for a link whose target is missing. Only resolving it fails, and the spec
    // then still names the link.
    TbFileSpec dangling = SpecOf(dir / "dangling");
    EXPECT_EQ(TbAliasResolve(&dangling, &isFolder, nullptr), fnfErr);
    EXPECT_EQ(NameOf(dangling), "dangling");
}

} // namespace
