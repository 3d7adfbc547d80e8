// An import that makes its table, run in an opened database (the program's own open,
// in a new process each time): the table's name and fields come from the settings and
// the columns, the columns are bound to the new fields, and a table that cannot be made
// is told and changes nothing.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Settings.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "framework/files/VFile.h"
#include "net/xml/XmlText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Runs imports with createTable set inside child processes and checks the tables, fields and
// records they leave. SetUp makes a structure with one table and a text file that both tests read.
// A test opens the file first, which makes the columns, then sets the new table's name and adjusts
// the columns, and Import() on the engine makes the table and fills it. The helpers read the
// engine's own table and record data, so they are called inside the child, where the database is
// open.
std::string TableName(int16_t table)
{
    Str255 name = {};
    EngineTableName(table, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// The defaulted comparison covers name, type and length, so a whole field list can be checked
// against an expected one in a single step.
struct FieldSeen {
    std::string name;
    uint8_t type;
    int16_t length;
    bool operator==(const FieldSeen&) const = default;
};

// Fields are numbered from 1. A descriptor starts with its name as a length byte followed by the
// characters.
std::vector<FieldSeen> FieldsOf(int16_t table)
{
    std::vector<FieldSeen> out;
    Handle fa = TableEntryOf(table)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        int16_t length = 0;
        // Copied byte by byte because the descriptor is a plain byte array, which promises no
        // alignment for a 16-bit read.
        std::memcpy(&length, d + kFdAlphaLength, 2);
        out.push_back({ std::string(reinterpret_cast<const char*>(d + 1), d[0]), d[kFdType], length });
    }
    return out;
}

// Works on the record now loaded for the table, and for alpha fields only: their first byte is the
// length and is skipped. An empty result is caught first, since there would be no byte to skip.
std::string FieldText(int16_t table, int16_t field)
{
    std::vector<uint8_t> bytes;
    GetRecordFieldBytes(TableState(table).image, field, bytes);
    return bytes.empty() ? std::string() : std::string(bytes.begin() + 1, bytes.end());
}

class NewTableImportTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure();
        path = (home.path() / "in.txt").string();
        std::ofstream out(path, std::ios::binary);
        // The first line gives a repeated title and an empty one; two records of four values
        // follow.
        out << "Name\tName\t\tWhen\rAnn\t1.5\tx\t12\rBo\t-2\ty\t7\r";
    }
    std::string path;
};

TEST_F(NewTableImportTest, TheColumnsBecomeTheNewTablesFieldsAndItsRecords)
{
    const std::string file = path;
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        IE_Settings settings(false);
        settings.columnTitles = 1;
        ASSERT_TRUE(settings.OpenImportFile(std::make_unique<VFile>(XmlFromUtf8(file).c_str()), false));
        settings.createTable = 1;
        settings.newTableName = std::string(40, 'P'); // kept to 31 characters
        const std::vector<IE_Field*> columns = settings.ImportColumns();
        // Must hold before the loop below, which indexes two arrays of four entries by column.
        ASSERT_EQ(4u, columns.size());
        // The kinds and widths the user chose; a kind no field has makes an alpha field.
        const uint8_t kinds[] = { kIEAlpha, kIEReal, kIEFixedString, kIELong };
        // The 12 becomes the first field's length. The fixed string column has no width and gets
        // an alpha field of 80, while the real and long fields show a length of 0.
        const int16_t widths[] = { 12, 0, 0, 0 };
        for (size_t i = 0; i < columns.size(); ++i) {
            columns[i]->kind = kinds[i];
            columns[i]->width = widths[i];
        }
        // A column bound to a variable gives its field the variable's name.
        IE_Item variable { 0, 0, "vWhen" };
        // The variable's name wins over the column's title, so the field is called "vWhen" and not
        // "When".
        columns[3]->BindItem(&variable, false);
        EXPECT_TRUE(settings.Engine()->Import());

        ASSERT_EQ(2u, TableEntries().size());
        EXPECT_EQ(std::string(31, 'P'), TableName(2));
        // A repeated name and an empty one are numbered.
        EXPECT_EQ((std::vector<FieldSeen> { { "Name", kFieldAlpha, 12 }, { "Field2", kFieldRealValue, 0 },
                                            { "Field3", kFieldAlpha, 80 }, { "vWhen", kFieldLongValue, 0 } }),
                  FieldsOf(2));
        // The settings now name the table that was made and no longer ask for a new one.
        EXPECT_EQ(2, settings.table);
        EXPECT_EQ(0, settings.createTable);
        // Every column is bound to the field of its own position, including the last, which was
        // bound to a variable before the import.
        for (size_t i = 0; i < columns.size(); ++i) {
            ASSERT_TRUE(columns[i]->item) << i;
            EXPECT_EQ(2, columns[i]->item->table) << i;
            EXPECT_EQ(int16_t(i + 1), columns[i]->item->field) << i;
        }
        // The selection holds the imported records, in file order.
        const std::vector<int32_t> records = SelectionRecords(2);
        ASSERT_EQ(2u, records.size());
        ASSERT_TRUE(LoadRecordImage(records[1], 2, false, false, nullptr));
        EXPECT_EQ("Bo", FieldText(2, 1));
        EXPECT_EQ("y", FieldText(2, 3));
        std::vector<uint8_t> when;
        // A long field has no length byte, so its four bytes are taken raw and not through
        // FieldText. They are copied out before the record is unloaded.
        GetRecordFieldBytes(TableState(2).image, 4, when);
        UnloadRecord(2);
        int32_t seven = 0;
        ASSERT_EQ(4u, when.size());
        std::memcpy(&seven, when.data(), 4);
        EXPECT_EQ(7, seven);
        settings.CloseImportFile();
    });
    EXPECT_EQ(0, out.Int("code"));
    // A second process sees only what was saved, so this shows the table and its records reached
    // the files.
    testsupport::ChildOutcome again = RunInNewProcess([] {
        ASSERT_EQ(2u, TableEntries().size());
        EXPECT_EQ(2, CountTableRecords(2));
        EXPECT_EQ("vWhen", FieldsOf(2)[3].name);
    });
    EXPECT_TRUE(again.Bool("open"));
}

TEST_F(NewTableImportTest, ATableThatCannotBeMadeIsToldAndChangesNothing)
{
    const std::string file = path;
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        struct Case {
            const char* what;
            std::string name;
        };
        for (const Case& c : { Case { "the name of a table there is", "T" }, Case { "a refused character", "A/B" } }) {
            // Each case starts with no reports, so one left by the case before cannot count as
            // told.
            IEReports().clear();
            IE_Settings settings(false);
            settings.columnTitles = 1;
            ASSERT_TRUE(settings.OpenImportFile(std::make_unique<VFile>(XmlFromUtf8(file).c_str()), false)) << c.what;
            // Table 1 is the target before the import, so the checks below can show that a refusal
            // neither sends the rows there nor changes the choice.
            settings.SetTable(1);
            settings.createTable = 1;
            settings.newTableName = c.name;
            EXPECT_FALSE(settings.Engine()->Import()) << c.what;
            EXPECT_EQ(1u, TableEntries().size()) << c.what;
            EXPECT_EQ(0, CountTableRecords(1)) << c.what;
            EXPECT_EQ(1, settings.table) << c.what;
            // Still set after a refusal, whereas an import that succeeds sets it to 0.
            EXPECT_EQ(1, settings.createTable) << c.what;
            // A column passes with no item at all or with one that is not a field.
            for (IE_Field* column : settings.ImportColumns())
                EXPECT_FALSE(column->item && column->item->IsField()) << c.what;
            bool told = false;
            for (const IEReportRecord& r : IEReports())
                told = told || r.message.rfind("The new table for the import cannot be created.", 0) == 0;
            EXPECT_TRUE(told) << c.what;
            settings.CloseImportFile();
        }
        // A name left empty takes the list's name and the table's number.
        IE_Settings settings(false);
        ASSERT_TRUE(settings.OpenImportFile(std::make_unique<VFile>(XmlFromUtf8(file).c_str()), false));
        settings.createTable = 1;
        settings.newTableName.clear();
        EXPECT_TRUE(settings.Engine()->Import());
        // The number is 2 although two attempts were refused just before in this process, so a
        // refusal uses up no table number.
        EXPECT_EQ("Table2", TableName(2));
        settings.CloseImportFile();
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace
