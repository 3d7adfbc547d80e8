// The recent-databases document over the real XML documents, checked by reading the
// files back, and by xmllint as an independent parser.
#include "app/RecentDatabases.h"

#include "net/xml/VXmlPrefsFile.h"
#include "support/resources/ResourceData.h"
#include "tests/host/ScopedEnv.h"
#include "tests/net/xml/XmlLint.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using xmllint::XPath;

// Reads the path of entry i, counted from 1, with xmllint instead of the program's own reader. The
// elements are in a default namespace, where a plain name in XPath would match nothing, so each
// step compares local-name(). An entry that is not there gives an empty text.
std::string Name(const fs::path& file, int i)
{
    return XPath(file, "string(/*[local-name()='OpenDatabasePreferences']/*[local-name()='RecentItems']/*[local-name()="
                       "'Database'][" + std::to_string(i) + "]/*[local-name()='DatabaseName'])");
}

// Gives each test its own configuration folder and the real XML services. Make writes a known
// file, Read loads it through the program's own code, and Name checks it from outside.
class RecentDatabasesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything asks for the file's path, because RecentDatabasesFile places the
        // file under this folder.
        env.Set("XDG_CONFIG_HOME", (dir / "config").string());
        fs::create_directories(dir / "config" / "7Q");
        InstallXmlPrefs();
        SetSharedResourceFilePath((dir / "config" / "7Q" / "7QV6Prf.RSR").string());
    }
    void TearDown() override
    {
        // The resource path and the XML services are global; both are reset so that later tests do
        // not keep using this test's folder or services.
        SetSharedResourceFilePath({});
        TheXmlServices() = XmlServices {};
    }
    // Opens the file anew each time, so it shows what was saved and not what some document holds
    // in memory. A file that does not load gives an empty list, the same answer as a file without
    // entries. The list is taken before the document is freed.
    std::vector<RecentDatabase> Read()
    {
        RecentDatabasesDocument* d = OpenRecentDatabasesFile();
        if (d == nullptr)
            return {};
        std::vector<RecentDatabase> items = VXml7QPrefsFile(*d).ReadList();
        FreeRecentDatabasesFile(d);
        return items;
    }
    // A file of `n` entries /db/1.7QB (mark 10) ... /db/n.7QB (mark 10 n).
    void Make(int n)
    {
        std::vector<std::string> older;
        RecentDatabasesDocument d;
        // Path, namespace and root name are filled in by hand, since there may be no file yet to
        // open.
        d.doc.path = RecentDatabasesFile();
        d.doc.namespaceUri = kRecentNamespace;
        d.doc.rootName = "OpenDatabasePreferences";
        std::vector<RecentDatabase> items;
        // Every entry gets a different mark, so a test can tell whether a moved entry took its own
        // mark along.
        for (int i = 1; i <= n; ++i)
            items.push_back(RecentDatabase { "/db/" + std::to_string(i) + ".7QB", 10 * i });
        VXml7QPrefsFile(d).WriteList(items);
        ASSERT_TRUE(TheXmlServices().Save(d.doc));
        TheXmlServices().Close(d.doc);
    }
    testsupport::TempDir dir;
    ScopedEnv env;
    fs::path File() const { return RecentDatabasesFile(); }
};

TEST_F(RecentDatabasesTest, TheFileIsInTheSettingsFolderWithItsNamespaceAndBom)
{
    Make(2);
    EXPECT_EQ((dir / "config" / "7Q" / "OpenDatabases.XML").string(), File().string());
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(File());
    ASSERT_GE(bytes.size(), 3u);
    // The three bytes are the UTF-8 byte order mark, which stands ahead of the XML text.
    EXPECT_EQ(0xEF, bytes[0]);
    EXPECT_EQ(0xBB, bytes[1]);
    EXPECT_EQ(0xBF, bytes[2]);
    // Starts at -1 so that the check for 0 passes only if xmllint really reported success.
    int status = -1;
    EXPECT_EQ(kRecentNamespace, XPath(File(), "namespace-uri(/*)", &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("OpenDatabasePreferences", XPath(File(), "local-name(/*)"));
    EXPECT_EQ("RecentItems", XPath(File(), "local-name(/*/*)"));
    // The order of the two children matters here: the path comes first, then the mark. The next
    // check relies on it, reading the second child of entry 2 as 10 * 2 = 20.
    EXPECT_EQ("DatabaseName Favoris", XPath(File(), "concat(local-name(/*/*/*[1]/*[1]), ' ', local-name(/*/*/*[1]/*[2]))"));
    EXPECT_EQ("/db/1.7QB", Name(File(), 1));
    EXPECT_EQ("20", XPath(File(), "string(/*/*/*[2]/*[2])"));
    EXPECT_EQ("2", XPath(File(), "count(/*/*/*)"));
}

TEST_F(RecentDatabasesTest, AddingPaths)
{
    fs::create_directories(dir / "config" / "7Q");
    // No document yet: the first path starts it.
    ASSERT_FALSE(fs::exists(File()));
    AddRecentDatabase("/db/first.7QB");
    ASSERT_EQ(1u, Read().size());
    EXPECT_EQ("/db/first.7QB", Name(File(), 1));

    // The path already first: the file stays as it is, byte for byte.
    Make(5);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(File());
    AddRecentDatabase("/db/1.7QB");
    EXPECT_EQ("", testsupport::ByteDiff(before, testsupport::ReadFileBytes(File())));

    // Entry 5 moves to the front with its own mark; 1 to 4 move down.
    AddRecentDatabase("/db/5.7QB");
    std::vector<RecentDatabase> items = Read();
    ASSERT_EQ(5u, items.size());
    EXPECT_EQ("/db/5.7QB", items[0].path);
    EXPECT_EQ(50, items[0].mark);
    // Starts at 1 because items[0] is the moved entry. The others keep their order, so items[1] is
    // /db/1.7QB with mark 10 and items[4] is /db/4.7QB with mark 40.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ("/db/" + std::to_string(i) + ".7QB", items[size_t(i)].path);
        EXPECT_EQ(10 * i, items[size_t(i)].mark);
    }
    EXPECT_EQ("/db/5.7QB", Name(File(), 1));

    // A 51st path drops the oldest.
    Make(50);
    // With the list already at its limit of 50, the new path goes in front with mark 0 and
    // /db/50.7QB falls off the end, leaving /db/49.7QB last.
    AddRecentDatabase("/db/new.7QB");
    items = Read();
    ASSERT_EQ(50u, items.size());
    EXPECT_EQ("/db/new.7QB", items.front().path);
    EXPECT_EQ(0, items.front().mark);
    EXPECT_EQ("/db/49.7QB", items.back().path);
    EXPECT_EQ("50", XPath(File(), "count(/*/*/*)"));
}

// WriteList replaces entries by position and removes none: two entries written over five change
// the first two, and entries 3 to 5 stay. A caller that wants a shorter list cannot get it by
// writing fewer entries.
TEST_F(RecentDatabasesTest, WritingFewerEntriesKeepsTheSurplus)
{
    Make(5);
    RecentDatabasesDocument* d = OpenRecentDatabasesFile();
    ASSERT_NE(nullptr, d);
    VXml7QPrefsFile(*d).WriteList({ { "/x/a.7QB", 1 }, { "/x/b.7QB", 0 } });
    // WriteList changes only the document in memory; without this Save, before the document is
    // freed, Read would still find the five old entries.
    ASSERT_TRUE(TheXmlServices().Save(d->doc));
    FreeRecentDatabasesFile(d);
    const std::vector<RecentDatabase> items = Read();
    ASSERT_EQ(5u, items.size());
    EXPECT_EQ("/x/a.7QB", items[0].path);
    EXPECT_EQ("/x/b.7QB", items[1].path);
    EXPECT_EQ("/db/3.7QB", items[2].path);
    EXPECT_EQ("/db/5.7QB", items[4].path);
}

TEST_F(RecentDatabasesTest, TheOlderListBecomesTheFile)
{
    // Each path is added at the front, so adding 3, 2, 1 gives the list 1, 2, 3.
    for (const char* p : { "/c/3.7QB", "/c/2.7QB", "/c/1.7QB" })
        AddToOlderRecentList(p);
    AddToOlderRecentList("/c/1.7QB"); // already first
    EXPECT_EQ((std::vector<std::string> { "/c/1.7QB", "/c/2.7QB", "/c/3.7QB" }), ReadOlderRecentList());
    ASSERT_FALSE(fs::exists(File()));
    MigrateRecentDatabases();
    ASSERT_TRUE(fs::exists(File()));
    const std::vector<RecentDatabase> items = Read();
    ASSERT_EQ(3u, items.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ("/c/" + std::to_string(i + 1) + ".7QB", items[i].path);
        // The older list holds paths alone, so every migrated entry starts with mark 0.
        EXPECT_EQ(0, items[i].mark);
    }
    EXPECT_EQ("/c/1.7QB", Name(File(), 1));

    // Once the file exists the older list is not read again.
    const std::vector<uint8_t> made = testsupport::ReadFileBytes(File());
    // Makes the older list differ from the file, so a second migration that read it again would
    // show up as changed bytes.
    AddToOlderRecentList("/c/4.7QB");
    MigrateRecentDatabases();
    EXPECT_EQ("", testsupport::ByteDiff(made, testsupport::ReadFileBytes(File())));
}

TEST_F(RecentDatabasesTest, TheOlderListHoldsFiftyAndMovesRepeats)
{
    // One more than the limit: /o/1.7QB, the oldest, drops out, which leaves 51 in front and 2 at
    // the back.
    for (int i = 1; i <= 51; ++i)
        AddToOlderRecentList("/o/" + std::to_string(i) + ".7QB");
    std::vector<std::string> paths = ReadOlderRecentList();
    ASSERT_EQ(50u, paths.size());
    EXPECT_EQ("/o/51.7QB", paths.front());
    EXPECT_EQ("/o/2.7QB", paths.back());
    AddToOlderRecentList("/o/10.7QB");
    paths = ReadOlderRecentList();
    ASSERT_EQ(50u, paths.size());
    EXPECT_EQ("/o/10.7QB", paths[0]);
    EXPECT_EQ("/o/51.7QB", paths[1]);
    // A Mac Roman path goes both ways; one Mac Roman cannot spell is left out.
    AddToOlderRecentList("/o/\xC3\xA9t\xC3\xA9.7QB");
    AddToOlderRecentList("/o/\xE6\x97\xA5.7QB");
    // Had the second path been added in any form, it would now stand in front; finding the first
    // one there shows it was left out whole.
    EXPECT_EQ("/o/\xC3\xA9t\xC3\xA9.7QB", ReadOlderRecentList().front());
}

TEST_F(RecentDatabasesTest, DamagedAndOddDocuments)
{
    struct Case {
        const char* what;
        std::string text;
        size_t entries;
        int32_t firstMark;
    };
    const std::string head = "<?xml version=\"1.0\"?><OpenDatabasePreferences xmlns=\"" + std::string(kRecentNamespace) + "\">";
    // In the entity case every level repeats the one below eight times, so a single &d; would grow
    // to 8 * 8 * 8 * 8 = 4096 characters. For the long mark, 1 and not 12345 is expected: reading
    // stops after the first digit that is not zero. In the last case <Other/> stands where a
    // second Database would be, and the list ends after one entry.
    const Case cases[] = {
        { "not XML", "this is not XML", 0, 0 },
        { "cut short", head + "<RecentItems><Database><DatabaseName>/a", 0, 0 },
        { "an entity bomb", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                            "<r>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</r>", 0, 0 },
        { "a mark that is no number", head + "<RecentItems><Database><DatabaseName>/a</DatabaseName><Favoris>x7"
                                             "</Favoris></Database></RecentItems></OpenDatabasePreferences>", 1, 0 },
        { "a long mark", head + "<RecentItems><Database><DatabaseName>/a</DatabaseName><Favoris>0000000000000012345"
                                "</Favoris></Database></RecentItems></OpenDatabasePreferences>", 1, 1 },
        { "entry 2 missing", head + "<RecentItems><Database><DatabaseName>/a</DatabaseName><Favoris>3</Favoris>"
                                    "</Database><Other/></RecentItems></OpenDatabasePreferences>", 1, 3 },
    };
    // 2000 elements, each inside the one before and all of them closed, so the text is well-formed
    // XML and is not turned away for broken syntax.
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "<a>";
    for (int i = 0; i < 2000; ++i)
        deep += "</a>";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(Case { "nested deeper than a preferences document", deep, 0, 0 });
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the file, so nothing carries over from the case before.
        testsupport::WriteFileBytes(File(), std::vector<uint8_t>(c.text.begin(), c.text.end()));
        const std::vector<RecentDatabase> items = Read();
        EXPECT_EQ(c.entries, items.size());
        // A wrong count does not stop the test, so the first entry is read only when there is one.
        if (!items.empty()) {
            EXPECT_EQ(c.firstMark, items[0].mark);
        }
        if (c.entries == 0) {
            // Nothing is added to a document that does not load, and the file stays.
            AddRecentDatabase("/b.7QB");
            EXPECT_EQ(c.text.size(), fs::file_size(File()));
        }
    }
}

// Uses the XML services without the fixture, so it installs them itself and resets them at the
// end. Each refused call answers false and leaves the document usable, which the later Save and
// reload confirm.
TEST(VXmlPrefsFileTest, TextsXmlCannotHoldAreRefused)
{
    testsupport::TempDir dir;
    InstallXmlPrefs();
    XmlPrefsDocument doc { (dir / "p.xml").string(), "", "Root", nullptr };
    // A missing occurrence appends one element: A[2] of none is the first A.
    EXPECT_TRUE(TheXmlServices().SetString(doc, "/Root/A[2]/B", "a & <b> \"c\""));
    // The first call left one A, so A[2] is again one past the end and appends the second, empty
    // A; xmllint counts 2 below.
    EXPECT_TRUE(TheXmlServices().SetString(doc, "/Root/A[2]", ""));
    // The refusals in turn: a control character XML does not allow, bytes that are not UTF-8, a
    // path under another root, and an element name beginning with a digit.
    EXPECT_FALSE(TheXmlServices().SetString(doc, "/Root/C", std::string("bell\x07")));
    EXPECT_FALSE(TheXmlServices().SetString(doc, "/Root/C", "\xFF\xFE"));
    EXPECT_FALSE(TheXmlServices().SetString(doc, "/Other/C", "x"));
    EXPECT_FALSE(TheXmlServices().SetString(doc, "/Root/1bad", "x"));
    // Only the second row holds a character that is not allowed, yet the whole list is refused,
    // the good first row included.
    EXPECT_FALSE(TheXmlServices().SetComplexNodeList(doc, "/Root/L", "E", { { { "F", "ok" } }, { { "F", "\x01" } } }));
    ASSERT_TRUE(TheXmlServices().Save(doc));
    TheXmlServices().Close(doc);

    // A fresh document loaded from disk, so the checks below see what was saved and not the tree
    // built above.
    XmlPrefsDocument back { (dir / "p.xml").string(), "", "", nullptr };
    ASSERT_TRUE(TheXmlServices().Load(back));
    std::string text;
    EXPECT_TRUE(TheXmlServices().GetString(back, "/Root/A[1]/B", text));
    EXPECT_EQ("a & <b> \"c\"", text);
    EXPECT_FALSE(TheXmlServices().GetString(back, "/Root/L", text)); // the refused list left nothing
    // An element that is present but empty answers true with an empty text, unlike the missing L
    // above, which answers false.
    EXPECT_TRUE(TheXmlServices().GetString(back, "/Root/A[2]", text));
    EXPECT_EQ("", text);
    TheXmlServices().Close(back);
    EXPECT_EQ("2", XPath(dir / "p.xml", "count(/Root/A)"));
    TheXmlServices() = XmlServices {};
}

} // namespace
