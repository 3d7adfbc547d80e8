/*
 * Turns a pointer's target into the fixed-size block a pointer value carries and reads it back.
 * Making a value zeroes the block, encodes the target into it and hangs it on a new record;
 * reading checks the value and decodes the same offsets, so the encoder and the reader must change
 * together. Whoever holds the finished record owns its block until a command result takes it over.
 */
#include "language/commands/PointerValues.h"

#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

void EncodePointerBlock(const PointerTarget& target, uint8_t* b)
{
    std::memset(b, 0, kPointerBlockSize);
    if (target.variable) {
        b[0] = 1;
        b[1] = target.scope;
        // The name's bytes end at 33, so a 40-byte name is cut to 31 and cannot run into the
        // element index at 34.
        const size_t n = std::min<size_t>(target.name.size(), 31);
        b[2] = uint8_t(n);
        std::memcpy(b + 3, target.name.data(), n);
        std::memcpy(b + 34, &target.element, 4);
        std::memcpy(b + 38, &target.frame, 4);
    } else {
        std::memcpy(b + 2, &target.field, 2);
        std::memcpy(b + 4, &target.table, 2);
        const int16_t steps = target.subfield != 0 ? 1 : 0;
        std::memcpy(b + 6, &steps, 2);
        std::memcpy(b + 8, &target.subfield, 2);
    }
}

LanguageValueRecord MakePointerValue(const PointerTarget& target)
{
    LanguageValueRecord out = MakeUndefined();
    Handle block = TbHandleNewZeroed(kPointerBlockSize);
    if (block == nullptr)
        return out;
    EncodePointerBlock(target, reinterpret_cast<uint8_t*>(*block));
    out.type = kLvPointer;
    out.SetHandle(kLvPayload, block);
    return out;
}

LanguageValueRecord MakeNilPointer() { return MakePointerValue(PointerTarget{}); }

PointerTarget ReadPointer(const LanguageValue& value)
{
    PointerTarget target;
    Handle block = value.type == kLvPointer ? value.PointerBlock() : nullptr;
    // Falling out here returns the default target, a variable with an empty name, which
    // IsNilPointer counts as nil.
    if (block == nullptr || *block == nullptr || TbHandleGetSize(block) < kPointerBlockSize)
        return target;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*block);
    if (b[0] == 0) {
        target.variable = false;
        std::memcpy(&target.field, b + 2, 2);
        std::memcpy(&target.table, b + 4, 2);
        int16_t steps = 0;
        std::memcpy(&steps, b + 6, 2);
        if (steps > 0)
            std::memcpy(&target.subfield, b + 8, 2);
        return target;
    }
    target.scope = b[1];
    target.name.assign(reinterpret_cast<const char*>(b + 3), std::min<size_t>(b[2], 31));
    std::memcpy(&target.element, b + 34, 4);
    std::memcpy(&target.frame, b + 38, 4);
    return target;
}

bool IsNilPointer(const PointerTarget& target)
{
    return target.variable ? target.name.empty() : target.table == 0;
}

void TakePointerResult(LanguageValue* result, LanguageValueRecord& pointer)
{
    if (result == nullptr) {
        ClearValue(pointer);
        return;
    }
    ClearValue(*result);
    std::memcpy(static_cast<void*>(result), &pointer, sizeof(LanguageValue));
    // The block now belongs to the result; resetting the source keeps a later ClearValue on it
    // from releasing the same block.
    pointer = MakeUndefined();
}
