// Data files of the older formats (versions 0 to 2) become version 3. Their record
// address pages hold 4,096 32-bit addresses (16 KB), their index address pages 512
// (2,048 bytes); version 3 pairs every address with a second word: a record's stored
// length plus its 14-byte header, an index page's size.
//
// Nothing old is overwritten: the new pages, page lists and directory go to free space,
// the bitmaps follow, and one write of the header (version 3, the new directory) makes
// them the file's. Only then are the old places freed.
#include "engine/database/DataFile.h"

#include "engine/database/DataFileInternal.h"
#include "engine/records/RecordImage.h"
#include "framework/memory/LastError.h"

#include <algorithm>
#include <unistd.h>

using namespace datafile;

namespace {

constexpr int32_t kOldRecordPageBytes = kRecordsPerAddressPage * 4;     // 16,384
constexpr int32_t kNewRecordPageBytes = kRecordsPerAddressPage * 8;     // 32,768
constexpr int32_t kOldIndexPageBytes = kPagesPerIndexAddressPage * 4;   // 2,048
constexpr int32_t kNewIndexPageBytes = kPagesPerIndexAddressPage * 8;   // 4,096
constexpr int32_t kIndexListRoom = 2048; // room for every page number's address page

struct Place {
    int32_t address;
    int32_t bytes;
};

int32_t UnitOf(int32_t address)
{
    OpenDataFile7& f = TheDataFile();
    int32_t segment = SegmentOf(address);
    return segment < int32_t(f.segments.size()) ? f.segments[size_t(segment)].unit : 128;
}

int32_t RoundTo(int32_t bytes, int32_t unit) { return (bytes + unit - 1) / unit * unit; }

bool Overlaps(const Place& a, const Place& b)
{
    if (SegmentOf(a.address) != SegmentOf(b.address))
        return false;
    int64_t a0 = OffsetOf(a.address), b0 = OffsetOf(b.address);
    return a0 < b0 + b.bytes && b0 < a0 + a.bytes;
}

int16_t ReadWords(int32_t address, int32_t count, std::vector<int32_t>& out)
{
    out.assign(size_t(std::max(count, 0)), 0);
    if (count <= 0)
        return noErr;
    if (!PlausibleAddress(address, count * 4))
        return kBeyondBitmaps;
    std::vector<uint8_t> bytes(size_t(count) * 4);
    if (int16_t err = ReadAddress(address, bytes.data(), count * 4); err != noErr)
        return err;
    for (int32_t i = 0; i < count; ++i)
        out[size_t(i)] = Get32(bytes.data() + size_t(i) * 4, TheDataFile().swapped);
    return noErr;
}

// The stored length of the record block at `address`, or -1 when none can be reached
// there: its header's tag must be one of the engine's and the block inside the file.
int32_t RecordBlockLength(int32_t address)
{
    if (address <= 0 || !PlausibleAddress(address, kRecordBlockHeader))
        return -1;
    uint8_t head[kRecordBlockHeader];
    if (ReadAddress(address, head, kRecordBlockHeader) != noErr)
        return -1;
    const uint16_t tag = uint16_t((head[0] << 8) | head[1]);
    int32_t length = 0;
    if (tag == kBlockTagNative)
        std::memcpy(&length, head + 10, 4);
    else if (tag == kBlockTagChecked || tag == kBlockTagUnchecked)
        length = int32_t((uint32_t(head[10]) << 24) | (uint32_t(head[11]) << 16) | (uint32_t(head[12]) << 8) |
                         uint32_t(head[13]));
    else
        return -1;
    if (length < 0 || length > 0x7FFFFFFF - kRecordBlockHeader ||
        !PlausibleAddress(address, kRecordBlockHeader + length))
        return -1;
    return length;
}

// An index page's size: its header (8 bytes) and 4 per entry, in 512-byte units.
int32_t IndexPageSize(int32_t address)
{
    if (address <= 0 || !PlausibleAddress(address, 4))
        return 0;
    uint8_t head[4];
    if (ReadAddress(address, head, 4) != noErr)
        return 0;
    const int32_t count = (head[2] << 8) | head[3];
    return RoundTo(8 + 4 * count, 512);
}

struct TablePlan {
    std::vector<std::unique_ptr<AddressPage>> pages;
    int32_t freeHead = kFreeListEnd;
    int32_t freed = 0;
    std::vector<std::pair<int32_t, int32_t>> freedSlots; // record, unreachable address
};

int16_t PlanTable(DataTable& d, TablePlan& plan, std::vector<Place>& old)
{
    plan.freeHead = d.freeHead;
    if (d.addressPages == 0)
        return noErr;
    std::vector<int32_t> list;
    if (int16_t err = ReadWords(d.pageListAddress, d.addressPages, list); err != noErr)
        return err;
    old.push_back({ d.pageListAddress, RoundTo(d.addressPages * 4, UnitOf(d.pageListAddress)) });
    for (int32_t k = 0; k < d.addressPages; ++k) {
        const int32_t first = k * kRecordsPerAddressPage;
        const int32_t entries = std::clamp(d.slots - first, 0, kRecordsPerAddressPage);
        std::vector<int32_t> words;
        // A page that cannot be read would lose every record on it: the conversion
        // stops instead, and the file stays as it was.
        if (int16_t err = ReadWords(list[size_t(k)], entries, words); err != noErr)
            return err;
        // Only a place read from is given back: a stale address never frees live data.
        if (entries > 0)
            old.push_back({ list[size_t(k)], kOldRecordPageBytes });
        auto page = std::make_unique<AddressPage>();
        page->words.assign(size_t(kRecordsPerAddressPage) * 2, 0);
        page->changed = true;
        for (int32_t i = 0; i < entries; ++i) {
            const int32_t value = words[size_t(i)];
            int32_t* entry = &page->words[size_t(i) * 2];
            if (value < 0) { // a link of the free list
                entry[0] = value;
                continue;
            }
            const int32_t length = RecordBlockLength(value);
            if (length >= 0) {
                entry[0] = value;
                entry[1] = length + kRecordBlockHeader;
                continue;
            }
            entry[0] = -(plan.freeHead + 1);
            plan.freeHead = first + i;
            ++plan.freed;
            plan.freedSlots.emplace_back(first + i, value);
        }
        plan.pages.push_back(std::move(page));
    }
    return noErr;
}

int16_t PlanIndex(const IndexDescriptor& x, std::vector<std::unique_ptr<AddressPage>>& pages, std::vector<Place>& old)
{
    const int32_t count = (x.pageCount + kPagesPerIndexAddressPage - 1) / kPagesPerIndexAddressPage;
    // A deleted index's places may have been given back already: nothing of it is
    // read or freed.
    if (count == 0 || x.addressTable <= 0 || x.keyType == kIndexKindDeleted)
        return noErr;
    std::vector<int32_t> list;
    if (int16_t err = ReadWords(x.addressTable, count, list); err != noErr)
        return err;
    old.push_back({ x.addressTable, RoundTo(count * 4, UnitOf(x.addressTable)) });
    for (int32_t k = 0; k < count; ++k) {
        const int32_t entries = std::min(x.pageCount - k * kPagesPerIndexAddressPage, kPagesPerIndexAddressPage);
        std::vector<int32_t> words;
        if (int16_t err = ReadWords(list[size_t(k)], entries, words); err != noErr)
            return err;
        if (entries > 0)
            old.push_back({ list[size_t(k)], kOldIndexPageBytes });
        auto page = std::make_unique<AddressPage>();
        page->words.assign(size_t(kPagesPerIndexAddressPage) * 2, 0);
        page->changed = true;
        for (int32_t i = 0; i < entries; ++i) {
            page->words[size_t(i) * 2] = words[size_t(i)];
            page->words[size_t(i) * 2 + 1] = IndexPageSize(words[size_t(i)]);
        }
        pages.push_back(std::move(page));
    }
    return noErr;
}

int16_t DirectWriter(void*, int32_t address, const void* bytes, int32_t count)
{
    return WriteAddress(address, bytes, count);
}

int16_t Allocate(int32_t bytes, int32_t choice, std::vector<Place>& made, int32_t* address)
{
    int16_t err = 0;
    *address = AllocateDataSpace(bytes, choice, &err);
    if (*address < 0)
        return err != 0 ? err : kNoRoomInSegments;
    made.push_back({ *address, bytes });
    return noErr;
}

} // namespace

int16_t ConvertDataFile(DataFileConversion* result)
{
    OpenDataFile7& f = TheDataFile();
    if (!f.open)
        return kNotADataFile;
    if (f.header.version == kDataFileVersion)
        return noErr;
    for (const DataSegment7& s : f.segments)
        if (s.fd < 0 || s.readOnlyOrMissing)
            return kNotADataFile;

    // 1. Read every old table; nothing is changed yet.
    std::vector<Place> old;
    std::vector<TablePlan> tables(f.tables.size());
    for (size_t t = 0; t < f.tables.size(); ++t)
        if (int16_t err = PlanTable(f.tables[t], tables[t], old); err != noErr)
            return err;
    std::vector<IndexDescriptor>& descriptors = IndexDescriptors();
    f.indexes.clear();
    f.indexes.resize(descriptors.size());
    std::vector<std::vector<std::unique_ptr<AddressPage>>> indexes(f.indexes.size());
    for (size_t i = 0; i < f.indexes.size(); ++i)
        if (int16_t err = PlanIndex(descriptors[i], indexes[i], old); err != noErr)
            return err;
    const int32_t oldDirectory = f.header.tableDirectory;
    old.push_back({ oldDirectory, RoundTo(kDirectoryHeaderBytes + kDirectoryEntryBytes * int32_t(f.tables.size()),
                                          UnitOf(oldDirectory)) });
    if (f.indexRecordsAddress > 0 && !f.indexes.empty())
        old.push_back({ f.indexRecordsAddress,
                        RoundTo(kIndexRecordBytes * int32_t(f.indexes.size()), UnitOf(f.indexRecordsAddress)) });

    // 2. Places for the new tables, in space that is free in the old file too.
    std::vector<Place> made;
    const DataFileHeader keptHeader = f.header;
    for (size_t t = 0; t < f.tables.size(); ++t) {
        DataTable& d = f.tables[t];
        TablePlan& plan = tables[t];
        if (plan.pages.empty())
            continue;
        std::vector<int32_t> list;
        for (size_t k = 0; k < plan.pages.size(); ++k) {
            int32_t at = 0;
            if (int16_t err = Allocate(kNewRecordPageBytes, d.preferredSegment, made, &at); err != noErr)
                return err;
            list.push_back(at);
        }
        const int32_t room = std::max(4096, RoundTo(int32_t(list.size()) * 4, 4096));
        int32_t listAt = 0;
        if (int16_t err = Allocate(room, 0, made, &listAt); err != noErr)
            return err;
        d.pageList = std::move(list);
        d.pageListRead = true;
        d.pageListAddress = listAt;
        d.pageListRoom = room;
        d.pageListChanged = true;
        d.pageCache = std::move(plan.pages);
        d.freeHead = plan.freeHead;
        d.liveCount = -1;
        if (plan.freed > 0) {
            result->slotsFreed += plan.freed;
            result->freedByTable.emplace_back(int16_t(t + 1), plan.freed);
            for (const auto& [record, address] : plan.freedSlots)
                result->freedSlots.push_back({ int16_t(t + 1), record, address });
        }
    }
    for (size_t i = 0; i < f.indexes.size(); ++i) {
        DataIndexTable& x = f.indexes[i];
        IndexDescriptor& d = descriptors[i];
        x.pageCache.clear();
        x.pageList.clear();
        x.pageListRead = true;
        if (indexes[i].empty()) {
            // A deleted index (or one without pages) keeps no page table.
            if (d.keyType == kIndexKindDeleted || d.pageCount == 0) {
                d.pageCount = 0;
                d.addressTable = -1;
            }
            continue;
        }
        for (size_t k = 0; k < indexes[i].size(); ++k) {
            int32_t at = 0;
            if (int16_t err = Allocate(kNewIndexPageBytes, 0, made, &at); err != noErr)
                return err;
            x.pageList.push_back(at);
        }
        int32_t listAt = 0;
        if (int16_t err = Allocate(kIndexListRoom, 0, made, &listAt); err != noErr)
            return err;
        d.addressTable = listAt;
        d.flags |= 0x03;
        x.pageListChanged = true;
        x.pageCache = std::move(indexes[i]);
    }
    // The directory moves too: its old place keeps the old file whole until the switch.
    f.directoryRoom = 0;
    f.directoryChanged = true;
    if (int16_t err = PlaceTableDirectory(); err != noErr)
        return err;
    made.push_back({ f.header.tableDirectory, f.directoryRoom });

    // 3. Write the new tables and the bitmaps that hold them, then switch the header.
    for (int32_t phase : { 4, 5, 6, 7 })
        if (int16_t err = WriteDataFileTables(phase, DirectWriter, nullptr); err != noErr) {
            f.header = keptHeader;
            return err;
        }
    for (DataSegment7& s : f.segments)
        if (fsync(s.fd) != 0) {
            f.header = keptHeader;
            return -36;
        }
    f.header.version = kDataFileVersion;
    f.header.preferencesLength = 0;
    f.header.preferencesAddress = -1;
    f.headerChanged = true;
    f.segmentsChanged = true;
    if (int16_t err = WriteDataFileTables(8, DirectWriter, nullptr); err != noErr) {
        f.header = keptHeader;
        return err;
    }
    for (DataSegment7& s : f.segments)
        fsync(s.fd);

    // 4. The old places are free now (never one the new tables took).
    for (const Place& p : old) {
        if (p.address <= 0 || p.bytes <= 0)
            continue;
        if (std::any_of(made.begin(), made.end(), [&](const Place& m) { return Overlaps(p, m); }))
            continue;
        FreeDataBlocks(p.address, p.bytes);
    }
    f.indexRecordsAddress = f.indexes.empty() ? -1 : f.header.tableDirectory + IndexRecordsOffset();
    // What stays unwritten here is only space left marked used: the next flush writes it.
    for (int32_t phase : { 7, 8 })
        WriteDataFileTables(phase, DirectWriter, nullptr);
    SetError(noErr);
    return noErr;
}
