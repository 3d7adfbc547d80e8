// The language's values: a type byte, a reserved byte and a payload by type, in the
// machine's byte order. Variables, operands, parameters and command results all hold
// values in this layout; the tokenised code keeps its constants in a stored form of it
// (TokenisedCode.h), and compiled code and plug-ins read it too.
//
// The general record is 12 bytes (LanguageValue); alpha and fixed strings keep their
// characters inline, so a record that can hold any value is 260 bytes
// (LanguageValueRecord). Handles are 32-bit fields (master pointers lie in the low
// arena). A 12-byte slot (an element of a two-dimensional array) never holds an alpha
// or fixed string: storing one there makes it a text.
//
//   type  meaning              payload from offset 2
//     0   alpha                Pascal string
//     1   real                 double
//     2   text                 s16 count, u32 handle at 4 (the characters; may be 0)
//     3   composite picture    u32 handle of a block: s16 count at 2, handles at 52
//                              and 56, `count` handles from 500
//     4   date                 s16 day, month, year
//     5   undefined            (compiled code: a declared array type at 2, s16 length at 4)
//     6   boolean              byte, nonzero true
//     7   subtable             none
//     8   integer              s16
//     9   long integer         s32
//    10   picture              s32 size, u32 handle at 6
//    11   time                 s32 seconds
//    12   open array           none (compiled code)
//    13-22, 26, 31, 32 arrays  s32 count n at 2, u32 handle at 6 of the elements 0..n,
//                              s16 current element at 10
//    23   pointer              u32 handle of a 42-byte pointer block
//    24   fixed string         u16 capacity (at most 255), Pascal string at 4
//    25   eight-byte integer   low 32 bits at 2, high 32 at 6
//    27-29 reserved            none
//    30   BLOB                 s32 size, u32 handle at 6
//
// Array elements: 13 12-byte values (rows); 14 doubles; 15 s16; 16 s32; 17 dates
// (6 bytes); 18 6 bytes: s16 count, u32 handle; 19 and 31 u32 handles; 20 42-byte
// pointer blocks; 21 the handle starts with s16 element size E, then E-byte Pascal
// strings; 22 bits, element n in bit n % 8 of byte n / 8, whole 16-bit words; 26
// 8-byte integers; 32 s32 seconds.
//
// Ownership: a value owns every handle of its payload (for text, picture, BLOB and
// two-dimensional arrays also the elements' handles). A shallow copy shares them:
// exactly one of the two is cleared.
#pragma once

#include "toolbox/Memory.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>
#include <string_view>

enum : uint8_t {
    kLvAlpha = 0,
    kLvReal = 1,
    kLvText = 2,
    kLvCompositePicture = 3,
    kLvDate = 4,
    kLvUndefined = 5,
    kLvBoolean = 6,
    kLvSubtable = 7,
    kLvInteger = 8,
    kLvLong = 9,
    kLvPicture = 10,
    kLvTime = 11,
    kLvOpenArray = 12,
    kLvTwoDArray = 13,
    kLvRealArray = 14,
    kLvIntegerArray = 15,
    kLvLongArray = 16,
    kLvDateArray = 17,
    kLvTextArray = 18,
    kLvPictureArray = 19,
    kLvPointerArray = 20,
    kLvStringArray = 21,
    kLvBooleanArray = 22,
    kLvPointer = 23,
    kLvFixedString = 24,
    kLvLong8 = 25,
    kLvLong8Array = 26,
    kLvBlob = 30,
    kLvBlobArray = 31,
    kLvTimeArray = 32,
    kLvLastType = 32,
};

enum : int32_t {
    kLanguageValueSize = 12,
    kLanguageRecordSize = 260,
    kPointerBlockSize = 42,
    kAlphaFieldLimit = 80,      // from a field or a text
    kAlphaCopyLimit = 81,       // from another alpha or a fixed string
    kTextLimit = 32767,
    // Payload offsets.
    kLvPayload = 2,
    kLvTextCount = 2,
    kLvTextHandle = 4,
    kLvDataSize = 2,            // picture, BLOB: s32 size
    kLvDataHandle = 6,          // picture, BLOB, arrays
    kLvArrayCount = 2,
    kLvArrayCurrent = 10,
    kLvFixedCapacity = 2,
    kLvFixedText = 4,
    // Composite picture block.
    kCompositeCount = 2,
    kCompositeFirstFixed = 52,
    kCompositeSecondFixed = 56,
    kCompositeList = 500,
};

struct LanguageValue {
    uint8_t type = kLvUndefined;
    uint8_t reserved = 0;
    uint8_t payload[10] = {};

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }

    template <typename T>
    T Get(int32_t offset) const
    {
        T v;
        std::memcpy(&v, Bytes() + offset, sizeof v);
        return v;
    }
    template <typename T>
    void Set(int32_t offset, T v)
    {
        std::memcpy(Bytes() + offset, &v, sizeof v);
    }
    Handle GetHandle(int32_t offset) const { return TbHandleFrom32(Get<uint32_t>(offset)); }
    void SetHandle(int32_t offset, Handle h) { Set<uint32_t>(offset, h ? TbHandleTo32(h) : 0); }

    // Typed payload views; each is valid only for its types.
    double Real() const { return Get<double>(kLvPayload); }
    int16_t Integer() const { return Get<int16_t>(kLvPayload); }
    int32_t Long() const { return Get<int32_t>(kLvPayload); }
    int64_t Long8() const { return Get<int64_t>(kLvPayload); }
    bool Boolean() const { return Bytes()[kLvPayload] != 0; }
    int16_t TextCount() const { return Get<int16_t>(kLvTextCount); }
    Handle TextHandle() const { return GetHandle(kLvTextHandle); }
    int32_t DataSize() const { return Get<int32_t>(kLvDataSize); }
    Handle DataHandle() const { return GetHandle(kLvDataHandle); }
    int32_t ArrayCount() const { return Get<int32_t>(kLvArrayCount); }
    int16_t ArrayCurrent() const { return Get<int16_t>(kLvArrayCurrent); }
    Handle PointerBlock() const { return GetHandle(kLvPayload); }
    uint16_t FixedCapacity() const { return Get<uint16_t>(kLvFixedCapacity); }
    // Only in a full record.
    const uint8_t* Alpha() const { return Bytes() + kLvPayload; }
    uint8_t* Alpha() { return Bytes() + kLvPayload; }
    const uint8_t* FixedText() const { return Bytes() + kLvFixedText; }
    uint8_t* FixedText() { return Bytes() + kLvFixedText; }
};
static_assert(sizeof(LanguageValue) == kLanguageValueSize, "the general value record is 12 bytes");

// A record that can hold any value (an operand, a parameter slot, a fetched variable).
struct LanguageValueRecord : LanguageValue {
    uint8_t inlineRest[kLanguageRecordSize - kLanguageValueSize] = {};
};
static_assert(sizeof(LanguageValueRecord) == kLanguageRecordSize, "a full value record is 260 bytes");

// A Pascal string made from text (cut at 255 characters), for names written in code.
struct PStringBuffer {
    uint8_t s[256] = {};
    operator ConstStringPtr() const { return s; }
    StringPtr Data() { return s; }
};
PStringBuffer PString(std::string_view text);

// Values made in one line: the payload zeroed, then set.
LanguageValueRecord MakeUndefined();
LanguageValueRecord MakeReal(double v);
LanguageValueRecord MakeInteger(int16_t v);
LanguageValueRecord MakeLong(int32_t v);
LanguageValueRecord MakeTime(int32_t seconds);
LanguageValueRecord MakeLong8(int64_t v);
LanguageValueRecord MakeBoolean(bool v);
LanguageValueRecord MakeDate(int16_t day, int16_t month, int16_t year);
LanguageValueRecord MakeAlpha(ConstStringPtr s);
LanguageValueRecord MakeFixedString(uint16_t capacity, ConstStringPtr s);
// A text with a new handle of the characters (an empty text has no handle); the
// handle may be null when memory ran out (count 0 then).
LanguageValueRecord MakeText(const void* chars, int32_t length);
LanguageValueRecord MakeTextFromPString(ConstStringPtr s);

bool IsArrayType(uint8_t type);
// Size of one element for the fixed-size array kinds; 0 for string and boolean arrays.
int32_t ArrayElementSize(uint8_t type);
// True for the arrays whose elements own handles (13, 18, 19, 31).
bool ArrayElementsOwnHandles(uint8_t type);

// --- The mapping between the language's type codes and the framework's value kinds --
// One row per type code 0 ... 32: the framework kind a value of this type is
// exchanged as, or -1 when the type has no framework counterpart.
int32_t ValueKindOfLanguageType(uint8_t type);
// The language type a framework kind arrives as (strings become text, words
// integers, big integers eight-byte integers); kLvUndefined when it has none.
uint8_t LanguageTypeOfValueKind(int32_t kind);

// Exchanging scalars and strings with the framework's values: numbers, booleans,
// dates, times, eight-byte integers, alpha, text and fixed strings (Mac Roman).
// False, with nothing changed, for a type or kind that has no scalar form.
class VValue;
bool LanguageValueToFramework(const LanguageValue& value, VValue& target);
bool LanguageValueFromFramework(const VValue& source, LanguageValueRecord& out);

// --- Basic operations --------------------------------------------------------------
void ClearValue(LanguageValue& value);
void CopyValueShallow(const LanguageValue& source, LanguageValue& destination);
// Deep copy; false (destination undefined, nothing leaked, LastError set) when a clone
// failed or a composite picture block is damaged.
bool DuplicateValue(const LanguageValue& source, LanguageValue& destination);
bool AssignValueInPlace(const LanguageValue& source, LanguageValue& destination);
bool CopyHandleInto(Handle* destination, Handle source);
// Converts into the destination's current type (its type never changes).
bool ConvertValue(const LanguageValue& source, LanguageValue& destination, bool loose);
void SetValueFromString(ConstStringPtr s, LanguageValue& value);
// out: at least 81 bytes.
void GetValueAsShortString(const LanguageValue& value, StringPtr out);
// out: 256 bytes.
bool GetValueText(const LanguageValue& value, StringPtr out);
Handle ValueTextToHandle(const LanguageValue& value);
int32_t ValuePayloadSize(const LanguageValue& value);
bool ResolveCompiledArray(LanguageValue& value);

// Stores a deep copy of the value in a 12-byte slot; alpha and fixed strings become
// text. False (slot undefined) when memory ran out.
bool DuplicateIntoSlot(const LanguageValue& source, LanguageValue& slot);

// --- Comparisons ------------------------------------------------------------------
// The program-wide tolerance of real equality: 1e-06 by default, settable to 0 ... 0.001.
double RealTolerance();
bool SetRealTolerance(double tolerance);
bool RealsEqual(double a, double b);
int32_t DateNumber(int16_t day, int16_t month, int16_t year);
// False when both hold the same by the type's comparison; every type without one
// (texts, pictures, arrays, ...) counts as changed.
bool ValuesDiffer(const LanguageValue& a, const LanguageValue& b);

// --- Pointer blocks -----------------------------------------------------------------
bool SamePointerBlocks(const uint8_t* a, const uint8_t* b);
