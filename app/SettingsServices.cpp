// The least method and form editors of the settings' services.
#include "app/services/SettingsServices.h"

#include "storage/ModuleMgr.h"

int16_t OpenStructureObjectState(uint32_t type, int16_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return modules ? modules->GetObjectState(type, id) : 0;
}

void InstallSettingsServices() { gSettingsServices.ObjectState = OpenStructureObjectState; }

LeastMethodEditor& TheLeastMethodEditor()
{
    static LeastMethodEditor editor;
    return editor;
}

LeastFormEditor& TheLeastFormEditor()
{
    static LeastFormEditor editor;
    return editor;
}

