// A real data file for the flush, the purge and the transactions: one table whose
// records "saving" puts at new places in the file (as a record moved to new blocks
// is), their addresses in the data file's own address table. Reopening forgets the
// cache and opens the file again; a file whose open state says that a flush never
// ended is refused.
#pragma once

#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/Transactions.h"
#include "engine/EngineStart.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/services/EngineServices.h"
#include "support/data/DataFileIO.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Arena.h"
#include "toolbox/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace durable {


// Where a record's block lies. Save enters the exact byte count, block header included, not
// rounded up to whole blocks.
struct Place {
    int32_t address = 0;
    int32_t size = 0;
};

// Save puts a record in the cache and its address in the tables, Flush writes out, Reopen starts
// over from the file, and Load reads a record back through GotoRecord. `released`, `phases` and
// `headerWrites` record what a flush did.
class DurableFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap = TbArenaAllocate(8 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(heap, 8 << 20));
        // The first master-pointer block is made now, not amid a test's own blocks
        // (making it may purge).
        std::vector<Handle> warm;
        for (int i = 0; i < 16; ++i)
            warm.push_back(NewCacheHandle(16, kCacheKindSort));
        for (Handle h : warm)
            DisposeCacheHandle(h);
        // Taken before StartEngineDurability and WireTables change the tables, so TearDown
        // restores what was there before the test.
        savedFile = gEngineDataFile;
        savedLater = gEngineLater;
        savedDurability = gEngineDurability;
        savedSave = gEngineSave;
        ResetEngineProcesses();
        ResetCacheFlush();
        StartEngineDurability();
        fa = NewFieldArray(1, { { kFieldLongValue }, { kFieldAlpha } });
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        CreateFile(dir.path() / "data.7QD");
        WireTables();
    }

    void TearDown() override
    {
        // The negated table unloads without giving back the lock; DropRecordLocks then clears the
        // locks as a whole.
        UnloadRecord(-1);
        DropTransactions();
        DropRecordLocks();
        DropRecordCache();
        DropAllIndexPageTables();
        // The entries refer to the field array, so they go before it is disposed.
        TableEntries().clear();
        DisposeFieldArray(fa);
        ResetEngineProcesses();
        ResetCacheFlush();
        RecordCacheState() = RecordCacheCounters {};
        // Closed before the saved services return, while the ones that worked on this file are
        // still in place.
        CloseFile();
        gEngineDataFile = savedFile;
        gEngineLater = savedLater;
        gEngineDurability = savedDurability;
        gEngineSave = savedSave;
        // Back to the defaults, so write or file calls replaced by one test don't reach the next.
        TheCacheWriteCalls() = CacheWriteCalls {};
        TheDataFileCalls() = DataFileCalls {};
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(heap);
    }

    // Can be called again with another path: the open file is closed first, and `places` is
    // emptied because its addresses belong to the old file.
    void CreateFile(const std::filesystem::path& p)
    {
        path = p.string();
        CloseFile();
        DataFileCreation creation;
        creation.mainPath = path;
        ASSERT_EQ(noErr, CreateDataFile(creation));
        ASSERT_EQ(noErr, SetDataFileTableCount(1));
        places.clear();
    }

    void CloseFile() { CloseDataFile(); }

    void WireTables()
    {
        // Runs before the wrappers go on, so they wrap the functions in place after the start.
        StartDataFile();
        gEngineDataFile.ReadAt = ReadDataAt;
        gEngineDataFile.WriteAt = WriteDataAt;
        // Copied out before the slot is replaced. A wrapper that called through the table would
        // call itself without end.
        auto release = gEngineDurability.ReleaseDataBlocks;
        gEngineDurability.ReleaseDataBlocks = [this, release](int32_t address, int32_t count) {
            released.push_back(address);
            release(address, count);
        };
        auto tables = gEngineDurability.WriteTables;
        gEngineDurability.WriteTables = [this, tables](int32_t phase, const FlushWrite& write) -> int16_t {
            // Logged before the write is tried, so a phase that fails is listed too, and a failed
            // phase 8 still counts in `headerWrites`.
            phases.push_back(phase);
            if (phase == 8)
                ++headerWrites;
            return tables(phase, write);
        };
    }

    // Saves a record: to new blocks, the old ones freed, its address entry changed.
    int32_t Allocate(int32_t bytes)
    {
        int16_t error = 0;
        int32_t address = gEngineDataFile.AllocateDataBytes(bytes, &error);
        // A failed allocation marks the test as failed but still returns, so the caller goes on
        // with whatever address came back.
        EXPECT_EQ(0, error);
        return address;
    }

    // A stored record of the table (long value, name).
    std::vector<uint8_t> Stored(int32_t value, const std::string& name, int32_t record)
    {
        Handle image = NewRecordImage(fa);
        std::vector<uint8_t> alpha { uint8_t(name.size()) };
        alpha.insert(alpha.end(), name.begin(), name.end());
        SetRecordFieldBytes(image, 1, &value, 4);
        SetRecordFieldBytes(image, 2, alpha.data(), int32_t(alpha.size()));
        int32_t size = ComputeRecordSize(fa, image, 1, -1);
        EXPECT_EQ(noErr, PrepareRecordStream(size));
        EXPECT_EQ(noErr, EncodeRecord(fa, image, 1, false, record));
        const uint8_t* p = reinterpret_cast<uint8_t*>(*CurrentEngineProcess().stream.data) + 6;
        // Copied out before the stream is released, since `p` points into it. The result has no
        // block header; Save adds that to the size.
        std::vector<uint8_t> out(p, p + size);
        ReleaseRecordStream();
        DisposeRecordBuffer(image);
        return out;
    }

    // A cached record block (flags, uses, address, stored record).
    Handle CachedBlock(const std::vector<uint8_t>& stored, int32_t address, uint8_t flags)
    {
        Handle h = NewCacheHandle(int32_t(stored.size()) + kCachedRecordHeader, kCacheKindRecordWork);
        uint8_t* p = reinterpret_cast<uint8_t*>(*h);
        p[0] = flags;
        p[1] = 1;
        // The address starts at byte 2, after flags and use count, so it is copied bytewise rather
        // than stored through an int32_t pointer.
        std::memcpy(p + 2, &address, 4);
        std::memcpy(p + kCachedRecordHeader, stored.data(), stored.size());
        return h;
    }

    void Save(int32_t record, int32_t value, const std::string& name)
    {
        std::vector<uint8_t> stored = Stored(value, name, record);
        int32_t size = kRecordBlockHeader + int32_t(stored.size());
        // A record saved before gives up its old run first; a new one has nothing to free.
        auto old = places.find(record);
        if (old != places.end())
            gEngineDataFile.FreeDataBytes(old->second.address, old->second.size);
        int32_t address = Allocate(size);
        places[record] = { address, size };
        // Numbers start at 0, so record 5 needs 6 slots. The table must grow before the address is
        // written, or the entry would have no slot.
        if (record >= gEngineDataFile.RecordSlotCount(1))
            gEngineSave.SetRecordSlotCount(1, record + 1);
        ASSERT_EQ(noErr, gEngineSave.WriteRecordAddress(record, 1, address, size));
        // The record's bytes go into the cache here, and the dirty mark leaves them to a later
        // flush. A Reopen without one forgets the cached copy.
        ASSERT_TRUE(PutRecordInCache(record, 1, CachedBlock(stored, address, 1)));
        MarkCacheDirty();
    }

    // Forgets the cache and opens the file again; false when its state says that a
    // flush never finished (the open refuses it).
    bool Reopen()
    {
        UnloadRecord(-1);
        DropRecordCache();
        CloseFile();
        DataFileOpenOutcome outcome;
        OSErr err = OpenDataFile(path, false, &outcome);
        // A refusal is an answer the tests look for, so it isn't a failure. The cache is already
        // gone by then, while `places` and `storedCount` keep their old values.
        if (err == kOpenRefused)
            return false;
        EXPECT_EQ(noErr, err);
        places.clear();
        int32_t slots = gEngineDataFile.RecordSlotCount(1);
        for (int32_t r = 0; r < slots; ++r) {
            int32_t size = 0;
            int16_t error = 0;
            int32_t address = gEngineDataFile.ReadRecordAddress(r, 1, &size, &error);
            // Free numbers have no positive address and are left out.
            if (error == 0 && address > 0)
                places[r] = { address, size };
        }
        // Counts slots in use, not slots: with 6 slots and only record 5 stored it is 1.
        storedCount = int32_t(places.size());
        return true;
    }

    // The value and name of a record read back through the current record.
    std::pair<int32_t, std::string> Load(int32_t record)
    {
        // The value doubles as a status: -1 means not loaded and -2 means the abort flag was up.
        // Tests should store other values to tell them apart.
        if (!GotoRecord(record, 1))
            return { -1, "(not loaded)" };
        Handle image = TableState(1).image;
        std::vector<uint8_t> v, a;
        GetRecordFieldBytes(image, 1, v);
        GetRecordFieldBytes(image, 2, a);
        int32_t value = 0;
        // A field of another size is not copied, and the value stays 0.
        if (v.size() == 4)
            std::memcpy(&value, v.data(), 4);
        // Skips the length byte: 3, o, n, e gives "one".
        std::string name = a.empty() ? std::string() : std::string(a.begin() + 1, a.begin() + 1 + a[0]);
        // Read before unloading and ClearEngineError, so the state this load left is what gets
        // reported.
        bool damaged = CurrentEngineProcess().abortFlag;
        UnloadRecord(1);
        ClearEngineError();
        return { damaged ? -2 : value, name };
    }

    uint8_t RecordFlags(int32_t record)
    {
        // The lookup counts as a use, so asking for the flags raises the record's use count. 0xFF
        // stands for a record that isn't cached.
        Handle h = FindCachedRecord(record, 1);
        return h ? reinterpret_cast<uint8_t*>(*h)[0] : 0xFF;
    }

    std::vector<uint8_t> FileBytes() const
    {
        std::vector<uint8_t> bytes;
        FILE* f = fopen(path.c_str(), "rb");
        // An int, not a char, so that a 0xFF byte in the file isn't taken for the end.
        int c;
        while ((c = fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        fclose(f);
        return bytes;
    }

    int32_t Flush(int32_t capacity = kWriteBufferBytes)
    {
        // A fresh manager for each flush, so a capacity chosen for one call doesn't carry over to
        // the next.
        VCacheManager manager;
        manager.bufferCapacity = capacity;
        return FlushCache(&manager);
    }

    void* heap = nullptr;
    Handle fa = nullptr;
    testsupport::TempDir dir;
    std::string path;
    std::map<int32_t, Place> places;
    // These three logs run on through the whole test, over several flushes and reopens; a test
    // that wants one flush's share must clear them or compare with earlier values.
    std::vector<int32_t> released;
    std::vector<int32_t> phases;
    int headerWrites = 0;
    int32_t storedCount = -1; // the record count the headers held at the last reopen
    EngineDataFileServices savedFile;
    EngineLaterServices savedLater;
    EngineDurabilityServices savedDurability;
    EngineSaveServices savedSave;
};

} // namespace durable
