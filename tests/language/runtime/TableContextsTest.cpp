// Table entry contexts over the engine's real tables, records, locks and selections:
// positions, loading, deleting with and without the rights, adding, the highlighted
// records, subtable contexts over the parent's current record, and the savers.
#include "tests/engine/records/TablesFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include "engine/database/NamedSets.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/services/EngineServices.h"
#include "engine/records/Relations.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/TableContexts.h"
#include "toolbox/Resources.h"

namespace {

using interptest::RecordingDialogsScope;

// Sets up a table with a long field and a subtable field, with the shipped string lists open so
// that shown texts can be compared with them.
class TableContextsTest : public enginetest::TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        Sched().noYield = true;
        for (const char* name : { "Framework.RSR", "Res7Q.RSR" }) {
            int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name << " is shipped";
            // Each reference is kept so that TearDown can close the file, also when a later step
            // of the setup fails.
            files7q.push_back(ref);
        }
        // Built before the table because field 2 carries this handle. The subtable tests pass the
        // same handle to NewTableContext.
        inner = NewFieldArray(0, { FieldDesc{ kFieldLongValue } });
        table = AddTable({ FieldDesc{ kFieldLongValue }, FieldDesc{ kFieldSubtable, 20, -1, 0, inner } });
        savedLater = gEngineLater;
    }
    void TearDown() override
    {
        gEngineLater = savedLater;
        for (int16_t ref : files7q)
            TbResFileClose(ref);
        Sched().noYield = false;
        TablesFixture::TearDown();
    }

    static std::string Text(int16_t list, int16_t item)
    {
        // Starts with length 0, so an item that leaves the buffer untouched reads as an empty
        // string. Tests check for that before they look for the text on a form.
        Str255 s = { 0 };
        GetIndexedString(s, list, item);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    // Looks through the values of every variable on every recorded form, so a test depends on the
    // text and not on the form or slot it appears in.
    static bool Showed(const RecordingDialogsScope& scope, const std::string& text)
    {
        for (const auto& shown : scope.dialogs.shown)
            for (const auto& [name, value] : shown.variables)
                if (value == text)
                    return true;
        return false;
    }

    // The cast is unchecked and fits because a table's own definition is passed, not a subtable's.
    // Table numbers start at 1 and entries at 0. The caller must call Release on the result.
    VDBTableContext_Table* TableContext()
    {
        return static_cast<VDBTableContext_Table*>(NewTableContext(TableEntries()[size_t(table - 1)].fieldArray));
    }

    std::vector<int16_t> files7q;
    Handle inner = nullptr;
    int16_t table = 0;
    EngineLaterServices savedLater;
};

TEST_F(TableContextsTest, PositionsMoveWithoutLoadingAndLoadOnlyWhenAsked)
{
    const int32_t a = Add(table, 1), b = Add(table, 2), c = Add(table, 3);
    SetSelectionRecords(table, { a, b, c });
    VDBTableContext_Table* ctx = TableContext();
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(3, ctx->RecordCount());
    // Positions count from 0, so position 1 is the second record, b, and the last of three is
    // position 2.
    ASSERT_TRUE(ctx->LoadRecordAt(1, 0, 0));
    EXPECT_EQ(b, TableState(table).currentRecord);
    EXPECT_EQ(1, ctx->CurrentPosition());
    Handle loaded = ctx->CurrentRecordBuffer();
    ASSERT_NE(nullptr, loaded);
    // Adding 1 turns the check into one that the serial is not -1 while a record is loaded.
    EXPECT_NE(0, ContextRecordSerial(ctx) + 1);

    ctx->SetCurrentPosition(1);
    EXPECT_EQ(loaded, ctx->CurrentRecordBuffer()) << "the same position keeps the record";
    ctx->SetCurrentPosition(2);
    EXPECT_EQ(nullptr, ctx->CurrentRecordBuffer()) << "another position loads nothing";
    EXPECT_EQ(2, ctx->CurrentPosition());
    EXPECT_FALSE(ctx->HasNext());
    EXPECT_TRUE(ctx->HasPrevious());
    ctx->UnloadCurrentRecord(false);
    // Without a current position there is neither a next nor a previous record, although the
    // selection still holds three.
    EXPECT_EQ(-1, ctx->CurrentPosition());
    EXPECT_FALSE(ctx->HasNext());
    EXPECT_FALSE(ctx->HasPrevious());
    EXPECT_FALSE(ctx->LoadRecordAt(3, 0, 0));
    // The position is looked up in the selection itself, so c is found at 2 with nothing loaded. A
    // record outside the selection gives -1.
    EXPECT_EQ(2, PositionOfRecord(ctx, c));
    EXPECT_EQ(-1, PositionOfRecord(ctx, 999));
    ctx->Release();
}

TEST_F(TableContextsTest, DeletingKeepsTheSelectionsFormAndTellsOfLockedRecords)
{
    const int32_t a = Add(table, 1), b = Add(table, 2), c = Add(table, 3);
    VDBTableContext_Table* ctx = TableContext();
    SetSelectionRecords(table, { a, b, c });
    ASSERT_TRUE(ctx->DeleteRecordAt(1, false));
    EXPECT_FALSE(Exists(table, b));
    EXPECT_EQ((std::vector<int32_t>{ a, c }), SelectionRecords(table));

    // Bitmap form: the bit goes, the count follows.
    Handle bits = NewCacheHandle(0, kCacheKindSelection);
    // The handle starts with no bytes, so it must be sized to the table before any bit is set.
    ASSERT_TRUE(ResizeSetToTable(bits, table));
    // Record r is bit r % 8 of byte r / 8: record 10 would be mask 4 in byte 1.
    reinterpret_cast<uint8_t*>(*bits)[a / 8] |= uint8_t(1 << (a % 8));
    reinterpret_cast<uint8_t*>(*bits)[c / 8] |= uint8_t(1 << (c % 8));
    ASSERT_TRUE(InstallBitmapSelection(table, bits));
    // In bitmap form a position is the number of set bits before the record. Only a comes before
    // c, so c is at 1.
    EXPECT_EQ(1, PositionOfRecord(ctx, c));

    Sched().current = 2;
    // Locked under process 2, so the deletion by process 1 has to fail, show its message and leave
    // the count at 2.
    ASSERT_TRUE(LockRecord(table, c));
    Sched().current = 1;
    {
        // The inner block puts the previous dialog provider back before the test goes on.
        RecordingDialogsScope scope;
        EXPECT_FALSE(ctx->DeleteRecordAt(1, false));
        ASSERT_FALSE(Text(154, 2).empty());
        EXPECT_TRUE(Showed(scope, Text(154, 2)));
    }
    EXPECT_TRUE(Exists(table, c));
    EXPECT_EQ(2, ctx->RecordCount());

    // Position 0 is a, which nobody locked. Its bit is cleared and the selection stays a bitmap
    // holding c.
    ASSERT_TRUE(ctx->DeleteRecordAt(0, false));
    EXPECT_EQ(1, SelectionOf(table)->bitmap);
    EXPECT_EQ((std::vector<int32_t>{ c }), SelectionRecords(table));

    const int32_t d = Add(table, 4), e = Add(table, 5);
    SetSelectionRecords(table, { d, e });
    // With the flag set, d is deleted and the whole selection is emptied, yet e remains in the
    // table.
    ASSERT_TRUE(ctx->DeleteRecordAt(0, true));
    EXPECT_EQ(0, ctx->RecordCount()) << "the flag empties the selection";
    EXPECT_TRUE(Exists(table, e));
    ctx->Release();
}

TEST_F(TableContextsTest, ATemporaryRecordTurnsABitmapSelectionIntoAList)
{
    const int32_t a = Add(table, 1), b = Add(table, 2);
    VDBTableContext_Table* ctx = TableContext();
    // Builds a bitmap selection from record numbers. After InstallBitmapSelection the test no
    // longer frees the handle.
    auto bitmapOf = [&](std::vector<int32_t> records) {
        Handle bits = NewCacheHandle(0, kCacheKindSelection);
        EXPECT_TRUE(ResizeSetToTable(bits, table));
        for (int32_t r : records)
            reinterpret_cast<uint8_t*>(*bits)[r / 8] |= uint8_t(1 << (r % 8));
        EXPECT_TRUE(InstallBitmapSelection(table, bits));
    };
    bitmapOf({ a });
    ASSERT_TRUE(AppendRecordToSelection(ctx, b));
    EXPECT_EQ(1, SelectionOf(table)->bitmap) << "an ordinary record keeps the bitmap";
    EXPECT_EQ(2, ctx->RecordCount());

    StartTransaction(false);
    // Temporary numbers are taken inside a transaction and start at kTemporaryRecordBase. A bitmap
    // sized to the table has no place for them, so the selection must become a list that keeps a
    // and b in order.
    const int32_t temporary = NextTemporaryRecordNumber(table);
    ASSERT_GE(temporary, kTemporaryRecordBase);
    // Taken before the append, as just a difference is checked and not by how much the count
    // grows.
    const uint32_t changes = ctx->ChangeCount();
    ASSERT_TRUE(AppendRecordToSelection(ctx, temporary));
    EXPECT_EQ(0, SelectionOf(table)->bitmap);
    EXPECT_EQ((std::vector<int32_t>{ a, b, temporary }), SelectionRecords(table));
    EXPECT_NE(changes, ctx->ChangeCount());
    CancelTransaction();
    ctx->Release();
}

TEST_F(TableContextsTest, AddingNeedsTheAddRightAndEndsTheSelection)
{
    const int32_t a = Add(table, 1);
    SetSelectionRecords(table, { a });
    VDBTableContext_Table* ctx = TableContext();
    // Stands for a user without the right. The refusal must show its text and leave the selection
    // with its one record.
    gEngineLater.UserInGroup = [](int16_t) { return false; };
    {
        RecordingDialogsScope scope;
        EXPECT_FALSE(ctx->AddNewRecord());
        ASSERT_FALSE(Text(160, 5).empty());
        EXPECT_TRUE(Showed(scope, Text(160, 5)));
    }
    EXPECT_EQ(1, ctx->RecordCount());
    gEngineLater.UserInGroup = [](int16_t) { return true; };
    ASSERT_TRUE(ctx->AddNewRecord());
    ASSERT_EQ(2, ctx->RecordCount());
    // The new record goes to the end, so with a at position 0 it is found at position 1.
    const int32_t added = SelectedRecordNumber(1, table);
    EXPECT_TRUE(Exists(table, added));
    EXPECT_EQ(1, ctx->CurrentPosition());
    // Both marks read 1, the same number as the position of the added record.
    EXPECT_EQ(1, SelectionOf(table)->newRecordMarks[0]);
    EXPECT_EQ(1, SelectionOf(table)->newRecordMarks[1]);
    ctx->Release();
}

TEST_F(TableContextsTest, ANewRecordTakesTheRelatedOnesValue)
{
    const int16_t one = AddTable({ FieldDesc{ kFieldLongValue } });
    Relate(table, 1, one, 1);
    uint16_t flags = 0;
    // The descriptor is raw bytes inside the definition's block, so the flags are copied out and
    // back with memcpy, whatever their alignment. Or-ing in the flag keeps those that Relate may
    // have set.
    uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, 1);
    std::memcpy(&flags, d + kFdFlags, 2);
    flags |= kFieldFlagAutoOne;
    std::memcpy(d + kFdFlags, &flags, 2);
    const int32_t target = Add(one, 77);
    // The record with 77 must be current in the related table before the add, because the new
    // record takes its value from there.
    ASSERT_TRUE(GotoRecord(target, one));
    VDBTableContext_Table* ctx = TableContext();
    ASSERT_TRUE(ctx->AddNewRecord());
    const int32_t added = SelectedRecordNumber(ctx->CurrentPosition(), table);
    // Unloading and loading again makes sure the 77 was saved with the record and not just left in
    // memory.
    UnloadRecord(table);
    ASSERT_TRUE(GotoRecord(added, table));
    FieldValue v;
    ConvertFieldValue(table, TableState(table).image, 1, v);
    EXPECT_EQ(77, v.longValue);
    ctx->Release();
}

TEST_F(TableContextsTest, HighlightedRecordsAreDeletedWithTheDeleteRightOnly)
{
    const int32_t a = Add(table, 1), b = Add(table, 2), c = Add(table, 3);
    SetSelectionRecords(table, { a, b, c });
    VDBTableContext_Table* ctx = TableContext();
    VUserSet highlighted(table);
    highlighted.Add(a);
    highlighted.Add(c);

    gEngineLater.UserInGroup = [](int16_t) { return false; };
    // The result is true even when the right is missing, so the refusal has to be read from the
    // recorded error, the untouched records and the highlighted set that still counts 2.
    ASSERT_TRUE(DeleteHighlightedRecords(ctx, &highlighted));
    EXPECT_TRUE(Exists(table, a));
    EXPECT_EQ(2, highlighted.Count());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(65, errors.back().kind);
    EXPECT_EQ(-9991, errors.back().code);

    gEngineLater.UserInGroup = [](int16_t) { return true; };
    ASSERT_TRUE(DeleteHighlightedRecords(ctx, &highlighted));
    EXPECT_FALSE(Exists(table, a));
    EXPECT_TRUE(Exists(table, b));
    EXPECT_FALSE(Exists(table, c));
    // The record between the two deleted ones stays selected. The highlighted set is emptied and
    // the selection's position goes back to 0.
    EXPECT_EQ((std::vector<int32_t>{ b }), SelectionRecords(table));
    EXPECT_EQ(0, highlighted.Count());
    EXPECT_EQ(0, SelectionOf(table)->position);
    ctx->Release();
}

TEST_F(TableContextsTest, SubtableContextsWorkOnTheParentsCurrentRecord)
{
    VDBTableContext* sub = NewTableContext(inner);
    ASSERT_NE(nullptr, sub);
    // The definition of the subtable leads back to its owner: the table itself and, through
    // GetParentLink, its field 2.
    EXPECT_EQ(table, sub->TopTable());
    Handle parentDefinition = nullptr;
    int16_t field = 0;
    ASSERT_TRUE(sub->GetParentLink(&parentDefinition, &field));
    EXPECT_EQ(TableEntries()[size_t(table - 1)].fieldArray, parentDefinition);
    EXPECT_EQ(2, field);
    EXPECT_EQ(0, sub->RecordCount()) << "no parent record";
    EXPECT_FALSE(sub->AddNewRecord());

    const int32_t a = Add(table, 1);
    // A subtable context has no records of its own. Until a parent record is current, it counts 0
    // and refuses to add.
    ASSERT_TRUE(GotoRecord(a, table));
    EXPECT_EQ(0, sub->RecordCount());
    ASSERT_TRUE(sub->AddNewRecord());
    Handle first = sub->CurrentRecordBuffer();
    ASSERT_NE(nullptr, first);
    // The parent's field holds the first subrecord, from which the others are reached.
    EXPECT_EQ(first, GetSubtableFieldHandle(TableState(table).image, 2)) << "the head of the chain";
    ASSERT_TRUE(sub->AddNewRecord());
    EXPECT_EQ(2, sub->RecordCount());
    EXPECT_EQ(1, sub->CurrentPosition());
    EXPECT_TRUE(sub->HasPrevious());
    EXPECT_FALSE(sub->HasNext());
    // Adding a subrecord changes the parent's image, so the parent must be marked for saving.
    EXPECT_EQ(1, TableState(table).modified);

    sub->SetCurrentPosition(0);
    EXPECT_EQ(first, sub->CurrentRecordBuffer());
    EXPECT_TRUE(sub->HasNext());
    ASSERT_TRUE(sub->DeleteRecordAt(0, false));
    EXPECT_EQ(1, sub->RecordCount());
    // Deleting the current subrecord leaves none current, and the remaining one moves to position
    // 0.
    EXPECT_EQ(nullptr, sub->CurrentRecordBuffer());
    EXPECT_TRUE(sub->DeleteRecordAt(5, false)) << "nothing there: nothing to do";
    EXPECT_TRUE(sub->LoadRecordAt(0, 0, 0));
    // A position past the end is treated differently by the two calls: deleting there succeeds
    // with nothing done, loading there fails.
    EXPECT_FALSE(sub->LoadRecordAt(1, 0, 0));
    sub->Release();
}

TEST_F(TableContextsTest, ASavedRecordComesBackAsItWas)
{
    const int32_t a = Add(table, 1), b = Add(table, 2);
    ASSERT_TRUE(GotoRecord(a, table));
    // Kept to show later that the very same handle comes back, not a copy of the record.
    Handle buffer = TableState(table).image;
    EditedRecordSaver* saver = SaveEditedRecord(table);
    ASSERT_NE(nullptr, saver);
    EXPECT_EQ(-1, TableState(table).currentRecord);
    EXPECT_EQ(nullptr, TableState(table).image);
    // Another record becomes current in the meantime, so the restore has to replace b and not just
    // fill an empty state.
    ASSERT_TRUE(GotoRecord(b, table));
    // The saver is not used or freed after this call.
    RestoreEditedRecord(saver);
    EXPECT_EQ(a, TableState(table).currentRecord);
    EXPECT_EQ(buffer, TableState(table).image);
    EXPECT_EQ(1, TableState(table).loaded);
}

} // namespace

namespace {

// The load mode of a context's load brings the related one-record along.
TEST_F(TableContextsTest, TheLoadModeLoadsTheRelatedOneRecord)
{
    StartRelations();
    const int16_t one = AddTable({ FieldDesc{ kFieldLongValue, 0, -1, kFieldFlagIndexed } });
    Relate(table, 1, one, 1);
    uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, 1);
    uint16_t flags = 0;
    std::memcpy(&flags, d + kFdFlags, 2);
    flags |= kFieldFlagAutoOne;
    std::memcpy(d + kFdFlags, &flags, 2);
    const int32_t target = Add(one, 7);
    // Record a shares the value 7 with the target in the related table, while b with 8 has no
    // match there.
    const int32_t a = Add(table, 7), b = Add(table, 8);
    SetSelectionRecords(table, { a, b });
    VDBTableContext_Table* ctx = TableContext();
    ASSERT_TRUE(ctx->LoadRecordAt(0, 0, 0));
    EXPECT_FALSE(TableState(one).loaded) << "mode 0: the record alone";
    // Moves away from position 0 first, so that the next load with mode 1 starts from another
    // record and has to load a again.
    ASSERT_TRUE(ctx->LoadRecordAt(1, 0, 0));
    ASSERT_TRUE(ctx->LoadRecordAt(0, 1, 0));
    EXPECT_EQ(target, TableState(one).currentRecord);
    // Both tables have a loaded record by now, and each is unloaded before the context is
    // released.
    UnloadRecord(one);
    UnloadRecord(table);
    ctx->Release();
}

} // namespace
