/*
 * Packs parameters for the chart plug-in and opens the windows that show its graphs. A ChartCall
 * collects one byte cell per parameter, and Send passes pointers to them in the order they were
 * added. The window functions first obtain a window and its area, then create the graph with one
 * command, and only then send options, which need the graph number from that command's answer. A
 * table graph without a type or y fields goes through the plug-in's dialog instead.
 */
#include "language/commands/GraphWindow.h"

#include "engine/records/CurrentRecord.h"
#include "language/runtime/Arrays.h"
#include "language/services/GraphServices.h"
#include "support/data/RealConversions.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kGraphWindowKind = 8;
constexpr int16_t kWindowInset = 10;
// A window made for the creation dialog waits this far to the left of the screen.
constexpr int16_t kOffScreenShift = 3000;
constexpr int16_t kPieGraph = 6;

LanguageValueRecord LongList(std::initializer_list<int32_t> values)
{
    // Gives an undefined value when the array cannot be declared. Otherwise the caller has to
    // clear the list after use.
    LanguageValueRecord list = MakeUndefined();
    if (!DeclareArray(list, kLvLong, int32_t(values.size()), true, 0, true))
        return MakeUndefined();
    int32_t i = 1;
    for (int32_t v : values) {
        const LanguageValueRecord element = MakeLong(v);
        SetArrayElementAt(list, i++, 0, element);
    }
    return list;
}

} // namespace

GraphChartType MapGraphType(int16_t graphType)
{
    static constexpr GraphChartType kTypes[8] = { { 2, 0 }, { 2, 2 }, { 2, 1 }, { 4, 0 }, { 1, 0 }, { 5, 0 },
        { 6, 0 }, { 3, 0 } };
    // Types count from 1 and the table from 0: type 5 reads entry 4, chart type 1. A number
    // outside 1 to 8 goes through unchanged with variant 0, so 80 stays 80.
    if (graphType >= 1 && graphType <= 8)
        return kTypes[graphType - 1];
    return GraphChartType { graphType, 0 };
}

ChartCall& ChartCall::Add16(int16_t v)
{
    // A cell carries bytes and no type, so the caller has to pick the width that the command
    // reads.
    std::vector<uint8_t> cell(2);
    std::memcpy(cell.data(), &v, 2);
    fCells.push_back(std::move(cell));
    return *this;
}

ChartCall& ChartCall::Add32(int32_t v)
{
    std::vector<uint8_t> cell(4);
    std::memcpy(cell.data(), &v, 4);
    fCells.push_back(std::move(cell));
    return *this;
}

ChartCall& ChartCall::AddReal(double v)
{
    // Reals travel in the 10-byte extended form, not as 8-byte doubles.
    std::vector<uint8_t> cell(10);
    DoubleToExtended(v, cell.data());
    fCells.push_back(std::move(cell));
    return *this;
}

ChartCall& ChartCall::AddString(ConstStringPtr text)
{
    // Always the full size of a Pascal string: the length byte, up to 255 characters, and zeros
    // after them.
    std::vector<uint8_t> cell(256, 0);
    std::memcpy(cell.data(), text, size_t(text[0]) + 1);
    fCells.push_back(std::move(cell));
    return *this;
}

ChartCall& ChartCall::AddValue(const LanguageValue& value)
{
    // The chart reads a whole record.
    std::vector<uint8_t> cell(sizeof(LanguageValueRecord), 0);
    // A byte copy: any storage the value refers to stays the caller's, who must keep it until Send
    // returns and clear it afterwards.
    std::memcpy(cell.data(), static_cast<const void*>(&value), sizeof value);
    fCells.push_back(std::move(cell));
    return *this;
}

int32_t ChartCall::Send(int32_t command, int32_t preset)
{
    std::vector<void*> params;
    // The pointers lead into the cells themselves, so what the chart writes to a parameter can be
    // read back with ValueCell.
    for (std::vector<uint8_t>& cell : fCells)
        params.push_back(cell.data());
    // Room for any result form (a long here; a real or a string would fit).
    uint8_t result[256] = {};
    // Placed in the result beforehand, so a command that succeeds without writing an answer gives
    // the preset, just as a refused one does.
    std::memcpy(result, &preset, 4);
    if (!TheGraphServices().ChartCommand(command, int16_t(params.size()), params.data(), result))
        return preset;
    int32_t answer = 0;
    std::memcpy(&answer, result, 4);
    return answer;
}

LanguageValueRecord ChartCall::ValueCell(size_t index) const
{
    LanguageValueRecord v = MakeUndefined();
    // A cell of any other size cannot hold a value record and gives an undefined value. The record
    // returned shares its storage with the cell, so it must be cleared only once.
    if (index < fCells.size() && fCells[index].size() == sizeof v)
        std::memcpy(static_cast<void*>(&v), fCells[index].data(), sizeof v);
    return v;
}

void SendGraphVariant(int32_t area, int32_t graph, int16_t variant)
{
    // The variant is the second of the four options; callers leave this call out when it is 0.
    LanguageValueRecord list = LongList({ 0, variant, 100, 50 });
    ChartCall(area).Add32(graph).AddValue(list).Send(kGraphCmdSetOptions);
    ClearValue(list);
}

void SendGraphLabels(int32_t area, int32_t graph)
{
    const uint8_t noFormat[1] = { 0 };
    ChartCall(area).Add32(graph).Add16(1).Add16(2).Add16(0).AddString(noFormat).Send(kGraphCmdDataLabels);
}

void InitGraphArea(int32_t area)
{
    // The reset goes first, so that it cannot undo the settings sent after it.
    ChartCall(area).Send(kGraphCmdReset);
    ChartCall(area).Add16(0).Add16(1).Send(kGraphCmdEditable);
    for (int16_t option : { 1, 2, 3, 6, 9 })
        ChartCall(area).Add16(option).Add16(0).Send(kGraphCmdDisplay);
    ChartCall(area).Add16(-1).Add16(-1).Add16(-1).Add16(0).Send(kGraphCmdPreferences);
}

TbRect GraphWindowRect()
{
    const TbRect screen = TbDesktopRect();
    TbRect r = screen;
    // The content rectangle is optional. Without it the desktop is used, with its top moved below
    // the menu bar but not past its bottom.
    if (TheGraphServices().MainContentRect)
        r = TheGraphServices().MainContentRect();
    else
        r.top = int16_t(std::min<int>(r.bottom, r.top + kTbMenuBarHeight));
    TbRectInset(&r, kWindowInset, kWindowInset);
    // Kept inside the screen, never empty.
    r.top = std::max(r.top, screen.top);
    r.left = std::max(r.left, screen.left);
    // Bottom and right are set after top and left because they depend on them: with top 300 and
    // bottom 250 the bottom becomes 301, leaving a height of 1.
    r.bottom = std::max<int16_t>(std::min(r.bottom, screen.bottom), int16_t(r.top + 1));
    r.right = std::max<int16_t>(std::min(r.right, screen.right), int16_t(r.left + 1));
    return r;
}

bool OpenArrayGraphWindow(const LanguageValue& xValues, const LanguageValue& names, const LanguageValue& values,
    int16_t type)
{
    int32_t area = 0;
    TbWindow* window = TheGraphServices().OpenChartWindow(GraphWindowRect(), kGraphWindowKind, &area);
    // The result tells whether a window was opened; it is true even when the chart made no graph
    // in it.
    if (window == nullptr || area == 0)
        return false;
    const GraphChartType chart = MapGraphType(type);
    const int32_t graph = ChartCall(area)
                              .Add16(chart.type)
                              .Add16(2)
                              .AddValue(xValues)
                              .AddValue(names)
                              .AddValue(values)
                              .Send(kGraphCmdFromArrays);
    if (graph > 0) {
        ChartCall(area).Add16(-1).Add16(-1).Add16(-1).Add16(0).Send(kGraphCmdPreferences);
        if (chart.variant != 0)
            SendGraphVariant(area, graph, chart.variant);
        if (type == kPieGraph)
            SendGraphLabels(area, graph);
    }
    TheGraphServices().DrawChartWindow(window);
    return true;
}

int32_t OpenTableGraphWindow(int16_t table, int16_t type, int16_t xField, const std::vector<int16_t>& yFields,
    bool trusted, int32_t callerRecord)
{
    // With `trusted` set these checks are skipped, and the caller answers for the table number.
    if (!trusted && (table < 1 || TableEntryOf(table) == nullptr || TableEntryOf(table)->fieldArray == nullptr))
        return 0;
    // Either gap is enough: a type without y fields also goes to the dialog, and the type and x
    // field passed in are then not used.
    const bool chooser = type == 0 || yFields.empty();
    TbRect rect = GraphWindowRect();
    if (chooser)
        TbRectOffset(&rect, int16_t(-kOffScreenShift), 0);
    int32_t area = 0;
    TbWindow* window = TheGraphServices().OpenChartWindow(rect, kGraphWindowKind, &area);
    if (window == nullptr || area == 0)
        return 0;
    if (chooser) {
        // An answer of 0 keeps the window; any other answer closes it, and the caller gets 0 as
        // its area.
        const int32_t answer = ChartCall(area).Add16(11).Add32(callerRecord).Send(kGraphCmdDialog);
        if (answer != 0) {
            TheGraphServices().CloseChartWindow(window);
            return 0;
        }
        // Undoes the earlier shift: a left edge of 10 became -2990 and is now 10 again.
        TheGraphServices().MoveChartWindow(window, int16_t(rect.left + kOffScreenShift), rect.top);
        ChartCall(area).Add16(-1).Add16(-1).Add16(-1).Add16(0).Send(kGraphCmdPreferences);
        return area;
    }
    const GraphChartType chart = MapGraphType(type);
    LanguageValueRecord fields = MakeUndefined();
    if (DeclareArray(fields, kLvLong, int32_t(yFields.size()), true, 0, true)) {
        for (size_t i = 0; i < yFields.size(); ++i) {
            const LanguageValueRecord element = MakeLong(yFields[i]);
            SetArrayElementAt(fields, int32_t(i + 1), 0, element);
        }
    }
    // Sends the table and field numbers, not values, so no records are read here.
    const int32_t graph = ChartCall(area)
                              .Add16(chart.type)
                              .Add16(1)
                              .Add16(0)
                              .Add16(table)
                              .Add16(xField)
                              .AddValue(fields)
                              .Send(kGraphCmdFromFields);
    ClearValue(fields);
    if (graph > 0 && chart.variant != 0)
        SendGraphVariant(area, graph, chart.variant);
    if (graph > 0 && type == kPieGraph)
        SendGraphLabels(area, graph);
    TheGraphServices().DrawChartWindow(window);
    return area;
}

bool ShowGraphWindow(const LanguageValue& first, const LanguageValue& second, const LanguageValue& values,
    int16_t type)
{
    // The first list serves as the x values and the second as the series names.
    return OpenArrayGraphWindow(first, second, values, type);
}
