/*
 * Runs the visible frame of a chart document: where its bars and rulers lie, how they are drawn,
 * and how the mouse, keys and idle time act on them. ChartComputeViewGeometry derives the places
 * from the settings, and ChartLayoutDocument stores those of the drawing and rulers in the
 * document. Scrolling and zooming then change the document's origin and redraw it. A change of the
 * view settings must therefore be followed by a layout before anything reads drawRect or a ruler
 * rectangle. Tool bar and scroll bar code recomputes its places at each use, and ChartInstallView
 * connects the module to the document hooks.
 */
#include "plugins/chart/ChartView.h"

#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartClipboard.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/gateway/PluginLanguage.h"
#include "host/SystemColors.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Room for a 21-pixel button with 3 pixels above and below it; the button rectangles depend on
// this sum.
constexpr int16_t kToolBarHeight = 27;
constexpr int16_t kRulerHHeight = 16;
constexpr int16_t kRulerVWidth = 24;
constexpr int16_t kPaletteBoxWidth = 33;
constexpr int16_t kButtonWidth = 21;
constexpr int16_t kViewMenu = 18;
// The ruler's unit: a label step of 1 per inch, 8 subdivisions.
constexpr int32_t kRulerSpacing = 72 * 1024;
constexpr int32_t kRulerLabelStep = 1;
constexpr int16_t kRulerSubdivisions = 8;
// A quarter of the label spacing, 18 * 1024. ChartRulerTicks looks this far beyond both ends so
// that marks close to an edge are considered.
constexpr int32_t kRulerWiden = 18432;

// One remembered view origin for a zoom scale. The document's scalePositions handle is a plain
// array of these, and its length is the handle's size divided by the size of this struct.
struct ScaleEntry {
    Fixed scale;
    int32_t h, v;
};

// Deeper subdivisions get shorter ticks: 8 pixels at the first halving, 5 at the second and 2 from
// there on.
int16_t TickLength(int16_t depth) { return depth == 1 ? 8 : depth == 2 ? 5 : 2; }

void Redraw(ChartDocument& doc)
{
    // Without a port the call does nothing, so callers can change the document first and ask for a
    // redraw without testing.
    if (doc.port == nullptr)
        return;
    PortSetter in(doc.port);
    ChartDrawArea(doc);
}

void CheckViewItem(ChartDocument& doc, int16_t item, bool on)
{
    // An item's check mark is the bit with its own number, so item 3 is the bit of value 8. An
    // item number outside 0 to 31 leaves the word unchanged.
    uint32_t& check = reinterpret_cast<uint32_t&>(doc.menuState[kViewMenu].spare);
    check = on ? ChartBitSet32(check, item) : ChartBitClear32(check, item);
}

bool KeyHook(ChartDocument& doc, int32_t message, int16_t modifiers) { return ChartDocumentKey(doc, message, modifiers); }

// Holds the same codes as the two function key groups in ChartDocumentKey. A code missing here
// would be taken for the help key when it arrives with character 16.
bool IsFunctionKeyCode(int16_t code)
{
    switch (code) {
    case 0x7A: case 0x78: case 0x63: case 0x76: case 0x60: case 0x61: case 0x62: case 0x64:
    case 0x65: case 0x67: case 0x69: case 0x6B: case 0x6D: case 0x6F: case 0x71: return true;
    default: return false;
    }
}

} // namespace

// Cuts the area up in a fixed order: frame, menu bar, tool bar, scroll bars, rulers, each taken
// from what the earlier ones left. It changes nothing in the document, so drawing and hit testing
// can call it freely and agree on the places.
ChartViewGeometry ChartComputeViewGeometry(const ChartDocument& doc)
{
    ChartViewGeometry g;
    const ChartSettings& s = doc.settings;
    // A window's scroll bars are the system's 16 pixels, also an area's in its window.
    g.scrollThickness = doc.inWindow || doc.kind == kChartDocWindowMenuBar ? 16 : 13;
    g.content = doc.areaRect;
    // Leaves a one-pixel line on each side for the area's frame; a reduced document uses the whole
    // rectangle.
    if (doc.kind != kChartDocReduced)
        TbRectInset(&g.content, 1, 1);
    const ChartGlobals* globals = TheChartGlobals();
    // A style height of 0 or less, or missing globals, falls back to 20 pixels.
    const int16_t barHeight = globals != nullptr && globals->menuBarStyle[0] > 0 ? globals->menuBarStyle[0] : 20;
    // A window's chart menus are in the real menu bar.
    if (s.showMenuBar && !doc.inWindow && doc.kind != kChartDocWindowMenuBar)
        g.content.top = int16_t(g.content.top + barHeight);
    const bool toolBar = s.showToolBox || s.showToolButtons;
    int16_t top = g.content.top;
    if (toolBar) {
        // The bar is one pixel wider than the content at both sides, so it covers the frame line
        // there.
        g.toolBar = TbRect { g.content.top, int16_t(g.content.left - 1), int16_t(g.content.top + kToolBarHeight),
            int16_t(g.content.right + 1) };
        top = g.toolBar.bottom;
        int16_t x = int16_t(g.content.left - 1);
        if (s.showToolBox) {
            // The box is 34 pixels wide while x advances by 33, so its last column is shared with
            // what follows. In a narrow area its right edge is held to the bar's.
            g.paletteBox = TbRect { g.toolBar.top, x, g.toolBar.bottom, std::min<int16_t>(int16_t(x + 34), int16_t(g.content.right + 1)) };
            x = int16_t(x + kPaletteBoxWidth);
        }
        if (s.showToolButtons)
            for (int i = 0; i < 7; ++i) {
                // The first two buttons have an 8-pixel gap before them, where ChartDrawToolBar
                // puts a divider. With content.left 1 and the palette box shown, the buttons start
                // at 41, 70 and 91, and from there on touch.
                if (i < 2)
                    x = int16_t(x + 8);
                g.buttons[i] = TbRect { int16_t(g.toolBar.top + 3), x, int16_t(g.toolBar.top + 24), int16_t(x + kButtonWidth) };
                x = int16_t(x + kButtonWidth);
            }
    }
    g.drawRect = g.content;
    g.drawRect.top = top;
    // A bar lies over the frame line with one of its pixels, so a 16-pixel bar takes 15 from the
    // drawing.
    if (s.showScrollV)
        g.drawRect.right = int16_t(g.drawRect.right - (g.scrollThickness - 1));
    if (s.showScrollH)
        g.drawRect.bottom = int16_t(g.drawRect.bottom - (g.scrollThickness - 1));
    const bool rulers = s.showRulerH || s.showRulerV;
    // One ruler alone still reserves both strips and sets both rectangles, so the drawing keeps
    // its place whichever ruler is on.
    if (rulers) {
        const int16_t left = g.drawRect.left, rulerTop = g.drawRect.top;
        g.drawRect.left = int16_t(g.drawRect.left + kRulerVWidth);
        g.drawRect.top = int16_t(g.drawRect.top + kRulerHHeight);
        // Uses the corner of the drawing after it moved, so the rulers line up with the drawing's
        // edges and leave the corner square free.
        g.rulerH = TbRect { rulerTop, g.drawRect.left, g.drawRect.top, g.drawRect.right };
        g.rulerV = TbRect { g.drawRect.top, left, g.drawRect.bottom, g.drawRect.left };
        g.rulerCorner = TbRect { rulerTop, left, g.drawRect.top, g.drawRect.left };
    }
    return g;
}

// Copies the computed places into the document. Scrolling, zooming to fit, the paging keys and the
// ruler marks read these copies, so they lag behind the settings until this has run.
void ChartLayoutDocument(ChartDocument& doc)
{
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    doc.contentRect = g.content;
    doc.drawRect = g.drawRect;
    doc.rulerH = g.rulerH;
    doc.rulerV = g.rulerV;
    doc.rulerCorner = g.rulerCorner;
}

TbPoint ChartScrollBy(ChartDocument& doc, int32_t dh, int32_t dv)
{
    dh = std::clamp(dh, -kChartMaxScrollStep, kChartMaxScrollStep);
    dv = std::clamp(dv, -kChartMaxScrollStep, kChartMaxScrollStep);
    if (dh != 0 || dv != 0) {
        int32_t h = 0, v = 0;
        ChartGetOrigin(doc, &h, &v);
        // Document v grows upwards while pixels grow downwards, which is why dv is subtracted and
        // dh added. A positive dv shows what lies further down.
        ChartSetOrigin(doc, h + ChartPixelsToDocLarge(doc, dh), v - ChartPixelsToDocLarge(doc, dv));
        Redraw(doc);
    }
    // Returns the pixels after the limit, not as asked, so that ScrollRepeat can set the bar to
    // what really happened. The point's order is v, then h.
    return TbPoint { int16_t(dv), int16_t(dh) };
}

std::string ChartZoomText(Fixed scale)
{
    // Tenths of a percent, rounded.
    const int64_t tenths = (int64_t(scale) * 1000 + 32768) >> 16;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
    std::string s = text;
    // One decimal is always present here, so the zeros removed stop at the point: "100.0" becomes
    // "100." and then "100". A scale of 0xAAAB gives 667 tenths and reads "66.7".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

bool ChartKeepScalePosition(ChartDocument& doc, Fixed scale, int32_t h, int32_t v)
{
    Handle list = ChartHandleOf(doc.scalePositions);
    const int32_t n = ChartIsValidHandle(list) ? TbHandleGetSize(list) / int32_t(sizeof(ScaleEntry)) : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto* e = reinterpret_cast<ScaleEntry*>(*list) + i;
        // A scale has at most one entry, so a second visit overwrites the origin kept before.
        if (e->scale == scale) {
            e->h = h;
            e->v = v;
            return true;
        }
    }
    // A full list keeps its old entries; the new scale is not remembered and false is returned.
    if (n >= kChartMaxScaleEntries)
        return false;
    if (n == 0) {
        list = ChartNewHandle(int32_t(sizeof(ScaleEntry)));
        if (list == nullptr)
            return false;
        doc.scalePositions = ChartHandleValue(list);
    } else {
        ChartSetHandleSize(list, (n + 1) * int32_t(sizeof(ScaleEntry)));
        // The resulting size is checked, not an error code: the new entry may be written only if
        // the block really grew.
        if (TbHandleGetSize(list) != (n + 1) * int32_t(sizeof(ScaleEntry)))
            return false;
    }
    // The list is dereferenced after the resize, since the block may have moved.
    reinterpret_cast<ScaleEntry*>(*list)[n] = ScaleEntry { scale, h, v };
    return true;
}

Fixed ChartFitScale(const ChartDocument& doc)
{
    const ChartDocRect page = ChartDocumentRect(doc);
    // The extent in points at 100 %, grown by 1.125.
    const double w = 3.0 * (double(page.right) - page.left) / 1024.0 * 1.125;
    const double h = 2.0 * (double(page.top) - page.bottom) / 1024.0 * 1.125;
    const double dw = doc.drawRect.right - doc.drawRect.left, dh = doc.drawRect.bottom - doc.drawRect.top;
    // An empty page or drawing would give a useless ratio, so 100 % is returned instead.
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return 0x10000;
    const double ratio = std::min(dw / w, dh / h);
    // The tighter of the two directions decides, and a small document is not enlarged beyond 100
    // %.
    return ratio >= 1.0 ? 0x10000 : Fixed(ratio * 65536.0);
}

void ChartSetScale(ChartDocument& doc, Fixed scale, TbPoint keep)
{
    if (scale <= 0)
        return;
    int32_t h = 0, v = 0;
    ChartGetOrigin(doc, &h, &v);
    // The origin is filed under the old zoom before the zoom changes, so that returning to that
    // scale finds this place again.
    ChartKeepScalePosition(doc, doc.settings.zoom, h, v);
    // Fetched after the call above, which may have created the list.
    Handle list = ChartHandleOf(doc.scalePositions);
    const int32_t n = ChartScalePositionCount(doc);
    for (int32_t i = 0; i < n; ++i) {
        const auto* e = reinterpret_cast<const ScaleEntry*>(*list) + i;
        // A scale used before goes back to its own origin and ignores keep. Asking for the present
        // zoom finds the entry just filed, so the view stays where it is.
        if (e->scale == scale) {
            ChartSetZoom(doc, scale);
            ChartSetOrigin(doc, e->h, e->v);
            Redraw(doc);
            return;
        }
    }
    // The document point under keep must be found with the old zoom; after ChartSetZoom the same
    // pixel means another point.
    const ChartDocPoint at = ChartWindowToDocPoint(doc, keep);
    ChartSetZoom(doc, scale);
    const TbPoint now = ChartDocToWindowPoint(doc, at);
    // Moves the origin by the distance the point drifted, measured at the new scale. If the point
    // under pixel 100 now lands at 150, the view moves 50 pixels right and the point is back at
    // 100.
    ChartSetOrigin(doc, h + ChartPixelsToDocLarge(doc, now.h - keep.h), v - ChartPixelsToDocLarge(doc, now.v - keep.v));
    Redraw(doc);
}

int32_t ChartScalePositionCount(const ChartDocument& doc)
{
    Handle list = ChartHandleOf(doc.scalePositions);
    return ChartIsValidHandle(list) ? TbHandleGetSize(list) / int32_t(sizeof(ScaleEntry)) : 0;
}

void ChartForgetScalePositions(ChartDocument& doc)
{
    Handle list = ChartHandleOf(doc.scalePositions);
    if (ChartIsValidHandle(list))
        ChartDisposeHandle(list);
    // Zeroed so that later calls see no list and start a new one instead of using the disposed
    // handle.
    doc.scalePositions = 0;
}

void ChartViewMenu(ChartDocument& doc, int16_t item)
{
    ChartSettings& s = doc.settings;
    switch (item) {
    case 1:
        // In a window the chart's menus are not drawn inside the area, so the item has no effect
        // and the document is not marked as modified.
        if (doc.inWindow)
            return;
        s.showMenuBar = s.showMenuBar ? 0 : 1;
        CheckViewItem(doc, 1, s.showMenuBar != 0);
        break;
    case 2:
        s.showToolButtons = s.showToolButtons ? 0 : 1;
        CheckViewItem(doc, 2, s.showToolButtons != 0);
        break;
    case 3:
        s.showToolBox = s.showToolBox ? 0 : 1;
        CheckViewItem(doc, 3, s.showToolBox != 0);
        break;
    case 4: {
        // The two scroll bars switch as a pair: if either shows, both go off; otherwise both come
        // on. The rulers below work the same way.
        const uint8_t on = (s.showScrollH || s.showScrollV) ? 0 : 1;
        s.showScrollH = s.showScrollV = on;
        CheckViewItem(doc, 4, on != 0);
        break;
    }
    case 5: {
        const uint8_t on = (s.showRulerH || s.showRulerV) ? 0 : 1;
        s.showRulerH = s.showRulerV = on;
        CheckViewItem(doc, 5, on != 0);
        break;
    }
    // An unknown item leaves before the steps below, so it neither marks the document modified nor
    // sets an event code.
    default: return;
    }
    ChartMarkModified(doc);
    doc.eventCode = int16_t(item);
    // The layout comes before the redraw so that drawing meets the new rectangles.
    ChartLayoutDocument(doc);
    Redraw(doc);
}

namespace {

// The View menu's checks follow the stored options.
void CheckViewItems(ChartDocument& doc)
{
    const ChartSettings& s = doc.settings;
    if (!doc.inWindow)
        CheckViewItem(doc, 1, s.showMenuBar != 0);
    CheckViewItem(doc, 3, s.showToolBox != 0);
    CheckViewItem(doc, 2, s.showToolButtons != 0);
    // A check needs both rulers, and the next line both scroll bars. With one of a pair showing
    // the item is unchecked, and choosing it in ChartViewMenu turns the pair off.
    CheckViewItem(doc, 5, s.showRulerH != 0 && s.showRulerV != 0);
    CheckViewItem(doc, 4, s.showScrollH != 0 && s.showScrollV != 0);
}

void LayOutHook(ChartDocument& doc)
{
    CheckViewItems(doc);
    ChartLayoutDocument(doc);
}

} // namespace

// The layout hook sets checks and rectangles without drawing; this is the entry for callers that
// also want the result on the screen.
void ChartApplyViewOptions(ChartDocument& doc)
{
    LayOutHook(doc);
    Redraw(doc);
}

// --- The tool bar ---

namespace {

constexpr uint16_t kBarGrey = 34952;
constexpr int16_t kToolIcons = 14500, kChosenToolIcons = 14600, kHoveredToolIcons = 14700;
constexpr int16_t kPaletteIcon = 10;

// The end point belongs to the line, so callers pass the last pixel, one less than a rectangle's
// right or bottom.
void LineIn(const RGBColor& c, int16_t h0, int16_t v0, int16_t h1, int16_t v1)
{
    TbForeColorSet(c);
    TbPenSetLocation(h0, v0);
    TbLineDrawToPoint(h1, v1);
}

} // namespace

// Draws one button from its current place. State 1 is chosen, 2 is under the mouse, and other
// values are plain. A hidden box or an invalid tool number draws nothing.
void ChartDrawToolButton(ChartDocument& doc, int16_t tool, int16_t state)
{
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    const bool palette = tool == kChartPaletteBox;
    if (palette ? !doc.settings.showToolBox : (!doc.settings.showToolButtons || tool < 0 || tool > 6))
        return;
    // The palette box's icon lies 3 below the bar's top and 2 inside its left edge.
    const TbRect button = palette ? TbRect { int16_t(g.paletteBox.top + 3), int16_t(g.paletteBox.left + 2),
                                        int16_t(g.paletteBox.top + 24), int16_t(g.paletteBox.left + 34) }
                                  : g.buttons[tool];
    // Centres the 16-pixel icon. A button from 41 to 62 puts it at (41 + 62 - 16) / 2 = 43, with
    // the odd pixel left over on the right.
    const int16_t h = int16_t((button.left + button.right - 16) / 2), v = int16_t((button.top + button.bottom - 16) / 2);
    const TbRect icon { v, h, int16_t(v + 16), int16_t(h + 16) };
    // Icon numbers are a base for the state plus the tool: tool 3 under the mouse is 14703, and
    // the chosen palette icon would be 14610.
    const int16_t number = int16_t((palette ? kPaletteIcon : tool) + (state == 1 ? kChosenToolIcons : state == 2 ? kHoveredToolIcons : kToolIcons));
    TbPenState pen {};
    TbPenStateGet(&pen);
    TbPenReset();
    TbBackColorSet(ChartSystemColour(gdi::COLOR_BTNFACE));
    TbRectErase(button);
    ChartSetBlack();
    TbBackColorSetClassic(30);
    // The chosen tool's icon is a pressed square of its own; the others lie on the face.
    ChartDrawIcon(icon, state == 1 ? number : int16_t(-number), kTbSrcCopy);
    if (!palette && !ChartToolAvailable(doc, tool)) {
        // Painted over the finished icon: the grey pattern in clearing mode takes away the pixels
        // under its set bits, which dims the button.
        TbPenSetPattern(kTbPatGray);
        TbPenSetMode(kTbPatBic);
        TbRectPaint(button);
    }
    TbPenStateSet(pen);
}

bool ChartToolAvailable(const ChartDocument& doc, int16_t tool)
{
    if (tool < 0 || tool > 6 || doc.toolUnavailable[tool] != 0)
        return false;
    // Tool 1 works at exactly 100 % zoom, so changing the zoom can dim or restore its button.
    return tool != 1 || doc.settings.zoom == 0x10000;
}

void ChartDrawToolBar(ChartDocument& doc)
{
    const ChartSettings& s = doc.settings;
    if (!s.showToolBox && !s.showToolButtons)
        return;
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    TbPenState pen {};
    TbPenStateGet(&pen);
    // The colours are saved here because ChartDrawToolButton changes them and puts back just the
    // pen.
    RGBColor fore {}, back {};
    TbForeColorGet(&fore);
    TbBackColorGet(&back);
    TbPenReset();
    ChartSetForeColour(ChartSystemColour(gdi::COLOR_BTNFACE));
    TbRectPaint(g.toolBar);
    const RGBColor grey { kBarGrey, kBarGrey, kBarGrey }, white { 65535, 65535, 65535 };
    // Rectangle edges lie one past the last pixel, hence the - 1. For a bar from 0 to 27 the grey
    // and white lines fall on rows 0, 1, 25 and 26.
    const int16_t left = g.toolBar.left, right = int16_t(g.toolBar.right - 1);
    const int16_t top = g.toolBar.top, bottom = int16_t(g.toolBar.bottom - 1);
    LineIn(grey, left, top, right, top);
    LineIn(white, left, int16_t(top + 1), right, int16_t(top + 1));
    LineIn(grey, left, int16_t(bottom - 1), right, int16_t(bottom - 1));
    LineIn(white, left, bottom, right, bottom);
    // The button under the mouse keeps its hover icon through a redraw.
    if (s.showToolBox)
        ChartDrawToolButton(doc, kChartPaletteBox, doc.hoverPart == kChartPaletteBox ? 2 : 0);
    if (s.showToolButtons)
        for (int16_t i = 0; i < 7; ++i) {
            if (i < 2) {
                // The divider's two lines stand in the middle of the 8-pixel gap, with 3 free
                // pixels on each side.
                const int16_t x = int16_t(g.buttons[i].left - 5);
                LineIn(grey, x, g.buttons[i].top, x, int16_t(g.buttons[i].bottom - 1));
                LineIn(white, int16_t(x + 1), g.buttons[i].top, int16_t(x + 1), int16_t(g.buttons[i].bottom - 1));
            }
            // Being under the mouse wins over being chosen, the same order ShowButton uses, so a
            // redraw and a mouse move give the same picture.
            ChartDrawToolButton(doc, i, i == doc.hoverPart ? 2 : i == doc.tool ? 1 : 0);
        }
    TbPenStateSet(pen);
    TbForeColorSet(fore);
    TbBackColorSet(back);
}

// --- Hover and tips ---

namespace {

constexpr int16_t kNoPart = -1, kToolBarPart = 8;
constexpr int16_t kTipTexts = 14512, kPaletteTip = 22, kChartPaletteTip = 24, kButtonTips = 26;

// Gives the palette box, a button from 0 to 6, kToolBarPart for the bar's empty stretches, or
// kNoPart. ChartViewIdle compares this with the last answer to notice movement.
int16_t ToolBarPartAt(const ChartDocument& doc, TbPoint p)
{
    const ChartSettings& s = doc.settings;
    if (!s.showToolBox && !s.showToolButtons)
        return kNoPart;
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    if (s.showToolBox && TbPointInRect(p, g.paletteBox))
        return kChartPaletteBox;
    if (s.showToolButtons)
        for (int16_t i = 0; i < 7; ++i)
            if (TbPointInRect(p, g.buttons[i]))
                return i;
    return TbPointInRect(p, g.toolBar) ? kToolBarPart : kNoPart;
}

void ShowButton(ChartDocument& doc, int16_t part, bool hovered)
{
    // Accepts kNoPart and kToolBarPart without drawing, so ChartViewIdle can pass the old and the
    // new part untested.
    if (part < 0 || part > kChartPaletteBox || doc.port == nullptr)
        return;
    PortSetter in(doc.port);
    ChartDrawToolButton(doc, part, hovered ? 2 : part == doc.tool ? 1 : 0);
}

// Decides which palette tip to show. Other selected objects count too, so a chart selected
// together with a text gives false.
bool OneChartSelected(const ChartDocument& doc)
{
    Handle list = ChartHandleOf(doc.objects);
    int selected = 0, charts = 0;
    for (int16_t i = 1, n = ChartHandleListCount(list); i <= n; ++i) {
        const ChartObject* o = ChartObjectOf(ChartHandleListEntry(list, i));
        if (o == nullptr || (o->flags & kChartFlagSelected) == 0)
            continue;
        ++selected;
        charts += o->kind == kChartObjChart ? 1 : 0;
    }
    return selected == 1 && charts == 1;
}

void ShowTipOf(ChartDocument& doc, int16_t part)
{
    int16_t item = 0;
    if (part == kChartPaletteBox)
        item = OneChartSelected(doc) ? kChartPaletteTip : kPaletteTip;
    else if (part >= 0 && part < 7)
        item = int16_t(kButtonTips + 2 * part);
    if (item == 0)
        return;
    // Texts come in pairs, the title at item and its explanation one after it. Button 3 has its
    // title at 26 + 6 = 32 and its text at 33.
    uint8_t title[256] = {}, text[256] = {};
    TbStringListGetItem(title, kTipTexts, item);
    TbStringListGetItem(text, kTipTexts, int16_t(item + 1));
    // The host's tip takes one text: the title, a return, the text, cut to its 80.
    uint8_t tip[256] = {};
    std::memcpy(tip + 1, title + 1, title[0]);
    int n = title[0];
    if (text[0] != 0) {
        tip[1 + n++] = '\r';
        const int more = std::min<int>(text[0], 254 - n);
        std::memcpy(tip + 1 + n, text + 1, size_t(more));
        n += more;
    }
    tip[0] = uint8_t(std::min(n, 80));
    ChartHostShowTip(tip, 0);
    // Keeps ChartViewIdle from asking again while the mouse goes on resting.
    doc.tipShown = 1;
}

// The chart under the resting mouse tells its tip for the point, as its tip mode asks
// (0 always, 1 only while the command key is down, 2 never); the element is then offered
// to its hover method. False when no tip was shown.
bool ShowChartTip(ChartDocument& doc, TbPoint mouse)
{
    if (!TbPointInRect(mouse, doc.drawRect))
        return false;
    // Works down from the object under the mouse to its record; anything that is not a chart with
    // readable record bytes ends without a tip.
    Handle object = ChartFindObjectAt(doc, mouse);
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || o->kind != kChartObjChart)
        return false;
    Handle record = ChartHandleOf(ChartObjectAs<ChartChartObject>(object)->record);
    const uint8_t* bytes = ChartRecordBytes(record);
    if (bytes == nullptr)
        return false;
    ChartTipSettings tips;
    ChartGetTipSettings(&doc, record, &tips);
    // The command key is the Control key on this keyboard.
    const bool command = (TbModifiersGet() & (kModifierCommand | kModifierControl)) != 0;
    if (tips.mode == 2 || (tips.mode == 1 && !command))
        return false;
    // The object's top left corner in window coordinates, which both messages below need to place
    // the chart.
    const TbPoint at = ChartDocToWindowPoint(doc, { o->bounds.top, o->bounds.left });
    uint8_t text[256] = {};
    int32_t found = 0;
    // Types from 100 on take a request holding the point and room for the text. The others get the
    // text buffer as the argument and the point inside found.
    if (bytes[kCrType] >= 100) {
        Chart3DTipRequest request;
        request.at = mouse;
        ChartTypeMessageAt(&doc, kChartMsgTip, &request, &found, record, at.h, at.v);
        std::memcpy(text, request.text, sizeof text);
    } else {
        // found works both ways here: it carries the mouse point into the message and must come
        // back as 1 for a tip to be shown.
        std::memcpy(&found, &mouse, sizeof mouse);
        ChartTypeMessageAt(&doc, kChartMsgTip, text, &found, record, at.h, at.v);
    }
    if (found != 1 || text[0] == 0)
        return false;
    ChartHostShowTip(text, 0);
    doc.tipShown = 1;
    TbPoint p = mouse;
    int32_t part = 0;
    ChartTypeMessageAt(&doc, kChartMsgHitTest, &p, &part, record, at.h, at.v);
    // The hit is packed in one number, the first element in the upper 16 bits and the second in
    // the lower: 0x00020005 offers 2 and 5.
    ChartOfferHover(doc, ChartDocumentHandle(doc), object, part >> 16, part & 0xFFFF);
    return true;
}

} // namespace

// Turns the mouse position at idle time into hover icons and tips. A new part updates the buttons,
// a move within a part restarts the rest time, and a long enough rest asks for a tip.
void ChartViewIdle(ChartDocument& doc, TbPoint mouse, uint32_t ticks)
{
    const bool inArea = TbPointInRect(mouse, doc.areaRect);
    // Leaving the area from the drawing, where the part stays none, clears a chart's tip.
    if (!inArea && doc.tipShown && doc.hoverPart == kNoPart) {
        const uint8_t none[1] = { 0 };
        ChartHostShowTip(none, 0);
        doc.tipShown = 0;
    }
    const int16_t part = inArea ? ToolBarPartAt(doc, mouse) : kNoPart;
    if (part != doc.hoverPart) {
        const int16_t was = doc.hoverPart;
        // Stored before the buttons are drawn, so the document already names the new part. The old
        // button then returns to plain or chosen and the new one gets its hover icon.
        doc.hoverPart = part;
        ShowButton(doc, was, false);
        ShowButton(doc, part, true);
        // Entering a part starts a fresh rest, so the time spent on the previous button does not
        // count for this one.
        doc.restPoint = mouse;
        doc.restSince = ticks;
        if (doc.tipShown && !inArea) {
            const uint8_t none[1] = { 0 };
            ChartHostShowTip(none, 0);
        }
        doc.tipShown = 0;
        return;
    }
    // One pixel of movement still counts as resting, so a slightly shaking hand does not put off
    // the tip.
    if (std::abs(mouse.h - doc.restPoint.h) > 1 || std::abs(mouse.v - doc.restPoint.v) > 1) {
        doc.restPoint = mouse;
        doc.restSince = ticks;
        doc.tipShown = 0;
        return;
    }
    if (!doc.tipShown && ticks - doc.restSince >= kChartTipTicks) {
        if (part != kNoPart)
            ShowTipOf(doc, part);
        else if (inArea && !ShowChartTip(doc, mouse))
            doc.restSince = ticks; // asked again after the next rest
    }
}

// --- Scroll bars ---

namespace {

constexpr int16_t kZoomBoxWidth = 32;
constexpr int16_t kScrollArrowStep = 32;
constexpr int32_t kScrollUnit = 8;
// The view options after the rulers: margins, page frame, zoom box.
constexpr int kZoomBoxSwitch = 2;

// The extent's pixels before the view (h to the right, v downwards) and its whole size.
void ExtentPixels(const ChartDocument& doc, int32_t* beforeH, int32_t* beforeV, int32_t* width, int32_t* height)
{
    // Differences are taken in 64 bits and then clamped, since document coordinates can lie far
    // apart. Vertically the distance is page.top minus the origin, because document v grows
    // upwards. The extent is 3 page rectangles wide and 2 high, as in ChartFitScale.
    const ChartDocRect page = ChartDocumentRect(doc);
    int32_t h = 0, v = 0;
    ChartGetOrigin(doc, &h, &v);
    *beforeH = ChartDocToPixelsReal(doc, int32_t(std::clamp<int64_t>(int64_t(h) - page.left, INT32_MIN, INT32_MAX)));
    *beforeV = ChartDocToPixelsReal(doc, int32_t(std::clamp<int64_t>(int64_t(page.top) - v, INT32_MIN, INT32_MAX)));
    *width = ChartDocToPixelsReal(doc, int32_t(std::clamp<int64_t>(3 * (int64_t(page.right) - page.left), 0, INT32_MAX)));
    *height = ChartDocToPixelsReal(doc, int32_t(std::clamp<int64_t>(2 * (int64_t(page.top) - page.bottom), 0, INT32_MAX)));
}

} // namespace

ChartScrollBarPlaces ChartPlaceScrollBars(const ChartDocument& doc)
{
    ChartScrollBarPlaces p;
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    const ChartSettings& s = doc.settings;
    const TbRect& c = g.content;
    // With content ending at right 300 and bottom 200 and a thickness of 16, the corner starts at
    // 285, 185. The horizontal bar then ends at 286 and the vertical one at 186, so they share one
    // pixel.
    const int16_t t = g.scrollThickness;
    // Both bars end where the other begins, leaving the corner square between them.
    const int16_t cornerLeft = int16_t(c.right - t + 1), cornerTop = int16_t(c.bottom - t + 1);
    if (s.showScrollH) {
        // The zoom box takes its 32 pixels from the left end of the horizontal bar;
        // ChartZoomBoxRect steps back by the same amount to find it.
        const int16_t zoomBox = s.moreSwitches[kZoomBoxSwitch] ? kZoomBoxWidth : 0;
        p.h = TbRect { cornerTop, int16_t(c.left - 1 + zoomBox), int16_t(c.bottom + 1),
            int16_t(s.showScrollV ? cornerLeft + 1 : c.right + 1) };
    }
    if (s.showScrollV) {
        // Below the tool bar or the in-area menu bar, else over the area's frame line.
        int16_t top = int16_t(c.top - 1);
        if (s.showToolBox || s.showToolButtons)
            top = g.toolBar.bottom;
        else if (s.showMenuBar && !doc.inWindow && doc.kind != kChartDocWindowMenuBar)
            top = c.top;
        p.v = TbRect { top, cornerLeft, int16_t(s.showScrollH ? cornerTop + 1 : c.bottom + 1), int16_t(c.right + 1) };
    }
    return p;
}

// Builds both controls from the document at each call, so no control has to be kept in step with
// scrolling or zooming. Either pointer may be null.
void ChartScrollBarControls(const ChartDocument& doc, TbControl* h, TbControl* v)
{
    const ChartScrollBarPlaces p = ChartPlaceScrollBars(doc);
    int32_t beforeH = 0, beforeV = 0, width = 0, height = 0;
    ExtentPixels(doc, &beforeH, &beforeV, &width, &height);
    const int32_t viewH = doc.drawRect.right - doc.drawRect.left, viewV = doc.drawRect.bottom - doc.drawRect.top;
    const bool active = doc.active != 0;
    auto fill = [active](TbControl* c, const TbRect& r, bool shown, int32_t before, int32_t extent, int32_t view) {
        if (c == nullptr)
            return;
        *c = TbControl {};
        c->procID = kTbScrollBar;
        c->rect = r;
        c->visible = shown;
        c->minimum = 0;
        // Bar values count 8-pixel units. An extent of 1000 pixels in a view of 400 gives (1000 -
        // 400) / 8 = 75, and 200 pixels before the view give the value 25.
        c->maximum = std::max<int32_t>(0, (extent - view) / kScrollUnit);
        // A view already beyond the extent widens the range rather than lying about it.
        c->maximum = std::max<int32_t>(c->maximum, before / kScrollUnit);
        // A view lying before the extent's start has a negative distance and shows as 0.
        c->value = std::clamp<int32_t>(before / kScrollUnit, 0, c->maximum);
        c->viewSize = std::max<int32_t>(0, view / kScrollUnit);
        // Dimmed with nothing to scroll, and while the document is inactive.
        c->hilite = c->maximum > 0 && active ? 0 : 255;
    };
    // A bar needs its setting on and scrollBarsHidden off. Its rectangle is filled in either way,
    // so visible must be tested before the rectangle is used.
    fill(h, p.h, doc.settings.showScrollH != 0 && !doc.scrollBarsHidden, beforeH, width, viewH);
    fill(v, p.v, doc.settings.showScrollV != 0 && !doc.scrollBarsHidden, beforeV, height, viewV);
}

void ChartDrawScrollBars(ChartDocument& doc)
{
    if (doc.port == nullptr)
        return;
    TbControl h, v;
    ChartScrollBarControls(doc, &h, &v);
    TbControlDrawInPort(&h, doc.port);
    TbControlDrawInPort(&v, doc.port);
    // The zoom box belongs to the horizontal bar and disappears with it.
    if (h.visible && doc.settings.moreSwitches[kZoomBoxSwitch])
        ChartDrawZoomBox(doc);
}

TbRect ChartZoomBoxRect(const ChartDocument& doc)
{
    const ChartScrollBarPlaces p = ChartPlaceScrollBars(doc);
    // Without the bar or the switch the answer is an empty rectangle, which ChartDrawZoomBox takes
    // as nothing to draw.
    if (!doc.settings.showScrollH || !doc.settings.moreSwitches[kZoomBoxSwitch])
        return TbRect {};
    // The bar's left edge already allows for the box. For a bar starting at 32 the box runs from 0
    // to 33 and shares one pixel column with it.
    return TbRect { p.h.top, int16_t(p.h.left - kZoomBoxWidth), p.h.bottom, int16_t(p.h.left + 1) };
}

void ChartDrawZoomBox(ChartDocument& doc)
{
    const TbRect box = ChartZoomBoxRect(doc);
    if (TbRectIsEmpty(box))
        return;
    // The font, size and style change below, so the text state is kept and put back along with the
    // pen.
    ChartTextState saved;
    ChartSaveTextState(&saved);
    TbPenState pen {};
    TbPenStateGet(&pen);
    TbPenReset();
    ChartSetBlack();
    TbRectErase(box);
    TbRectFrame(box);
    // The scale in the application font at 9 points, centred.
    const ChartGlobals* g = TheChartGlobals();
    TbTextSetFont(g != nullptr ? g->appFont : 1);
    TbTextSetSize(9);
    TbTextSetStyle(0);
    const std::string text = ChartZoomText(doc.settings.zoom);
    const int16_t width = TbTextMeasureBytes(text.data(), 0, int16_t(text.size()));
    // Centred by the measured width, with the baseline 3 pixels above the box's lower edge.
    TbPenSetLocation(int16_t((box.left + box.right - width) / 2), int16_t(box.bottom - 3));
    TbTextDrawBytes(text.data(), 0, int16_t(text.size()));
    TbPenStateSet(pen);
    ChartRestoreTextState(saved);
}

namespace {

// The document whose bar is tracked, for the repeat routine.
ChartDocument* gTrackedDocument = nullptr;
// Tells ScrollRepeat which bar is held. The tracking routine passes it just the control and the
// part, so the document and the direction travel in these two variables.
bool gTrackedVertical = false;

void ScrollRepeat(TbControl* c, int16_t part)
{
    ChartDocument* doc = gTrackedDocument;
    if (doc == nullptr)
        return;
    // A page is the full height or width of the drawing in pixels, with no overlap between pages.
    const int32_t page = gTrackedVertical ? doc->drawRect.bottom - doc->drawRect.top : doc->drawRect.right - doc->drawRect.left;
    int32_t by = 0;
    switch (part) {
    case kTbPartUpArrow: by = -kScrollArrowStep; break;
    case kTbPartDownArrow: by = kScrollArrowStep; break;
    case kTbPartPageUp: by = -page; break;
    case kTbPartPageDown: by = page; break;
    default: return;
    }
    // Within the bar's range: never before the extent's start nor past its end.
    const int32_t now = c->value * kScrollUnit;
    by = std::clamp(by, -now, std::max(0, c->maximum * kScrollUnit - now));
    // At the end of the range the clamp leaves 0, and holding the arrow then causes no more
    // redraws.
    if (by == 0)
        return;
    const TbPoint used = ChartScrollBy(*doc, gTrackedVertical ? 0 : by, gTrackedVertical ? by : 0);
    // Computed from the pixels really used, because ChartScrollBy limits large steps. A whole page
    // asked for but cut short still leaves the thumb at the right place.
    c->value = std::clamp<int32_t>((now + (gTrackedVertical ? used.v : used.h)) / kScrollUnit, c->minimum, c->maximum);
}

} // namespace

bool ChartAutoScroll(ChartDocument& doc, TbPoint point)
{
    TbControl h, v;
    ChartScrollBarControls(doc, &h, &v);
    // An arrow's step towards the pointer along each axis it is beyond, no further than
    // the bar's range goes.
    auto step = [](int16_t at, int16_t low, int16_t high, const TbControl& c) {
        // Both distances are in pixels and not negative. With 16 pixels left before the start, the
        // step is 16 instead of 32.
        const int32_t now = c.value * kScrollUnit, room = std::max(0, c.maximum * kScrollUnit - now);
        if (at < low)
            return -std::min<int32_t>(kScrollArrowStep, now);
        if (at > high)
            return std::min<int32_t>(kScrollArrowStep, room);
        return 0;
    };
    const int32_t dh = step(point.h, doc.drawRect.left, doc.drawRect.right, h);
    const int32_t dv = step(point.v, doc.drawRect.top, doc.drawRect.bottom, v);
    // False when the pointer is inside the drawing or there is no room left that way; true means
    // the view has moved.
    if (dh == 0 && dv == 0)
        return false;
    ChartScrollBy(doc, dh, dv);
    return true;
}

// True means the press belonged to a bar, whether or not anything scrolled, so the caller must not
// pass it on to the drawing.
bool ChartClickScrollBars(ChartDocument& doc, TbPoint press)
{
    TbControl bars[2];
    ChartScrollBarControls(doc, &bars[0], &bars[1]);
    for (int i = 0; i < 2; ++i) {
        TbControl& c = bars[i];
        if (!c.visible || !TbPointInRect(press, c.rect))
            continue;
        // A dimmed bar still takes the press, which would otherwise reach what lies beneath it.
        if (c.hilite == 255)
            return true;
        const int32_t before = c.value;
        // The previous values are put back after tracking, so a tracking that encloses this one
        // keeps its own document and direction.
        ChartDocument* outer = gTrackedDocument;
        const bool outerVertical = gTrackedVertical;
        gTrackedDocument = &doc;
        gTrackedVertical = i == 1;
        const int16_t part = TbControlTestPart(&c, press);
        if (part == kTbPartThumb) {
            // The thumb scrolls once, to where it is let go.
            if (TbControlTrack(&c, press, kTbNoAction) == kTbPartThumb && c.value != before) {
                // A thumb let go at 40 after starting at 25 scrolls 15 * 8 = 120 pixels.
                const int32_t by = (c.value - before) * kScrollUnit;
                ChartScrollBy(doc, i == 0 ? by : 0, i == 1 ? by : 0);
            }
        } else if (part != kTbPartNone) {
            // Arrows and page areas scroll while the button is held, through repeated calls of
            // ScrollRepeat, so nothing remains to be done on release.
            TbControlTrack(&c, press, &ScrollRepeat);
        }
        gTrackedDocument = outer;
        gTrackedVertical = outerVertical;
        return true;
    }
    return false;
}

// --- Rulers ---

void ChartSubdivideInterval(Fixed a, Fixed b, int16_t n, int16_t depth, std::vector<ChartRulerTick>* out)
{
    constexpr Fixed kThree = 3 << 16;
    // Each pass marks the middle, hands the left half to a recursive call and goes on with the
    // right half. Eight parts over 72 pixels give ticks at 9, 18, 27 and so on to 63, with lengths
    // 2, 5, 2, 8, 2, 5, 2.
    while (n >= 2 && n % 2 == 0) {
        const Fixed half = (b - a) / 2;
        // Ticks closer than 3 pixels would run together. At the smallest label spacing of 24
        // pixels, eight parts are exactly 3 wide and are still drawn.
        if (half < kThree)
            return;
        const Fixed mid = a + half;
        out->push_back(ChartRulerTick { int16_t(ChartFixedRound(mid)), TickLength(depth), 0 });
        n = int16_t(n / 2);
        ChartSubdivideInterval(a, mid, n, int16_t(depth + 1), out);
        a = mid;
        ++depth;
    }
    // What is left after the halvings may be odd; 3 parts get 2 equal short ticks. The 8 parts of
    // the present ruler go down to 1 and do not come here.
    if (n >= 2 && n % 2 == 1) {
        const Fixed step = (b - a) / n;
        if (step < kThree)
            return;
        for (int16_t i = 1; i < n; ++i)
            out->push_back(ChartRulerTick { int16_t(ChartFixedRound(a + step * i)), 2, 0 });
    }
}

// Gives the ticks between two pixels, where docStart is the distance of the first pixel from the
// ruler's zero. They come interval by interval, not sorted by position.
std::vector<ChartRulerTick> ChartRulerTicks(const ChartDocument& doc, int16_t first, int16_t last, int32_t docStart)
{
    std::vector<ChartRulerTick> ticks;
    int64_t spacing = kRulerSpacing, label = kRulerLabelStep;
    const auto toPixels = [&](int64_t units) { return double(units) * doc.settings.zoom / 65536.0 / 1024.0; };
    if (doc.settings.zoom <= 0)
        return ticks;
    // Doubles the spacing and the label together until labels stand at least 24 pixels apart. At
    // 25 % an inch is 18 pixels, so labels appear every 2 units, 36 pixels apart. The upper bound
    // ends the loop for tiny zooms.
    while (toPixels(spacing) < 24 && spacing < (int64_t(1) << 40)) {
        spacing *= 2;
        label *= 2;
    }
    const double pixelsPerUnit = toPixels(1);
    const int64_t from = int64_t(docStart) - kRulerWiden;
    const int64_t to = int64_t(docStart) + int64_t(double(last - first) / pixelsPerUnit) + kRulerWiden;
    // Division that rounds down for negative values too. For from = -1 it gives -1 where plain
    // division would give 0 and lose the marks before zero.
    int64_t k = from >= 0 ? from / spacing : -((-from + spacing - 1) / spacing);
    for (; k * spacing <= to; ++k) {
        const double px = first + double(k * spacing - docStart) * pixelsPerUnit;
        const double next = px + double(spacing) * pixelsPerUnit;
        // Length 0 marks a labelled line, which DrawRuler draws over the full ruler. Labels are
        // absolute, so they count upwards in both directions from zero.
        if (px >= first - 1 && px <= last + 1)
            ticks.push_back(ChartRulerTick { int16_t(std::lround(px)), 0, int32_t(std::llabs(k * label)) });
        // Subdivisions are made even when the labelled line itself lies outside, because part of
        // its interval may still show; the range test then drops the rest.
        std::vector<ChartRulerTick> minor;
        ChartSubdivideInterval(Fixed(px * 65536.0), Fixed(next * 65536.0), kRulerSubdivisions, 1, &minor);
        for (const ChartRulerTick& t : minor)
            if (t.at >= first && t.at <= last)
                ticks.push_back(t);
    }
    return ticks;
}

namespace {

// Declared ahead because DrawRuler ends by drawing the mark, while DrawMark is defined after it.
bool DrawMark(ChartDocument& doc, bool horizontal, bool inRuler, bool across);

void DrawRuler(ChartDocument& doc, const TbRect& r, bool horizontal)
{
    TbPenState saved {};
    TbPenStateGet(&saved);
    TbPenReset();
    const ChartGlobals* g = TheChartGlobals();
    TbTextSetFont(g != nullptr ? g->appFont : 1);
    TbTextSetSize(9);
    TbTextSetStyle(0);
    TbRectErase(r);
    const int16_t first = horizontal ? r.left : r.top, last = horizontal ? r.right : r.bottom;
    // Counted from the zero point, downward on the vertical ruler.
    const int32_t start = horizontal ? ChartWindowToDocH(doc, first) - doc.settings.gridOriginH
                                     : doc.settings.gridOriginV - ChartWindowToDocV(doc, first);
    for (const ChartRulerTick& t : ChartRulerTicks(doc, first, last, start)) {
        if (horizontal) {
            // Short ticks grow from the edge next to the drawing, and labelled lines start at the
            // opposite edge.
            TbPenSetLocation(t.at, t.length == 0 ? r.top : int16_t(r.bottom - t.length));
            TbLineDrawToPoint(t.at, int16_t(r.bottom - 1));
        } else {
            TbPenSetLocation(t.length == 0 ? r.left : int16_t(r.right - t.length), t.at);
            TbLineDrawToPoint(int16_t(r.right - 1), t.at);
        }
        if (t.length == 0) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%d", int(t.label));
            const int16_t w = TbTextMeasureBytes(text, 0, int16_t(n));
            // On the horizontal ruler the number ends just left of its line, which needs its
            // measured width; on the vertical one it stands just above the line.
            if (horizontal)
                TbPenSetLocation(int16_t(t.at - w - 1), int16_t(r.top + 8));
            else
                TbPenSetLocation(int16_t(r.left + 1), int16_t(t.at - 1));
            TbTextDrawBytes(text, 0, int16_t(n));
        }
    }
    // The border lines, one pixel inside.
    if (horizontal) {
        TbPenSetLocation(r.left, int16_t(r.bottom - 1));
        TbLineDrawToPoint(int16_t(r.right - 1), int16_t(r.bottom - 1));
        TbPenSetLocation(r.left, r.top);
        TbLineDrawToPoint(r.left, int16_t(r.bottom - 1));
    } else {
        TbPenSetLocation(r.left, r.top);
        TbLineDrawToPoint(int16_t(r.right - 1), r.top);
        TbPenSetLocation(int16_t(r.right - 1), r.top);
        TbLineDrawToPoint(int16_t(r.right - 1), int16_t(r.bottom - 1));
    }
    TbPenStateSet(saved);
    // A ruler drawn anew shows its mark where it stands, so that the next move's XOR
    // takes it away rather than leaving a second one.
    DrawMark(doc, horizontal, true, false);
}

TbPattern PatternOf(const char* hex)
{
    // Takes 16 hex digits, two for each of the 8 rows: "FF00..." gives rows of 255 and 0 in turn.
    TbPattern p {};
    for (int i = 0; i < 8; ++i) {
        unsigned v = 0;
        std::sscanf(hex + 2 * i, "%2x", &v);
        p.rows[i] = uint8_t(v);
    }
    return p;
}

bool DrawMark(ChartDocument& doc, bool horizontal, bool inRuler, bool across)
{
    if (!inRuler && !across)
        return false;
    const TbRect& r = horizontal ? doc.rulerH : doc.rulerV;
    const int16_t at = horizontal ? doc.rulerMarkH : doc.rulerMarkV;
    const int16_t first = horizontal ? r.left : r.top, last = horizontal ? r.right : r.bottom;
    // Strictly inside the ruler, so a mark neither covers the border line nor leaves the strip.
    // False tells that nothing was drawn.
    if (!(at > first && at < last))
        return false;
    TbPenState saved {};
    TbPenStateGet(&saved);
    TbPenReset();
    // With XOR, drawing the same mark twice removes it. To erase one, the stored position, the
    // rectangles and both flags must be the same as when it was drawn.
    TbPenSetMode(kTbPatXor);
    // The mark of the horizontal ruler is a vertical line, so its pattern changes by row; the
    // other mark is horizontal and changes by column. Both come out dotted.
    TbPenSetPattern(PatternOf(horizontal ? "FF00FF00FF00FF00" : "AAAAAAAAAAAAAAAA"));
    if (horizontal) {
        const int16_t from = inRuler ? r.top : r.bottom;
        // With across the line goes on from the ruler through the whole drawing; without inRuler
        // it starts at the ruler's edge instead.
        const int16_t to = across ? doc.drawRect.bottom : r.bottom;
        TbPenSetLocation(at, from);
        TbLineDrawToPoint(at, int16_t(to - 1));
    } else {
        const int16_t from = inRuler ? r.left : r.right;
        const int16_t to = across ? doc.drawRect.right : r.right;
        TbPenSetLocation(from, at);
        TbLineDrawToPoint(int16_t(to - 1), at);
    }
    TbPenStateSet(saved);
    return true;
}

} // namespace

void ChartDrawHRuler(ChartDocument& doc, const TbRect& ruler) { DrawRuler(doc, ruler, true); }
void ChartDrawVRuler(ChartDocument& doc, const TbRect& ruler) { DrawRuler(doc, ruler, false); }
bool ChartDrawHRulerMark(ChartDocument& doc, bool inRuler, bool across) { return DrawMark(doc, true, inRuler, across); }
bool ChartDrawVRulerMark(ChartDocument& doc, bool inRuler, bool across) { return DrawMark(doc, false, inRuler, across); }

void ChartTrackRulerMarks(ChartDocument& doc, TbPoint mouse, bool h, bool v)
{
    if (!doc.settings.showRulerH && !doc.settings.showRulerV)
        return;
    if (doc.settings.showRulerH && mouse.h != doc.rulerMarkH) {
        // Draws at the old position to erase, stores the new one and draws again; storing first
        // would leave the old mark on the screen. The erasing uses the h passed now, so it should
        // not change between moves while a mark shows.
        ChartDrawHRulerMark(doc, true, h);
        doc.rulerMarkH = mouse.h;
        ChartDrawHRulerMark(doc, true, h);
    }
    if (doc.settings.showRulerV && mouse.v != doc.rulerMarkV) {
        ChartDrawVRulerMark(doc, true, v);
        doc.rulerMarkV = mouse.v;
        ChartDrawVRulerMark(doc, true, v);
    }
}

// --- Keys ---

bool ChartDocumentKey(ChartDocument& doc, int32_t message, int16_t modifiers)
{
    // The message holds the character in its low byte and the key code in the next one. The
    // character is tried first and the code later, for the function keys.
    int16_t key = int16_t(message & 0xFF);
    const int16_t code = int16_t((message >> 8) & 0xFF);
    const bool command = (modifiers & kModifierCommand) != 0;
    // At least 1, so paging still moves in a drawing less than 8 pixels high.
    const int16_t pageUnits = int16_t(std::max(1, (doc.drawRect.bottom - doc.drawRect.top) / 8));
    switch (key) {
    case 1:
    case 4:
    case 11:
    case 12: {
        // Scroll-bar units of 8 pixels; the view stays on the document's extent.
        const int32_t units = key == 11 ? -pageUnits : key == 12 ? pageUnits : key == 1 ? -32767 : 32767;
        // Keys 1 and 4 ask for 32767 units, far more than a page; the clamp below holds the wish
        // to the document's extent.
        int32_t h = 0, v = 0;
        ChartGetOrigin(doc, &h, &v);
        const ChartDocRect page = ChartDocumentRect(doc);
        const int32_t visible = ChartPixelsToDocLarge(doc, doc.drawRect.bottom - doc.drawRect.top);
        // The lowest origin still fills the view: with top 0, bottom -1000 and 400 visible it is
        // -600. If 1500 are visible, the minimum gives 0, so the lower limit stays at or below the
        // upper one, as clamp requires.
        const int64_t lowest = std::min<int64_t>(page.top, int64_t(page.bottom) + visible);
        const int64_t wanted = std::clamp<int64_t>(int64_t(v) - int64_t(ChartPixelsToDocLarge(doc, units * 8)), lowest, page.top);
        const int32_t pixels = ChartDocToPixelsReal(doc, int32_t(int64_t(v) - wanted));
        if (pixels != 0)
            ChartScrollBy(doc, 0, pixels);
        return true;
    }
    case 16:
        // The function keys share the help key's character; their key codes tell them.
        if (IsFunctionKeyCode(code))
            break;
        // The chart's help when it has one; else the key is the host's.
        if (ChartOpenHelp())
            return true;
        TbBeep(1);
        return false;
    // From here on this key acts as character 8; message keeps the original.
    case 127: key = 8; break;
    default: break;
    }
    // Typed characters without the command key go to the text being edited. With no such text
    // false is returned, which leaves the key to the caller.
    if (!command && ((key >= 32 && key <= 126) || key == 13 || key == 9)) {
        if (doc.editedText == 0)
            return false;
        ChartMarkModified(doc);
        ChartTextTypeKey(doc, uint8_t(key));
        Redraw(doc);
        return true;
    }
    // The special keys.
    switch (key) {
    case 3: {
        if (doc.editedText == 0)
            return false;
        ChartEndTextEdit(doc);
        // Ending the edit also returns to tool 0, so the next click does not start another text.
        doc.tool = 0;
        Redraw(doc);
        return true;
    }
    case 8:
        // Without the command key the selection goes, or the character before the caret.
        if (!command) {
            // Text being edited comes before selected objects, so deleting a character cannot
            // remove the object that holds it.
            if (doc.editedText != 0) {
                ChartMarkModified(doc);
                ChartTextTypeKey(doc, 8);
            } else if (ChartSelectionCount(doc) > 0) {
                ChartClearObjects(doc);
            }
            Redraw(doc);
        }
        // The key counts as used even with the command key down or nothing to delete.
        return true;
    case 28:
    case 29:
    case 30:
    case 31: {
        // With nothing selected the arrow keys are still taken, so they do not reach the caller as
        // unused keys.
        if (ChartSelectionCount(doc) == 0)
            return true;
        const bool grid = (modifiers & kModifierControl) != 0;
        // The command key makes the arrows change the size instead of the position; the control
        // key is handed on as the grid choice.
        const int16_t error = command ? ChartNudgeSize(doc, key, grid) : ChartNudgeSelection(doc, key, grid);
        if (error != 0 && TheChartGlobals() != nullptr)
            TheChartGlobals()->lastError = error;
        Redraw(doc);
        return true;
    }
    default: break;
    }
    // The function keys.
    switch (code) {
    case 0x7A:
    case 0x78:
    case 0x63:
    case 0x76: {
        // Undo, cut, copy and paste, as the edit menu runs them.
        const int16_t item = code == 0x7A ? 1 : code == 0x78 ? 3 : code == 0x63 ? 4 : 5;
        const int16_t error = ChartRunMenuCommand(doc, kChartEditMenu, item);
        // Cancelling is the user's choice and does not overwrite the last error.
        if (error != 0 && error != kChartErrCancelled && TheChartGlobals() != nullptr)
            TheChartGlobals()->lastError = error;
        Redraw(doc);
        return true;
    }
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x64:
    case 0x65:
    case 0x67:
    case 0x69:
    case 0x6B:
    case 0x6D:
    case 0x6F:
    // The remaining function keys are taken without any effect.
    case 0x71: return true;
    default: break;
    }
    // What remains can be only a menu shortcut: the command key without option.
    if (!command || (modifiers & kModifierOption) != 0)
        return false;
    if (TheChartGlobals() != nullptr)
        TheChartGlobals()->commandOrigin = 1;
    // In an area the chart's own shortcuts want shift; the host keeps the plain ones.
    if (doc.kind != kChartDocWindowMenuBar && (modifiers & kModifierShift) == 0)
        return false;
    // Uses the character from the message, not key, which may have been changed from 127 to 8
    // above.
    return ChartRunMenuKey(doc, uint8_t(message & 0xFF));
}

bool ChartOfferHover(ChartDocument& doc, int32_t document, Handle chartObject, int32_t element1, int32_t element2)
{
    // A name that came with a pasted or imported chart is not ours to call.
    if (doc.formulasHeld)
        return false;
    const ChartObject* o = ChartObjectOf(chartObject);
    if (o == nullptr || o->kind != kChartObjChart)
        return false;
    Handle record = ChartHandleOf(ChartObjectAs<ChartChartObject>(chartObject)->record);
    const uint8_t* bytes = ChartRecordBytes(record);
    // A record that ends at or before the name's offset has no length byte to read.
    if (bytes == nullptr || TbHandleGetSize(record) <= kChartHoverNameOffset)
        return false;
    uint8_t name[256] = {};
    // The bytes that can follow the length byte. A record ending 11 bytes after the offset has
    // room for 10 characters, and the name is cut to the smallest of its stored length, this room
    // and 31.
    const int32_t room = TbHandleGetSize(record) - kChartHoverNameOffset - 1;
    const uint8_t length = uint8_t(std::min<int32_t>(bytes[kChartHoverNameOffset], std::min<int32_t>(room, 31)));
    if (length == 0)
        return false;
    name[0] = length;
    std::memcpy(name + 1, bytes + kChartHoverNameOffset + 1, length);
    int32_t number = 0;
    // Without a method of that name the hover is not offered, and no parameters are made.
    if (ChartHostFindMethod(name, &number) != 0 || number < 1)
        return false;
    Handle params = nullptr;
    if (ChartNewParamList(4, &params) != 0)
        return false;
    const int32_t values[4] = { document, o->id, element1, element2 };
    // Parameter entries count from 1 while the array counts from 0. The method receives the
    // document, the object's id and the two elements, in this order.
    for (int16_t i = 0; i < 4; ++i)
        LanguageRecordToGateway(MakeLong(values[i]), ChartParamEntry(params, int16_t(i + 1)));
    ChartHostCallMethod(number, params, 4);
    // The list is made and disposed of here; true means that the method was called, whatever came
    // of it.
    ChartDisposeHandle(params);
    return true;
}

// Must run before documents rely on these hooks. Layout, keys and idle work reach this module
// through them, and the remembered scale positions are released when a document's contents are
// freed.
void ChartInstallView()
{
    ChartDocumentHooks& h = TheChartDocumentHooks();
    h.KeyDown = &KeyHook;
    h.LayOut = &LayOutHook;
    h.Idle = [](ChartDocument& doc) {
        // The mouse is taken in the current port's local coordinates and passed on as it is to be
        // compared with areaRect.
        TbPoint mouse {};
        TbMouseGetLocal(&mouse);
        ChartViewIdle(doc, mouse, TbTicksGet());
    };
    h.FreeContents = &ChartForgetScalePositions;
}
