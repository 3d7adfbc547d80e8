// Graphs drawn by the chart plug-in: the language's graph types, one call of a chart
// command, and the windows of a graph (a new window holding a chart area of its own)
// over arrays or over a table's selection. The commands only send the chart's numbered
// commands in a fixed order; everything visible is the chart's.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbWindow;

// The chart commands the graphs send.
enum : int32_t {
    kGraphCmdReset = 4,
    kGraphCmdDisplay = 24,
    kGraphCmdEditable = 25,
    kGraphCmdFromFields = 26,
    kGraphCmdFromArrays = 27,
    kGraphCmdGridLines = 32,
    kGraphCmdScale = 41,
    kGraphCmdObjectId = 64,
    kGraphCmdSelect = 75,
    kGraphCmdGetOptions = 86,
    kGraphCmdSetOptions = 87,
    kGraphCmdGetType = 92,
    kGraphCmdSetType = 93,
    kGraphCmdLegendText = 95,
    kGraphCmdPreferences = 105,
    kGraphCmdDataLabels = 109,
    kGraphCmdXScale = 113,
    kGraphCmdDialog = 500,
};

// A graph type of the language (1 to 8) as the chart's type and variant; any other
// number passes unchanged with no variant.
struct GraphChartType {
    int16_t type = 0;
    int16_t variant = 0;
};
GraphChartType MapGraphType(int16_t graphType);

// One chart command's parameter cells: the area (or graph) reference first, then the
// arguments in the chart's cell forms. A value record is copied; the caller keeps it.
class ChartCall {
public:
    explicit ChartCall(int32_t reference) { Add32(reference); }
    ChartCall& Add16(int16_t v);
    ChartCall& Add32(int32_t v);
    ChartCall& AddReal(double v);
    ChartCall& AddString(ConstStringPtr text);
    ChartCall& AddValue(const LanguageValue& value);
    // Runs the command with the result preset; the chart's answer, or the preset when
    // no chart is installed.
    int32_t Send(int32_t command, int32_t preset = -1);
    // A value cell (0: the reference) as the chart left it.
    LanguageValueRecord ValueCell(size_t index) const;

private:
    std::vector<std::vector<uint8_t>> fCells;
};

// The chart's "set options" list of a variant: (0, variant, 100, 50).
void SendGraphVariant(int32_t area, int32_t graph, int16_t variant);
// What every graph of type 6 gets after its data: the data labels (1, 2, 0).
void SendGraphLabels(int32_t area, int32_t graph);
// The area made ready for a graph: reset, not editable, no menu bar, scroll bars,
// rulers or boxes, and preferences that keep the rest.
void InitGraphArea(int32_t area);

// A graph window over arrays: x values (labels), series names and values (series
// after series), drawn as graph type `type`. False when no window opened.
bool OpenArrayGraphWindow(const LanguageValue& xValues, const LanguageValue& names, const LanguageValue& values,
    int16_t type);
// A graph window over the table's selection: the x field and the y fields. Unless
// `trusted`, the table must be one the process may read. Without a type or y fields the
// chart's own creation dialog chooses, in a window kept off screen meanwhile. The
// window's area reference, 0 when none opened or it was closed.
int32_t OpenTableGraphWindow(int16_t table, int16_t type, int16_t xField, const std::vector<int16_t>& yFields,
    bool trusted, int32_t callerRecord = 0);
// Where a graph window goes: the main window's usable area less 10 pixels each side.
TbRect GraphWindowRect();

// The report's graph: OpenArrayGraphWindow with the first array as the labels.
bool ShowGraphWindow(const LanguageValue& first, const LanguageValue& second, const LanguageValue& values,
    int16_t type);
