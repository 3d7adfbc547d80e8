// Display formats: short Pascal strings that shape the canonical text of a number
// (FormatNumber, with the value's 8 bytes behind it) or any text for display.
//
// The format characters are those of the start-up settings (formatChars): four digit
// placeholders (0: removed when unfilled, also the text placeholder that marks
// unfilled positions; 1: filled with the fill character; 2: keeps its character; 3:
// keeps its character), the format's decimal point, the section separator, the fill
// character and the command character that starts a special format:
//   <command>$...  the number in hexadecimal behind "$", padded to the format's
//                  length - 2 digits (formats below 35 characters)
//   <command>X     the number as HexToPString with padding ("x" too)
//   <command>/k    the number as a time of display kind k
//   <command>n     the exact value in scientific notation with n digits (3 to 18)
// A format "|name" stands for the stored format of that name.
//
// Stored formats ('ST7Q' 0 of the open structure, big-endian):
//   0    s16  entry count n
//   2         n entries of 114 bytes: the name as a Pascal string in 34 bytes, then
//             the format text as a Pascal string in 80 bytes
// A count or a length that runs past its room makes the resource unusable (no
// stored format is found).
//
// Texts and formats hold at most 80 characters; text buffers are 256 bytes.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

constexpr int32_t kStoredFormatEntrySize = 114;

void ApplyNumberFormat(StringPtr text, ConstStringPtr format);
void ApplyTextFormat(StringPtr text, ConstStringPtr format);
// The stored format whose name equals the format without its first character
// (CompareObjectNames); empty when none. A stored text that starts with ":" is cut
// to 40 characters.
void LookUpStoredFormat(StringPtr out, ConstStringPtr format);

// Where the stored formats come from: a handle in the layout above that stays the
// caller's, or null. It starts as 'ST7Q' 0 of the structure's resource file.
using StoredFormatsSource = std::function<Handle()>;
StoredFormatsSource SetStoredFormatsSource(StoredFormatsSource source);
