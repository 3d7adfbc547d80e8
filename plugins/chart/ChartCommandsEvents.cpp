// Commands by which a method watches and steers a chart area: the methods named for
// errors, area events and menu choices, the event mask and the current event, and
// the area's display options and editable flag.
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"

#include <algorithm>
#include <cstring>

namespace {

// Longest method name kept, in bytes, not counting the length byte in front of it.
constexpr int32_t kMethodNameLimit = 31;

// Copies a length-prefixed name, cutting it to the limit, so the target needs room for 32 bytes. A
// name of 40 bytes is stored as length 31 and its first 31 bytes; an empty one as a zero length.
void CopyName(const uint8_t* name, uint8_t* out)
{
    const uint8_t n = std::min<uint8_t>(name[0], kMethodNameLimit);
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}

// The name goes into the globals, so one error method serves all documents. As a global command it
// reads its argument at index 0, where the document commands here start at 1.
int16_t SetErrorMethod(ChartDocument&, void*, void** params)
{
    uint8_t name[256];
    ChartArgString(params, 0, name);
    CopyName(name, TheChartGlobals()->errorMethod);
    return 0;
}

int16_t SetEventMask(ChartDocument& doc, void*, void** params)
{
    doc.eventMask = ChartArg32(params, 1);
    return 0;
}

int16_t SetAreaMethod(ChartDocument&, void*, void** params)
{
    uint8_t name[256];
    ChartArgString(params, 0, name);
    CopyName(name, TheChartGlobals()->eventMethod);
    return 0;
}

int16_t GetEvent(ChartDocument& doc, void* result, void**)
{
    // Event code n is answered as bit n - 1: code 1 gives 1 and code 4 gives 8. The shift is
    // unsigned because code 32 reaches the sign bit; a code outside 1 to 32 gives 0.
    const int16_t code = doc.eventCode;
    ChartResult32(result, code >= 1 && code <= 32 ? int32_t(uint32_t(1) << (code - 1)) : 0);
    return 0;
}

int16_t SetMenuMethod(ChartDocument& doc, void*, void** params)
{
    uint8_t name[256];
    ChartArgString(params, 1, name);
    CopyName(name, doc.menuMethod);
    return 0;
}

// The display switches by option number (1 to 9); 6 and 9 stand for a pair.
uint8_t* Switch(ChartDocument& doc, int16_t option)
{
    ChartSettings& s = doc.settings;
    switch (option) {
    case 1: return &s.showMenuBar;
    case 2: return &s.showToolBox;
    case 3: return &s.showToolButtons;
    case 4: return &s.showScrollH;
    case 5: return &s.showScrollV;
    case 7: return &s.showRulerH;
    case 8: return &s.showRulerV;
    // 6 and 9 end here too, as a pair has no single switch; Shown and SetDisplay handle them
    // before they call this.
    default: return nullptr;
    }
}

// A pair counts as shown when either of its two switches is on.
bool Shown(ChartDocument& doc, int16_t option)
{
    if (option == 6)
        return doc.settings.showScrollH || doc.settings.showScrollV;
    if (option == 9)
        return doc.settings.showRulerH || doc.settings.showRulerV;
    const uint8_t* s = Switch(doc, option);
    return s != nullptr && *s != 0;
}

int16_t GetDisplay(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    const int16_t option = ChartArg16(params, 1);
    if (option < 1 || option > 9)
        return kChartErrBadOption;
    ChartResult32(result, Shown(doc, option) ? 1 : 0);
    return 0;
}

int16_t SetDisplay(ChartDocument& doc, void*, void** params)
{
    const int16_t option = ChartArg16(params, 1);
    const int16_t state = ChartArg16(params, 2);
    // Scroll bars and rulers can be read singly through GetDisplay but are set just in pairs. The
    // options let through here also ensure that Switch returns a pointer when it is written
    // through below.
    if (option != 1 && option != 2 && option != 3 && option != 6 && option != 9)
        return kChartErrBadOption;
    const bool now = Shown(doc, option);
    // State 2 toggles, 0 hides and other values show. With one ruler showing, option 9 counts as
    // shown, so state 2 turns both off.
    const bool wanted = state == 2 ? !now : state != 0;
    if (wanted != now) {
        const uint8_t v = wanted ? 1 : 0;
        if (option == 6)
            doc.settings.showScrollH = doc.settings.showScrollV = v;
        else if (option == 9)
            doc.settings.showRulerH = doc.settings.showRulerV = v;
        else
            *Switch(doc, option) = v;
        // A menu bar is drawn only by full areas; the others only note it.
        if (!(option == 1 && doc.kind != kChartDocFull)) {
            if (TheChartDocumentHooks().LayOut != nullptr)
                TheChartDocumentHooks().LayOut(doc);
            ChartInvalidateDocRect(doc, ChartDocumentRect(doc));
        }
    }
    ChartMarkModified(doc);
    return 0;
}

int16_t SetEditable(ChartDocument& doc, void*, void** params)
{
    // Parameter 1 sets the interaction flag. A nonzero parameter 2 also turns a reduced document
    // into a full one, which needs a new layout; zero does not turn it back.
    doc.interaction = ChartArg16(params, 1) != 0 ? 1 : 0;
    if (ChartArg16(params, 2) != 0 && doc.kind == kChartDocReduced) {
        doc.kind = kChartDocFull;
        if (TheChartDocumentHooks().LayOut != nullptr)
            TheChartDocumentHooks().LayOut(doc);
    }
    return 0;
}

} // namespace

void ChartInstallEventCommands()
{
    ChartRegisterGlobalCommand(14, SetErrorMethod);
    ChartRegisterDocumentCommand(15, SetEventMask);
    ChartRegisterGlobalCommand(16, SetAreaMethod);
    ChartRegisterDocumentCommand(17, GetEvent);
    ChartRegisterDocumentCommand(18, SetMenuMethod);
    ChartRegisterDocumentCommand(23, GetDisplay);
    ChartRegisterDocumentCommand(24, SetDisplay);
    ChartRegisterDocumentCommand(25, SetEditable);
}
