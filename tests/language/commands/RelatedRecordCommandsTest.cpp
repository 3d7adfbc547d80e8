// Relate one, save and create related one, and relate many through a field, typed as
// the user writes them and run by the program's interpreter over a real data file
// whose relation fields are indexed.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "language/runtime/FieldConversion.h"
#include "language/commands/RecordCommands.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// Line: F long, C long related to One's ID. One: ID long, Code long, Name alpha,
// Notes text. Other: X long.
enum : int16_t { kLine = 1, kOne = 2, kOther = 3 };
const std::vector<TableDesc> kTables = {
    { "Line", true, { { "F" }, { "C", kFieldLongValue, 0, kFieldFlagIndexed } } },
    { "One", true, { { "ID", kFieldLongValue, 0, kFieldFlagIndexed }, { "Code", kFieldLongValue, 0, kFieldFlagIndexed },
                     { "Name", kFieldAlpha, 20, kFieldFlagIndexed }, { "Notes", kFieldTextValue } } },
    { "Other", true, { { "X", kFieldLongValue, 0, kFieldFlagIndexed } } },
};
// Line's field 2 (C) points at One's field 1 (ID). It is the single relation, so Line's F serves
// the cases that expect kErrNoRelation.
const std::vector<RelationDesc> kRelations = { { kLine, 2, kOne, 1 } };

// Two One records (ID 1 code 10 "a", ID 2 code 20 "b") and three lines (C 2, 2, 1).
const std::vector<std::string> kData = {
    "CREATE RECORD([One])",  "[One]ID := 1",      "[One]Code := 10",      "[One]Name := \"a\"",
    "SAVE RECORD([One])",    "CREATE RECORD([One])", "[One]ID := 2",      "[One]Code := 20",
    "[One]Name := \"b\"",  "SAVE RECORD([One])", "CREATE RECORD([Line])", "[Line]C := 2",
    "SAVE RECORD([Line])",   "CREATE RECORD([Line])", "[Line]C := 2",     "SAVE RECORD([Line])",
    "CREATE RECORD([Line])", "[Line]C := 1",      "SAVE RECORD([Line])",
};

// Reads the field from the loaded record's image, not from the file, so unsaved changes are seen.
// No record loaded, no such field or a value that is not four bytes long all give 0.
int32_t LongField(int16_t table, int16_t field)
{
    int32_t v = 0;
    std::vector<uint8_t> bytes;
    if (TableState(table).image != nullptr && GetRecordFieldBytes(TableState(table).image, field, bytes) &&
        bytes.size() == 4)
        std::memcpy(&v, bytes.data(), 4);
    return v;
}

class RelatedRecordCommandsTest : public StructureFixture {};

TEST_F(RelatedRecordCommandsTest, TypedCommandsFollowRelationsThroughAField)
{
    // In the expectations -1 for oneRecord means that One has no current record, while -2 means it
    // is not checked. For lineC and oneSelected it is -1 that switches the check off.
    struct Case {
        const char* what;
        std::vector<std::string> lines; // after the first line of Line is loaded
        int16_t error;
        int32_t oneRecord;  // One's current record afterwards
        int32_t oneCount;   // One's records afterwards
        int32_t lineC = -1; // Line's C afterwards (-1: not checked)
        int32_t oneSelected = -1;
    };
    // Record numbers count from 0, so ID 1 is record 0 and ID 2 is record 1. The loaded line has C
    // 2. Thus "[Line]C := 10" with a lookup by Code finds record 0, and that record's ID 1 is
    // written back to C; with 30 nothing is found and C keeps 30. The old related one ignores the
    // typed 1, uses the stored 2 and lands on record 1.
    const std::vector<Case> cases = {
        { "relate one by the value", { "RELATE ONE([Line]C)" }, 0, 1, 2, 2, 1 },
        { "relate one of a value without a record", { "[Line]C := 7", "RELATE ONE([Line]C)" }, 0, -1, 2, 7, 0 },
        { "old related one takes the stored value", { "[Line]C := 1", "OLD RELATED ONE([Line]C)" }, 0, 1, 2, 1, 1 },
        { "relate one by another field copies the value back",
          { "[Line]C := 10", "RELATE ONE([Line]C;[One]Code)" }, 0, 0, 2, 1, 1 },
        { "relate one by another field without a match", { "[Line]C := 30", "RELATE ONE([Line]C;[One]Code)" }, 0, -1,
          2, 30, 0 },
        { "lookup field of another table", { "RELATE ONE([Line]C;[Other]X)" }, kErrLookupOtherTable, -2, 2 },
        { "lookup field of a type without index", { "RELATE ONE([Line]C;[One]Notes)" }, kErrLookupType, -2, 2 },
        { "relate one of a field without relation", { "RELATE ONE([Line]F)" }, kErrNoRelation, -2, 2 },
        { "save related one", { "RELATE ONE([Line]C)", "[One]Name := \"z\"", "SAVE RELATED ONE([Line]C)",
                                "UNLOAD RECORD([One])", "GOTO RECORD([One];1)" }, 0, 1, 2 },
        { "save old related one of a field without relation", { "SAVE OLD RELATED ONE([Line]F)" }, kErrNoRelation,
          -2, 2 },
        { "create related one of an existing value", { "CREATE RELATED ONE([Line]C)" }, 0, 1, 2, 2, 1 },
        { "create related one of a new value", { "[Line]C := 9", "CREATE RELATED ONE([Line]C)" }, 0, 2, 3, 9, 1 },
        { "create related one of a field without relation", { "CREATE RELATED ONE([Line]F)" }, kErrNoRelation, -2,
          2 },
    };
    MakeTables(kTables, kRelations);
    Run(
        [&] {
            // The commands find records through the indexes of ID, Code and C, so these have to be
            // ready before the first lookup.
            ASSERT_TRUE(WaitForIndex(kOne, 1));
            ASSERT_TRUE(WaitForIndex(kOne, 2));
            ASSERT_TRUE(WaitForIndex(kLine, 2));
            ASSERT_EQ(0, RunTyped(kData));
            ASSERT_EQ(CountTableRecords(kOne), 2);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                // Dropping the loaded line discards a C the previous case assigned without saving.
                // FIRST RECORD then loads the stored value 2 again, from which every case starts.
                UnloadRecord(kLine);
                UnloadRecord(kOne);
                ASSERT_EQ(0, RunTyped({ "ALL RECORDS([Line])", "FIRST RECORD([Line])", "UNLOAD RECORD([One])" }));
                EXPECT_EQ(RunTyped(c.lines), c.error);
                EXPECT_EQ(CountTableRecords(kOne), c.oneCount);
                // Cases that end in an error leave the current record of One open.
                if (c.oneRecord != -2) {
                    EXPECT_EQ(TableState(kOne).currentRecord, c.oneRecord);
                }
                if (c.lineC != -1) {
                    EXPECT_EQ(LongField(kLine, 2), c.lineC);
                }
                if (c.oneSelected != -1) {
                    EXPECT_EQ(SelectionOf(kOne)->count, c.oneSelected);
                }
                // This case unloads and reloads record 1 after saving, so the name read here comes
                // from the saved record and not from the one edited in memory.
                if (std::string(c.what) == "save related one") {
                    std::vector<uint8_t> name;
                    GetRecordFieldBytes(TableState(kOne).image, 3, name);
                    // An alpha field is stored as a length byte and its characters. The length 2
                    // passed to the string covers both.
                    EXPECT_EQ(std::string(name.begin(), name.end()), std::string("\x01z", 2));
                }
                // A third record exists after the create with the new value 9. It is deleted
                // again, because the later cases expect two records in One.
                if (c.oneCount == 3) {
                    EXPECT_EQ(LongField(kOne, 1), 9) << "the new record holds the value";
                    ASSERT_EQ(0, RunTyped({ "GOTO RECORD([One];2)", "DELETE RECORD([One])" }));
                }
            }
            // Relate many through the one field: the lines of its value.
            UnloadRecord(kLine);
            // The last One record has ID 2, which two lines hold. Relating many selects them and
            // loads the first.
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([One])", "LAST RECORD([One])", "RELATE MANY([One]ID)" }));
            EXPECT_EQ(LongField(kOne, 1), 2);
            EXPECT_EQ(SelectionOf(kLine)->count, 2);
            EXPECT_EQ(TableState(kLine).currentRecord, 0) << "position 0 loaded";
            ASSERT_EQ(0, RunTyped({ "FIRST RECORD([One])", "RELATE MANY([One]ID)" }));
            EXPECT_EQ(SelectionOf(kLine)->count, 1);
            // The line with C 1 was made last and so is record 2; it is the single one selected.
            EXPECT_EQ(TableState(kLine).currentRecord, 2);
            // With the table named, its relations load though none is automatic; the
            // process's own setting is as it was afterwards.
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([Line])", "LAST RECORD([One])", "RELATE MANY([One])" }));
            EXPECT_EQ(SelectionOf(kLine)->count, 2);
            EXPECT_FALSE(ProcessRelationSwitches().allManyAutomatic);
            // The same with the stored value of the other One record: ID 1 leaves one line of the
            // three.
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([Line])", "FIRST RECORD([One])", "OLD RELATED MANY([One])" }));
            EXPECT_EQ(SelectionOf(kLine)->count, 1);
            UnloadRecord(kLine);
            UnloadRecord(kOne);
            RequestCacheFlush(false);
        },
        kGatewayLayers);
    EXPECT_TRUE(gOpenSeen);
}

} // namespace

#include "tests/app/ProgramRun.h"
#include "tests/language/commands/ProjectMethodRecord.h"

namespace {

// The road a user goes: a method typed in the running program, stored as the
// structure's "On Startup" method, run by the program's next start in a new process;
// the start after that reads the records back through the engine gateway.
TEST_F(RelatedRecordCommandsTest, AValueIsLookedUpThroughTheFieldsRelation)
{
    // After the typed lines ran, the variables OK and vV are read back as numbers. OK tells
    // whether a related record was found, and vV must still hold the number assigned to it, found
    // or not.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int16_t error;
        double ok, value;
    };
    const std::vector<Case> cases = {
        { "a value the related table holds", { "vV := 2", "RELATE VALUE([Line]C;vV)" }, 0, 1, 2 },
        { "a real value is taken as the field's", { "vV := 1.0", "RELATE VALUE([Line]C;vV)" }, 0, 1, 1 },
        { "a value without a related record", { "vV := 7", "RELATE VALUE([Line]C;vV)" }, 0, 0, 7 },
        { "a field without relation", { "vV := 2", "RELATE VALUE([Line]F;vV)" }, kErrNoRelation, 0, 2 },
    };
    MakeTables(kTables, kRelations);
    Run(
        [&] {
            // Code is not used for a lookup in this test, so its index is not waited for.
            ASSERT_TRUE(WaitForIndex(kOne, 1));
            ASSERT_TRUE(WaitForIndex(kLine, 2));
            ASSERT_EQ(0, RunTyped(kData));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                ASSERT_EQ(0, RunTyped({ "ALL RECORDS([Line])", "FIRST RECORD([Line])" }));
                std::vector<std::string> lines = c.lines;
                EXPECT_EQ(RunTyped(lines), c.error);
                EXPECT_EQ(typedmethods::VariableNumber("OK"), c.ok);
                EXPECT_EQ(typedmethods::VariableNumber("vV"), c.value);
            }
        },
        kGatewayLayers);
}

TEST_F(RelatedRecordCommandsTest, AStartupMethodUsesRelationsAndTheNextRunReadsTheRecords)
{
    const std::vector<std::string> texts = {
        "CREATE RECORD([One])",        "[One]ID := 5",          "[One]Name := \"five\"",
        "SAVE RECORD([One])",          "CREATE RECORD([Line])", "[Line]C := 5",
        "SAVE RECORD([Line])",         "CREATE RECORD([Line])", "[Line]C := 6",
        "SAVE RECORD([Line])",         "ALL RECORDS([Line])",   "FIRST RECORD([Line])",
        "For ($i;1;2)",                "RELATE ONE([Line]C)",   "CREATE RELATED ONE([Line]C)",
        "[One]Code := [One]Code+[Line]C", "SAVE RELATED ONE([Line]C)", "[Line]F := [Line]F+1",
        "SAVE RECORD([Line])",         "NEXT RECORD([Line])",   "End for",
        "GOTO RECORD([Line];0)",       "DELETE RECORD([Line])",
        // Headless, nothing else ends the program: it quits the normal way, the data
        // file closed.
        "QUIT 7Q",
    };
    MakeTables(kTables, kRelations);
    // Filled inside the run and read after it, when the method is stored in the structure file.
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            // The data file's indexes are built once, by this first run.
            ASSERT_TRUE(WaitForIndex(kOne, 1));
            ASSERT_TRUE(WaitForIndex(kLine, 2));
            for (const std::string& text : texts) {
                // The bytes are copied out of the handle, since it is disposed of right after and
                // the copy has to outlive the run.
                Handle line = TypedLine(text);
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
            RequestCacheFlush(false);
        },
        kGatewayLayers);
    // A failed ASSERT inside the lambda ends just the lambda. This count stops the test before a
    // partly tokenised method is stored and started.
    ASSERT_EQ(tokenised.size(), texts.size());
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", tokenised);
    {
        // The built program opens the structure given on its command line and runs the
        // method headless.
        const fs::path sandbox = home.path() / "sandbox";
        // The program runs against a directory of its own below the test's home, with the
        // structure as its argument.
        programrun::MakeSandbox(sandbox);
        const programrun::Result ran = programrun::RunProgram(sandbox, { structure });
        EXPECT_EQ(ran.code, 0) << ran.errors;
        // The exit code is checked together with the error output, where no message marked "7q:"
        // may appear.
        EXPECT_EQ(ran.errors.find("7q:"), std::string::npos) << "the method ran to its end: " << ran.errors;
    }

    // Kept under another name, so that the reading run does not run it again.
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Walk", tokenised);
    // The lambda runs in another process and captures nothing, so its findings cannot be handed
    // back through variables. Each goes out as a named report, and the checks below look it up by
    // that name.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            VEngine& e = *gEngine;
            testsupport::ChildReport("tables", e.CountTables(false));
            testsupport::ChildReport("ones", CountTableRecords(kOne));
            testsupport::ChildReport("lines", CountTableRecords(kLine));
            std::string ones;
            // Slots are walked, not the counted records, as a deleted record still occupies its
            // slot. Those are passed over.
            for (int32_t record = 0; record < gEngineDataFile.RecordSlotCount(kOne); ++record) {
                if (!GotoRecord(record, kOne) || TableState(kOne).deleted)
                    continue;
                // The values belong to the caller and are deleted below. A missing value is
                // written as -1, so it shows up in the compared text instead of stopping the walk.
                VValue* id = e.GetFieldValue(kOne, 1, false);
                VValue* code = e.GetFieldValue(kOne, 2, false);
                ones += std::to_string(id ? id->GetLong() : -1) + ":" + std::to_string(code ? code->GetLong() : -1) +
                        ",";
                delete id;
                delete code;
            }
            UnloadRecord(kOne);
            testsupport::ChildReport("one records", ones);
            std::string lines;
            // The method made two lines. A deleted one is written as "-" rather than skipped, so
            // the text shows which of the two is gone.
            for (int32_t record = 0; record < 2; ++record) {
                if (!GotoRecord(record, kLine) || TableState(kLine).deleted) {
                    lines += "-,";
                    continue;
                }
                VValue* f = e.GetFieldValue(kLine, 1, false);
                VValue* c = e.GetFieldValue(kLine, 2, false);
                lines += std::to_string(f ? f->GetLong() : -1) + ":" + std::to_string(c ? c->GetLong() : -1) + ",";
                delete f;
                delete c;
            }
            UnloadRecord(kLine);
            testsupport::ChildReport("line records", lines);
        },
        kGatewayLayers);
    // Line, One and Other.
    EXPECT_EQ(out.Int("tables"), 3);
    EXPECT_EQ(out.Int("ones"), 2) << "the second line's value made one record";
    EXPECT_EQ(out.Int("lines"), 1);
    // Each entry is ID:Code. 5:5 is the record typed in the method, and 6:6 the one created by the
    // second pass of its loop.
    EXPECT_EQ(out.Text("one records"), "5:5,6:6,");
    EXPECT_EQ(out.Text("line records"), "-,1:6,");
}

} // namespace

namespace {

// Line's S relates to One's subtable Sub through its field K, the relation's target.
TEST_F(RelatedRecordCommandsTest, ARelationThroughASubfieldFindsOrAppendsTheSubrecord)
{
    // A copy is extended, since the other tests share kTables. S becomes Line's field 3, after F
    // and C.
    std::vector<TableDesc> tables = kTables;
    tables[0].fields.push_back({ "S", kFieldLongValue, 0, kFieldFlagIndexed });
    MakeTables(tables, kRelations);
    {
        // One's subtable field, its field K, and the relation to it.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        const uint8_t sub[] = { 3, 'S', 'u', 'b' };
        const uint8_t k[] = { 1, 'K' };
        int16_t field = 0;
        // The third argument says where the field goes: 0 puts it in the table itself, while 5 in
        // the next call puts K inside the subtable that is field 5.
        ASSERT_EQ(0, CreateField(ref, kOne, 0, sub, kFieldSubtable, 0, 0, &field));
        // One has four fields already, so the subtable is the fifth. The number is written out in
        // the calls below, which is why it is pinned here.
        ASSERT_EQ(field, 5);
        ASSERT_EQ(0, CreateField(ref, kOne, 5, k, kFieldLongValue, 0, kFieldFlagIndexed | kFieldFlagRelationTarget,
                                 &field));
        // The relation names the subtable field 5, not K. K is picked out by the relation target
        // flag it was created with.
        ASSERT_EQ(0, CreateRelation(ref, kLine, 3, kOne, 5));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    Run(
        [&] {
            ASSERT_TRUE(WaitForIndex(kOne, 1));
            // The subtable has a field array of its own, in which K is field 1.
            Handle subFields = FieldArraySubtable(TableEntryOf(kOne)->fieldArray, 5);
            ASSERT_NE(subFields, nullptr);
            // K's index is built while this process yields. The bound turns an index that never
            // appears into a failed assertion instead of an endless wait.
            for (int i = 0; i < 100000 && FieldIndexNumber(subFields, 1) <= 0; ++i)
                YieldProcess();
            ASSERT_GT(FieldIndexNumber(subFields, 1), 0);
            // K of the current subrecord of the loaded One record, or -1 when there is no
            // subrecord or its value is not four bytes long.
            auto currentK = [] {
                Handle r = GetCurrentSubrecord(TableState(kOne).image, 5);
                std::vector<uint8_t> bytes;
                int32_t v = -1;
                if (r != nullptr && GetRecordFieldBytes(r, 1, bytes) && bytes.size() == 4)
                    std::memcpy(&v, bytes.data(), 4);
                return v;
            };
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([One])", "[One]ID := 1", "SAVE RECORD([One])",
                                    "CREATE RECORD([Line])", "[Line]C := 1", "[Line]S := 100", "SAVE RECORD([Line])" }));
            // None yet: appended to the related record, current, saved with it.
            ASSERT_EQ(0, RunTyped({ "RELATE ONE([Line]C)", "CREATE RELATED ONE([Line]S)" }));
            EXPECT_EQ(currentK(), 100);
            // Creating the subrecord just marks the parent as modified; it is stored by the SAVE
            // RECORD that follows.
            EXPECT_EQ(TableState(kOne).modified, 1);
            ASSERT_EQ(0, RunTyped({ "SAVE RECORD([One])", "[Line]S := 200", "CREATE RELATED ONE([Line]S)",
                                    "SAVE RECORD([One])" }));
            // The record now holds two subrecords, K 100 and K 200, and the one appended last is
            // current.
            EXPECT_EQ(currentK(), 200);
            // Found again through the subtable's index: the record and its subrecord.
            UnloadRecord(kOne);
            // With One unloaded the record has to be found from S alone. Asking for 100 also shows
            // that the matching subrecord is made current, as 200 was the current one before.
            ASSERT_EQ(0, RunTyped({ "[Line]S := 100", "RELATE ONE([Line]S)" }));
            EXPECT_EQ(TableState(kOne).currentRecord, 0);
            EXPECT_EQ(currentK(), 100);
            ASSERT_EQ(0, RunTyped({ "[Line]S := 100", "CREATE RELATED ONE([Line]S)" }));
            // The subrecords are counted by walking the list: still 100 and 200, although the
            // create was run with 100 a second time.
            int subrecords = 0;
            for (Handle r = FirstSubrecord(TableState(kOne).image, 5); r != nullptr; r = NextSubrecord(r))
                ++subrecords;
            EXPECT_EQ(subrecords, 2) << "an existing subrecord is not made again";
            UnloadRecord(kOne);
            ASSERT_EQ(0, RunTyped({ "[Line]S := 300", "RELATE ONE([Line]S)" }));
            // No subrecord holds 300, so One is left without a current record and none is made,
            // unlike with the create.
            EXPECT_EQ(TableState(kOne).currentRecord, -1);
            EXPECT_EQ(kErrNoRelation, RunTyped({ "SAVE RELATED ONE([Line]S)" })) << "no save through a subfield";
            // The subtable's K related to Other's X: relate many through X selects the
            // One records whose subrecords hold the value.
            uint8_t* k = FieldDescriptorAt(subFields, 1);
            const int16_t relation[2] = { kOther, 1 };
            std::memcpy(k + kFdRelatedTable, &relation[0], 2);
            std::memcpy(k + kFdRelatedField, &relation[1], 2);
            // The second One record has no subrecords. With all of One selected beforehand, a
            // count of 1 shows that the relation chose the record.
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([One])", "[One]ID := 2", "SAVE RECORD([One])",
                                    "CREATE RECORD([Other])", "[Other]X := 200", "SAVE RECORD([Other])",
                                    "ALL RECORDS([One])", "RELATE MANY([Other]X)" }));
            EXPECT_EQ(SelectionOf(kOne)->count, 1);
            // The match is through the second subrecord, K 200, yet loading the record makes its
            // first one current.
            EXPECT_EQ(TableState(kOne).currentRecord, 0);
            EXPECT_EQ(currentK(), 100) << "the record's first subrecord is current";
            ASSERT_EQ(0, RunTyped({ "[Other]X := 300", "ALL RECORDS([One])", "RELATE MANY([Other]X)" }));
            // No subrecord holds 300, so the selection becomes empty instead of staying at all
            // records.
            EXPECT_EQ(SelectionOf(kOne)->count, 0);
            // Zeros take the relation out of the descriptor again before the records are unloaded
            // and the run ends.
            const int16_t none[2] = { 0, 0 };
            std::memcpy(k + kFdRelatedTable, &none[0], 2);
            std::memcpy(k + kFdRelatedField, &none[1], 2);
            UnloadRecord(kLine);
            UnloadRecord(kOne);
            RequestCacheFlush(false);
        },
        kGatewayLayers);
}

} // namespace
