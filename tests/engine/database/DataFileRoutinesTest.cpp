// The engine's calls on a real segment file, the engine write section, the sequential
// reader's order, and the engine's start as the program makes it.
#include "engine/database/DataFileRoutines.h"

#include "engine/database/DataFile.h"
#include "app/ApplicationStart.h"
#include "engine/EngineStart.h"
#include "support/services/DataFileServices.h"
#include "engine/records/CacheHeap.h"
#include "framework/services/CacheServices.h"
#include "engine/records/CacheSizing.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"
#include "support/data/DataFileIO.h"
#include "framework/memory/HandleWrappers.h"
#include "toolbox/Arena.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

namespace {

// The cases run the engine's data file calls on a 1024-byte scratch file that stands as segment 0
// of the global gDataFile, then check both the results and the bytes on disk. The engine reaches
// its data through global service tables, which some cases replace or have filled by the engine's
// own start. SetUp therefore copies three of those tables and TearDown puts them back, so no case
// sees another's functions. The last case builds its own small cache heap and lambdas instead of
// starting the engine.
class DataFileRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFile = gEngineDataFile;
        savedLater = gEngineLater;
        savedCache = gCacheServices;
        gDataFile = DataFileState();
        path = (dir.path() / "data.7QD").string();
        // The 0xEE filling makes untouched bytes recognisable, so a case can tell how far a write
        // reached.
        testsupport::WriteFileBytes(path, std::vector<uint8_t>(1024, 0xEE));
        int16_t ref = 0;
        ASSERT_EQ(noErr, TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref));
        DataSegment segment;
        segment.refNum = ref;
        segment.usedSize = 1024;
        segment.path = path;
        gDataFile.segments.push_back(segment);
    }
    void TearDown() override
    {
        // The list is read before the reset below drops the file references it holds.
        for (const DataSegment& segment : gDataFile.segments)
            TbFileClose(segment.refNum);
        gDataFile = DataFileState();
        gEngineDataFile = savedFile;
        gEngineLater = savedLater;
        gCacheServices = savedCache;
        // This hook is not among the saved tables; StartEngineCore leaves it set, so it is cleared
        // by hand.
        TheApplicationHooks().allocateCache = nullptr;
        ResetEngineProcesses();
    }
    std::vector<uint8_t> FileBytes()
    {
        // Reads through a stream of its own, so the cases compare what reached the file and not
        // the engine's view of it.
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }

    testsupport::TempDir dir;
    std::string path;
    EngineDataFileServices savedFile;
    EngineLaterServices savedLater;
    CacheServices savedCache;
};

TEST_F(DataFileRoutinesTest, AddressesPickTheSegmentAndOffset)
{
    EXPECT_EQ(noErr, SeekDataAddress(64 * 3, 5)); // segment 0, offset 192 + 5
    int32_t position = -1;
    TbFileGetPosition(gDataFile.currentRefNum, &position);
    EXPECT_EQ(197, position);
    // 65 differs from a multiple of 64 by 1, and that remainder names the segment; an address
    // whose segment is not in the list fails instead of falling back to segment 0.
    EXPECT_EQ(eofErr, SeekDataAddress(64 + 1, 0)); // segment 1 is not open
    const uint8_t bytes[3] = { 1, 2, 3 };
    ASSERT_EQ(noErr, WriteDataAt(512, 2, bytes, 3));
    uint8_t back[3] = {};
    ASSERT_EQ(noErr, ReadDataAt(512, 2, back, 3));
    EXPECT_EQ(0, std::memcmp(bytes, back, 3));
    // Address 512 plus offset 2 puts the first byte at 514 of the file.
    EXPECT_EQ(1, FileBytes()[514]);
}

TEST_F(DataFileRoutinesTest, TheStateWordIsWrittenInTheFilesOrder)
{
    struct Case {
        bool machineOrder;
        std::vector<uint8_t> bytes;
    };
    gDataFile.headerWord[1] = 0x77; // kept as it is
    // Bytes 4 to 7 hold the first argument, the kept header byte, then 0x1234: high byte first
    // normally, low byte first with machineOrder on a little-endian machine.
    for (const Case& c : { Case { false, { 5, 0x77, 0x12, 0x34 } }, Case { true, { 5, 0x77, 0x34, 0x12 } } }) {
        gDataFile.machineOrder = c.machineOrder;
        ASSERT_EQ(noErr, SetDataFileState(5, 0x1234));
        std::vector<uint8_t> file = FileBytes();
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(file.begin() + 4, file.begin() + 8));
        // Bytes 3 and 8 border the four written ones; still 0xEE, they show that nothing more was
        // written.
        EXPECT_EQ(0xEE, file[3]);
        EXPECT_EQ(0xEE, file[8]);
    }
    EXPECT_EQ(noErr, SetDataFileState(0, 0));
}

TEST_F(DataFileRoutinesTest, TheWriteSectionNestsAndWaitsForItsHolder)
{
    // Two begins need two ends: the holder stays 0 after the first end and becomes -1, nobody,
    // only after the second.
    BeginEngineWrite();
    BeginEngineWrite();
    EXPECT_EQ(0, EngineWriteHolder());
    EndEngineWrite();
    EXPECT_EQ(0, EngineWriteHolder());
    EndEngineWrite();
    EXPECT_EQ(-1, EngineWriteHolder());
    // With the process's state at -1, a begin takes no hold, so the holder stays -1.
    CurrentEngineProcess().engineWriteState = -1;
    BeginEngineWrite();
    EXPECT_EQ(-1, EngineWriteHolder());
    EnterRecordWriting();
    EXPECT_EQ(1, RecordWritesInProgress());
    LeaveRecordWriting();
    // One leave more than there were enters: the count stops at 0 and does not go negative.
    LeaveRecordWriting();
    EXPECT_EQ(0, RecordWritesInProgress());
}

TEST_F(DataFileRoutinesTest, TheProgramsStartServesCacheBlocksAndSizesTheCache)
{
    StartEngineCore();
    ApplicationHooks& hooks = TheApplicationHooks();
    ASSERT_NE(nullptr, hooks.allocateCache);
    ASSERT_TRUE(hooks.allocateCache());
    ASSERT_NE(nullptr, CacheBlockAddress());
    // A layer below asks for a cache block through its service table.
    Handle system = TbHandleNew(10);
    std::memcpy(*system, "cache copy", 10);
    Handle copy = nullptr;
    CloneHandleIntoCache(system, &copy, kCacheKindFieldData);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(IsCacheHandle(copy));
    EXPECT_TRUE(TbHandleIsValid(copy));
    EXPECT_EQ(10, gCacheServices.GetCacheHandleSize(copy));
    EXPECT_EQ(0, std::memcmp(*copy, "cache copy", 10));
    // Each handle goes back to where it came from: the copy through the cache service, the source
    // through the toolbox.
    gCacheServices.DisposeCacheHandle(copy);
    TbHandleDispose(system);

    // The engine's reads go to the open data file.
    std::vector<uint8_t> record;
    {
        Handle fa = NewFieldArray(1, { { kFieldLongValue } });
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        Handle image = NewRecordImage(fa);
        int32_t v = 424242;
        SetRecordFieldBytes(image, 1, &v, 4);
        int32_t size = ComputeRecordSize(fa, image, 1, -1);
        PrepareRecordStream(size);
        EncodeRecord(fa, image, 1, false, 0);
        // The block is copied into the vector here, before the stream that holds the encoded bytes
        // is released.
        MakeRecordBlock(reinterpret_cast<uint8_t*>(*CurrentEngineProcess().stream.data) + 6, size, 256 + 1, record);
        ReleaseRecordStream();
        DisposeRecordBuffer(image);
    }
    // A real data file, one table: record 1 stored in blocks the allocator gave.
    for (const DataSegment& segment : gDataFile.segments)
        TbFileClose(segment.refNum);
    gDataFile.segments.clear();
    DataFileCreation creation;
    creation.mainPath = (dir.path() / "Base.7QD").string();
    ASSERT_EQ(noErr, CreateDataFile(creation));
    ASSERT_EQ(noErr, SetDataFileTableCount(1));
    int16_t error = 0;
    // The size is rounded up to whole 512-byte blocks: 512 bytes take one block, 513 take two.
    int32_t address = gEngineDataFile.AllocateDataBlocks((int32_t(record.size()) + 511) / 512, &error);
    ASSERT_EQ(0, error);
    ASSERT_EQ(noErr, WriteDataAt(address, 0, record.data(), int32_t(record.size())));
    gEngineSave.SetRecordSlotCount(1, 2);
    ASSERT_EQ(noErr, gEngineSave.WriteRecordAddress(1, 1, address, int32_t(record.size())));
    ASSERT_TRUE(GotoRecord(1, 1));
    std::vector<uint8_t> value;
    ASSERT_TRUE(ReadFieldFromImage(TableState(1).image, 1, kFieldLongValue, value));
    int32_t v = 0;
    std::memcpy(&v, value.data(), 4);
    EXPECT_EQ(424242, v);
    UnloadRecord(1);
    CloseDataFile();
    StopEngineCore();
    EXPECT_EQ(nullptr, CacheBlockAddress());
    // The stop clears the table's record map but leaves the field array, which the test made and
    // disposes of itself.
    EXPECT_EQ(nullptr, TableEntries()[0].recordMap);
    DisposeFieldArray(TableEntries()[0].fieldArray);
    TableEntries().clear();
}

TEST_F(DataFileRoutinesTest, SequentialReadingTakesCachedRecordsFirstThenFileOrder)
{
    void* block = TbArenaAllocate(1 << 20, 4096);
    ASSERT_TRUE(InitCacheHeapAt(block, 1 << 20));
    Handle fa = NewFieldArray(1, { { kFieldIntegerValue } });
    TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
    std::map<int32_t, int32_t> address = { { 10, 900 }, { 11, 300 }, { 12, 600 }, { 13, 100 } };
    gEngineDataFile.StoredRecords = nullptr; // every slot asked of the reader below
    gEngineDataFile.ReadRecordAddress = [&](int32_t n, int16_t, int32_t* size, int16_t* error) {
        *size = 0;
        *error = 0;
        // The count check comes first because indexing the map with an unknown number would insert
        // it with address 0.
        return address.count(n) ? address[n] : -1;
    };
    // Every file read fails, so the order can come only from the cache and the addresses.
    gEngineDataFile.ReadAt = [](int32_t, int32_t, void*, int32_t) -> int16_t { return -39; };
    Handle cached = NewCacheHandle(kCachedRecordHeader + 8, kCacheKindRecordWork);
    std::memset(*cached, 0, size_t(kCachedRecordHeader + 8));
    ASSERT_TRUE(PutRecordInCache(12, 1, cached));
    Handle records = NewCacheHandle(16, kCacheKindSelection);
    int32_t numbers[4] = { 10, 11, 12, 13 };
    std::memcpy(*records, numbers, 16);
    SequentialRecordReader reader;
    ASSERT_TRUE(reader.Open(1, records, 4));
    std::vector<int32_t> order;
    Handle image = nullptr;
    // Next gives a position in the selection, negative at the end; RecordAt turns it into a record
    // number.
    for (int32_t position; (position = reader.Next(&image)) >= 0;) {
        order.push_back(reader.RecordAt(position));
        reader.ReleaseImage(&image);
    }
    // Record 12 leads because it is cached, despite its address 600; the others follow by address:
    // 100, 300, 900.
    EXPECT_EQ((std::vector<int32_t> { 12, 13, 11, 10 }), order);
    reader.Close();
    // Handles in the heap go first, then the heap, and last the arena block it lies in.
    DisposeCacheHandle(records);
    DropRecordCache();
    TableEntries().clear();
    DisposeFieldArray(fa);
    DropCacheHeap();
    TbArenaFree(block);
}

} // namespace
