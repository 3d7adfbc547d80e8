/*
 * Fills the dialog's plug-in area: OnPreOpen declares the area by name, and CreatePlugIn later
 * answers for that name with a pane holding a scroller, which holds the check list.
 */
#include "framework/windows/VToolbarsUserDialog.h"

#include "framework/core/VArrayValue.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VArrayView.h"
#include "framework/windows/VPlugIn.h"

#include <cctype>
#include <string>

namespace {

// The cast to uint8_t keeps characters above 127 from reaching tolower as negative values, which
// it does not accept.
std::string Lower(const VString& s)
{
    char buffer[256];
    s.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    std::string out(buffer);
    for (char& c : out)
        c = char(std::tolower(uint8_t(c)));
    return out;
}

} // namespace

void VToolbarsUserDialog::OnPreOpen() { SetObjectHandler(kAreaName); }

VPlugIn* VToolbarsUserDialog::CreatePlugIn(const VString& areaName)
{
    if (Lower(areaName) != "vchecklist")
        return nullptr;
    auto* pane = new VPlugIn(this, areaName);
    auto* scroller = new VViewScroller(pane, true, false, false);
    auto* list = new VCheckList(scroller, 0, 0);
    list->SetItems(fShown, fNames);
    scroller->SetScrolledView(list, false);
    pane->SetContentFrame(scroller);
    return pane;
}
