// VPainter: the drawing context of the whole system. It wraps one device (host/Gdi.h)
// and keeps the drawing state the rest of the system sets: colours as colour codes or
// RGB, numbered 8 x 8 patterns, a real line width, pen and text modes, a zoom, a scale
// and an origin, and stacks that save selected objects, origins, clip regions and
// options. Pens and brushes are made lazily from that state under dirty flags.
//
// A frame-local point (x, y) maps to the device as (x + ox, y + oy), or, zoomed or
// scaled, as (trunc(ox + x zx sx), trunc(oy + y zy sy)). The device reports no palette,
// so colours are stored as plain 24-bit values.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VStack.h"
#include "framework/graphics/VShape.h"
#include "host/Gdi.h"

#include <cstdint>

class VFontBuffer;
class VFrame;
class VLookHandler;
class VString;
class VUniString;

class VPainter : public VObject {
public:
    // Colours not yet set.
    static constexpr uint32_t kColorUnset = 0xFFFFFFFF;
    // Patterns not yet set: this word in each half.
    static constexpr uint32_t kPatternUnset = 0x12345678;
    enum GdiMode : int16_t { kModeUnknown = 0, kModePen = 1, kModeFill = 2, kModeBack = 3, kModeText = 4 };
    enum : uint8_t { kFontDirtyBuffer = 1, kFontDirtyHandle = 2, kFontDirtyMetrics = 4, kFontDirtyAll = 7 };

    VPainter();
    VPainter(gdi::HDC dc, bool manageDevice);
    VPainter(const VPainter&) = delete;
    VPainter& operator=(const VPainter&) = delete;
    ~VPainter() override;

    virtual void BeginOffscreen(VFrame* frame);
    virtual void FlushRegion(const VRegion& region, int16_t mode);
    virtual void FlushRect(const VRect& rect, int16_t mode);
    virtual void Flush(int16_t mode);
    virtual void Reset();
    virtual void EndOffscreen();
    virtual bool IsRecorder() const { return false; }
    virtual int32_t IsPrinter() const { return 0; }
    virtual int32_t GetWidth() const { return 0; }
    virtual int32_t GetHeight() const { return 0; }

    // Lifecycle.
    void Begin(gdi::HDC dc = nullptr);
    void End();
    void SetDevice(gdi::HDC dc);
    bool IsDrawingOffscreen() const { return fDC != fWindowDC; }
    int32_t GetBeginCount() const { return fBeginCount; }
    gdi::HDC GetDC() const { return fDC; }
    gdi::HDC GetWindowDC() const { return fWindowDC; }
    bool IsStateSaved() const { return fStateSaved; }
    uint32_t GetSerialNumber() const { return fSerial; }

    // Look.
    int16_t SetLook(int16_t look);
    int16_t GetLook() const { return fLook; }
    VLookHandler* GetLookHandler() const { return fLookHandler; }

    // Colours (COLORREF values, red in the low byte).
    void SetLineColor(int32_t code) { SetLineRGBColor(MapColorCode(code)); }
    void SetLineRGBColor(uint32_t rgb);
    void SetLineRGB(uint8_t r, uint8_t g, uint8_t b) { SetLineRGBColor(gdi::RGB(r, g, b)); }
    void SetFillColor(int32_t code) { SetFillRGBColor(MapColorCode(code)); }
    void SetFillRGBColor(uint32_t rgb);
    void SetFillRGB(uint8_t r, uint8_t g, uint8_t b) { SetFillRGBColor(gdi::RGB(r, g, b)); }
    void SetBackColor(int32_t code) { SetBackRGBColor(MapColorCode(code)); }
    void SetBackRGBColor(uint32_t rgb);
    void SetBackRGB(uint8_t r, uint8_t g, uint8_t b) { SetBackRGBColor(gdi::RGB(r, g, b)); }
    void SetTextColor(int32_t code) { SetTextRGBColor(MapColorCode(code)); }
    void SetTextRGBColor(uint32_t rgb);
    void SetTextRGB(uint8_t r, uint8_t g, uint8_t b) { SetTextRGBColor(gdi::RGB(r, g, b)); }
    void SetBitsForeColor(int32_t code) { SetBitsForeRGBColor(MapColorCode(code)); }
    void SetBitsForeRGBColor(uint32_t rgb) { fBitsForeColor = StoredColor(rgb); }
    void SetBitsForeRGB(uint8_t r, uint8_t g, uint8_t b) { SetBitsForeRGBColor(gdi::RGB(r, g, b)); }
    void SetBitsBackColor(int32_t code) { SetBitsBackRGBColor(MapColorCode(code)); }
    void SetBitsBackRGBColor(uint32_t rgb) { fBitsBackColor = StoredColor(rgb); }
    void SetBitsBackRGB(uint8_t r, uint8_t g, uint8_t b) { SetBitsBackRGBColor(gdi::RGB(r, g, b)); }
    // The pen colour keeps the palette flag; the others are masked to 24 bits.
    uint32_t GetLineRGBColor() const { return fPenColor & 0x2FFFFFF; }
    uint32_t GetFillRGBColor() const { return fFillColor & 0xFFFFFF; }
    uint32_t GetBackRGBColor() const { return fBackColor & 0xFFFFFF; }
    uint32_t GetTextRGBColor() const { return fTextColor & 0xFFFFFF; }
    uint32_t GetBitsForeRGBColor() const { return fBitsForeColor & 0xFFFFFF; }
    uint32_t GetBitsBackRGBColor() const { return fBitsBackColor & 0xFFFFFF; }
    void GetLineRGB(uint8_t* r, uint8_t* g, uint8_t* b) const { Split(GetLineRGBColor(), r, g, b); }
    void GetFillRGB(uint8_t* r, uint8_t* g, uint8_t* b) const { Split(GetFillRGBColor(), r, g, b); }
    void GetBackRGB(uint8_t* r, uint8_t* g, uint8_t* b) const { Split(GetBackRGBColor(), r, g, b); }
    void GetTextRGB(uint8_t* r, uint8_t* g, uint8_t* b) const { Split(GetTextRGBColor(), r, g, b); }
    // The look handler's RGB of a code, not stored.
    uint32_t MapColorCode(int32_t code) const;

    // Pen and fill.
    void SetLineSize(double width);
    double GetLineSize() const { return fLineWidth; }
    // Numbers 0 to 12 (a larger number changes nothing).
    void SetLinePattern(int16_t number);
    void SetLinePatternBits(const uint8_t rows[8]);
    void GetLinePattern(uint8_t rows[8]) const;
    void SetFillPattern(int16_t number);
    void SetFillPatternBits(const uint8_t rows[8]);
    void GetFillPattern(uint8_t rows[8]) const;
    int16_t SetPenMode(int16_t mode);
    int16_t GetPenMode() const { return fPenMode; }
    int16_t SetTextMode(int16_t mode);
    int16_t GetTextMode() const { return fTextMode; }
    void SetPenOption(uint8_t option);
    uint8_t GetPenOption() const { return fPenOption; }
    void PushOption(uint8_t option);
    void PopOption();
    uint8_t GetOption() const { return fOption; }
    uint8_t SetAlpha(uint8_t alpha);
    uint8_t GetAlpha() const { return fAlpha; }

    // Transform.
    void SetZoom(double zx, double zy);
    void GetZoom(double* zx, double* zy) const;
    bool IsZoomed() const { return fZoomed; }
    bool IsScaled() const { return fScaled; }
    void PushScale(double sx, double sy);
    void PopScale();
    void GetScale(double* sx, double* sy) const;
    void PushOrigin(int32_t dx, int32_t dy);
    void PopOrigin();
    void GetOrigin(int32_t* ox, int32_t* oy) const;
    void GetLogicalOrigin(int32_t* x, int32_t* y) const;
    // The device point of a frame-local point, and the device rectangle of a shape
    // (right and bottom mapped from x + width and y + height).
    void MapPoint(int32_t x, int32_t y, int32_t* dx, int32_t* dy) const;
    void MapRect(const VShape& shape, gdi::RECT* rect) const;

    // Clip.
    void SaveClip(bool exclude);
    void RestoreClip();
    void ClipToFrame(const VFrame& frame, const VRect* rect, bool intersect);
    void ClipToFrameRegion(const VFrame& frame, VRegion& region, bool intersect);
    void SetClipRect(const VRect& rect, bool intersect);
    void SetClipRegion(VRegion& region, bool intersect);
    void SetDeviceClipRect(const VRect& rect, bool intersect);
    void SetDeviceClipRegion(const VRegion& region, bool intersect);
    void SelectClipRegion(gdi::HRGN region);
    void GetClipRegion(VRegion& region) const;
    bool ClipIntersects(const VRegion& region) const;
    bool IsFrameVisible(const VFrame& frame) const;
    bool IsRectVisible(const VRect& rect) const;
    bool IsDeviceRectVisible(const VRect& rect) const;

    // Object selection.
    void SelectPen(bool withNullBrush);
    void RestorePen(bool withNullBrush);
    void SelectFillBrush(bool withNullPen);
    void RestoreFillBrush(bool withNullPen);
    void SelectBackBrush();
    void RestoreObjects();
    void ApplyMode(int16_t mode);
    int16_t GetGdiMode() const { return fGdiMode; }
    // The objects made from the state (null until made).
    gdi::HPEN GetPen() const { return fPen; }
    gdi::HBRUSH GetFillBrush() const { return fFillBrush; }
    gdi::HBRUSH GetBackBrush() const { return fBackBrush; }
    // Made like the fill brush from the pen pattern and colour, remade when either
    // differs from what it was made for.
    gdi::HBRUSH GetFrameRegionBrush();
    bool IsPenDirty() const { return fPenDirty; }
    bool IsBrushDirty() const { return fBrushDirty; }

    // Fills a rectangle with the fill brush and no pen; right and bottom get one more
    // pixel because the device leaves a pen-less rectangle's last row and column.
    void PaintRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void PaintRect(const VRect& rect) { PaintRect(rect.x, rect.y, rect.width, rect.height); }

    // ---- Shapes, in the five ways: erase (back brush), paint (fill), frame (pen),
    // fill and frame, invert. Rectangles and ovals on integers are x, y, width, height.
    void EraseRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void EraseRect(const VRect& r) { EraseRect(r.x, r.y, r.width, r.height); }
    void FrameRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void FrameRect(const VRect& r) { FrameRect(r.x, r.y, r.width, r.height); }
    void FillAndFrameRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void FillAndFrameRect(const VRect& r) { FillAndFrameRect(r.x, r.y, r.width, r.height); }
    void InvertRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void InvertRect(const VRect& r) { InvertRect(r.x, r.y, r.width, r.height); }
    void FrameRectXor(int32_t x, int32_t y, int32_t width, int32_t height);
    void EraseOval(const VOval& oval);
    void PaintOval(int32_t x, int32_t y, int32_t width, int32_t height);
    void PaintOval(const VOval& oval) { PaintOval(oval.x, oval.y, oval.width, oval.height); }
    void FrameOval(int32_t x, int32_t y, int32_t width, int32_t height);
    void FrameOval(const VOval& oval) { FrameOval(oval.x, oval.y, oval.width, oval.height); }
    void FillAndFrameOval(const VOval& oval);
    void EraseRoundRect(const VRoundRect& r);
    void PaintRoundRect(const VRoundRect& r);
    void FrameRoundRect(const VRoundRect& r);
    void FillAndFrameRoundRect(const VRoundRect& r);
    void ErasePolygon(VPolygon& polygon);
    void PaintPolygon(VPolygon& polygon);
    void FramePolygon(VPolygon& polygon);
    void FillAndFramePolygon(VPolygon& polygon);
    void InvertPolygon(VPolygon& polygon);
    void EraseRegion(VRegion& region);
    void PaintRegion(VRegion& region);
    void FrameRegion(VRegion& region);
    void InvertRegion(VRegion& region);
    void FrameRegionXor(VRegion& region);

    // Lines.
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void DrawLineRelative(int32_t x, int32_t y, int32_t dx, int32_t dy);
    void DrawLineShape(const VLine& line);
    void DrawTwoLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void DrawTwoLinesRelative(int32_t x, int32_t y, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2);
    // Steps dx, dy follow as further arguments, ended by a pair 0, 0.
    void DrawPolyLineRelative(int32_t x, int32_t y, ...);

    // Pixels.
    void SetPixel(int32_t x, int32_t y, uint32_t rgb);
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void FloodFill(int32_t x, int32_t y);

    // Bit transfers. Modes: 0 copy, 1 or, 2 xor, 3 erase, 4 not copy, 5 merge paint,
    // 7 not erase, 9 and, 10 alpha blend with this painter's alpha; any other value
    // is taken as a raster-operation code.
    void CopyBits(VPainter& source, const VRect& sourceRect, const VRect& destRect, int32_t mode);
    void CopyBitsToFrame(const VRect& sourceRect, VFrame& frame, const VRect& destRect, int32_t mode);
    // White is transparent.
    void TransparentCopy(gdi::HDC dest, const VRect& destRect, gdi::HDC source, int32_t sx, int32_t sy);
    void AlphaCopy(gdi::HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, gdi::HDC source, int32_t sx,
        int32_t sy, int32_t sw, int32_t sh, gdi::BLENDFUNCTION blend);
    void PaintTranslucentRect(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t alpha, int32_t colorCode);
    void PaintTranslucentRect(const VRect& r, uint8_t alpha, int32_t colorCode)
    {
        PaintTranslucentRect(r.x, r.y, r.width, r.height, alpha, colorCode);
    }
    void PaintCheckeredRect(const VRect& rect);
    // The look handler's element, else a framed box with the title.
    bool DrawThemeElement(int32_t element, int32_t state, int32_t x, int32_t y, int32_t width, int32_t height,
        const VString* title, void* extra);

    // ---- Icons and pictures (VIcon.h). Icon modes: 0 the colour icon through its
    // mask, 1 the one-bit icon, 2 the same with a shadow, 3 only its merge.
    void DrawIcon(class VIcon& icon, int16_t mode);
    void DrawIconOneBit(class VIcon& icon) { DrawIcon(icon, 1); }
    void DrawIconShadowed(class VIcon& icon) { DrawIcon(icon, 2); }
    void DrawIconMerged(class VIcon& icon) { DrawIcon(icon, 3); }
    void DrawGrowIcon(int32_t x, int32_t y);
    void DrawPicture(class VPicture& picture, double scale = 1.0);
    // The placed picture and its box, in device coordinates.
    void PlacePicture(const class VPicture& picture, gdi::RECT* pictureRect, gdi::RECT* boxRect, double scale = 1.0) const;

    // ---- Text
    void SetFontName(const VString& name);
    void SetFontNameAnsi(const char* name);
    const char* GetFontName() const { return fFontName; }
    void SetFontSize(double size, bool inPixels);
    double GetFontSize() const { return fFontSize; }
    bool IsFontSizeInPixels() const { return fSizeInPixels; }
    uint8_t SetBold(bool on) { return SetStyleBit(0, on); }
    uint8_t SetItalic(bool on) { return SetStyleBit(1, on); }
    uint8_t SetUnderline(bool on) { return SetStyleBit(2, on); }
    uint8_t SetOutline(bool on) { return SetStyleBit(3, on); }
    uint8_t SetShadow(bool on) { return SetStyleBit(4, on); }
    uint8_t SetCondense(bool on) { return SetStyleBit(5, on); }
    uint8_t SetExtend(bool on) { return SetStyleBit(6, on); }
    bool IsBold() const { return fStyle & 1; }
    bool IsItalic() const { return fStyle & 2; }
    bool IsUnderline() const { return fStyle & 4; }
    bool IsOutline() const { return fStyle & 8; }
    bool IsShadow() const { return fStyle & 16; }
    bool IsCondense() const { return fStyle & 32; }
    bool IsExtend() const { return fStyle & 64; }
    void SetStyle(uint8_t style);
    uint8_t GetStyle() const { return fStyle; }
    void ClearStyle();
    void MarkFontDirty() { fFontDirty = kFontDirtyAll; }
    uint8_t GetFontDirty() const { return fFontDirty; }
    void SetTextAngle(float degrees);
    float GetTextAngle() const { return fTextAngle; }
    void UseSystemFont(int16_t fontNumber);
    // Prepares the font buffer (1), the device font (2) and the metrics (4).
    void PrepareFont(uint8_t what, double scale = 1.0);
    VFontBuffer* GetFontBuffer() const { return fFontBuffer; }
    gdi::HFONT GetFont() const { return fFont; }

    void SetTextPosition(double x, double y, bool resetCarry);
    void GetTextPosition(double* x, double* y) const;
    void MoveTextBy(float dx);
    void MoveTextByXY(double dx, double dy);
    void PushTextPosition();
    void PopTextPosition();
    float GetTextCarry() const { return fTextAdvanceCarry; }

    int32_t GetFontAscent();
    int32_t GetFontDescent();
    int32_t GetFontLeading();
    int32_t GetFontHeight() { return GetFontAscent() + GetFontDescent(); }
    int32_t GetLineHeight() { return GetFontAscent() + GetFontDescent() + GetFontLeading(); }
    bool IsTrueType() const { return fTrueType; }
    double GetCharWidth(uint16_t character, int32_t charSet);
    double GetCachedCharWidth(uint16_t code, double scale = 1.0);
    double GetTextWidth(const VString& text);
    double GetCharsWidth(const void* chars, int32_t count, int32_t charSet, double scale = 1.0);
    void MeasureTextBox(const VUniString& text, int32_t* width, int32_t* height, bool wrap);

    void DrawText(const VString& text);
    void DrawChars(const void* chars, int32_t count, int32_t charSet, double scale = 1.0);
    // Justification 0 left/top, 1 and 3 centre, 2 right/bottom.
    void DrawTextInBox(const VString& text, int16_t h, int16_t v, int32_t x, int32_t y, int32_t width, int32_t height,
        bool ellipsis);
    void DrawTextInBox(const VString& text, int16_t h, int16_t v, const VRect& r, bool ellipsis)
    {
        DrawTextInBox(text, h, v, r.x, r.y, r.width, r.height, ellipsis);
    }
    void DrawTextInBoxEllipsis(const VString& text, int16_t h, int16_t v, int32_t x, int32_t y, int32_t width,
        int32_t height)
    {
        DrawTextInBox(text, h, v, x, y, width, height, true);
    }
    void DrawTextRect(const VUniString& text, int16_t h, int16_t v, const VRect& rect, bool wrap);
    void BeginText() { }
    void EndText() { }

    // The frame's window position while drawing offscreen, (0, 0) otherwise.
    void GetOffscreenOrigin(int32_t* x, int32_t* y) const
    {
        *x = fOffscreenX;
        *y = fOffscreenY;
    }

protected:
    // For painters that redirect drawing to another device (the screen painter's
    // offscreen bitmap): the drawing device changes, the window device stays.
    void SetDrawingDC(gdi::HDC dc);
    void SetOffscreenOrigin(int32_t x, int32_t y)
    {
        fOffscreenX = x;
        fOffscreenY = y;
    }
    void MarkObjectsDirty()
    {
        fPenDirty = fBrushDirty = fBackDirty = true;
        fFontDirty = kFontDirtyAll;
    }
    void ClearTextCarry() { fTextAdvanceCarry = 0; }

private:
    uint8_t SetStyleBit(int bit, bool on);
    void DrawDeviceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void DeviceRect(int32_t x, int32_t y, int32_t w, int32_t h, bool extra, gdi::RECT* r) const;
    void DeviceOval(int32_t x, int32_t y, int32_t w, int32_t h, gdi::RECT* r) const;
    void Attach(gdi::HDC dc);
    void Detach(bool clearing);
    void DeselectOwnFont();
    void ResetState();
    uint32_t StoredColor(uint32_t rgb) const { return rgb & 0xFFFFFF; }
    static void Split(uint32_t rgb, uint8_t* r, uint8_t* g, uint8_t* b);
    void MakePen();
    void MakeFillBrush();
    static gdi::HBRUSH BrushForPattern(const uint8_t rows[8], uint32_t color, bool zoomed);
    void MakeBackBrush();
    void ReplaceObject(gdi::HGDIOBJ* slot, gdi::HGDIOBJ made);
    void ClipDeviceRect(const gdi::RECT& r, bool intersect);
    void ClipDeviceRegion(gdi::HRGN region, bool intersect);
    void PlaceRegion(VRegion& region, bool intersect);

    int32_t fBeginCount = 0;
    bool fStateSaved = false;
    uint32_t fSerial = 0;
    gdi::HDC fDC = nullptr, fWindowDC = nullptr;
    int16_t fLook = -3;
    VLookHandler* fLookHandler = nullptr;
    VStack fObjectStack, fBrushStack, fPenStack;
    VByteStack fOptionStack;
    VLongStack fOriginStack;
    VStack fClipStack;
    VRealStack fRealStack, fTextPositionStack, fScaleStack;
    bool fSizeInPixels = false;
    bool fManageDevice = true;
    uint8_t fPenOption = 0;
    double fLineWidth = 1.0;
    uint32_t fPenColor = kColorUnset;
    uint8_t fPenPattern[8] {};
    bool fPatternedLine = false;
    uint8_t fFillPattern[8] {};
    uint32_t fFillColor = kColorUnset, fBackColor = kColorUnset, fTextColor = kColorUnset;
    uint32_t fBitsForeColor = 0, fBitsBackColor = 0xFFFFFF;
    int16_t fPenMode = 0, fTextMode = 0;
    uint8_t fStyle = 0;
    double fFontSize = -1.0;
    double fRefRatioX = 1.0, fRefRatioY = 1.0;
    uint8_t fFontDirty = kFontDirtyAll;
    double fTextX = 0, fTextY = 0;
    float fTextAngle = 0;
    uint8_t fOption = 0;
    bool fScaled = false;
    double fSx = 1.0, fSy = 1.0;
    int32_t fOx = 0, fOy = 0;
    bool fZoomed = false;
    double fZx = 1.0, fZy = 1.0;
    bool fPenDirty = true, fBrushDirty = true, fBackDirty = true;
    gdi::HBRUSH fFrameBrush = nullptr;
    uint32_t fFrameKeyFirst = kPatternUnset, fFrameKeySecond = kPatternUnset, fFrameKeyColor = kColorUnset;
    gdi::HBRUSH fBackBrush = nullptr;
    int16_t fGdiMode = kModeUnknown;
    float fTextAdvanceCarry = 0;
    // The device's own settings while attached with the manage-device flag.
    uint32_t fSavedAlign = 0;
    gdi::HGDIOBJ fSavedBrush = nullptr, fSavedPen = nullptr, fSavedFont = nullptr;
    uint32_t fSavedTextColor = 0, fSavedBackColor = 0;
    gdi::POINT fSavedOrigin { 0, 0 };
    gdi::HBRUSH fFillBrush = nullptr;
    gdi::HPEN fPen = nullptr;
    uint8_t fAlpha = 255;
    int32_t fOffscreenX = 0, fOffscreenY = 0;
    char fFontName[32] = "MS Sans Serif";
    VFontBuffer* fFontBuffer = nullptr;
    gdi::HFONT fFont = nullptr;
    bool fTrueType = true;
    gdi::HDC fReferenceDC = nullptr;
};

// trunc(a/255 fg + (255 - a)/255 bg) per channel; fg itself when keep is set and the
// background is white.
uint32_t BlendColors(uint32_t fg, uint32_t bg, uint8_t alpha, bool keepWhenTransparent);

// The rows of numbered pattern n (0 to 12); false for another number.
bool GetNumberedPattern(int16_t number, uint8_t rows[8]);
