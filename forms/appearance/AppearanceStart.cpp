/*
 * Brings the looks into service, takes them down again, and ties a look object to the number that
 * stands for it. The map from pointer to id and the id table describe the same set of looks:
 * LookId enters a look in both, LookFromId reads the table, and StopAppearance empties both.
 */
#include "forms/appearance/AppearanceStart.h"
#include "forms/appearance/VI_Manager.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/ControlProcedures.h"
#include "forms/appearance/FormObjectLooks.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/appearance/AIcon.h"
#include "language/services/CodeHelpServices.h"
#include "toolbox/Ports.h"
#include "toolbox/IdTable.h"

#include <map>

namespace appearance {

namespace {

TbTypedIdTable<VI_Handler>& LookIds()
{
    static TbTypedIdTable<VI_Handler> ids(kLookIdKind);
    return ids;
}

std::map<VI_Handler*, uint32_t>& Given()
{
    static std::map<VI_Handler*, uint32_t> given;
    return given;
}

} // namespace

uint32_t LookId(VI_Handler* look)
{
    if (!look)
        return 0;
    // A look seen before gets its first id back, so repeated calls use up one table entry.
    auto it = Given().find(look);
    if (it != Given().end())
        return it->second;
    const uint32_t id = LookIds().Register(look);
    // A refused registration is not remembered, so a later call for the same look tries the table
    // again.
    if (id != 0)
        Given()[look] = id;
    return id;
}

VI_Handler* LookFromId(uint32_t id) { return id == 0 ? nullptr : LookIds().Lookup(id); }

void StartAppearance()
{
    RefreshSystemColors();
    LookId(CurrentLook());
    InstallLookManager();
    InstallFormObjectLooks();
    // The click procedures of the form controls, which the control object calls.
    InstallControlProcedures();
    // The icons of the language's lists, drawn as the looks draw theirs.
    gCodeHelpServices.DrawIcon = [](int16_t number, const TbRect& rect, int16_t) {
        AIcon icon(number);
        return icon.Draw(TbPortGetDC(), rect);
    };
}

void StopAppearance()
{
    ReleaseControlProcedures();
    ReleaseFormObjectLooks();
    gCodeHelpServices.DrawIcon = CodeHelpServices {}.DrawIcon;
    // The map is the list of ids to retire, so it is walked before it is cleared.
    for (const auto& [look, id] : Given())
        LookIds().Retire(id);
    Given().clear();
    ReleaseLookManager();
}

} // namespace appearance
