// Text in a box of the current port, with the port's font: wrapped into lines when the
// box is high enough, on one line otherwise, placed by the text-edit justification
// codes (0 default: left on a left-to-right system, right on a right-to-left one; 1
// centred; -1 flush right; -2 flush left; any other keeps the x offset of the line
// before). Lines break at spaces and hyphens; a word wider than the box is cut at the
// last byte that fits. Line height is ascent + descent + leading + 1.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

// The most bytes a line considers.
inline constexpr int32_t kTextBoxLineCap = 1000;

int16_t TextBoxLineHeight();
// Nothing for a null text or a length <= 0.
void DrawTextBox(const char* text, int32_t length, const TbRect& box, int16_t justification);
// The bytes of the first line of a text broken to `width`: at least 1 when length > 0.
int32_t FindLineBreak(const char* text, int32_t length, int32_t width);
// How many leading bytes are no wider than `width` (never more than length), with
// offsets[i] the width of the first i bytes for i up to that count (offsets may be
// null; else it holds length + 1 entries).
int32_t CountBytesThatFit(int32_t length, const char* text, int32_t* offsets, int32_t width);
// The size a text wrapped to `width` needs; 0 and 0 for an empty text or a width < 1.
void MeasureTextBox(const char* text, int32_t length, int16_t* widest, int16_t* height, int32_t width);
void MeasurePStringBox(ConstStringPtr text, int16_t* widest, int16_t* height, int32_t width);
// Whether the current port is the one being printed into.
bool DrawingToPrintingPort();
