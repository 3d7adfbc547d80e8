/*
 * Takes each call the host makes into the chart, routes it by selector, and carries the chart's
 * own calls back out. One block of globals, held by a handle whose value sits in the host's data
 * cell, is the state the calls share; it is found again from that cell on entry and once more
 * after a handler has run. Initialisation must come first, since without globals every other
 * selector answers 0 and does nothing. Area events, edition pictures and commands go to handlers
 * in a hook table, and an unfilled entry is passed over. Release undoes initialisation and gives
 * the block up last.
 */
#include "plugins/chart/ChartEntry.h"

#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Debug.h"
#include "toolbox/Fonts.h"
#include "toolbox/Intl.h"
#include "toolbox/Palettes.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>

extern "C" void SevenQHostDispatch(int16_t selector, void* block);

namespace {

// Points into the globals handle's block, so it holds good just until that block moves or is
// disposed of. Reload sets it from the data cell, and Release clears it.
ChartGlobals* gGlobals = nullptr;
ChartHostDispatcher gDispatcher = nullptr;

constexpr ResType kPrefsType = MakeOSType('D', 'P', 'R', 'F');
constexpr ResType kMenuStyleType = MakeOSType('M', 'S', 'T', 'L');
constexpr ResType kTemplateType = MakeOSType('T', 'm', 'p', 'l');
constexpr ResType kPaletteType = MakeOSType('p', 'l', 't', 't');
constexpr uint32_t kPictType = MakeOSType('P', 'I', 'C', 'T');
constexpr int16_t kChartResources = 14500;
constexpr int16_t kFormatCharList = 14510;

int16_t RealSystemEnvironment(uint8_t* hasColour)
{
    // The layer always draws in colour.
    *hasColour = 1;
    return 0;
}

// The rectangle's order is top, left, bottom, right, so this is a screen 1024 wide and 768 high.
void RealMainScreen(TbRect* bounds) { *bounds = TbRect { 0, 0, 768, 1024 }; }

// A resource's bytes, at most `room`; 0 when it is not there.
int32_t ReadResource(ResType type, int16_t id, void* out, int32_t room)
{
    Handle h = TbResourceGet(type, id);
    if (h == nullptr || *h == nullptr)
        return 0;
    // The copy is cut to the caller's buffer: a 30-byte resource read with room for 20 gives 20. A
    // shorter resource leaves the rest of the buffer as it was, so callers fill in their defaults
    // beforehand or test the count.
    const int32_t n = std::min(TbHandleGetSize(h), room);
    std::memcpy(out, *h, size_t(std::max(n, 0)));
    return n;
}

// The chart's colour palette: 'pltt' 2000 of the resource chain, else 'pltt' 0, as a
// copy of its own (the release disposes of it); 0 when neither is there.
int32_t LoadPalette()
{
    for (const int16_t id : { int16_t(2000), int16_t(0) }) {
        Handle h = TbResourceGet(kPaletteType, id);
        // An entry that is absent or under 16 bytes sends the loop on to the next number instead
        // of ending the search.
        if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 16)
            continue;
        // The resource itself stays with the resource chain. Release disposes of what is returned
        // here, which it could not do with the chain's own handle.
        Handle copy = ChartNewHandle(TbHandleGetSize(h));
        if (copy == nullptr)
            return 0;
        std::memcpy(*copy, *h, size_t(TbHandleGetSize(h)));
        return ChartHandleValue(copy);
    }
    return 0;
}

// The pointer is cleared before anything is tested, so a failed reload leaves no stale globals
// behind. The cell's value must name a valid handle at least as large as ChartGlobals.
ChartGlobals* Reload(int32_t* dataCell)
{
    gGlobals = nullptr;
    if (dataCell == nullptr)
        return nullptr;
    Handle h = ChartHandleOf(*dataCell);
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < int32_t(sizeof(ChartGlobals)))
        return nullptr;
    gGlobals = reinterpret_cast<ChartGlobals*>(*h);
    return gGlobals;
}

// Makes the globals, asks the host for its version, then fills the rest from resources, falling
// back on built-in values where one is missing. Both refusals, an old host and too little memory,
// come before the palette, the offscreen port, the menus and the tools are made.
int32_t Initialise(int32_t* dataCell)
{
    Handle h = ChartNewHandle(int32_t(sizeof(ChartGlobals)));
    if (h == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : -108;
    *dataCell = ChartHandleValue(h);
    ChartGlobals& g = *Reload(dataCell);
    g.savedPort = TbPortCurrent();
    g.nesting = 0;

    ChartEnvironment& env = TheChartEnvironment();
    g.eventsSeen = 1;
    g.hasColour = 1;
    g.usePalette = 1;
    g.offscreenInTempMemory = 0;
    g.enabledScripts = int16_t(TbScriptVariableGet(4));
    g.decimalChar = '.';
    g.dateOrder = 0;
    // The size test covers the date-order byte, the furthest one it names, before the bytes are
    // read. With no usable resource the decimal point and date order 0 set above remain, and a
    // zero separator byte also keeps the point.
    if (Handle intl = TbIntlResourceGet(0); intl != nullptr && *intl != nullptr &&
                                            TbHandleGetSize(intl) > kTbIntlDateOrder) {
        const auto* p = reinterpret_cast<const uint8_t*>(*intl);
        if (p[kTbIntlDecimalSeparator] != 0)
            g.decimalChar = p[kTbIntlDecimalSeparator];
        g.dateOrder = p[kTbIntlDateOrder];
    }
    (env.MainScreen != nullptr ? env.MainScreen : RealMainScreen)(&g.screenBounds);

    g.commandOrigin = 0;
    // The block starts zero-filled, so a version that this call leaves unset is 0 and counts as
    // too old in the test below.
    ChartHostGetEnvironment();
    if (g.hostVersion < kChartLeastHostVersion)
        return kChartHostTooOld;

    uint8_t colour = 0;
    const int16_t environment = (env.SystemEnvironment != nullptr ? env.SystemEnvironment : RealSystemEnvironment)(&colour);
    // The code -5500 means the environment could not be asked, and is taken as no colour whatever
    // the byte holds. Any other code lets the byte decide.
    g.hasColour = environment == -5500 ? 0 : colour;

    const uint32_t free = env.FreeMemory != nullptr ? env.FreeMemory() : TbMemoryFree();
    if (free < kChartLeastFreeMemory)
        return kChartNotEnoughMemory;

    // Any bytes at all count as found. The fallback is a zeroed block with a Pascal string at
    // offset 2: the length byte 4, then the four characters of "(CT)".
    if (ReadResource(kPrefsType, kChartResources, g.prefs, 20) == 0) {
        std::memset(g.prefs, 0, sizeof g.prefs);
        std::memcpy(g.prefs + 2, "\x04(CT)", 5);
    }
    uint8_t style[14] = {};
    // The style is taken whole or not at all, because its 14 bytes fill the seven words of
    // menuBarStyle exactly. A shorter resource gives the defaults below.
    if (ReadResource(kMenuStyleType, kChartResources, style, 14) == 14) {
        // The program's resources arrive in host order (the last word's first byte
        // stays a byte).
        std::memcpy(g.menuBarStyle, style, 14);
    } else {
        std::memset(g.menuBarStyle, 0, sizeof g.menuBarStyle);
        g.menuBarStyle[1] = 1;
        g.menuBarStyle[2] = 12;
    }
    g.screenDepth = 1;
    g.offscreenPort = 0;
    if (TheChartEntryHooks().BuildOffscreenPort != nullptr)
        TheChartEntryHooks().BuildOffscreenPort();

    g.currentDocument = 0;
    g.documents = 0;
    g.defaultDocument = 0;
    g.palette = 0;
    if (g.usePalette)
        g.palette = LoadPalette();
    g.scrapCount = TbScrapInfo();
    std::memset(g.scrapData, 0, sizeof g.scrapData);
    g.busyDepth = 0;
    g.scrapTypes[0] = g.scrapTypes[1] = kPictType;

    g.reservedFlag = 0;
    g.commandsEnabled = 1;
    g.waitWithRegion = 1;
    if (g.hostVersion >= kChartCommandDataVersion)
        g.commandData = ChartHandleValue(ChartNewHandle(4));
    // Both bytes start at 1, so a missing resource leaves 1 and 1, and a one-byte resource
    // replaces just the first.
    uint8_t defaults[2] = { 1, 1 };
    ReadResource(kTemplateType, kChartResources, defaults, 2);
    g.docDefaultA = defaults[0];
    g.docDefaultB = defaults[1];
    g.isDoubleClick = g.completedDoubleClick = 0;
    g.lastClickTime = 0;
    g.lastClickV = g.lastClickH = 0;
    g.untitledCount = 0;
    g.mainScreenColours = 2;
    g.depthClass = 2;
    // The list's order differs from the order used here: formatChars[0] comes from item 4,
    // formatChars[4] from item 3 and formatChars[5] from item 1.
    const int16_t formatPositions[6] = { 4, 5, 6, 7, 3, 1 };
    for (int i = 0; i < 6; ++i)
        g.formatChars[i] = ChartListChar(kFormatCharList, formatPositions[i]);
    g.lastError = 0;
    g.commandFlag = 0;
    g.eventMethod[0] = 0;
    const int32_t classic[7] = { 33, 205, 341, 409, 273, 137, 69 };
    for (int i = 0; i < 7; ++i) {
        const RGBColor c = TbClassicColor(classic[i], false);
        // Colour parts have 16 bits, of which the high eight are kept and packed as red, green,
        // blue. Red 0xFFFF, green 0x8000 and blue 0 give 0xFF8000.
        g.classicColours[i] = int32_t(((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8));
    }

    g.appFont = kTbFontApplication;
    g.defaultTextFont = g.appFont;
    g.defaultTextSize = 12;
    if (TheChartEntryHooks().LoadMenus != nullptr)
        TheChartEntryHooks().LoadMenus();
    if (TheChartEntryHooks().LoadTools != nullptr)
        TheChartEntryHooks().LoadTools();
    gGlobals->defaultDocument = 0;
    return 0;
}

// A value that should be a menu definition: told when it is none, or not the size
// of one, and disposed of either way.
void DisposeDefinition(int32_t value)
{
    Handle h = ChartHandleOf(value);
    // Zero means that no definition was ever made, so it passes without a message.
    if (value == 0)
        return;
    if (!ChartIsValidHandle(h))
        TbDebugMessage(reinterpret_cast<ConstStringPtr>("\x0CNot a Handle"));
    else if (TbHandleGetSize(h) != 6)
        TbDebugMessage(reinterpret_cast<ConstStringPtr>("\x15Not a JumpData handle"));
    ChartDisposeHandle(h);
}

// Hands everything back while the globals still exist, since the hooks called here may look them
// up. Each field is zeroed once its handle is gone, so no later step can meet a dead one.
int32_t Release(int32_t* dataCell)
{
    ChartGlobals& g = *gGlobals;
    for (int32_t& d : g.scrapData) {
        ChartDisposeHandle(ChartHandleOf(d));
        d = 0;
    }
    ChartEntryHooks& hooks = TheChartEntryHooks();
    if (hooks.CloseAllDocuments != nullptr && hooks.CloseAllDocuments()) {
        uint8_t text[256] = {};
        TbStringListGetItem(text, 14510, 4);
        if (text[0] != 0)
            ChartHostAlert(text);
    }
    g.documents = g.currentDocument = g.defaultDocument = 0;
    // A prototype is disposed of just for tools of kind 1, the kind that works by copying it.
    for (ChartTool& tool : g.tools)
        if (tool.creationKind == 1) {
            ChartDisposeHandle(ChartHandleOf(tool.prototype));
            tool.prototype = 0;
        }
    // The toolbox must drop the palette while its handle is still valid, so this comes before the
    // disposal.
    TbPaletteForget(ChartHandleOf(g.palette));
    ChartDisposeHandle(ChartHandleOf(g.palette));
    g.palette = 0;
    if (hooks.CloseOffscreenPort != nullptr)
        hooks.CloseOffscreenPort();
    ChartDisposeHandle(ChartHandleOf(g.commandData));
    g.commandData = 0;
    DisposeDefinition(g.popupMenuDefinition);
    g.popupMenuDefinition = 0;
    if (hooks.ReleaseMenus != nullptr)
        hooks.ReleaseMenus();
    // From here on g refers to a block about to go, so nothing may use it. The cell is zeroed
    // afterwards, which makes later entries find no globals and answer 0.
    Handle h = ChartHandleOf(*dataCell);
    gGlobals = nullptr;
    ChartDisposeHandle(h);
    *dataCell = 0;
    return TbMemErrorGet();
}

} // namespace

ChartGlobals* TheChartGlobals() { return gGlobals; }

void ChartSetHostDispatcher(ChartHostDispatcher dispatcher) { gDispatcher = dispatcher; }

ChartEnvironment& TheChartEnvironment()
{
    static ChartEnvironment environment;
    return environment;
}

ChartEntryHooks& TheChartEntryHooks()
{
    static ChartEntryHooks hooks;
    return hooks;
}

// Selectors go out negative whichever sign the caller used, so 5 and -5 reach the dispatcher
// alike. The answer is the error word the host leaves inside the block, not a return value.
int32_t ChartCallHost(int16_t selector, void* block)
{
    if (block == nullptr)
        return kSqErrBadParameter;
    if (selector > 0)
        selector = int16_t(-selector);
    (gDispatcher != nullptr ? gDispatcher : SevenQHostDispatch)(selector, block);
    int16_t error = 0;
    // Copied by bytes because the field's offset in the block need not suit a 16-bit read.
    std::memcpy(&error, static_cast<uint8_t*>(block) + kSqError, 2);
    return error;
}

// Walks the chain from the head in the globals, where the first four bytes of each record are the
// next handle's value. Values are compared before the handle is opened, so the document asked
// about is never itself read.
bool ChartDocumentIsListed(int32_t document)
{
    if (gGlobals == nullptr || document == 0)
        return false;
    int32_t at = gGlobals->documents;
    // A damaged list ends the walk instead of looping for ever.
    for (int32_t steps = 0; at != 0 && steps < 1 << 20; ++steps) {
        if (at == document)
            return true;
        Handle h = ChartHandleOf(at);
        if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 4)
            return false;
        std::memcpy(&at, *h, 4);
    }
    return false;
}

int32_t ChartPluginMain(int32_t selector, void* params, int32_t* dataCell, void* result)
{
    if (dataCell == nullptr)
        return -50;
    if (selector == kChartInitialise) {
        // A second initialisation keeps what the first made.
        if (Reload(dataCell) != nullptr)
            return 0;
        return Initialise(dataCell);
    }
    ChartGlobals* g = Reload(dataCell);
    if (g == nullptr)
        return 0;
    g->savedPort = TbPortCurrent();
    if (selector == kChartRelease)
        return Release(dataCell);

    // Three ranges are served: 1, -6 to -4, and 2 to 32767. Others, such as 0 or -3, answer 0
    // before nesting or the current document is touched.
    const bool served = selector == kChartAreaEvent ||
                        (selector >= kChartLiveEditionPicture && selector <= kChartBoundEditionPicture) ||
                        (selector >= kChartFirstCommand && selector <= kChartLastCommand);
    if (!served)
        return 0;
    // The host can enter again while a handler is running. The depth and the document current on
    // entry are what let the inner call put the outer one's document back.
    ++g->nesting;
    const int32_t outer = g->currentDocument;
    int32_t answer = 0;
    ChartEntryHooks& hooks = TheChartEntryHooks();
    if (selector == kChartAreaEvent) {
        if (hooks.AreaEvent != nullptr)
            hooks.AreaEvent(params);
    } else if (selector < 0) {
        if (g->currentDocument != 0 && hooks.EditionPicture != nullptr)
            hooks.EditionPicture(selector, params, result);
    } else if (g->commandsEnabled) {
        g->commandOrigin = 2;
        answer = hooks.RunCommand != nullptr ? hooks.RunCommand(selector, params, result) : kChartNoCommandBody;
    }
    // The host may have moved the globals while it ran our code's calls.
    g = Reload(dataCell);
    // The globals went away during the call, for instance by a release made inside it, so there is
    // no depth left to count down.
    if (g == nullptr)
        return answer;
    // Only an inner entry restores; the outermost leaves whichever document its handler made
    // current. If the inner call closed the outer document, it is no longer listed and the current
    // document becomes 0 rather than a dead handle.
    if (g->nesting > 1 && outer != 0) {
        if (ChartDocumentIsListed(outer)) {
            if (hooks.SelectDocumentPalette != nullptr)
                hooks.SelectDocumentPalette(outer);
            g->currentDocument = outer;
        } else {
            g->currentDocument = 0;
        }
    }
    --g->nesting;
    return answer;
}
