// Bytes that come from outside the program (a URL's path, a child program's output)
// turned into the system's text: read as UTF-8 when they are valid UTF-8, else as the
// 8-bit Windows set.
#pragma once

#include <cstdint>
#include <string>

bool IsValidUtf8(const uint8_t* bytes, int32_t count);
// Mac Roman bytes; a character the set lacks becomes what the text conversion gives it.
std::string SystemTextFromOutsideBytes(const uint8_t* bytes, int32_t count);
