// Indexes on every kind of key survive the end of the program: each run is a new
// process, so what the next run finds through an index is what the data file's index
// records and pages hold.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/DataFile.h"
#include "engine/records/BTree.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordDelete.h"
#include "host/Extended80.h"

#include <cstdio>

namespace {

using namespace dbrun;
using testsupport::ChildReport;

constexpr int32_t kRecords = 200;
constexpr int16_t kFields = 5;

// Field 1 long (unique), 2 real, 3 alpha 20, 4 date, 5 8-byte integer; the values of
// the k-th record.
KeyValue KeyOf(int16_t field, int32_t k)
{
    switch (field) {
    case 1:
        return NumberKey(kFieldLongValue, int64_t(k) * 3);
    case 2:
        return RealKey(k + 0.5);
    case 3: {
        char text[16];
        std::snprintf(text, sizeof text, "K%04d", int(k));
        return AlphaKey(text);
    }
    case 4:
        return DateKey(int16_t(k % 28 + 1), int16_t((k / 28) % 12 + 1), int16_t(2000 + k / 336));
    default:
        return NumberKey(kFieldInteger64, (int64_t(k) << 33) | 7);
    }
}

void SetFields(int32_t k)
{
    Handle image = TableState(1).image;
    int32_t l = k * 3;
    ASSERT_TRUE(SetRecordFieldBytes(image, 1, &l, 4));
    uint8_t real[10];
    HostDoubleToExtended80(k + 0.5, real, Extended80Order::LittleEndian);
    ASSERT_TRUE(SetRecordFieldBytes(image, 2, real, 10));
    KeyValue a = KeyOf(3, k);
    ASSERT_TRUE(SetRecordFieldBytes(image, 3, a.alpha, a.alpha[0] + 1));
    KeyValue d = KeyOf(4, k);
    ASSERT_TRUE(SetRecordFieldBytes(image, 4, d.date, 6));
    int64_t b = (int64_t(k) << 33) | 7;
    ASSERT_TRUE(SetRecordFieldBytes(image, 5, &b, 8));
    // As the language's assignment marks them.
    for (int16_t f = 1; f <= kFields; ++f)
        MarkFieldChanged(image, f);
    TableState(1).modified = 1;
}

int16_t NewRecord(int32_t k)
{
    EXPECT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    SetFields(k);
    SaveRecord(1, nullptr, false);
    int16_t result = CurrentEngineProcess().pendingError;
    UnloadRecord(1);
    return result;
}

int16_t IndexOf(int16_t field) { return FieldIndexNumber(TableEntryOf(1)->fieldArray, field); }

// The record the field's index finds for the k-th values (-1 none, -2 no claim).
int32_t Find(int16_t field, int32_t k)
{
    ClearEngineError(); // as every command starts
    if (!EnterIndexAccess(IndexOf(field)))
        return -2;
    KeyValue key = KeyOf(field, k);
    int32_t record = FindIndexKey(key);
    LeaveIndexAccess();
    return record;
}

// How many records the field's index has between the values of records `low` and `high`.
int32_t RangeCount(int16_t field, int32_t low, int32_t high)
{
    ClearEngineError();
    if (!EnterIndexAccess(IndexOf(field)))
        return -2;
    QueryBounds b;
    b.low = KeyOf(field, low);
    b.high = KeyOf(field, high);
    QueryIndex(1, b);
    LeaveIndexAccess();
    return CurrentQuerySets().main.Count();
}

// Reports per field whether every value k in `present` is found at record `record(k)`
// and none in `absent` is, the range count, and the index check.
void ReportIndexes(const std::string& run, const std::vector<int32_t>& present, const std::vector<int32_t>& absent,
                   int32_t low, int32_t high)
{
    for (int16_t f = 1; f <= kFields; ++f) {
        const std::string p = run + std::to_string(f);
        ChildReport(p + ".index", int32_t(IndexOf(f)));
        int32_t found = 0, strays = 0;
        for (int32_t k : present)
            found += Find(f, k) >= 0 ? 1 : 0;
        for (int32_t k : absent)
            strays += Find(f, k) != -1 ? 1 : 0;
        ChildReport(p + ".found", found);
        ChildReport(p + ".strays", strays);
        ChildReport(p + ".range", RangeCount(f, low, high));
        ClearEngineError();
        ChildReport(p + ".check", IndexOf(f) > 0 && CheckIndex(IndexOf(f)));
    }
}

std::vector<int32_t> Span(int32_t from, int32_t to)
{
    std::vector<int32_t> out;
    for (int32_t k = from; k < to; ++k)
        out.push_back(k);
    return out;
}

class IndexDescriptorRunTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "L", kFieldLongValue, 0, kFieldFlagUnique },
                        { "R", kFieldRealValue, 0, 0 },
                        { "A", kFieldAlpha, 20, 0 },
                        { "D", kFieldDateValue, 0, 0 },
                        { "B", kFieldInteger64, 0, 0 } });
    }

    void ExpectIndexes(const testsupport::ChildOutcome& out, const std::string& run, int32_t present, int32_t range)
    {
        for (int16_t f = 1; f <= kFields; ++f) {
            const std::string p = run + std::to_string(f);
            SCOPED_TRACE(p);
            EXPECT_GT(out.Int(p + ".index"), 0);
            EXPECT_EQ(present, out.Int(p + ".found"));
            EXPECT_EQ(0, out.Int(p + ".strays"));
            EXPECT_EQ(range, out.Int(p + ".range"));
            EXPECT_TRUE(out.Bool(p + ".check"));
        }
    }
};

TEST_F(IndexDescriptorRunTest, IndexesOfEveryKeyTypeServeTheNextRunsSavesDeletesAndQueries)
{
    // Run 1: records, then an index on each field built by the indexing process.
    testsupport::ChildOutcome first = RunInNewProcess([] {
        for (int32_t k = 0; k < kRecords; ++k)
            ASSERT_EQ(0, NewRecord(k));
        for (int16_t f = 1; f <= kFields; ++f)
            QueueIndexBuild(TableEntryOf(1)->fieldArray, f, 50, true);
        for (int i = 0; i < 40000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        ReportIndexes("first", Span(0, kRecords), {}, 10, 20);
    });
    ASSERT_TRUE(first.Bool("open"));
    ExpectIndexes(first, "first", kRecords, 11);

    // Run 2: what the first run's indexes hold, then saves, changes and deletions
    // through them.
    testsupport::ChildOutcome second = RunInNewProcess([] {
        ReportIndexes("before", Span(0, kRecords), {}, 10, 20);
        for (int32_t k = kRecords; k < kRecords + 30; ++k)
            ASSERT_EQ(0, NewRecord(k));
        // A save the unique index refuses keeps no record slot
        // (no number is free yet).
        const int32_t slots = gEngineDataFile.RecordSlotCount(1);
        EXPECT_NE(0, NewRecord(25));
        ChildReport("slotsKept", gEngineDataFile.RecordSlotCount(1) == slots);
        ChildReport("freeListKept", gEngineSave.FreeListHead(1) == kFreeListEnd);
        // Records 0 .. 9 deleted; records 10 .. 19 take the values of 300 .. 309.
        for (int32_t k = 0; k < 10; ++k) {
            int32_t record = Find(1, k);
            ASSERT_GE(record, 0);
            ASSERT_TRUE(DeleteRecord(1, record, false, false));
        }
        for (int32_t k = 10; k < 20; ++k) {
            int32_t record = Find(1, k);
            ASSERT_GE(record, 0);
            ASSERT_TRUE(GotoRecord(record, 1));
            SetFields(k + 290);
            SaveRecord(1, nullptr, false);
            ASSERT_EQ(0, CurrentEngineProcess().pendingError);
            UnloadRecord(1);
        }
        ReportIndexes("after", Span(20, kRecords + 30), Span(0, 20), 20, 40);
    });
    ASSERT_TRUE(second.Bool("open"));
    ExpectIndexes(second, "before", kRecords, 11);
    ExpectIndexes(second, "after", kRecords + 10, 21);
    EXPECT_TRUE(second.Bool("slotsKept"));
    EXPECT_TRUE(second.Bool("freeListKept"));

    // Run 3: the second run's changes, read back from the file.
    testsupport::ChildOutcome third = RunInNewProcess([] {
        std::vector<int32_t> present = Span(20, kRecords + 30);
        for (int32_t k = 300; k < 310; ++k)
            present.push_back(k);
        ReportIndexes("third", present, Span(0, 20), 300, 309);
        ChildReport("records", gEngineDataFile.RecordSlotCount(1));
    });
    ASSERT_TRUE(third.Bool("open"));
    ExpectIndexes(third, "third", kRecords + 20, 10);
}

} // namespace
