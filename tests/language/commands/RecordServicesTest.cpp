// The plug-in record, selection and query services over a real structure and data
// file, with the gateway the program installs: moves across both ends of a selection,
// sorts and queries by the block's criteria, record images, named selections and sets.
#include "tests/language/commands/StructureFixture.h"

#include "engine/database/NamedSets.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginRecords.h"
#include "plugins/gateway/PluginStructure.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace dbrun;
using namespace structtest;

// The table number 1 and the field numbers 1 (F), 2 (A) and 3 (D) used in the parameter blocks
// below are positions in this list, counted from 1. Reordering the fields changes what each block
// addresses.
const std::vector<TableDesc> kTables = {
    { "T", true, { { "F", kFieldLongValue }, { "A", kFieldAlpha, 20 }, { "D", kFieldDateValue } } },
};

// Runs the service on the caller's own block, so the answers are read out of the same block after
// the call; the return value is just the error field lifted out for comparison.
int16_t Dispatch(int16_t selector, PluginParamBlock& block)
{
    GatewayDispatch(selector, block);
    return block.GetError();
}

// Each call gets a block made anew, so no argument or answer of an earlier service is left in it.
// The table defaults to the single table; 0, 2 and -1 are passed where the table number itself is
// under test.
PluginParamBlock Block(int16_t table = 1)
{
    PluginParamBlock b;
    b.SetInt16(kPbTable, table);
    return b;
}

// F of the current record, -1 when none is loaded.
int32_t LoadedF()
{
    PluginParamBlock b = Block();
    b.SetInt16(kPbField, 1);
    // Any refusal ends as -1, not just a missing record, so the tests give F positive values to
    // keep the two apart.
    if (Dispatch(kApiGetFieldValue, b) != 0)
        return -1;
    return b.GetInt32(kPbLong);
}

// For services that leave their answer in the first long argument: counts, positions and the
// before/end flags. A refused call is reported but does not stop the test, and the value then
// returned means nothing.
int32_t Answer(int16_t selector)
{
    PluginParamBlock b = Block();
    EXPECT_EQ(Dispatch(selector, b), 0);
    return b.GetInt32(kPbArg1);
}

// A record made and saved through the services alone.
void AddRecord(int32_t f, const std::string& a)
{
    // An ASSERT in a helper leaves the helper alone. After a failure here the calling test goes on
    // without the record, and its later counts fail as well.
    PluginParamBlock b = Block();
    ASSERT_EQ(Dispatch(kApiCreateRecord, b), 0);
    b = Block();
    b.SetInt16(kPbField, 1);
    b.SetInt32(kPbArg1, kFieldLongValue);
    b.SetInt32(kPbLong, f);
    ASSERT_EQ(Dispatch(kApiSetFieldValue, b), 0);
    b = Block();
    b.SetInt16(kPbField, 2);
    b.SetInt32(kPbArg1, kFieldAlpha);
    // Text travels as a Pascal string, a length byte and then the characters: "seven" becomes 5,
    // 's', 'e', 'v', 'e', 'n'. The buffer has room for at most 31 characters after the length
    // byte.
    uint8_t text[32] = { uint8_t(a.size()) };
    std::memcpy(text + 1, a.data(), a.size());
    b.SetPString(kPbText2, text, 80);
    ASSERT_EQ(Dispatch(kApiSetFieldValue, b), 0);
    b = Block();
    ASSERT_EQ(Dispatch(kApiSaveRecord, b), 0);
}

// F of every record of the selection, in its order.
std::vector<int32_t> SelectionF()
{
    // The walk uses the selection itself, so it moves it: afterwards the last position is current
    // and its record loaded. With an empty selection the loop does not run and nothing moves.
    // Check the position before calling this, not after.
    std::vector<int32_t> out;
    const int32_t n = Answer(kApiRecordsInSelection);
    for (int32_t i = 0; i < n; ++i) {
        PluginParamBlock b = Block();
        b.SetInt32(kPbRecord, i);
        EXPECT_EQ(Dispatch(kApiGotoSelectedRecord, b), 0);
        out.push_back(LoadedF());
    }
    return out;
}

// Fills entry i of the criteria array inside the block: conjunction in byte 0, field number in
// bytes 2-3, table number in bytes 4-5, comparison in byte 6. A value, where one is needed, starts
// at byte 8 and is written by the caller.
void Criterion(PluginParamBlock& b, int16_t i, uint8_t conjunction, int16_t field, uint8_t comparison)
{
    uint8_t* c = b.bytes + kPbCriteria + kApiCriterionSize * i;
    c[0] = conjunction;
    std::memcpy(c + 2, &field, 2);
    const int16_t table = 1;
    std::memcpy(c + 4, &table, 2);
    c[6] = comparison;
    // The count becomes i + 1 whatever it was before, so entries have to be filled in ascending
    // order; writing entry 0 after entry 1 would drop entry 1 from the query.
    b.SetInt16(kPbCriteriaCount, int16_t(i + 1));
}

// Adds the four value bytes behind the common part, for a comparison against F.
void LongCriterion(PluginParamBlock& b, int16_t i, uint8_t conjunction, uint8_t comparison, int32_t value)
{
    Criterion(b, i, conjunction, 1, comparison);
    std::memcpy(b.bytes + kPbCriteria + kApiCriterionSize * i + 8, &value, 4);
}

class RecordServicesTest : public StructureFixture {};

// The steps form one walk: each starts at the position the previous one left, so a step cannot be
// moved, added or dropped without tracing the expectations of those after it.
TEST_F(RecordServicesTest, MovesAcrossBothEndsOfTheSelection)
{
    MakeTables(kTables);
    Run(
        [&] {
            for (int32_t f : { 10, 20, 30 })
                AddRecord(f, "x");
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([T])" }));
            ASSERT_EQ(Answer(kApiRecordsInSelection), 3);
            // The selector, argument and expected error belong to the call; the remaining numbers
            // are what the separate status services must answer afterwards.
            struct Step {
                const char* what;
                int16_t selector;
                int32_t argument; // at 4
                int16_t error;
                int32_t position;
                int32_t f; // -1 none loaded
                // The before flag is 1 exactly at the marker position. One below the marker it is
                // 0 again and the end flag is 1, the same flags as past the last record.
                int32_t before, end;
            };
            const Step steps[] = {
                { "first", kApiFirstRecord, 0, 0, 0, 10, 0, 0 },
                { "previous from 0 goes before the first", kApiPreviousRecord, 0, 0, kApiBeforeFirst, -1, 1, 0 },
                { "previous again goes one below the marker", kApiPreviousRecord, 0, 0, kApiBeforeFirst - 1, -1, 0,
                  1 },
                { "a position at the size is refused and nothing moves", kApiGotoSelectedRecord, 3, kApiErrBadRecord,
                  kApiBeforeFirst - 1, -1, 0, 1 },
                { "a negative position is refused", kApiGotoSelectedRecord, -1, kApiErrBadRecord, kApiBeforeFirst - 1,
                  -1, 0, 1 },
                { "the last position", kApiGotoSelectedRecord, 2, 0, 2, 30, 0, 0 },
                { "next from the last goes past the end", kApiNextRecord, 0, 0, 3, -1, 0, 1 },
                { "next past the end stays there", kApiNextRecord, 0, 0, 3, -1, 0, 1 },
                { "previous from past the end", kApiPreviousRecord, 0, 0, 2, 30, 0, 0 },
                { "load keeps the position", kApiLoadRecord, 0, 0, 2, 30, 0, 0 },
            };
            for (const Step& s : steps) {
                SCOPED_TRACE(s.what);
                PluginParamBlock b = Block();
                // The record argument is set for the moves that take none as well, with 0, so one
                // loop serves all selectors.
                b.SetInt32(kPbRecord, s.argument);
                EXPECT_EQ(Dispatch(s.selector, b), s.error);
                // State is read through other services instead of the moved block. These reads
                // must not move the selection themselves, or the next step would start from the
                // wrong place.
                EXPECT_EQ(Answer(kApiSelectedRecordPosition), s.position);
                EXPECT_EQ(LoadedF(), s.f);
                EXPECT_EQ(Answer(kApiBeforeSelection), s.before);
                EXPECT_EQ(Answer(kApiEndSelection), s.end);
            }
            // Next from before the first record reaches the first.
            PluginParamBlock b = Block();
            // From position 0 back to the marker, then forward to 0 again. The table above covers
            // next at the upper end, and this covers it at the lower one.
            ASSERT_EQ(Dispatch(kApiFirstRecord, b), 0);
            ASSERT_EQ(Dispatch(kApiPreviousRecord, b), 0);
            ASSERT_EQ(Dispatch(kApiNextRecord, b), 0);
            EXPECT_EQ(Answer(kApiSelectedRecordPosition), 0);
            EXPECT_EQ(LoadedF(), 10);
            // The record number of the current record, and a table outside the structure.
            PluginParamBlock number = Block();
            EXPECT_EQ(Dispatch(kApiRecordNumber, number), 0);
            // The service must name the same record as the engine's own state for the table, and
            // the number must be that of a stored record, hence not negative.
            EXPECT_EQ(number.GetInt32(kPbRecord), TableState(1).currentRecord);
            EXPECT_GE(number.GetInt32(kPbRecord), 0);
            for (int16_t table : { int16_t(0), int16_t(2), int16_t(-1) }) {
                PluginParamBlock bad = Block(table);
                EXPECT_EQ(Dispatch(kApiNextRecord, bad), kApiErrBadTable) << table;
                PluginParamBlock check = Block(table);
                // The number -1 passes the table check although a move with it is refused just
                // above, so the check alone does not tell whether a table can be moved in. 0 and 2
                // fail both.
                EXPECT_EQ(Dispatch(kApiCheckTable, check), table == -1 ? 0 : kApiErrBadTable) << table;
            }
            EXPECT_EQ(Answer(kApiSelectedRecordPosition), 0) << "a refused table moved nothing";
        },
        kGatewayLayers);
}

TEST_F(RecordServicesTest, SortsAndQueriesByTheBlocksCriteria)
{
    MakeTables(kTables);
    Run(
        [&] {
            // The order 2, 3, 1 is neither ascending nor descending, so the stored order, the sort
            // down and the sort up each give a different list and cannot be mistaken for one
            // another.
            AddRecord(2, "b");
            AddRecord(3, "c");
            AddRecord(1, "a");
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([T])" }));
            const std::vector<int32_t> stored = SelectionF();
            ASSERT_EQ(stored, (std::vector<int32_t> { 2, 3, 1 }));
            // No criterion sorts by nothing (and asks nobody for criteria).
            PluginParamBlock none = Block();
            EXPECT_EQ(Dispatch(kApiOrderBy, none), 0);
            EXPECT_EQ(SelectionF(), stored);
            // A negative count behaves like zero: the call succeeds and the order stays as stored.
            PluginParamBlock negative = Block();
            negative.SetInt16(kPbCriteriaCount, -1);
            EXPECT_EQ(Dispatch(kApiOrderBy, negative), 0);
            EXPECT_EQ(SelectionF(), stored);
            PluginParamBlock down = Block();
            // Field 1 with comparison 5 must give F from high to low. The value bytes are left
            // unset, as a sort compares with none.
            Criterion(down, 0, 0, 1, 5);
            EXPECT_EQ(Dispatch(kApiOrderBy, down), 0);
            EXPECT_EQ(SelectionF(), (std::vector<int32_t> { 3, 2, 1 }));
            PluginParamBlock up = Block();
            // Sorts by the alpha field, and the result is checked through F: "a", "b", "c" were
            // stored with 1, 2, 3.
            Criterion(up, 0, 0, 2, 3);
            EXPECT_EQ(Dispatch(kApiOrderBy, up), 0);
            EXPECT_EQ(SelectionF(), (std::vector<int32_t> { 1, 2, 3 }));

            // Queries replace the selection.
            PluginParamBlock atLeast = Block();
            LongCriterion(atLeast, 0, 0, 4, 2);
            EXPECT_EQ(Dispatch(kApiQuery, atLeast), 0);
            // The found records are put in order before comparing, because which records a query
            // finds is checked here and not the order it leaves them in.
            std::vector<int32_t> found = SelectionF();
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, (std::vector<int32_t> { 2, 3 }));
            PluginParamBlock either = Block();
            LongCriterion(either, 0, 0, 1, 1);
            // The second entry carries the conjunction that joins it to the first: F equal to 1 or
            // F equal to 3. Joined as "and", the two could match no record.
            LongCriterion(either, 1, 2, 1, 3);
            EXPECT_EQ(Dispatch(kApiQuery, either), 0);
            found = SelectionF();
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, (std::vector<int32_t> { 1, 3 }));
            PluginParamBlock alpha = Block();
            Criterion(alpha, 0, 0, 2, 1);
            // An alpha value lies in the same place as a long one, at byte 8, but as a Pascal
            // string: length 1, then the character.
            const uint8_t c[] = { 1, 'c' };
            std::memcpy(alpha.bytes + kPbCriteria + 8, c, 2);
            EXPECT_EQ(Dispatch(kApiQuery, alpha), 0);
            EXPECT_EQ(SelectionF(), (std::vector<int32_t> { 3 }));
            // A field the table does not have runs no query.
            PluginParamBlock bad = Block();
            Criterion(bad, 0, 0, 9, 1);
            EXPECT_EQ(Dispatch(kApiQuery, bad), kApiErrBadField);
            // The selection is still the one record of the alpha query before, which shows that
            // the refused query did not replace it with an empty one.
            EXPECT_EQ(SelectionF(), (std::vector<int32_t> { 3 }));
        },
        kGatewayLayers);
}

TEST_F(RecordServicesTest, ImagesNamedSelectionsSetsAndDeletion)
{
    MakeTables(kTables);
    Run(
        [&] {
            AddRecord(7, "seven");
            EXPECT_EQ(ApiSaveCount(1), 1);
            // The stored form of the record makes a second record.
            PluginParamBlock get = Block();
            ASSERT_EQ(Dispatch(kApiGetRecordImage, get), 0);
            // The image handle stays valid after the record is unloaded and after it has been set
            // as an image. The test disposes of it further down, once the second record is saved.
            const uint32_t image = get.Get<uint32_t>(kPbHandle);
            ASSERT_NE(image, 0u);
            UnloadRecord(1);
            PluginParamBlock noneLoaded = Block();
            EXPECT_EQ(Dispatch(kApiGetRecordImage, noneLoaded), 0);
            EXPECT_EQ(noneLoaded.Get<uint32_t>(kPbHandle), 0u) << "no record, no image";
            PluginParamBlock set = Block();
            set.Set<uint32_t>(kPbHandle, image);
            ASSERT_EQ(Dispatch(kApiSetRecordImage, set), 0);
            // Setting an image makes a new, unsaved record current. The save below therefore adds
            // a second record with F 7 instead of writing over the first.
            EXPECT_EQ(TableState(1).currentRecord, kRecordNew);
            EXPECT_EQ(LoadedF(), 7);
            PluginParamBlock save = Block();
            ASSERT_EQ(Dispatch(kApiSaveRecord, save), 0);
            // A damaged image changes nothing; an unknown handle is refused unread.
            Handle damaged = TbHandleNewZeroed(3);
            // Three zero bytes cannot hold a record. Some error is required, whichever it is, and
            // the record loaded before must still answer 7.
            PluginParamBlock bad = Block();
            bad.Set<uint32_t>(kPbHandle, TbHandleTo32(damaged));
            EXPECT_NE(Dispatch(kApiSetRecordImage, bad), 0);
            EXPECT_EQ(LoadedF(), 7);
            TbHandleDispose(damaged);
            PluginParamBlock unknown = Block();
            unknown.Set<uint32_t>(kPbHandle, TbHandleTo32(damaged));
            EXPECT_EQ(Dispatch(kApiSetRecordImage, unknown), kApiErrBadHandle);
            TbHandleDispose(TbHandleFrom32(image));
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([T])" }));
            EXPECT_EQ(SelectionF(), (std::vector<int32_t> { 7, 7 }));

            // A named selection keeps the records and the position.
            uint8_t name[] = { 2, 'S', '1' };
            PluginParamBlock second = Block();
            // Position 1 is copied with the selection, so that finding position 1 again later
            // cannot be confused with a selection that simply starts at 0.
            second.SetInt32(kPbRecord, 1);
            ASSERT_EQ(Dispatch(kApiGotoSelectedRecord, second), 0);
            PluginParamBlock copy = Block();
            copy.SetPString(kPbText, name, 247);
            EXPECT_EQ(Dispatch(kApiCopyNamedSelection, copy), 0);
            PluginParamBlock first = Block();
            // Going to a record by its number shrinks the selection to that one record, which
            // makes the return to two records below visible.
            first.SetInt32(kPbRecord, 1);
            ASSERT_EQ(Dispatch(kApiGotoRecord, first), 0);
            EXPECT_EQ(Answer(kApiRecordsInSelection), 1);
            // Table 0 is enough here and for clearing: the name alone finds the selection.
            PluginParamBlock use = Block(0);
            use.SetPString(kPbText, name, 247);
            EXPECT_EQ(Dispatch(kApiUseNamedSelection, use), 0);
            EXPECT_EQ(Answer(kApiRecordsInSelection), 2);
            EXPECT_EQ(Answer(kApiSelectedRecordPosition), 1);
            EXPECT_EQ(LoadedF(), 7);
            // A set of the table collects the current record.
            ASSERT_EQ(0, RunTyped({ "CREATE EMPTY SET([T];\"Picked\")" }));
            PluginParamBlock add = Block();
            const uint8_t picked[] = { 6, 'P', 'i', 'c', 'k', 'e', 'd' };
            add.SetPString(kPbText, picked, 247);
            EXPECT_EQ(Dispatch(kApiAddToSet, add), 0);
            EXPECT_EQ(CountRecordsInNamedSet("Picked"), 1);
            // Cut empties the current selection; cleared, the name is gone.
            PluginParamBlock cut = Block();
            // The name still holds the earlier copy; cutting to a name already in use is accepted.
            cut.SetPString(kPbText, name, 247);
            EXPECT_EQ(Dispatch(kApiCutNamedSelection, cut), 0);
            EXPECT_EQ(Answer(kApiRecordsInSelection), 0);
            PluginParamBlock clear = Block(0);
            clear.SetPString(kPbText, name, 247);
            EXPECT_EQ(Dispatch(kApiClearNamedSelection, clear), 0);
            EXPECT_NE(Dispatch(kApiUseNamedSelection, use), 0);

            // Record numbers outside the table; deleting the selection, then nothing.
            for (int32_t n : { -1, 2 }) {
                // The table holds records 0 and 1, so -1 and 2 are the nearest numbers on either
                // side that do not exist.
                PluginParamBlock out = Block();
                out.SetInt32(kPbRecord, n);
                EXPECT_EQ(Dispatch(kApiGotoRecord, out), kApiErrBadRecord) << n;
            }
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([T])" }));
            PluginParamBlock del = Block();
            EXPECT_EQ(Dispatch(kApiDeleteSelection, del), 0);
            EXPECT_EQ(Answer(kApiRecordsInSelection), 0);
            EXPECT_EQ(Answer(kApiSelectedRecordPosition), 0);
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([T])" }));
            EXPECT_EQ(Answer(kApiRecordsInSelection), 0) << "both records deleted";
            // Deleting again with nothing selected is no error, and the position stays 0.
            EXPECT_EQ(Dispatch(kApiDeleteSelection, del), 0);
            EXPECT_EQ(Answer(kApiSelectedRecordPosition), 0);
            // A deleted record's number leaves the selection as it was.
            AddRecord(8, "eight");
            // Two record numbers were freed above, and the new record may take either one. The
            // other of the two is the number that is still deleted.
            const int32_t deleted = TableState(1).currentRecord == 0 ? 1 : 0;
            ASSERT_EQ(0, RunTyped({ "ALL RECORDS([T])" }));
            PluginParamBlock gone = Block();
            gone.SetInt32(kPbRecord, deleted);
            // The error is left unchecked on purpose of the check below: what counts is that the
            // selection still holds the one live record.
            Dispatch(kApiGotoRecord, gone);
            EXPECT_EQ(SelectionF(), (std::vector<int32_t> { 8 }));
        },
        kGatewayLayers);
}

} // namespace
