// VValue, the framework's polymorphic value, and VValueSingle, the values that are
// not containers. Every engine variable, field value, parameter and setting that
// crosses the framework is read and written through this interface: any kind can be
// read as, or set from, any other kind through the virtual getters and setters.
//
// Conventions:
// - Every operation that reads or writes the value takes a trailing element index:
//   -1 (kCurrentElement) for the value itself, or the current element of an array.
//   Values pass -1 whenever they call one another.
// - A value is created not null (VEmpty excepted: it is always null). Setters,
//   Clear and ReadFromPtr make it not null; SetNull(true) or an assignment from a
//   null source make it null.
// - CompareTo answers 1 (this is greater), 0 or -1; values that are not ordered
//   answer -1000.
// - Conversions never fail: an impossible one gives the target's zero value, or
//   leaves the target untouched.
//
// Tagged stream form: with the tag 'VVAL' a value writes its 32-bit kind code, then
// its payload (a string also writes its storage kind before the payload); with any
// other tag only the payload. The null flag is never written. Payloads:
//   boolean  16-bit 0 or 1            word  16-bit
//   long     32-bit                   hour  32-bit seconds
//   real     8-byte real              long8 64-bit
//   date     16-bit year, month, day (in that order)
//   empty    nothing
// Memory form (WriteToPtr / ReadFromPtr): the storage bytes as they lie in memory,
// host order, no tag, no padding; both return the pointer past GetDataSize bytes.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VStream;

// Kind codes, as GetKind answers them.
enum : int32_t {
    kValueEmpty = 0,
    kValueBoolean = 1,
    kValueWord = 2,
    kValueLong = 3,
    kValueBigLong = 4,
    kValueReal = 5,
    kValueHour = 6,
    kValueDate = 7,
    kValueString = 8,
    kValueBlob = 9,
    kValuePicture = 10,
    kValueMoney = 11,
    kValueLong8 = 12,
    kValuePointer = 13,

    // An array kind is kValueArrayBase + the element kind, for element kinds 1 to 10.
    kValueArrayBase = 99,
    kValueArrayBoolean = 100,
    kValueArrayWord = 101,
    kValueArrayLong = 102,
    kValueArrayReal = 104,
    kValueArrayHour = 105,
    kValueArrayDate = 106,
    kValueArrayString = 107,
    kValueArrayBlob = 108,
    kValueArrayPicture = 109,
};

// The element index that designates the value itself.
constexpr int32_t kCurrentElement = -1;

// CompareTo's answer for values that are not ordered.
constexpr int32_t kCompareUnordered = -1000;

// The tag under which a value writes its kind code before its payload.
constexpr int32_t kValueStreamTag = int32_t("VVAL"_os);

// A calendar date: day, month, year, each signed 16-bit, in that order in memory.
// 0/0/0 is the empty date.
struct DateRecord {
    int16_t day = 0;
    int16_t month = 0;
    int16_t year = 0;
};
static_assert(sizeof(DateRecord) == 6, "a date record is stored as three 16-bit fields");

inline bool operator==(const DateRecord& a, const DateRecord& b)
{
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

// 99 + kind for element kinds 1 to 10, else 0.
int32_t ArrayKindOf(int32_t elementKind);
// kind - 99 for array kinds 100 to 109, else 0.
int32_t ElementKindOf(int32_t arrayKind);

class VValue;

// A new value of the kind, owned by the caller; an unknown kind gives a null VEmpty.
// Returns null when the allocation fails.
VValue* NewValueOfKind(int32_t kind);

class VValue : public VObject {
public:
    VValue() = default;
    // Values copy through Clone and the assignment slots, never through C++ copies.
    VValue(const VValue&) = delete;
    VValue& operator=(const VValue&) = delete;
    ~VValue() override = default;

    // The caller owns the new value.
    virtual VValue* Clone() const = 0;
    virtual bool IsSingle() const = 0;
    virtual bool IsArray() const;
    virtual bool IsNumeric() const;
    // Kept only by containers that track changes.
    virtual void SetModified(bool modified);
    virtual bool IsModified() const;
    virtual void SetNull(bool null, int32_t index = kCurrentElement);
    virtual bool IsNull(int32_t index = kCurrentElement) const;
    // Zeroes the storage and makes the value not null.
    virtual void Clear();
    virtual int32_t GetKind() const = 0;

    virtual bool GetBoolean(int32_t index = kCurrentElement) const;
    virtual int16_t GetWord(int32_t index = kCurrentElement) const;
    virtual int32_t GetLong(int32_t index = kCurrentElement) const;
    virtual int64_t GetLong8(int32_t index = kCurrentElement) const;
    virtual int32_t GetHour(int32_t index = kCurrentElement) const;
    virtual double GetReal(int32_t index = kCurrentElement) const;
    // Pushes this value into the target as a plain number where ConvertInto would
    // give the kind's own form (booleans and hours), else as ConvertInto.
    virtual void AssignTo(VValue& target, int32_t index = kCurrentElement) const;
    // Writes the date into out and returns it; non-dates write 0/0/0.
    virtual DateRecord& GetDate(DateRecord& out, int32_t index = kCurrentElement) const;
    // Sets the target (a string) to the display text of this value, in the display
    // format that the format value gives (none: the default form).
    virtual void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const;
    // Pushes this value into the target through the target's setter of this kind.
    virtual void ConvertInto(VValue& target, int32_t index = kCurrentElement) const;

    virtual void FromBoolean(bool value, int32_t index = kCurrentElement);
    virtual void FromWord(int16_t value, int32_t index = kCurrentElement);
    virtual void FromLong(int32_t value, int32_t index = kCurrentElement);
    virtual void FromLong8(int64_t value, int32_t index = kCurrentElement);
    virtual void FromHour(int32_t seconds, int32_t index = kCurrentElement);
    virtual void FromReal(double value, int32_t index = kCurrentElement);
    // A numeric reading of the source; takes its null flag.
    virtual void FromValue(const VValue& source, int32_t index = kCurrentElement);
    virtual void FromDate(const DateRecord& date, int32_t index = kCurrentElement);
    // The source read through this kind's own getter, when the source is not null;
    // takes its null flag first.
    virtual void FromSameKind(const VValue& source, int32_t index = kCurrentElement);
    // The source read through this kind's own getter, then its null flag.
    virtual void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement);
    // options are used by strings only.
    virtual int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const = 0;
    virtual const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement);
    virtual uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const;
    virtual int32_t GetDataSize() const;

protected:
    bool fNull = false;
};

// A value that is not a container: scalars, strings, big integers, blobs.
class VValueSingle : public VValue {
public:
    VValueSingle() = default;
    bool IsSingle() const override { return true; }
};
