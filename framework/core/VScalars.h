// The scalar values: the empty value, and booleans, words, longs, long8s, reals,
// hours and dates. Each scalar kind comes as a view (...InMem) that reads and writes
// storage owned by someone else (a field buffer, an array slot, a settings member)
// and an owning class that carries its storage and points its view at it.
//
// A view over no storage (null pointer) reads as zero and stores nothing.
// Hours are a signed count of seconds (3,661 is 1:01:01). Dates are proleptic
// Gregorian records (see DateRecord in VValue.h); year 0 exists in the arithmetic
// but is no valid date.
#pragma once

#include "framework/core/VValue.h"

#include <cstdint>
#include <string>
#include <string_view>

// Kind 0: no value. Always null; SetNull has no effect; not ordered.
class VEmpty : public VValueSingle {
public:
    // Sets the flag directly because this class overrides SetNull to do nothing. A call to
    // SetNull(true) here would leave fNull as the base class set it.
    VEmpty() { fNull = true; }

    // The payload is empty: only the kind code with the tag 'VVAL'.
    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    VValue* Clone() const override;
    // Answers false although the class derives from VValueSingle. Code that wants exactly one
    // scalar has to ask IsSingle and cannot infer it from the base class.
    bool IsSingle() const override { return false; }
    void SetNull(bool null, int32_t index = kCurrentElement) override;
    int32_t GetKind() const override { return kValueEmpty; }
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
};

// Kind 1, over one byte: 0 is false, anything else true.
class VBoolInMem : public VValueSingle {
public:
    // Keeps the raw pointer and takes no ownership. The byte has to outlive the view, or the view
    // has to be pointed elsewhere with SetStorage before the byte goes away.
    explicit VBoolInMem(uint8_t* storage, bool clear = false);

    // Swaps the pointer and nothing else. The null flag lives in the value object and not in the
    // storage, so after a move from one record's field to the next it still describes the previous
    // field until someone sets it.
    void SetStorage(uint8_t* storage) { fData = storage; }
    // May return null. A write through the returned pointer goes around Store and leaves fNull as
    // it was, so a value that was null still reports null afterwards.
    uint8_t* GetStorage() const { return fData; }

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    // VBoolean does not override this, so cloning the owning class runs the same code as cloning a
    // view. The owning classes of the other kinds below follow the same pattern.
    VValue* Clone() const override;
    void Clear() override;
    int32_t GetKind() const override { return kValueBoolean; }
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    int32_t GetDataSize() const override { return 1; }

protected:
    // The parameter is a bool, so a number is reduced to zero or nonzero before it reaches the
    // byte. For example 256 converts to true, whereas narrowing it to uint8_t would give 0 and
    // read back as false.
    void Store(bool value);

    // Not owned, and may be null. There is no Value() helper here as there is in the numeric
    // classes, so each method that touches the byte has to handle the null pointer itself.
    uint8_t* fData;
};

// The base class is constructed before fStorage, whose address it is given. The starting value
// therefore has to reach fStorage through its own initialiser or the constructor body, since
// anything the base constructor writes comes earlier. Because the pointer leads into the object
// itself, it is good only while the object stays at its address.
class VBoolean : public VBoolInMem {
public:
    explicit VBoolean(bool value = false);

private:
    // Read and written through the inherited fData. SetStorage is public and also inherited, so
    // after a call to it this byte no longer holds the object's value.
    uint8_t fStorage;
};

// Kind 2, signed 16-bit.
class VWordInMem : public VValueSingle {
public:
    explicit VWordInMem(int16_t* storage, bool clear = false);

    void SetStorage(int16_t* storage) { fData = storage; }
    int16_t* GetStorage() const { return fData; }

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    VValue* Clone() const override;
    // Words, longs, long8s and reals answer true. Booleans, hours and dates do not override this
    // and keep the base class's answer, even though booleans and hours can also be read as
    // numbers.
    bool IsNumeric() const override { return true; }
    void Clear() override;
    int32_t GetKind() const override { return kValueWord; }
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    // The storage covers -32,768 to 32,767, so a long such as 40,000 has no exact form here. The
    // same limit applies to long8, hour and real sources.
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    int32_t GetDataSize() const override { return 2; }

protected:
    // The reading path that makes a view without storage count as zero. It does not look at fNull:
    // a null value with storage still yields whatever number the storage holds, so callers that
    // care must test for null separately.
    int16_t Value() const { return fData ? *fData : 0; }
    void Store(int16_t value);

    // Dereferenced as an int16_t, so the address has to be aligned for that type. Packed bytes at
    // arbitrary offsets belong to ReadFromPtr and WriteToPtr, which take byte pointers.
    int16_t* fData;
};

class VWord : public VWordInMem {
public:
    explicit VWord(int16_t value = 0);

private:
    int16_t fStorage;
};

// Kind 3, signed 32-bit.
class VLongInMem : public VValueSingle {
public:
    explicit VLongInMem(int32_t* storage, bool clear = false);

    void SetStorage(int32_t* storage) { fData = storage; }
    int32_t* GetStorage() const { return fData; }

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    VValue* Clone() const override;
    bool IsNumeric() const override { return true; }
    void Clear() override;
    int32_t GetKind() const override { return kValueLong; }
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    int32_t GetDataSize() const override { return 4; }

protected:
    int32_t Value() const { return fData ? *fData : 0; }
    void Store(int32_t value);

    int32_t* fData;
};

class VLong : public VLongInMem {
public:
    // Explicit, so a plain integer does not silently turn into a temporary VLong where a value
    // object is expected.
    explicit VLong(int32_t value = 0);

private:
    int32_t fStorage;
};

// Kind 12, signed 64-bit, low 32 bits first in memory.
class VLong8InMem : public VValueSingle {
public:
    explicit VLong8InMem(int64_t* storage, bool clear = false);

    void SetStorage(int64_t* storage) { fData = storage; }
    int64_t* GetStorage() const { return fData; }

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    VValue* Clone() const override;
    bool IsNumeric() const override { return true; }
    void Clear() override;
    int32_t GetKind() const override { return kValueLong8; }
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    // The result has half the bits of the storage. A value such as 4,294,967,297, which is 2 to
    // the power 32 plus 1, cannot be represented in it.
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    // A double has 53 significant bits, so large values lose precision. 9,007,199,254,740,993
    // comes out as 9,007,199,254,740,992, and converting back does not restore it. Use GetLong8
    // where the exact number matters, as with identifiers or counters.
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    int32_t GetDataSize() const override { return 8; }

protected:
    // Unlike the double returned by GetReal, this keeps all 64 bits, which makes it the form to
    // use for exact arithmetic inside the class.
    int64_t Value() const { return fData ? *fData : 0; }
    void Store(int64_t value);

    int64_t* fData;
};

class VLong8 : public VLong8InMem {
public:
    explicit VLong8(int64_t value = 0);

private:
    int64_t fStorage;
};

// Kind 5, a 64-bit IEEE double.
class VRealInMem : public VValueSingle {
public:
    explicit VRealInMem(double* storage, bool clear = false);

    void SetStorage(double* storage) { fData = storage; }
    double* GetStorage() const { return fData; }

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    VValue* Clone() const override;
    bool IsNumeric() const override { return true; }
    void Clear() override;
    int32_t GetKind() const override { return kValueReal; }
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    // A double can hold fractions, NaN and magnitudes far beyond 32 bits. In C++ a plain cast of
    // NaN or of an out-of-range double to an integer is undefined, so changes to the integer
    // getters have to keep the range in mind.
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    // The same size as a long8, just as an hour has the size of a long. The size alone does not
    // identify the kind; use GetKind for that.
    int32_t GetDataSize() const override { return 8; }

protected:
    double Value() const { return fData ? *fData : 0.0; }
    void Store(double value);

    double* fData;
};

class VReal : public VRealInMem {
public:
    explicit VReal(double value = 0.0);

private:
    double fStorage;
};

// Kind 6, a signed 32-bit count of seconds.
class VHourInMem : public VValueSingle {
public:
    // Takes the same pointer type as VLongInMem, so the compiler cannot tell a seconds field from
    // an ordinary long. The choice of view class decides the meaning: a stored 3,661 is a plain
    // number there and 1:01:01 here.
    explicit VHourInMem(int32_t* storage, bool clear = false);

    void SetStorage(int32_t* storage) { fData = storage; }
    int32_t* GetStorage() const { return fData; }

    // Parts of the time; divisions truncate toward zero, remainders take the sign of
    // the seconds. The setters keep the other two parts and leave the null flag.
    int32_t GetHours() const;
    // With truncating division -3,661 splits into -1 hour, -1 minute and -1 second, and the parts
    // add back up: -3,600 - 60 - 1. Code that formats a negative time has to expect a sign on each
    // part.
    int32_t GetMinutes() const;
    int32_t GetSeconds() const;
    // Replacing only the hours turns 3,661 (1:01:01) into 7,261 for an argument of 2. The largest
    // argument, 32,767, is 117,961,200 seconds and fits the storage. GetHours returns 32 bits
    // because the storage reaches 596,523 hours, more than this setter can take.
    void SetHours(int16_t hours);
    void SetMinutes(int16_t minutes);
    void SetSeconds(int16_t seconds);
    // The time of day of the local clock; not null.
    void SetNow();
    // "...Thh:mm:ss": hours, minutes and seconds at characters 12-13, 15-16, 18-19.
    void FromISOText(const VValue& text);
    void ToISOText(VValue& target) const;

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    VValue* Clone() const override;
    void Clear() override;
    int32_t GetKind() const override { return kValueHour; }
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    // There is no FromBoolean override in this class, unlike in the numeric views, so a boolean
    // source gets the base class's behaviour. GetBoolean is overridden, so the two directions are
    // not symmetrical.
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    // Virtual, and replaced in VHour. A call through a VHourInMem reference to a VHour therefore
    // takes the string-reading route, while a plain view over a field stays with this version.
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    int32_t GetDataSize() const override { return 4; }

protected:
    int32_t Value() const { return fData ? *fData : 0; }
    void Store(int32_t seconds);
    void StoreQuietly(int32_t seconds);

    int32_t* fData;
};

class VHour : public VHourInMem {
public:
    explicit VHour(int32_t seconds = 0);

    // A string source is read as a time text by the engine; other sources as the view.
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;

private:
    int32_t fStorage;
};

// Kind 7, a date record.
class VDateInMem : public VValueSingle {
public:
    explicit VDateInMem(DateRecord* storage, bool clear = false);

    void SetStorage(DateRecord* storage) { fData = storage; }
    DateRecord* GetStorage() const { return fData; }
    // Returns a copy, so changing the result does not change the stored date. Without storage the
    // result is a value-initialised record, and callers need no null check.
    DateRecord GetRecord() const { return fData ? *fData : DateRecord{}; }

    // Day numbers count days on a continuous scale (1 January of year 0 is 1,721,059).
    int32_t DayNumber() const;
    void FromDayNumber(int32_t dayNumber);
    // Year above 0, month 1 to 12, day within the month.
    bool IsValid() const;
    // Year, then month, then day: 1 when this date is later.
    int32_t CompareDates(const DateRecord& other) const;
    // Seconds from 1 January of year 0; day 0 is the last day of the previous month,
    // months beyond 12 carry into the year, days count on past the month's end.
    int64_t ToSeconds() const;
    int64_t DiffSeconds(const VDateInMem& other) const;
    // Seconds are 64-bit because a year has about 31.6 million of them: 32 bits would run out
    // after some 68 years, while dates around the year 2000 lie near 63 billion. A date carries no
    // time of day, so a remainder within the day is not kept.
    void DateFromSeconds(int64_t seconds);
    // The year is needed because the month lengths depend on it. The day that comes 59 days after
    // 1 January is 29 February in 2024 but 1 March in 2023.
    void FromSecondsInYear(int64_t seconds, int16_t year);
    // The date the record denotes, as a valid record; the empty date stays empty.
    void Normalize();
    // The 16-bit parameters limit one call to 32,767 days, a little under 90 years. Larger
    // distances fit the day number or seconds routes, which use wider types.
    void AddToDate(int16_t years, int16_t months, int16_t days);
    // The local clock's date; not null.
    void SetToday();
    void SetDay(int16_t day);
    void SetMonth(int16_t month);
    void SetYear(int16_t year);
    // 0 for Sunday to 6 for Saturday.
    int32_t GetDayOfWeek() const;
    // "yyyy-mm-ddT00:00:00"; an invalid text gives the empty date.
    void ToISOText(VValue& target) const;
    void FromISOText(const VValue& text);

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    VValue* Clone() const override;
    void Clear() override;
    int32_t GetKind() const override { return kValueDate; }
    // The only typed getter overridden here. The boolean, number and hour getters, and also
    // AssignTo and FromValue, keep the base class's behaviour for dates.
    DateRecord& GetDate(DateRecord& out, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FromDate(const DateRecord& date, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    // Written as a literal and not derived from DateRecord, so a change to the record's fields
    // does not carry over to this number.
    int32_t GetDataSize() const override { return 6; }

protected:
    void StoreRecord(const DateRecord& date);

    DateRecord* fData;
};

class VDate : public VDateInMem {
public:
    VDate();
    explicit VDate(const DateRecord& date);

private:
    DateRecord fStorage;
};

// Calendar arithmetic shared by the date values and their text forms.
// The day number of d/m/y; months outside 1..12 carry into the year first.
int32_t DayNumberOf(int32_t day, int32_t month, int32_t year);
// Takes 64 bits where DayNumberOf returns 32. Year 0 is a leap year on this calendar, so 1 January
// of year 1 is 1,721,059 + 366 = 1,721,425, and 1 January 2000 is 2,451,544.
DateRecord DateOfDayNumber(int64_t dayNumber);
// The year matters only for February: 29 days in 2024 and 2000, 28 in 2023 and 1900.
int32_t DaysInMonth(int32_t month, int32_t year);
// Gregorian rule: divisible by 4, except centuries not divisible by 400. By this rule 2000 and
// year 0 are leap years and 1900 is not.
bool IsLeapYear(int32_t year);
// Rejects dates that the arithmetic functions still accept, such as day 32 or month 13, so passing
// through the arithmetic is no proof of validity.
bool IsValidDate(const DateRecord& date);
// Counting from 1 January of year 0 as second 0, 1 February of that year is 31 times 86,400 =
// 2,678,400. The 32nd of January gives the same number, because days run on past the end of the
// month.
int64_t DateToSeconds(const DateRecord& date);
// Together with DateToSeconds this turns an overrun record into a proper one: 32 January goes in
// as 2,678,400 seconds and comes back as 1 February.
DateRecord DateOfSeconds(int64_t seconds);
// Compares the fields and not the days they denote. 32 January sorts before 1 February although
// both name the same day, so normalise records that may have overrun before comparing them.
int32_t CompareDateRecords(const DateRecord& a, const DateRecord& b);

// The ISO forms of the XML settings files. A date text is "yyyy-mm-ddT00:00:00" and
// reads back as the empty date when it names no valid date; a time text carries its
// hours, minutes and seconds at characters 12-13, 15-16 and 18-19.
std::string DateToISOText(const DateRecord& date);
// The empty date is also the answer for unusable text, so a caller cannot tell a malformed entry
// from one without a date by the result alone.
DateRecord DateFromISOText(std::string_view text);
// The hour field has two characters, which suffice up to 99:59:59, or 359,999 seconds. Hours are
// plain counts and can exceed that.
std::string TimeToISOText(int32_t seconds);
// The character positions count from 1. In "2024-03-05T07:08:09" the T is the 11th character, so
// the hours start at index 11 of the view, the minutes at 14 and the seconds at 17. The result is
// 25,200 + 480 + 9 = 25,689.
int32_t TimeFromISOText(std::string_view text);
