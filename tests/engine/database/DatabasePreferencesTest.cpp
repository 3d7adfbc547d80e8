// The preferences block inside the data file: none at first (address -1), made by the
// first write, rewritten in place while its 128-byte units do not change, moved (the
// old units freed in the bitmap) when they do; read back by the next run.
#include "engine/database/DatabasePreferences.h"

#include "engine/database/DataFileInternal.h"
#include "engine/database/DataFileLink.h"

#include "tests/engine/database/DataFileTestSupport.h"
#include "tests/support/DatabasePrefsFixture.h"
#include "tests/support/ProgramRunInChild.h"

namespace {

using DatabasePreferencesTest = DatabasePrefsFixture;

const DataFileHeader& Header() { return TheDataFile().header; }

TEST_F(DatabasePreferencesTest, BlockIsMadeReusedAndMovedByItsUnits)
{
    ASSERT_EQ(-1, Header().preferencesAddress);
    std::string path;
    EXPECT_EQ(-1, ReadStructurePathPreference(&path));
    EXPECT_EQ("", ReadDataFileLink());
    {
        VPrefsXMLData prefs;
        EXPECT_EQ(-43, prefs.Load());
    }

    ASSERT_EQ(noErr, WriteDataFileLink("Base 1"));
    const int32_t first = Header().preferencesAddress;
    const int32_t firstLength = Header().preferencesLength;
    ASSERT_NE(-1, first);
    EXPECT_FALSE(AreBlocksFree(first, 128));

    // A text of the same number of units stays where it is.
    ASSERT_EQ(noErr, WriteDataFileLink("Base 2"));
    EXPECT_EQ(first, Header().preferencesAddress);
    EXPECT_EQ(firstLength, Header().preferencesLength);

    // One unit more: a new block, the old one free again.
    const int32_t units = (firstLength + 127) / 128;
    const std::string longer(size_t(units * 128 - firstLength + 10), 'x');
    ASSERT_EQ(0, WriteStructurePathPreference("/db/" + longer));
    const int32_t moved = Header().preferencesAddress;
    EXPECT_NE(first, moved);
    EXPECT_EQ(units + 1, (Header().preferencesLength + 127) / 128);
    EXPECT_TRUE(AreBlocksFree(first, units * 128));
    EXPECT_FALSE(AreBlocksFree(moved, (units + 1) * 128));
    ASSERT_EQ(noErr, datafiletest::Flush());
    CloseDataFile();

    // The next run reads both keys from the file.
    testsupport::ChildOutcome out = testsupport::RunInChild([this] {
        ASSERT_EQ(noErr, Reopen());
        testsupport::ChildReport("link", ReadDataFileLink());
        std::string p;
        testsupport::ChildReport("path", int64_t(ReadStructurePathPreference(&p)));
        testsupport::ChildReport("pathText", p);
        testsupport::ChildReport("address", int64_t(TheDataFile().header.preferencesAddress));
    });
    EXPECT_EQ("Base 2", out.Text("link"));
    EXPECT_EQ(0, out.Int("path"));
    EXPECT_EQ("/db/" + longer, out.Text("pathText"));
    EXPECT_EQ(moved, out.Int("address"));
}

TEST_F(DatabasePreferencesTest, DeleteFreesTheBlockAndEmptyKeysAreMissing)
{
    ASSERT_EQ(noErr, WriteDataFilePreference(kStructurePathNode, ""));
    std::string path = "kept";
    EXPECT_EQ(-1, ReadStructurePathPreference(&path));
    EXPECT_EQ("kept", path);
    const int32_t at = Header().preferencesAddress;
    VPrefsXMLData prefs;
    ASSERT_EQ(noErr, prefs.Delete());
    EXPECT_EQ(-1, Header().preferencesAddress);
    EXPECT_EQ(0, Header().preferencesLength);
    EXPECT_TRUE(AreBlocksFree(at, 128));
    ASSERT_EQ(noErr, Reopen());
    EXPECT_EQ(-1, Header().preferencesAddress);
}

} // namespace
