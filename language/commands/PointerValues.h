// Pointer values as the commands make and read them: a pointer holds a 42-byte block.
//   table or field: 0 kind 0, 2 field (0 for a table), 4 table, 6 count of subtable
//                   steps (0 or 1 here), 8 the subfield number
//   variable:       0 kind 1, 1 scope (0 local, 1 process, 2 interprocess), 2 Pascal
//                   name (at most 31), 34 element index (-1 none), 38 the call frame
//                   of a local
// A nil pointer is a variable pointer with an empty name and element -1.
#pragma once

#include "language/runtime/LanguageValue.h"

#include <cstdint>
#include <string>

struct PointerTarget {
    bool variable = true;
    uint8_t scope = 0;
    std::string name;
    int32_t element = -1;
    uint32_t frame = 0;
    int16_t table = 0;
    int16_t field = 0;
    int16_t subfield = 0;  // 0 none
};

// The block of a pointer to the target (kPointerBlockSize bytes at `block`).
void EncodePointerBlock(const PointerTarget& target, uint8_t* block);
// A pointer value with a new block; an undefined value when memory ran out.
LanguageValueRecord MakePointerValue(const PointerTarget& target);
LanguageValueRecord MakeNilPointer();
// What a pointer value designates; a value that is no pointer, or has no block, reads
// as nil.
PointerTarget ReadPointer(const LanguageValue& value);
bool IsNilPointer(const PointerTarget& target);
// The result of a command becomes the pointer, which it takes over.
void TakePointerResult(LanguageValue* result, LanguageValueRecord& pointer);
