// Pointer values: the runtime's pointer record, resolved and compared by the engine.
#include "framework/core/VPointerValue.h"

#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "toolbox/Memory.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int16_t kResolvePointerSelector = -513;
constexpr int16_t kCompareNamesSelector = 566;
constexpr uint8_t kInterprocessMark = 0xD7;
constexpr int32_t kResolveTextCapacity = 80;
// The name-compare block: the two scopes, the two names and the answer.
constexpr int32_t kCompareScopeA = kPbFlag1;
constexpr int32_t kCompareScopeB = kPbFlag2;
constexpr int32_t kCompareNameA = kPbText;
constexpr int32_t kCompareNameB = kPbText2;
constexpr int32_t kCompareAnswer = kPbArg1;

// Copies through memcpy because a record is a plain byte array with no promised alignment; the
// 4-byte element index, for one, sits at offset 34.
int16_t Read16(const uint8_t* record, int32_t offset)
{
    int16_t v;
    std::memcpy(&v, record + offset, 2);
    return v;
}

int32_t Read32(const uint8_t* record, int32_t offset)
{
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

void Write16(uint8_t* record, int32_t offset, int16_t v)
{
    std::memcpy(record + offset, &v, 2);
}

// The variable's name as the record holds it, cut to its 31 characters.
void RecordName(const uint8_t* record, uint8_t* name)
{
    // The length byte comes from the record and may be anything up to 255; cutting it to 31 keeps
    // the copy inside the 32-byte name field and the caller's buffer.
    uint8_t length = record[kPointerName];
    if (length > kPointerNameCapacity)
        length = kPointerNameCapacity;
    name[0] = length;
    std::memcpy(name + 1, record + kPointerName + 1, length);
}

void DisposeEngineHandle(Handle h)
{
    // The manager does not exist before it is created or after it is ended, so the toolbox
    // disposes the handle then.
    if (gMemoryMgr != nullptr)
        gMemoryMgr->DisposeHandle(h);
    else
        TbHandleDispose(h);
}

} // namespace

// Both arguments must have all 42 bytes readable. Byte 0 selects the layout, so a variable never
// equals a table or field pointer. The type code at offset 40 takes no part in the comparison.
bool PointerRecordsEqual(const uint8_t* a, const uint8_t* b)
{
    if (a[kPointerIsVariable] != 0) {
        if (b[kPointerIsVariable] == 0 || Read32(a, kPointerElement) != Read32(b, kPointerElement))
            return false;
        // The scopes are not compared here: they go to the engine with the names, and its answer
        // decides.
        PluginParamBlock block;
        block.SetByte(kCompareScopeA, a[kPointerScope]);
        block.SetByte(kCompareScopeB, b[kPointerScope]);
        uint8_t name[kPointerNameCapacity + 1];
        RecordName(a, name);
        block.SetPString(kCompareNameA, name, kPointerNameCapacity);
        RecordName(b, name);
        block.SetPString(kCompareNameB, name, kPointerNameCapacity);
        CallEngine(kCompareNamesSelector, block);
        // A call that ends in an error counts as not equal, whatever the answer slot holds.
        return block.GetError() == 0 && block.GetInt32(kCompareAnswer) != 0;
    }
    if (b[kPointerIsVariable] != 0)
        return false;
    int16_t count = Read16(a, kPointerCount);
    if (Read16(a, kPointerField) != Read16(b, kPointerField) || Read16(a, kPointerTable) != Read16(b, kPointerTable) ||
        count != Read16(b, kPointerCount))
        return false;
    // An engine record never makes us read past its 42 bytes.
    if (count > kPointerMaxNumbers)
        count = kPointerMaxNumbers;
    // With the count cut to 16, the last number read is at offset 38 and ends at 40, just before
    // the type. A zero or negative count compares no numbers.
    for (int32_t i = 0; i < count; ++i) {
        if (Read16(a, kPointerNumbers + 2 * i) != Read16(b, kPointerNumbers + 2 * i))
            return false;
    }
    return true;
}

VPointer::VPointer()
{
    std::memset(fRecord, 0, sizeof fRecord);
}

VPointer::VPointer(const VPointer& other)
{
    std::memcpy(fRecord, other.fRecord, sizeof fRecord);
}

// Always reads 42 bytes, so the record must be complete and not null; SetRecord is the one that
// accepts null.
VPointer::VPointer(const uint8_t* record)
{
    std::memcpy(fRecord, record, sizeof fRecord);
}

VPointer::VPointer(int16_t table)
    : VPointer()
{
    Write16(fRecord, kPointerTable, table);
}

VPointer::VPointer(int16_t table, int16_t field)
    : VPointer()
{
    Write16(fRecord, kPointerTable, table);
    Write16(fRecord, kPointerField, field);
}

VPointer::VPointer(const VString& name, int32_t element, uint8_t scope)
    : VPointer()
{
    SetFromName(name, element, scope);
}

// A Pascal string holds at most 255 characters, so the temporary takes any name whole before it
// follows the same path as a VString.
VPointer::VPointer(ConstStringPtr name, int32_t element, uint8_t scope)
    : VPointer()
{
    VMacStr<255> text;
    text.FromMacPString(name);
    SetFromName(text, element, scope);
}

VValue* VPointer::Clone() const
{
    return new VPointer(*this);
}

// Pointers have no order; whether two designate the same thing is answered by PointerRecordsEqual.
int32_t VPointer::CompareTo(const VValue&, int32_t, int32_t) const
{
    return kCompareUnordered;
}

void VPointer::Clear()
{
    std::memset(fRecord, 0, sizeof fRecord);
    SetNull(false);
}

int16_t VPointer::GetPointerKind() const
{
    // Tested first because a variable's name occupies the bytes that hold the field and table
    // numbers in the other layout. Otherwise table 3 with field 0 is a table, table 3 with field 2
    // a field, and table 0 is nil whatever the field.
    if (fRecord[kPointerIsVariable] != 0)
        return kPointerVariable;
    int16_t table = Read16(fRecord, kPointerTable);
    int16_t field = Read16(fRecord, kPointerField);
    if (table != 0 && field == 0)
        return kPointerToTable;
    if (table != 0 && field != 0)
        return kPointerToField;
    return kPointerNil;
}

// Builds the text the engine resolves, then replaces the whole record with its answer. For scope
// 2, name abc and element 3, the text is the mark, abc and {3}: 7 characters, with 7 in the length
// byte.
void VPointer::SetFromName(const VString& name, int32_t element, uint8_t scope)
{
    uint8_t text[kResolveTextCapacity + 1] = {0};
    // text[0] is both the Pascal length and the write position. Characters beyond 80 are dropped
    // silently, so a very long name can lose its element suffix.
    auto append = [&text](const uint8_t* bytes, int32_t count) {
        for (int32_t i = 0; i < count && text[0] < kResolveTextCapacity; ++i)
            text[1 + text[0]++] = bytes[i];
    };
    if (scope == kScopeInterprocess)
        append(&kInterprocessMark, 1);
    uint8_t macName[256];
    name.ToPString(macName, 255, kCharSetMac);
    append(macName + 1, macName[0]);
    // Element 0 is a real index and adds {0}; a negative one means the whole variable and adds
    // nothing.
    if (element >= 0) {
        char index[16];
        int n = std::snprintf(index, sizeof index, "{%d}", int(element));
        append(reinterpret_cast<const uint8_t*>(index), n);
    }

    PluginParamBlock block;
    block.SetInt16(kPbTable, 0);
    block.SetPString(kPbText, text, kResolveTextCapacity);
    CallEngine(kResolvePointerSelector, block);
    Handle answer = block.GetHandle(kPbHandle);
    // Cleared before the answer is looked at, so a missing handle or one shorter than 42 bytes
    // leaves the nil pointer rather than the previous record.
    std::memset(fRecord, 0, sizeof fRecord);
    if (answer != nullptr) {
        if (TbHandleGetSize(answer) >= kPointerRecordSize)
            std::memcpy(fRecord, *answer, sizeof fRecord);
        // The answer is disposed here even when it was too short to use; the record keeps its own
        // copy of the bytes.
        DisposeEngineHandle(answer);
    }
    SetNull(false);
}

Handle VPointer::NewRecordHandle() const
{
    // Uses the same choice between manager and toolbox as DisposeEngineHandle, so a record can be
    // handed out while no manager exists.
    Handle h = gMemoryMgr != nullptr ? gMemoryMgr->NewHandle(kPointerRecordSize, 0) : TbHandleNew(kPointerRecordSize);
    if (h != nullptr)
        std::memcpy(*h, fRecord, sizeof fRecord);
    return h;
}

void VPointer::SetRecord(const uint8_t* record)
{
    if (record)
        std::memcpy(fRecord, record, kPointerRecordSize);
    else
        std::memset(fRecord, 0, kPointerRecordSize);
}
