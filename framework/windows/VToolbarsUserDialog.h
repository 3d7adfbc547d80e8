// The dialog in which the user chooses which bars of a dock view are shown: a form
// ("ToolbarsUser") run by the engine gateway, whose only framework part is the
// plug-in area "vCheckList" holding a check list of the bars over two arrays (shown
// flags, names) that the list toggles in place.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"

#include <functional>

class VArrayBoolean;
class VArrayString;
class VPlugIn;

// The gateway's side: declaring a plug-in area of the dialog (selector 221). Null:
// nothing to declare to.
struct ToolbarsUserServices {
    std::function<void(VObject* dialog, const VString& area)> declareArea;
};
ToolbarsUserServices& TheToolbarsUserServices();

class VToolbarsUserDialog : public VObject {
public:
    static constexpr const char* kFormName = "ToolbarsUser";
    static constexpr const char* kAreaName = "vCheckList";

    // The arrays stay the caller's.
    VToolbarsUserDialog(VArrayBoolean* shown, VArrayString* names) : fShown(shown), fNames(names) { }

    // Declares the area; the opening goes on.
    virtual bool OnPreOpen();
    // For "vCheckList" (any case): a pane with a scroller (vertical bar) and the check
    // list over the two arrays; null for any other name. The pane is the caller's.
    virtual VPlugIn* CreatePlugIn(const VString& areaName);

private:
    VArrayBoolean* fShown;
    VArrayString* fNames;
};
