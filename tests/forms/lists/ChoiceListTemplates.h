// The shipped byte-order templates, loaded as the program's start loads them, for tests
// that write or read choice-list records without the whole start.
#pragma once

#include "forms/lists/ChoiceLists.h"
#include "storage/ByteSwapTemplates.h"

#include <gtest/gtest.h>

inline void LoadChoiceListTemplates()
{
    if (GetByteSwapTemplate(kChoiceHeaderTemplate) == nullptr || GetByteSwapTemplate(kChoiceItemTemplate) == nullptr) {
        ASSERT_EQ(noErr, LoadByteSwapTemplates());
    }
    // A missing template is a fault of the shipped file, never a reason to skip.
    ASSERT_NE(nullptr, GetByteSwapTemplate(kChoiceHeaderTemplate));
    ASSERT_NE(nullptr, GetByteSwapTemplate(kChoiceItemTemplate));
}
