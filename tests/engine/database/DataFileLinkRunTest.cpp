// Two structures whose data files were swapped: each refuses the other's data file
// (nothing written to it), until a designer relinks it through the question and the
// "DataWEDD" dialog; the next run opens it without a question. Each run is a new
// process, headless, the scripted dialog provider answering.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/DataFileLink.h"
#include "host/DialogProvider.h"

#include <algorithm>

namespace {

using namespace dbrun;
using testsupport::ChildReport;

class DataFileLinkRunTest : public DatabaseRunFixture {
protected:
    // A run of the structure at `path` with these dialog answers; the link read in the
    // open and field F of record 0 come back.
    testsupport::ChildOutcome RunWith(const fs::path& path, std::vector<DialogScriptStep> answers)
    {
        structure = path.string();
        return testsupport::RunInChild([&] {
            for (DialogScriptStep& step : answers)
                DialogScript().Push(step);
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            int code = Run([] {
                ChildReport("value", StoredLong(0, -1));
                ChildReport("dataLink", ReadDataFileLink());
                ChildReport("structureLink", ReadStructureLink());
                // What a start-up method would do: a second record.
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                int32_t v = 99;
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
                TableState(1).modified = 1;
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
                RequestCacheFlush(true);
            });
            ChildReport("code", int64_t(code));
            ChildReport("open", gOpenSeen);
            ChildReport("form", DialogScript().LastFormName());
            ChildReport("shownStructure", DialogScript().LastFormVariables().count("vWEDDStruct")
                                              ? DialogScript().LastFormVariables().at("vWEDDStruct")
                                              : std::string());
            ChildReport("shownData", DialogScript().LastFormVariables().count("vWEDDData")
                                         ? DialogScript().LastFormVariables().at("vWEDDData")
                                         : std::string());
        });
    }

    // The first run of a new structure in its own folder: its data file made, with
    // record 0 holding `value`.
    std::string MakeWithRecord(const fs::path& folder, int32_t value)
    {
        fs::create_directories(folder);
        structure = (folder / "Base.7QB").string();
        MakeStructure();
        testsupport::ChildOutcome out = RunInNewProcess([value] {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            int32_t v = value;
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
            TableState(1).modified = 1;
            SaveRecord(1, nullptr, false);
            UnloadRecord(1);
            ChildReport("dataLink", ReadDataFileLink());
            ChildReport("structureLink", ReadStructureLink());
        });
        EXPECT_TRUE(out.Bool("open"));
        EXPECT_FALSE(out.Text("structureLink").empty()) << "the structure got a link with its data file";
        EXPECT_EQ(out.Text("structureLink"), out.Text("dataLink"));
        return out.Text("structureLink");
    }
};

TEST_F(DataFileLinkRunTest, ASwappedDataFileIsRefusedUntilRelinked)
{
    const fs::path one = home.path() / "one", two = home.path() / "two";
    const std::string linkOne = MakeWithRecord(one, 1);
    const std::string linkTwo = MakeWithRecord(two, 2);
    ASSERT_NE(linkOne, linkTwo);
    fs::rename(one / "Base.7QD", home.path() / "swap.7QD");
    fs::rename(two / "Base.7QD", one / "Base.7QD");
    fs::rename(home.path() / "swap.7QD", two / "Base.7QD");
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(one / "Base.7QD");

    // No answer (the question cancelled): refused, told, and the file untouched.
    testsupport::ChildOutcome refused = RunWith(one / "Base.7QB", {});
    EXPECT_FALSE(refused.Bool("open"));
    EXPECT_FALSE(refused.Has("value")) << "the run never reached the data";
    const std::vector<std::string> alerts = refused.All("alert");
    EXPECT_TRUE(std::any_of(alerts.begin(), alerts.end(), [](const std::string& text) {
        return text.find("belongs to another structure") != std::string::npos;
    })) << ::testing::PrintToString(alerts);
    EXPECT_EQ(before, testsupport::ReadFileBytes(one / "Base.7QD"));

    // The question accepted, the dialog cancelled: refused as well.
    testsupport::ChildOutcome cancelled =
        RunWith(one / "Base.7QB", { DialogScriptStep::Form("daccord", {}), DialogScriptStep::Cancel(DialogKind::Form) });
    EXPECT_FALSE(cancelled.Bool("open"));
    EXPECT_EQ("DataWEDD", cancelled.Text("form")) << ::testing::PrintToString(cancelled.All("asked"));
    EXPECT_EQ(linkOne, cancelled.Text("shownStructure"));
    EXPECT_EQ(linkTwo, cancelled.Text("shownData"));
    EXPECT_EQ(before, testsupport::ReadFileBytes(one / "Base.7QD"));

    // Relinked to structure one: opened, its records those of structure two.
    testsupport::ChildOutcome relinked = RunWith(
        one / "Base.7QB",
        { DialogScriptStep::Form("daccord", {}),
          DialogScriptStep::Form("DataWEDD", { { "vWEDDData", linkOne } }) });
    EXPECT_TRUE(relinked.Bool("open"));
    EXPECT_EQ(2, relinked.Int("value"));
    EXPECT_EQ(linkOne, relinked.Text("dataLink"));

    // The next run asks nothing (an unexpected dialog would be cancelled).
    testsupport::ChildOutcome next = RunWith(one / "Base.7QB", {});
    EXPECT_TRUE(next.Bool("open"));
    for (const std::string& asked : next.All("asked"))
        EXPECT_EQ(std::string::npos, asked.find("Link them anew")) << asked;
    EXPECT_EQ(2, next.Int("value"));

    // Structure two still refuses what is now structure one's data file, and its own.
    EXPECT_FALSE(RunWith(two / "Base.7QB", {}).Bool("open"));
}

TEST_F(DataFileLinkRunTest, TheLinkSitsInTheDataFilesPreferencesAsXml)
{
    const std::string doc =
        XmlWithTextAt("", kDataLinkNode, "Base & \x8A <1>");
    std::string text;
    ASSERT_TRUE(XmlTextAt(doc, kDataLinkNode, &text));
    EXPECT_EQ("Base & \x8A <1>", text);
    EXPECT_NE(std::string::npos, doc.find("<Preferences7Q><PreferencesDatabase><WEDD>Base &amp; &#xE4; &lt;1&gt;</WEDD>"))
        << doc;
    // Another node is kept, the link replaced in place, a missing one added.
    std::string withPath = XmlWithTextAt(doc, "/Preferences7Q/PreferencesDatabase/StructurePath", "/a/Base.7QB");
    std::string relinked = XmlWithTextAt(withPath, kDataLinkNode, "Other");
    ASSERT_TRUE(XmlTextAt(relinked, kDataLinkNode, &text));
    EXPECT_EQ("Other", text);
    ASSERT_TRUE(XmlTextAt(relinked, "/Preferences7Q/PreferencesDatabase/StructurePath", &text));
    EXPECT_EQ("/a/Base.7QB", text);
    EXPECT_FALSE(XmlTextAt("<Preferences7Q/>", kDataLinkNode, &text));
}

} // namespace
