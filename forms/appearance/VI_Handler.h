// A look: the object that draws interface objects and makes their trackers. The base
// fixes the drawing sequence (DrawObject), the colours by code, the operations every
// look fills in and the drawing routines several looks share (text in a box, arrows,
// button grids, tabs, ruler ticks, blends). Its own drawing operations mostly invert
// the bounds; the looks draw for real.
#pragma once

#include "forms/appearance/VIObj.h"
#include "host/Gdi.h"

#include <cstdint>

class VLookHandler;

namespace appearance {

class VI_Handler;

// The mouse tracker of one pressed object: fed the press, the moves in and out and
// the release by VI_Handler::TrackObject.
class VI_Tracker : public VObject {
public:
    ~VI_Tracker() override = default;
    virtual void MouseDown(TbPoint point) = 0;
    virtual void Enter(TbPoint point) = 0;
    virtual void MoveInside(TbPoint point) = 0;
    virtual void Exit(TbPoint point) = 0;
    virtual void MouseUp(TbPoint point) = 0;

    VI_Handler* look = nullptr;
    VIObj* object = nullptr;
    bool done = false;
    TbPoint startPoint { 0, 0 };
    uint32_t startTime = 0;
    bool longClickWanted = false, arrowClickWanted = false, changed = false;
};

// The id kind under which looks cross a 32-bit field (toolbox/IdTable).
inline constexpr uint32_t kLookIdKind = 22;

// The geometry of a ruler or thermometer: range, value, orientation and bar position.
struct VI_ThermoRulerInfo {
    double minimum = 0, maximum = 0, step = 0, value = 0;
    int16_t flags = 0;
    uint8_t format[32] { 0 };
    bool vertical = false;
    int32_t length = 0;   // pixels of the long side less the end margins
    int32_t position = 0; // the bar's end, clamped into the track, plus half the margin
    // From the object's range record, else its title; the margin is the sum of both
    // end margins.
    void Compute(const VIObj& object, int32_t margin);
};

class VI_Handler : public VObject {
public:
    explicit VI_Handler(int16_t lookNumber) : lookNumber_(lookNumber) { }
    ~VI_Handler() override = default;
    int16_t LookNumber() const { return lookNumber_; }

    virtual void Initialize() { }
    virtual void Terminate() { }
    virtual void InitObject(VIObj& object);
    virtual void Draw(VIObj& object);
    virtual int16_t GetTitleBaseline(VIObj& object);
    virtual void DrawTitlePart(VIObj& object, int16_t a, int16_t b);
    virtual void GetTextRect(VIObj& object, TbRect* rect);
    virtual bool IsPartEnabled(int32_t a, int32_t b);
    virtual void SetPartHilite(int32_t, int32_t) { }
    virtual void SetPartValue(int32_t, int32_t) { }
    virtual void SetPartMinimum(int32_t, int32_t) { }
    virtual void SetPartMaximum(int32_t, int32_t) { }
    virtual void ApplyColors(VIObj& object);
    virtual void GetColors(VIObj& object, RGBColor* fore, RGBColor* back);
    virtual bool IsButton(VIObj& object);
    virtual void PrepareObject(VIObj&) { }
    virtual void GetFrameRect(VIObj& object, TbRect* rect);
    virtual bool IsThemedPart(VIObj&) { return false; }
    virtual bool HasNativeLook(int32_t) { return false; }
    virtual bool NeedsOffscreenInWindow(VIObj&) { return false; }
    virtual bool NeedsOffscreenOnPort(VIObj&) { return false; }
    virtual bool HasTransparentBackground(VIObj& object);
    virtual void GetTitleBounds(TbRect* rect, VIObj& object);
    virtual void NoteDrawState(int32_t, int32_t) { }
    virtual void GetExtraSize(VIObj&, int16_t* width, int16_t* height);

    // The drawing operations, in slot order.
    virtual void DrawEmptyArea(VIObj& object);
    virtual void DrawPushButton(VIObj& object);
    virtual void DrawRadioOrCheck(VIObj& object);
    virtual void DrawBorderedArea(VIObj& object);
    virtual void DrawRectangle(VIObj& object);
    virtual void DrawRoundRect(VIObj& object);
    virtual void DrawThermometer(VIObj& object);
    virtual void DrawRuler(VIObj& object);
    virtual void DrawTabControl(VIObj& object);
    virtual void DrawButtonGrid(VIObj& object);
    virtual void DrawComboBox(VIObj& object);
    virtual void DrawPopupMenu(VIObj& object);
    virtual void DrawGroupBox(VIObj& object);
    virtual void DrawBevelFrame(VIObj& object);
    virtual void DrawDial(VIObj& object);
    virtual void DrawLine(VIObj& object);
    virtual void DrawBoolean(VIObj& object);
    virtual void DrawOval(VIObj& object);
    virtual void DrawSeparatorLine(VIObj& object);
    virtual void DrawScrollBar(VIObj&) { }
    virtual void DrawBevelButton(VIObj& object);
    // The title (the parameter text's first field), its backslash breaks made lines,
    // each centred in the look's content rectangle.
    void DrawBevelTitle(VIObj& object);

    virtual bool HasPartCache(int32_t) { return false; }
    virtual void TrackTabClick(VIObj& object, TbPoint point);
    virtual void LayoutTabs(VIObj& object);
    virtual bool GetLookColor(int32_t, RGBColor*) { return false; }
    // The framework's look handler whose numbered colours this look uses (3).
    virtual VLookHandler* GetFrameworkLook();
    // The look number whose framework colours give the standard colours (GetColors):
    // the look's own.
    virtual int16_t ColorLookNumber() const { return lookNumber_; }
    virtual bool GetGridCellRect(const TbRect& bounds, int32_t n, int32_t columns, int32_t rows, TbRect* cell);
    virtual int32_t HitTestGrid(const TbRect& bounds, int32_t columns, int32_t rows, int32_t defaultCell, TbPoint point);
    virtual void DrawGridCell(const TbRect& bounds, int32_t n, int32_t columns, int32_t rows, bool pressed);
    virtual void ShiftPressedContent(VIObj& object);
    virtual VI_Tracker* CreateTracker(VIObj& object);
    virtual int16_t GetBorderStyle(VIObj& object) { return object.Record().borderStyle; }
    // The content rectangle of a bevel button: the bounds; with a pop-up arrow and bevel
    // type 7 the bottom 11 pixels go and the rest is inset by 2; without an arrow and a
    // type other than 0, inset by 2. (The bevel block of the bevel parameters keeps the
    // parts; here the caller passes the two it decides by.)
    virtual void GetBevelContentRect(TbRect* rect, VIObj& object, int16_t bevelType, bool hasPopupArrow);
    virtual void DrawBevelPopupArrow(VIObj& object, const TbRect& arrow, int32_t hilite, bool enabled, int16_t bevelType);
    // The face and frame of a bevel button; the base acts for bevel type 7 only.
    virtual void DrawBevelFace(VIObj& object, const TbRect& rect, int32_t hilite, bool enabled, int16_t bevelType,
        int16_t popupMode);
    virtual bool SetBevelTextColor(VIObj&, const TbRect&, int32_t, bool, int16_t, int16_t) { return false; }

    // The one drawing entry.
    void DrawObject(VIObj& object, bool erase, bool forceOffscreen);
    // The tracking loop; false at once when the look makes no tracker for the class.
    bool TrackObject(VIObj& object, TbPoint point);
    // Colour code to RGB; codes -6 to -1 (and -2 off the printer) leave rgb as set.
    void ResolveColor(int32_t code, RGBColor* rgb);
    // ResolveColor of the manager's entry n (0 and -1 the default look); an empty entry
    // or no manager resolves with the current look.
    static void ResolveColorForLook(int32_t code, RGBColor* rgb, int32_t n);

    // Text in a rectangle: alignment 9 right, 11 centred, else left (0 right on a
    // right-to-left system); vertical 9 bottom, 11 centred, else top. With the
    // ellipsis, a text too wide is shortened and followed by it. Clipped to rect.
    void DrawTextInBox(const uint8_t* text, int16_t length, const TbRect& rect, int16_t alignment, int16_t vertical,
        bool withEllipsis);
    void DrawWrappedText(const uint8_t* text, int16_t length, const TbRect& rect, int16_t alignment);
    void DrawArrowLines(const TbRect& rect, int16_t rows, bool filled);
    void DrawSmallArrow(const TbRect& rect, int16_t direction);
    void DrawArrowButton(const TbRect& rect, bool pressed, bool enabled);
    // COLORREF blends: per component trunc(a*w/255 + b*(255-w)/255); -1 keeps a.
    static gdi::COLORREF BlendColors(gdi::COLORREF a, gdi::COLORREF b, int32_t weight);
    // The highlight colour blended with the button face.
    static gdi::COLORREF BlendHighlight(int32_t weight);
    static void SetMiddleForeColor();
    static void AverageColors(const RGBColor& a, const RGBColor& b, RGBColor* out);
    void DrawRulerTicks(VIObj& object, VI_ThermoRulerInfo& info, int16_t offset, bool withoutText, bool centred);
    void DrawDefaultScrollBar(const TbRect& rect);
    void ApplyBevelTextColor(VIObj& object, const TbRect& rect, int32_t hilite, bool enabled, int16_t bevelType,
        int16_t popupMode);

    // A numbered colour of the framework look handler `look` as RGB (black when the
    // handler has none).
    static RGBColor FrameworkColor(int32_t look, int32_t code);

    // The three shared item lists (built once, never freed): a 16-bit count, then
    // Pascal strings. 0 lines and shapes, 1 class 8, 2 the others up to 8.
    static Handle SharedItemList(int32_t which);

private:
    // The column (or row) edges of a grid: the index-th step of `cells` over lo..hi.
    static void GridEdges(int32_t lo, int32_t hi, int32_t cells, int32_t index, int32_t* first, int32_t* last);
    static bool GridUsable(const TbRect& bounds, int32_t columns, int32_t rows);
    int16_t lookNumber_;
};

// The current look of the process; the base look of number 6 until the look manager
// gives one.
VI_Handler* CurrentLook();

} // namespace appearance
