// A small data file on disk for the flush, the purge and the transactions: one real
// segment file and a stand-in for the data file's own tables, kept in that file:
//   0    the header block: the state word at 4 (SetDataFileState), the record count
//        at 64 (written with the headers, after the data)
//   512  the record address table: 8 bytes per record (address, block size), one
//        512-byte page written by the flush when changed
//   1024 record blocks, in 64-byte blocks; freed blocks are reused first.
// "Saving" puts a changed cached record at a new place, as a record moved to new
// blocks is; reopening forgets the cache and reads the tables back from the file.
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
#include "engine/database/DataFileRoutines.h"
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

inline constexpr int32_t kCountAddress = 64;
inline constexpr int32_t kTableAddress = 512;
inline constexpr int32_t kFirstDataBlock = 1024;
inline constexpr int32_t kBlock = 64;
inline constexpr int32_t kMaxRecords = 64;

struct Place {
    int32_t address = 0;
    int32_t size = 0;
};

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
        savedFile = gEngineDataFile;
        savedLater = gEngineLater;
        savedDurability = gEngineDurability;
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
        UnloadRecord(-1);
        DropTransactions();
        DropRecordLocks();
        DropRecordCache();
        DropAllIndexPageTables();
        TableEntries().clear();
        DisposeFieldArray(fa);
        ResetEngineProcesses();
        ResetCacheFlush();
        RecordCacheState() = RecordCacheCounters {};
        CloseFile();
        gEngineDataFile = savedFile;
        gEngineLater = savedLater;
        gEngineDurability = savedDurability;
        TheCacheWriteCalls() = CacheWriteCalls {};
        TheDataFileCalls() = DataFileCalls {};
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(heap);
    }

    void CreateFile(const std::filesystem::path& p)
    {
        path = p.string();
        std::vector<uint8_t> zero(kFirstDataBlock, 0);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(zero.data(), 1, zero.size(), f);
        fclose(f);
        OpenFile();
        places.clear();
        freeBlocks.clear();
        end = kFirstDataBlock;
        tableChanged = false;
    }

    void OpenFile()
    {
        int16_t ref = -1;
        ASSERT_EQ(noErr, TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref));
        gDataFile = DataFileState {};
        gDataFile.segments.resize(1);
        gDataFile.segments[0].refNum = ref;
        gDataFile.segments[0].path = path;
        gDataFile.machineOrder = true;
        gDataFile.SegmentBlockSize = [](int32_t) { return kBlock; };
    }

    void CloseFile()
    {
        for (const DataSegment& s : gDataFile.segments)
            if (s.refNum >= 0)
                TbFileClose(s.refNum);
        gDataFile = DataFileState {};
    }

    void WireTables()
    {
        gEngineDataFile.SegmentBlockSize = [](int32_t) { return kBlock; };
        gEngineDataFile.RecordSlotCount = [](int16_t) { return kMaxRecords; };
        gEngineDataFile.ReadAt = [](int32_t address, int32_t offset, void* buffer, int32_t count) -> int16_t {
            return ReadDataAt(address, offset, buffer, count);
        };
        gEngineDataFile.ReadRecordAddress = [this](int32_t record, int16_t, int32_t* size, int16_t* error) {
            *error = 0;
            auto it = places.find(record);
            if (it == places.end()) {
                *size = 0;
                return -1;
            }
            *size = it->second.size;
            return it->second.address;
        };
        gEngineDurability.DatabaseOpen = [] { return true; };
        gEngineDurability.ReleaseDataBlocks = [this](int32_t address, int32_t count) {
            for (int32_t i = 0; i < count; ++i)
                freeBlocks.push_back(address + i * kBlock);
            released.push_back(address);
        };
        gEngineDurability.WriteTables = [this](int32_t phase, const FlushWrite& write) -> int16_t {
            phases.push_back(phase);
            if (phase == 4 && tableChanged) {
                std::vector<int32_t> table(kMaxRecords * 2, 0);
                for (const auto& [record, place] : places) {
                    table[size_t(record * 2)] = place.address;
                    table[size_t(record * 2 + 1)] = place.size;
                }
                int16_t err = write(kTableAddress, table.data(), int32_t(table.size() * 4), true);
                if (err == 0)
                    tableChanged = false;
                return err;
            }
            if (phase == 8) {
                int32_t count = int32_t(places.size());
                uint8_t header[4];
                std::memcpy(header, &count, 4);
                ++headerWrites;
                return write(kCountAddress, header, 4, false);
            }
            return 0;
        };
    }

    int32_t Allocate(int32_t bytes)
    {
        int32_t blocks = (bytes + kBlock - 1) / kBlock;
        if (blocks == 1 && !freeBlocks.empty()) {
            int32_t a = freeBlocks.back();
            freeBlocks.pop_back();
            return a;
        }
        int32_t a = end;
        end += blocks * kBlock;
        return a;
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
        std::memcpy(p + 2, &address, 4);
        std::memcpy(p + kCachedRecordHeader, stored.data(), stored.size());
        return h;
    }

    // Saves a record: to new blocks, the old ones freed, the table marked changed.
    void Save(int32_t record, int32_t value, const std::string& name)
    {
        std::vector<uint8_t> stored = Stored(value, name, record);
        int32_t size = kRecordBlockHeader + int32_t(stored.size());
        auto old = places.find(record);
        if (old != places.end())
            gEngineDataFile.FreeDataBlocks(old->second.address, (old->second.size + kBlock - 1) / kBlock);
        int32_t address = Allocate(size);
        places[record] = { address, size };
        tableChanged = true;
        ASSERT_TRUE(PutRecordInCache(record, 1, CachedBlock(stored, address, 1)));
        MarkCacheDirty();
    }

    // Forgets the cache and reads the tables back; false when the file's state
    // says a flush never finished (the open refuses it).
    bool Reopen()
    {
        UnloadRecord(-1);
        DropRecordCache();
        CloseFile();
        int fd = open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        int16_t state = -1;
        int32_t count = 0;
        std::vector<int32_t> table(kMaxRecords * 2, 0);
        EXPECT_EQ(2, pread(fd, &state, 2, 4));
        EXPECT_EQ(4, pread(fd, &count, 4, kCountAddress));
        EXPECT_EQ(ssize_t(table.size() * 4), pread(fd, table.data(), table.size() * 4, kTableAddress));
        close(fd);
        OpenFile();
        if (state != 0)
            return false;
        places.clear();
        for (int32_t r = 0; r < kMaxRecords; ++r)
            if (table[size_t(r * 2)] != 0)
                places[r] = { table[size_t(r * 2)], table[size_t(r * 2 + 1)] };
        storedCount = count;
        return true;
    }

    // The value and name of a record read back through the current record.
    std::pair<int32_t, std::string> Load(int32_t record)
    {
        if (!GotoRecord(record, 1))
            return { -1, "(not loaded)" };
        Handle image = TableState(1).image;
        std::vector<uint8_t> v, a;
        GetRecordFieldBytes(image, 1, v);
        GetRecordFieldBytes(image, 2, a);
        int32_t value = 0;
        if (v.size() == 4)
            std::memcpy(&value, v.data(), 4);
        std::string name = a.empty() ? std::string() : std::string(a.begin() + 1, a.begin() + 1 + a[0]);
        bool damaged = CurrentEngineProcess().abortFlag;
        UnloadRecord(1);
        ClearEngineError();
        return { damaged ? -2 : value, name };
    }

    uint8_t RecordFlags(int32_t record)
    {
        Handle h = FindCachedRecord(record, 1);
        return h ? reinterpret_cast<uint8_t*>(*h)[0] : 0xFF;
    }

    std::vector<uint8_t> FileBytes() const
    {
        std::vector<uint8_t> bytes;
        FILE* f = fopen(path.c_str(), "rb");
        int c;
        while ((c = fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        fclose(f);
        return bytes;
    }

    int32_t Flush(int32_t capacity = kWriteBufferBytes)
    {
        VCacheManager manager;
        manager.bufferCapacity = capacity;
        return FlushCache(&manager);
    }

    void* heap = nullptr;
    Handle fa = nullptr;
    testsupport::TempDir dir;
    std::string path;
    std::map<int32_t, Place> places;
    std::vector<int32_t> freeBlocks, released;
    std::vector<int32_t> phases;
    int32_t end = kFirstDataBlock;
    bool tableChanged = false;
    int headerWrites = 0;
    int32_t storedCount = -1; // the record count the headers held at the last reopen
    EngineDataFileServices savedFile;
    EngineLaterServices savedLater;
    EngineDurabilityServices savedDurability;
};

} // namespace durable
