/*
 * Connects the application windows to the rest of the program at start and disconnects them at
 * stop. StartAppWindows fills two service hooks and then starts each part; StopAppWindows puts the
 * hooks back first and stops the parts in exactly the reverse order, freeing the drawing caches
 * last.
 */
#include "forms/windows/AppWindowsStart.h"

#include "forms/windows/ApplicationEnvironment.h"
#include "app/services/SettingsServices.h"
#include "forms/windows/CharacterMaps.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/windows/ClosingSequence.h"
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/ProgressWindows.h"
#include "forms/windows/TableChooser.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowDescriptions.h"
#include "forms/windows/WindowKinds.h"
#include "support/resources/ElementLists.h"

void ApplyStructureOffscreenSetting(int32_t setting)
{
    // Compared at full 32-bit width before narrowing: 65533 would become -3 as an int16_t and pass
    // for a mode, but here it is unknown and gives 0.
    const bool known = setting == kOffscreenPerBracket || setting == kOffscreenOff || setting == kOffscreenFast ||
                       setting == kOffscreenTemporary;
    SetOffscreenMode(known ? int16_t(setting) : int16_t(kOffscreenPerBracket));
}

void StartAppWindows()
{
    TheDatabaseOpenServices().SetWindowOffset = ApplyStructureOffscreenSetting;
    gSettingsServices.EditDefaultCharacterMap = [](bool exportMap) { return EditCharacterMap(exportMap, true); };
    StartWindowKinds();
    StartProgressWindows();
    StartItemViews();
    StartToolBar();
    StartTableChooser();
    InstallClosingSequence();
    StartApplicationEnvironment();
}

void StopAppWindows()
{
    // A fresh services object supplies the hook's initial value, so nothing saved at start is
    // needed.
    TheDatabaseOpenServices().SetWindowOffset = DatabaseOpenServices {}.SetWindowOffset;
    gSettingsServices.EditDefaultCharacterMap = nullptr;
    StopApplicationEnvironment();
    ReleaseClosingSequence();
    StopTableChooser();
    StopToolBar();
    StopItemViews();
    StopProgressWindows();
    StopWindowKinds();
    ResetOffscreenDrawing();
    DisposeBitmapCache();
}
