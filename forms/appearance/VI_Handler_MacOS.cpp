/*
 * Draws push buttons, thermometers and rulers with fixed colours and patterns instead of the
 * system's colours. Thermometer and ruler share DrawIndicatorBar, which splits the bar at
 * FilledLength and differs between the two mainly in when the ticks are drawn. GetLookColor and
 * GetBorderStyle supply this look's standard colours and its reading of border style 6.
 */
#include "forms/appearance/VI_Handler_MacOS.h"

#include "forms/appearance/AppearanceSupport.h"

#include <algorithm>
#include <cmath>

namespace appearance {

namespace {

struct PenAndColors {
    PenAndColors() { TbPenStateGet(&pen); }
    ~PenAndColors() { TbPenStateSet(pen); }
    TbPenState pen;
    RGBSaver colors;
};

bool HasOwnColor(const VIStruct& r)
{
    return !((r.foreColor == -1 && r.backColor == -2) || (r.foreColor == 0 && r.backColor == 0xFFFFFF));
}

constexpr RGBColor kBlack { 0, 0, 0 };
constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };

} // namespace

bool VI_Handler_MacOS::GetLookColor(int32_t code, RGBColor* rgb)
{
    switch (code) {
    case -1: *rgb = kBlack; return true;
    case -2:
    case -4:
    case -6: *rgb = kWhite; return true;
    case -3: AverageColors(kBlack, kWhite, rgb); return true;
    case -5: *rgb = RGBColor { 0xAAAA, 0xAAAA, 0xAAAA }; return true;
    default: return false;
    }
}

// Style 6 is resolved by the object's kind. The -1 for other kinds matches no border case in
// VI_Handler_311::DrawBorderedArea, so no border is drawn there.
int16_t VI_Handler_MacOS::GetBorderStyle(VIObj& o)
{
    const int16_t style = o.Record().borderStyle;
    if (style != 6)
        return style;
    switch (o.Record().kind) {
    case 0: case 1: case 6: case 18: case 22: case 23: case kKindNone:
        return 1;
    default:
        return -1;
    }
}

void VI_Handler_MacOS::DrawPushButton(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    TbPenReset();
    if (rec.flags & kVIDefault) {
        if (!(rec.flags & kVIEnabled))
            TbPenSetPattern(kTbPatGray);
        TbPenSetSize(3, 3);
        // With a 3 pixel pen, growing by 4 leaves a one pixel gap between ring and button. The
        // ring therefore lies wholly outside the record's rectangle.
        TbRect ring = rec.rect;
        TbRectInset(&ring, -4, -4);
        TbRoundRectFrame(ring, 14, 14);
        TbPenReset();
    }
    TbRoundRectErase(rec.rect, 10, 10);
    if (o.hilite == kHiliteNormal || o.hilite == kHiliteOutside) {
        TbRoundRectFrame(rec.rect, 10, 10);
    } else if (o.hilite == kHilitePressed) {
        // The foreground must change after this fill, since the title is drawn over the black.
        TbRoundRectFillPattern(rec.rect, 10, 10, kTbPatBlack);
        TbForeColorSetClassic(30);
    }
    TbTextSetMode(1);
    if (rec.title)
        DrawTextInBox(rec.title + 1, rec.title[0], rec.rect, 11, 11, false);
}

int32_t VI_Handler_MacOS::FilledLength(double value, double minimum, double maximum, int32_t length)
{
    // Written as a negated comparison so that a NaN limit also gives 0. Otherwise value 25 in 0 to
    // 100 over a length of 80 gives 20.
    if (!(maximum > minimum) || !std::isfinite(value) || length <= 0)
        return 0;
    const double v = std::clamp(value, minimum, maximum);
    return std::clamp<int32_t>(int32_t((v - minimum) * length / (maximum - minimum)), 0, length);
}

// The thermometer's ticks go on before the fill, the ruler's after it, so that they stay visible
// on top.
void VI_Handler_MacOS::DrawIndicatorBar(VIObj& o, bool ruler)
{
    PenAndColors keep;
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    const VIStruct& rec = o.Record();
    const bool own = HasOwnColor(rec);
    TbRect bar = rec.rect;
    TbPenReset();
    if (ruler)
        TbRectErase(bar);
    else if (own)
        TbRectFillPattern(bar, kTbPatGray);
    TbRectFrame(bar);
    TbRectInset(&bar, 1, 1);
    if (!ruler)
        DrawRulerTicks(o, info, 0, false, true);
    if (TbRectIsEmpty(bar))
        return;
    const bool vertical = info.vertical;
    const int32_t length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    const int32_t filled = FilledLength(info.value, info.minimum, info.maximum, length);
    TbRect full = bar, empty = bar;
    // Both parts share one edge, so they cover the bar without overlap. A vertical bar fills from
    // the bottom: bottom 100 and 20 filled put that edge at 80.
    if (vertical) {
        full.top = int16_t(bar.bottom - filled);
        empty.bottom = full.top;
    } else {
        full.right = int16_t(bar.left + filled);
        empty.left = full.right;
    }
    // With its own colours only the filled part is painted; otherwise both parts get a grey
    // pattern mixing two colours.
    if (own) {
        if (!TbRectIsEmpty(full))
            TbRectFillPattern(full, kTbPatDarkGray);
    } else {
        if (!TbRectIsEmpty(full)) {
            TbForeColorSet(kLightBlue);
            TbBackColorSet(kDarkBlue);
            TbRectFillPattern(full, kTbPatGray);
        }
        if (!TbRectIsEmpty(empty)) {
            TbForeColorSet(kLightBlue);
            TbBackColorSet(kWhite);
            TbRectFillPattern(empty, kTbPatGray);
        }
    }
    if (ruler) {
        // The fills may have left light blue as the foreground, so black is set again for the
        // ticks.
        TbForeColorSet(kBlack);
        DrawRulerTicks(o, info, 0, false, false);
        DrawRulerTicks(o, info, 1, true, true);
    }
}

void VI_Handler_MacOS::DrawThermometer(VIObj& o) { DrawIndicatorBar(o, false); }

void VI_Handler_MacOS::DrawRuler(VIObj& o) { DrawIndicatorBar(o, true); }

} // namespace appearance
