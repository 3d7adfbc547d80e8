/*
 * Connects a grid's data to a language variable that holds an array, found by name and scope at
 * the time of use instead of through a kept pointer. An element access goes through LoadValue,
 * which fills a record from the variable, then works on the elements through the record's data
 * handle; a change ends in StoreValue, which puts the record back and lets the change be counted.
 * RefreshRowCount compares that counter with the last one it saw to decide whether the row count
 * must be read again. Element 0 exists besides the counted rows, so valid indices run from 0 to
 * the count. The binding itself, meaning name, scope and data type but not the elements, can be
 * saved to and read from an IFF chunk or a stream.
 */
#include "forms/listbox/VGridData.h"

#include "framework/core/VEngine.h"
#include "framework/core/VPictureValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VIFFFile.h"
#include "framework/files/VStream.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// With its length byte, a name of this length takes 32 bytes, just the room between offsets 2 and
// 34 of the record that GetVariableRef fills.
constexpr int32_t kNameLimit = 31;
// The string length given to DeclareArray when ConvertArray or EnsureVariable makes a string
// array.
constexpr int16_t kStringArrayLength = 80;

// Variable lookups take one of three scopes, so a scope that was not given is looked up as a
// process variable.
uint8_t ScopeByte(int32_t scope)
{
    return scope == kGridScopeLocal || scope == kGridScopeInterprocess ? uint8_t(scope) : uint8_t(kScopeProcess);
}

// Makes a new object on each call, as GetValue does for its other results, so the caller can treat
// them all alike.
VValue* NullEmpty()
{
    auto* v = new VEmpty();
    v->SetNull(true);
    return v;
}

// The element's text of a value: a string as it is, anything else as its display text.
void ValueText(const VValue& value, VText& out)
{
    if (value.GetKind() == kValueString)
        out.FromString(static_cast<const VString&>(value));
    else
        value.FormatInto(out, nullptr);
}

// A string array's block starts with a 16-bit element size, ahead of the elements. A missing or
// too short block gives 0, which ElementHandleBytes turns into -1.
int32_t StringElementBytes(const LanguageValue& array)
{
    Handle h = array.DataHandle();
    if (!h || TbHandleGetSize(h) < 2)
        return 0;
    int16_t size = 0;
    std::memcpy(&size, *h, 2);
    return size;
}

// Bytes of the element handle once the array holds `count` elements (element 0 too);
// -1 when that cannot be.
int64_t ElementHandleBytes(const LanguageValue& array, int64_t count)
{
    // Booleans are packed one bit each and rounded up to 16-bit words: a count of 15 needs 16 bits
    // and 2 bytes, a count of 16 needs 17 bits and 4 bytes.
    if (array.type == kLvBooleanArray)
        return ((count + 1) + 15) / 16 * 2;
    const int64_t size = array.type == kLvStringArray ? StringElementBytes(array) : ArrayElementSize(array.type);
    if (size <= 0)
        return -1;
    // The count is 64 bits wide so that a large request cannot overflow before the caller checks
    // it. A string array of 10 elements of 20 bytes needs 2 + 20 x 11 = 222 bytes.
    return (array.type == kLvStringArray ? 2 : 0) + size * (count + 1);
}

// A range test, so it depends on the order of the array type constants: a type added between these
// two becomes one whose rows can be inserted and deleted.
bool IsRowArray(uint8_t type) { return type >= kLvTwoDArray && type <= kLvBooleanArray; }

} // namespace

// The name is a Pascal string in the Mac character set: its length is in byte 0 and its text
// starts at byte 1. Characters of the VString are counted from 1.
std::u16string GridPascalToUnits(ConstStringPtr name)
{
    VStr<255> s;
    s.FromBytes(name + 1, 0, name[0], kCharSetMac);
    std::u16string units;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        units.push_back(s.GetUniCharAt(i));
    return units;
}

void GridUnitsToString(const std::u16string& units, VString& out)
{
    out.FromUniChars(units.data(), 0, int32_t(units.size()));
}

// Times share the long array, so the array's type alone cannot tell them from plain longs;
// GetValue, GetValueKind and GetElementType look at fDataType for that. A data type without a
// case, such as none, gives a text array.
uint8_t GridArrayTypeOfDataType(uint8_t dataType)
{
    switch (dataType) {
    case kGridDataString: return kLvStringArray;
    case kGridDataReal: return kLvRealArray;
    case kGridDataDate: return kLvDateArray;
    case kGridDataTime: return kLvLongArray;
    case kGridDataPicture: return kLvPictureArray;
    case kGridDataBoolean: return kLvBooleanArray;
    default: return kLvTextArray;
    }
}

VGridVarData::VGridVarData(const VString& name, int32_t scope) { SetVariableName(name, scope); }

void VGridVarData::SetVariableName(const VString& name, int32_t scope)
{
    // One call sets both the bare name and the scope, so the two stay in step.
    fScope = VEngine::ClassifyVariableName(fName, name, scope);
}

void VGridVarData::GetVariableName(VString& out) const
{
    // The interprocess prefix is not part of fName and is put back here; a local or process name
    // comes out bare.
    out.FromAnsiCString(fScope == kGridScopeInterprocess ? "<>" : "");
    out.AppendMacPString(fName);
}

// A variable that exists but is undefined counts as not found. The stamp is written in either
// case, and is 0 when the binding has no name.
bool VGridVarData::LoadValue(LanguageValueRecord& out, uint32_t* stamp)
{
    auto& record = out;
    uint32_t counter = 0;
    bool found = fName[0] != 0 && GetVariableByName(nullptr, ScopeByte(fScope), fName, record, nullptr, nullptr,
                                                     &counter);
    if (stamp)
        *stamp = counter;
    return found && out.type != kLvUndefined;
}

void VGridVarData::StoreValue(const LanguageValue& value)
{
    if (fName[0] == 0)
        return;
    // The same array changed in place (its count or current element): the store would
    // take the changed record for another value and free the elements both share, so
    // the record is written into the variable's entry and the entry counts a change.
    V7QVariables* table = VariableTable(nullptr, ScopeByte(fScope));
    Handle entry = table ? table->FindEntry(fName) : nullptr;
    // The size test keeps the copies below inside the entry's block.
    if (entry && IsArrayType(value.type) && TbHandleGetSize(entry) >= int32_t(kEntryValue) + int32_t(kLanguageValueSize)) {
        LanguageValue held;
        std::memcpy(&held, *entry + kEntryValue, kLanguageValueSize);
        // The same data handle means that the record describes the array already held. A new
        // array, or one of another type, takes the ordinary store at the end.
        if (held.type == value.type && held.DataHandle() == value.DataHandle()) {
            std::memcpy(*entry + kEntryValue, value.Bytes(), kLanguageValueSize);
            // This path goes around SetVariableByName, so the count of changes has to be raised by
            // hand; otherwise an edit in place would pass unnoticed.
            const uint32_t counter = EntryCounter(entry) + 1;
            std::memcpy(*entry + kEntryCounter, &counter, 4);
            return;
        }
    }
    SetVariableByName(nullptr, ScopeByte(fScope), fName, value);
}

// A variable that is not an array still reports its own type, with a count of 0. The longer
// overload reports kLvUndefined for it instead.
void VGridVarData::GetArrayInfo(int32_t* count, uint8_t* type)
{
    LanguageValueRecord v;
    const bool defined = LoadValue(v);
    *count = defined && IsArrayType(v.type) ? v.ArrayCount() : 0;
    *type = defined ? v.type : uint8_t(kLvUndefined);
}

// The handle is the one in the loaded record, not a copy of the elements, so the caller must not
// dispose of it.
void VGridVarData::GetArrayInfo(int32_t* count, Handle* data, int16_t* element, uint8_t* type)
{
    LanguageValueRecord v;
    const bool array = LoadValue(v) && IsArrayType(v.type);
    *count = array ? v.ArrayCount() : 0;
    *data = array ? v.DataHandle() : nullptr;
    *element = array ? v.ArrayCurrent() : int16_t(0);
    *type = array ? v.type : uint8_t(kLvUndefined);
}

// Builds a record around a block the caller already has. When that is the block the variable
// holds, StoreValue only updates the record, which is how a new count or current element is set in
// place.
void VGridVarData::StoreArray(int32_t count, Handle data, int16_t element, uint8_t type)
{
    if (!IsArrayType(type) || count < 0 || data == nullptr)
        return;
    LanguageValueRecord v;
    v.type = type;
    v.Set<int32_t>(kLvArrayCount, count);
    v.SetHandle(kLvDataHandle, data);
    v.Set<int16_t>(kLvArrayCurrent, element);
    StoreValue(v);
}

int32_t VGridVarData::GetArrayCount()
{
    int32_t count = 0;
    uint8_t type = 0;
    GetArrayInfo(&count, &type);
    return count;
}

// Changes only a variable that already holds an array; it does not create one, which is the work
// of EnsureVariable and ConvertArray.
void VGridVarData::ResizeArray(int32_t count)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || !IsArrayType(v.type))
        return;
    if (DeclareArray(v, kLvUndefined, count, true, 0, false))
        StoreValue(v);
}

void VGridVarData::ConvertArray(uint8_t arrayType)
{
    if (fName[0] == 0)
        return;
    LanguageValueRecord v;
    const bool defined = LoadValue(v);
    // In compiled code an undefined variable takes the array that ResolveCompiledArray supplies,
    // and the type asked for is not used.
    if (!defined && RunningCompiledCode()) {
        if (ResolveCompiledArray(v))
            StoreValue(v);
        return;
    }
    switch (arrayType) {
    case kLvRealArray:
    case kLvIntegerArray:
    case kLvLongArray:
    case kLvDateArray:
    case kLvPictureArray:
    case kLvPointerArray:
    case kLvStringArray:
    case kLvBooleanArray: break;
    // Every type not listed above, a two-dimensional array included, is replaced by text.
    default: arrayType = kLvTextArray;
    }
    // An array already of the right type keeps its elements.
    if (defined && v.type == arrayType)
        return;
    // The new array starts from a blank record with no rows: the old elements are not converted or
    // carried over.
    LanguageValueRecord made;
    if (DeclareArray(made, arrayType, 0, true, arrayType == kLvStringArray ? kStringArrayLength : 0, false))
        StoreValue(made);
}

// Creates the array only when the variable is undefined. A defined one is left as it is, whatever
// its type, where ConvertArray would replace an array of another type.
void VGridVarData::EnsureVariable()
{
    if (fName[0] == 0)
        return;
    LanguageValueRecord v;
    if (LoadValue(v))
        return;
    if (RunningCompiledCode()) {
        if (ResolveCompiledArray(v))
            StoreValue(v);
        return;
    }
    const uint8_t type = GridArrayTypeOfDataType(fDataType);
    LanguageValueRecord made;
    if (DeclareArray(made, type, 0, true, type == kLvStringArray ? kStringArrayLength : 0, false))
        StoreValue(made);
}

// The caller owns the result. Row 0 is valid; a missing array, a row out of range or an array type
// without a case gives a null empty value, so the result is never a null pointer.
VValue* VGridVarData::GetValue(int32_t row)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || !IsArrayType(v.type) || row < 0 || row > v.ArrayCount())
        return NullEmpty();
    const uint8_t* a = v.Bytes();
    switch (v.type) {
    case kLvRealArray: return new VReal(VEngine::GetArrayReal(a, row));
    case kLvIntegerArray: return new VReal(VEngine::GetArrayInteger(a, row));
    case kLvLongArray:
        if (fDataType == kGridDataTime)
            return new VHour(VEngine::GetArrayLong(a, row));
        return new VReal(VEngine::GetArrayLong(a, row));
    case kLvDateArray: {
        DateRecord d;
        VEngine::GetArrayDate(a, row, d);
        return new VDate(d);
    }
    case kLvTextArray: {
        auto* t = new VText();
        VEngine::GetArrayText(a, row, *t);
        return t;
    }
    case kLvStringArray: {
        auto* s = new VStr<255>();
        VEngine::GetArrayText(a, row, *s);
        return s;
    }
    case kLvPictureArray: {
        Handle block = v.DataHandle();
        uint32_t id = 0;
        // Picture elements are 32-bit forms of handles, 4 bytes apart: row 3 starts at byte 12. An
        // element without a handle, or with an empty one, reads as an empty picture.
        std::memcpy(&id, *block + row * 4, 4);
        Handle picture = TbHandleFrom32(id);
        if (!picture || TbHandleGetSize(picture) <= 0)
            return new VPictureValue();
        return new VPictureValue(*picture, TbHandleGetSize(picture));
    }
    case kLvBooleanArray: return new VBoolean(VEngine::GetArrayBoolean(a, row));
    default: return NullEmpty();
    }
}

// Does nothing when the variable is not an array or the row is outside 0 to the count; it does not
// grow the array.
void VGridVarData::SetValue(int32_t row, const VValue* value)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || !IsArrayType(v.type) || row < 0 || row > v.ArrayCount())
        return;
    // A null pointer is replaced by a null empty value, so the cases below can ask for a number,
    // date or text without testing the pointer each time.
    VEmpty none;
    none.SetNull(true);
    const VValue& given = value ? *value : static_cast<const VValue&>(none);
    uint8_t* a = v.Bytes();
    switch (v.type) {
    case kLvRealArray: VEngine::SetArrayReal(a, row, given.GetReal()); break;
    case kLvIntegerArray: VEngine::SetArrayInteger(a, row, given.GetWord()); break;
    case kLvLongArray: VEngine::SetArrayLong(a, row, given.GetLong()); break;
    case kLvDateArray: {
        DateRecord d;
        VEngine::SetArrayDate(a, row, given.GetDate(d));
        break;
    }
    case kLvTextArray:
    case kLvStringArray: {
        // A string element is cut to its size - 1, so its length byte stays inside it.
        VText text;
        ValueText(given, text);
        VEngine::SetArrayText(a, row, text);
        break;
    }
    case kLvPictureArray: {
        Handle block = v.DataHandle();
        uint32_t id = 0;
        std::memcpy(&id, *block + row * 4, 4);
        // The element owns its picture block, so the old one is released before its handle is
        // overwritten.
        if (Handle old = TbHandleFrom32(id))
            TbHandleDispose(old);
        // Stays null when the value is not a picture; the element then gets 0, which GetValue
        // reads as an empty picture.
        Handle made = nullptr;
        if (given.GetKind() == kValuePicture) {
            const auto& picture = static_cast<const VPictureValue&>(given);
            const int32_t size = picture.GetDataLength();
            made = TbHandleNew(std::max(size, 0));
            if (made && size > 0)
                std::memcpy(*made, *picture.GetData(), size_t(size));
        }
        id = made ? TbHandleTo32(made) : 0;
        // The block is dereferenced again here, not through a pointer taken before the allocation,
        // because a handle's block may move when memory is allocated.
        std::memcpy(*block + row * 4, &id, 4);
        break;
    }
    case kLvBooleanArray: VEngine::SetArrayBoolean(a, row, given.GetBoolean()); break;
    default: return;
    }
    // The element has already changed in the block both records share, so this store mainly takes
    // the in-place path of StoreValue and counts the change.
    StoreValue(v);
}

// The work behind InsertRows and DeleteRows. True means done or nothing to do, as with a count of
// 0, a negative position or a language error already pending. False means that the variable has no
// suitable array, the position to delete is outside 1 to the count, or the operation failed.
bool VGridVarData::InsertOrDelete(int32_t at, int32_t count, bool insert)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || !IsRowArray(v.type))
        return false;
    if (CommandErrorPending() || at < 0)
        return true;
    const int32_t total = v.ArrayCount();
    if (!insert && (at < 1 || at > total))
        return false;
    if (count <= 0)
        return true;
    if (insert) {
        // The room is made first, so that a shortage answers false with nothing
        // changed and no language error raised.
        const int64_t bytes = ElementHandleBytes(v, int64_t(total) + count);
        Handle block = v.DataHandle();
        // Handle sizes are 32-bit, so a larger need is refused before the narrowing below.
        if (bytes < 0 || bytes > 0x7FFFFFFF || !block)
            return false;
        // The block only grows here. With 10 rows of 4-byte elements, adding 5 needs 4 x 16 = 64
        // bytes, element 0 included.
        if (bytes > TbHandleGetSize(block)) {
            TbHandleSetSize(block, int32_t(bytes));
            // The size is read back because that is how a failed resize shows.
            if (TbHandleGetSize(block) != int32_t(bytes))
                return false;
        }
    }
    // New rows of a two-dimensional array are arrays like row 0: its type and count,
    // over a zeroed block of its block's size. The blocks are made before anything moves.
    std::vector<Handle> rows;
    LanguageValue rowZero;
    if (insert && v.type == kLvTwoDArray) {
        // The block of a two-dimensional array is a run of language value records, with row 0
        // first, so its start is row 0's record.
        std::memcpy(rowZero.Bytes(), *v.DataHandle(), sizeof rowZero);
        // When row 0 is not an array there is no pattern to follow, and no blocks are made.
        const Handle zeroBlock = IsArrayType(rowZero.type) ? rowZero.DataHandle() : nullptr;
        if (zeroBlock != nullptr) {
            for (int32_t i = 0; i < count; ++i) {
                Handle h = TbHandleNewZeroed(TbHandleGetSize(zeroBlock));
                if (h == nullptr) {
                    // A shortage part way releases the blocks made so far and leaves the rows
                    // unmoved.
                    for (Handle made : rows)
                        TbHandleDispose(made);
                    return false;
                }
                rows.push_back(h);
            }
        }
    }
    const int32_t before = v.ArrayCount();
    const int16_t error = InsertArrayElements(count, at, v, insert);
    // The new blocks are used only if the array really grew by the full count; otherwise they
    // still belong to this method and are released below.
    if (!rows.empty() && error == 0 && v.ArrayCount() == before + count) {
        // A position past the end is taken as just after the last row: with 5 rows, inserting 2 at
        // 9 fills rows 6 and 7.
        const int32_t first = std::min(at, before + 1);
        for (int32_t i = 0; i < count; ++i) {
            LanguageValue row;
            row.type = rowZero.type;
            row.Set<int32_t>(kLvArrayCount, rowZero.ArrayCount());
            // From here the array owns the block, so each new row needs one of its own; sharing
            // row 0's would make an edit in one row show in the other.
            row.SetHandle(kLvDataHandle, rows[size_t(i)]);
            row.Set<int16_t>(kLvArrayCurrent, 0);
            std::memcpy(*v.DataHandle() + size_t(first + i) * sizeof row, row.Bytes(), sizeof row);
        }
    } else {
        for (Handle made : rows)
            TbHandleDispose(made);
    }
    // Also runs after an error, so the variable's record agrees with what the call left in v.
    StoreValue(v);
    return error == 0;
}

bool VGridVarData::InsertRows(int32_t at, int32_t count) { return InsertOrDelete(at, count, true); }

bool VGridVarData::DeleteRows(int32_t at, int32_t count) { return InsertOrDelete(at, count, false); }

// Copies which variable is meant, not its elements: afterwards both bindings work on the same
// array.
void VGridVarData::CopyFrom(const VGridData& source)
{
    VGridData::CopyFrom(source);
    if (source.IsVariableBinding()) {
        const auto& other = static_cast<const VGridVarData&>(source);
        std::memcpy(fName, other.fName, sizeof fName);
        fScope = other.fScope;
        fDataType = other.fDataType;
    } else {
        // A source of another kind leaves this binding without a name, which makes LoadValue fail
        // and StoreValue do nothing.
        fName[0] = 0;
        fScope = kGridScopeNotGiven;
        fDataType = kGridDataNone;
    }
}

// Types without a case, among them pointer and two-dimensional arrays, and undefined variables
// give kValueEmpty.
int32_t VGridVarData::GetValueKind()
{
    int32_t count = 0;
    uint8_t type = 0;
    GetArrayInfo(&count, &type);
    switch (type) {
    case kLvRealArray: return kValueReal;
    case kLvIntegerArray: return kValueWord;
    case kLvLongArray: return fDataType == kGridDataTime ? kValueHour : kValueLong;
    case kLvDateArray: return kValueDate;
    case kLvTextArray:
    case kLvStringArray: return kValueString;
    case kLvPictureArray: return kValuePicture;
    case kLvBooleanArray: return kValueBoolean;
    default: return kValueEmpty;
    }
}

// Answers with the language's own type for one element. It keeps text and fixed strings apart,
// which GetValueKind reports as one kind.
int32_t VGridVarData::GetElementType()
{
    int32_t count = 0;
    uint8_t type = 0;
    GetArrayInfo(&count, &type);
    switch (type) {
    case kLvRealArray: return kLvReal;
    case kLvIntegerArray: return kLvInteger;
    case kLvLongArray: return fDataType == kGridDataTime ? kLvTime : kLvLong;
    case kLvDateArray: return kLvDate;
    case kLvTextArray: return kLvText;
    case kLvStringArray: return kLvFixedString;
    case kLvPictureArray: return kLvPicture;
    case kLvBooleanArray: return kLvBoolean;
    default: return kLvUndefined;
    }
}

bool VGridVarData::RefreshRowCount()
{
    LanguageValueRecord v;
    uint32_t stamp = 0;
    const bool defined = LoadValue(v, &stamp);
    // The comparison is made in 64 bits so that a stamp above 0x7FFFFFFF does not turn negative.
    // True tells that the variable changed, even if its row count did not.
    if (int64_t(stamp) == fStamp)
        return false;
    fStamp = stamp;
    fRowCount = defined && IsArrayType(v.type) ? v.ArrayCount() : 0;
    return true;
}

void VGridVarData::SetCurrentRow(int32_t row)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || !IsArrayType(v.type) || row < 0 || row > v.ArrayCount())
        return;
    // The current element is a 16-bit field, so row 40000 is kept as 32767.
    VEngine::SetArrayCurrent(v.Bytes(), int16_t(std::min(row, 32767)));
    StoreValue(v);
}

// Gives -1 when there is no array, which stays distinct from a current element of 0.
int32_t VGridVarData::GetCurrentRow()
{
    LanguageValueRecord v;
    if (!LoadValue(v) || !IsArrayType(v.type))
        return -1;
    return v.ArrayCurrent();
}

// Fills a record of kGridVariableRefSize bytes, which the caller must provide: 1 at byte 0, the
// scope at byte 1, the Pascal name from byte 2 and a 32-bit index of -1 at byte 34. Clearing it
// first leaves zeros after a short name.
bool VGridVarData::GetVariableRef(uint8_t* record)
{
    std::memset(record, 0, kGridVariableRefSize);
    record[0] = 1;
    record[1] = uint8_t(fScope);
    std::memcpy(record + 2, fName, size_t(fName[0]) + 1);
    const int32_t index = -1;
    std::memcpy(record + 34, &index, 4);
    return true;
}

// Writes the name, the scope and the data type in the order ReadChunk expects. Each step runs only
// if the one before succeeded, so the first error is the one returned.
int32_t VGridVarData::WriteChunk(IFFContext* context)
{
    int32_t r = IFFBeginChunk(context, kGridVarDataTag, kIFFSizeUnknown);
    const uint8_t tail[2] = { uint8_t(fScope), fDataType };
    if (r == 0)
        r = IFFWriteUniString(context, GridPascalToUnits(fName));
    if (r == 0)
        r = IFFWriteBytes(context, tail, 2);
    if (r == 0)
        r = IFFEndChunk(context);
    return r;
}

int32_t VGridVarData::ReadChunk(IFFContext* context)
{
    std::u16string units;
    int32_t r = IFFReadUniString(context, &units, kNameLimit);
    if (r != 0)
        return r;
    VStr<255> name;
    GridUnitsToString(units, name);
    uint8_t scope = 0;
    if ((r = IFFReadBytes(context, &scope, 1)) != 0)
        return r;
    // A stored binding names a process or an interprocess variable.
    SetVariableName(name, scope == kGridScopeInterprocess ? kGridScopeInterprocess : kGridScopeProcess);
    // The data type is optional: a chunk that ends after the scope loads without error and leaves
    // fDataType as it was.
    if (IFFChunkBytesLeft(context) > 0) {
        uint8_t type = 0;
        if ((r = IFFReadBytes(context, &type, 1)) != 0)
            return r;
        // A type beyond the known range is read as text, so that the switches on it meet a known
        // value.
        fDataType = type > kGridDataBoolean ? decltype(type)(kGridDataText) : type;
    }
    return 0;
}

// The tag goes first, and ReadFromStream does not read it: whoever loads the binding must have
// taken the tag from the stream already.
int32_t VGridVarData::WriteToStream(VStream* stream, int32_t)
{
    stream->PutLong(int32_t(kGridVarDataTag));
    VStr<255> name;
    name.FromBytes(fName + 1, 0, fName[0], kCharSetMac);
    name.WriteToStream(stream, 0);
    stream->PutByte(uint8_t(fScope));
    stream->PutByte(fDataType);
    return stream->GetError();
}

int32_t VGridVarData::ReadFromStream(VStream* stream, int32_t)
{
    VStr<255> name;
    int32_t r = name.ReadFromStream(stream, 0);
    // An empty name is reported by a code of its own, which is not a failure here; the scope and
    // type bytes still follow and must be read.
    if (r != 0 && r != kStringStoredEmpty)
        return r;
    uint8_t scope = 0, type = 0;
    if ((r = stream->ReadByte(scope)) != 0 || (r = stream->ReadByte(type)) != 0)
        return r;
    // Scopes up to kGridScopeInterprocess are kept as stored, while ReadChunk turns all but the
    // interprocess one into process.
    SetVariableName(name, scope <= kGridScopeInterprocess ? scope : decltype(scope)(kGridScopeProcess));
    // Unlike in ReadChunk, kGridDataNone is let through explicitly, so a binding without a data
    // type keeps that state.
    fDataType = type > kGridDataBoolean && type != kGridDataNone ? decltype(type)(kGridDataText) : type;
    return 0;
}

// Accepts only a long array, with no conversion from other numeric types; 0 can therefore mean a
// stored 0, a wrong type or a row out of range.
int32_t VGridVarData::GetLongElement(int32_t row)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || v.type != kLvLongArray || row < 0 || row > v.ArrayCount())
        return 0;
    return VEngine::GetArrayLong(v.Bytes(), row);
}

void VGridVarData::SetLongElement(int32_t row, int32_t value)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || v.type != kLvLongArray || row < 0 || row > v.ArrayCount())
        return;
    VEngine::SetArrayLong(v.Bytes(), row, value);
    StoreValue(v);
}

// Reads a boolean array only; false also stands for a wrong type or a row out of range.
bool VGridVarData::GetBitElement(int32_t row)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || v.type != kLvBooleanArray || row < 0 || row > v.ArrayCount())
        return false;
    return VEngine::GetArrayBoolean(v.Bytes(), row);
}

void VGridVarData::SetBitElement(int32_t row, bool value)
{
    LanguageValueRecord v;
    if (!LoadValue(v) || v.type != kLvBooleanArray || row < 0 || row > v.ArrayCount())
        return;
    // Booleans share words in the block, so one row is set through the engine's call, not by
    // writing bytes directly.
    VEngine::SetArrayBoolean(v.Bytes(), row, value);
    StoreValue(v);
}
