// What the argument helpers ask of the engine's current records: the type of a field
// and the value of a field of a table's current record. Filled by the engine when it
// starts; until then no table has fields (a field parameter stores nothing).
#pragma once

#include "language/runtime/LanguageValue.h"

#include <cstdint>

struct CommandFieldServices {
    // The field's type (the language type byte); -1 when the table or field does not
    // exist.
    int16_t (*FieldType)(int16_t table, int16_t field) = [](int16_t, int16_t) -> int16_t { return -1; };
    // The field's value in the current record (a copy the caller owns); false when
    // there is no current record.
    bool (*GetFieldValue)(int16_t table, int16_t field, LanguageValueRecord& out) = [](int16_t, int16_t,
                                                                                         LanguageValueRecord&) {
        return false;
    };
    // Stores into the current record; the record takes over the value's handles.
    bool (*SetFieldValue)(int16_t table, int16_t field, LanguageValue& value) = [](int16_t, int16_t, LanguageValue&) {
        return false;
    };
};
inline CommandFieldServices gCommandFieldServices;
