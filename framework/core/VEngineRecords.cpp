// The language value records of VEngine: plain operations on the engine's form of a
// value, and the conversions to and from the framework's value objects.
#include "framework/core/VArrayValue.h"
#include "framework/core/VBlob.h"
#include "framework/core/VEngine.h"
#include "framework/core/VPictureValue.h"
#include "framework/core/VPointerValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Tags held in byte 0 of a record, which decide how the bytes from offset 2 on are read.
// IsNumericArrayType and IsArrayType test ranges of these numbers, so a changed or added value
// must be checked against them too.
enum : uint8_t {
    kTypeAlpha = 0,
    kTypeReal = 1,
    kTypeText = 2,
    kTypePictureOld = 3,
    kTypeDate = 4,
    kTypeUndefined = 5,
    kTypeBoolean = 6,
    kTypeInteger = 8,
    kTypeLong = 9,
    kTypePicture = 10,
    kTypeTime = 11,
    kTypeTwoD = 13,
    kTypeRealArray = 14,
    kTypeIntegerArray = 15,
    kTypeLongArray = 16,
    kTypeDateArray = 17,
    kTypeTextArray = 18,
    kTypePictureArray = 19,
    kTypeStringArray = 21,
    kTypeBooleanArray = 22,
    kTypePointer = 23,
    kTypeFixedString = 24,
    kTypeLong8 = 25,
    kTypeLong8Array = 26,
    kTypeRealOld = 28,
    kTypeRealArrayOld = 29,
    kTypeBlob = 30,
};

// Fields lie at offsets such as 2 and 6, which need not suit the alignment of a 4- or 8-byte type.
// Copying the bytes avoids the undefined behaviour of reading through a cast pointer.
template <typename T>
T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// The counterpart of Read, with the same freedom from alignment. The width written is that of T,
// so callers name the type where the argument's own type could differ from the field's.
template <typename T>
void Write(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// A handle takes four bytes in a record whatever the width of a pointer, so it must pass through
// the toolbox's 32-bit form in both directions.
Handle HandleAt(const uint8_t* record, int32_t offset) { return TbHandleFrom32(Read<uint32_t>(record + offset)); }
// A null handle is stored as 0, the value that the freeing code takes to mean that nothing is
// owned.
void SetHandleAt(uint8_t* record, int32_t offset, Handle h) { Write<uint32_t>(record + offset, h ? TbHandleTo32(h) : 0); }

// Bytes per element, or 0 for a type without whole-byte elements here, Booleans among them. A text
// element is a 2-byte length and a 4-byte handle, which makes 6.
int32_t ElementSize(uint8_t type, Handle elements)
{
    switch (type) {
    case kTypeRealArray: return 8;
    case kTypeIntegerArray: return 2;
    case kTypeLongArray: return 4;
    case kTypeDateArray: return 6;
    case kTypeTextArray: return 6;
    case kTypePictureArray: return 4;
    case kTypeLong8Array: return 8;
    // String arrays carry their element size in the first two bytes of the block itself, so the
    // size cannot be known before the block exists.
    case kTypeStringArray: return elements && *elements ? Read<int16_t>(reinterpret_cast<uint8_t*>(*elements)) : 0;
    default: return 0;
    }
}

// Bytes needed for elements 0 to count; the extra element 0 is why count + 1 appears. A long array
// with a count of 10 takes 11 * 4 = 44 bytes.
int32_t StorageBytes(uint8_t type, int32_t count, int32_t size)
{
    // One bit per element, rounded up to whole bytes: a count of 7 means 8 bits and gives 15 / 8 =
    // 1 byte, while a count of 8 gives 16 / 8 = 2.
    if (type == kTypeBooleanArray)
        return (count + 8) / 8;
    // The leading 2 bytes are the element size that ElementSize reads back.
    if (type == kTypeStringArray)
        return 2 + (count + 1) * size;
    return (count + 1) * size;
}

// The element's bytes, or null when the index or the type does not fit.
uint8_t* Element(const uint8_t* record, int32_t index, uint8_t type)
{
    // Index 0 is accepted, because arrays keep an element 0 that the count does not include.
    if (record[0] != type || index < 0 || index > VEngine::ArrayCount(record))
        return nullptr;
    Handle h = HandleAt(record, 6);
    if (!h || !*h)
        return nullptr;
    int32_t size = ElementSize(type, h);
    int32_t head = type == kTypeStringArray ? 2 : 0;
    // The count in the record is not enough: the block must really reach the end of this element.
    // For longs, index 3 needs (3 + 1) * 4 = 16 bytes.
    if (head + (index + 1) * size > TbHandleGetSize(h))
        return nullptr;
    // The result points into the handle's block, so it must not be kept across a call that resizes
    // or disposes of that handle.
    return reinterpret_cast<uint8_t*>(*h) + head + index * size;
}

// Finds an element of one of the four number types and reports which one, so that the caller can
// choose the width to read or write. The type is filled in even when the answer is null.
uint8_t* NumberElement(const uint8_t* record, int32_t index, uint8_t* type)
{
    *type = record[0];
    if (*type != kTypeRealArray && *type != kTypeIntegerArray && *type != kTypeLongArray && *type != kTypeLong8Array)
        return nullptr;
    return Element(record, index, *type);
}

// Disposes of the block that a text or picture element owns; elements of other types own nothing.
// The element's bytes are left as they were, so the caller has to drop, clear or overwrite them to
// avoid a second disposal.
void FreeElementHandle(uint8_t type, uint8_t* element)
{
    uint32_t h = 0;
    // In a text element the handle follows the 2-byte length; a picture element is nothing but its
    // handle.
    if (type == kTypeTextArray)
        h = Read<uint32_t>(element + 2);
    else if (type == kTypePictureArray)
        h = Read<uint32_t>(element);
    if (h)
        TbHandleDispose(TbHandleFrom32(h));
}

// Truncated toward zero, held to 32 bits; NaN gives 0.
int32_t RealToLong32(double v)
{
    // NaN is tested first because clamping leaves it unchanged, and converting it to an integer is
    // undefined.
    if (std::isnan(v))
        return 0;
    // Clamping comes before the cast, as converting a double outside the range of int32_t is
    // undefined. For example 3e9 becomes 2147483647 and -2.9 becomes -2.
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Gives the string's bytes in the Mac character set in a new handle, which the caller must dispose
// of. If no handle could be made the length is 0, so callers test the length before they touch the
// bytes.
void StringBytes(const VString& s, Handle* out, int32_t* length)
{
    *out = s.NewHandleOf(kCharSetMac, false);
    *length = *out ? TbHandleGetSize(*out) : 0;
}

// Frees an array record's elements (0 to count) and block; the count becomes 0.
void FreeArrayRecord(uint8_t* record)
{
    // Elements are released before the block that holds their handles, since afterwards there
    // would be no way to find them. The type byte stays, leaving an empty array record that
    // ResizeArray can fill again.
    const uint8_t type = record[0];
    for (int32_t i = 0; i <= VEngine::ArrayCount(record); ++i)
        if (uint8_t* e = Element(record, i, type))
            FreeElementHandle(type, e);
    if (Handle h = HandleAt(record, 6))
        TbHandleDispose(h);
    SetHandleAt(record, 6, nullptr);
    Write<int32_t>(record + 2, 0);
}

// Stored pictures end in 6 bytes of their own that are no part of the picture data.
constexpr int32_t kPictureTrailer = 6;

// An enhanced metafile starts with its header record (type 1) carrying " EMF" at 40.
bool IsEnhancedMetafile(const uint8_t* bytes, int32_t size)
{
    // The size test stands first so that the reads at 0 and 40 stay inside the bytes.
    return size >= 88 && Read<uint32_t>(bytes) == 1 && std::memcmp(bytes + 40, " EMF", 4) == 0;
}

// A picture value of the handle's data. With `asEmf` the engine is asked for the
// metafile form first; where no one gives one (this platform draws no metafiles of
// toolbox pictures) the picture keeps its own bytes.
VPictureValue* PictureOfHandle(Handle h, int32_t size, bool asEmf)
{
    // A missing or empty handle still gives a picture object, one without data, so callers need no
    // null test on the result.
    if (!h || !*h || size <= 0)
        return new VPictureValue;
    size = std::min(size, TbHandleGetSize(h));
    // Data that is a metafile already is not sent for conversion. The input handle stays with the
    // caller on every path; the converted one belongs to this function and is disposed of here.
    if (asEmf && !IsEnhancedMetafile(reinterpret_cast<const uint8_t*>(*h), size) && gEngine)
        if (Handle emf = gEngine->PictureToEmf(h)) {
            auto* p = new VPictureValue(*emf, TbHandleGetSize(emf));
            TbHandleDispose(emf);
            return p;
        }
    // The trailer is taken off for data that is not a metafile: a 106-byte block gives 100 bytes
    // of picture. A block of 6 bytes or fewer comes down to 0 and yields a picture without data.
    if (!IsEnhancedMetafile(reinterpret_cast<const uint8_t*>(*h), size))
        size = std::max(size - kPictureTrailer, 0);
    return new VPictureValue(size > 0 ? static_cast<const void*>(*h) : nullptr, size);
}

// A stored picture of a value's data: the bytes and the zeroed trailer.
Handle HandleOfPicture(const VPictureValue& picture)
{
    // A picture without data still gets a block, of the 6 trailer bytes alone. The new handle
    // passes to the caller, and null means that it could not be made.
    const int32_t n = std::max(picture.GetDataLength(), 0);
    Handle h = TbHandleNewZeroed(n + kPictureTrailer);
    if (h && n > 0)
        std::memcpy(*h, *picture.GetData(), size_t(n));
    return h;
}

}  // namespace

// --- Kinds -------------------------------------------------------------------------------------------

uint8_t VEngine::KindToLanguageType(int32_t kind)
{
    switch (kind) {
    case kValueBoolean: return kTypeBoolean;
    case kValueWord: return kTypeInteger;
    case kValueLong: return kTypeLong;
    case kValueBigLong: return kTypeLong8;
    case kValueReal: return kTypeReal;
    case kValueHour: return kTypeTime;
    case kValueDate: return kTypeDate;
    case kValueString: return kTypeText;
    case kValueBlob: return kTypeBlob;
    case kValuePicture: return kTypePicture;
    case kValuePointer: return kTypePointer;
    case kValueArrayBoolean: return kTypeBooleanArray;
    case kValueArrayWord: return kTypeIntegerArray;
    case kValueArrayLong: return kTypeLongArray;
    // 26 is the value of kTypeLong8Array.
    case 103: return 26;
    case kValueArrayReal: return kTypeRealArray;
    case kValueArrayHour: return kTypeLongArray;
    case kValueArrayDate: return kTypeDateArray;
    case kValueArrayString: return kTypeTextArray;
    case kValueArrayPicture: return kTypePictureArray;
    default: return kTypeUndefined;
    }
}

// Not an exact inverse of KindToLanguageType. Alpha, text and fixed strings all become
// kValueString, and tags without a case, kTypePointer and kTypeLong8 among them, give kValueEmpty.
int32_t VEngine::LanguageTypeToKind(uint8_t type)
{
    switch (type) {
    case kTypeAlpha:
    case kTypeText:
    case kTypeFixedString: return kValueString;
    case kTypeReal: return kValueReal;
    case kTypePictureOld:
    case kTypePicture: return kValuePicture;
    case kTypeDate: return kValueDate;
    case kTypeBoolean: return kValueBoolean;
    case kTypeInteger: return kValueWord;
    case kTypeLong: return kValueLong;
    case kTypeTime: return kValueHour;
    case kTypeRealArray: return kValueArrayReal;
    case kTypeIntegerArray: return kValueArrayWord;
    case kTypeLongArray: return kValueArrayLong;
    case kTypeDateArray: return kValueArrayDate;
    case kTypeTextArray:
    case kTypeStringArray: return kValueArrayString;
    case kTypePictureArray: return kValueArrayPicture;
    case kTypeBooleanArray: return kValueArrayBoolean;
    case kTypeBlob: return kValueBlob;
    default: return kValueEmpty;
    }
}

// 14 to 16 are the real, integer and long arrays; 26 and 29 are the eight-byte integer and old
// real arrays that lie outside that range.
bool VEngine::IsNumericArrayType(uint8_t t) { return (t >= 14 && t <= 16) || t == 26 || t == 29; }
// kTypeTwoD (13) falls just below the range, so ResizeArray and DeleteArrayElements refuse a
// two-dimensional record; its rows are handled one by one instead.
bool VEngine::IsArrayType(uint8_t t) { return (t >= 14 && t <= 22) || t == 26 || t == 29; }
bool VEngine::IsTextArrayType(uint8_t t) { return t == kTypeTextArray || t == kTypeStringArray; }

// --- Arrays -------------------------------------------------------------------------------------------

int32_t VEngine::ArrayCount(const uint8_t* record) { return Read<int32_t>(record + 2); }
int16_t VEngine::ArrayCurrent(const uint8_t* record) { return Read<int16_t>(record + 10); }
void VEngine::SetArrayCurrent(uint8_t* record, int16_t current) { Write<int16_t>(record + 10, current); }

// Reads a number element of whatever width as a double. A bad index or a type that is not numeric
// gives 0, which the caller cannot tell from a stored 0.
double VEngine::GetArrayReal(const uint8_t* record, int32_t index)
{
    uint8_t type;
    const uint8_t* e = NumberElement(record, index, &type);
    if (!e)
        return 0;
    if (type == kTypeRealArray)
        return Read<double>(e);
    // A double holds integers exactly up to 2^53; larger eight-byte values are rounded.
    if (type == kTypeLong8Array)
        return double(Read<int64_t>(e));
    return type == kTypeIntegerArray ? Read<int16_t>(e) : Read<int32_t>(e);
}

// Like GetArrayReal but for a 32-bit answer: wider values are held to the nearest end of the range
// instead of losing their high bits.
int32_t VEngine::GetArrayLong(const uint8_t* record, int32_t index)
{
    uint8_t type;
    const uint8_t* e = NumberElement(record, index, &type);
    if (!e)
        return 0;
    if (type == kTypeRealArray)
        return RealToLong32(Read<double>(e));
    // An element of 5000000000 reads as 2147483647.
    if (type == kTypeLong8Array)
        return int32_t(std::clamp<int64_t>(Read<int64_t>(e), INT32_MIN, INT32_MAX));
    return type == kTypeIntegerArray ? Read<int16_t>(e) : Read<int32_t>(e);
}

// Goes through GetArrayLong, so real and eight-byte elements are narrowed twice, each time by
// clamping: 70000.5 becomes 70000 and then 32767.
int16_t VEngine::GetArrayInteger(const uint8_t* record, int32_t index)
{
    return int16_t(std::clamp<int32_t>(GetArrayLong(record, index), -32768, 32767));
}

// Converts the value to the array's own element type. A bad index or type leaves the record
// untouched and reports nothing.
void VEngine::SetArrayReal(uint8_t* record, int32_t index, double value)
{
    uint8_t type;
    uint8_t* e = NumberElement(record, index, &type);
    if (!e)
        return;
    // In the integer branch below, 40000.7 is first truncated to 40000 and then held to 32767. In
    // the eight-byte branch the bounds are the nearest doubles inside 2^63, because 2^63 itself
    // does not fit int64_t; NaN is stored as 0.
    if (type == kTypeRealArray)
        Write<double>(e, value);
    else if (type == kTypeIntegerArray)
        Write<int16_t>(e, int16_t(std::clamp<int32_t>(RealToLong32(value), -32768, 32767)));
    else if (type == kTypeLong8Array)
        Write<int64_t>(e, std::isnan(value) ? 0 : int64_t(std::clamp(value, -9.2233720368547748e18, 9.2233720368547748e18)));
    else
        Write<int32_t>(e, RealToLong32(value));
}

// The integer counterpart of SetArrayReal. Only the 2-byte element can be too narrow for the
// value, so it alone is clamped.
void VEngine::SetArrayLong(uint8_t* record, int32_t index, int32_t value)
{
    uint8_t type;
    uint8_t* e = NumberElement(record, index, &type);
    if (!e)
        return;
    if (type == kTypeRealArray)
        Write<double>(e, value);
    else if (type == kTypeIntegerArray)
        Write<int16_t>(e, int16_t(std::clamp<int32_t>(value, -32768, 32767)));
    else if (type == kTypeLong8Array)
        Write<int64_t>(e, value);
    else
        Write<int32_t>(e, value);
}

// Widening to 32 bits loses nothing, so one setter serves both widths.
void VEngine::SetArrayInteger(uint8_t* record, int32_t index, int16_t value) { SetArrayLong(record, index, value); }

// Booleans are packed one bit to an element, which is why Element, made for whole bytes, is not
// used and the index and block tests are repeated here.
bool VEngine::GetArrayBoolean(const uint8_t* record, int32_t index)
{
    if (record[0] != kTypeBooleanArray || index < 0 || index > ArrayCount(record))
        return false;
    Handle h = HandleAt(record, 6);
    if (!h || !*h || index / 8 >= TbHandleGetSize(h))
        return false;
    // The lowest bit comes first: element 10 is bit 2 of byte 1.
    return (reinterpret_cast<uint8_t*>(*h)[index / 8] >> (index % 8)) & 1;
}

void VEngine::SetArrayBoolean(uint8_t* record, int32_t index, bool value)
{
    if (record[0] != kTypeBooleanArray || index < 0 || index > ArrayCount(record))
        return;
    Handle h = HandleAt(record, 6);
    if (!h || !*h || index / 8 >= TbHandleGetSize(h))
        return;
    uint8_t& byte = reinterpret_cast<uint8_t*>(*h)[index / 8];
    // Changes the one bit and keeps its seven neighbours, which are other elements of the array.
    byte = value ? uint8_t(byte | (1 << (index % 8))) : uint8_t(byte & ~(1 << (index % 8)));
}

// Returns whether the element exists.
bool VEngine::GetArrayDate(const uint8_t* record, int32_t index, DateRecord& out)
{
    const uint8_t* e = Element(record, index, kTypeDateArray);
    // Cleared before the test, so the caller gets a zeroed date and not stale contents when the
    // answer is false.
    out = DateRecord{};
    if (!e)
        return false;
    // Six bytes is the element size of a date array; the copy must not follow a larger struct size
    // into the next element.
    std::memcpy(&out, e, 6);
    return true;
}

void VEngine::SetArrayDate(uint8_t* record, int32_t index, const DateRecord& date)
{
    if (uint8_t* e = Element(record, index, kTypeDateArray))
        std::memcpy(e, &date, 6);
}

// Serves both text storage forms: elements with a handle of their own, and fixed-size elements
// that hold a length byte followed by the characters. The output is emptied first, so a failed
// read leaves an empty string.
bool VEngine::GetArrayText(const uint8_t* record, int32_t index, VString& out)
{
    out.FromBytes("", 0, 0, kCharSetMac);
    if (record[0] == kTypeTextArray) {
        const uint8_t* e = Element(record, index, kTypeTextArray);
        if (!e)
            return false;
        TextRecordToValue(e, out);
        return true;
    }
    const uint8_t* e = Element(record, index, kTypeStringArray);
    if (!e)
        return false;
    // Byte 0 is the length and the characters start at byte 1.
    out.FromBytes(e + 1, 0, e[0], kCharSetMac);
    return true;
}

// Replaces the element's text. In a text array the element owns a handle; in a string array the
// text is cut to fit the fixed element.
void VEngine::SetArrayText(uint8_t* record, int32_t index, const VString& text)
{
    if (record[0] == kTypeTextArray) {
        uint8_t* e = Element(record, index, kTypeTextArray);
        if (!e)
            return;
        // Disposing of the old block and zeroing its field makes ValueToTextRecord start with a
        // new handle, and leaves the element empty if that fails.
        FreeTextRecord(e);
        ValueToTextRecord(text, e);
        return;
    }
    uint8_t* e = Element(record, index, kTypeStringArray);
    if (!e)
        return;
    // Every element of a string array has the same size, length byte included.
    int32_t size = ElementSize(kTypeStringArray, HandleAt(record, 6));
    Handle bytes;
    int32_t length;
    StringBytes(text, &bytes, &length);
    // One byte goes to the length, and a length byte cannot pass 255. With elements of 32 bytes, a
    // text of 40 is cut to 31 characters.
    length = std::min({length, size - 1, 255});
    e[0] = uint8_t(std::max(length, 0));
    if (length > 0)
        std::memcpy(e + 1, *bytes, size_t(length));
    if (bytes)
        TbHandleDispose(bytes);
}

// Sets the count, making the block on first use and keeping the elements that remain. New elements
// are zero, which for texts and pictures means that they own no handle. The element pointers taken
// earlier are no longer valid after this call.
bool VEngine::ResizeArray(uint8_t* record, int32_t count)
{
    const uint8_t type = record[0];
    if (!IsArrayType(type) || type == kTypeRealArrayOld || count < 0)
        return false;
    Handle h = HandleAt(record, 6);
    if (!h) {
        // A string array needs its size header before ElementSize can work, so the first block
        // holds the header and element 0. Other types start from one zeroed byte and grow below.
        int32_t first = type == kTypeStringArray ? 2 + kNewStringElementSize : 1;
        h = TbHandleNewZeroed(std::max(first, 1));
        if (!h)
            return false;
        if (type == kTypeStringArray)
            Write<int16_t>(reinterpret_cast<uint8_t*>(*h), int16_t(kNewStringElementSize));
        SetHandleAt(record, 6, h);
        Write<int32_t>(record + 2, 0);
    }
    const int32_t old = ArrayCount(record);
    const int32_t size = ElementSize(type, h);
    // An element size of 0 or less would make the storage sum meaningless. Booleans have no byte
    // size and are excepted.
    if (type != kTypeBooleanArray && size <= 0)
        return false;
    const int32_t head = type == kTypeStringArray ? 2 : 0;
    // The dropped elements hold the only record of their handles, so these are disposed of before
    // the block shrinks. Going from 5 to 3 frees elements 4 and 5.
    if (count < old && (type == kTypeTextArray || type == kTypePictureArray))
        for (int32_t i = count + 1; i <= old; ++i)
            FreeElementHandle(type, reinterpret_cast<uint8_t*>(*h) + head + i * size);
    const int32_t bytes = StorageBytes(type, count, size);
    const int32_t before = TbHandleGetSize(h);
    TbHandleSetSize(h, bytes);
    // Success is judged by the size the block really has; the count is not touched unless it
    // matches.
    if (TbHandleGetSize(h) != bytes)
        return false;
    // Zeroing the added bytes matters beyond tidy values: leftover bytes in a text or picture
    // element would later be taken for a handle and disposed of.
    if (bytes > before)
        std::memset(reinterpret_cast<uint8_t*>(*h) + before, 0, size_t(bytes - before));
    // Clears the unused bits of the last byte. Shrinking from 12 to 9 keeps 2 bytes, and so does
    // growing back to 12, so the clearing of added bytes above would not reach bits 10 to 12 and
    // the old values would reappear.
    if (type == kTypeBooleanArray && count < old)
        for (int32_t i = count + 1; i < bytes * 8; ++i)
            reinterpret_cast<uint8_t*>(*h)[i / 8] = uint8_t(reinterpret_cast<uint8_t*>(*h)[i / 8] & ~(1 << (i % 8)));
    Write<int32_t>(record + 2, count);
    return true;
}

// Removes elements from start on and closes the gap. Positions count from 1, so element 0 cannot
// be removed. The current index at offset 10 is left as it is, for the caller to adjust.
void VEngine::DeleteArrayElements(uint8_t* record, int32_t start, int32_t count)
{
    const uint8_t type = record[0];
    const int32_t total = ArrayCount(record);
    Handle h = HandleAt(record, 6);
    if (!IsArrayType(type) || !h || start < 1 || start > total || count <= 0)
        return;
    // A count that runs past the end is cut back: with 10 elements, deleting 5 from position 8
    // removes 3.
    count = std::min(count, total - start + 1);
    // Bits cannot be moved with memmove unless the shift is a whole number of bytes, so they are
    // copied down one at a time, lowest first so that none is overwritten before it is read.
    if (type == kTypeBooleanArray) {
        for (int32_t i = start; i + count <= total; ++i)
            SetArrayBoolean(record, i, GetArrayBoolean(record, i + count));
        ResizeArray(record, total - count);
        return;
    }
    const int32_t size = ElementSize(type, h);
    const int32_t head = type == kTypeStringArray ? 2 : 0;
    uint8_t* base = reinterpret_cast<uint8_t*>(*h) + head;
    // The removed elements' own blocks go first, because the move below writes over their handles.
    for (int32_t i = start; i < start + count; ++i)
        FreeElementHandle(type, base + i * size);
    // With 10 elements, deleting 2 from position 3 moves the 10 + 1 - 3 - 2 = 6 elements 5 to 10
    // down to 3. The ranges may overlap, hence memmove.
    std::memmove(base + start * size, base + (start + count) * size, size_t((total + 1 - start - count) * size));
    // In the same example this zeroes elements 9 and 10, whose handles now also stand in 7 and 8;
    // without it two places would claim one block.
    std::memset(base + (total + 1 - count) * size, 0, size_t(count * size));
    // The moved tail no longer holds the dropped handles.
    Write<int32_t>(record + 2, total - count);
    // The block is cut after the move, since cutting first would lose the tail.
    TbHandleSetSize(h, StorageBytes(type, total - count, size));
}

// Grows the array by one and fills the new last element, converting to the array's own element
// type. The first append to a record without a block also creates it. False means that the array
// could not grow.
bool VEngine::AppendArrayInteger(uint8_t* record, int16_t value)
{
    // ResizeArray updates the count in the record, so the ArrayCount read after it is already the
    // index of the new element.
    if (!ResizeArray(record, ArrayCount(record) + 1))
        return false;
    SetArrayInteger(record, ArrayCount(record), value);
    return true;
}

// The answer reports the growth alone; the setter clamps or converts the value without telling.
bool VEngine::AppendArrayLong(uint8_t* record, int32_t value)
{
    if (!ResizeArray(record, ArrayCount(record) + 1))
        return false;
    SetArrayLong(record, ArrayCount(record), value);
    return true;
}

// Goes through SetArrayReal, so in a long array a value of 2.9 is appended as 2.
bool VEngine::AppendArrayReal(uint8_t* record, double value)
{
    if (!ResizeArray(record, ArrayCount(record) + 1))
        return false;
    SetArrayReal(record, ArrayCount(record), value);
    return true;
}

// The new element starts out zeroed, so SetArrayText finds no old text to release.
bool VEngine::AppendArrayText(uint8_t* record, const VString& text)
{
    if (!ResizeArray(record, ArrayCount(record) + 1))
        return false;
    SetArrayText(record, ArrayCount(record), text);
    return true;
}

// --- Two-dimensional arrays ----------------------------------------------------------------------------
// Row r (1-based) is a 12-byte array record in the rows handle. Each operation works
// on a copy of the row, so the rows block may move while the row's own elements grow.

namespace {

// Type, count, handle and current index: 2 + 4 + 4 + 2 bytes.
constexpr int32_t kRowSize = 12;

// Copies one row's record into a buffer of at least kRowSize bytes. The copy carries the same
// handle as the stored row, so elements written through it are the row's real ones; a change to
// the count or the handle itself needs RowStore.
bool RowCopy(const uint8_t* record, int32_t row, uint8_t* out)
{
    // Rows count from 1; row 0 is a spare that callers cannot reach.
    if (record[0] != kTypeTwoD || row < 1 || row > VEngine::ArrayCount(record))
        return false;
    Handle rows = HandleAt(record, 6);
    // Row 3 starts at byte 36 and needs a block of at least 48 bytes.
    if (!rows || !*rows || (row + 1) * kRowSize > TbHandleGetSize(rows))
        return false;
    std::memcpy(out, *rows + row * kRowSize, kRowSize);
    return true;
}

// Writes a changed row record back. It makes no checks of its own and relies on a successful
// RowCopy of the same row just before.
void RowStore(const uint8_t* record, int32_t row, const uint8_t* in)
{
    // The rows handle is looked up and followed anew here, so a block that moved since RowCopy
    // does no harm.
    Handle rows = HandleAt(record, 6);
    std::memcpy(*rows + row * kRowSize, in, kRowSize);
}

// The row's first kRowSize bytes with the rest of a record zeroed: the one-dimensional
// operations never look past 12 bytes of an array record.
struct RowRecord {
    // Zeroed, so the buffer is defined even when RowCopy fails and leaves it unfilled.
    uint8_t bytes[kRowSize] = {};
};

}  // namespace

// Tells the element type from a row's type byte: -1 means that the record is not two-dimensional,
// and kTypeUndefined that no row record could be read.
int32_t VEngine::Get2DArrayType(const uint8_t* record)
{
    if (record[0] != kTypeTwoD)
        return -1;
    Handle rows = HandleAt(record, 6);
    if (!rows || !*rows)
        return kTypeUndefined;
    // Rows share one element type; row 1, or the spare row of an array without rows.
    const int32_t row = ArrayCount(record) >= 1 ? 1 : 0;
    if ((row + 1) * kRowSize > TbHandleGetSize(rows))
        return kTypeUndefined;
    return uint8_t((*rows)[row * kRowSize]);
}

// The number of elements in the given row; the number of rows is ArrayCount of the outer record. A
// row that does not exist or is not an array counts 0.
int32_t VEngine::Get2DRowCount(const uint8_t* record, int32_t row)
{
    RowRecord r;
    return RowCopy(record, row, r.bytes) && IsArrayType(r.bytes[0]) ? ArrayCount(r.bytes) : 0;
}

// The 2D getters share one path: copy the row, then let the one-dimensional getter check the
// column and convert. Either failure gives 0.
int16_t VEngine::Get2DInteger(const uint8_t* record, int32_t row, int32_t index)
{
    RowRecord r;
    return RowCopy(record, row, r.bytes) ? GetArrayInteger(r.bytes, index) : int16_t(0);
}

// The element is converted as GetArrayLong does it, whatever number type the row holds.
int32_t VEngine::Get2DLong(const uint8_t* record, int32_t row, int32_t index)
{
    RowRecord r;
    return RowCopy(record, row, r.bytes) ? GetArrayLong(r.bytes, index) : 0;
}

// Eight-byte integers in the row are rounded beyond 2^53, as in GetArrayReal.
double VEngine::Get2DReal(const uint8_t* record, int32_t row, int32_t index)
{
    RowRecord r;
    return RowCopy(record, row, r.bytes) ? GetArrayReal(r.bytes, index) : 0;
}

bool VEngine::Get2DDate(const uint8_t* record, int32_t row, int32_t index, DateRecord& out)
{
    RowRecord r;
    // GetArrayDate clears the date as well, but it is not reached when the row is missing.
    out = DateRecord{};
    return RowCopy(record, row, r.bytes) && GetArrayDate(r.bytes, index, out);
}

bool VEngine::Get2DText(const uint8_t* record, int32_t row, int32_t index, VString& out)
{
    RowRecord r;
    // Needed for the case of a missing row, where GetArrayText never gets to empty the string.
    out.FromBytes("", 0, 0, kCharSetMac);
    return RowCopy(record, row, r.bytes) && GetArrayText(r.bytes, index, out);
}

// No RowStore follows, here or in the other element setters: the value lands in the block that the
// copy shares with the stored row, and the row record itself does not change.
void VEngine::Set2DInteger(uint8_t* record, int32_t row, int32_t index, int16_t value)
{
    RowRecord r;
    if (RowCopy(record, row, r.bytes))
        SetArrayInteger(r.bytes, index, value);
}

// A missing row or column is passed over in silence.
void VEngine::Set2DLong(uint8_t* record, int32_t row, int32_t index, int32_t value)
{
    RowRecord r;
    if (RowCopy(record, row, r.bytes))
        SetArrayLong(r.bytes, index, value);
}

// The row's element type decides what is stored, so a real put into an integer row is truncated
// and clamped.
void VEngine::Set2DReal(uint8_t* record, int32_t row, int32_t index, double value)
{
    RowRecord r;
    if (RowCopy(record, row, r.bytes))
        SetArrayReal(r.bytes, index, value);
}

// Has an effect only on rows that are date arrays; Element refuses other types.
void VEngine::Set2DDate(uint8_t* record, int32_t row, int32_t index, const DateRecord& date)
{
    RowRecord r;
    if (RowCopy(record, row, r.bytes))
        SetArrayDate(r.bytes, index, date);
}

// Has an effect only on rows that are Boolean arrays.
void VEngine::Set2DBoolean(uint8_t* record, int32_t row, int32_t index, bool value)
{
    RowRecord r;
    if (RowCopy(record, row, r.bytes))
        SetArrayBoolean(r.bytes, index, value);
}

// Even though a new text handle may be made, it is kept inside the element and not in the row
// record, so the copy need not be stored back.
void VEngine::Set2DText(uint8_t* record, int32_t row, int32_t index, const VString& text)
{
    RowRecord r;
    if (RowCopy(record, row, r.bytes))
        SetArrayText(r.bytes, index, text);
}

// Changes the length of one row without touching the others, so rows may differ in length.
bool VEngine::Resize2DRow(uint8_t* record, int32_t row, int32_t count)
{
    RowRecord r;
    if (!RowCopy(record, row, r.bytes) || !ResizeArray(r.bytes, count))
        return false;
    // The row's handle may be new and its count has changed.
    RowStore(record, row, r.bytes);
    return true;
}

// --- Texts --------------------------------------------------------------------------------------------

void VEngine::TextRecordToValue(const uint8_t* textRecord, VString& out)
{
    // A text record is six bytes: a signed 16-bit length at 0 and a handle at 2.
    const int16_t length = Read<int16_t>(textRecord);
    Handle h = HandleAt(textRecord, 2);
    // The length is trusted no further than the block: a length of 50 on a block of 20 gives 20,
    // and a negative one gives 0.
    const int32_t n = h && *h ? std::min<int32_t>(std::max<int16_t>(length, 0), TbHandleGetSize(h)) : 0;
    out.FromBytes(n > 0 ? static_cast<const void*>(*h) : "", 0, n, kCharSetMac);
}

// Stores the text in a text record and reuses the handle found there. The handle field must
// therefore hold a live handle or 0 on entry, never leftover bytes. A text longer than the limit
// is cut and still counts as success.
bool VEngine::ValueToTextRecord(const VString& text, uint8_t* textRecord)
{
    Handle bytes;
    int32_t length;
    StringBytes(text, &bytes, &length);
    Handle h = HandleAt(textRecord, 2);
    // The stored length is a signed 16-bit field, so the cut must come before the narrowing write
    // below.
    const int32_t n = std::min(length, kRecordTextLimit);
    if (!h)
        h = TbHandleNew(n);
    else
        TbHandleSetSize(h, n);
    // Either a missing handle or a wrong size means failure. The length becomes 0 so that it does
    // not claim bytes the block may lack, and the temporary bytes are released on this path as
    // well.
    if (!h || TbHandleGetSize(h) != n) {
        if (bytes)
            TbHandleDispose(bytes);
        Write<int16_t>(textRecord, 0);
        return false;
    }
    if (n > 0)
        std::memcpy(*h, *bytes, size_t(n));
    if (bytes)
        TbHandleDispose(bytes);
    Write<int16_t>(textRecord, int16_t(n));
    // Stored even when the handle was reused, since the record may have held none before.
    SetHandleAt(textRecord, 2, h);
    return true;
}

// Zeroing both fields makes a second call harmless and lets ValueToTextRecord fill the record
// again.
void VEngine::FreeTextRecord(uint8_t* textRecord)
{
    if (Handle h = HandleAt(textRecord, 2))
        TbHandleDispose(h);
    SetHandleAt(textRecord, 2, nullptr);
    Write<int16_t>(textRecord, 0);
}

// --- Conversions ----------------------------------------------------------------------------------------

VValue* VEngine::RecordToValue(uint8_t* record, bool freeHandles, bool picturesAsEmf)
{
    // The result is a new object for the caller to own, or null for a tag without a case, such as
    // kTypePointer or kTypeTwoD. Where freeHandles is honoured, blocks are released after their
    // contents have been read and the fields zeroed, so the record cannot be used to release them
    // twice.
    const uint8_t type = record[0];
    const uint8_t* p = record + 2;
    switch (type) {
    case kTypeAlpha:
    case kTypeFixedString: {
        auto* s = new VText;
        // In the record a word stands at 2, the length byte at 4 and the characters from 5.
        s->FromBytes(p + 3, 0, p[2], kCharSetMac);
        return s;
    }
    case kTypeReal:
    case kTypeRealOld: return new VReal(Read<double>(p));
    case kTypeText: {
        auto* s = new VText;
        TextRecordToValue(p, *s);
        if (freeHandles)
            FreeTextRecord(record + 2);
        return s;
    }
    case kTypeDate: return new VDate(Read<DateRecord>(p));
    case kTypeUndefined: return new VEmpty;
    case kTypeBoolean: return new VBoolean(p[0] != 0);
    case kTypeInteger: return new VWord(Read<int16_t>(p));
    case kTypeLong: return new VLong(Read<int32_t>(p));
    case kTypeTime: return new VHour(Read<int32_t>(p));
    case kTypeBlob: {
        Handle h = HandleAt(record, 6);
        // The stored size is capped by the real block size, so a size of 100 on a block of 60
        // gives 60; a negative size is raised to 0 on the next line.
        int32_t size = h && *h ? std::min(Read<int32_t>(p), TbHandleGetSize(h)) : 0;
        auto* blob = new VBlob(size > 0 ? static_cast<const void*>(*h) : nullptr, std::max(size, 0));
        if (freeHandles && h) {
            TbHandleDispose(h);
            SetHandleAt(record, 6, nullptr);
            Write<int32_t>(record + 2, 0);
        }
        return blob;
    }
    case kTypePicture: {
        Handle h = HandleAt(record, 6);
        // The length comes from the block and not from the size field of the record.
        VPictureValue* picture = PictureOfHandle(h, h ? TbHandleGetSize(h) : 0, picturesAsEmf);
        if (freeHandles && h) {
            TbHandleDispose(h);
            SetHandleAt(record, 6, nullptr);
            Write<int32_t>(record + 2, 0);
        }
        return picture;
    }
    case kTypePictureArray: {
        // A negative count is treated as an empty array.
        const int32_t count = std::max(ArrayCount(record), 0);
        auto* a = new VArrayImage(count);
        a->SetCount(count, true);
        for (int32_t i = 1; i <= count; ++i)
            if (const uint8_t* e = Element(record, i, kTypePictureArray)) {
                Handle h = TbHandleFrom32(Read<uint32_t>(e));
                // An element without a handle becomes an empty picture, so the positions of the
                // others stay the same.
                a->SetValuePtrAt(PictureOfHandle(h, h ? TbHandleGetSize(h) : 0, picturesAsEmf), i);
            }
        // Has to wait until the loop has read every picture, as it disposes of the element blocks
        // too.
        if (freeHandles)
            FreeArrayRecord(record);
        return a;
    }
    case kTypeLong8Array: {
        // No framework class holds eight-byte integers by element: reals, exact to 2^53.
        const int32_t count = std::max(ArrayCount(record), 0);
        auto* a = new VArrayReal(count);
        a->SetCount(count, true);
        // GetArrayReal does the widening from eight-byte integer to double.
        for (int32_t i = 1; i <= count; ++i)
            a->FromReal(GetArrayReal(record, i), i);
        return a;
    }
    case kTypeRealArrayOld: return new VArrayReal(std::max(ArrayCount(record), 0));
    case kTypeRealArray:
    case kTypeIntegerArray:
    case kTypeLongArray:
    case kTypeDateArray:
    case kTypeTextArray:
    case kTypeStringArray:
    case kTypeBooleanArray: {
        const int32_t count = std::max(ArrayCount(record), 0);
        VArrayValue* a = nullptr;
        switch (type) {
        case kTypeRealArray: a = new VArrayReal(count); break;
        case kTypeIntegerArray: a = new VArrayWord(count); break;
        case kTypeLongArray: a = new VArrayLong(count); break;
        case kTypeDateArray: a = new VArrayDate(count); break;
        case kTypeBooleanArray: a = new VArrayBoolean(count); break;
        // Text and string arrays both end up here; GetArrayText hides the difference in their
        // storage.
        default: a = new VArrayString(count); break;
        }
        // The slots must exist before the loop fills them by index.
        a->SetCount(count, true);
        // Copying starts at 1, so the record's element 0 does not reach the framework array.
        for (int32_t i = 1; i <= count; ++i) {
            switch (type) {
            case kTypeRealArray: a->FromReal(GetArrayReal(record, i), i); break;
            case kTypeIntegerArray: a->FromWord(GetArrayInteger(record, i), i); break;
            case kTypeLongArray: a->FromLong(GetArrayLong(record, i), i); break;
            case kTypeBooleanArray: a->FromBoolean(GetArrayBoolean(record, i), i); break;
            case kTypeDateArray: {
                DateRecord d;
                // The result may be ignored, because a failed read leaves the date zeroed.
                GetArrayDate(record, i, d);
                a->FromDate(d, i);
                break;
            }
            default: {
                VText t;
                GetArrayText(record, i, t);
                a->FromValue(t, i);
                break;
            }
            }
        }
        if (freeHandles)
            FreeArrayRecord(record);
        return a;
    }
    default: return nullptr;
    }
}

// Writes a value into a record, which then owns any handles made. Scalar, string, blob, pointer
// and picture cases write over the fields without looking at them, so handles the record still
// owns must be freed beforehand. The array cases do look at the old type, so byte 0 must be
// meaningful for them.
bool VEngine::ValueToRecord(const VValue& value, uint8_t* record)
{
    const int32_t kind = value.GetKind();
    const uint8_t type = KindToLanguageType(kind);
    uint8_t* p = record + 2;
    switch (kind) {
    case kValueBoolean: record[0] = type; p[0] = value.GetBoolean() ? 1 : 0; return true;
    case kValueWord: record[0] = type; Write<int16_t>(p, value.GetWord()); return true;
    case kValueLong: record[0] = type; Write<int32_t>(p, value.GetLong()); return true;
    case kValueBigLong: record[0] = type; Write<int64_t>(p, value.GetLong8()); return true;
    case kValueReal: record[0] = type; Write<double>(p, value.GetReal()); return true;
    case kValueHour: record[0] = type; Write<int32_t>(p, value.GetHour()); return true;
    case kValueDate: {
        DateRecord d;
        value.GetDate(d);
        record[0] = type;
        // A date occupies six bytes in a record, as it does in a date array.
        std::memcpy(p, &d, 6);
        return true;
    }
    case kValueString: {
        const auto* s = dynamic_cast<const VString*>(&value);
        if (!s)
            return false;
        record[0] = kTypeText;
        // ValueToTextRecord would resize whatever handle it finds at this place, so the leftover
        // bytes of the record's earlier use are cleared first.
        SetHandleAt(record, 4, nullptr);
        return ValueToTextRecord(*s, p);
    }
    case kValueBlob: {
        // The const is cast away for the LockData and UnlockData calls below, which frame the copy
        // of the bytes.
        auto* blob = const_cast<VBlob*>(dynamic_cast<const VBlob*>(&value));
        if (!blob)
            return false;
        const int32_t n = std::max(blob->GetSize(), 0);
        Handle h = TbHandleNew(n);
        record[0] = type;
        // Blobs keep a 32-bit size at 2 and the handle at 6; without a handle the size is 0, so
        // the two agree.
        Write<int32_t>(p, h ? n : 0);
        SetHandleAt(record, 6, h);
        if (h && n > 0) {
            std::memcpy(*h, blob->LockData(), size_t(n));
            blob->UnlockData();
        }
        return h != nullptr;
    }
    case kValuePointer: {
        const auto* pointer = dynamic_cast<const VPointer*>(&value);
        Handle h = pointer ? pointer->NewRecordHandle() : nullptr;
        record[0] = type;
        // A pointer's handle stands at 2, where blobs and pictures keep their size.
        SetHandleAt(record, 2, h);
        return h != nullptr;
    }
    case kValuePicture: {
        const auto* picture = dynamic_cast<const VPictureValue*>(&value);
        if (!picture)
            return false;
        Handle h = HandleOfPicture(*picture);
        record[0] = type;
        // The size includes the trailer: 100 bytes of picture data are recorded as 106.
        Write<int32_t>(p, h ? TbHandleGetSize(h) : 0);
        SetHandleAt(record, 6, h);
        return h != nullptr;
    }
    case kValueArrayPicture: {
        const auto* a = dynamic_cast<const VArrayValue*>(&value);
        if (!a)
            return false;
        // The old pictures are released here because the loop below overwrites their handles
        // without looking at them.
        if (record[0] == type)
            FreeArrayRecord(record);
        record[0] = type;
        Write<int32_t>(record + 2, 0);
        SetHandleAt(record, 6, nullptr);
        Write<int16_t>(record + 10, 0);
        const int32_t count = a->GetCount();
        if (!ResizeArray(record, count))
            return false;
        // Turns false if the block for one picture cannot be made; the loop goes on, so the
        // remaining pictures are stored all the same.
        bool whole = true;
        for (int32_t i = 1; i <= count; ++i) {
            // A slot that holds no picture value keeps the zero that ResizeArray put there.
            const auto* picture = dynamic_cast<const VPictureValue*>(a->GetValuePtrAt(i));
            if (!picture)
                continue;
            Handle h = HandleOfPicture(*picture);
            whole = whole && h != nullptr;
            if (uint8_t* e = Element(record, i, kTypePictureArray))
                Write<uint32_t>(e, h ? TbHandleTo32(h) : 0);
        }
        return whole;
    }
    case kValueArrayReal:
    case kValueArrayWord:
    case kValueArrayLong:
    case kValueArrayDate:
    case kValueArrayBoolean:
    case kValueArrayString: {
        const auto* a = dynamic_cast<const VArrayValue*>(&value);
        if (!a)
            return false;
        // A record that already has this type is reused: its block is resized, and element 0 and
        // the current index survive. Any other record starts as an empty array with no handle.
        if (record[0] != type) {
            record[0] = type;
            Write<int32_t>(record + 2, 0);
            SetHandleAt(record, 6, nullptr);
            Write<int16_t>(record + 10, 0);
        }
        const int32_t count = a->GetCount();
        if (!ResizeArray(record, count))
            return false;
        // Fills elements 1 to count through the setters, which for texts also release what each
        // element held before.
        for (int32_t i = 1; i <= count; ++i) {
            switch (type) {
            case kTypeRealArray: SetArrayReal(record, i, a->GetReal(i)); break;
            case kTypeIntegerArray: SetArrayInteger(record, i, a->GetWord(i)); break;
            case kTypeLongArray: SetArrayLong(record, i, a->GetLong(i)); break;
            case kTypeBooleanArray: SetArrayBoolean(record, i, a->GetBoolean(i)); break;
            case kTypeDateArray: {
                DateRecord d;
                a->GetDate(d, i);
                SetArrayDate(record, i, d);
                break;
            }
            // The string array is the case left over, and its record type here is kTypeTextArray.
            default: {
                VText t;
                a->AssignTo(t, i);
                SetArrayText(record, i, t);
                break;
            }
            }
        }
        return true;
    }
    default: return false;
    }
}

// Builds a method parameter. Unlike ValueToRecord it clears the whole record first, so the buffer
// must have kParameterRecordSize bytes, and it refuses arrays and pictures.
bool VEngine::ParameterToRecord(const VValue& value, uint8_t* record)
{
    std::memset(record, 0, kParameterRecordSize);
    uint8_t* p = record + 2;
    switch (value.GetKind()) {
    case kValueEmpty: record[0] = kTypeUndefined; return true;
    case kValueBoolean:
    case kValueWord:
    case kValueLong:
    case kValueReal:
    case kValueHour:
    case kValueDate: return ValueToRecord(value, record);
    case kValueString: {
        // A method parameter holds a string in place, as an alpha of at most 255.
        const auto* s = dynamic_cast<const VString*>(&value);
        if (!s)
            return false;
        Handle bytes;
        int32_t length;
        StringBytes(*s, &bytes, &length);
        // A string of 300 bytes puts 300 in the word, 255 in the length byte and 255 characters
        // after it.
        const int32_t n = std::clamp(length, 0, 255);
        record[0] = kTypeAlpha;
        // The word keeps the string's own length; the Pascal string holds 255 at most.
        Write<int16_t>(p, int16_t(std::clamp(length, 0, 32767)));
        p[2] = uint8_t(n);
        if (n > 0)
            std::memcpy(p + 3, *bytes, size_t(n));
        if (bytes)
            TbHandleDispose(bytes);
        return true;
    }
    case kValueBlob: {
        // The blob's bytes travel as a text does: length at 2, handle at 4.
        const auto* blob = dynamic_cast<const VBlob*>(&value);
        if (!blob)
            return false;
        // Bytes past the text limit are dropped, and the call still returns true.
        const int32_t n = std::clamp<int32_t>(blob->GetSize(), 0, kRecordTextLimit);
        Handle h = TbHandleNew(n);
        record[0] = kTypeText;
        if (!h)
            return false;
        if (n > 0) {
            auto* source = const_cast<VBlob*>(blob);
            std::memcpy(*h, source->LockData(), size_t(n));
            source->UnlockData();
        }
        Write<int16_t>(p, int16_t(n));
        // The new handle now belongs to the record; the blob keeps its own data.
        SetHandleAt(record, 4, h);
        return true;
    }
    case kValuePointer: return ValueToRecord(value, record);
    default: return false;
    }
}

// Asks the engine for a metafile of the picture. The input remains the caller's, and the caller
// must dispose of the handle returned. Null covers an engine error as well as an unusable answer.
Handle VEngine::PictureToEmf(Handle picture)
{
    if (!picture)
        return nullptr;
    PluginParamBlock block;
    block.SetHandle(kPbHandle, picture);
    block.SetInt32(kPbArg2, kEngineKindEmf);
    // The answer comes back in this same field, so it is zeroed first; an engine that leaves it
    // alone then yields no handle.
    block.SetInt32(kPbArg1, 0);
    Call(kEngineSelectorPictureToMetafile, block);
    if (block.GetError() != 0)
        return nullptr;
    // The answer is a handle of the metafile's bytes; anything else is not taken.
    Handle emf = TbHandleFrom32(uint32_t(block.GetInt32(kPbArg1)));
    // An answer equal to the input is refused, since the caller would otherwise dispose of one
    // block twice.
    return emf && emf != picture && TbHandleIsValid(emf) ? emf : nullptr;
}

// The opposite conversion, through the same selector: the kind in kPbArg2 says which form is
// wanted. Ownership is as in PictureToEmf.
Handle VEngine::MetafileToPicture(Handle metafile)
{
    if (!metafile)
        return nullptr;
    PluginParamBlock block;
    block.SetHandle(kPbHandle, metafile);
    block.SetInt32(kPbArg2, kEngineKindPicture);
    block.SetInt32(kPbArg1, 0);
    Call(kEngineSelectorPictureToMetafile, block);
    if (block.GetError() != 0)
        return nullptr;
    // Read after the error test, so that the field is not interpreted when the call has failed.
    Handle pict = TbHandleFrom32(uint32_t(block.GetInt32(kPbArg1)));
    return pict && pict != metafile && TbHandleIsValid(pict) ? pict : nullptr;
}

// Builds a new value from the fields the engine filled in, with the type tag in kPbArg1. Handles
// in the block are read and not disposed of. Null means an unsupported type or an absent old-style
// picture.
VValue* VEngine::BlockToValue(const PluginParamBlock& block)
{
    const int32_t type = block.GetInt32(kPbArg1);
    switch (type) {
    case kTypeAlpha:
    case kTypeFixedString: {
        auto* s = new VText;
        // A length byte followed by characters, of which 80 at most are taken: a length byte of
        // 200 gives 80.
        s->FromBytes(block.bytes + kPbText2 + 1, 0, std::min<int32_t>(block.bytes[kPbText2], 80), kCharSetMac);
        return s;
    }
    case kTypeReal: return new VReal(block.GetReal(kPbReal));
    case kTypeText: {
        uint8_t record[6];
        // The length and the handle lie next to each other in the block in the layout of a text
        // record, so six bytes are enough for TextRecordToValue.
        std::memcpy(record, block.bytes + kPbValueLength, 6);
        auto* s = new VText;
        TextRecordToValue(record, *s);
        return s;
    }
    case kTypePictureOld: {
        // A length of 0 marks the absence of a picture; otherwise its amount is not used, and the
        // block's own size counts.
        if (block.GetInt16(kPbValueLength) == 0)
            return nullptr;
        Handle h = block.GetHandle(kPbValueHandle);
        return PictureOfHandle(h, h && *h ? TbHandleGetSize(h) : 0, false);
    }
    case kTypeDate: return new VDate(block.Get<DateRecord>(kPbDate));
    case kTypeBoolean: return new VBoolean(block.GetInt16(kPbWord) != 0);
    case kTypeInteger: return new VWord(block.GetInt16(kPbWord));
    case kTypeLong: return new VLong(block.GetInt32(kPbLong));
    case kTypeTime: return new VHour(block.GetInt32(kPbLong));
    case kTypeBlob: {
        Handle h = block.GetHandle(kPbValueHandle);
        int32_t length = block.GetInt16(kPbValueLength);
        int32_t size = h && *h ? TbHandleGetSize(h) : 0;
        // A length of -1 stands for the whole block. Otherwise the smaller of the two counts: a
        // length of 10 on a block of 50 gives 10, and other negative lengths give 0.
        if (length != -1)
            size = std::min(size, std::max(length, 0));
        return new VBlob(size > 0 ? static_cast<const void*>(*h) : nullptr, size);
    }
    default: return nullptr;
    }
}

// Writes the name to the buffer as a length byte and up to 31 characters, so the buffer needs 32
// bytes, and returns the kind. A kind other than 10 is returned unchanged and the name is not
// examined for a prefix.
int32_t VEngine::ClassifyVariableName(uint8_t* buffer, const VString& name, int32_t nameKind)
{
    Handle bytes;
    int32_t length;
    StringBytes(name, &bytes, &length);
    // When this is null the length is 0, and the length tests below keep it from being read.
    const uint8_t* chars = bytes ? reinterpret_cast<const uint8_t*>(*bytes) : nullptr;
    int32_t skip = 0;
    int32_t answer = nameKind;
    if (nameKind == 10) {
        answer = 1;
        if (length >= 1 && chars[0] == 0xD7) {  // the lozenge in the Mac character set
            answer = 2;
            skip = 1;
        } else if (length >= 2 && chars[0] == '<' && chars[1] == '>') {
            answer = 2;
            skip = 2;
        } else if (length >= 1 && chars[0] == '$') {
            // The dollar sign sets the kind to 0 but stays in the name, while the two prefixes of
            // kind 2 are skipped.
            answer = 0;
        }
    }
    // The prefix is taken off before the limit applies: "<>abc" has length 5 and skip 2, which
    // leaves 3 characters.
    const int32_t n = std::clamp(length - skip, 0, 31);
    buffer[0] = uint8_t(n);
    if (n > 0)
        std::memcpy(buffer + 1, chars + skip, size_t(n));
    // The characters point into this handle, so it is released after the copy.
    if (bytes)
        TbHandleDispose(bytes);
    return answer;
}
