// A test playing the user in the program's form dialogs on the headless screen: each
// dialog window, as the dialog window maker makes it, is where the test's clicks and
// keys for that round go. Objects are found by name on the screen, texts read back.
#pragma once

#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <string>

namespace dialogrounds {

// The mouse the rounds click with (set by the test while it runs).
inline formtest::ScriptedMouse* gMouse = nullptr;

// An object's rectangle in screen coordinates.
inline TbRect ObjectOnScreen(DialogHandle dialog, TbWindow* w, const char* object)
{
    TbRect r {};
    GetDialogObjectRect(dialog, object, &r);
    TbRectOffset(&r, w->bounds.left, w->bounds.top);
    return r;
}

// A click in the middle of an object, half a second after the last step.
inline void ClickObject(DialogHandle dialog, TbWindow* w, const char* object)
{
    const TbRect r = ObjectOnScreen(dialog, w, object);
    gMouse->Click(int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0, 30);
}

// A text variable of the dialog ("" for none, or for a number).
inline std::string DialogText(DialogHandle dialog, const char* variable)
{
    Handle h = GetDialogTextHandle(dialog, variable);
    std::string text = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return text;
}

} // namespace dialogrounds
