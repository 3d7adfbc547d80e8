#include "design/debugger/LanguageWatches.h"

#include "design/debugger/CallChain.h"
#include "engine/records/RecordLocks.h"
#include "forms/windows/TreeViews.h"
#include "framework/core/VStreamVIT.h"
#include "framework/text/IndexedStrings.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/FieldReferences.h"
#include "language/commands/PointerValues.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/NamedConstants.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/services/DebuggerFrameServices.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kMaxShownElements = 100;
constexpr int16_t kCommandRecordsInSelection = 76;

void Str(StringPtr out, int16_t capacity, const std::string& s)
{
    SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

void Punctuation(StringPtr out, int16_t item) { GetIndexedString(out, kListPunctuation, item); }

void CopyName(uint8_t* out32, ConstStringPtr name)
{
    const uint8_t n = std::min<uint8_t>(name ? name[0] : 0, kVariableNameMax);
    out32[0] = n;
    if (n)
        std::memcpy(out32 + 1, name + 1, n);
}

bool HasNul(ConstStringPtr p) { return std::memchr(p + 1, 0, p[0]) != nullptr; }

// A deep copy of a variable's value from a table, undefined when it is not there.
void ReadFromTable(V7QVariables* table, ConstStringPtr name, LanguageValueRecord& out)
{
    out = MakeUndefined();
    if (!table || name[0] == 0)
        return;
    LanguageValueRecord shallow;
    if (!table->GetValue(name, shallow))
        return;
    if (!DuplicateValue(shallow, out))
        out = MakeUndefined();
}

bool IsBlobOrPicture(uint8_t t) { return t == kLvBlob || t == kLvPicture; }

// A scalar's display text: numbers (whole ones in hexadecimal on request), dates,
// times, booleans and strings.
void ScalarText(const LanguageValue& v, StringPtr out, int16_t flags = 0)
{
    out[0] = 0;
    uint8_t s[256] = {};
    std::string text;
    if ((flags & kWatchHexadecimal) && (v.type == kLvInteger || v.type == kLvLong || v.type == kLvLong8)) {
        const uint64_t bits = v.type == kLvInteger ? uint64_t(uint16_t(v.Integer()))
                              : v.type == kLvLong  ? uint64_t(uint32_t(v.Long()))
                                                   : uint64_t(v.Long8());
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(bits));
        Str(out, 256, hex);
        return;
    }
    switch (v.type) {
    case kLvAlpha: case kLvText: case kLvFixedString:
        ::GetValueText(v, out);
        return;
    case kLvReal: {
        const double r = v.Real();
        FormatNumber(&r, s, false);
        break;
    }
    case kLvInteger: text = std::to_string(v.Integer()); break;
    case kLvLong: text = std::to_string(v.Long()); break;
    case kLvLong8: text = std::to_string(v.Long8()); break;
    case kLvTime: TimeToString(v.Long(), s, 0); break;
    case kLvDate: {
        DateRecord date;
        date.day = v.Get<int16_t>(2);
        date.month = v.Get<int16_t>(4);
        date.year = v.Get<int16_t>(6);
        DateToString(date, s, 0);
        break;
    }
    case kLvBoolean: GetIndexedString(s, 8, v.Boolean() ? 214 : 215); break;
    case kLvPointer: {
        // What it designates: a variable by its name and element, a table or a field.
        const PointerTarget t = ReadPointer(v);
        if (IsNilPointer(t))
            break;
        if (t.variable) {
            uint8_t prefix[256] = {};
            if (t.scope != kScopeProcess)
                Punctuation(prefix, t.scope == kScopeLocal ? 12 : 39);
            text = std::string(reinterpret_cast<const char*>(prefix + 1), prefix[0]) + t.name;
            if (t.element >= 0)
                text += "{" + std::to_string(t.element) + "}";
        } else if (t.table > 0) {
            uint8_t name[256] = {};
            CodeTableName(t.table, name);
            text = "[" + std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "]";
            if (t.field > 0)
                text += FieldName(t.table, t.field);
        }
        break;
    }
    default: break;
    }
    if (!text.empty())
        Str(out, 256, text);
    else
        std::memcpy(out, s, size_t(s[0]) + 1);
}

// The text converted into `value`'s own type.
bool ConvertTextInto(ConstStringPtr text, LanguageValue& value)
{
    switch (value.type) {
    case kLvReal: {
        double d = 0;
        PStringToReal(text, &d, false);
        value.Set<double>(kLvPayload, d);
        return true;
    }
    case kLvInteger: value.Set<int16_t>(kLvPayload, int16_t(PStringToLong(text))); return true;
    case kLvLong: value.Set<int32_t>(kLvPayload, PStringToLong(text)); return true;
    case kLvLong8: value.Set<int64_t>(kLvPayload, PStringToLong(text)); return true;
    case kLvTime: {
        int32_t seconds = 0;
        StringToTime(text, &seconds);
        value.Set<int32_t>(kLvPayload, seconds);
        return true;
    }
    case kLvDate: {
        DateRecord date;
        StringToDate(text, &date);
        value.Set<int16_t>(2, date.day);
        value.Set<int16_t>(4, date.month);
        value.Set<int16_t>(6, date.year);
        return true;
    }
    case kLvBoolean: {
        uint8_t yes[256];
        GetIndexedString(yes, 8, 214);
        const bool on = (text[0] == yes[0] && std::memcmp(text + 1, yes + 1, text[0]) == 0) || PStringToLong(text) != 0;
        value.payload[0] = on ? 1 : 0;
        return true;
    }
    case kLvAlpha: case kLvText: case kLvFixedString: {
        LanguageValueRecord t = MakeTextFromPString(text);
        const bool ok = ConvertValue(t, value, true);
        ClearValue(t);
        return ok;
    }
    default:
        return false;
    }
}

// A pointer to a local of a frame other than the one shown names that frame's method.
void AppendOtherFrameName(const PointerTarget& t, const RunContext* shown, StringPtr text)
{
    if (!t.variable || t.scope != kScopeLocal || t.frame == 0 || (shown && shown->callFrame == t.frame))
        return;
    AStack* chain = CurrentCallChain();
    for (int32_t i = 0; chain && i < chain->Count(); ++i) {
        CallFrame f;
        if (!chain->GetFrame(i, f) || f.id != t.frame || !f.descriptor)
            continue;
        uint8_t name[256] = {};
        f.descriptor->GetName(name, 200, true);
        uint8_t part[256];
        Str(part, 256, " (");
        AppendWatchText(text, 256, part);
        AppendWatchText(text, 256, name);
        Str(part, 256, ")");
        AppendWatchText(text, 256, part);
        return;
    }
}

int16_t TableOfFrame(const RunContext* frame)
{
    if (frame && frame->table)
        return frame->table;
    return gInterpreterServices.DefaultTable();
}

}  // namespace

// --- Indexable items -------------------------------------------------------------------

int32_t AWatchIndexable::ReadIndices(VStreamVIT& s)
{
    if (int32_t e = GetWatchLong(s, &fIndex))
        return e;
    return GetWatchLong(s, &fSubIndex);
}

int32_t AWatchIndexable::WriteIndices(VStreamVIT& s)
{
    if (int32_t e = PutWatchLong(s, fIndex))
        return e;
    return PutWatchLong(s, fSubIndex);
}

uint8_t AWatchIndexable::GetValueType(const RunContext* frame, int32_t* fixedLength)
{
    LanguageValueRecord v;
    GetLiveValue(v, frame);
    const uint8_t t = v.type;
    if (fixedLength)
        *fixedLength = t == kLvFixedString ? v.FixedCapacity() : 0;
    ClearValue(v);
    return t;
}

bool AWatchIndexable::CanEditValue(const RunContext* frame)
{
    const uint8_t t = GetValueType(frame, nullptr);
    switch (t) {
    case kLvAlpha: case kLvReal: case kLvText: case kLvDate: case kLvBoolean: case kLvInteger: case kLvLong:
    case kLvTime: case kLvFixedString:
        return true;
    case kLvCompositePicture: case kLvPicture: case kLvBlob:
        return fIndex >= 0;
    case 14: case 15: case 16: case 17: case 18: case 21: case 22: case 26:
        return fIndex >= 0 || fIndex == -2;
    case 13: case 20: case 19: case 29: case 31:
        return fIndex == -2;
    default:
        return false;
    }
}

bool AWatchIndexable::IsExpandable(const RunContext* frame)
{
    const uint8_t t = GetValueType(frame, nullptr);
    if (t == kLvPointer)
        return true;
    if (t == kLvPointerArray)
        return fIndex != -2;
    if (t == kLvTwoDArray)
        return fIndex == -1 || (fIndex >= 0 && fSubIndex == -1);
    if ((t >= 14 && t <= 19) || t == 21 || t == 22 || t == 26 || t == 31)
        return fIndex == -1;
    if (t == kLvBlob)
        return fIndex == -1;
    return false;
}

void AWatchIndexable::GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    GetBaseName(out, capacity, frame);
    uint8_t open[256], close[256];
    Punctuation(open, 9);
    Punctuation(close, 10);
    for (int32_t i : { fIndex, fSubIndex }) {
        if (i < 0)
            break;
        const std::string n = std::to_string(i);
        uint8_t num[256];
        Str(num, 256, n);
        AppendWatchText(out, capacity, open);
        AppendWatchText(out, capacity, num);
        AppendWatchText(out, capacity, close);
    }
    if (flags & kWatchShowTypes) {
        uint8_t sep[256], type[256];
        GetIndexedString(sep, kListWatchNames, 10);
        LanguageValueRecord v;
        GetLiveValue(v, frame);
        ValueTypeName(v.type, 0, type, 255);
        ClearValue(v);
        AppendWatchText(out, capacity, sep);
        AppendWatchText(out, capacity, type);
    }
}

void AWatchIndexable::GetValue(LanguageValueRecord& out) { GetLiveValue(out, nullptr); }

void AWatchIndexable::GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    out[0] = 0;
    LanguageValueRecord v;
    GetLiveValue(v, frame);
    uint8_t text[256] = {};
    if (v.type == kLvTwoDArray && fIndex >= 0 && fSubIndex >= 0) {
        LanguageValueRecord row;
        GetArrayElement(v, fIndex, -1, true, row);
        ArrayElementToText(row, fSubIndex, text, 255, 0);
        ClearValue(row);
    } else if (IsArrayType(v.type)) {
        if (fIndex == -1)
            Str(text, 256, std::to_string(v.ArrayCount()));
        else
            ArrayElementToText(v, fIndex == -2 ? v.Get<int16_t>(10) : fIndex, text, 255, 0);
    } else if (IsBlobOrPicture(v.type)) {
        const int32_t size = v.Get<int32_t>(2);
        Handle h = v.GetHandle(6);
        if (fIndex >= 0) {
            if (h && *h && fIndex < size && fIndex < TbHandleGetSize(h))
                Str(text, 256, std::to_string(uint8_t((*h)[fIndex])));
        } else {
            uint8_t unit[256];
            GetIndexedString(unit, kListWatchNames, size >= 10240 ? 13 : 12);
            Str(text, 256, std::to_string(size >= 10240 ? size / 1024 : size));
            AppendWatchText(text, 256, unit);
        }
    } else {
        ScalarText(v, text, flags);
        if (v.type == kLvPointer)
            AppendOtherFrameName(ReadPointer(v), frame, text);
    }
    ClearValue(v);
    SetWatchText(out, capacity, text + 1, text[0]);
}

void AWatchIndexable::DescribeItem(TreeItemDesc& desc, const RunContext* frame)
{
    AWatch::DescribeItem(desc, frame);
}

void AWatchIndexable::Expand(AWatchPane& pane, int32_t row)
{
    pane.DeleteRowChildren(row);
    ExpandValue(pane, row);
}

void AWatchIndexable::Collapse(AWatchPane& pane, int32_t row) { pane.DeleteRowChildren(row); }

namespace {

// The one row a pointer expands to: the variable (of the pointer's frame for a local)
// at the pointer's element, the field, or the table.
void InsertPointee(AWatchPane& pane, int32_t row, const LanguageValue& pointer)
{
    const PointerTarget t = ReadPointer(pointer);
    if (IsNilPointer(t))
        return;
    if (t.variable) {
        uint8_t name[256];
        Str(name, 256, t.name);
        if (t.scope == kScopeLocal) {
            AWatchLocalVariable w(name, t.frame);
            w.SetIndex(t.element);
            pane.InsertWatchItem(row, -1, w);
        } else {
            AWatchVariable w(t.scope == kScopeInterprocess ? kWatchInterprocessVariable : kWatchProcessVariable, name);
            w.SetIndex(t.element);
            pane.InsertWatchItem(row, -1, w);
        }
    } else if (t.table > 0) {
        AWatchField f(t.table, t.field);
        pane.InsertWatchItem(row, -1, f);
    }
}

}  // namespace

void AWatchIndexable::ExpandValue(AWatchPane& pane, int32_t row)
{
    LanguageValueRecord v;
    GetLiveValue(v, pane.ShownFrame());
    const uint8_t t = v.type;
    const bool rowOfTwoD = t == kLvTwoDArray && fIndex >= 0 && fSubIndex == -1;
    if (t == kLvPointer || (t == kLvPointerArray && fIndex >= 0)) {
        LanguageValueRecord pointer;
        if (t == kLvPointerArray)
            GetArrayElement(v, fIndex, -1, true, pointer);
        else if (!DuplicateValue(v, pointer))
            pointer = MakeUndefined();
        InsertPointee(pane, row, pointer);
        ClearValue(pointer);
        ClearValue(v);
        return;
    }
    AWatch* child = Clone();
    if (rowOfTwoD) {
        LanguageValueRecord r;
        GetArrayElement(v, fIndex, -1, true, r);
        const int32_t n = IsArrayType(r.type) ? std::min(r.ArrayCount(), kMaxShownElements) : -1;
        ClearValue(r);
        for (int32_t i = 0; i <= n; ++i) {
            child->SetSubIndex(i);
            pane.InsertWatchItem(row, -1, *child);
        }
    } else if (fIndex == -1 && IsArrayType(t)) {
        const int32_t n = std::min(v.ArrayCount(), kMaxShownElements);
        child->SetIndex(-2);
        pane.InsertWatchItem(row, -1, *child);
        for (int32_t i = 0; i <= n; ++i) {
            child->SetIndex(i);
            pane.InsertWatchItem(row, -1, *child);
        }
    } else if (fIndex == -1 && t == kLvBlob) {
        const int32_t n = std::min(v.Get<int32_t>(2), kMaxShownElements);
        for (int32_t i = 0; i < n; ++i) {
            child->SetIndex(i);
            pane.InsertWatchItem(row, -1, *child);
        }
    }
    delete child;
    ClearValue(v);
}

bool AWatchIndexable::Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc)
{
    (void)rebuild;
    if (desc.flags & kTreeItemExpanded) {
        Expand(pane, row);
        return false;
    }
    return true;
}

bool AWatchIndexable::StoreTextAtIndices(ConstStringPtr text, LanguageValue& value)
{
    if (fIndex == -1 || !IsArrayType(value.type)) {
        if (IsArrayType(value.type) || IsBlobOrPicture(value.type))
            return false;
        return ConvertTextInto(text, value);
    }
    int32_t index = fIndex == -2 ? value.Get<int16_t>(10) : fIndex;
    if (value.type == kLvTwoDArray) {
        if (fSubIndex < 0)
            return false;
        LanguageValueRecord element;
        GetArrayElement(value, index, fSubIndex, true, element);
        const bool ok = ConvertTextInto(text, element) && SetArrayElementAt(value, index, fSubIndex, element);
        ClearValue(element);
        return ok;
    }
    return SetArrayElementFromText(text, value, index);
}

// --- Variables ---------------------------------------------------------------------------

AWatchVariable::AWatchVariable(int32_t kind, ConstStringPtr name) : AWatchIndexable(kind) { CopyName(fName, name); }

V7QVariables* AWatchVariable::Table() const
{
    return Kind() == kWatchInterprocessVariable ? InterprocessVariables() : ProcessVariables();
}

bool AWatchVariable::Resolved() { return fName[0] && Table() && Table()->FindEntry(fName) != nullptr; }

int32_t AWatchVariable::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    if (int32_t e = ReadIndices(*stream))
        return e;
    uint8_t name[256];
    if (int32_t e = GetWatchString(*stream, name, kVariableNameMax))
        return e;
    if (HasNul(name))
        name[0] = 0;
    CopyName(fName, name);
    return 0;
}

int32_t AWatchVariable::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = WriteIndices(*stream))
        return e;
    return PutWatchString(*stream, fName);
}

bool AWatchVariable::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchVariable*>(&other);
    return o && o->Kind() == Kind() && SameIndices(*o) && std::memcmp(fName, o->fName, size_t(fName[0]) + 1) == 0;
}

uint32_t AWatchVariable::MakeItemReference()
{
    if (GetIndex() == -1 && GetSubIndex() == -1 && Resolved())
        return RegisterClone(Kind() == kWatchProcessVariable ? 2 : 3);
    return AWatch::MakeItemReference();
}

void AWatchVariable::GetLiveValue(LanguageValueRecord& out, const RunContext* frame)
{
    (void)frame;
    ReadFromTable(Table(), fName, out);
}

void AWatchVariable::GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame)
{
    (void)frame;
    out[0] = 0;
    if (Kind() == kWatchInterprocessVariable) {
        uint8_t prefix[256];
        Punctuation(prefix, 39);
        AppendWatchText(out, capacity, prefix);
    }
    AppendWatchText(out, capacity, fName);
}

bool AWatchVariable::SetValue(const LanguageValue& value)
{
    if (!Table() || fName[0] == 0)
        return false;
    LanguageValueRecord copy;
    if (!DuplicateValue(value, copy))
        return false;
    return Table()->SetValue(fName, &copy);
}

bool AWatchVariable::SetValueFromText(ConstStringPtr text, const RunContext* frame)
{
    if (!Resolved())
        return false;
    LanguageValueRecord v;
    GetLiveValue(v, frame);
    if (!StoreTextAtIndices(text, v)) {
        ClearValue(v);
        return false;
    }
    return Table()->SetValue(fName, &v);
}

// --- Local variables -------------------------------------------------------------------------

AWatchLocalVariable::AWatchLocalVariable(ConstStringPtr name, uint32_t frameId)
    : AWatchIndexable(kWatchLocalVariable), fFrame(frameId), fOwned(frameId != 0)
{
    CopyName(fName, name);
}

V7QVariables* AWatchLocalVariable::TableFor(const RunContext* frame) const
{
    if (fOwned)
        return gDebuggerFrameServices.GetLocalVariables(fFrame);
    AStack* chain = CurrentCallChain();
    if (frame && chain)
        return chain->LocalsOfRun(frame);
    return frame ? nullptr : CurrentLanguageProcess().localTable;
}

int32_t AWatchLocalVariable::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    if (int32_t e = ReadIndices(*stream))
        return e;
    uint8_t name[256];
    if (int32_t e = GetWatchString(*stream, name, kVariableNameMax))
        return e;
    if (HasNul(name))
        name[0] = 0;
    CopyName(fName, name);
    fOwned = false;
    fFrame = 0;
    return 0;
}

int32_t AWatchLocalVariable::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = WriteIndices(*stream))
        return e;
    return PutWatchString(*stream, fName);
}

bool AWatchLocalVariable::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchLocalVariable*>(&other);
    return o && SameIndices(*o) && o->FrameId() == FrameId() &&
           std::memcmp(fName, o->fName, size_t(fName[0]) + 1) == 0;
}

void AWatchLocalVariable::GetLiveValue(LanguageValueRecord& out, const RunContext* frame)
{
    ReadFromTable(TableFor(frame), fName, out);
}

void AWatchLocalVariable::GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame)
{
    (void)frame;
    Punctuation(out, 12);
    if (out[0] >= capacity)
        out[0] = 0;
    AppendWatchText(out, capacity, fName);
}

bool AWatchLocalVariable::SetValue(const LanguageValue& value)
{
    V7QVariables* t = TableFor(nullptr);
    LanguageValueRecord copy;
    if (!t || fName[0] == 0 || !DuplicateValue(value, copy))
        return false;
    return t->SetValue(fName, &copy);
}

bool AWatchLocalVariable::SetValueFromText(ConstStringPtr text, const RunContext* frame)
{
    V7QVariables* t = TableFor(frame);
    if (!t || !t->FindEntry(fName))
        return false;
    LanguageValueRecord v;
    ReadFromTable(t, fName, v);
    if (!StoreTextAtIndices(text, v)) {
        ClearValue(v);
        return false;
    }
    return t->SetValue(fName, &v);
}

// --- Parameters ----------------------------------------------------------------------------

int32_t AWatchParameter::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    if (int32_t e = ReadIndices(*stream))
        return e;
    return GetWatchWord(*stream, &fNumber);
}

int32_t AWatchParameter::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = WriteIndices(*stream))
        return e;
    return PutWatchWord(*stream, fNumber);
}

bool AWatchParameter::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchParameter*>(&other);
    return o && o->fNumber == fNumber && SameIndices(*o);
}

uint32_t AWatchParameter::MakeItemReference()
{
    if (GetIndex() == -1 && GetSubIndex() == -1 && fNumber >= 0 && fNumber < 224)
        return uint32_t(32 + fNumber);
    return AWatch::MakeItemReference();
}

namespace {
LanguageValueRecord* ParameterSlot(const RunContext* frame, int16_t number)
{
    if (!frame || !frame->params || !*frame->params || number < 0 || number > frame->paramCount)
        return nullptr;
    if (TbHandleGetSize(frame->params) < (number + 1) * kLanguageRecordSize)
        return nullptr;
    return reinterpret_cast<LanguageValueRecord*>(*frame->params + number * kLanguageRecordSize);
}
}  // namespace

void AWatchParameter::GetLiveValue(LanguageValueRecord& out, const RunContext* frame)
{
    out = MakeUndefined();
    if (LanguageValueRecord* slot = ParameterSlot(frame, fNumber))
        if (!DuplicateValue(*slot, out))
            out = MakeUndefined();
}

void AWatchParameter::GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame)
{
    (void)frame;
    Punctuation(out, 12);
    uint8_t num[256];
    Str(num, 256, std::to_string(fNumber));
    AppendWatchText(out, capacity, num);
}

bool AWatchParameter::SetValueFromText(ConstStringPtr text, const RunContext* frame)
{
    LanguageValueRecord* slot = ParameterSlot(frame, fNumber);
    if (!slot)
        return false;
    TbHandleLock(frame->params);
    slot = ParameterSlot(frame, fNumber);
    const bool ok = StoreTextAtIndices(text, *slot);
    TbHandleUnlock(frame->params);
    return ok;
}

// --- Self and the default table ------------------------------------------------------------

void AWatchNamedRow::GetLiveValue(LanguageValueRecord& out, const RunContext* frame)
{
    (void)frame;
    PointerTarget target;
    if (Kind() == kWatchDefaultTable) {
        target.variable = false;
        target.table = gInterpreterServices.DefaultTable();
        if (target.table <= 0) {
            out = MakeUndefined();
            return;
        }
    } else {
        // Self: the variable of the form object whose method runs.
        const uint8_t* b = CurrentLanguageProcess().objectPointer;
        if (b[0] != 1 || b[2] == 0) {
            out = MakeUndefined();
            return;
        }
        target.scope = b[1];
        target.name.assign(reinterpret_cast<const char*>(b + 3), std::min<size_t>(b[2], 31));
        std::memcpy(&target.element, b + 34, 4);
        std::memcpy(&target.frame, b + 38, 4);
    }
    out = MakePointerValue(target);
}

void AWatchNamedRow::GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame)
{
    (void)frame;
    uint8_t text[256];
    GetIndexedString(text, kListWatchLabels, Kind() == kWatchSelf ? 5 : 6);
    SetWatchText(out, capacity, text + 1, text[0]);
}

// --- Constants -------------------------------------------------------------------------------

AWatchConstant::AWatchConstant(ConstStringPtr name) : AWatchIndexable(kWatchConstant) { CopyName(fName, name); }

int32_t AWatchConstant::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    if (int32_t e = ReadIndices(*stream))
        return e;
    uint8_t name[256];
    if (int32_t e = GetWatchString(*stream, name, 31))
        return e;
    CopyName(fName, name);
    return 0;
}

int32_t AWatchConstant::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = WriteIndices(*stream))
        return e;
    return PutWatchString(*stream, fName);
}

bool AWatchConstant::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchConstant*>(&other);
    return o && std::memcmp(fName, o->fName, size_t(fName[0]) + 1) == 0;
}

void AWatchConstant::GetLiveValue(LanguageValueRecord& out, const RunContext* frame)
{
    (void)frame;
    out = MakeUndefined();
    if (fName[0])
        LookUpNamedConstant(fName, out);
}

void AWatchConstant::GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame)
{
    (void)frame;
    SetWatchText(out, capacity, fName + 1, fName[0]);
}

AWatchConstantGroup::AWatchConstantGroup(int16_t id, ConstStringPtr name) : AWatch(kWatchConstantGroup), fId(id)
{
    CopyName(fName, name);
}

int32_t AWatchConstantGroup::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    if (int32_t e = GetWatchWord(*stream, &fId))
        return e;
    uint8_t name[256];
    if (int32_t e = GetWatchString(*stream, name, 31))
        return e;
    CopyName(fName, name);
    return 0;
}

int32_t AWatchConstantGroup::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = PutWatchWord(*stream, fId))
        return e;
    return PutWatchString(*stream, fName);
}

bool AWatchConstantGroup::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchConstantGroup*>(&other);
    return o && o->fId == fId;
}

void AWatchConstantGroup::GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    SetWatchText(out, capacity, fName + 1, fName[0]);
}

void AWatchConstantGroup::DescribeItem(TreeItemDesc& desc, const RunContext* frame)
{
    AWatch::DescribeItem(desc, frame);
    desc.flags = kTreeItemHasChildren;
}

void AWatchConstantGroup::Expand(AWatchPane& pane, int32_t row)
{
    pane.DeleteRowChildren(row);
    pane.SuspendDrawing(true);
    for (int16_t item = 1;; ++item) {
        uint8_t text[256] = {};
        if (!ConstantItemName(fId, item, text))
            break;
        const uint8_t* colon = static_cast<const uint8_t*>(std::memchr(text + 1, ':', text[0]));
        if (colon)
            text[0] = uint8_t(colon - (text + 1));
        AWatchConstant c(text);
        pane.InsertWatchItem(row, -1, c);
    }
    pane.SuspendDrawing(false);
}

void AWatchConstantGroup::Collapse(AWatchPane& pane, int32_t row) { pane.DeleteRowChildren(row); }

// --- Tables and fields -------------------------------------------------------------------------

AWatchField::AWatchField(int16_t table, int16_t field) : AWatch(field ? kWatchField : kWatchFile), fTable(table), fField(field) {}

int32_t AWatchField::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    if (Kind() == kWatchFile) {
        fField = 0;
        return GetWatchWord(*stream, &fTable);
    }
    int16_t table = 0, field = 0, depth = 0;
    if (int32_t e = GetWatchWord(*stream, &table))
        return e;
    if (table == 0)
        return -1;  // a field watch without its field
    if (int32_t e = GetWatchWord(*stream, &field))
        return e;
    if (int32_t e = GetWatchWord(*stream, &depth))
        return e;
    if (depth < 0 || depth > 5)
        return -1;
    for (int16_t i = 0; i < depth; ++i) {
        int16_t step = 0;
        if (int32_t e = GetWatchWord(*stream, &step))
            return e;
    }
    fTable = table;
    fField = field;
    return 0;
}

int32_t AWatchField::WriteTo(VStreamVIT* stream)
{
    if (Kind() == kWatchFile)
        return PutWatchWord(*stream, fTable);
    if (int32_t e = PutWatchWord(*stream, fTable))
        return e;
    if (int32_t e = PutWatchWord(*stream, fField))
        return e;
    return PutWatchWord(*stream, 0);
}

bool AWatchField::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchField*>(&other);
    return o && o->Kind() == Kind() && o->fTable == fTable && o->fField == fField;
}

uint32_t AWatchField::MakeItemReference()
{
    if (fTable > 0 && fTable < 16384 && fField >= 0)
        return uint32_t(fTable) << 18 | uint32_t(uint16_t(fField)) << 2 | 1u;
    return AWatch::MakeItemReference();
}

void AWatchField::GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    out[0] = 0;
    if (fTable < 1 || fTable > CodeTableCount())
        return;
    uint8_t open[256], close[256];
    Punctuation(open, 2);
    Punctuation(close, 3);
    if (Kind() == kWatchFile) {
        uint8_t name[256] = {};
        CodeTableName(fTable, name);
        AppendWatchText(out, capacity, open);
        AppendWatchText(out, capacity, name);
        AppendWatchText(out, capacity, close);
    } else {
        const std::string name = FieldName(fTable, fField);
        Str(out, capacity, name);
    }
    if (flags & kWatchShowNumbers) {
        uint8_t sep[256], num[256];
        GetIndexedString(sep, kListWatchNames, 10);
        AppendWatchText(out, capacity, sep);
        AppendWatchText(out, capacity, open);
        Str(num, 256, std::to_string(fTable));
        AppendWatchText(out, capacity, num);
        AppendWatchText(out, capacity, close);
        if (Kind() == kWatchField) {
            Str(num, 256, std::to_string(fField));
            AppendWatchText(out, capacity, num);
        }
    }
}

void AWatchField::GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    out[0] = 0;
    if (Kind() == kWatchFile) {
        // The records of the table's current selection, as the language counts them.
        if (fTable < 1 || fTable > CodeTableCount())
            return;
        Handle line = TokenLineBuilder().Command(kCommandRecordsInSelection).Kind(kTokOpenParen).Field(0, fTable).Kind(kTokCloseParen).Take();
        if (!line)
            return;
        LanguageValueRecord v;
        const bool dialogs = ErrorDialogsEnabled();
        SetErrorDialogsEnabled(false);
        const int16_t stop = ExecuteTokensInOwnStack(nullptr, fTable, line, v);
        SetErrorDialogsEnabled(dialogs);
        TbHandleDispose(line);
        if (stop == 0 && (v.type == kLvLong || v.type == kLvReal || v.type == kLvInteger)) {
            uint8_t text[256], unit[256];
            ScalarText(v, text);
            GetIndexedString(unit, kListWatchNames, 6);
            AppendWatchText(text, 256, unit);
            SetWatchText(out, capacity, text + 1, text[0]);
        }
        ClearValue(v);
        return;
    }
    if (Kind() != kWatchField || fTable < 1 || fTable > CodeTableCount() || FieldName(fTable, fField).empty())
        return;
    FieldPath path;
    path.table = fTable;
    path.field = fField;
    LanguageValueRecord v;
    if (gInterpreterServices.ReadField(path, v) != 0)
        return;
    uint8_t text[256] = {};
    ScalarText(v, text);
    ClearValue(v);
    SetWatchText(out, capacity, text + 1, text[0]);
}

void AWatchField::DescribeItem(TreeItemDesc& desc, const RunContext* frame)
{
    AWatch::DescribeItem(desc, frame);
}

void AWatchField::Expand(AWatchPane& pane, int32_t row)
{
    pane.DeleteRowChildren(row);
    if (Kind() != kWatchFile || fTable < 1 || fTable > CodeTableCount())
        return;
    pane.SuspendDrawing(true);
    AWatchLockedRecords locked(fTable);
    pane.InsertWatchItem(row, -1, locked);
    std::vector<int16_t> fields;
    for (int16_t f = 1; f < 32767 && !FieldName(fTable, f).empty(); ++f)
        fields.push_back(f);
    if (pane.Options() & kWatchSorted) {
        static int16_t sTable = 0;
        sTable = fTable;
        SortByName(fields, [](int16_t f, StringPtr name) { Str(name, 256, FieldName(sTable, f)); });
    }
    for (int16_t f : fields) {
        AWatchField field(fTable, f);
        pane.InsertWatchItem(row, -1, field);
    }
    pane.SuspendDrawing(false);
}

void AWatchField::Collapse(AWatchPane& pane, int32_t row) { pane.DeleteRowChildren(row); }

void AWatchLockedRecords::GetLabel(StringPtr out, int16_t capacity, const RunContext*, int16_t)
{
    uint8_t text[256] = {};
    GetIndexedString(text, kListWatchNames, 55);
    SetWatchText(out, capacity, text + 1, text[0]);
    const int16_t table = int16_t(Number());
    if (table < 1 || table > CodeTableCount())
        return;
    uint8_t open[256], close[256], name[256] = {};
    Punctuation(open, 2);
    Punctuation(close, 3);
    CodeTableName(table, name);
    AppendWatchText(out, capacity, open);
    AppendWatchText(out, capacity, name);
    AppendWatchText(out, capacity, close);
}

void AWatchLockedRecords::GetValueText(StringPtr out, int16_t capacity, const RunContext*, int16_t)
{
    const int16_t table = int16_t(Number());
    if (table < 1 || table > CodeTableCount()) {
        SetWatchText(out, capacity, nullptr, 0);
        return;
    }
    Str(out, capacity, std::to_string(CountRecordLocks(table, 0, false)));
}

namespace {
bool FieldExists(int16_t table, int16_t field)
{
    return table >= 1 && table <= CodeTableCount() && field > 0 && !FieldName(table, field).empty();
}
}  // namespace

void AWatchField::GetValue(LanguageValueRecord& out)
{
    out = MakeUndefined();
    if (Kind() != kWatchField || !FieldExists(fTable, fField))
        return;
    FieldPath path;
    path.table = fTable;
    path.field = fField;
    if (gInterpreterServices.ReadField(path, out) != 0) {
        ClearValue(out);
        out = MakeUndefined();
    }
}

bool AWatchField::CanEditValue(const RunContext* frame)
{
    (void)frame;
    if (Kind() != kWatchField)
        return false;
    LanguageValueRecord v;
    GetValue(v);
    const uint8_t t = v.type;
    ClearValue(v);
    return t != kLvUndefined && t != kLvPicture && t != kLvSubtable && t != kLvBlob;
}

bool AWatchField::SetValue(const LanguageValue& value)
{
    if (Kind() != kWatchField || !FieldExists(fTable, fField))
        return false;
    FieldPath path;
    path.table = fTable;
    path.field = fField;
    if (gInterpreterServices.WriteField(path, value) != 0)
        return false;
    gInterpreterServices.MarkFieldChanged(path);
    return true;
}

bool AWatchField::SetValueFromText(ConstStringPtr text, const RunContext* frame)
{
    if (!CanEditValue(frame))
        return false;
    LanguageValueRecord v;
    GetValue(v);
    const bool ok = ConvertTextInto(text, v) && SetValue(v);
    ClearValue(v);
    return ok;
}

void FieldWatchNumbers(const AWatch* watch, int16_t* table, int16_t* field)
{
    const auto* f = dynamic_cast<const AWatchField*>(watch);
    *table = f && f->Kind() == kWatchField ? f->Table() : 0;
    *field = f && f->Kind() == kWatchField ? f->Field() : 0;
}

// --- Expressions -------------------------------------------------------------------------------

AWatchExpression::AWatchExpression(Handle tokens, int16_t table) : AWatch(kWatchExpression), fTable(table)
{
    if (tokens) {
        fTokens = tokens;
        if (TbHandleDuplicate(&fTokens) != noErr)
            fTokens = nullptr;
    }
    RebuildText();
}

AWatchExpression::AWatchExpression(const AWatchExpression& other) : AWatch(other), fTable(other.fTable)
{
    if (other.fTokens) {
        fTokens = other.fTokens;
        if (TbHandleDuplicate(&fTokens) != noErr)
            fTokens = nullptr;
    }
    RebuildText();
}

AWatchExpression::~AWatchExpression()
{
    if (fTokens)
        TbHandleDispose(fTokens);
    if (fText)
        TbHandleDispose(fText);
}

void AWatchExpression::RebuildText()
{
    if (fText)
        TbHandleDispose(fText);
    fText = nullptr;
    if (fTokens) {
        int32_t length = 0;
        fText = TokensToText(fTable, fTokens, &length);
        if (fText)
            TbHandleSetSize(fText, length);
    }
}

int32_t AWatchExpression::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    int16_t table = 0;
    if (int32_t e = GetWatchWord(*stream, &table))
        return e;
    if (table != 0) {
        int16_t field = 0, depth = 0;
        if (GetWatchWord(*stream, &field) || GetWatchWord(*stream, &depth) || depth != 0)
            return -1;
    }
    int32_t length = 0;
    if (int32_t e = GetWatchLong(*stream, &length))
        return e;
    const int32_t left = stream->GetBytesLeft();
    if (length < 0 || length > 32767 || (left >= 0 && length > left))
        return -1;
    Handle tokens = nullptr;
    if (length > 0) {
        tokens = TbHandleNewZeroed(length + kLineSpare);
        if (!tokens)
            return -108;
        if (int32_t e = stream->GetBytes(*tokens, length)) {
            TbHandleDispose(tokens);
            return e;
        }
        // A line's own length must agree with the bytes that came.
        if (length < kLineHeaderSize || kLineHeaderSize + LineTokenLength(tokens) > length) {
            TbHandleDispose(tokens);
            return -1;
        }
    }
    if (fTokens)
        TbHandleDispose(fTokens);
    fTokens = tokens;
    fTable = table;
    RebuildText();
    return 0;
}

int32_t AWatchExpression::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = PutWatchWord(*stream, fTable))
        return e;
    if (fTable != 0) {
        if (int32_t e = PutWatchWord(*stream, 0))
            return e;
        if (int32_t e = PutWatchWord(*stream, 0))
            return e;
    }
    const int32_t length = fTokens ? kLineHeaderSize + LineTokenLength(fTokens) : 0;
    if (int32_t e = PutWatchLong(*stream, length))
        return e;
    return length ? stream->PutBytes(*fTokens, length) : 0;
}

bool AWatchExpression::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchExpression*>(&other);
    if (!o)
        return false;
    const int32_t a = fText ? TbHandleGetSize(fText) : 0;
    const int32_t b = o->fText ? TbHandleGetSize(o->fText) : 0;
    return a == b && (a == 0 || std::memcmp(*fText, *o->fText, size_t(a)) == 0);
}

void AWatchExpression::GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    SetWatchText(out, capacity, fText ? reinterpret_cast<const uint8_t*>(*fText) : nullptr,
                 fText ? TbHandleGetSize(fText) : 0);
}

int16_t AWatchExpression::Evaluate(LanguageValueRecord& out) const
{
    out = MakeUndefined();
    if (!fTokens)
        return 0;
    // An error of the expression is its value's text, never an alert.
    const bool dialogs = ErrorDialogsEnabled();
    SetErrorDialogsEnabled(false);
    const int16_t stop = ExecuteTokensInOwnStack(nullptr, fTable, fTokens, out);
    SetErrorDialogsEnabled(dialogs);
    return stop < 0 ? int16_t(-stop) : stop;
}

void AWatchExpression::GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    out[0] = 0;
    if (!fTokens)
        return;
    LanguageValueRecord v;
    const int16_t stop = Evaluate(v);
    uint8_t text[256] = {};
    if (stop != 0) {
        GetIndexedString(text, kListWatchNames, 2);
        uint8_t num[256];
        Str(num, 256, std::to_string(stop));
        AppendWatchText(text, 256, num);
    } else {
        ScalarText(v, text);
    }
    ClearValue(v);
    SetWatchText(out, capacity, text + 1, text[0]);
}

void AWatchExpression::GetValue(LanguageValueRecord& out)
{
    if (Evaluate(out) != 0) {
        ClearValue(out);
        out = MakeUndefined();
    }
}

// --- From tokens -------------------------------------------------------------------------------

AWatch* WatchFromToken(const uint8_t* token, uint8_t kind, const RunContext* frame)
{
    uint8_t name[32] = {};
    switch (kind) {
    case kTokField: {
        int16_t field = 0, table = 0;
        std::memcpy(&field, token + 2, 2);
        std::memcpy(&table, token + 4, 2);
        if (table == 0)
            table = TableOfFrame(frame);
        if (table <= 0)
            return nullptr;
        return new AWatchField(table, field);
    }
    case kTokProcessVariable:
    case kTokInterprocessVariable:
    case kTokLocalVariable:
        CopyName(name, token + 2);
        if (kind == kTokLocalVariable)
            return new AWatchLocalVariable(name);
        return new AWatchVariable(kind == kTokProcessVariable ? kWatchProcessVariable : kWatchInterprocessVariable,
                                  name);
    case kTokParameter: {
        int16_t n = 0;
        std::memcpy(&n, token + 2, 2);
        return n < 0 ? nullptr : new AWatchParameter(n);
    }
    case kTokNamedConstant: {
        const uint8_t* p = token + 2;
        if ((p[0] == 5 || p[0] == 7) && p[1] == 2) {
            int16_t id = 0, item = 0;
            std::memcpy(&id, p + 2, 2);
            std::memcpy(&item, p + 4, 2);
            uint8_t text[256] = {};
            if (!ConstantItemName(id, item, text))
                return nullptr;
            if (const void* colon = std::memchr(text + 1, ':', text[0]))
                text[0] = uint8_t(static_cast<const uint8_t*>(colon) - (text + 1));
            CopyName(name, text);
        } else {
            CopyName(name, p);
        }
        return new AWatchConstant(name);
    }
    default:
        return nullptr;
    }
}

namespace {

// "{" number "}": the number, false for anything else.
bool ReadIndexGroup(Handle line, int16_t* position, uint8_t* buffer, int32_t* index)
{
    int16_t p = *position;
    if (ReadLineToken(line, buffer, &p) != kTokOpenBrace)
        return false;
    if (ReadLineToken(line, buffer, &p) != kTokConstant)
        return false;
    if (buffer[2] == kLvLong || buffer[2] == kLvTime)
        std::memcpy(index, buffer + 4, 4);
    else if (buffer[2] == kLvReal) {
        double d = 0;
        std::memcpy(&d, buffer + 4, 8);
        if (d < 0 || d > 2147483647.0 || d != double(int32_t(d)))
            return false;
        *index = int32_t(d);
    } else {
        return false;
    }
    if (*index < 0)
        return false;
    if (ReadLineToken(line, buffer, &p) != kTokCloseBrace)
        return false;
    *position = p;
    return true;
}

}  // namespace

AWatch* WatchFromTokens(Handle tokens, const RunContext* frame, bool referencesOnly)
{
    if (!tokens || !*tokens)
        return nullptr;
    uint8_t buffer[kTokenBufferSize] = {};
    int16_t position = 0;
    const uint8_t kind = ReadLineToken(tokens, buffer, &position);
    AWatch* w = WatchFromToken(buffer, kind, frame);
    if (w) {
        int16_t p = position;
        uint8_t next[kTokenBufferSize] = {};
        if (ReadLineToken(tokens, next, &p) == kTokEnd)
            return w;
        auto* indexable = dynamic_cast<AWatchIndexable*>(w);
        int32_t first = 0, second = 0;
        if (indexable && ReadIndexGroup(tokens, &position, next, &first)) {
            indexable->SetIndex(first);
            if (ReadIndexGroup(tokens, &position, next, &second))
                indexable->SetSubIndex(second);
            p = position;
            if (ReadLineToken(tokens, next, &p) == kTokEnd)
                return w;
        }
        delete w;
    }
    if (referencesOnly)
        return nullptr;
    return new AWatchExpression(tokens, TableOfFrame(frame));
}

AWatch* WatchFromText(ConstStringPtr text, const RunContext* frame, bool referencesOnly)
{
    if (!text || text[0] == 0)
        return nullptr;
    Handle line = TokeniseTextForTable(TableOfFrame(frame), text + 1, text[0]);
    if (!line)
        return nullptr;
    AWatch* w = WatchFromTokens(line, frame, referencesOnly);
    TbHandleDispose(line);
    return w;
}
