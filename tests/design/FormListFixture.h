// The open structure's first form list made one form, "Input", of the given id: road
// tests that store a form of their own make it their table's only form.
#pragma once

#include "forms/runtime/FormRef.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace formlist {

inline void StoreSingleForm(int16_t id)
{
    Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
    ASSERT_NE(list, nullptr);
    TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
    std::memset(*list, 0, size_t(TbHandleGetSize(list)));
    const int16_t count = 1;
    std::memcpy(*list, &count, 2);
    uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
    entry[0] = 5;
    std::memcpy(entry + 1, "Input", 5);
    std::memcpy(entry + kFormEntryIdOffset, &id, 2);
    ASSERT_EQ(noErr, PseudoChangedResource(list));
}

} // namespace formlist
