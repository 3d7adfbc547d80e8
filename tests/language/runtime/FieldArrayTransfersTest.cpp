// Transfers between fields and arrays over the engine's real tables, records, locks and
// selections: both reading paths, ranges, field 0, arrays longer than the selection,
// locked records, type pairs and refused arrays.
#include "tests/engine/records/TablesFixture.h"

#include "engine/EngineStart.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/NamedSets.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "framework/services/CacheServices.h"
#include "support/services/RuntimeServices.h"
#include "support/services/DataFileServices.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Events.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Relations.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/services/EngineServices.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldArrayTransfers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/RuntimeErrors.h"

namespace {

// Gives each test a fresh table and the engine's own cache and data file services, and puts the
// earlier services back afterwards. The helpers below build arrays and read arrays or stored
// records back into plain vectors for comparison.
class FieldArrayTransfersTest : public enginetest::TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        Sched().noYield = true;
        // The service tables are global and are copied whole before the wiring below overwrites
        // them. TearDown depends on these copies.
        savedCache = gCacheServices;
        savedRuntime = gRuntimeServices;
        // The record reader sees the engine's cache as the program's start wires it.
        WireCacheServices();
        StartEngineLowerServices();
        StartNamedSets();
        // The reader over a bitmap bounds it by the table's record slots.
        savedDataFile = gDataFile;
        gDataFile.RecordCount = [](int16_t t) { return gEngineDataFile.RecordSlotCount(t); };
        // Field 1 is a long, 2 an alpha of 6 characters, 3 a boolean and 4 a real. The tests refer
        // to the fields by these numbers.
        table = AddTable({ FieldDesc{ kFieldLongValue }, FieldDesc{ kFieldAlpha, 6 }, FieldDesc{ kFieldBooleanValue },
                           FieldDesc{ kFieldRealValue } });
        // Several tests provoke refusals; with the dialogs off these are seen through the return
        // value and LastError().
        SetErrorDialogsEnabled(false);
    }
    void TearDown() override
    {
        // The sets go first, while the services under which they were made are still in place.
        DropAllNamedSets();
        gCacheServices = savedCache;
        gRuntimeServices = savedRuntime;
        gDataFile = savedDataFile;
        SetErrorDialogsEnabled(true);
        Sched().noYield = false;
        TablesFixture::TearDown();
    }

    // Array elements count from 1 and the vector from 0, hence the i + 1. The helper returns a
    // value, so it can use only the EXPECT forms; the ASSERT forms need a function returning void.
    static LanguageValueRecord LongArray(const std::vector<int32_t>& values)
    {
        LanguageValueRecord a;
        EXPECT_TRUE(DeclareArray(a, kLvLong, int32_t(values.size()), true, 0, true));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE(SetArrayElementAt(a, int32_t(i + 1), -1, MakeLong(values[i])));
        return a;
    }
    static LanguageValueRecord RealArray(const std::vector<double>& values)
    {
        LanguageValueRecord a;
        EXPECT_TRUE(DeclareArray(a, kLvReal, int32_t(values.size()), true, 0, true));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE(SetArrayElementAt(a, int32_t(i + 1), -1, MakeReal(values[i])));
        return a;
    }
    // Reads elements 1 to ArrayCount(), so an emptied array gives an empty vector. Element 0 is
    // not looked at.
    static std::vector<int32_t> Longs(const LanguageValue& a)
    {
        std::vector<int32_t> out;
        for (int32_t k = 1; k <= a.ArrayCount(); ++k) {
            LanguageValueRecord v;
            GetArrayElement(a, k, -1, false, v);
            out.push_back(v.Long());
        }
        return out;
    }
    // Each text passes through a Pascal string, whose first byte is the length. That limits a
    // comparison made this way to 255 characters. The fetched value is cleared after its
    // characters have been copied out.
    static std::vector<std::string> Texts(const LanguageValue& a)
    {
        std::vector<std::string> out;
        for (int32_t k = 1; k <= a.ArrayCount(); ++k) {
            LanguageValueRecord v;
            GetArrayElement(a, k, -1, true, v);
            Str255 s = { 0 };
            GetValueAsShortString(v, s);
            out.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
            ClearValue(v);
        }
        return out;
    }
    // Loads the record, reads field 1 from its image and unloads it again, so no record stays
    // current. It changes the table's state, so a test must take any state it wants to compare
    // before calling this.
    int32_t StoredLong(int32_t record)
    {
        EXPECT_TRUE(GotoRecord(record, table));
        FieldValue v;
        ConvertFieldValue(table, TableState(table).image, 1, v);
        UnloadRecord(table);
        return v.longValue;
    }

    int16_t table = 0;
    CacheServices savedCache;
    RuntimeServices savedRuntime;
    DataFileState savedDataFile;
};

// Runs the same transfer with direct reading allowed and forbidden, and expects equal arrays.
// CanReadDirectly must agree with the setting, and the table's state counter shows which path was
// really taken.
TEST_F(FieldArrayTransfersTest, TheSelectionReadsIntoArraysByBothPaths)
{
    const int32_t a = Add(table, 10, "alpha"), b = Add(table, 20, "beta"), c = Add(table, 30, "gamma");
    for (bool fast : { true, false }) {
        SCOPED_TRACE(fast ? "direct" : "ordinary");
        // The order c, a, b differs from the order of creation, so the arrays show that the
        // selection's order is followed.
        SetSelectionRecords(table, { c, a, b });
        SelectionOf(table)->fastReading = fast ? 1 : 0;
        ACVCritArray t(table);
        // An empty value stands for an array not yet declared; the transfer makes one that suits
        // the field. The last argument is the field number.
        t.AddValueElementForTable(LanguageValueRecord {}, table, 0);
        t.AddValueElementForTable(LanguageValueRecord {}, table, 1);
        t.AddValueElementForTable(LanguageValueRecord {}, table, 2);
        EXPECT_EQ(fast, CanReadDirectly(t));
        const int32_t loads = TableState(table).stateCounter;
        ASSERT_TRUE(SelectionToArrays(t, 0, 2000000000, true));
        // The direct reader makes no record current; the ordinary read loads each.
        if (fast)
            EXPECT_EQ(loads, TableState(table).stateCounter);
        else
            EXPECT_LT(loads, TableState(table).stateCounter);
        EXPECT_EQ((std::vector<int32_t>{ c, a, b }), Longs(t.Element(0).value)) << "field 0: the record numbers";
        EXPECT_EQ((std::vector<int32_t>{ 30, 10, 20 }), Longs(t.Element(1).value));
        EXPECT_EQ((std::vector<std::string>{ "gamma", "alpha", "beta" }), Texts(t.Element(2).value));
        // Neither path may leave a record current, including the ordinary one, which loaded three.
        EXPECT_EQ(-1, TableState(table).currentRecord);

        // Positions count from 0 and include both ends, so 1 to 1 is the second selected record,
        // a, with the value 10. The arrays filled before are replaced, not extended.
        ASSERT_TRUE(SelectionToArrays(t, 1, 1, true));
        EXPECT_EQ((std::vector<int32_t>{ 10 }), Longs(t.Element(1).value));
        ASSERT_TRUE(SelectionToArrays(t, 2, 1, true));
        EXPECT_EQ(0, t.Element(1).value.ArrayCount()) << "a last position below the first";
    }
    SetSelectionRecords(table, {});
    ACVCritArray empty(table);
    // The array starts with two elements, so a count of 0 shows that an empty selection empties it
    // and does not leave it alone.
    empty.AddValueElementForTable(LongArray({ 1, 2 }), table, 1);
    ASSERT_TRUE(SelectionToArrays(empty, 0, 2000000000, true));
    EXPECT_EQ(0, empty.Element(0).value.ArrayCount());
}

// The selection is a bitmap with gaps, so a position in the selection and a record's place in the
// table differ. All three ways of reading must count set bits, not records.
TEST_F(FieldArrayTransfersTest, ARangeOfABitmapSelectionStartsAtItsNthRecord)
{
    std::vector<int32_t> made;
    for (int32_t i = 0; i < 9; ++i)
        made.push_back(Add(table, 100 + i));
    Handle bits = NewCacheHandle(0, kCacheKindSelection);
    ASSERT_TRUE(ResizeSetToTable(bits, table));
    // A record number n is bit n % 8, lowest first, of byte n / 8: number 10 would be bit 2 of
    // byte 1.
    for (int32_t i = 0; i < 9; i += 2) // the records of 100, 102, ... 108
        reinterpret_cast<uint8_t*>(*bits)[made[size_t(i)] / 8] |= uint8_t(1 << (made[size_t(i)] % 8));
    ASSERT_TRUE(InstallBitmapSelection(table, bits));
    // The direct reader over a list, over the bitmap itself when no list can be had,
    // and the ordinary read.
    for (int way : { 0, 1, 2 }) {
        SCOPED_TRACE(way);
        SelectionOf(table)->fastReading = way < 2 ? 1 : 0;
        // Kept inside the loop so that the refusal installed for way 1 does not reach way 2.
        // Should the assertion below end the test early, TearDown still restores the services.
        const CacheServices wired = gCacheServices;
        if (way == 1)
            gCacheServices.NewCacheHandle = [](int32_t size, int16_t kind) -> Handle {
                // The list of the two numbers.
                return kind == kCacheKindSelection && size == 8 ? nullptr : NewCacheHandle(size, kind);
            };
        ACVCritArray t(table);
        t.AddValueElementForTable(LanguageValueRecord {}, table, 1);
        t.AddValueElementForTable(LanguageValueRecord {}, table, 0);
        const int32_t loads = TableState(table).stateCounter;
        // Positions 3 to 4 (0-based): the fourth and fifth set bits.
        ASSERT_TRUE(SelectionToArrays(t, 3, 4, true));
        gCacheServices = wired;
        // The set bits hold 100, 102, 104, 106 and 108, so positions 3 and 4 give 106 and 108.
        // Counting records without regard to the bits would give 103 and 104.
        EXPECT_EQ((std::vector<int32_t>{ 106, 108 }), Longs(t.Element(0).value));
        EXPECT_EQ((std::vector<int32_t>{ made[6], made[8] }), Longs(t.Element(1).value));
        if (way < 2) {
            EXPECT_EQ(loads, TableState(table).stateCounter) << "read directly";
        }
    }
}

// Three selected records meet arrays of five elements: the first three are modified and two more
// are created behind them. The same texts go through both kinds of write, so their results can be
// compared.
TEST_F(FieldArrayTransfersTest, LongerArraysCreateRecordsThatEndTheSelection)
{
    const int32_t a = Add(table, 1), b = Add(table, 2), c = Add(table, 3);
    SetSelectionRecords(table, { a, b, c });
    ACVCritArray t(table);
    t.AddValueElementForTable(LongArray({ 11, 12, 13, 14, 15 }), table, 1);
    LanguageValueRecord names;
    ASSERT_TRUE(DeclareArray(names, kLvText, 5, true, 0, true));
    // The texts cover one that is too long for the field, an empty one, a short one, one far too
    // long and one of exactly 6 characters.
    const std::vector<std::string> texts = { "abcdefghij", "", "xy", std::string(60, 'w'), "abcdef" };
    for (int32_t k = 1; k <= 5; ++k) {
        LanguageValueRecord text = MakeText(texts[size_t(k - 1)].data(), int32_t(texts[size_t(k - 1)].size()));
        ASSERT_TRUE(SetArrayElementAt(names, k, -1, text));
        // The array keeps its own text, as the later comparison shows, so the local value is
        // cleared after each store.
        ClearValue(text);
    }
    t.AddValueElementForTable(names, table, 2);
    ASSERT_TRUE(ArraysToSelection(t, true, false));
    EXPECT_EQ(texts, Texts(t.Element(1).value)) << "the texts stay in the array they were read from";
    std::vector<int32_t> after = SelectionRecords(table);
    ASSERT_EQ(5u, after.size());
    // The records selected before keep their places, and the created ones follow them.
    EXPECT_EQ(a, after[0]);
    EXPECT_EQ(c, after[2]);
    std::vector<int32_t> values;
    for (int32_t r : after)
        values.push_back(StoredLong(r));
    EXPECT_EQ((std::vector<int32_t>{ 11, 12, 13, 14, 15 }), values);
    // Modified and created alike, the alpha is cut to its declared length.
    const char* alphas[] = { "abcdef", "", "xy", "wwwwww", "abcdef" };
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(GotoRecord(after[i], table));
        FieldValue v;
        ConvertFieldValue(table, TableState(table).image, 2, v);
        EXPECT_EQ(alphas[i], std::string(reinterpret_cast<const char*>(v.alpha + 1), v.alpha[0])) << i;
        UnloadRecord(table);
    }
    // With no record locked the set is still made. The existence check comes first so that a count
    // of 0 cannot be mistaken for a missing set.
    ASSERT_NE(nullptr, FindSet(kLockedSet)) << "LockedSet exists, empty";
    EXPECT_EQ(0, CountRecordsInNamedSet(kLockedSet));
}

// The first half checks the bytes of the empty record from which new ones are made; the second
// goes through the reasons for giving no template. A null result means that records cannot be
// created directly.
TEST_F(FieldArrayTransfersTest, TheNewRecordTemplateAndWhenDirectCreationIsRefused)
{
    Handle inner = NewFieldArray(0, { FieldDesc{ kFieldLongValue } });
    const int16_t wide = AddTable({ FieldDesc{ kFieldLongValue }, FieldDesc{ kFieldAlpha, 10 },
                                    FieldDesc{ kFieldTextValue }, FieldDesc{ kFieldRealValue },
                                    FieldDesc{ kFieldSubtable, 20, -1, 0, inner }, FieldDesc{ kFieldDateValue } });
    Handle definition = TableEntryOf(wide)->fieldArray;
    ACVCritArray t(wide);
    // Only field 1 has an array, yet the template must describe all six fields.
    t.AddValueElementForTable(LongArray({ 1 }), wide, 1);
    int32_t size = 0;
    // Set to true beforehand so that the later check proves that the call wrote false into it.
    bool indexed = true;
    Handle image = PrepareNewRecordTemplate(t, definition, &size, &indexed);
    ASSERT_NE(nullptr, image);
    // 14 + 4n + inline (4 + 2 + 0 + 10 + 8 + 6) + 4 per text + 2 per subtable.
    EXPECT_EQ(14 + 4 * 6 + 30 + 4 + 2, size);
    // For these six fields the sum is 14 + 24 + 30 + 4 + 2 = 74, and the block must be exactly
    // that long.
    EXPECT_EQ(size, TbHandleGetSize(image));
    EXPECT_FALSE(indexed);
    const uint8_t* p = reinterpret_cast<uint8_t*>(*image);
    int16_t word;
    std::memcpy(&word, p + 6, 2);
    EXPECT_EQ(1, word) << "version";
    std::memcpy(&word, p + 8, 2);
    EXPECT_EQ(30, word) << "inline size";
    std::memcpy(&word, p + 10, 2);
    // The word at byte 10 is the number of fields.
    EXPECT_EQ(6, word);
    // The field entries start at byte 14 and take 4 bytes each: the type, a flag byte and a 2-byte
    // offset. Field 3 is the third entry, so it starts at byte 22.
    EXPECT_EQ(kFieldTextValue, p[14 + 4 * 2]);
    EXPECT_EQ(1, p[14 + 4 * 2 + 1]) << "the text flag";
    // Field 4's entry starts at byte 26 and its offset word at 28. The long takes 4 bytes and the
    // empty alpha 2, and the text between adds nothing inline, which makes 6.
    std::memcpy(&word, p + 14 + 4 * 3 + 2, 2);
    EXPECT_EQ(6, word) << "the real after the long and the alpha";
    TbHandleDispose(image);

    // An indexed field with its second attribute bit clear never creates directly.
    uint8_t* d = FieldDescriptorAt(definition, 1);
    uint16_t flags = kFieldAttributeIndexed;
    // The flags are patched in the table's live definition, which the next call reads. They are
    // cleared again further down so that the last two refusals cannot come from the index rule.
    std::memcpy(d + kFdFlags, &flags, 2);
    EXPECT_EQ(nullptr, PrepareNewRecordTemplate(t, definition, &size, &indexed));
    flags = kFieldAttributeIndexed | kFieldAttributeSecond;
    std::memcpy(d + kFdFlags, &flags, 2);
    image = PrepareNewRecordTemplate(t, definition, &size, &indexed);
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(indexed);
    TbHandleDispose(image);
    flags = 0;
    std::memcpy(d + kFdFlags, &flags, 2);
    // An array that does not fit its field, and no right to add.
    ACVCritArray misfit(wide);
    // Field 6 is a date, and a long array cannot fill it.
    misfit.AddValueElementForTable(LongArray({ 1 }), wide, 6);
    EXPECT_EQ(nullptr, PrepareNewRecordTemplate(misfit, definition, &size, &indexed));
    gEngineLater.UserInGroup = [](int16_t) { return false; };
    EXPECT_EQ(nullptr, PrepareNewRecordTemplate(t, definition, &size, &indexed));
    // The membership answer is global, so it is turned back to yes once the refusal has been seen.
    gEngineLater.UserInGroup = [](int16_t) { return true; };
}

TEST_F(FieldArrayTransfersTest, AFullTableStopsDirectCreation)
{
    SetSelectionRecords(table, {});
    // Only the slot count is raised; no records are made. The transfer then meets a table that
    // seems to have no number left for a new record.
    files[table].slots = 0xFFFFFF;
    ACVCritArray t(table);
    t.AddValueElementForTable(LongArray({ 1, 2 }), table, 1);
    EXPECT_FALSE(ArraysToSelection(t, true, false));
    EXPECT_EQ(kTableFullCode, LastError());
    // The failure must leave nothing half done: the selection stays empty although two elements
    // were waiting.
    EXPECT_EQ(0, SelectionOf(table)->count);
    EXPECT_EQ(0xFFFFFF, files[table].slots) << "no record was made";
}

// A lock held by another process does not make the transfer fail. The call returns true, the other
// record is written, and LockedSet is the sole sign that one was skipped.
TEST_F(FieldArrayTransfersTest, ALockedRecordKeepsItsValuesAndLandsInLockedSet)
{
    const int32_t a = Add(table, 1), b = Add(table, 2);
    // The current process number is switched so that process 2 owns the lock. It must be back at 1
    // before the transfer, or the writer would own the lock itself and nothing would be refused.
    Sched().current = 2;
    ASSERT_TRUE(LockRecord(table, b));
    Sched().current = 1;
    SetSelectionRecords(table, { a, b });
    ACVCritArray t(table);
    t.AddValueElementForTable(LongArray({ 7, 8 }), table, 1);
    ASSERT_TRUE(ArraysToSelection(t, true, false));
    EXPECT_EQ(7, StoredLong(a));
    EXPECT_EQ(2, StoredLong(b));
    EXPECT_TRUE(IsInSet(kLockedSet, b));
    EXPECT_FALSE(IsInSet(kLockedSet, a));
}

TEST_F(FieldArrayTransfersTest, TypePairsConvertOrEmptyAndRefusedArraysGiveFiftyTwo)
{
    const int32_t a = Add(table, 1, "x");
    // A true boolean stored first, so that the write visibly makes it false.
    ASSERT_TRUE(GotoRecord(a, table));
    // A boolean field is stored as a 2-byte word, so a 16-bit value is written for it.
    uint16_t yes = 1;
    ASSERT_TRUE(SetRecordFieldBytes(TableState(table).image, 3, &yes, 2));
    // The bytes were put straight into the image, so the test marks the record as modified itself
    // before saving.
    TableState(table).modified = 1;
    ASSERT_EQ(0, SaveRecord(table, nullptr, false));
    UnloadRecord(table);

    SetSelectionRecords(table, { a });
    ACVCritArray t(table);
    t.AddValueElementForTable(RealArray({ 1.0 }), table, 3);    // boolean from reals: false
    t.AddValueElementForTable(RealArray({ 41.6 }), table, 1);   // long from a real: rounded
    t.AddValueElementForTable(LongArray({ 5 }), table, 4);      // real from a long
    ASSERT_TRUE(ArraysToSelection(t, true, false));
    ASSERT_TRUE(GotoRecord(a, table));
    FieldValue v;
    ConvertFieldValue(table, TableState(table).image, 3, v);
    EXPECT_EQ(0, v.word);
    ConvertFieldValue(table, TableState(table).image, 1, v);
    // 41.6 becomes 42, which tells rounding from truncation; cutting off the fraction would give
    // 41.
    EXPECT_EQ(42, v.longValue);
    ConvertFieldValue(table, TableState(table).image, 4, v);
    EXPECT_EQ(5.0, v.real);
    UnloadRecord(table);

    for (uint8_t type : { uint8_t(kLvLong8Array), uint8_t(kLvBlobArray) }) {
        LanguageValueRecord refused;
        // Only the type is set. The array has no elements, so the refusal must come from the type
        // itself and not from a value that fails to convert.
        refused.type = type; // an empty array of that type
        ACVCritArray bad(table);
        bad.AddValueElementForTable(refused, table, 1);
        EXPECT_FALSE(ArraysToSelection(bad, true, false));
        EXPECT_EQ(kTransferArrayError, LastError());
    }
    EXPECT_EQ(1, SelectionOf(table)->count);
    // 42 is the value the earlier, successful transfer left; the refused ones must not have
    // touched it.
    EXPECT_EQ(42, StoredLong(a)) << "nothing written";
}

// One switch takes away the user's membership for both directions. Reading and writing must each
// give up with the privilege error, and the stored 1 must not become 9.
TEST_F(FieldArrayTransfersTest, TheRightsAreChecked)
{
    const int32_t a = Add(table, 1);
    SetSelectionRecords(table, { a });
    gEngineLater.UserInGroup = [](int16_t) { return false; };
    ACVCritArray t(table);
    t.AddValueElementForTable(LongArray({ 9 }), table, 1);
    EXPECT_FALSE(SelectionToArrays(t, 0, 10, true));
    EXPECT_EQ(kNoPrivilege, LastError());
    EXPECT_FALSE(ArraysToSelection(t, true, false));
    EXPECT_EQ(kNoPrivilege, LastError());
    // Restored before the stored value is read back, so that the check runs with the usual rights.
    gEngineLater.UserInGroup = [](int16_t) { return true; };
    EXPECT_EQ(1, StoredLong(a));
}

} // namespace

namespace {

// Adds the automatic flag to a field's descriptor and keeps the bits already there. The descriptor
// is raw bytes, so the word is copied out, changed and copied back.
void AutoOne(int16_t table, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    uint16_t flags = 0;
    std::memcpy(&flags, d + kFdFlags, 2);
    flags |= kFieldFlagAutoOne;
    std::memcpy(d + kFdFlags, &flags, 2);
}

// A read with a field of a related table follows only the relations that lead to the
// element tables, and leaves the process's shut tables as they were.
TEST_F(FieldArrayTransfersTest, ARelatedFieldIsReadThroughItsRelationOnly)
{
    StartRelations();
    // Field 1 of both target tables is indexed, since the relations below look their records up by
    // it. Field 2 holds the value to fetch.
    const int16_t one = AddTable({ FieldDesc{ kFieldLongValue, 0, -1, kFieldFlagIndexed }, FieldDesc{ kFieldLongValue } });
    const int16_t other =
        AddTable({ FieldDesc{ kFieldLongValue, 0, -1, kFieldFlagIndexed }, FieldDesc{ kFieldLongValue } });
    const int16_t source = AddTable({ FieldDesc{ kFieldLongValue }, FieldDesc{ kFieldLongValue } });
    Relate(source, 1, one, 1);
    Relate(source, 2, other, 1);
    // Both relations are automatic, so either could be followed. That only the first one is
    // followed then depends on the elements asked for, not on the flags.
    AutoOne(source, 1);
    AutoOne(source, 2);
    AddPair(one, 5, 50);
    AddPair(one, 6, 60);
    AddPair(other, 9, 90);
    // The first record leads to 6 in table one and the second to 5, the reverse of the order in
    // which those were added. Both point to the existing 9 in the other table, so a relation
    // followed there would find a record to load.
    const int32_t a = AddPair(source, 6, 9), b = AddPair(source, 5, 9);
    SetSelectionRecords(source, { a, b });
    uint8_t before[32];
    // The process keeps this block while relations are followed; the copy lets the end of the test
    // check that the transfer put it back.
    std::memcpy(before, CurrentEngineProcess().visitedTables, 32);
    const int32_t otherLoads = TableState(other).stateCounter;

    ACVCritArray t(source);
    t.AddValueElementForTable(LanguageValueRecord {}, source, 1);
    t.AddValueElementForTable(LanguageValueRecord {}, one, 2);
    // An element from another table needs its related record found for each row, which the direct
    // reader cannot serve.
    EXPECT_FALSE(CanReadDirectly(t));
    ASSERT_TRUE(SelectionToArrays(t, 0, 2000000000, true));
    EXPECT_EQ((std::vector<int32_t>{ 6, 5 }), Longs(t.Element(0).value));
    // Row by row, 6 finds 60 and 5 finds 50, so the related values stay in step with the first
    // array.
    EXPECT_EQ((std::vector<int32_t>{ 60, 50 }), Longs(t.Element(1).value)) << "each record's related one";
    EXPECT_EQ(otherLoads, TableState(other).stateCounter) << "a relation that leads to no element table stays shut";
    EXPECT_EQ(0, std::memcmp(before, CurrentEngineProcess().visitedTables, 32));
}

// A record is in use when the transfer needs its table. With the save option on, the record is put
// aside while the elements are added and comes back, with the same image, when the transfer ends.
TEST_F(FieldArrayTransfersTest, TheSaveOptionSetsTheEditedRecordAsideForTheTransfer)
{
    const int32_t a = Add(table, 1), b = Add(table, 2);
    SetSelectionRecords(table, { a, b });
    ASSERT_TRUE(GotoRecord(b, table));
    // The handle itself is remembered. Finding the same one afterwards shows that the image was
    // kept and not read anew, which would lose unsaved changes.
    Handle edited = TableState(table).image;
    ACVCritArray t(table);
    // The option is set before the first element is added, because the record is set aside during
    // adding: it is no longer loaded when the transfer starts.
    t.SetSaveOption(true);
    t.AddValueElementForTable(LanguageValueRecord {}, table, 1);
    t.AddValueElementForTable(LanguageValueRecord {}, table, 0);
    EXPECT_EQ(1u, t.SaverCount()) << "one saver per table";
    EXPECT_FALSE(TableState(table).loaded);
    ASSERT_TRUE(SelectionToArrays(t, 0, 2000000000, true));
    // The transfer uses up the savers, so the record is back without a further call.
    EXPECT_EQ(0u, t.SaverCount());
    EXPECT_EQ(b, TableState(table).currentRecord) << "the edited record is back";
    EXPECT_EQ(edited, TableState(table).image);
    EXPECT_EQ((std::vector<int32_t>{ 1, 2 }), Longs(t.Element(0).value));
    UnloadRecord(table);
}

TEST_F(FieldArrayTransfersTest, TheElementsAsAParameterBlock)
{
    ACVCritArray t(table);
    t.AddValueElementForTable(LongArray({ 4, 5, 6 }), table, 1);
    t.AddValueElementForTable(RealArray({ 1.5 }), table, 4);
    Handle block = t.ElementsAsParameterBlock();
    ASSERT_NE(nullptr, block);
    // The block is a 2-byte count followed by 10 bytes per element: type in 2, number of elements
    // in 4, array handle in 4. Two elements make 2 + 20 = 22.
    ASSERT_EQ(22, TbHandleGetSize(block));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*block);
    int16_t count = 0, type = 0;
    int32_t elements = 0;
    uint32_t handle = 0;
    std::memcpy(&count, p, 2);
    EXPECT_EQ(2, count);
    // The second element's entry starts at byte 2 + 10 = 12, so its count is at 14 and its handle
    // at 18.
    std::memcpy(&type, p + 12, 2);
    std::memcpy(&elements, p + 14, 4);
    std::memcpy(&handle, p + 18, 4);
    EXPECT_EQ(kLvRealArray, type);
    EXPECT_EQ(1, elements);
    EXPECT_EQ(TbHandleTo32(t.Element(1).value.DataHandle()), handle);
    LanguageValueRecord v;
    EXPECT_TRUE(t.GetElementValue(0, v));
    EXPECT_EQ(3, v.ArrayCount());
    // There are two elements, so index 5 lies outside and must give false.
    EXPECT_FALSE(t.GetElementValue(5, v));
    TbHandleDispose(block);
}

} // namespace

namespace {

// Records made by the direct writer: every kind of value in its place (an alpha and
// a text that outgrow the template move what follows), keys in the unique index, no
// record made current; a value the unique index holds already refuses the record and
// leaves the numbering as it was.
TEST_F(FieldArrayTransfersTest, TheDirectWriterBuildsTheStoredImageWithItsKeys)
{
    // The unique index on field 1 serves twice: the new keys must be found in it, and at the end
    // it must refuse a value it already holds.
    const uint16_t unique = kFieldFlagIndexed | kFieldFlagUnique;
    const int16_t wide = AddTable({ FieldDesc{ kFieldLongValue, 0, -1, unique }, FieldDesc{ kFieldAlpha, 10 },
                                    FieldDesc{ kFieldTextValue }, FieldDesc{ kFieldRealValue },
                                    FieldDesc{ kFieldTextValue }, FieldDesc{ kFieldIntegerValue },
                                    FieldDesc{ kFieldBooleanValue } });
    // With nothing selected, both rows have to be created and none modified.
    SetSelectionRecords(wide, {});
    LanguageValueRecord names, texts, more, booleans;
    ASSERT_TRUE(DeclareArray(names, kLvText, 2, true, 0, true));
    ASSERT_TRUE(DeclareArray(texts, kLvText, 2, true, 0, true));
    ASSERT_TRUE(DeclareArray(more, kLvText, 2, true, 0, true));
    ASSERT_TRUE(DeclareArray(booleans, kLvBoolean, 2, true, 0, true));
    // 300 characters are more than a Pascal string can hold, so the stored text is checked by its
    // length in bytes.
    const std::string longText(300, 'x');
    for (int32_t k = 1; k <= 2; ++k) {
        // The first row takes the long values and the second short or empty ones. The fields after
        // them must be found in both, although their places in the image differ.
        ASSERT_TRUE(SetArrayElementAt(names, k, -1, MakeTextFromPString(PString(k == 1 ? "a longer name" : "b"))));
        ASSERT_TRUE(SetArrayElementAt(texts, k, -1, MakeText(longText.data(), k == 1 ? 300 : 3)));
        ASSERT_TRUE(SetArrayElementAt(more, k, -1, MakeTextFromPString(PString(k == 1 ? "after" : ""))));
        ASSERT_TRUE(SetArrayElementAt(booleans, k, -1, MakeBoolean(k == 1)));
    }
    ACVCritArray t(wide);
    t.AddValueElementForTable(LongArray({ 101, 102 }), wide, 1);
    t.AddValueElementForTable(names, wide, 2);
    t.AddValueElementForTable(texts, wide, 3);
    t.AddValueElementForTable(RealArray({ 2.5, -7.25 }), wide, 4);
    t.AddValueElementForTable(more, wide, 5);
    // 40000 does not fit a 16-bit integer. The low 16 bits are kept, so the field reads back as
    // 40000 - 65536 = -25536.
    t.AddValueElementForTable(LongArray({ 40000, -3 }), wide, 6);
    t.AddValueElementForTable(booleans, wide, 7);
    const int32_t loads = TableState(wide).stateCounter;
    ASSERT_TRUE(ArraysToSelection(t, true, false));
    EXPECT_EQ(loads, TableState(wide).stateCounter) << "the direct writer makes no record current";
    const std::vector<int32_t> made = SelectionRecords(wide);
    ASSERT_EQ(2u, made.size());

    struct Expected {
        int32_t id;
        std::string name;
        size_t text;
        double real;
        std::string after;
        int16_t integer;
        int16_t boolean;
    };
    // The 13 characters of the first name are cut to the 10 the field declares, which leaves "a
    // longer n".
    const Expected expected[] = { { 101, "a longer n", 300, 2.5, "after", int16_t(40000 & 0xFFFF), 1 },
                                  { 102, "b", 3, -7.25, "", -3, 0 } };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(GotoRecord(made[i], wide));
        Handle image = TableState(wide).image;
        FieldValue v;
        ConvertFieldValue(wide, image, 1, v);
        EXPECT_EQ(expected[i].id, v.longValue);
        ConvertFieldValue(wide, image, 2, v);
        EXPECT_EQ(expected[i].name, std::string(reinterpret_cast<const char*>(v.alpha + 1), v.alpha[0]));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(GetRecordFieldBytes(image, 3, bytes));
        EXPECT_EQ(expected[i].text, bytes.size());
        ConvertFieldValue(wide, image, 4, v);
        EXPECT_EQ(expected[i].real, v.real);
        ASSERT_TRUE(GetRecordFieldBytes(image, 5, bytes));
        EXPECT_EQ(expected[i].after, std::string(bytes.begin(), bytes.end()));
        ConvertFieldValue(wide, image, 6, v);
        EXPECT_EQ(expected[i].integer, v.word);
        ConvertFieldValue(wide, image, 7, v);
        EXPECT_EQ(expected[i].boolean, v.word);
        UnloadRecord(wide);
    }
    int16_t index = 0;
    // The number of the field's index is kept in its descriptor. Access to the index is entered
    // before the search and left after it, so the two calls must stay paired.
    std::memcpy(&index, FieldDescriptorAt(TableEntryOf(wide)->fieldArray, 1) + kFdIndex, 2);
    ASSERT_TRUE(EnterIndexAccess(index));
    KeyValue key = NumberKey(kFieldLongValue, 102);
    EXPECT_EQ(made[1], FindIndexKey(key)) << "the key is in the index";
    LeaveIndexAccess();

    // The slot count is taken before the refused transfer, because a record made and then dropped
    // could still use up a number.
    const int32_t slots = files[wide].slots;
    ACVCritArray again(wide);
    again.AddValueElementForTable(LongArray({ 101 }), wide, 1);
    EXPECT_FALSE(ArraysToSelection(again, true, true));
    EXPECT_EQ(slots, files[wide].slots) << "a duplicate of a unique key makes no record";
    // The selection still holds the two records from before; the refused one has not joined it.
    EXPECT_EQ(2, SelectionOf(wide)->count);
}

// Arrays whose elements are the fields' own kinds are copied into the new records, the
// others converted; each stored value reads back as the element it came from.
TEST_F(FieldArrayTransfersTest, NewRecordsTakeEachElementOfTheirFieldsKindAsItIs)
{
    // Fields 1 to 4 get arrays of their own kind. Field 5 is a long filled from integers and field
    // 6 a real filled from longs, so both the copying and the converting way are used within one
    // record.
    const int16_t kinds = AddTable({ FieldDesc{ kFieldRealValue }, FieldDesc{ kFieldLongValue },
                                     FieldDesc{ kFieldIntegerValue }, FieldDesc{ kFieldDateValue },
                                     FieldDesc{ kFieldLongValue }, FieldDesc{ kFieldRealValue } });
    SetSelectionRecords(kinds, {});
    struct Row {
        double real;
        int32_t longValue;
        int16_t integer;
        int16_t day, month, year;
        int16_t integerIntoLong;
        int32_t longIntoReal;
    };
    // The rows hold zeros with an empty date, the lowest values, the highest values with a leap
    // day, and ordinary ones. The lowest long is written as a difference because 2147483648
    // without its sign does not fit an int.
    const Row rows[] = {
        { 0.0, 0, 0, 0, 0, 0, 0, 0 },
        { -7.25, -2147483647 - 1, -32768, 31, 12, 1999, -1, -5 },
        { 1e300, 2147483647, 32767, 29, 2, 2000, 32767, 2147483647 },
        { 0.1, 7919, 12, 1, 1, 1, 4, 123456 },
    };
    const int32_t n = int32_t(std::size(rows));
    LanguageValueRecord reals, longs, integers, dates, integersIntoLong, longsIntoReal;
    ASSERT_TRUE(DeclareArray(reals, kLvReal, n, true, 0, true));
    ASSERT_TRUE(DeclareArray(longs, kLvLong, n, true, 0, true));
    ASSERT_TRUE(DeclareArray(integers, kLvInteger, n, true, 0, true));
    ASSERT_TRUE(DeclareArray(dates, kLvDate, n, true, 0, true));
    ASSERT_TRUE(DeclareArray(integersIntoLong, kLvInteger, n, true, 0, true));
    ASSERT_TRUE(DeclareArray(longsIntoReal, kLvLong, n, true, 0, true));
    for (int32_t k = 1; k <= n; ++k) {
        const Row& r = rows[k - 1];
        ASSERT_TRUE(SetArrayElementAt(reals, k, -1, MakeReal(r.real)));
        ASSERT_TRUE(SetArrayElementAt(longs, k, -1, MakeLong(r.longValue)));
        ASSERT_TRUE(SetArrayElementAt(integers, k, -1, MakeInteger(r.integer)));
        ASSERT_TRUE(SetArrayElementAt(dates, k, -1, MakeDate(r.day, r.month, r.year)));
        ASSERT_TRUE(SetArrayElementAt(integersIntoLong, k, -1, MakeInteger(r.integerIntoLong)));
        ASSERT_TRUE(SetArrayElementAt(longsIntoReal, k, -1, MakeLong(r.longIntoReal)));
    }
    ACVCritArray t(kinds);
    t.AddValueElementForTable(reals, kinds, 1);
    t.AddValueElementForTable(longs, kinds, 2);
    t.AddValueElementForTable(integers, kinds, 3);
    t.AddValueElementForTable(dates, kinds, 4);
    t.AddValueElementForTable(integersIntoLong, kinds, 5);
    t.AddValueElementForTable(longsIntoReal, kinds, 6);
    // One call creates all four records, so a value left over from one row would show up in the
    // next.
    ASSERT_TRUE(ArraysToSelection(t, true, true));
    const std::vector<int32_t> made = SelectionRecords(kinds);
    ASSERT_EQ(size_t(n), made.size());
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        ASSERT_TRUE(GotoRecord(made[size_t(i)], kinds));
        Handle image = TableState(kinds).image;
        FieldValue v;
        ConvertFieldValue(kinds, image, 1, v);
        // Compared exactly and not within a tolerance: 0.1 and 1e300 must come back with the very
        // bits that went in.
        EXPECT_EQ(r.real, v.real);
        ConvertFieldValue(kinds, image, 2, v);
        EXPECT_EQ(r.longValue, v.longValue);
        ConvertFieldValue(kinds, image, 3, v);
        EXPECT_EQ(r.integer, v.word);
        ConvertFieldValue(kinds, image, 4, v);
        EXPECT_EQ(r.day, v.day);
        EXPECT_EQ(r.month, v.month);
        EXPECT_EQ(r.year, v.year);
        ConvertFieldValue(kinds, image, 5, v);
        // Widening must keep the sign: -1 stays -1 and does not turn into 65535.
        EXPECT_EQ(r.integerIntoLong, v.longValue);
        ConvertFieldValue(kinds, image, 6, v);
        // A double holds each 32-bit long exactly, so the exact comparison is right even for
        // 2147483647.
        EXPECT_EQ(double(r.longIntoReal), v.real);
        UnloadRecord(kinds);
    }
}

} // namespace

namespace {

// Counts the calls of the replaced lock function. It stands outside the test because the lambda
// there captures nothing.
int gLockRequests = 0;

// The ordinary read loads without locks, unless word 28 of the database settings says
// otherwise.
TEST_F(FieldArrayTransfersTest, TheSettingsWordDecidesWhetherTheReadTakesLocks)
{
    const int32_t a = Add(table, 1), b = Add(table, 2);
    SetSelectionRecords(table, { a, b });
    // Direct reading is turned off, since the setting concerns the ordinary read, which loads each
    // record.
    SelectionOf(table)->fastReading = 0;
    const auto savedLock = gEngineLater.LockRecord;
    gEngineLater.LockRecord = [](int16_t, int32_t) {
        ++gLockRequests;
        return true;
    };
    Handle block = EnsurePreferencesBlock();
    ASSERT_NE(nullptr, block);
    for (int16_t word : { int16_t(0), int16_t(1) }) {
        SCOPED_TRACE(word);
        // Words are 2 bytes, so word 28 starts at byte 56. The block is changed in place, and the
        // transfer that follows sees the new value.
        std::memcpy(*block + 56, &word, 2);
        gLockRequests = 0;
        ACVCritArray t(table);
        t.AddValueElementForTable(LanguageValueRecord {}, table, 1);
        ASSERT_TRUE(SelectionToArrays(t, 0, 2000000000, true));
        EXPECT_EQ((std::vector<int32_t>{ 1, 2 }), Longs(t.Element(0).value));
        // With the word at 1 there is one request for each of the two records; with 0 there must
        // be none at all.
        EXPECT_EQ(word == 0 ? 0 : 2, gLockRequests);
        EXPECT_EQ(0, TableState(table).tableReadOnly) << "the table's own mode is back";
    }
    // The changed settings go with the block, so they do not reach later tests.
    DisposePreferencesBlock();
    gEngineLater.LockRecord = savedLock;
}

} // namespace

namespace {

// A long transfer shows the watch while it runs and the arrow after it.
TEST_F(FieldArrayTransfersTest, ALongTransferShowsTheWatchWhileItRuns)
{
    std::vector<int32_t> made;
    for (int32_t i = 0; i < 101; ++i)
        made.push_back(Add(table, i));
    SetSelectionRecords(table, made);
    SelectionOf(table)->fastReading = 0;
    static bool sWatchSeen;
    // Set apart from the declaration because a static keeps its value if the test is repeated in
    // the same process.
    sWatchSeen = false;
    const auto savedYield = gEngineLater.YieldIfSliceOver;
    // The yield call is a point inside the running transfer from which the cursor can be looked
    // at. Once the watch has been seen the flag stays true, so it need not be showing at the last
    // yield.
    gEngineLater.YieldIfSliceOver = [] {
        const TbCursor* watch = TbCursorGet(4);
        // The cursors are compared by content, not by address, and a watch that could not be
        // fetched counts as not seen.
        sWatchSeen = sWatchSeen || (watch && std::memcmp(&TbCursorCurrent(), watch, sizeof(TbCursor)) == 0);
    };
    ACVCritArray t(table);
    t.AddValueElementForTable(LanguageValueRecord {}, table, 1);
    // The last argument is false here, while the reads in the other tests pass true.
    ASSERT_TRUE(SelectionToArrays(t, 0, 2000000000, false));
    gEngineLater.YieldIfSliceOver = savedYield;
    EXPECT_EQ(101, t.Element(0).value.ArrayCount());
    EXPECT_TRUE(sWatchSeen);
    // After the transfer the arrow must be back, whatever was shown while it ran.
    EXPECT_EQ(0, std::memcmp(&TbCursorCurrent(), &TbCursorArrow(), sizeof(TbCursor)));
}

} // namespace
