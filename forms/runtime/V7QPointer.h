// The pointer value of the form runtime: a framework pointer naming a variable (with
// its scope, always the whole variable), a table field, or nothing.
#pragma once

#include "framework/core/VPointerValue.h"
#include "toolbox/Types.h"

#include <cstdint>

struct LanguageValueRecord;

class V7QPointer : public VPointer {
public:
    V7QPointer() = default;
    // Filled by the object of the record; a null record gives the empty pointer.
    explicit V7QPointer(Handle objectRecord);
    // A variable (element -1: the whole variable), scope 2 when interprocess, else 1.
    V7QPointer(ConstStringPtr variable, bool interprocess);
    V7QPointer(int16_t table, int16_t field) : VPointer(table, field) { }
    // From a language pointer value: a variable pointer (element -1, its scope) or a
    // field pointer; anything else, or none, the empty pointer.
    explicit V7QPointer(const LanguageValueRecord* value);
    explicit V7QPointer(const VPointer& pointer) : VPointer(pointer) { }

    void Assign(const VPointer& other);
};
