// An import into a new table, the way the built 7q runs it: the "On Startup" method
// takes import settings that ask for a new table "People" (from a BLOB field of table
// 1), imports a titled text file with them, and exports the new table's records.
// The settings the BLOB takes back name the table that exists: a second import with
// them adds to it. A new process on the same files then finds the table: it selects,
// queries and exports its records.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"

#include "data/io/IE_Settings.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/files/VHandleStream.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;
using calllines::F;

constexpr int16_t kCmdAllRecords = 47, kCmdQuery = 48, kCmdFirstRecord = 50, kCmdExportText = 167,
                  kCmdImportData = 665;
constexpr uint8_t kOperatorEqual = 6;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Import settings for a titled, tab-delimited text file into a new table.
std::string NewTableSettings(const std::string& tableName)
{
    CreateMemoryMgr();
    IE_Settings settings(false);
    settings.format = kIEFormatText;
    settings.createTable = 1;
    settings.newTableName = tableName;
    settings.columnTitles = 1;
    settings.firstLine = 1;
    settings.filePath.clear();
    Handle h = nullptr;
    std::string bytes;
    {
        VHandleStream stream(&h);
        EXPECT_EQ(0, stream.OpenWriting());
        EXPECT_TRUE(settings.WriteSettings(stream));
        stream.CloseWriting(true);
    }
    if (h) {
        bytes.assign(reinterpret_cast<const char*>(*h), size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
    }
    return bytes;
}

// The settings in the BLOB field of table 1's one record (saved by a run of the
// engine alone), and the method's lines that take them into vSettings.
std::vector<Handle> SettingsLines()
{
    TokenLineBuilder assign;
    assign.Named(kTokProcessVariable, "vSettings").Kind(kTokAssign).Field(2, 1);
    return { Line("", kCmdAllRecords, { F(1, 0) }), Line("", kCmdFirstRecord, { F(1, 0) }), assign.Take() };
}

// QUERY([table]; [table]field = text)
Handle QueryLine(int16_t table, int16_t field, const std::string& text)
{
    TokenLineBuilder b;
    b.Command(kCmdQuery).Kind(kTokOpenParen).Field(0, table).Kind(kTokSeparator);
    b.Field(field, table).Operator(kOperatorEqual).Alpha(text).Kind(kTokCloseParen);
    return b.Take();
}

class NewTableImportProgramTest : public StartupMethodProgramTest {
protected:
    void SetUp() override
    {
        StartupMethodProgramTest::SetUp();
        MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "Settings", kFieldBlob, 0, 0 } });
    }
    void StoreSettings(const std::string& settings)
    {
        testsupport::ChildOutcome out = RunInNewProcess([&] {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 2, settings.data(), int32_t(settings.size())));
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        });
        ASSERT_EQ(0, out.Int("code"));
    }
    int RunProgram(const std::vector<Handle>& method)
    {
        AddStartupMethod(method);
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure }, {});
        const int code = program.Finish();
        errors += program.Errors();
        return code;
    }
    std::string errors;
};

TEST_F(NewTableImportProgramTest, AnImportMakesItsTableWhichTheNextRunReadsAndQueries)
{
    {
        std::ofstream out(home.path() / "people.txt", std::ios::binary);
        out << "Name\tCity\rAnn\tOslo\rBo\tRiga\rCy\tOslo\r";
    }
    StoreSettings(NewTableSettings("People"));
    std::vector<Handle> first = SettingsLines();
    for (Handle h : { Line("", kCmdImportData, { S("people.txt"), V("vSettings") }),
                      Line("", kCmdAllRecords, { F(2, 0) }), Line("", kCmdExportText, { F(2, 0), S("first.txt") }),
                      // The settings came back naming table 2: the same file again goes into it.
                      Line("", kCmdImportData, { S("people.txt"), V("vSettings") }),
                      Line("", kCmdAllRecords, { F(2, 0) }), Line("", kCmdExportText, { F(2, 0), S("twice.txt") }),
                      Line("", kCmdQuit, {}) })
        first.push_back(h);
    ASSERT_EQ(0, RunProgram(first)) << errors;
    // Exported for this platform: CR LF after each record.
    const std::string records = "Ann\tOslo\r\nBo\tRiga\r\nCy\tOslo\r\n";
    EXPECT_EQ(records, Read(home.path() / "first.txt")) << errors;
    EXPECT_EQ(records + records, Read(home.path() / "twice.txt")) << errors;

    // A new process: the table, its fields and its records come from the files alone.
    ASSERT_EQ(0, RunProgram({ Line("", kCmdAllRecords, { F(2, 0) }), Line("", kCmdExportText, { F(2, 0), S("again.txt") }),
                              QueryLine(2, 2, "Oslo"), Line("", kCmdExportText, { F(2, 0), S("oslo.txt") }),
                              Line("", kCmdQuit, {}) }))
        << errors;
    EXPECT_EQ(records + records, Read(home.path() / "again.txt")) << errors;
    EXPECT_EQ("Ann\tOslo\r\nCy\tOslo\r\nAnn\tOslo\r\nCy\tOslo\r\n", Read(home.path() / "oslo.txt")) << errors;
    // Table 1 kept its one record.
    testsupport::ChildOutcome after = RunInNewProcess([] {
        EXPECT_EQ(2u, TableEntries().size());
        EXPECT_EQ(1, CountTableRecords(1));
        EXPECT_EQ(6, CountTableRecords(2));
        // The import gave the new table its input and output forms.
        EXPECT_EQ(2, FormListCount(TheDatabaseContext().formLists.at(1)));
    });
    EXPECT_TRUE(after.Bool("open"));
}

TEST_F(NewTableImportProgramTest, ANewTableNamedLikeOneThereIsRefusedAndNothingIsImported)
{
    {
        std::ofstream out(home.path() / "people.txt", std::ios::binary);
        out << "Name\tCity\rAnn\tOslo\r";
    }
    StoreSettings(NewTableSettings("T"));
    std::vector<Handle> lines = SettingsLines();
    lines.push_back(Line("", kCmdImportData, { S("people.txt"), V("vSettings") }));
    lines.push_back(Line("", kCmdAllRecords, { F(1, 0) }));
    lines.push_back(Line("", kCmdExportText, { F(1, 0), S("t.txt") }));
    lines.push_back(Line("", kCmdQuit, {}));
    ASSERT_EQ(0, RunProgram(lines)) << errors;
    // The user is told, table 1 got nothing, and the structure still has one table.
    EXPECT_NE(std::string::npos, errors.find("The new table for the import cannot be created.")) << errors;
    const std::string t = Read(home.path() / "t.txt");
    EXPECT_EQ(1, std::count(t.begin(), t.end(), '\r')) << t;
    testsupport::ChildOutcome again = RunInNewProcess([] { EXPECT_EQ(1u, TableEntries().size()); });
    EXPECT_TRUE(again.Bool("open"));
}

} // namespace
