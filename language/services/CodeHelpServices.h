// What the helps for writing code (completion and tips, field lists, the formula
// editor) ask of the subsystems built after them: the method editor's macros, the
// application's tool bar and the drawing of list icons. Header only: each owner fills
// its members when it starts; until then there are no macros, no tool bar and no icon
// is drawn.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

struct TbWindow;

// One macro of the method editor (Mac Roman texts).
struct CodeMacro {
    std::string name;
    std::string text;
    bool disabled = false;
};

struct CodeHelpServices {
    // --- Method editor (30): the macro list ---
    std::function<int32_t()> MacroCount = [] { return int32_t(0); };
    // Macro `index` (from 0); false beyond the list.
    std::function<bool(int32_t index, CodeMacro& out)> Macro = [](int32_t, CodeMacro&) { return false; };

    // --- Common application windows (20): the tool bar of the application ---
    std::function<TbWindow*()> ToolBarWindow = []() -> TbWindow* { return nullptr; };
    // 2 for the tool bar whose items show tips.
    std::function<int16_t()> ToolBarKind = [] { return int16_t(0); };
    // The rectangle of its items area, global coordinates.
    std::function<TbRect()> ToolBarItemsRect = [] { return TbRect {0, 0, 0, 0}; };
    // Shows the tip of the item under a point local to the tool bar's window.
    std::function<void(TbPoint local)> ShowToolBarTip = [](TbPoint) {};

    // --- Control appearance (17): list icons ---
    // Draws the icon of that number into the current port at the rectangle's top left,
    // in drawing mode 0 or 1; false when nothing was drawn.
    std::function<bool(int16_t number, const TbRect& rect, int16_t mode)> DrawIcon =
        [](int16_t, const TbRect&, int16_t) { return false; };
};

inline CodeHelpServices gCodeHelpServices;
