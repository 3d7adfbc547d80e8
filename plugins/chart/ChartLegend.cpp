/*
 * Measures, places and draws a chart's legend, and writes the text of its data labels and places,
 * draws and hit-tests them. The legend's rectangle lives in the chart record and ties its steps
 * together: ChartLegendTakeSpace measures it and shrinks the available area, ChartLegendPlace
 * moves it beside the finished chart rectangle, and ChartDrawLegend paints what is stored, so they
 * must run in that order. Data labels keep nothing between calls. Drawing, hit testing and the
 * list of rectangles each rebuild the labels through PlaceLabels, so they agree as long as the
 * record and anchors are the same.
 */
#include "plugins/chart/ChartLegend.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/chart/XYChart.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A missing record reads as 0, which the callers take as off: no legend shown, no placement, no
// data labels.
uint8_t Byte(Handle record, int32_t at)
{
    const uint8_t* r = ChartRecordBytes(record);
    return r != nullptr ? r[at] : 0;
}

void SetLegendRect(Handle record, const TbRect& r)
{
    if (uint8_t* p = ChartRecordBytes(record))
        std::memcpy(p + kCrLegendRect, &r, 8);
}

bool TwoD(Handle record) { return Byte(record, kCr2DFlag) != 0; }

// The pen comes from the 2D slot or from the common block, as the record's 2D flag says. Without a
// record it stays zeroed, and kind 0 means that no frame is drawn.
ChartLineStyle LegendPen(Handle record)
{
    ChartLineStyle s {};
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&s, r + (TwoD(record) ? kCrLegendPen2D : kCrCommon + 14), sizeof s);
    return s;
}

ChartFillStyle LegendFill(Handle record)
{
    ChartFillStyle s {};
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&s, r + (TwoD(record) ? kCrLegendFill2D : kCrCommon + 30), sizeof s);
    return s;
}

// Font, size, face and colour lie packed in the record at offsets 0, 2, 4 and 6, so they are
// copied one by one and not as a whole ChartTextStyle. A size of 0 or less sets only the colour
// and leaves the port's font as it is, so the measured widths then depend on the font the caller
// had set.
void UseLegendFont(Handle record)
{
    ChartTextStyle t {};
    if (const uint8_t* r = ChartRecordBytes(record)) {
        const uint8_t* p = r + (TwoD(record) ? kCrLegendText2D : kCrCommon + 44);
        std::memcpy(&t.font, p, 2);
        std::memcpy(&t.size, p + 2, 2);
        std::memcpy(&t.face, p + 4, 2);
        std::memcpy(&t.colour, p + 6, 4);
    }
    if (t.size > 0)
        ChartSetTextStyle(t);
    else
        ChartSetForePacked(t.colour);
}

// Gives a length-prefixed name, so text needs 256 bytes. It is empty when the names column has no
// value for the series; a value that has no text form is written as a number with up to ten
// significant digits.
void SeriesName(ChartDocument* doc, Handle record, int16_t series, uint8_t* text)
{
    text[0] = 0;
    ChartTypedValue v;
    if (!ChartGetColumnValue(doc, series, &v, ChartHandleOf(ChartRecordGet32(record, kCrNames))))
        return;
    if (ChartValueAsText(v, text))
        return;
    const double n = ChartColumnNumber(doc, false, series, ChartHandleOf(ChartRecordGet32(record, kCrNames)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", n);
    text[0] = uint8_t(std::strlen(buffer));
    std::memcpy(text + 1, buffer, text[0]);
}

// The two names of a pair joined by a hyphen, or the one that is there.
void PairName(ChartDocument* doc, Handle record, int16_t pair, uint8_t* text)
{
    // Pairs count from 1: pair 1 joins series 1 and 2, pair 2 joins series 3 and 4.
    uint8_t first[256], second[256];
    SeriesName(doc, record, int16_t(2 * pair - 1), first);
    SeriesName(doc, record, int16_t(2 * pair), second);
    std::string joined(reinterpret_cast<const char*>(first + 1), first[0]);
    if (first[0] != 0 && second[0] != 0)
        joined += "-";
    joined.append(reinterpret_cast<const char*>(second + 1), second[0]);
    // Two full names and the hyphen can reach 511 bytes, but the length byte holds 255 at most, so
    // the cut must come before the length is stored.
    joined.resize(std::min<size_t>(joined.size(), 255));
    text[0] = uint8_t(joined.size());
    std::memcpy(text + 1, joined.data(), joined.size());
}

TbRect Offset(TbRect r, TbPoint o)
{
    TbRectOffset(&r, o.h, o.v);
    return r;
}

// Splits at carriage returns and gives at least one line, even for an empty text. "50\r (25%)"
// becomes "50" and " (25%)"; a return at the end adds an empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t cr = text.find('\r', start);
        lines.push_back(text.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
        if (cr == std::string::npos)
            break;
        start = cr + 1;
    }
    return lines;
}

// Measures in the port's current font, so the label's font must be set first. No more than 255
// bytes count, the same limit the drawing of a line uses.
int16_t Width(const std::string& s)
{
    return s.empty() ? int16_t(0) : TbTextMeasureBytes(s.data(), 0, int16_t(std::min<size_t>(s.size(), 255)));
}

std::string NumberText(double v)
{
    char buffer[64];
    // Rounding leftovers near zero would otherwise show as something like 1e-17, and a negative
    // zero as "-0".
    if (std::fabs(v) < 1e-12)
        v = 0;
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

} // namespace

// Gives the part of a frame's pen that counts as lying outside the rectangle, never less than 1.
// Pens of 1 or 2 pixels give 1, 3 or 4 give 2, and 5 gives 3.
int16_t ChartFrameThickness(int16_t penPixels, bool drawn)
{
    if (!drawn)
        return 1;
    return penPixels > 2 ? int16_t((penPixels - 1) / 2 + 1) : int16_t(1);
}

bool ChartLegendShown(Handle record) { return Byte(record, kCrLegendShown) != 0; }

TbRect ChartLegendRect(Handle record)
{
    TbRect r {};
    if (const uint8_t* p = ChartRecordBytes(record))
        std::memcpy(&r, p + kCrLegendRect, 8);
    return r;
}

// One loop serves both measuring and drawing, so the two cannot drift apart. With draw false it
// keeps the legend's left and top and stores a new right and bottom; with draw true it paints into
// the stored rectangle and leaves it unchanged. The origin is added only to what is drawn, never
// to what is stored.
void ChartLayOutLegend(ChartDocument* doc, Handle record, bool draw, int16_t typeCode, TbPoint origin)
{
    if (ChartRecordBytes(record) == nullptr)
        return;
    UseLegendFont(record);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // The swatch is a square as high as the font's ascent, so the legend font must be set before
    // the metrics are read.
    const int16_t swatch = std::max<int16_t>(info.ascent, 1);
    ChartRecordSet16(record, kCrLegendSwatch, swatch);
    const int16_t hMargin = ChartRecordGet16(record, kCrLegendMargins);
    const int16_t vMargin = ChartRecordGet16(record, kCrLegendMargins + 2);
    const bool vertical = Byte(record, kCrLegendVertical) != 0;
    const bool reverse = Byte(record, kCrLegendReverse) != 0;
    const bool after = Byte(record, kCrLegendSwatchAfter) != 0;
    const TbRect legend = ChartLegendRect(record);
    // Polar and XY charts without shared X values list one entry per pair of series.
    const bool pairs = typeCode == 7 || (typeCode == 8 && !ChartXYSharedX(record));
    // Integer division: five series make two pairs, and the fifth gets no entry.
    const int16_t n = pairs ? int16_t(ChartSeriesCountOf(record) / 2) : ChartSeriesCountOf(record);
    if (draw && doc != nullptr) {
        const ChartFillStyle fill = LegendFill(record);
        const TbRect box = Offset(legend, origin);
        ChartFillRect(*doc, box, fill);
        const ChartLineStyle pen = LegendPen(record);
        if (pen.kind != 0)
            ChartFrameRectStyled(*doc, box, pen);
        ChartSetPenSize(*doc, 1, 1);
    }
    int32_t x = legend.left + hMargin, y = legend.top + vMargin;
    int32_t contentWidth = 0, contentHeight = 0;
    for (int16_t k = 0; k < n; ++k) {
        // Entries count from 1. With three of them, reverse order runs 3, 2, 1.
        const int16_t series = reverse ? int16_t(n - k) : int16_t(k + 1);
        uint8_t name[256];
        if (pairs)
            PairName(doc, record, series, name);
        else
            SeriesName(doc, record, series, name);
        const int16_t textWidth = name[0] != 0 ? TbTextMeasurePascal(name) : int16_t(0);
        // An entry is the name, the swatch and a gap of 8 between them; the gap is counted even
        // when the name is empty.
        const int32_t entry = textWidth + swatch + 8;
        int32_t swatchLeft = x;
        // In a vertical legend, swatches that follow their names line up at the right margin. That
        // position comes from the stored right edge, so it is correct only after a measuring pass;
        // the measuring pass itself does not use it.
        if (after)
            swatchLeft = vertical ? legend.right - swatch - hMargin : x + textWidth + 8;
        if (draw && doc != nullptr) {
            TbRect s { int16_t(y), int16_t(swatchLeft), int16_t(y + swatch), int16_t(swatchLeft + swatch) };
            s = Offset(s, origin);
            ChartFillStyle fill {};
            ChartLineStyle pen {};
            // A picture chart shows its series' picture in the swatch.
            Handle picture = typeCode == 3 ? ChartSeriesPicture(record, series) : nullptr;
            if (picture != nullptr)
                TbPictureDraw(picture, s);
            else if (ChartSeriesFill(record, series, &fill))
                ChartFillRect(*doc, s, fill);
            if (ChartSeriesPen(record, series, &pen))
                ChartFrameRectStyled(*doc, s, pen);
            ChartSetPenSize(*doc, 1, 1);
            // Set again after the swatch, so that the name does not depend on the colours or font
            // that drawing the swatch leaves in the port.
            UseLegendFont(record);
            const int32_t textLeft = after ? swatchLeft - 8 - textWidth : swatchLeft + swatch + 8;
            // The pen sits on the baseline. As the swatch is one ascent high, its bottom edge is
            // the baseline of the name beside it.
            TbPenSetLocation(int16_t(textLeft + origin.h), int16_t(y + swatch + origin.v));
            if (name[0] != 0)
                TbTextDrawPascal(name);
        }
        const bool last = k == n - 1;
        if (vertical) {
            // The gap of 6 is left out after the last entry, so only the margin follows it. Three
            // entries with a swatch of 9 give 9 + 6 + 9 + 6 + 9 = 39, and a margin of 5 above and
            // below makes the legend 49 high.
            y += swatch + (last ? 0 : 6);
            contentWidth = std::max(contentWidth, entry);
            contentHeight = y - (legend.top + vMargin);
        } else {
            // Here the width adds up along the row, with 14 between entries. Two entries of 47
            // give 47 + 14 + 47 = 108.
            x += entry + (last ? 0 : 14);
            contentWidth = x - (legend.left + hMargin);
            contentHeight = swatch;
        }
    }
    if (!draw) {
        TbRect r = legend;
        r.right = int16_t(r.left + 2 * hMargin + contentWidth);
        r.bottom = int16_t(r.top + 2 * vMargin + contentHeight);
        SetLegendRect(record, r);
    }
}

// Moves the stored rectangle without resizing it, so the legend must have been measured before. A
// horizontal place of 0 leaves it where it is, whatever the vertical place says. Beside the chart
// it keeps a gap of 5: with the chart's left at 100 and a legend 60 wide, place 1 puts it from 35
// to 95.
void ChartPlaceLegend(const TbRect& chart, Handle record)
{
    const uint8_t h = Byte(record, kCrLegendHPlace), v = Byte(record, kCrLegendVPlace);
    if (h == 0)
        return;
    TbRect r = ChartLegendRect(record);
    const int16_t w = int16_t(r.right - r.left), ht = int16_t(r.bottom - r.top);
    switch (h) {
    case 1: r.left = int16_t(chart.left - 5 - w); break;
    case 2: r.left = int16_t(chart.left + (chart.right - chart.left - w) / 2); break;
    default: r.left = int16_t(chart.right + 5); break;
    }
    // Places 1 and the default lie outside the chart, above and below it; 2, 3 and 4 align with
    // its top, middle and bottom.
    switch (v) {
    case 1: r.top = int16_t(chart.top - 5 - ht); break;
    case 2: r.top = chart.top; break;
    case 3: r.top = int16_t(chart.top + (chart.bottom - chart.top - ht) / 2); break;
    case 4: r.top = int16_t(chart.bottom - ht); break;
    default: r.top = int16_t(chart.bottom + 5); break;
    }
    r.right = int16_t(r.left + w);
    r.bottom = int16_t(r.top + ht);
    SetLegendRect(record, r);
}

void ChartLegendExtent(Handle record, int16_t* width, int16_t* height)
{
    *width = *height = 0;
    if (!ChartLegendShown(record))
        return;
    const TbRect r = ChartLegendRect(record);
    const ChartLineStyle pen = LegendPen(record);
    // The width is scaled in whole numbers from left to right, so a fraction of 1024 is lost at
    // once: 3072 gives 3, then 3 * 96 / 72 = 4 pixels, and a thickness of 2. Widths under 1024 are
    // raised to 1 pixel.
    const int16_t thickness = ChartFrameThickness(int16_t(std::max(1, pen.width / 1024 * 96 / 72)), pen.kind != 0);
    const uint8_t h = Byte(record, kCrLegendHPlace), v = Byte(record, kCrLegendVPlace);
    // Only places outside the chart take up room. The 5 is the gap ChartPlaceLegend leaves, so the
    // two must change together.
    if (h == 1 || h == 3)
        *width = int16_t(r.right - r.left + 5 + thickness);
    if (v == 1 || v == 5)
        *height = int16_t(r.bottom - r.top + 5 + thickness);
}

void ChartLegendTakeSpace(ChartDocument* doc, Handle record, TbRect* available)
{
    if (!ChartLegendShown(record))
        return;
    // The extent is read from the stored rectangle, so the legend is measured first; otherwise the
    // space taken would be that of an earlier layout.
    ChartLayOutLegend(doc, record, false, Byte(record, kCrType), { 0, 0 });
    int16_t w = 0, h = 0;
    ChartLegendExtent(record, &w, &h);
    const uint8_t hp = Byte(record, kCrLegendHPlace), vp = Byte(record, kCrLegendVPlace);
    if (hp == 1)
        available->left = int16_t(available->left + w);
    else if (hp == 3)
        available->right = int16_t(available->right - w);
    if (vp == 1)
        available->top = int16_t(available->top + h);
    else if (vp == 5)
        available->bottom = int16_t(available->bottom - h);
}

void ChartLegendPlace(ChartDocument*, Handle record, const TbRect& chart)
{
    if (ChartLegendShown(record))
        ChartPlaceLegend(chart, record);
}

void ChartDrawLegend(ChartDocument* doc, Handle record, int16_t typeCode, TbPoint origin)
{
    if (ChartLegendShown(record))
        ChartLayOutLegend(doc, record, true, typeCode, origin);
}

// Up to two decimals without trailing zeros: 1 of 3 gives "33.33", 1 of 8 "12.5" and 1 of 2 "50".
// The test is written so that a total that is not a number also answers "0", like a zero or
// negative one.
std::string ChartPercentText(double value, double total, char separator)
{
    if (!(total > 0))
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value / total * 100);
    std::string s = buffer;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // The separator is put in last, because the trimming above looks for a point.
    std::replace(s.begin(), s.end(), '.', separator);
    return s;
}

// Answers false, with text left as it was, when no format is stored, the value is not finite or
// the host cannot format it; the caller then has to write the number in another way. At most 255
// bytes of the host's text are taken.
bool ChartFormatWithStoredFormat(Handle record, uint8_t setting, double value, std::string* text)
{
    int16_t date = 0, time = 0;
    uint8_t format[256] = {};
    ChartGetStoredFormat(record, setting, &date, &time, format);
    if (format[0] == 0 || !std::isfinite(value))
        return false;
    ChartTypedValue v {};
    v.kind = kChartValueReal;
    // The value bytes start two bytes into the packed struct, where a double need not be aligned,
    // so it is copied in as bytes.
    std::memcpy(v.value, &value, sizeof value);
    Handle formatted = nullptr;
    const bool done = ChartHostFormatValue(v, date, time, format, &formatted) == 0 && ChartIsValidHandle(formatted) &&
                      *formatted != nullptr;
    if (done)
        text->assign(*formatted, size_t(std::min<int32_t>(TbHandleGetSize(formatted), 255)));
    ChartDisposeAndClear(&formatted);
    return done;
}

// Content 0 gives the value, 1 the percentage, 2 the category's name, 3 value and percentage, 4
// name and percentage. Any other content gives an empty text, for which PlaceLabels makes no
// label.
std::string ChartLabelText(ChartDocument* doc, Handle record, int16_t series, int32_t category, bool pie)
{
    const uint8_t content = Byte(record, kCrDataLabelContent);
    const uint8_t orientation = Byte(record, kCrDataLabelOrientation);
    double value = 0;
    if (pie) {
        // A slice's value is its category's sum over the series.
        for (int16_t s = 1; s <= ChartSeriesCountOf(record); ++s) {
            double v = 0;
            ChartRawValue(doc, record, s, category, &v);
            value += v;
        }
    } else {
        ChartRawValue(doc, record, series, category, &value);
    }
    std::string text;
    // The condition itself fills text when a stored format applies, hence the empty branch. The
    // branches after it run only if that failed, or if the content shows no value.
    if ((content == 0 || content == 3) && ChartFormatWithStoredFormat(record, kChartSettingValuesFormat, value, &text)) {
        // Written as the values' number format says.
    } else if (pie && (content == 0 || content == 3)) {
        text = NumberText(value);
    } else if (content == 0 || content == 3) {
        // Without a stored format, the value is read again from the series' own column and
        // formatted by the host, so that a date or time, say, keeps its kind. If any step fails,
        // the plain number is used.
        ChartSeriesEntry e;
        ChartTypedValue v;
        Handle formatted = nullptr;
        if (ChartGetSeries(ChartHandleOf(ChartRecordGet32(record, kCrSeries)), series, &e) &&
            ChartGetColumnValue(doc, category, &v, ChartHandleOf(e.column)) &&
            ChartHostFormatValue(v, 0, 0, nullptr, &formatted) == 0 && ChartIsValidHandle(formatted) &&
            *formatted != nullptr)
            text.assign(*formatted, size_t(std::min<int32_t>(TbHandleGetSize(formatted), 255)));
        else
            text = NumberText(value);
        ChartDisposeAndClear(&formatted);
    } else if (content == 2 || content == 4) {
        ChartTypedValue v;
        Handle cats = ChartHandleOf(ChartRecordGet32(record, kCrCategories));
        if (!ChartGetColumnValue(doc, category, &v, cats))
            text = NumberText(category);   // categories without names are numbered
        else if (uint8_t name[256]; ChartValueAsText(v, name))
            text.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        else
            text = NumberText(ChartColumnNumber(doc, false, category, cats));
    }
    if (content == 1 || content == 3 || content == 4) {
        // The total adds absolute values, so negative numbers cannot cancel it out. For a pie it
        // spans all categories and series, otherwise the series of this one category, where the
        // value keeps its sign: 3 and -1 give 75% and -25%.
        double total = 0;
        if (pie) {
            for (int32_t k = 1; k <= ChartCategoryCountOf(record); ++k)
                for (int16_t s = 1; s <= ChartSeriesCountOf(record); ++s) {
                    double v = 0;
                    ChartRawValue(doc, record, s, k, &v);
                    total += std::fabs(v);
                }
            value = std::fabs(value);
        } else {
            for (int16_t s = 1; s <= ChartSeriesCountOf(record); ++s) {
                double v = 0;
                ChartRawValue(doc, record, s, category, &v);
                total += std::fabs(v);
            }
        }
        const std::string percent = ChartPercentText(value, total);
        const bool first = content != 1;
        // Only orientation 0 breaks the line before the percentage, as in "50\r (25%)"; the others
        // stay on one line, as in "50 (25%)".
        if (first && orientation == 0)
            text += '\r';
        if (first)
            text += " (";
        text += percent + "%";
        if (first)
            text += ")";
    }
    return text;
}

// Places 1 and 2 lie outside the anchor, beyond its far end and before its near end; 3 and 5 are
// the same ends inside it, and 6 is centred on the axis line. Unlisted places are centred. With an
// upright anchor from 40 to 100 and a label 12 high, place 1 gives a top of 100 - 60 - 12 - 3 =
// 25.
TbRect ChartPlaceDataLabel(uint8_t place, bool negative, bool horizontal, const TbRect& a, int16_t width,
                           int16_t height, int16_t axisLine)
{
    // A negative bar grows the other way, so its ends change places: 1 with 2 and 3 with 5. For
    // the anchor from 40 to 100, place 1 then becomes 2 and the top is 103.
    if (negative) {
        if (place == 1 || place == 2)
            place = place == 1 ? 2 : 1;
        else if (place == 3 || place == 5)
            place = place == 3 ? 5 : 3;
    }
    TbRect r {};
    if (!horizontal) {
        int32_t top;
        switch (place) {
        case 1: top = a.top - height - 3; break;
        case 2: top = a.bottom + 3; break;
        case 3: top = a.top; break;
        case 5: top = a.bottom - height; break;
        case 6: top = axisLine - height / 2; break;
        case 10: top = a.bottom; break;
        default: top = (a.top + a.bottom) / 2 - height / 2; break;
        }
        int32_t left = (a.left + a.right) / 2 - width / 2;
        // Places 8 and 9 change only the left edge; their height was centred by the default case
        // above. For horizontal charts 8, 9 and 10 have no case and are centred.
        if (place == 8)
            left = a.left - width;
        else if (place == 9)
            left = a.right;
        r = { int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width) };
    } else {
        int32_t left;
        switch (place) {
        case 1: left = a.right + 3; break;
        case 2: left = a.left - width - 3; break;
        case 3: left = a.right - width; break;
        case 5: left = a.left; break;
        case 6: left = axisLine - width / 2; break;
        default: left = (a.left + a.right) / 2 - width / 2; break;
        }
        const int32_t top = (a.top + a.bottom) / 2 - height / 2;
        r = { int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width) };
    }
    return r;
}

namespace {

// One label, measured and ready to draw. The rectangle does not include the drawing origin, which
// is added when painting. The index is the label's entry in the style list, and the metrics are
// kept so that drawing uses the line height the box was measured with.
struct Placed {
    TbRect rect;
    std::vector<std::string> lines;
    int16_t index;
    int16_t ascent, lineHeight;
};

// A label is written in its entry of the label list (a pie's by category, the others'
// by series); without one, or with a size of 0, in the font of the moment.
void UseLabelFont(Handle record, int16_t index, const ChartTextState& base)
{
    // Starting from the saved state keeps one label's font from carrying over to the next, since
    // an entry that is missing or has a size of 0 sets no font of its own.
    ChartRestoreTextState(base);
    ChartSetBlack();
    ChartTextStyle t {};
    ChartDocument* none = nullptr;
    if (!ChartGetElementText(none, kChartPartDataLabel, index, &t, record))
        return;
    if (t.size > 0)
        ChartSetTextStyle(t);
    else
        ChartSetForePacked(t.colour);
}

// Shared by drawing, hit testing and the rectangle list. It changes the port's font to measure
// each label and puts the saved state back at the end. A stored place of 0 means no labels, and
// this is tested before a pie's place is forced to 4, so a pie can have its labels off too.
std::vector<Placed> PlaceLabels(ChartDocument* doc, Handle record, bool horizontal,
                                const std::vector<ChartLabelAnchor>& anchors, bool pie)
{
    std::vector<Placed> out;
    uint8_t place = Byte(record, kCrDataLabelPlace);
    if (place == 0)
        return out;
    // A slice's label is centred on its point at the label's radius.
    if (pie)
        place = 4;
    const uint8_t orientation = Byte(record, kCrDataLabelOrientation);
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    ChartTextState base {};
    ChartSaveTextState(&base);
    for (const ChartLabelAnchor& a : anchors) {
        const std::string text = ChartLabelText(doc, record, a.series, a.category, pie);
        if (text.empty())
            continue;
        Placed p;
        p.index = pie ? int16_t(a.category) : a.series;
        UseLabelFont(record, p.index, base);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        const int16_t lineHeight = int16_t(std::max(info.ascent + info.descent + info.leading, 1));
        p.ascent = info.ascent;
        p.lineHeight = lineHeight;
        p.lines = Lines(text);
        int16_t width = 0, height = 0;
        // Stacked labels are as wide as an "M" and take one line height for each byte: "35%" at a
        // line height of 12 is 36 high.
        if (orientation == 1) {
            width = Width("M");
            height = int16_t(lineHeight * int32_t(text.size()));
        } else if (orientation == 2 || orientation == 3) {
            // A quarter turn swaps the sides: the box is one line wide and as high as the text is
            // long, plus 2.
            width = lineHeight;
            height = int16_t(Width(text) + 2);
        } else {
            for (const std::string& l : p.lines)
                width = std::max(width, Width(l));
            width = int16_t(width + Width(" ") / 2);
            height = int16_t(lineHeight * int32_t(p.lines.size()));
        }
        p.rect = ChartPlaceDataLabel(place, a.negative, horizontal, a.rect, width, height, f.categoryLine);
        out.push_back(p);
    }
    ChartRestoreTextState(base);
    return out;
}

} // namespace

// All labels are placed before the first is drawn. PlaceLabels puts the font back when it is done,
// so each label's font is set once more here before its text is written.
void ChartDrawDataLabels(ChartDocument* doc, Handle record, bool horizontal, const std::vector<ChartLabelAnchor>& anchors,
                         TbPoint origin, bool pie)
{
    if (doc == nullptr)
        return;
    ChartSetBlack();
    ChartTextState base {};
    ChartSaveTextState(&base);
    const uint8_t orientation = Byte(record, kCrDataLabelOrientation);
    for (const Placed& p : PlaceLabels(doc, record, horizontal, anchors, pie)) {
        // A label whose style has a fill has its box filled first.
        ChartFillStyle fill {};
        ChartDocument* none = nullptr;
        if (ChartGetElementFill(none, kChartPartDataLabel, p.index, &fill, record) && fill.kind != 0) {
            TbRect box = p.rect;
            TbRectOffset(&box, origin.h, origin.v);
            ChartFillRect(*doc, box, fill);
        }
        UseLabelFont(record, p.index, base);
        const int16_t lineHeight = p.lineHeight;
        // Rotated labels a quarter turn either way; stacked ones a character a line.
        if (orientation == 2 || orientation == 3) {
            // Rotated text is drawn in a single run, so the lines are joined with spaces instead
            // of breaks, and the run is centred on the middle of the box.
            std::string all;
            for (const std::string& line : p.lines)
                all += (all.empty() ? "" : " ") + line;
            const int16_t n = int16_t(std::min<size_t>(all.size(), 255));
            ChartDrawRotatedText(*doc, orientation == 2 ? 0 : 1, int16_t((p.rect.left + p.rect.right) / 2 + origin.h),
                                 int16_t((p.rect.top + p.rect.bottom) / 2 + origin.v),
                                 reinterpret_cast<const uint8_t*>(all.data()), n, 0, 1);
            continue;
        }
        // Text is drawn from its baseline, which lies one ascent below the top of the box.
        int32_t y = p.rect.top + origin.v + p.ascent;
        if (orientation == 1) {
            for (const std::string& line : p.lines)
                for (char c : line) {
                    // Each character is measured and centred by itself, since narrow and wide ones
                    // share a column.
                    const int16_t w = TbTextMeasureBytes(&c, 0, 1);
                    TbPenSetLocation(int16_t((p.rect.left + p.rect.right) / 2 - w / 2 + origin.h), int16_t(y));
                    TbTextDrawBytes(&c, 0, 1);
                    y += lineHeight;
                }
            continue;
        }
        for (const std::string& line : p.lines) {
            const int16_t w = Width(line);
            TbPenSetLocation(int16_t((p.rect.left + p.rect.right) / 2 - w / 2 + origin.h), int16_t(y));
            if (!line.empty())
                TbTextDrawBytes(line.data(), 0, int16_t(std::min<size_t>(line.size(), 255)));
            y += lineHeight;
        }
    }
    ChartRestoreTextState(base);
}

// The point must be in the record's coordinates, without the drawing origin. Where labels overlap,
// the one whose anchor comes first wins. The index receives a category for a pie and a series
// otherwise, and is left alone when nothing is hit.
bool ChartDataLabelAt(ChartDocument* doc, Handle record, bool horizontal, const std::vector<ChartLabelAnchor>& anchors,
                      TbPoint point, int16_t* index, bool pie)
{
    for (const Placed& p : PlaceLabels(doc, record, horizontal, anchors, pie))
        if (TbPointInRect(point, p.rect)) {
            *index = p.index;
            return true;
        }
    return false;
}

// Anchors whose text is empty give no rectangle, so the list can be shorter than the anchors and
// must not be matched to them by position.
std::vector<TbRect> ChartDataLabelRects(ChartDocument* doc, Handle record, bool horizontal,
                                        const std::vector<ChartLabelAnchor>& anchors, bool pie)
{
    std::vector<TbRect> rects;
    for (const Placed& p : PlaceLabels(doc, record, horizontal, anchors, pie))
        rects.push_back(p.rect);
    return rects;
}
