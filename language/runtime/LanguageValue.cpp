/*
 * Builds, copies, converts, measures, compares and frees the language's tagged values, where a
 * type byte decides how the payload is read and which handles it owns. Constructors fill fresh
 * records; ConvertValue aims at the type its destination already holds and falls back on
 * DuplicateValue when both types match. Deep copies start from a byte copy and then replace each
 * shared handle with a clone, which lets ClearValue undo a half-made copy. Two-dimensional arrays
 * hold whole values as rows, so clearing, copying and measuring recurse. CopyValueShallow and
 * writes into raw slots free nothing, so the caller must keep track of who owns the old handles.
 */
#include "language/runtime/LanguageValue.h"

#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "language/runtime/CompiledMode.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "framework/text/NameHelpers.h"
#include "framework/text/Pascal.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cmath>

namespace {

// One tolerance serves the whole program, not one per process: changing it through
// SetRealTolerance alters each later RealsEqual and ValuesDiffer result.
double gRealTolerance = 1e-06;

// Keeps at most n characters, never splitting a two-byte character.
void KeepChars(uint8_t* s, int32_t n)
{
    // Byte 0 holds the length, so n + 1 is the index of the first byte past the limit.
    if (s[0] > n)
        ClipPString(s, int16_t(n + 1));
}

// Copies a Pascal string and then cuts it to the limit, leaving the cut to KeepChars so a two-byte
// character stays whole.
void CopyPStringLimited(const uint8_t* source, uint8_t* destination, int32_t limit)
{
    int32_t n = std::min<int32_t>(source[0], 255);
    // The full source is copied before the cut, so the destination needs room for the source's own
    // length plus one byte, whatever the limit. The move tolerates overlapping buffers.
    std::memmove(destination, source, size_t(n) + 1);
    KeepChars(destination, limit);
}

void DisposeIfAny(Handle h)
{
    if (h != nullptr)
        TbHandleDispose(h);
}

// Reads a handle slot by byte copy because slots need not be aligned: in a text array the elements
// are 6 bytes with the handle at 2, giving offsets 2, 8, 14. The handle is dereferenced anew at
// each call, so a block that moved between two calls is still read correctly.
uint32_t Slot32(Handle elements, int32_t offset)
{
    uint32_t v;
    std::memcpy(&v, *elements + offset, 4);
    return v;
}

void SetSlot32(Handle elements, int32_t offset, uint32_t v) { std::memcpy(*elements + offset, &v, 4); }

// Elements of an array handle that actually lie in it (a damaged count reads no
// further than the handle).
int32_t ElementsInHandle(Handle elements, int32_t elementSize, int32_t count)
{
    if (elements == nullptr || *elements == nullptr || elementSize <= 0)
        return 0;
    int32_t fit = TbHandleGetSize(elements) / elementSize;
    // An array of count n stores n + 1 elements, because element zero exists too. A text array
    // with count 3 wants 4 elements of 6 bytes; if its handle is only 18 bytes long, the result is
    // 3.
    return std::clamp(count + 1, 0, fit);
}

// Offset of the handle inside an element of a handle-owning array.
int32_t ElementHandleOffset(uint8_t type) { return type == kLvTextArray ? 2 : 0; }

// The listed handles of a composite picture block, bounded by the block.
int32_t CompositeListed(Handle block)
{
    int32_t size = TbHandleGetSize(block);
    if (size < kCompositeList)
        return 0;
    int16_t count;
    std::memcpy(&count, *block + kCompositeCount, 2);
    // The stored count is limited to the 4-byte slots that fit after the list's start, so a count
    // larger than the block or a negative one cannot lead outside it.
    return std::clamp<int32_t>(count, 0, (size - kCompositeList) / 4);
}

// Hands the callback byte offsets rather than handles, so that DuplicateComposite can overwrite a
// slot while ClearValue and ValuePayloadSize just read it. The size is taken once, so the callback
// must not resize the block.
template <typename F>
void ForEachCompositeHandle(Handle block, F f)
{
    int32_t size = TbHandleGetSize(block);
    for (int32_t i = 0, n = CompositeListed(block); i < n; ++i)
        f(kCompositeList + 4 * i);
    // The two fixed slots are visited together, and only when the block reaches the end of the
    // second one.
    if (size >= kCompositeSecondFixed + 4) {
        f(kCompositeFirstFixed);
        f(kCompositeSecondFixed);
    }
}

// A null handle clones to null without counting as a failure. The flag is set on failure but never
// reset here, so one flag can gather the outcome of a whole series of clones.
Handle CloneOrNull(Handle h, bool* failed)
{
    if (h == nullptr)
        return nullptr;
    Handle copy = nullptr;
    if (CloneHandle(h, &copy) != noErr || copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    return copy;
}

bool IsStringType(uint8_t t) { return t == kLvAlpha || t == kLvText || t == kLvFixedString; }
bool IsNumericType(uint8_t t)
{
    return t == kLvReal || t == kLvInteger || t == kLvLong || t == kLvTime || t == kLvLong8;
}

// A numeric source as a 64-bit integer (reals rounded by the toolbox rule, all 64 bits).
int64_t AsInt64(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return RealToLong64(v.Real());
    case kLvInteger: return v.Integer();
    case kLvLong:
    case kLvTime: return v.Long();
    case kLvLong8: return v.Long8();
    case kLvBoolean: return v.Boolean() ? 1 : 0;
    default: return 0;
    }
}

// A numeric source as a 32-bit integer: reals by RealToLong, wider integers keep
// their low bits.
int32_t AsInt32(const LanguageValue& v)
{
    if (v.type == kLvReal)
        return RealToLong(v.Real());
    // Going through 64 bits and dropping the upper half makes the result wrap instead of saturate:
    // a Long8 of 4294967301 gives 5.
    return int32_t(uint32_t(uint64_t(AsInt64(v))));
}

double AsReal(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return v.Real();
    case kLvLong8: return double(v.Long8());
    default: return double(AsInt64(v));
    }
}

// Booleans count as numbers only in loose mode; dates and strings are refused in both modes.
bool NumericSource(const LanguageValue& v, bool loose)
{
    return IsNumericType(v.type) || (loose && v.type == kLvBoolean);
}

// Replaces the payload keeping the type byte (and a fixed string's capacity).
void SetPayloadZero(LanguageValue& v)
{
    std::memset(v.payload, 0, sizeof v.payload);
}

}  // namespace

// --- Construction ------------------------------------------------------------------

PStringBuffer PString(std::string_view text)
{
    PStringBuffer b;
    // The length must fit in one byte, so longer text is cut to its first 255 bytes.
    size_t n = std::min<size_t>(text.size(), 255);
    b.s[0] = uint8_t(n);
    std::memcpy(b.s + 1, text.data(), n);
    return b;
}

LanguageValueRecord MakeUndefined() { return LanguageValueRecord{}; }

namespace {
LanguageValueRecord Typed(uint8_t type)
{
    LanguageValueRecord r;
    r.type = type;
    return r;
}
}  // namespace

LanguageValueRecord MakeReal(double v)
{
    LanguageValueRecord r = Typed(kLvReal);
    r.Set<double>(kLvPayload, v);
    return r;
}

LanguageValueRecord MakeInteger(int16_t v)
{
    LanguageValueRecord r = Typed(kLvInteger);
    r.Set<int16_t>(kLvPayload, v);
    return r;
}

LanguageValueRecord MakeLong(int32_t v)
{
    LanguageValueRecord r = Typed(kLvLong);
    r.Set<int32_t>(kLvPayload, v);
    return r;
}

LanguageValueRecord MakeTime(int32_t seconds)
{
    LanguageValueRecord r = Typed(kLvTime);
    r.Set<int32_t>(kLvPayload, seconds);
    return r;
}

LanguageValueRecord MakeLong8(int64_t v)
{
    LanguageValueRecord r = Typed(kLvLong8);
    r.Set<int64_t>(kLvPayload, v);
    return r;
}

LanguageValueRecord MakeBoolean(bool v)
{
    LanguageValueRecord r = Typed(kLvBoolean);
    r.Bytes()[kLvPayload] = v ? 1 : 0;
    return r;
}

// Day, month and year are three 16-bit words in this order. LanguageValueToFramework reads them
// back at the same offsets, and AssignValueInPlace and ValuesDiffer treat them as one run of 6
// bytes.
LanguageValueRecord MakeDate(int16_t day, int16_t month, int16_t year)
{
    LanguageValueRecord r = Typed(kLvDate);
    r.Set<int16_t>(2, day);
    r.Set<int16_t>(4, month);
    r.Set<int16_t>(6, year);
    return r;
}

LanguageValueRecord MakeAlpha(ConstStringPtr s)
{
    LanguageValueRecord r = Typed(kLvAlpha);
    CopyPStringLimited(s, r.Alpha(), 255);
    return r;
}

LanguageValueRecord MakeFixedString(uint16_t capacity, ConstStringPtr s)
{
    LanguageValueRecord r = Typed(kLvFixedString);
    // The capacity is capped before it is stored, because later writes to the value take their
    // limit from the stored number.
    capacity = std::min<uint16_t>(capacity, 255);
    r.Set<uint16_t>(kLvFixedCapacity, capacity);
    CopyPStringLimited(s, r.FixedText(), capacity);
    return r;
}

// Makes its own copy of the characters, so the caller keeps its buffer. A length of zero or less
// gives a text with no handle, and so does a failed allocation; a caller that must tell them apart
// has to look at the length it passed, as DuplicateIntoSlot does.
LanguageValueRecord MakeText(const void* chars, int32_t length)
{
    LanguageValueRecord r = Typed(kLvText);
    length = std::clamp<int32_t>(length, 0, kTextLimit);
    if (length == 0)
        return r;
    Handle h = NewHandleChecked(length);
    if (h == nullptr)
        return r;
    std::memcpy(*h, chars, size_t(length));
    r.Set<int16_t>(kLvTextCount, int16_t(length));
    r.SetHandle(kLvTextHandle, h);
    return r;
}

LanguageValueRecord MakeTextFromPString(ConstStringPtr s) { return MakeText(s + 1, s[0]); }

// --- Types ---------------------------------------------------------------------------

bool IsArrayType(uint8_t type)
{
    return (type >= kLvTwoDArray && type <= kLvBooleanArray) || type == kLvLong8Array || type == kLvBlobArray ||
           type == kLvTimeArray;
}

// Boolean and string arrays get 0 because they have no plain element size here; ElementsInHandle
// then reports no elements for them. A row of a two-dimensional array is a whole language value.
int32_t ArrayElementSize(uint8_t type)
{
    switch (type) {
    case kLvTwoDArray: return kLanguageValueSize;
    case kLvRealArray:
    case kLvLong8Array: return 8;
    case kLvIntegerArray: return 2;
    case kLvLongArray:
    case kLvPictureArray:
    case kLvBlobArray:
    case kLvTimeArray: return 4;
    case kLvDateArray:
    case kLvTextArray: return 6;
    case kLvPointerArray: return kPointerBlockSize;
    default: return 0;
    }
}

// Pointer arrays are absent because their blocks lie inside the elements themselves, not behind
// handles, so freeing the element handle frees them too.
bool ArrayElementsOwnHandles(uint8_t type)
{
    return type == kLvTwoDArray || type == kLvTextArray || type == kLvPictureArray || type == kLvBlobArray;
}

namespace {
// The one table between type codes and the framework's kinds. `preferred` marks the
// row a framework kind arrives as.
struct TypeKindRow {
    uint8_t type;
    int32_t kind;
    bool preferred;
};
// ValueKindOfLanguageType uses the type code as the index, so the rows must stay in the order of
// the codes. The assertion below checks only how many rows there are, not their order. A kind of
// -1 means that the type has no framework counterpart.
constexpr TypeKindRow kTypeKinds[] = {
    {kLvAlpha, kValueString, false},
    {kLvReal, kValueReal, true},
    {kLvText, kValueString, true},
    {kLvCompositePicture, kValuePicture, false},
    {kLvDate, kValueDate, true},
    {kLvUndefined, kValueEmpty, true},
    {kLvBoolean, kValueBoolean, true},
    {kLvSubtable, -1, false},
    {kLvInteger, kValueWord, true},
    {kLvLong, kValueLong, true},
    {kLvPicture, kValuePicture, true},
    {kLvTime, kValueHour, true},
    {kLvOpenArray, -1, false},
    {kLvTwoDArray, -1, false},
    {kLvRealArray, kValueArrayReal, true},
    {kLvIntegerArray, kValueArrayWord, true},
    {kLvLongArray, kValueArrayLong, true},
    {kLvDateArray, kValueArrayDate, true},
    {kLvTextArray, kValueArrayString, true},
    {kLvPictureArray, kValueArrayPicture, true},
    {kLvPointerArray, -1, false},
    {kLvStringArray, kValueArrayString, false},
    {kLvBooleanArray, kValueArrayBoolean, true},
    {kLvPointer, kValuePointer, true},
    {kLvFixedString, kValueString, false},
    {kLvLong8, kValueLong8, true},
    {kLvLong8Array, -1, false},
    {27, -1, false},
    {28, -1, false},
    {29, -1, false},
    {kLvBlob, kValueBlob, true},
    {kLvBlobArray, kValueArrayBlob, true},
    {kLvTimeArray, kValueArrayHour, true},
};
static_assert(sizeof kTypeKinds / sizeof kTypeKinds[0] == kLvLastType + 1, "one row per type code");
}  // namespace

int32_t ValueKindOfLanguageType(uint8_t type) { return type <= kLvLastType ? kTypeKinds[type].kind : -1; }

uint8_t LanguageTypeOfValueKind(int32_t kind)
{
    // Several types share a kind, and the preferred row settles the way back: alpha, fixed string
    // and text all go out as kValueString, but kValueString comes back as text.
    for (const TypeKindRow& row : kTypeKinds)
        if (row.preferred && row.kind == kind)
            return row.type;
    // These two kinds have no row in the table, so they are accepted on the way in, but no
    // language type is ever sent out as one of them.
    switch (kind) {
    case kValueBigLong: return kLvLong8;
    case kValueMoney: return kLvReal;
    default: return kLvUndefined;
    }
}

bool LanguageValueToFramework(const LanguageValue& value, VValue& target)
{
    switch (value.type) {
    case kLvReal: target.FromReal(value.Real()); return true;
    case kLvInteger: target.FromWord(value.Integer()); return true;
    case kLvLong: target.FromLong(value.Long()); return true;
    case kLvTime: target.FromHour(value.Long()); return true;
    case kLvLong8: target.FromLong8(value.Long8()); return true;
    case kLvBoolean: target.FromBoolean(value.Boolean()); return true;
    case kLvDate: {
        DateRecord d{value.Get<int16_t>(2), value.Get<int16_t>(4), value.Get<int16_t>(6)};
        target.FromDate(d);
        return true;
    }
    case kLvAlpha:
    case kLvFixedString:
    case kLvText: {
        // Strings can go only into a VString; for another target class the cast gives null and the
        // call returns false.
        auto* string = dynamic_cast<VString*>(&target);
        if (value.type == kLvText) {
            // Text is passed straight from its handle because GetValueText stops at 255
            // characters. The count is held to the handle's size, so a count that is too large
            // reads nothing beyond the block.
            Handle h = value.TextHandle();
            int32_t n = h && *h ? std::clamp<int32_t>(value.TextCount(), 0, TbHandleGetSize(h)) : 0;
            if (string) {
                string->FromBytes(n > 0 ? *h : "", 0, n, kCharSetMac);
                return true;
            }
        }
        uint8_t s[256];
        GetValueText(value, s);
        if (string && value.type != kLvText)
            string->FromMacPString(s);
        else if (!string)
            return false;
        return true;
    }
    default: return false;
    }
}

bool LanguageValueFromFramework(const VValue& source, LanguageValueRecord& out)
{
    const int32_t kind = source.GetKind();
    // The kind is first mapped to a language type, so kValueMoney takes the real branch and
    // kValueBigLong the Long8 branch. Kinds that map to pictures, blobs, pointers or arrays end in
    // the default and leave the output untouched.
    switch (LanguageTypeOfValueKind(kind)) {
    case kLvReal: out = MakeReal(source.GetReal()); return true;
    case kLvInteger: out = MakeInteger(source.GetWord()); return true;
    case kLvLong: out = MakeLong(source.GetLong()); return true;
    case kLvTime: out = MakeTime(source.GetHour()); return true;
    case kLvLong8: out = MakeLong8(source.GetLong8()); return true;
    case kLvBoolean: out = MakeBoolean(source.GetBoolean()); return true;
    case kLvDate: {
        DateRecord d;
        source.GetDate(d);
        out = MakeDate(d.day, d.month, d.year);
        return true;
    }
    case kLvText: {
        const auto* string = dynamic_cast<const VString*>(&source);
        if (!string)
            return false;
        // This handle is temporary: MakeText copies at most kTextLimit bytes out of it, and it is
        // disposed right after.
        Handle h = string->NewHandleOf(kCharSetMac, false);
        int32_t n = h ? std::min<int32_t>(TbHandleGetSize(h), kTextLimit) : 0;
        out = MakeText(n > 0 ? *h : nullptr, n);
        if (h)
            TbHandleDispose(h);
        return true;
    }
    default: return false;
    }
}

// --- Clearing and copying ----------------------------------------------------------

void ClearValue(LanguageValue& value)
{
    // Inner handles are released before the block that lists them, since the block is the only
    // place they can be found.
    const uint8_t type = value.type;
    switch (type) {
    case kLvText:
        DisposeIfAny(value.TextHandle());
        break;
    case kLvCompositePicture:
        if (Handle block = value.PointerBlock()) {
            if (*block != nullptr)
                ForEachCompositeHandle(block, [&](int32_t at) { DisposeIfAny(TbHandleFrom32(Slot32(block, at))); });
            TbHandleDispose(block);
        }
        break;
    case kLvPicture:
    case kLvBlob:
        DisposeIfAny(value.DataHandle());
        break;
    case kLvPointer:
        DisposeIfAny(value.PointerBlock());
        break;
    default:
        if (IsArrayType(type)) {
            Handle elements = value.DataHandle();
            if (elements != nullptr && ArrayElementsOwnHandles(type)) {
                int32_t size = ArrayElementSize(type);
                int32_t n = ElementsInHandle(elements, size, value.ArrayCount());
                if (type == kLvTwoDArray) {
                    TbHandleLock(elements);
                    for (int32_t i = 0; i < n; ++i) {
                        // The row is a byte copy, so the recursive call resets the copy and not
                        // the block. The block keeps stale handles for a moment, until it is
                        // disposed just below.
                        LanguageValue row;
                        std::memcpy(&row, *elements + i * size, sizeof row);
                        ClearValue(row);
                    }
                    TbHandleUnlock(elements);
                } else {
                    int32_t at = ElementHandleOffset(type);
                    for (int32_t i = 0; i < n; ++i)
                        DisposeIfAny(TbHandleFrom32(Slot32(elements, i * size + at)));
                }
            }
            DisposeIfAny(elements);
        }
        break;
    }
    // Resetting to undefined with an empty payload means that a second clear finds nothing to
    // free.
    value.type = kLvUndefined;
    value.reserved = 0;
    SetPayloadZero(value);
}

// Handles are shared afterwards, so only one of the two values may be cleared. The destination's
// former handles are overwritten without being freed; the caller must have cleared or handed them
// on.
void CopyValueShallow(const LanguageValue& source, LanguageValue& destination)
{
    if (&source == &destination)
        return;
    const uint8_t type = source.type;
    if (type == kLvAlpha) {
        destination.type = kLvAlpha;
        destination.reserved = 0;
        CopyPStringLimited(source.Alpha(), destination.Alpha(), 255);
    } else if (type == kLvFixedString) {
        uint16_t capacity = std::min<uint16_t>(source.FixedCapacity(), 255);
        destination.type = kLvFixedString;
        destination.reserved = 0;
        destination.Set<uint16_t>(kLvFixedCapacity, capacity);
        CopyPStringLimited(source.FixedText(), destination.FixedText(), capacity);
    } else {
        std::memcpy(destination.Bytes(), source.Bytes(), kLanguageValueSize);
    }
}

namespace {

// Clones every element handle of an array whose handle was just cloned (elements
// still shared). On failure the elements not cloned are zeroed so that clearing the
// copy frees only what belongs to it.
bool CloneElementHandles(uint8_t type, Handle elements, int32_t count)
{
    // The block is a byte copy of the source array, so at the start its slots still name the
    // source's handles. The loop must run to the end even after a failure, or clearing the copy
    // would free handles of the source.
    int32_t size = ArrayElementSize(type);
    int32_t n = ElementsInHandle(elements, size, count);
    bool failed = false;
    for (int32_t i = 0; i < n; ++i) {
        if (type == kLvTwoDArray) {
            LanguageValue row;
            std::memcpy(&row, *elements + i * size, sizeof row);
            LanguageValue copy;
            // Alpha and fixed-string rows come out as text rows, because DuplicateIntoSlot stores
            // strings that way.
            if (!failed && !DuplicateIntoSlot(row, copy))
                failed = true;
            // A failed DuplicateIntoSlot has already released whatever it had cloned, so this
            // reset loses no handle.
            if (failed)
                copy = LanguageValue{};
            std::memcpy(*elements + i * size, &copy, sizeof copy);
        } else {
            int32_t at = i * size + ElementHandleOffset(type);
            Handle h = failed ? nullptr : CloneOrNull(TbHandleFrom32(Slot32(elements, at)), &failed);
            SetSlot32(elements, at, h ? TbHandleTo32(h) : 0);
        }
    }
    // Elements beyond the handle's whole elements cannot be reached; nothing to clone.
    return !failed;
}

bool DuplicateComposite(Handle block, LanguageValue& destination)
{
    if (block == nullptr)
        return true;
    if (*block == nullptr) {
        SetLastError(-109);
        return false;
    }
    bool failed = false;
    Handle copy = CloneOrNull(block, &failed);
    if (failed)
        return false;
    // The copy's listed handles are shared until each is cloned.
    ForEachCompositeHandle(copy, [&](int32_t at) {
        Handle h = failed ? nullptr : CloneOrNull(TbHandleFrom32(Slot32(copy, at)), &failed);
        SetSlot32(copy, at, h ? TbHandleTo32(h) : 0);
    });
    // The block is attached even when a clone failed, so that DuplicateValue's clean-up can free
    // it with the handles cloned so far.
    destination.SetHandle(kLvPayload, copy);
    return !failed;
}

}  // namespace

// The destination is emptied before anything is cloned, so a failed call leaves it undefined
// rather than with its old value. For the same reason the two values must not share handles: the
// clear would free what is about to be cloned. Copying a value onto itself does nothing and
// succeeds.
bool DuplicateValue(const LanguageValue& source, LanguageValue& destination)
{
    if (&source == &destination)
        return true;
    LanguageValueRecord src;
    CopyValueShallow(source, src);
    ClearValue(destination);
    const uint8_t type = src.type;
    bool failed = false;
    switch (type) {
    case kLvAlpha:
    case kLvFixedString:
        CopyValueShallow(src, destination);
        return true;
    case kLvUndefined:
        // An undefined value carries a declared array only in compiled code.
        if (RunningCompiledCode())
            std::memcpy(destination.Bytes(), src.Bytes(), kLanguageValueSize);
        return true;
    case kLvText:
    case kLvPicture:
    case kLvBlob:
    case kLvPointer: {
        int32_t at = type == kLvText ? kLvTextHandle : type == kLvPointer ? kLvPayload : kLvDataHandle;
        std::memcpy(destination.Bytes(), src.Bytes(), kLanguageValueSize);
        // The byte copy above put the source's handle in the destination. It is replaced in each
        // case, by the clone or by null, so the clean-up after a failure cannot free the source's
        // data.
        destination.SetHandle(at, CloneOrNull(src.GetHandle(at), &failed));
        break;
    }
    case kLvCompositePicture:
        std::memcpy(destination.Bytes(), src.Bytes(), kLanguageValueSize);
        // DuplicateComposite can return before it sets a block, so the shared one must be out of
        // the slot first.
        destination.SetHandle(kLvPayload, nullptr);
        failed = !DuplicateComposite(src.PointerBlock(), destination);
        break;
    default:
        std::memcpy(destination.Bytes(), src.Bytes(), kLanguageValueSize);
        if (IsArrayType(type)) {
            Handle copy = CloneOrNull(src.DataHandle(), &failed);
            destination.SetHandle(kLvDataHandle, copy);
            if (!failed && copy != nullptr && ArrayElementsOwnHandles(type))
                failed = !CloneElementHandles(type, copy, src.ArrayCount());
        }
        break;
    }
    if (failed) {
        ClearValue(destination);
        return false;
    }
    return true;
}

// Overwrites the slot without clearing it, so the slot must not own anything at the call. The
// copy's handles pass to the slot with its bytes. Strings are turned into text, which makes the
// stored type differ from the source's.
bool DuplicateIntoSlot(const LanguageValue& source, LanguageValue& slot)
{
    if (source.type == kLvAlpha || source.type == kLvFixedString) {
        ConstStringPtr s = source.type == kLvAlpha ? source.Alpha() : source.FixedText();
        LanguageValueRecord text = MakeTextFromPString(s);
        std::memcpy(slot.Bytes(), text.Bytes(), kLanguageValueSize);
        // An empty string has no handle and still succeeds; a missing handle for a non-empty one
        // means that memory ran out.
        return s[0] == 0 || text.TextHandle() != nullptr;
    }
    LanguageValueRecord copy;
    bool ok = DuplicateValue(source, copy);
    std::memcpy(slot.Bytes(), copy.Bytes(), kLanguageValueSize);
    return ok;
}

// An existing destination handle is resized and refilled, not replaced, so others holding the same
// handle see the new contents. A null source disposes it and sets it to null.
bool CopyHandleInto(Handle* destination, Handle source)
{
    if (source == nullptr) {
        DisposeIfAny(*destination);
        *destination = nullptr;
        return true;
    }
    int32_t size = TbHandleGetSize(source);
    if (size <= 0)
        return true;
    if (*destination == nullptr) {
        *destination = NewHandleChecked(size);
        if (*destination == nullptr)
            return false;
    } else if (SetHandleSizeChecked(*destination, size) != noErr) {
        return false;
    }
    // Both handles are dereferenced only now, since the resize above may have moved the block.
    std::memcpy(**destination, *source, size_t(size));
    return true;
}

// Copies between values of one type without converting and without replacing the destination's
// existing handles where it can avoid it. False tells the caller that this way is closed, for
// example for a composite picture or for two different types.
bool AssignValueInPlace(const LanguageValue& source, LanguageValue& destination)
{
    const uint8_t type = source.type;
    if (type != destination.type || type > kLvLastType)
        return false;
    switch (type) {
    case kLvAlpha:
        CopyPStringLimited(source.Alpha(), destination.Alpha(), kAlphaCopyLimit);
        return true;
    case kLvReal:
    case kLvLong8:
    case kLvDate:
        std::memcpy(destination.payload, source.payload, type == kLvDate ? 6 : 8);
        return true;
    case kLvBoolean:
        destination.payload[0] = source.payload[0];
        return true;
    case kLvLong:
    case kLvTime:
        destination.Set<int32_t>(kLvPayload, source.Long());
        return true;
    case kLvUndefined:
        return true;
    case kLvText:
    case kLvPicture:
    case kLvBlob:
    case kLvPointer: {
        int32_t at = type == kLvText ? kLvTextHandle : type == kLvPointer ? kLvPayload : kLvDataHandle;
        // CopyHandleInto may create or dispose the handle, so it works on a local that is written
        // back below. Count and size follow only after success, so they change together with the
        // data.
        Handle h = destination.GetHandle(at);
        if (!CopyHandleInto(&h, source.GetHandle(at)))
            return false;
        destination.SetHandle(at, h);
        if (type == kLvText)
            destination.Set<int16_t>(kLvTextCount, source.TextCount());
        else if (type != kLvPointer)
            destination.Set<int32_t>(kLvDataSize, source.DataSize());
        return true;
    }
    case kLvFixedString:
        // Different capacities are refused instead of cutting the text to fit.
        if (source.FixedCapacity() != destination.FixedCapacity())
            return false;
        CopyPStringLimited(source.FixedText(), destination.FixedText(), destination.FixedCapacity());
        return true;
    default:
        if (IsArrayType(type) && type != kLvLong8Array && type != kLvBlobArray) {
            // Arrays qualify only when both values already share the same element block. Then just
            // the count and the current element are brought over, and no element is copied.
            if (source.DataHandle() != destination.DataHandle())
                return false;
            destination.Set<int32_t>(kLvArrayCount, source.ArrayCount());
            destination.Set<int16_t>(kLvArrayCurrent, source.ArrayCurrent());
            return true;
        }
        return false;
    }
}

// --- Conversion ----------------------------------------------------------------------

bool ConvertValue(const LanguageValue& source, LanguageValue& destination, bool loose)
{
    // The destination's type chooses the conversion, so it must be set before the call. Loose mode
    // adds the crossings between booleans and numbers.
    const uint8_t from = source.type;
    const uint8_t to = destination.type;
    switch (to) {
    case kLvAlpha: {
        uint8_t s[256];
        // The limit depends on the source: text is cut at kAlphaFieldLimit, while alpha and fixed
        // strings are cut at kAlphaCopyLimit.
        if (from == kLvText) {
            GetValueText(source, s);
            KeepChars(s, kAlphaFieldLimit);
        } else if (from == kLvAlpha || from == kLvFixedString) {
            CopyPStringLimited(from == kLvAlpha ? source.Alpha() : source.FixedText(), s, kAlphaCopyLimit);
        } else {
            return false;
        }
        std::memcpy(destination.Alpha(), s, size_t(s[0]) + 1);
        return true;
    }
    case kLvReal:
        if (!NumericSource(source, loose))
            return false;
        destination.Set<double>(kLvPayload, AsReal(source));
        return true;
    case kLvText:
        if (from == kLvText)
            return DuplicateValue(source, destination);
        if (from == kLvAlpha || from == kLvFixedString) {
            // The characters are saved in a local buffer before the clear. The clear also leaves
            // the destination undefined, which makes SetValueFromString build a text.
            uint8_t s[256];
            GetValueText(source, s);
            ClearValue(destination);
            SetValueFromString(s, destination);
            return true;
        }
        return false;
    case kLvBoolean:
        if (from == kLvBoolean) {
            destination.payload[0] = source.Boolean() ? 1 : 0;
            return true;
        }
        if (!loose || !IsNumericType(from))
            return false;
        // A real is rounded first, so 0.2 becomes false although it is not zero. Integers are
        // tested in all 64 bits: a Long8 of 4294967296 is true, while its low 32 bits alone would
        // be zero.
        destination.payload[0] = (from == kLvReal ? RealToLong(source.Real()) != 0 : AsInt64(source) != 0) ? 1 : 0;
        return true;
    case kLvInteger:
        if (!NumericSource(source, loose))
            return false;
        // Values too large for 16 bits wrap: 70000 is stored as 4464 and 40000 as -25536.
        destination.Set<int16_t>(kLvPayload, int16_t(uint16_t(uint32_t(AsInt32(source)))));
        return true;
    case kLvLong:
    case kLvTime:
        if (!NumericSource(source, loose))
            return false;
        destination.Set<int32_t>(kLvPayload, AsInt32(source));
        return true;
    case kLvLong8:
        if (!NumericSource(source, loose))
            return false;
        destination.Set<int64_t>(kLvPayload, AsInt64(source));
        return true;
    case kLvFixedString: {
        if (!IsStringType(from))
            return false;
        uint8_t s[256];
        GetValueText(source, s);
        // The destination's own capacity sets the cut and stays as it was; the source's capacity
        // plays no part.
        uint16_t capacity = std::min<uint16_t>(destination.FixedCapacity(), 255);
        KeepChars(s, capacity);
        std::memcpy(destination.FixedText(), s, size_t(s[0]) + 1);
        return true;
    }
    // Dates, pictures, blobs, pointers and arrays convert only to their own type, as a deep copy.
    default:
        if (from != to)
            return false;
        return DuplicateValue(source, destination);
    }
}

// A fixed string keeps its type and capacity and takes what fits. Another value becomes a text
// whatever it was, and its old handles are not freed, so it has to be cleared beforehand.
void SetValueFromString(ConstStringPtr s, LanguageValue& value)
{
    if (value.type == kLvFixedString) {
        uint16_t capacity = std::min<uint16_t>(value.FixedCapacity(), 255);
        CopyPStringLimited(s, value.FixedText(), capacity);
        return;
    }
    LanguageValueRecord text = MakeTextFromPString(s);
    std::memcpy(value.Bytes(), text.Bytes(), kLanguageValueSize);
}

// The output needs room for 256 bytes. A value that is not a string gives false and an empty
// string, so callers that ignore the result still have something valid to read.
bool GetValueText(const LanguageValue& value, StringPtr out)
{
    out[0] = 0;
    switch (value.type) {
    case kLvText: {
        Handle h = value.TextHandle();
        // One length byte allows 255 characters, so a longer text yields only its beginning.
        int32_t n = std::clamp<int32_t>(value.TextCount(), 0, 255);
        if (h == nullptr || *h == nullptr)
            n = 0;
        else
            n = std::min(n, TbHandleGetSize(h));
        if (n > 0)
            std::memcpy(out + 1, *h, size_t(n));
        out[0] = uint8_t(n);
        KeepChars(out, n);
        return true;
    }
    case kLvAlpha:
        CopyPStringLimited(value.Alpha(), out, 255);
        return true;
    case kLvFixedString:
        CopyPStringLimited(value.FixedText(), out, 255);
        return true;
    default:
        return false;
    }
}

// Reads into a full-size local buffer and cuts there, so the caller's buffer needs only
// kAlphaFieldLimit + 1 bytes.
void GetValueAsShortString(const LanguageValue& value, StringPtr out)
{
    uint8_t s[256];
    GetValueText(value, s);
    KeepChars(s, kAlphaFieldLimit);
    std::memcpy(out, s, size_t(s[0]) + 1);
}

// The caller owns the returned handle and must dispose it. Null can mean an empty string as well
// as a failed allocation.
Handle ValueTextToHandle(const LanguageValue& value)
{
    if (value.type == kLvFixedString && value.FixedText()[0] > 0) {
        Handle h = NewHandleChecked(value.FixedText()[0]);
        if (h)
            std::memcpy(*h, value.FixedText() + 1, value.FixedText()[0]);
        return h;
    }
    if (value.type == kLvText && value.TextCount() > 0 && value.TextHandle() != nullptr) {
        Handle copy = nullptr;
        CloneHandle(value.TextHandle(), &copy);
        return copy;
    }
    return nullptr;
}

// Counts the bytes behind the value's handles, not the record itself, so numbers and short strings
// give 0. A text array with count 2 holds three 6-byte elements, 18 bytes; if one of them has a
// 10-byte text and the others none, the result is 28.
int32_t ValuePayloadSize(const LanguageValue& value)
{
    auto sizeOf = [](Handle h) { return h != nullptr ? TbHandleGetSize(h) : 0; };
    const uint8_t type = value.type;
    switch (type) {
    case kLvText: return sizeOf(value.TextHandle());
    case kLvPicture:
    case kLvBlob: return sizeOf(value.DataHandle());
    case kLvPointer: return sizeOf(value.PointerBlock());
    case kLvCompositePicture: {
        Handle block = value.PointerBlock();
        if (block == nullptr || *block == nullptr)
            return 0;
        int32_t total = TbHandleGetSize(block);
        ForEachCompositeHandle(block, [&](int32_t at) { total += sizeOf(TbHandleFrom32(Slot32(block, at))); });
        return total;
    }
    default:
        if (!IsArrayType(type))
            return 0;
        Handle elements = value.DataHandle();
        int32_t total = sizeOf(elements);
        if (elements != nullptr && ArrayElementsOwnHandles(type)) {
            int32_t size = ArrayElementSize(type);
            int32_t n = ElementsInHandle(elements, size, value.ArrayCount());
            for (int32_t i = 0; i < n; ++i) {
                if (type == kLvTwoDArray) {
                    LanguageValue row;
                    std::memcpy(&row, *elements + i * size, sizeof row);
                    total += ValuePayloadSize(row);
                } else {
                    total += sizeOf(TbHandleFrom32(Slot32(elements, i * size + ElementHandleOffset(type))));
                }
            }
        }
        return total;
    }
}

// Turns an undefined value that carries a declared array type in its first payload byte into a
// real array holding only element zero. False means that nothing was changed: the code is not
// compiled, the value declares no such array, or memory ran out.
bool ResolveCompiledArray(LanguageValue& value)
{
    if (!RunningCompiledCode() || value.type != kLvUndefined)
        return false;
    uint8_t declared = value.payload[0];
    if (declared < kLvTwoDArray || declared > kLvBooleanArray)
        return false;
    int32_t size = 8;
    int16_t stringSize = 0;
    if (declared == kLvTwoDArray)
        size = kLanguageValueSize;
    else if (declared == kLvTextArray)
        size = 6;
    else if (declared == kLvPictureArray)
        size = 4;
    else if (declared == kLvStringArray) {
        // Room for the length byte and the characters, rounded up to an even size: 10 and 11
        // characters both need 12 bytes. With the leading size word, the block for element zero is
        // then 14 bytes.
        stringSize = int16_t((value.Get<int16_t>(4) + 2) & ~1);
        size = 2 + stringSize;
    }
    Handle h = NewHandleChecked(size);
    if (h == nullptr)
        return false;
    std::memset(*h, 0, size_t(size));
    // Type code 0 is alpha, so a zeroed row would pass for an empty string; row zero must be
    // marked undefined explicitly.
    if (declared == kLvTwoDArray)
        (*h)[0] = kLvUndefined;
    if (declared == kLvStringArray)
        std::memcpy(*h, &stringSize, 2);
    // The declared type and the string size were read from this payload, so it can be wiped only
    // after both are used.
    SetPayloadZero(value);
    value.type = declared;
    value.SetHandle(kLvDataHandle, h);
    return true;
}

// --- Comparisons -----------------------------------------------------------------------

double RealTolerance() { return gRealTolerance; }

bool SetRealTolerance(double tolerance)
{
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // too. Both ends, 0 and 0.001, are accepted.
    if (!(tolerance >= 0.0 && tolerance <= 0.001))
        return false;
    gRealTolerance = tolerance;
    return true;
}

// The tolerance is absolute, not relative to the size of the numbers. With the starting 1e-06, 1
// equals 1.0000005, but equality does not chain: 0 equals 0.0000008 and that equals 0.0000016, yet
// 0 and 0.0000016 differ. NaN equals nothing, not even itself.
bool RealsEqual(double a, double b) { return std::fabs(a - b) <= gRealTolerance; }

// Puts the year in the highest digits so that numbers sort as dates do: 15, 3, 2024 gives
// 20240315.
int32_t DateNumber(int16_t day, int16_t month, int16_t year) { return day + 100 * month + 10000 * int32_t(year); }

// Nothing is converted, so an integer 1 and a long 1 differ. Types without a case here, such as
// text, pictures and arrays, are reported as different even when their contents match, so true
// does not prove a change.
bool ValuesDiffer(const LanguageValue& a, const LanguageValue& b)
{
    if (a.type != b.type)
        return true;
    switch (a.type) {
    case kLvAlpha: return ComparePStrings(a.Alpha(), b.Alpha()) != 0;
    case kLvFixedString: return ComparePStrings(a.FixedText(), b.FixedText()) != 0;
    case kLvReal: return !RealsEqual(a.Real(), b.Real());
    case kLvLong:
    case kLvTime: return a.Long() != b.Long();
    case kLvInteger: return a.Integer() != b.Integer();
    case kLvBoolean: return a.Boolean() != b.Boolean();
    case kLvDate: return std::memcmp(a.payload, b.payload, 6) != 0;
    case kLvLong8: return a.Long8() != b.Long8();
    default: return true;
    }
}

bool SamePointerBlocks(const uint8_t* a, const uint8_t* b)
{
    if (a[0] != b[0])
        return false;
    // Byte 0 selects one of two layouts. When it is not zero, byte 1, the long at 34 and the name
    // at 2 decide; the name goes through CompareObjectNames, so leftover bytes behind it do not
    // matter.
    if (a[0] != 0) {
        int32_t ia, ib;
        std::memcpy(&ia, a + 34, 4);
        std::memcpy(&ib, b + 34, 4);
        uint8_t na[32], nb[32];
        CopyPStringLimited(a + 2, na, 31);
        CopyPStringLimited(b + 2, nb, 31);
        return a[1] == b[1] && ia == ib && CompareObjectNames(na, nb) == 0;
    }
    int16_t sa, sb;
    std::memcpy(&sa, a + 6, 2);
    std::memcpy(&sb, b + 6, 2);
    if (std::memcmp(a + 2, b + 2, 4) != 0 || sa != sb)
        return false;
    // In the other layout the word at 6 counts the 16-bit entries that start at 8, and only those
    // are compared: a count of 2 compares 4 bytes. The clamp keeps the comparison inside the
    // block, and a count of zero or less compares none.
    int32_t steps = std::clamp<int32_t>(sa, 0, (kPointerBlockSize - 8) / 2);
    return std::memcmp(a + 8, b + 8, size_t(steps) * 2) == 0;
}
