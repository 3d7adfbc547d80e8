// An open database grown by a table, the way the program opens one: the table is
// written to and read in the run that made it, and a new process opening the files
// again finds the table, its fields and its records. Refused tables change nothing.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/StructureGrowth.h"
#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using StructureGrowthRunTest = DatabaseRunFixture;

// The buffer starts zeroed, so a call that fills in nothing yields an empty string.
std::string TableName(int16_t table)
{
    Str255 name = {};
    EngineTableName(table, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// A field descriptor starts with the name's length byte and letters. A field number without a
// descriptor gives an empty string, which fails a comparison instead of reading through null.
std::string FieldName(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    return d ? std::string(reinterpret_cast<const char*>(d + 1), d[0]) : std::string();
}

// Adds one record to table 2: new image, both fields, save, unload. A failed assertion leaves just
// this helper and the caller goes on, so the later comparison of records fails as well.
void SaveRecord2(const std::string& name, int32_t age)
{
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 2, false, false, nullptr));
    // An alpha value is stored as a length byte and its letters, so "Ann" becomes four bytes
    // beginning with 3.
    std::string alpha(1, char(name.size()));
    alpha += name;
    ASSERT_TRUE(SetRecordFieldBytes(TableState(2).image, 1, alpha.data(), int32_t(alpha.size())));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(2).image, 2, &age, 4));
    // The fields were written straight into the image, so the record is marked as modified by hand
    // before it is saved.
    TableState(2).modified = 1;
    ASSERT_EQ(0, SaveRecord(2, nullptr, false));
    UnloadRecord(2);
}

// The records of table 2 in record order, as "name:age".
std::vector<std::string> ReadRecords2()
{
    std::vector<std::string> out;
    // A record that cannot be loaded is skipped, so a lost one shows as a shorter list.
    for (int32_t record : AllRecordNumbers(2)) {
        if (!LoadRecordImage(record, 2, false, false, nullptr))
            continue;
        std::vector<uint8_t> name, age;
        GetRecordFieldBytes(TableState(2).image, 1, name);
        GetRecordFieldBytes(TableState(2).image, 2, age);
        // Unloading here is fine because both fields were already copied into vectors.
        UnloadRecord(2);
        int32_t years = 0;
        // An age of any other size stays 0 in the text, so it differs from the ages the tests
        // save.
        if (age.size() == 4)
            std::memcpy(&years, age.data(), 4);
        // The first byte is the length and is left out; the test for empty keeps begin() + 1
        // within the vector.
        out.push_back((name.empty() ? std::string() : std::string(name.begin() + 1, name.end())) + ":"
                      + std::to_string(years));
    }
    return out;
}

TEST_F(StructureGrowthRunTest, ATableAddedWhileOpenIsWrittenReadAndThereAtTheNextOpen)
{
    MakeStructure();
    // Each run is a process of its own, so the next one can learn of the table from the files
    // alone. A fatal assertion inside ends just the lambda; the parent checks the reported code
    // after the run.
    testsupport::ChildOutcome made = RunInNewProcess([] {
        int16_t table = 0;
        ASSERT_EQ(0, AddTableToOpenDatabase("People", { { "Name", kFieldAlpha, 20 }, { "Age", kFieldLongValue, 0 } },
                                            &table));
        ASSERT_EQ(2, table);
        EXPECT_EQ(2u, TableEntries().size());
        // The runtime record must exist at once, since the saves below use the new table without
        // reopening the database.
        EXPECT_NE(nullptr, TableRuntimeRecord(2));
        EXPECT_EQ("People", TableName(2));
        SaveRecord2("Ann", 31);
        SaveRecord2("Bo", 42);
        EXPECT_EQ((std::vector<std::string> { "Ann:31", "Bo:42" }), ReadRecords2());
        // The table that was there goes on as before.
        ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
        // One record goes into the older table too; the next run counts it, which shows that
        // growth left table 1 writable.
        int32_t v = 7;
        ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
        TableState(1).modified = 1;
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
        SelectAllRecords(2);
        EXPECT_EQ(2u, SelectionRecords(2).size());
    });
    EXPECT_EQ(0, made.Int("code"));

    testsupport::ChildOutcome again = RunInNewProcess([] {
        // Fatal, because the checks below reach into the entry of table 2, which must exist.
        ASSERT_EQ(2u, TableEntries().size());
        EXPECT_EQ("People", TableName(2));
        EXPECT_EQ("Name", FieldName(2, 1));
        EXPECT_EQ("Age", FieldName(2, 2));
        EXPECT_EQ(kFieldAlpha, FieldArrayType(TableEntryOf(2)->fieldArray, 1));
        EXPECT_EQ(kFieldLongValue, FieldArrayType(TableEntryOf(2)->fieldArray, 2));
        EXPECT_EQ((std::vector<std::string> { "Ann:31", "Bo:42" }), ReadRecords2());
        EXPECT_EQ(1, CountTableRecords(1));
        // A third table after a reopen takes the next number.
        int16_t table = 0;
        ASSERT_EQ(0, AddTableToOpenDatabase("Places", { { "City", kFieldAlpha, 30 } }, &table));
        EXPECT_EQ(3, table);
    });
    EXPECT_EQ(0, again.Int("code"));
    EXPECT_TRUE(again.Bool("open"));
    testsupport::ChildOutcome third = RunInNewProcess([] {
        ASSERT_EQ(3u, TableEntries().size());
        EXPECT_EQ("Places", TableName(3));
        // Adding "Places" in the run before must not have disturbed the records of "People".
        EXPECT_EQ((std::vector<std::string> { "Ann:31", "Bo:42" }), ReadRecords2());
    });
    EXPECT_EQ(0, third.Int("code"));
}

TEST_F(StructureGrowthRunTest, ARefusedTableLeavesTheDatabaseAsItWas)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess([] {
        struct Case {
            const char* what;
            std::string name;
            std::vector<NewTableField> fields;
            int16_t error;
        };
        // The first three cases are refused for the name and the last three for the fields. The
        // last has one field more than a table may hold.
        const std::vector<Case> cases = {
            { "a name the structure has", "t", { { "A", kFieldAlpha, 10 } }, kErrBadTable },
            { "an empty name", "", { { "A", kFieldAlpha, 10 } }, kErrBadTable },
            { "a name with a refused character", "A+B", { { "A", kFieldAlpha, 10 } }, kErrBadTable },
            { "a subtable field", "Sub", { { "S", kFieldSubtable, 0 } }, kErrBadField },
            { "a type no field has", "Odd", { { "X", 5, 0 } }, kErrBadField },
            { "more fields than a table holds", "Wide",
              std::vector<NewTableField>(size_t(kMaxTableFields) + 1, NewTableField { "F", kFieldLongValue, 0 }),
              kErrBadField },
        };
        // Taken before the first attempt: a refused table must leave no trace in the data file
        // either, not just in the structure.
        const size_t dataTables = TheDataFile().tables.size();
        for (const Case& c : cases) {
            // Starts at 0 for each case, so the check that it is still 0 shows that a refusal
            // hands out no number.
            int16_t table = 0;
            EXPECT_EQ(c.error, AddTableToOpenDatabase(c.name, c.fields, &table)) << c.what;
            EXPECT_EQ(0, table) << c.what;
            EXPECT_EQ(1u, TableEntries().size()) << c.what;
            EXPECT_EQ(dataTables, TheDataFile().tables.size()) << c.what;
            // Table 2 is the number the refused table would have received.
            EXPECT_EQ(nullptr, TableRuntimeRecord(2)) << c.what;
        }
        // Up to 255 tables, and not one more.
        for (int16_t t = 2; t <= kMaxStructureTables; ++t) {
            // Table 1 already exists, so 254 additions reach the limit, and each name carries the
            // number its table must get: "T2" is table 2.
            int16_t table = 0;
            ASSERT_EQ(0, AddTableToOpenDatabase("T" + std::to_string(t), { { "F", kFieldLongValue, 0 } }, &table));
            ASSERT_EQ(t, table);
        }
        int16_t table = 0;
        EXPECT_EQ(kErrBadTable, AddTableToOpenDatabase("OneTooMany", { { "F", kFieldLongValue, 0 } }, &table));
        EXPECT_EQ(size_t(kMaxStructureTables), TableEntries().size());
    });
    EXPECT_EQ(0, out.Int("code"));
    // The reopened files must hold all 255 tables. The last one is checked by name and by field,
    // since it is the entry a miscounted size would lose first.
    testsupport::ChildOutcome again = RunInNewProcess([] {
        EXPECT_EQ(size_t(kMaxStructureTables), TableEntries().size());
        EXPECT_EQ("T255", TableName(kMaxStructureTables));
        EXPECT_EQ("F", FieldName(kMaxStructureTables, 1));
    });
    EXPECT_EQ(0, again.Int("code"));
    EXPECT_TRUE(again.Bool("open"));
}

} // namespace
