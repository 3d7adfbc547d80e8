// The data file's preferences as the program keeps them: one XML document parsed and
// written by Xerces through the XML table, into the block the flush writes. A block
// that is no XML reads as an empty document and stays as it is (the next open refuses
// the file as damaged); texts are Mac Roman outside and UTF-8 inside; a block written
// before the XML subsystem started reads the same.
#include "engine/database/DatabasePreferences.h"

#include "engine/database/DataFileInternal.h"
#include "engine/database/DataFileLink.h"
#include "net/xml/VXmlPrefsFile.h"

#include "tests/engine/database/DataFileTestSupport.h"
#include "tests/support/DatabasePrefsFixture.h"
#include "tests/support/ProgramRunInChild.h"

namespace {

class DatabasePrefsXmlTest : public DatabasePrefsFixture {
protected:
    void SetUp() override
    {
        saved = TheXmlServices();
        InstallXmlPrefs();
        DatabasePrefsFixture::SetUp();
    }
    void TearDown() override
    {
        DatabasePrefsFixture::TearDown();
        TheXmlServices() = saved;
    }
    std::string Block()
    {
        const DataFileHeader& h = TheDataFile().header;
        std::string text(size_t(h.preferencesLength), '\0');
        EXPECT_EQ(noErr, datafile::ReadAddress(h.preferencesAddress, text.data(), h.preferencesLength));
        return text;
    }
    XmlServices saved;
};

TEST_F(DatabasePrefsXmlTest, ABlockThatIsNoXmlReadsEmptyStaysAndRefusesTheNextOpen)
{
    VPrefsXMLData raw;
    ASSERT_EQ(noErr, raw.Save("<Preferences7Q><unclosed>"));
    ASSERT_EQ(noErr, datafiletest::Flush());
    const int32_t at = TheDataFile().header.preferencesAddress;
    {
        VPrefsXMLData prefs;
        EXPECT_EQ(-1, prefs.Load());
        std::string text;
        EXPECT_FALSE(prefs.GetText(kDataLinkNode, &text));
    }
    EXPECT_EQ(at, TheDataFile().header.preferencesAddress) << "kept";
    EXPECT_FALSE(AreBlocksFree(at, 128));
    CloseDataFile();
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(main);
    std::vector<std::pair<int16_t, int16_t>> told;
    gDataFileDialogs.Report = [&](int16_t list, int16_t item, const std::string&) { told.push_back({ list, item }); };
    EXPECT_EQ(kOpenRefused, Reopen());
    EXPECT_EQ((std::vector<std::pair<int16_t, int16_t>> { { 400, 20 } }), told) << "told as damage";
    EXPECT_EQ(bytes, testsupport::ReadFileBytes(main)) << "nothing written";
}

TEST_F(DatabasePrefsXmlTest, TheFlushWritesTheDocumentAndTheNextRunReadsIt)
{
    ASSERT_EQ(noErr, WriteDataFileLink("Base \x8A & <1>"));
    ASSERT_EQ(noErr, datafiletest::Flush());
    const std::string block = Block();
    EXPECT_EQ(0u, block.find("\xEF\xBB\xBF<?xml")) << block;
    EXPECT_NE(std::string::npos, block.find("Base \xC3\xA4 &amp; &lt;1&gt;")) << block;
    EXPECT_NE(std::string::npos, block.find("<Preferences7Q>")) << block;

    ASSERT_EQ(0, WriteStructurePathPreference("/db/Base.7QB"));
    ASSERT_EQ(noErr, datafiletest::Flush());
    CloseDataFile();
    testsupport::ChildOutcome out = testsupport::RunInChild([this] {
        ASSERT_EQ(noErr, Reopen());
        testsupport::ChildReport("link", ReadDataFileLink());
        std::string path;
        ReadStructurePathPreference(&path);
        testsupport::ChildReport("path", path);
    });
    EXPECT_EQ("Base \x8A & <1>", out.Text("link"));
    EXPECT_EQ("/db/Base.7QB", out.Text("path"));
}

TEST_F(DatabasePrefsXmlTest, ABlockWrittenBeforeXmlStartedReadsTheSame)
{
    VPrefsXMLData raw;
    ASSERT_EQ(noErr, raw.Save(XmlWithTextAt(XmlWithTextAt("", kDataLinkNode, "Old \x8A"), kStructurePathNode, "/a/b")));
    EXPECT_EQ("Old \x8A", ReadDataFileLink());
    std::string path;
    EXPECT_EQ(0, ReadStructurePathPreference(&path));
    EXPECT_EQ("/a/b", path);
    // Rewritten by Xerces, the other key stays.
    ASSERT_EQ(noErr, WriteDataFileLink("New"));
    EXPECT_EQ(0, ReadStructurePathPreference(&path));
    EXPECT_EQ("/a/b", path);
    EXPECT_EQ("New", ReadDataFileLink());
}

} // namespace
