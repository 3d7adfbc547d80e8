// The runtime's selection operations over the engine's real tables, records, locks and
// selections.
#include "tests/engine/records/TablesFixture.h"

#include "engine/services/EngineServices.h"
#include "language/runtime/SelectionOperations.h"
#include "language/runtime/WindowOperations.h"

namespace {

// Gives each test a table with one long field and catches the record sets the runtime stores
// through gEngineQueries in a plain list.
class SelectionOperationsTest : public enginetest::TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        // The tests run on the main fiber: the deletion's yields pass.
        Sched().noYield = true;
        table = AddTable({FieldDesc{kFieldLongValue}});
        saved = gEngineQueries;
        // The lambda captures this, so it must be out of the global hooks before the fixture
        // object goes; TearDown restores them first. Returning true reports the set as stored.
        gEngineQueries.StoreRecordListAsSet = [this](int16_t t, const std::string& name, int16_t kind,
                                                     const std::vector<int32_t>& records) {
            stored.push_back({t, name, kind, records});
            return true;
        };
    }
    void TearDown() override
    {
        gEngineQueries = saved;
        Sched().noYield = false;
        TablesFixture::TearDown();
    }

    struct StoredSet {
        int16_t table;
        std::string name;
        int16_t kind;
        std::vector<int32_t> records;
    };
    std::vector<StoredSet> stored;
    EngineQueryServices saved;
    int16_t table = 0;
};

TEST_F(SelectionOperationsTest, DeletingASelectionKeepsTheRecordsAnotherProcessLocked)
{
    const int32_t a = Add(table, 1), b = Add(table, 2), c = Add(table, 3);
    // Process 2 holds record b.
    Sched().current = 2;
    // Switching the scheduler's current number is enough to lock as another process; no second
    // fiber runs. Mind the argument order: LockRecord takes the table first, UnlockRecord the
    // record first.
    ASSERT_TRUE(LockRecord(table, b));
    Sched().current = 1;
    SetSelectionRecords(table, {a, b, c});
    // Record c is made current so that the deletion also has to cope with the record this process
    // has loaded: c goes and currentRecord ends at -1.
    EXPECT_TRUE(GotoRecord(c, table));
    EXPECT_EQ(DeleteSelection(table), 1);
    EXPECT_FALSE(Exists(table, a));
    EXPECT_TRUE(Exists(table, b));
    EXPECT_FALSE(Exists(table, c));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "LockedSet");
    EXPECT_EQ(stored[0].kind, 2);
    // The set names just the record that stayed, while the selection itself is emptied even though
    // b still exists.
    EXPECT_EQ(stored[0].records, std::vector<int32_t>{b});
    EXPECT_EQ(SelectionOf(table)->count, 0);
    EXPECT_EQ(TableState(table).currentRecord, -1);
    Sched().current = 2;
    // The lock belongs to process 2, so it is released under that number.
    UnlockRecord(b, table);
    Sched().current = 1;
}

TEST_F(SelectionOperationsTest, SelectingAllRecordsSkipsTheFreeSlotsAndLoadsTheFirst)
{
    const int32_t a = Add(table, 10), b = Add(table, 20), c = Add(table, 30), d = Add(table, 40);
    // Freeing the first and third slots leaves a gap at the start and one in the middle, so the
    // record to load is b and not the first slot.
    ASSERT_TRUE(DeleteRecord(table, a, false, true));
    ASSERT_TRUE(DeleteRecord(table, c, false, true));
    EXPECT_TRUE(SelectAllRecords(table, true));
    EXPECT_EQ(SelectionRecords(table), (std::vector<int32_t>{b, d}));
    EXPECT_EQ(TableState(table).currentRecord, b);
    // Without records: an empty selection and no current record.
    DeleteSelection(table);
    EXPECT_FALSE(SelectAllRecords(table, true));
    EXPECT_EQ(SelectionOf(table)->count, 0);
    EXPECT_EQ(TableState(table).currentRecord, -1);
}

TEST_F(SelectionOperationsTest, GoingToARecordWithOrWithoutSelectingIt)
{
    const int32_t a = Add(table, 1), b = Add(table, 2);
    SetSelectionRecords(table, {a, b});
    GotoRecordSelecting(b, table, false);
    EXPECT_EQ(TableState(table).currentRecord, b);
    EXPECT_EQ(SelectionOf(table)->count, 2);
    GotoRecordSelecting(a, table, true);
    EXPECT_EQ(SelectionRecords(table), std::vector<int32_t>{a});
    // With the selecting flag, -1 clears both the current record and the selection.
    GotoRecordSelecting(-1, table, true);
    EXPECT_EQ(TableState(table).currentRecord, -1);
    EXPECT_EQ(SelectionOf(table)->count, 0);
    // A record that cannot be loaded leaves the selection empty.
    SetSelectionRecords(table, {a, b});
    // No record has this number. The two selected records are dropped rather than kept when the
    // load fails.
    GotoRecordSelecting(999, table, true);
    EXPECT_EQ(SelectionOf(table)->count, 0);
}

TEST_F(SelectionOperationsTest, ANewRecordSavedBecomesTheSelection)
{
    EXPECT_FALSE(SelectAfterSave(table)) << "no current record";
    ASSERT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
    SetValues(table, 7, "");
    EXPECT_TRUE(SelectAfterSave(table));
    // Read after the save, when the new record has its number. This local hides the fixture member
    // of the same name, which TearDown still uses.
    const int32_t saved = TableState(table).currentRecord;
    ASSERT_GE(saved, 0);
    EXPECT_EQ(SelectionRecords(table), std::vector<int32_t>{saved});
    EXPECT_TRUE(Exists(table, saved));
}

TEST_F(SelectionOperationsTest, FieldOperandsAndSubrecordsFindTheirStructures)
{
    Handle lines = NewFieldArray(0, {FieldDesc{kFieldLongValue}});
    FieldDesc sub{kFieldSubtable};
    sub.subtable = lines;
    const int16_t orders = AddTable({FieldDesc{kFieldLongValue}, sub});
    Handle fields = TableEntryOf(orders)->fieldArray;
    int16_t field = 0;
    // The path goes through field 2 of the table to field 1 of its subtable, so the result is the
    // subtable's definition with field 1.
    EXPECT_EQ(FieldPathTarget(FieldPath{orders, 2, 1, {1}}, nullptr, &field), lines);
    EXPECT_EQ(field, 1);
    // With table 0 the path is taken relative to the definition passed in, which comes back
    // itself.
    EXPECT_EQ(FieldPathTarget(FieldPath{0, 1, 0, {}}, fields, &field), fields);
    EXPECT_EQ(FieldPathTarget(FieldPath{orders, 1, 1, {1}}, nullptr, &field), nullptr) << "field 1 is no subtable";

    ASSERT_TRUE(LoadRecordImage(kRecordNew, orders, false, false, nullptr));
    Handle first = NewRecordImage(lines), second = NewRecordImage(lines);
    ASSERT_TRUE(AppendSubrecord(TableState(orders).image, 2, first));
    ASSERT_TRUE(AppendSubrecord(TableState(orders).image, 2, second));
    EXPECT_EQ(SubtableOwnerOf(second, &field), TableState(orders).image);
    EXPECT_EQ(field, 2);
    Handle stray = NewRecordImage(lines);
    EXPECT_EQ(SubtableOwnerOf(stray, &field), nullptr);
    // The table state of a buffer: its own table's, or its owner's.
    EXPECT_EQ(TableStateOfBuffer(TableState(orders).image), &TableState(orders));
    EXPECT_EQ(TableStateOfBuffer(second), &TableState(orders));
    EXPECT_EQ(TableStateOfBuffer(stray), nullptr);
    EXPECT_EQ(TableStateOfBuffer(nullptr), nullptr);
    // The stray image was appended to no record, so the test frees it itself. The two appended
    // ones are left to the unload of their parent.
    DisposeRecordBuffer(stray);
    UnloadRecord(orders);

    uint8_t out[256];
    const std::string longName(100, 'n');
    // Sets the length byte to 100 and the rest to zero; the characters follow from index 1. The
    // name for the message is cut to 80.
    uint8_t name[256] = {uint8_t(longName.size())};
    std::memcpy(name + 1, longName.data(), longName.size());
    VariableNameForMessage(name, out);
    EXPECT_EQ(out[0], 80);
}

} // namespace
