/*
 * Reads and writes language variables and array elements through a VariableRef, which carries a
 * name, indices, scope and call frame. ReadRef and WriteValue first copy scope and indices into
 * the pending fields of the current process. A plain whole variable then goes straight to its
 * resolved table entry; anything else goes by name, where elements are fetched and an index on a
 * non-array becomes a numbered name. That route can change the pending fields, so they are loaded
 * anew for the next access. The typed setters read the current value before they write, and the
 * last helpers use process variables with fixed names.
 */
#include "language/runtime/VariableRefs.h"

#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/EngineLinks.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/services/DebuggerFrameServices.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Blobs count here too, so an index on a blob goes to the element calls instead of making a
// numbered name.
bool Indexable(uint8_t type) { return IsArrayType(type) || type == kLvBlob; }

// Has to run before the by-name calls, which take scope and indices from the process state;
// otherwise they would act on those left by an earlier access.
void LoadPending(const VariableRef& ref)
{
    LanguageProcessState& state = CurrentLanguageProcess();
    state.pendingScope = ref.scope;
    state.pendingIndex = ref.elementIndex;
    state.pendingSecondIndex = ref.secondIndex;
}

// Call frames apply to interpreted code; in compiled code the frame is 0 whatever the reference
// says.
uint32_t FrameOf(const VariableRef& ref) { return RunningCompiledCode() ? 0 : ref.callFrame; }

// The name followed by the index in decimal, cut to 31 characters.
void NumberedName(ConstStringPtr name, int32_t index, uint8_t* out)
{
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", index);
    // Name "Item" with index 12 gives "Item12". A 30-character name has room for one digit, so it
    // ends in "1" and the "2" is lost. The name must already be within the limit, as the callers
    // make sure.
    int32_t length = std::min<int32_t>(name[0] + n, kVariableNameMax);
    std::memcpy(out + 1, name + 1, name[0]);
    for (int32_t i = name[0]; i < length; ++i)
        out[1 + i] = uint8_t(digits[i - name[0]]);
    out[0] = uint8_t(length);
}

void ScopeFromCompiledName(ConstStringPtr name)
{
    // In compiled code a first byte below 10 is a scope mark, not a letter: 1 means interprocess,
    // other values process. It overrides the scope from LoadPending and so must run after it.
    if (RunningCompiledCode() && name[0] > 0 && name[1] < 10)
        CurrentLanguageProcess().pendingScope = name[1] == 1 ? kScopeInterprocess : kScopeProcess;
}

// Turns an index on a non-array into a numbered name. False when the write must not
// go on (error 52 raised without the option).
bool ToNumberedName(uint8_t* name, bool writing)
{
    // Changes name in place, so its buffer needs room for 32 bytes.
    LanguageProcessState& state = CurrentLanguageProcess();
    bool allowed = gLanguageEngineLinks.NumberedVariableNames();
    if (!allowed)
        RaiseRuntimeErrorHere(kErrorNotAnArray);
    uint8_t numbered[32];
    NumberedName(name, state.pendingIndex, numbered);
    std::memcpy(name, numbered, size_t(numbered[0]) + 1);
    // The index is now part of the name. Both pending indices are cleared so that the access that
    // follows treats it as a whole variable.
    state.pendingIndex = -1;
    state.pendingSecondIndex = -1;
    // A read goes on even after the error has been raised; a write is stopped.
    return allowed || !writing;
}

bool ReadAtPending(ConstStringPtr refName, LanguageValue& out, uint32_t frame)
{
    ScopeFromCompiledName(refName);
    LanguageProcessState& state = CurrentLanguageProcess();
    uint8_t name[32];
    std::memcpy(name, refName, size_t(std::min<int32_t>(refName[0], kVariableNameMax)) + 1);
    // The copy above was cut to the limit but brought the old length byte with it, so the length
    // is cut as well.
    name[0] = uint8_t(std::min<int32_t>(name[0], kVariableNameMax));
    if (state.pendingIndex == -1)
        return GetVariable(state.pendingScope, name, out, frame);
    LanguageValueRecord whole;
    bool found = GetVariable(state.pendingScope, name, whole, frame);
    // With index 3 on a variable "Total" that holds a real, the value comes from the variable
    // "Total3".
    if (!Indexable(whole.type)) {
        ToNumberedName(name, false);
        return GetVariable(state.pendingScope, name, out, frame);
    }
    GetArrayElement(whole, state.pendingIndex, state.pendingSecondIndex, true, out);
    // Tells whether the array itself was found; whether the element exists does not show in the
    // result.
    return found;
}

bool WriteAtPending(ConstStringPtr refName, LanguageValue& value, uint32_t frame)
{
    ScopeFromCompiledName(refName);
    LanguageProcessState& state = CurrentLanguageProcess();
    uint8_t name[32];
    std::memcpy(name, refName, size_t(std::min<int32_t>(refName[0], kVariableNameMax)) + 1);
    name[0] = uint8_t(std::min<int32_t>(name[0], kVariableNameMax));
    if (state.pendingIndex != -1) {
        LanguageValueRecord whole;
        GetVariable(state.pendingScope, name, whole, frame);
        if (Indexable(whole.type)) {
            // The element call is given no index here and value is cleared whatever it returns, so
            // the caller must not go on using the handles value held.
            bool ok = SetArrayElement(whole, value);
            ClearValue(value);
            // The same handle: the variable keeps its array.
            return ok && SetVariable(state.pendingScope, whole, name, frame);
        }
        if (!ToNumberedName(name, true)) {
            ClearValue(value);
            return false;
        }
    }
    return SetVariable(state.pendingScope, value, name, frame);
}

// The entry of the whole variable a reference names, resolved once for the reference
// and taken again while its table is unchanged. Null when the reference goes the
// general way: an element, a local of another call frame, compiled code, or a name the
// table does not hold yet.
bool ResolvesWhole(const VariableRef& ref)
{
    // A local with a call frame is left out because the table fetched by scope alone would not be
    // that frame's table.
    return ref.elementIndex == -1 && ref.name[0] != 0 && ref.name[0] <= kVariableNameMax &&
           ref.scope <= kScopeInterprocess && !(ref.scope == kScopeLocal && ref.callFrame != 0) &&
           !RunningCompiledCode();
}

// The address of the reference is the key for its resolved entry, so a copy of a reference counts
// as a different one. The table is set even when the entry comes back null.
Handle WholeVariableEntry(const VariableRef& ref, V7QVariables*& table)
{
    if (!ResolvesWhole(ref))
        return nullptr;
    table = VariableTable(nullptr, ref.scope);
    return table ? ResolvedEntry(table, &ref, ref.name) : nullptr;
}

bool ReadRef(const VariableRef& ref, LanguageValue& out)
{
    LoadPending(ref);
    V7QVariables* table = nullptr;
    if (Handle entry = WholeVariableEntry(ref, table)) {
        // This route does not go through GetVariable, so the process's note on fixed types is set
        // here from the entry's flags.
        CurrentLanguageProcess().lastReadFixedType = (EntryFlags(entry) & kVariableFixedTypeFlag) != 0;
        // Emptied before EntryValue fills it, so nothing of an earlier value in out remains. The
        // old content is not released, so out must not own handles on entry.
        out.type = kLvUndefined;
        out.reserved = 0;
        std::memset(out.payload, 0, sizeof out.payload);
        EntryValue(entry, out);
        return true;
    }
    return ReadAtPending(ref.name, out, FrameOf(ref));
}

// The variable or element as it stands, for the typed setters.
void ReadCurrent(const VariableRef& ref, LanguageValue& current) { ReadRef(ref, current); }

bool WriteValue(const VariableRef& ref, LanguageValue& value)
{
    // Loaded again even right after a read of the same reference, since that read may have set the
    // pending indices to -1 for a numbered name.
    LoadPending(ref);
    V7QVariables* table = nullptr;
    if (Handle entry = WholeVariableEntry(ref, table))
        return table->Assign(entry, &value, true, std::nullopt, std::nullopt);
    return WriteAtPending(ref.name, value, FrameOf(ref));
}

}  // namespace

VariableRef MakeVariableRef(ConstStringPtr name, int32_t elementIndex, uint8_t scope, uint32_t callFrame)
{
    VariableRef ref;
    int32_t n = std::min<int32_t>(name[0], kVariableNameMax);
    ref.name[0] = uint8_t(n);
    std::memcpy(ref.name + 1, name + 1, size_t(n));
    ref.elementIndex = elementIndex;
    ref.secondIndex = -1;
    ref.scope = scope;
    // Stored as 0 in compiled code, so references made there do not differ by frame in
    // SameVariableRef.
    ref.callFrame = RunningCompiledCode() ? 0 : callFrame;
    return ref;
}

// Looks the entry up under another key, token, and remembers the result under this reference's own
// address. A reference that does not stand for a plain whole variable is left alone.
void ResolveVariableRefFrom(const VariableRef& ref, const void* token)
{
    if (!ResolvesWhole(ref))
        return;
    V7QVariables* table = VariableTable(nullptr, ref.scope);
    if (table)
        RememberResolvedEntry(table, &ref, ResolvedEntry(table, token, ref.name));
}

bool GetVariableRefValue(const VariableRef& ref, LanguageValue& out) { return ReadRef(ref, out); }

bool SetVariableRefValue(const VariableRef& ref, LanguageValue& value) { return WriteValue(ref, value); }

// Overwrites the characters of a text variable in the handle it already has, without building a
// new value. False means this way does not apply: an empty or over-long text, an element, an entry
// that is not text, or a text without a handle.
bool StoreTextInPlace(const VariableRef& ref, const void* bytes, int32_t length)
{
    if (length < 1 || length > kTextLimit || !bytes)
        return false;
    V7QVariables* table = nullptr;
    Handle entry = WholeVariableEntry(ref, table);
    if (!entry || uint8_t((*entry)[kEntryValue]) != kLvText || TbHandleGetSize(entry) < kEntryValue + 8)
        return false;
    const LanguageValue& stored = *reinterpret_cast<const LanguageValue*>(*entry + kEntryValue);
    Handle text = stored.TextHandle();
    if (!text || !*text)
        return false;
    // Resizing may move the block, so *text is read again for the copy, and the error is checked
    // before any byte is written.
    TbHandleSetSize(text, length);
    if (TbMemErrorGet() != noErr)
        return false;
    LoadPending(ref);
    std::memcpy(*text, bytes, size_t(length));
    const int16_t count = int16_t(length);
    std::memcpy(*entry + kEntryValue + kLvTextCount, &count, 2);
    // The value changes without a call to Assign, so the new count and the stepped counter are
    // written straight into the entry.
    const uint32_t counter = EntryCounter(entry) + 1;
    std::memcpy(*entry + kEntryCounter, &counter, 4);
    return true;
}

void FetchPendingArrayElement(const LanguageValue& array, LanguageValue& out)
{
    // Relies on the indices left in the process state, so the reference they belong to must have
    // been loaded last.
    const LanguageProcessState& state = CurrentLanguageProcess();
    GetArrayElement(array, state.pendingIndex, state.pendingSecondIndex, true, out);
}

void ReleaseFetchedValue(const VariableRef& ref, LanguageValue& value)
{
    // A fetched element that is not an array is released. For a whole variable the handles are
    // just forgotten, not freed. The type has to be tested before it is reset below.
    if (ref.elementIndex != -1 && !IsArrayType(value.type))
        ClearValue(value);
    value.type = kLvUndefined;
    std::memset(value.payload, 0, sizeof value.payload);
}

bool MarkVariableRefTyped(const VariableRef& ref)
{
    if (RunningCompiledCode())
        return true;  // compiled code types its variables itself
    // A local of another call frame lives in the table the debugger services give for that frame;
    // everything else is found by scope. No table gives false.
    const uint32_t frame = FrameOf(ref);
    V7QVariables* table = ref.scope == kScopeLocal && frame != 0 ? gDebuggerFrameServices.GetLocalVariables(frame)
                                                                 : VariableTable(nullptr, ref.scope);
    return table && table->SetFixedType(ref.name, true);
}

bool SetVariableRefConverted(const VariableRef& ref, const LanguageValue& value, bool loose)
{
    LanguageValueRecord current;
    ReadCurrent(ref, current);
    uint8_t type = current.type;
    // Type and capacity are saved first because ReleaseFetchedValue wipes the payload they are
    // read from.
    uint16_t capacity = type == kLvFixedString ? current.FixedCapacity() : 0;
    ReleaseFetchedValue(ref, current);
    if (ref.elementIndex == -1) {
        LoadPending(ref);
        return SetVariableTypedByName(nullptr, ref.scope, ref.name, value, loose);
    }
    LanguageValueRecord converted;
    // ConvertValue is told its target through converted itself: the element's present type, and
    // for a fixed string also its capacity. The element thus keeps its type, and a failed
    // conversion leaves it unwritten.
    converted.type = type;
    if (type == kLvFixedString)
        converted.Set<uint16_t>(kLvFixedCapacity, capacity);
    if (!ConvertValue(value, converted, loose)) {
        ClearValue(converted);
        return false;
    }
    return WriteValue(ref, converted);
}

bool SetVariableRefString(const VariableRef& ref, ConstStringPtr s)
{
    LanguageValueRecord current;
    ReadCurrent(ref, current);
    // A fixed string stays one with its old capacity; a variable of any other type becomes text.
    // The capacity has a meaning just in the first case and is ignored otherwise.
    bool fixed = current.type == kLvFixedString;
    uint16_t capacity = current.FixedCapacity();
    ReleaseFetchedValue(ref, current);
    LanguageValueRecord value = fixed ? MakeFixedString(capacity, s) : MakeTextFromPString(s);
    return WriteValue(ref, value);
}

bool SetVariableRefTextHandle(const VariableRef& ref, Handle text)
{
    LanguageValueRecord current;
    ReadCurrent(ref, current);
    bool fixed = current.type == kLvFixedString;
    uint16_t capacity = current.FixedCapacity();
    ReleaseFetchedValue(ref, current);
    int32_t size = text && *text ? TbHandleGetSize(text) : 0;
    LanguageValueRecord value;
    if (fixed) {
        uint8_t s[256];
        // The smallest of the three wins: 300 characters into capacity 20 keep 20. A null handle
        // has size 0, so the copy below is skipped and the handle is not followed.
        s[0] = uint8_t(std::min<int32_t>({size, capacity, 255}));
        if (s[0] > 0)
            std::memcpy(s + 1, *text, s[0]);
        value = MakeFixedString(capacity, s);
    } else {
        value = size > 0 ? MakeText(*text, size) : MakeText(nullptr, 0);
    }
    return WriteValue(ref, value);
}

bool SetVariableToLong(const VariableRef& ref, int32_t v)
{
    LanguageValueRecord current;
    ReadCurrent(ref, current);
    // A variable that is already a long stays one. Any other, an undefined one included, receives
    // the number as a real.
    bool isLong = current.type == kLvLong;
    ReleaseFetchedValue(ref, current);
    LanguageValueRecord value = isLong ? MakeLong(v) : MakeReal(v);
    return WriteValue(ref, value);
}

namespace {
// The type of the old value plays no part: the one the caller built is stored, unlike in the
// setters above that look at the current type.
bool ReplaceWith(const VariableRef& ref, LanguageValueRecord value)
{
    LanguageValueRecord current;
    ReadCurrent(ref, current);
    ReleaseFetchedValue(ref, current);
    return WriteValue(ref, value);
}
}  // namespace

bool SetVariableRefReal(const VariableRef& ref, double v) { return ReplaceWith(ref, MakeReal(v)); }
bool SetVariableRefTime(const VariableRef& ref, int32_t seconds) { return ReplaceWith(ref, MakeTime(seconds)); }
bool SetVariableRefBoolean(const VariableRef& ref, uint8_t v) { return ReplaceWith(ref, MakeBoolean(v != 0)); }
bool SetVariableRefDate(const VariableRef& ref, int16_t day, int16_t month, int16_t year)
{
    return ReplaceWith(ref, MakeDate(day, month, year));
}

int32_t GetVariableRefLong(const VariableRef& ref)
{
    LanguageValueRecord v;
    GetVariableRefValue(ref, v);
    int32_t result = 0;
    switch (v.type) {
    case kLvReal: {
        double t = std::trunc(v.Real());
        // The fraction is cut towards zero, so -2.9 gives -2. Infinities, NaN and numbers beyond
        // 32 bits give 0, since casting them would be undefined: 3e9 gives 0.
        result = std::isfinite(t) && t >= INT32_MIN && t <= INT32_MAX ? int32_t(t) : 0;
        break;
    }
    case kLvBoolean: result = v.Boolean() ? 1 : 0; break;
    case kLvInteger: result = v.Integer(); break;
    case kLvLong:
    case kLvTime: result = v.Long(); break;
    // Keeps the low 32 bits and does not limit the range: 4294967297 gives 1.
    case kLvLong8: result = int32_t(uint32_t(uint64_t(v.Long8()))); break;
    default: break;
    }
    ReleaseFetchedValue(ref, v);
    return result;
}

bool GetProcessVariable(ConstStringPtr name, LanguageValue& out)
{
    return GetVariable(kScopeProcess, name, out, 0);
}

bool SetProcessVariable(ConstStringPtr name, LanguageValue& value)
{
    return SetVariable(kScopeProcess, value, name, 0);
}

bool SetInterprocessVariable(ConstStringPtr name, LanguageValue& value)
{
    return SetVariable(kScopeInterprocess, value, name, 0);
}

namespace {

// The fallback is used when the variable is not found, is an empty string or has a type not
// listed. Numbers are cut to their low byte, so a long of 265 gives 9.
uint8_t DelimiterOf(ConstStringPtr name, uint8_t fallback)
{
    LanguageValueRecord v;
    if (!GetProcessVariable(name, v))
        return fallback;
    switch (v.type) {
    case kLvReal: return uint8_t(RealToLong(v.Real()));
    case kLvLong: return uint8_t(v.Long());
    case kLvLong8: return uint8_t(v.Long8());
    case kLvText: {
        uint8_t s[256];
        GetValueText(v, s);
        return s[0] ? s[1] : fallback;
    }
    case kLvFixedString: return v.FixedText()[0] ? v.FixedText()[1] : fallback;
    default: return fallback;
    }
}

void SetDelimiter(ConstStringPtr name, uint8_t code)
{
    LanguageValueRecord current;
    GetProcessVariable(name, current);
    // A Pascal string of one character, for the fixed string cases. Existing numeric and text
    // variables keep their type and get the code or the character in that form.
    uint8_t one[2] = {1, code};
    LanguageValueRecord value;
    switch (current.type) {
    case kLvReal: value = MakeReal(code); break;
    case kLvText: value = MakeText(&code, 1); break;
    case kLvUndefined:
    case kLvLong: value = MakeLong(code); break;
    case kLvLong8: value = MakeLong8(code); break;
    case kLvFixedString: value = MakeFixedString(current.FixedCapacity(), one); break;
    default: value = MakeFixedString(80, one); break;
    }
    SetProcessVariable(name, value);
}

}  // namespace

void GetDelimiterCharacters(uint8_t* fieldDelimiter, uint8_t* recordDelimiter)
{
    *fieldDelimiter = DelimiterOf(PString("FLDdelimit"), 9);
    *recordDelimiter = DelimiterOf(PString("RECdelimit"), 13);
}

void SetDelimiterVariables(uint8_t fieldDelimiter, uint8_t recordDelimiter)
{
    SetDelimiter(PString("FLDdelimit"), fieldDelimiter);
    SetDelimiter(PString("RECdelimit"), recordDelimiter);
}

void SetDocumentVariable(ConstStringPtr path)
{
    PStringBuffer name = PString("DOCUMENT");
    LanguageValueRecord current;
    GetProcessVariable(name, current);
    // An existing fixed string keeps its type and capacity; in any other case the path is stored
    // as text.
    LanguageValueRecord value =
        current.type == kLvFixedString ? MakeFixedString(current.FixedCapacity(), path) : MakeTextFromPString(path);
    SetProcessVariable(name, value);
}

VariableRef ResolveCompiledVariableRef(const VariableRef& ref) { return ref; }

bool SameVariableRef(const VariableRef& a, const VariableRef& b)
{
    VariableRef x = ResolveCompiledVariableRef(a), y = ResolveCompiledVariableRef(b);
    // Bytes past the name's length are not part of it.
    return x.name[0] == y.name[0] && std::memcmp(x.name + 1, y.name + 1, x.name[0]) == 0 &&
           x.elementIndex == y.elementIndex && x.secondIndex == y.secondIndex && x.scope == y.scope &&
           x.callFrame == y.callFrame;
}
