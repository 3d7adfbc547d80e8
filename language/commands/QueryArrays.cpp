/*
 * Fills a language array with the key values a query returns, one element per value. The field's
 * kind and the variable's present type together decide the element type; the array is then
 * declared at the full count and filled in order. Compiled code may not change a variable's type,
 * so there a mismatch ends the work before the array is touched. Installing it puts the function
 * behind an engine hook that passes the variable as an untyped pointer.
 */
#include "language/commands/QueryArrays.h"

#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"

namespace {

bool NumericArray(uint8_t type)
{
    return type == kLvRealArray || type == kLvIntegerArray || type == kLvLongArray;
}

// The element type a declaration gives the array for the field's kind.
uint8_t ElementFor(uint8_t fieldKind, const LanguageValue& variable)
{
    switch (fieldKind) {
    case kFieldAlpha:
        // An existing string array stays one; any other variable receives text elements.
        return variable.type == kLvStringArray ? uint8_t(kLvStringArray) : uint8_t(kLvText);
    case kFieldRealValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
    case kFieldTimeValue:
        // An existing numeric array keeps its own type, so long values put into a real array stay
        // reals.
        if (NumericArray(variable.type))
            return variable.type;
        return fieldKind == kFieldRealValue ? uint8_t(kLvReal)
                                            : fieldKind == kFieldIntegerValue ? uint8_t(kLvInteger) : uint8_t(kLvLong);
    case kFieldDateValue:
        return kLvDate;
    case kFieldBooleanValue:
        return kLvBoolean;
    case kFieldInteger64:
        return kLvLong8;
    default:
        // Field kinds without an array form end here, and the caller then leaves the variable
        // alone.
        return kLvUndefined;
    }
}

// A value the array takes: a number in the array's own numeric type.
LanguageValueRecord ElementValue(const KeyValue& key, uint8_t fieldKind, uint8_t arrayType)
{
    double number = fieldKind == kFieldRealValue ? key.real
                    : fieldKind == kFieldIntegerValue ? double(key.i16) : double(key.i32);
    // The array's type decides first, so a real 3.9 stored in a long array becomes 3. Other array
    // types fall through to the field's kind.
    switch (arrayType) {
    case kLvRealArray:
        return MakeReal(number);
    case kLvIntegerArray:
        return MakeInteger(int16_t(number));
    case kLvLongArray:
        return fieldKind == kFieldTimeValue ? MakeTime(key.i32) : MakeLong(int32_t(number));
    default:
        break;
    }
    switch (fieldKind) {
    case kFieldAlpha:
        return MakeAlpha(key.alpha);
    case kFieldDateValue:
        return MakeDate(key.date[0], key.date[1], key.date[2]);
    case kFieldBooleanValue:
        return MakeBoolean(key.i16 != 0);
    default:
        // What remains is the 64-bit integer kind, since ElementFor has turned the unsupported
        // ones away.
        return MakeLong8(key.i64);
    }
}

} // namespace

int16_t FillArrayWithKeys(LanguageValue& variable, uint8_t fieldKind, const KeyValues& values, bool* changed)
{
    if (changed != nullptr)
        *changed = false;
    uint8_t element = ElementFor(fieldKind, variable);
    if (element == kLvUndefined)
        return 0;
    if (RunningCompiledCode() && IsArrayType(variable.type)) {
        uint8_t wanted = DeclaredArrayType(element, variable, 0);
        // Two numeric types are compatible even when they differ, as the values are converted one
        // by one. Any other mismatch returns 0 with the changed flag still false.
        bool numbers = NumericArray(variable.type) && NumericArray(wanted);
        if (variable.type != wanted && !numbers)
            return 0;
        element = variable.type;
    } else if (RunningCompiledCode() && variable.type != kLvUndefined && variable.type != kLvOpenArray) {
        return int16_t(kErrorArrayTypeChanged);
    }
    const int32_t count = int32_t(values.size());
    if (!DeclareArray(variable, element, count, true, 0, true))
        return RunningCompiledCode() && !IsArrayType(variable.type) ? int16_t(kErrorArrayTypeChanged) : int16_t(-108);
    // Set before the filling, because the declaration has already altered the array even if an
    // element fails later.
    if (changed != nullptr)
        *changed = true;
    for (int32_t i = 0; i < count; ++i) {
        const LanguageValueRecord value = ElementValue(values[size_t(i)], fieldKind, variable.type);
        if (!SetArrayElementAt(variable, i + 1, -1, value)) {
            // Fewer elements than values: the memory ran out.
            DeclareArray(variable, element, i, true, 0, true);
            return -108;
        }
    }
    return 0;
}

void InstallQueryArrays()
{
    gEngineQueries.FillArrayWithValues = [](void* variable, uint8_t kind, const KeyValues& values,
                                            bool* changed) -> int16_t {
        if (variable == nullptr) {
            if (changed != nullptr)
                *changed = false;
            return 0;
        }
        return FillArrayWithKeys(*static_cast<LanguageValue*>(variable), kind, values, changed);
    };
}
