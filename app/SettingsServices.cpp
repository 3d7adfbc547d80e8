// The least form editor of the settings' services, and the object states.
#include "app/services/SettingsServices.h"

#include "storage/ModuleMgr.h"

int16_t OpenStructureObjectState(uint32_t type, int16_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return modules ? modules->GetObjectState(type, id) : 0;
}

void InstallSettingsServices() { gSettingsServices.ObjectState = OpenStructureObjectState; }

LeastFormEditor& TheLeastFormEditor()
{
    static LeastFormEditor editor;
    return editor;
}

