// An index over a real data file: its blocks and its page-address table are the data
// file's own.
#pragma once

#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/IndexSearch.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace enginetest {

// Gives each test a cache heap in its own 32 MB arena block and a data file in a temporary
// directory, and points the engine's global service tables at that file. SetUp saves those tables
// before it changes them, and TearDown puts them back. The tests get their index numbers from
// AddIndex, and FlushAndForget makes later page requests go to the file again.
class IndexFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = TbArenaAllocate(32 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(block, 32 << 20));
        ResetEngineProcesses();
        savedFile = gEngineDataFile;
        savedLater = gEngineLater;
        IndexDescriptors().clear();
        savedDurability = gEngineDurability;
        savedSave = gEngineSave;
        savedQueries = gEngineQueries;
        // A real data file; blocks and index page addresses are its own.
        path = (dir.path() / "index.7QD").string();
        DataFileCreation creation;
        creation.mainPath = path;
        ASSERT_EQ(0, CreateDataFile(creation));
        ASSERT_EQ(0, SetDataFileTableCount(1));
        StartDataFile();
        gEngineDataFile.ReadAt = ReadDataAt;
        gEngineDataFile.WriteAt = WriteDataAt;
        // The index code gives back whole blocks, while FreeDataBlocks takes bytes: 3 blocks
        // become 1,536 bytes. The list keeps the count in blocks, as it came. The lambda holds
        // this fixture's address, so the saved table has to be back before the fixture goes.
        gEngineDataFile.FreeDataBlocks = [this](int32_t address, int32_t count) {
            freed.push_back({ address, count });
            FreeDataBlocks(address, count * 512);
        };
        gEngineDataFile.FreeDataBytes = [this](int32_t address, int32_t bytes) {
            freedBytes.push_back({ address, bytes });
            FreeDataBlocks(address, bytes);
        };
    }
    void TearDown() override
    {
        // A test stopped by a failed ASSERT can still hold its claim. It is given up first, while
        // the descriptors and the page tables it works on exist.
        if (CurrentEngineProcess().currentIndex != 0)
            LeaveIndexAccess();
        DropAllIndexPageTables();
        ResetEngineProcesses();
        IndexDescriptors().clear();
        CloseDataFile();
        gEngineDataFile = savedFile;
        gEngineDurability = savedDurability;
        gEngineSave = savedSave;
        gEngineLater = savedLater;
        gEngineQueries = savedQueries;
        DropQueryStates();
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(block);
    }
    // A fresh index (its number returned), with a page capacity of 2d.
    int16_t AddIndex(uint8_t type, int32_t d = 0, int16_t alphaLength = 20, int16_t table = 1, int16_t field = 1)
    {
        IndexDescriptor desc = MakeIndexDescriptor(table, field, type, alphaLength);
        // A d of 2 gives pages of at most 4 keys, so a test can force splits with few entries; 0
        // keeps the descriptor's own value.
        if (d > 0)
            desc.halfCapacity = uint8_t(d);
        IndexDescriptors().push_back(desc);
        // Index numbers start at 1, so the size after the push is the new index's number.
        return int16_t(IndexDescriptors().size());
    }
    // Writes every written-pending page to the file and forgets the cache, as a flush
    // and a reopen do.
    void FlushAndForget()
    {
        struct Pages {
            std::vector<Handle> list;
        } pages;
        for (int16_t i = 1; i <= int16_t(IndexDescriptors().size()); ++i) {
            pages.list.clear();
            ForEachCachedIndexPage(
                i, [](int32_t, Handle h, void* c) { static_cast<Pages*>(c)->list.push_back(h); }, &pages);
            // The handles are gathered first and written afterwards, so no page is written while
            // the walk over the cached pages is under way.
            for (Handle h : pages.list) {
                if (reinterpret_cast<uint8_t*>(*h)[kPgWritten]) {
                    ASSERT_EQ(0, WriteIndexPageToDisk(h, IndexDescriptors()[size_t(i - 1)].keyType, false));
                }
            }
        }
        DropAllIndexPageTables();
    }

    void* block = nullptr;
    testsupport::TempDir dir;
    std::string path;
    std::vector<std::pair<int32_t, int32_t>> freed;      // 512-byte blocks
    std::vector<std::pair<int32_t, int32_t>> freedBytes; // records' units
    EngineDataFileServices savedFile;
    EngineDurabilityServices savedDurability;
    EngineSaveServices savedSave;
    EngineLaterServices savedLater;
    EngineQueryServices savedQueries;
};

} // namespace enginetest
