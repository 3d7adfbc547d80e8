// Window chores.
#include "support/windows/WindowChores.h"

#include "framework/memory/LastError.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/Pascal.h"
#include "support/services/DrawingHelperServices.h"
#include "support/services/ListServices.h"
#include "toolbox/Fonts.h"
#include "toolbox/System.h"

#include <cstring>

namespace {

constexpr int16_t kDesignProcess = 1;

int16_t gMenuBarHeight = kTbMenuBarHeight;

// Comparing the length byte first keeps memcmp within both strings. The match is exact, upper and
// lower case included.
bool PStringsSame(ConstStringPtr a, ConstStringPtr b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

// All three conditions must hold; otherwise the design title setters leave the window's title
// alone.
bool DesignTitlesAllowed()
{
    DrawingHelperServices& s = TheDrawingHelperServices();
    return s.CurrentProcessNumber() == kDesignProcess && s.DesignEnvironmentActive() && !s.DesignTitlesSuppressed();
}

} // namespace

void SetWindowTitleIfChanged(TbWindow* window, ConstStringPtr title)
{
    if (!window || !title)
        return;
    Str255 current;
    TbWindowGetTitle(window, current);
    if (!PStringsSame(current, title))
        TbWindowSetTitle(window, title);
}

void SetDesignWindowTitle(TbWindow* window, ConstStringPtr title)
{
    if (DesignTitlesAllowed())
        SetWindowTitleIfChanged(window, title);
}

void SetDesignWindowTitleIndexed(TbWindow* window, int16_t table, int16_t list, int16_t item)
{
    // Tested up front so that no string or table name is fetched for a title that would not be
    // set.
    if (!DesignTitlesAllowed())
        return;
    Str255 text, name, title;
    GetIndexedString(text, list, item);
    TheDrawingHelperServices().TableName(table, name);
    AppendPString(title, text, name);
    SetWindowTitleIfChanged(window, title);
}

void DrawPictureGuarded(Handle picture, const TbRect& rect)
{
    // The null test keeps a missing current port from matching a missing printing port and passing
    // for printing.
    bool printing = TbPortCurrent() != nullptr && TbPortCurrent() == TheDrawingHelperServices().PrintingPort();
    // Each setting's earlier value is kept here and put back in reverse order after the drawing,
    // so the caller's settings survive.
    intptr_t option = TbLayerOption(kPictureDrawOption, true, printing ? 0 : 1);
    bool alert = MemoryAlertAllowed();
    SetMemoryAlertAllowed(false);
    int16_t setting = TbOrd61(1);
    TbPictureDraw(picture, rect);
    TbOrd61(setting);
    SetMemoryAlertAllowed(alert);
    TbLayerOption(kPictureDrawOption, true, option);
}

void CurrentFontInfo(TbFontInfo* info) { TbFontGetMetrics(info); }

int16_t GetMenuBarHeight() { return gMenuBarHeight; }
void SetMeasuredMenuBarHeight(int16_t height) { gMenuBarHeight = height; }

void InstallMenuBar(int16_t bar)
{
    DrawingHelperServices& s = TheDrawingHelperServices();
    // The drawing has to stay between the two notifications, 41 before it and 40 after it.
    s.NotifyExternalWindows(41);
    TheListServices().DrawProcessMenuBar(bar);
    s.NotifyExternalWindows(40);
}

void BringWindowToFront(TbWindow* window) { TheDrawingHelperServices().SelectProcessWindow(window); }

bool TrackZoomBox(TbWindow* window, TbPoint point, int16_t part) { return TbWindowTrackZoomBox(window, point, part); }

void SetTextEditAutoScroll(TbTextEdit* edit) { TbTextEditSetAutoScroll(edit, true); }

void SetControlValueQuietly(TbControl* control, int16_t value)
{
    if (control == nullptr)
        return;
    TbRgnHandle saved = TbRegionNew();
    TbRgnHandle empty = TbRegionNew();
    if (saved == nullptr || empty == nullptr) {
        TbRegionDispose(saved);
        TbRegionDispose(empty);
        return;
    }
    TbClipGetRegion(saved);
    TbRegionSetEmpty(empty);
    // With an empty clip, setting the value and showing the control leave no marks. The old clip
    // must come back before its region is disposed.
    TbClipSetRegion(empty);
    if (TbControlGetValue(control) != value)
        TbControlSetValue(control, value);
    // Runs even when the value was already right, so the control ends up shown either way.
    TbControlShow(control);
    TbClipSetRegion(saved);
    TbRegionDispose(empty);
    TbRegionDispose(saved);
}

void DrawBetaBanner(uint32_t version, int16_t statusLineHeight)
{
    // For example, 0xB1230000 >> 28 is 0xB and draws, while 0xA1230000 gives 0xA and returns.
    if ((version >> 28) != 0xB)
        return;
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    char text[64];
    // At most 8 + 8 + 17 = 33 characters, so the text fits the buffer and n is the exact number of
    // bytes to draw.
    int n = std::snprintf(text, sizeof text, "Version %X, Beta, Not Debug", version);
    // Colours, font, mode and face are read before the first change, so that the port gets them
    // back after the text.
    RGBColor fore = port->foreColor, back = port->backColor;
    int16_t font = port->textFont, mode = port->textMode;
    uint8_t face = port->textFace;
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbTextSetFont(kTbFontApplication);
    TbTextSetStyle(0);
    TbTextSetMode(kTbSrcCopy);
    // The baseline sits 5 above the status line: a bottom of 400 and a status line of 16 give 379.
    TbPenSetLocation(int16_t(port->portRect.left + 5), int16_t(port->portRect.bottom - statusLineHeight - 5));
    TbTextDrawBytes(text, 0, int16_t(n));
    TbTextSetFont(font);
    TbTextSetStyle(face);
    TbTextSetMode(mode);
    TbForeColorSet(fore);
    TbBackColorSet(back);
}
