// An index over a real data file of 512-byte blocks: addresses are byte offsets, the
// index's address table is kept here, blocks are handed out from the end of the file.
#pragma once

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace enginetest {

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
        path = (dir.path() / "index.7QD").string();
        std::ofstream(path, std::ios::binary).put('\0');
        file.open(path, std::ios::binary | std::ios::in | std::ios::out);
        gEngineDataFile.ReadAt = [this](int32_t address, int32_t offset, void* buffer, int32_t count) -> int16_t {
            file.clear();
            file.seekg(address + offset);
            file.read(static_cast<char*>(buffer), count);
            return file.gcount() == count ? int16_t(0) : int16_t(-39);
        };
        gEngineDataFile.WriteAt = [this](int32_t address, int32_t offset, const void* buffer, int32_t count) -> int16_t {
            file.clear();
            file.seekp(address + offset);
            file.write(static_cast<const char*>(buffer), count);
            file.flush();
            return file.good() ? int16_t(0) : int16_t(-36);
        };
        gEngineDataFile.AllocateDataBlocks = [this](int32_t count, int16_t* error) -> int32_t {
            *error = 0;
            int32_t address = nextBlock * 512;
            nextBlock += count;
            return address;
        };
        gEngineDataFile.FreeDataBlocks = [this](int32_t address, int32_t count) { freed.push_back({ address, count }); };
        gEngineDataFile.ReadIndexPageAddress = [this](int16_t index, int32_t page) -> int32_t {
            auto it = addresses.find({ index, page });
            return it == addresses.end() ? 0 : it->second;
        };
        gEngineDataFile.SetIndexPageAddress = [this](int16_t index, int32_t page, int32_t address) -> int16_t {
            addresses[{ index, page }] = address;
            return 0;
        };
    }
    void TearDown() override
    {
        if (CurrentEngineProcess().currentIndex != 0)
            LeaveIndexAccess();
        DropAllIndexPageTables();
        ResetEngineProcesses();
        IndexDescriptors().clear();
        gEngineDataFile = savedFile;
        gEngineLater = savedLater;
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(block);
    }
    // A fresh index (its number returned), with a page capacity of 2d.
    int16_t AddIndex(uint8_t type, int32_t d = 0, int16_t alphaLength = 20, int16_t table = 1, int16_t field = 1)
    {
        IndexDescriptor desc = MakeIndexDescriptor(table, field, type, alphaLength);
        if (d > 0)
            desc.halfCapacity = uint8_t(d);
        IndexDescriptors().push_back(desc);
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
    std::fstream file;
    int32_t nextBlock = 1;
    std::vector<std::pair<int32_t, int32_t>> freed;
    std::map<std::pair<int16_t, int32_t>, int32_t> addresses;
    EngineDataFileServices savedFile;
    EngineLaterServices savedLater;
};

} // namespace enginetest
