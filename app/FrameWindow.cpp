// The display's messages turned into layer events and frame behaviours.
#include "app/FrameWindow.h"

#include "app/ApplicationStart.h"
#include "app/ProcessWindows.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstdlib>

FrameServices& TheFrameServices()
{
    static FrameServices services;
    return services;
}

namespace {

struct DragState {
    TbWindow* window = nullptr;
    int32_t x = 0, y = 0;
} gDrag;

bool gRepeating = false; // the last key-down was a repeat: its character is an auto key
uint8_t gLastKeyCode = 0;

TbEventRecord At(uint16_t what, uint32_t message, const HostMessage& m)
{
    TbEventRecord r {};
    r.what = what;
    r.message = message;
    r.where = { int16_t(HostLParamHigh(m.lParam)), int16_t(HostLParamLow(m.lParam)) };
    r.modifiers = TbModifiersGet();
    return r;
}

void MoveWindowBy(TbWindow* w, int32_t dx, int32_t dy)
{
    w->bounds.left = int16_t(w->bounds.left + dx);
    w->bounds.right = int16_t(w->bounds.right + dx);
    w->bounds.top = int16_t(w->bounds.top + dy);
    w->bounds.bottom = int16_t(w->bounds.bottom + dy);
    TbPortSetGlobalOffset(&w->port, w->bounds.left, w->bounds.top);
}

// Keys that bring no character message: the layer's character and key code for each.
struct SpecialKey {
    uint8_t vk, character, code;
};
constexpr SpecialKey kSpecialKeys[] = {
    { 0x70, 0x10, 0x7A }, { 0x71, 0x10, 0x78 }, { 0x72, 0x10, 0x63 }, { 0x73, 0x10, 0x76 }, { 0x74, 0x10, 0x60 },
    { 0x75, 0x10, 0x61 }, { 0x76, 0x10, 0x62 }, { 0x77, 0x10, 0x64 }, { 0x78, 0x10, 0x65 }, { 0x79, 0x10, 0x6D },
    { 0x7A, 0x10, 0x67 }, { 0x7B, 0x10, 0x6F }, // F1 to F12
    { 0x25, 0x1C, 0x7B }, { 0x26, 0x1E, 0x7E }, { 0x27, 0x1D, 0x7C }, { 0x28, 0x1F, 0x7D }, // arrows
    { 0x2E, 0x7F, 0x75 }, { 0x24, 0x01, 0x73 }, { 0x23, 0x04, 0x77 }, { 0x21, 0x0B, 0x74 }, { 0x22, 0x0C, 0x79 },
};

const SpecialKey* Special(uint64_t vk)
{
    for (const SpecialKey& k : kSpecialKeys)
        if (k.vk == vk)
            return &k;
    return nullptr;
}

void Serve(const HostMessage& m)
{
    int32_t x = HostLParamLow(m.lParam), y = HostLParamHigh(m.lParam);
    switch (m.message) {
    case kHostMsgLButtonDown:
    case kHostMsgLButtonDblClk: TbEventPostRecord(At(kEventMouseDown, 0, m)); break;
    case kHostMsgLButtonUp: TbEventPostRecord(At(kEventMouseUp, 0, m)); break;
    case kHostMsgRButtonDown:
        if (m.wParam & kHostMkControl) {
            TbWindow* w = nullptr;
            if (TbWindowFindAtPoint({ int16_t(y), int16_t(x) }, &w) != kTbInDesk && w)
                gDrag = { w, x, y };
        }
        break;
    case kHostMsgMouseMove:
        if (gDrag.window) {
            if (!TbWindowIsListed(gDrag.window) || !(m.wParam & kHostMkRButton)) {
                gDrag = {};
                break;
            }
            MoveWindowBy(gDrag.window, x - gDrag.x, y - gDrag.y);
            gDrag.x = x;
            gDrag.y = y;
        }
        break;
    case kHostMsgRButtonUp: gDrag = {}; break;
    case kHostMsgKeyDown:
    case kHostMsgSysKeyDown:
        gRepeating = (m.lParam & kHostKeyWasDown) != 0;
        gLastKeyCode = uint8_t(m.wParam);
        if (const SpecialKey* k = Special(m.wParam))
            TbEventPostRecord(At(gRepeating ? kEventAutoKey : kEventKeyDown,
                                 k->character | (uint32_t(k->code) << 8), m));
        break;
    case kHostMsgChar:
    case kHostMsgSysChar: {
        uint32_t ch = m.wParam < 256 ? uint32_t(m.wParam) : uint32_t('?');
        TbEventPostRecord(At(gRepeating ? kEventAutoKey : kEventKeyDown, ch | (uint32_t(gLastKeyCode) << 8), m));
        break;
    }
    case kHostMsgKeyUp:
    case kHostMsgSysKeyUp: {
        const SpecialKey* k = Special(m.wParam);
        TbEventPostRecord(At(kEventKeyUp, k ? (k->character | (uint32_t(k->code) << 8)) : uint32_t(uint8_t(m.wParam)) << 8, m));
        break;
    }
    case kHostMsgActivateApp:
        TbEventPostRecord(At(kEventOperatingSystem, kOsSuspendResumeMessage | (m.wParam ? kOsResumeBit : 0), m));
        break;
    case kHostMsgDropFiles:
        if (TheFrameServices().openDocument)
            for (const std::string& path : m.texts)
                TheFrameServices().openDocument(path);
        break;
    case kHostMsgInstanceActivate:
        HostDisplayRaiseFrame();
        if (TheFrameServices().openDocument)
            for (const std::string& argument : m.texts)
                if (!argument.empty() && argument[0] != '-')
                    TheFrameServices().openDocument(argument);
        break;
    case kHostMsgPaint:
        // The windows are composited back to front into the screen, which is shown.
        TbWindowsComposite(HostDisplayScreenSurface());
        HostDisplayPresent();
        break;
    case kHostMsgClose: PostQuitRequest(); break;
    case kHostMsgQueryEndSession:
        if (m.lParam == kHostEndSessionLogOff)
            RequestLogOffQuit();
        break;
    default: break;
    }
}

} // namespace

void FramePumpEvents(uint32_t waitMs)
{
    if (HostDisplayMessageCount() == 0)
        HostDisplayPump(waitMs);
    else
        HostDisplayPump(0);
    HostMessage m;
    while (HostDisplayGetMessage(m))
        Serve(m);
    if (HostQuitRequested())
        RequestLogOffQuit();
}

TbWindow* FrameDragWindow() { return gDrag.window; }

int16_t NarrowHitTest(int16_t hit, bool fixedWidth, bool fixedHeight)
{
    if (fixedWidth) {
        switch (hit) {
        case kHitLeft:
        case kHitRight: hit = kHitNowhere; break;
        case kHitTopLeft:
        case kHitTopRight: hit = kHitTop; break;
        case kHitBottomLeft:
        case kHitBottomRight: hit = kHitBottom; break;
        default: break;
        }
    }
    if (fixedHeight) {
        switch (hit) {
        case kHitTop:
        case kHitBottom: hit = kHitNowhere; break;
        case kHitTopLeft:
        case kHitBottomLeft: hit = kHitLeft; break;
        case kHitTopRight:
        case kHitBottomRight: hit = kHitRight; break;
        default: break;
        }
    }
    return hit;
}

TrackSizes WindowTrackSizes(TbWindow* window, int32_t marginWidth, int32_t marginHeight, int32_t screenWidth,
                            int32_t screenHeight)
{
    TrackSizes t;
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    if (marginWidth == marginHeight) // equal margins are taken as the usual 8
        marginWidth = marginHeight = 8;
    auto limit = [](int32_t v, int32_t max) { return v > max ? max : v; };
    int32_t minW = e ? e->minWidth : 0, maxW = e ? e->maxWidth : 32767;
    int32_t minH = e ? e->minHeight : 0, maxH = e ? e->maxHeight : 32767;
    t.minWidth = limit(minW + marginWidth, screenWidth);
    t.maxWidth = limit(maxW + marginWidth, screenWidth);
    t.minHeight = limit(minH + marginHeight, screenHeight);
    t.maxHeight = limit(maxH + marginHeight, screenHeight);
    return t;
}

void SizeProcessWindowWithin(TbWindow* window, int32_t width, int32_t height)
{
    if (!window)
        return;
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    if (e) {
        width = width < e->minWidth ? e->minWidth : width > e->maxWidth ? e->maxWidth : width;
        height = height < e->minHeight ? e->minHeight : height > e->maxHeight ? e->maxHeight : height;
    }
    window->bounds.right = int16_t(window->bounds.left + width);
    window->bounds.bottom = int16_t(window->bounds.top + height);
}

void InstallFrameWindow()
{
    TbWindowsServeEntries();
    TbEventsServeEntries();
    TbEventsSetSource(FramePumpEvents);
}
