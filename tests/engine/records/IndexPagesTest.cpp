// Index pages: capacity, keys and their order, the big-endian stored page read back
// from a real file, compact pages, growth, the page tables, and claims on an index.
#include "engine/records/IndexPages.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/services/EngineServices.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace {

// Runs the index page code against a small stand-alone data file, with a fresh cache heap for each
// test. Page bytes go through a real file, while block allocation, freed blocks and page addresses
// are kept in members the tests can look into. Tests build pages with PageOf, or take them from
// NewIndexPage after Claim. Pages registered in the cache are dropped with the page tables in
// TearDown, and working pages are disposed of by the test that made them.
class IndexPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = TbArenaAllocate(8 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(block, 8 << 20));
        ResetEngineProcesses();
        savedFile = gEngineDataFile;
        savedLater = gEngineLater;
        IndexDescriptors().clear();
        path = (dir.path() / "pages.7QD").string();
        // The file must exist before the first write: a stream opened for both reading and writing
        // does not create it. One byte is enough, since writes further on extend it.
        std::ofstream(path, std::ios::binary).put('\0');
        // A data file of 512-byte blocks: block 1 on, addresses are byte offsets.
        gEngineDataFile.ReadAt = [this](int32_t address, int32_t offset, void* buffer, int32_t count) -> int16_t {
            std::ifstream f(path, std::ios::binary);
            f.seekg(address + offset);
            f.read(static_cast<char*>(buffer), count);
            // A read that runs past the end of the file gets fewer bytes than asked for and comes
            // back as -39, not as a page filled up with old buffer contents.
            return f.gcount() == count ? int16_t(0) : int16_t(-39);
        };
        gEngineDataFile.WriteAt = [this](int32_t address, int32_t offset, const void* buffer, int32_t count) -> int16_t {
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(address + offset);
            f.write(static_cast<const char*>(buffer), count);
            return f.good() ? int16_t(0) : int16_t(-36);
        };
        gEngineDataFile.AllocateDataBlocks = [this](int32_t count, int16_t* error) -> int32_t {
            *error = 0;
            // Blocks are handed out upward and never reused, so a page that moves gets a new
            // address. With nextBlock starting at 1, a first request for one block gives 512, a
            // following one for two blocks gives 1,024, and the next starts at 2,048. Address 0 is
            // never given out.
            int32_t address = nextBlock * 512;
            nextBlock += count;
            allocated.push_back({ address, count });
            return address;
        };
        gEngineDataFile.FreeDataBlocks = [this](int32_t address, int32_t count) { freed.push_back({ address, count }); };
        // The index number is ignored: one address map serves the whole test, so a test that
        // stores pages should do it for a single index. A page without an entry gives 0, which no
        // allocated page can have.
        gEngineDataFile.ReadIndexPageAddress = [this](int16_t, int32_t page) -> int32_t {
            auto it = addresses.find(page);
            return it == addresses.end() ? 0 : it->second;
        };
        gEngineDataFile.SetIndexPageAddress = [this](int16_t, int32_t page, int32_t address) -> int16_t {
            addresses[page] = address;
            return 0;
        };
    }
    void TearDown() override
    {
        // The page tables go while the heap they live in still stands. The heap is then checked,
        // dropped, and its arena block given back last; freeing the block earlier would leave the
        // check reading released memory.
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
    Handle PageOf(uint8_t type, const std::vector<KeyEntry>& entries)
    {
        // The page comes back pinned, so tests that need an idle one set kPgPins to 0 themselves.
        // The caller owns the handle until it registers it in the cache.
        Handle page = NewWorkingPage(type);
        EXPECT_TRUE(StorePageEntries(page, entries));
        return page;
    }
    static KeyEntry E(int32_t record, int32_t child, KeyValue v) { return KeyEntry { record, child, v }; }
    // Claims a fresh index of that key type.
    void Claim(uint8_t type, int16_t alphaLength = 20)
    {
        // The new descriptor is the last one, so the vector's size is its number, counted from 1.
        // A test that claims ends with LeaveIndexAccess, which also writes the root and page count
        // back to the descriptor.
        IndexDescriptors().push_back(MakeIndexDescriptor(1, 1, type, alphaLength));
        ASSERT_TRUE(EnterIndexAccess(int16_t(IndexDescriptors().size())));
    }

    void* block = nullptr;
    testsupport::TempDir dir;
    std::string path;
    int32_t nextBlock = 1;
    std::vector<std::pair<int32_t, int32_t>> allocated, freed;
    std::map<int32_t, int32_t> addresses;
    EngineDataFileServices savedFile;
    EngineLaterServices savedLater;
};

// The expected capacities are all even, being 2d: a split leaves d entries on each side of the
// middle one. Type 9 has d = 127, hence 254. They range from 128 to 256, and an alpha field of 80
// characters gets the same 128 as one of 20, while one of 2 gets 254.
TEST(IndexPageCapacity, FollowsTheLargestEntryOfTheField)
{
    struct Case {
        uint8_t type;
        int16_t alpha;
        int32_t capacity;
    };
    for (const Case& c : { Case { 8, 0, 256 }, Case { 6, 0, 256 }, Case { 9, 0, 254 }, Case { 11, 0, 254 },
                           Case { 4, 0, 226 }, Case { 25, 0, 204 }, Case { 1, 0, 184 }, Case { 0, 20, 128 },
                           Case { 0, 2, 254 }, Case { 0, 80, 128 }, Case { 2, 0, 128 } })
        EXPECT_EQ(c.capacity, PageCapacity(c.type, c.alpha)) << int(c.type) << "/" << c.alpha;
}

TEST(IndexKeys, CompareByTypeThenByRecordNumber)
{
    struct Case {
        KeyValue key;
        KeyValue entry;
        int32_t keyRecord;
        int32_t entryRecord;
        int16_t result;
    };
    // Both 2^32 and 2^33 have 32 zero bits at the bottom, so a comparison of the low halves alone
    // would call them equal.
    const int64_t high = int64_t(1) << 32;
    const std::vector<Case> cases = {
        { NumberKey(8, -5), NumberKey(8, 3), -1, 0, 2 },
        { NumberKey(9, 70000), NumberKey(9, -70000), -1, 0, 1 },
        { NumberKey(25, high), NumberKey(25, 2 * high), -1, 0, 2 },  // differ only above bit 31
        { NumberKey(25, -high), NumberKey(25, 1), -1, 0, 2 },
        { NumberKey(25, 7), NumberKey(25, 7), -1, 0, 0 },
        { DateKey(1, 2, 2020), DateKey(31, 1, 2020), -1, 0, 1 },
        { RealKey(1.5), RealKey(1.25), -1, 0, 1 },
        { NumberKey(8, 4), NumberKey(8, 4), 3, 7, 2 },  // equal keys: the smaller record first
        { NumberKey(8, 4), NumberKey(8, 4), -1, 7, 0 },
        { AlphaKey("apple"), AlphaKey("banana"), -1, 0, 2 },
    };
    // The result is seen from the key: 0 for equal, 1 when the key comes after the entry, 2 when
    // it comes before. A key record of -1 leaves record numbers out, so 4 against 4 gives 0 there
    // but gives 2 for record 3 against record 7.
    for (const Case& c : cases) {
        KeyEntry e { c.entryRecord, -1, c.entry };
        EXPECT_EQ(c.result, CompareKey(c.key, e, c.keyRecord, true)) << int(c.key.type);
    }
}

TEST_F(IndexPagesTest, StoredPageIsBigEndianAndReadsBack)
{
    Claim(25);
    const int64_t high = int64_t(1) << 32;
    // The records run 3, 7, 1 while the values rise, since record numbers count only between equal
    // keys. The negative first value also makes the check depend on a signed comparison.
    Handle page = PageOf(25, { E(3, 10, NumberKey(25, -high)), E(7, 11, NumberKey(25, high)),
                               E(1, 12, NumberKey(25, 2 * high)) });
    SetPageLeftmost(page, 9);
    std::vector<uint8_t> stored;
    EncodeStoredPage(page, stored);
    // The header is the data size (3 entries of 16 bytes, 48), the key count and the leftmost
    // child. Each entry is record, child and 8-byte value; -2^32 is four FF bytes and four zeros.
    // The offsets 0, 16 and 32 follow the entries, 4 bytes each. That makes 8 + 48 + 12 = 68
    // bytes, so one block.
    std::vector<uint8_t> expected = { 0, 48, 0, 3, 0, 0, 0, 9,
                                      0, 0, 0, 3, 0, 0, 0, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                      0, 0, 0, 7, 0, 0, 0, 11, 0, 0, 0, 1, 0, 0, 0, 0,
                                      0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 32 };
    EXPECT_EQ(expected, stored);
    EXPECT_EQ(1, StoredPageBlocks(int32_t(stored.size())));
    EXPECT_EQ(2, StoredPageBlocks(513));
    // Through the data file: a new page, written back, read again from the file.
    int32_t number = -1;
    Handle fresh = nullptr;
    ASSERT_EQ(0, NewIndexPage(&number, &fresh));
    EXPECT_EQ(0, number);
    ASSERT_TRUE(StorePageEntries(fresh, PageEntries(page)));
    SetPageLeftmost(fresh, 9);
    ASSERT_EQ(0, WriteBackIndexPage(number, fresh));
    ASSERT_EQ(0, WriteIndexPageToDisk(fresh, 25, false));
    // Without this the page would be found in the cache, and GetIndexPage below would prove
    // nothing about the bytes in the file.
    DropCachedIndexPage(number, 1);
    EXPECT_EQ(nullptr, FindCachedIndexPage(number, 1, false));
    std::vector<uint8_t> onDisk(stored.size());
    ASSERT_EQ(0, gEngineDataFile.ReadAt(addresses[0], 0, onDisk.data(), int32_t(onDisk.size())));
    EXPECT_EQ(expected, onDisk);
    Handle back = nullptr;
    ASSERT_EQ(0, GetIndexPage(number, &back));
    EXPECT_EQ(9, PageLeftmost(back));
    std::vector<KeyEntry> entries = PageEntries(back);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(2 * high, entries[2].value.i64);
    EXPECT_EQ(-high, entries[0].value.i64);
    EXPECT_TRUE(CheckIndexPage(back, 1, 0)); // -2^32, 2^32, 2^33: in order as signed 64-bit numbers
    ReleaseIndexPage(back);
    DisposeCacheHandle(page);
    LeaveIndexAccess();
}

TEST_F(IndexPagesTest, StoredPagesWithBadCountsOrOffsetsAreRefused)
{
    Handle page = PageOf(8, { E(1, -1, NumberKey(8, 1)), E(2, -1, NumberKey(8, 2)) });
    std::vector<uint8_t> good;
    EncodeStoredPage(page, good);
    DisposeCacheHandle(page);
    // The good page has 36 bytes: 8 of header, two entries of 10 and two offsets of 4. Each case
    // spoils one value in a copy: 0x80 at byte 2 makes the count negative, 19 at byte 1 cuts into
    // the second entry, and byte 35 turns the second offset from 10 into 4.
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> tooMany(8 + 10 * 257 + 4 * 257, 0);
    // 10 x 257 is 2,570, or 0x0A0A, so both size bytes are 0x0A. The count 257 is 0x0101. The
    // sizes agree with each other and the length, but the count is one above the 256 allowed.
    tooMany[1] = uint8_t((10 * 257) & 0xFF), tooMany[0] = uint8_t((10 * 257) >> 8);
    tooMany[2] = 1, tooMany[3] = 1; // 257 keys
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t maxKeys;
        int16_t result;
    };
    std::vector<Case> cases = {
        { "good", good, 256, 0 },
        { "count 257 with d = 128", tooMany, 256, kPageDamaged },
        { "negative count", with(2, 0x80), 256, kPageDamaged },
        { "data size not whole entries", with(1, 19), 256, kPageDamaged },
        { "offset out of order", with(8 + 20 + 7, 4), 256, kPageDamaged },
        { "short", std::vector<uint8_t>(good.begin(), good.end() - 1), 256, kPageDamaged },
    };
    for (const Case& c : cases) {
        Handle out = nullptr;
        EXPECT_EQ(c.result, DecodeStoredPage(c.bytes.data(), int32_t(c.bytes.size()), 8, c.maxKeys, &out)) << c.what;
        if (out)
            DisposeCacheHandle(out);
    }
    // Alpha pages: lengths above 80 and offsets outside the entries.
    Handle alpha = PageOf(0, { E(1, -1, AlphaKey("ab")), E(2, -1, AlphaKey("abcdef")) });
    std::vector<uint8_t> a;
    EncodeStoredPage(alpha, a);
    DisposeCacheHandle(alpha);
    // A fixed seed gives the same damaged pages on each run, so a failing round can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> b = random() % 2 ? a : good;
        // The integer page and the alpha page differ in length, and that length tells which key
        // type to decode with. It must be settled before the resize below changes the length.
        uint8_t type = &b == &a ? 0 : (b.size() == a.size() ? 0 : 8);
        for (int k = 0, n = 1 + int(random() % 3); k < n; ++k)
            b[random() % b.size()] = uint8_t(random());
        // About one page in four is also cut short, possibly to nothing, so the decoder has to
        // cope with a length below its own header.
        if (random() % 4 == 0)
            b.resize(random() % b.size());
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() + 1]);
        if (!b.empty())
            std::memcpy(exact.get(), b.data(), b.size());
        Handle out = nullptr;
        int16_t r = DecodeStoredPage(exact.get(), int32_t(b.size()), type, 256, &out);
        // Not each change makes a page invalid: another record number, say, still decodes. So both
        // results are accepted, and what counts is that no other code comes back and no read or
        // write goes astray.
        EXPECT_TRUE(r == 0 || r == kPageDamaged);
        if (out) {
            EXPECT_TRUE(type != 0 || PageEntries(out).size() <= 256);
            DisposeCacheHandle(out);
        }
    }
}

TEST_F(IndexPagesTest, AlphaPagesKeepAnOffsetTableAndGrowByBlocks)
{
    Handle page = PageOf(0, {});
    EXPECT_EQ(512, GetCacheHandleSize(page));
    std::vector<KeyEntry> entries;
    // 80 characters: an entry of 90 bytes; none: 10 bytes.
    EXPECT_EQ(90, KeyEntrySize(AlphaKey(std::string(80, 'z').c_str())));
    EXPECT_EQ(10, KeyEntrySize(AlphaKey("")));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(AppendEntry(page, E(i, -1, AlphaKey(("key" + std::to_string(100 + i)).c_str()))));
    uint16_t table;
    std::memcpy(&table, *page + kPageHeader, 2);
    EXPECT_EQ(64, table); // grown once from 2: 2 - (4 mod 64) + 66
    KeyEntry e;
    ASSERT_TRUE(DecodeEntry(page, 20, e));
    EXPECT_EQ(19, e.record);
    // The text is held with its length in front, so 7 bytes are compared: the 6 and the six
    // characters of the last key added.
    EXPECT_EQ(0, std::memcmp(e.value.alpha, "\x06key119", 7));
    // 24 + 64 + 20 x 16 = 408 bytes; 7 more entries pass 512.
    for (int i = 0; i < 7; ++i)
        AppendEntry(page, E(50 + i, -1, AlphaKey("abcdef")));
    EXPECT_EQ(1024, GetCacheHandleSize(page));
    // Entries are numbered from 1, records here from 0. With record 0 gone, the entry that was
    // second moves up, and its offset must follow.
    ASSERT_TRUE(RemoveEntry(page, 1));
    ASSERT_TRUE(DecodeEntry(page, 1, e));
    EXPECT_EQ(1, e.record);
    ASSERT_TRUE(TruncatePage(page, 3));
    EXPECT_EQ(3, PageKeyCount(page));
    EXPECT_EQ(512, GetCacheHandleSize(page));
    DisposeCacheHandle(page);

    // An integer page of 48 entries holds 504 bytes; the 49th makes 514.
    Handle integers = PageOf(8, {});
    for (int i = 0; i < 48; ++i)
        AppendEntry(integers, E(i, -1, NumberKey(8, i)));
    EXPECT_EQ(512, GetCacheHandleSize(integers));
    AppendEntry(integers, E(48, -1, NumberKey(8, 48)));
    EXPECT_EQ(1024, GetCacheHandleSize(integers));
    DisposeCacheHandle(integers);
}

TEST_F(IndexPagesTest, CompactPagesShrinkAndExpandBack)
{
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<KeyEntry> entries;
        uint8_t childCode;
    };
    // The expected child code depends on the entries' children: 0 when all are -1, 1 when one does
    // not fit in 16 signed bits (40,000), 2 when they do (5 and -30,000). The leftmost child plays
    // no part in it, for pages with code 0 still have 77 there. Record 0x1000000 needs more than
    // 24 bits and must survive as well.
    const std::vector<Case> cases = {
        { "booleans F F T", 6, { E(1, -1, NumberKey(6, 0)), E(2, -1, NumberKey(6, 0)), E(3, -1, NumberKey(6, 1)) }, 0 },
        { "one far child", 9, { E(1, 5, NumberKey(9, 10)), E(2, 40000, NumberKey(9, 20)) }, 1 },
        { "near children", 8, { E(1, 5, NumberKey(8, 10)), E(2, -30000, NumberKey(8, 20)) }, 2 },
        { "equal alpha", 0, { E(1, -1, AlphaKey("same")), E(2, -1, AlphaKey("same")) }, 0 },
        { "alpha", 0, { E(1, 3, AlphaKey("alpha")), E(0x1000000, 4, AlphaKey("beta")) }, 2 },
        { "dates", 4, { E(1, -1, DateKey(1, 1, 2000)), E(2, -1, DateKey(2, 1, 2000)) }, 0 },
        { "reals", 1, { E(1, -1, RealKey(-2.5)), E(2, -1, RealKey(1e10)) }, 0 },
    };
    for (const Case& c : cases) {
        Handle page = PageOf(c.type, c.entries);
        SetPageLeftmost(page, 77);
        (*page)[kPgChanged] = 0;
        (*page)[kPgWritten] = 0;
        // A page is compacted only when nobody holds it and nothing in it waits to be written, so
        // the two flags and the pin count are cleared first.
        int16_t pins = 0;
        std::memcpy(*page + kPgPins, &pins, 2);
        int32_t saved = CompressIndexPage(page);
        EXPECT_GT(saved, 0) << c.what;
        EXPECT_TRUE(IsPageCompact(page)) << c.what;
        EXPECT_EQ(c.childCode, uint8_t((*page)[kPgChildWidth])) << c.what;
        // A compact boolean page keeps the number of false keys right after the header. The keys
        // are sorted with false first, so F F T is fully described by 2 and the page's key count.
        if (c.type == 6) {
            uint16_t falses;
            std::memcpy(&falses, *page + kPageHeader, 2);
            EXPECT_EQ(2, falses);
        }
        EXPECT_TRUE(CheckIndexPage(page, 1, 0));
        ASSERT_TRUE(ExpandIndexPage(page)) << c.what;
        EXPECT_EQ(77, PageLeftmost(page));
        std::vector<KeyEntry> back = PageEntries(page);
        ASSERT_EQ(c.entries.size(), back.size()) << c.what;
        for (size_t k = 0; k < back.size(); ++k) {
            EXPECT_EQ(c.entries[k].record, back[k].record) << c.what;
            EXPECT_EQ(c.entries[k].child, back[k].child) << c.what;
            // The record numbers were compared just above, so -1 leaves them out here and the
            // check is on the key alone.
            EXPECT_EQ(0, CompareKey(c.entries[k].value, back[k], -1, true)) << c.what;
        }
        DisposeCacheHandle(page);
    }
    // A pinned or changed page, and 8-byte keys, stay as they are.
    Handle pinned = PageOf(8, { E(1, -1, NumberKey(8, 1)) });
    EXPECT_EQ(0, CompressIndexPage(pinned));
    DisposeCacheHandle(pinned);
}

TEST_F(IndexPagesTest, CheckFindsDisorderAndBadNumbers)
{
    // Equal keys must rise by record, as 3 and 7 do for key 4. Record 1 may come last because its
    // key, 9, is larger. The next page has the same equal keys with 7 before 3 and is refused.
    Handle sorted = PageOf(8, { E(3, -1, NumberKey(8, 4)), E(7, -1, NumberKey(8, 4)), E(1, -1, NumberKey(8, 9)) });
    EXPECT_TRUE(CheckIndexPage(sorted, 1, 0));
    Handle unsorted = PageOf(8, { E(7, -1, NumberKey(8, 4)), E(3, -1, NumberKey(8, 4)) });
    EXPECT_FALSE(CheckIndexPage(unsorted, 1, 0));
    Handle negative = PageOf(8, { E(-2, -1, NumberKey(8, 4)) });
    EXPECT_FALSE(CheckIndexPage(negative, 1, 0));
    Handle empty = PageOf(8, {});
    EXPECT_TRUE(CheckIndexPage(empty, 1, 0));
    for (Handle h : { sorted, unsorted, negative, empty })
        DisposeCacheHandle(h);
}

TEST_F(IndexPagesTest, AStoredPageThatOutgrowsItsBlocksMoves)
{
    Claim(8);
    int32_t number;
    Handle page = nullptr;
    ASSERT_EQ(0, NewIndexPage(&number, &page));
    // The address is kept before the page grows. A new page starts with one block, and the address
    // must differ once 568 bytes have to be stored.
    int32_t first = addresses[number];
    for (int i = 0; i < 40; ++i)
        AppendEntry(page, E(i, -1, NumberKey(8, i)));
    ASSERT_EQ(0, WriteBackIndexPage(number, page)); // 8 + 400 + 160 bytes: two blocks
    EXPECT_NE(first, addresses[number]);
    ASSERT_EQ(1u, freed.size());
    EXPECT_EQ(first, freed[0].first);
    EXPECT_EQ(2, allocated.back().second);
    // Moving changes the address in the file only: the page keeps its handle in the cache, and it
    // still waits to be written to its new place.
    EXPECT_EQ(page, FindCachedIndexPage(number, 1, false));
    EXPECT_TRUE(CachedPagesWritten());
    int32_t pages = 0;
    EXPECT_EQ(40, CountCachedIndexPages(1, &pages));
    EXPECT_EQ(1, pages);
    ReleaseIndexPage(page);
    LeaveIndexAccess();
    // The page count reaches the descriptor when the claim is given up, which is why it is looked
    // at only after LeaveIndexAccess.
    EXPECT_EQ(1, IndexDescriptors()[0].pageCount);
    EXPECT_TRUE(IndexDescriptors()[0].flags & kIndexDescriptorChanged);
}

TEST_F(IndexPagesTest, APageThatCouldNotMoveIsNeverWrittenPastItsBlocks)
{
    Claim(9);
    int32_t a = -1, b = -1;
    Handle pa = nullptr, pb = nullptr;
    ASSERT_EQ(0, NewIndexPage(&a, &pa));
    ASSERT_EQ(0, NewIndexPage(&b, &pb)); // in the block right after a's
    // The test rests on this: anything written past a's single block lands on the start of b,
    // where blockOfB will see it.
    ASSERT_EQ(addresses[a] + kPageBlock, addresses[b]);
    for (int i = 0; i < 31; ++i) // 8 + 31 * 16 bytes: one block
        AppendEntry(pa, E(i, -1, NumberKey(9, i)));
    ASSERT_EQ(0, WriteBackIndexPage(a, pa));
    AppendEntry(pb, E(1, -1, NumberKey(9, 77)));
    ASSERT_EQ(0, WriteBackIndexPage(b, pb));
    ASSERT_EQ(0, WriteIndexPageToDisk(pb, 9, false));
    const int32_t at = addresses[a];
    auto blockOfB = [this, b] {
        // These 24 bytes are all of b's stored page: the 8-byte header, one entry of 12 and its
        // offset of 4.
        std::vector<uint8_t> bytes(8 + 12 + 4);
        EXPECT_EQ(0, gEngineDataFile.ReadAt(addresses[b], 0, bytes.data(), int32_t(bytes.size())));
        return bytes;
    };
    const std::vector<uint8_t> before = blockOfB();
    // The data file is full when a's 32nd entry needs a second block.
    auto allocate = gEngineDataFile.AllocateDataBlocks;
    // The allocator reports -34 and gives address 0. With 32 entries the page needs 8 + 32 x 16 =
    // 520 bytes, 8 more than its block holds.
    gEngineDataFile.AllocateDataBlocks = [](int32_t, int16_t* error) -> int32_t {
        *error = -34;
        return 0;
    };
    AppendEntry(pa, E(31, -1, NumberKey(9, 31)));
    EXPECT_EQ(-34, WriteBackIndexPage(a, pa));
    ClearEngineError();
    EXPECT_EQ(-34, WriteBackIndexPage(a, pa)); // it tries again, and is told again
    ClearEngineError();
    // The failed move leaves the page larger than its place in the file. Writing it is refused as
    // a whole, and the address and b's bytes stay as they were.
    EXPECT_EQ(kPageDamaged, WriteIndexPageToDisk(pa, 9, false));
    EXPECT_EQ(at, addresses[a]);
    EXPECT_EQ(before, blockOfB());
    // With room again it moves, and both pages read back whole.
    gEngineDataFile.AllocateDataBlocks = allocate;
    ASSERT_EQ(0, WriteBackIndexPage(a, pa));
    EXPECT_NE(at, addresses[a]);
    ASSERT_EQ(0, WriteIndexPageToDisk(pa, 9, false));
    EXPECT_EQ(before, blockOfB());
    ReleaseIndexPage(pa);
    ReleaseIndexPage(pb);
    // Both pages leave the cache after their release, so that the loop below reads them from the
    // file and finds all 32 entries of a at its new address.
    DropCachedIndexPage(a, 1);
    DropCachedIndexPage(b, 1);
    for (auto [number, count] : { std::pair { a, 32 }, std::pair { b, 1 } }) {
        Handle back = nullptr;
        ASSERT_EQ(0, GetIndexPage(number, &back));
        EXPECT_EQ(count, PageKeyCount(back));
        EXPECT_TRUE(CheckIndexPage(back, 1, 0));
        ReleaseIndexPage(back);
    }
    LeaveIndexAccess();
}

TEST_F(IndexPagesTest, ReadAheadTakesFollowingPagesInOneRead)
{
    Claim(9);
    for (int p = 0; p < 4; ++p) {
        int32_t number;
        Handle page = nullptr;
        ASSERT_EQ(0, NewIndexPage(&number, &page));
        for (int i = 0; i < 5; ++i)
            AppendEntry(page, E(p * 10 + i, -1, NumberKey(9, p * 100 + i)));
        // The pages are allocated one after another, a block each, so they lie side by side in the
        // file. That is what lets a single read cover several of them. Each is then dropped, so
        // the cache starts out empty.
        ASSERT_EQ(0, WriteBackIndexPage(number, page));
        ASSERT_EQ(0, WriteIndexPageToDisk(page, 9, false));
        ReleaseIndexPage(page);
        DropCachedIndexPage(number, 1);
    }
    // Page 3 is damaged on disk: the read ahead stops before it.
    uint8_t bad[2] = { 0x7F, 0xFF };
    // Bytes 2 and 3 of a stored page are its key count. 0x7FFF is 32,767, far above any page's
    // capacity, so page 3 cannot be decoded.
    ASSERT_EQ(0, gEngineDataFile.WriteAt(addresses[3], 2, bad, 2));
    int reads = 0;
    auto read = gEngineDataFile.ReadAt;
    gEngineDataFile.ReadAt = [&](int32_t a, int32_t o, void* b, int32_t c) -> int16_t {
        ++reads;
        return read(a, o, b, c);
    };
    // ReadAt fails for a range that runs past the end of the file, so the read ahead is told the
    // file's real size to stay within.
    gEngineDataFile.SegmentLength = [this](int32_t) { return int32_t(std::filesystem::file_size(path)); };
    gEngineDataFile.ReadAheadPages = [](int16_t) { return true; };
    Handle first = nullptr;
    ASSERT_EQ(0, GetIndexPage(0, &first));
    EXPECT_EQ(1, reads);
    EXPECT_NE(nullptr, FindCachedIndexPage(1, 1, false));
    EXPECT_NE(nullptr, FindCachedIndexPage(2, 1, false));
    EXPECT_EQ(nullptr, FindCachedIndexPage(3, 1, false));
    Handle second = nullptr;
    ASSERT_EQ(0, GetIndexPage(2, &second));
    // Page 2 came in with page 0, so the count of reads stays at 1. Its fifth entry has the key 2
    // x 100 + 4 = 204.
    EXPECT_EQ(1, reads);
    KeyEntry e;
    ASSERT_TRUE(DecodeEntry(second, 5, e));
    EXPECT_EQ(204, e.value.i32);
    ReleaseIndexPage(first);
    ReleaseIndexPage(second);
    Handle damaged = nullptr;
    // The read ahead passed over the damaged page without an error. Asked for by itself, the same
    // page does report the damage.
    EXPECT_EQ(kPageDamaged, GetIndexPage(3, &damaged));
    ClearEngineError();
    LeaveIndexAccess();
}

TEST_F(IndexPagesTest, CachedPagePrioritiesRiseWrapAndAdjust)
{
    Handle idle = PageOf(8, { E(1, -1, NumberKey(8, 1)) });
    Handle pinned = PageOf(8, { E(2, -1, NumberKey(8, 2)) });
    int16_t zero = 0, high = 32000;
    // Pin count and priority are 16-bit values at byte offsets in the page, so they are copied in
    // and out with memcpy instead of through a cast pointer.
    std::memcpy(*idle + kPgPins, &zero, 2);
    std::memcpy(*idle + kPgPriority, &high, 2);
    ASSERT_TRUE(PutIndexPageInCache(3, 1, idle)); // above 32,000 it wraps to 100
    ASSERT_TRUE(PutIndexPageInCache(4, 1, pinned));
    int16_t priority;
    std::memcpy(&priority, *idle + kPgPriority, 2);
    EXPECT_EQ(100, priority);
    // A change of 5 to a priority of 100 lands far above the upper limit, so the result is the
    // limit itself, 10.
    AdjustIndexPagePriorities(1, 5);
    std::memcpy(&priority, *idle + kPgPriority, 2);
    EXPECT_EQ(10, priority); // clamped to 1..10
    int16_t pinnedPriority;
    std::memcpy(&pinnedPriority, *pinned + kPgPriority, 2);
    EXPECT_EQ(0, pinnedPriority); // -1 + 1 when registered; pinned pages are left alone
    // The last argument decides whether the lookup counts as a use: with true the priority goes
    // from 10 to 11. Lookups that only test for presence pass false.
    EXPECT_EQ(idle, FindCachedIndexPage(3, 1, true));
    std::memcpy(&priority, *idle + kPgPriority, 2);
    EXPECT_EQ(11, priority);
    DropCachedIndexPage(3, 1);
    DropCachedIndexPage(4, 1);
    EXPECT_EQ(nullptr, FindCachedIndexPage(4, 1, false));
}

TEST_F(IndexPagesTest, AnIndexsCacheTableIsMadeAgainAfterItsLastPageWent)
{
    auto idlePage = [this](int16_t value) {
        Handle h = PageOf(8, { E(value, -1, NumberKey(8, value)) });
        int16_t zero = 0;
        std::memcpy(*h + kPgPins, &zero, 2);
        return h;
    };
    Handle first = idlePage(1), other = idlePage(2);
    ASSERT_TRUE(PutIndexPageInCache(3, 1, first));
    ASSERT_TRUE(PutIndexPageInCache(7, 2, other));
    EXPECT_EQ(first, FindCachedIndexPage(3, 1, false));
    // Its only page gone, index 1's table goes, and the heap reuses the room.
    DropCachedIndexPage(3, 1);
    // Index 2 still has its page, so only index 1 has left the list. A table exists just as long
    // as its index has a page in the cache.
    EXPECT_EQ(std::vector<int16_t>({ 2 }), CachedIndexes());
    std::vector<Handle> filler;
    for (int i = 0; i < 8; ++i) {
        // Eight blocks of 4,096 bytes with a known pattern take up freed room. If a pointer to the
        // old table were still in use, the lookup would read 0xA5 bytes as a table, or the next
        // registration would write into one of these blocks.
        filler.push_back(NewCacheHandle(kPageBlock * 8, kCacheKindIndexPage));
        ASSERT_NE(nullptr, filler.back());
        std::memset(*filler.back(), 0xA5, kPageBlock * 8);
    }
    EXPECT_EQ(nullptr, FindCachedIndexPage(3, 1, false));
    Handle again = idlePage(3);
    ASSERT_TRUE(PutIndexPageInCache(3, 1, again));
    EXPECT_EQ(again, FindCachedIndexPage(3, 1, false));
    EXPECT_EQ(other, FindCachedIndexPage(7, 2, false));
    EXPECT_EQ(std::vector<int16_t>({ 1, 2 }), CachedIndexes());
    std::vector<int32_t> visited;
    // The callback is a plain function without captures, so the list it fills is passed along as
    // the untyped last argument.
    ForEachCachedIndexPage(
        1, [](int32_t page, Handle, void* to) { static_cast<std::vector<int32_t>*>(to)->push_back(page); }, &visited);
    EXPECT_EQ(std::vector<int32_t>({ 3 }), visited);
    for (Handle h : filler)
        for (int i = 0; i < kPageBlock * 8; ++i)
            ASSERT_EQ(0xA5, uint8_t((*h)[i])) << "a freed table was written to";
    DropCachedIndexPage(3, 1);
    DropCachedIndexPage(7, 2);
    for (Handle h : filler)
        DisposeCacheHandle(h);
}

TEST_F(IndexPagesTest, PrivatePagesAndSpilledSlots)
{
    Claim(8);
    // From here on NewIndexPage gives the page to this process alone: it is found by
    // FindPrivateIndexPage and counted in privateMemory. A page number the process has no private
    // copy of, such as 5, gives kPageNotPrivate.
    CurrentEngineProcess().privateMode = true;
    int32_t number = -1;
    Handle page = nullptr;
    ASSERT_EQ(0, NewIndexPage(&number, &page));
    EXPECT_EQ(0, number);
    EXPECT_EQ(2048, CurrentEngineProcess().privateMemory);
    EXPECT_EQ(page, FindPrivateIndexPage(0, 1));
    Handle missing = nullptr;
    EXPECT_EQ(kPageNotPrivate, GetIndexPage(5, &missing));
    ClearEngineError();
    // A spilled page comes back from the temporary file.
    std::vector<uint8_t> temporary;
    // A byte vector plays the temporary file. Each write is appended, and the position returned is
    // the length before it, so the first page lands at 0.
    gEngineLater.WriteTemporary = [&](const void* bytes, int32_t count, int32_t* position) -> int16_t {
        *position = int32_t(temporary.size());
        temporary.insert(temporary.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
        return 0;
    };
    gEngineLater.ReadTemporary = [&](int32_t position, void* buffer, int32_t count) -> int16_t {
        // The sum is made in size_t, where a large position and count cannot overflow as they
        // could in 32-bit arithmetic. A negative position is turned away before the conversion.
        if (position < 0 || size_t(position) + size_t(count) > temporary.size())
            return -39;
        std::memcpy(buffer, temporary.data() + position, size_t(count));
        return 0;
    };
    AppendEntry(page, E(4, -1, NumberKey(8, 44)));
    // The last argument true sends the page to the temporary file, not to its place in the data
    // file.
    ASSERT_EQ(0, WriteIndexPageToDisk(page, 8, true));
    DropPrivateIndexPage(0, 1);
    // The slot gets a number where a handle would be: 1 stands for position 0.
    // FindPrivateIndexPage then has to read the page back, and the entry with key 44 shows that it
    // did.
    ASSERT_TRUE(PutPrivateIndexPage(0, 1, 0 + 1)); // spilled at position 0
    Handle back = FindPrivateIndexPage(0, 1);
    ASSERT_NE(nullptr, back);
    KeyEntry e;
    ASSERT_TRUE(DecodeEntry(back, 1, e));
    EXPECT_EQ(44, e.value.i16);
    DropPrivateIndexPage(0, 1);
    CurrentEngineProcess().privateMode = false;
    LeaveIndexAccess();
}

TEST_F(IndexPagesTest, ClaimsCheckTheNumberWaitAndQueueRepairs)
{
    IndexDescriptors().push_back(MakeIndexDescriptor(2, 3, 8, 0));
    IndexDescriptors().push_back(MakeIndexDescriptor(2, 4, 9, 0));
    // Two descriptors exist, so the valid numbers are 1 and 2. A refused claim must leave the
    // process without a current index.
    EXPECT_FALSE(EnterIndexAccess(0));
    EXPECT_FALSE(EnterIndexAccess(3));
    EXPECT_EQ(0, CurrentEngineProcess().currentIndex);

    // A claim made inside a transaction also notes the index for it. Two records are expected
    // though only index 2 is claimed; the first holds -1, meaning no added root.
    gEngineLater.InTransaction = [] { return true; };
    ASSERT_TRUE(EnterIndexAccess(2));
    gEngineLater.InTransaction = [] { return false; };
    ASSERT_EQ(2u, CurrentEngineProcess().transactionIndexes.size());
    EXPECT_EQ(-1, CurrentEngineProcess().transactionIndexes[0].addedRoot);
    EXPECT_EQ(kIndexStateClaimed, IndexDescriptors()[1].state);
    EXPECT_EQ(2 * 127, CurrentEngineProcess().doubleHalfCapacity);
    // During a claim the root is kept with the process. Setting it there and leaving must carry it
    // to the descriptor and mark that as changed.
    CurrentEngineProcess().rootPage = 5;
    LeaveIndexAccess();
    EXPECT_EQ(kIndexStateFree, IndexDescriptors()[1].state);
    EXPECT_EQ(5, IndexDescriptors()[1].root);
    EXPECT_TRUE(IndexDescriptors()[1].flags & kIndexDescriptorChanged);

    // Held by another process: the claim yields until that one lets go.
    IndexDescriptors()[0].state = kIndexStateClaimed;
    int yields = 0;
    gEngineLater.Yield = [&] {
        // The state is freed on the third yield, so the claim has to look again after each one,
        // and exactly three are expected. If the state were never freed, the claim would go on
        // waiting.
        if (++yields == 3)
            IndexDescriptors()[0].state = kIndexStateFree;
    };
    ASSERT_TRUE(EnterIndexAccess(1));
    EXPECT_EQ(3, yields);

    // An index error accepted for repair during the claim: one delete request.
    std::vector<std::pair<int16_t, int16_t>> deletes;
    gEngineLater.QueueIndexDelete = [&](int16_t index, int16_t, int16_t field) {
        deletes.push_back({ index, field });
        return true;
    };
    // The state is set while the claim is held. Leaving turns it into a delete request for index 1
    // on field 3 and then frees the index, so later claims do not wait for it.
    IndexDescriptors()[0].state = kIndexStateDamaged;
    LeaveIndexAccess();
    ASSERT_EQ(1u, deletes.size());
    EXPECT_EQ(1, deletes[0].first);
    EXPECT_EQ(3, deletes[0].second);
    EXPECT_EQ(kIndexStateFree, IndexDescriptors()[0].state);

    uint8_t stored[kIndexDescriptorSize];
    EncodeIndexDescriptor(IndexDescriptors()[1], stored);
    // In the stored descriptor, byte 7 is the low byte of the root, byte 12 the key type and byte
    // 27 the half capacity. One byte less than the full size is refused below.
    EXPECT_EQ(5, stored[7]); // root, big-endian
    EXPECT_EQ(9, stored[12]);
    EXPECT_EQ(127, stored[27]);
    IndexDescriptor back;
    ASSERT_TRUE(DecodeIndexDescriptor(stored, kIndexDescriptorSize, back));
    EXPECT_EQ(4, back.field);
    EXPECT_FALSE(DecodeIndexDescriptor(stored, kIndexDescriptorSize - 1, back));
}

} // namespace

namespace {

// What a page holds: its counts, leftmost child, offset table and entries, and its
// stored form (stale bytes past the entries left out).
std::vector<uint8_t> Contents(Handle page)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*page);
    uint16_t data, count, table = 0;
    std::memcpy(&data, p + kPgDataSize, 2);
    std::memcpy(&count, p + kPgCount, 2);
    if (p[kPgKeyType] == 0)
        std::memcpy(&table, p + kPageHeader, 2);
    // The copy starts at the data size, so header bytes before it do not take part in the
    // comparison.
    std::vector<uint8_t> out(p + kPgDataSize, p + kPageHeader);
    if (table != 0) {
        // The offset table opens with its own 2-byte size, followed by 2 bytes for each entry.
        // Slots past the last entry may hold anything and are left out, but the table's size is
        // added, so two pages whose tables grew differently do not compare as equal.
        out.insert(out.end(), p + kPageHeader, p + kPageHeader + 2 + 2 * count);
        out.push_back(uint8_t(table));
    }
    out.insert(out.end(), p + kPageHeader + table, p + kPageHeader + table + data);
    std::vector<uint8_t> stored;
    EncodeStoredPage(page, stored);
    out.insert(out.end(), stored.begin(), stored.end());
    // The handle's size is part of the result too: a page that holds the right entries in too many
    // or too few blocks counts as different.
    int32_t size = GetCacheHandleSize(page);
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&size), reinterpret_cast<uint8_t*>(&size) + 4);
    return out;
}

KeyValue KeyOfType(uint8_t type, int32_t i)
{
    switch (type) {
    case 0: // lengths 0 to 41, so that entries differ in size
        // The length restarts after 41 and the letter after z, so alpha keys do not rise with i:
        // 43 gives a single r. The tests using these keys need varied sizes, not sorted pages.
        return AlphaKey(std::string(size_t(i % 42), char('a' + i % 26)).c_str());
    case 1:
        return RealKey(i * 0.37 - 5);
    case 4:
        return DateKey(int16_t(1 + i % 28), int16_t(1 + i % 12), int16_t(1990 + i));
    default:
        return NumberKey(type, i * 1000003LL - 77);
    }
}

} // namespace

TEST_F(IndexPagesTest, SplittingInPlaceEqualsDecodingAndStoringAgain)
{
    for (uint8_t type : { uint8_t(0), uint8_t(1), uint8_t(4), uint8_t(8), uint8_t(9), uint8_t(25) }) {
        for (int32_t n : { 1, 3, 16, 40 }) {
            std::vector<KeyEntry> entries;
            // 2n entries and the inserted one make 2n + 1: n stay, one becomes the middle entry,
            // and n go to the upper page. With n = 3 that is 3, 1 and 3.
            for (int32_t i = 0; i < 2 * n; ++i)
                entries.push_back(E(100 + i, 7000 + i, KeyOfType(type, 2 * i)));
            // r is how many entries come before the new one, from 0 (in front) to 2n (at the end).
            // At r = n the inserted entry is itself the middle one.
            for (int32_t r = 0; r <= 2 * n; ++r) {
                SCOPED_TRACE(testing::Message() << "type " << int(type) << " n " << n << " r " << r);
                KeyEntry inserted = E(5, 9, KeyOfType(type, 2 * r - 1 + 2 * n));
                // Each way of splitting changes the page it is given, so each gets its own copy of
                // the same entries.
                Handle a = PageOf(type, entries), b = PageOf(type, entries);
                Handle upperA = NewWorkingPage(type), upperB = NewWorkingPage(type);
                KeyEntry middleA, middleB;
                ASSERT_TRUE(SplitPageEntries(a, r, inserted, n, upperA, middleA));
                ASSERT_TRUE(SplitPageEntriesByDecoding(b, r, inserted, n, upperB, middleB));
                EXPECT_EQ(Contents(b), Contents(a));
                EXPECT_EQ(Contents(upperB), Contents(upperA));
                EXPECT_EQ(n, PageKeyCount(a));
                EXPECT_EQ(n, PageKeyCount(upperA));
                EXPECT_EQ(middleB.record, middleA.record);
                EXPECT_EQ(middleB.child, middleA.child);
                EXPECT_EQ(0, CompareKey(middleB.value, middleA, middleB.record, true));
                for (Handle h : { a, b, upperA, upperB })
                    DisposeCacheHandle(h);
            }
        }
    }
}

TEST_F(IndexPagesTest, EncodingInPlaceEqualsDecodingAndEncodingEachEntry)
{
    for (uint8_t type : { uint8_t(0), uint8_t(1), uint8_t(4), uint8_t(6), uint8_t(8), uint8_t(9), uint8_t(11),
                          uint8_t(25) }) {
        for (int32_t n : { 0, 1, 5, 60 }) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " n " << n);
            std::vector<KeyEntry> entries;
            for (int32_t i = 0; i < n; ++i)
                entries.push_back(E(100000 * i - 7, i == 2 ? -1 : 70000 + i, KeyOfType(type, 3 * i + 1)));
            Handle page = PageOf(type, entries);
            SetPageLeftmost(page, 12345);
            if (type == 0 && n > 1) {
                // Bytes past a text in its working entry are not part of it: stored, they are 0.
                uint8_t* e = EntryAddress(page, 2);
                // The second entry holds a text of 4 characters, from 3 x 1 + 1. They fill bytes 9
                // to 12 of an entry rounded up to 14, so byte 13 is spare. The assertion makes
                // sure there is such a byte before it is overwritten; otherwise the next entry
                // would be hit.
                ASSERT_LT(e[8] + 9, EntrySize(page, e));
                e[9 + e[8]] = 0xEE;
            }
            std::vector<uint8_t> inPlace, decoded;
            EncodeStoredPage(page, inPlace);
            EncodeStoredPageByDecoding(page, decoded);
            EXPECT_EQ(decoded, inPlace);
            DisposeCacheHandle(page);
        }
    }
}

TEST_F(IndexPagesTest, InsertingPastTheAlphaOffsetTableEqualsStoringTheEntries)
{
    // 31 entries fill a 64-byte table, 63 a 128-byte one: the next one grows it.
    for (int32_t count : { 0, 30, 31, 62, 63 }) {
        // A table of 64 bytes has 2 for its size and 62 for 31 offsets; one of 128 has room for
        // 63. Counts 31 and 63 make the insertion grow the table, while 30 and 62 just fill it.
        std::vector<KeyEntry> entries;
        for (int32_t i = 0; i < count; ++i)
            entries.push_back(E(i, i + 1, KeyOfType(0, 2 * i)));
        // The entry goes in front, in the middle and past the end. Growing the table shifts all
        // entries, so each of these places has to come out right after the shift.
        for (int32_t k : { 1, count / 2 + 1, count + 1 }) {
            SCOPED_TRACE(testing::Message() << "count " << count << " k " << k);
            KeyEntry added = E(999, 3, AlphaKey("inserted key"));
            Handle page = PageOf(0, entries);
            ASSERT_TRUE(InsertEntry(page, k, added));
            std::vector<KeyEntry> expected = entries;
            // Positions in a page count from 1 and those in the vector from 0, hence k - 1.
            expected.insert(expected.begin() + (k - 1), added);
            Handle stored = PageOf(0, expected);
            EXPECT_EQ(Contents(stored), Contents(page));
            DisposeCacheHandle(page);
            DisposeCacheHandle(stored);
        }
    }
}

TEST_F(IndexPagesTest, ComparingInPlaceEqualsComparingTheDecodedEntry)
{
    struct Case {
        uint8_t type;
        std::vector<KeyValue> keys;
    };
    const std::vector<Case> cases = {
        { 0, { AlphaKey(""), AlphaKey("abc"), AlphaKey("ABC"), AlphaKey("abd"), AlphaKey("ab"), AlphaKey("\xe9t\xe9"),
               AlphaKey(std::string(80, 'q').c_str()) } },
        { 8, { NumberKey(8, -3), NumberKey(8, 0), NumberKey(8, 7), NumberKey(8, 32767) } },
        { 9, { NumberKey(9, -2000000000), NumberKey(9, -1), NumberKey(9, 5), NumberKey(9, 2000000000) } },
        { 25, { NumberKey(25, INT64_MIN), NumberKey(25, -1), NumberKey(25, 1), NumberKey(25, INT64_MAX) } },
        { 4, { DateKey(1, 2, 2000), DateKey(3, 2, 2000) } },
        { 1, { RealKey(-1.5), RealKey(2.25) } },
    };
    for (const Case& c : cases) {
        std::vector<KeyEntry> entries;
        for (size_t i = 0; i < c.keys.size(); ++i)
            for (int32_t record : { 4, 9 })
                entries.push_back(E(record, int32_t(i), c.keys[i]));
        Handle page = PageOf(c.type, entries);
        for (const KeyValue& key : c.keys)
            for (int32_t k = 0; k <= int32_t(entries.size()) + 1; ++k)
                for (int32_t record : { -1, 4, 6, 9 })
                    for (bool strict : { true, false }) {
                        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " k " << k << " record " << record
                                                        << " strict " << strict);
                        KeyEntry e;
                        // k runs from 0 to one past the last entry, so DecodeEntry can fail and
                        // leave e as it was built. Its result is not checked: the comparison in
                        // place has to give the same answer for these positions too.
                        DecodeEntry(page, k, e);
                        EXPECT_EQ(CompareKey(key, e, record, strict), CompareKeyWithEntry(key, page, k, record, strict));
                    }
        // A key of another type goes through the decoded entry too.
        KeyValue other = c.type == 9 ? NumberKey(8, 1) : NumberKey(9, 1);
        KeyEntry e;
        DecodeEntry(page, 1, e);
        EXPECT_EQ(CompareKey(other, e, 4, true), CompareKeyWithEntry(other, page, 1, 4, true));
        DisposeCacheHandle(page);
    }
}

namespace {

// An alpha key of any bytes, 0 and high ones among them.
KeyValue Alpha(const std::string& text)
{
    KeyValue k;
    k.type = 0;
    // The length is taken from the string, not from a closing 0, so texts with a 0 inside keep
    // what follows it. Anything past 80 is cut: 72 + 9 characters are stored as 80.
    k.alpha[0] = uint8_t(std::min<size_t>(text.size(), 80));
    std::memcpy(k.alpha + 1, text.data(), k.alpha[0]);
    return k;
}

// The insertion search as a binary search asking CompareKeyWithEntry at every step.
int32_t PlaceByComparing(const KeyValue& key, Handle page, int32_t record, const TextOrderRun* order)
{
    // Entries before lo sort before the key, those after hi do not, and hi ends as the number of
    // the entry to insert behind, 0 for the front. With keys 10, 20, 30 and 25 looked for, entry 2
    // sends lo to 3, entry 3 sends hi to 2, and the result is 2.
    int32_t lo = 1, hi = PageKeyCount(page);
    while (hi >= lo) {
        int32_t mid = (lo + hi) / 2;
        int16_t c = CompareKeyWithEntry(key, page, mid, record, true, order);
        if (c == 0 || c == 2)
            hi = mid - 1;
        else
            lo = mid + 1;
        // The search ends at the first equal entry it meets, which need not be the first of a run:
        // among four equal ones it stops at entry 2 and returns 1. FindInsertPlace therefore has
        // to probe the same middles to agree.
        if (c == 0)
            break;
    }
    return hi;
}

} // namespace

TEST_F(IndexPagesTest, FindingTheInsertPlaceEqualsSearchingWithCompareKeyWithEntry)
{
    // With 72 characters in common, eight more reach the 80 a key can hold, so the differences
    // fall in the last characters.
    const std::string q72(72, 'q');
    struct Case {
        uint8_t type;
        std::vector<KeyValue> stored; // each twice in the page, under records 4 and 9
        std::vector<KeyValue> probes; // looked for besides the stored ones
    };
    const std::vector<Case> cases = {
        { 8,
          { NumberKey(8, -32768), NumberKey(8, -3), NumberKey(8, 0), NumberKey(8, 7), NumberKey(8, 32767) },
          { NumberKey(8, -4), NumberKey(8, 1), NumberKey(8, 8) } },
        { 9,
          { NumberKey(9, INT32_MIN), NumberKey(9, -1), NumberKey(9, 5), NumberKey(9, 70000), NumberKey(9, INT32_MAX) },
          { NumberKey(9, 0), NumberKey(9, 6), NumberKey(9, -70000) } },
        { 25,
          { NumberKey(25, INT64_MIN), NumberKey(25, -(int64_t(1) << 32)), NumberKey(25, 1),
            NumberKey(25, int64_t(1) << 32), NumberKey(25, INT64_MAX) },
          { NumberKey(25, 0), NumberKey(25, 2), NumberKey(25, (int64_t(1) << 32) + 1) } },
        // Texts that share whole words, differ inside one or past it, in case only, at a
        // high byte, after a 0 (where the text ends), at their full length.
        { 0,
          { Alpha(""), Alpha("a"), Alpha("A"), Alpha("ab"), Alpha("abc"), Alpha("ABC"), Alpha("abd"), Alpha("a b"),
            Alpha("ab-c"), Alpha("abc-"), Alpha("co-op"), Alpha("coop"), Alpha("a10"), Alpha("a2"),
            Alpha("abcdefgh"), Alpha("abcdefghi"), Alpha("abcdefgH"), Alpha("abcdefgHijklmnop"),
            Alpha("abcdefghijklmnop"), Alpha("abcdefghijklmnoq"), Alpha("abcdefghijklmnopq"),
            Alpha("ABCDEFGHIJKLMNOPQRST"), Alpha("abcdefghijklmnopqrst"), Alpha("\xe9t\xe9"), Alpha("et\xe9"),
            Alpha("\x8e"), Alpha("e\x8e"), Alpha("abcdefg\x8e"), Alpha("abcdefgh\x8eij"), Alpha("abcdefghij\x8e"),
            Alpha(std::string("abc\0def", 7)), Alpha(std::string("abcdefgh\0z", 10)),
            Alpha(std::string("abc\0defghijk", 12)), Alpha(std::string("abcdefghij\0klmnopq", 18)), Alpha(q72 + "qqqqqqqq"),
            Alpha(q72 + "qqqqqqqr"), Alpha(q72 + "\x8e"), Alpha(q72 + "Q") },
          { Alpha("abcdefgh\x8f"), Alpha("abcdefghijklmnoz"), Alpha("abcdefghijklmnoP"), Alpha("zzz"),
            Alpha(std::string("abc\0", 4)), Alpha(std::string("abc\0zzz", 7)),
            Alpha(std::string("abc\0xyzwvuts", 12)), Alpha(std::string("abc\0", 4) + q72),
            Alpha(std::string("abcdefghij\0aaaaaaa", 18)), Alpha(std::string("abcdefghij\0zzzzzzz", 18)), Alpha("ABCDEFGHIJKLMNOP"),
            Alpha("\xe9"), Alpha("b"), Alpha(q72), Alpha(q72 + "qqqqqqqqq"), Alpha(q72 + "\x8f") } },
    };
    // The searches run with the current text order, with a default-built one and with none at all.
    // All three must agree with PlaceByComparing given the same order.
    const TextOrderRun current = TextOrderRun::Current(), asking;
    // The system order's ASCII weights are what the fast search reads.
    ASSERT_NE(nullptr, current.Ascii());
    for (const Case& c : cases) {
        std::vector<KeyEntry> all;
        for (size_t i = 0; i < c.stored.size(); ++i)
            for (int32_t record : { 4, 9 })
                all.push_back(E(record, 1000 + int32_t(all.size()), c.stored[i]));
        // The order used is the one the page itself has to be in: by key, then by record. A binary
        // search over entries in another order would have no defined answer.
        std::sort(all.begin(), all.end(), [](const KeyEntry& x, const KeyEntry& y) {
            return CompareKey(x.value, y, x.record, true) == 2;
        });
        std::vector<KeyValue> probes = c.stored;
        probes.insert(probes.end(), c.probes.begin(), c.probes.end());
        // Pages of a few sizes, so that the searches take different paths.
        for (size_t count : { size_t(0), size_t(1), size_t(2), size_t(7), all.size() }) {
            std::vector<KeyEntry> entries(all.begin(), all.begin() + std::ptrdiff_t(count));
            Handle page = PageOf(c.type, entries);
            for (const TextOrderRun* order : { &current, &asking, static_cast<const TextOrderRun*>(nullptr) })
                for (const KeyValue& key : probes)
                    for (int32_t record : { -1, 3, 4, 6, 9, 12 }) {
                        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " count " << count << " key "
                                                        << testing::PrintToString(std::string(
                                                               reinterpret_cast<const char*>(key.alpha + 1),
                                                               key.alpha[0]))
                                                        << " i32 " << key.i32 << " i64 " << key.i64 << " record "
                                                        << record << " order " << (order == nullptr ? 0 : order == &current ? 1 : 2));
                        const int32_t expected = PlaceByComparing(key, page, record, order);
                        // No child in the page is -7, so a search that leaves the value unset is
                        // noticed. For place 0 the child expected is the leftmost one, otherwise
                        // that of the entry at the place found.
                        int32_t child = -7;
                        EXPECT_EQ(expected, FindInsertPlace(key, page, record, order, &child));
                        EXPECT_EQ(expected == 0 ? PageLeftmost(page) : EntryChild(page, expected), child);
                    }
            DisposeCacheHandle(page);
        }
    }
}

// Every key type through the stored form and back: the flush writes each changed page
// that way, and the next open reads it so.
TEST_F(IndexPagesTest, StoredPagesOfEveryKeyTypeReadBackAsTheirEntries)
{
    for (uint8_t type : { uint8_t(0), uint8_t(1), uint8_t(4), uint8_t(6), uint8_t(8), uint8_t(9), uint8_t(11),
                          uint8_t(25) }) {
        for (int32_t n : { 0, 1, 7, 60 }) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " n " << n);
            std::vector<KeyEntry> entries;
            for (int32_t i = 0; i < n; ++i)
                entries.push_back(E(3 * i - 1, i % 2 ? -1 : 9000 + i, KeyOfType(type, 5 * i)));
            Handle page = PageOf(type, entries);
            SetPageLeftmost(page, n % 2 ? -1 : 77);
            std::vector<uint8_t> stored;
            EncodeStoredPage(page, stored);
            Handle back = nullptr;
            // The alpha keys here are not all in order: the sixth is 25 z's and the seventh starts
            // with e. Decoding accepts that, as it checks a page's form; order is left to
            // CheckIndexPage.
            ASSERT_EQ(0, DecodeStoredPage(stored.data(), int32_t(stored.size()), type, 256, &back));
            EXPECT_EQ(PageLeftmost(page), PageLeftmost(back));
            std::vector<KeyEntry> read = PageEntries(back);
            ASSERT_EQ(entries.size(), read.size());
            for (size_t k = 0; k < read.size(); ++k) {
                EXPECT_EQ(entries[k].record, read[k].record) << k;
                EXPECT_EQ(entries[k].child, read[k].child) << k;
                EXPECT_EQ(0, CompareKey(entries[k].value, read[k], -1, true)) << k;
            }
            std::vector<uint8_t> again;
            // Encoding the page that was read must give the same bytes. This also covers what
            // comparing entries cannot show, such as the offsets, the sizes and the spare byte
            // after a text.
            EncodeStoredPage(back, again);
            EXPECT_EQ(stored, again);
            DisposeCacheHandle(back);
            DisposeCacheHandle(page);
        }
    }
}
