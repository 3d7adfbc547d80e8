/*
 * Checks the order in which records are read, the batching of those reads and the extraction of
 * field values from record images. Helpers build the bytes in layers: fields become a record,
 * which then gets either a block header for the data file or an image header for the cache. The
 * fixture points the service tables at a fake engine, which tests fill with blocks and cached
 * images before they create an iterator or reader. The results are then compared with what was
 * placed, including the addresses and sizes of the file reads.
 */
#include "support/data/RecordOrdering.h"

#include "support/services/ShellServices.h"
#include "support/services/DataFileServices.h"
#include "framework/services/CacheServices.h"
#include "support/services/RuntimeServices.h"
#include "framework/services/StorageServices.h"
#include "host/Extended80.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// The fake services ignore the table number; it only ends up in the reference of the blocks that
// RecordOf builds.
constexpr int16_t kTable = 3;

// Builds a record image: header, field table, data, with a good checksum.
struct Field {
    // The data is already encoded for its kind, so MakeRecord copies it without looking at the
    // kind.
    uint8_t kind;
    std::vector<uint8_t> data;
};

// The argument's type sets the width: Bytes(int16_t(1)) gives two bytes and Bytes(int32_t(1))
// four. A wrong cast therefore shifts the data of the fields that follow.
template <typename T>
std::vector<uint8_t> Bytes(T value)
{
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

// The length goes into one byte, so the text may have at most 255 characters.
std::vector<uint8_t> PString(const char* text)
{
    std::vector<uint8_t> b { uint8_t(std::strlen(text)) };
    b.insert(b.end(), text, text + std::strlen(text));
    return b;
}

// Overwrites bytes that already exist and never grows the vector; at plus the value's size must
// stay within it.
template <typename T>
void PutAt(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Records hold their reals with the low byte first, unlike the handles and rows of the real
// conversions.
std::vector<uint8_t> Extended(double value)
{
    std::vector<uint8_t> b(kExtended80Size);
    HostDoubleToExtended80(value, b.data(), Extended80Order::LittleEndian);
    return b;
}

// A stored record as the engine encodes it: the 8-byte head, 4-byte field entries
// whose offsets count from the data area, the data area.
std::vector<uint8_t> MakeRecord(const std::vector<Field>& fields, int16_t countOverride = -1)
{
    std::vector<uint8_t> entries, data;
    for (const Field& f : fields) {
        entries.push_back(f.kind);
        entries.push_back(0);
        // Offsets are counted before the field's own data is added, without padding. After a text
        // of "-42", which takes four bytes, the next field starts at 4.
        int16_t offset = int16_t(data.size());
        entries.insert(entries.end(), reinterpret_cast<uint8_t*>(&offset), reinterpret_cast<uint8_t*>(&offset) + 2);
        data.insert(data.end(), f.data.begin(), f.data.end());
    }
    // The head holds a 1, the size of the data area and the field count, one word each, then two
    // zero bytes. A record with one long is 8 + 4 + 4 = 16 bytes, a size other tests rely on.
    std::vector<uint8_t> record(8, 0);
    PutAt<int16_t>(record, 0, 1);
    PutAt<int16_t>(record, 2, int16_t(data.size()));
    // An override changes only the stated count, not the table, so a test can build a record that
    // claims more fields than it has.
    PutAt<int16_t>(record, 4, countOverride >= 0 ? countOverride : int16_t(fields.size()));
    record.insert(record.end(), entries.begin(), entries.end());
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

// Combines the native 16-bit words by exclusive or. An odd last byte is left out.
uint16_t Checksum(const std::vector<uint8_t>& record)
{
    uint16_t sum = 0;
    for (size_t at = 0; at + 2 <= record.size(); at += 2) {
        uint16_t w;
        std::memcpy(&w, record.data() + at, 2);
        sum ^= w;
    }
    return sum;
}

// The record's block in the data file: the native header, then the record.
std::vector<uint8_t> MakeBlock(const std::vector<uint8_t>& record, int32_t reference = 0)
{
    // The checksum covers the record alone, so a test can change the header without disturbing it.
    std::vector<uint8_t> block(kRecordBlockHeaderSize, 0);
    PutAt<uint16_t>(block, 0, kRecordMarker);
    PutAt<uint16_t>(block, kRecordBlockChecksum, Checksum(record));
    PutAt<int32_t>(block, 6, reference);
    PutAt<int32_t>(block, kRecordBlockLength, int32_t(record.size()));
    block.insert(block.end(), record.begin(), record.end());
    return block;
}

// The record as the cache holds it: flags, use count, address, then the record.
std::vector<uint8_t> MakeImage(const std::vector<uint8_t>& record, int32_t address = 0)
{
    std::vector<uint8_t> image(kRecordImageRecord, 0);
    PutAt<int32_t>(image, kRecordImageAddress, address);
    image.insert(image.end(), record.begin(), record.end());
    return image;
}

// The caller disposes of the handle, unless it goes into the fake cache, which TearDown empties.
Handle ToHandle(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The engine as the tests play it: records at addresses in one data segment with
// 64-byte blocks, a record cache and a counting reader of the data file.
struct FakeEngine {
    // A record missing here has no address. The size is that of the block as built, not rounded up
    // to 64 bytes.
    std::map<int32_t, std::pair<int32_t, int32_t>> places; // record -> address, size
    // One megabyte of zeros. Neither Place nor the fake read checks bounds, so test addresses must
    // stay well below that.
    std::vector<uint8_t> dataFile = std::vector<uint8_t>(1 << 20, 0);
    std::map<int32_t, Handle> cache;
    // Gets an entry for every read call, failed ones included, so its size shows how many batches
    // were made.
    std::vector<std::pair<int32_t, int32_t>> reads; // address, count
    std::vector<int32_t> damaged;
    int32_t accepted = 0;
    bool failReads = false;
    bool stopFlag = false;
    // Grows with each image the cache accepts and is what the CacheGeneration service returns.
    uint32_t generation = 0;
    // High enough for the small record numbers of most tests; lower it to cut off the end of a
    // selection.
    int32_t recordCount = 1 << 20;
};
// The service entries are lambdas without captures, so they reach the fixture's engine through
// this pointer. It is set only between SetUp and TearDown.
FakeEngine* gEngineFake = nullptr;

class Ordering : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedCache = gCacheServices;
        fSavedShell = gShellServices;
        fSavedRuntime = gRuntimeServices;
        fSavedStorage = gStorageServices;
        // The data file state is reset to its defaults rather than saved, both here and in
        // TearDown.
        gDataFile = DataFileState();
        gEngineFake = &fEngine;
        // A record without a place gives -1 and leaves the size unset.
        gDataFile.ReadRecordAddress = [](int32_t record, int16_t, int32_t* size) -> int32_t {
            auto found = gEngineFake->places.find(record);
            if (found == gEngineFake->places.end())
                return -1;
            *size = found->second.second;
            return found->second.first;
        };
        gDataFile.RecordCount = [](int16_t) { return gEngineFake->recordCount; };
        gDataFile.ReportDamagedRecord = [](int16_t, int32_t record) { gEngineFake->damaged.push_back(record); };
        gCacheServices.LookupCachedRecord = [](int16_t, int32_t record) -> Handle {
            auto found = gEngineFake->cache.find(record);
            return found != gEngineFake->cache.end() ? found->second : nullptr;
        };
        // Accepting an image makes the cache its owner. The shifted key keeps it out of later
        // lookups, so a test's set of cached records stays as it was prepared, while TearDown
        // still finds the handle.
        gCacheServices.AddToRecordCache = [](int16_t, int32_t record, Handle image) {
            gEngineFake->cache[record + 1000000] = image; // kept aside, not to be found again
            ++gEngineFake->accepted;
            ++gEngineFake->generation;
            return true;
        };
        gCacheServices.CacheGeneration = [] { return gEngineFake->generation; };
        // The slot must start out free, because the reader hands out a cached image itself only
        // when there is no current record.
        gCacheServices.currentRecord = nullptr;
        gShellServices.OrderingStopFlag = [] { return gEngineFake->stopFlag; };
        // The call is recorded before the failure is decided, and a failed read leaves the buffer
        // as it was.
        gRuntimeServices.ReadDataFileBytes = [](void* buffer, int32_t count, int32_t address) -> int32_t {
            gEngineFake->reads.push_back({ address, count });
            if (gEngineFake->failReads)
                return -36;
            std::memcpy(buffer, gEngineFake->dataFile.data() + address, size_t(count));
            return 0;
        };
    }
    void TearDown() override
    {
        // The map holds both the images a test cached and those the reader gave to the cache.
        // Tests must not dispose of either.
        for (auto& [record, h] : fEngine.cache)
            TbHandleDispose(h);
        gCacheServices = fSavedCache;
        gShellServices = fSavedShell;
        gRuntimeServices = fSavedRuntime;
        gStorageServices = fSavedStorage;
        gDataFile = DataFileState();
        gEngineFake = nullptr;
    }

    // Places a record block at an address of the data file.
    void Place(int32_t record, int32_t address, const std::vector<uint8_t>& block)
    {
        fEngine.places[record] = { address, int32_t(block.size()) };
        std::memcpy(fEngine.dataFile.data() + address, block.data(), block.size());
    }
    // The record's number is also the value of its only field, so LongField can tell which record
    // an image really holds.
    static std::vector<uint8_t> StoredOf(int32_t record) { return MakeRecord({ { kFieldLong, Bytes(record) } }); }
    static std::vector<uint8_t> RecordOf(int32_t record) { return MakeBlock(StoredOf(record), record * 256 + kTable); }
    void Cache(int32_t record) { fEngine.cache[record] = ToHandle(MakeImage(StoredOf(record))); }
    // Bit n is bit n % 8 of byte n / 8, counted from the lowest: record 40 is the lowest bit of
    // byte 5. The size in bytes must cover the largest bit, as nothing checks it.
    static Handle BitSet(std::vector<int32_t> bits, int32_t bytes)
    {
        Handle h = TbHandleNewZeroed(bytes);
        for (int32_t bit : bits)
            (*h)[bit / 8] = char((*h)[bit / 8] | (1 << (bit % 8)));
        return h;
    }
    static int32_t LongField(Handle image)
    {
        RecordFieldValue value;
        EXPECT_TRUE(GetRecordFieldValue(image, 0, kFieldLong, value));
        return value.longValue;
    }

    FakeEngine fEngine;
    // Whole tables are saved because single tests replace further entries, such as the cache room
    // and the byte swapping.
    CacheServices fSavedCache;
    ShellServices fSavedShell;
    RuntimeServices fSavedRuntime;
    StorageServices fSavedStorage;
};

} // namespace

TEST(SortRecordsByKey, SortsKeysAndMovesRecordsAndPermutationAlike)
{
    // Each record is ten times its key plus a small number, so record / 10 must still equal the
    // key after sorting. The bounds are inclusive, 0 to 3. The two equal keys may end up in either
    // order.
    int32_t keys[] = { 5, 1, 4, 1 };
    int32_t records[] = { 50, 10, 40, 11 };
    int32_t permutation[] = { 0, 1, 2, 3 };
    SortRecordsByKey(records, keys, permutation, 0, 3);
    EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), (std::vector<int32_t> { 1, 1, 4, 5 }));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i] / 10, keys[i]) << i;
        // The permutation gives the original position of the record that now stands at i.
        EXPECT_EQ(records[i], (std::vector<int32_t> { 50, 10, 40, 11 })[size_t(permutation[i])]) << i;
    }
}

TEST(SortRecordsByKey, LargeInputsWithManyEqualAndSignedKeys)
{
    // The fixed seed gives the same keys on every run.
    std::mt19937 random(7);
    // Halving the spread centres the keys on zero: 3 gives only -1 to 1 and so long runs of equal
    // keys, while INT32_MAX reaches about a billion to either side.
    for (int32_t spread : { 3, 1000, INT32_MAX }) {
        std::vector<int32_t> keys(20000), records(20000);
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i] = int32_t(random() % uint32_t(spread)) - spread / 2;
            records[i] = int32_t(i);
        }
        std::vector<int32_t> original = keys;
        // The permutation may be null when the caller doesn't need it.
        SortRecordsByKey(records.data(), keys.data(), nullptr, 0, int32_t(keys.size()) - 1);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << spread;
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_EQ(original[size_t(records[i])], keys[i]);
        // The pairing check above would miss a record that appears twice among equal keys. Sorting
        // the records and comparing them with 0, 1, 2 and so on shows that none was lost or
        // doubled.
        std::vector<int32_t> seen = records;
        std::sort(seen.begin(), seen.end());
        for (size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ(seen[i], int32_t(i));
    }
}

TEST_F(Ordering, CachedRecordsComeFirstAndTheRestByAddress)
{
    // The addresses run against the record numbers: sorted, they give 2 at 64, 4 at 128 and 1 at
    // 640. Record 3 has a place too but is cached, and record 7 exists only in the cache.
    Place(1, 640, RecordOf(1));
    Place(2, 64, RecordOf(2));
    Place(3, 320, RecordOf(3));
    Place(4, 128, RecordOf(4));
    Cache(3);
    Cache(7);
    std::vector<int32_t> input { 1, 3, 2, 7, 4 };
    Handle records = ToHandle(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(input.data()),
                                                   reinterpret_cast<uint8_t*>(input.data() + input.size())));
    Handle permutation = nullptr;
    OrderRecordsForReading(kTable, records, 5, &permutation);
    ASSERT_NE(permutation, nullptr);
    std::vector<int32_t> out(5), from(5);
    std::memcpy(out.data(), *records, 20);
    std::memcpy(from.data(), *permutation, 20);
    // Compared as a set, because the order among the cached records is not fixed.
    EXPECT_EQ(std::set<int32_t>(out.begin(), out.begin() + 2), (std::set<int32_t> { 3, 7 }));
    EXPECT_EQ(std::vector<int32_t>(out.begin() + 2, out.end()), (std::vector<int32_t> { 2, 4, 1 }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(input[size_t(from[i])], out[i]) << i;
    TbHandleDispose(permutation);

    // With the stop flag set, the call hands back no permutation and leaves the records in the
    // order they had.
    fEngine.stopFlag = true;
    std::vector<int32_t> before = out;
    Handle untouched = nullptr;
    OrderRecordsForReading(kTable, records, 5, &untouched);
    EXPECT_EQ(untouched, nullptr);
    std::memcpy(out.data(), *records, 20);
    EXPECT_EQ(out, before);
    TbHandleDispose(records);
}

TEST_F(Ordering, EveryRecordCachedLeavesAllOfThemFirst)
{
    // No record has a place in the file, so nothing is left to sort by address. This call also
    // passes no permutation.
    for (int32_t r : { 9, 8, 7 })
        Cache(r);
    std::vector<int32_t> input { 9, 8, 7 };
    Handle records = ToHandle(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(input.data()),
                                                   reinterpret_cast<uint8_t*>(input.data() + 3)));
    OrderRecordsForReading(kTable, records, 3, nullptr);
    std::vector<int32_t> out(3);
    std::memcpy(out.data(), *records, 12);
    EXPECT_EQ(std::set<int32_t>(out.begin(), out.end()), (std::set<int32_t> { 7, 8, 9 }));
    TbHandleDispose(records);
}

TEST_F(Ordering, TheBitSetIteratorGivesCachedRecordsFirst)
{
    Cache(4);
    Handle bits = BitSet({ 3, 4, 5, 40 }, 8);
    BitSetRecordIterator iterator(kTable, bits);
    EXPECT_EQ(iterator.CountSelected(), 4);
    std::vector<int32_t> order;
    std::vector<bool> cached;
    Handle image = nullptr;
    // The iterator makes two passes: first the cached records with their images, then the others
    // in ascending order with a null image. The images still belong to the cache, so the loop
    // doesn't dispose of them.
    for (int32_t r; (r = iterator.NextCachedFirst(&image)) != -1;) {
        order.push_back(r);
        cached.push_back(image != nullptr);
    }
    EXPECT_EQ(order, (std::vector<int32_t> { 4, 3, 5, 40 }));
    EXPECT_EQ(cached, (std::vector<bool> { true, false, false, false }));
    // Once at its end, the iterator keeps returning -1.
    EXPECT_EQ(iterator.NextCachedFirst(&image), -1);
    TbHandleDispose(bits);
}

TEST_F(Ordering, LongRunsAndLongGapsSurviveTheRunList)
{
    // 40,000 consecutive records, a gap of 70,000, then one more; record 200,000
    // lies beyond the table's record count.
    std::vector<int32_t> expected;
    // The run of 40,000 is more than a signed 16-bit count can hold, and the gap of 70,000 more
    // than an unsigned one. Cut to 16 bits, either length would put record 110010 in the wrong
    // place.
    for (int32_t r = 10; r < 40010; ++r)
        expected.push_back(r);
    expected.push_back(110010);
    fEngine.recordCount = 150000;
    std::vector<int32_t> bits = expected;
    bits.push_back(200000);
    // Bit 200000 is the first of byte 25000, so the set needs 25001 bytes. The bit is really
    // there, and only the record count of 150000 keeps it from being returned.
    Handle set = BitSet(bits, 200000 / 8 + 1);
    BitSetRecordIterator iterator(kTable, set);
    std::vector<int32_t> order;
    for (int32_t r; (r = iterator.NextCachedFirst(nullptr)) != -1;)
        order.push_back(r);
    EXPECT_EQ(order, expected);
    TbHandleDispose(set);
}

TEST_F(Ordering, ABatchStopsAtARecordThatDoesNotFollowInTheFile)
{
    // Records 1 to 3 fill neighbouring 64-byte blocks from 1024 to 1216. Record 4 starts at 4096,
    // so it can't join their batch and begins a second one with record 5.
    Place(1, 1024, RecordOf(1));
    Place(2, 1024 + 64, RecordOf(2));
    Place(3, 1024 + 128, RecordOf(3));
    Place(4, 4096, RecordOf(4)); // elsewhere
    Place(5, 4096 + 64, RecordOf(5));
    Handle bits = BitSet({ 1, 2, 3, 4, 5 }, 1);
    RecordReader reader(kTable, bits);
    EXPECT_EQ(reader.GetBufferSize(), 128 * 1024);
    std::vector<int32_t> order;
    Handle image = nullptr;
    for (int32_t r; (r = reader.NextRecordRead(&image)) != -1;) {
        order.push_back(r);
        ASSERT_NE(image, nullptr) << r;
        EXPECT_EQ(LongField(image), r);
        int32_t address;
        std::memcpy(&address, *image + kRecordImageAddress, 4);
        EXPECT_EQ(address, fEngine.places[r].first) << r; // the image knows its block
        // Every image handed out must be released, and the call also clears the caller's handle.
        ReleaseRecordImage(&image);
        EXPECT_EQ(image, nullptr);
    }
    EXPECT_EQ(order, (std::vector<int32_t> { 1, 2, 3, 4, 5 }));
    // Five records take only two reads. The first asks for whole blocks, 3 * 64 = 192 bytes,
    // although each record's block is shorter than that.
    ASSERT_EQ(fEngine.reads.size(), 2u);
    EXPECT_EQ(fEngine.reads[0], (std::pair<int32_t, int32_t> { 1024, 192 })); // three 64-byte blocks
    EXPECT_EQ(fEngine.reads[1].first, 4096);
    TbHandleDispose(bits);
}

TEST_F(Ordering, CachedRecordsAreHandedOutAsTheCurrentRecordOrAsACopy)
{
    Cache(2);
    Cache(3);
    std::vector<int32_t> input { 2, 3 };
    Handle records = ToHandle(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(input.data()),
                                                   reinterpret_cast<uint8_t*>(input.data() + 2)));
    // This reader takes a list of record numbers with its count instead of a bit set.
    RecordReader reader(kTable, records, 2);
    Handle first = nullptr, second = nullptr;
    EXPECT_EQ(reader.NextRecordRead(&first), 2);
    // The first image is the cache's own handle, which also becomes the current record. No copy is
    // made while that slot is free.
    EXPECT_EQ(first, fEngine.cache[2]);
    EXPECT_EQ(gCacheServices.currentRecord, first);
    EXPECT_EQ(reader.NextRecordRead(&second), 3);
    EXPECT_NE(second, fEngine.cache[3]); // the current record is taken: a copy
    EXPECT_EQ(LongField(second), 3);
    // Releasing the current record frees the slot, but the handle stays in the cache and TearDown
    // still disposes of it. The second image is a copy outside the cache.
    ReleaseRecordImage(&first);
    EXPECT_EQ(gCacheServices.currentRecord, nullptr);
    ReleaseRecordImage(&second);
    EXPECT_TRUE(fEngine.reads.empty());
    TbHandleDispose(records);
}

TEST_F(Ordering, ADamagedBlockIsReportedAndComesWithoutAnImage)
{
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>& block);
        bool reported; // to the damaged-record report, beyond the last error
    };
    // The changed byte 13 belongs to the long at bytes 12 to 15 of the record, so the header stays
    // good and only the checksum fails. The lengths fail on either side: 4000 goes past the block,
    // and 4 is less than the record's 8-byte head.
    const Case cases[] = {
        { "a record byte changed", [](std::vector<uint8_t>& b) { b[kRecordBlockHeaderSize + 13] ^= 0x40; }, true },
        { "a length beyond the block", [](std::vector<uint8_t>& b) { PutAt<int32_t>(b, kRecordBlockLength, 4000); },
          true },
        { "a length below the record's head", [](std::vector<uint8_t>& b) { PutAt<int32_t>(b, kRecordBlockLength, 4); },
          true },
        { "no tag", [](std::vector<uint8_t>& b) { PutAt<uint16_t>(b, 0, 0); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage list and the last error outlive a pass of the loop, so both are cleared to
        // keep one case from passing on the result of another.
        fEngine.damaged.clear();
        gDataFile.engineLastError = 0;
        std::vector<uint8_t> bad = RecordOf(2);
        c.damage(bad);
        // Good records on both sides show that the damage costs only record 2 its image and that
        // reading goes on after it.
        Place(1, 0, RecordOf(1));
        Place(2, 64, bad);
        Place(3, 128, RecordOf(3));
        // Any word but the native tag is the other order: a header swap that fails.
        gStorageServices.SwapByTemplate = [](int16_t, void*, int32_t, int32_t*) -> OSErr {
            return kSwapUnknownTemplate;
        };
        Handle bits = BitSet({ 1, 2, 3 }, 1);
        RecordReader reader(kTable, bits);
        Handle image = nullptr;
        EXPECT_EQ(reader.NextRecordRead(&image), 1);
        EXPECT_NE(image, nullptr);
        ReleaseRecordImage(&image);
        EXPECT_EQ(reader.NextRecordRead(&image), 2);
        EXPECT_EQ(image, nullptr);
        // The error is set in all four cases, while the separate report is made only for blocks
        // whose tag was recognised.
        EXPECT_EQ(gDataFile.engineLastError, kDamagedRecordErr);
        EXPECT_EQ(fEngine.damaged, c.reported ? std::vector<int32_t> { 2 } : std::vector<int32_t> {});
        EXPECT_EQ(reader.NextRecordRead(&image), 3);
        EXPECT_NE(image, nullptr);
        ReleaseRecordImage(&image);
        EXPECT_EQ(reader.NextRecordRead(&image), -1);
        TbHandleDispose(bits);
    }
}

TEST_F(Ordering, AFailedReadDeliversEveryRecordOfTheBatchWithoutAnImage)
{
    // The four blocks lie next to each other from address 0. The numbers must still come out one
    // by one, so a caller has to test the image for null and may not take a missing image for the
    // end.
    for (int32_t r = 0; r < 4; ++r)
        Place(r, r * 64, RecordOf(r));
    fEngine.failReads = true;
    Handle bits = BitSet({ 0, 1, 2, 3 }, 1);
    RecordReader reader(kTable, bits);
    std::vector<int32_t> order;
    Handle image = nullptr;
    for (int32_t r; (r = reader.NextRecordRead(&image)) != -1;) {
        order.push_back(r);
        EXPECT_EQ(image, nullptr);
    }
    EXPECT_EQ(order, (std::vector<int32_t> { 0, 1, 2, 3 }));
    TbHandleDispose(bits);
}

TEST_F(Ordering, OnlyAFifthOfTheSelectionGoesIntoTheCache)
{
    for (int32_t r = 0; r < 10; ++r)
        Place(r, r * 64, RecordOf(r));
    // Ten selected records give an allowance of 10 / 5 = 2. Only that many images go to the cache,
    // though all ten are read.
    Handle bits = BitSet({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 2);
    RecordReader reader(kTable, bits);
    EXPECT_EQ(reader.GetCacheAllowance(), 2);
    Handle image = nullptr;
    while (reader.NextRecordRead(&image) != -1)
        ReleaseRecordImage(&image);
    EXPECT_EQ(fEngine.accepted, 2);
    TbHandleDispose(bits);

    // Free room of 1000 is above the threshold of 999, so the whole selection of three may be
    // cached instead of a fifth of it.
    gCacheServices.CacheFreeRoom = [] { return 1000; };
    gCacheServices.CacheRoomThreshold = [] { return 999; };
    Handle more = BitSet({ 0, 1, 2 }, 1);
    RecordReader roomy(kTable, more);
    EXPECT_EQ(roomy.GetCacheAllowance(), 3);
    TbHandleDispose(more);
}

namespace {

// RecordOf's record in the other byte order: its head words, the entry's offset and the
// long reversed (the engine's own conversion does this for a real record).
void ReverseStoredOf(uint8_t* p)
{
    // Bytes 8 and 9, the kind and the zero after it, are single bytes and stay put. Running this
    // twice restores the record, so it serves both to build a foreign block and to play the
    // engine's conversion. It fits only the 16-byte record with one long.
    for (int at : { 0, 2, 4, 10 })
        std::swap(p[at], p[at + 1]);
    std::reverse(p + 12, p + 16);
}

// A block written by a machine of the other order with the tag given (its bytes).
std::vector<uint8_t> ForeignBlock(int32_t value, const char tag[2], bool goodSum)
{
    std::vector<uint8_t> record = MakeRecord({ { kFieldLong, Bytes(value) } });
    ReverseStoredOf(record.data());
    // The sum is taken after the reversal, over words read high byte first, as the other machine
    // would see them.
    uint16_t sum = 0;
    for (size_t at = 0; at + 2 <= record.size(); at += 2)
        sum ^= uint16_t((record[at] << 8) | record[at + 1]); // its own words
    if (!goodSum)
        sum ^= 0x1234;
    std::vector<uint8_t> block(kRecordBlockHeaderSize, 0);
    block[0] = uint8_t(tag[0]);
    block[1] = uint8_t(tag[1]);
    block[2] = uint8_t(sum >> 8);
    block[3] = uint8_t(sum);
    // The length is written high byte first into bytes 10 to 13: a record of 16 bytes gives 0, 0,
    // 0, 16.
    const uint32_t length = uint32_t(record.size());
    for (int i = 0; i < 4; ++i)
        block[size_t(10 + i)] = uint8_t(length >> (24 - 8 * i));
    block.insert(block.end(), record.begin(), record.end());
    return block;
}

} // namespace

TEST_F(Ordering, AByteSwappedBlockIsConvertedByItsTemplateAndData)
{
    gDataFile.otherRecordMarkers[0] = 0x4447; // "DG", with a checksum
    gDataFile.otherRecordMarkers[1] = 0x4444; // "DD", without
    // Converts only the block header: three words, then the longs at 6 and 10. The record itself
    // goes through SwapRecordData, so both services must work before an image can come out.
    gStorageServices.SwapByTemplate = [](int16_t id, void* data, int32_t, int32_t*) -> OSErr {
        if (id != kTemplateRecordHeader)
            return kSwapUnknownTemplate;
        auto* p = static_cast<uint8_t*>(data);
        for (int at : { 0, 2, 4 })
            std::swap(p[at], p[at + 1]);
        std::reverse(p + 6, p + 10);
        std::reverse(p + 10, p + 14);
        return noErr;
    };
    // Static, so that the lambda can read it without a capture and still be stored as a plain
    // function.
    static bool swapWorks;
    swapWorks = true;
    // Accepting only 16 bytes shows that the reader passes the record's length and not that of the
    // whole block.
    gRuntimeServices.SwapRecordData = [](void* data, int32_t size) {
        if (!swapWorks || size != 16)
            return false;
        ReverseStoredOf(static_cast<uint8_t*>(data));
        return true;
    };
    struct Case {
        const char* tag;
        bool goodSum;
        bool swaps;
        bool image;
    };
    // The bad checksum matters for "DG" but not for "DD". The last case has a good checksum and
    // still gives no image, because the conversion itself is refused.
    const Case cases[] = {
        { "DG", true, true, true },
        { "DG", false, true, false }, // the checksum counts
        { "DD", false, true, true },  // none is kept
        { "DG", true, false, false }, // a record the engine cannot convert
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.goodSum ? " good sum" : " bad sum") + (c.swaps ? "" : " no swap"));
        swapWorks = c.swaps;
        gDataFile.engineLastError = 0;
        // The four bytes of the value all differ, so a long left unreversed or reversed only in
        // part could not pass.
        Place(6, 0, ForeignBlock(0x01020304, c.tag, c.goodSum));
        Handle bits = BitSet({ 6 }, 1);
        RecordReader reader(kTable, bits);
        Handle out = nullptr;
        EXPECT_EQ(reader.NextRecordRead(&out), 6);
        EXPECT_EQ(out != nullptr, c.image);
        if (out != nullptr)
            EXPECT_EQ(LongField(out), 0x01020304);
        else
            EXPECT_EQ(gDataFile.engineLastError, kDamagedRecordErr);
        ReleaseRecordImage(&out);
        TbHandleDispose(bits);
    }
}

TEST_F(Ordering, ARecordLargerThanTheBufferComesWithoutAnImage)
{
    // Only the place is entered, with 200 KB against a buffer of 128 KB. The record is still
    // delivered, but no read is tried.
    fEngine.places[1] = { 0, 200 * 1024 };
    Handle bits = BitSet({ 1 }, 1);
    RecordReader reader(kTable, bits);
    Handle image = nullptr;
    EXPECT_EQ(reader.NextRecordRead(&image), 1);
    EXPECT_EQ(image, nullptr);
    EXPECT_TRUE(fEngine.reads.empty());
    TbHandleDispose(bits);
}

TEST(GetRecordFieldValue, ConvertsBetweenKinds)
{
    // The date is three words, with the year last.
    int16_t date[3] = { 31, 12, 1999 };
    std::vector<uint8_t> dateBytes(6);
    std::memcpy(dateBytes.data(), date, 6);
    std::vector<uint8_t> bytes = MakeImage(MakeRecord({
        { kFieldText, PString("-42") },
        { kFieldReal, Extended(3.75) },
        { kFieldDate, dateBytes },
        { kFieldBoolean, Bytes(int16_t(1)) },
        { kFieldInteger, Bytes(int16_t(-7)) },
        { kFieldLong, Bytes(int32_t(70000)) },
        { kFieldTime, Bytes(int32_t(3600)) },
    }));
    Handle image = ToHandle(bytes);
    struct Case {
        int16_t field;
        uint8_t kind;
        bool ok;
        double real;
        int32_t number; // integer, long or boolean
        const char* text;
    };
    // Reals are cut off, not rounded: 3.75 gives 3. A long keeps its low 16 bits as an integer, so
    // 70000 gives 70000 - 65536 = 4464. Field 7 lies past the seven fields and succeeds with an
    // empty value, whereas an unsupported pair of kinds fails.
    const Case cases[] = {
        { 0, kFieldText, true, 0, 0, "-42" },
        { 0, kFieldLong, true, 0, -42, nullptr },
        { 0, kFieldInteger, true, 0, -42, nullptr },
        { 0, kFieldDate, false, 0, 0, nullptr },
        { 1, kFieldReal, true, 3.75, 0, nullptr },
        { 1, kFieldLong, true, 0, 3, nullptr },
        { 1, kFieldInteger, true, 0, 3, nullptr },
        { 1, kFieldBoolean, false, 0, 0, nullptr },
        { 3, kFieldBoolean, true, 0, 1, nullptr },
        { 3, kFieldText, true, 0, 0, "1" },
        { 4, kFieldReal, true, -7, 0, nullptr },
        { 4, kFieldTime, true, 0, -7, nullptr },
        { 4, kFieldText, true, 0, 0, "-7" },
        { 5, kFieldInteger, true, 0, int16_t(70000 & 0xFFFF), nullptr },
        { 5, kFieldBoolean, true, 0, 1, nullptr },
        { 5, kFieldText, true, 0, 0, "70000" },
        { 6, kFieldReal, true, 3600, 0, nullptr },
        { 6, kFieldDate, false, 0, 0, nullptr },
        { 7, kFieldText, true, 0, 0, "" },  // beyond the fields: the empty value
        { 7, kFieldReal, true, 0, 0, nullptr },
        { 7, 2, false, 0, 0, nullptr },     // a kind records do not have
    };
    for (const Case& c : cases) {
        RecordFieldValue value;
        ASSERT_EQ(GetRecordFieldValue(image, c.field, c.kind, value), c.ok) << c.field << "/" << int(c.kind);
        if (!c.ok)
            continue;
        // The requested kind decides which member was filled in. Times fall through to the last
        // branch because they are returned as a long.
        if (c.text != nullptr)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(value.text) + 1, value.text[0]), c.text) << c.field;
        else if (c.kind == kFieldReal)
            EXPECT_EQ(value.real, c.real) << c.field;
        else if (c.kind == kFieldBoolean)
            EXPECT_EQ(value.boolean, c.number != 0) << c.field;
        else if (c.kind == kFieldInteger)
            EXPECT_EQ(value.integer, c.number) << c.field;
        else
            EXPECT_EQ(value.longValue, c.number) << c.field;
    }
    // Dates have no column in the table of cases, so the one successful date is checked on its
    // own.
    RecordFieldValue value;
    ASSERT_TRUE(GetRecordFieldValue(image, 2, kFieldDate, value));
    EXPECT_EQ(value.date[2], 1999);
    TbHandleDispose(image);
}

TEST(GetRecordFieldValue, RefusesImagesWhosePartsLieOutside)
{
    RecordFieldValue value;
    // Taken as a record, these zeros would have no fields, and a field past the count succeeds
    // with an empty value. Only a check of the image's size can refuse it.
    Handle tiny = ToHandle(std::vector<uint8_t>(14, 0));
    EXPECT_FALSE(GetRecordFieldValue(tiny, 0, kFieldLong, value));
    TbHandleDispose(tiny);

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int16_t field;
    };
    const int32_t entry = kRecordImageHeaderSize;     // the first field's entry
    const int32_t data = kRecordImageHeaderSize + 4; // its data, one field
    std::vector<uint8_t> longText = MakeImage(MakeRecord({ { kFieldText, PString("abc") } }));
    // The first data byte is the text's length: it now claims 200 characters where three follow.
    longText[size_t(data)] = 200;
    std::vector<uint8_t> farData = MakeImage(MakeRecord({ { kFieldLong, Bytes(int32_t(1)) } }));
    // The offset is the second word of the field's entry. It counts from the data area, so 5000
    // lies far past the image.
    PutAt<int16_t>(farData, size_t(entry + 2), 5000);
    std::vector<uint8_t> before = farData;
    // An offset of -2 points back into the field table, which lies inside the image, so a check
    // against the image's end alone would let it through.
    PutAt<int16_t>(before, size_t(entry + 2), -2);
    std::vector<uint8_t> bigArea = MakeImage(MakeRecord({ { kFieldLong, Bytes(int32_t(1)) } }));
    PutAt<int16_t>(bigArea, kRecordImageDataSize, 400);
    // The long's last bytes past the data area's end, though inside the image.
    std::vector<uint8_t> straddles = MakeImage(MakeRecord({ { kFieldLong, Bytes(int32_t(1)) } }));
    // The data area now claims two bytes while the long needs four. The bytes do exist in the
    // image, so the limit has to be the data area and not the handle's size.
    PutAt<int16_t>(straddles, kRecordImageDataSize, 2);
    // Four claimed fields need a table of 16 bytes, but only eight follow the record's head, the
    // one entry and its long.
    const Case cases[] = {
        { "512 fields", MakeImage(MakeRecord({ { kFieldLong, Bytes(int32_t(1)) } }, 512)), 0 },
        { "a field table longer than the image", MakeImage(MakeRecord({ { kFieldLong, Bytes(int32_t(1)) } }, 4)), 0 },
        { "a text running past the end", longText, 0 },
        { "an offset beyond the image", farData, 0 },
        { "a negative offset", before, 0 },
        { "a data area larger than the image", bigArea, 0 },
        { "a value past the data area", straddles, 0 },
    };
    for (const Case& c : cases) {
        Handle image = ToHandle(c.image);
        // Both kinds must be refused, so that neither the direct read nor the conversion to the
        // other kind gets past the checks.
        EXPECT_FALSE(GetRecordFieldValue(image, c.field, kFieldLong, value) ||
                     GetRecordFieldValue(image, c.field, kFieldText, value))
            << c.what;
        TbHandleDispose(image);
    }
    // An image built the same way but left unchanged is read correctly, so the refusals above come
    // from the altered parts and not from the helpers.
    Handle good = ToHandle(MakeImage(MakeRecord({ { kFieldLong, Bytes(int32_t(77)) } })));
    ASSERT_TRUE(GetRecordFieldValue(good, 0, kFieldLong, value));
    EXPECT_EQ(value.longValue, 77);
    TbHandleDispose(good);
}
