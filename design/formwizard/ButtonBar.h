// The buttons of a button family and the bar that lines them up along one edge of a
// generated screen form.
//
// Position codes run clockwise: 1 to 3 along the top (left, centre, right), 4 to 6
// down the right edge, 7 to 9 along the bottom (right to left), 10 to 12 up the left
// edge; 4 to 6, 10 to 12 and any other code make a vertical bar.
#pragma once

#include "design/formwizard/WizardData.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class LayoutEditor;
class LayoutObject;

enum : int32_t {
    kBarPreview = 1,     // buttons made as a preview (no methods, pictures or events)
    kBarSkipPages = 2,   // the actions 8 and 9 (the page buttons) are left out
    kBarAlign = 4,       // the finished bar aligned in its rectangle by its position
};
inline constexpr int16_t kActionSeparator = 1006;

inline bool IsVerticalBar(int16_t position) { return !((position >= 1 && position <= 3) || (position >= 7 && position <= 9)); }

// One button of the action at the point: the family's entry for it, or a text button
// titled with the action's label. `label` replaces the entry's label when given.
LayoutObject* MakeButtonForAction(const AButtonFamily& family, LayoutEditor* editor, int16_t action, TbPoint at,
                                  const std::string* label, int16_t width, bool preview, int16_t position);
// The bar of the button record (WizardData.h) in the rectangle; `leftOver` receives the
// number of buttons that did not fit (left-out separators and page buttons not
// counted). A family without data gives none.
LayoutObject* BuildButtons(const AButtonFamily& family, LayoutEditor* editor, Handle record, const TbRect& rect,
                           bool pageFlag, bool listFlag, int32_t options, int16_t* leftOver);
// Two buttons (actions 14 then 13) up the left edge of the rectangle.
LayoutObject* BuildSubformButtons(const AButtonFamily& family, LayoutEditor* editor, const TbRect& rect, bool preview);
// Moves the chain so that its box lies in the rectangle as the position says (only a
// positive slack moves it).
void AlignChainByPosition(LayoutObject* chain, const TbRect& rect, int16_t position);
