// The XML subsystem the way the program runs it: its start makes the XML manager and
// leaves the libraries to their first use (the open's preferences start Xerces, the
// first XSLT command Xalan), closed to the network; the database's open reads and writes
// the data file's preferences through the XML table; the settings file the open saves
// is read by xmllint, and by the next run, each in a new process.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/GlobalInit.h"
#include "app/ProgramMain.h"
#include "app/RecentDatabases.h"
#include "app/services/XmlServices.h"
#include "engine/database/DatabasePreferences.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlCommandSupport.h"
#include "tests/net/xml/XmlLint.h"

#include <xercesc/util/PlatformUtils.hpp>

namespace {

using namespace dbrun;

using ProgramXmlTest = DatabaseRunFixture;

void ReportXmlState()
{
    testsupport::ChildReport("xsltAtStart", Globals().xsltStarted);
    testsupport::ChildReport("xmlAtStart", Globals().xmlStarted);
    testsupport::ChildReport("xmlStarted", XmlSupportAvailable());
    testsupport::ChildReport("xsltStarted", EnsureXsltStarted());
    testsupport::ChildReport("netAccessor", xercesc::XMLPlatformUtils::fgNetAccessor != nullptr);
    testsupport::ChildReport("manager", TheXmlManager() != nullptr);
    testsupport::ChildReport("documents", int64_t(TheXmlManager() != nullptr ? TheXmlManager()->DocumentCount() : 99));
    testsupport::ChildReport("tableAvailable", TheXmlServices().Available());
    std::string path;
    testsupport::ChildReport("structurePathRead", int64_t(ReadStructurePathPreference(&path)));
    testsupport::ChildReport("structurePath", path);
    testsupport::ChildReport("recentFile", RecentDatabasesFile());
}

TEST_F(ProgramXmlTest, TheStartTheOpenAndTheSettingsFileOfARun)
{
    newDatabase = true;
    const std::string made = structure;
    testsupport::ChildOutcome first = RunInNewProcess(ReportXmlState, ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));
    EXPECT_FALSE(first.Bool("xsltAtStart")) << "Xalan waits for the first transformation";
    EXPECT_FALSE(first.Bool("xmlAtStart")) << "the XML commands' start waits for their first use";
    EXPECT_TRUE(first.Bool("xmlStarted"));
    EXPECT_TRUE(first.Bool("xsltStarted"));
    EXPECT_FALSE(first.Bool("netAccessor")) << "no parse may reach the network";
    EXPECT_TRUE(first.Bool("manager"));
    EXPECT_EQ(0, first.Int("documents"));
    EXPECT_TRUE(first.Bool("tableAvailable"));
    // The open wrote the structure's path into the data file's preferences.
    EXPECT_EQ(0, first.Int("structurePathRead"));
    EXPECT_EQ(made, first.Text("structurePath"));

    // The recent-databases file the open saved, read by another parser.
    const fs::path recent = first.Text("recentFile");
    ASSERT_TRUE(fs::exists(recent)) << recent;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(recent);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(0u, text.find("\xEF\xBB\xBF<?xml")) << text;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ('\r', text[i - 1]) << "every line ends in CR LF";
        }
    int status = -1;
    EXPECT_EQ(made, xmllint::XPath(recent, "string(/*/*[local-name()='RecentItems']/*[1]/*[local-name()='DatabaseName'])",
                                   &status));
    EXPECT_EQ(0, status);

    // The next run opens the same database: its preferences read back through the
    // table, the settings file loaded and left as it is (nothing changed in it).
    newDatabase = false;
    testsupport::ChildOutcome second = RunInNewProcess(ReportXmlState, ProgramLayers());
    ASSERT_TRUE(second.Bool("open"));
    EXPECT_TRUE(second.Bool("manager"));
    EXPECT_EQ(made, second.Text("structurePath"));
    const std::vector<uint8_t> after = testsupport::ReadFileBytes(recent);
    EXPECT_EQ(bytes, after) << "the same database first: the file is not written again";
}

} // namespace
