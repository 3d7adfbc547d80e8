// The print manager of the layer over the printer device (see Print.h).
#include "toolbox/Print.h"

#include "host/Gdi.h"
#include "host/Printing.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace gdi;

// The record's private words.
enum : int32_t { kPrivatePaper = 82, kPrivateOrientation = 84, kPrivateMark = 86 };
// Written by FillGeometry and TbPrintRecordSetPaper. Without this mark, ModeOf ignores a record's
// paper and orientation words, the paper code reads as 0, and TbPrintRecordValidate resets the
// record.
constexpr int16_t kLayerMark = 0x3751;
// Kept in the record's first word. TbPrintRecordValidate resets a record that carries any other
// number.
constexpr int16_t kRecordVersion = 3;
// Units per inch of the record's rectangles and of the document's port. Dev() scales from these to
// kPrinterDpi.
constexpr int32_t kRecordDpi = 72;

// The last error stays until the next SetError. TbPrintDocClose reads it as well: kTbPrintAbort
// standing here at that moment throws the document away.
int16_t gError = 0;
std::string gErrorText;
// Opens minus closes, never below zero. The printer lookup is made when the count leaves zero.
int32_t gServiceOpens = 0;
// 2 prints to the file in gDestinationPath, 1 to the printer. TbPrintDestinationSet turns any
// other kind into 1.
int16_t gDestinationKind = 1;
std::string gDestinationPath;
// The output file of the last document that ended well. A failed or aborted one leaves the older
// name in place.
std::string gLastOutput;
bool gLastOutputSpooled = false;
// The name for the next document. TbPrintDocOpen uses it up, so it must be set again for each
// document.
std::string gDocName;
bool gReplacements = true;

// Sets code and text together, so that the text answered always belongs to the code.
void SetError(int16_t error, const std::string& text)
{
    gError = error;
    gErrorText = text;
}

// The printer picked by TbPrintPrinterChoose; empty means that the default printer's profile
// decides.
std::string gChosenDevice;

std::string DefaultDevice()
{
    if (!gChosenDevice.empty())
        return gChosenDevice;
    const std::string profile = GetDefaultPrinterProfile();
    // The device name is the part of the profile before the first comma: "Laser,driver,port" gives
    // "Laser". A profile without a comma is taken whole.
    return profile.substr(0, profile.find(','));
}

// The printer documents go to: the default one, else the built-in printer.
PrinterDescription ThePrinter(bool* found = nullptr)
{
    // Looked up afresh on each call, so a newly chosen printer counts from the next call on. A
    // document already open keeps the device it was made with.
    PrinterDescription p;
    const bool ok = FindPrinter(DefaultDevice(), &p);
    if (!ok)
        FindPrinter(kBuiltInPrinter, &p);
    // Tells how the first lookup went, not the fallback, so a caller can report a missing printer
    // while still getting a description to work with.
    if (found)
        *found = ok;
    return p;
}

// The record's bytes, or null for a null or purged handle or a block shorter than a print record.
// The pointer goes straight into the handle's block, so it holds only as long as that block stays
// where it is.
uint8_t* Bytes(Handle record)
{
    if (record == nullptr || *record == nullptr || TbHandleGetSize(record) < kPrintRecordSize)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*record);
}

// Starts from the printer's defaults and lays the record's choices over them. A null record gives
// the plain defaults, which is how TbPrintRecordReset avoids reading old words.
DEVMODEA ModeOf(const PrinterDescription& printer, const uint8_t* record)
{
    DEVMODEA mode;
    DefaultDevMode(printer, &mode);
    if (record != nullptr && PrintRecordGet16(record, kPrivateMark) == kLayerMark) {
        const int16_t code = PrintRecordGet16(record, kPrivatePaper);
        // The width starts at 0, so a code that yields no size leaves the printer's default paper
        // in place.
        int32_t w = 0, h = 0;
        PaperFormSize(code, &w, &h);
        if (w > 0) {
            mode.dmPaperSize = code;
            // The form size is in hundredths of a millimetre, the mode wants tenths: 21000 becomes
            // 2100.
            mode.dmPaperWidth = int16_t(w / 10);
            mode.dmPaperLength = int16_t(h / 10);
        }
        // Any word other than landscape, zero included, counts as portrait.
        mode.dmOrientation = PrintRecordGet16(record, kPrivateOrientation) == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE
                                                                                                  : DMORIENT_PORTRAIT;
    }
    // Copies are taken whether or not the record carries the mark, and are held to 1 to 9999, so a
    // zeroed word still prints one copy.
    if (record != nullptr) {
        // The printer makes the copies the job dialog asked for.
        mode.dmCopies = std::clamp<int16_t>(PrintRecordGet16(record, kPrintCopies), 1, 9999);
        mode.dmFields |= DM_COPIES;
    }
    return mode;
}

// An inch is 2540 hundredths of a millimetre, and adding 1270 rounds to the nearest unit: 21000
// gives 1513270 / 2540 = 595. The product is taken in 64 bits so that it cannot overflow.
int16_t ToUnits(int32_t hundredthsOfMm) { return int16_t((int64_t(hundredthsOfMm) * kRecordDpi + 1270) / 2540); }

// The rectangles and resolutions of a record from the printer and its mode.
void FillGeometry(uint8_t* r, const PrinterDescription& printer, const DEVMODEA& mode)
{
    const PageGeometry g = PageGeometryOf(printer, mode);
    const int16_t width = ToUnits(g.paperWidth), height = ToUnits(g.paperHeight);
    const int16_t left = ToUnits(g.left), top = ToUnits(g.top);
    // The far edges are converted as distances from the paper's corner, not by subtracting rounded
    // margins, so each edge is rounded once.
    const int16_t right = ToUnits(g.paperWidth - g.right), bottom = ToUnits(g.paperHeight - g.bottom);
    // The page's corner is the origin, so the paper around it starts at negative coordinates.
    // Paper of 21000 x 29700 with margins of 635 (18 units) gives a page of (0, 0, 806, 559) and a
    // paper of (-18, -18, 824, 577), as top, left, bottom, right.
    const TbRect page { 0, 0, int16_t(bottom - top), int16_t(right - left) };
    const TbRect paper { int16_t(-top), int16_t(-left), int16_t(height - top), int16_t(width - left) };
    PrintRecordSet16(r, 0, kRecordVersion);
    PrintRecordSet16(r, 2, 0);
    PrintRecordSet16(r, kPrintVerticalResolution, kRecordDpi);
    PrintRecordSet16(r, kPrintHorizontalResolution, kRecordDpi);
    PrintRecordSetRect(r, kPrintPageRect, page);
    PrintRecordSetRect(r, kPrintPaperRect, paper);
    PrintRecordSet16(r, kPrintDeviceKind, 0);
    PrintRecordSet16(r, kPrintPageHeight, page.bottom);
    PrintRecordSet16(r, kPrintPageWidth, page.right);
    // The port's copy of the printer information.
    PrintRecordSet16(r, 32, 0);
    PrintRecordSet16(r, 34, kRecordDpi);
    PrintRecordSet16(r, 36, kRecordDpi);
    PrintRecordSetRect(r, 38, page);
    // The private words record what was used for the rectangles above. With the mark set, the next
    // ModeOf takes its paper and orientation from here and arrives at the same page.
    PrintRecordSet16(r, kPrivatePaper, mode.dmPaperSize);
    PrintRecordSet16(r, kPrivateOrientation, g.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    PrintRecordSet16(r, kPrivateMark, kLayerMark);
}

// Keeps the high byte of each 16-bit channel: 0x80FF becomes 0x80.
COLORREF ToColorRef(const RGBColor& c) { return RGB(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)); }

// A pattern drawn as the colour its bits mix to (paper shows no dither).
COLORREF PatternColor(const TbPattern& pattern, const RGBColor& fore, const RGBColor& back)
{
    // Counts the 1 bits among the pattern's 64 and weighs the two colours by them. A pattern with
    // 32 ones, black on white, gives 255 * 32 / 64 = 127 in each channel; all ones give exactly
    // the fore colour.
    int ones = 0;
    for (uint8_t row : pattern.rows)
        ones += __builtin_popcount(row);
    auto mix = [&](uint16_t f, uint16_t b) { return uint8_t(((f >> 8) * ones + (b >> 8) * (64 - ones)) / 64); };
    return RGB(mix(fore.red, back.red), mix(fore.green, back.green), mix(fore.blue, back.blue));
}

// ---- The document and its port

struct PrintDocument {
    TbPort port; // first: the port's address is the document's
    // Owned by the document from TbPrintDocOpen until DropDocument deletes it.
    HDC dc = nullptr;
    bool open = false;
    bool pageOpen = false;
    // Set when a page could not be started or ended. It stays set until the document is dropped
    // and makes TbPrintDocClose abort instead of ending the document.
    bool failed = false;
    // Pages started so far. DropDocument leaves it alone, so the count can still be asked after
    // closing; the next open sets it to 0.
    int32_t pages = 0;
};
// The one document there can be; TbPrintDocOpen refuses a second while this one is open.
PrintDocument gDocument;

// Recognises the document by its port's address, and only while it is open. Every other port, null
// included, gives null.
PrintDocument* DocumentOf(const TbPort* port)
{
    return port != nullptr && port == &gDocument.port && gDocument.open ? &gDocument : nullptr;
}

// Scales record units to device units, rounded to the nearest.
int32_t Dev(int32_t units) { return int32_t(std::lround(double(units) * kPrinterDpi / kRecordDpi)); }
// Positions are taken from the port rectangle's corner, so moving the port's origin does not move
// what lands on the paper.
int32_t DevX(const TbPort& p, int32_t h) { return Dev(h - p.portRect.left); }
int32_t DevY(const TbPort& p, int32_t v) { return Dev(v - p.portRect.top); }
RECT DevRect(const TbPort& p, const TbRect& r)
{
    // Each edge is scaled by itself rather than a corner and a size, so two rectangles that share
    // an edge in the port share it on the device too, without a gap or overlap from rounding.
    return RECT { DevX(p, r.left), DevY(p, r.top), DevX(p, r.right), DevY(p, r.bottom) };
}

// The current port when it is the document's, with its clip given to the device.
PrintDocument* Drawing()
{
    // Each printing routine calls this before it draws. The clip is handed over every time because
    // the port's clip region may have changed since the last call, and the device would not know
    // of it. Null when another port is current or no page is open.
    PrintDocument* d = DocumentOf(TbPortCurrent());
    if (d == nullptr || !d->pageOpen)
        return nullptr;
    const TbPort& p = d->port;
    host::Region clip;
    if (p.clipRegion != nullptr) {
        // The region is carried over rectangle by rectangle with the edge rounding of DevRect, so
        // its pieces still meet after scaling and a shape clipped to its own rectangle is not
        // trimmed.
        const host::Region local = TbRegionGet(p.clipRegion);
        local.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
            const host::RegionRect rect { DevX(p, l), DevY(p, t), DevX(p, r), DevY(p, b) };
            clip = host::Region::Combine(clip, host::Region::FromRect(rect), host::Region::Op::kOr);
        });
    }
    HRGN region = CreateRegionFrom(clip);
    SelectClipRgn(d->dc, region);
    DeleteObject(region);
    return d;
}

void FillDevRect(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The colour a verb paints with, false for verbs that leave paper alone.
bool VerbColor(const TbPort& p, TbDrawVerb verb, COLORREF* color)
{
    // When this answers false the colour is left unset, so callers must test the answer before
    // they use it.
    switch (verb) {
    case kTbVerbFrame:
    case kTbVerbPaint:
        *color = PatternColor(p.penPattern, p.foreColor, p.backColor);
        return true;
    case kTbVerbErase:
        *color = PatternColor(p.backPattern, p.foreColor, p.backColor);
        return true;
    case kTbVerbFill:
        *color = PatternColor(p.fillPattern, p.foreColor, p.backColor);
        return true;
    default:
        return false; // inverting is feedback on a screen: it never prints
    }
}

void PrintRectShape(TbDrawVerb verb, const TbRect& r)
{
    // Drawing() comes first in the test below because VerbColor needs the document's port.
    PrintDocument* d = Drawing();
    COLORREF color;
    if (d == nullptr || !VerbColor(d->port, verb, &color))
        return;
    const TbPort& p = d->port;
    const RECT box = DevRect(p, r);
    if (verb != kTbVerbFrame) {
        FillDevRect(d->dc, box, color);
        return;
    }
    // The frame is four bars inside the box. Each is cut off at the opposite edge, so a pen
    // thicker than the box cannot spill out: a box 10 high with a bar of 20 gets a top bar that
    // ends at 10. A pen that scales to 0 still draws one device unit.
    const int32_t ph = std::max(1, Dev(p.penSize.h)), pv = std::max(1, Dev(p.penSize.v));
    FillDevRect(d->dc, RECT { box.left, box.top, box.right, std::min(box.bottom, box.top + pv) }, color);
    FillDevRect(d->dc, RECT { box.left, std::max(box.top, box.bottom - pv), box.right, box.bottom }, color);
    FillDevRect(d->dc, RECT { box.left, box.top, std::min(box.right, box.left + ph), box.bottom }, color);
    FillDevRect(d->dc, RECT { std::max(box.left, box.right - ph), box.top, box.right, box.bottom }, color);
}

// A painted bar finer than the record's units: its edges at the nearest device units,
// at least one device unit across.
void PrintFractionalRect(double left, double top, double right, double bottom)
{
    PrintDocument* d = Drawing();
    COLORREF color;
    if (d == nullptr || !VerbColor(d->port, kTbVerbPaint, &color))
        return;
    const TbPort& p = d->port;
    // The same scale as Dev(), but applied to the fractions themselves, so each edge is rounded
    // once and in device units.
    auto dev = [](double units) { return int32_t(std::lround(units * kPrinterDpi / kRecordDpi)); };
    RECT box { dev(left - p.portRect.left), dev(top - p.portRect.top), dev(right - p.portRect.left),
               dev(bottom - p.portRect.top) };
    // A bar whose edges round to the same device unit, or come in reversed, would vanish. It is
    // given one unit to the right, and likewise one downwards.
    if (box.right <= box.left)
        box.right = box.left + 1;
    if (box.bottom <= box.top)
        box.bottom = box.top + 1;
    FillDevRect(d->dc, box, color);
}

// Ovals and round rectangles: a pen for frames, a brush for the rest.
template <typename Shape>
void PrintCurvedShape(TbDrawVerb verb, const TbRect& r, Shape shape)
{
    // Chooses pen, brush and box for the verb, then lets `shape` draw with them. The caller's
    // function needs only the device and the box and must leave both selected objects as they are.
    PrintDocument* d = Drawing();
    COLORREF color;
    if (d == nullptr || !VerbColor(d->port, verb, &color))
        return;
    const TbPort& p = d->port;
    RECT box = DevRect(p, r);
    HGDIOBJ oldPen, oldBrush;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    if (verb == kTbVerbFrame) {
        const int32_t width = std::max(1, Dev(p.penSize.h));
        LOGBRUSH lb;
        lb.lbColor = color;
        pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, uint32_t(width), lb);
        oldPen = SelectObject(d->dc, pen);
        oldBrush = SelectObject(d->dc, GetStockObject(NULL_BRUSH));
        // A geometric pen lies centred on the outline, so the box is drawn in by half its width to
        // keep the ink inside the rectangle. A width of 5 moves the sides in by 2 and 2, a width
        // of 4 by 2 and 1.
        box.left += width / 2;
        box.top += width / 2;
        box.right -= (width - 1) / 2;
        box.bottom -= (width - 1) / 2;
    } else {
        brush = CreateSolidBrush(color);
        // Without the null pen the fill would also get an outline and grow past its box.
        oldPen = SelectObject(d->dc, GetStockObject(NULL_PEN));
        oldBrush = SelectObject(d->dc, brush);
    }
    shape(d->dc, box);
    // The old objects go back first: a pen or brush must not be deleted while the device still has
    // it selected.
    SelectObject(d->dc, oldPen);
    SelectObject(d->dc, oldBrush);
    if (pen)
        DeleteObject(pen);
    if (brush)
        DeleteObject(brush);
}

void PrintOval(TbDrawVerb verb, const TbRect& r)
{
    PrintCurvedShape(verb, r, [](HDC dc, const RECT& b) { Ellipse(dc, b.left, b.top, b.right, b.bottom); });
}

void PrintRoundRect(TbDrawVerb verb, const TbRect& r, int16_t ow, int16_t oh)
{
    // The corner sizes are lengths, so they are scaled by Dev() without taking off the port's
    // origin.
    PrintCurvedShape(verb, r, [&](HDC dc, const RECT& b) {
        RoundRect(dc, b.left, b.top, b.right, b.bottom, Dev(ow), Dev(oh));
    });
}

// Shared by polygons and arcs. A frame is an open Polyline, so it closes only when the last point
// repeats the first; the other verbs fill a Polygon, which closes itself. Fewer than two points
// draw nothing.
void PrintPoints(TbDrawVerb verb, const std::vector<TbPoint>& points)
{
    PrintDocument* d = Drawing();
    COLORREF color;
    if (d == nullptr || points.size() < 2 || !VerbColor(d->port, verb, &color))
        return;
    std::vector<POINT> dev;
    for (const TbPoint& pt : points)
        dev.push_back(POINT { DevX(d->port, pt.h), DevY(d->port, pt.v) });
    LOGBRUSH lb;
    lb.lbColor = color;
    // Exactly one of pen and brush is made; the null stock object takes the place of the other, so
    // a frame is not filled and a fill gets no outline.
    HPEN pen = verb == kTbVerbFrame ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID,
                                          uint32_t(std::max(1, Dev(d->port.penSize.h))), lb)
                                    : nullptr;
    HBRUSH brush = verb == kTbVerbFrame ? nullptr : CreateSolidBrush(color);
    HGDIOBJ oldPen = SelectObject(d->dc, pen ? pen : GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(d->dc, brush ? brush : GetStockObject(NULL_BRUSH));
    if (verb == kTbVerbFrame)
        Polyline(d->dc, dev.data(), int32_t(dev.size()));
    else
        Polygon(d->dc, dev.data(), int32_t(dev.size()));
    SelectObject(d->dc, oldPen);
    SelectObject(d->dc, oldBrush);
    if (pen)
        DeleteObject(pen);
    if (brush)
        DeleteObject(brush);
}

void PrintPolygon(TbDrawVerb verb, const TbPolygon& polygon) { PrintPoints(verb, polygon.points); }

void PrintArc(TbDrawVerb verb, const TbRect& r, int16_t start, int16_t angle)
{
    // A wedge as a polygon: the centre and points along the arc (0 degrees at twelve,
    // clockwise).
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
    // More than a full turn either way would only run over the same points again.
    const int sweep = std::clamp<int>(angle, -360, 360);
    std::vector<TbPoint> points;
    // The centre turns the arc into a wedge. A frame leaves it out and so draws the curve without
    // the two straight sides.
    if (verb != kTbVerbFrame)
        points.push_back(TbPoint { int16_t(std::lround(cy)), int16_t(std::lround(cx)) });
    // About one step for every 5 degrees: 90 degrees take 18 steps and 19 points. At least 2 steps
    // keep a small sweep from shrinking to a single chord.
    const int steps = std::max(2, std::abs(sweep) / 5);
    for (int i = 0; i <= steps; ++i) {
        // Angle 0 gives the point (cx, cy - ry) at the top and 90 gives (cx + rx, cy) at the
        // right, so positive sweeps run clockwise and negative ones the other way.
        const double a = (start + double(sweep) * i / steps) * M_PI / 180.0;
        points.push_back(TbPoint { int16_t(std::lround(cy - ry * std::cos(a))), int16_t(std::lround(cx + rx * std::sin(a))) });
    }
    PrintPoints(verb, points);
}

void PrintRegion(TbDrawVerb verb, TbRgnHandle region)
{
    // The handle must hold a live region, as its header is read directly. A frame is drawn around
    // the region's bounding box.
    if (verb == kTbVerbFrame) {
        const TbRect box = (*region)->bounds;
        PrintRectShape(verb, box);
        return;
    }
    // Other verbs fill the bounding box through a clip narrowed to the region. The clip must be
    // set before PrintRectShape, because Drawing() passes it to the device there.
    TbRgnHandle saved = TbRegionNew();
    TbClipGetRegion(saved);
    TbRgnHandle clip = TbRegionNew();
    TbRegionIntersect(saved, region, clip);
    TbClipSetRegion(clip);
    PrintRectShape(verb, (*region)->bounds);
    // This gives the port its own clip back. The device keeps the narrowed one until the next
    // Drawing() replaces it.
    TbClipSetRegion(saved);
    TbRegionDispose(clip);
    TbRegionDispose(saved);
}

void PrintLine(TbPoint to)
{
    TbPort* port = TbPortCurrent();
    PrintDocument* d = Drawing();
    if (d != nullptr && port->penVisible && port->penSize.h > 0 && port->penSize.v > 0) {
        LOGBRUSH lb;
        lb.lbColor = PatternColor(port->penPattern, port->foreColor, port->backColor);
        // The device pen is equally wide in all directions, so the larger side of the port's pen
        // counts.
        const int32_t width = std::max(1, Dev(std::max(port->penSize.h, port->penSize.v)));
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, uint32_t(width), lb);
        HGDIOBJ old = SelectObject(d->dc, pen);
        // The pen hangs below and right of the line, as on the screen.
        const int32_t half = width / 2;
        MoveToEx(d->dc, DevX(*port, port->penLocation.h) + half, DevY(*port, port->penLocation.v) + half, nullptr);
        LineTo(d->dc, DevX(*port, to.h) + half, DevY(*port, to.v) + half);
        SelectObject(d->dc, old);
        DeleteObject(pen);
    }
    // The pen moves even when nothing was printed, for a hidden pen or between pages, so that the
    // next line starts where the caller expects.
    if (port != nullptr)
        port->penLocation = to;
}

void PrintText(const char* text, int16_t count)
{
    TbPort* port = TbPortCurrent();
    if (port == nullptr || count <= 0)
        return;
    // Measured by the layer in the port's units. The pen moves on by this width and not by the
    // device font's own, so text laid out for the port keeps its positions.
    const int16_t width = TbTextMeasureBytes(text, 0, count);
    PrintDocument* d = Drawing();
    if (d != nullptr) {
        LOGFONT lf;
        // A negative height asks for the character height instead of the cell height. Size 0
        // stands for 12 points.
        lf.lfHeight = -Dev(port->textSize > 0 ? port->textSize : 12);
        // Face bits: 1 bold, 2 italic, 4 underlined.
        lf.lfWeight = (port->textFace & 1) ? 700 : 400;
        lf.lfItalic = (port->textFace & 2) ? 1 : 0;
        lf.lfUnderline = (port->textFace & 4) ? 1 : 0;
        const std::string face = TbFontGetFace(port->textFont);
        std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
        HFONT font = CreateFontIndirect(lf);
        HGDIOBJ old = SelectObject(d->dc, font);
        std::string ansi(size_t(count), ' ');
        // One byte in, one byte out, so `count` still fits the converted text. Control characters
        // become spaces, so a tab or return keeps its place without printing a mark.
        for (int16_t i = 0; i < count; ++i) {
            const uint8_t c = uint8_t(text[i]);
            ansi[size_t(i)] = c < 0x20 ? ' ' : char(kMacToAnsi[c]);
        }
        SetTextColor(d->dc, ToColorRef(port->foreColor));
        SetBkColor(d->dc, ToColorRef(port->backColor));
        const int16_t mode = port->textMode & 7;
        SetBkMode(d->dc, mode == kTbSrcCopy || mode == kTbNotSrcCopy ? OPAQUE : TRANSPARENT);
        // The pen location is the left end of the baseline, so the device has to place text the
        // same way.
        SetTextAlign(d->dc, TA_LEFT | TA_BASELINE);
        TextOutA(d->dc, DevX(*port, port->penLocation.h), DevY(*port, port->penLocation.v), ansi.data(), count);
        SelectObject(d->dc, old);
        DeleteObject(font);
    }
    // Done outside the block above, so the pen also moves on when no page is open.
    port->penLocation.h = int16_t(port->penLocation.h + width);
}

// The source rectangle of a bit map as 32-bit pixels.
cairo_surface_t* SurfaceOf(const TbBitMap& source, const TbRect& sourceRect, const RGBColor& fore, const RGBColor& back)
{
    // The caller owns the surface and destroys it. Null comes back for an empty rectangle, a bit
    // map without pixels or a surface that cannot be made.
    const int32_t w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
    if (w <= 0 || h <= 0 || source.baseAddr == nullptr)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto word = [](const RGBColor& c) {
        return 0xFF000000u | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
    };
    for (int32_t y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(data + y * stride);
        // Rows and columns count from the bit map's own bounds, which need not start at 0: with
        // bounds.top 10, a source top of 12 begins at row 2.
        const int32_t sy = sourceRect.top + y - source.bounds.top;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = sourceRect.left + x - source.bounds.left;
            // Pixels of the source rectangle that lie outside the bit map keep the back colour,
            // and no memory is read for them.
            uint32_t px = word(back);
            if (sy >= 0 && sx >= 0 && sy < source.bounds.bottom - source.bounds.top
                && sx < source.bounds.right - source.bounds.left) {
                const uint8_t* row = source.baseAddr + int64_t(sy) * source.rowBytes;
                if (source.depth == 32) {
                    std::memcpy(&px, row + sx * 4, 4);
                    // The alpha byte is forced to opaque: a word whose top byte is 0 would
                    // otherwise count as fully transparent.
                    px |= 0xFF000000u;
                } else {
                    const int bits = source.depth;
                    const int perByte = 8 / bits;
                    const uint8_t byte = row[sx / perByte];
                    // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 is in byte
                    // 1, and the shift of 8 - 2 * (1 + 1) = 4 takes bits 5 and 4.
                    const int shift = 8 - bits * (sx % perByte + 1);
                    const int index = (byte >> shift) & ((1 << bits) - 1);
                    // An index past the end of the table is not looked up: like a bit map without
                    // a table, it takes the back colour for 0 and the fore colour for anything
                    // else.
                    if (source.colors != nullptr && index < source.colorCount)
                        px = word(source.colors[index]);
                    else
                        px = index ? word(fore) : word(back);
                }
            }
            out[x] = px;
        }
    }
    // The pixels were written behind cairo's back, so it has to be told before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    return s;
}

void PrintBits(const TbBitMap& source, const TbBitMap*, const TbRect& sourceRect, const TbRect& destRect, int16_t,
    TbRgnHandle)
{
    PrintDocument* d = Drawing();
    if (d == nullptr)
        return;
    cairo_surface_t* s = SurfaceOf(source, sourceRect, d->port.foreColor, d->port.backColor);
    if (s == nullptr)
        return;
    HDC from = CreateSurfaceDC(s);
    const RECT to = DevRect(d->port, destRect);
    // The source is stretched straight to the device rectangle, so an image finer than the port's
    // units keeps its detail on paper.
    StretchBlt(d->dc, to.left, to.top, to.right - to.left, to.bottom - to.top, from, 0, 0,
        cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), SRCCOPY);
    // The device drawing from the surface goes before the surface itself.
    DeleteDC(from);
    cairo_surface_destroy(s);
}

TbDrawingRoutines& PrintRoutines()
{
    // Built once and shared by every document. It begins as the standard table, so the slots not
    // replaced here, such as text measuring, keep their standard routines.
    static TbDrawingRoutines r = [] {
        TbDrawingRoutines t;
        TbDrawingRoutinesDefault(&t);
        t.text = PrintText;
        t.line = PrintLine;
        t.rect = PrintRectShape;
        t.roundRect = PrintRoundRect;
        t.oval = PrintOval;
        t.arc = PrintArc;
        t.polygon = PrintPolygon;
        t.region = PrintRegion;
        t.bits = PrintBits;
        t.comment = [](int16_t, int16_t, Handle) {};
        t.fractionalRect = PrintFractionalRect;
        return t;
    }();
    return r;
}

void DropDocument()
{
    // Ends the document whatever became of it. The page count and the last output file are left
    // for callers who ask afterwards.
    if (gDocument.dc)
        DeleteDC(gDocument.dc);
    gDocument.dc = nullptr;
    TbPortClose(&gDocument.port);
    gDocument.open = gDocument.pageOpen = gDocument.failed = false;
}

} // namespace

int16_t TbPrintErrorGet() { return gError; }
// Setting kTbPrintAbort while a document is open is how a job is stopped: TbPrintDocClose then
// aborts it. Codes other than that one get an empty text.
void TbPrintErrorSet(int16_t error) { SetError(error, error == kTbPrintAbort ? "The printing was stopped." : ""); }
std::string TbPrintErrorText() { return gErrorText; }

void TbPrintServiceOpen()
{
    // Nested opens just count. A first open that finds no printer counts too, so it also needs its
    // close; the failure shows in the error code.
    if (gServiceOpens++ > 0)
        return;
    bool found = false;
    ThePrinter(&found);
    if (found)
        SetError(0, "");
    else
        SetError(kTbPrintDeviceError, "No printer is set up.");
}

void TbPrintServiceClose()
{
    // A close without an open is ignored, so it cannot upset the count for the next one.
    if (gServiceOpens > 0)
        --gServiceOpens;
}

bool TbPrintServiceIsOpen() { return gServiceOpens > 0; }

bool TbPrintRecordReset(Handle record)
{
    uint8_t* r = Bytes(record);
    if (r == nullptr)
        return false;
    // The whole record is cleared, then filled from the printer's defaults; ModeOf gets null so
    // that nothing of the old record comes through.
    std::memset(r, 0, kPrintRecordSize);
    const PrinterDescription printer = ThePrinter();
    FillGeometry(r, printer, ModeOf(printer, nullptr));
    PrintRecordSet16(r, kPrintFirstPage, 1);
    // 9999 stands for "to the end": together with first page 1, the job dialog shows it as all
    // pages.
    PrintRecordSet16(r, kPrintLastPage, 9999);
    PrintRecordSet16(r, kPrintCopies, 1);
    return true;
}

// Answers whether the record was changed, not whether it was good. A usable record keeps its
// paper, orientation, page range and copies and gets fresh rectangles for the present printer.
bool TbPrintRecordValidate(Handle record)
{
    uint8_t* r = Bytes(record);
    if (r == nullptr)
        return false;
    int32_t w = 0, h = 0;
    PaperFormSize(PrintRecordGet16(r, kPrivatePaper), &w, &h);
    // A record without the mark, with an unknown paper or of another version has nothing to rely
    // on and is replaced by the defaults.
    if (PrintRecordGet16(r, kPrivateMark) != kLayerMark || w <= 0 || PrintRecordGet16(r, 0) != kRecordVersion)
        return TbPrintRecordReset(record);
    uint8_t before[kPrintRecordSize];
    std::memcpy(before, r, kPrintRecordSize);
    const PrinterDescription printer = ThePrinter();
    // ModeOf reads the paper and orientation before FillGeometry begins to write, so the record
    // can be both source and target.
    FillGeometry(r, printer, ModeOf(printer, r));
    if (PrintRecordGet16(r, kPrintCopies) < 1)
        PrintRecordSet16(r, kPrintCopies, 1);
    // Comparing all bytes also catches a page that changed only because the printer has other
    // margins.
    return std::memcmp(before, r, kPrintRecordSize) != 0;
}

bool TbPrintRecordSetPaper(Handle record, int16_t paperCode, bool landscape)
{
    uint8_t* r = Bytes(record);
    int32_t w = 0, h = 0;
    PaperFormSize(paperCode, &w, &h);
    // Tested before anything is written: an unknown paper code leaves the record as it was.
    if (r == nullptr || w <= 0)
        return false;
    // The private words have to be in place, mark included, before ModeOf runs, since it takes
    // paper and orientation from a marked record only. Page range and copies stay untouched.
    PrintRecordSet16(r, kPrivatePaper, paperCode);
    PrintRecordSet16(r, kPrivateOrientation, landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    PrintRecordSet16(r, kPrivateMark, kLayerMark);
    PrintRecordSet16(r, 0, kRecordVersion);
    const PrinterDescription printer = ThePrinter();
    FillGeometry(r, printer, ModeOf(printer, r));
    return true;
}

int16_t TbPrintRecordPaperCode(Handle record)
{
    const uint8_t* r = Bytes(record);
    // 0 means no answer: either the handle holds no print record or the record lacks the mark.
    return r != nullptr && PrintRecordGet16(r, kPrivateMark) == kLayerMark ? PrintRecordGet16(r, kPrivatePaper) : 0;
}

bool TbPrintRecordLandscape(Handle record)
{
    const uint8_t* r = Bytes(record);
    return r != nullptr && PrintRecordGet16(r, kPrivateMark) == kLayerMark
        && PrintRecordGet16(r, kPrivateOrientation) == DMORIENT_LANDSCAPE;
}

void TbPrintRecordRetain(Handle) { }
void TbPrintRecordRelease(Handle) { }

bool TbPrintDialogForPage(Handle record)
{
    uint8_t* r = Bytes(record);
    if (r == nullptr)
        return false;
    // Brings the record up to date first, so the dialog opens with a paper that exists. This may
    // change the record even if the user then cancels.
    TbPrintRecordValidate(record);
    const PrinterDescription printer = ThePrinter();
    DEVMODEA mode = ModeOf(printer, r);
    const PageGeometry g = PageGeometryOf(printer, mode);
    std::vector<uint8_t> names = MakeDevNames(kPrinterDriver, printer.device, "FILE:");
    PAGESETUPDLG d;
    d.devMode = &mode;
    d.devNames = &names;
    d.flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
    d.ptPaperSize = POINT { g.paperWidth, g.paperHeight };
    d.rtMargin = RECT { g.left, g.top, g.right, g.bottom };
    if (!PageSetupDlgA(&d))
        return false;
    // The dialog edits `mode` in place, and just its paper and orientation are taken back. The
    // margins of the new page come from the printer again.
    return TbPrintRecordSetPaper(record, mode.dmPaperSize, mode.dmOrientation == DMORIENT_LANDSCAPE);
}

bool TbPrintDialogForJob(Handle record, bool* preview)
{
    uint8_t* r = Bytes(record);
    if (r == nullptr)
        return false;
    const PrinterDescription printer = ThePrinter();
    DEVMODEA mode = ModeOf(printer, r);
    std::vector<uint8_t> names = MakeDevNames(kPrinterDriver, printer.device, "FILE:");
    PRINTDLG d;
    d.devMode = &mode;
    d.devNames = &names;
    d.flags = PD_NOSELECTION;
    const int16_t first = PrintRecordGet16(r, kPrintFirstPage), last = PrintRecordGet16(r, kPrintLastPage);
    // First 1 with last 9999 or 0 means all pages. First 3 with last 9999 is a range from 3 to
    // 9999, and a last page before the first is raised to it, so 3 and 0 give 3 to 3.
    if (first > 1 || (last > 0 && last < 9999)) {
        d.flags |= PD_PAGENUMS;
        d.nFromPage = uint16_t(std::max<int16_t>(first, 1));
        d.nToPage = uint16_t(std::max<int16_t>(last, first));
    }
    d.nMaxPage = 9999;
    d.nCopies = uint16_t(std::max<int16_t>(PrintRecordGet16(r, kPrintCopies), 1));
    d.preview = preview;
    // A cancelled dialog leaves the record unchanged, as the answers are written only below.
    if (!PrintDlgA(&d))
        return false;
    if (d.flags & PD_PAGENUMS) {
        PrintRecordSet16(r, kPrintFirstPage, int16_t(d.nFromPage));
        PrintRecordSet16(r, kPrintLastPage, int16_t(d.nToPage));
    } else {
        PrintRecordSet16(r, kPrintFirstPage, 1);
        PrintRecordSet16(r, kPrintLastPage, 9999);
    }
    // Cut to 9999 while still unsigned; a count of 40000 would turn negative in the record's
    // 16-bit word.
    PrintRecordSet16(r, kPrintCopies, int16_t(std::min<uint16_t>(d.nCopies, 9999)));
    return true;
}

void TbPrintDestinationSet(int16_t kind, const std::string& path)
{
    gDestinationKind = kind == 2 ? 2 : 1;
    // The path is dropped for any kind but 2, so a file name from an earlier job cannot linger.
    gDestinationPath = kind == 2 ? path : std::string();
}
int16_t TbPrintDestinationKind() { return gDestinationKind; }
std::string TbPrintDestinationPath() { return gDestinationPath; }
std::string TbPrintLastOutputFile() { return gLastOutput; }
std::string TbPrintLastSpooledFile() { return gLastOutputSpooled ? gLastOutput : std::string(); }
int32_t TbPrintDocumentPageCount() { return gDocument.pages; }

void TbPrintDocNameSet(ConstStringPtr name)
{
    // A Pascal string: its first byte is the length and the text follows. A null name clears the
    // one set before.
    gDocName = name != nullptr ? TbMacRomanToUtf8(name + 1, name[0]) : std::string();
}

int32_t TbPrintExtensionRequest(int32_t) { return 0; }

TbPort* TbPrintDocOpen(Handle record)
{
    uint8_t* r = Bytes(record);
    // These refusals come before any device is made, so they leave nothing to free, and the name
    // set for the document is still there for another try.
    if (r == nullptr) {
        SetError(kTbPrintDeviceError, "The print record is not valid.");
        return nullptr;
    }
    if (gDocument.open) {
        SetError(kTbPrintDeviceError, "A document is already being printed.");
        return nullptr;
    }
    if (gDestinationKind == 2 && gDestinationPath.empty()) {
        SetError(kTbPrintDeviceError, "No file to print to was given.");
        return nullptr;
    }
    const PrinterDescription printer = ThePrinter();
    const DEVMODEA mode = ModeOf(printer, r);
    // Paper, orientation and copies are fixed here for the whole document; later changes to the
    // record do not reach it.
    HDC dc = CreateDCA(kPrinterDriver, printer.device.c_str(), nullptr, &mode);
    if (dc == nullptr) {
        SetError(kTbPrintDeviceError, "The printer cannot be used.");
        return nullptr;
    }
    // A copy of the name, because the global is cleared at once while StartDocA still needs the
    // characters.
    const std::string name = gDocName.empty() ? std::string("7Q") : gDocName;
    gDocName.clear();
    DOCINFOA info;
    info.lpszDocName = name.c_str();
    info.lpszOutput = gDestinationKind == 2 ? gDestinationPath.c_str() : nullptr;
    if (StartDocA(dc, &info) <= 0) {
        // The printer's own message is asked for while the device still exists.
        SetError(kTbPrintDeviceError, GetPrinterError(dc).empty() ? "The document cannot be made." : GetPrinterError(dc));
        DeleteDC(dc);
        return nullptr;
    }
    TbPortOpen(&gDocument.port);
    // Set after TbPortOpen. The page rectangle starts at the corner of the printable area, so the
    // port's corner is the device's origin.
    gDocument.port.portRect = PrintRecordGetRect(r, kPrintPageRect);
    gDocument.port.routines = &PrintRoutines();
    gDocument.dc = dc;
    gDocument.open = true;
    gDocument.pageOpen = gDocument.failed = false;
    gDocument.pages = 0;
    // Also clears an abort left over from an earlier job, which would otherwise make
    // TbPrintDocClose discard this one.
    SetError(0, "");
    return &gDocument.port;
}

bool TbPrintDocIsOpen() { return gDocument.open; }
bool TbIsPrintDocumentPort(const TbPort* port) { return DocumentOf(port) != nullptr; }

gdi::HDC TbPrintDocumentDevice(const TbPort* port)
{
    PrintDocument* d = DocumentOf(port);
    // Answers the device only between the opening and the closing of a page.
    return d != nullptr && d->pageOpen ? d->dc : nullptr;
}

void TbPrintPageOpen(TbPort* port)
{
    PrintDocument* d = DocumentOf(port);
    // Pages do not nest: the open one must be closed first.
    if (d == nullptr || d->pageOpen) {
        SetError(kTbPrintDeviceError, "No page can be opened.");
        return;
    }
    if (StartPage(d->dc) <= 0) {
        // With pageOpen still false, drawing for this page puts nothing on the device, and the
        // document will be aborted at its close.
        d->failed = true;
        SetError(kTbPrintDeviceError, GetPrinterError(d->dc));
        return;
    }
    d->pageOpen = true;
    ++d->pages;
}

void TbPrintPageClose(TbPort* port)
{
    PrintDocument* d = DocumentOf(port);
    if (d == nullptr || !d->pageOpen)
        return;
    // Cleared before EndPage, so the page counts as closed even when ending it fails.
    d->pageOpen = false;
    if (EndPage(d->dc) <= 0) {
        d->failed = true;
        SetError(kTbPrintDeviceError, GetPrinterError(d->dc));
    }
}

void TbPrintDocClose(TbPort* port)
{
    PrintDocument* d = DocumentOf(port);
    if (d == nullptr)
        return;
    // Cleared before the outcome is known, so a failed or aborted document does not answer the
    // file of an earlier one as spooled.
    gLastOutputSpooled = false;
    // A page still open is closed first. That may set `failed`, so it has to happen before the
    // test below.
    if (d->pageOpen)
        TbPrintPageClose(port);
    if (gError == kTbPrintAbort || d->failed) {
        AbortDoc(d->dc);
    } else if (EndDoc(d->dc) <= 0) {
        SetError(kTbPrintDeviceError, GetPrinterError(d->dc));
    } else {
        // The file name comes from the device, so it must be read before DropDocument deletes it.
        gLastOutput = GetPrinterOutputFile(d->dc);
        // Printed to a printer without a command, the document stays in the spool.
        gLastOutputSpooled = gDestinationKind != 2 && ThePrinter().command.empty();
    }
    DropDocument();
}

void TbPrintSpoolFile(Handle) { }

void TbDrawingReplacementsSet(bool installed) { gReplacements = installed; }
bool TbDrawingReplacementsInstalled() { return gReplacements; }

// ---- Recorded pages

namespace {

// These numbers are stored in recorded pages and tell TbPageDraw what to call, so changing their
// order would misread pages already recorded.
enum : uint8_t { kOpText = 1, kOpLine, kOpRect, kOpOval, kOpRoundRect, kOpBits, kOpPolygon, kOpFractionalRect };

// The drawing state stored in front of each call, copied byte for byte into the page and out
// again. It must stay plain data without pointers, and its size is the least length ForEachOp
// accepts.
struct OpState {
    int16_t penH, penV, penSizeH, penSizeV, textFont, textSize, textMode, ovalW, ovalH, verb;
    uint8_t textFace, pad;
    RGBColor fore, back;
    TbPattern pen, backPat, fill;
    TbRect rect;
    TbPoint to;
};

} // namespace

struct TbPageRecorder {
    TbPort port; // first: the port's address is the recorder's
    TbRect frame;
    // The calls one after another: a kind byte, a 4-byte length, the OpState and whatever data the
    // kind adds.
    std::vector<uint8_t> ops;
};

namespace {

// The recording in progress; one at a time, as TbPageRecordBegin refuses a second.
TbPageRecorder* gRecording = nullptr;

TbPageRecorder* RecorderOf(TbPort* port)
{
    // Null for any port but the recording's own, so the recording routines do nothing when another
    // port is current.
    return gRecording != nullptr && port == &gRecording->port ? gRecording : nullptr;
}

OpState StateOf(const TbPort& p)
{
    // Zeroed first, so the fields a call does not use are stored as 0.
    OpState s {};
    s.penH = p.penLocation.h;
    s.penV = p.penLocation.v;
    s.penSizeH = p.penSize.h;
    s.penSizeV = p.penSize.v;
    s.textFont = p.textFont;
    // The default size is written out as 12, because TbPageDraw scales the number and 0 would not
    // scale.
    s.textSize = p.textSize > 0 ? p.textSize : 12;
    s.textMode = p.textMode;
    s.textFace = p.textFace;
    s.fore = p.foreColor;
    s.back = p.backColor;
    s.pen = p.penPattern;
    s.backPat = p.backPattern;
    s.fill = p.fillPattern;
    return s;
}

void Append(TbPageRecorder* r, uint8_t kind, const OpState& s, const void* extra = nullptr, uint32_t extraSize = 0)
{
    // The length covers state and extra data but not the 5 bytes of kind and length before them.
    // Ten characters of text store sizeof(OpState) + 10, and ForEachOp steps on by that plus 5.
    const uint32_t size = uint32_t(sizeof s) + extraSize;
    r->ops.push_back(kind);
    const uint8_t* sz = reinterpret_cast<const uint8_t*>(&size);
    r->ops.insert(r->ops.end(), sz, sz + 4);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
    r->ops.insert(r->ops.end(), b, b + sizeof s);
    if (extraSize)
        r->ops.insert(r->ops.end(), static_cast<const uint8_t*>(extra), static_cast<const uint8_t*>(extra) + extraSize);
}

void RecText(const char* text, int16_t count)
{
    TbPort* port = TbPortCurrent();
    TbPageRecorder* r = RecorderOf(port);
    if (r == nullptr || count <= 0)
        return;
    // The state is taken before the pen moves, so the text is recorded at its starting point.
    Append(r, kOpText, StateOf(*port), text, uint32_t(count));
    port->penLocation.h = int16_t(port->penLocation.h + TbTextMeasureBytes(text, 0, count));
}

void RecLine(TbPoint to)
{
    TbPort* port = TbPortCurrent();
    TbPageRecorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    OpState s = StateOf(*port);
    s.to = to;
    // A hidden pen records nothing but still moves, as it does in PrintLine.
    if (port->penVisible)
        Append(r, kOpLine, s);
    port->penLocation = to;
}

void RecShape(uint8_t kind, TbDrawVerb verb, const TbRect& rect, int16_t ow = 0, int16_t oh = 0)
{
    TbPageRecorder* r = RecorderOf(TbPortCurrent());
    // Inverting is not recorded; it does not print either.
    if (r == nullptr || verb == kTbVerbInvert)
        return;
    OpState s = StateOf(r->port);
    s.verb = verb;
    s.rect = rect;
    s.ovalW = ow;
    s.ovalH = oh;
    Append(r, kind, s);
}

void RecPolygon(TbDrawVerb verb, const TbPolygon& polygon)
{
    TbPageRecorder* r = RecorderOf(TbPortCurrent());
    if (r == nullptr || verb == kTbVerbInvert || polygon.points.empty())
        return;
    OpState s = StateOf(r->port);
    s.verb = verb;
    // No point count is stored; TbPageDraw works it out from the length of the data.
    Append(r, kOpPolygon, s, polygon.points.data(), uint32_t(polygon.points.size() * sizeof(TbPoint)));
}

void RecBits(const TbBitMap& source, const TbBitMap*, const TbRect& sourceRect, const TbRect& destRect, int16_t,
    TbRgnHandle)
{
    TbPageRecorder* r = RecorderOf(TbPortCurrent());
    if (r == nullptr)
        return;
    // The pixels are converted now, with the colours of this moment, so the page does not depend
    // on the source bit map or its colour table afterwards.
    cairo_surface_t* s = SurfaceOf(source, sourceRect, r->port.foreColor, r->port.backColor);
    if (s == nullptr)
        return;
    const int32_t w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Width and height take 4 bytes each, then the rows follow without gaps: 10 x 4 pixels need 8
    // + 160 = 168 bytes.
    std::vector<uint8_t> pixels(8 + size_t(w) * size_t(h) * 4);
    std::memcpy(pixels.data(), &w, 4);
    std::memcpy(pixels.data() + 4, &h, 4);
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row because the surface's stride may be longer than a row of pixels.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(pixels.data() + 8 + size_t(y) * size_t(w) * 4, data + y * stride, size_t(w) * 4);
    cairo_surface_destroy(s);
    OpState st = StateOf(r->port);
    st.rect = destRect;
    Append(r, kOpBits, st, pixels.data(), uint32_t(pixels.size()));
}

// The rectangle's four edges (left, top, right, bottom) follow the state as doubles.
void RecFractionalRect(double left, double top, double right, double bottom)
{
    TbPageRecorder* r = RecorderOf(TbPortCurrent());
    if (r == nullptr)
        return;
    const double edges[4] = { left, top, right, bottom };
    Append(r, kOpFractionalRect, StateOf(r->port), edges, uint32_t(sizeof edges));
}

TbDrawingRoutines& RecordRoutines()
{
    static TbDrawingRoutines r = [] {
        TbDrawingRoutines t;
        TbDrawingRoutinesDefault(&t);
        t.text = RecText;
        t.line = RecLine;
        t.rect = [](TbDrawVerb v, const TbRect& rc) { RecShape(kOpRect, v, rc); };
        t.oval = [](TbDrawVerb v, const TbRect& rc) { RecShape(kOpOval, v, rc); };
        t.roundRect = [](TbDrawVerb v, const TbRect& rc, int16_t ow, int16_t oh) { RecShape(kOpRoundRect, v, rc, ow, oh); };
        t.arc = [](TbDrawVerb v, const TbRect& rc, int16_t, int16_t) { RecShape(kOpOval, v, rc); };
        t.polygon = RecPolygon;
        t.region = [](TbDrawVerb v, TbRgnHandle rgn) { RecShape(kOpRect, v, (*rgn)->bounds); };
        t.bits = RecBits;
        t.comment = [](int16_t, int16_t, Handle) {};
        t.fractionalRect = RecFractionalRect;
        return t;
    }();
    return r;
}

constexpr uint8_t kPageTag[4] = { '7', 'Q', 'P', 'G' };
// The 4-byte tag and the 8-byte frame rectangle; the first call starts right after them.
constexpr int32_t kPageHeader = 12;

// Calls f(kind, state, extra, extraSize) for every call of a page.
template <typename F>
void ForEachOp(const std::vector<uint8_t>& bytes, F f)
{
    const int32_t size = int32_t(bytes.size());
    const uint8_t* b = bytes.data();
    int32_t at = kPageHeader;
    while (at + 5 <= size) {
        const uint8_t kind = b[at];
        uint32_t length;
        std::memcpy(&length, b + at + 1, 4);
        // Stops at the first entry that is too short or runs past the end, since nothing after it
        // can be located. The sum is taken in 64 bits so that a huge length cannot wrap around and
        // pass.
        if (length < sizeof(OpState) || int64_t(at) + 5 + length > size)
            return;
        OpState s;
        // Entries have odd lengths and so lie at any address; copying avoids reading a misaligned
        // OpState. The same holds for the extra data, which points into `bytes`.
        std::memcpy(&s, b + at + 5, sizeof s);
        f(kind, s, b + at + 5 + sizeof s, length - uint32_t(sizeof s));
        at += 5 + int32_t(length);
    }
}

} // namespace

TbPageRecorder* TbPageRecordBegin(const TbRect& frame)
{
    if (gRecording != nullptr)
        return nullptr;
    auto* r = new TbPageRecorder;
    r->frame = frame;
    // Opening makes the port current, which TbClipSetRect below relies on, as it sets the clip of
    // the current port.
    TbPortOpen(&r->port);
    r->port.portRect = frame;
    r->port.routines = &RecordRoutines();
    r->port.pictureSave = r;
    TbClipSetRect(frame);
    gRecording = r;
    return r;
}

TbPort* TbPageRecorderPort(TbPageRecorder* recorder) { return recorder ? &recorder->port : nullptr; }

// Frees the recorder and its port, with or without a page made from it; TbPageRecordEnd finishes
// through here too. The pointer is dead afterwards.
void TbPageRecordAbort(TbPageRecorder* recorder)
{
    if (recorder == nullptr)
        return;
    if (gRecording == recorder)
        gRecording = nullptr;
    TbPortClose(&recorder->port);
    delete recorder;
}

Handle TbPageRecordEnd(TbPageRecorder* recorder)
{
    if (recorder == nullptr)
        return nullptr;
    Handle h = TbHandleNew(kPageHeader + int32_t(recorder->ops.size()));
    // Without memory for the handle the answer is null, yet the recorder is freed all the same and
    // the recording is lost.
    if (h != nullptr) {
        uint8_t* b = reinterpret_cast<uint8_t*>(*h);
        std::memcpy(b, kPageTag, 4);
        std::memcpy(b + 4, &recorder->frame, sizeof(TbRect));
        if (!recorder->ops.empty())
            std::memcpy(b + kPageHeader, recorder->ops.data(), recorder->ops.size());
    }
    TbPageRecordAbort(recorder);
    return h;
}

bool TbPageIsRecorded(Handle page)
{
    // The size is tested before the tag is compared, so a short block is not read past its end. It
    // also guarantees the frame that TbPageFrame reads.
    return page != nullptr && *page != nullptr && TbHandleGetSize(page) >= kPageHeader
        && std::memcmp(*page, kPageTag, 4) == 0;
}

TbRect TbPageFrame(Handle page)
{
    TbRect r { 0, 0, 0, 0 };
    if (TbPageIsRecorded(page))
        std::memcpy(&r, *page + 4, sizeof r);
    return r;
}

void TbPageDraw(Handle page, const TbRect& dest)
{
    if (!TbPageIsRecorded(page) || TbPortCurrent() == nullptr)
        return;
    const TbRect frame = TbPageFrame(page);
    // An empty frame counts as 1 unit, which keeps the scaling below from dividing by zero.
    const int32_t fw = std::max(1, frame.right - frame.left), fh = std::max(1, frame.bottom - frame.top);
    const int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    // Maps a position from the frame to dest. With a frame 200 wide from 0 and a dest 100 wide
    // from 50, h = 60 becomes 50 + 30 = 80.
    auto X = [&](int32_t h) { return int16_t(dest.left + std::lround(double(h - frame.left) * dw / fw)); };
    auto Y = [&](int32_t v) { return int16_t(dest.top + std::lround(double(v - frame.top) * dh / fh)); };
    auto R = [&](const TbRect& r) { return TbRect { Y(r.top), X(r.left), Y(r.bottom), X(r.right) }; };
    // Text size follows the vertical scale and does not fall below 1, as 0 would mean the default
    // size.
    auto S = [&](int32_t size) { return int16_t(std::max<long>(1, std::lround(double(size) * dh / fh))); };
    // Each call played below changes pen, colours and text settings; this gives the port its own
    // back at the end.
    PortSetter keep;
    TbPort* port = TbPortCurrent();
    // A copy of the page is played: drawing may move memory.
    std::vector<uint8_t> copy(size_t(TbHandleGetSize(page)));
    std::memcpy(copy.data(), *page, copy.size());
    auto apply = [&](const OpState& s) {
        port->foreColor = s.fore;
        port->backColor = s.back;
        port->penPattern = s.pen;
        port->backPattern = s.backPat;
        port->fillPattern = s.fill;
        // A pen side of 0 stays 0, any other keeps at least 1: a side of 1 at a quarter of the
        // size would round to 0 and the line would vanish.
        port->penSize = TbPoint { int16_t(std::max<long>(s.penSizeV ? 1 : 0, std::lround(double(s.penSizeV) * dh / fh))),
                                  int16_t(std::max<long>(s.penSizeH ? 1 : 0, std::lround(double(s.penSizeH) * dw / fw))) };
        port->penLocation = TbPoint { Y(s.penV), X(s.penH) };
    };
    ForEachOp(copy, [&](uint8_t kind, const OpState& s, const uint8_t* extra, uint32_t extraSize) {
        // Every entry carries its complete state, so none depends on what the one before it left
        // in the port. The calls below then go through the current port's routines, which is how a
        // recorded page reaches the printer.
        apply(s);
        switch (kind) {
        case kOpText:
            port->textFont = s.textFont;
            port->textSize = S(s.textSize);
            port->textFace = s.textFace;
            port->textMode = s.textMode;
            // The drawing call takes a 16-bit count, so longer data is cut at 32767 bytes.
            TbTextDrawBytes(extra, 0, int16_t(std::min<uint32_t>(extraSize, 32767)));
            break;
        case kOpLine:
            TbLineDrawToPoint(X(s.to.h), Y(s.to.v));
            break;
        case kOpRect:
        case kOpOval:
        case kOpRoundRect: {
            const TbRect r = R(s.rect);
            auto verb = TbDrawVerb(s.verb);
            if (kind == kOpRect) {
                if (verb == kTbVerbFrame) TbRectFrame(r);
                else if (verb == kTbVerbErase) TbRectErase(r);
                else if (verb == kTbVerbFill) TbRectFillPattern(r, s.fill);
                else TbRectPaint(r);
            } else if (kind == kOpOval) {
                if (verb == kTbVerbFrame) TbOvalFrame(r);
                else if (verb == kTbVerbFill) TbOvalFillPattern(r, s.fill);
                else TbOvalPaint(r);
            } else {
                if (verb == kTbVerbFrame) TbRoundRectFrame(r, s.ovalW, s.ovalH);
                else if (verb == kTbVerbErase) TbRoundRectErase(r, s.ovalW, s.ovalH);
                else TbRoundRectPaint(r, s.ovalW, s.ovalH);
            }
            break;
        }
        case kOpPolygon: {
            TbPolygon poly;
            // Bytes left over after the last whole point are ignored.
            const size_t n = extraSize / sizeof(TbPoint);
            for (size_t i = 0; i < n; ++i) {
                TbPoint pt;
                std::memcpy(&pt, extra + i * sizeof pt, sizeof pt);
                poly.points.push_back(TbPoint { Y(pt.v), X(pt.h) });
            }
            if (s.verb == kTbVerbFrame)
                TbPolygonFrame(poly);
            else
                TbPolygonPaint(poly);
            break;
        }
        case kOpFractionalRect: {
            double e[4];
            if (extraSize < sizeof e)
                break;
            std::memcpy(e, extra, sizeof e);
            // The scale is kept as fractions, without the rounding of X and Y, so a bar finer than
            // a unit still reaches the printer at its own width.
            const double sx = double(dw) / fw, sy = double(dh) / fh;
            TbRectPaintFractional(dest.left + (e[0] - frame.left) * sx, dest.top + (e[1] - frame.top) * sy,
                                  dest.left + (e[2] - frame.left) * sx, dest.top + (e[3] - frame.top) * sy);
            break;
        }
        case kOpBits: {
            if (extraSize < 8)
                break;
            int32_t w, h;
            std::memcpy(&w, extra, 4);
            std::memcpy(&h, extra + 4, 4);
            // The size claimed is checked in 64 bits against the bytes present, so a damaged entry
            // is skipped instead of being read past its end.
            if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 4 + 8 > extraSize)
                break;
            TbBitMap bits;
            // Points into the copy made above, which outlives the call.
            bits.baseAddr = extra + 8;
            bits.rowBytes = w * 4;
            bits.bounds = TbRect { 0, 0, int16_t(h), int16_t(w) };
            bits.depth = 32;
            TbBitsCopy(bits, bits.bounds, R(s.rect), kTbSrcCopy, nullptr);
            break;
        }
        default:
            break;
        }
    });
}

std::string TbPageTexts(Handle page)
{
    std::string texts;
    if (!TbPageIsRecorded(page))
        return texts;
    std::vector<uint8_t> copy(size_t(TbHandleGetSize(page)));
    std::memcpy(copy.data(), *page, copy.size());
    ForEachOp(copy, [&](uint8_t kind, const OpState&, const uint8_t* extra, uint32_t extraSize) {
        if (kind != kOpText)
            return;
        // Texts are joined in the order they were drawn, with a line break between two and none at
        // the end.
        if (!texts.empty())
            texts += '\n';
        texts += TbMacRomanToUtf8(extra, extraSize);
    });
    return texts;
}

bool TbPrintPrinterChoose(const std::string& device)
{
    // An unknown name is refused and the earlier choice stays. An empty one is accepted and goes
    // back to the default printer.
    if (!device.empty() && !gdi::FindPrinter(device, nullptr))
        return false;
    gChosenDevice = device;
    return true;
}

// Names the printer that documents would go to now, which is the built-in one when the chosen or
// default printer is not found.
std::string TbPrintPrinterName() { return ThePrinter().device; }
