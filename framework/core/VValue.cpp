// The base behaviour of values, the kind mapping and the factory of values by kind.
#include "framework/core/VValue.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VBigLong.h"

#include "framework/core/VScalars.h"
#include "framework/core/VString.h"


int32_t ArrayKindOf(int32_t elementKind)
{
    return (elementKind >= 1 && elementKind <= 10) ? kValueArrayBase + elementKind : 0;
}

int32_t ElementKindOf(int32_t arrayKind)
{
    return (arrayKind >= 100 && arrayKind <= 109) ? arrayKind - kValueArrayBase : 0;
}

VValue* NewValueOfKind(int32_t kind)
{
    // Long8 and the image array are never made by kind: they fall to the empty
    // value like every unknown code.
    switch (kind) {
    case kValueBigLong:
        return new VBigLong(16);
    case kValueArrayBoolean:
    case kValueArrayWord:
    case kValueArrayLong:
    case kValueArrayReal:
    case kValueArrayHour:
    case kValueArrayDate:
    case kValueArrayString:
        return NewArrayOfKind(kind);
    case kValueBoolean:
        return new VBoolean(false);
    case kValueWord:
        return new VWord(0);
    case kValueLong:
        return new VLong(0);
    case kValueReal:
        return new VReal(0.0);
    case kValueHour:
        return new VHour(-1);
    case kValueDate:
        return new VDate();
    case kValueString:
        return new VStr<255>();
    default:
        return new VEmpty();
    }
}

bool VValue::IsArray() const
{
    return false;
}

bool VValue::IsNumeric() const
{
    return false;
}

void VValue::SetModified(bool)
{
}

bool VValue::IsModified() const
{
    return false;
}

void VValue::SetNull(bool null, int32_t)
{
    fNull = null;
    SetModified(true);
}

bool VValue::IsNull(int32_t) const
{
    return fNull;
}

void VValue::Clear()
{
}

bool VValue::GetBoolean(int32_t) const
{
    return false;
}

int16_t VValue::GetWord(int32_t) const
{
    return 0;
}

int32_t VValue::GetLong(int32_t) const
{
    return 0;
}

int64_t VValue::GetLong8(int32_t) const
{
    return 0;
}

int32_t VValue::GetHour(int32_t) const
{
    return 0;
}

double VValue::GetReal(int32_t) const
{
    return 0.0;
}

void VValue::AssignTo(VValue& target, int32_t) const
{
    target.CopyValueFrom(*this, kCurrentElement);
}

DateRecord& VValue::GetDate(DateRecord& out, int32_t) const
{
    out = DateRecord{};
    return out;
}

void VValue::FormatInto(VValue& target, const VValue*, int32_t) const
{
    target.Clear();
}

void VValue::ConvertInto(VValue& target, int32_t) const
{
    target.Clear();
}

void VValue::FromBoolean(bool, int32_t)
{
}

void VValue::FromWord(int16_t, int32_t)
{
}

void VValue::FromLong(int32_t, int32_t)
{
}

void VValue::FromLong8(int64_t, int32_t)
{
}

void VValue::FromHour(int32_t, int32_t)
{
}

void VValue::FromReal(double, int32_t)
{
}

void VValue::FromValue(const VValue&, int32_t)
{
}

void VValue::FromDate(const DateRecord&, int32_t)
{
}

void VValue::FromSameKind(const VValue&, int32_t)
{
}

void VValue::CopyValueFrom(const VValue&, int32_t)
{
}

const uint8_t* VValue::ReadFromPtr(const uint8_t* p, int32_t)
{
    return p;
}

uint8_t* VValue::WriteToPtr(uint8_t* p, int32_t) const
{
    return p;
}

int32_t VValue::GetDataSize() const
{
    return 0;
}
