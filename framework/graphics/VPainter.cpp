/*
 * Keeps the drawing state in fields and turns it into GDI objects when they are needed. Setters
 * store a value and mark the pen, brush or font dirty; the Select methods make the object if
 * dirty, select it, push the one it replaced and call ApplyMode, and the matching Restore methods
 * pop it. Attach saves a managed device's state and Detach puts it back, with Begin and End
 * nesting around them. Frame coordinates reach the device through an origin in device pixels and a
 * product of zoom and scale. The stacks hold no record of who pushed, so pushes and pops must pair
 * exactly.
 */
#include "framework/graphics/VPainter.h"

#include "framework/graphics/VFontBuffer.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/services/FrameServices.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t gNextSerial = 1;

// A set bit draws in the pen or fill colour. Entries 0 and 1 are empty, 5 and 6 solid, and 2, 3
// and 4 set a quarter, a half and three quarters of the bits. BrushForPattern recognises 7 to 12
// by their exact words, so a changed row here would stop matching its hatch there.
const uint8_t kNumberedPatterns[13][8] = {
    { 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88 },
    { 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA },
    { 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77 },
    { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
    { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
    { 0, 0, 0, 0xFF, 0, 0, 0, 0xFF },
    { 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88 },
    { 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88, 0xFF },
    { 0x08, 0x04, 0x02, 0x01, 0x80, 0x40, 0x20, 0x10 },
    { 0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04, 0x08 },
    { 0x10, 0x28, 0x44, 0x82, 0x01, 0x82, 0x44, 0x28 },
};

void SetUnsetPattern(uint8_t rows[8])
{
    const uint32_t unset = VPainter::kPatternUnset;
    std::memcpy(rows, &unset, 4);
    std::memcpy(rows + 4, &unset, 4);
}

// Rows 0-3 and 4-7 as little-endian 32-bit words.
void PatternWords(const uint8_t rows[8], uint32_t* first, uint32_t* second)
{
    *first = uint32_t(rows[0]) | uint32_t(rows[1]) << 8 | uint32_t(rows[2]) << 16 | uint32_t(rows[3]) << 24;
    *second = uint32_t(rows[4]) | uint32_t(rows[5]) << 8 | uint32_t(rows[6]) << 16 | uint32_t(rows[7]) << 24;
}

// Both halves must equal the same word: 0x11111111 with 0x22222222 is no match, although each is
// in the list.
bool BothOneOf(uint32_t a, uint32_t b, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        if (a == w && b == w)
            return true;
    return false;
}

// Rounds toward zero, not down: 2.7 gives 2 and -1.5 gives -1.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

} // namespace

bool GetNumberedPattern(int16_t number, uint8_t rows[8])
{
    // On a bad number the rows are left untouched, so the pattern setters keep the old pattern and
    // do not mark anything dirty.
    if (number < 0 || number > 12)
        return false;
    std::memcpy(rows, kNumberedPatterns[number], 8);
    return true;
}

VPainter::VPainter() : fSerial(gNextSerial++), fManageDevice(true)
{
    SetUnsetPattern(fPenPattern);
    SetUnsetPattern(fFillPattern);
    SetLook(-1);
}

VPainter::VPainter(gdi::HDC dc, bool manageDevice) : fSerial(gNextSerial++), fManageDevice(manageDevice)
{
    SetUnsetPattern(fPenPattern);
    SetUnsetPattern(fFillPattern);
    // The look comes before the device, because attaching sets the default colours and those
    // depend on the look handler.
    SetLook(-1);
    if (dc)
        SetDevice(dc);
}

VPainter::~VPainter()
{
    // The painter's font goes with it; the device gets the stock font back first.
    if (fFont && fDC && gdi::GetCurrentObject(fDC, gdi::OBJ_FONT) == fFont)
        gdi::SelectObject(fDC, gdi::GetStockObject(gdi::SYSTEM_FONT));
    Detach(true);
    // Deleted after Detach, since GDI does not delete a font that is still selected into a device.
    if (fFont && gdi::DeleteObject(fFont))
        fFont = nullptr;
    delete fFontBuffer;
    fFontBuffer = nullptr;
    while (!fClipStack.IsEmpty())
        gdi::DeleteObject(static_cast<gdi::HRGN>(fClipStack.Pop()));
    // BrushForPattern can return stock brushes, so a slot may hold an object that is not the
    // painter's to delete.
    for (gdi::HGDIOBJ o : { fFrameBrush, fBackBrush, fFillBrush, fPen })
        if (o && !gdi::IsStockObject(o))
            gdi::DeleteObject(o);
}

// The base painter draws straight to its device, so the offscreen calls have nothing to do.
void VPainter::BeginOffscreen(VFrame*) { }
void VPainter::FlushRegion(const VRegion&, int16_t) { }
void VPainter::FlushRect(const VRect&, int16_t) { }
void VPainter::Flush(int16_t) { }
void VPainter::EndOffscreen() { }

// ---- Lifecycle

void VPainter::Begin(gdi::HDC dc)
{
    // The outermost Begin attaches; a device passed to a nested one is ignored. fManageDevice is
    // set first because Attach reads it to decide whether to save the state and set defaults. A
    // null dc takes up the last attached device again.
    if (fBeginCount == 0) {
        fManageDevice = true;
        SetDevice(dc ? dc : fWindowDC);
    }
    ++fBeginCount;
}

void VPainter::End()
{
    // An End without a Begin is ignored, so the count cannot go negative.
    if (fBeginCount <= 0)
        return;
    if (--fBeginCount == 0) {
        // Detaching without clearing keeps fWindowDC, which a later Begin(nullptr) relies on.
        Detach(false);
        fManageDevice = false;
    }
}

void VPainter::SetDevice(gdi::HDC dc) { Attach(dc); }

// Changes fields and not the device. The dirty flags make the pen, brushes and font be made again
// at their next use. The stacks, line width and look are left as they are.
void VPainter::ResetState()
{
    SetUnsetPattern(fPenPattern);
    SetUnsetPattern(fFillPattern);
    fTextX = fTextY = 0;
    fPenDirty = fBrushDirty = fBackDirty = true;
    fFontDirty = kFontDirtyAll;
    fOption = fPenOption = 0;
    fOx = fOy = 0;
    fScaled = false;
    fSx = fSy = 1.0;
    fPenMode = fTextMode = 0;
    fBackColor = fFillColor = fPenColor = fTextColor = kColorUnset;
    fBitsBackColor = 0xFFFFFF;
    fBitsForeColor = 0;
    fStyle = 0;
    fFontSize = -1.0;
    fRefRatioX = fRefRatioY = 1.0;
    fPatternedLine = false;
    fSizeInPixels = false;
    fZoomed = false;
    fZx = fZy = 1.0;
    fGdiMode = kModeUnknown;
    fTextAdvanceCarry = 0;
}

void VPainter::Attach(gdi::HDC dc)
{
    // The old device is released while fDC still points to it. With a null dc that is all that
    // happens, which is how subclasses detach.
    Detach(false);
    fDC = fWindowDC = dc;
    if (!dc)
        return;
    // An unmanaged device gets the cleared fields but neither saved state nor defaults, so its
    // colours and patterns stay unset until the caller sets them.
    ResetState();
    // The device has no palette (no palette colours), so there is none to read.
    if (fManageDevice) {
        // Text is placed by its baseline and moves the device's current position. The old
        // alignment is kept for Detach.
        fSavedAlign = gdi::SetTextAlign(dc, gdi::TA_BASELINE | gdi::TA_UPDATECP);
        // Selecting a stock object is how the device's own object is learned: the call returns the
        // one it replaces, and Detach selects that again.
        fSavedBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_BRUSH));
        fSavedPen = gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_PEN));
        fSavedFont = gdi::SelectObject(dc, gdi::GetStockObject(gdi::SYSTEM_FONT));
        fSavedTextColor = gdi::GetTextColor(dc);
        fSavedBackColor = gdi::GetBkColor(dc);
        gdi::GetViewportOrgEx(dc, &fSavedOrigin);
        fStateSaved = true;
        // The default colours, patterns, pen and font.
        SetBackColor(0);
        // In the built-in table code 10 is black and code 0 white; pattern 6 is solid, so a
        // freshly attached device draws solid lines and fills.
        SetFillColor(10);
        SetLineColor(10);
        SetTextColor(10);
        SetFillPattern(6);
        SetLinePattern(6);
        SetLineSize(1.0);
        SetPenMode(0);
        UseSystemFont(5);
        SetTextMode(1);
    }
}

// The font is the painter's own: a device left behind must not keep it selected, or
// the font could never be deleted and its cached face would outlive the font caches.
void VPainter::DeselectOwnFont()
{
    if (fDC && fFont && gdi::GetCurrentObject(fDC, gdi::OBJ_FONT) == fFont)
        gdi::SelectObject(fDC, gdi::GetStockObject(gdi::SYSTEM_FONT));
}

// Redirects drawing without saving or restoring state, and fWindowDC stays the same. Detach writes
// the saved state into whatever fDC is then, so the original device must be set back before End or
// another attach.
void VPainter::SetDrawingDC(gdi::HDC dc)
{
    DeselectOwnFont();
    fDC = dc;
}

void VPainter::Detach(bool clearing)
{
    // The flag is cleared at the end of the block, so detaching twice does not restore twice, and
    // a device that was never managed is not written to.
    if (fStateSaved && fDC) {
        gdi::GdiFlush();
        gdi::SetTextAlign(fDC, fSavedAlign);
        gdi::SetViewportOrgEx(fDC, fSavedOrigin.x, fSavedOrigin.y, nullptr);
        if (fSavedBrush)
            gdi::SelectObject(fDC, fSavedBrush);
        if (fSavedPen)
            gdi::SelectObject(fDC, fSavedPen);
        if (fSavedFont)
            gdi::SelectObject(fDC, fSavedFont);
        gdi::SetTextColor(fDC, fSavedTextColor);
        gdi::SetBkColor(fDC, fSavedBackColor);
        fSavedBrush = fSavedPen = fSavedFont = nullptr;
        fStateSaved = false;
    }
    // On a managed device the saved font has normally replaced the painter's already; on an
    // unmanaged one this is the step that takes it off.
    DeselectOwnFont();
    if (clearing)
        fDC = fWindowDC = nullptr;
}

void VPainter::Reset()
{
    fObjectStack.Clear();
    fBrushStack.Clear();
    fPenStack.Clear();
    fOptionStack.Clear();
    fOriginStack.Clear();
    // Clip entries are regions the painter owns, so they are deleted one by one; the other stacks
    // are just emptied and nothing is selected back into the device. Colours, patterns and line
    // width survive a Reset.
    while (!fClipStack.IsEmpty())
        gdi::DeleteObject(static_cast<gdi::HRGN>(fClipStack.Pop()));
    fRealStack.Clear();
    fTextPositionStack.Clear();
    fScaleStack.Clear();
    fOx = fOy = 0;
    fSx = fSy = 1.0;
    fScaled = fZoomed = false;
    fZx = fZy = 1.0;
    fRefRatioX = fRefRatioY = 1.0;
    fTextAdvanceCarry = 0;
    fTextAngle = 0;
    fOption = 0;
    fFontDirty = kFontDirtyAll;
    fPenDirty = fBrushDirty = fBackDirty = true;
}

// ---- Look

int16_t VPainter::SetLook(int16_t look)
{
    // Values of -2 and below change nothing and answer the look in use, which serves as a query.
    // -1 passes the test and selects the XP look.
    if (look <= -2)
        return fLook;
    // Looks 1, 4 and 5 draw as the Platinum look, every other as the XP look.
    int16_t narrowed = (look == 1 || look == 4 || look == 5) ? 4 : 6;
    int16_t previous = fLook;
    // The handler is looked up when the narrowed number changes, so going from look 4 to look 5
    // does nothing.
    if (narrowed == fLook)
        return previous;
    fLook = narrowed;
    fLookHandler = ::GetLookHandler(narrowed);
    return previous;
}

// ---- Colours

uint32_t VPainter::MapColorCode(int32_t code) const
{
    // Without a handler the built-in table answers. The -1 of an unknown code becomes 0xFFFFFFFF,
    // outside the 24-bit colour range.
    int32_t rgb = fLookHandler ? fLookHandler->GetColor(code) : BuiltInLookColor(code);
    return uint32_t(rgb);
}

void VPainter::SetLineRGBColor(uint32_t rgb)
{
    fPenColor = StoredColor(rgb);
    // No pen is made here; several changes in a row cost one new pen, at the next SelectPen.
    fPenDirty = true;
}

void VPainter::SetFillRGBColor(uint32_t rgb)
{
    fFillColor = StoredColor(rgb);
    fBrushDirty = true;
}

void VPainter::SetBackRGBColor(uint32_t rgb)
{
    fBackColor = StoredColor(rgb);
    fPenDirty = fBrushDirty = fBackDirty = true;
}

void VPainter::SetTextRGBColor(uint32_t rgb)
{
    fTextColor = StoredColor(rgb);
    // Text has no object that could be marked dirty. Forgetting the current mode makes the next
    // ApplyMode send the colours to the device again.
    fGdiMode = kModeUnknown;
}

// Red is in the low byte: 0x00336699 splits into 0x99, 0x66 and 0x33. A null pointer skips that
// component.
void VPainter::Split(uint32_t rgb, uint8_t* r, uint8_t* g, uint8_t* b)
{
    if (r)
        *r = uint8_t(rgb);
    if (g)
        *g = uint8_t(rgb >> 8);
    if (b)
        *b = uint8_t(rgb >> 16);
}

// ---- Pen and fill

void VPainter::SetLineSize(double width)
{
    fLineWidth = width;
    fPenDirty = true;
}

void VPainter::SetLinePattern(int16_t number)
{
    if (GetNumberedPattern(number, fPenPattern))
        fPenDirty = true;
}

void VPainter::SetLinePatternBits(const uint8_t rows[8])
{
    std::memcpy(fPenPattern, rows, 8);
    fPenDirty = true;
}

void VPainter::GetLinePattern(uint8_t rows[8]) const { std::memcpy(rows, fPenPattern, 8); }

void VPainter::SetFillPattern(int16_t number)
{
    if (GetNumberedPattern(number, fFillPattern))
        fBrushDirty = true;
}

void VPainter::SetFillPatternBits(const uint8_t rows[8])
{
    std::memcpy(fFillPattern, rows, 8);
    fBrushDirty = true;
}

void VPainter::GetFillPattern(uint8_t rows[8]) const { std::memcpy(rows, fFillPattern, 8); }

int16_t VPainter::SetPenMode(int16_t mode)
{
    int16_t previous = fPenMode;
    fPenMode = mode;
    // The raster operation depends on the pen mode and is set by ApplyMode, which would skip a
    // mode it believes is current. The old value is returned so that the caller can put it back.
    fGdiMode = kModeUnknown;
    return previous;
}

int16_t VPainter::SetTextMode(int16_t mode)
{
    int16_t previous = fTextMode;
    fTextMode = mode;
    return previous;
}

void VPainter::SetPenOption(uint8_t option)
{
    fPenOption = option;
    fPenDirty = true;
}

// Replaces the option outright rather than combining it with the previous one, which comes back at
// the matching PopOption.
void VPainter::PushOption(uint8_t option)
{
    fOptionStack.Push(fOption);
    fOption = option;
}

void VPainter::PopOption() { fOption = fOptionStack.Pop(); }

uint8_t VPainter::SetAlpha(uint8_t alpha)
{
    uint8_t previous = fAlpha;
    fAlpha = alpha;
    return previous;
}

// ---- Transform

void VPainter::SetZoom(double zx, double zy)
{
    fZx = zx;
    fZy = zy;
    // At exactly 1.0 the painter keeps to the integer path of MapPoint. Unlike PushScale, a zoom
    // replaces the previous one and does not move the origin.
    fZoomed = zx != 1.0 || zy != 1.0;
    fPenDirty = true;
    // The device font is made at the zoomed size; its metrics are kept in frame units.
    fFontDirty = kFontDirtyAll;
}

void VPainter::GetZoom(double* zx, double* zy) const
{
    if (zx)
        *zx = fZx;
    if (zy)
        *zy = fZy;
}

// Scales nest by multiplication: 2.0 and then 1.5 give 3.0. The factors themselves are stacked,
// not the former product, and PopScale divides by them.
void VPainter::PushScale(double sx, double sy)
{
    fScaleStack.Push(sx);
    fScaleStack.Push(sy);
    fSx *= sx;
    fSy *= sy;
    // The origin is held in device pixels, so it is scaled along and cut to whole pixels: 15 at
    // 0.5 becomes 7.
    fOx = Trunc(fOx * sx);
    fOy = Trunc(fOy * sy);
    fScaled = fSx != 1.0 || fSy != 1.0;
    fPenDirty = true;
    fFontDirty = kFontDirtyAll;
}

void VPainter::PopScale()
{
    // sy was pushed last and must be popped first. The two initialisers run left to right, so
    // their order in this line matters.
    double sy = fScaleStack.Pop(), sx = fScaleStack.Pop();
    // An unpaired pop gives 0: the scale is left as it is rather than divided by 0.
    if (sy != 0)
        fSy /= sy;
    if (sx != 0)
        fSx /= sx;
    fScaled = fSx != 1.0 || fSy != 1.0;
    fPenDirty = true;
    fFontDirty = kFontDirtyAll;
}

void VPainter::GetScale(double* sx, double* sy) const
{
    if (sx)
        *sx = fSx;
    if (sy)
        *sy = fSy;
}

void VPainter::PushOrigin(int32_t dx, int32_t dy)
{
    // The offset is turned into device pixels before it is stacked: 5 at a scale of 1.5 is pushed
    // as 7. PopOrigin then subtracts exactly what was added, even if the scale has changed in
    // between.
    if (fZoomed) {
        dx = Trunc(fSx * fZx * dx);
        dy = Trunc(fSy * fZy * dy);
    } else if (fScaled) {
        dx = Trunc(dx * fSx);
        dy = Trunc(dy * fSy);
    }
    fOriginStack.Push(dx);
    fOriginStack.Push(dy);
    fOx += dx;
    fOy += dy;
}

void VPainter::PopOrigin()
{
    // Popped in the reverse order of PushOrigin, dy before dx.
    int32_t dy = fOriginStack.Pop(), dx = fOriginStack.Pop();
    fOx -= dx;
    fOy -= dy;
}

void VPainter::GetOrigin(int32_t* ox, int32_t* oy) const
{
    if (ox)
        *ox = fOx;
    if (oy)
        *oy = fOy;
}

void VPainter::GetLogicalOrigin(int32_t* x, int32_t* y) const
{
    // Not drawing offscreen here: the offscreen frame position is (0, 0).
    double lx = fOx, ly = fOy;
    // The reverse of the mapping: a device origin of 15 at a scale of 1.5 is 10 in frame units.
    // When not zoomed, the zoom factors are 1 and are left out.
    if (fZoomed) {
        lx /= fZx * fSx;
        ly /= fZy * fSy;
    } else if (fScaled) {
        lx /= fSx;
        ly /= fSy;
    }
    if (x)
        *x = Trunc(lx);
    if (y)
        *y = Trunc(ly);
}

void VPainter::MapPoint(int32_t x, int32_t y, int32_t* dx, int32_t* dy) const
{
    // Without zoom and scale the sum stays in integers. Otherwise the whole sum is truncated once:
    // origin 10 and x = -1 at 1.5 give 8.5, so 8, where truncating the product alone would give 9.
    if (!fZoomed && !fScaled) {
        *dx = x + fOx;
        *dy = y + fOy;
        return;
    }
    *dx = Trunc(fOx + x * fZx * fSx);
    *dy = Trunc(fOy + y * fZy * fSy);
}

void VPainter::MapRect(const VShape& s, gdi::RECT* r) const
{
    MapPoint(s.x, s.y, &r->left, &r->top);
    // Maps the far corner instead of scaling the width, so neighbouring rectangles share an edge.
    // At 1.5, x = 0 with width 1 covers 0 to 1 and x = 1 with width 1 covers 1 to 3.
    MapPoint(s.x + s.width, s.y + s.height, &r->right, &r->bottom);
}

// ---- Clip

void VPainter::SaveClip(bool exclude)
{
    if (!fDC)
        return;
    gdi::HRGN copy = gdi::CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn needs an existing region to fill and answers 1 if the device has a clip. For any
    // other answer a null is pushed, and selecting null in RestoreClip removes the clip again.
    if (gdi::GetClipRgn(fDC, copy) != 1) {
        gdi::DeleteObject(copy);
        copy = nullptr;
    }
    fClipStack.Push(copy);
    // Cutting out the clip's own bounding box leaves nothing to draw in until RestoreClip. With no
    // clip set there is no box, and exclude has no effect.
    if (exclude && copy) {
        gdi::RECT box;
        gdi::GetRgnBox(copy, &box);
        gdi::ExcludeClipRect(fDC, box.left, box.top, box.right, box.bottom);
    }
}

void VPainter::RestoreClip()
{
    gdi::HRGN region = static_cast<gdi::HRGN>(fClipStack.Pop());
    if (fDC)
        gdi::SelectClipRgn(fDC, region);
    // SelectClipRgn works from a copy, so the popped region can be deleted once it has been
    // selected.
    if (region)
        gdi::DeleteObject(region);
}

void VPainter::ClipDeviceRect(const gdi::RECT& r, bool intersect)
{
    if (!fDC)
        return;
    if (intersect) {
        gdi::IntersectClipRect(fDC, r.left, r.top, r.right, r.bottom);
        return;
    }
    // Without intersect the former clip is replaced, so the area can also grow.
    gdi::HRGN region = gdi::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    gdi::SelectClipRgn(fDC, region);
    gdi::DeleteObject(region);
}

void VPainter::ClipDeviceRegion(gdi::HRGN region, bool intersect)
{
    if (!fDC)
        return;
    if (intersect)
        gdi::ExtSelectClipRgn(fDC, region, gdi::RGN_AND);
    else
        gdi::SelectClipRgn(fDC, region);
}

// Takes the frame's position in the window instead of the current origin, so it works before any
// PushOrigin for that frame. A null rect clips to the whole frame; a given rect is in frame
// coordinates and is moved by the scroll offset first.
void VPainter::ClipToFrame(const VFrame& frame, const VRect* rect, bool intersect)
{
    int32_t fx, fy;
    FramePositionInWindow(frame, &fx, &fy);
    VRect area;
    if (rect) {
        area = *rect;
        int32_t sx, sy;
        if (FrameScrollOffset(frame, &sx, &sy))
            area.VShape::SetPosition(area.x - sx, area.y - sy);
    } else {
        FrameSize(frame, &area.width, &area.height);
    }
    double kx = fZoomed || fScaled ? fZx * fSx : 1.0, ky = fZoomed || fScaled ? fZy * fSy : 1.0;
    // Turns a window position into one in the offscreen bitmap, when an offscreen origin has been
    // set.
    fx -= fOffscreenX;
    fy -= fOffscreenY;
    // The frame's position is already in pixels, so just the area is scaled. A frame at 100 with
    // an area from 10 and a width of 20 at a factor of 2 is clipped from 120 to 160.
    gdi::RECT r { fx + Trunc(area.x * kx), fy + Trunc(area.y * ky), fx + Trunc((area.x + area.width) * kx),
        fy + Trunc((area.y + area.height) * ky) };
    ClipDeviceRect(r, intersect);
}

void VPainter::PlaceRegion(VRegion& region, bool intersect)
{
    if (fZoomed || fScaled) {
        // A copy at the mapped top-left corner; it keeps its pixel size.
        VRegion placed(region);
        int32_t dx, dy;
        MapPoint(region.x, region.y, &dx, &dy);
        placed.SetPosition(dx, dy);
        ClipDeviceRegion(placed.GetHandle(), intersect);
        return;
    }
    // The region is moved to the origin, used and moved back, which spares a copy; this is why it
    // is taken by non-const reference.
    int32_t x = region.x, y = region.y;
    region.SetPosition(x + fOx, y + fOy);
    ClipDeviceRegion(region.GetHandle(), intersect);
    region.SetPosition(x, y);
}

void VPainter::ClipToFrameRegion(const VFrame& frame, VRegion& region, bool intersect)
{
    int32_t fx, fy;
    FramePositionInWindow(frame, &fx, &fy);
    // Borrows PlaceRegion by exchanging the origin for the frame's window position for the length
    // of the call. The two restoring lines must stay reachable on any path added here.
    int32_t ox = fOx, oy = fOy;
    fOx = fx;
    fOy = fy;
    PlaceRegion(region, intersect);
    fOx = ox;
    fOy = oy;
}

void VPainter::SetClipRect(const VRect& rect, bool intersect)
{
    gdi::RECT r;
    MapRect(rect, &r);
    ClipDeviceRect(r, intersect);
}

void VPainter::SetClipRegion(VRegion& region, bool intersect) { PlaceRegion(region, intersect); }

// Takes device pixels: neither origin nor scale is applied.
void VPainter::SetDeviceClipRect(const VRect& rect, bool intersect)
{
    gdi::RECT r;
    rect.GetWinRect(&r);
    ClipDeviceRect(r, intersect);
}

void VPainter::SetDeviceClipRegion(const VRegion& region, bool intersect) { ClipDeviceRegion(region.GetHandle(), intersect); }

void VPainter::SelectClipRegion(gdi::HRGN region)
{
    if (fDC)
        gdi::SelectClipRgn(fDC, region);
}

void VPainter::GetClipRegion(VRegion& region) const
{
    gdi::HRGN copy = gdi::CreateRectRgn(0, 0, 0, 0);
    // With no device or no clip the answer is a region from -32768 to 32767 both ways, standing
    // for no limit, so callers need no special case.
    if (fDC && gdi::GetClipRgn(fDC, copy) == 1)
        region.SetHandle(copy, false);
    else
        region.CopyFrom(-32768, -32768, 65535, 65535);
    gdi::DeleteObject(copy);
}

// With no device the unlimited region is used, so a region within its bounds counts as
// intersecting; the three visibility tests below answer false in that case.
bool VPainter::ClipIntersects(const VRegion& region) const
{
    VRegion clip;
    GetClipRegion(clip);
    clip.IntersectWith(region);
    return !clip.IsEmpty();
}

bool VPainter::IsFrameVisible(const VFrame& frame) const
{
    int32_t fx, fy, w, h;
    FramePositionInWindow(frame, &fx, &fy);
    FrameSize(frame, &w, &h);
    // Moves the frame's window rectangle into the offscreen bitmap's coordinates, as ClipToFrame
    // does.
    fx -= fOffscreenX;
    fy -= fOffscreenY;
    gdi::RECT r { fx, fy, fx + w, fy + h };
    return fDC && gdi::RectVisible(fDC, &r);
}

bool VPainter::IsRectVisible(const VRect& rect) const
{
    gdi::RECT r;
    MapRect(rect, &r);
    return fDC && gdi::RectVisible(fDC, &r);
}

bool VPainter::IsDeviceRectVisible(const VRect& rect) const
{
    gdi::RECT r;
    rect.GetWinRect(&r);
    return fDC && gdi::RectVisible(fDC, &r);
}

// ---- Lazily made objects

void VPainter::ReplaceObject(gdi::HGDIOBJ* slot, gdi::HGDIOBJ made)
{
    // A pen or brush that cannot be made leaves the previous one in place.
    if (!made)
        return;
    // Stock objects are shared and must not be deleted. The comparison with the new object keeps
    // the slot from deleting what it is about to hold.
    if (*slot && *slot != made && !gdi::IsStockObject(*slot))
        gdi::DeleteObject(*slot);
    *slot = made;
}

void VPainter::MakePen()
{
    gdi::LOGBRUSH brush;
    uint32_t first, second;
    PatternWords(fPenPattern, &first, &second);
    // A full pattern needs no bitmap and becomes a solid pen; an empty one becomes a null brush,
    // so lines leave no mark.
    if (first == 0xFFFFFFFF && second == 0xFFFFFFFF) {
        brush.lbStyle = gdi::BS_SOLID;
        brush.lbColor = fPenColor & 0xFFFFFF;
    } else if (first == 0 && second == 0) {
        brush.lbStyle = gdi::BS_NULL;
    } else {
        // Set pattern bits draw in the pen colour (the text colour of mode 1).
        brush.lbStyle = gdi::BS_PATTERN;
        // GDI draws the 0 bits of a monochrome pattern in the text colour and the 1 bits in the
        // background colour, the opposite of the patterns here, hence the inversion.
        for (int i = 0; i < 8; ++i)
            brush.rows[i] = uint8_t(~fPenPattern[i]);
    }
    // Thin lines get round ends; from a width of 2 on the ends are flat, so that the line does not
    // run past its end points.
    uint32_t caps = fLineWidth < 2.0 ? gdi::PS_ENDCAP_ROUND : gdi::PS_ENDCAP_FLAT;
    // A pen has one width for both directions, so the two zooms and the two scales are averaged.
    // Width 1 at zooms of 1 and 2 gives 1.5, which is cut to 1 pixel.
    double width = fLineWidth * (fZx + fZy) / 2 * (fSx + fSy) / 2;
    uint32_t pixels = width > 0 ? uint32_t(std::trunc(width)) : 0;
    ReplaceObject(&fPen, gdi::ExtCreatePen(gdi::PS_GEOMETRIC | gdi::PS_SOLID | gdi::PS_JOIN_MITER | caps, pixels, brush));
    fPenDirty = false;
    // If pen mode is already current, ApplyMode will return early, so the new colour has to reach
    // the device here.
    if (fGdiMode == kModePen && fDC)
        gdi::SetTextColor(fDC, fPenColor);
}

// The brush of a pattern in a colour, by the table of pattern words.
gdi::HBRUSH VPainter::BrushForPattern(const uint8_t rows[8], uint32_t color, bool zoomed)
{
    uint32_t a, b;
    PatternWords(rows, &a, &b);
    gdi::HBRUSH made = nullptr;
    color &= 0xFFFFFF;
    // Tries the cheapest forms first: solid, stock white for an empty pattern whatever the colour,
    // then hatches for lines, grids and diagonals. When zoomed, the three dither patterns become
    // stock greys and ignore the colour: pattern 3 reads as 0xAA55AA55 and gives the middle grey.
    // Unzoomed they fall through to an 8 x 8 bitmap brush.
    if (a == 0xFFFFFFFF && b == 0xFFFFFFFF)
        made = gdi::CreateSolidBrush(color);
    else if (a == 0 && b == 0)
        made = gdi::GetStockObject(gdi::WHITE_BRUSH);
    else if (BothOneOf(a, b, { 0x11111111, 0x22222222, 0x44444444, 0x88888888 }))
        made = gdi::CreateHatchBrush(gdi::HS_VERTICAL, color);
    else if (BothOneOf(a, b, { 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000 }))
        made = gdi::CreateHatchBrush(gdi::HS_HORIZONTAL, color);
    else if (BothOneOf(a, b, { 0x888888FF, 0x8888FF88, 0x88FF8888, 0xFF888888 }))
        made = gdi::CreateHatchBrush(gdi::HS_CROSS, color);
    // The diagonals as the numbered patterns 10, 11 and 12 hold them.
    else if (a == 0x01020408 && b == 0x10204080)
        made = gdi::CreateHatchBrush(gdi::HS_FDIAGONAL, color);
    else if (a == 0x80402010 && b == 0x08040201)
        made = gdi::CreateHatchBrush(gdi::HS_BDIAGONAL, color);
    else if (a == 0x82442810 && b == 0x28448201)
        made = gdi::CreateHatchBrush(gdi::HS_DIAGCROSS, color);
    else if (zoomed && BothOneOf(a, b, { 0x88228822, 0x22882288 }))
        made = gdi::GetStockObject(gdi::LTGRAY_BRUSH);
    else if (zoomed && BothOneOf(a, b, { 0x55AA55AA, 0xAA55AA55 }))
        made = gdi::GetStockObject(gdi::GRAY_BRUSH);
    else if (zoomed && BothOneOf(a, b, { 0x77DD77DD, 0xDD77DD77 }))
        made = gdi::GetStockObject(gdi::DKGRAY_BRUSH);
    else {
        // Inverted for the same reason as the pen's rows; the colour is not in the brush but comes
        // from the text colour that ApplyMode sets.
        uint8_t inverted[8];
        for (int i = 0; i < 8; ++i)
            inverted[i] = uint8_t(~rows[i]);
        made = gdi::CreatePatternBrush8(inverted);
    }
    return made;
}

void VPainter::MakeFillBrush()
{
    gdi::HBRUSH made = BrushForPattern(fFillPattern, fFillColor, fZoomed);
    ReplaceObject(&fFillBrush, made);
    fBrushDirty = false;
    // As with the pen, fill mode may already be current, and ApplyMode would then not send the new
    // colour.
    if (fGdiMode == kModeFill && fDC)
        gdi::SetTextColor(fDC, fFillColor);
}

gdi::HBRUSH VPainter::GetFrameRegionBrush()
{
    uint32_t a, b;
    PatternWords(fPenPattern, &a, &b);
    // This brush follows the line pattern and colour, but has its own key instead of fPenDirty,
    // since MakePen clears that flag without making this brush.
    if (!fFrameBrush || a != fFrameKeyFirst || b != fFrameKeySecond || fPenColor != fFrameKeyColor) {
        ReplaceObject(&fFrameBrush, BrushForPattern(fPenPattern, fPenColor, fZoomed));
        fFrameKeyFirst = a;
        fFrameKeySecond = b;
        fFrameKeyColor = fPenColor;
    }
    return fFrameBrush;
}

void VPainter::MakeBackBrush()
{
    ReplaceObject(&fBackBrush, gdi::CreateSolidBrush(fBackColor & 0xFFFFFF));
    fBackDirty = false;
}

// ---- Selection

void VPainter::SelectPen(bool withNullBrush)
{
    // Without a device nothing is pushed, and the matching restore pops nothing, so the device
    // must not change between the two.
    if (!fDC)
        return;
    if (fPenDirty || !fPen)
        MakePen();
    fPenStack.Push(gdi::SelectObject(fDC, fPen));
    ApplyMode(kModePen);
    // The null brush keeps the inside of a shape drawn with this pen unfilled.
    if (withNullBrush)
        fObjectStack.Push(gdi::SelectObject(fDC, gdi::GetStockObject(gdi::NULL_BRUSH)));
}

void VPainter::RestorePen(bool withNullBrush)
{
    if (!fDC)
        return;
    if (gdi::HGDIOBJ pen = static_cast<gdi::HGDIOBJ>(fPenStack.Pop()))
        gdi::SelectObject(fDC, pen);
    // The flag must be the one given to SelectPen; otherwise the object stack gets out of step for
    // callers further out.
    if (withNullBrush)
        if (gdi::HGDIOBJ brush = static_cast<gdi::HGDIOBJ>(fObjectStack.Pop()))
            gdi::SelectObject(fDC, brush);
}

void VPainter::SelectFillBrush(bool withNullPen)
{
    if (!fDC)
        return;
    if (fBrushDirty || !fFillBrush)
        MakeFillBrush();
    fBrushStack.Push(gdi::SelectObject(fDC, fFillBrush));
    ApplyMode(kModeFill);
    // With a null pen shapes get no outline, which also makes GDI's Rectangle stop one pixel
    // short; PaintRect allows for that.
    if (withNullPen)
        fObjectStack.Push(gdi::SelectObject(fDC, gdi::GetStockObject(gdi::NULL_PEN)));
}

void VPainter::RestoreFillBrush(bool withNullPen)
{
    if (!fDC)
        return;
    if (gdi::HGDIOBJ brush = static_cast<gdi::HGDIOBJ>(fBrushStack.Pop()))
        gdi::SelectObject(fDC, brush);
    if (withNullPen)
        if (gdi::HGDIOBJ pen = static_cast<gdi::HGDIOBJ>(fObjectStack.Pop()))
            gdi::SelectObject(fDC, pen);
}

void VPainter::SelectBackBrush()
{
    if (!fDC)
        return;
    if (fBackDirty || !fBackBrush)
        MakeBackBrush();
    ApplyMode(kModeBack);
    // Pushes two objects, pen and then brush, which RestoreObjects takes off together.
    fObjectStack.Push(gdi::SelectObject(fDC, gdi::GetStockObject(gdi::NULL_PEN)));
    fObjectStack.Push(gdi::SelectObject(fDC, fBackBrush));
}

void VPainter::RestoreObjects()
{
    if (!fDC)
        return;
    // The brush comes off first, then the pen. SelectObject tells the kinds apart by itself, so
    // one loop serves both.
    for (int i = 0; i < 2; ++i)
        if (gdi::HGDIOBJ o = static_cast<gdi::HGDIOBJ>(fObjectStack.Pop()))
            gdi::SelectObject(fDC, o);
}

void VPainter::ApplyMode(int16_t mode)
{
    // Skips the device calls when the mode is unchanged. Code that alters something sent below
    // must therefore set fGdiMode to kModeUnknown or update the device itself.
    if (mode == fGdiMode)
        return;
    fGdiMode = mode;
    if (!fDC || mode < kModePen || mode > kModeText)
        return;
    switch (mode) {
    case kModeBack:
        gdi::SetBkMode(fDC, gdi::OPAQUE);
        gdi::SetROP2(fDC, gdi::R2_COPYPEN);
        break;
    case kModeText:
        gdi::SetROP2(fDC, gdi::R2_COPYPEN);
        // Text modes 1 and 8 leave the background between the letters alone; the others fill it
        // with the back colour.
        gdi::SetBkMode(fDC, fTextMode == 1 || fTextMode == 8 ? gdi::TRANSPARENT : gdi::OPAQUE);
        gdi::SetBkColor(fDC, fBackColor);
        gdi::SetTextColor(fDC, fTextColor);
        break;
    default:
        // Modes 1 and 8 combine pen and screen by AND, so white leaves the screen as it is. Mode 2
        // inverts the screen under black and leaves it under white, so drawing the same shape
        // twice brings the old pixels back.
        gdi::SetROP2(fDC, fPenMode == 1 || fPenMode == 8 ? gdi::R2_MASKPEN
                : fPenMode == 2                           ? gdi::R2_NOTXORPEN
                                                          : gdi::R2_COPYPEN);
        gdi::SetBkMode(fDC, gdi::OPAQUE);
        gdi::SetBkColor(fDC, fBackColor);
        // Pattern pens and brushes take their visible colour from the text colour, so it is set
        // for drawing shapes as well.
        gdi::SetTextColor(fDC, mode == kModePen ? fPenColor : fFillColor);
        break;
    }
}

// ---- Drawing

void VPainter::PaintRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!fDC)
        return;
    gdi::RECT r;
    if (!fZoomed && !fScaled) {
        // The extra 1 makes up for the pixel Rectangle leaves off at the right and bottom with a
        // null pen: x = 0 with width 10 passes 11 and fills 0 to 9.
        r = gdi::RECT { x + fOx, y + fOy, x + width + fOx + 1, y + height + fOy + 1 };
    } else {
        double kx = fZx * fSx, ky = fZy * fSy;
        // Here the 1 is added before truncation. At 1.5, x = 3 with width 3 passes 4 and 10 and
        // fills 4 to 8; a rectangle starting at 6 continues at 9, with neither gap nor overlap.
        r = gdi::RECT { Trunc(fOx + x * kx), Trunc(fOy + y * ky), Trunc(fOx + (x + width) * kx + 1.0),
            Trunc(fOy + (y + height) * ky + 1.0) };
    }
    SelectFillBrush(true);
    gdi::Rectangle(fDC, r.left, r.top, r.right, r.bottom);
    RestoreFillBrush(true);
}
