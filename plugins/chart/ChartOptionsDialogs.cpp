// The options dialogs of the area, column, picture, line and pie charts: host forms run
// through the dialog calls, preset from the type's options record and read back into
// it. The type handler applies the record and lays the chart out again on acceptance.
#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartRecords.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int16_t kAreaOptionsTitle = 17;
constexpr int16_t kColumnOptionsTitle = 19;
constexpr int16_t kLineOptionsTitle = 27;
constexpr int16_t kPictureOptionsTitle = 31;
constexpr int16_t kPieOptionsTitle = 32;
constexpr int16_t kAlignmentMenu = 14554;
constexpr int16_t kSizeModeMenu = 14550;

bool DateAxis(Handle record)
{
    const uint8_t* r = ChartRecordBytes(record);
    return r != nullptr && r[kCrAxisKind] == kChartAxisDate;
}

// A percentage typed into an entry, held to 0 ... 100.
int16_t Percent(const ChartFormDialog& d, const char* name)
{
    return int16_t(std::clamp<int32_t>(d.Number(name), 0, 100));
}

// The stacking boxes as they stand: 2 proportional, 1 stacked, 0 neither.
int16_t StackingOf(const ChartFormDialog& d)
{
    if (d.Long("vStack") == 0)
        return 0;
    return d.Long("vProp") != 0 ? int16_t(2) : int16_t(1);
}

// The column and picture dialogs share their stacking, orientation, overlap and gap.
// fields: [1] horizontal, [2] stacking, [3] overlap, [4] gap.
void PresetBars(const ChartFormDialog& d, const int16_t* fields)
{
    d.SetLong("vOver", fields[3]);
    d.SetLong("vGap", fields[4]);
    d.SetLong("vStack", fields[2] != 0 ? 1 : 0);
    d.SetLong("vProp", fields[2] == 2 ? 1 : 0);
    d.SetLong("vHoriz", fields[1] != 0 ? 1 : 0);
}

// Stacked bars stand on each other, so they overlap wholly; unstacked ones start apart.
void ReactToStack(const ChartFormDialog& d, bool propAllowed)
{
    const bool on = d.Long("vStack") != 0;
    d.BeginUpdate();
    if (!on)
        d.SetLong("vProp", 0);
    d.SetLong("vOver", on ? 100 : 0);
    d.EnableObject("vProp", on && propAllowed);
    d.EndUpdate();
}

void ReadBars(const ChartFormDialog& d, int16_t* fields)
{
    fields[1] = d.Long("vHoriz") != 0 ? 1 : 0;
    fields[2] = StackingOf(d);
    fields[3] = Percent(d, "vOver");
    fields[4] = Percent(d, "vGap");
}

} // namespace

bool ChartColumnOptionsDialog(ChartDocument*, Handle record, int16_t* fields)
{
    const bool date = DateAxis(record);
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    PresetBars(d, fields);
    if (!d.Open("ct_ColumnOptions", kColumnOptionsTitle))
        return false;
    d.BeginUpdate();
    d.EnableObject("vStack", !date);
    d.EnableObject("vProp", fields[2] != 0 && !date);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event == kChartFormClick && d.Is(object, "vStack"))
            ReactToStack(d, !date);
    });
    d.Run();
    if (!d.Accepted())
        return false;
    ReadBars(d, fields);
    // Columns on a date axis stand side by side only.
    if (date)
        fields[2] = 0;
    return true;
}

bool ChartPictureOptionsDialog(ChartDocument*, Handle record, int16_t* fields)
{
    (void)record;
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    PresetBars(d, fields);
    d.PresetPopUp("vLiAlign", kAlignmentMenu, int16_t(1 + std::clamp<int16_t>(fields[5], 0, 2)));
    d.PresetPopUp("vLiVert", kSizeModeMenu, int16_t(1 + std::clamp<int16_t>(fields[8], 0, 2)));
    d.PresetPopUp("vLiHoriz", kSizeModeMenu, int16_t(1 + std::clamp<int16_t>(fields[7], 0, 2)));
    if (!d.Open("ct_PictureChartOptions", kPictureOptionsTitle))
        return false;
    d.BeginUpdate();
    d.EnableObject("vProp", fields[2] != 0);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event == kChartFormClick && d.Is(object, "vStack"))
            ReactToStack(d, true);
    });
    d.Run();
    if (!d.Accepted())
        return false;
    ReadBars(d, fields);
    // Items 1 to 3 of the lists; anything else leaves the setting.
    auto item = [&](const char* name, int16_t kept) {
        const int32_t v = d.Long(name);
        return v >= 1 && v <= 3 ? int16_t(v - 1) : kept;
    };
    fields[5] = item("vLiAlign", fields[5]);
    fields[7] = item("vLiHoriz", fields[7]);
    fields[8] = item("vLiVert", fields[8]);
    return true;
}

bool ChartAreaOptionsDialog(ChartDocument*, Handle record, int16_t* fields)
{
    const bool date = DateAxis(record);
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    d.SetLong("vStack", fields[2] != 0 ? 1 : 0);
    d.SetLong("vProp", fields[2] == 2 ? 1 : 0);
    d.SetLong("vHoriz", fields[1] != 0 ? 1 : 0);
    if (!d.Open("ct_AreaChartOptions", kAreaOptionsTitle))
        return false;
    d.BeginUpdate();
    d.EnableObject("vStack", !date);
    d.EnableObject("vProp", fields[2] != 0 && !date);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormClick || !d.Is(object, "vStack"))
            return;
        const bool on = d.Long("vStack") != 0;
        d.BeginUpdate();
        if (!on)
            d.SetLong("vProp", 0);
        d.EnableObject("vProp", on && !date);
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted())
        return false;
    fields[1] = d.Long("vHoriz") != 0 ? 1 : 0;
    fields[2] = StackingOf(d);
    return true;
}

bool ChartLineOptionsDialog(ChartDocument*, Handle record, int16_t* fields)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return false;
    const bool date = DateAxis(record);
    // 1 symbols only, 2 lines, 3 lines with symbols.
    int16_t choice = r[kCrType] == 5 ? 1 : fields[3] != 0 ? 3 : 2;
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    d.SetLong("vStack", fields[2] != 0 ? 1 : 0);
    d.SetLong("vHoriz", fields[1] != 0 ? 1 : 0);
    for (int16_t i = 1; i <= 3; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "vRb%d", int(i));
        d.SetLong(name, i == choice ? 1 : 0);
    }
    if (!d.Open("ct_LineChartOptions", kLineOptionsTitle))
        return false;
    d.BeginUpdate();
    d.EnableObject("vStack", !date);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormClick || !d.Is(object, "vRb@"))
            return;
        const int16_t chosen = ChartButtonNumber(object, 3);
        if (chosen >= 1 && chosen <= 3)
            choice = chosen;
    });
    d.Run();
    if (!d.Accepted())
        return false;
    fields[1] = d.Long("vHoriz") != 0 ? 1 : 0;
    fields[2] = d.Long("vStack") != 0 ? 1 : 0;
    // Symbols only is a chart type of its own; the record is read again after the
    // options are applied, so the handler of the new type lays it out.
    r = ChartRecordBytes(record);
    r[kCrType] = choice == 1 ? 5 : 4;
    if (choice != 1)
        fields[3] = choice == 3 ? 1 : 0;
    r[kCrChanged] = 1;
    return true;
}

bool ChartPieOptionsDialog(ChartDocument*, Handle, int16_t* fields)
{
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    d.SetLong("vAngle", fields[1]);
    if (!d.Open("ct_PieOptions", kPieOptionsTitle))
        return false;
    d.Run();
    if (!d.Accepted())
        return false;
    // Any whole number of degrees turns the pie; it is kept as its angle in 0 ... 359.
    const int32_t angle = d.Number("vAngle") % 360;
    fields[1] = int16_t(angle < 0 ? angle + 360 : angle);
    return true;
}
