// "securedel": the flush overwrites a deleted record's whole freed run once the
// bitmaps give every block of it free, keeps the entry while its blocks are held back
// and drops it when they went to a new record.
#include "engine/records/RecordDelete.h"

#include "tests/engine/records/DurableFileFixture.h"

#include <fstream>
#include <iterator>

namespace {

using durable::DurableFileFixture;

class EraseListTest : public DurableFileFixture {
protected:
    void TearDown() override
    {
        DropEraseLists();
        DurableFileFixture::TearDown();
    }
    std::vector<uint8_t> FileBytes(int32_t address, int32_t count)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.size() < size_t(address + count))
            return {};
        return std::vector<uint8_t>(all.begin() + address, all.begin() + address + count);
    }
    // What deleting a record does to its blocks.
    int32_t Delete(int32_t record)
    {
        durable::Place p = places[record];
        int32_t run = (p.size + durable::kBlock - 1) / durable::kBlock * durable::kBlock;
        gEngineDataFile.FreeDataBlocks(p.address, run / durable::kBlock);
        AddErasedAddress(p.address, run, 1);
        places.erase(record);
        DropCachedRecord(record, 1);
        tableChanged = true;
        MarkCacheDirty();
        return run;
    }
};

TEST_F(EraseListTest, AFreedRunIsOverwrittenWholeOnlyOnceItIsFree)
{
    gEngineDurability.AreBlocksFree = [this](int32_t address, int32_t) {
        for (int32_t a : freeBlocks)
            if (address >= a && address < a + durable::kBlock)
                return true;
        return false;
    };
    Save(1, 10, "one");
    Save(2, 20, "two");
    Flush();
    int32_t a1 = places[1].address, a2 = places[2].address;
    int32_t run1 = Delete(1);
    Delete(2);
    EXPECT_GE(run1, durable::kBlock);
    ASSERT_EQ(2u, EraseList(1).size());
    std::vector<uint8_t> before = FileBytes(a1, run1);

    // The first flush still holds the blocks back: nothing is overwritten yet.
    Flush();
    EXPECT_EQ(before, FileBytes(a1, run1));
    ASSERT_EQ(2u, EraseList(1).size()) << "kept for a later flush";

    // Record 2's block goes to a new record; record 1's run is free.
    Save(3, 30, "new");
    EXPECT_EQ(a2, places[3].address);
    Flush();
    EXPECT_EQ(std::vector<uint8_t>(size_t(run1), 0), FileBytes(a1, run1)) << "the whole run";
    EXPECT_TRUE(EraseList(1).empty()) << "a reused block's entry is dropped";
    EXPECT_TRUE(Reopen());
    EXPECT_EQ(30, Load(3).first) << "the new record is intact";
}

} // namespace
