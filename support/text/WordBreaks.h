// The method tokeniser's keyword look-up and word breaks.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int16_t kKeywordList = 104;

// The index (in the sorted index table) of the keyword whose four characters are
// `code`; 0 when none. index[i] are the item numbers of list 104 in code order.
int16_t FindKeywordByCode(OSType code, const int16_t* index, int16_t count);
// Whether the byte at offset (from 0) breaks a word.
bool IsWordBreak(const uint8_t* text, int32_t length, int32_t offset);
