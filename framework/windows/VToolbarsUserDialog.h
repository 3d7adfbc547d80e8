// The dialog in which the user chooses which bars of a dock view are shown: the form
// "ToolbarsUser" run as a form-driven dialog, whose only framework part is the plug-in
// area "vCheckList" holding a check list of the bars over two arrays (shown flags,
// names) that the list toggles in place.
#pragma once

#include "framework/core/VString.h"
#include "framework/windows/VDial7Q.h"

class VArrayBoolean;
class VArrayString;
class VPlugIn;

class VToolbarsUserDialog : public VDial7Q {
public:
    static constexpr const char* kFormName = "ToolbarsUser";
    static constexpr const char* kAreaName = "vCheckList";

    // The arrays stay the caller's.
    VToolbarsUserDialog(VArrayBoolean* shown, VArrayString* names)
        : VDial7Q(nullptr, kFormName), fShown(shown), fNames(names)
    {
    }

    // Declares the area to the gateway (selector 221); the opening goes on.
    void OnPreOpen() override;
    // For "vCheckList" (any case): a pane with a scroller (vertical bar) and the check
    // list over the two arrays; null for any other name. The pane is the caller's.
    VPlugIn* CreatePlugIn(const VString& areaName) override;

private:
    VArrayBoolean* fShown;
    VArrayString* fNames;
};
