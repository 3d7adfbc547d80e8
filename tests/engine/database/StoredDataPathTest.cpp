// The data-file path a structure keeps ('DTPT' -1): written into the structure's
// resource file, read back after the file was closed and opened again.
#include "engine/EngineLowerServices.h"

#include "framework/core/VMemoryMgr.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class StoredDataPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        path = (dir.path() / "Base.7QR").string();
        const int16_t ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        PseudoCloseResFile(ref, true);
    }
    void TearDown() override { DisposePseudoResManager(); }

    // Writes in one opening of the file, reads in the next.
    std::string WriteThenRead(const std::string& stored)
    {
        int16_t ref = PseudoOpenResFileByPath(path.c_str());
        EXPECT_GT(ref, 0);
        WriteStoredDataFilePath(ref, stored);
        PseudoCloseResFile(ref, true);
        ref = PseudoOpenResFileByPath(path.c_str());
        EXPECT_GT(ref, 0);
        std::string read = ReadStoredDataFilePath(ref);
        PseudoCloseResFile(ref, false);
        return read;
    }

    testsupport::TempDir dir;
    std::string path;
};

TEST_F(StoredDataPathTest, APathComesBackAsItWasStored)
{
    for (const std::string& stored : { std::string("/srv/data/Base.7QD"), std::string("/home/éva/Données/日本.7QD"),
                                       std::string("/tmp/emoji \xF0\x9F\x98\x80.7QD") }) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(stored, WriteThenRead(stored));
    }
    // Storing nothing takes the path away.
    EXPECT_EQ("", WriteThenRead(""));
}

TEST_F(StoredDataPathTest, AnOlderRelativePathIsOneBesideTheStructure)
{
    int16_t ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    const char16_t text[] = u":Data:Base.7QD";
    Handle h = TbHandleNew(int32_t(sizeof text - 2));
    std::memcpy(*h, text, sizeof text - 2);
    ASSERT_EQ(noErr, PseudoAddResource(h, 0x44545054 /* 'DTPT' */, -1));
    PseudoCloseResFile(ref, true);
    ref = PseudoOpenResFileByPath(path.c_str());
    EXPECT_EQ("Data/Base.7QD", ReadStoredDataFilePath(ref));
    PseudoCloseResFile(ref, false);
}

} // namespace

namespace {

TEST_F(StoredDataPathTest, TheLastBackupPathIsThePascalStringOfLBKP1)
{
    int16_t ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GT(ref, 0);
    EXPECT_EQ("", ReadLastBackupPath(ref)) << "none stored";
    PseudoUseResFile(ref);
    const char text[] = "\x0E/backups/a.9BK";
    Handle h = TbHandleNew(int32_t(sizeof text - 1));
    std::memcpy(*h, text, sizeof text - 1);
    ASSERT_EQ(noErr, PseudoAddResource(h, 0x4C424B50 /* 'LBKP' */, 1));
    PseudoCloseResFile(ref, true);
    ref = PseudoOpenResFileByPath(path.c_str());
    EXPECT_EQ("/backups/a.9BK", ReadLastBackupPath(ref));
    PseudoCloseResFile(ref, false);
}

} // namespace

namespace {

// The data file to make at the next opening sits beside the stored path and leaves it
// alone; an empty path is a request of its own (the user chooses then).
TEST_F(StoredDataPathTest, TheDataFileToMakeIsARequestBesideTheStoredPath)
{
    struct Case {
        std::string path;
        bool present;
    } cases[] = { { "/srv/new/Base.7QD", true }, { "", true }, { "", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.present ? " asked" : " none"));
        int16_t ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        WriteStoredDataFilePath(ref, "/srv/data/Base.7QD");
        WriteDataFileToCreate(ref, c.path, c.present);
        PseudoCloseResFile(ref, true);
        ref = PseudoOpenResFileByPath(path.c_str());
        bool present = !c.present;
        EXPECT_EQ(c.path, ReadDataFileToCreate(ref, &present));
        EXPECT_EQ(c.present, present);
        EXPECT_EQ("/srv/data/Base.7QD", ReadStoredDataFilePath(ref));
        PseudoCloseResFile(ref, false);
    }
}

} // namespace
