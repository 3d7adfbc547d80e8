#include "language/commands/VariableCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/PointerValues.h"
#include "engine/database/NamedSets.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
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
    kErrNilPointer = 17,
    kErrSortMemory = 68,
    kErrNotNumericDirections = 73,
    kErrSizesDiffer = 74,
    kErrUndefinedPointee = 75,
    kErrNotAnArrayParameter = 76,
    kErrBadPointerName = 77,
    kErrNoSortKey = 78,
    kMessageProcessVariableRead = 30,
    kPunctuationList = 104,
    kLocalMarkItem = 12,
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
// ReleaseFetchedValue); false with error 52 when it is no array. An element of a
// two-dimensional array names its row; the whole of one is taken only when `rows`.
bool ReadSharedArray(CommandCall& call, int16_t n, VariableRef& ref, LanguageValueRecord& array, bool rows = false)
{
    if (!WholeVariable(call, n, ref))
        return false;
    if (const VariableRef& given = OperandVariable(call.Param(n)); given.elementIndex >= 0) {
        LanguageValueRecord whole;
        GetVariableRefValue(ref, whole);
        const bool twoDimensions = whole.type == kLvTwoDArray;
        ReleaseFetchedValue(ref, whole);
        if (twoDimensions) {
            ref = given;
            ref.secondIndex = -1;
        }
    }
    GetVariableRefValue(ref, array);
    if (!IsArrayType(array.type) || (array.type == kLvTwoDArray && !rows)) {
        ReleaseFetchedValue(ref, array);
        ThrowCommandError(kErrorNotAnArray);
        return false;
    }
    return true;
}

// A two-dimensional array: rows 0 ... rows, each an array of `kind` with `columns`
// elements. Rows that already hold an array of the kind keep their elements.
void DeclareRows(const VariableRef& whole, uint8_t kind, int32_t rows, int32_t columns, int16_t length)
{
    LanguageValueRecord work;
    if (!ReadOwnCopy(whole, work))
        return;
    if (work.type != kLvTwoDArray) {
        ClearValue(work);
        work = MakeUndefined();
    }
    bool ok = DeclareArray(work, kLvTwoDArray, rows, true, 0, false);
    for (int32_t i = 0; ok && i <= rows; ++i) {
        LanguageValue row;
        std::memcpy(&row, *work.DataHandle() + i * kLanguageValueSize, sizeof row);
        ok = DeclareArray(row, kind, columns, true, length, false);
        std::memcpy(*work.DataHandle() + i * kLanguageValueSize, &row, sizeof row);
    }
    if (!ok) {
        ClearValue(work);
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    SetVariableRefValue(whole, work);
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
    int32_t columns = 0;
    const bool twoDimensions = GetOptionalLongParam(call, int16_t(first + 2), &columns);
    if (CommandErrorPending() || size < 0)
        return;
    if (twoDimensions) {
        DeclareRows(whole, kind, size, std::max(columns, int32_t(0)),
                    call.number == 218 ? int16_t(std::clamp<int32_t>(GetLongParam(call, 1), 1, 255)) : int16_t(0));
        return;
    }
    LanguageValueRecord work;
    ArrayDeclaration at;
    at.variable = call.params[first - 1];
    SizeArrayVariable(kind, work, size, elementSize, at);
}

void ArraySizeBody(CommandCall& call)
{
    VariableRef ref;
    LanguageValueRecord array;
    if (!ReadSharedArray(call, 1, ref, array, true))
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
    if (!ArrayTakes(array.type == kLvTextArray || array.type == kLvStringArray ? decltype(array.type)(kLvTextArray) : array.type,
                    call.Param(2).type)) {
        ReleaseFetchedValue(ref, array);
        ThrowCommandError(kErrorWrongElementType);
        return;
    }
    int32_t count = 0;
    const int32_t found =
        FindInArray(array, call.Param(2), std::max(start, int32_t(0)), call.number == 907 ? &count : nullptr);
    ReleaseFetchedValue(ref, array);
    SetLongResult(call, call.number == 907 ? count : found);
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
        // Wherever it stands, a marker orders the sort by the first array; the last
        // one given counts.
        if (IsOperatorOperand(p, kOperatorLess) || IsOperatorOperand(p, kOperatorGreater)) {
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
    if (!ReadSharedArray(call, 1, from, source, true))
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
    case 301: return kLvPointer;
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
    case kLvPointer: return MakeNilPointer();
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
        if (!IsVariableOperand(p)) {
            // $0, the method's own result, takes the kind declared; the other
            // parameters keep the kind the caller gave them.
            if (p.type == kOperandMethodParameter && p.reserved == 0 && OperandParameterNumber(p) == 0) {
                LanguageValueRecord current;
                if (GetAnyParamValue(call, n, current)) {
                    const bool fits = current.type == kind && (kind != kLvFixedString || current.FixedCapacity() == length);
                    if (!fits) {
                        LanguageValueRecord declared = Declared(current, kind, length);
                        SetOutParamValue(call, n, declared);
                    }
                    ClearValue(current);
                }
            }
            continue;
        }
        VariableRef ref = OperandVariable(p);
        ref.elementIndex = -1;
        LanguageValueRecord current;
        GetVariableRefValue(ref, current);
        const bool fits = current.type == kind && (kind != kLvFixedString || current.FixedCapacity() == length);
        if (fits) {
            ReleaseFetchedValue(ref, current);
        } else {
            LanguageValueRecord declared = Declared(current, kind, length);
            ReleaseFetchedValue(ref, current);
            SetVariableRefValue(ref, declared);
        }
        // From now on an assignment it cannot take leaves its value.
        MarkVariableRefTyped(ref);
    }
}

// ---- Sorting on several keys (718).

struct SortedArrays {
    std::vector<VariableRef> refs;
    std::vector<LanguageValueRecord> shared;
    std::vector<ArraySortCriterion> keys;
    ~SortedArrays()
    {
        for (size_t i = 0; i < shared.size(); ++i)
            ReleaseFetchedValue(refs[i], shared[i]);
    }
    // False (error raised) when the variable holds no array.
    bool Add(const VariableRef& ref)
    {
        LanguageValueRecord array;
        GetVariableRefValue(ref, array);
        if (!IsArrayType(array.type) || array.type == kLvTwoDArray) {
            ReleaseFetchedValue(ref, array);
            ThrowCommandError(kErrNotAnArrayParameter);
            return false;
        }
        refs.push_back(ref);
        shared.push_back(array);
        return true;
    }
    void Sort()
    {
        if (keys.empty()) {
            ThrowCommandError(kErrNoSortKey);
            return;
        }
        for (const LanguageValueRecord& a : shared)
            if (a.ArrayCount() != shared.front().ArrayCount()) {
                ThrowCommandError(kErrSizesDiffer);
                return;
            }
        SortList list;
        for (const LanguageValueRecord& a : shared)
            list.arrays.push_back(a);
        list.elementCount = shared.front().ArrayCount();
        list.criteria = keys;
        if (SortArrays(list) != 0)
            ThrowCommandError(kErrSortMemory);
    }
};

// The variable a pointer designates; false (75) for anything else or an undefined one.
bool PointeeRef(const LanguageValue& pointer, VariableRef& ref)
{
    const PointerTarget target = ReadPointer(pointer);
    if (!target.variable || IsNilPointer(target)) {
        ThrowCommandError(kErrUndefinedPointee);
        return false;
    }
    ref = MakeVariableRef(PString(target.name), -1, target.scope, target.frame);
    LanguageValueRecord value;
    GetVariableRefValue(ref, value);
    const bool defined = value.type != kLvUndefined;
    ReleaseFetchedValue(ref, value);
    if (!defined)
        ThrowCommandError(kErrUndefinedPointee);
    return defined;
}

// A pointer array and an array of directions (1 ascending, -1 descending, 0 moved
// along).
void MultiSortByPointers(CommandCall& call, LanguageValueRecord& pointers)
{
    VariableRef directionsRef;
    LanguageValueRecord directions;
    if (!ReadSharedArray(call, 2, directionsRef, directions))
        return;
    const uint8_t kind = directions.type;
    const int32_t count = pointers.ArrayCount();
    std::vector<LanguageValueRecord> targets;
    std::vector<int32_t> ways;
    bool numeric = kind == kLvRealArray || kind == kLvIntegerArray || kind == kLvLongArray;
    bool sameSize = directions.ArrayCount() == count;
    for (int32_t i = 1; numeric && sameSize && i <= count; ++i) {
        LanguageValueRecord pointer, way;
        GetArrayElement(pointers, i, -1, true, pointer);
        GetArrayElement(directions, i, -1, false, way);
        targets.push_back(pointer);
        ways.push_back(way.type == kLvReal ? RealToLong(way.Real()) : way.Long());
    }
    ReleaseFetchedValue(directionsRef, directions);
    SortedArrays sorted;
    if (!numeric)
        ThrowCommandError(kErrNotNumericDirections);
    else if (!sameSize)
        ThrowCommandError(kErrSizesDiffer);
    for (size_t i = 0; i < targets.size() && !CommandErrorPending(); ++i) {
        VariableRef ref;
        if (!PointeeRef(targets[i], ref) || !sorted.Add(ref))
            break;
        if (ways[i] != 0)
            sorted.keys.push_back(ArraySortCriterion{int16_t(sorted.shared.size() - 1), int16_t(ways[i] > 0 ? 1 : 0)});
    }
    for (LanguageValueRecord& p : targets)
        ClearValue(p);
    if (!CommandErrorPending())
        sorted.Sort();
}

void MultiSortBody(CommandCall& call)
{
    if (call.count < 1) {
        ThrowCommandError(kErrNoSortKey);
        return;
    }
    if (call.count == 2 && IsVariableOperand(call.Param(1)) && IsVariableOperand(call.Param(2))) {
        VariableRef ref = OperandVariable(call.Param(1));
        ref.elementIndex = -1;
        LanguageValueRecord first;
        GetVariableRefValue(ref, first);
        if (first.type == kLvPointerArray) {
            MultiSortByPointers(call, first);
            ReleaseFetchedValue(ref, first);
            return;
        }
        ReleaseFetchedValue(ref, first);
    }
    SortedArrays sorted;
    bool marked = true;  // the array before carries its marker already
    for (int16_t n = 1; n <= call.count && !CommandErrorPending(); ++n) {
        const LanguageValue& p = call.Param(n);
        if (p.type == kOperandOperator && p.reserved != 0) {
            const bool less = IsOperatorOperand(p, kOperatorLess), greater = IsOperatorOperand(p, kOperatorGreater);
            if (marked || (!less && !greater)) {
                ThrowCommandError(kErrNoSortKey);
                return;
            }
            sorted.keys.push_back(ArraySortCriterion{int16_t(sorted.shared.size() - 1), int16_t(greater ? 1 : 0)});
            marked = true;
            continue;
        }
        if (!IsVariableOperand(p)) {
            ThrowCommandError(kErrNotAnArrayParameter);
            return;
        }
        VariableRef ref = OperandVariable(p);
        ref.elementIndex = -1;
        ref.secondIndex = -1;
        if (!sorted.Add(ref))
            return;
        marked = false;
    }
    if (!CommandErrorPending())
        sorted.Sort();
}

// ---- Variables of another process (370, 371, 635).

// The table of the scope in the target process's state.
V7QVariables* TargetTable(LanguageProcessState& state, uint8_t scope)
{
    if (scope == kScopeInterprocess)
        return InterprocessVariables();
    if (state.processTable == nullptr)
        state.processTable = new V7QVariables;
    return state.processTable;
}

// The target process's state; null when the number names no live process.
LanguageProcessState* TargetProcess(int32_t number)
{
    number = number < 0 ? -number : number;
    if (number > 32767)
        return nullptr;
    const int16_t process = int16_t(number);
    if (process == CurrentProcessNumber())
        return &CurrentLanguageProcess();
    if (LiveTaskUser(process) == nullptr)
        return nullptr;
    return LanguageProcessOf(process, true);
}

// Stores a copy of the value (the caller keeps its own) as the target's variable, or
// as one element of its array.
bool StoreInto(V7QVariables* table, const VariableRef& target, const LanguageValue& value)
{
    LanguageValueRecord copy;
    if (!DuplicateValue(value, copy))
        return false;
    if (target.elementIndex < 0)
        return table->SetValue(target.name, &copy);
    LanguageValueRecord array;
    table->GetValue(target.name, array);
    const bool stored = IsArrayType(array.type) && SetArrayElementAt(array, target.elementIndex, target.secondIndex, copy);
    ClearValue(copy);
    return stored;
}

void SetProcessVariablesBody(CommandCall& call)
{
    if (call.count < 2)
        return;
    if ((call.count - 1) % 2 != 0) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const int32_t number = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    LanguageProcessState* state = TargetProcess(number);
    if (state == nullptr)
        return;
    for (int16_t n = 2; n + 1 <= call.count && !CommandErrorPending(); n += 2) {
        if (!IsVariableOperand(call.Param(n))) {
            ThrowCommandError(kErrNotAVariable);
            return;
        }
        const VariableRef& target = OperandVariable(call.Param(n));
        LanguageValueRecord value;
        const LanguageValue* source = &call.Param(int16_t(n + 1));
        if (IsVariableOperand(*source)) {
            // 635: both members are variables.
            if (!ReadOwnCopy(OperandVariable(*source), value))
                return;
            source = &value;
        } else if (call.number == 635) {
            ThrowCommandError(kErrNotAVariable);
            return;
        }
        if (!StoreInto(TargetTable(*state, target.scope), target, *source))
            ThrowCommandError(kErrArrayMemory);
        if (source == &value)
            ClearValue(value);
    }
}

void GetProcessVariablesBody(CommandCall& call)
{
    if (call.count < 2)
        return;
    if ((call.count - 1) % 2 != 0) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const int32_t number = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    LanguageProcessState* state = TargetProcess(number);
    if (state == nullptr)
        return;
    for (int16_t n = 2; n + 1 <= call.count && !CommandErrorPending(); n += 2) {
        if (!IsVariableOperand(call.Param(n)) || !IsVariableOperand(call.Param(int16_t(n + 1)))) {
            ThrowCommandError(kErrNotAVariable);
            return;
        }
        const VariableRef& source = OperandVariable(call.Param(n));
        LanguageValueRecord shared, element, copy;
        if (!TargetTable(*state, source.scope)->GetValue(source.name, shared)) {
            RaiseLanguageError(kMessageProcessVariableRead, kErrNotAVariable);
            return;
        }
        const LanguageValue* value = &shared;
        if (source.elementIndex >= 0 && IsArrayType(shared.type)) {
            GetArrayElement(shared, source.elementIndex, source.secondIndex, false, element);
            value = &element;
        }
        if (!DuplicateValue(*value, copy)) {
            RaiseLanguageError(kMessageProcessVariableRead, memFullErr);
            return;
        }
        SetVariableRefValue(OperandVariable(call.Param(int16_t(n + 1))), copy);
    }
}

// ---- Pointers.

std::string Punctuation(int16_t item)
{
    uint8_t s[256] = {};
    GetIndexedString(s, kPunctuationList, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string InterprocessMark()
{
    return InterprocessSetPrefix();
}

// 304: a name, an element index in braces after it, the scope from its mark.
void GetPointerBody(CommandCall& call)
{
    uint8_t s[256] = {};
    GetStringParam(call, 1, s);
    if (CommandErrorPending())
        return;
    std::string name(reinterpret_cast<const char*>(s + 1), s[0]);
    PointerTarget target;
    target.scope = kScopeProcess;
    if (const size_t open = name.find('{'); open != std::string::npos) {
        const size_t close = name.find('}', open);
        const std::string digits = name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        if (close == std::string::npos || digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            ThrowCommandError(kErrBadPointerName);
            return;
        }
        target.element = int32_t(std::stol(digits));
        name.resize(open);
    }
    const std::string mark = InterprocessMark(), local = Punctuation(kLocalMarkItem);
    if (!mark.empty() && name.compare(0, mark.size(), mark) == 0) {
        target.scope = kScopeInterprocess;
        name.erase(0, mark.size());
    } else if (!local.empty() && name.compare(0, local.size(), local) == 0 && name.size() > local.size()) {
        // A local of the method that asks.
        target.scope = kScopeLocal;
        name.erase(0, local.size());
        target.frame = call.callerFrame != nullptr ? call.callerFrame->callFrame : 0;
    }
    target.name = name.substr(0, 31);
    LanguageValueRecord pointer = MakePointerValue(target);
    TakePointerResult(call.result, pointer);
}

void CurrentObjectPointerBody(CommandCall& call)
{
    LanguageValueRecord pointer = MakeNilPointer();
    const LanguageProcessState& process = CurrentLanguageProcess();
    if (process.objectPointer[0] != 0 || process.objectPointer[2] != 0) {
        Handle block = pointer.PointerBlock();
        if (block != nullptr)
            std::memcpy(*block, process.objectPointer, kPointerBlockSize);
    }
    TakePointerResult(call.result, pointer);
}

void IsNilPointerBody(CommandCall& call)
{
    if (call.count < 1 || call.params[0] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    SetBooleanResult(call, IsNilPointer(ReadPointer(call.Param(1))));
}

void DefaultTablePointerBody(CommandCall& call)
{
    PointerTarget target;
    const int16_t table = gInterpreterServices.DefaultTable();
    if (table != 0) {
        target.variable = false;
        target.table = table;
    }
    LanguageValueRecord pointer = MakePointerValue(target);
    TakePointerResult(call.result, pointer);
}

// 394: name, element or table, field.
void ResolvePointerBody(CommandCall& call)
{
    if (call.count < 4) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const PointerTarget target = ReadPointer(call.Param(1));
    std::string name;
    int32_t number = 0, field = 0;
    if (!IsNilPointer(target)) {
        if (target.variable) {
            name = target.name;
            if (target.scope == kScopeLocal)
                name = Punctuation(kLocalMarkItem) + name;
            else if (target.scope == kScopeInterprocess)
                name = InterprocessMark() + name;
            number = target.element;
        } else {
            number = target.table;
            field = target.field;
        }
    }
    SetStringVarParam(call, 2, PString(name.substr(0, 255)));
    SetLongVarParam(call, 3, number);
    SetLongVarParam(call, 4, field);
}

} // namespace

void InstallVariableCommands()
{
    RegisterCommandBody(218, DeclareArrayBody);
    RegisterCommandBody(274, ArraySizeBody);
    RegisterCommandBody(911, AppendBody);
    RegisterCommandBody(230, FindBody);
    RegisterCommandBody(229, SortArraysBody);
    RegisterCommandBody(718, MultiSortBody);
    RegisterCommandBody(907, FindBody);
    RegisterCommandBody(370, SetProcessVariablesBody);
    RegisterCommandBody(371, GetProcessVariablesBody);
    RegisterCommandBody(635, SetProcessVariablesBody);
    RegisterCommandBody(226, CopyArrayBody);
    RegisterCommandBody(89, ClearVariableBody);
    RegisterCommandBody(295, TypeBody);
    RegisterCommandBody(304, GetPointerBody);
    RegisterCommandBody(308, CurrentObjectPointerBody);
    RegisterCommandBody(315, IsNilPointerBody);
    RegisterCommandBody(363, DefaultTablePointerBody);
    RegisterCommandBody(394, ResolvePointerBody);
    for (int16_t number : {282, 283, 284, 285, 286, 293, 301, 305, 306, 307, 352, 354, 604})
        RegisterCommandBody(number, DeclareVariablesBody);
}
