// The tips a chart shows when the pointer rests on a data point, and "ct_Tips" /
// "ct_TipsXY" that set them: what they show, how they are asked for and the number
// formats of their values.
#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kTipsTitle = 42;
constexpr int16_t kModeMenu = 14565, kDisplayMenu = 14566, kFixedDisplayMenu = 14567;
// One flags byte, a length byte and up to 13 characters make 15.
constexpr int32_t kTipBlock = 15; // what messages 36 and 37 copy: the flags, a format of 13

bool WithXValues(int16_t type) { return type == 7 || type == 8; }

// Copies the length byte and the text after it, so the target needs room for up to 256 bytes.
void CopyP(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, size_t(from[0]) + 1); }

// Carries the new settings through the untyped pointer of ChartApplyObjectChange to StoreTips, and
// the error back.
struct TipsChoice {
    ChartDocument* doc;
    ChartTipSettings tips;
    int16_t error;
};

void StoreTips(Handle object, void* data)
{
    auto* c = static_cast<TipsChoice*>(data);
    c->error = ChartSetTipSettings(c->doc, ChartRecordOfObject(object), c->tips);
}

} // namespace

// Puts values out of range back to a default in place, so what is stored is always within the
// ranges.
void ChartValidTipSettings(int16_t type, bool twoD, ChartTipSettings* t)
{
    // Only a 2D chart without X values can choose its display. For the rest, or for a value other
    // than 1 and 2, it becomes 0.
    if (!(twoD && !WithXValues(type)) || (t->display != 1 && t->display != 2))
        t->display = 0;
    if (t->mode != 1 && t->mode != 2)
        t->mode = 0;
    // The flags are three bits, so 1 to 7 are valid. With all three off, 0 turns into the value
    // alone.
    if (t->flags < 1 || t->flags > 7)
        t->flags = kChartTipValue;
    t->inToolbar = t->inToolbar != 0 ? 1 : 0;
}

// Gathers the settings from three entries of the record and, for a chart not flagged 2D, from its
// type. A record that can't be read gives the defaults.
void ChartGetTipSettings(ChartDocument* doc, Handle record, ChartTipSettings* t)
{
    *t = ChartTipSettings {};
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return;
    uint8_t b[kChartSettingBytes];
    const bool kept = ChartGetSetting(record, kChartSettingTips, b, nullptr);
    // The order of these four bytes has to match the one ChartSetTipSettings writes.
    t->inToolbar = b[0];
    t->display = b[1];
    t->mode = b[2];
    // A chart never set shows all three, as its tips always did.
    t->flags = kept ? b[3] : uint8_t(kChartTipCategory | kChartTipSeries | kChartTipValue);
    ChartGetStoredFormat(record, kChartSettingTipFormat, &t->date, &t->time, t->format);
    ChartGetStoredFormat(record, kChartSettingTipXFormat, &t->xDate, &t->xTime, t->xFormat);
    // A type that keeps its own tip block has the last word on the flags and the format.
    uint8_t block[kTipBlock + 1] = {};
    if (r[kCr2DFlag] == 0 && ChartTypeMessage(doc, kChartMsgTipsGet, block, nullptr, record) == 0) {
        t->flags = block[0];
        // The type's format is taken only when none is stored in the record, as the record can
        // hold a longer one.
        if (t->format[0] == 0)
            CopyP(t->format, block + 1);
    }
}

// Checks a copy of the settings, stores them in three steps and then tells the type. An error ends
// it at once, and the steps before it stay stored.
int16_t ChartSetTipSettings(ChartDocument* doc, Handle record, const ChartTipSettings& given)
{
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return kChartErrWrongObjectType;
    ChartTipSettings t = given;
    ChartValidTipSettings(r[kCrType], r[kCr2DFlag] != 0, &t);
    uint8_t b[kChartSettingBytes] = { t.inToolbar, t.display, t.mode, t.flags };
    if (const int16_t error = ChartPutSetting(record, kChartSettingTips, b, nullptr); error != 0)
        return error;
    if (const int16_t error = ChartStoreFormat(record, kChartSettingTipFormat, t.date, t.time, t.format); error != 0)
        return error;
    if (const int16_t error = ChartStoreFormat(record, kChartSettingTipXFormat, t.xDate, t.xTime, t.xFormat);
        error != 0)
        return error;
    // The record is asked for its bytes again, because storing the entries allocates memory and r
    // dates from before that.
    if (ChartRecordBytes(record)[kCr2DFlag] == 0) {
        uint8_t block[kTipBlock + 1] = {};
        block[0] = t.flags;
        // The type's block has room for 13 characters, so a format of 20 is cut there, while the
        // record's own entry keeps it whole.
        block[1] = uint8_t(std::min<int>(t.format[0], 13));
        std::memcpy(block + 2, t.format + 1, block[1]);
        ChartTypeMessage(doc, kChartMsgTipsSet, block, nullptr, record);
    }
    return 0;
}

// Edits the tips of the one selected chart object. A cancel or a form that can't be opened returns
// 0, as nothing has changed.
int16_t ChartTipsDialog(ChartDocument& doc)
{
    if (ChartSelectionCount(doc) != 1)
        return kChartErrNothingSelected;
    Handle object = nullptr;
    if (const int16_t error = ChartResolveObjectRef(doc, kChartObjChart, 0, &object); error != 0)
        return error;
    Handle record = ChartRecordOfObject(object);
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return kChartErrWrongObjectType;
    const int16_t type = r[kCrType];
    const bool twoD = r[kCr2DFlag] != 0;
    const bool xValues = WithXValues(type);
    const bool choosesDisplay = twoD && !xValues;
    ChartTipSettings t;
    ChartGetTipSettings(&doc, record, &t);

    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    // Menu rows count from 1 and the stored values from 0, so display 2 is row 3. Other charts get
    // the fixed menu at its only preset row.
    if (choosesDisplay)
        d.PresetPopUp("vDisplay", kDisplayMenu, t.display == 1 ? 2 : t.display == 2 ? 3 : 1);
    else
        d.PresetPopUp("vDisplay", kFixedDisplayMenu, 1);
    d.PresetPopUp("vMode", kModeMenu, t.mode <= 2 ? int16_t(t.mode + 1) : int16_t(1));
    ChartPresetFormatList(d, "vFormat", "vName", t.format);
    if (xValues)
        ChartPresetFormatList(d, "vXFormat", "vXName", t.xFormat);
    if (!d.Open(xValues ? "ct_TipsXY" : "ct_Tips", kTipsTitle))
        return 0;
    // The display and the formats concern the value alone, so they are enabled by its check box.
    // It runs once at the start and again on each click on vVal.
    auto dependents = [&] {
        const bool on = d.Long("vVal") != 0;
        d.Enable("vDisplay", on);
        d.Enable("vFormat", on);
        d.EnableObject("vName", on);
        if (xValues) {
            d.Enable("vXFormat", on);
            d.EnableObject("vXName", on);
        }
    };
    d.BeginUpdate();
    d.SetLong("vInTB", t.inToolbar != 0 ? 1 : 0);
    d.SetLong("vCat", (t.flags & kChartTipCategory) != 0 ? 1 : 0);
    d.SetLong("vSer", (t.flags & kChartTipSeries) != 0 ? 1 : 0);
    d.SetLong("vVal", (t.flags & kChartTipValue) != 0 ? 1 : 0);
    // Comes after vVal is set, since it reads the check box to decide.
    dependents();
    d.EndUpdate();
    d.React([&](const uint8_t* name, int32_t event) {
        if (event != kChartFormClick)
            return;
        d.BeginUpdate();
        if (d.Is(name, "vVal"))
            dependents();
        else if (d.Is(name, "vFormat"))
            ChartFormatPicked(d, "vFormat", "vName");
        else if (xValues && d.Is(name, "vXFormat"))
            ChartFormatPicked(d, "vXFormat", "vXName");
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted())
        return 0;
    // Starts from the current settings, so anything not read back below keeps its value.
    TipsChoice c { &doc, t, 0 };
    const int32_t display = d.Long("vDisplay");
    if (display == 1)
        c.tips.display = 0;
    else if (choosesDisplay && (display == 2 || display == 3))
        c.tips.display = uint8_t(display - 1);
    // The popup's rows 1 to 3 go back to 0 to 2, and no valid row leaves the mode as it was.
    if (const int32_t mode = d.Long("vMode"); mode >= 1 && mode <= 3)
        c.tips.mode = uint8_t(mode - 1);
    c.tips.inToolbar = d.Long("vInTB") != 0 ? 1 : 0;
    const bool value = d.Long("vVal") != 0;
    c.tips.flags = uint8_t((d.Long("vCat") != 0 ? kChartTipCategory : 0) | (d.Long("vSer") != 0 ? kChartTipSeries : 0) |
                           (value ? kChartTipValue : 0));
    // With the value off its formats were not to be edited: the stored ones stay.
    if (value) {
        d.Text("vName", c.tips.format);
        // The codes are worked out from the text just read, so format, date and time stay in step.
        ChartFormatCodes(c.tips.format, &c.tips.date, &c.tips.time);
        if (xValues) {
            d.Text("vXName", c.tips.xFormat);
            ChartFormatCodes(c.tips.xFormat, &c.tips.xDate, &c.tips.xTime);
        }
    }
    d.Close();
    // StoreTips runs through this call and leaves its result in c.error, which starts at 0.
    ChartApplyObjectChange(doc, object, StoreTips, &c);
    return c.error;
}
