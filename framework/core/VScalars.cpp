// The scalar kinds: their conversions, comparisons and memory forms, and the
// calendar arithmetic of dates and times.
#include "framework/core/VScalars.h"

#include "framework/core/VTextForms.h"
#include "framework/files/VStream.h"
#include "toolbox/Reals.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Integer narrowing keeps the low bits (two's complement), as the conversions want.
int16_t Low16(int64_t v)
{
    return static_cast<int16_t>(v);
}

int32_t Low32(int64_t v)
{
    return static_cast<int32_t>(v);
}

// Toward zero to 64 bits; a NaN or an out-of-range real gives INT64_MIN, whose low
// 16 and 32 bits are 0.
int64_t Trunc(double v)
{
    return RealTruncToInt64(v);
}

template <typename T>
int32_t Order(T a, T b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

// A NaN on either side is "smaller".
int32_t OrderReals(double a, double b)
{
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    return -1;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t FloorToInt(double v)
{
    return RealTruncToInt64(std::floor(v));
}

// With the tag 'VVAL' the kind code goes first; with any other tag only the payload.
void WriteKindTag(VStream* stream, int32_t tag, int32_t kind)
{
    if (tag == kValueStreamTag)
        stream->PutLong(kind);
}

// A view without storage still consumes its payload, so that what follows lines up.
int32_t SkipPayload(VStream* stream, int32_t bytes)
{
    if (stream->GetError() != 0)
        return stream->GetError();
    int16_t result = stream->SetPosBy(bytes);
    return stream->GetError() != 0 ? stream->GetError() : result;
}

constexpr int32_t kDayNumberOfYearZero = 1721059;
constexpr int64_t kSecondsPerDay = 86400;

std::tm LocalNow()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

} // namespace

// ---------------------------------------------------------------- empty

VValue* VEmpty::Clone() const
{
    return new VEmpty();
}

void VEmpty::SetNull(bool, int32_t)
{
}

int32_t VEmpty::CompareTo(const VValue&, int32_t, int32_t) const
{
    return kCompareUnordered;
}

int32_t VEmpty::ReadFromStream(VStream* stream, int32_t)
{
    return stream == nullptr ? kObjectNotStreamable : stream->GetError();
}

int32_t VEmpty::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueEmpty);
    return stream->GetError();
}

// ---------------------------------------------------------------- boolean

VBoolInMem::VBoolInMem(uint8_t* storage, bool clear)
    : fData(storage)
{
    if (clear)
        VBoolInMem::Clear();
}

void VBoolInMem::Store(bool value)
{
    if (fData)
        *fData = value ? 1 : 0;
    SetNull(false);
}

int32_t VBoolInMem::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    // A view without storage reads its word and drops it.
    int16_t word = stream->GetWord();
    if (stream->GetError() == 0 && fData)
        *fData = word != 0 ? 1 : 0;
    return stream->GetError();
}

int32_t VBoolInMem::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueBoolean);
    stream->PutWord(GetBoolean() ? 1 : 0);
    return stream->GetError();
}

VValue* VBoolInMem::Clone() const
{
    return new VBoolean(GetBoolean());
}

void VBoolInMem::Clear()
{
    Store(false);
}

bool VBoolInMem::GetBoolean(int32_t) const
{
    return fData && *fData != 0;
}

int16_t VBoolInMem::GetWord(int32_t) const
{
    return GetBoolean() ? 1 : 0;
}

int32_t VBoolInMem::GetLong(int32_t) const
{
    return GetBoolean() ? 1 : 0;
}

int64_t VBoolInMem::GetLong8(int32_t) const
{
    return GetBoolean() ? 1 : 0;
}

int32_t VBoolInMem::GetHour(int32_t) const
{
    return GetBoolean() ? 1 : 0;
}

double VBoolInMem::GetReal(int32_t) const
{
    return GetBoolean() ? 1.0 : 0.0;
}

void VBoolInMem::AssignTo(VValue& target, int32_t) const
{
    target.FromLong(GetLong(), kCurrentElement);
}

void VBoolInMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    target.FromBoolean(GetBoolean(), kCurrentElement);
    if (format)
        ApplyTextFormatTo(target, *format);
}

void VBoolInMem::ConvertInto(VValue& target, int32_t) const
{
    target.FromBoolean(GetBoolean(), kCurrentElement);
}

void VBoolInMem::FromBoolean(bool value, int32_t)
{
    Store(value);
}

void VBoolInMem::FromWord(int16_t value, int32_t)
{
    Store(value != 0);
}

void VBoolInMem::FromLong(int32_t value, int32_t)
{
    Store(value != 0);
}

void VBoolInMem::FromLong8(int64_t value, int32_t)
{
    Store(value != 0);
}

void VBoolInMem::FromHour(int32_t seconds, int32_t)
{
    Store(seconds != 0);
}

void VBoolInMem::FromReal(double value, int32_t)
{
    Store(value != 0.0);
}

void VBoolInMem::FromValue(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetLong() != 0 ? 1 : 0;
}

void VBoolInMem::FromSameKind(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetBoolean() ? 1 : 0;
}

void VBoolInMem::CopyValueFrom(const VValue& source, int32_t)
{
    if (fData)
        *fData = source.GetBoolean() ? 1 : 0;
    SetNull(source.IsNull());
}

int32_t VBoolInMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    return Order<int>(GetBoolean(), other.GetBoolean());
}

const uint8_t* VBoolInMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData)
        std::memcpy(fData, p, 1);
    SetNull(false);
    return p + 1;
}

uint8_t* VBoolInMem::WriteToPtr(uint8_t* p, int32_t) const
{
    *p = fData ? *fData : 0;
    return p + 1;
}

VBoolean::VBoolean(bool value)
    : VBoolInMem(&fStorage), fStorage(value ? 1 : 0)
{
}

// ---------------------------------------------------------------- word

VWordInMem::VWordInMem(int16_t* storage, bool clear)
    : fData(storage)
{
    if (clear)
        VWordInMem::Clear();
}

void VWordInMem::Store(int16_t value)
{
    if (fData)
        *fData = value;
    SetNull(false);
}

int32_t VWordInMem::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    if (fData == nullptr)
        return SkipPayload(stream, 2);
    int16_t value = stream->GetWord();
    if (stream->GetError() == 0)
        *fData = value;
    return stream->GetError();
}

int32_t VWordInMem::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueWord);
    stream->PutWord(Value());
    return stream->GetError();
}

VValue* VWordInMem::Clone() const
{
    return new VWord(Value());
}

void VWordInMem::Clear()
{
    Store(0);
}

bool VWordInMem::GetBoolean(int32_t) const
{
    return Value() != 0;
}

int16_t VWordInMem::GetWord(int32_t) const
{
    return Value();
}

int32_t VWordInMem::GetLong(int32_t) const
{
    return Value();
}

int64_t VWordInMem::GetLong8(int32_t) const
{
    return Value();
}

int32_t VWordInMem::GetHour(int32_t) const
{
    return Value();
}

double VWordInMem::GetReal(int32_t) const
{
    return Value();
}

void VWordInMem::AssignTo(VValue& target, int32_t) const
{
    target.FromWord(Value(), kCurrentElement);
}

void VWordInMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    target.FromWord(Value(), kCurrentElement);
    if (format)
        ApplyNumberFormatTo(target, *format);
}

void VWordInMem::ConvertInto(VValue& target, int32_t) const
{
    target.FromWord(Value(), kCurrentElement);
}

void VWordInMem::FromBoolean(bool value, int32_t)
{
    Store(value ? 1 : 0);
}

void VWordInMem::FromWord(int16_t value, int32_t)
{
    Store(value);
}

void VWordInMem::FromLong(int32_t value, int32_t)
{
    Store(Low16(value));
}

void VWordInMem::FromLong8(int64_t value, int32_t)
{
    Store(Low16(value));
}

void VWordInMem::FromHour(int32_t seconds, int32_t)
{
    Store(Low16(seconds));
}

void VWordInMem::FromReal(double value, int32_t)
{
    Store(Low16(Trunc(value)));
}

void VWordInMem::FromValue(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = Low16(source.GetLong());
}

void VWordInMem::FromSameKind(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetWord();
}

void VWordInMem::CopyValueFrom(const VValue& source, int32_t)
{
    if (fData)
        *fData = source.GetWord();
    SetNull(source.IsNull());
}

int32_t VWordInMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    return Order<int32_t>(Value(), other.GetLong());
}

const uint8_t* VWordInMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData)
        std::memcpy(fData, p, sizeof *fData);
    SetNull(false);
    return p + sizeof *fData;
}

uint8_t* VWordInMem::WriteToPtr(uint8_t* p, int32_t) const
{
    int16_t v = Value();
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

VWord::VWord(int16_t value)
    : VWordInMem(&fStorage), fStorage(value)
{
}

// ---------------------------------------------------------------- long

VLongInMem::VLongInMem(int32_t* storage, bool clear)
    : fData(storage)
{
    if (clear)
        VLongInMem::Clear();
}

void VLongInMem::Store(int32_t value)
{
    if (fData)
        *fData = value;
    SetNull(false);
}

int32_t VLongInMem::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    if (fData == nullptr)
        return SkipPayload(stream, 4);
    int32_t value = stream->GetLong();
    if (stream->GetError() == 0)
        *fData = value;
    return stream->GetError();
}

int32_t VLongInMem::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueLong);
    stream->PutLong(Value());
    return stream->GetError();
}

VValue* VLongInMem::Clone() const
{
    return new VLong(Value());
}

void VLongInMem::Clear()
{
    Store(0);
}

bool VLongInMem::GetBoolean(int32_t) const
{
    return Value() != 0;
}

int16_t VLongInMem::GetWord(int32_t) const
{
    return Low16(Value());
}

int32_t VLongInMem::GetLong(int32_t) const
{
    return Value();
}

int64_t VLongInMem::GetLong8(int32_t) const
{
    return Value();
}

int32_t VLongInMem::GetHour(int32_t) const
{
    return Value();
}

double VLongInMem::GetReal(int32_t) const
{
    return Value();
}

void VLongInMem::AssignTo(VValue& target, int32_t) const
{
    target.FromLong(Value(), kCurrentElement);
}

void VLongInMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    target.FromLong(Value(), kCurrentElement);
    if (format)
        ApplyNumberFormatTo(target, *format);
}

void VLongInMem::ConvertInto(VValue& target, int32_t) const
{
    target.FromLong(Value(), kCurrentElement);
}

void VLongInMem::FromBoolean(bool value, int32_t)
{
    Store(value ? 1 : 0);
}

void VLongInMem::FromWord(int16_t value, int32_t)
{
    Store(value);
}

void VLongInMem::FromLong(int32_t value, int32_t)
{
    Store(value);
}

void VLongInMem::FromLong8(int64_t value, int32_t)
{
    Store(Low32(value));
}

void VLongInMem::FromHour(int32_t seconds, int32_t)
{
    Store(seconds);
}

void VLongInMem::FromReal(double value, int32_t)
{
    Store(Low32(Trunc(value)));
}

void VLongInMem::FromValue(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetLong();
}

void VLongInMem::FromSameKind(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetLong();
}

void VLongInMem::CopyValueFrom(const VValue& source, int32_t)
{
    if (fData)
        *fData = source.GetLong();
    SetNull(source.IsNull());
}

int32_t VLongInMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    return Order<int32_t>(Value(), other.GetLong());
}

const uint8_t* VLongInMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData)
        std::memcpy(fData, p, sizeof *fData);
    SetNull(false);
    return p + sizeof *fData;
}

uint8_t* VLongInMem::WriteToPtr(uint8_t* p, int32_t) const
{
    int32_t v = Value();
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

VLong::VLong(int32_t value)
    : VLongInMem(&fStorage), fStorage(value)
{
}

// ---------------------------------------------------------------- long8

VLong8InMem::VLong8InMem(int64_t* storage, bool clear)
    : fData(storage)
{
    if (clear)
        VLong8InMem::Clear();
}

void VLong8InMem::Store(int64_t value)
{
    if (fData)
        *fData = value;
    SetNull(false);
}

int32_t VLong8InMem::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    if (fData == nullptr)
        return SkipPayload(stream, 8);
    int64_t value = stream->GetLong8();
    if (stream->GetError() == 0)
        *fData = value;
    return stream->GetError();
}

int32_t VLong8InMem::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueLong8);
    stream->PutLong8(Value());
    return stream->GetError();
}

VValue* VLong8InMem::Clone() const
{
    return new VLong8(Value());
}

void VLong8InMem::Clear()
{
    Store(0);
}

bool VLong8InMem::GetBoolean(int32_t) const
{
    return Value() != 0;
}

int16_t VLong8InMem::GetWord(int32_t) const
{
    return Low16(Value());
}

int32_t VLong8InMem::GetLong(int32_t) const
{
    return Low32(Value());
}

int64_t VLong8InMem::GetLong8(int32_t) const
{
    return Value();
}

int32_t VLong8InMem::GetHour(int32_t) const
{
    return Low32(Value());
}

double VLong8InMem::GetReal(int32_t) const
{
    return static_cast<double>(Value());
}

void VLong8InMem::AssignTo(VValue& target, int32_t) const
{
    target.FromLong8(Value(), kCurrentElement);
}

void VLong8InMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    target.FromLong8(Value(), kCurrentElement);
    if (format)
        ApplyNumberFormatTo(target, *format);
}

void VLong8InMem::ConvertInto(VValue& target, int32_t) const
{
    target.FromLong8(Value(), kCurrentElement);
}

void VLong8InMem::FromBoolean(bool value, int32_t)
{
    Store(value ? 1 : 0);
}

void VLong8InMem::FromWord(int16_t value, int32_t)
{
    Store(value);
}

void VLong8InMem::FromLong(int32_t value, int32_t)
{
    Store(value);
}

void VLong8InMem::FromLong8(int64_t value, int32_t)
{
    Store(value);
}

void VLong8InMem::FromHour(int32_t seconds, int32_t)
{
    Store(seconds);
}

void VLong8InMem::FromReal(double value, int32_t)
{
    Store(Trunc(value));
}

void VLong8InMem::FromValue(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetLong8();
}

void VLong8InMem::FromSameKind(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetLong8();
}

void VLong8InMem::CopyValueFrom(const VValue& source, int32_t)
{
    if (fData)
        *fData = source.GetLong8();
    SetNull(source.IsNull());
}

int32_t VLong8InMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    return Order<int64_t>(Value(), other.GetLong8());
}

const uint8_t* VLong8InMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData)
        std::memcpy(fData, p, sizeof *fData);
    SetNull(false);
    return p + sizeof *fData;
}

uint8_t* VLong8InMem::WriteToPtr(uint8_t* p, int32_t) const
{
    int64_t v = Value();
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

VLong8::VLong8(int64_t value)
    : VLong8InMem(&fStorage), fStorage(value)
{
}

// ---------------------------------------------------------------- real

VRealInMem::VRealInMem(double* storage, bool clear)
    : fData(storage)
{
    if (clear)
        VRealInMem::Clear();
}

void VRealInMem::Store(double value)
{
    if (fData)
        *fData = value;
    SetNull(false);
}

int32_t VRealInMem::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    // Read and dropped without storage: a real takes 10 bytes in the extended order.
    double value = stream->GetReal();
    if (stream->GetError() == 0 && fData)
        *fData = value;
    return stream->GetError();
}

int32_t VRealInMem::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueReal);
    stream->PutReal(Value());
    return stream->GetError();
}

VValue* VRealInMem::Clone() const
{
    return new VReal(Value());
}

void VRealInMem::Clear()
{
    Store(0.0);
}

bool VRealInMem::GetBoolean(int32_t) const
{
    return Value() != 0.0;
}

int16_t VRealInMem::GetWord(int32_t) const
{
    return Low16(Trunc(Value()));
}

int32_t VRealInMem::GetLong(int32_t) const
{
    return Low32(Trunc(Value()));
}

int64_t VRealInMem::GetLong8(int32_t) const
{
    return Trunc(Value());
}

int32_t VRealInMem::GetHour(int32_t) const
{
    return Low32(Trunc(Value()));
}

double VRealInMem::GetReal(int32_t) const
{
    return Value();
}

void VRealInMem::AssignTo(VValue& target, int32_t) const
{
    target.FromReal(Value(), kCurrentElement);
}

void VRealInMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    SetValueText(target, RealText(Value()));
    if (format)
        ApplyNumberFormatTo(target, *format);
}

void VRealInMem::ConvertInto(VValue& target, int32_t) const
{
    target.FromReal(Value(), kCurrentElement);
}

void VRealInMem::FromBoolean(bool value, int32_t)
{
    Store(value ? 1.0 : 0.0);
}

void VRealInMem::FromWord(int16_t value, int32_t)
{
    Store(value);
}

void VRealInMem::FromLong(int32_t value, int32_t)
{
    Store(value);
}

void VRealInMem::FromLong8(int64_t value, int32_t)
{
    Store(static_cast<double>(value));
}

void VRealInMem::FromHour(int32_t seconds, int32_t)
{
    Store(seconds);
}

void VRealInMem::FromReal(double value, int32_t)
{
    Store(value);
}

void VRealInMem::FromValue(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetReal();
}

void VRealInMem::FromSameKind(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull && fData)
        *fData = source.GetReal();
}

void VRealInMem::CopyValueFrom(const VValue& source, int32_t)
{
    if (fData)
        *fData = source.GetReal();
    SetNull(source.IsNull());
}

int32_t VRealInMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    return OrderReals(Value(), other.GetReal());
}

const uint8_t* VRealInMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData)
        std::memcpy(fData, p, sizeof *fData);
    SetNull(false);
    return p + sizeof *fData;
}

uint8_t* VRealInMem::WriteToPtr(uint8_t* p, int32_t) const
{
    double v = Value();
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

VReal::VReal(double value)
    : VRealInMem(&fStorage), fStorage(value)
{
}

// ---------------------------------------------------------------- hour

VHourInMem::VHourInMem(int32_t* storage, bool clear)
    : fData(storage)
{
    if (clear)
        VHourInMem::Clear();
}

void VHourInMem::StoreQuietly(int32_t seconds)
{
    if (fData)
        *fData = seconds;
}

void VHourInMem::Store(int32_t seconds)
{
    StoreQuietly(seconds);
    SetNull(false);
}

int32_t VHourInMem::GetHours() const
{
    return Value() / 3600;
}

int32_t VHourInMem::GetMinutes() const
{
    return (Value() / 60) % 60;
}

int32_t VHourInMem::GetSeconds() const
{
    return Value() % 60;
}

void VHourInMem::SetHours(int16_t hours)
{
    StoreQuietly(Low32(GetSeconds() + 60 * int64_t(GetMinutes()) + 3600 * int64_t(hours)));
}

void VHourInMem::SetMinutes(int16_t minutes)
{
    StoreQuietly(Low32(GetSeconds() + 60 * int64_t(minutes) + 3600 * int64_t(GetHours())));
}

void VHourInMem::SetSeconds(int16_t seconds)
{
    StoreQuietly(Low32(int64_t(seconds) + 60 * int64_t(GetMinutes()) + 3600 * int64_t(GetHours())));
}

void VHourInMem::SetNow()
{
    std::tm now = LocalNow();
    Store(3600 * now.tm_hour + 60 * now.tm_min + now.tm_sec);
}

void VHourInMem::FromISOText(const VValue& text)
{
    SetNull(text.IsNull());
    if (!fNull)
        StoreQuietly(TimeFromISOText(ValueText(text)));
}

void VHourInMem::ToISOText(VValue& target) const
{
    SetValueText(target, TimeToISOText(Value()));
}

int32_t VHourInMem::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    if (fData == nullptr)
        return SkipPayload(stream, 4);
    int32_t seconds = stream->GetLong();
    if (stream->GetError() == 0)
        *fData = seconds;
    return stream->GetError();
}

int32_t VHourInMem::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueHour);
    stream->PutLong(Value());
    return stream->GetError();
}

VValue* VHourInMem::Clone() const
{
    return new VHour(Value());
}

void VHourInMem::Clear()
{
    Store(0);
}

bool VHourInMem::GetBoolean(int32_t) const
{
    return false;
}

int16_t VHourInMem::GetWord(int32_t) const
{
    return Low16(Value());
}

int32_t VHourInMem::GetLong(int32_t) const
{
    return Value();
}

int64_t VHourInMem::GetLong8(int32_t) const
{
    return Value();
}

int32_t VHourInMem::GetHour(int32_t) const
{
    return Value();
}

double VHourInMem::GetReal(int32_t) const
{
    return Value();
}

void VHourInMem::AssignTo(VValue& target, int32_t) const
{
    target.FromLong(Value(), kCurrentElement);
}

void VHourInMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    SetValueText(target, TimeText(Value(), format ? format->GetLong() : 0));
}

void VHourInMem::ConvertInto(VValue& target, int32_t) const
{
    target.FromHour(Value(), kCurrentElement);
}

void VHourInMem::FromWord(int16_t value, int32_t)
{
    Store(value);
}

void VHourInMem::FromLong(int32_t value, int32_t)
{
    Store(value);
}

void VHourInMem::FromLong8(int64_t value, int32_t)
{
    Store(Low32(value));
}

void VHourInMem::FromHour(int32_t seconds, int32_t)
{
    Store(seconds);
}

void VHourInMem::FromReal(double value, int32_t)
{
    Store(Low32(Trunc(value)));
}

void VHourInMem::FromValue(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull)
        StoreQuietly(source.GetLong());
}

void VHourInMem::FromSameKind(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (!fNull)
        StoreQuietly(Low32(Trunc(source.GetReal())));
}

void VHourInMem::CopyValueFrom(const VValue& source, int32_t)
{
    StoreQuietly(source.GetHour());
    SetNull(source.IsNull());
}

int32_t VHourInMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    return Order<int32_t>(Value(), other.GetHour());
}

const uint8_t* VHourInMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData)
        std::memcpy(fData, p, sizeof *fData);
    SetNull(false);
    return p + sizeof *fData;
}

uint8_t* VHourInMem::WriteToPtr(uint8_t* p, int32_t) const
{
    int32_t v = Value();
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

VHour::VHour(int32_t seconds)
    : VHourInMem(&fStorage), fStorage(seconds)
{
}

void VHour::FromSameKind(const VValue& source, int32_t index)
{
    if (source.GetKind() != kValueString) {
        VHourInMem::FromSameKind(source, index);
        return;
    }
    FromLong(TimeTextToSecondsOfEngine(ValueText(source)), kCurrentElement);
}

// ---------------------------------------------------------------- calendar

namespace {

// Day offsets of the months counted from March, indexed by month 0 to 12.
constexpr int32_t kMonthOffsets[13] = { 0, 306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275 };
constexpr int32_t kMonthLengths[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

} // namespace

bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int32_t month, int32_t year)
{
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kMonthLengths[month - 1];
}

bool IsValidDate(const DateRecord& date)
{
    return date.year > 0 && date.month >= 1 && date.month <= 12 && date.day >= 1
        && date.day <= DaysInMonth(date.month, date.year);
}

int32_t DayNumberOf(int32_t day, int32_t month, int32_t year)
{
    // Months beyond the table carry into the year, so that the lookup stays inside it.
    if (month < 0 || month > 12) {
        int64_t q = FloorDiv(int64_t(month) - 1, 12);
        month = int32_t(month - 12 * q);
        year = int32_t(year + q);
    }
    double y = month < 3 ? double(year) - 1 : double(year);
    double n = std::floor(0.25 * y) + 365 * y + day + kMonthOffsets[month] - std::floor(0.01 * y)
        + std::floor(0.0025 * y) + 1721118;
    return Low32(Trunc(n));
}

DateRecord DateOfDayNumber(int64_t dayNumber)
{
    int64_t b = dayNumber - 1721118;
    int64_t a = 100 * b - 25;
    int64_t c = FloorToInt(double(a) * 2.7379070069885074e-07);
    c -= FloorToInt(0.25 * double(c));
    int64_t y = FloorToInt(double(a + 100 * c) * 2.7378507871321012e-05);
    int64_t e = c + b - 365 * y - FloorToInt(0.25 * double(y));
    int64_t m = (5 * e + 456) / 153;
    int64_t d = e - (153 * m - 457) / 5;
    if (m > 12) {
        m -= 12;
        y += 1;
    }
    return DateRecord{ Low16(d), Low16(m), Low16(y) };
}

int64_t DateToSeconds(const DateRecord& date)
{
    int32_t d = date.day, m = date.month, y = date.year;
    // Day 0 is the last day of the previous month.
    if (d == 0) {
        if (m == 1) {
            m = 12;
            y -= 1;
            d = 31;
        } else if (m >= 2 && m <= 13) {
            m -= 1;
            d = DaysInMonth(m, y);
        } else {
            m -= 1;
        }
    }
    // Months carry into years; month 0 and below count back from December.
    int64_t q = FloorDiv(int64_t(m) - 1, 12);
    m = int32_t(m - 12 * q);
    y = int32_t(y + q);
    int64_t sign = 1;
    if (y < 0) {
        y = -y - 1;
        sign = -1;
    }
    return sign * (int64_t(DayNumberOf(d, m, y)) - kDayNumberOfYearZero) * kSecondsPerDay;
}

DateRecord DateOfSeconds(int64_t seconds)
{
    return DateOfDayNumber(kDayNumberOfYearZero + seconds / kSecondsPerDay);
}

int32_t CompareDateRecords(const DateRecord& a, const DateRecord& b)
{
    if (a.year != b.year)
        return a.year > b.year ? 1 : -1;
    if (a.month != b.month)
        return a.month > b.month ? 1 : -1;
    return Order<int16_t>(a.day, b.day);
}

namespace {

// An integer field of a fixed-position text; a field past the end reads 0.
int32_t TextField(std::string_view text, size_t from, size_t length)
{
    return from < text.size() ? ParseLongText(text.substr(from, length)) : 0;
}

} // namespace

std::string DateToISOText(const DateRecord& date)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00", date.year, date.month, date.day);
    return text;
}

DateRecord DateFromISOText(std::string_view text)
{
    DateRecord r{ Low16(TextField(text, 8, 2)), Low16(TextField(text, 5, 2)), Low16(TextField(text, 0, 4)) };
    return IsValidDate(r) ? r : DateRecord{};
}

std::string TimeToISOText(int32_t seconds)
{
    return "00-00-0000T" + TimeText(seconds, 1);
}

int32_t TimeFromISOText(std::string_view text)
{
    // Two-digit fields: the sum cannot overflow.
    return 3600 * TextField(text, 11, 2) + 60 * TextField(text, 14, 2) + TextField(text, 17, 2);
}

// ---------------------------------------------------------------- date

VDateInMem::VDateInMem(DateRecord* storage, bool clear)
    : fData(storage)
{
    if (clear)
        VDateInMem::Clear();
}

void VDateInMem::StoreRecord(const DateRecord& date)
{
    if (fData)
        *fData = date;
}

int32_t VDateInMem::DayNumber() const
{
    DateRecord r = GetRecord();
    return DayNumberOf(r.day, r.month, r.year);
}

void VDateInMem::FromDayNumber(int32_t dayNumber)
{
    StoreRecord(DateOfDayNumber(dayNumber));
}

bool VDateInMem::IsValid() const
{
    return IsValidDate(GetRecord());
}

int32_t VDateInMem::CompareDates(const DateRecord& other) const
{
    return CompareDateRecords(GetRecord(), other);
}

int64_t VDateInMem::ToSeconds() const
{
    return DateToSeconds(GetRecord());
}

int64_t VDateInMem::DiffSeconds(const VDateInMem& other) const
{
    return ToSeconds() - other.ToSeconds();
}

void VDateInMem::DateFromSeconds(int64_t seconds)
{
    StoreRecord(DateOfSeconds(seconds));
}

void VDateInMem::FromSecondsInYear(int64_t seconds, int16_t year)
{
    // The sum wraps like the machine's 64-bit addition instead of overflowing.
    uint64_t sum = uint64_t(seconds) + uint64_t(DateToSeconds(DateRecord{ 1, 1, year }));
    DateFromSeconds(static_cast<int64_t>(sum));
}

void VDateInMem::Normalize()
{
    // The empty date means "no date"; it is kept rather than turned into a day of year -1.
    if (GetRecord() == DateRecord{})
        return;
    DateFromSeconds(ToSeconds());
}

void VDateInMem::AddToDate(int16_t years, int16_t months, int16_t days)
{
    DateRecord r = GetRecord();
    r.year = Low16(r.year + years);
    r.month = Low16(r.month + months);
    r.day = Low16(r.day + days);
    StoreRecord(r);
    Normalize();
}

void VDateInMem::SetToday()
{
    std::tm now = LocalNow();
    StoreRecord(DateRecord{ Low16(now.tm_mday), Low16(now.tm_mon + 1), Low16(now.tm_year + 1900) });
    SetNull(false);
}

void VDateInMem::SetDay(int16_t day)
{
    DateRecord r = GetRecord();
    r.day = day;
    StoreRecord(r);
}

void VDateInMem::SetMonth(int16_t month)
{
    DateRecord r = GetRecord();
    r.month = month;
    StoreRecord(r);
}

void VDateInMem::SetYear(int16_t year)
{
    DateRecord r = GetRecord();
    r.year = year;
    StoreRecord(r);
}

int32_t VDateInMem::GetDayOfWeek() const
{
    if (GetRecord() == DateRecord{})
        return 0;
    // Day numbers are continuous, so the weekday is plain arithmetic for every date;
    // day number 2,451,544 (1 January 2000) was a Saturday.
    int64_t dayNumber = kDayNumberOfYearZero + ToSeconds() / kSecondsPerDay;
    int64_t weekday = (dayNumber + 2) % 7;
    return int32_t(weekday < 0 ? weekday + 7 : weekday);
}

void VDateInMem::ToISOText(VValue& target) const
{
    SetValueText(target, DateToISOText(GetRecord()));
}

void VDateInMem::FromISOText(const VValue& text)
{
    SetNull(text.IsNull());
    if (!fNull)
        StoreRecord(DateFromISOText(ValueText(text)));
}

int32_t VDateInMem::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    if (fData == nullptr)
        return SkipPayload(stream, 6);
    int16_t year = stream->GetWord();
    int16_t month = stream->GetWord();
    int16_t day = stream->GetWord();
    if (stream->GetError() == 0) {
        fData->year = year;
        fData->month = month;
        fData->day = day;
    }
    return stream->GetError();
}

int32_t VDateInMem::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    WriteKindTag(stream, tag, kValueDate);
    DateRecord date = GetRecord();
    stream->PutWord(date.year);
    stream->PutWord(date.month);
    stream->PutWord(date.day);
    return stream->GetError();
}

VValue* VDateInMem::Clone() const
{
    return new VDate(GetRecord());
}

void VDateInMem::Clear()
{
    StoreRecord(DateRecord{});
    SetNull(false);
}

DateRecord& VDateInMem::GetDate(DateRecord& out, int32_t) const
{
    out = GetRecord();
    return out;
}

void VDateInMem::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    SetValueText(target, DateText(GetRecord(), format ? format->GetLong() : 0));
}

void VDateInMem::ConvertInto(VValue& target, int32_t) const
{
    target.FromDate(GetRecord(), kCurrentElement);
}

void VDateInMem::FromDate(const DateRecord& date, int32_t)
{
    StoreRecord(date);
    SetNull(false);
    Normalize();
}

void VDateInMem::FromSameKind(const VValue& source, int32_t)
{
    SetNull(source.IsNull());
    if (fNull)
        return;
    DateRecord r;
    StoreRecord(source.GetDate(r));
    Normalize();
}

void VDateInMem::CopyValueFrom(const VValue& source, int32_t)
{
    DateRecord r;
    StoreRecord(source.GetDate(r));
    SetNull(source.IsNull());
    if (!fNull)
        Normalize();
}

int32_t VDateInMem::CompareTo(const VValue& other, int32_t, int32_t) const
{
    DateRecord r;
    return CompareDateRecords(GetRecord(), other.GetDate(r));
}

const uint8_t* VDateInMem::ReadFromPtr(const uint8_t* p, int32_t)
{
    if (fData)
        std::memcpy(fData, p, sizeof *fData);
    SetNull(false);
    return p + sizeof(DateRecord);
}

uint8_t* VDateInMem::WriteToPtr(uint8_t* p, int32_t) const
{
    DateRecord r = GetRecord();
    std::memcpy(p, &r, sizeof r);
    return p + sizeof r;
}

VDate::VDate()
    : VDateInMem(&fStorage)
{
}

VDate::VDate(const DateRecord& date)
    : VDateInMem(&fStorage), fStorage(date)
{
}
