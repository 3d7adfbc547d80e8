#include "language/runtime/RecordStack.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr uint32_t kNotWritableMark = 0xFFFFFFFEu;

struct PushedRecord {
    Handle image = nullptr;
    int32_t record = -1;
    uint8_t readOnly = 0;
    uint8_t modified = 0;
    uint8_t loaded = 0;
    int32_t address = 0;
    int32_t storedSize = 0;
    bool marked = false; // this entry moved the record's lock to its complement
};

using TableStacks = std::map<int16_t, std::vector<PushedRecord>>;
std::map<int16_t, TableStacks>& Stacks()
{
    static std::map<int16_t, TableStacks> stacks;
    return stacks;
}

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
uint32_t Get32(Handle h, int32_t at)
{
    uint32_t v;
    std::memcpy(&v, Bytes(h) + at, 4);
    return v;
}
void Put32(Handle h, int32_t at, uint32_t v) { std::memcpy(Bytes(h) + at, &v, 4); }
uint32_t To32(Handle h) { return h ? TbHandleTo32(h) : 0; }

Handle CopyBlock(Handle h, int16_t kind, bool cache)
{
    int32_t size = GetCacheHandleSize(h);
    Handle copy = cache ? NewCacheHandle(size, kind) : TbHandleNew(size);
    if (copy != nullptr && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

bool IsHandleType(uint8_t type) { return type == kFieldTextValue || type == kFieldPicture || type == kFieldBlob; }

// A copy of a chain of subrecords; the copy of `current` in *currentCopy.
bool CopyChain(Handle first, Handle current, Handle* out, Handle* currentCopy)
{
    *out = nullptr;
    Handle last = nullptr;
    for (Handle s = first; s != nullptr; s = TbHandleFrom32(Get32(s, kImLink1))) {
        Handle c = DuplicateRecordBuffer(s);
        if (c == nullptr) {
            for (Handle d = *out; d != nullptr;) {
                Handle next = TbHandleFrom32(Get32(d, kImLink1));
                DisposeRecordBuffer(d);
                d = next;
            }
            *out = nullptr;
            return false;
        }
        if (s == current)
            *currentCopy = c;
        if (last == nullptr) {
            *out = c;
        } else {
            Put32(last, kImLink1, To32(c));
            Put32(last, kImLink2, To32(c));
        }
        last = c;
    }
    return true;
}

bool HeldByMe(int16_t table, int32_t record) { return RecordLocker(table, record) == CurrentProcessNumber(); }

bool IsStored(int32_t record) { return record >= 0 && record < kFirstTemporaryRecord; }

bool MarkedElsewhere(const std::vector<PushedRecord>& stack, int32_t record)
{
    for (const PushedRecord& e : stack)
        if (e.marked && e.record == record)
            return true;
    return false;
}

} // namespace

Handle DuplicateRecordBuffer(Handle buffer)
{
    if (buffer == nullptr)
        return nullptr;
    Handle copy = CopyBlock(buffer, kCacheKindRecordImage, true);
    if (copy == nullptr)
        return nullptr;
    Handle entries = TbHandleFrom32(Get32(buffer, kImEntries));
    Handle entriesCopy = entries ? CopyBlock(entries, kCacheKindRecordImage, true) : nullptr;
    if (entries != nullptr && entriesCopy == nullptr) {
        DisposeCacheHandle(copy);
        return nullptr;
    }
    Put32(copy, kImEntries, To32(entriesCopy));
    Put32(copy, kImLink1, 0);
    Put32(copy, kImLink2, 0);
    uint32_t saved = Get32(buffer, kImSaved);
    Put32(copy, kImSaved, saved == kNotWritableMark ? saved : 0);
    // Nothing of the original is owned by the copy until it has its own.
    int16_t n = ImageFieldCount(copy);
    for (int16_t f = 1; f <= n; ++f) {
        FieldEntry e = ImageEntry(copy, f);
        if (e.type == kFieldSubtable || (e.type == kFieldAlpha && e.flag == 1) || IsHandleType(e.type)) {
            e.value = nullptr;
            if (e.type != kFieldSubtable)
                e.flag = e.type == kFieldAlpha ? 0 : e.flag;
            SetImageEntry(copy, f, e);
        }
    }
    bool ok = true;
    for (int16_t f = 1; f <= n && ok; ++f) {
        FieldEntry original = ImageEntry(buffer, f);
        FieldEntry e = ImageEntry(copy, f);
        if (original.value == nullptr)
            continue;
        if (original.type == kFieldSubtable) {
            Handle currentCopy = nullptr, current = nullptr;
            if (original.offset >= 0 && original.offset + 8 <= ImageDataSize(buffer)) {
                uint32_t v;
                std::memcpy(&v, ImageData(buffer) + original.offset + 4, 4);
                current = TbHandleFrom32(v);
            }
            Handle chain = nullptr;
            ok = CopyChain(original.value, current, &chain, &currentCopy);
            e.value = chain;
            if (ok && original.offset >= 0 && original.offset + 8 <= ImageDataSize(copy)) {
                uint32_t first = To32(chain), cur = To32(currentCopy);
                std::memcpy(ImageData(copy) + original.offset, &first, 4);
                std::memcpy(ImageData(copy) + original.offset + 4, &cur, 4);
            }
        } else if (original.type == kFieldAlpha && original.flag == 1) {
            e.value = CopyBlock(original.value, kCacheKindFieldData, true);
            e.flag = e.value ? 1 : 0;
            ok = e.value != nullptr;
        } else if (IsHandleType(original.type)) {
            e.value = CopyBlock(original.value, kCacheKindFieldData, IsCacheHandle(original.value));
            e.flag = original.flag;
            ok = e.value != nullptr;
        }
        SetImageEntry(copy, f, e);
    }
    if (ok && saved != 0 && saved != kNotWritableMark) {
        Handle savedCopy = DuplicateRecordBuffer(TbHandleFrom32(saved));
        ok = savedCopy != nullptr;
        Put32(copy, kImSaved, To32(savedCopy));
    }
    if (!ok) {
        DisposeRecordBuffer(copy);
        SetLastError(memFullErr);
        return nullptr;
    }
    return copy;
}

bool PushRecord(int16_t table)
{
    if (TableEntryOf(table) == nullptr)
        return false;
    ProcessTableState& s = TableState(table);
    PushedRecord e;
    if (s.image != nullptr) {
        e.image = DuplicateRecordBuffer(s.image);
        if (e.image == nullptr)
            return false;
    }
    e.record = s.currentRecord;
    e.readOnly = s.readOnly;
    e.modified = s.modified;
    e.loaded = s.loaded;
    e.address = s.address;
    e.storedSize = s.storedSize;
    std::vector<PushedRecord>& stack = Stacks()[CurrentProcessNumber()][table];
    if (IsStored(e.record) && !MarkedElsewhere(stack, e.record) && HeldByMe(table, e.record)) {
        UnlockRecord(e.record, table);
        LockRecord(table, -e.record - 1);
        e.marked = true;
    }
    stack.push_back(e);
    return true;
}

bool PopRecord(int16_t table)
{
    auto process = Stacks().find(CurrentProcessNumber());
    if (process == Stacks().end())
        return false;
    auto it = process->second.find(table);
    if (it == process->second.end() || it->second.empty())
        return false;
    UnloadRecord(table);
    PushedRecord e = it->second.back();
    it->second.pop_back();
    ProcessTableState& s = TableState(table);
    s.image = e.image;
    s.currentRecord = e.record;
    s.readOnly = e.readOnly;
    s.modified = e.modified;
    s.loaded = e.image != nullptr ? e.loaded : 0;
    s.address = e.address;
    s.storedSize = e.storedSize;
    s.stateCounter += 1;
    if (e.marked) {
        UnlockRecord(-e.record - 1, table);
        LockRecord(table, e.record);
    }
    if (it->second.empty())
        process->second.erase(it);
    if (process->second.empty())
        Stacks().erase(process);
    return true;
}

int32_t PushedRecordCount(int16_t table)
{
    auto process = Stacks().find(CurrentProcessNumber());
    if (process == Stacks().end())
        return 0;
    auto it = process->second.find(table);
    return it == process->second.end() ? 0 : int32_t(it->second.size());
}

void DisposePushedRecords()
{
    auto process = Stacks().find(CurrentProcessNumber());
    if (process == Stacks().end())
        return;
    for (auto& [table, stack] : process->second)
        for (PushedRecord& e : stack) {
            DisposeRecordBuffer(e.image);
            if (e.marked)
                UnlockRecord(-e.record - 1, table);
        }
    Stacks().erase(process);
}

void StartRecordStack()
{
    RegisterProcessEndSlot("record stack", DisposePushedRecordsOf);
}

void DisposePushedRecordsOf(int16_t process)
{
    auto it = Stacks().find(process);
    if (it == Stacks().end())
        return;
    for (auto& [table, stack] : it->second)
        for (PushedRecord& e : stack) {
            DisposeRecordBuffer(e.image);
            if (e.marked)
                UnlockComplementOf(process, e.record, table);
        }
    Stacks().erase(it);
}
