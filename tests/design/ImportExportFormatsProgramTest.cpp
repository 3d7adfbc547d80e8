// The file formats in the program's real start: a dBASE file of another program and a
// SYLK file are recognised by their probes and imported into the database; the next
// run exports the records as dBASE (names and texts through the shipped code-page
// table) and in the own format; the run after it imports the own format back.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"
#include "engine/database/CurrentSelections.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"

#include <fstream>
#include <iterator>

namespace {

using namespace dbrun;

using ImportExportFormatsProgramTest = DatabaseRunFixture;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Le(uint32_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char(v >> (8 * i)));
    return s;
}

// Imports the file into table 1 through the reader its type and probe choose; the
// format, and how many records the selection holds after.
std::pair<int64_t, int64_t> ImportFile(const std::string& path, const std::string& extension, int16_t mode)
{
    VFile file(path.c_str());
    IE_Settings s;
    s.table = 1;
    s.mode = mode;
    auto stream = std::make_unique<VFileStream>(&file);
    if (stream->OpenReading() != 0)
        return { -1, -1 };
    int32_t size = stream->GetSize();
    s.SetInputStream(std::move(stream));
    if (!s.ChooseReader(size, GetTypeForExtension(ExtensionCodeOfText(extension.c_str())), false))
        return { -2, -2 };
    s.Engine()->Analyse();
    int16_t field = 1;
    for (IE_Field* c : s.ImportColumns()) {
        IE_Item item { 1, field++, {} };
        c->BindItem(&item, true);
    }
    SelectAllRecords(1);
    if (!s.Engine()->Import())
        return { s.format, -3 };
    return { s.format, int64_t(SelectionRecords(1).size()) };
}

bool ExportFile(const std::string& path, uint8_t format)
{
    IE_Settings s;
    s.table = 1;
    s.format = format;
    s.CreateEngine();
    s.SetExportFile(std::u16string(path.begin(), path.end()));
    s.ExportColumnsFromTable();
    SelectAllRecords(1);
    return s.Engine()->Export();
}

TEST_F(ImportExportFormatsProgramTest, ImportedFilesReachTheNextRunsExports)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Count", kFieldLongValue, 0, 0 } });
    const std::string folder = home.path().string();
    // A dBASE file as DOS programs write it: e-acute is 0x82 in code page 437.
    std::string dbf = std::string(1, '\3') + "h\1\1" + Le(2, 4) + Le(97, 2) + Le(1 + 10 + 5, 2) + std::string(20, '\0');
    dbf += std::string("NAME\0\0\0\0\0\0\0C\0\0\0\0\x0a\0", 18) + std::string(14, '\0');
    dbf += std::string("COUNT\0\0\0\0\0\0N\0\0\0\0\x05\0", 18) + std::string(14, '\0');
    dbf += "\r";
    dbf += std::string(" \x82") + "cole" + std::string(5, ' ') + "    7";
    dbf += std::string("*Deleted") + std::string(3, ' ') + "    9";
    dbf += std::string(1, '\x1a');
    dbf.replace(4, 4, Le(2, 4));
    { std::ofstream(folder + "/Schools.dbf", std::ios::binary) << dbf; }
    { std::ofstream(folder + "/More.slk", std::ios::binary) << "ID;PX\r\nC;Y1;X1;K\"Ann\"\r\nC;X2;K3\r\nE\r\n"; }

    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            auto [format, count] = ImportFile(folder + "/Schools.dbf", "DBF", kIEModeCreate);
            testsupport::ChildReport("dbf format", format);
            testsupport::ChildReport("dbf count", count);
            auto [sylk, total] = ImportFile(folder + "/More.slk", "SLK", kIEModeCreate);
            testsupport::ChildReport("sylk format", sylk);
            testsupport::ChildReport("sylk count", total);
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));
    EXPECT_EQ(kIEFormatDBF, first.Int("dbf format"));
    EXPECT_EQ(1, first.Int("dbf count"));
    EXPECT_EQ(kIEFormatSYLK, first.Int("sylk format"));
    EXPECT_EQ(1, first.Int("sylk count"));

    testsupport::ChildOutcome second = RunInNewProcess(
        [&] {
            testsupport::ChildReport("records", int64_t(CountTableRecords(1)));
            testsupport::ChildReport("dbf", ExportFile(folder + "/Out.dbf", kIEFormatDBF));
            testsupport::ChildReport("own", ExportFile(folder + "/Out.7qie", kIEFormat7Q));
        },
        ProgramLayers());
    ASSERT_TRUE(second.Bool("open"));
    EXPECT_EQ(2, second.Int("records"));
    EXPECT_TRUE(second.Bool("dbf"));
    EXPECT_TRUE(second.Bool("own"));
    std::string out = Bytes(folder + "/Out.dbf");
    ASSERT_GT(out.size(), 97u);
    EXPECT_EQ(2, out[4]);
    EXPECT_EQ(std::string("Name\0", 5), out.substr(32, 5));
    EXPECT_NE(std::string::npos, out.find(" \x82" "cole")) << "the shipped table writes e-acute as 0x82";
    EXPECT_NE(std::string::npos, out.find(" Ann "));
    std::string own = Bytes(folder + "/Out.7qie");
    ASSERT_GT(own.size(), 20u);
    EXPECT_EQ("7QIE", own.substr(0, 4));

    testsupport::ChildOutcome third = RunInNewProcess(
        [&] {
            auto [format, count] = ImportFile(folder + "/Out.7qie", "7QIE", kIEModeReplace);
            testsupport::ChildReport("format", format);
            testsupport::ChildReport("count", count);
            testsupport::ChildReport("records", int64_t(CountTableRecords(1)));
        },
        ProgramLayers());
    ASSERT_TRUE(third.Bool("open"));
    EXPECT_EQ(kIEFormat7Q, third.Int("format"));
    EXPECT_EQ(2, third.Int("count"));
    EXPECT_EQ(2, third.Int("records")); // replace mode: the two records took the old ones' place
}

} // namespace
