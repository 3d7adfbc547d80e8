// The drawing of fields and active objects that are shown but not being entered: the
// value and control of an active object by subtype, a field's value and frame, a
// field in a record-list cell, variable text, pop-up lists and picture values, and the
// small helpers the looks share with them.
#pragma once

#include "forms/runtime/InterfaceObjects.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

class VFormObject;
class VFormObject_Control;

void DrawControlObject(VFormObject_Control& object, const VFormObject* focused);
// An active object whose subtype has no runtime class of its own yet (picture menus
// and buttons, bevel buttons): the looks' control routine draws at least its frame or
// face. Other subtypes of the base object draw nothing here.
void DrawActiveObjectThroughLook(VFormObject& object);
void DrawFieldObject(VFormObject_Control& object, bool drawValue, const VFormObject* focused);
// A field's value in a record-list cell: `fieldType` is the language type of the field
// in the row's field list, `value` its value there (null when the row has none).
void DrawFieldCell(VFormObject_Control& object, uint8_t fieldType, const LanguageValue* value);
void DrawVariableText(VFormObject_Control& object, const TbRect& rect);
void DrawPopupListValue(VFormObject_Control& object, const TbRect& rect, bool disabled);
void DrawNativePopupValue(VFormObject_Control& object, const TbRect& rect, bool enabled);
void DrawPictureValue(VFormObject_Control& object, Handle picture, int16_t format);
bool IsNativePopup(const VFormObject_Control& object);
// More than 5 pixels of the rectangle show the port's highlight colours.
bool LooksLikeHighlight(const TbRect& rect);

// A value as the text shown for it (Pascal, 256 bytes): numbers, dates, times and
// booleans in their default display form; pictures and arrays show nothing.
void ValueDisplayText(const LanguageValue& value, StringPtr out);

// The arrays that pop-ups, drop-down lists, combo boxes and tab controls show: reals,
// integers, longs, dates, texts and strings.
bool IsChoiceArrayType(uint8_t type);
// The text of element `index` (0 included) of such an array, formatted with the
// object's title (none or "!": as it stands); at most 255 characters. False, with an
// empty text, for another value or an index past the elements. The process's pending
// element index is the index while converting.
bool ArrayElementText(VFormObject& object, int32_t index, const LanguageValue& array, StringPtr out);
// A tab control's tabs into the source: one per element of its array variable,
// labelled by the element's text (at most 80 bytes); a tab is disabled when the Boolean
// array named after the variable with "_" holds false at its number. A number that
// names a hierarchical list gives a tab per item, with its icon, the object's current
// item selected. Anything else gives no tabs. Answers the selected tab: the current
// element (item), the first when out of range.
int32_t BuildTabs(VFormObject& object, IObjSource& source);
// The number an object's value holds when it is a number (a long, an integer or a real,
// which is cut), that may name a hierarchical list; false for any other value.
bool ListNumberOfObject(VFormObject& object, int32_t* number);
// A pop-up, pop-up menu or drop-down list whose number names a list: the list engine's
// pop-up box in the object's font, its chosen line shown; false (nothing drawn) for
// another object or value.
bool DrawListPopUpObject(VFormObject_Control& object, const TbRect& rect);
// The layout of a tab control's tab row: each tab is its label's width + 10 wide (the
// running widths of every tab are kept); the row has `room` pixels. flags: 4 laid
// out, 1 the tabs overflow (scroll arrows). When the flags lack 4 the first visible
// tab starts at 1. With an overflow the first visible tab moves back to a selected tab
// before it, and forward while the tabs from it to the selected one take more than
// room - the selected tab's width - 40; without one it is 1. The selected tab is the
// current element, 1 below 1, at most the count. Tab height: the line height + 5.
struct TabRowLayout {
    int16_t firstVisible = 1, tabHeight = 0;
    uint8_t flags = 4;
    std::vector<int32_t> runningWidths; // the right edge of tab i + 1 from the row's start
};
// Tabs from a list pass each tab's icon size (h the width, v the height; 0 none): an
// icon adds its width + 2 to its tab and raises the row to its height; when the row is
// too wide but the icons alone (each + 10) fit and every tab has one, flag 2 (icons
// only) stands instead of 1.
TabRowLayout LayoutTabRecord(const std::vector<int16_t>& labelWidths, int32_t selected, int16_t firstVisible,
    uint8_t flags, int16_t lineHeight, int32_t room, const std::vector<TbPoint>* iconSizes = nullptr);
bool ObjectMeetsRect(const TbRect& rect, const TbRect& objectRect, uint8_t kind);
// The parameters of a thermometer, ruler or dial: "minimum;maximum;division;step;
// options;display format", split at the language's parameter separator (item 1 of
// 'STR#' 104, ";" when the list has none). The display format is the rest of the text,
// separators and all; an empty minimum or maximum keeps 0 or 100.
struct IndicatorParameters {
    double minimum = 0, maximum = 100, division = 0, step = 0;
    int16_t options = 0;
    uint8_t format[256] = {};
};
IndicatorParameters GetIndicatorParameters(ConstStringPtr text);
TbRect IndicatorTitleRect(const TbRect& rect, int16_t flags, ConstStringPtr label);
// The toolbox justification of a stored code (0 default, 10 left, 11 centre, 9 right).
int16_t SystemJustification(int16_t code);
// A boolean as two small labelled boxes ("on;off" or 'STR#' 145 items 1 and 2).
void DrawBooleanChoice(const TbRect& rect, int16_t state, ConstStringPtr label);
