// The subrecord commands and the relation commands through a field, typed as the
// user writes them and run by the program's interpreter over a real data file.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/CacheManager.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "language/commands/RecordCommands.h"
#include "language/commands/SubrecordCommands.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/DispatcherServices.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// Inv: Name, Lines { Item alpha, Qty long }, Other long.
enum : int16_t { kInv = 1 };
// The numbers used below follow from this order: Name is field 1 and Lines field 2 of the record,
// and within a subrecord Item is field 1 and Qty field 2.
const std::vector<TableDesc> kSubTables = {
    { "Inv", true,
      { { "Name", kFieldAlpha, 20 },
        { "Lines", kFieldSubtable, 0, 0, { { "Item", kFieldAlpha, 10 }, { "Qty" } } },
        { "Other" } } },
};

// Reads an alpha field straight from a record or subrecord image, without the interpreter. The
// stored bytes are a length byte and the characters. The length is held to the bytes present, and
// a missing image, a failed read or an empty field all give "".
std::string Alpha(Handle image, int16_t field)
{
    std::vector<uint8_t> bytes;
    if (image == nullptr || !GetRecordFieldBytes(image, field, bytes) || bytes.empty())
        return "";
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), std::min<size_t>(bytes[0], bytes.size() - 1));
}

// The three subrecords b 2, c 1, a 3 made by the commands themselves.
const std::vector<std::string> kMake = {
    "CREATE RECORD([Inv])",
    "[Inv]Name := \"x\"",
    "CREATE SUBRECORD([Inv]Lines)", "[Inv]Lines'Item := \"b\"", "[Inv]Lines'Qty := 2",
    "CREATE SUBRECORD([Inv]Lines)", "[Inv]Lines'Item := \"c\"", "[Inv]Lines'Qty := 1",
    "CREATE SUBRECORD([Inv]Lines)", "[Inv]Lines'Item := \"a\"", "[Inv]Lines'Qty := 3",
};

// A method that walks the subselection into $s: "item qty," per subrecord.
const std::vector<std::string> kWalk = {
    "$s := \"\"",
    "FIRST SUBRECORD([Inv]Lines)",
    "While (Not(End subselection([Inv]Lines)))",
    "$s := $s+[Inv]Lines'Item+String([Inv]Lines'Qty)+\",\"",
    "NEXT SUBRECORD([Inv]Lines)",
    "End while",
};

class SubrecordCommandsTest : public StructureFixture {};

TEST_F(SubrecordCommandsTest, TheSubselectionIsWalkedQueriedOrderedAndMadeWhole)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines; // after kMake
        int16_t error;
        const char* walked; // the walk afterwards ("" for none)
    };
    // With b 2, c 1, a 3 as the start, Qty>1 keeps b2 and a3, and ordering them downwards by
    // quantity gives a3, b2. A new subrecord joins even a queried subselection that its values
    // would not match: Qty=1 leaves c1, then d4 is added. The failing cases expect the full list
    // unchanged, so an error must leave neither the values nor the order altered.
    const std::vector<Case> cases = {
        { "made in order", {}, 0, "b2,c1,a3," },
        { "ordered by the item", { "ORDER SUBRECORDS BY([Inv]Lines;[Inv]Lines'Item)" }, 0, "a3,b2,c1," },
        { "ordered by quantity descending", { "ORDER SUBRECORDS BY([Inv]Lines;[Inv]Lines'Qty;>)" }, 0, "a3,b2,c1," },
        { "queried", { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty>1)" }, 0, "b2,a3," },
        { "queried, never true", { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty>9)" }, 0, "" },
        { "queried, then all again",
          { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty>9)", "ALL SUBRECORDS([Inv]Lines)" }, 0, "b2,c1,a3," },
        { "queried, then a new one joins the subselection",
          { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty=1)", "CREATE SUBRECORD([Inv]Lines)",
            "[Inv]Lines'Item := \"d\"", "[Inv]Lines'Qty := 4" },
          0, "c1,d4," },
        { "queried, then ordered", { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty>1)",
                                     "ORDER SUBRECORDS BY([Inv]Lines;[Inv]Lines'Qty;>)" }, 0, "a3,b2," },
        { "a statement applied to each", { "APPLY TO SUBRECORDS([Inv]Lines;[Inv]Lines'Qty:=[Inv]Lines'Qty*10)" }, 0,
          "b20,c10,a30," },
        { "a failing statement stops the walk",
          { "APPLY TO SUBRECORDS([Inv]Lines;[Inv]Lines'Qty:=\"x\")" }, 18, "b2,c1,a3," },
        { "a key of another field", { "ORDER SUBRECORDS BY([Inv]Lines;[Inv]Other)" }, kErrKeyNotInSubtable,
          "b2,c1,a3," },
        { "not a subtable", { "FIRST SUBRECORD([Inv]Name)" }, kErrNotASubtable, "b2,c1,a3," },
    };
    MakeTables(kSubTables, {});
    Run(
        [&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                // Drops the record of the case before, which was never saved, so that each case
                // starts from the same three subrecords.
                UnloadRecord(kInv);
                ASSERT_EQ(0, RunTyped(kMake));
                EXPECT_EQ(RunTyped(c.lines), c.error);
                // The walk begins with FIRST SUBRECORD and does not touch the subselection, so it
                // shows what the case left behind. Its text goes into Name, an alpha of 20; the
                // longest one, "b20,c10,a30,", has 12 characters and fits.
                std::vector<std::string> walk = kWalk;
                walk.push_back("[Inv]Name := $s");
                ASSERT_EQ(0, RunTyped(walk));
                EXPECT_EQ(Alpha(TableState(kInv).image, 1), c.walked);
            }
            // After the last one there is none, and the test says so.
            ASSERT_EQ(0, RunTyped({ "ALL SUBRECORDS([Inv]Lines)", "FIRST SUBRECORD([Inv]Lines)",
                                    "NEXT SUBRECORD([Inv]Lines)", "NEXT SUBRECORD([Inv]Lines)",
                                    "NEXT SUBRECORD([Inv]Lines)", "NEXT SUBRECORD([Inv]Lines)" }));
            // FIRST stands on b, two NEXT reach c and a, the third passes the end and the fourth
            // starts from none. A step beyond the end must stay there and not begin again at the
            // first.
            EXPECT_EQ(GetCurrentSubrecord(TableState(kInv).image, 2), nullptr);
            UnloadRecord(kInv);
        },
        kGatewayLayers);
}

// The entry of a subrecord as the forms give it: the form it was asked for is noted,
// "e" is typed into the item, and the entry is accepted or cancelled.
struct SubrecordEntryScript {
    // What the scripted entry answers: true stands for an accepted form, false for a cancelled
    // one.
    bool accept = true;
    int calls = 0;
    std::string form;
};
// Global because the entry hook is a plain function without any context of its own. Each case puts
// a fresh script here before it runs.
SubrecordEntryScript gEntry;

// Stands in for the form. It changes the current subrecord before it answers, even when the answer
// is a cancel, so the command that called it has to undo the change itself.
bool ScriptedSubrecordEntry(int16_t, int16_t table, Handle subtable, ConstStringPtr form)
{
    ++gEntry.calls;
    gEntry.form.assign(reinterpret_cast<const char*>(form + 1), form[0]);
    Handle sub = GetCurrentSubrecord(TableState(table).image, 2);
    // The hook receives the field array of the subtable, the description of its fields, not the
    // subrecord's data.
    EXPECT_EQ(subtable, FieldArraySubtable(TableEntryOf(table)->fieldArray, 2));
    // The value is an alpha with length 1 and the letter e. It is written as two string literals
    // because "\x01e" would be read as a single hexadecimal escape.
    if (sub != nullptr)
        SetRecordFieldBytes(sub, 1, "\x01" "e", 2);
    return gEntry.accept;
}

// A subrecord added or modified in its form stays as entered when accepted; a
// cancelled entry leaves the list and the subselection as they were.
TEST_F(SubrecordCommandsTest, SubrecordsEnteredInTheirFormStayOnlyWhenAccepted)
{
    struct Case {
        const char* what;
        bool accept;
        std::vector<std::string> lines; // after kMake
        const char* result;             // OK, then the subselection's walk, then the whole list's
        int calls;
    };
    // Each result reads "OK, subselection, whole list". An entry that was added shows as e0, since
    // the script fills only the item and the quantity stays 0. With none current the form is never
    // called, OK is 0 and the subselection is empty, which leaves two blanks in a row in "0
    // b2,c1,a3,".
    const std::vector<Case> cases = {
        { "added, accepted", true, { "ADD SUBRECORD([Inv]Lines;\"Line\")" }, "1 b2,c1,a3,e0, b2,c1,a3,e0,", 1 },
        { "added, cancelled", false, { "ADD SUBRECORD([Inv]Lines;\"Line\")" }, "0 b2,c1,a3, b2,c1,a3,", 1 },
        { "added to a queried subselection, cancelled", false,
          { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty=1)", "ADD SUBRECORD([Inv]Lines;\"Line\")" },
          "0 c1, b2,c1,a3,", 1 },
        { "added to a queried subselection, accepted", true,
          { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty=1)", "ADD SUBRECORD([Inv]Lines;\"Line\")" },
          "1 c1,e0, b2,c1,a3,e0,", 1 },
        { "the second modified, accepted", true,
          { "FIRST SUBRECORD([Inv]Lines)", "NEXT SUBRECORD([Inv]Lines)", "MODIFY SUBRECORD([Inv]Lines;\"Line\")" },
          "1 b2,e1,a3, b2,e1,a3,", 1 },
        { "the second modified, cancelled", false,
          { "FIRST SUBRECORD([Inv]Lines)", "NEXT SUBRECORD([Inv]Lines)", "MODIFY SUBRECORD([Inv]Lines;\"Line\")" },
          "0 b2,c1,a3, b2,c1,a3,", 1 },
        { "the first of a queried subselection modified, cancelled", false,
          { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty>1)", "FIRST SUBRECORD([Inv]Lines)",
            "MODIFY SUBRECORD([Inv]Lines;\"Line\")" },
          "0 b2,a3, b2,c1,a3,", 1 },
        { "modified with none current", true,
          { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty>9)", "MODIFY SUBRECORD([Inv]Lines;\"Line\")" },
          "0  b2,c1,a3,", 0 },
    };
    MakeTables(kSubTables, {});
    Run(
        [&] {
            // The hook is global, so it is taken out again at the end of the test.
            gDispatcherServices.RunSubrecordEntry = ScriptedSubrecordEntry;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                gEntry = SubrecordEntryScript { c.accept, 0, "" };
                UnloadRecord(kInv);
                ASSERT_EQ(0, RunTyped(kMake));
                std::vector<std::string> lines = c.lines;
                // OK is saved right after the command under test, before the walk runs other
                // commands.
                lines.push_back("$k := OK");
                lines.insert(lines.end(), kWalk.begin(), kWalk.end());
                // The second walk starts by emptying $s, so the first result is put aside here.
                // Between the two walks ALL SUBRECORDS brings back the whole list, which shows
                // whether a cancelled entry left anything outside the queried part.
                lines.push_back("$sel := $s");
                lines.push_back("ALL SUBRECORDS([Inv]Lines)");
                lines.insert(lines.end(), kWalk.begin(), kWalk.end());
                // A variable is used because this text, up to 27 characters, would not fit into
                // Name with its 20.
                lines.push_back("vResult := String($k)+\" \"+$sel+\" \"+$s");
                ASSERT_EQ(0, RunTyped(lines));
                EXPECT_EQ(typedmethods::VariableText("vResult"), c.result);
                EXPECT_EQ(gEntry.calls, c.calls);
                EXPECT_EQ(gEntry.form, c.calls > 0 ? "Line" : "");
            }
            // A cancelled modification leaves its subrecord current, as it was.
            gEntry = SubrecordEntryScript { false, 0, "" };
            UnloadRecord(kInv);
            ASSERT_EQ(0, RunTyped(kMake));
            ASSERT_EQ(0, RunTyped({ "FIRST SUBRECORD([Inv]Lines)", "MODIFY SUBRECORD([Inv]Lines;\"Line\")",
                                    "[Inv]Name := [Inv]Lines'Item+String([Inv]Lines'Qty)" }));
            // "b2" needs both halves of the promise: the subrecord is still current, otherwise
            // there would be nothing to read, and the e typed by the script is gone from its item.
            EXPECT_EQ(Alpha(TableState(kInv).image, 1), "b2");
            // A cancelled addition leaves none current.
            ASSERT_EQ(0, RunTyped({ "ADD SUBRECORD([Inv]Lines;\"Line\")",
                                    "[Inv]Name := String(Num(End subselection([Inv]Lines)))" }));
            // End subselection is true, and Num turns that into 1. After the cancelled addition
            // the current position has not gone back to b, which was current before it.
            EXPECT_EQ(Alpha(TableState(kInv).image, 1), "1");
            EXPECT_EQ(RunTyped({ "ADD SUBRECORD([Inv]Name;\"Line\")" }), kErrNotASubtable);
            gDispatcherServices.RunSubrecordEntry = nullptr;
            UnloadRecord(kInv);
        },
        kGatewayLayers);
}

// The commands that change the subselection or the current subrecord have the form
// showing the field draw it again; reading the end of the subselection does not.
TEST_F(SubrecordCommandsTest, ChangesOfTheSubrecordsRedrawTheFormsObjectsOfTheField)
{
    // Static so that the lambda below can reach it without a capture, which lets it serve as a
    // plain function.
    static std::vector<std::pair<int16_t, int16_t>> redrawn;
    MakeTables(kSubTables, {});
    Run(
        [&] {
            gDispatcherServices.RedrawFieldObjects = [](int16_t table, int16_t field) {
                redrawn.push_back({ table, field });
            };
            ASSERT_EQ(0, RunTyped(kMake));
            // The lines run one after another on the same record, each on what the one before
            // left. APPLY TO SUBRECORDS visits four subrecords by then, three from kMake and one
            // just created, and still asks for a single redraw. Ordering is expected to ask for
            // none.
            struct Case {
                const char* line;
                size_t redraws;
            } cases[] = {
                { "FIRST SUBRECORD([Inv]Lines)", 1 },
                { "NEXT SUBRECORD([Inv]Lines)", 1 },
                { "ALL SUBRECORDS([Inv]Lines)", 1 },
                { "CREATE SUBRECORD([Inv]Lines)", 1 },
                { "APPLY TO SUBRECORDS([Inv]Lines;[Inv]Lines'Qty:=1)", 1 },
                { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty=1)", 1 },
                { "ORDER SUBRECORDS BY([Inv]Lines;[Inv]Lines'Item)", 0 },
                { "$e := End subselection([Inv]Lines)", 0 },
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.line);
                // Forgets the redraws of earlier lines and of kMake, so the count belongs to this
                // line alone.
                redrawn.clear();
                ASSERT_EQ(0, RunTyped({ c.line }));
                // An ASSERT and not an EXPECT: with a wrong count the vector could be empty, and
                // front() must not be called on an empty vector.
                ASSERT_EQ(redrawn.size(), c.redraws);
                if (c.redraws > 0) {
                    EXPECT_EQ(redrawn.front(), (std::pair<int16_t, int16_t> { kInv, 2 }));
                }
            }
            // The default routine is taken from a freshly made DispatcherServices, so the table
            // ends up as it was before the test.
            gDispatcherServices.RedrawFieldObjects = DispatcherServices {}.RedrawFieldObjects;
            UnloadRecord(kInv);
        },
        kGatewayLayers);
}

// Subrecords made by the commands are saved with the record: a new process reads
// them back in their order.
TEST_F(SubrecordCommandsTest, CreatedSubrecordsAreSavedWithTheRecord)
{
    MakeTables(kSubTables, {});
    Run(
        [&] {
            std::vector<std::string> lines = kMake;
            lines.push_back("SAVE RECORD([Inv])");
            ASSERT_EQ(0, RunTyped(lines));
            // The save alone leaves the cache dirty. Without this check, a clean cache after FLUSH
            // BUFFERS would prove nothing about the flush.
            ASSERT_NE(CacheFlush().cacheDirty, 0);
            const int32_t flushes = CacheFlush().flushCount;
            // The method asks the cache manager and waits for its flush.
            ASSERT_EQ(0, RunTyped({ "FLUSH BUFFERS" }));
            EXPECT_EQ(CacheFlush().cacheDirty, 0) << "the saved record is written";
            // Together with the clean cache this shows that a flush really took place, and that it
            // was over by the time the method returned.
            EXPECT_GT(CacheFlush().flushCount, flushes);
            UnloadRecord(kInv);
        },
        kGatewayLayers);
    // A second run over the same files. The first one unloaded its record, so the subrecords can
    // only come from what was written.
    Run(
        [&] {
            std::vector<std::string> lines = { "ALL RECORDS([Inv])", "FIRST RECORD([Inv])", "ALL SUBRECORDS([Inv]Lines)" };
            lines.insert(lines.end(), kWalk.begin(), kWalk.end());
            // Name is used only to carry the text out of the interpreter. The record is unloaded
            // without being saved, so the file keeps its old name.
            lines.push_back("[Inv]Name := $s");
            ASSERT_EQ(0, RunTyped(lines));
            EXPECT_EQ(Alpha(TableState(kInv).image, 1), "b2,c1,a3,");
            UnloadRecord(kInv);
        },
        kGatewayLayers);
}

// Line: F long, C long related to One's ID (indexed). One: ID, Auto long.
enum : int16_t { kLine = 1, kOne = 2 };
const std::vector<TableDesc> kRelTables = {
    { "Line", true, { { "F" }, { "C", kFieldLongValue, 0, kFieldFlagIndexed } } },
    { "One", true, { { "ID", kFieldLongValue, 0, kFieldFlagIndexed }, { "Code" } } },
};
const std::vector<RelationDesc> kRelations = { { kLine, 2, kOne, 1 } };
// Record numbers count from 0 in the order of saving: One holds ID 1 as record 0 and ID 2 as
// record 1, and the three Lines hold C 2, 2 and 1 as records 0, 1 and 2. The expected current
// records below are these numbers.
const std::vector<std::string> kRelData = {
    "CREATE RECORD([One])", "[One]ID := 1", "SAVE RECORD([One])", "CREATE RECORD([One])", "[One]ID := 2",
    "SAVE RECORD([One])",   "CREATE RECORD([Line])", "[Line]C := 2", "SAVE RECORD([Line])",
    "CREATE RECORD([Line])", "[Line]C := 2", "SAVE RECORD([Line])", "CREATE RECORD([Line])", "[Line]C := 1",
    "SAVE RECORD([Line])",
};

TEST_F(SubrecordCommandsTest, RelationCommandsThroughAField)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines; // after the first line is loaded
        int16_t error;
        int16_t table;         // whose selection is checked
        int32_t selected;      // its selection's count afterwards
        int32_t current;       // its current record afterwards (-1 none)
    };
    // The Line loaded beforehand has C 2, so LOAD RELATED ONE selects the One with ID 2, record 1.
    // The value 2 finds two Lines, the first being record 0. With "<" the value 1 is looked up on
    // the One side and gives its record 0. A field without a relation is refused and leaves One as
    // prepared, with 2 selected and none current.
    const std::vector<Case> cases = {
        { "load related one", { "LOAD RELATED ONE([Line]C)" }, 0, kOne, 1, 1 },
        { "load related one of a field without relation", { "LOAD RELATED ONE([Line]F)" }, kErrFieldWithoutRelation,
          kOne, 2, -1 },
        { "relate many selection by a value", { "RELATE MANY SELECTION([Line]C;2)" }, 0, kLine, 2, 0 },
        { "relate many selection of a value none holds", { "RELATE MANY SELECTION([Line]C;7)" }, 0, kLine, 0, -1 },
        { "relate many selection reversed", { "RELATE MANY SELECTION([Line]C;1;<)" }, 0, kOne, 1, 0 },
        { "relate one selection", { "QUERY([Line];[Line]C=1)", "RELATE ONE SELECTION([Line]C;[One]ID)" }, 0, kOne, 1,
          0 },
        { "relate one selection of an empty one",
          { "QUERY([Line];[Line]C=9)", "RELATE ONE SELECTION([Line]C;[One]ID)" }, 0, kOne, 0, -1 },
    };
    MakeTables(kRelTables, kRelations);
    Run(
        [&] {
            // The indexes at both ends of the relation are waited for before any record is made or
            // looked up.
            ASSERT_TRUE(WaitForIndex(kOne, 1));
            ASSERT_TRUE(WaitForIndex(kLine, 2));
            ASSERT_EQ(0, RunTyped(kRelData));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                UnloadRecord(kLine);
                UnloadRecord(kOne);
                // Puts both tables into a known state for every case: both records of One selected
                // but none current, and the first Line loaded. Without this, a case would start
                // from the selection of the one before.
                ASSERT_EQ(0, RunTyped({ "ALL RECORDS([One])", "UNLOAD RECORD([One])", "ALL RECORDS([Line])",
                                        "FIRST RECORD([Line])" }));
                EXPECT_EQ(RunTyped(c.lines), c.error);
                EXPECT_EQ(SelectionOf(c.table)->count, c.selected);
                EXPECT_EQ(TableState(c.table).currentRecord, c.current);
            }
            // The automatic flag of the relation, and a field without one.
            EXPECT_EQ(0, RunTyped({ "QUERY FIELD RELATION([Line]C)" }));
            // The expected answer is read from the structure's own relation flag, so the test
            // holds whichever way the fixture sets it.
            EXPECT_EQ(CurrentLanguageProcess().okCode, IsAutoOneRelation(TableEntryOf(kLine)->fieldArray, 2) ? 1 : 0);
            EXPECT_EQ(RunTyped({ "QUERY FIELD RELATION([Line]F)" }), kErrRelationNeedsRecord);
            UnloadRecord(kLine);
            UnloadRecord(kOne);
        },
        kGatewayLayers);
}

} // namespace

#include "tests/app/ProgramRun.h"
#include "tests/language/commands/ProjectMethodRecord.h"

namespace {

// The road a user goes: an "On Startup" method run by the built program makes the
// subrecords, queries and walks them and keeps the walk in the record; a new process
// reads the saved record back.
TEST_F(SubrecordCommandsTest, AStartupMethodMakesAndWalksSubrecordsAndTheNextRunReadsThem)
{
    // The method is put together before any run: make the subrecords, query and order them, walk
    // them, keep the walk in Name, save, quit. QUIT 7Q at the end lets the started program finish
    // by itself.
    std::vector<std::string> texts = kMake;
    texts.insert(texts.end(), { "QUERY SUBRECORDS([Inv]Lines;[Inv]Lines'Qty>1)",
                                "ORDER SUBRECORDS BY([Inv]Lines;[Inv]Lines'Item)" });
    texts.insert(texts.end(), kWalk.begin(), kWalk.end());
    texts.insert(texts.end(), { "[Inv]Name := $s", "SAVE RECORD([Inv])", "QUIT 7Q" });
    MakeTables(kSubTables, {});
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            for (const std::string& text : texts) {
                // The lines are only turned into tokens here, inside a run that has the structure
                // open; none is executed. The handle belongs to the caller, so its bytes are
                // copied into the vector before it is disposed of.
                Handle line = TypedLine(text);
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
        },
        kGatewayLayers);
    // Written into the structure file after the run above has ended and before the program is
    // started on it.
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", tokenised);
    {
        const fs::path sandbox = home.path() / "sandbox";
        programrun::MakeSandbox(sandbox);
        const programrun::Result ran = programrun::RunProgram(sandbox, { structure });
        EXPECT_EQ(ran.code, 0) << ran.errors;
        // The exit code alone is not enough, so the error output is also searched for the
        // program's own message prefix.
        EXPECT_EQ(ran.errors.find("7q:"), std::string::npos) << "the method ran to its end: " << ran.errors;
    }
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Walk", tokenised);
    // The reading happens in a child process, so its findings come back as named reports and are
    // compared by the parent. If the record cannot be loaded, "name" is not reported and "items"
    // is empty, and the checks at the end fail.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            std::string items;
            if (GotoRecord(0, kInv) && TableState(kInv).image != nullptr) {
                testsupport::ChildReport("name", Alpha(TableState(kInv).image, 1));
                // Follows the list stored in the record image, not a subselection, so the c that
                // the query left out is expected here as well.
                for (Handle h = FirstSubrecord(TableState(kInv).image, 2); h != nullptr; h = NextSubrecord(h))
                    items += Alpha(h, 1);
            }
            testsupport::ChildReport("items", items);
            UnloadRecord(kInv);
        },
        kGatewayLayers);
    // Qty>1 leaves b2 and a3, and ordering by item turns them into a3, b2. That is the text the
    // method saved in Name.
    EXPECT_EQ(out.Text("name"), "a3,b2,") << "the query and the order the method walked";
    EXPECT_EQ(out.Text("items"), "bca") << "the saved list keeps the order of creation";
}

} // namespace
