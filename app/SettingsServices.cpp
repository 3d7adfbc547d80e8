// The least method editor of the settings' services.
#include "app/services/SettingsServices.h"

LeastMethodEditor& TheLeastMethodEditor()
{
    static LeastMethodEditor editor;
    return editor;
}
