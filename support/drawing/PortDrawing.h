// Small drawing routines over the toolbox ports: packed colours and the look colour
// table, saving and restoring a port's colours, clipping, text cut with an ellipsis,
// small and colour icons, push buttons of the classic look, ports made and released,
// and port field accessors. Everything draws into the current port.
//
// A packed colour is 0x00BBGGRR (red in the low byte); each byte b becomes the part
// b * 257. Saved colours are 12 bytes: the back colour, then the fore colour.
// A small-icon list ('SICN') holds 32 bytes per icon: 16 rows of 2 bytes.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/DialogItems.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"
#include "toolbox/Windows.h"

#include <cstdint>
#include <functional>
#include <vector>

struct SavedColors {
    RGBColor back;
    RGBColor fore;
};
static_assert(sizeof(SavedColors) == 12, "saved colours are 12 bytes");

// Colours.
void PackedToRGB(uint32_t packed, RGBColor* color);
void SetForeColorPacked(uint32_t packed);
void SetBackColorPacked(uint32_t packed);
// Index 0-6 of the look colour table: black, dark grey, light grey, white, black, grey,
// white. Other indexes give black.
uint32_t LookColor(int16_t index);
enum : int16_t {
    kLookBlack = 0,
    kLookDark = 1,
    kLookLight = 2,
    kLookWhite = 3,
    kLookFrame = 4,
    kLookShade = 5,
    kLookHighlight = 6,
};
void SavePortColors(SavedColors* saved);
void RestorePortColors(const SavedColors& saved);
// Colour drawing (on by default): only then do the two below act.
void SetColorDrawing(bool on);
bool ColorDrawing();
void SaveColorsForDrawing(SavedColors* saved);
void RestoreColorsForDrawing(const SavedColors& saved);
void ResetPortDrawingState();

// Clipping.
void ClipToRectInRegion(TbRgnHandle region, const TbRect& rect);
void ClipToOvalInRegion(TbRgnHandle region, const TbRect& rect);
bool RectIsVisible(const TbRect& rect);
void SetClipAndDispose(TbRgnHandle region);

// Text: drawn at the pen; cut with "..." when as wide as maxWidth or wider.
void DrawTextFitted(const char* text, int16_t length, int16_t maxWidth);
void DrawPStringFitted(ConstStringPtr text, int16_t maxWidth);
int16_t CountReturns(ConstStringPtr text);

// Icons.
// Icon `index` of 'SICN' list `id` in or-mode; `point` is its top-left corner when
// topLeft is set, else its bottom-right corner. False when the icon is missing.
bool DrawSmallIcon(int16_t id, int16_t index, TbPoint point, bool topLeft);

// A colour icon: indexed pixels with their colour table and a one-bit mask over the
// same bounds.
struct ColorIcon {
    TbRect bounds { 0, 0, 0, 0 };
    int16_t depth = 8;
    int32_t rowBytes = 0;
    std::vector<uint8_t> pixels;
    std::vector<RGBColor> colors;
    int32_t maskRowBytes = 0;
    std::vector<uint8_t> mask;
};
void DrawColorIcon(const TbRect& rect, const ColorIcon& icon);
void DrawColorIconDimmed(const TbRect& rect, ColorIcon& icon);
// mode 0 mixes each part halfway to white; any other mode uses LightenColor.
void DrawColorIconLightened(const TbRect& rect, ColorIcon& icon, int16_t mode);
void LightenColor(RGBColor* color);
int16_t StateIconId(int16_t value, bool dimmed, bool direct);
int16_t StateIconIdSecondSet(int16_t value, bool dimmed);
void DrawStateIcon(const TbRect& rect, int16_t value, bool dimmed, bool direct);
void DrawStateIconSecondSet(const TbRect& rect, int16_t value, bool dimmed);

// The colour icons by resource number; the icon layer fills it (default: none).
struct DrawingUtilityServices {
    std::function<ColorIcon*(int16_t id)> ColorIconById = [](int16_t) -> ColorIcon* { return nullptr; };
};
DrawingUtilityServices& TheDrawingUtilityServices();

// Controls of the classic look. state: -1 or 0 up, 1 pressed.
void DrawBevelFrame(const TbRect& rect, uint32_t light, uint32_t dark);
void DrawPushButton(const TbRect& rect, int16_t state, bool dimmed, bool focus, bool isDefault, ConstStringPtr title);
void DrawButtonTitle(const TbRect& rect, int16_t state, bool dimmed, ConstStringPtr title);
void DrawEngravedTitle(const TbRect& rect, int16_t state, bool engraved, ConstStringPtr title);
void DrawSquareButton(const TbRect& rect, int16_t state, bool engraved, bool focus, bool isDefault, ConstStringPtr title);

// The classic drawings of a form's buttons, check boxes and radio buttons: a 12 x 12
// mark centred on the left edge, the title in the rest of the rectangle through the
// form runtime's text box. value 0 is off; dimmed marks are grey.
inline constexpr int16_t kFormMarkSize = 12;
void DrawFormCheckBox(const TbRect& rect, int16_t value, bool dimmed, ConstStringPtr title);
void DrawFormRadioButton(const TbRect& rect, int16_t value, bool dimmed, ConstStringPtr title);
void DrawFormButton(const TbRect& rect, int16_t state, bool dimmed, bool isDefault, ConstStringPtr title);

// Ports and windows.
TbPort* NewPort();
void DisposePort(TbPort* port);
void GetWindowGlobalRect(TbWindow* window, TbRect* rect);

// Pops the menu up at a global point with `item` under it when it has at least one
// item; the layer's answer (menu id * 65536 + item), 0 when nothing was chosen or the
// menu is empty.
int32_t PopUpMenuAt(TbMenu* menu, TbPoint globalPoint, int16_t item);
// The same for a point local to a form object's window and a menu of the current menu
// list found by id; 0 when there is no such menu. The current port is kept.
int32_t PopUpMenuForObject(TbWindow* window, TbPoint localPoint, int16_t menuId, int16_t item);

// PortSetter (toolbox/Ports.h) keeps the current port and its drawing state.

// Port accessors.
inline void PortForeColor(const TbPort* port, RGBColor* color) { *color = port->foreColor; }
inline void PortBackColor(const TbPort* port, RGBColor* color) { *color = port->backColor; }
inline void PortClipRegion(const TbPort* port, TbRgnHandle region)
{
    if (port->clipRegion)
        TbRegionCopy(port->clipRegion, region);
}
inline int16_t PortTextFont(const TbPort* port) { return port->textFont; }
inline int16_t PortTextMode(const TbPort* port) { return port->textMode; }
inline int16_t PortTextSize(const TbPort* port) { return port->textSize; }
inline TbPoint PortPenLocation(const TbPort* port) { return port->penLocation; }
inline bool PortRecordsPicture(const TbPort* port) { return port->pictureSave != nullptr; }
inline TbPort* WindowPort(TbWindow* window) { return window ? &window->port : nullptr; }
// The port's pixels as a bit map: 32-bit pixels of its surface, bounded by its port
// rectangle. False (map untouched) for a port without pixels.
bool PortPixelMap(const TbPort* port, TbBitMap* map);
// A dialog's window and port (the same record); null for a dialog without a window.
inline TbWindow* DialogWindow(const TbDialog* dialog) { return dialog ? dialog->window : nullptr; }
inline TbPort* DialogPort(const TbDialog* dialog) { return WindowPort(DialogWindow(dialog)); }
// A control's highlight byte: 0 active, 255 inactive, else the highlighted part.
inline uint8_t ControlHighlight(const TbControl* control) { return control ? uint8_t(control->hilite) : 0; }
