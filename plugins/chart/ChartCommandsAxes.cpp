// Commands on a chart's axes: their labels, tick marks, crossing and direction, their
// titles, the grid lines shown, the value axis's scale (numbers or dates), the XY
// chart's horizontal axis scale likewise, and the data labels. Every set is checked
// whole before anything is stored.
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/PieChart.h"
#include "plugins/chart/XYChart.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Answered when the axis number names no axis of the chart at hand, and by SetTitle when the axis
// has no slot for a title.
constexpr int16_t kErrBadAxis = 47;
constexpr int16_t kErrBadGrid = 48;

// Turns parameter 1 into the chart's object and its record, the first step of each command here.
// On a 0 return the record's bytes are known to exist, which is why later code reads them without
// testing for null. On an error the command must return before it uses either handle.
int16_t ChartOf(ChartDocument& doc, void** params, Handle* object, Handle* record)
{
    *record = nullptr;
    if (const int16_t error = ChartResolveObjectRef(doc, kChartObjChart, ChartArg32(params, 1), object); error != 0)
        return error;
    *record = ChartRecordOfObject(*object);
    // An object may resolve and still carry no chart record; that is answered as a wrong object
    // type.
    return ChartRecordBytes(*record) == nullptr ? int16_t(kChartErrWrongObjectType) : int16_t(0);
}

// Reads the record's byte without a null test, so call it only after ChartOf has succeeded.
bool TwoD(Handle record) { return ChartRecordBytes(record)[kCr2DFlag] != 0; }

// The last step of a successful set. The caller must copy the bounds before it changes the record,
// because the recomputation may move or resize the chart and the old area would then be unknown.
void Redraw(ChartDocument& doc, Handle object, const ChartDocRect& before)
{
    ChartMarkModified(doc);
    ChartObjectOf(object)->flags |= kChartFlagChanged;
    ChartRecomputeChart(doc, object);
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    ChartDocRect old = before;
    // The negative inset widens the old area by 5 on each side, so that what was drawn just
    // outside the bounds is repainted too.
    ChartInsetDocRect(&old, -5, -5);
    ChartInvalidateDocRect(doc, old);
    // The bounds are read again here, after the recomputation, so this is the new area; the old
    // and the new one may differ.
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
}

// Where a scale lives: the value axis in the record, or the XY chart's horizontal
// axis in its block. Flags in the record's order: minimum, maximum, minor, major.
struct ScaleSlots {
    // The first of four adjacent bytes. 1 means the part is automatic and 0 that it is fixed at
    // the stored value. These pointers lead straight into the record or the XY block, so a write
    // through them changes the chart at once, and they hold only while that memory stays where it
    // is.
    uint8_t* flags;
    uint8_t* kind;
    uint8_t* minimum;
    uint8_t* maximum;
    // A 16-bit word in the stored numbering 2 to 5, used by the date commands alone; the number
    // commands leave both units untouched.
    uint8_t* minorUnit;
    // An 8-byte real on both kinds of scale; a date scale keeps its whole count of units in it.
    uint8_t* minorStep;
    uint8_t* majorUnit;
    uint8_t* majorStep;
};

// The scale a command names; 31 for a chart whose axis is not of the kind asked.
int16_t SlotsOf(Handle record, bool xy, bool dates, ScaleSlots* s)
{
    uint8_t* r = ChartRecordBytes(record);
    if (xy) {
        uint8_t* b = ChartXYBlock(record);
        if (r[kCrType] != 8 || b == nullptr)
            return kChartErrBadChartType;
        *s = { b + kXYAutoMin, b + kXYKind, b + kXYMin, b + kXYMax,
               b + kXYMinorUnit, b + kXYMinorStep, b + kXYMajorUnit, b + kXYMajorStep };
    } else {
        // The pie has no value axis.
        if (r[kCrType] == 6)
            return kChartErrBadChartType;
        *s = { r + kCrAutoMin, r + kCrAxisKind, r + kCrAxisMin, r + kCrAxisMax,
               r + kCrMinorUnit, r + kCrMinorStep, r + kCrMajorUnit, r + kCrMajorStep };
    }
    // The test works both ways: a number command on a date axis fails just as a date command on a
    // number axis does. Without it a day count could be answered as a plain number, or a plain
    // number stored as a date.
    if ((*s->kind == kChartAxisDate) != dates)
        return kChartErrBadChartType;
    return 0;
}

// The record is a plain byte array in which a real may sit at any offset, so it is copied out
// rather than read through a cast pointer, which could be misaligned.
double Real(const uint8_t* at)
{
    double v = 0;
    std::memcpy(&v, at, 8);
    return v;
}
void PutReal(uint8_t* at, double v) { std::memcpy(at, &v, 8); }
// The same copying for a signed 16-bit field, in the machine's own byte order.
int16_t Word(const uint8_t* at)
{
    int16_t v = 0;
    std::memcpy(&v, at, 2);
    return v;
}
void PutWord(uint8_t* at, int16_t v) { std::memcpy(at, &v, 2); }

// The command's flags come as minimum, maximum, major step, minor step.
constexpr int kFlagOrder[4] = { 0, 1, 3, 2 };

// Parameters 2 to 5 answer the automatic flags, and 6 to 9 the minimum, maximum, major and minor
// step. All are first set to the no-value mark, so that a command that fails leaves defined
// answers behind.
int16_t GetRealScale(ChartDocument& doc, void** params, bool xy)
{
    for (int i = 2; i <= 5; ++i)
        ChartSetArg16(params, i, kChartNoValue);
    for (int i = 6; i <= 9; ++i)
        ChartSetArgReal(params, i, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ScaleSlots s {};
    if (const int16_t error = SlotsOf(record, xy, false, &s); error != 0)
        return error;
    // The last two flags change places on the way: parameter 4 takes flags[3], the major step's,
    // and parameter 5 takes flags[2], the minor step's.
    for (int i = 0; i < 4; ++i)
        ChartSetArg16(params, 2 + i, s.flags[kFlagOrder[i]]);
    ChartSetArgReal(params, 6, Real(s.minimum));
    ChartSetArgReal(params, 7, Real(s.maximum));
    ChartSetArgReal(params, 8, Real(s.majorStep));
    ChartSetArgReal(params, 9, Real(s.minorStep));
    return 0;
}

// Takes the parameters in the layout GetRealScale answers, so what was read can be passed back.
// Both error checks on the chart and the one on the steps come before the first write.
int16_t SetRealScale(ChartDocument& doc, void** params, bool xy)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ScaleSlots s {};
    if (const int16_t error = SlotsOf(record, xy, false, &s); error != 0)
        return error;
    const double minimum = ChartArgReal(params, 6), maximum = ChartArgReal(params, 7);
    const double major = ChartArgReal(params, 8), minor = ChartArgReal(params, 9);
    // Both steps must be finite and above 0 even when their flags make them automatic. The negated
    // comparison also turns away a NaN, which a plain test for 0 or less would let through.
    if (!(major > 0) || !(minor > 0) || !std::isfinite(major) || !std::isfinite(minor))
        return kChartErrNumericField;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // The flags are stored first because the tests below read the new ones. Parameter 4 at 0 with
    // a major step of 5 gives flags[3] = 0, and so 5 is stored.
    for (int i = 0; i < 4; ++i)
        s.flags[kFlagOrder[i]] = ChartArg16(params, 2 + i) != 0 ? 1 : 0;
    // A bound is stored only when it is fixed. One that is left out or not finite keeps the old
    // number while the flag still changes, so a bound can be fixed at the value it already has.
    if (s.flags[0] == 0 && minimum != kChartNoValue && std::isfinite(minimum))
        PutReal(s.minimum, minimum);
    if (s.flags[1] == 0 && maximum != kChartNoValue && std::isfinite(maximum))
        PutReal(s.maximum, maximum);
    if (s.flags[3] == 0)
        PutReal(s.majorStep, major);
    if (s.flags[2] == 0)
        PutReal(s.minorStep, minor);
    Redraw(doc, object, before);
    return 0;
}

// Date arguments: day, month and year as three 16-bit words.
void PutDateArg(void** params, int index, int32_t days)
{
    // A day count of 0 or less is answered as three no-value words; GetDateScale passes 0 on
    // purpose to preset its answers.
    int16_t d[3] = { kChartNoValue, kChartNoValue, kChartNoValue };
    if (days > 0) {
        const ChartDate date = ChartDateFromDays(days);
        d[0] = date.day;
        d[1] = date.month;
        d[2] = date.year;
    }
    // Six bytes are written, so the caller's parameter must have room for three words.
    if (params != nullptr && params[index] != nullptr)
        std::memcpy(params[index], d, 6);
}
// Reads three words into a day count. 0 stands for no date: a missing parameter or a day, month or
// year below 1 gives it, and SetDateScale then keeps the old bound.
int32_t DateArg(void** params, int index)
{
    int16_t d[3] = {};
    if (params == nullptr || params[index] == nullptr)
        return 0;
    std::memcpy(d, params[index], 6);
    if (d[0] < 1 || d[1] < 1 || d[2] < 1)
        return 0;
    return ChartDaysFromDate(d[0], d[1], d[2]);
}

// Language units 1 days, 2 weeks, 3 months, 4 years; the scale's 2 to 5.
int16_t LanguageUnit(int16_t stored) { return stored >= 2 && stored <= 5 ? int16_t(stored - 1) : kChartNoValue; }

// Parameters 2 to 5 are the flags as in GetRealScale, 6 and 7 the two dates, then major unit,
// major step, minor unit and minor step. The unit and its step go together: unit 3 with step 2 is
// a mark every two months.
int16_t GetDateScale(ChartDocument& doc, void** params, bool xy)
{
    for (int i = 2; i <= 5; ++i)
        ChartSetArg16(params, i, kChartNoValue);
    PutDateArg(params, 6, 0);
    PutDateArg(params, 7, 0);
    for (int i = 8; i <= 11; ++i)
        ChartSetArg16(params, i, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ScaleSlots s {};
    if (const int16_t error = SlotsOf(record, xy, true, &s); error != 0)
        return error;
    for (int i = 0; i < 4; ++i)
        ChartSetArg16(params, 2 + i, s.flags[kFlagOrder[i]]);
    // Bounds are kept as real day counts, and rounding to the nearest whole day gives a number
    // that can be turned into a calendar date.
    PutDateArg(params, 6, int32_t(std::lround(Real(s.minimum))));
    PutDateArg(params, 7, int32_t(std::lround(Real(s.maximum))));
    // A stored 4 is answered as 3, months; a stored word outside 2 to 5 is answered as no value.
    ChartSetArg16(params, 8, LanguageUnit(Word(s.majorUnit)));
    ChartSetArg16(params, 9, int16_t(std::lround(Real(s.majorStep))));
    ChartSetArg16(params, 10, LanguageUnit(Word(s.minorUnit)));
    ChartSetArg16(params, 11, int16_t(std::lround(Real(s.minorStep))));
    return 0;
}

int16_t SetDateScale(ChartDocument& doc, void** params, bool xy)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    ScaleSlots s {};
    if (const int16_t error = SlotsOf(record, xy, true, &s); error != 0)
        return error;
    // A step that is to be stored must be a count of units above 0.
    const int16_t majorStep = ChartArg16(params, 9), minorStep = ChartArg16(params, 11);
    // Read from the parameters and not from the record, since the flags have not been stored yet
    // at this point.
    const bool majorFixed = ChartArg16(params, 4) == 0, minorFixed = ChartArg16(params, 5) == 0;
    // Milder than the number scale: a step is checked only if it is fixed and was given. An
    // automatic step may be any number, because it is not stored.
    if ((majorFixed && majorStep != kChartNoValue && majorStep <= 0) ||
        (minorFixed && minorStep != kChartNoValue && minorStep <= 0))
        return kChartErrNumericField;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    for (int i = 0; i < 4; ++i)
        s.flags[kFlagOrder[i]] = ChartArg16(params, 2 + i) != 0 ? 1 : 0;
    // The new flags are already in place here. A date that reads as 0 keeps the old bound, even
    // though the bound is now fixed.
    if (const int32_t days = DateArg(params, 6); s.flags[0] == 0 && days > 0)
        PutReal(s.minimum, days);
    if (const int32_t days = DateArg(params, 7); s.flags[1] == 0 && days > 0)
        PutReal(s.maximum, days);
    const int16_t majorUnit = ChartArg16(params, 8), minorUnit = ChartArg16(params, 10);
    if (s.flags[3] == 0) {
        // Months come as 3 and are stored as 4. Unit and step are taken separately, so a unit out
        // of range keeps the old unit while a valid step beside it is still stored.
        if (majorUnit >= 1 && majorUnit <= 4)
            PutWord(s.majorUnit, int16_t(majorUnit + 1));
        // Only the no-value mark has to be kept out here; other steps of 0 or less were refused
        // above.
        if (majorStep != kChartNoValue)
            PutReal(s.majorStep, majorStep);
    }
    if (s.flags[2] == 0) {
        if (minorUnit >= 1 && minorUnit <= 4)
            PutWord(s.minorUnit, int16_t(minorUnit + 1));
        if (minorStep != kChartNoValue)
            PutReal(s.minorStep, minorStep);
    }
    Redraw(doc, object, before);
    return 0;
}

// The value axis and the XY chart's horizontal axis share one body for each command; the last
// argument only selects which slots SlotsOf hands out.
int16_t GetRealScaleValue(ChartDocument& doc, void*, void** params) { return GetRealScale(doc, params, false); }
int16_t SetRealScaleValue(ChartDocument& doc, void*, void** params) { return SetRealScale(doc, params, false); }
int16_t GetDateScaleValue(ChartDocument& doc, void*, void** params) { return GetDateScale(doc, params, false); }
int16_t SetDateScaleValue(ChartDocument& doc, void*, void** params) { return SetDateScale(doc, params, false); }
int16_t GetRealScaleXY(ChartDocument& doc, void*, void** params) { return GetRealScale(doc, params, true); }
int16_t SetRealScaleXY(ChartDocument& doc, void*, void** params) { return SetRealScale(doc, params, true); }
int16_t GetDateScaleXY(ChartDocument& doc, void*, void** params) { return GetDateScale(doc, params, true); }
int16_t SetDateScaleXY(ChartDocument& doc, void*, void** params) { return SetDateScale(doc, params, true); }

// Axis 0 the category (or X) axis, 2 the value axis; grid 0 minor, 1 major.
int16_t SetGridlines(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    const int16_t axis = ChartArg16(params, 2), grid = ChartArg16(params, 3);
    if (axis != 0 && axis != 2)
        return kErrBadAxis;
    if (grid != 0 && grid != 1)
        return kErrBadGrid;
    // The 3D frame keeps its walls' grids elsewhere.
    if (!TwoD(record))
        return kChartErrWrongFamily;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // Four bits hold the grids: value minor 1, value major 2, category minor 4, category major 8.
    // For axis 0 and grid 1 this is 4 shifted by 1, so 8.
    const uint8_t bit = uint8_t((axis == 2 ? 1 : 4) << grid);
    uint8_t& shown = ChartRecordBytes(record)[kCrGridShown];
    // Only the one bit changes, so the chart's other three grids stay as they were.
    shown = ChartArg16(params, 4) != 0 ? uint8_t(shown | bit) : uint8_t(shown & ~bit);
    Redraw(doc, object, before);
    return 0;
}

// Position 0 to 10 and content 1 to 5 (the record's 0 to 4); out of range keeps.
int16_t GetDataLabels(ChartDocument& doc, void*, void** params)
{
    for (int i = 2; i <= 4; ++i)
        ChartSetArg16(params, i, kChartNoValue);
    const uint8_t empty[1] = { 0 };
    ChartSetArgString(params, 5, empty);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    // The pie speaks of its labels in its own terms (none, inside, outside).
    if (ChartRecordBytes(record)[kCrType] == 6) {
        // The labels are kept by the chart type's handler and reached by a message. The pie's
        // handler takes a structure of its own, so the wrong one must not be sent to either kind.
        ChartPieLabelSettings p {};
        if (const int16_t error = ChartTypeMessage(&doc, kChartMsgDataLabelsGet, &p, nullptr, record); error != 0)
            return error;
        ChartSetArg16(params, 2, p.place);
        ChartSetArg16(params, 3, p.content);
        ChartSetArg16(params, 4, p.orientation);
        return 0;
    }
    ChartValueLabelSettings s {};
    if (const int16_t error = ChartTypeMessage(&doc, kChartMsgDataLabelsGet, &s, nullptr, record); error != 0)
        return error;
    ChartSetArg16(params, 2, s.place);
    // The language counts contents from 1 and the record from 0, so a stored 0 is answered as 1.
    ChartSetArg16(params, 3, int16_t(s.content + 1));
    ChartSetArg16(params, 4, s.orientation);
    return 0;
}

int16_t SetDataLabels(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    const int16_t place = ChartArg16(params, 2), content = ChartArg16(params, 3), orientation = ChartArg16(params, 4);
    if (ChartRecordBytes(record)[kCrType] == 6) {
        // The pie checks its own codes and keeps what is out of range.
        ChartPieLabelSettings p {};
        p.place = place;
        p.content = content;
        p.orientation = orientation;
        ChartArgString(params, 5, p.format);
        // The bounds are copied before the message is sent, since Redraw needs the area as it was
        // before the labels changed.
        const ChartDocRect before = ChartObjectOf(object)->bounds;
        if (const int16_t error = ChartTypeMessage(&doc, kChartMsgDataLabelsSet, &p, nullptr, record); error != 0)
            return error;
        Redraw(doc, object, before);
        return 0;
    }
    ChartValueLabelSettings s {};
    // The present settings are fetched first, the valid parameters laid over them, and the whole
    // structure sent back. Without this step a parameter out of range would reset its setting to 0
    // instead of keeping it.
    if (const int16_t error = ChartTypeMessage(&doc, kChartMsgDataLabelsGet, &s, nullptr, record); error != 0)
        return error;
    if (place >= 0 && place <= 10)
        s.place = uint8_t(place);
    if (content >= 1 && content <= 5)
        s.content = uint8_t(content - 1);
    if (orientation >= 0 && orientation <= 3)
        s.orientation = uint8_t(orientation);
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    if (const int16_t error = ChartTypeMessage(&doc, kChartMsgDataLabelsSet, &s, nullptr, record); error != 0)
        return error;
    Redraw(doc, object, before);
    return 0;
}

// --- Labels, ticks and titles ---

// The language names axes 0 category, 1 series (3D only), 2 value; the record and the
// dialogs keep them as 0 category, 1 value, 2 series. -1 for an axis the chart has not.
int16_t StoredAxis(Handle record, int16_t axis)
{
    if (axis == 0)
        return 0;
    if (axis == 2)
        return 1;
    // Axis 1 on a 3D chart gives 2; on a 2D chart it gives -1, which AxisOf turns into the
    // bad-axis error.
    return axis == 1 && !TwoD(record) ? int16_t(2) : int16_t(-1);
}

// A label's or title's place: the language's codes 0 to 4 against the record's 0 to 2.
// On a 2D chart a horizontal axis takes 1 and 3, a vertical one 2 and 4; a 3D axis
// takes one code of its own (3 category, 4 value, 2 series).
bool HorizontalAxis(ChartDocument& doc, Handle record, int16_t stored)
{
    // The category axis lies horizontally unless the chart type swaps its axes, in which case the
    // value axis does. With the axes swapped, stored axis 1 gives true and 0 gives false. Only 2D
    // charts ask this.
    return (stored == 0) != ChartTypeAxesSwapped(&doc, record);
}

int16_t StoredPlace(ChartDocument& doc, Handle record, int16_t stored, int16_t code, int16_t old)
{
    // Code 0 is accepted for each axis, on 2D and 3D charts alike; a code that does not suit the
    // axis gives back the old place.
    if (code == 0)
        return 0;
    if (!TwoD(record)) {
        // A 3D axis has one place besides 0, stored as 1. For the value axis only code 4 selects
        // it, and a 3 there keeps the old place.
        const int16_t own = stored == 0 ? 3 : stored == 1 ? 4 : 2;
        return code == own ? int16_t(1) : old;
    }
    // Code 3 on a horizontal axis is stored as 1 and code 1 as 2; on a vertical axis 2 becomes 1
    // and 4 becomes 2.
    if (HorizontalAxis(doc, record, stored))
        return code == 1 ? int16_t(2) : code == 3 ? int16_t(1) : old;
    return code == 2 ? int16_t(1) : code == 4 ? int16_t(2) : old;
}

// The reverse of StoredPlace, and the two must be changed together. Code 4 on a vertical axis is
// stored as 2 and comes back as 4. A stored place with no code is answered as no value.
int16_t LanguagePlace(ChartDocument& doc, Handle record, int16_t stored, int16_t place)
{
    if (place == 0)
        return 0;
    if (!TwoD(record))
        return place == 1 ? int16_t(stored == 0 ? 3 : stored == 1 ? 4 : 2) : int16_t(kChartNoValue);
    if (HorizontalAxis(doc, record, stored))
        return place == 2 ? int16_t(1) : place == 1 ? int16_t(3) : int16_t(kChartNoValue);
    return place == 1 ? int16_t(2) : place == 2 ? int16_t(4) : int16_t(kChartNoValue);
}

// The record's bytes of an axis's label place and orientation.
uint8_t* LabelPlace(Handle record, int16_t stored)
{
    // A 3D record has one entry of kChart3DLabelSize bytes for each stored axis, with the place in
    // its first byte and the orientation in its second. A 2D chart has a separate field for each
    // axis, and there anything but 0 means the value axis.
    uint8_t* r = ChartRecordBytes(record);
    if (!TwoD(record))
        return r + kCr3DLabels + stored * kChart3DLabelSize;
    return r + (stored == 0 ? kCrCategoryLabelPlace : kCrValueLabelPlace);
}
uint8_t* LabelOrientation(Handle record, int16_t stored)
{
    uint8_t* r = ChartRecordBytes(record);
    if (!TwoD(record))
        return r + kCr3DLabels + stored * kChart3DLabelSize + 1;
    return r + (stored == 0 ? kCrCategoryLabelOrientation : kCrValueLabelOrientation);
}
// The label frequency and its automatic switch: the category axis, and the series
// axis of a 3D chart; null for the value axis.
uint8_t* Frequency(Handle record, int16_t stored, bool automatic)
{
    // Whether the result is null depends on the chart and the axis, not on the switch asked for.
    // Callers therefore test the spacing pointer alone and then use both.
    uint8_t* r = ChartRecordBytes(record);
    if (TwoD(record))
        return stored == 0 ? r + (automatic ? kCrAutoInterval : kCrLabelInterval) : nullptr;
    if (stored == 0)
        return r + (automatic ? kCr3DCategoryAutoFrequency : kCr3DCategoryFrequency);
    return stored == 2 ? r + (automatic ? kCr3DSeriesAutoFrequency : kCr3DSeriesFrequency) : nullptr;
}

// The text a failing text output answers: 'STR ' 14501, empty without it.
void FailureText(uint8_t* text)
{
    // The buffer must hold 256 bytes: a length byte and up to 255 characters.
    text[0] = 0;
    Handle h = TbResourceGet(MakeOSType('S', 'T', 'R', ' '), 14501);
    if (h != nullptr && *h != nullptr && TbHandleGetSize(h) >= 1) {
        // The length byte is held to the bytes that really follow it, so a resource shorter than
        // it claims is not read past its end.
        const int32_t n = std::min<int32_t>(uint8_t((*h)[0]), TbHandleGetSize(h) - 1);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, *h + 1, size_t(n));
    }
}

// The chart and the axis a label, tick or title command names.
int16_t AxisOf(ChartDocument& doc, void** params, Handle* object, Handle* record, int16_t* stored)
{
    if (const int16_t error = ChartOf(doc, params, object, record); error != 0)
        return error;
    *stored = StoredAxis(*record, ChartArg16(params, 2));
    return *stored < 0 ? kErrBadAxis : int16_t(0);
}

int16_t GetLabels(ChartDocument& doc, void*, void** params)
{
    ChartSetArg16(params, 3, kChartNoValue);
    ChartSetArg16(params, 4, kChartNoValue);
    uint8_t text[256];
    // The failure text is answered first and replaced on success, so each early return below
    // leaves it in parameter 5.
    FailureText(text);
    ChartSetArgString(params, 5, text);
    ChartSetArg16(params, 6, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    int16_t stored = 0;
    if (const int16_t error = AxisOf(doc, params, &object, &record, &stored); error != 0)
        return error;
    ChartSetArg16(params, 3, LanguagePlace(doc, record, stored, *LabelPlace(record, stored)));
    ChartSetArg16(params, 4, *LabelOrientation(record, stored));
    int16_t date = 0, time = 0;
    // Emptied again so that the failure text does not pass for the axis's format.
    text[0] = 0;
    // Each axis has its own format setting, found by adding the stored axis number to the first
    // one.
    ChartGetStoredFormat(record, uint8_t(kChartSettingLabelFormat + stored), &date, &time, text);
    ChartSetArgString(params, 5, text);
    // An automatic frequency is answered as -1, otherwise as the spacing itself. The value axis
    // has neither, so its parameter keeps the no-value mark.
    if (const uint8_t* every = Frequency(record, stored, false))
        ChartSetArg16(params, 6, *Frequency(record, stored, true) != 0 ? int16_t(-1) : int16_t(*every));
    return 0;
}

int16_t SetLabels(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    int16_t stored = 0;
    if (const int16_t error = AxisOf(doc, params, &object, &record, &stored); error != 0)
        return error;
    uint8_t format[256];
    ChartArgString(params, 5, format);
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    uint8_t* place = LabelPlace(record, stored);
    *place = uint8_t(StoredPlace(doc, record, stored, ChartArg16(params, 3), *place));
    // An orientation outside 0 to 5 keeps the old one.
    if (const int16_t orientation = ChartArg16(params, 4); orientation >= 0 && orientation <= 5)
        *LabelOrientation(record, stored) = uint8_t(orientation);
    if (uint8_t* every = Frequency(record, stored, false)) {
        const int16_t frequency = ChartArg16(params, 6);
        uint8_t* automatic = Frequency(record, stored, true);
        // Only the switch is set, so the old spacing survives and comes back when a later call
        // passes 0. A frequency below -1 changes neither.
        if (frequency == -1) {
            *automatic = 1;
        } else if (frequency >= 0) {
            // The byte holds at most 255 labels apart; 0 keeps the old spacing.
            if (frequency >= 1 && frequency <= 255)
                *every = uint8_t(frequency);
            *automatic = 0;
        }
    }
    // An empty format keeps the stored one; a given text is first turned into its date and time
    // codes, which are stored beside it.
    if (format[0] > 0) {
        int16_t date = 0, time = 0;
        ChartFormatCodes(format, &date, &time);
        if (const int16_t error = ChartStoreFormat(record, uint8_t(kChartSettingLabelFormat + stored), date, time, format);
            error != 0)
            return error;
    }
    Redraw(doc, object, before);
    return 0;
}

// Ticks, crossing and direction of a 2D chart's category (0) or value (2) axis. The
// category axis has one tick style, given either way; the value axis a minor and a
// major one.
int16_t TicksOf(ChartDocument& doc, void** params, Handle* object, Handle* record)
{
    if (const int16_t error = ChartOf(doc, params, object, record); error != 0)
        return error;
    if (!TwoD(*record))
        return kChartErrWrongFamily;
    // This is the language's number, not the stored one, so callers must compare it with 0 and 2
    // and not pass it to StoredAxis's users.
    const int16_t axis = ChartArg16(params, 2);
    return axis == 0 || axis == 2 ? int16_t(0) : kErrBadAxis;
}

int16_t GetTicks(ChartDocument& doc, void*, void** params)
{
    ChartSetArg16(params, 3, kChartNoValue);
    ChartSetArg16(params, 4, kChartNoValue);
    ChartSetArgReal(params, 5, kChartNoValue);
    ChartSetArg16(params, 6, kChartNoValue);
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = TicksOf(doc, params, &object, &record); error != 0)
        return error;
    const uint8_t* r = ChartRecordBytes(record);
    if (ChartArg16(params, 2) == 0) {
        ChartSetArg16(params, 3, r[kCrCategoryTick]);
        ChartSetArg16(params, 4, r[kCrCategoryTick]);
        // The crossing differs in kind between the axes: a real for the category axis and a whole
        // category number for the value axis. Both are answered as reals in parameter 5.
        ChartSetArgReal(params, 5, Real(r + kCrCrossingValue));
        ChartSetArg16(params, 6, r[kCrCategoryReversed]);
    } else {
        ChartSetArg16(params, 3, r[kCrMinorTick]);
        ChartSetArg16(params, 4, r[kCrMajorTick]);
        ChartSetArgReal(params, 5, Word(r + kCrCrossCategory));
        ChartSetArg16(params, 6, r[kCrValueReversed]);
    }
    return 0;
}

int16_t SetTicks(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = TicksOf(doc, params, &object, &record); error != 0)
        return error;
    uint8_t* r = ChartRecordBytes(record);
    const int16_t first = ChartArg16(params, 3), second = ChartArg16(params, 4), reversed = ChartArg16(params, 6);
    const double crossing = ChartArgReal(params, 5);
    // A crossing that is left out, infinite or NaN changes nothing; this also keeps a NaN away
    // from the rounding and clamping below.
    const bool keepCrossing = crossing == kChartNoValue || !std::isfinite(crossing);
    const auto style = [](int16_t v) { return v >= 0 && v <= 3; };
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    if (ChartArg16(params, 2) == 0) {
        // The first valid style wins: 9 and 2 store 2, while 1 and 2 store 1. With neither valid
        // the old style stays.
        if (style(first))
            r[kCrCategoryTick] = uint8_t(first);
        else if (style(second))
            r[kCrCategoryTick] = uint8_t(second);
        // A crossing given stays where it is put; the automatic scale would move it.
        if (!keepCrossing) {
            PutReal(r + kCrCrossingValue, crossing);
            r[kCrCrossingFixed] = 1;
        }
        // A negative number keeps the direction.
        if (reversed >= 0)
            r[kCrCategoryReversed] = uint8_t(reversed);
    } else {
        if (style(first))
            r[kCrMinorTick] = uint8_t(first);
        if (style(second))
            r[kCrMajorTick] = uint8_t(second);
        // The crossing must fit a positive 16-bit category number, so it is rounded and then
        // clamped before the conversion: 0.2 becomes 1, 2.6 becomes 3 and 40000 becomes 32767.
        if (!keepCrossing)
            PutWord(r + kCrCrossCategory, int16_t(std::clamp<double>(std::round(crossing), 1, 32767)));
        if (reversed >= 0)
            r[kCrValueReversed] = uint8_t(reversed);
    }
    Redraw(doc, object, before);
    return 0;
}

int16_t GetTitle(ChartDocument& doc, void*, void** params)
{
    ChartSetArg16(params, 3, kChartNoValue);
    ChartSetArg16(params, 4, kChartNoValue);
    uint8_t text[256];
    FailureText(text);
    ChartSetArgString(params, 5, text);
    Handle object = nullptr, record = nullptr;
    int16_t stored = 0;
    if (const int16_t error = AxisOf(doc, params, &object, &record, &stored); error != 0)
        return error;
    int16_t place = 0, orientation = 0;
    ChartGetTitleLayout(record, stored, &place, &orientation);
    ChartSetArg16(params, 3, LanguagePlace(doc, record, stored, place));
    ChartSetArg16(params, 4, orientation);
    text[0] = 0;
    // A slot is an offset in the record that holds the title's handle as a 32-bit value; 0 means
    // this axis has none, and the text is answered empty.
    if (const int32_t slot = ChartAxisTitleSlot(record, stored); slot != 0) {
        Handle h = ChartHandleOf(ChartRecordGet32(record, slot));
        if (ChartIsValidHandle(h) && *h != nullptr) {
            // The block holds bare characters and its size is their count, unlike the length-led
            // string answered. A title of 300 characters is cut to its first 255, the most a
            // length byte can tell.
            const int32_t n = std::min<int32_t>(TbHandleGetSize(h), 255);
            text[0] = uint8_t(n);
            std::memcpy(text + 1, *h, size_t(n));
        }
    }
    ChartSetArgString(params, 5, text);
    return 0;
}

int16_t SetTitle(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    int16_t stored = 0;
    if (const int16_t error = AxisOf(doc, params, &object, &record, &stored); error != 0)
        return error;
    const int32_t slot = ChartAxisTitleSlot(record, stored);
    if (slot == 0)
        return kErrBadAxis;
    uint8_t text[256];
    ChartArgString(params, 5, text);
    // The new text is made before anything changes, so that a failure keeps the old.
    Handle made = nullptr;
    // Empty text leaves the new handle null, and storing that below takes the title away.
    if (text[0] > 0) {
        made = ChartNewHandle(text[0]);
        if (made == nullptr)
            return kChartErrMemory;
        std::memcpy(*made, text + 1, text[0]);
    }
    // The present layout is read first, so that a place or orientation out of range falls back on
    // it.
    int16_t place = 0, orientation = 0;
    ChartGetTitleLayout(record, stored, &place, &orientation);
    place = StoredPlace(doc, record, stored, ChartArg16(params, 3), place);
    if (const int16_t given = ChartArg16(params, 4); given >= 0 && given <= 3)
        orientation = given;
    // The last step that can fail, placed before the old text is freed. On an error the new text
    // belongs to nobody yet and has to be disposed of here.
    if (const int16_t error = ChartSetTitleLayout(record, stored, place, orientation); error != 0) {
        ChartDisposeHandle(made);
        return error;
    }
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    // The old handle must be fetched and disposed of before the slot is overwritten, since this
    // code has no other reference to it and the block would be lost.
    Handle old = ChartHandleOf(ChartRecordGet32(record, slot));
    if (ChartIsValidHandle(old))
        ChartDisposeHandle(old);
    // From here on the record owns the new text, until a later set replaces it.
    ChartRecordSet32(record, slot, ChartHandleValue(made));
    Redraw(doc, object, before);
    return 0;
}

} // namespace

// Ties each command number to its handler. The handlers are local to this file, so a command is
// reachable only once this has run. Numbers must stay with their handlers, as the parameter
// layouts differ: with 40 and 42 exchanged, a caller asking for reals would get dates written into
// its parameters.
void ChartInstallAxisCommands()
{
    ChartRegisterDocumentCommand(30, GetLabels);
    ChartRegisterDocumentCommand(31, SetLabels);
    ChartRegisterDocumentCommand(32, SetGridlines);
    ChartRegisterDocumentCommand(33, GetTicks);
    ChartRegisterDocumentCommand(34, SetTicks);
    ChartRegisterDocumentCommand(44, GetTitle);
    ChartRegisterDocumentCommand(45, SetTitle);
    ChartRegisterDocumentCommand(40, GetRealScaleValue);
    ChartRegisterDocumentCommand(41, SetRealScaleValue);
    ChartRegisterDocumentCommand(42, GetDateScaleValue);
    ChartRegisterDocumentCommand(43, SetDateScaleValue);
    ChartRegisterDocumentCommand(108, GetDataLabels);
    ChartRegisterDocumentCommand(109, SetDataLabels);
    ChartRegisterDocumentCommand(112, GetRealScaleXY);
    ChartRegisterDocumentCommand(113, SetRealScaleXY);
    ChartRegisterDocumentCommand(114, GetDateScaleXY);
    ChartRegisterDocumentCommand(115, SetDateScaleXY);
}
