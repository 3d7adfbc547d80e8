// Case mapping of Mac Roman text in place: ASCII letters and the accented letters of
// the set that have both cases. Bytes of two-byte characters of the script are left
// as they are.
#pragma once

#include "toolbox/Text.h"

#include <cstdint>

// upper 1 maps to upper case, 0 to lower case.
void TbTextCaseFold(void* text, int32_t count, int16_t upper, int16_t script = kTbScriptSystem);
