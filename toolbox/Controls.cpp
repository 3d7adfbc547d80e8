#include "toolbox/Controls.h"

#include <algorithm>
#include <cstring>

namespace {

void Redraw(TbControl* control)
{
    if (control->visible)
        ++control->redrawCount;
}

// Clamps the value into the range and redraws when anything moved.
void Settle(TbControl* control, int16_t oldValue, int16_t oldMin, int16_t oldMax)
{
    control->value = std::clamp(control->value, control->minimum, control->maximum);
    if (control->value != oldValue || control->minimum != oldMin || control->maximum != oldMax)
        Redraw(control);
}

} // namespace

void TbControlSetValue(TbControl* control, int16_t value)
{
    if (control == nullptr)
        return;
    const int16_t old = control->value;
    control->value = value;
    Settle(control, old, control->minimum, control->maximum);
}

int16_t TbControlGetValue(const TbControl* control) { return control == nullptr ? 0 : control->value; }

void TbControlSetMinimum(TbControl* control, int16_t minimum)
{
    if (control == nullptr)
        return;
    const int16_t oldValue = control->value, oldMin = control->minimum, oldMax = control->maximum;
    control->minimum = minimum;
    control->maximum = std::max(control->maximum, minimum);
    Settle(control, oldValue, oldMin, oldMax);
}

int16_t TbControlGetMinimum(const TbControl* control) { return control == nullptr ? 0 : control->minimum; }

void TbControlSetMaximum(TbControl* control, int16_t maximum)
{
    if (control == nullptr)
        return;
    const int16_t oldValue = control->value, oldMin = control->minimum, oldMax = control->maximum;
    control->maximum = maximum;
    control->minimum = std::min(control->minimum, maximum);
    Settle(control, oldValue, oldMin, oldMax);
}

int16_t TbControlGetMaximum(const TbControl* control) { return control == nullptr ? 0 : control->maximum; }

void TbControlSetTitle(TbControl* control, ConstStringPtr title)
{
    if (control == nullptr)
        return;
    const uint8_t length = title == nullptr ? 0 : title[0];
    if (length == control->title[0] && (length == 0 || std::memcmp(control->title + 1, title + 1, length) == 0))
        return;
    control->title[0] = length;
    if (length > 0)
        std::memcpy(control->title + 1, title + 1, length);
    Redraw(control);
}

void TbControlShow(TbControl* control)
{
    if (control == nullptr || control->visible)
        return;
    control->visible = true;
    Redraw(control);
}

void TbControlHide(TbControl* control)
{
    if (control == nullptr || !control->visible)
        return;
    Redraw(control); // the erase
    control->visible = false;
}

void TbControlSetHilite(TbControl* control, int16_t hilite)
{
    if (control == nullptr || control->hilite == hilite)
        return;
    control->hilite = hilite;
    Redraw(control);
}
