// The system's colours, metrics and interface fonts: one fixed table (the classic
// scheme of the platform the program was written for), the same on every machine, so
// that drawing and layout do not depend on the desktop. The screen size is what the
// display reports once it is set.
#pragma once

#include "host/Gdi.h"

#include <cstdint>

namespace gdi {

enum SysColor {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4,
    COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30,
};
// 0 for an index outside the table.
COLORREF GetSysColor(int32_t index);

enum SysMetric {
    SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4, SM_CXBORDER = 5,
    SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11,
    SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21,
    SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33,
    SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXDRAG = 68, SM_CYDRAG = 69,
    SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72,
};
// 0 for a metric outside the table.
int32_t GetSystemMetrics(int32_t index);
// The display sets the screen size (1024 x 768 until then).
void SetScreenMetrics(int32_t width, int32_t height);

enum SysFont { SYSFONT_MENU = 0, SYSFONT_MESSAGE = 1, SYSFONT_ICONTITLE = 2, SYSFONT_CAPTION = 3, SYSFONT_STATUS = 4 };
// The interface font of that kind at 96 pixels per inch; false for another kind.
bool GetSystemFont(int32_t kind, LOGFONT* font);

} // namespace gdi
