// The program's real start: a database made by "7q --new" stores its structure's path in
// the data file's preferences (through Xerces); the next run, given only the data
// file, finds and opens that structure.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/DatabasePreferences.h"
#include "net/xml/VXmlPrefsFile.h"

namespace {

using namespace dbrun;

using DataFileNamesItsStructureTest = DatabaseRunFixture;

TEST_F(DataFileNamesItsStructureTest, OpeningTheDataFileAloneFindsTheStructure)
{
    newDatabase = true;
    const std::string made = structure;
    testsupport::ChildOutcome first = RunInNewProcess([] {}, ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));
    const std::string data = (fs::path(made).parent_path() / "Base.7QD").string();
    ASSERT_TRUE(fs::exists(data));

    const XmlServices saved = TheXmlServices();
    InstallXmlPrefs();
    EXPECT_EQ(made, ReadClosedDataFilePreference(data, kStructurePathNode, true));
    EXPECT_EQ("", ReadClosedDataFilePreference(made, kStructurePathNode, true)); // no data file
    TheXmlServices() = saved;

    newDatabase = false;
    structure = data;
    testsupport::ChildOutcome second = RunInNewProcess(
        [] { testsupport::ChildReport("structure", gDatabaseServices.OpenStructurePath()); }, ProgramLayers());
    EXPECT_TRUE(second.Bool("open"));
    EXPECT_EQ(made, second.Text("structure"));
}

} // namespace
