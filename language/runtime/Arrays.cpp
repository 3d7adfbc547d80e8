#include "language/runtime/Arrays.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/EngineLinks.h"
#include "language/runtime/LanguageProcess.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kStringSizeWord = 2;
constexpr int32_t kYieldAfterMerge = 1000;

void DisposeIfAny(Handle h)
{
    if (h != nullptr)
        TbHandleDispose(h);
}

uint32_t Load32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

void Store32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

int16_t StringArrayElementSize(Handle elements)
{
    if (elements == nullptr || *elements == nullptr || TbHandleGetSize(elements) < kStringSizeWord)
        return 0;
    int16_t e;
    std::memcpy(&e, *elements, 2);
    return e;
}

// Offset and size of element `index` in the handle; false when it does not lie in it
// (a damaged count never reads past the handle).
bool ElementPlace(const LanguageValue& array, int32_t index, int32_t* offset, int32_t* size)
{
    Handle elements = array.DataHandle();
    if (elements == nullptr || *elements == nullptr || index < 0)
        return false;
    const uint8_t type = array.type;
    int32_t handleSize = TbHandleGetSize(elements);
    if (type == kLvBooleanArray) {
        *offset = index / 8;
        *size = 1;
    } else if (type == kLvStringArray) {
        int32_t e = StringArrayElementSize(elements);
        if (e <= 0)
            return false;
        *offset = kStringSizeWord + index * e;
        *size = e;
    } else {
        int32_t e = ArrayElementSize(type);
        if (e <= 0)
            return false;
        *offset = index * e;
        *size = e;
    }
    return int64_t(*offset) + *size <= handleSize;
}

uint8_t* ElementAt(const LanguageValue& array, int32_t offset)
{
    return reinterpret_cast<uint8_t*>(*array.DataHandle()) + offset;
}

// Frees what elements first ... last (inclusive) own.
void ReleaseElements(const LanguageValue& array, int32_t first, int32_t last)
{
    if (!ArrayElementsOwnHandles(array.type))
        return;
    for (int32_t i = first; i <= last; ++i) {
        int32_t offset, size;
        if (!ElementPlace(array, i, &offset, &size))
            break;
        uint8_t* at = ElementAt(array, offset);
        if (array.type == kLvTwoDArray) {
            LanguageValue row;
            std::memcpy(&row, at, sizeof row);
            ClearValue(row);
            std::memcpy(at, &row, sizeof row);
        } else {
            int32_t slot = array.type == kLvTextArray ? 2 : 0;
            DisposeIfAny(TbHandleFrom32(Load32(at + slot)));
            Store32(at + slot, 0);
            if (array.type == kLvTextArray)
                std::memset(at, 0, 2);
        }
    }
}

bool IsTextLike(uint8_t t) { return t == kLvText || t == kLvFixedString || t == kLvAlpha; }

// The characters of a text-like value.
void StringOf(const LanguageValue& value, uint8_t* out) { GetValueText(value, out); }

// A number for the integer-typed elements, NaN-safe.
int32_t LowLong(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return RealToLong(v.Real());
    case kLvInteger: return v.Integer();
    case kLvLong:
    case kLvTime: return v.Long();
    case kLvLong8: return int32_t(uint32_t(uint64_t(v.Long8())));
    default: return 0;
    }
}

void RaiseUnlessSilent(bool silent, int16_t code, OSErr err = 0)
{
    if (!silent)
        RaiseRuntimeErrorHere(code, err);
}

}  // namespace

bool TestArrayBit(const uint8_t* bits, int32_t n) { return n >= 0 && (bits[n / 8] >> (n % 8)) & 1; }

void SetArrayBit(uint8_t* bits, int32_t n, bool on)
{
    if (n < 0)
        return;
    if (on)
        bits[n / 8] = uint8_t(bits[n / 8] | (1 << (n % 8)));
    else
        bits[n / 8] = uint8_t(bits[n / 8] & ~(1 << (n % 8)));
}

void ClearArrayBit(uint8_t* bits, int32_t n) { SetArrayBit(bits, n, false); }

int32_t StringElementSize(int32_t length) { return (std::clamp(length, 0, 255) + 2) & ~1; }

int32_t ArrayHandleSize(uint8_t type, int32_t count, int32_t elementSize)
{
    int64_t n = int64_t(count) + 1;
    int64_t size;
    if (type == kLvBooleanArray)
        size = (n + 15) / 16 * 2;
    else if (type == kLvStringArray)
        size = kStringSizeWord + n * elementSize;
    else
        size = n * ArrayElementSize(type);
    return size > INT32_MAX ? -1 : int32_t(size);
}

uint8_t DeclaredArrayType(uint8_t elementType, const LanguageValue& variable, int16_t stringLength)
{
    if (elementType == kLvUndefined)
        elementType = variable.type;
    if (variable.type == kLvStringArray &&
        (elementType == kLvAlpha || elementType == kLvText || elementType == kLvStringArray))
        return kLvStringArray;
    switch (elementType) {
    case kLvAlpha:
    case kLvStringArray:
    case kLvFixedString:
        return stringLength > 0 && variable.type != kLvTextArray ? kLvStringArray : kLvTextArray;
    case kLvText:
    case kLvTextArray: return kLvTextArray;
    case kLvReal:
    case kLvRealArray: return kLvRealArray;
    case kLvCompositePicture:
    case kLvPicture:
    case kLvPictureArray:
    case kLvBlob:
    case kLvBlobArray: return kLvPictureArray;
    case kLvDate:
    case kLvDateArray: return kLvDateArray;
    case kLvBoolean:
    case kLvBooleanArray: return kLvBooleanArray;
    case kLvInteger:
    case kLvIntegerArray: return kLvIntegerArray;
    case kLvLong:
    case kLvTime:
    case kLvLongArray: return kLvLongArray;
    case kLvPointerArray:
    case kLvPointer: return kLvPointerArray;
    case kLvLong8:
    case kLvLong8Array: return kLvLong8Array;
    case kLvTimeArray: return kLvTimeArray;
    case kLvTwoDArray: return kLvTwoDArray;
    default: return kLvUndefined;
    }
}

bool DeclareArray(LanguageValue& variable, uint8_t elementType, int32_t count, bool silent, int16_t stringLength,
                  bool force)
{
    count = std::max(count, 0);
    uint8_t type;
    int32_t e = 0;
    if (RunningCompiledCode() && variable.type == kLvUndefined) {
        type = variable.payload[0];
        if (type < kLvTwoDArray || type > kLvBooleanArray)
            return false;
        if (type == kLvStringArray)
            e = StringElementSize(variable.Get<int16_t>(4));
    } else {
        type = DeclaredArrayType(elementType, variable, stringLength);
        if (type == kLvUndefined)
            return false;
        if (type == kLvStringArray)
            e = variable.type == kLvStringArray ? StringArrayElementSize(variable.DataHandle())
                                                : StringElementSize(stringLength);
    }
    if (RunningCompiledCode() && variable.type != kLvOpenArray && variable.type != kLvUndefined &&
        (variable.type != type ||
         (type == kLvStringArray && StringArrayElementSize(variable.DataHandle()) != e))) {
        RaiseUnlessSilent(silent, kErrorArrayTypeChanged);
        return false;
    }
    int32_t newSize = ArrayHandleSize(type, count, e);
    if (newSize < 0) {
        RaiseUnlessSilent(silent, kErrorArrayMemory, -108);
        return false;
    }
    bool rebuild = force || variable.type != type || variable.DataHandle() == nullptr ||
                   (type == kLvStringArray && StringArrayElementSize(variable.DataHandle()) != e);
    if (rebuild) {
        Handle h = NewHandleChecked(newSize);
        if (!h) {
            RaiseUnlessSilent(silent, kErrorArrayMemory, LastError());
            return false;
        }
        std::memset(*h, 0, size_t(newSize));
        if (type == kLvStringArray) {
            int16_t word = int16_t(e);
            std::memcpy(*h, &word, 2);
        }
        if (type == kLvTwoDArray)
            for (int32_t i = 0; i <= count; ++i)
                (*h)[i * kLanguageValueSize] = char(kLvUndefined);
        ClearValue(variable);
        variable.type = type;
        variable.Set<int32_t>(kLvArrayCount, count);
        variable.SetHandle(kLvDataHandle, h);
        variable.Set<int16_t>(kLvArrayCurrent, 0);
        return true;
    }
    Handle h = variable.DataHandle();
    int32_t oldCount = variable.ArrayCount();
    int32_t oldSize = TbHandleGetSize(h);
    if (count < oldCount)
        ReleaseElements(variable, count + 1, oldCount);
    if (SetHandleSizeChecked(h, newSize) != noErr) {
        RaiseUnlessSilent(silent, kErrorArrayMemory, LastError());
        if (count < oldCount)
            variable.Set<int32_t>(kLvArrayCount, count);  // the dropped elements are gone
        return false;
    }
    if (newSize > oldSize)
        std::memset(*h + oldSize, 0, size_t(newSize - oldSize));
    if (count > oldCount) {
        if (type == kLvBooleanArray) {
            for (int32_t i = oldCount + 1; i <= count; ++i)
                ClearArrayBit(reinterpret_cast<uint8_t*>(*h), i);
        } else if (type == kLvTwoDArray) {
            for (int32_t i = std::max(oldCount + 1, 0); i <= count; ++i) {
                std::memset(*h + i * kLanguageValueSize, 0, kLanguageValueSize);
                (*h)[i * kLanguageValueSize] = char(kLvUndefined);
            }
        } else {
            int32_t from = type == kLvStringArray ? kStringSizeWord + (oldCount + 1) * e
                                                  : (oldCount + 1) * ArrayElementSize(type);
            if (from < newSize)
                std::memset(*h + from, 0, size_t(newSize - from));
        }
    }
    variable.Set<int32_t>(kLvArrayCount, count);
    if (variable.ArrayCurrent() > count)
        variable.Set<int16_t>(kLvArrayCurrent, 0);
    return true;
}

// --- Reading an element --------------------------------------------------------------

namespace {
void ElementValue(const LanguageValue& array, int32_t index, int32_t secondIndex, bool deep, const uint8_t* at,
                  int32_t size, LanguageValue& out);
} // namespace

void GetArrayElement(const LanguageValue& array, int32_t index, int32_t secondIndex, bool deep, LanguageValue& out)
{
    // The out value is overwritten, never freed: it may share handles with another.
    out.type = kLvUndefined;
    out.reserved = 0;
    std::memset(out.payload, 0, sizeof out.payload);
    const uint8_t type = array.type;
    if (type == kLvBlob) {
        Handle h = array.DataHandle();
        if (h == nullptr || index < 0 || index >= TbHandleGetSize(h)) {
            RaiseRuntimeErrorHere(kErrorIndexOutOfRange);
            return;
        }
        CopyValueShallow(MakeLong(uint8_t((*h)[index])), out);
        return;
    }
    if (!IsArrayType(type))
        return;
    int32_t offset, size;
    if (index < 0 || index > array.ArrayCount() || !ElementPlace(array, index, &offset, &size)) {
        RaiseRuntimeErrorHere(kErrorIndexOutOfRange);
        return;
    }
    ElementValue(array, index, secondIndex, deep, ElementAt(array, offset), size, out);
}

namespace {

// The value of the element that lies at `at` (`size` bytes) of the array.
void ElementValue(const LanguageValue& array, int32_t index, int32_t secondIndex, bool deep, const uint8_t* at,
                  int32_t size, LanguageValue& out)
{
    const uint8_t type = array.type;
    switch (type) {
    case kLvTwoDArray: {
        LanguageValue element;
        std::memcpy(&element, at, sizeof element);
        if (IsArrayType(element.type) && secondIndex != -1) {
            GetArrayElement(element, secondIndex, -1, deep, out);
        } else if (deep && !IsArrayType(element.type)) {
            DuplicateValue(element, out);
        } else {
            CopyValueShallow(element, out);
        }
        return;
    }
    case kLvRealArray: {
        double v;
        std::memcpy(&v, at, 8);
        CopyValueShallow(MakeReal(v), out);
        return;
    }
    case kLvIntegerArray: {
        int16_t v;
        std::memcpy(&v, at, 2);
        CopyValueShallow(MakeLong(v), out);
        return;
    }
    case kLvLongArray:
    case kLvTimeArray: {
        int32_t v;
        std::memcpy(&v, at, 4);
        CopyValueShallow(type == kLvLongArray ? MakeLong(v) : MakeTime(v), out);
        return;
    }
    case kLvDateArray: {
        int16_t d[3];
        std::memcpy(d, at, 6);
        CopyValueShallow(MakeDate(d[0], d[1], d[2]), out);
        return;
    }
    case kLvBooleanArray:
        CopyValueShallow(MakeBoolean(TestArrayBit(reinterpret_cast<const uint8_t*>(*array.DataHandle()), index)), out);
        return;
    case kLvLong8Array: {
        int64_t v;
        std::memcpy(&v, at, 8);
        CopyValueShallow(MakeLong8(v), out);
        return;
    }
    case kLvTextArray: {
        int16_t count;
        std::memcpy(&count, at, 2);
        Handle h = TbHandleFrom32(Load32(at + 2));
        if (deep) {
            Handle copy = nullptr;
            if (h != nullptr)
                CloneHandle(h, &copy);
            else
                copy = NewHandleChecked(0);
            if (copy == nullptr)
                count = 0;
            h = copy;
        }
        out.type = kLvText;
        out.Set<int16_t>(kLvTextCount, h ? count : int16_t(0));
        out.SetHandle(kLvTextHandle, h);
        return;
    }
    case kLvPictureArray:
    case kLvBlobArray: {
        Handle h = TbHandleFrom32(Load32(at));
        if (deep && h != nullptr) {
            Handle copy = nullptr;
            CloneHandle(h, &copy);
            h = copy;
        }
        out.type = type == kLvPictureArray ? kLvPicture : kLvBlob;
        out.Set<int32_t>(kLvDataSize, h ? TbHandleGetSize(h) : 0);
        out.SetHandle(kLvDataHandle, h);
        return;
    }
    case kLvPointerArray: {
        out.type = kLvPointer;
        if (deep) {
            Handle block = NewHandleChecked(kPointerBlockSize);
            if (block)
                std::memcpy(*block, at, kPointerBlockSize);
            out.SetHandle(kLvPayload, block);
        }
        return;
    }
    case kLvStringArray: {
        uint8_t s[256];
        int32_t n = std::min<int32_t>(at[0], std::min(size - 1, 255));
        s[0] = uint8_t(n);
        std::memcpy(s + 1, at + 1, size_t(n));
        if (deep)
            CopyValueShallow(MakeTextFromPString(s), out);
        else
            CopyValueShallow(MakeFixedString(uint16_t(std::min(size, 255)), s), out);
        return;
    }
    default:
        return;
    }
}

} // namespace

bool ReadArrayElementsInPlace(const LanguageValue& array, int32_t first, int32_t last,
                              void (*each)(void* context, int32_t index, const LanguageValue& value), void* context)
{
    const uint8_t type = array.type;
    if (!IsArrayType(type) || type == kLvTwoDArray || type == kLvPointerArray || type == kLvPictureArray ||
        type == kLvBlobArray)
        return false;
    if (first > last)
        return true;
    // The last element inside the handle holds every one before it.
    int32_t offset, size;
    if (first < 0 || last > array.ArrayCount() || !ElementPlace(array, last, &offset, &size))
        return false;
    const int32_t step = type == kLvBooleanArray ? 0 : size;
    const int32_t start = type == kLvStringArray ? kStringSizeWord : 0;
    for (int32_t i = first; i <= last; ++i) {
        LanguageValueRecord v;
        ElementValue(array, i, -1, false, ElementAt(array, type == kLvBooleanArray ? i / 8 : start + i * step), size, v);
        each(context, i, v);
    }
    return true;
}

// --- Writing an element ----------------------------------------------------------------

namespace {

// Stores the value into a handle-holding element slot (pictures and BLOBs): the old
// handle freed, a clone stored.
bool StoreHandleElement(uint8_t* slot, Handle source)
{
    Handle copy = nullptr;
    if (source != nullptr && TbHandleGetSize(source) > 0 && CloneHandle(source, &copy) != noErr)
        return false;
    DisposeIfAny(TbHandleFrom32(Load32(slot)));
    Store32(slot, copy ? TbHandleTo32(copy) : 0);
    return true;
}

}  // namespace

bool SetArrayElement(LanguageValue& array, const LanguageValue& value)
{
    const LanguageProcessState& state = CurrentLanguageProcess();
    return SetArrayElementAt(array, state.pendingIndex, state.pendingSecondIndex, value);
}

bool SetArrayElementAt(LanguageValue& array, int32_t index, int32_t secondIndex, const LanguageValue& value)
{
    const uint8_t type = array.type;
    const uint8_t from = value.type;
    if (type == kLvBlob) {
        Handle h = array.DataHandle();
        if (h == nullptr || index < 0 || index >= TbHandleGetSize(h)) {
            RaiseRuntimeErrorHere(kErrorIndexOutOfRange);
            return false;
        }
        (*h)[index] = char(uint8_t(LowLong(value)));
        return true;
    }
    if (!IsArrayType(type))
        return false;
    int32_t offset, size;
    if (index < 0 || index > array.ArrayCount() || !ElementPlace(array, index, &offset, &size)) {
        RaiseRuntimeErrorHere(kErrorIndexOutOfRange);
        return false;
    }
    auto refuse = [] {
        RaiseRuntimeErrorHere(kErrorWrongElementType);
        return false;
    };
    uint8_t* at = ElementAt(array, offset);
    switch (type) {
    case kLvTwoDArray: {
        LanguageValue element;
        std::memcpy(&element, at, sizeof element);
        if (IsArrayType(element.type) && secondIndex != -1) {
            bool ok = SetArrayElementAt(element, secondIndex, -1, value);
            std::memcpy(ElementAt(array, offset), &element, sizeof element);
            return ok;
        }
        if (IsArrayType(element.type) && !IsArrayType(from) && !gLanguageEngineLinks.NumberedVariableNames()) {
            RaiseRuntimeErrorHere(kErrorNotAnArray);
            return false;
        }
        // A copy: the caller keeps its value, the row never shares it.
        LanguageValue copy;
        if (!DuplicateIntoSlot(value, copy))
            return false;
        ClearValue(element);
        std::memcpy(ElementAt(array, offset), &copy, sizeof copy);
        return true;
    }
    case kLvRealArray: {
        if (from != kLvReal && from != kLvLong && from != kLvTime && from != kLvLong8 && from != kLvInteger)
            return refuse();
        LanguageValueRecord real = MakeReal(0);
        ConvertValue(value, real, false);
        std::memcpy(at, real.payload, 8);
        return true;
    }
    case kLvIntegerArray: {
        if (from != kLvReal && from != kLvInteger && from != kLvLong && from != kLvTime && from != kLvLong8)
            return refuse();
        int16_t v = int16_t(uint16_t(uint32_t(LowLong(value))));
        std::memcpy(at, &v, 2);
        return true;
    }
    case kLvLongArray:
    case kLvTimeArray: {
        if (from != kLvReal && from != kLvLong && from != kLvTime && from != kLvLong8)
            return refuse();
        int32_t v = LowLong(value);
        std::memcpy(at, &v, 4);
        return true;
    }
    case kLvDateArray:
        if (from != kLvDate)
            return refuse();
        std::memcpy(at, value.payload, 6);
        return true;
    case kLvBooleanArray:
        if (from != kLvBoolean)
            return refuse();
        SetArrayBit(reinterpret_cast<uint8_t*>(*array.DataHandle()), index, value.Boolean());
        return true;
    case kLvLong8Array: {
        if (from != kLvLong8 && from != kLvReal && from != kLvLong && from != kLvTime && from != kLvInteger)
            return refuse();
        LanguageValueRecord wide = MakeLong8(0);
        ConvertValue(value, wide, false);
        std::memcpy(at, wide.payload, 8);
        return true;
    }
    case kLvTextArray: {
        if (!IsTextLike(from))
            return refuse();
        Handle copy = nullptr;
        int16_t count = 0;
        if (from == kLvText) {
            Handle source = value.TextHandle();
            count = source && *source ? int16_t(std::clamp<int32_t>(value.TextCount(), 0, TbHandleGetSize(source))) : 0;
            if (count > 0) {
                copy = NewHandleChecked(count);
                if (!copy)
                    return false;
                std::memcpy(*copy, *source, size_t(count));
            }
        } else {
            uint8_t s[256];
            StringOf(value, s);
            count = s[0];
            if (count > 0) {
                copy = NewHandleChecked(count);
                if (!copy)
                    return false;
                std::memcpy(*copy, s + 1, s[0]);
            }
        }
        at = ElementAt(array, offset);
        DisposeIfAny(TbHandleFrom32(Load32(at + 2)));
        std::memcpy(at, &count, 2);
        Store32(at + 2, copy ? TbHandleTo32(copy) : 0);
        return true;
    }
    case kLvPictureArray:
    case kLvBlobArray:
        if (from != (type == kLvPictureArray ? kLvPicture : kLvBlob))
            return refuse();
        return StoreHandleElement(at, value.DataSize() > 0 ? value.DataHandle() : nullptr);
    case kLvPointerArray:
        if (from != kLvPointer)
            return refuse();
        if (Handle block = value.PointerBlock(); block && *block)
            std::memcpy(at, *block, size_t(std::min<int32_t>(kPointerBlockSize, TbHandleGetSize(block))));
        else
            std::memset(at, 0, kPointerBlockSize);
        return true;
    case kLvStringArray: {
        if (!IsTextLike(from))
            return refuse();
        uint8_t s[256];
        StringOf(value, s);
        int32_t n = std::min<int32_t>(s[0], size - 1);
        at[0] = uint8_t(n);
        std::memcpy(at + 1, s + 1, size_t(n));
        return true;
    }
    default:
        return false;
    }
}

// --- Searching ---------------------------------------------------------------------------

int32_t FindInArray(const LanguageValue& array, const LanguageValue& sought, int32_t start, int32_t* count)
{
    if (count)
        *count = 0;
    const uint8_t type = array.type;
    LanguageValueRecord key;
    switch (type) {
    case kLvRealArray: key.type = kLvReal; break;
    case kLvIntegerArray:
    case kLvLongArray: key.type = kLvLong; break;
    case kLvDateArray: key.type = kLvDate; break;
    case kLvTextArray: key.type = kLvText; break;
    case kLvPointerArray: key.type = kLvPointer; break;
    case kLvStringArray:
        key.type = kLvFixedString;
        key.Set<uint16_t>(kLvFixedCapacity, 255);
        break;
    case kLvBooleanArray: key.type = kLvBoolean; break;
    default: return -1;
    }
    if (!ConvertValue(sought, key, false)) {
        ClearValue(key);
        return -1;
    }
    uint8_t keyText[256] = {};
    if (type == kLvTextArray || type == kLvStringArray)
        GetValueText(key, keyText);
    uint8_t keyBlock[kPointerBlockSize] = {};
    if (type == kLvPointerArray && key.PointerBlock() && *key.PointerBlock())
        std::memcpy(keyBlock, *key.PointerBlock(), size_t(std::min<int32_t>(kPointerBlockSize, TbHandleGetSize(key.PointerBlock()))));
    int32_t found = -1;
    for (int32_t i = std::max(start, 0); i <= array.ArrayCount(); ++i) {
        int32_t offset, size;
        if (!ElementPlace(array, i, &offset, &size))
            break;
        const uint8_t* at = ElementAt(array, offset);
        bool match = false;
        switch (type) {
        case kLvRealArray: {
            double v;
            std::memcpy(&v, at, 8);
            match = RealsEqual(v, key.Real());
            break;
        }
        case kLvIntegerArray: {
            int16_t v;
            std::memcpy(&v, at, 2);
            match = v == int16_t(uint16_t(uint32_t(key.Long())));
            break;
        }
        case kLvLongArray:
            match = int32_t(Load32(at)) == key.Long();
            break;
        case kLvDateArray: match = std::memcmp(at, key.payload, 6) == 0; break;
        case kLvBooleanArray:
            match = TestArrayBit(reinterpret_cast<const uint8_t*>(*array.DataHandle()), i) == key.Boolean();
            break;
        case kLvTextArray: {
            int16_t n;
            std::memcpy(&n, at, 2);
            Handle h = TbHandleFrom32(Load32(at + 2));
            if (h == nullptr || n <= 0)
                match = keyText[0] == 0;
            else if (keyText[0] != 0)
                match = CompareTextBuffers(reinterpret_cast<const uint8_t*>(*h), std::min<int32_t>(n, TbHandleGetSize(h)),
                                           keyText + 1, keyText[0]) == 0;
            break;
        }
        case kLvStringArray: {
            int32_t n = std::min<int32_t>(at[0], size - 1);
            if (n == 0)
                match = keyText[0] == 0;
            else if (keyText[0] != 0)
                match = CompareTextBuffers(at + 1, n, keyText + 1, keyText[0]) == 0;
            break;
        }
        case kLvPointerArray: match = SamePointerBlocks(at, keyBlock); break;
        default: break;
        }
        if (match) {
            found = i;
            if (!count)
                break;
            ++*count;
        }
    }
    ClearValue(key);
    return found;
}

// --- Sorting -------------------------------------------------------------------------------

QSortMultiArray::QSortMultiArray(SortList& list) : fList(list) { }

QSortMultiArray::~QSortMultiArray()
{
    if (fIndex) {
        TbHandleUnlock(fIndex);
        TbHandleDispose(fIndex);
    }
}

namespace {

int32_t PermutationAt(Handle index, int32_t k)
{
    int32_t v;
    std::memcpy(&v, *index + 4 * k, 4);
    return v;
}

// Orders two elements of one array: <0, 0, >0.
int32_t CompareElements(const LanguageValue& array, int32_t a, int32_t b)
{
    int32_t oa, ob, size;
    if (!ElementPlace(array, a, &oa, &size) || !ElementPlace(array, b, &ob, &size))
        return 0;
    const uint8_t* pa = ElementAt(array, oa);
    const uint8_t* pb = ElementAt(array, ob);
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    auto intl = [](int16_t r) { return r == 0 ? 0 : r == 1 ? 1 : -1; };
    switch (array.type) {
    case kLvRealArray: {
        double x, y;
        std::memcpy(&x, pa, 8);
        std::memcpy(&y, pb, 8);
        return order(x, y);
    }
    case kLvIntegerArray: {
        int16_t x, y;
        std::memcpy(&x, pa, 2);
        std::memcpy(&y, pb, 2);
        return order(x, y);
    }
    case kLvLongArray: return order(int32_t(Load32(pa)), int32_t(Load32(pb)));
    case kLvDateArray: {
        int16_t x[3], y[3];
        std::memcpy(x, pa, 6);
        std::memcpy(y, pb, 6);
        return order(DateNumber(x[0], x[1], x[2]), DateNumber(y[0], y[1], y[2]));
    }
    case kLvTextArray: {
        int16_t nx, ny;
        std::memcpy(&nx, pa, 2);
        std::memcpy(&ny, pb, 2);
        Handle hx = TbHandleFrom32(Load32(pa + 2));
        Handle hy = TbHandleFrom32(Load32(pb + 2));
        bool ex = hx == nullptr || nx <= 0, ey = hy == nullptr || ny <= 0;
        if (ex || ey)
            return order(!ex, !ey);
        return intl(CompareTextIntl(reinterpret_cast<const uint8_t*>(*hx), std::min<int32_t>(nx, TbHandleGetSize(hx)),
                                    reinterpret_cast<const uint8_t*>(*hy), std::min<int32_t>(ny, TbHandleGetSize(hy)),
                                    kCompareOrder));
    }
    case kLvStringArray: {
        int32_t nx = std::min<int32_t>(pa[0], size - 1), ny = std::min<int32_t>(pb[0], size - 1);
        if (nx == 0 || ny == 0)
            return order(nx != 0, ny != 0);
        return intl(CompareTextIntl(pa + 1, nx, pb + 1, ny, kCompareOrder));
    }
    case kLvBooleanArray: {
        const uint8_t* bits = reinterpret_cast<const uint8_t*>(*array.DataHandle());
        return order(TestArrayBit(bits, a), TestArrayBit(bits, b));
    }
    default: return 0;
    }
}

}  // namespace

int32_t QSortMultiArray::Compare(int32_t a, int32_t b) const
{
    for (const ArraySortCriterion& c : fList.criteria) {
        if (c.array < 0 || size_t(c.array) >= fList.arrays.size())
            continue;
        int32_t r = CompareElements(fList.arrays[size_t(c.array)], a, b);
        if (r != 0)
            return c.direction != 0 ? r : -r;
    }
    return 0;
}

void QSortMultiArray::MergeSort(int32_t low, int32_t high)
{
    if (high - low < 1)
        return;
    int32_t middle = low + (high - low) / 2;
    MergeSort(low, middle);
    MergeSort(middle + 1, high);
    int32_t* index = reinterpret_cast<int32_t*>(*fIndex);
    std::memcpy(fScratch.data() + low, index + low + 1, size_t(high - low + 1) * 4);
    int32_t i = low, j = middle + 1, k = low;
    while (i <= middle && j <= high) {
        // Ties keep the left one first: the sort is stable.
        if (Compare(fScratch[size_t(j)], fScratch[size_t(i)]) < 0)
            index[1 + k++] = fScratch[size_t(j++)];
        else
            index[1 + k++] = fScratch[size_t(i++)];
    }
    while (i <= middle)
        index[1 + k++] = fScratch[size_t(i++)];
    while (j <= high)
        index[1 + k++] = fScratch[size_t(j++)];
    if (high - low + 1 > kYieldAfterMerge && CurrentProcessNumber() != 0)
        YieldIfSliceOver();
}

OSErr QSortMultiArray::Apply()
{
    const int32_t n = fList.elementCount;
    // Every source copy is made first, so that a shortage leaves every array as it was.
    std::vector<Handle> copies(fList.arrays.size(), nullptr);
    for (size_t a = 0; a < fList.arrays.size(); ++a) {
        const LanguageValue& array = fList.arrays[a];
        if (!IsArrayType(array.type) || array.ArrayCount() < n || array.DataHandle() == nullptr)
            continue;
        if (CloneHandle(array.DataHandle(), &copies[a]) != noErr) {
            for (Handle h : copies)
                DisposeIfAny(h);
            return LastError();
        }
    }
    for (size_t a = 0; a < fList.arrays.size(); ++a) {
        if (!copies[a])
            continue;
        const LanguageValue& array = fList.arrays[a];
        uint8_t* target = reinterpret_cast<uint8_t*>(*array.DataHandle());
        const uint8_t* source = reinterpret_cast<const uint8_t*>(*copies[a]);
        for (int32_t k = 1; k <= n; ++k) {
            int32_t from = PermutationAt(fIndex, k);
            int32_t to, size, at;
            if (!ElementPlace(array, k, &to, &size) || !ElementPlace(array, from, &at, &size))
                break;
            if (array.type == kLvBooleanArray)
                SetArrayBit(target, k, TestArrayBit(source, from));
            else
                std::memcpy(target + to, source + at, size_t(size));
        }
        TbHandleDispose(copies[a]);
    }
    return noErr;
}

OSErr QSortMultiArray::Run()
{
    if (fList.criteria.empty() || fList.criteria[0].array < 0 || size_t(fList.criteria[0].array) >= fList.arrays.size())
        return noErr;
    const LanguageValue& first = fList.arrays[size_t(fList.criteria[0].array)];
    fList.elementCount = std::max(0, first.ArrayCount());
    const int32_t n = fList.elementCount;
    if (n < 2)
        return noErr;
    fIndex = NewHandleChecked((n + 1) * 4);
    if (!fIndex)
        return LastError();
    TbHandleLock(fIndex);
    for (int32_t k = 0; k <= n; ++k)
        std::memcpy(*fIndex + 4 * k, &k, 4);
    fScratch.assign(size_t(n) + 1, 0);
    MergeSort(0, n - 1);
    return Apply();
}

OSErr SortArrays(SortList& list)
{
    QSortMultiArray sort(list);
    return sort.Run();
}

OSErr SortArray(LanguageValue& array, int16_t direction)
{
    if (array.type < kLvTwoDArray || array.type > kLvBooleanArray)
        return noErr;
    SortList list;
    list.arrays.push_back(array);
    list.criteria.push_back(ArraySortCriterion{0, direction});
    return SortArrays(list);
}
