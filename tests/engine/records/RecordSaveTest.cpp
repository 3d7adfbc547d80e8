// Record numbers and saving over a real data file: numbers from the free list and the
// slots, reservations, the last slot; saves that index, refuse, move, run out of room
// and log; the saved records flushed to the file and loaded back.
#include "engine/records/RecordSave.h"

#include "engine/EngineStart.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/records/BTree.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Memory.h"

#include "tests/engine/records/IndexFixture.h"

#include <cstring>

namespace {

// Both error reporters fill this one shape, so a test can compare a whole report with a single
// EXPECT_EQ. Their unnamed third argument, and the key bytes of ReportKeyError, are not kept.
struct DataError {
    int16_t kind;
    int16_t code;
    int32_t record;
    bool operator==(const DataError& o) const { return kind == o.kind && code == o.code && record == o.record; }
};
// Found by argument-dependent lookup, so it has to stay in the namespace of DataError; without it
// a failed comparison would print raw bytes instead of kind, code and record.
std::ostream& operator<<(std::ostream& os, const DataError& e)
{
    return os << "{" << e.kind << ", " << e.code << ", " << e.record << "}";
}

// One call of WriteLogEntry. The bytes are copied into the vector because the caller's pointer
// need not outlive the call.
struct LogEntry {
    int16_t operation;
    int32_t record;
    std::vector<uint8_t> bytes;
};

// Fixture that replaces the file's address table, free list and log with plain members which the
// service lambdas read and write. A test can therefore set up a state such as slots = 8 directly,
// and see afterwards what a save changed. Table 1, described by fa, is the table under test unless
// a test swaps the field array in its entry.
class RecordSaveTest : public enginetest::IndexFixture {
protected:
    // The base fixture goes first, since the indexes and data file services used here come from
    // it. The lambdas capture this, so TearDown has to take them out again before the fixture is
    // destroyed.
    void SetUp() override
    {
        IndexFixture::SetUp();
        savedSave = gEngineSave;
        gEngineSave = EngineSaveServices {}; // whatever an earlier start wired
        // Field 1 integer, unique; 2 alpha; 3 text; 4 eight-byte integer, unique.
        fa = NewFieldArray(1, { { kFieldIntegerValue, 0, 1, kFieldFlagIndexed | kFieldFlagUnique },
                                { kFieldAlpha, 40, 2, kFieldFlagIndexed },
                                { kFieldTextValue },
                                { kFieldInteger64, 0, 3, kFieldFlagIndexed | kFieldFlagUnique } });
        // Table numbers start at 1 while this vector starts at 0, so entry 0 describes table 1.
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        // The order matters: the three calls create indexes 1, 2 and 3, the numbers the field
        // array above gives for the integer, alpha and 8-byte integer fields.
        AddIndex(8);
        AddIndex(0, 0, 40);
        AddIndex(25);
        // Reads the member at call time, so a test may change slots between two calls and the
        // engine sees the new count at once.
        gEngineDataFile.RecordSlotCount = [this](int16_t) { return slots; };
        // The rounding to whole blocks in Flush relies on the same 512.
        gEngineDataFile.SegmentBlockSize = [](int32_t) { return 512; };
        gEngineDataFile.StoredRecords = nullptr; // every slot asked of the reader below
        // A record outside 0 to slots - 1 gives error -39. One inside the range without an entry
        // is no error and reads as address 0, size 0. With slots = 6, record 6 fails while an
        // unwritten record 5 reads as 0.
        gEngineDataFile.ReadRecordAddress = [this](int32_t record, int16_t, int32_t* size, int16_t* error) {
            *error = record < 0 || record >= slots ? int16_t(-39) : int16_t(0);
            auto it = entries.find(record);
            *size = it == entries.end() ? 0 : it->second.second;
            return it == entries.end() ? 0 : it->second.first;
        };
        // Takes any record number, without looking at slots, and replaces both address and size.
        // Free list links arrive by this way too, as negative values.
        gEngineSave.WriteRecordAddress = [this](int32_t record, int16_t, int32_t value, int32_t size) -> int16_t {
            entries[record] = { value, size };
            return 0;
        };
        gEngineSave.FreeListHead = [this](int16_t) { return head; };
        gEngineSave.SetFreeListHead = [this](int16_t, int32_t h) { head = h; };
        gEngineSave.SetRecordSlotCount = [this](int16_t, int32_t n) { slots = n; };
        gEngineSave.AdvanceSequence = [this](int16_t) { ++sequence; };
        // Data errors and key errors go into the same vector, so errors.back() is the latest
        // report whichever of the two services made it.
        gEngineSave.ReportDataError = [this](int16_t kind, int16_t code, int16_t, int32_t record) {
            errors.push_back({ kind, code, record });
        };
        gEngineSave.ReportKeyError = [this](int16_t kind, int16_t code, int16_t, int32_t record, const uint8_t*) {
            errors.push_back({ kind, code, record });
        };
        // With the log active, a completed save leaves an entry, so the size of log tells a save
        // that went through from a refused one.
        gEngineSave.DataLogActive = [] { return true; };
        gEngineSave.WriteLogEntry = [this](int16_t op, const void* bytes, int32_t length, int16_t, int32_t record) {
            auto* p = static_cast<const uint8_t*>(bytes);
            log.push_back({ op, record, std::vector<uint8_t>(p, p + length) });
        };
        // Grants the lock in every case and keeps the order of the requests.
        gEngineLater.LockRecord = [this](int16_t, int32_t record) {
            locks.push_back(record);
            return true;
        };
    }
    // The loaded image and the cached records go before the field array they were built from. The
    // services are put back after that, so the unloading still runs against this fixture's
    // members, and no lambda holding this or a test's locals stays behind in the global.
    void TearDown() override
    {
        UnloadRecord(1);
        DropRecordCache();
        DropAllReservations();
        TableEntries().clear();
        DisposeFieldArray(fa);
        RecordCacheState() = RecordCacheCounters {};
        gEngineSave = savedSave;
        IndexFixture::TearDown();
    }
    // A new current record with these values.
    void NewRecord(int16_t number, const std::string& name, int64_t big = 0, const std::string& text = "")
    {
        // Does by hand what creating a record needs: an empty image, the number kRecordNew so that
        // the save picks a real one, and the loaded and modified marks.
        ProcessTableState& s = TableState(1);
        // The state holds a bare handle; overwriting it without disposing the former image would
        // leak it.
        if (s.image)
            DisposeRecordBuffer(s.image);
        s.image = NewRecordImage(fa);
        s.currentRecord = kRecordNew;
        s.loaded = 1;
        s.modified = 1;
        Set(number, name, big, text);
    }
    // Changes the values but leaves currentRecord alone. After NewRecord the next save therefore
    // adds a record, while after a save or a GotoRecord it updates the one that is current.
    void Set(int16_t number, const std::string& name, int64_t big, const std::string& text)
    {
        Handle image = TableState(1).image;
        // An alpha value starts with its length in one byte: "Ada" becomes 3, 'A', 'd', 'a'. The
        // text field below is passed as bare characters. Names have to stay under 256 characters
        // for the length to fit.
        std::vector<uint8_t> alpha { uint8_t(name.size()) };
        alpha.insert(alpha.end(), name.begin(), name.end());
        ASSERT_TRUE(SetRecordFieldBytes(image, 1, &number, 2));
        ASSERT_TRUE(SetRecordFieldBytes(image, 2, alpha.data(), int32_t(alpha.size())));
        ASSERT_TRUE(SetRecordFieldBytes(image, 3, text.data(), int32_t(text.size())));
        ASSERT_TRUE(SetRecordFieldBytes(image, 4, &big, 8));
        TableState(1).modified = 1;
    }
    // Gives the record number stored with the key, or -1 when the index lacks it. The search needs
    // the index entered first, and the access is left before returning so that a later save can
    // enter it again.
    int32_t Find(int16_t index, KeyValue key)
    {
        EXPECT_TRUE(EnterIndexAccess(index));
        int32_t record = FindIndexKey(key);
        LeaveIndexAccess();
        return record;
    }
    // The error the process still carries after a call; 0 means none.
    int16_t Pending() { return CurrentEngineProcess().pendingError; }
    // Writes the cached record to the file at its address, as a flush does, and
    // forgets the cache.
    void Flush(int32_t record, int16_t table)
    {
        // A cached record has to exist, so this is called after a save and before anything drops
        // the cache. A failed ASSERT here ends this helper, not the test that called it.
        Handle cached = FindCachedRecord(record, table);
        ASSERT_NE(nullptr, cached);
        const uint8_t* bytes = reinterpret_cast<uint8_t*>(*cached);
        int32_t address = 0;
        // The address sits at offset 2 of the cached header, which is not aligned for four bytes,
        // hence the copy rather than a cast.
        std::memcpy(&address, bytes + 2, 4);
        std::vector<uint8_t> block;
        // The image follows the cached header, so the header is skipped and taken off the length.
        // The block is tagged with record * 256 + table: record 3 of table 1 gives 769.
        MakeRecordBlock(bytes + kCachedRecordHeader, GetCacheHandleSize(cached) - kCachedRecordHeader,
                        record * 256 + table, block);
        // Rounds up to a multiple of 512: 600 bytes become 1111 & ~511 = 1024, while exactly 512
        // stay 512.
        block.resize((block.size() + 511) & ~size_t(511)); // the record's whole blocks
        ASSERT_EQ(0, gEngineDataFile.WriteAt(address, 0, block.data(), int32_t(block.size())));
        // Both the current image and the cache have to go, or a following GotoRecord could be
        // answered from memory without reading the file.
        UnloadRecord(table);
        DropRecordCache();
    }

    Handle fa = nullptr;
    // Number of record slots in the table. A number taken from a new slot equals the old count, so
    // with 8 slots the next one is record 8 and the count becomes 9.
    int32_t slots = 0;
    // First free record number, or kFreeRecordListEnd when the list is empty.
    int32_t head = kFreeRecordListEnd;
    int32_t sequence = 0;
    // Record number to address and size. A value of 0 or more is the address of a live record; a
    // negative one is a free list link, stored as -(next + 1) so that a link to record 0 is still
    // negative.
    std::map<int32_t, std::pair<int32_t, int32_t>> entries;
    std::vector<DataError> errors;
    std::vector<LogEntry> log;
    std::vector<int32_t> locks;
    // The services as they were after the base SetUp, put back in TearDown.
    EngineSaveServices savedSave;
};

TEST_F(RecordSaveTest, NumbersComeFromTheFreeListThenTheSlots)
{
    // The table starts without slots, so a slot is added for each of these two calls. Number 0
    // stays on the free list while reserved, and the second call has to pass over it.
    EXPECT_EQ(0, NewRecordNumber(1));
    EXPECT_EQ(1, NewRecordNumber(1)); // 0 is reserved by this process
    EXPECT_EQ(2, slots);
    EXPECT_TRUE(IsRecordReserved(1, 0));
    // Never saved: the reservation goes and the number is given again.
    CancelReservation(1, 0);
    EXPECT_EQ(0, NewRecordNumber(1));
    CancelReservation(1, 0);
    CancelReservation(1, 1);
    // Another process's reservation is skipped.
    TableReservations(1).push_back({ 0, 7 });
    EXPECT_EQ(1, NewRecordNumber(1));
    // The count is unchanged, which shows that 1 came from the free list and not from a new slot.
    EXPECT_EQ(2, slots);
    DropProcessReservations(1, 7);
    CancelReservation(1, 1);
    // Saved, a number leaves the list; deleted, it comes back first.
    for (int32_t n = 0; n < 2; ++n)
        UnlinkFreeRecordNumber(1, NewRecordNumber(1));
    EXPECT_EQ(kFreeRecordListEnd, head);
    slots = 8;
    PushFreeRecordNumber(1, 5);
    EXPECT_EQ(5, NewRecordNumber(1));
    // 5 is still on the list but reserved by the call above, so a new slot is added and its number
    // is the old count, 8.
    EXPECT_EQ(8, NewRecordNumber(1, -1));
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecordSaveTest, ASavedNumberLeavesTheChainWhereverItIs)
{
    // Free numbers 6 -> 2 -> 4 -> end; the saved one is unlinked from its place and its
    // reservation goes only when it is this process's.
    struct Case {
        const char* what;
        int32_t saved;
        int16_t reservedBy; // 0: this process
        int32_t headAfter;
        // Expected address entries of the numbers that stay free, in the link form -(next + 1).
        // When 2 is saved out of 6 -> 2 -> 4, the entry of 6 changes from -3 to -5 and so points
        // at 4.
        std::map<int32_t, int32_t> linksAfter;
        bool reservationKept;
    };
    const int16_t me = CurrentProcessNumber();
    const std::vector<Case> cases = {
        { "the head", 6, 0, 2, { { 2, -(4 + 1) }, { 4, -(kFreeRecordListEnd + 1) } }, false },
        { "in the middle", 2, 0, 6, { { 6, -(4 + 1) }, { 4, -(kFreeRecordListEnd + 1) } }, false },
        { "the last", 4, 0, 6, { { 6, -(2 + 1) }, { 2, -(kFreeRecordListEnd + 1) } }, false },
        { "another process's", 2, int16_t(me + 5), 6, { { 6, -(4 + 1) }, { 4, -(kFreeRecordListEnd + 1) } },
          true },
    };
    for (const Case& c : cases) {
        DropAllReservations();
        entries.clear();
        slots = 8;
        head = kFreeRecordListEnd;
        // Each push goes to the front, so the numbers are given in reverse to build the chain 6 ->
        // 2 -> 4.
        for (int32_t n : { 4, 2, 6 })
            PushFreeRecordNumber(1, n);
        ASSERT_EQ(6, head) << c.what;
        // A reservation is a pair of record number and process number.
        TableReservations(1).push_back({ c.saved, c.reservedBy == 0 ? me : c.reservedBy });
        UnlinkFreeRecordNumber(1, c.saved);
        EXPECT_EQ(c.headAfter, head) << c.what;
        for (auto [n, link] : c.linksAfter)
            EXPECT_EQ(link, entries[n].first) << c.what << ": " << n;
        // A reservation of another process must outlive the save, even though the number itself
        // has left the chain.
        EXPECT_EQ(c.reservationKept, IsRecordReserved(1, c.saved)) << c.what;
        // A number nobody reserved stays on the chain.
        int32_t before = head;
        UnlinkFreeRecordNumber(1, c.headAfter);
        EXPECT_EQ(before, head) << c.what;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecordSaveTest, AUniqueFieldOfASubtableRefusesADuplicateAndOthersDoNot)
{
    // Field 1 of the subrecords is unique in the first case, only indexed in the second.
    for (bool unique : { true, false }) {
        SCOPED_TRACE(unique ? "unique" : "indexed");
        // A fresh index for each round, so the key 3 left by the first round cannot cause a
        // duplicate in the second.
        int16_t index = AddIndex(8);
        Handle sub = NewFieldArray(2, { { kFieldIntegerValue, 0, index,
                                          uint16_t(kFieldFlagIndexed | (unique ? kFieldFlagUnique : 0)) } });
        // The subtable is field 2 of the parent, and its descriptor carries the field array of the
        // subrecords.
        Handle parent = NewFieldArray(1, { { kFieldAlpha }, { kFieldSubtable, 0, -1, 0, sub } });
        TableEntries()[0].fieldArray = parent;
        std::vector<int32_t> saved;
        // Two new records, each with one subrecord holding 3, so the second save meets the key of
        // the first.
        for (int16_t v : { 3, 3 }) {
            ProcessTableState& s = TableState(1);
            if (s.image)
                DisposeRecordBuffer(s.image);
            s.image = NewRecordImage(parent);
            s.currentRecord = kRecordNew;
            s.loaded = 1;
            s.modified = 1;
            Handle r = NewRecordImage(sub);
            SetRecordFieldBytes(r, 1, &v, 2);
            AppendSubrecord(s.image, 2, r);
            // Cleared before each save, so that after the loop the vector holds reports of the
            // second save alone.
            errors.clear();
            SaveRecord(1, nullptr, false);
            // A refused save leaves kRecordNew here, while a completed one leaves the number
            // given, which is 0 or more.
            saved.push_back(TableState(1).currentRecord);
        }
        EXPECT_GE(saved[0], 0);
        if (unique) {
            EXPECT_EQ(kRecordNew, saved[1]);
            EXPECT_EQ(kDuplicateKey, Pending());
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(kDuplicateKey, errors.back().code);
        } else {
            EXPECT_GE(saved[1], 0);
            EXPECT_NE(saved[0], saved[1]);
            EXPECT_EQ(0, Pending());
        }
        // The image and the cached records were built from parent, so they go before it is
        // disposed. The pending duplicate error is cleared so that it does not reach the next
        // round, and fa returns to the entry for TearDown.
        UnloadRecord(1);
        DropRecordCache();
        ClearEngineError();
        TableEntries()[0].fieldArray = fa;
        DisposeFieldArray(parent);
    }
}

TEST_F(RecordSaveTest, ADamagedFreeListNeverGivesALiveNumber)
{
    struct Case {
        const char* what;
        std::map<int32_t, int32_t> chain; // address entries; >= 0 a live record
        int32_t head;
        int32_t first; // the number given first
    };
    const std::vector<Case> cases = {
        { "a link to a live record", { { 2, -(3 + 1) }, { 3, 4096 } }, 2, 6 },
        { "a cycle", { { 2, -(3 + 1) }, { 3, -(2 + 1) } }, 2, 3 }, // 3 is free indeed
        { "a head on a live record", { { 3, 4096 } }, 3, 6 },
    };
    for (const Case& c : cases) {
        slots = 6;
        entries.clear();
        DropAllReservations();
        // The entries are written directly, because PushFreeRecordNumber would build a sound
        // chain.
        for (auto [n, value] : c.chain)
            entries[n] = { value, 0 };
        head = c.head;
        // The reservations of another process hold the good numbers of the chain.
        TableReservations(1).push_back({ 2, 9 });
        EXPECT_EQ(c.first, NewRecordNumber(1)) << c.what;
        // The walk stops at the damage: the next number comes from the slots.
        int32_t next = slots;
        EXPECT_EQ(next, NewRecordNumber(1)) << c.what;
        // Each case has an entry for record 3, which at() depends on.
        if (c.chain.at(3) >= 0) {
            EXPECT_EQ(c.chain.at(3), entries[3].first) << c.what; // the live record keeps its entry
        }
    }
}

TEST_F(RecordSaveTest, NumbersRefusedForAFullTableOrAMissingGroup)
{
    struct Case {
        int32_t slots;
        bool inGroup;
        DataError error;
    };
    // With 16777214 slots one more still fits and its number is 16777214. At 16777215 slots the
    // table is full. The third case has ample slots, but the user is outside the group allowed to
    // add.
    for (const Case& c : { Case { 16777214, true, { 0, 0, 0 } }, Case { 16777215, true, { 25, kTableFull, -1 } },
                           Case { 3, false, { 64, kNoPrivilege, -1 } } }) {
        slots = c.slots;
        head = kFreeRecordListEnd;
        errors.clear();
        ClearEngineError();
        // Holds a reference to c, which ends with the iteration; the next round, or the assignment
        // after the loop, replaces it before it is called again.
        gEngineLater.UserInGroup = [&c](int16_t) { return c.inGroup; };
        int32_t n = NewRecordNumber(1);
        if (c.error.kind == 0) {
            EXPECT_EQ(c.slots, n);
            EXPECT_TRUE(errors.empty());
            CancelReservation(1, n);
            continue;
        }
        // -3 is the answer for a refused number; the reason travels in the report and in the
        // pending error.
        EXPECT_EQ(-3, n);
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(c.error, errors[0]);
        EXPECT_EQ(c.error.code, Pending());
    }
    gEngineLater.UserInGroup = [](int16_t) { return true; };
    // A new slot whose number cannot go on the free list (no room for its address
    // page) is refused and not kept.
    auto write = gEngineSave.WriteRecordAddress;
    gEngineSave.WriteRecordAddress = [](int32_t, int16_t, int32_t, int32_t) -> int16_t { return -34; };
    slots = 4;
    head = kFreeRecordListEnd;
    errors.clear();
    ClearEngineError();
    EXPECT_EQ(-3, NewRecordNumber(1));
    // The slot count has to go back to 4 when the new number could not be linked, and neither the
    // list nor the reservations may keep a trace of it.
    EXPECT_EQ(4, slots);
    EXPECT_EQ(kFreeRecordListEnd, head);
    EXPECT_FALSE(IsRecordReserved(1, 4));
    EXPECT_EQ((std::vector<DataError> { { 25, -34, -1 } }), errors);
    gEngineSave.WriteRecordAddress = write;
    ClearEngineError();
    // With writing restored, the same number 4 is given, so the failed attempt used nothing up.
    EXPECT_EQ(4, NewRecordNumber(1));
    EXPECT_EQ(5, slots);
    CancelReservation(1, 4);
    // Inside a transaction the numbers are temporary, whatever the slots.
    ClearEngineError();
    slots = 4;
    CurrentEngineProcess().inTransaction = true;
    // Temporary numbers start at 18000000, above the 16777215 slots a table can have, so they
    // cannot be mistaken for real record numbers.
    EXPECT_EQ(18000000, NewRecordNumber(1));
    EXPECT_EQ(18000001, NewRecordNumber(1));
    EXPECT_EQ(4, slots);
}

TEST_F(RecordSaveTest, ASavedRecordIsIndexedLockedLoggedAndReadBack)
{
    NewRecord(7, "Ada", 1 << 20, "notes");
    EXPECT_EQ(0, SaveRecord(1, nullptr, false));
    ProcessTableState& s = TableState(1);
    // The table had no slots, so the first record is number 0.
    ASSERT_EQ(0, s.currentRecord);
    EXPECT_EQ(0, s.modified);
    EXPECT_EQ(0, Pending());
    EXPECT_EQ(std::vector<int32_t> { 0 }, locks);
    EXPECT_EQ(1, sequence);
    // Once saved, the number belongs to the record, and the reservation that protected it until
    // then is gone.
    EXPECT_FALSE(IsRecordReserved(1, 0));
    EXPECT_EQ(s.address, entries[0].first);
    EXPECT_EQ(0, Find(1, NumberKey(8, 7)));
    // Looked up in lower case although "Ada" was saved: alpha keys match without regard to case.
    EXPECT_EQ(0, Find(2, AlphaKey("ada")));
    EXPECT_EQ(0, Find(3, NumberKey(25, 1 << 20)));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(kLogNewRecord, log[0].operation);

    // Changed and saved again: the old keys go, the new ones come.
    Set(8, "Grace", 1 << 20, "notes");
    SaveRecord(1, nullptr, false);
    EXPECT_EQ(-1, Find(1, NumberKey(8, 7)));
    EXPECT_EQ(0, Find(1, NumberKey(8, 8)));
    EXPECT_EQ(-1, Find(2, AlphaKey("Ada")));
    EXPECT_EQ(0, Find(2, AlphaKey("Grace")));
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(kLogModified, log[1].operation);

    // What the cache holds is what a flush writes: put it in the file, forget the
    // cache and load the record back.
    Handle cached = FindCachedRecord(0, 1);
    ASSERT_NE(nullptr, cached);
    const uint8_t* bytes = reinterpret_cast<uint8_t*>(*cached);
    EXPECT_EQ(1, bytes[0] & 1);
    int32_t address = 0;
    std::memcpy(&address, bytes + 2, 4);
    EXPECT_EQ(s.address, address);
    std::vector<uint8_t> block;
    // Record 0 of table 1 gives the tag 1.
    MakeRecordBlock(bytes + kCachedRecordHeader, GetCacheHandleSize(cached) - kCachedRecordHeader, 0 * 256 + 1, block);
    block.resize((block.size() + 511) & ~size_t(511)); // the record's whole blocks
    ASSERT_EQ(0, gEngineDataFile.WriteAt(address, 0, block.data(), int32_t(block.size())));
    UnloadRecord(1);
    DropRecordCache();
    std::vector<int16_t> loadErrors;
    // Collects the load errors so that the message of the ASSERT below can show the first one if
    // the record does not come back.
    gEngineLater.ReportLoadError = [&](int16_t, int16_t code, int16_t, int32_t) { loadErrors.push_back(code); };
    ASSERT_TRUE(GotoRecord(0, 1)) << (loadErrors.empty() ? 0 : loadErrors[0]) << " " << Pending();
    std::vector<uint8_t> value;
    ASSERT_TRUE(GetRecordFieldBytes(TableState(1).image, 2, value));
    // The first byte is the length of the alpha value, so the comparison starts after it; the text
    // field below has no such byte.
    EXPECT_EQ("Grace", std::string(value.begin() + 1, value.end()));
    ASSERT_TRUE(GetRecordFieldBytes(TableState(1).image, 3, value));
    EXPECT_EQ("notes", std::string(value.begin(), value.end()));
    // Loaded, then changed: the key loaded is the one that goes.
    Set(9, "Grace", 1 << 20, "notes");
    SaveRecord(1, nullptr, false);
    EXPECT_EQ(-1, Find(1, NumberKey(8, 8)));
    EXPECT_EQ(0, Find(1, NumberKey(8, 9)));
}

TEST_F(RecordSaveTest, AGrowingRecordMovesOnlyWhenItCrossesAUnit)
{
    NewRecord(1, "a", 1, "x");
    SaveRecord(1, nullptr, false);
    int32_t first = TableState(1).address;
    // Four bytes more than before, which still fit in the space the record has, so the address
    // must stay the same.
    Set(1, "abc", 1, "xyz");
    SaveRecord(1, nullptr, false);
    EXPECT_EQ(first, TableState(1).address);
    // Taken before the growing save, because storedSize changes with it. It is the length the
    // record occupies at its first address, block header included.
    const int32_t size = TableState(1).storedSize + kRecordBlockHeader;
    // Picks the releases made at the record's first address out of everything the fixture noted as
    // freed.
    auto recordBlocksFreed = [&] {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (auto f : freedBytes)
            if (f.first == first)
                out.push_back(f);
        return out; // index pages come and go as their keys do
    };
    EXPECT_TRUE(recordBlocksFreed().empty());
    // 600 characters are more than one 512-byte block by themselves, so the record cannot stay
    // where it is. It gets a new place, its address entry follows, and the old place is released.
    Set(1, "abc", 1, std::string(600, 't'));
    SaveRecord(1, nullptr, false);
    int32_t moved = TableState(1).address;
    EXPECT_NE(first, moved);
    EXPECT_EQ(moved, entries[0].first);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>> { { first, size } }), recordBlocksFreed())
        << "the units it had, and only those";
    EXPECT_EQ(0, Pending());
}

TEST_F(RecordSaveTest, RefusedSavesWriteNothing)
{
    NewRecord(1, "first", 10);
    SaveRecord(1, nullptr, false);
    ASSERT_EQ(0, Pending());
    // The first save logged an entry; clearing it lets the loop take an empty log as proof that
    // nothing was written.
    log.clear();
    struct Case {
        const char* what;
        int16_t number;
        int64_t big;
        int32_t triggerResult;
        bool triggerLoads;
        // The reports name record 1, because 0 is held by the saved record and 1 is the number the
        // refused save had taken.
        DataError error;
        int16_t pending;
    };
    const std::vector<Case> cases = {
        { "duplicate integer", 1, 11, 0, false, { 23, kDuplicateKey, 1 }, kDuplicateKey },
        { "duplicate 8-byte integer", 2, 10, 0, false, { 23, kDuplicateKey, 1 }, kDuplicateKey },
        { "trigger refusal", 3, 12, -77, false, { 25, -77, 1 }, -77 },
        { "trigger that loads", 4, 13, 0, true, { 118, kTriggerRefused, 1 }, kTriggerRefused },
    };
    reinterpret_cast<uint8_t*>(*fa)[24] = 1; // a trigger on saving a new record
    int16_t method = 5;
    std::memcpy(*fa + kFaTrigger, &method, 2);
    for (const Case& c : cases) {
        errors.clear();
        // Raising stateCounter imitates a trigger that loads another record in the table being
        // saved. The save has to notice this even though the trigger returned 0.
        gEngineSave.CallTrigger = [&c](int16_t table, int16_t, int16_t) -> int32_t {
            if (c.triggerLoads)
                TableState(table).stateCounter += 1;
            return c.triggerResult;
        };
        UnloadRecord(1);
        NewRecord(c.number, "other", c.big);
        SaveRecord(1, nullptr, false);
        EXPECT_EQ(c.pending, Pending()) << c.what;
        ASSERT_FALSE(errors.empty()) << c.what;
        EXPECT_EQ(c.error, errors.back()) << c.what;
        // The record stays new, so it can be corrected and saved again.
        EXPECT_EQ(kRecordNew, TableState(1).currentRecord) << c.what;
        EXPECT_TRUE(log.empty()) << c.what;
        EXPECT_EQ(nullptr, FindCachedRecord(1, 1)) << c.what;
        EXPECT_EQ(-1, Find(1, NumberKey(8, c.number))) << c.what;
        std::vector<uint8_t> value;
        // The refused image must still hold the values entered.
        GetRecordFieldBytes(TableState(1).image, 2, value);
        EXPECT_EQ("other", std::string(value.begin() + 1, value.end())) << c.what;
    }
}

TEST_F(RecordSaveTest, NoRoomOnDiskIsReportedAndTriedOnce)
{
    // The indexes have their roots already: only the record takes blocks.
    for (int16_t index = 1; index <= 3; ++index) {
        ASSERT_TRUE(EnterIndexAccess(index));
        // A key for record 50 in each index makes its root page exist beforehand, so the
        // allocations counted below belong to the record. The keys 99 and "z" differ from those of
        // the record saved later, so they cause no duplicate.
        InsertIndexKey(index == 2 ? AlphaKey("z") : NumberKey(index == 1 ? 8 : 25, 99), 50);
        LeaveIndexAccess();
    }
    gEngineSave.VolumeFreeSpace = [](int32_t) -> int64_t { return 50000; };
    gEngineDataFile.SegmentLength = [](int32_t) -> int32_t { return 0; }; // no room left in the file either
    gEngineDataFile.KnownSegmentLength = [](int32_t) -> int32_t { return 0; };
    int allocations = 0;
    // The former service is copied first, so that the counting lambda can pass the call on to it.
    auto allocate = gEngineDataFile.AllocateDataBytes;
    gEngineDataFile.AllocateDataBytes = [&](int32_t bytes, int16_t* error) {
        ++allocations;
        return allocate(bytes, error);
    };
    freed.clear();
    NewRecord(1, "full");
    SaveRecord(1, nullptr, false);
    EXPECT_EQ(kNoDiskSpace, Pending());
    // The first attempt and one retry. Each is reported and each gives its bytes back, hence two
    // errors and two releases below.
    EXPECT_EQ(2, allocations);
    EXPECT_EQ((std::vector<DataError> { { 23, 9999, 0 }, { 23, 9999, 0 } }), errors);
    EXPECT_EQ(kRecordNew, TableState(1).currentRecord);
    EXPECT_EQ(2u, freedBytes.size()); // both allocations given back
    EXPECT_TRUE(log.empty());
    // Room appears after the first report: the retry saves.
    errors.clear();
    allocations = 0;
    // The report itself makes the room: the first attempt fails and calls this, and the retry that
    // follows finds 2^30 bytes free.
    gEngineSave.ReportDataError = [&](int16_t kind, int16_t code, int16_t, int32_t record) {
        errors.push_back({ kind, code, record });
        gEngineSave.VolumeFreeSpace = [](int32_t) -> int64_t { return int64_t(1) << 30; };
    };
    SaveRecord(1, nullptr, false);
    // The pending error was not cleared between the two saves, so 0 also shows that the earlier
    // kNoDiskSpace is gone.
    EXPECT_EQ(0, Pending());
    EXPECT_EQ(2, allocations);
    EXPECT_EQ(1u, errors.size());
    EXPECT_NE(kRecordNew, TableState(1).currentRecord);
    EXPECT_EQ(1u, log.size());
}

TEST_F(RecordSaveTest, ChangedFieldsComeFromComparingTheImages)
{
    NewRecord(1, "same", 5, "text");
    SaveRecord(1, nullptr, false);
    Handle image = TableState(1).image;
    // A second image with the same four values, so any field marked as changed below is marked for
    // its type and not for its content.
    Handle copy = NewRecordImage(fa);
    int16_t one = 1;
    int64_t five = 5;
    std::vector<uint8_t> alpha = { 4, 's', 'a', 'm', 'e' };
    SetRecordFieldBytes(copy, 1, &one, 2);
    SetRecordFieldBytes(copy, 2, alpha.data(), 5);
    SetRecordFieldBytes(copy, 3, "text", 4);
    SetRecordFieldBytes(copy, 4, &five, 8);
    ComputeChangedFields(fa, image, copy);
    struct Case {
        int16_t field;
        bool changed;
    };
    // The integer and the alpha are compared by value. The text and the 8-byte integer count as
    // changed even when equal, so code that uses these marks must not take them as proof of a
    // difference.
    for (const Case& c : { Case { 1, false }, Case { 2, false }, Case { 3, true }, Case { 4, true } }) {
        EXPECT_EQ(c.changed, FieldChanged(image, c.field)) << c.field;
        EXPECT_EQ(c.changed, FieldChanged(copy, c.field)) << c.field;
    }
    // Without an image to compare with, even field 1, found unchanged a moment ago, becomes
    // changed.
    ComputeChangedFields(fa, nullptr, copy);
    EXPECT_TRUE(FieldChanged(copy, 1));
    DisposeRecordBuffer(copy);
    // An unchanged unique value is not searched: a second record holding the same key
    // in the index does not stop the save.
    ASSERT_TRUE(EnterIndexAccess(1));
    InsertIndexKey(NumberKey(8, 1), 40);
    LeaveIndexAccess();
    // Marks fields 2 and 3. Field 1 has to stay unmarked, or its search would find the key 1 held
    // by record 40 and refuse the save.
    for (int16_t f = 1; f <= 4; ++f)
        if (f != 1 && f != 4)
            MarkFieldChanged(image, f);
    TableState(1).modified = 1;
    SaveRecord(1, nullptr, false);
    EXPECT_EQ(0, Pending());
    ASSERT_TRUE(FieldChanged(image, 1) == false);
}

TEST_F(RecordSaveTest, RelatedRecordsAreSavedOnceAlongACycle)
{
    Handle other = NewFieldArray(2, { { kFieldIntegerValue }, { kFieldIntegerValue } });
    TableEntries().push_back(TableEntry { other, nullptr, 0 });
    // Writes the target table and field straight into the field's descriptor, which is enough to
    // make a relation here.
    auto relate = [](Handle array, int16_t field, int16_t table, int16_t to) {
        uint8_t* d = FieldDescriptorAt(array, field);
        std::memcpy(d + kFdRelatedTable, &table, 2);
        std::memcpy(d + kFdRelatedField, &to, 2);
    };
    relate(fa, 1, 2, 1);    // table 1 -> table 2 -> table 1
    relate(other, 2, 1, 1);
    std::vector<int16_t> followed;
    // Asked for each relation met; answering true lets the save follow it, and the list shows from
    // which tables it did.
    gEngineSave.AutomaticRelation = [&](int16_t table, int16_t) {
        followed.push_back(table);
        return true;
    };
    NewRecord(1, "one");
    // Set up by hand, because NewRecord works on table 1 and fa.
    ProcessTableState& two = TableState(2);
    two.image = NewRecordImage(other);
    two.currentRecord = kRecordNew;
    two.loaded = 1;
    two.modified = 1;
    // The last argument is true here and false in the other tests: it makes the save go on to the
    // related tables.
    SaveRecord(1, nullptr, true);
    EXPECT_EQ(0, Pending());
    // Table 2 leads back to table 1, but 1 appears once: the save ends when it reaches a table it
    // already passed. Two log entries then mean one save for each table.
    EXPECT_EQ((std::vector<int16_t> { 1, 2 }), followed);
    ASSERT_EQ(2u, log.size());
    EXPECT_NE(kRecordNew, TableState(2).currentRecord);
    EXPECT_EQ(0, TableState(2).modified);
    // Unloaded while its table entry still exists; TearDown unloads table 1 alone.
    UnloadRecord(2);
    TableEntries().pop_back();
    DisposeFieldArray(other);
}

TEST_F(RecordSaveTest, SubrecordsGiveKeysWithTheRecordsNumber)
{
    int16_t index = AddIndex(8);
    Handle sub = NewFieldArray(2, { { kFieldIntegerValue, 0, index, kFieldFlagIndexed } });
    Handle parent = NewFieldArray(1, { { kFieldAlpha }, { kFieldSubtable, 0, -1, 0, sub } });
    TableEntries()[0].fieldArray = parent;
    ProcessTableState& s = TableState(1);
    s.image = NewRecordImage(parent);
    s.currentRecord = kRecordNew;
    s.loaded = 1;
    s.modified = 1;
    // Two subrecords in one record, with the values 3 and 8, give two keys in the same index.
    for (int16_t v : { 3, 8 }) {
        Handle r = NewRecordImage(sub);
        SetRecordFieldBytes(r, 1, &v, 2);
        AppendSubrecord(s.image, 2, r);
    }
    SaveRecord(1, nullptr, false);
    ASSERT_EQ(0, Pending());
    int32_t record = TableState(1).currentRecord;
    // Both keys lead to the number of the parent record, since a subrecord has none of its own.
    EXPECT_EQ(record, Find(index, NumberKey(8, 3)));
    EXPECT_EQ(record, Find(index, NumberKey(8, 8)));
    // Loaded back from the file, a subrecord changed: its old key goes.
    Flush(record, 1);
    ASSERT_TRUE(GotoRecord(record, 1));
    Handle second = NextSubrecord(FirstSubrecord(TableState(1).image, 2));
    ASSERT_NE(nullptr, second);
    // The second subrecord goes from 8 to 11: key 8 has to leave the index, 11 has to enter it,
    // and 3, which belongs to the untouched first one, has to stay.
    int16_t changed = 11;
    SetRecordFieldBytes(second, 1, &changed, 2);
    TableState(1).modified = 1;
    SaveRecord(1, nullptr, false);
    EXPECT_EQ(0, Pending());
    EXPECT_EQ(record, Find(index, NumberKey(8, 3)));
    EXPECT_EQ(-1, Find(index, NumberKey(8, 8)));
    EXPECT_EQ(record, Find(index, NumberKey(8, 11)));
    UnloadRecord(1);
    TableEntries()[0].fieldArray = fa;
    DisposeFieldArray(parent);
}

TEST_F(RecordSaveTest, TheProgramsStartReadsTablePropertiesAndTheVolumesRoom)
{
    // StartEngineCore wires the global services anew. The data file services are put back at once,
    // so that record numbers still come from the fixture's members; the others are kept until the
    // end of the test. gEngineSave needs no copy here, because TearDown restores it.
    EngineLaterServices later = gEngineLater;
    EngineDataFileServices dataFile = gEngineDataFile;
    StartEngineCore();
    gEngineDataFile = dataFile;
    gEngineLater.UserInGroup = [](int16_t group) { return group != 5; };
    CreateMemoryMgr();
    InitPseudoResManager();
    std::string structure = (dir.path() / "base.7QR").string();
    int16_t ref = PseudoCreateResFileByPath(structure.c_str(), 0, 0);
    ASSERT_NE(0, ref);
    PseudoUseResFile(ref);
    // 'PR7Q' 0: a 78-byte header with the table count, one 14-byte entry whose add
    // group is 5.
    // group is 5; the flush period at +44, in ticks. 'WFSH' -1 0: no flush window.
    std::vector<uint8_t> prefs(78 + 14, 0);
    int16_t count = 1, group = 5;
    int32_t period = 7200;
    // The table count is at offset 0 and the flush period at 44. The add group is at 78 + 6 = 84,
    // six bytes into the first table entry.
    std::memcpy(prefs.data(), &count, 2);
    std::memcpy(prefs.data() + 44, &period, 4);
    std::memcpy(prefs.data() + 78 + 6, &group, 2);
    Handle h = TbHandleNew(int32_t(prefs.size()));
    std::memcpy(*h, prefs.data(), prefs.size());
    ASSERT_EQ(noErr, PseudoAddResource(h, "PR7Q"_os, 0));
    Handle show = TbHandleNew(1);
    **show = 0;
    ASSERT_EQ(noErr, PseudoAddResource(show, "WFSH"_os, -1));
    // Closed and then opened again by its path, so the properties checked below are read from the
    // stored file.
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
    ref = PseudoOpenResFileByPath(structure.c_str());
    ASSERT_NE(0, ref);
    EXPECT_EQ(5, TablePropertiesOf(1).add);
    EXPECT_EQ(7200u, FlushPeriodTicks());
    EXPECT_FALSE(gEngineDurability.ShowFlushWindow());
    // The user is in every group but 5, and 5 is the add group of table 1, so the number is
    // refused.
    EXPECT_EQ(-3, NewRecordNumber(1));
    EXPECT_EQ((DataError { 64, kNoPrivilege, -1 }), errors.back());
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();

    // The segments' room is the volume's.
    DataFileState savedState = gDataFile;
    DataFileCreation creation;
    creation.mainPath = (dir.path() / "Base.7QD").string();
    ASSERT_EQ(noErr, CreateDataFile(creation));
    EXPECT_GT(gEngineSave.VolumeFreeSpace(0), 0);
    EXPECT_TRUE(CheckDiskSpace(fa, 100));
    CloseDataFile();
    gDataFile = savedState;
    gEngineLater = later;
}

} // namespace

namespace {

// The room check with the file length the data file knows beside the one the
// system reports: the answer is the same, and ample room needs no look at the file.
TEST_F(RecordSaveTest, TheKnownFileLengthGivesTheSameRoomAnswer)
{
    struct Case {
        // real is what SegmentLength answers, known is what KnownSegmentLength answers, and used
        // is where the occupied part of the segment ends. A maximum of 0 stands for no limit.
        int32_t real, known, used, maximum;
        int64_t volumeFree;
        bool log;
        int32_t size;
    };
    const Case cases[] = {
        { 400000, 400000, 100000, 0, 1 << 30, false, 100 },     // ample room in the file
        { 400000, 200000, 100000, 0, 1 << 30, false, 100 },     // the known length lags
        { 400000, 105000, 100000, 0, 1 << 30, false, 100 },     // too short to decide
        { 400000, 105000, 100000, 0, 50000, false, 100 },       // ...and the volume is full
        { 110000, 110000, 100000, 0, 50000, false, 100 },       // tight in the file, full volume
        { 400000, 400000, 100000, 120000, 1 << 30, false, 100 }, // the segment's maximum
        { 400000, 400000, 100000, 0, 1 << 30, true, 100 },      // on the log's volume
        { 400000, 400000, 100000, 0, 1 << 30, false, -300000 }, // a large record, as released
        { 400000, 400000, 100000, 0, 1 << 30, false, 300000 },
        { 0, 0, 0, 0, 1 << 30, false, 100 },                    // nothing known
    };
    for (const Case& c : cases) {
        // The lambdas below refer to this counter and to c, so they are valid for one iteration
        // and are assigned anew in each.
        int lengthAsks = 0;
        gEngineSave.SegmentCount = [] { return 1; };
        gEngineSave.SegmentUsedEnd = [&](int32_t) -> int64_t { return c.used; };
        gEngineSave.SegmentMaximum = [&](int32_t) -> int64_t { return c.maximum; };
        gEngineSave.VolumeFreeSpace = [&](int32_t) { return c.volumeFree; };
        gEngineSave.DataLogActive = [&] { return c.log; };
        gEngineSave.SegmentOnLogVolume = [&](int32_t) { return c.log; };
        gEngineSave.LogVolumeFreeSpace = []() -> int64_t { return int64_t(1) << 30; };
        gEngineDataFile.SegmentLength = [&](int32_t) {
            ++lengthAsks;
            return c.real;
        };
        // First the question is put with no known length, so the answer rests on the length the
        // system reports. That answer is what the second call must match.
        gEngineDataFile.KnownSegmentLength = [](int32_t) { return 0; };
        const bool expected = CheckDiskSpace(fa, c.size);
        gEngineDataFile.KnownSegmentLength = [&](int32_t) { return c.known; };
        // Starts the count again, so that only the call with the known length is measured.
        lengthAsks = 0;
        EXPECT_EQ(expected, CheckDiskSpace(fa, c.size)) << c.known << " " << c.size;
        // Holds for two of the cases, the first one and the one with the log: both have 400000 -
        // 100000 = 300000 bytes left, no maximum and a small record. The known length decides
        // these alone, so SegmentLength must not be asked.
        if (c.known == c.real && c.real - c.used > 200000 && c.maximum == 0 && c.size > 0 && c.size < 1000) {
            EXPECT_EQ(0, lengthAsks) << c.known << " " << c.log << " " << c.size;
        }
    }
}

} // namespace
