#include "engine/EngineSpeller.h"

#include "engine/database/FolderKinds.h"
#include "framework/services/SpellerServices.h"
#include "framework/views/HunspellSpeller.h"
#include "framework/views/VSpellChecker.h"

void StartEngineSpeller()
{
    gSpellerServices.QuerySpeller = [](SpellerState&) { return LoadSpellerThroughEngine(HunspellEntryPoints()); };
    gSpellerServices.FolderOfKind = [](int32_t kind) { return GetSpecialFolder(int16_t(kind), false); };
    gSpellerServices.UserFolder = [] { return GetSpecialFolder(kFolderUserSettings, true); };
}

void StopEngineSpeller()
{
    UnloadSpeller();
    Speller().tried = false;
    gSpellerServices = SpellerServices {};
}
