// Support's record reader on a database the program opened with main's layers: a first
// run stores the records and quits; the next run, in a new process, reads them through
// the reader. What the cache holds comes first and as the cache has it (a change not
// yet flushed included), the rest comes from the data file's blocks in runs, each
// field as the engine stored it, and what was read goes into the engine's cache.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "app/ProgramMain.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/CachePurge.h"
#include "framework/services/CacheServices.h"
#include "support/data/RecordOrdering.h"
#include "support/services/RuntimeServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>

namespace {

using namespace dbrun;

constexpr int32_t kRecords = 300;

class ProgramRecordReaderTest : public DatabaseRunFixture {};

void Save(int32_t record, int32_t v)
{
    ASSERT_TRUE(LoadRecordImage(record, 1, false, false, nullptr));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

int32_t gReads = 0;

TEST_F(ProgramRecordReaderTest, TheReaderDeliversTheEngineRecordsCachedFirstThenByRunsOfBlocks)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            for (int32_t k = 0; k < kRecords; ++k)
                Save(kRecordNew, k * 3);
            RequestCacheFlush(true);
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            // A record loaded (so cached, clean) and one changed but not flushed: the
            // file still holds 21 for record 7, the cache -1.
            EXPECT_EQ(StoredLong(5, INT32_MIN), 15);
            Save(7, -1);
            const auto read = gRuntimeServices.ReadDataFileBytes;
            gReads = 0;
            gRuntimeServices.ReadDataFileBytes = [read](void* buffer, int32_t count, int32_t address) {
                ++gReads;
                return read(buffer, count, address);
            };
            Handle bits = TbHandleNewZeroed((kRecords + 7) / 8);
            for (int32_t r = 0; r < kRecords; ++r)
                (*bits)[r / 8] = char((*bits)[r / 8] | (1 << (r % 8)));
            std::vector<int32_t> order, wrong;
            int32_t cachedDelivered = 0, withoutImage = 0;
            {
                RecordReader reader(1, bits);
                Handle image = nullptr;
                for (int32_t r; (r = reader.NextRecordRead(&image)) != -1;) {
                    order.push_back(r);
                    if (image == nullptr) {
                        ++withoutImage;
                        continue;
                    }
                    if (image == gCacheServices.currentRecord)
                        ++cachedDelivered;
                    RecordFieldValue value;
                    const int32_t expected = r == 7 ? -1 : r * 3;
                    if (!GetRecordFieldValue(image, 0, kFieldLong, value) || value.longValue != expected) {
                        if (wrong.empty()) {
                            std::string hex;
                            char b[4];
                            for (int32_t i = 0; i < TbHandleGetSize(image); ++i) {
                                std::snprintf(b, sizeof b, "%02x ", uint8_t((*image)[i]));
                                hex += b;
                            }
                            testsupport::ChildReport("hex", hex);
                        }
                        wrong.push_back(r);
                    }
                    ReleaseRecordImage(&image);
                }
            }
            gRuntimeServices.ReadDataFileBytes = read;
            TbHandleDispose(bits);
            testsupport::ChildReport("count", int32_t(order.size()));
            testsupport::ChildReport("firstTwo", std::vector<int32_t>(order.begin(), order.begin() + 2));
            testsupport::ChildReport("sortedAfter", std::is_sorted(order.begin() + 2, order.end()));
            testsupport::ChildReport("wrong", wrong);
            testsupport::ChildReport("withoutImage", withoutImage);
            testsupport::ChildReport("cachedDelivered", cachedDelivered);
            testsupport::ChildReport("reads", gReads);
            // The reader's records went into the engine's cache, the changed one stayed.
            testsupport::ChildReport("cachedAfter", RecordIsCached(100, 1) && RecordIsCached(299, 1));
            testsupport::ChildReport("changedKept", StoredLong(7, INT32_MIN));

            // The cached record handed out without a copy: a purge leaves it, and when
            // it leaves the cache (a delete, a replacement) it becomes the holder's.
            Handle one = TbHandleNew(4);
            const int32_t ten = 10;
            std::memcpy(*one, &ten, 4);
            {
                RecordReader reader(1, one, 1);
                Handle image = nullptr;
                EXPECT_EQ(reader.NextRecordRead(&image), 10);
                EXPECT_EQ(image, gCacheServices.currentRecord);
                int32_t freed = 0;
                PurgeTableRecords(1, 100, INT32_MAX, &freed);
                testsupport::ChildReport("keptByPurge", FindCachedRecord(10, 1) == image);
                testsupport::ChildReport("purgedOthers", !RecordIsCached(100, 1));
                DropCachedRecord(10, 1);
                testsupport::ChildReport("handedOver", gCacheServices.currentRecord == nullptr);
                RecordFieldValue value;
                testsupport::ChildReport("stillReadable", GetRecordFieldValue(image, 0, kFieldLong, value) &&
                                                              value.longValue == 30);
                ReleaseRecordImage(&image);
                std::string problem;
                testsupport::ChildReport("heapSound", VerifyCacheHeap(&problem));
            }
            TbHandleDispose(one);
        },
        ProgramLayers());
    ASSERT_TRUE(next.Bool("open"));
    EXPECT_EQ(next.Int("count"), kRecords);
    const std::string firstTwo = next.Text("firstTwo");
    EXPECT_TRUE(firstTwo == "5,7" || firstTwo == "7,5") << firstTwo;
    EXPECT_TRUE(next.Bool("sortedAfter"));
    EXPECT_EQ(next.Text("wrong"), "") << next.Text("hex");
    EXPECT_EQ(next.Int("withoutImage"), 0);
    EXPECT_EQ(next.Int("cachedDelivered"), 2);
    // 298 records of the file in a few runs, not one read each.
    EXPECT_GE(next.Int("reads"), 1);
    EXPECT_LE(next.Int("reads"), 10);
    EXPECT_TRUE(next.Bool("cachedAfter"));
    EXPECT_EQ(next.Int("changedKept"), -1);
    EXPECT_TRUE(next.Bool("keptByPurge"));
    EXPECT_TRUE(next.Bool("purgedOthers"));
    EXPECT_TRUE(next.Bool("handedOver"));
    EXPECT_TRUE(next.Bool("stillReadable"));
    EXPECT_TRUE(next.Bool("heapSound"));
}

} // namespace
