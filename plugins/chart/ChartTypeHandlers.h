// The 2D chart type handlers: what every 2D type does on each type message, with the
// parts that differ (defaults, geometry, drawing, hit testing of the data, options)
// given by each type's own description. The handlers are registered into the type
// message table by ChartInstallTypeHandlers at the chart's start.
#pragma once

#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct ChartDocument;

// Part codes of a hit test (high 16 bits of the answer; the index in the low 16).
enum : int16_t {
    kChartPartNone = 0,
    kChartPartPlot = 1,
    kChartPartLegend = 2,
    kChartPartAxis = 3,
    kChartPartAxisLabels = 4,
    kChartPartAxisTitle = 5,
    kChartPartMajorGrid = 6,
    kChartPartMinorGrid = 7,
    kChartPartData = 8,
    kChartPartDataLabel = 9,
};
inline constexpr int16_t kChartErrTooFewCategories = 27;
inline constexpr int16_t kChartErrDateAxis = 66;

// The parameter of messages 17 to 22: the element as the language names it (kind and
// number), the change flags of a set, and the style (a ChartLineStyle, ChartFillStyle
// or the 10 bytes of a ChartTextStyle).
struct ChartElementStyleMessage {
    int16_t kind;
    int32_t number;
    int16_t flags;
    uint8_t style[16];
};
// The parameter of messages 32 and 33.
struct ChartValueLabelSettings {
    uint8_t place, content, orientation;
};

struct Chart2DType {
    int16_t code;
    int16_t blockSize;      // the type block's saved size
    bool hasAxes;
    uint32_t mask;          // ANDed into the format menu's mask (message 28)
    bool supportsDepth;
    bool supportsValueLabels;
    // Defaults of a new chart of the type; may refuse the data.
    int16_t (*defaults)(ChartDocument* doc, Handle record);
    // Message 3's own check of the data (0 when it fits the type).
    int16_t (*check)(ChartDocument* doc, Handle record);
    bool (*horizontal)(Handle record);
    int16_t (*stacking)(Handle record);
    // The type's elements for the current plot (after the frame's layout).
    int16_t (*geometry)(ChartDocument* doc, Handle record);
    void (*drawData)(ChartDocument* doc, Handle record, TbPoint origin);
    // The data element under a frame point: its index (series; the pie: category).
    bool (*hitData)(ChartDocument* doc, Handle record, TbPoint point, int16_t* index, int32_t* category);
    // Options records: fields[0] the count, then the fields.
    int16_t optionCount;
    void (*getOptions)(Handle record, int16_t* fields);
    void (*setOptions)(Handle record, const int16_t* fields);
    void (*releaseExtra)(Handle record);   // what the type holds beside its geometry
    int16_t (*copyExtra)(Handle record, Handle source);
    void (*drawSelection)(ChartDocument* doc, Handle record, TbPoint origin);
    // The elements' data label anchors (frame coordinates).
    std::vector<ChartLabelAnchor> (*anchors)(ChartDocument* doc, Handle record);
    // A type without computed geometry keeps no handle in its type block.
    bool keepsGeometry = true;
    // The multiple of the depth the frame is laid out and drawn with (null: 1).
    int16_t (*depthFactor)(Handle record) = nullptr;
    // What the type saves after its block (message 27), and takes back from what
    // follows the block when it is loaded (message 1; size 0 when nothing followed).
    int16_t (*saveExtra)(Handle record, std::vector<uint8_t>* out) = nullptr;
    int16_t (*loadExtra)(Handle record, const uint8_t* extra, int32_t size) = nullptr;
};

// The shared handler body: a type's handler is this with its description.
int16_t ChartRun2DMessage(const Chart2DType& type, ChartDocument* doc, int16_t message, void* data, int32_t* result,
                          Handle record);
void ChartInstallTypeHandlers();

// A 2D type's saved block (message 27's form) turned between the host's byte order
// and the other one, in place; `toHost` when it was read in the other order (its counts
// are then read after they are turned). Bytes beyond `size` are never touched.
void ChartSwap2DTypeBlock(Handle record, uint8_t* block, int32_t size, bool toHost);

// The type block's geometry handle (its first 4 bytes).
Handle ChartTypeGeometry(Handle record);
void ChartSetTypeGeometry(Handle record, Handle geometry);
void ChartReleaseTypeGeometry(Handle record);

// The fills from entry `from` (from 0) that were never given a colour get one of a
// fixed cycle by their place, so that series (a pie's slices) can be told apart.
void ChartGiveSeriesColours(Handle record, int16_t from);

// Series styles of the record (1-based); false when the series has none.
bool ChartSeriesFill(Handle record, int16_t series, ChartFillStyle* fill);
bool ChartSeriesPen(Handle record, int16_t series, ChartLineStyle* pen);

// The options dialog of a 2D type (message 10), chosen by the record's type; a type
// without one shows nothing and nothing changes. Installed with the type handlers.
using ChartOptionsDialog = bool (*)(ChartDocument* doc, Handle record, int16_t* fields);
void ChartSetOptionsDialog(ChartOptionsDialog dialog);
// Drags the legend from a point until the button is let go (the undo note written);
// false when it did not move.
bool ChartDragLegendOf(Handle record, TbPoint start);
