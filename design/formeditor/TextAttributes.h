// The font, size, style and justification of the selected texts, fields and variables,
// their colours, line widths and patterns; with nothing selected the defaults that new
// objects take. Every change on objects is one undo group of the old attributes.
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kFontAction = 13;
inline constexpr int16_t kSizeAction = 14;
inline constexpr int16_t kStyleAction = 15;
inline constexpr int16_t kTextColorAction = 16;
inline constexpr int16_t kJustificationAction = 17;
inline constexpr int16_t kBackColorAction = 25;
inline constexpr int16_t kForeColorAction = 26;
inline constexpr int16_t kBorderPatternAction = 27;
inline constexpr int16_t kFillPatternAction = 28;
inline constexpr int16_t kLineWidthAction = 29;
// A size or width question answered by cancelling.
inline constexpr int16_t kAskCancelled = -1000;

// The text attributes of one object: font, size, style, justification, colour. False
// when the object carries none.
struct ObjectTextAttributes {
    int16_t font = 0, size = 0, style = 0, justification = 0;
    int32_t color = 0;
};
bool GetObjectTextAttributes(const LayoutObject* object, ObjectTextAttributes* out);
// The selected objects of the chain that carry text attributes (into groups).
std::vector<LayoutObject*> SelectedTextObjects(LayoutObject* chain);

// Item n of the colour menu as a colour code, and whether it is the background's:
// 1-256 background n + 255, 1000 background 1000, 1001 foreground 1001, others
// foreground n - 1.
int16_t ColorMenuCode(int16_t item, bool* background);
// A colour code as an object stores it: 0-7 the classic colours, 256-511 the palette's
// entries, 1000 and 1001 the standard foreground and background (-1, -2).
int32_t ColorFromCode(int16_t code);
// The patterns of the fill and border menus (item n >= 2 is entry n - 2).
inline constexpr int16_t kPatternCount = 5;
const uint8_t* PatternOfTable(int16_t index);

// The questions of "Other Size..." and "Other..." of the line width (replaceable by
// tests): the answer, kAskCancelled when cancelled.
struct TextAttributeHooks {
    int16_t (*askSize)(int16_t proposed) = nullptr;
    int16_t (*askLineWidth)(int16_t proposed) = nullptr;
};
TextAttributeHooks& TheTextAttributeHooks();

inline constexpr int16_t kTextEditingAction = 20;
