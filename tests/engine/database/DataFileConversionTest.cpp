// Data files of the older format: a version-2 file with 16-KB record address pages and
// 2,048-byte index address pages is converted when it opens, and every record, free
// number and index page is found again after it is closed and opened once more. A
// refused or impossible conversion leaves the file byte for byte as it was. The
// re-index question at open.
#include "engine/database/DataFile.h"

#include "tests/engine/database/DataFileTestSupport.h"

#include "engine/database/DataFileInternal.h"
#include "engine/records/RecordImage.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using datafiletest::DirectWrite;
using datafiletest::Flush;

// A failed allocation is reported as a test failure, yet the negative address is still returned,
// so the caller goes on with it.
int32_t Allocate(int32_t bytes)
{
    int16_t err = 0;
    int32_t at = AllocateDataSpace(bytes, 0, &err);
    EXPECT_GE(at, 0);
    return at;
}

// In the file's own order.
void WriteWords(int32_t address, std::vector<int32_t> words)
{
    // These words go to the file as raw bytes, so the helper itself turns them round for a file of
    // the other order: 1 is written as 0x01000000. The vector is a copy, and the caller's numbers
    // stay as they are.
    if (TheDataFile().swapped)
        for (int32_t& w : words)
            w = int32_t(__builtin_bswap32(uint32_t(w)));
    ASSERT_EQ(noErr, datafile::WriteAddress(address, words.data(), int32_t(words.size() * 4)));
}

// What ExpectEveryRecord compares with after a conversion. The address is part of it because
// record blocks are expected to stay where they were; only the tables pointing to them are
// rebuilt.
struct StoredRecord {
    int16_t table;
    int32_t number;
    int32_t address;
    std::vector<uint8_t> block;
};

// Builds its version-2 file out of a freshly created current one by writing the old address
// structures beside it and lowering the version. The dialog services are replaced with functions
// that note what they were told, so a test can check both the file and what the user would have
// seen.
class DataFileConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDialogs = gDataFileDialogs;
        savedFile = gEngineDataFile;
        savedSave = gEngineSave;
        // The service counts in 512-byte blocks while the data file's function takes bytes, so 32
        // blocks become 16384 bytes.
        gEngineDataFile.FreeDataBlocks = [](int32_t address, int32_t count) { FreeDataBlocks(address, count * 512); };
        gEngineSave.ReportDataError = [](int16_t, int16_t, int16_t, int32_t) {};
        gDataFileDialogs.Report = [this](int16_t list, int16_t item, const std::string&) {
            messages.push_back({ list, item });
        };
        gDataFileDialogs.ReportFreedSlots = [this](int16_t table, int32_t slots) { freed.push_back({ table, slots }); };
        gDataFileDialogs.RecordDamagedSlot = [this](int16_t table, int32_t record, int32_t address) {
            damaged.push_back({ table, record, address });
        };
        // The answer is read from the fixture at the moment of the question, so a test can change
        // its mind between two openings without installing a new function.
        gDataFileDialogs.ConfirmConversion = [this](int16_t version) {
            asked.push_back(version);
            return accept;
        };
        // The same stamp the test files are created with, which keeps the re-index question out of
        // the conversion tests.
        gDataFileDialogs.StructureIndexStamp = [] { return int16_t(17476); };
        main = (dir / "Old.7QD").string();
    }
    void TearDown() override
    {
        // The file is closed while the test's services are still in place. They must be put back
        // afterwards, since the installed functions hold a pointer to this fixture.
        CloseDataFile();
        gDataFileDialogs = savedDialogs;
        gEngineDataFile = savedFile;
        gEngineSave = savedSave;
    }

    // A record block of the engine at a new place of the file.
    void AddRecord(int16_t table, int32_t number, int32_t length, bool bigEndianTag)
    {
        std::vector<uint8_t> record(static_cast<size_t>(length), 0);
        // The contents depend on the record number, so a block found under the wrong number is
        // noticed: record 1 starts 7, 8, 9 and record 3 starts 21.
        for (int32_t i = 0; i < length; ++i)
            record[size_t(i)] = uint8_t(number * 7 + i);
        std::vector<uint8_t> block;
        // The block carries its number and table in one value, number x 256 + table: record 3 of
        // table 1 gives 769.
        MakeRecordBlock(record.data(), length, number * 256 + table, block);
        // Only the two tag letters and the length at byte 10 are changed, whatever the order of
        // the file around them. The conversion must still find the block's size and leave its
        // bytes alone.
        if (bigEndianTag) { // as an older machine of the other order stored it
            block[0] = 'D';
            block[1] = 'D';
            uint32_t be = __builtin_bswap32(uint32_t(length));
            std::memcpy(&block[10], &be, 4);
        }
        int32_t at = Allocate(int32_t(block.size()));
        ASSERT_EQ(noErr, datafile::WriteAddress(at, block.data(), int32_t(block.size())));
        records.push_back({ table, number, at, block });
    }

    // An old-layout address table: 4,096 32-bit words per 16-KB page.
    void WriteOldTable(int16_t table, const std::vector<int32_t>& entries, int32_t freeHead)
    {
        DataTable& d = TheDataFile().tables[size_t(table - 1)];
        // Rounded up to whole pages: five entries take one page, and 4097 take two, the second
        // with a single entry in use.
        int32_t pages = (int32_t(entries.size()) + kRecordsPerAddressPage - 1) / kRecordsPerAddressPage;
        std::vector<int32_t> list;
        for (int32_t k = 0; k < pages; ++k) {
            std::vector<int32_t> page(kRecordsPerAddressPage, 0);
            for (int32_t i = 0; i < kRecordsPerAddressPage && k * kRecordsPerAddressPage + i < int32_t(entries.size()); ++i)
                page[size_t(i)] = entries[size_t(k * kRecordsPerAddressPage + i)];
            int32_t at = Allocate(16384);
            WriteWords(at, page);
            list.push_back(at);
            // Remembered so that the conversion test can check that the space of these pages was
            // given back.
            oldPages.push_back(at);
        }
        // The table entry does not point at the pages but at this list of their addresses. Marking
        // the directory changed makes the next Flush write the new entry.
        int32_t listAt = Allocate(512);
        WriteWords(listAt, list);
        d.slots = int32_t(entries.size());
        d.addressPages = pages;
        d.pageListAddress = listAt;
        d.freeHead = freeHead;
        TheDataFile().directoryChanged = true;
    }

    // An old index address page: 512 32-bit B-tree page addresses in 2,048 bytes.
    void WriteOldIndex(int16_t index, uint8_t kind, const std::vector<int32_t>& pageAddresses)
    {
        IndexDescriptor& x = *IndexDescriptorOf(index);
        // Entries not filled in stay 0, and a 0 inside the used part stands for an index page that
        // does not exist, as page 1 of the first index.
        std::vector<int32_t> page(kPagesPerIndexAddressPage, 0);
        std::copy(pageAddresses.begin(), pageAddresses.end(), page.begin());
        int32_t at = Allocate(2048);
        WriteWords(at, page);
        int32_t listAt = Allocate(128);
        WriteWords(listAt, { at });
        x.pageCount = int32_t(pageAddresses.size());
        x.addressTable = listAt;
        // Only the deleted index's places are noted, its address page and the list pointing to it.
        if (kind == kIndexKindDeleted)
            deletedPlaces = { at, listAt };
        x.keyType = kind;
        x.state = 16; // claimed when the file was last written
        // ExpectEveryRecord later wants these two flag bits and the state cleared, so both are set
        // here to something the opening has to undo.
        x.flags = 0x03;
    }

    // The key count goes in high byte first, whatever the order of the file: 200 is stored as
    // 0x00, 0xC8. The conversion has to read it to learn how large the page is, as the old address
    // page holds an address and no size.
    int32_t BTreePage(int16_t keys)
    {
        int32_t at = Allocate(1024);
        std::vector<uint8_t> head(1024, 0);
        head[2] = uint8_t(keys >> 8);
        head[3] = uint8_t(keys & 0xFF);
        EXPECT_EQ(noErr, datafile::WriteAddress(at, head.data(), 1024));
        return at;
    }

    // Version 2: two tables, one with unreachable addresses, the other with a free list
    // over a whole page and a record on the second page; a live and a deleted index.
    // `otherOrder`: as a machine of the other byte order wrote it.
    void MakeVersion2File(bool otherOrder = false)
    {
        // One test builds the file twice, so what the first round noted has to go, or the second
        // would look for records at addresses of a file that no longer exists.
        records.clear();
        oldPages.clear();
        DataFileCreation c;
        c.mainPath = main;
        c.structurePath = (dir / "Old.7QB").string();
        c.indexStamp = 17476;
        ASSERT_EQ(noErr, CreateDataFile(c));
        // The order is switched before any table or record is added. What the creation already
        // made is marked as changed, so the Flush at the end writes header, segments, page table
        // and directory again in the new order.
        if (otherOrder) {
            OpenDataFile7& f = TheDataFile();
            f.swapped = true;
            ASSERT_EQ(noErr, SelectSegment(0));
            f.segments[0].pageTableChanged = true;
            f.segmentsChanged = f.headerChanged = f.directoryChanged = true;
        }
        // Both counts are set before the address tables are written, because WriteOldTable and
        // WriteOldIndex fill in entries that must already exist.
        ASSERT_EQ(noErr, SetDataFileTableCount(2));
        ASSERT_EQ(noErr, SetDataFileIndexCount(2));
        // The directory moved; giving its first place back frees nothing of the new one.
        EXPECT_FALSE(AreBlocksFree(TheDataFile().header.tableDirectory, TheDataFile().directoryRoom));
        AddRecord(1, 0, 20, false);
        AddRecord(1, 1, 300, true);
        AddRecord(1, 3, 1, false);
        // Number 4096 is the first entry of the second old page, so this record is found only if
        // the conversion takes the page list beyond its first page.
        AddRecord(2, 4096, 40, false);
        // The address is valid but leads to bytes of 0x11 with no record head. The slot using it
        // is as unreachable as the one pointing past the end, for a different reason.
        int32_t garbage = Allocate(128); // no record block there
        std::vector<uint8_t> zeros(128, 0x11);
        ASSERT_EQ(noErr, datafile::WriteAddress(garbage, zeros.data(), 128));
        const int32_t beyond = 0x7FFF0000; // past the end of the file
        // Slots 0, 1 and 3 lead to records; slots 2 and 4 lead nowhere and are the two the
        // conversion must free.
        WriteOldTable(1, { records[0].address, records[1].address, garbage, records[2].address, beyond },
                      kFreeListEnd);
        std::vector<int32_t> second(4097);
        // A free slot stores its successor as -(next + 1): slot 0 points to slot 1 with -2, and
        // slot 4095 ends the list. The free list therefore fills the whole first page.
        for (int32_t i = 0; i < 4096; ++i)
            second[size_t(i)] = i < 4095 ? -(i + 2) : -(kFreeListEnd + 1);
        second[4096] = records[3].address;
        WriteOldTable(2, second, 0);
        pageA = BTreePage(10);
        pageB = BTreePage(200);
        // The first index has a gap at page 1 and pages of 10 and 200 keys, which give two
        // different sizes after the conversion. The second is already deleted and must come out
        // without pages.
        WriteOldIndex(1, 1, { pageA, 0, pageB });
        WriteOldIndex(2, kIndexKindDeleted, { BTreePage(3) });
        // The version is lowered only once the old structures are in place, and the Flush then
        // carries it to disk with the rest.
        TheDataFile().header.version = 2;
        TheDataFile().headerChanged = true;
        ASSERT_EQ(noErr, Flush());
        CloseDataFile();
        before = testsupport::ReadFileBytes(main);
        // Read in this machine's order straight from the bytes, the version of a file in the other
        // order shows as 0x0200. This proves that the file really was written that way round.
        int16_t version = 0;
        std::memcpy(&version, &before[22], 2);
        ASSERT_EQ(otherOrder ? int16_t(0x0200) : int16_t(2), version);
    }

    // Run both right after the conversion and after the file has been closed and opened again, so
    // it checks what is in memory and what reached the disk.
    void ExpectEveryRecord()
    {
        for (const StoredRecord& r : records) {
            // The converted table gives a size along with each address, which the old 32-bit
            // entries did not have; it must equal the length of the whole block, head included.
            int32_t second = 0;
            ASSERT_EQ(r.address, ReadRecordAddress(r.number, r.table, &second)) << r.table << "/" << r.number;
            EXPECT_EQ(int32_t(r.block.size()), second) << r.table << "/" << r.number;
            std::vector<uint8_t> back(r.block.size());
            ASSERT_EQ(noErr, datafile::ReadAddress(r.address, back.data(), int32_t(back.size())));
            EXPECT_EQ(r.block, back);
        }
        // Five slots, two unreachable: three records. A page of free numbers and one.
        EXPECT_EQ(3, CountTableRecords(1));
        EXPECT_EQ(1, CountTableRecords(2));
        int32_t second = 0;
        EXPECT_EQ(pageA, ReadIndexPageAddress(0, 1, &second));
        EXPECT_EQ(512, second); // 8 + 4 x 10, in 512-byte units
        EXPECT_EQ(0, ReadIndexPageAddress(1, 1, &second));
        EXPECT_EQ(pageB, ReadIndexPageAddress(2, 1, &second));
        EXPECT_EQ(1024, second); // 8 + 4 x 200
        // The deleted index's three-key page must not be carried over: the index ends up with no
        // pages at all.
        EXPECT_EQ(0, IndexDescriptorOf(2)->pageCount);
        EXPECT_EQ(0, IndexDescriptorOf(1)->state); // the left claim is gone
        EXPECT_EQ(0, IndexDescriptorOf(1)->flags & 0x03);
    }

    testsupport::TempDir dir;
    std::string main;
    // What the replaced conversion question answers; it starts as a refusal.
    bool accept = false;
    std::vector<int16_t> asked;
    std::vector<std::pair<int16_t, int16_t>> messages;
    std::vector<std::pair<int16_t, int32_t>> freed;
    struct Damaged {
        int16_t table;
        int32_t record, address;
    };
    std::vector<Damaged> damaged;
    std::vector<StoredRecord> records;
    std::vector<int32_t> oldPages;
    std::vector<int32_t> deletedPlaces; // a deleted index's places, maybe reused since
    int32_t pageA = 0, pageB = 0;
    // The finished version-2 file as bytes, from which the refusal tests start again and against
    // which they compare.
    std::vector<uint8_t> before;
    DataFileDialogServices savedDialogs;
    EngineDataFileServices savedFile;
    EngineSaveServices savedSave;
};

TEST_F(DataFileConversionTest, AVersion2FileIsConvertedAndReadsBackAfterReopening)
{
    for (bool otherOrder : { false, true }) {
        SCOPED_TRACE(otherOrder ? "other order" : "this machine's order");
        // The first round leaves the converted file open, and it has to be closed before a new one
        // is created under the same path.
        CloseDataFile();
        asked.clear();
        freed.clear();
        damaged.clear();
        MakeVersion2File(otherOrder);
        accept = true;
        DataFileOpenOutcome outcome;
        ASSERT_EQ(noErr, OpenDataFile(main, false, &outcome));
        // The question is asked once, with the version found in the file, and the same version is
        // then reported in the outcome.
        EXPECT_EQ(std::vector<int16_t> { 2 }, asked);
        EXPECT_EQ(2, outcome.convertedFrom);
        EXPECT_EQ(2, outcome.slotsFreed);
        ASSERT_EQ(1u, freed.size());
        EXPECT_EQ(1, freed[0].first);
        EXPECT_EQ(2, freed[0].second);
        // Each freed slot is told with the address that led nowhere, the last one first
        // on the free list.
        ASSERT_EQ(2u, damaged.size());
        for (const Damaged& d : damaged) {
            EXPECT_EQ(1, d.table);
            EXPECT_GE(d.address, 0);
        }
        // Each freed slot goes to the front of the free list, so the last one told, slot 4, is
        // also its head, with slot 2 behind it.
        EXPECT_EQ(4, damaged.back().record);
        EXPECT_NE(damaged[0].record, damaged[1].record);
        ExpectEveryRecord();
        // The unreachable numbers head the free list; the old pages are free space now.
        EXPECT_EQ(4, TheDataFile().tables[0].freeHead);
        // An old page took 16384 bytes, 4096 entries of 4; the new pages take 32768, 4096 entries
        // of 8, and must not lie in space marked as free.
        for (int32_t old : oldPages)
            EXPECT_TRUE(AreBlocksFree(old, 16384)) << old;
        for (int32_t place : deletedPlaces)
            EXPECT_FALSE(AreBlocksFree(place, 128)) << place;
        for (int32_t page : TheDataFile().tables[1].pageList)
            EXPECT_FALSE(AreBlocksFree(page, 32768));

        CloseDataFile();
        std::vector<uint8_t> after = testsupport::ReadFileBytes(main);
        int16_t version = 0;
        std::memcpy(&version, &after[22], 2);
        EXPECT_EQ(otherOrder ? int16_t(0x0300) : int16_t(3), version);
        int32_t preferences = 0;
        std::memcpy(&preferences, &after[28], 4);
        // The value -1 reads the same in either byte order, so this check needs no case for the
        // swapped file.
        EXPECT_EQ(-1, preferences);

        asked.clear();
        DataFileOpenOutcome again;
        ASSERT_EQ(noErr, OpenDataFile(main, false, &again));
        // A file now at version 3 opens without a question, and -1 in the outcome says that
        // nothing was converted.
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(-1, again.convertedFrom);
        ExpectEveryRecord();
        // New records go on from the free list as before.
        int32_t second = 0;
        // Slot 4 is free and names slot 2 as the next one, stored as -(2 + 1) = -3. The chain has
        // survived the closing, ready for the next record numbers.
        EXPECT_EQ(-(2 + 1), ReadRecordAddress(4, 1, &second));
        EXPECT_EQ(otherOrder, TheDataFile().swapped);
    }
}

TEST_F(DataFileConversionTest, ARefusedOrFailedConversionLeavesTheFileAsItWas)
{
    MakeVersion2File();
    struct Case {
        const char* name;
        bool accept;
        // Null leaves the copy of the file as it is, so that case tests nothing but the answer
        // given.
        void (*damage)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        { "refused", false, nullptr },
        { "version 7", true, [](std::vector<uint8_t>& b) { b[22] = 7; } },
        // A page list past the end would lose a page of records: nothing is converted.
        { "unreadable page list", true,
          [](std::vector<uint8_t>& b) {
              // The directory's address is read from byte 8 of the header, and the page list
              // address of table 1 is overwritten with one far past the end of the file.
              int32_t directory = 0;
              std::memcpy(&directory, &b[8], 4);
              int32_t far = 0x7FF00000;
              std::memcpy(&b[size_t(directory) + 42 + 4], &far, 4);
          } },
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so no damage carries over into the next one. The
        // comparison is with the damaged bytes, as they are what was on disk when the file was
        // opened.
        std::vector<uint8_t> bytes = before;
        if (c.damage)
            c.damage(bytes);
        testsupport::WriteFileBytes(main, bytes);
        accept = c.accept;
        DataFileOpenOutcome outcome;
        EXPECT_EQ(kNotADataFile, OpenDataFile(main, false, &outcome)) << c.name;
        EXPECT_FALSE(DataFileIsOpen()) << c.name;
        EXPECT_EQ(bytes, testsupport::ReadFileBytes(main)) << c.name;
    }
    // The link is checked before anything is asked: refused, nothing is converted.
    gDataFileDialogs.StructureLink = [] { return std::string("Old"); };
    gDataFileDialogs.DataLink = [] { return std::string("Other"); };
    accept = true;
    // The list still holds the questions of the cases above, so it is emptied to show that a wrong
    // link is refused before any question, even with accept set.
    asked.clear();
    testsupport::WriteFileBytes(main, before);
    EXPECT_EQ(kLinkRefused, OpenDataFile(main, false, nullptr));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(before, testsupport::ReadFileBytes(main));
    // With the default link functions back, the openings that follow get as far as the conversion.
    gDataFileDialogs.StructureLink = savedDialogs.StructureLink;
    gDataFileDialogs.DataLink = savedDialogs.DataLink;

    // The default without a dialog refuses unless the settings accept.
    gDataFileDialogs.ConfirmConversion = savedDialogs.ConfirmConversion;
    testsupport::WriteFileBytes(main, before);
    EXPECT_EQ(kNotADataFile, OpenDataFile(main, false, nullptr));
    EXPECT_EQ(before, testsupport::ReadFileBytes(main));
    SettingsStore store(SettingsStore::UserFilePath());
    ASSERT_EQ(SettingsStatus::Ok, store.SetUint32(kDataFileSettingsKey, "AcceptConversion", 1));
    EXPECT_EQ(noErr, OpenDataFile(main, false, nullptr));
    ExpectEveryRecord();
    // The setting is kept outside the data file, so it is removed again; otherwise it would answer
    // the question for later openings too.
    store.DeleteValue(kDataFileSettingsKey, "AcceptConversion");
}

TEST_F(DataFileConversionTest, TheReindexQuestion)
{
    struct Case {
        const char* name;
        int16_t tables;
        // Compared with the file's own 17476: a different value raises the question, and so does a
        // changed comparison when the stamps are equal.
        int16_t structureStamp;
        bool comparisonChanged;
        bool mayDesign;
        bool accept;
        // Stands for the box in the question that opens the file without rebuilding. It works only
        // for a user who may design: the stamp then becomes the structure's, while another user's
        // opening is refused and the old stamp stays.
        bool option;
        int16_t result;
        bool rebuild;
        bool asked;
        int16_t stampAfter;
    };
    const Case cases[] = {
        { "same stamp", 1, 17476, false, true, true, false, noErr, false, false, 17476 },
        { "empty file stores the stamp", 0, 100, false, true, false, false, noErr, false, false, 100 },
        { "other stamp, accepted", 1, 100, false, true, true, false, noErr, true, true, 100 },
        { "comparison changed, accepted", 1, 17476, true, true, true, false, noErr, true, true, 17476 },
        { "cancelled", 1, 100, false, true, false, false, kNotADataFile, false, true, 17476 },
        { "option by the designer", 1, 100, false, true, false, true, noErr, false, true, 100 },
        { "option by another user", 1, 100, false, false, false, true, kNotADataFile, false, true, 17476 },
    };
    for (const Case& c : cases) {
        DataFileCreation creation;
        creation.mainPath = main;
        creation.indexStamp = 17476;
        ASSERT_EQ(noErr, CreateDataFile(creation));
        // Without tables there is nothing to re-index, so such a file takes over the structure's
        // stamp without asking.
        if (c.tables > 0) {
            ASSERT_EQ(noErr, SetDataFileTableCount(c.tables));
        }
        ASSERT_EQ(noErr, Flush());
        CloseDataFile();
        bool asked = false;
        gDataFileDialogs.StructureIndexStamp = [&] { return c.structureStamp; };
        gDataFileDialogs.ComparisonChanged = [&] { return c.comparisonChanged; };
        gDataFileDialogs.UserMayDesign = [&] { return c.mayDesign; };
        gDataFileDialogs.AskReindex = [&](bool mayReindex, bool* option) {
            asked = true;
            EXPECT_EQ(c.mayDesign, mayReindex);
            *option = c.option;
            // The answer is yes only when rebuilding is offered, as a dialog that withholds the
            // choice could not return it.
            return c.accept && mayReindex;
        };
        DataFileOpenOutcome outcome;
        EXPECT_EQ(c.result, OpenDataFile(main, false, &outcome)) << c.name;
        EXPECT_EQ(c.rebuild, outcome.rebuildAllIndexes) << c.name;
        EXPECT_EQ(c.asked, asked) << c.name;
        if (c.result == noErr) {
            ASSERT_EQ(noErr, Flush());
            CloseDataFile();
            // A second opening with yet another stamp and a plain no. The file with a table is
            // refused, while the empty one opens and takes -5.
            gDataFileDialogs.StructureIndexStamp = [] { return int16_t(-5); };
            gDataFileDialogs.ComparisonChanged = [] { return false; };
            gDataFileDialogs.AskReindex = [](bool, bool* option) { *option = false; return false; };
            ASSERT_EQ(c.tables == 0 ? int16_t(noErr) : kNotADataFile, OpenDataFile(main, false, &outcome));
            if (c.tables == 0) {
                EXPECT_EQ(-5, DataFileIndexStamp());
                // Closed without a Flush, so the -5 stays in memory and the bytes read below still
                // hold the 100 from the first opening.
                CloseDataFile();
            }
        }
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(main);
        int32_t directory = 0;
        std::memcpy(&directory, &bytes[8], 4);
        int16_t stamp = 0;
        // The stamp is taken from the file itself, at byte 10 of the directory, so it shows what
        // was stored and not what the engine remembers.
        std::memcpy(&stamp, &bytes[size_t(directory) + 10], 2);
        EXPECT_EQ(c.stampAfter, stamp) << c.name;
    }
}

TEST_F(DataFileConversionTest, AnInterruptedIndexBuildIsQueuedUnlessTheIndexWasDeleted)
{
    for (int16_t index : { int16_t(1), int16_t(2) }) {
        DataFileCreation creation;
        creation.mainPath = main;
        creation.indexStamp = 17476;
        ASSERT_EQ(noErr, CreateDataFile(creation));
        ASSERT_EQ(noErr, SetDataFileIndexCount(2));
        IndexDescriptorOf(2)->keyType = kIndexKindDeleted;
        ASSERT_EQ(noErr, Flush());
        // Written after the Flush and just before the close, the open state makes the file look as
        // if a run had stopped while building this index.
        ASSERT_EQ(noErr, WriteOpenState(3, index));
        CloseDataFile();
        DataFileOpenOutcome outcome;
        ASSERT_EQ(noErr, OpenDataFile(main, false, &outcome));
        // Index 1 is queued for rebuilding. Index 2 is marked as deleted, so its interrupted build
        // is dropped, though the open state goes back to 0 in both rounds.
        EXPECT_EQ(index == 1 ? std::vector<int16_t> { 1 } : std::vector<int16_t> {}, outcome.tablesToReindex);
        EXPECT_EQ(0, TheDataFile().header.openState);
        EXPECT_EQ(kIndexKindDeleted, IndexDescriptorOf(2)->keyType); // kept as stored
        CloseDataFile();
    }
}

TEST_F(DataFileConversionTest, IndexRecordsWhereEarlierBuildsNamedThemAreFound)
{
    DataFileCreation creation;
    creation.mainPath = main;
    ASSERT_EQ(noErr, CreateDataFile(creation));
    ASSERT_EQ(noErr, SetDataFileIndexCount(1));
    // One known page address is stored so that the test can later tell whether the right index
    // records were found.
    ASSERT_EQ(noErr, WriteIndexPageAddress(0, 1, 0x4000, 0));
    ASSERT_EQ(noErr, Flush());
    CloseDataFile();
    std::vector<uint8_t> b = testsupport::ReadFileBytes(main);
    int32_t directory = 0, at = 0;
    std::memcpy(&directory, &b[8], 4);
    std::memcpy(&at, &b[size_t(directory) + 2], 4);
    const int32_t count = 1, none = -1;
    // The address of the index records moves from byte 2 of the directory to byte 12, with the
    // count as a 32-bit number behind it. The usual places are then emptied, count 0 and address
    // -1, so the opening can find the index only through the moved pair.
    std::memcpy(&b[size_t(directory) + 12], &at, 4);
    std::memcpy(&b[size_t(directory) + 16], &count, 4);
    std::memset(&b[size_t(directory)], 0, 2);
    std::memcpy(&b[size_t(directory) + 2], &none, 4);
    testsupport::WriteFileBytes(main, b);
    ASSERT_EQ(noErr, OpenDataFile(main, false, nullptr));
    ASSERT_EQ(1, DataFileIndexCount());
    int32_t second = 0;
    EXPECT_EQ(0x4000, ReadIndexPageAddress(0, 1, &second));
}

} // namespace
