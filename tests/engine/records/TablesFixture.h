// Several tables over a real index file, wired as the engine's start wires them: the
// real transactions, locks, deletion, relations and indexing process, with each
// table's address table and free list kept here. Records are saved through the real
// saving code.
#pragma once

#include "engine/EngineStart.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/BTree.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Relations.h"
#include "engine/records/SelectionSort.h"
#include "engine/records/Transactions.h"
#include "engine/services/EntryServices.h"
#include "engine/services/LanguageServices.h"
#include "app/Scheduler.h"

#include "tests/engine/records/IndexFixture.h"
#include "tests/host/ScopedEnv.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace enginetest {

// Gives the engine tables that live in memory: an entry maps a record number to its address and
// size, while the indexes come from the base fixture. SetUp points the engine's hooks for
// addresses, slot counts and free lists at `files`, so what the saving code writes is what the
// reading code finds. A test calls AddTable first, then Relate where it needs relations, then adds
// records, and reads the outcome from `files`, `errors` and `ok`. The hooks capture the fixture
// object, so they are of use only while it lives. TearDown drops the engine's state and puts back
// the services saved in SetUp.
struct TableFile {
    // The address reader accepts records 0 to slots - 1; with 3 slots, record 3 gives error -39.
    int32_t slots = 0;
    int32_t head = kFreeRecordListEnd;
    // A slot inside the range that was never written has no entry here and reads as address 0,
    // size 0.
    std::map<int32_t, std::pair<int32_t, int32_t>> entries; // record: address, size
};

class TablesFixture : public IndexFixture {
protected:
    void SetUp() override
    {
        IndexFixture::SetUp();
        // Copied after the base SetUp, so whatever that installed is what TearDown puts back
        // before the base's own TearDown runs.
        savedSave = gEngineSave;
        savedDurability = gEngineDurability;
        savedEntry = gEngineEntry;
        savedLanguage = gEngineLanguage;
        gEngineSave = EngineSaveServices {};
        files.clear();
        errors.clear();
        ok = true;
        ResetCacheFlush();
        Sched().current = 1; // the tests act as process 1
        // Both folders lie in the test's own directory and are set before the start below, so
        // anything found through these variables stays inside it.
        env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
        env.Set("XDG_RUNTIME_DIR", (dir.path() / "run").string());
        // The hooks assigned below come after this call, so they replace whatever it puts in the
        // same places.
        StartEngineDurability();
        gEngineDurability.EmptySelection = [](int16_t t) { SetSelectionSize(t, 0); };
        gEngineDataFile.RecordSlotCount = [this](int16_t t) { return files[t].slots; };
        gEngineDataFile.StoredRecords = nullptr; // every slot asked of the reader below
        // The range decides the error and the map decides the address, each on its own. With 3
        // slots and only record 1 written, record 2 gives address 0 and no error.
        gEngineDataFile.ReadRecordAddress = [this](int32_t record, int16_t t, int32_t* size, int16_t* error) {
            TableFile& f = files[t];
            *error = record < 0 || record >= f.slots ? int16_t(-39) : int16_t(0);
            auto it = f.entries.find(record);
            *size = it == f.entries.end() ? 0 : it->second.second;
            return it == f.entries.end() ? 0 : it->second.first;
        };
        // A second write for a record replaces its pair. The slot count is not touched, as it has
        // a hook of its own.
        gEngineSave.WriteRecordAddress = [this](int32_t record, int16_t t, int32_t value, int32_t size) -> int16_t {
            files[t].entries[record] = { value, size };
            return 0;
        };
        gEngineSave.FreeListHead = [this](int16_t t) { return files[t].head; };
        gEngineSave.SetFreeListHead = [this](int16_t t, int32_t h) { files[t].head = h; };
        gEngineSave.SetRecordSlotCount = [this](int16_t t, int32_t n) { files[t].slots = n; };
        // The third argument is dropped, so tests compare kind, code and record only.
        gEngineSave.ReportDataError = [this](int16_t kind, int16_t code, int16_t, int32_t record) {
            errors.push_back({ kind, code, record });
        };
        // A copy is made at each call, so a change by DeletionControl or SetGroup shows the next
        // time the hook is asked.
        gEngineSave.TablePropertiesResource = [this] { return properties; };
        gEngineDurability.SetOK = [this](bool ok) { this->ok = ok; };
        // A head of 78 bytes and 14 bytes for each of four tables, 134 in all; the count goes into
        // the first two bytes.
        properties.assign(78 + 14 * 4, 0);
        int16_t count = 4;
        std::memcpy(properties.data(), &count, 2);
    }
    void TearDown() override
    {
        // A test that stopped early may still be inside an index; it is left before the state
        // under it is dropped.
        if (CurrentEngineProcess().currentIndex != 0)
            LeaveIndexAccess();
        DropTransactions();
        // Runs while the table entries still exist, as their count gives the range; they are
        // cleared further down.
        for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
            UnloadRecord(t);
            TableSortCriteria(t).clear();
            TableSortFormulas(t).clear();
        }
        DropRecordLocks();
        DropRecordCache();
        DropAllReservations();
        DropEraseLists();
        DropRelationStates();
        DropAllSelections();
        // Sets (the locked set of an import too) live in the cache that goes with the test.
        DropAllNamedSets();
        Indexing() = IndexingState {};
        // The arrays were made by NewFieldArray in AddTable and are freed here, before the entries
        // holding their handles go.
        for (TableEntry& t : TableEntries())
            DisposeFieldArray(t.fieldArray);
        TableEntries().clear();
        RecordCacheState() = RecordCacheCounters {};
        ResetCacheFlush();
        // Process 1 stays current until here, so that the drops above act on its state.
        Sched().current = 0;
        gEngineSave = savedSave;
        gEngineDurability = savedDurability;
        gEngineEntry = savedEntry;
        gEngineLanguage = savedLanguage;
        IndexFixture::TearDown();
    }

    // A table of fields; each indexed field gets an index of its own.
    int16_t AddTable(std::vector<FieldDesc> fields)
    {
        // Numbers start at 1 and follow the place in TableEntries. The number is worked out before
        // the entry is added because AddIndex already needs it.
        int16_t table = int16_t(TableEntries().size() + 1);
        for (int16_t i = 0; i < int16_t(fields.size()); ++i) {
            FieldDesc& f = fields[size_t(i)];
            // `f` is a reference, so the index number is in `fields` when NewFieldArray reads them
            // below.
            if (f.flags & kFieldFlagIndexed)
                f.index = AddIndex(f.type, 0, f.alphaLength, table, int16_t(i + 1));
        }
        TableEntries().push_back(TableEntry { NewFieldArray(table, fields), nullptr, 0 });
        return table;
    }
    // Saves a new record of two long fields (id, ref) in the table; its number.
    int32_t AddPair(int16_t table, int32_t id, int32_t ref)
    {
        EXPECT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
        EXPECT_TRUE(SetRecordFieldBytes(TableState(table).image, 1, &id, 4));
        EXPECT_TRUE(SetRecordFieldBytes(TableState(table).image, 2, &ref, 4));
        // Set by hand, because the setters above get only the image and not the table's state.
        TableState(table).modified = 1;
        EXPECT_EQ(0, SaveRecord(table, nullptr, false));
        // Read after the save, which gives the record its number, and before the unload.
        int32_t n = TableState(table).currentRecord;
        UnloadRecord(table);
        return n;
    }
    // A many-to-one relation from (table, field) to (toTable, toField).
    void Relate(int16_t table, int16_t field, int16_t toTable, int16_t toField)
    {
        // Both tables must have been added before, since the two ends are written into their field
        // descriptors.
        uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
        std::memcpy(d + kFdRelatedTable, &toTable, 2);
        std::memcpy(d + kFdRelatedField, &toField, 2);
        uint8_t* target = FieldDescriptorAt(TableEntryOf(toTable)->fieldArray, toField);
        // Or-ed in, so the target field keeps its other flags, such as the indexed one.
        target[kFdFlags] |= kFieldFlagRelationTarget;
    }
    void DeletionControl(bool on) { properties[2] = on ? 0x40 : 0; }
    // Writes two bytes at offset `at` of the table's 14-byte block: table 2 with `at` 6 gives
    // bytes 98 and 99. The room made in SetUp covers tables 1 to 4.
    void SetGroup(int16_t table, int at, int16_t group)
    {
        std::memcpy(properties.data() + 78 + 14 * (table - 1) + at, &group, 2);
    }

    // A new record saved with a long value in field 1 and a text in field 2 (when
    // the table has them); its number.
    int32_t Add(int16_t table, int32_t value, const std::string& name = "")
    {
        EXPECT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
        SetValues(table, value, name);
        EXPECT_EQ(0, SaveRecord(table, nullptr, false));
        int32_t n = TableState(table).currentRecord;
        UnloadRecord(table);
        return n;
    }
    // Fills only fields of the fitting type and leaves others alone. A text is stored with its
    // length byte first, so "ann" becomes the four bytes 3, 'a', 'n', 'n'.
    void SetValues(int16_t table, int32_t value, const std::string& name)
    {
        Handle fa = TableEntryOf(table)->fieldArray;
        Handle image = TableState(table).image;
        if (FieldArrayType(fa, 1) == kFieldLongValue) {
            EXPECT_TRUE(SetRecordFieldBytes(image, 1, &value, 4));
        }
        if (FieldArrayCount(fa) >= 2 && FieldArrayType(fa, 2) == kFieldAlpha) {
            std::vector<uint8_t> alpha { uint8_t(name.size()) };
            alpha.insert(alpha.end(), name.begin(), name.end());
            EXPECT_TRUE(SetRecordFieldBytes(image, 2, alpha.data(), int32_t(alpha.size())));
        }
        TableState(table).modified = 1;
    }
    // Asks the field's own index, so it shows what saving put there; Exists looks at the address
    // table instead.
    int32_t Find(int16_t table, int16_t field, KeyValue key)
    {
        int16_t index = FieldIndexNumber(TableEntryOf(table)->fieldArray, field);
        EXPECT_TRUE(EnterIndexAccess(index));
        int32_t record = FindIndexKey(key);
        LeaveIndexAccess();
        return record;
    }
    // Having an entry is not enough: a slot whose address was written over with 0 or less counts
    // as no record.
    bool Exists(int16_t table, int32_t record)
    {
        auto it = files[table].entries.find(record);
        return it != files[table].entries.end() && it->second.first > 0;
    }
    int16_t Pending() { return CurrentEngineProcess().pendingError; }

public:
    struct Error {
        int16_t kind, code;
        int32_t record;
        bool operator==(const Error& o) const { return kind == o.kind && code == o.code && record == o.record; }
    };

protected:
    // Keyed by table number. Looking up a table makes an empty one if needed, with 0 slots.
    std::map<int16_t, TableFile> files;
    std::vector<Error> errors;
    std::vector<uint8_t> properties;
    bool ok = true;
    ScopedEnv env;
    EngineSaveServices savedSave;
    EngineDurabilityServices savedDurability;
    EngineEntryServices savedEntry;
    EngineLanguageServices savedLanguage;
};

// Lets GoogleTest print a failed comparison of `errors` readably, for example {1, -39, 7}.
inline std::ostream& operator<<(std::ostream& os, const TablesFixture::Error& e)
{
    return os << "{" << e.kind << ", " << e.code << ", " << e.record << "}";
}

} // namespace enginetest
