#include "forms/entry/DialogArrays.h"

#include "framework/text/NameHelpers.h"
#include "framework/windows/VFrame.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/Arrays.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint8_t* Elements(const LanguageValue& v)
{
    Handle h = v.DataHandle();
    return h ? reinterpret_cast<uint8_t*>(*h) : nullptr;
}

int32_t StringSize(const LanguageValue& v)
{
    uint8_t* p = Elements(v);
    if (!p)
        return 0;
    uint16_t s;
    std::memcpy(&s, p, 2);
    return s;
}

bool InRange(const LanguageValue& v, int32_t n) { return n >= 0 && n <= v.ArrayCount() && v.DataHandle(); }

// Grows the element handle by one element; false (value untouched) when memory failed.
bool Grow(LanguageValue& v)
{
    Handle h = v.DataHandle();
    if (!h)
        return false;
    int32_t size = ArrayHandleSize(v.type, v.ArrayCount() + 1, StringSize(v));
    if (size < 0)
        return false;
    int32_t old = TbHandleGetSize(h);
    TbHandleSetSize(h, size);
    if (TbMemErrorGet() != 0 || TbHandleGetSize(h) != size)
        return false;
    if (size > old)
        std::memset(*h + old, 0, size - old);
    return true;
}

void Counted(LanguageValue& v) { v.Set<int32_t>(kLvArrayCount, v.ArrayCount() + 1); }

bool IsNumberArray(uint8_t t) { return t == kLvRealArray || t == kLvIntegerArray || t == kLvLongArray; }

void StoreNumber(LanguageValue& v, int32_t n, double x)
{
    uint8_t* p = Elements(v);
    switch (v.type) {
    case kLvRealArray: std::memcpy(p + n * 8, &x, 8); break;
    case kLvIntegerArray: {
        int16_t s = int16_t(std::trunc(x));
        std::memcpy(p + n * 2, &s, 2);
        break;
    }
    case kLvLongArray: {
        int32_t l = int32_t(std::trunc(x));
        std::memcpy(p + n * 4, &l, 4);
        break;
    }
    default: break;
    }
}

double LoadNumber(const LanguageValue& v, int32_t n)
{
    const uint8_t* p = Elements(v);
    switch (v.type) {
    case kLvRealArray: {
        double d;
        std::memcpy(&d, p + n * 8, 8);
        return d;
    }
    case kLvIntegerArray: {
        int16_t s;
        std::memcpy(&s, p + n * 2, 2);
        return s;
    }
    case kLvLongArray: {
        int32_t l;
        std::memcpy(&l, p + n * 4, 4);
        return l;
    }
    default: return 0;
    }
}

// A text element of a text array: count and handle.
void TextElement(const LanguageValue& v, int32_t n, int16_t* count, Handle* h)
{
    const uint8_t* p = Elements(v) + n * 6;
    std::memcpy(count, p, 2);
    uint32_t raw;
    std::memcpy(&raw, p + 2, 4);
    *h = TbHandleFrom32(raw);
}

void StoreTextElement(LanguageValue& v, int32_t n, const uint8_t* chars, int32_t length)
{
    int16_t oldCount;
    Handle old;
    TextElement(v, n, &oldCount, &old);
    if (old)
        TbHandleDispose(old);
    Handle h = nullptr;
    if (length > 0) {
        h = TbHandleNew(length);
        if (h)
            std::memcpy(*h, chars, length);
        else
            length = 0;
    }
    uint8_t* p = Elements(v) + n * 6;
    int16_t count = int16_t(length);
    std::memcpy(p, &count, 2);
    uint32_t raw = h ? TbHandleTo32(h) : 0;
    std::memcpy(p + 2, &raw, 4);
}

// A string element, cut to the element size without splitting a two-byte character.
void StoreStringElement(LanguageValue& v, int32_t n, const uint8_t* chars, int32_t length)
{
    int32_t s = StringSize(v);
    if (s < 1)
        return;
    uint8_t buffer[256];
    if (length > 255)
        length = 255;
    buffer[0] = uint8_t(length);
    if (length > 0)
        std::memcpy(buffer + 1, chars, length);
    ClipPString(buffer, int16_t(s));
    if (buffer[0] > s - 1)
        buffer[0] = uint8_t(s - 1);
    std::memcpy(Elements(v) + 2 + n * s, buffer, buffer[0] + 1);
}

}  // namespace

void InitArrayOfType(LanguageValue& value, uint8_t arrayType, int32_t stringElementSize)
{
    value.type = kLvUndefined;
    if (arrayType < kLvRealArray || arrayType > kLvBooleanArray)
        return;
    if (arrayType == kLvStringArray && (stringElementSize < 1 || stringElementSize > 256))
        return;
    int32_t size = ArrayHandleSize(arrayType, 0, stringElementSize);
    Handle h = TbHandleNewZeroed(size);
    if (!h)
        return;
    if (arrayType == kLvStringArray) {
        uint16_t s = uint16_t(stringElementSize);
        std::memcpy(*h, &s, 2);
    }
    std::memset(value.payload, 0, sizeof value.payload);
    value.type = arrayType;
    value.SetHandle(kLvDataHandle, h);
}

void InitStringArray(LanguageValue& value, int32_t elementSize) { InitArrayOfType(value, kLvStringArray, elementSize); }

bool AppendTextToArray(LanguageValue& value, ConstStringPtr text)
{
    if (value.type != kLvTextArray && value.type != kLvStringArray)
        return false;
    if (!Grow(value))
        return false;
    int32_t n = value.ArrayCount() + 1;
    if (value.type == kLvTextArray)
        StoreTextElement(value, n, text + 1, text[0]);
    else
        StoreStringElement(value, n, text + 1, text[0]);
    Counted(value);
    return true;
}

bool AppendTextHandleToArray(LanguageValue& value, Handle text)
{
    if (value.type != kLvTextArray && value.type != kLvStringArray)
        return false;
    if (!Grow(value))
        return false;
    int32_t n = value.ArrayCount() + 1;
    int32_t length = text ? TbHandleGetSize(text) : 0;
    const uint8_t* chars = text ? reinterpret_cast<const uint8_t*>(*text) : nullptr;
    if (value.type == kLvTextArray)
        StoreTextElement(value, n, chars, length > kTextLimit ? kTextLimit : length);
    else
        StoreStringElement(value, n, chars, length);
    Counted(value);
    return true;
}

bool AppendDateToArray(LanguageValue& value, const uint8_t date[6])
{
    if (value.type != kLvDateArray || !Grow(value))
        return false;
    std::memcpy(Elements(value) + (value.ArrayCount() + 1) * 6, date, 6);
    Counted(value);
    return true;
}

bool AppendNumberToArray(LanguageValue& value, int32_t x)
{
    if (value.type == kLvBooleanArray)
        return AppendBooleanToArray(value, x != 0);
    if (!IsNumberArray(value.type) || !Grow(value))
        return false;
    StoreNumber(value, value.ArrayCount() + 1, x);
    Counted(value);
    return true;
}

bool AppendRealToArray(LanguageValue& value, double x)
{
    if (value.type != kLvRealArray)
        return AppendNumberToArray(value, int32_t(std::trunc(x)));
    if (!Grow(value))
        return false;
    StoreNumber(value, value.ArrayCount() + 1, x);
    Counted(value);
    return true;
}

bool AppendIntegerToArray(LanguageValue& value, int16_t x) { return AppendNumberToArray(value, x); }

bool AppendBooleanToArray(LanguageValue& value, bool x)
{
    if (value.type != kLvBooleanArray)
        return AppendNumberToArray(value, x ? 1 : 0);
    if (!Grow(value))
        return false;
    SetArrayBit(Elements(value), value.ArrayCount() + 1, x);
    Counted(value);
    return true;
}

bool AppendPointerToArray(LanguageValue& value, const uint8_t record[40], int16_t pointerType)
{
    if (value.type != kLvPointerArray || record == nullptr || !Grow(value))
        return false;
    uint8_t* element = Elements(value) + (value.ArrayCount() + 1) * kPointerBlockSize;
    std::memcpy(element, record, 40);
    std::memcpy(element + 40, &pointerType, 2);
    Counted(value);
    return true;
}

bool AppendValueToArray(LanguageValue& array, const LanguageValue& value)
{
    switch (value.type) {
    case kLvPointer: {
        uint8_t block[kPointerBlockSize] = {};
        Handle h = value.PointerBlock();
        if (h && *h)
            std::memcpy(block, *h, size_t(std::min<int32_t>(TbHandleGetSize(h), kPointerBlockSize)));
        int16_t type;
        std::memcpy(&type, block + 40, 2);
        return AppendPointerToArray(array, block, type);
    }
    case kLvAlpha: return AppendTextToArray(array, value.Alpha());
    case kLvFixedString: return AppendTextToArray(array, value.FixedText());
    case kLvReal: return AppendRealToArray(array, value.Real());
    case kLvText: {
        uint8_t s[256];
        int32_t n = value.TextCount();
        if (array.type == kLvTextArray) {
            if (!Grow(array))
                return false;
            Handle h = value.TextHandle();
            StoreTextElement(array, array.ArrayCount() + 1, h ? reinterpret_cast<uint8_t*>(*h) : nullptr,
                             h ? n : 0);
            Counted(array);
            return true;
        }
        if (n > 255)
            n = 255;
        s[0] = uint8_t(n);
        if (n > 0 && value.TextHandle())
            std::memcpy(s + 1, *value.TextHandle(), n);
        return AppendTextToArray(array, s);
    }
    case kLvDate: return AppendDateToArray(array, value.Bytes() + kLvPayload);
    case kLvBoolean: return AppendBooleanToArray(array, value.Boolean());
    case kLvInteger: return AppendIntegerToArray(array, value.Integer());
    case kLvLong:
    case kLvTime: return AppendNumberToArray(array, value.Long());
    default: return false;
    }
}

void SetTextArrayElement(LanguageValue& value, int32_t n, ConstStringPtr text)
{
    if (!InRange(value, n))
        return;
    if (value.type == kLvTextArray)
        StoreTextElement(value, n, text + 1, text[0]);
    else if (value.type == kLvStringArray)
        StoreStringElement(value, n, text + 1, text[0]);
}

int32_t SetNumberArrayElementReal(LanguageValue& value, int32_t n, double x)
{
    if (!IsNumberArray(value.type))
        return 1;
    if (InRange(value, n))
        StoreNumber(value, n, x);
    return 0;
}

int32_t SetNumberArrayElement(LanguageValue& value, int32_t n, int32_t x) { return SetNumberArrayElementReal(value, n, x); }

int32_t SetNumberArrayElementShort(LanguageValue& value, int32_t n, int16_t x)
{
    return SetNumberArrayElementReal(value, n, x);
}

void SetBooleanArrayElement(LanguageValue& value, int32_t n, bool x)
{
    if (value.type == kLvBooleanArray && InRange(value, n))
        SetArrayBit(Elements(value), n, x);
}

void SetDateArrayElement(LanguageValue& value, int32_t n, const uint8_t date[6])
{
    if (value.type == kLvDateArray && InRange(value, n))
        std::memcpy(Elements(value) + n * 6, date, 6);
}

void GetStringArrayElement(const LanguageValue& value, int32_t n, StringPtr out, int16_t size)
{
    out[0] = 0;
    if (value.type == kLvStringArray)
        GetArrayElementText(value, n, out, size);
}

void GetArrayElementText(const LanguageValue& value, int32_t n, StringPtr out, int16_t size)
{
    out[0] = 0;
    if (!InRange(value, n) || size < 1)
        return;
    if (size > 255)
        size = 255;
    if (value.type == kLvTextArray) {
        int16_t count;
        Handle h;
        TextElement(value, n, &count, &h);
        if (!h || count <= 0)
            return;
        int32_t take = count > 255 ? 255 : count;
        out[0] = uint8_t(take);
        std::memcpy(out + 1, *h, take);
    } else if (value.type == kLvStringArray) {
        const uint8_t* p = Elements(value) + 2 + n * StringSize(value);
        std::memcpy(out, p, p[0] + 1);
    } else {
        return;
    }
    if (out[0] > size)
        ClipPString(out, int16_t(size + 1));
}

int32_t GetArrayNumber(const LanguageValue& value, int32_t n)
{
    if (!IsNumberArray(value.type) || !InRange(value, n))
        return 0;
    return int32_t(std::trunc(LoadNumber(value, n)));
}

double GetArrayReal(const LanguageValue& value, int32_t n)
{
    if (value.type != kLvRealArray)
        return GetArrayNumber(value, n);
    return InRange(value, n) ? LoadNumber(value, n) : 0.0;
}

bool GetBooleanArrayElement(const LanguageValue& value, int32_t n)
{
    return value.type == kLvBooleanArray && InRange(value, n) && TestArrayBit(Elements(value), n);
}

namespace {

int32_t FindNumber(const LanguageValue& value, double x, int32_t start)
{
    if (!IsNumberArray(value.type) || !value.DataHandle())
        return -1;
    if (value.type != kLvRealArray)
        x = std::trunc(x);
    for (int32_t n = start < 1 ? 1 : start; n <= value.ArrayCount(); ++n)
        if (LoadNumber(value, n) == x)
            return n;
    return -1;
}

}  // namespace

int32_t FindRealInArray(const LanguageValue& value, double x, int32_t start) { return FindNumber(value, x, start); }
int32_t FindLongInArray(const LanguageValue& value, int32_t x, int32_t start) { return FindNumber(value, x, start); }
int32_t FindIntegerInArray(const LanguageValue& value, int16_t x, int32_t start) { return FindNumber(value, x, start); }

int32_t FindTextInArray(const LanguageValue& value, ConstStringPtr text, int32_t start)
{
    if ((value.type != kLvTextArray && value.type != kLvStringArray) || !value.DataHandle())
        return -1;
    for (int32_t n = start < 1 ? 1 : start; n <= value.ArrayCount(); ++n) {
        const uint8_t* chars = nullptr;
        int32_t length = 0;
        if (value.type == kLvTextArray) {
            int16_t count;
            Handle h;
            TextElement(value, n, &count, &h);
            chars = h ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
            length = h ? count : 0;
        } else {
            const uint8_t* p = Elements(value) + 2 + n * StringSize(value);
            chars = p + 1;
            length = p[0];
        }
        if (CompareTextBuffers(chars, length, text + 1, text[0]) == 0)
            return n;
    }
    return -1;
}

void DeleteArrayElements(LanguageValue& value, int32_t from, int32_t count)
{
    if (!IsArrayType(value.type) || !value.DataHandle())
        return;
    int32_t total = value.ArrayCount();
    if (from > total)
        return;
    if (from < 1)
        from = 1;
    if (count > total - from + 1)
        count = total - from + 1;
    if (count <= 0)
        return;
    uint8_t* p = Elements(value);
    const int32_t remaining = total - count;
    if (value.type == kLvBooleanArray) {
        for (int32_t n = from; n <= remaining; ++n)
            SetArrayBit(p, n, TestArrayBit(p, n + count));
        for (int32_t n = remaining + 1; n <= total; ++n)
            SetArrayBit(p, n, false);
    } else {
        const int32_t s = value.type == kLvStringArray ? StringSize(value) : ArrayElementSize(value.type);
        uint8_t* base = value.type == kLvStringArray ? p + 2 : p;
        for (int32_t n = from; n < from + count; ++n) {
            uint8_t* e = base + n * s;
            if (value.type == kLvTextArray) {
                int16_t c;
                Handle h;
                TextElement(value, n, &c, &h);
                if (h)
                    TbHandleDispose(h);
            } else if (value.type == kLvPictureArray || value.type == kLvBlobArray) {
                uint32_t raw;
                std::memcpy(&raw, e, 4);
                if (Handle h = TbHandleFrom32(raw))
                    TbHandleDispose(h);
            } else if (value.type == kLvTwoDArray) {
                LanguageValue row;
                std::memcpy(&row, e, sizeof row);
                ClearValue(row);
            }
        }
        std::memmove(base + from * s, base + (from + count) * s, size_t(total - from - count + 1) * s);
    }
    value.Set<int32_t>(kLvArrayCount, remaining);
    if (value.ArrayCurrent() > remaining)
        value.Set<int16_t>(kLvArrayCurrent, int16_t(remaining));
    TbHandleSetSize(value.DataHandle(), ArrayHandleSize(value.type, remaining, StringSize(value)));
}

bool EqualBytes(const void* a, const void* b, int32_t n) { return n <= 0 || std::memcmp(a, b, n) == 0; }

bool ContainsByte(const void* data, int32_t n, uint8_t c) { return n > 0 && std::memchr(data, c, n) != nullptr; }

int32_t FindByteFrom(uint8_t c, const void* data, int32_t from, int32_t to)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int32_t i = from < 0 ? 0 : from; i < to; ++i)
        if (p[i] == c)
            return i;
    return -1;
}

void ZeroByteOccurrences(void* buffer, int32_t n, uint8_t c)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < n; ++i)
        if (p[i] == c)
            p[i] = 0;
}

void ZeroMatchingShorts(int16_t* values, int32_t n, int16_t v)
{
    for (int32_t i = 0; i < n; ++i)
        if ((values[i] > 0 && values[i] == v) || (values[i] <= 0 && values[i] == -v))
            values[i] = 0;
}

void BytesToLetterHex(const void* data, int32_t n, char* out)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = char(0x40 + (p[i] >> 4));
        out[2 * i + 1] = char(0x40 + (p[i] & 0x0F));
    }
}

void LetterHexToBytes(const char* text, int32_t n, void* out)
{
    uint8_t* p = static_cast<uint8_t*>(out);
    for (int32_t i = 0; i < n; ++i)
        p[i] = uint8_t((uint8_t(text[2 * i]) << 4) | uint8_t(uint8_t(text[2 * i + 1]) - 0x40));
}

void XorWords(void* words, int32_t byteCount, uint16_t v)
{
    uint8_t* p = static_cast<uint8_t*>(words);
    for (int32_t i = 0; i + 1 < byteCount; i += 2) {
        uint16_t w;
        std::memcpy(&w, p + i, 2);
        w ^= v;
        std::memcpy(p + i, &w, 2);
    }
}

uint16_t XorOfWords(const void* words, int32_t byteCount)
{
    const uint8_t* p = static_cast<const uint8_t*>(words);
    uint16_t x = 0;
    for (int32_t i = 0; i + 1 < byteCount; i += 2) {
        uint16_t w;
        std::memcpy(&w, p + i, 2);
        x ^= w;
    }
    return x;
}

namespace {
bool Bit(const uint8_t* p, int32_t n) { return (p[n >> 3] >> (n & 7)) & 1; }
}  // namespace

int32_t CountSetBits(const void* bits, int32_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    int32_t count = 0;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        count += __builtin_popcount(p[i >> 3]);
    for (; i < n; ++i)
        count += Bit(p, i);
    return count;
}

int32_t FindNextSetBit(const void* bits, int32_t from, int32_t limit)
{
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    int32_t i = from < 0 ? 0 : from;
    while (i < limit) {
        if ((i & 31) == 0 && i + 32 <= limit) {
            uint32_t w;
            std::memcpy(&w, p + (i >> 3), 4);
            if (w == 0) {
                i += 32;
                continue;
            }
        }
        if (Bit(p, i))
            return i;
        ++i;
    }
    return -1;
}

int32_t NthSetBit(const void* bits, int32_t n, int32_t limit)
{
    if (n < 1)
        return -1;
    int32_t i = -1;
    while (n-- > 0) {
        i = FindNextSetBit(bits, i + 1, limit);
        if (i < 0)
            return -1;
    }
    return i;
}

int32_t ListSetBits(const void* bits, int32_t* out, int32_t n)
{
    int32_t found = 0;
    for (int32_t i = FindNextSetBit(bits, 0, n); i >= 0; i = FindNextSetBit(bits, i + 1, n))
        out[found++] = i;
    return found;
}

bool IsGreater(uint32_t a, uint32_t b) { return a > b; }

void EmptyTextArray(LanguageValue& value)
{
    if (value.type == kLvTextArray || value.type == kLvStringArray) {
        DeleteArrayElements(value, 1, value.ArrayCount());
        return;
    }
    if (value.type != kLvUndefined)
        ClearValue(value);
    InitArrayOfType(value, kLvTextArray);
}

void EmptyNumberArray(LanguageValue& value)
{
    if (IsNumberArray(value.type)) {
        DeleteArrayElements(value, 1, value.ArrayCount());
        return;
    }
    if (value.type != kLvUndefined)
        ClearValue(value);
    InitArrayOfType(value, kLvLongArray);
}

namespace {

Handle Duplicate(Handle h)
{
    if (!h)
        return nullptr;
    Handle copy = h;
    return TbHandleDuplicate(&copy) == 0 && copy != h ? copy : nullptr;
}

Handle PictureAt(const LanguageValue& v, int32_t n)
{
    uint32_t raw;
    std::memcpy(&raw, Elements(v) + n * 4, 4);
    return TbHandleFrom32(raw);
}

void StorePicture(LanguageValue& v, int32_t n, Handle h)
{
    uint32_t raw = h ? TbHandleTo32(h) : 0;
    std::memcpy(Elements(v) + n * 4, &raw, 4);
}

}  // namespace

bool AppendPictureToArray(LanguageValue& value, Handle picture)
{
    if (value.type != kLvPictureArray || !Grow(value))
        return false;
    StorePicture(value, value.ArrayCount() + 1, Duplicate(picture));
    Counted(value);
    return true;
}

void SetTextArrayElementHandle(LanguageValue& value, int32_t n, Handle text)
{
    if (!InRange(value, n))
        return;
    const int32_t length = text ? TbHandleGetSize(text) : 0;
    const uint8_t* chars = text ? reinterpret_cast<const uint8_t*>(*text) : nullptr;
    if (value.type == kLvTextArray)
        StoreTextElement(value, n, chars, length > kTextLimit ? kTextLimit : length);
    else if (value.type == kLvStringArray)
        StoreStringElement(value, n, chars, length);
}

void SetPictureArrayElement(LanguageValue& value, int32_t n, Handle picture)
{
    if (value.type != kLvPictureArray || !InRange(value, n))
        return;
    if (Handle old = PictureAt(value, n)) {
        TbHandleUnlock(old);
        TbHandleDispose(old);
    }
    StorePicture(value, n, Duplicate(picture));
}

void GetTextArrayElementHandle(const LanguageValue& value, int32_t n, Handle text)
{
    if (!text)
        return;
    if (!InRange(value, n) || (value.type != kLvTextArray && value.type != kLvStringArray)) {
        TbHandleSetSize(text, 0);
        return;
    }
    if (value.type == kLvStringArray) {
        const uint8_t* p = Elements(value) + 2 + n * StringSize(value);
        uint8_t s[256];
        std::memcpy(s, p, p[0] + 1);
        TbHandleSetSize(text, s[0]);
        if (TbHandleGetSize(text) == s[0] && s[0] > 0)
            std::memcpy(*text, s + 1, s[0]);
        return;
    }
    int16_t count;
    Handle h;
    TextElement(value, n, &count, &h);
    const int32_t length = h && count > 0 ? std::min<int32_t>(count, TbHandleGetSize(h)) : 0;
    TbHandleSetSize(text, length);
    if (TbHandleGetSize(text) == length && length > 0)
        std::memcpy(*text, *h, length);
}

Handle GetPictureArrayElement(const LanguageValue& value, int32_t n)
{
    return value.type == kLvPictureArray && InRange(value, n) ? PictureAt(value, n) : nullptr;
}

int16_t GetIntegerArrayElement(const LanguageValue& value, int32_t n)
{
    return value.type == kLvIntegerArray && InRange(value, n) ? int16_t(LoadNumber(value, n)) : 0;
}

void GetDateArrayElement(const LanguageValue& value, int32_t n, uint8_t date[6])
{
    std::memset(date, 0, 6);
    if (value.type == kLvDateArray && InRange(value, n))
        std::memcpy(date, Elements(value) + n * 6, 6);
}

void CStringToPascal(const char* text, StringPtr out)
{
    const size_t n = text ? strnlen(text, 255) : 0;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

const uint8_t* LengthPrefixedToCString(ConstStringPtr text, char* out)
{
    std::memcpy(out, text + 1, text[0]);
    out[text[0]] = 0;
    return text + 1 + text[0];
}

void ClearWords(uint16_t* words, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        words[i] = 0;
}
void FillWordsWithOnes(uint16_t* words, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        words[i] = 0xFFFF;
}
void InvertWords(uint16_t* words, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        words[i] = uint16_t(~words[i]);
}
void AndWords(uint16_t* destination, const uint16_t* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] &= source[i];
}
void OrWords(uint16_t* destination, const uint16_t* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] |= source[i];
}
void AndNotWords(uint16_t* destination, const uint16_t* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] &= uint16_t(~source[i]);
}
bool WordsIntersect(const uint16_t* a, const uint16_t* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (a[i] & b[i])
            return true;
    return false;
}
bool IsZeroBytes(const void* p, int32_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (int32_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

void CopyStringChars(ConstStringPtr text, void* out) { std::memcpy(out, text + 1, text[0]); }

uint8_t* CopyToPascalString(const void* source, StringPtr out, int32_t n)
{
    n = std::clamp<int32_t>(n, 0, 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, source, size_t(n));
    return out + 1 + n;
}

void CopyBytes(const void* source, void* destination, int32_t n)
{
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < n; ++i)
        d[i] = s[i];
}

uint8_t CopyBytesDescending(const void* source, void* destination, int32_t n)
{
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    uint8_t last = 0;
    for (int32_t i = n - 1; i >= 0; --i)
        d[i] = last = s[i];
    return last;
}

namespace {

template <typename Word> void CopyUp(void* destination, const void* source, int32_t words)
{
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < words; ++i) {
        Word w;
        std::memcpy(&w, s + i * int32_t(sizeof(Word)), sizeof(Word));
        std::memcpy(d + i * int32_t(sizeof(Word)), &w, sizeof(Word));
    }
}

template <typename Word> void CopyDown(void* destination, const void* source, int32_t words)
{
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int32_t i = words - 1; i >= 0; --i) {
        Word w;
        std::memcpy(&w, s + i * int32_t(sizeof(Word)), sizeof(Word));
        std::memcpy(d + i * int32_t(sizeof(Word)), &w, sizeof(Word));
    }
}

uint32_t LongAt(const void* p, int32_t i)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(p) + 4 * i, 4);
    return w;
}

bool PageBit(Handle page, int32_t n)
{
    const int32_t size = page && *page ? TbHandleGetSize(page) : 0;
    if ((n >> 3) >= size)
        return true;
    return (reinterpret_cast<const uint8_t*>(*page)[n >> 3] >> (n & 7)) & 1;
}

uint16_t gAdlerFirst = 1, gAdlerSecond = 0;

}  // namespace

void CopyWords(const void* source, void* destination, int32_t n) { CopyUp<uint16_t>(destination, source, n); }
void CopyLongs(const void* source, void* destination, int32_t n) { CopyUp<uint32_t>(destination, source, n); }
void CopyShortsAscending(void* destination, const void* source, int32_t byteCount)
{
    CopyUp<uint16_t>(destination, source, byteCount / 2);
}
void CopyLongsAscending(void* destination, const void* source, int32_t byteCount)
{
    CopyUp<uint32_t>(destination, source, byteCount / 4);
}
void CopyShortsDescending(void* destination, const void* source, int32_t byteCount)
{
    CopyDown<uint16_t>(destination, source, byteCount / 2);
}
void CopyLongsDescending(void* destination, const void* source, int32_t byteCount)
{
    CopyDown<uint32_t>(destination, source, byteCount / 4);
}

bool AreAllOnesLongs(const void* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (LongAt(p, i) != 0xFFFFFFFFu)
            return false;
    return true;
}

bool FirstNonZeroLong(const void* p, int32_t nBits)
{
    const int32_t words = nBits > 0 ? (nBits + 31) / 32 : 0;
    for (int32_t i = 0; i < words; ++i)
        if (LongAt(p, i) != 0)
            return true;
    return false;
}

int32_t CountLeadingOnesLongs(const void* p, int32_t limit)
{
    int32_t n = 0;
    while (n < limit && LongAt(p, n) == 0xFFFFFFFFu)
        ++n;
    return n;
}

int32_t NextSetBits(SetBitScan& scan, int32_t* out, int32_t max)
{
    int32_t written = 0;
    while (written < max && scan.cursor && scan.cursor < scan.end) {
        if (scan.bit == 0 && *scan.cursor == 0) {
            ++scan.cursor;
            scan.position += 8;
            continue;
        }
        if ((*scan.cursor >> scan.bit) & 1)
            out[written++] = scan.position;
        ++scan.position;
        if (++scan.bit == 8) {
            scan.bit = 0;
            ++scan.cursor;
        }
    }
    return written;
}

int32_t LongestClearRun(Handle page)
{
    int32_t longest = 0, run = 0;
    for (int32_t i = 0; i < kBitPageBits; ++i) {
        run = PageBit(page, i) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

int32_t CountClearRuns(Handle page, int32_t* state, int32_t limit)
{
    int32_t run = state ? *state : 0;
    for (int32_t i = 0; i < kBitPageBits; ++i) {
        run = PageBit(page, i) ? 0 : run + 1;
        if (run >= limit) {
            if (state)
                *state = run;
            return kBitPageBits - (i + 1);
        }
    }
    if (state)
        *state = run;
    return 0;
}

void EnableMenuItem(TbMenu* menu, int16_t item, bool enable)
{
    if (!menu)
        return;
    if (enable)
        TbMenuItemEnable(menu, item);
    else
        TbMenuItemDisable(menu, item);
}

bool PointInFrameContent(const VFrame& frame, TbPoint point, const TbRect& rectangle)
{
    int32_t x = 0, y = 0, dx = 0, dy = 0;
    frame.GetWindowOrigin(&x, &y);
    frame.GetScrollOffset(&dx, &dy);
    auto clip = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
    const TbRect moved { clip(rectangle.top + y - dy), clip(rectangle.left + x - dx), clip(rectangle.bottom + y - dy),
                         clip(rectangle.right + x - dx) };
    return TbPointInRect(point, moved);
}

void EmptyRectangle(TbRect* out)
{
    static constexpr TbRect kEmpty {};
    if (out)
        *out = kEmpty;
}

void SetAdlerSums(uint16_t first, uint16_t second)
{
    gAdlerFirst = uint16_t(first % 65521);
    gAdlerSecond = uint16_t(second % 65521);
}

uint32_t AdlerStep()
{
    gAdlerSecond = uint16_t((uint32_t(gAdlerSecond) + gAdlerFirst) % 65521);
    gAdlerFirst = uint16_t((uint32_t(gAdlerFirst) + gAdlerSecond) % 65521);
    return (uint32_t(gAdlerSecond) << 16) | gAdlerFirst;
}
