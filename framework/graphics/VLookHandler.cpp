#include "framework/graphics/VLookHandler.h"

#include "framework/core/VEngine.h"
#include "host/Gdi.h"

namespace {

VLookHandler* gLookHandlers[8] = {};
int32_t gLogPixelsX = 96, gLogPixelsY = 96;

} // namespace

int32_t BuiltInLookColor(int32_t code)
{
    static const int32_t greys[11] = { 255, 230, 204, 179, 153, 128, 104, 77, 52, 26, 0 };
    if (code >= 0 && code <= 10)
        return greys[code] | greys[code] << 8 | greys[code] << 16;
    switch (code) {
    case 11: return 0xFF;
    case 12: return 0xFF00;
    case 13: return 0xFF0000;
    case 14: return 0xFFFF;
    case 15: return 0xFF0FFF;
    case 16: return 0xFFFF00;
    default: return -1;
    }
}

int32_t VLookHandler::GetColor(int32_t code) const { return BuiltInLookColor(code); }

void InitLookHandlers()
{
    if (LookHandlersAreMade())
        return;
    gLookHandlers[1] = new VMacLookHandler;
    gLookHandlers[2] = new VWinLookHandler;
    gLookHandlers[3] = new VWinLookHandler;
    gLookHandlers[4] = new VCopLookHandler;
    gLookHandlers[5] = new VCopLookHandler;
    // The system is of version class 7 (XP and later), so entry 6 is the XP look.
    gLookHandlers[6] = new VXPLookHandler;
    gLookHandlers[7] = new VMacLookHandler;
    gdi::HDC memory = gdi::CreateSurfaceDC(nullptr);
    gLogPixelsX = gdi::GetDeviceCaps(memory, gdi::LOGPIXELSX);
    gLogPixelsY = gdi::GetDeviceCaps(memory, gdi::LOGPIXELSY);
    gdi::DeleteDC(memory);
}

void ReleaseLookHandlers()
{
    for (VLookHandler*& h : gLookHandlers) {
        delete h;
        h = nullptr;
    }
}

bool LookHandlersAreMade() { return gLookHandlers[6] != nullptr; }

VLookHandler* GetLookHandler(int32_t look)
{
    if (look < 1 || look > 7)
        look = 6;
    return gLookHandlers[look];
}

VLookHandler* GetCurrentLookHandler() { return GetLookHandler(EngineGetApplicationLook()); }

int32_t GetCurrentLookColor(int32_t code)
{
    VLookHandler* h = GetCurrentLookHandler();
    return h ? h->GetColor(code) : BuiltInLookColor(code);
}

int32_t GetScreenLogPixelsX() { return gLogPixelsX; }
int32_t GetScreenLogPixelsY() { return gLogPixelsY; }
