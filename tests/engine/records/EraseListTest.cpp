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
    static constexpr int32_t kUnit = 128; // records take the segment's allocation units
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
        int32_t run = (p.size + kUnit - 1) / kUnit * kUnit;
        gEngineDataFile.FreeDataBytes(p.address, run);
        AddErasedAddress(p.address, run, 1);
        places.erase(record);
        DropCachedRecord(record, 1);
        // Its address entry changes, so the flush writes the tables.
        EXPECT_EQ(noErr, gEngineSave.WriteRecordAddress(record, 1, 0, 0));
        MarkCacheDirty();
        return run;
    }
};

TEST_F(EraseListTest, AFreedRunIsOverwrittenWholeOnlyOnceItIsFree)
{
    Save(1, 10, "one");
    Save(2, 20, "two");
    Flush();
    int32_t a1 = places[1].address, a2 = places[2].address;
    int32_t run1 = Delete(1);
    int32_t run2 = Delete(2);
    EXPECT_GE(run1, kUnit);
    ASSERT_EQ(2u, EraseList(1).size());
    std::vector<uint8_t> before1 = FileBytes(a1, run1), before2 = FileBytes(a2, run2);

    // The first flush still holds the blocks back: nothing is overwritten yet.
    Flush();
    EXPECT_EQ(before1, FileBytes(a1, run1));
    EXPECT_EQ(before2, FileBytes(a2, run2));
    ASSERT_EQ(2u, EraseList(1).size()) << "kept for a later flush";

    // One of the two runs goes to a new record; the other stays free.
    Save(3, 30, "new");
    const bool tookFirst = places[3].address == a1;
    ASSERT_TRUE(tookFirst || places[3].address == a2) << "a freed run is reused";
    const int32_t freeAddress = tookFirst ? a2 : a1, freeRun = tookFirst ? run2 : run1;
    Flush();
    EXPECT_EQ(std::vector<uint8_t>(size_t(freeRun), 0), FileBytes(freeAddress, freeRun)) << "the whole run";
    EXPECT_TRUE(EraseList(1).empty()) << "a reused block's entry is dropped";
    EXPECT_TRUE(Reopen());
    EXPECT_EQ(30, Load(3).first) << "the new record is intact";
}

} // namespace
