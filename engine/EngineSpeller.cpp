#include "engine/EngineSpeller.h"

#include "app/ApplicationFolders.h"
#include "framework/services/SpellerServices.h"
#include "framework/views/HunspellSpeller.h"
#include "framework/views/VSpellChecker.h"

void StartEngineSpeller()
{
    gSpellerServices.QuerySpeller = [](SpellerState&) { return LoadSpellerThroughEngine(HunspellEntryPoints()); };
    gSpellerServices.FolderOfKind = [](int32_t kind) { return ShellSpecialFolder(int16_t(kind), false); };
    gSpellerServices.UserFolder = [] { return ShellSpecialFolder(kSpecialSettings, true); };
}

void StopEngineSpeller()
{
    UnloadSpeller();
    Speller().tried = false;
    gSpellerServices = SpellerServices {};
}
