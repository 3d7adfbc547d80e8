#include "host/SystemColors.h"

#include <cstring>

namespace gdi {

namespace {

int32_t gScreenWidth = 1024, gScreenHeight = 768;

} // namespace

COLORREF GetSysColor(int32_t index)
{
    static const COLORREF table[31] = {
        RGB(212, 208, 200), RGB(58, 110, 165), RGB(10, 36, 106), RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106), RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64), RGB(212, 208, 200), RGB(0, 0, 0), RGB(255, 255, 225),
        RGB(181, 181, 181), RGB(0, 0, 128), RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
        RGB(212, 208, 200),
    };
    return index >= 0 && index < 31 ? table[index] : 0;
}

int32_t GetSystemMetrics(int32_t index)
{
    switch (index) {
    case SM_CXSCREEN: return gScreenWidth;
    case SM_CYSCREEN: return gScreenHeight;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    default: return 0;
    }
}

void SetScreenMetrics(int32_t width, int32_t height)
{
    if (width > 0 && height > 0) {
        gScreenWidth = width;
        gScreenHeight = height;
    }
}

bool GetSystemFont(int32_t kind, LOGFONT* font)
{
    if (!font || kind < SYSFONT_MENU || kind > SYSFONT_STATUS)
        return false;
    *font = LOGFONT {};
    // 8 points at 96 pixels per inch.
    font->lfHeight = -11;
    font->lfWeight = kind == SYSFONT_CAPTION ? 700 : 400;
    std::strcpy(font->lfFaceName, "Tahoma");
    return true;
}

} // namespace gdi
