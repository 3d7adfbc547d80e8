/*
 * Builds the table of looks, keeps the current one, and connects both to start-up and structure
 * opening. The constructor fills the table first, because loading the settings already selects a
 * look from it, and initialises the handlers last. Selection goes by number: 0, -1 and
 * out-of-range numbers are resolved through the default look, which is read from the structure's
 * resources. The free functions work on one global manager, and most have a fallback for when it
 * does not exist.
 */
#include "forms/appearance/VI_Manager.h"

#include "app/GlobalInit.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "forms/appearance/VI_Handler_2000.h"
#include "forms/appearance/VI_Handler_311.h"
#include "forms/appearance/VI_Handler_XP.h"
#include "forms/appearance/VI_Handler_MacOS.h"
#include "forms/appearance/VI_Handler_Platinum.h"
#include "forms/appearance/VI_Handler_Printer.h"
#include "framework/graphics/CXPTheme.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <new>

namespace appearance {

namespace {

constexpr ResType kLookResType = 0x4C6F6F6B; // 'Look'
constexpr int32_t kWindowsMadeByte = 74;

VI_Manager* gManager = nullptr;

// The looks whose own drawing is not built yet (1, 2, 4, 5 and 7) draw as the 2000
// look under the numbers their instances carry; the base look would only invert.
VI_Handler* MakeLook(int32_t index)
{
    // Entry 6 is decided once, when the manager is made: a theme switched on later does not turn a
    // VI_Handler_2000 there into the themed look.
    switch (index) {
    case 3:
        return new VI_Handler_2000;
    case 6:
        if (ThemeActiveAtStart())
            return new VI_Handler_XP;
        return new VI_Handler_2000;
    case 1: return new VI_Handler_MacOS;
    case 7: return new VI_Handler_Printer;
    case 2: return new VI_Handler_311;
    case 4:
    case 5: return new VI_Handler_Platinum;
    default: return nullptr;
    }
}

int16_t LookOf(int16_t byte) { return byte == -1 || byte == 255 ? int16_t(6) : byte; }

} // namespace

LookSettingsSource StructureLookSource()
{
    LookSettingsSource s;
    s.structureOpen = [] { return PseudoGetResource(kPrefsResType, 0, true) != nullptr; };
    s.readItem = [](int16_t item) -> int16_t {
        Handle h = PseudoGetResource(kLookResType, item, true);
        // An empty resource counts as missing, so the first byte is read only when there is one.
        if (!h || TbHandleGetSize(h) < 1)
            return -1;
        const uint8_t b = *reinterpret_cast<uint8_t*>(*h);
        return b == 255 ? int16_t(-1) : int16_t(b);
    };
    s.madeOnWindows = [] {
        Handle h = PseudoGetResource(kPrefsResType, 0, true);
        // The size must exceed 74, since a block of exactly 74 bytes ends at index 73.
        return h && TbHandleGetSize(h) > kWindowsMadeByte && reinterpret_cast<uint8_t*>(*h)[kWindowsMadeByte] != 0;
    };
    return s;
}

bool ThemeActiveAtStart() { return TbThemeIsActive() || CXPTheme::IsAppThemed(); }

VI_Manager::VI_Manager(LookSettingsSource source) : source_(std::move(source))
{
    for (int32_t i = 1; i <= 7; ++i)
        looks[i] = MakeLook(i);
    standardLook = applicationLook = looks[6];
    LoadLookSettings();
    for (VI_Handler* h : looks)
        if (h)
            h->Initialize();
}

VI_Manager::~VI_Manager()
{
    // The table alone owns the handlers. standardLook, applicationLook and currentLook point into
    // it and must not be deleted separately.
    for (VI_Handler*& h : looks) {
        if (h) {
            h->Terminate();
            delete h;
        }
        h = nullptr;
    }
}

void VI_Manager::LoadLookSettings()
{
    if (source_.structureOpen && source_.structureOpen() && source_.readItem) {
        defaultLook = LookOf(source_.readItem(2));
        // Tested before LookOf, which would turn -1 into 6: a missing item 3 has its own default,
        // 6 for a structure made on Windows and 1 otherwise.
        const int16_t third = source_.readItem(3);
        if (third == -1)
            secondDefaultLook = (source_.madeOnWindows && source_.madeOnWindows()) ? 6 : 1;
        else
            secondDefaultLook = LookOf(third);
    } else {
        defaultLook = secondDefaultLook = 6;
    }
    // A stored look outside the table falls back to the default.
    if (defaultLook < 1 || defaultLook > 7)
        defaultLook = 6;
    if (secondDefaultLook < 1 || secondDefaultLook > 7)
        secondDefaultLook = 6;
    // Selecting again makes a changed default take effect: with databaseLook -1 and a stored look
    // of 3, currentLook becomes looks[3].
    SelectLook(databaseLook);
}

VI_Handler* VI_Manager::GetHandler(int32_t n) const
{
    if (n == 0 || n == -1)
        n = defaultLook;
    return n >= 1 && n <= 7 ? looks[n] : nullptr;
}

void VI_Manager::SelectLook(int32_t n)
{
    // An out-of-range number is kept as -1, not as a fixed look, so it follows the default when
    // other settings are loaded.
    databaseLook = int16_t(n >= 1 && n <= 7 ? n : -1);
    if (VI_Handler* h = GetHandler(databaseLook))
        currentLook = h;
    else if (VI_Handler* d = GetHandler(-1))
        currentLook = d;
}

int16_t VI_Manager::GetDefaultLook(int32_t which) const
{
    if (which == -1)
        which = 3;
    return which == 3 ? defaultLook : which == 4 ? secondDefaultLook : int16_t(5);
}

VI_Manager* TheLookManager() { return gManager; }

void CreateLookManager()
{
    delete gManager;
    gManager = new VI_Manager;
}

void DestroyLookManager()
{
    delete gManager;
    gManager = nullptr;
}

void SelectLook(int32_t n)
{
    if (gManager)
        gManager->SelectLook(n);
}

int16_t GetLookNumber(VI_Handler* look)
{
    // The -1 pointer is only a marker and has to be caught before anything is called through it.
    if (look == reinterpret_cast<VI_Handler*>(intptr_t(-1)))
        return gManager ? gManager->defaultLook : int16_t(6);
    if (!look)
        look = CurrentLook();
    return look ? look->LookNumber() : int16_t(6);
}

int16_t GetDefaultLook(int32_t which) { return gManager ? gManager->GetDefaultLook(which) : int16_t(6); }

void SetLookForeColor(int32_t n, VI_Handler* look) { TbForeColorSet(VI_Handler::FrameworkColor(GetLookNumber(look), n)); }

void SetLookBackColor(int32_t n, VI_Handler* look) { TbBackColorSet(VI_Handler::FrameworkColor(GetLookNumber(look), n)); }

void VI_Handler::ResolveColorForLook(int32_t code, RGBColor* rgb, int32_t n)
{
    // A number without an entry, such as 9, resolves the colour with the current look.
    VI_Handler* h = gManager ? gManager->GetHandler(n) : nullptr;
    (h ? h : CurrentLook())->ResolveColor(code, rgb);
}

bool IsXPThemeActive()
{
    // The cast tells which class entry 6 received at creation, while IsAppThemed is asked afresh
    // on each call.
    return gManager && dynamic_cast<VI_Handler_XP*>(gManager->looks[6]) != nullptr && CXPTheme::IsAppThemed();
}

void InstallLookManager()
{
    // Only callbacks are set here; no manager exists until the hook runs, so each callback must
    // cope with a null gManager.
    GlobalInitHooksInUse().createLookManager = CreateLookManager;
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.SelectLook = [](int16_t look) { SelectLook(look); };
    s.LoadLookSettings = [] {
        if (gManager)
            gManager->LoadLookSettings();
    };
}

void ReleaseLookManager()
{
    GlobalInitHooksInUse().createLookManager = nullptr;
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    // A freshly constructed service table supplies the callbacks to put back. They are replaced
    // before the manager is destroyed.
    const DatabaseOpenServices least;
    s.SelectLook = least.SelectLook;
    s.LoadLookSettings = least.LoadLookSettings;
    DestroyLookManager();
}

} // namespace appearance
