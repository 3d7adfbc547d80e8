// The rulers of the editor window and the cursor the mouse takes over the area.
#include "design/formeditor/FormMarkers.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/ToolsAndZoom.h"

#include "design/formobjects/TextObject.h"
#include "framework/graphics/VPainter.h"
#include "framework/core/VString.h"
#include "framework/windows/VCursor.h"
#include "toolbox/Events.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Printing gives the editor no resolution of its own: the screen's.
constexpr double kRulerResolution = 72;
// How far a ruler's tick reaches into its band: the labelled ones, the halves, the rest.
constexpr int32_t kMajorTick = 9, kHalfTick = 6, kMinorTick = 3;
constexpr int16_t kLabelFontSize = 8;

// How one ruler is divided at a given zoom. The fields depend on one another: a labelled tick
// falls every perUnit * labelEvery ticks, so changing tick alone also moves the labels.
struct RulerScale {
    double tick = 10;   // form pixels between two ticks
    int32_t perUnit = 10; // ticks between two labels
    int32_t labelEvery = 1; // units between two labels
    // true: a label gives the distance in form pixels; false: it gives the count of whole units.
    bool pixels = true;
};

// Ticks are spread wider in form pixels as the zoom falls, which keeps them from crowding in the
// window. Any unit code other than 1 and 2 is treated as pixels.
RulerScale ScaleOf(uint8_t units, double zoom)
{
    RulerScale s;
    switch (units) {
    case 1: {
        // About 28.35 form pixels. At zoom 1 perUnit is 5, so ticks lie about 5.67 apart; the
        // value stays a double because rounding it here would add up along the ruler.
        const double centimetre = kRulerResolution * 100 / 254;
        s.perUnit = zoom < 1 ? 4 : zoom <= 2 ? 5 : 10;
        s.tick = centimetre / s.perUnit;
        // Below full size only even centimetres are labelled; the odd ones still get a long tick.
        s.labelEvery = zoom < 1 ? 2 : 1;
        s.pixels = false;
        break;
    }
    case 2:
        s.perUnit = zoom <= 0.5 ? 2 : zoom <= 1 ? 4 : 8;
        s.tick = kRulerResolution / s.perUnit;
        s.pixels = false;
        break;
    default:
        // Pixels: a tick every 10 (20 at half size), a label every 100.
        s.tick = zoom <= 0.5 ? 20 : 10;
        // Tick and perUnit change together, so a label stays at every 100 form pixels: 20 * 5 or
        // 10 * 10.
        s.perUnit = zoom <= 0.5 ? 5 : 10;
        s.labelEvery = 1;
        break;
    }
    return s;
}

VStr<255> TextOf(const std::string& s)
{
    VStr<255> text;
    // Each byte is widened on its own, which is right for ASCII only; the ruler passes nothing but
    // digits.
    const std::u16string wide(s.begin(), s.end());
    text.FromUniChars(wide.data(), 0, int32_t(std::min<size_t>(wide.size(), 255)));
    return text;
}

} // namespace

void LayoutEditor::DrawRulers(VPainter& painter)
{
    if (rulerWidth <= 0)
        return;
    const int32_t width = areaRect.right - areaRect.left, height = areaRect.bottom - areaRect.top;
    const int32_t band = rulerWidth;
    painter.SetFillRGB(236, 236, 236);
    painter.PaintRect(0, 0, width, band);
    painter.PaintRect(0, 0, band, height);
    // The edges that face the form.
    painter.SetLineSize(1);
    painter.SetLineRGB(160, 160, 160);
    painter.DrawLine(band, band - 1, width, band - 1);
    painter.DrawLine(band - 1, band, band - 1, height);
    const RulerScale s = ScaleOf(RulerUnits(), zoom);
    // Window pixels between two ticks. It must be above zero: it is a divisor below, and the tick
    // loop ends only when a position reaches the ruler's length.
    const double step = s.tick * zoom;
    painter.SetFontNameAnsi("Sans");
    painter.SetFontSize(kLabelFontSize, false);
    painter.SetStyle(0);
    painter.SetTextRGB(0, 0, 0);
    for (const bool across : { true, false }) {
        const int32_t origin = across ? hOrigin : vOrigin;
        const int32_t length = across ? width : height;
        // From the first tick at or after the band's end, never before the form's 0.
        const int32_t first = std::max<int32_t>(0, int32_t(std::floor((band - origin) / step)));
        painter.SetLineRGB(48, 48, 48);
        for (int32_t k = first;; ++k) {
            // Each position is computed from k rather than added to the previous one, so rounding
            // never accumulates over a long ruler.
            const int32_t at = origin + int32_t(std::lround(k * step));
            if (at >= length)
                break;
            // The floor above can start one tick too early. With a band of 16, an origin of -80
            // and a step of 10, first is 9, whose position 10 is skipped; the next, 20, is drawn.
            if (at < band)
                continue;
            const bool major = k % s.perUnit == 0;
            // Half ticks need an even perUnit, so a unit of 5 ticks has none. With 10, k = 5 and k
            // = 15 are halves; with 2, every tick between units is one.
            const bool half = !major && s.perUnit % 2 == 0 && k % (s.perUnit / 2) == 0;
            const int32_t reach = major ? kMajorTick : half ? kHalfTick : kMinorTick;
            if (across)
                painter.DrawLine(at, band - reach, at, band - 1);
            else
                painter.DrawLine(band - reach, at, band - 1, at);
            const int32_t unit = k / s.perUnit;
            if (!major || unit % s.labelEvery != 0 || k == 0)
                continue;
            // With 10-pixel ticks k = 20 reads "200"; in centimetres at 5 ticks per unit the same
            // k reads "4".
            const VStr<255> label = TextOf(std::to_string(s.pixels ? int32_t(std::lround(k * s.tick)) : unit));
            if (across)
                painter.DrawTextInBox(label, 0, 0, at + 2, 1, 40, band - kMajorTick, false);
            else
                painter.DrawTextInBox(label, 0, 0, 1, at + 1, band - 2, band - kMajorTick, false);
        }
    }
    painter.SetFillRGB(236, 236, 236);
    painter.PaintRect(0, 0, band - 1, band - 1);
    // The selection's edges in both rulers.
    TbRect selection;
    BoundsOf(PageFirst(), true, &selection);
    // Bounds with an edge past its opposite draw no marks; a zero width or height still does.
    if (selection.left <= selection.right && selection.top <= selection.bottom)
        DrawRulerPosition(painter, selection);
}

// Takes form coordinates and marks the rectangle's four edges. An edge scrolled under the band is
// left out, so no mark lands in the corner.
void LayoutEditor::DrawRulerPosition(VPainter& painter, const TbRect& formRect)
{
    if (rulerWidth <= 0)
        return;
    const int32_t band = rulerWidth;
    const TbRect r = FormToWindow(formRect);
    painter.SetLineSize(1);
    painter.SetLineRGB(0, 110, 230);
    // The marks stop just short of the longest tick, so they don't cross the scale.
    for (const int16_t x : { r.left, r.right })
        if (x >= band)
            painter.DrawLine(x, 0, x, band - kMajorTick - 1);
    for (const int16_t y : { r.top, r.bottom })
        if (y >= band)
            painter.DrawLine(0, y, band - kMajorTick - 1, y);
}

// Takes a form point. Only the one object HitObject returns is considered: when it is not a
// TextObject the result is null, as it is when nothing is hit.
LayoutObject* LayoutEditor::HitInnerArea(TbPoint point) const
{
    LayoutObject* hit = HitObject(point, false);
    return dynamic_cast<TextObject*>(hit) ? hit : nullptr;
}

// Takes a point relative to the area's corner and returns a cursor number. The order of the tests
// is the priority: outside and scroll bars, rulers, then the current tool.
int32_t LayoutEditor::TrackCursor(TbPoint p, uint16_t modifiers) const
{
    const bool shift = (modifiers & kModifierShift) != 0;
    const int32_t width = areaRect.right - areaRect.left, height = areaRect.bottom - areaRect.top;
    // The scroll bars keep their own cursor.
    if (p.h < 0 || p.v < 0 || p.h >= width - 15 || p.v >= height - 15)
        return kCursorArrow;
    const bool markers = (displayOptions & kDisplayMarkers) != 0;
    if (rulerWidth > 0 && (p.v < rulerWidth || p.h < rulerWidth)) {
        // Over a ruler: the marks of the markers that a press would take.
        if (!markers || (p.v < rulerWidth && p.h < rulerWidth))
            return kCursorArrow;
        const MarkerSet m = MarkerSet::Of(*this);
        // The distance is measured in window pixels, so the mark is equally easy to catch at every
        // zoom: one drawn at 120 answers from 118 to 122.
        if (p.v < rulerWidth)
            return std::abs(FormToWindowCoord(m.vertical, true) - p.h) <= 2 ? kCursorColumnBorder : kCursorArrow;
        for (int index : m.Order())
            if (std::abs(FormToWindowCoord(m.markers[index], false) - p.v) <= 2)
                return kCursorRowBorder;
        return kCursorArrow;
    }
    // From here on the objects are tested in form coordinates; the marker labels are still
    // compared with the window point p.
    const TbPoint f = WindowToForm(p);
    switch (currentTool) {
    case kArrowTool: {
        if (markers && (displayOptions & kDisplayItem6))
            for (const TbRect& r : markerLabelRects)
                if (r.bottom > r.top && p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right)
                    return kCursorRowBorder;
        LayoutObject* knobObject = nullptr;
        // Knobs come before the object's body, so a point on a knob gets the knob's cursor even
        // where it also lies on a selected object. Knob numbers sharing a cursor are paired.
        switch (HitKnob(f, &knobObject)) {
        case 1:
        case 4: return 9005;
        case 2:
        case 3: return 9006;
        case 5:
        case 6: return 9003;
        case 7:
        case 8: return 9004;
        default: break;
        }
        LayoutObject* hit = HitObject(f, true);
        // Only an object already selected changes the cursor here, and holding Shift keeps the
        // arrow.
        if (hit && hit->fSelected && !shift)
            return 300;
        return kCursorArrow;
    }
    case 20:
    case 30: return HitInnerArea(f) ? kCursorText : kCursorArrow;
    case kEntryOrderTool: return HitEntryObject(f) ? 305 : 804;
    case kZoomTool: return shift ? 559 : 560;
    case kHandTool: return 555;
    default: return kCursorArrow;
    }
}
