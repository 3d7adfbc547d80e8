/*
 * Moves values between ODBC column or parameter buffers and the language's variables and fields.
 * For results, StoreFromColumn builds an empty value of the destination's type, lets
 * CopyColumnToValue fill it from the column's buffer and hands it to the variable or to the
 * current record. For parameters, LoadParameter goes the other way, passing values to SetFromValue
 * slot by slot, with slots and elements counted from 1. Values read here are working copies to be
 * cleared, except once a destination has accepted one and owns its handles. fCut tells, after a
 * store, whether data was shortened on the way.
 */
#include "net/odbc/OdbcBindings.h"

#include "language/commands/CommandArguments.h"
#include "language/runtime/Arrays.h"
#include "engine/database/CurrentSelections.h"
#include "framework/core/VEngine.h"
#include "language/runtime/SelectionOperations.h"
#include "framework/core/VValue.h"
#include "language/services/CommandFieldServices.h"

#include <algorithm>

namespace {
// A subtable field holds records, not a value.
constexpr int16_t kFieldSubtableType = 7;
}
#include <memory>

bool BindSevenQVariable::Read(LanguageValueRecord& out)
{
    // Set first, so that callers ignoring the result, such as ValueType and ValueCount, find an
    // undefined value when the variable cannot be fetched.
    out = MakeUndefined();
    LanguageValueRecord shared;
    if (!GetVariableRefValue(fRef, shared))
        return false;
    // The fetched value is shared with the variable, so it is duplicated before being released;
    // the caller clears the duplicate.
    const bool ok = DuplicateValue(shared, out);
    ReleaseFetchedValue(fRef, shared);
    return ok;
}

uint8_t BindSevenQVariable::ValueType()
{
    LanguageValueRecord v;
    Read(v);
    const uint8_t t = v.type;
    ClearValue(v);
    return t == kLvUndefined ? fColumnType : t;
}

// An empty array counts 0, while a plain or undefined variable counts 1.
int32_t BindSevenQVariable::ValueCount()
{
    LanguageValueRecord v;
    Read(v);
    const int32_t n = IsArrayType(v.type) ? v.ArrayCount() : 1;
    ClearValue(v);
    return n;
}

int32_t BindSevenQVariable::BufferSize()
{
    LanguageValueRecord v;
    Read(v);
    int32_t size = 255;
    // An undefined variable is sized by the column's type, as ValueType reports it.
    if (v.type == kLvUndefined)
        v.type = fColumnType;
    switch (v.type) {
    case kLvAlpha: size = v.Alpha()[0]; break;
    case kLvText: case kLvTextArray: size = 32760; break;
    case kLvCompositePicture: case kLvPicture: case kLvBlob: size = 32700; break;
    case kLvStringArray:
        // A string array's data starts with a 16-bit size, used here; with no handle or fewer than
        // 2 bytes the default 255 stands.
        if (Handle h = v.DataHandle(); h != nullptr && TbHandleGetSize(h) >= 2)
            size = *reinterpret_cast<int16_t*>(*h);
        break;
    case kLvFixedString: size = v.FixedCapacity(); break;
    default: break;
    }
    ClearValue(v);
    return size;
}

// The type one fetched row takes inside an array. Picture arrays receive BLOBs, and text arrays
// fall to the default with any type not listed.
uint8_t ArrayResultElementType(uint8_t arrayType)
{
    switch (arrayType) {
    case kLvRealArray: return kLvReal;
    case kLvIntegerArray: return kLvInteger;
    case kLvLongArray: return kLvLong;
    case kLvDateArray: return kLvDate;
    case kLvPictureArray: return kLvBlob;
    case kLvStringArray: return kLvAlpha;
    case kLvBooleanArray: return kLvBoolean;
    default: return kLvText;
    }
}

uint8_t StoredResultType(uint8_t bindingType)
{
    return IsArrayType(bindingType) ? ArrayResultElementType(bindingType) : bindingType;
}

bool IsReadInPieces(uint8_t t)
{
    switch (t) {
    case kLvAlpha: case kLvText: case kLvFixedString: case kLvCompositePicture: case kLvPicture: case kLvBlob:
    case kLvUndefined:
        return true;
    default: return false;
    }
}

uint8_t UndefinedResultType(int16_t sqlType, SQLULEN columnSize)
{
    const uint8_t t = SQLTypeToValueType(sqlType);
    // An alpha holds at most 255 characters: a size of 255 stays alpha, while 256, or 0 for an
    // unknown size, becomes text.
    if (t == kLvAlpha && (columnSize == 0 || columnSize > 255))
        return kLvText;
    // A fixed string needs the capacity a declaration gives.
    if (t == kLvUndefined || t == kLvFixedString)
        return kLvText;
    return t;
}

void BindSevenQVariable::EmptyArray()
{
    LanguageValueRecord v;
    Read(v);
    if (IsArrayType(v.type) && v.ArrayCount() > 0) {
        // With false as last argument the call removes elements, here all of them from element 1;
        // StoreFromColumn passes true to add one.
        InsertArrayElements(v.ArrayCount(), 1, v, false);
        // The variable takes over the value's handles.
        if (SetVariableRefValue(fRef, v))
            v = MakeUndefined();
    }
    ClearValue(v);
}

// Each call on an array appends one element, so three rows stored into an emptied array leave
// three elements; any other variable is overwritten. Returns 0 when stored, 1 on failure.
int16_t BindSevenQVariable::StoreFromColumn(CODBCBind& column)
{
    fCut = false;
    LanguageValueRecord current;
    Read(current);
    const bool array = IsArrayType(current.type);
    LanguageValueRecord v = MakeUndefined();
    v.type = array ? ArrayResultElementType(current.type) : current.type;
    if (v.type == kLvUndefined)
        v.type = fColumnType;
    // The new value has no capacity of its own; it takes the declared one before the copy fills
    // it.
    if (v.type == kLvFixedString)
        v.Set<uint16_t>(kLvFixedCapacity, current.FixedCapacity());
    bool cut = false;
    const int16_t copied = CopyColumnToValue(column.Buffer(), v, &cut);
    // Either the conversion or the column's own fetch may have shortened the data. It is recorded
    // before the failure test, so it is current on both returns.
    fCut = cut || column.Truncated();
    if (copied != 0) {
        ClearValue(current);
        return 1;
    }
    if (!array) {
        ClearValue(current);
        return SetVariableRefValue(fRef, v) ? 0 : 1;
    }
    const int32_t n = current.ArrayCount();
    // The steps depend on their order: with 4 elements, one is inserted at 5, the count must then
    // be 5, and the value goes into element 5. If a step fails, the variable is never written.
    bool ok = InsertArrayElements(1, n + 1, current, true) == 0 && current.ArrayCount() == n + 1
              && SetArrayElementAt(current, n + 1, -1, v);
    ClearValue(v);
    if (ok)
        ok = SetVariableRefValue(fRef, current);
    // Written, the variable owns the handles.
    if (ok)
        current = MakeUndefined();
    // After a successful store this clears an undefined value, leaving the variable's handles
    // alone; after a failure it frees the working array.
    ClearValue(current);
    return ok ? 0 : 1;
}

// With three slots and element 0, array elements 1 to 3 fill slots 1 to 3, stopping at the first
// error. With element 2, that element alone goes into slot 1. A variable that is not an array
// fills slot 1 whatever the element.
int16_t BindSevenQParam::LoadParameter(CODBCBind& parameter, int32_t element)
{
    LanguageValueRecord current;
    Read(current);
    int16_t result = 0;
    const bool array = IsArrayType(current.type);
    auto slot = [&](int32_t index, int32_t into) {
        LanguageValueRecord e;
        GetArrayElement(current, index, -1, true, e);
        const int16_t r = parameter.SetFromValue(e, into);
        ClearValue(e);
        return r;
    };
    const int32_t n = parameter.Buffer().Count();
    if (array && element > 0) {
        result = slot(element, 1);
    } else if (!array || n == 1) {
        result = array ? slot(1, 1) : parameter.SetFromValue(current, 1);
    } else {
        for (int32_t i = 1; i <= n && result == 0; ++i)
            result = slot(i, i);
    }
    ClearValue(current);
    return result;
}

// ------------------------------------------------------------------ fields

BindSevenQField::BindSevenQField(int16_t number, int16_t table, int16_t field, int16_t direction)
    : BindSevenQVar(number, direction), fFieldType(255), fField(field), fTable(table)
{
    // Without an engine, or when it answers a negative type, fFieldType keeps its initial 255.
    if (gEngine != nullptr) {
        const int16_t type = gEngine->GetFieldType(table, field, false);
        if (type >= 0)
            fFieldType = uint8_t(type);
    }
}

int32_t BindSevenQField::BufferSize()
{
    switch (fFieldType) {
    case kLvAlpha: case kLvText: case kLvFixedString: return 32760;
    case kLvCompositePicture: case kLvBlob: return 32700;
    default: return 255;
    }
}

int16_t BindSevenQField::StoreFromColumn(CODBCBind& column)
{
    fCut = false;
    // The type is asked again here rather than taken from fFieldType; an unknown field or a
    // subtable is refused before anything is copied.
    const int16_t type = gCommandFieldServices.FieldType(fTable, fField);
    if (type < 0 || type == kFieldSubtableType)
        return 1;
    LanguageValueRecord v = MakeUndefined();
    v.type = uint8_t(type);
    bool cut = false;
    const int16_t copied = CopyColumnToValue(column.Buffer(), v, &cut);
    fCut = cut || column.Truncated();
    if (copied != 0) {
        ClearValue(v);
        return 1;
    }
    // Stored, the record owns the value's handles.
    if (gCommandFieldServices.SetFieldValue(fTable, fField, v))
        return 0;
    ClearValue(v);
    return 1;
}

// Loads a selected record as the table's current one, then reads the field from it. The table
// stays on that record afterwards.
bool BindSevenQField::ReadAt(int32_t position, LanguageValueRecord& out)
{
    out = MakeUndefined();
    // The gateway reads the field; the selection is walked here, as its selectors
    // are not served yet.
    TableSelection* selection = SelectionOf(fTable);
    if (gEngine == nullptr || selection == nullptr || position < 1 || position > selection->count)
        return false;
    // Positions count from 1 but the selection from 0: position 3 selects index 2.
    selection->position = position - 1;
    GotoRecordSelecting(SelectedRecordNumber(position - 1, fTable), fTable, false);
    // Read as the language reads a field, so pictures and BLOBs pass too.
    return gCommandFieldServices.GetFieldValue(fTable, fField, out);
}

int32_t BindSevenQFieldParam::ValueCount()
{
    const TableSelection* selection = SelectionOf(fTable);
    return selection != nullptr ? selection->count : 0;
}

int16_t BindSevenQFieldParam::LoadParameter(CODBCBind& parameter, int32_t element)
{
    auto slot = [&](int32_t position, int32_t into) -> int16_t {
        LanguageValueRecord v;
        if (!ReadAt(position, v))
            return 1;
        const int16_t r = parameter.SetFromValue(v, into);
        ClearValue(v);
        return r;
    };
    if (element > 0)
        return slot(element, 1);
    // The shorter side decides: 10 slots and 4 selected records fill slots 1 to 4. An empty
    // selection loads nothing and returns 0.
    const int32_t n = std::min<int32_t>(parameter.Buffer().Count(), ValueCount());
    int16_t result = 0;
    for (int32_t i = 1; i <= n && result == 0; ++i)
        result = slot(i, i);
    return result;
}
