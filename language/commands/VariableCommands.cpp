#include "language/commands/VariableCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/CommandFieldServices.h"
#include "toolbox/Memory.h"

#include "toolbox/Reals.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int16_t {
    kErrSortMemory = 68,
};

// The whole variable a parameter names; null (error 30) when it names none.
const VariableRef* WholeVariable(CommandCall& call, int16_t n, VariableRef& whole)
{
    if (n > call.count || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return nullptr;
    }
    if (!IsVariableOperand(call.Param(n))) {
        ThrowCommandError(kErrNotAVariable);
        return nullptr;
    }
    whole = OperandVariable(call.Param(n));
    whole.elementIndex = -1;
    whole.secondIndex = -1;
    return &whole;
}

// A copy of the variable's value the body owns; false (error raised) when it cannot
// be had.
bool ReadOwnCopy(const VariableRef& ref, LanguageValueRecord& copy)
{
    LanguageValueRecord shared;
    GetVariableRefValue(ref, shared);
    const bool copied = DuplicateValue(shared, copy);
    ReleaseFetchedValue(ref, shared);
    if (!copied)
        ThrowCommandError(kErrArrayMemory);
    return copied;
}

// The array a parameter names, shared with the variable (released by the caller with
// ReleaseFetchedValue); false with error 52 when it is no array.
bool ReadSharedArray(CommandCall& call, int16_t n, VariableRef& ref, LanguageValueRecord& array)
{
    if (!WholeVariable(call, n, ref))
        return false;
    GetVariableRefValue(ref, array);
    if (!IsArrayType(array.type) || array.type == kLvTwoDArray) {
        ReleaseFetchedValue(ref, array);
        ThrowCommandError(kErrorNotAnArray);
        return false;
    }
    return true;
}

void DeclareArrayBody(CommandCall& call)
{
    const uint8_t kind = DeclaredElementType(call.number);
    int16_t first = 1;
    int32_t elementSize = 0;
    if (call.number == 218) {
        elementSize = StringElementSize(std::clamp<int32_t>(GetLongParam(call, 1), 1, 255));
        first = 2;
    }
    VariableRef whole;
    if (!WholeVariable(call, first, whole))
        return;
    const int32_t size = GetLongParam(call, int16_t(first + 1));
    if (CommandErrorPending() || size < 0)
        return;
    LanguageValueRecord work;
    ArrayDeclaration at;
    at.variable = call.params[first - 1];
    SizeArrayVariable(kind, work, size, elementSize, at);
}

void ArraySizeBody(CommandCall& call)
{
    VariableRef ref;
    LanguageValueRecord array;
    if (!ReadSharedArray(call, 1, ref, array))
        return;
    const int32_t count = array.ArrayCount();
    ReleaseFetchedValue(ref, array);
    SetLongResult(call, count);
}

// The array kind a value starts when appended to an undefined variable.
uint8_t ArrayKindForValue(uint8_t type)
{
    switch (type) {
    case kLvReal: return kLvRealArray;
    case kLvInteger: return kLvIntegerArray;
    case kLvLong:
    case kLvTime: return kLvLongArray;
    case kLvDate: return kLvDateArray;
    case kLvAlpha:
    case kLvText:
    case kLvFixedString: return kLvTextArray;
    case kLvPicture: return kLvPictureArray;
    case kLvPointer: return kLvPointerArray;
    case kLvBoolean: return kLvBooleanArray;
    case kLvLong8: return kLvLong8Array;
    default: return kLvUndefined;
    }
}

// Whether an array of this kind takes the value.
bool ArrayTakes(uint8_t array, uint8_t value)
{
    switch (array) {
    case kLvRealArray:
    case kLvIntegerArray:
    case kLvLongArray: return value == kLvReal || value == kLvInteger || value == kLvLong || value == kLvTime;
    case kLvDateArray: return value == kLvDate;
    case kLvTextArray:
    case kLvStringArray: return value == kLvAlpha || value == kLvText || value == kLvFixedString;
    case kLvPictureArray: return value == kLvPicture;
    case kLvPointerArray: return value == kLvPointer;
    case kLvBooleanArray: return value == kLvBoolean;
    case kLvLong8Array: return value == kLvLong8;
    default: return false;
    }
}

void AppendBody(CommandCall& call)
{
    VariableRef whole;
    if (!WholeVariable(call, 1, whole) || call.count < 2) {
        if (call.count < 2)
            ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const LanguageValue& value = call.Param(2);
    LanguageValueRecord array;
    if (!ReadOwnCopy(whole, array))
        return;
    if (array.type == kLvUndefined) {
        if (RunningCompiledCode() || ArrayKindForValue(value.type) == kLvUndefined) {
            ThrowCommandError(kErrorWrongElementType);
            return;
        }
        if (!DeclareArray(array, ArrayKindForValue(value.type), 0, true, 0, true)) {
            ThrowCommandError(kErrArrayMemory);
            return;
        }
    }
    if (!ArrayTakes(array.type, value.type)) {
        ClearValue(array);
        ThrowCommandError(array.type == kLvUndefined || IsArrayType(array.type) ? kErrorWrongElementType
                                                                                : kErrorNotAnArray);
        return;
    }
    const int32_t count = array.ArrayCount() + 1;
    if (!DeclareArray(array, array.type, count, true, 0, false) || !SetArrayElementAt(array, count, -1, value)) {
        ClearValue(array);
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    SetVariableRefValue(whole, array);
}

void FindBody(CommandCall& call)
{
    VariableRef ref;
    LanguageValueRecord array;
    if (!ReadSharedArray(call, 1, ref, array))
        return;
    int32_t start = 1;
    GetOptionalLongParam(call, 3, &start);
    if (call.count < 2) {
        ReleaseFetchedValue(ref, array);
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    if (!ArrayTakes(array.type == kLvTextArray || array.type == kLvStringArray ? kLvTextArray : array.type,
                    call.Param(2).type)) {
        ReleaseFetchedValue(ref, array);
        ThrowCommandError(kErrorWrongElementType);
        return;
    }
    const int32_t found = FindInArray(array, call.Param(2), std::max(start, int32_t(0)));
    ReleaseFetchedValue(ref, array);
    SetLongResult(call, found);
}

// 229: the first array is the key; every other moves with it. A marker sets the key's
// direction: less-than descending, greater-than (the default) ascending.
void SortArraysBody(CommandCall& call)
{
    SortList list;
    std::vector<VariableRef> refs;
    std::vector<LanguageValueRecord> shared;
    int16_t direction = 1;
    bool failed = false;
    for (int16_t n = 1; n <= call.count && !failed; ++n) {
        const LanguageValue& p = call.Param(n);
        if (IsOperatorOperand(p, kOperatorLess) || IsOperatorOperand(p, kOperatorGreater)) {
            if (n == 2 || refs.size() == 1)
                direction = IsOperatorOperand(p, kOperatorLess) ? 0 : 1;
            continue;
        }
        VariableRef ref;
        LanguageValueRecord array;
        if (!ReadSharedArray(call, n, ref, array)) {
            failed = true;
            break;
        }
        refs.push_back(ref);
        shared.push_back(array);
    }
    if (!failed && !shared.empty()) {
        int32_t count = shared.front().ArrayCount();
        for (const LanguageValueRecord& a : shared)
            count = std::min(count, a.ArrayCount());
        for (const LanguageValueRecord& a : shared)
            list.arrays.push_back(a);
        list.elementCount = count;
        list.criteria.push_back(ArraySortCriterion{0, direction});
        if (SortArrays(list) != 0)
            ThrowCommandError(kErrSortMemory);
    } else if (!failed) {
        ThrowCommandError(kErrTooFewParameters);
    }
    for (size_t i = 0; i < shared.size(); ++i)
        ReleaseFetchedValue(refs[i], shared[i]);
}

void CopyArrayBody(CommandCall& call)
{
    VariableRef from, to;
    LanguageValueRecord source;
    if (!ReadSharedArray(call, 1, from, source))
        return;
    LanguageValueRecord copy;
    const bool copied = DuplicateValue(source, copy);
    ReleaseFetchedValue(from, source);
    if (!copied) {
        ThrowCommandError(kErrSortMemory);
        return;
    }
    if (!WholeVariable(call, 2, to)) {
        ClearValue(copy);
        return;
    }
    SetVariableRefValue(to, copy);
}

void ClearVariableBody(CommandCall& call)
{
    if (call.count < 1 || call.params[0] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const LanguageValue& p = call.Param(1);
    if (!IsVariableOperand(p)) {
        ThrowCommandError(kErrNotAVariable);
        return;
    }
    const VariableRef& ref = OperandVariable(p);
    if (ref.elementIndex != -1) {
        // An element is reset within its array.
        LanguageValueRecord array;
        VariableRef whole = ref;
        whole.elementIndex = -1;
        if (!ReadOwnCopy(whole, array))
            return;
        LanguageValueRecord empty = MakeUndefined();
        if (IsArrayType(array.type) && ref.elementIndex >= 0 && ref.elementIndex <= array.ArrayCount()) {
            LanguageValueRecord element;
            GetArrayElement(array, ref.elementIndex, -1, true, element);
            empty.type = element.type;
            ClearValue(element);
            if (empty.type == kLvFixedString)
                empty = MakeFixedString(255, PString(""));
            else if (empty.type == kLvText)
                empty = MakeText("", 0);
            SetArrayElementAt(array, ref.elementIndex, -1, empty);
            ClearValue(empty);
            SetVariableRefValue(whole, array);
        } else {
            ClearValue(array);
        }
        return;
    }
    LanguageValueRecord undefined = MakeUndefined();
    SetVariableRefValue(ref, undefined);
}

void TypeBody(CommandCall& call)
{
    if (call.count < 1 || call.params[0] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const LanguageValue& p = call.Param(1);
    if (IsFieldOperand(p)) {
        SetLongResult(call, DeclaredFieldType(OperandTable(p), OperandField(p)));
        return;
    }
    if (IsVariableOperand(p) && OperandVariable(p).elementIndex != -1) {
        VariableRef whole = OperandVariable(p);
        whole.elementIndex = -1;
        LanguageValueRecord array;
        GetVariableRefValue(whole, array);
        int32_t kind = 3;
        switch (array.type) {
        case kLvRealArray: kind = 1; break;
        case kLvIntegerArray: kind = 8; break;
        case kLvLongArray: kind = 9; break;
        case kLvDateArray: kind = 4; break;
        case kLvTextArray: kind = 2; break;
        case kLvPointerArray: kind = 23; break;
        case kLvStringArray: kind = 24; break;
        case kLvBooleanArray: kind = 6; break;
        default: break;
        }
        ReleaseFetchedValue(whole, array);
        SetLongResult(call, kind);
        return;
    }
    const uint8_t kind = GetOutParamKind(call, 1);
    SetLongResult(call, kind == kLvPicture ? 3 : kind);
}

// The kind a declaration number gives (kLvUndefined for none).
uint8_t DeclaredKind(int16_t number)
{
    switch (number) {
    case 282:
    case 283:
    case 352: return kLvLong;
    case 284: return kLvText;
    case 285: return kLvReal;
    case 286: return kLvPicture;
    case 293: return kLvFixedString;
    case 305: return kLvBoolean;
    case 306: return kLvTime;
    case 307: return kLvDate;
    case 354: return kLvLong8;
    case 604: return kLvBlob;
    default: return kLvUndefined;
    }
}

std::string CharactersOf(const LanguageValue& v)
{
    if (v.type == kLvText) {
        Handle h = v.TextHandle();
        return h && *h ? std::string(*h, size_t(std::min<int32_t>(v.TextCount(), TbHandleGetSize(h)))) : std::string();
    }
    uint8_t s[256] = {};
    if (v.type == kLvFixedString || v.type == kLvAlpha)
        GetValueText(v, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The value converted into the declared kind, keeping what can be kept.
LanguageValueRecord Declared(const LanguageValue& v, uint8_t kind, uint16_t length)
{
    const bool number = v.type == kLvLong || v.type == kLvTime || v.type == kLvInteger;
    const double real = v.type == kLvReal ? v.Real() : v.type == kLvInteger ? v.Integer() : number ? v.Long() : 0;
    switch (kind) {
    case kLvLong:
    case kLvTime: {
        const int32_t n = v.type == kLvReal ? RealToLong(v.Real()) : number ? int32_t(real) : 0;
        return kind == kLvLong ? MakeLong(n) : MakeTime(n);
    }
    case kLvReal: return MakeReal(v.type == kLvReal || number ? real : 0);
    case kLvText: {
        const std::string text = CharactersOf(v);
        return MakeText(text.data(), int32_t(text.size()));
    }
    case kLvFixedString: return MakeFixedString(length, PString(CharactersOf(v).substr(0, length)));
    case kLvBoolean: return MakeBoolean(false);
    case kLvDate: return MakeDate(0, 0, 0);
    case kLvLong8: return MakeLong8(0);
    default: {
        LanguageValueRecord empty = MakeUndefined();
        empty.type = kind;
        return empty;
    }
    }
}

// Declares each variable parameter; one whose kind (or string length) already fits
// keeps its content.
void DeclareVariablesBody(CommandCall& call)
{
    const uint8_t kind = DeclaredKind(call.number);
    int16_t first = 1;
    uint16_t length = 0;
    if (call.number == 293) {
        length = uint16_t(std::clamp<int32_t>(GetLongParam(call, 1), 1, 255));
        first = 2;
    }
    for (int16_t n = first; n <= call.count && !CommandErrorPending(); ++n) {
        const LanguageValue& p = call.Param(n);
        if (!IsVariableOperand(p))
            continue; // a method parameter: its kind is the caller's
        VariableRef ref = OperandVariable(p);
        ref.elementIndex = -1;
        LanguageValueRecord current;
        GetVariableRefValue(ref, current);
        const bool fits = current.type == kind && (kind != kLvFixedString || current.FixedCapacity() == length);
        if (fits) {
            ReleaseFetchedValue(ref, current);
            continue;
        }
        LanguageValueRecord declared = Declared(current, kind, length);
        ReleaseFetchedValue(ref, current);
        SetVariableRefValue(ref, declared);
    }
}

} // namespace

void InstallVariableCommands()
{
    RegisterCommandBody(218, DeclareArrayBody);
    RegisterCommandBody(274, ArraySizeBody);
    RegisterCommandBody(911, AppendBody);
    RegisterCommandBody(230, FindBody);
    RegisterCommandBody(229, SortArraysBody);
    RegisterCommandBody(226, CopyArrayBody);
    RegisterCommandBody(89, ClearVariableBody);
    RegisterCommandBody(295, TypeBody);
    for (int16_t number : {282, 283, 284, 285, 286, 293, 305, 306, 307, 352, 354, 604})
        RegisterCommandBody(number, DeclareVariablesBody);
}
