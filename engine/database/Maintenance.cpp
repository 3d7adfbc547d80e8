/*
 * Keeps damage lists, structure incidents and check dates as resources beside the database, and
 * serves the maintenance dialogs with a text collector and two name formatters. Each reader and
 * writer first builds an AUseRsrcFile, which makes the right resource file current, and gives up
 * when File() is -1. The damage and incident writers then go through UpdateRecord, which fetches
 * or makes the record, adds the entry if its key is new, and seals it with a checksum that
 * ReadIncidentNumbers checks again. Numbers in these resources are big-endian, whatever the
 * machine. The collector functions share two globals that tell whether a report is being
 * collected.
 */
#include "engine/database/Maintenance.h"

#include "app/StartupDatabase.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/VDial7Q.h"
#include "engine/records/RecordImage.h"
#include "engine/services/DataFileDialogServices.h"
#include "framework/text/IndexedStrings.h"
#include "storage/PseudoResources.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Layout of the two structure resources that FieldFullName reads. The descriptor of field n starts
// at 30 + 66 * (n - 1), so field 2 starts at byte 96 and needs a resource of at least 162 bytes.
constexpr ResType kHeaderType = 0x50523751;     // 'PR7Q'
constexpr ResType kFieldTableType = 0x46493751; // 'FI7Q'
constexpr int32_t kEntriesOffset = 48;
constexpr int32_t kHeaderTableStride = 14;
constexpr int32_t kFieldTableHead = 30;
constexpr int32_t kFieldDescriptor = 66;
constexpr int16_t kPunctuation = 104;

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// True when both paths lead to one file on disk, compared by device and inode, so links and
// differing spellings are seen through. If either file does not exist the answer is false.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat x {}, y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Writes six 32-bit words, 24 bytes in all. At offset 16 of a record they end at 39, right before
// the entry count at 40.
void NowInto(uint8_t* p)
{
    TbDateTimeRecord now {};
    TbClockToDateRecord(TbClockGet(), &now);
    const int32_t fields[6] = { now.year, now.month, now.day, now.hour, now.minute, now.second };
    for (int i = 0; i < 6; ++i)
        Put32(p + 4 * i, uint32_t(fields[i]));
}

// The fixed shape of one record type. The size must equal 48 + capacity * entrySize: 48 + 10 * 4 =
// 88, 48 + 50 * 4 = 248 and 48 + 10 * 268 = 2728. Changing a capacity or an entry size without the
// size makes the entry loops run past the block or leaves part of it unused.
struct RecordKind {
    ResType type;
    int32_t size;
    int32_t capacity;
    int32_t entrySize;
};

constexpr RecordKind kIndexKind { kDamagedIndexType, kDamagedIndexSize, 10, 4 };
constexpr RecordKind kRecordKind { kDamagedRecordType, kDamagedRecordSize, 50, 4 };
constexpr RecordKind kIncidentKind { kStructureIncidentType, kStructureIncidentSize, 10, kStructureIncidentEntrySize };

// Accepts a null or emptied handle and answers false. The size is compared before any header word
// is read, so a short block is never read past its end. The version word is not compared by
// itself, but the checksum covers it.
bool IsValidRecord(Handle h, const RecordKind& kind)
{
    if (h == nullptr || *h == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    if (size != kind.size || size < kEntriesOffset || int32_t(Get32(p + 12)) != size || Get32(p + 4) != kind.type)
        return false;
    return Get32(p + 8) == IncidentChecksum(p, size);
}

// Returns a sealed record with count 0, or null when memory is short. The caller owns the handle
// until it is added to a resource file.
Handle NewRecord(const RecordKind& kind)
{
    Handle h = TbHandleNewZeroed(kind.size);
    if (h == nullptr)
        return nullptr;
    auto* p = reinterpret_cast<uint8_t*>(*h);
    Put32(p, kIncidentVersion);
    Put32(p + 4, kind.type);
    Put32(p + 12, uint32_t(kind.size));
    NowInto(p + 16);
    Put32(p + 44, uint32_t(kind.capacity));
    // Unused number slots hold -1, because 0 is a number that can be stored. Incident entries go
    // back to 0 in the loop below.
    for (int32_t i = 0; i < kind.capacity; ++i)
        Put32(p + kEntriesOffset + i * kind.entrySize, 0xFFFFFFFFu);
    if (kind.type == kStructureIncidentType)
        for (int32_t i = 0; i < kind.capacity; ++i)
            Put32(p + kEntriesOffset + i * kind.entrySize, 0);
    // Comes last, since the sum covers every word written above except its own field.
    Put32(p + 8, IncidentChecksum(p, kind.size));
    return h;
}

// The record of the kind in the current file, valid (an invalid one is removed and
// made anew), its key stored when absent; `store` fills an entry.
void UpdateRecord(const RecordKind& kind, int16_t id, int32_t key, const std::function<void(uint8_t*)>& store)
{
    Handle h = TbResourceGetFromCurrentFile(kind.type, id);
    if (h != nullptr && !IsValidRecord(h, kind)) {
        // Removing a resource takes it out of the file but leaves its memory allocated, so the
        // handle is disposed of separately.
        TbResourceRemove(h);
        TbHandleDispose(h);
        h = nullptr;
    }
    if (h == nullptr) {
        h = NewRecord(kind);
        if (h == nullptr)
            return; // nothing can be written; the memory error stays
        const uint8_t empty[1] = { 0 };
        TbResourceAdd(h, kind.type, id, empty);
        if (TbResErrorGet() != noErr) {
            // The failed add left the handle with us, so it is freed here and nothing is recorded.
            TbHandleDispose(h);
            return;
        }
    }
    auto* p = reinterpret_cast<uint8_t*>(*h);
    // The count may be larger than the number of entries kept. With 50 slots and a count of 60,
    // the search looks at 50 entries and the new key finds no free slot.
    const int32_t count = int32_t(Get32(p + 40));
    const int32_t capacity = std::min<int32_t>(int32_t(Get32(p + 44)), kind.capacity);
    const int32_t stored = std::clamp<int32_t>(count, 0, capacity);
    bool found = false;
    // The first word of an entry is its key. For an incident that is the code, so a second
    // incident with a known code keeps the first one's value and text and only renews the date.
    for (int32_t i = 0; i < stored && !found; ++i)
        found = int32_t(Get32(p + kEntriesOffset + i * kind.entrySize)) == key;
    if (!found) {
        // A new key goes in the slot right after the last one used. Once the slots are full
        // nothing is stored, yet the count below still rises, which shows that the list is
        // incomplete.
        if (count >= 0 && count < capacity)
            store(p + kEntriesOffset + count * kind.entrySize);
        Put32(p + 40, uint32_t(count + 1));
    }
    // The date changes even when the key was already there, so the checksum has to be taken again
    // on every call, after all other changes.
    NowInto(p + 16);
    Put32(p + 8, 0);
    Put32(p + 8, IncidentChecksum(p, kind.size));
    TbResourceMarkChanged(h);
    TbResourceWrite(h);
    TbResFileUpdate(TbResFileGetCurrent());
}

// Opens the data file's resource file and returns its reference, which the caller must close. The
// result is -1 when no data file is open or the file cannot be opened.
int16_t DataResourceFile(bool create)
{
    if (!DataFileIsOpen())
        return -1;
    const std::string path = DataResourceFilePath(TheDataFile().mainPath, TheDatabaseContext().structurePath);
    int16_t ref = TbResFileOpenByName(path, kTbResPermReadWrite);
    if (ref == -1 && create) {
        TbResFileCreateByName(path);
        ref = TbResFileOpenByName(path, kTbResPermReadWrite);
    }
    return ref;
}

std::string PString(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string Item(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return PString(text);
}

// The collector started last. It is not owned here: whoever called StartReportCollector hands it
// back to FreeReportCollector.
ReportCollector* gCollector = nullptr;
bool gCollecting = false;

} // namespace

void StartMaintenance()
{
    gDataFileDialogs.RecordDamagedSlot = [](int16_t table, int32_t record, int32_t) {
        RecordDamagedRecord(table, record);
    };
}

// Replaces the extension, so "/db/Shop.dat" gives "/db/Shop.7QR". If that is the structure's
// resource file, the answer is "/db/Shop.dat.RSR".
std::string DataResourceFilePath(const std::string& dataFilePath, const std::string& structurePath)
{
    std::string companion = dataFilePath;
    const size_t slash = companion.rfind('/');
    const size_t dot = companion.rfind('.');
    // A dot counts as the start of an extension only after the last slash. "/db.old/Shop" has none
    // and becomes "/db.old/Shop.7QR".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        companion.resize(dot);
    companion += ".7QR";
    const std::string structureResources = structurePath.empty() ? std::string() : StructureResourcePath(structurePath);
    // The names are compared first because SameFile answers false for a file that does not exist
    // yet. Two different names can still reach one file through a link.
    if (companion == structureResources || (!structureResources.empty() && SameFile(companion, structureResources)))
        return dataFilePath + ".RSR";
    return companion;
}

uint16_t IncidentChecksum(const uint8_t* record, int32_t length)
{
    uint16_t sum = 0;
    // Bytes 8 to 11 are skipped, so the result is the same whether the checksum field is already
    // filled or not. An odd last byte is left out.
    for (int32_t i = 0; i + 1 < length; i += 2)
        if (i < 8 || i >= 12)
            sum ^= Get16(record + i);
    return sum;
}

// Remembers the current resource file before anything is opened, so that the destructor can go
// back to it.
AUseRsrcFile::AUseRsrcFile(int16_t kind, bool create) : fKind(kind), fPrevious(TbResFileGetCurrent())
{
    if (kind == 1) {
        fFile = DataResourceFile(create);
        // This file is opened anew for each use and belongs to the object. The structure's file
        // below belongs to the database context and stays open afterwards.
        fOwned = fFile != -1;
    } else {
        DatabaseContext& c = TheDatabaseContext();
        // Made only when none is open, the structure has a path and its resources may be written.
        // The reference goes into the context, so later uses find it already open.
        if (c.resourcesRef == -1 && create && !c.structurePath.empty() && !c.resourcesReadOnly) {
            const std::string path = SiblingFileSpec(c.structurePath, "RSR");
            TbResFileCreateByName(path);
            c.resourcesRef = TbResFileOpenByName(path, kTbResPermReadWrite);
        }
        fFile = c.resourcesRef;
    }
    // Without a file the current one stays as it was. A write that ignored File() being -1 would
    // therefore land in some other resource file.
    if (fFile != -1)
        TbResFileSetCurrent(fFile);
}

// Writes out and closes the file it opened, then makes the previous one current again.
AUseRsrcFile::~AUseRsrcFile()
{
    if (fOwned && fFile != -1) {
        TbResFileUpdate(fFile);
        TbResFileClose(fFile);
    }
    if (fPrevious != -1)
        TbResFileSetCurrent(fPrevious);
}

void RecordDamagedIndex(int32_t index)
{
    // Made when missing: beside a structure of the same name the data file's own
    // resource file exists only once something was recorded.
    AUseRsrcFile use(1, true);
    if (use.File() == -1)
        return;
    UpdateRecord(kIndexKind, 1, index, [index](uint8_t* entry) { Put32(entry, uint32_t(index)); });
}

void RecordDamagedRecord(int16_t table, int32_t record)
{
    // Id 0 is taken by the marker record, so a table numbered 0 cannot have a list of its own.
    if (table == 0)
        return;
    AUseRsrcFile use(1, true);
    if (use.File() == -1)
        return;
    // The marker holds the single number 0, stored on the first call; later calls renew its date.
    // It is written even if the record number below is out of range and goes into no list.
    UpdateRecord(kRecordKind, 0, 0, [](uint8_t* entry) { Put32(entry, 0); });
    if (record >= 0 && record < kFirstTemporaryRecord)
        UpdateRecord(kRecordKind, table, record, [record](uint8_t* entry) { Put32(entry, uint32_t(record)); });
}

// Keeps at most ten different codes, in the order they first came.
void RecordStructureIncident(int32_t code, int32_t value, int16_t shortValue, const char* text)
{
    AUseRsrcFile use(2, true);
    if (use.File() == -1)
        return;
    UpdateRecord(kIncidentKind, 1, code, [&](uint8_t* entry) {
        Put32(entry, uint32_t(code));
        Put32(entry + 4, uint32_t(value));
        Put16(entry + 8, uint16_t(shortValue));
        if (text != nullptr) {
            // Clears the field before copying so that a short text is padded with zeros. A text of
            // 256 bytes or more fills the field and has no terminator.
            std::memset(entry + 12, 0, 256);
            std::memcpy(entry + 12, text, std::min<size_t>(std::strlen(text), 256));
        }
    });
}

// Both results are reset first, so they are empty on every failure. The count may exceed the size
// of the list: a count of 60 for a table comes with 50 numbers.
bool ReadIncidentNumbers(ResType type, int16_t id, std::vector<int32_t>* numbers, int32_t* count)
{
    numbers->clear();
    *count = 0;
    const RecordKind& kind = type == kDamagedIndexType ? kIndexKind : kRecordKind;
    // Opened without `create`, so reading never makes a file.
    AUseRsrcFile use(1, false);
    if (use.File() == -1)
        return false;
    Handle h = TbResourceGetFromCurrentFile(type, id);
    if (!IsValidRecord(h, kind))
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    *count = int32_t(Get32(p + 40));
    const int32_t stored = std::clamp<int32_t>(*count, 0, kind.capacity);
    for (int32_t i = 0; i < stored; ++i)
        numbers->push_back(int32_t(Get32(p + kEntriesOffset + 4 * i)));
    return true;
}

// Replaces the action's earlier date. 5 March 2024 is stored as 07 E8 00 03 00 05: year, month,
// day.
void RecordMaintenanceDate(int16_t action, bool makeFile)
{
    if (action < kActionStructureCheck || action > 11)
        return;
    const int16_t kind = action <= kActionStructureRepair ? 2 : 1;
    AUseRsrcFile use(kind, makeFile);
    if (use.File() == -1)
        return;
    // The old resource has to go first, because the new one is added under the same type and id.
    if (Handle old = TbResourceGetFromCurrentFile(kMaintenanceDateType, action)) {
        TbResourceRemove(old);
        TbHandleDispose(old);
        TbResFileUpdate(use.File());
    }
    Handle h = TbHandleNewZeroed(6);
    if (h == nullptr)
        return;
    TbDateTimeRecord now {};
    TbClockToDateRecord(TbClockGet(), &now);
    auto* p = reinterpret_cast<uint8_t*>(*h);
    Put16(p, uint16_t(now.year));
    Put16(p + 2, uint16_t(now.month));
    Put16(p + 4, uint16_t(now.day));
    const uint8_t empty[1] = { 0 };
    TbResourceAdd(h, kMaintenanceDateType, action, empty);
    if (TbResErrorGet() != noErr) {
        TbHandleDispose(h);
        return;
    }
    TbResourceMarkChanged(h);
    TbResourceWrite(h);
    TbResFileUpdate(use.File());
}

// Every early return leaves the three zeros set at the top, which stand for "never recorded".
void ReadMaintenanceDate(int16_t action, int16_t* day, int16_t* month, int16_t* year)
{
    *day = *month = *year = 0;
    if (action < kActionStructureCheck || action > 11)
        return;
    AUseRsrcFile use(action <= kActionStructureRepair ? 2 : 1, false);
    if (use.File() == -1)
        return;
    Handle h = TbResourceGetFromCurrentFile(kMaintenanceDateType, action);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 6)
        return;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    *year = int16_t(Get16(p));
    *month = int16_t(Get16(p + 2));
    *day = int16_t(Get16(p + 4));
}

void ShowMaintenanceDates(VDial7Q& dialog)
{
    const std::pair<const char*, int16_t> dates[] = {
        { "vLastDCheck", kActionDataCheck },
        { "vLastDRepair", kActionDataRepair },
        { "vLastSCheck", kActionStructureCheck },
        { "vLastSRepair", kActionStructureRepair },
    };
    for (const auto& [name, action] : dates) {
        int16_t day = 0, month = 0, year = 0;
        ReadMaintenanceDate(action, &day, &month, &year);
        dialog.SetDate(name, day, month, year);
    }
}

// --- The report collector ------------------------------------------------------------

ReportCollector* StartReportCollector(VDial7Q* dialog, int16_t reportPage)
{
    auto* c = new ReportCollector;
    c->dialog = dialog;
    c->reportPage = reportPage;
    c->previousPage = dialog != nullptr ? dialog->CurrentPage() : int16_t(1);
    gCollector = c;
    gCollecting = true;
    return c;
}

void AppendReportLine(ReportCollector* collector, ConstStringPtr line)
{
    if (collector != nullptr && line != nullptr)
        AppendReportLine(collector, PString(line));
}

void AppendReportLine(ReportCollector* collector, const std::string& line)
{
    if (collector == nullptr)
        return;
    // The limit applies to one line; the collected text itself may grow beyond it.
    collector->text += line.substr(0, 32767);
    collector->text += "\r\n";
}

void ResetReportCollector(ReportCollector* collector)
{
    if (collector != nullptr)
        collector->text.clear();
}

void ShowReportPage(ReportCollector* collector)
{
    if (collector == nullptr || collector->dialog == nullptr)
        return;
    VDial7Q& d = *collector->dialog;
    // Taken again here, since the dialog may have changed page after the collector was started.
    // HideReportPage goes back to this page.
    collector->previousPage = d.CurrentPage();
    d.GotoPage(collector->reportPage);
    d.ShowObject("vTab", false);
    // A report of 32,768 bytes or more is shown as empty text, while the collector keeps it whole.
    d.SetLongText("vReport", collector->text.size() < 32768 ? collector->text : std::string());
}

void HideReportPage(ReportCollector* collector)
{
    if (collector == nullptr || collector->dialog == nullptr)
        return;
    collector->dialog->ShowObject("vTab", true);
    collector->dialog->GotoPage(collector->previousPage);
}

void FreeReportCollector(ReportCollector* collector)
{
    if (collector == nullptr)
        return;
    if (gCollector == collector)
        gCollector = nullptr;
    delete collector;
    gCollecting = false;
}

bool IsReportCollecting() { return gCollecting; }

// --- Display routines -------------------------------------------------------------------

std::string ShortenPathToWidth(ConstStringPtr path, int16_t width)
{
    const std::string whole = PString(path);
    auto fits = [width](const std::string& text) {
        // At most 255 bytes are measured, the longest a Pascal string can be.
        const int16_t n = int16_t(std::min<size_t>(text.size(), 255));
        return TbTextMeasureBytes(text.data(), 0, n) <= width;
    };
    if (fits(whole))
        return whole;
    std::vector<size_t> separators;
    for (size_t i = 0; i < whole.size(); ++i)
        if (whole[i] == '\\' || whole[i] == '/')
            separators.push_back(i);
    // The first two components and the last are kept, so with fewer than three separators there is
    // nothing to leave out.
    if (separators.size() < 3)
        return whole;
    // For "C:\a\b\c\f.txt" the head is "C:\a\...". The loop tries "C:\a\...\c\f.txt" and then
    // "C:\a\...\f.txt", so the longest tail that fits wins.
    const std::string head = whole.substr(0, separators[1] + 1) + "...";
    for (size_t k = 2; k < separators.size(); ++k) {
        const std::string candidate = head + whole.substr(separators[k]);
        if (fits(candidate))
            return candidate;
    }
    return whole;
}

std::string FieldFullName(const int16_t* indexField)
{
    const int16_t field = indexField[0];
    const int16_t table = indexField[1];
    // At most five steps are followed, whatever number the index gives, which keeps the reads
    // within indexField[7].
    const int16_t steps = std::clamp<int16_t>(indexField[2], 0, 5);
    Str255 tableName = { 0 };
    EngineTableName(table, tableName);
    std::string name = Item(kPunctuation, 2) + PString(tableName) + Item(kPunctuation, 3);

    // The field table of the table, from the structure header.
    int16_t fieldTable = 0;
    // The entry of table n is two bytes at 64 + 14 * n; for table 1 these are bytes 78 and 79, so
    // 80 bytes are needed. They are copied in the machine's own byte order, unlike the big-endian
    // records above.
    if (Handle header = PseudoGetResource(kHeaderType, 0, true);
        header != nullptr && table >= 1 && TbHandleGetSize(header) >= 66 + kHeaderTableStride * table)
        std::memcpy(&fieldTable, *header + 64 + kHeaderTableStride * table, 2);
    // Returns the field's name and puts the table its subfields live in into `subtable`. A missing
    // table or a number out of range gives an empty name and subtable 0.
    auto fieldName = [](int16_t tableId, int16_t number, int16_t* subtable) -> std::string {
        *subtable = 0;
        Handle fields = PseudoGetResource(kFieldTableType, tableId, true);
        if (fields == nullptr || number < 1 || TbHandleGetSize(fields) < kFieldTableHead + kFieldDescriptor * number)
            return std::string();
        const auto* d = reinterpret_cast<const uint8_t*>(*fields) + kFieldTableHead + kFieldDescriptor * (number - 1);
        std::memcpy(subtable, d + kFdSubtable, 2);
        // The name is a Pascal string; its length byte is held to 31 so that a bad value cannot
        // reach into the rest of the descriptor.
        return std::string(reinterpret_cast<const char*>(d + 1), std::min<uint8_t>(d[0], 31));
    };
    int16_t next = 0;
    name += fieldName(fieldTable, field, &next);
    for (int16_t i = 0; i < steps; ++i) {
        // `next` is overwritten by the call below, so the table of this step is saved first.
        const int16_t sub = next;
        name += Item(kPunctuation, 6) + fieldName(sub, indexField[3 + i], &next);
    }
    return name;
}
