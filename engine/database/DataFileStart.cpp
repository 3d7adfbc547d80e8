#include "engine/database/DataFileStart.h"
#include "engine/records/RecordImage.h"

#include "engine/database/DataFile.h"
#include "engine/database/DataFileInternal.h"
#include "engine/database/DataFileLink.h"
#include "host/DialogProvider.h"
#include "support/dialogs/AlertDialogs.h"
#include "engine/services/EngineServices.h"
#include "framework/core/VCollator.h"
#include "framework/core/VIntlMgr.h"
#include "framework/memory/LastError.h"
#include "engine/services/DataFileDialogServices.h"
#include "storage/PseudoResources.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

#include <algorithm>

namespace {

int16_t ThroughFlush(void* context, int32_t address, const void* bytes, int32_t count)
{
    // The buffer pads what it takes to whole units: only whole units go through it.
    bool whole = count % std::max<int32_t>(1, gEngineDataFile.SegmentBlockSize(0)) == 0;
    return (*static_cast<const FlushWrite*>(context))(address, bytes, count, whole);
}

int32_t SegmentUnit(int32_t segment)
{
    OpenDataFile7& f = TheDataFile();
    if (segment < 0 || size_t(segment) >= f.segments.size())
        return 128;
    return f.segments[size_t(segment)].unit;
}

constexpr ResType kOrderCodeType = 0x54524932; // 'TRI2'
constexpr ResType kComparisonType = 0x636D7073; // 'cmps'
constexpr int16_t kStructureOrderCode = -3;

std::vector<uint8_t> ResourceBytes(ResType type, int16_t id, bool* found)
{
    Handle h = PseudoGetResource(type, id, true);
    *found = h != nullptr && *h != nullptr;
    if (!*found)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + TbHandleGetSize(h));
}

} // namespace

void StartDataFile()
{
    // The link between the data file and its structure; the relink question, then the
    // "DataWEDD" dialog showing both links.
    gDataFileDialogs.StructureLink = ReadStructureLink;
    gDataFileDialogs.StoreStructureLink = WriteStructureLink;
    gDataFileDialogs.DataLink = ReadDataFileLink;
    gDataFileDialogs.StoreDataLink = [](const std::string& link) { WriteDataFileLink(link); };
    gDataFileDialogs.MakeLink = MakeStructureLink;
    gDataFileDialogs.Relink = [](const std::string& structure, const std::string& data, std::string* newData) {
        if (!ConfirmIndexedDialog(nullptr, 169, 4, nullptr, 0))
            return false;
        DialogVariables variables { { "vWEDDStruct", structure }, { "vWEDDData", data } };
        if (!RunFormDialog("DataWEDD", variables).accepted)
            return false;
        *newData = variables["vWEDDData"];
        return true;
    };
    // The structure's index stamp names the order its alpha indexes are built in: the
    // system's order, whose stamp changes with the locale and the collator's version,
    // joined with the structure's own order code ('TRI2' -3, read in the structure's
    // resource file, current while its data file opens) when it has one other than
    // the default. Indexes built in another order are thus rebuilt at open.
    gDataFileDialogs.StructureHasIndexStamp = [] {
        bool found = false;
        return ResourceBytes(kOrderCodeType, kStructureOrderCode, &found).size() >= 2 && found;
    };
    gDataFileDialogs.StructureIndexStamp = [] {
        bool found = false;
        std::vector<uint8_t> bytes = ResourceBytes(kOrderCodeType, kStructureOrderCode, &found);
        const int16_t system = IntlMgr()->Collator().Stamp();
        int16_t code = kEarlierOrderStamp;
        if (bytes.size() >= 2)
            std::memcpy(&code, bytes.data(), 2);
        if (code == kEarlierOrderStamp || code == 0)
            return system;
        const int16_t joined = int16_t(code ^ system);
        return joined != 0 && joined != kEarlierOrderStamp ? joined : int16_t(1);
    };
    gDataFileDialogs.StoreStructureIndexStamp = [](int16_t stamp) {
        if (!PseudoIsResFileWritable(PseudoCurResFile()))
            return;
        PseudoWriteResource(&stamp, 2, kOrderCodeType, kStructureOrderCode, 0);
    };
    // The engine vouches for the indexes of a data file built in the order in use: the
    // file's stamp is the structure's. Any other order's indexes it cannot trust.
    gDataFileDialogs.IndexCheckFails = [] { return DataFileIndexStamp() != gDataFileDialogs.StructureIndexStamp(); };
    // A stamp newly stored in the structure: the order it names is the locale's, opened
    // now (its tables built) so that what the open compares next is read in it.
    gDataFileDialogs.RefreshIndexSettings = [] { (void)IntlMgr()->Collator(); };
    // The comparison setting in use (-1) against the one the indexes were built with (-2).
    gDataFileDialogs.ComparisonChanged = [] {
        bool current = false, stored = false;
        std::vector<uint8_t> a = ResourceBytes(kComparisonType, -1, &current);
        std::vector<uint8_t> b = ResourceBytes(kComparisonType, -2, &stored);
        return current && stored && a != b;
    };
    gEngineDataFile.ReadRecordAddress = [](int32_t record, int16_t table, int32_t* size, int16_t* error) -> int32_t {
        int32_t address = ReadRecordAddress(record, table, size);
        *error = address == -2 && LastError() != noErr ? int16_t(LastError()) : int16_t(noErr);
        return *error != noErr ? 0 : address;
    };
    gEngineDataFile.StoredRecords = StoredRecordNumbers;
    gEngineDataFile.RecordSlotCount = [](int16_t table) -> int32_t {
        DataTable* t = DataTableOf(table);
        return t == nullptr ? 0 : t->slots;
    };
    gEngineDataFile.SegmentBlockSize = SegmentUnit;
    gEngineDataFile.SegmentLength = [](int32_t segment) -> int32_t {
        OpenDataFile7& f = TheDataFile();
        if (segment < 0 || size_t(segment) >= f.segments.size() || f.segments[size_t(segment)].fd < 0)
            return 0;
        return int32_t(std::min<int64_t>(datafile::FileLength(f.segments[size_t(segment)].fd), 0x7FFFFFFF));
    };
    gEngineDataFile.KnownSegmentLength = [](int32_t segment) -> int32_t {
        OpenDataFile7& f = TheDataFile();
        if (segment < 0 || size_t(segment) >= f.segments.size() || f.segments[size_t(segment)].fd < 0)
            return 0;
        return int32_t(std::clamp<int64_t>(f.segments[size_t(segment)].knownLength, 0, 0x7FFFFFFF));
    };
    gEngineDataFile.ReadIndexPageAddress = [](int16_t index, int32_t page) -> int32_t {
        int32_t second = 0;
        int32_t address = ReadIndexPageAddress(page, index, &second);
        return address == -2 && LastError() != noErr ? 0 : address;
    };
    gEngineDataFile.SetIndexPageAddress = [](int16_t index, int32_t page, int32_t address) -> int16_t {
        return WriteIndexPageAddress(page, index, address, 0);
    };
    gEngineDataFile.DropIndexPageTable = DropIndexPageTable;
    gEngineDataFile.AllocateDataBlocks = [](int32_t count, int16_t* error) -> int32_t {
        int32_t address = AllocateDataSpace(count * 512, 0, error);
        return address < 0 ? 0 : address;
    };
    gEngineDataFile.AllocateDataBytes = [](int32_t bytes, int16_t* error) -> int32_t {
        int32_t address = AllocateDataSpace(bytes, 0, error);
        return address < 0 ? 0 : address;
    };
    gEngineDataFile.SecureRoom = SecureDataRoom;
    gEngineDataFile.StampDataFile = [] { TheDataFile().headerChanged = true; };
    gEngineDataFile.MarkTableChanged = [](int16_t) { TheDataFile().directoryChanged = true; };

    gEngineDurability.DatabaseOpen = [] { return DataFileIsOpen(); };
    gEngineDurability.WriteTables = [](int32_t phase, const FlushWrite& write) -> int16_t {
        // The header the flush writes last carries its flush number.
        TheDataFile().writingFlushHeaders = phase == 8;
        const int16_t err = WriteDataFileTables(phase, ThroughFlush, const_cast<FlushWrite*>(&write));
        TheDataFile().writingFlushHeaders = false;
        return err;
    };
    gEngineDurability.MarkTablesChanged = MarkDataFileTablesChanged;
    gEngineDurability.ReleaseDataBlocks = [](int32_t address, int32_t bytes) { FreeDataBlocks(address, bytes); };
    gEngineDurability.AreBlocksFree = AreBlocksFree;
    gEngineDurability.PurgeTables = PurgeDataFileTables;

    gEngineSave.FreeListHead = [](int16_t table) -> int32_t {
        DataTable* t = DataTableOf(table);
        return t == nullptr ? kFreeListEnd : t->freeHead;
    };
    gEngineSave.SetFreeListHead = [](int16_t table, int32_t head) {
        if (DataTable* t = DataTableOf(table)) {
            t->freeHead = head;
            t->liveCount = -1;
            TheDataFile().directoryChanged = true;
        }
    };
    gEngineSave.SetRecordSlotCount = [](int16_t table, int32_t count) {
        if (DataTable* t = DataTableOf(table)) {
            t->slots = count;
            t->liveCount = -1;
            TheDataFile().directoryChanged = true;
        }
    };
    gEngineSave.WriteRecordAddress = [](int32_t record, int16_t table, int32_t value, int32_t size) -> int16_t {
        return WriteRecordAddress(record, table, value, size);
    };
    gEngineSave.AdvanceSequence = [](int16_t table) {
        if (DataTable* t = DataTableOf(table)) {
            ++t->sequence;
            TheDataFile().directoryChanged = true;
        }
    };
    gEngineSave.SegmentCount = [] { return int32_t(TheDataFile().segments.size()); };
    gEngineSave.SegmentUsedEnd = [](int32_t segment) -> int64_t {
        OpenDataFile7& f = TheDataFile();
        return segment >= 0 && size_t(segment) < f.segments.size() ? f.segments[size_t(segment)].end : 0;
    };
    gEngineSave.SegmentMaximum = [](int32_t segment) -> int64_t {
        OpenDataFile7& f = TheDataFile();
        return segment >= 0 && size_t(segment) < f.segments.size() ? f.segments[size_t(segment)].maximum : 0;
    };

    gDataFile.SegmentBlockSize = SegmentUnit;
    gDataFile.otherRecordMarkers[0] = kBlockTagChecked;
    gDataFile.otherRecordMarkers[1] = kBlockTagUnchecked;
    gDataFile.RecordCount = [](int16_t table) -> int32_t {
        DataTable* t = DataTableOf(table);
        return t == nullptr ? 0 : t->slots;
    };
    gDataFile.ReadRecordAddress = [](int32_t record, int16_t table, int32_t* size) -> int32_t {
        int32_t address = ReadRecordAddress(record, table, size);
        return address == -2 ? -1 : address;
    };
}
