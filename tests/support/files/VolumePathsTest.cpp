#include "support/files/VolumePaths.h"

#include "framework/memory/LastError.h"
#include "tests/support/TestSupport.h"
#include "tests/support/services/RemainingHelperServicesFixture.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST_F(Helpers, VolumesAndPaths)
{
    EXPECT_EQ(FreeBytesFromBlocks(3000000, 1024), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(0x7FFFFFFF, 1), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(0x7FFFFFFE, 1), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(10, 512), 5120);
    EXPECT_EQ(FreeBytesFromBlocks(uint64_t(1) << 62, 4096), 0x7FFFFFFE);
    int32_t free = -1;
    EXPECT_EQ(VolumeFreeBytes(kTbVolumeRoot, &free), noErr);
    EXPECT_GT(free, 0);
    EXPECT_EQ(FlushVolume(kTbVolumeRoot), noErr);

    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "a.txt", { 1 });
    TbFileSpec file, base;
    ASSERT_EQ(TbFileSpecFromPath((dir / "a.txt").c_str(), &file), noErr);
    ASSERT_EQ(TbFileSpecFromPath(dir.path().c_str(), &base), noErr);
    Str255 out;
    FSSpecToPathName(out, file);
    std::string full((dir / "a.txt").string());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), full);
    RelativePathName(out, file, base);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "/a.txt");
    RelativePathName(out, base, base);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), dir.path().string());
}

TEST_F(Helpers, VolumeRoots)
{
    Str255 out;
    VolumeRootPath(kTbVolumeRoot, out);
    EXPECT_EQ(LastError(), noErr);
    std::string root;
    ASSERT_EQ(TbFileFullPath(kTbVolumeRoot, kTbRootFolderId, "", root), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), root);

    out[0] = 9;
    VolumeRootPath(-12345, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_NE(LastError(), noErr);
}

} // namespace
