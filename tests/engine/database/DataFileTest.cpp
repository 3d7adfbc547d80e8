// The data file on disk: a new file byte for byte, both byte orders, the allocator
// across bitmap pages, record and index page addresses written, flushed and read back,
// segments, and the ways an open can fail.
#include "engine/database/DataFile.h"

#include "tests/engine/database/DataFileTestSupport.h"

#include "engine/database/DataFileInternal.h"
#include "engine/database/DataFileLink.h"
#include "engine/database/FlushUndo.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "host/Files.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

int32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
int16_t Le16(const std::vector<uint8_t>& b, size_t at)
{
    int16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
void Set32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Set16(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Swap32At(std::vector<uint8_t>& b, size_t at) { Set32(b, at, int32_t(__builtin_bswap32(uint32_t(Le32(b, at))))); }
void Swap16At(std::vector<uint8_t>& b, size_t at) { Set16(b, at, int16_t(__builtin_bswap16(uint16_t(Le16(b, at))))); }

using datafiletest::DirectWrite;
using datafiletest::Flush;

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDialogs = gDataFileDialogs;
        savedLater = gEngineLater;
        savedSave = gEngineSave;
        savedFile = gEngineDataFile;
        // The file's own behaviour, whatever an earlier program start in this process
        // installed (its link services would ask to relink, and refuse headless).
        gDataFileDialogs = DataFileDialogServices {};
        // Freed places go straight back to the bitmaps here.
        gEngineDataFile.FreeDataBlocks = [](int32_t address, int32_t count) { FreeDataBlocks(address, count * 512); };
        gEngineDataFile.FreeDataBytes = [](int32_t address, int32_t bytes) { FreeDataBlocks(address, bytes); };
        gEngineSave.ReportDataError = [this](int16_t kind, int16_t code, int16_t, int32_t) {
            reports.push_back({ kind, code });
        };
        gDataFileDialogs.Report = [this](int16_t list, int16_t item, const std::string&) {
            messages.push_back({ list, item });
        };
        main = (dir / "Base.7QD").string();
    }
    void TearDown() override
    {
        CloseDataFile();
        gDataFileDialogs = savedDialogs;
        gEngineLater = savedLater;
        gEngineSave = savedSave;
        gEngineDataFile = savedFile;
    }
    void Create(std::vector<DataFileCreation::Segment> segments = {})
    {
        DataFileCreation c;
        c.mainPath = main;
        c.structurePath = (dir / "Base.7QB").string();
        c.segments = std::move(segments);
        ASSERT_EQ(noErr, CreateDataFile(c));
    }
    int16_t Reopen(DataFileOpenOutcome* outcome = nullptr)
    {
        CloseDataFile();
        DataFileOpenOutcome local;
        return OpenDataFile(main, false, outcome ? outcome : &local);
    }
    std::vector<uint8_t> Bytes() { return testsupport::ReadFileBytes(main); }

    testsupport::TempDir dir;
    std::string main;
    std::vector<std::pair<int16_t, int16_t>> reports, messages;
    DataFileDialogServices savedDialogs;
    EngineLaterServices savedLater;
    EngineSaveServices savedSave;
    EngineDataFileServices savedFile;
};

TEST_F(DataFileTest, ANewOneSegmentFileByteForByte)
{
    Create();
    CloseDataFile();
    std::vector<uint8_t> b = Bytes();
    ASSERT_EQ(18u * 1024, b.size());
    EXPECT_EQ(int32_t(0xFEFFFFFF), Le32(b, 0));
    EXPECT_EQ(0, b[4]);
    EXPECT_EQ(-1, Le16(b, 6));
    EXPECT_EQ(17920, Le32(b, 8));  // table directory
    EXPECT_EQ(1, Le32(b, 12));     // segment count
    EXPECT_EQ(17536, Le32(b, 16)); // segment table
    EXPECT_EQ(1, Le16(b, 20));     // mark
    EXPECT_EQ(3, Le16(b, 22));     // version
    EXPECT_EQ(0, Le32(b, 24));
    EXPECT_EQ(-1, Le32(b, 28));
    EXPECT_EQ(17024, Le32(b, 640)); // page table: bitmap page 0
    EXPECT_EQ(18048, Le32(b, 17536));
    EXPECT_EQ("Base.7QD", std::string(reinterpret_cast<char*>(&b[17536 + 41]), b[17536 + 40]));
    EXPECT_EQ(128, Le32(b, 17536 + 300));
    EXPECT_EQ(7, Le16(b, 17536 + 304));
    EXPECT_EQ(0, Le32(b, 17536 + 322));
    EXPECT_EQ(-1, Le32(b, 17920 + 2)); // no table records yet
    EXPECT_EQ(0, Le16(b, 17920 + 6));  // no tables
    EXPECT_EQ(1, b[17920 + 25]);
    for (int unit = 0; unit < 4096; ++unit)
        EXPECT_EQ(unit <= 140, bool((b[17024 + unit / 8] >> (unit % 8)) & 1)) << unit;
    EXPECT_TRUE(fs::exists(dir / "Base.7QR"));
    EXPECT_EQ(noErr, Reopen());
    EXPECT_EQ(18048, TheDataFile().segments[0].end);
}

TEST_F(DataFileTest, TheMarkerTellsTheOrder)
{
    Create();
    CloseDataFile();
    std::vector<uint8_t> native = Bytes();
    // The same file as a machine of the other order writes it.
    std::vector<uint8_t> other = native;
    for (size_t at : { 0, 8, 12, 16, 24, 28, 640, 17536, 17536 + 300, 17536 + 322, 17920 + 2, 17920 + 12, 17920 + 16,
                       17920 + 20 })
        Swap32At(other, at);
    for (size_t at : { 6, 20, 22, 17536 + 304, 17920 + 0, 17920 + 6, 17920 + 8, 17920 + 10, 17920 + 26 })
        Swap16At(other, at);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int16_t result;
        bool swapped;
    };
    std::vector<uint8_t> five = native, zero = native;
    Set32(five, 0, 5);
    Set32(zero, 0, 0);
    for (const Case& c : { Case { "native", native, noErr, false }, Case { "other order", other, noErr, true },
                           Case { "marker 5", five, kNotADataFile, false }, Case { "marker 0", zero, kNotADataFile, false } }) {
        testsupport::WriteFileBytes(main, c.bytes);
        DataFileOpenOutcome outcome;
        ASSERT_EQ(c.result, OpenDataFile(main, false, &outcome)) << c.name;
        if (c.result != noErr)
            continue;
        EXPECT_EQ(c.swapped, TheDataFile().swapped) << c.name;
        EXPECT_EQ(18048, TheDataFile().segments[0].end) << c.name;
        // A table and a record address written in the file's own order read back.
        ASSERT_EQ(noErr, SetDataFileTableCount(1));
        TheDataFile().tables[0].slots = 1;
        ASSERT_EQ(noErr, WriteRecordAddress(0, 1, 0x12340, 99));
        ASSERT_EQ(noErr, Flush());
        ASSERT_EQ(noErr, Reopen()) << c.name;
        EXPECT_EQ(c.swapped, TheDataFile().swapped);
        int32_t second = 0;
        EXPECT_EQ(0x12340, ReadRecordAddress(0, 1, &second)) << c.name;
        EXPECT_EQ(99, second);
        CloseDataFile();
        if (c.swapped) {
            EXPECT_EQ(int32_t(0xFFFFFFFE), Le32(Bytes(), 0));
        }
    }
}

TEST_F(DataFileTest, TheAllocatorCrossesBitmapPagesAndPlacesNewPagesAfterTheRun)
{
    Create();
    // 5,000 units from unit 141 pass the end of bitmap page 0.
    int32_t run = AllocateDataBlocks(5000 * 128, 0);
    ASSERT_EQ(141 * 128, run);
    DataSegment7& s = TheDataFile().segments[0];
    ASSERT_EQ(2u, s.bitmapAddresses.size());
    // The new page follows the run's end (unit 5,141) on an 8-unit boundary.
    EXPECT_EQ(5144 * 128, s.bitmapAddresses[1]);
    EXPECT_EQ((5144 + 4) * 128, s.end);
    EXPECT_FALSE(AreBlocksFree(run, 5000 * 128));
    EXPECT_TRUE(AreBlocksFree(5141 * 128, 3 * 128));
    EXPECT_FALSE(AreBlocksFree(5144 * 128, 128));
    // The next small run fills the gap before the page.
    EXPECT_EQ(5141 * 128, AllocateDataBlocks(200, 0));
    ASSERT_EQ(noErr, Flush());

    ASSERT_EQ(noErr, Reopen());
    EXPECT_EQ((5144 + 4) * 128, TheDataFile().segments[0].end);
    EXPECT_FALSE(AreBlocksFree(run, 5000 * 128));
    EXPECT_FALSE(AreBlocksFree(5141 * 128, 2 * 128));
    EXPECT_TRUE(AreBlocksFree(5143 * 128, 128));
    ASSERT_EQ(2u, TheDataFile().segments[0].bitmapAddresses.size());
    EXPECT_EQ(5144 * 128, TheDataFile().segments[0].bitmapAddresses[1]);
    // Freed units are found again; inside a transaction nothing changes.
    FreeDataBlocks(run, 10 * 128);
    EXPECT_TRUE(AreBlocksFree(run, 10 * 128));
    gEngineLater.InTransaction = [] { return true; };
    FreeDataBlocks(run + 10 * 128, 128);
    EXPECT_FALSE(AreBlocksFree(run + 10 * 128, 128));
    EXPECT_EQ(kTransactionAddress, AllocateDataBlocks(128, 0));
    gEngineLater.InTransaction = [] { return false; };
    EXPECT_EQ(run, AllocateDataBlocks(10 * 128, 0));
}

TEST_F(DataFileTest, FreedRunsClearExactlyTheirUnits)
{
    Create();
    // Units 141 to 5,140 used, over the end of bitmap page 0.
    int32_t run = AllocateDataBlocks(5000 * 128, 0);
    ASSERT_EQ(141 * 128, run);
    struct Case {
        int32_t first, count;
    };
    // Inside a byte, across bytes, whole bytes, across a word and across the pages.
    const Case freed[] = { { 141, 1 }, { 150, 3 }, { 157, 18 }, { 200, 64 }, { 300, 77 },
                           { kUnitsPerBitmapPage - 5, 12 } };
    std::vector<bool> free(5200, false);
    for (const Case& c : freed) {
        FreeDataBlocks(c.first * 128, c.count * 128);
        for (int32_t u = c.first; u < c.first + c.count; ++u)
            free[size_t(u)] = true;
    }
    for (int32_t u = 141; u < 5141; ++u)
        ASSERT_EQ(free[size_t(u)], AreBlocksFree(u * 128, 128)) << "unit " << u;
    // The lowest freed unit is where the next small search starts.
    EXPECT_EQ(141 * 128, AllocateDataBlocks(128, 0));
    EXPECT_EQ(157 * 128, AllocateDataBlocks(4 * 128, 0));
}

// The first run of `need` free units from `hint` on, walking unit by unit;
// *firstFree is the first free unit the walk met.
template <typename Free> int32_t FirstFreeRun(int32_t hint, int32_t need, const Free& unitFree, int32_t* firstFree)
{
    int32_t found = hint, run = 0;
    for (int32_t u = hint; run < need; ++u) {
        run = unitFree(u) ? run + 1 : 0;
        found = run == 1 ? u : found;
        *firstFree = *firstFree < 0 && run > 0 ? u : *firstFree;
    }
    return found;
}

TEST_F(DataFileTest, SmallRunsAreTheFirstFreeRunFromTheHintUnitByUnit)
{
    Create();
    // Runs of 1 to 13 units over three bitmap pages, some freed again at odd places:
    // the allocator reads the bitmap by the word, and must find what a walk unit by
    // unit finds, for runs inside a word, across words and across pages; a longer run
    // found past a hole leaves the next search to start at the hole.
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t i = 0; runs.size() < 1500; ++i) {
        int32_t units = 1 + i % 13;
        int32_t at = AllocateDataBlocks(units * 128, 0);
        ASSERT_GT(at, 0);
        runs.push_back({ at / 128, units });
    }
    const DataSegment7& s = TheDataFile().segments[0];
    auto unitFree = [&](int32_t u) {
        return size_t(u / kUnitsPerBitmapPage) >= s.pages.size() || AreBlocksFree(u * 128, 128);
    };
    int32_t hint = runs.back().first;
    uint32_t random = 12345;
    const int32_t longer[] = { 2, 7, 8, 9, 31, 32, 33, 63, 64, 65, 80, 99 };
    for (int32_t step = 0; step < 1200; ++step) {
        random = random * 1103515245u + 12345u;
        auto& freed = runs[(random >> 8) % runs.size()];
        if (freed.second > 0) {
            FreeDataBlocks(freed.first * 128, freed.second * 128);
            hint = std::min(hint, freed.first);
            freed.second = 0;
        }
        int32_t need = step % 4 == 3 ? longer[(random >> 20) % 12] : 1 + int32_t((random >> 20) % 12);
        // The file's own tables move as it grows, and their old places are freed too.
        hint = std::min(hint, s.smallHint * kUnitsPerBitmapPage + s.smallHintBit);
        int32_t firstFree = -1;
        const int32_t expected = FirstFreeRun(hint, need, unitFree, &firstFree);
        SCOPED_TRACE(testing::Message() << "step " << step << " need " << need);
        int32_t at = AllocateDataBlocks(need * 128, 0);
        ASSERT_EQ(expected * 128, at);
        // A hole passed over stays for the next search.
        hint = firstFree < expected ? firstFree : expected;
        runs.push_back({ expected, need });
    }
}

TEST_F(DataFileTest, PageSizedRunsAmongRecordHolesAreTheFirstFreeRunFromTheHint)
{
    Create();
    // What an indexed save does over many bitmap pages: records of one or two units
    // fill the holes that index pages leave when they move to a longer run, and the
    // pages look for runs of 3 to 99 units past those holes. Every search must give
    // what a walk unit by unit from the hint gives, whatever the allocator remembers
    // of earlier searches and frees.
    struct Run {
        int32_t first, units;
    };
    std::vector<Run> records, pages;
    const DataSegment7& s = TheDataFile().segments[0];
    auto unitFree = [&](int32_t u) {
        return size_t(u / kUnitsPerBitmapPage) >= s.pages.size() || AreBlocksFree(u * 128, 128);
    };
    // The hint: the lowest unit freed since, or the first hole the last search passed.
    int32_t hint = 0;
    auto allocate = [&](int32_t need) {
        // The file's own tables move as it grows, and their old places are freed too.
        hint = std::min(hint, s.smallHint * kUnitsPerBitmapPage + s.smallHintBit);
        int32_t firstFree = -1;
        const int32_t expected = FirstFreeRun(hint, need, unitFree, &firstFree);
        EXPECT_EQ(expected * 128, AllocateDataBlocks(need * 128, 0)) << "a run of " << need;
        hint = firstFree < expected ? firstFree : expected;
        return Run { expected, need };
    };
    auto free = [&](Run& run) {
        if (run.units > 0) {
            FreeDataBlocks(run.first * 128, run.units * 128);
            hint = std::min(hint, run.first);
        }
        run.units = 0;
    };
    uint32_t random = 777;
    auto next = [&random](uint32_t below) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % below;
    };
    for (int32_t step = 0; step < 6000 && !HasFailure(); ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        int32_t kind = int32_t(next(10));
        if (kind < 6) {
            records.push_back(allocate(1 + int32_t(next(2))));
        } else if (kind < 9 || pages.empty() || records.empty()) {
            // A page grows: a longer run, then its old one is freed.
            Run grown = allocate(3 + int32_t(next(kind == 8 ? 97 : 30)));
            if (!pages.empty() && next(3) != 0) {
                Run& old = pages[next(uint32_t(pages.size()))];
                free(old);
                old = grown;
            } else {
                pages.push_back(grown);
            }
        } else {
            free(records[next(uint32_t(records.size()))]);
        }
    }
    // The runs spread over several bitmap pages.
    EXPECT_GE(s.pages.size(), 3u);
}

TEST_F(DataFileTest, RecordAndIndexAddressesReadBackAfterAFlush)
{
    Create();
    ASSERT_EQ(noErr, SetDataFileTableCount(2));
    DataTable* t = DataTableOf(2);
    t->slots = 5000; // two address pages, the last one with 904 entries
    for (int32_t r = 0; r < 5000; r += 7)
        ASSERT_EQ(noErr, WriteRecordAddress(r, 2, r * 64, r + 1));
    ASSERT_EQ(noErr, WriteRecordAddress(4999, 2, -(17000000 + 1), 0)); // free, end of the list
    t->freeHead = 4999;
    // Only an index with a descriptor has page addresses.
    EXPECT_EQ(kBeyondBitmaps, WriteIndexPageAddress(600, 3, 0x4000, 8));
    ASSERT_EQ(noErr, SetDataFileIndexCount(3));
    ASSERT_EQ(noErr, WriteIndexPageAddress(600, 3, 0x4000, 8));
    ASSERT_EQ(noErr, WriteIndexPageAddress(0, 3, 0x8000, 1));
    ASSERT_EQ(noErr, Flush());

    ASSERT_EQ(noErr, Reopen());
    EXPECT_EQ(5000, DataTableOf(2)->slots);
    EXPECT_EQ(2, DataTableOf(2)->addressPages);
    int32_t second = 0;
    for (int32_t r = 0; r < 4999; r += 7) {
        ASSERT_EQ(r * 64, ReadRecordAddress(r, 2, &second)) << r;
        EXPECT_EQ(r + 1, second);
    }
    EXPECT_EQ(4999, CountTableRecords(2));
    ASSERT_EQ(3, DataFileIndexCount());
    EXPECT_EQ(601, IndexDescriptorOf(3)->pageCount);
    EXPECT_EQ(0x4000, ReadIndexPageAddress(600, 3, &second));
    EXPECT_EQ(8, second);
    EXPECT_EQ(0x8000, ReadIndexPageAddress(0, 3, &second));
    EXPECT_EQ(0, ReadIndexPageAddress(1, 3, &second));
}

TEST_F(DataFileTest, AddressErrors)
{
    Create();
    ASSERT_EQ(noErr, SetDataFileTableCount(1));
    DataTableOf(1)->slots = 3;
    ASSERT_EQ(noErr, WriteRecordAddress(2, 1, 0x1000, 0));
    int32_t second = 0;

    EXPECT_EQ(-2, ReadRecordAddress(3, 1, &second));
    EXPECT_EQ(kRecordOutOfRange, LastError());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ((std::pair<int16_t, int16_t>(20, kRecordOutOfRange)), reports.back());
    EXPECT_EQ(-2, ReadRecordAddress(-1, 1, &second));

    gEngineLater.InTransaction = [] { return true; };
    EXPECT_EQ(0, ReadRecordAddress(kFirstTransactionRecord + 2, 1, &second));
    EXPECT_EQ(noErr, LastError());
    gEngineLater.InTransaction = [] { return false; };

    // An empty free list: every slot is live.
    EXPECT_EQ(3, CountTableRecords(1));

    // A slot counted past the pages made (a page that could not be added) has no
    // address to read: an error, never a read past the pages.
    DataTableOf(1)->slots = kRecordsPerAddressPage + 3;
    ASSERT_EQ(1, DataTableOf(1)->addressPages);
    reports.clear();
    EXPECT_EQ(-2, ReadRecordAddress(kRecordsPerAddressPage + 1, 1, &second));
    EXPECT_EQ(kBeyondBitmaps, LastError());
    EXPECT_EQ((std::vector<std::pair<int16_t, int16_t>> { { 20, kBeyondBitmaps } }), reports);
    EXPECT_EQ(0x1000, ReadRecordAddress(2, 1, &second));
    DataTableOf(1)->slots = 3;

    EXPECT_EQ(kIndexPageOutOfRange, WriteIndexPageAddress(262144, 1, 0x1000, 0));
    EXPECT_TRUE(TheDataFile().indexes.empty());
    EXPECT_EQ(-2, ReadIndexPageAddress(0, 1, &second));

    int fd = -1;
    int64_t position = 0;
    EXPECT_EQ(noErr, SeekDataAddress7(0x1000, 4, &fd, &position));
    EXPECT_EQ(0x1004, position);
    EXPECT_EQ(kBeyondBitmaps, SeekDataAddress7(0x1000 | 1, 0, &fd, &position)); // index == count
    EXPECT_EQ(kBeyondBitmaps, SeekDataAddress7(0x1000 | 5, 0, &fd, &position));
}

TEST_F(DataFileTest, SegmentNamesStayInsideTheMainFilesFolder)
{
    struct Case {
        const char* name;
        const char* resolved; // empty: refused
    };
    for (const Case& c : { Case { "Base2.7QS", "/d/Base2.7QS" }, Case { "sub:Base2.7QS", "/d/sub/Base2.7QS" },
                           Case { "sub\\Base2.7QS", "/d/sub/Base2.7QS" }, Case { "/etc/passwd", "" },
                           Case { "\\x", "" }, Case { "..:x", "" }, Case { "a:..:..:x", "" }, Case { "a::b", "" },
                           Case { "", "" } })
        EXPECT_EQ(std::string(c.resolved), ResolveSegmentName("/d", c.name)) << c.name;
    EXPECT_EQ("", ResolveSegmentName("/d", std::string(2000, 'a')));
    EXPECT_EQ("/d/Base 2026-12-31 05h04m03.7QD", DatedName("/d/Base.7QD", 2026, 12, 31, 5, 4, 3));

    Create();
    EXPECT_LT(AddDataSegment("../Elsewhere.7QS", 0), 0);
    EXPECT_LT(AddDataSegment("/tmp/Elsewhere.7QS", 0), 0);
    EXPECT_LT(AddDataSegment("Base.7QD", 0), 0);
    EXPECT_EQ(1u, TheDataFile().segments.size());
}

TEST_F(DataFileTest, FurtherSegmentsAreWrittenFoundAndCheckedByNumber)
{
    Create({ { "Base2.7QS", 0 }, { "Base3.7QS", 10 } });
    EXPECT_EQ(3, TheDataFile().header.segmentCount);
    CloseDataFile();
    std::vector<uint8_t> b = testsupport::ReadFileBytes(dir / "Base3.7QS");
    EXPECT_EQ(3, Le16(b, 0));
    EXPECT_EQ(16896 | 2, Le32(b, 512));
    for (int unit = 0; unit < 200; ++unit)
        EXPECT_EQ(unit < 17408 / 128, bool((b[16896 + unit / 8] >> (unit % 8)) & 1)) << unit;

    ASSERT_EQ(noErr, Reopen());
    ASSERT_EQ(3u, TheDataFile().segments.size());
    EXPECT_EQ(17408, TheDataFile().segments[2].end);
    EXPECT_EQ(10 << 20, TheDataFile().segments[2].maximum);
    // Only segment 3 has room to give: it gets the run and its bitmap knows it.
    int32_t address = AllocateDataBlocks(1000, 3);
    EXPECT_EQ(2, address & 0x3F);
    EXPECT_EQ(17408, address & ~0x3F);
    ASSERT_EQ(noErr, Flush());
    ASSERT_EQ(noErr, Reopen());
    EXPECT_FALSE(AreBlocksFree(address, 1000));
    CloseDataFile();

    // A renamed segment is missing: found through the dialog only with its number.
    fs::rename(dir / "Base2.7QS", dir / "Moved.7QS");
    EXPECT_EQ(kNotADataFile, Reopen());
    EXPECT_EQ((std::pair<int16_t, int16_t>(400, 18)), messages.back());
    std::string offered = (dir / "Base3.7QS").string();
    gDataFileDialogs.FindMissingSegment = [&](const std::string&, int32_t, std::string* path) {
        *path = offered;
        return true;
    };
    EXPECT_EQ(kWrongSegmentFile, Reopen());
    EXPECT_FALSE(DataFileIsOpen());
    offered = (dir / "Moved.7QS").string();
    DataFileOpenOutcome outcome;
    EXPECT_EQ(noErr, Reopen(&outcome));
    EXPECT_TRUE(outcome.segmentChosen);
}

TEST_F(DataFileTest, OpenStatesAndDamagedHeaders)
{
    Create();
    CloseDataFile();
    const std::vector<uint8_t> good = Bytes();
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        int16_t result;
        uint8_t stateAfter;
    };
    const Case cases[] = {
        { "state 1", [](std::vector<uint8_t>& b) { b[4] = 1; }, kOpenRefused, 1 },
        { "state 2 is reset", [](std::vector<uint8_t>& b) { b[4] = 2; }, noErr, 0 },
        { "state 3 is reset", [](std::vector<uint8_t>& b) { b[4] = 3; }, noErr, 0 },
        { "state 4", [](std::vector<uint8_t>& b) { b[4] = 4; }, kOpenRefused, 4 },
        { "state 5", [](std::vector<uint8_t>& b) { b[4] = 5; }, kOpenRefused, 5 },
        { "state 5 of a flush with an undo file", [](std::vector<uint8_t>& b) {
              b[4] = 5;
              Set16(b, 6, kUndoFlushState);
          }, noErr, 0 },
        { "unknown state", [](std::vector<uint8_t>& b) { b[4] = 9; }, noErr, 9 },
        { "shift 5", [](std::vector<uint8_t>& b) { Set16(b, 17536 + 304, 5); }, kBadSegmentTable, 0 },
        { "unit 256", [](std::vector<uint8_t>& b) { Set32(b, 17536 + 300, 256); }, kBadSegmentTable, 0 },
        { "65 segments", [](std::vector<uint8_t>& b) { Set32(b, 12, 65); }, kNotADataFile, 0 },
        { "older version", [](std::vector<uint8_t>& b) { Set16(b, 22, 2); }, kNotADataFile, 0 },
        { "segment table past the end", [](std::vector<uint8_t>& b) { Set32(b, 16, 0x7FFFFF00); }, kOpenRefused, 0 },
        { "segment table in a segment there is not", [](std::vector<uint8_t>& b) { Set32(b, 16, 17536 | 3); }, kBadSegmentTable, 0 },
        { "directory past the end", [](std::vector<uint8_t>& b) { Set32(b, 8, 0x100000); }, kOpenRefused, 0 },
        { "directory with a huge table", [](std::vector<uint8_t>& b) {
              Set16(b, 17920 + 6, 1);
              Set32(b, 17920 + 42, 0x7FFFFFFF);
          }, kNotADataFile, 0 },
        // Shorter than the header: damaged, and told as a file cut further on is.
        { "short file", [](std::vector<uint8_t>& b) { b.resize(30); }, kOpenRefused, 0 },
        { "empty file", [](std::vector<uint8_t>& b) { b.clear(); }, kOpenRefused, 0 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        testsupport::WriteFileBytes(main, bytes);
        messages.clear();
        EXPECT_EQ(c.result, Reopen()) << c.name;
        EXPECT_EQ(c.result == noErr, DataFileIsOpen()) << c.name;
        CloseDataFile();
        std::vector<uint8_t> after = Bytes();
        if (after.size() > 4) {
            EXPECT_EQ(c.stateAfter, after[4]) << c.name;
        }
        if (c.result != noErr) {
            EXPECT_EQ(bytes, after) << c.name << ": a refused open writes nothing";
        }
        if (c.result == kOpenRefused) {
            EXPECT_FALSE(messages.empty()) << c.name;
        }
    }
    // A mark other than 1 is set back and the opener told.
    std::vector<uint8_t> marked = good;
    Set16(marked, 20, 7);
    testsupport::WriteFileBytes(main, marked);
    DataFileOpenOutcome outcome;
    EXPECT_EQ(noErr, Reopen(&outcome));
    EXPECT_TRUE(outcome.markReset);
    EXPECT_EQ(marked, Bytes()) << "the open writes nothing: the flush sets it back";
    ASSERT_EQ(noErr, Flush());
    CloseDataFile();
    EXPECT_EQ(1, Le16(Bytes(), 20));
}

// What a flush overwrote, in the main file and in a further segment, kept in the undo
// file: the open puts it back, last kept first, and removes the file. A last entry cut
// short past what was synced (its write never came) is left out; an entry that does
// not check below that, or a file cut below it, refuses the open with nothing written.
TEST_F(DataFileTest, AnOpenPutsBackWhatAnUnfinishedFlushOverwrote)
{
    Create({ { "Base.7QS", 0 } });
    CloseDataFile();
    const std::string segment = (dir / "Base.7QS").string();
    const std::vector<uint8_t> mainBefore = Bytes(), segmentBefore = testsupport::ReadFileBytes(segment);
    const std::string undo = FlushUndoPath(main);
    enum Damage { kWhole, kLastAppendCut, kCutBelowSynced, kFlippedByte };
    const struct {
        const char* what;
        Damage damage;
    } cases[] = { { "whole", kWhole },
                  { "the last append cut short before its write", kLastAppendCut },
                  { "cut below what was synced", kCutBelowSynced },
                  { "a byte flipped in an entry", kFlippedByte } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(undo);
        testsupport::WriteFileBytes(main, mainBefore);
        testsupport::WriteFileBytes(segment, segmentBefore);
        ASSERT_EQ(noErr, Reopen());
        const int mainFd = TheDataFile().segments[0].fd, segmentFd = TheDataFile().segments[1].fd;
        // As a flush does: keep, then write. The header twice: the first copy counts.
        // A flush's header keeps the file's marker and stamp and carries the next
        // flush number; its other fields change.
        const uint8_t junk[64] = { 0x5A, 0x5A, 0x5A };
        uint8_t header[64];
        std::memcpy(header, mainBefore.data(), 64);
        std::memset(header + 8, 0x5A, 24);
        uint32_t number = 0;
        std::memcpy(&number, header + 40, 4);
        number += 1;
        std::memcpy(header + 40, &number, 4);
        ASSERT_EQ(noErr, SaveBeforeWrite(0, 0, 64, mainFd, main));
        ASSERT_TRUE(HostWriteAt(mainFd, 0, header, 64));
        ASSERT_EQ(noErr, SaveBeforeWrite(0, 0, 32, mainFd, main)) << "already kept: nothing more";
        ASSERT_EQ(noErr, SaveBeforeWrite(512 | 1, 512, 8, segmentFd, segment));
        ASSERT_TRUE(HostWriteAt(segmentFd, 512, junk, 8));
        const int64_t before = int64_t(std::filesystem::file_size(undo));
        if (c.damage == kLastAppendCut) {
            // Appended, not yet synced: the write it saves for waits for the sync.
            ASSERT_EQ(noErr, SaveBeforeWrite(17920, 17920, 16, mainFd, main, false));
        } else {
            ASSERT_EQ(noErr, SaveBeforeWrite(17920, 17920, 16, mainFd, main));
            ASSERT_TRUE(HostWriteAt(mainFd, 17920, junk, 16));
        }
        CloseDataFile(); // a crash: the undo file stays
        ASSERT_TRUE(std::filesystem::exists(undo));
        if (c.damage == kLastAppendCut || c.damage == kCutBelowSynced)
            std::filesystem::resize_file(undo, uintmax_t(c.damage == kLastAppendCut ? before + 10 : before - 10));
        if (c.damage == kFlippedByte) {
            std::vector<uint8_t> bytes = testsupport::ReadFileBytes(undo);
            bytes[size_t(kFlushUndoHeadBytes) + 40] ^= 0x10;
            testsupport::WriteFileBytes(undo, bytes);
        }
        const std::vector<uint8_t> mainCrashed = Bytes(), segmentCrashed = testsupport::ReadFileBytes(segment);
        messages.clear();
        if (c.damage == kCutBelowSynced || c.damage == kFlippedByte) {
            EXPECT_EQ(kOpenRefused, Reopen());
            EXPECT_FALSE(DataFileIsOpen());
            EXPECT_EQ((std::vector<std::pair<int16_t, int16_t>> { { 400, 21 } }), messages);
            EXPECT_EQ(mainCrashed, Bytes()) << "nothing is written";
            EXPECT_EQ(segmentCrashed, testsupport::ReadFileBytes(segment));
            EXPECT_TRUE(std::filesystem::exists(undo)) << "the undo file stays for the user";
            continue;
        }
        EXPECT_EQ(noErr, Reopen());
        EXPECT_FALSE(std::filesystem::exists(undo));
        CloseDataFile();
        EXPECT_EQ(Bytes(), mainBefore);
        EXPECT_EQ(testsupport::ReadFileBytes(segment), segmentBefore);
    }
}

TEST_F(DataFileTest, FindingTheDataFile)
{
    std::string structure = (dir / "Base.7QB").string();
    testsupport::WriteFileBytes(structure, { 0 });
    int chooserCalls = 0;
    gDataFileDialogs.ChooseDataFile = [&](std::string*) -> int16_t {
        ++chooserCalls;
        return 1;
    };
    FindDataFileRequest request;
    request.structurePath = structure;
    // Nothing stored, nothing there: the chooser, cancelled.
    DataFileOpenOutcome outcome;
    EXPECT_EQ(kOpenRefused, FindAndOpenDataFile(request, &outcome));
    EXPECT_EQ(1, chooserCalls);
    // The chooser asks to create: a new file beside the structure.
    gDataFileDialogs.ChooseDataFile = [&](std::string*) -> int16_t { return 3; };
    EXPECT_EQ(noErr, FindAndOpenDataFile(request, &outcome));
    EXPECT_TRUE(fs::exists(main));
    CloseDataFile();
    // A stored path that moved away falls back to the same name in the structure's folder.
    request.storedPath = (dir / "gone" / "Base.7QD").string();
    EXPECT_EQ(noErr, FindAndOpenDataFile(request, &outcome));
    EXPECT_EQ(main, TheDataFile().mainPath);
    CloseDataFile();
    // Neither there nor beside the structure: the chooser, which names another file.
    std::string chosen = (dir / "Chosen.7QD").string();
    fs::rename(main, chosen);
    chooserCalls = 0;
    gDataFileDialogs.ChooseDataFile = [&](std::string* path) -> int16_t {
        ++chooserCalls;
        *path = chosen;
        return 2;
    };
    EXPECT_EQ(noErr, FindAndOpenDataFile(request, &outcome));
    EXPECT_EQ(1, chooserCalls);
    EXPECT_EQ(chosen, TheDataFile().mainPath);
    CloseDataFile();
    fs::rename(chosen, main);
    // A stored path naming the structure itself is refused.
    request.storedPath = structure;
    EXPECT_EQ(kOpenRefused, FindAndOpenDataFile(request, &outcome));
    // A pending file after a rollback: the old file keeps a dated name.
    request.storedPath.clear();
    std::string restored = (dir / "Restored.7QD").string();
    fs::copy_file(main, restored);
    testsupport::WriteFileBytes(dir / "Old.7QD.rollback", { 1, 2, 3 });
    request.pendingPath = restored;
    request.rollback = { (dir / "Old.7QD").string() };
    EXPECT_EQ(noErr, FindAndOpenDataFile(request, &outcome));
    EXPECT_FALSE(fs::exists(dir / "Old.7QD.rollback"));
    int dated = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        dated += entry.path().filename().string().rfind("Old 2", 0) == 0;
    EXPECT_EQ(1, dated);
    // Creating over the structure's own name is refused.
    CloseDataFile();
    DataFileCreation c;
    c.mainPath = (dir / "Base.7QB").string();
    c.structurePath = structure;
    EXPECT_EQ(kSameNameAsStructure, CreateDataFile(c));
    EXPECT_EQ(1u, testsupport::ReadFileBytes(structure).size());
}

} // namespace

namespace {

TEST_F(DataFileTest, SegmentsAddedSetAndCancelled)
{
    Create();
    int32_t second = AddDataSegment("Base2.7QS", 0);
    ASSERT_EQ(1, second);
    EXPECT_EQ(2, Le16(testsupport::ReadFileBytes(dir / "Base2.7QS"), 0));
    EXPECT_EQ(18u * 1024, fs::file_size(dir / "Base2.7QS"));
    // A maximum is never below the segment's end plus 1,024.
    SetSegmentMaximum(second, 1);
    EXPECT_EQ(1 << 20, TheDataFile().segments[1].maximum);
    SetSegmentMaximum(second, 0);
    EXPECT_EQ(0, TheDataFile().segments[1].maximum);
    // Cancelling drops what the dialog added, and its file when asked.
    ASSERT_EQ(2, AddDataSegment("Base3.7QS", 5));
    CancelNewSegments(2, true);
    EXPECT_EQ(2u, TheDataFile().segments.size());
    EXPECT_FALSE(fs::exists(dir / "Base3.7QS"));
    ASSERT_EQ(noErr, CommitNewSegments(1));
    ASSERT_EQ(noErr, WriteDataSegmentTable());
    ASSERT_EQ(noErr, Reopen());
    ASSERT_EQ(2u, TheDataFile().segments.size());
    EXPECT_EQ(17408, TheDataFile().segments[1].end);
    // The main file cannot be deleted; an empty further segment can, and the ones
    // after it are renumbered in their files.
    EXPECT_EQ(kBeyondBitmaps, DeleteDataSegment(0, false));
    ASSERT_EQ(2, AddDataSegment("Base3.7QS", 0));
    ASSERT_EQ(noErr, CommitNewSegments(2));
    ASSERT_EQ(noErr, DeleteDataSegment(1, true));
    EXPECT_FALSE(fs::exists(dir / "Base2.7QS"));
    EXPECT_EQ(2, Le16(testsupport::ReadFileBytes(dir / "Base3.7QS"), 0));
}

TEST_F(DataFileTest, TheLinkToTheStructure)
{
    Create();
    CloseDataFile();
    struct Case {
        const char* name;
        std::string structure, data;
        bool relinkAccepts;
        int16_t result;
        int relinkCalls;
        bool processMayDesign = true;
        bool userMayDesign = true;
        std::pair<int16_t, int16_t> told = { 0, 0 };
    };
    for (const Case& c : { Case { "neither side", "", "", false, noErr, 0 },
                           Case { "equal", "Base", "Base", false, noErr, 0 },
                           Case { "different, cancelled", "Base", "Other", false, kLinkRefused, 1, true, true, { 169, 1 } },
                           Case { "only one side, accepted", "Base", "", true, noErr, 1 },
                           Case { "a process that may not design", "Base", "Other", false, kNotADataFile, 0, false, true,
                                  { 1012, 22 } },
                           Case { "a user who may not design", "Base", "Other", false, kNotADataFile, 0, true, false,
                                  { 1012, 23 } } }) {
        std::string stored = c.data;
        int relinks = 0;
        messages.clear();
        gDataFileDialogs.ProcessMayDesign = [&] { return c.processMayDesign; };
        gDataFileDialogs.UserMayDesign = [&] { return c.userMayDesign; };
        gDataFileDialogs.StructureLink = [&] { return c.structure; };
        gDataFileDialogs.DataLink = [&] { return stored; };
        gDataFileDialogs.StoreDataLink = [&](const std::string& link) { stored = link; };
        gDataFileDialogs.Relink = [&](const std::string& s, const std::string&, std::string* chosen) {
            ++relinks;
            *chosen = s;
            return c.relinkAccepts;
        };
        EXPECT_EQ(c.result, Reopen()) << c.name;
        EXPECT_EQ(c.relinkCalls, relinks) << c.name;
        EXPECT_EQ(c.relinkAccepts ? c.structure : c.data, stored) << c.name;
        EXPECT_EQ(c.result == noErr, DataFileIsOpen()) << c.name;
        if (c.told.first != 0) {
            EXPECT_EQ((std::vector<std::pair<int16_t, int16_t>> { c.told }), messages) << c.name;
        }
    }
}

TEST_F(DataFileTest, AnOldLinkInTheDataFilesResourceFileMovesIntoItsPreferences)
{
    Create();
    CloseDataFile();
    // The companion as an older data file had it: 'WEDD' 0 holding the link.
    const std::string companion = (dir / "Base.7QR").string();
    std::filesystem::remove(companion);
    TbResFileCreateByName(companion);
    int16_t ref = TbResFileOpenByName(companion);
    ASSERT_GE(ref, 0);
    Handle h = TbHandleNew(9);
    std::memcpy(*h, "\x08Old link", 9);
    uint8_t name[] = { 0 };
    TbResourceAdd(h, 0x57454444 /* 'WEDD' */, 0, name);
    TbResFileClose(ref);

    auto oldLinkThere = [&] {
        int16_t file = TbResFileOpenByName(companion, kTbResPermRead);
        EXPECT_GE(file, 0);
        TbResFileSetCurrent(file);
        const bool there = TbResourceGetFromCurrentFile(0x57454444, 0) != nullptr;
        TbResFileClose(file);
        return there;
    };
    // Closed before a flush wrote the preferences: the old link stays where it was.
    ASSERT_EQ(noErr, Reopen());
    EXPECT_EQ("Old link", ReadDataFileLink());
    CloseDataFile();
    EXPECT_TRUE(oldLinkThere());
    ASSERT_EQ(noErr, Reopen());
    EXPECT_EQ("Old link", ReadDataFileLink());
    EXPECT_EQ("Old link", ReadDataFilePreference(kDataLinkNode));
    ASSERT_EQ(noErr, Flush());
    CloseDataFile();
    EXPECT_FALSE(oldLinkThere()) << "moved, not copied";
    ASSERT_EQ(noErr, Reopen());
    EXPECT_EQ("Old link", ReadDataFileLink()) << "from the preferences now";
}

TEST_F(DataFileTest, TheStructuresOwnResourceFileBesideTheDataFileIsLeftAlone)
{
    Create();
    CloseDataFile();
    // The structure named like the data file keeps its resources in the same ".7QR".
    const std::string companion = (dir / "Base.7QR").string();
    std::filesystem::remove(companion);
    InitPseudoResManager();
    int16_t structureRef = PseudoCreateResFileByPath(companion.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(structureRef, 0);
    PseudoCloseResFile(structureRef, true);
    DisposePseudoResManager();
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(companion);
    ASSERT_EQ(noErr, Reopen());
    EXPECT_EQ("", ReadDataFileLink());
    CloseDataFile();
    EXPECT_EQ(before, testsupport::ReadFileBytes(companion));
}

TEST_F(DataFileTest, TheDataFilesOwnResourceFileIsItsCompanion)
{
    Create();
    CloseDataFile();
    int16_t ref = OpenDataResourceFile(main, kTbResPermReadWrite, false);
    EXPECT_GT(ref, 0);
    if (ref > 0)
        TbResFileClose(ref);
    fs::remove(dir / "Base.7QR");
    EXPECT_EQ(-1, OpenDataResourceFile(main, kTbResPermReadWrite, false));
    EXPECT_FALSE(fs::exists(dir / "Base.7QR"));
    ref = OpenDataResourceFile(main, kTbResPermReadWrite, true);
    EXPECT_GT(ref, 0);
    if (ref > 0)
        TbResFileClose(ref);
    EXPECT_TRUE(fs::exists(dir / "Base.7QR"));
}

} // namespace

namespace {

// A file whose tables lie past its end, or that is shorter than its segment table
// says, is refused with the file named and nothing written to it.
TEST_F(DataFileTest, ADamagedFileIsRefusedAndLeftAsItWas)
{
    Create();
    ASSERT_EQ(noErr, SetDataFileTableCount(1));
    DataTableOf(1)->slots = 1;
    ASSERT_EQ(noErr, WriteRecordAddress(0, 1, 0x1000, 1));
    ASSERT_EQ(noErr, SetDataFileIndexCount(1));
    ASSERT_EQ(noErr, WriteIndexPageAddress(0, 1, 0x1000, 0));
    ASSERT_EQ(noErr, WriteDataFileLink("Base link"));
    ASSERT_EQ(noErr, Flush());
    const size_t directory = size_t(TheDataFile().header.tableDirectory);
    const size_t indexRecord = directory + size_t(IndexRecordsOffset());
    CloseDataFile();
    const std::vector<uint8_t> good = Bytes();
    ASSERT_EQ(noErr, Reopen()) << "the file as it was written";
    CloseDataFile();
    ASSERT_EQ(good, Bytes());
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        // The segment's end is the first word of its entry in the segment table.
        { "cut to a third of what is used", [](std::vector<uint8_t>& b) { b.resize(size_t(Le32(b, size_t(Le32(b, 16)))) / 3); } },
        { "cut inside the last units used", [](std::vector<uint8_t>& b) { b.resize(size_t(Le32(b, size_t(Le32(b, 16)))) - 200); } },
        { "a table's address list past the end", [&](std::vector<uint8_t>& b) { Set32(b, directory + 42 + 4, 0x7FFF0000); } },
        { "an index's address table past the end", [&](std::vector<uint8_t>& b) { Set32(b, indexRecord + kIndexListAt, 0x7FFF0000); } },
        { "a bitmap page past the end", [](std::vector<uint8_t>& b) { Set32(b, 640, 0x7FFF0000); } },
        { "the preferences past the end", [](std::vector<uint8_t>& b) { Set32(b, 28, 0x7FFFFF00); } },
        { "the preferences in a segment there is not", [](std::vector<uint8_t>& b) { Set32(b, 28, Le32(b, 28) | 5); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        testsupport::WriteFileBytes(main, bytes);
        messages.clear();
        EXPECT_EQ(kOpenRefused, Reopen());
        EXPECT_FALSE(DataFileIsOpen());
        EXPECT_EQ((std::vector<std::pair<int16_t, int16_t>> { { 400, 20 } }), messages);
        CloseDataFile();
        EXPECT_EQ(bytes, Bytes()) << "nothing is written";
    }
}

} // namespace
