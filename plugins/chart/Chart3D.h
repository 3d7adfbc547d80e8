// The 3D charts (types 100 to 105): the view block and its parallel projection in
// 16.16 fixed point, the three walls, the polygon every face is drawn with, the frame
// (grid lines, labels, titles, legend) and its layout, and the one handler body the six
// types share. Each type gives its type block, options, face codes and data geometry
// (Chart3DTypes.cpp).
//
// The 3D block of a chart record, at these offsets (the view angles and the label and
// title blocks are where every 3D record keeps them; the rest is this file's):
#pragma once

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Fixed.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct ChartDocument;

enum : int32_t {
    kCr3DHoriz = 314,          // 16.16 degrees
    kCr3DVert = 318,
    kCr3DLabels = 322,         // three 26-byte blocks: kind, a byte, ..., text style at 16
    kCr3DTitles = 400,         // three 30-byte blocks: shown, a byte, ..., text style at 16, text at 26
    kCr3DLabelBounds = 490,    // three rectangles
    kCr3DTitleRects = 514,     // three rectangles
    kCr3DCategoryFrequency = 538,
    kCr3DSeriesFrequency = 539,
    kCr3DCategoryAutoFrequency = 540,
    kCr3DSeriesAutoFrequency = 541,
    kCr3DCategoryOnLines = 542,
    kCr3DSeriesOnLines = 543,
    kCr3DTipFlags = 544,
    kCr3DTipFormat = 546,      // a length-prefixed format, at most 13 characters
    kCr3DGrids = 562,          // three of 34 bytes: minor shown, minor line, major shown, major line
    kCr3DGridSize = 34,
    kCr3DWalls = 664,          // three of 30 bytes: line, fill
    kCr3DWallSize = 30,
    kCr3DView = 754,           // the view block, 136 bytes
    kCr3DPlot = 890,           // the plot rectangle, from 0, 0; the chart's bounds (the union
                               // of all it draws, in the plot's coordinates) are at kCrPlotRect
    kCr3DTypeBlock = 938,      // the type's own block, after the shared record
};
inline constexpr int32_t kChart3DLabelSize = 26, kChart3DTitleSize = 30, kChart3DTitleText = 26, kChart3DStyleAt = 16;

// The view block.
struct Chart3DView {
    Fixed scale, centreH, centreV, angleA, angleB;
    Fract sinA, cosA, sinB, cosB;
    Fixed rotX, rotY, rotZ;
    Fixed corner[8][2];   // v, h: the projected corners, mirrored, before rounding
    Fixed x0, x1, y1, y0, z0, z1;
};
static_assert(sizeof(Chart3DView) == 136, "the view block's stored size");

// Degrees (16.16) to radians with the chart's own constant (kChartDegreesPerRadian).
Fixed Chart3DRadians(Fixed degrees);
// Halves away from zero.
int16_t Chart3DRound(Fixed value);
// The view block for a plot rectangle and the two view angles (16.16 degrees).
Chart3DView Chart3DSetUpView(const TbRect& plot, Fixed vHoriz, Fixed vVert);
// One model point to a screen point (the plot's coordinates).
TbPoint Chart3DTransform(const Chart3DView& view, Fixed x, Fixed y, Fixed z);
// Rotation and scaling alone (unrounded h and unmirrored v).
void Chart3DProject(const Chart3DView& view, Fixed x, Fixed y, Fixed z, Fixed* h, Fixed* v);
Chart3DView Chart3DViewOf(Handle record);
void Chart3DStoreView(Handle record, const Chart3DView& view);

struct Chart3DPoint {
    Fixed x, y, z;
};

// The drawing of one chart: the document, the record, the frame's origin on the port.
struct Chart3DContext {
    ChartDocument* doc;
    Handle record;
    TbPoint origin;
    Chart3DView view;
};
// The chart's bounds' top left stands at the frame's top left.
Chart3DContext Chart3DContextOf(ChartDocument* doc, Handle record);
Chart3DContext Chart3DContextAt(ChartDocument* doc, Handle record, TbPoint frameTopLeft);
TbPoint Chart3DScreen(const Chart3DContext& c, const Chart3DPoint& p);
// Fills, then frames, a closed polygon with entry `index` (from 1) of the tables
// (either may be null; each is an i16 count followed by its entries).
void Chart3DDrawPolygon(const Chart3DContext& c, int16_t count, const TbPoint* points, int16_t index, Handle fills,
                        Handle lines);
void Chart3DSelectionMarks(int16_t count, const TbPoint* points);
// Whether the point lies in the polygon, and its box.
bool Chart3DPolygonHit(const Chart3DContext& c, int16_t count, const TbPoint* points, TbPoint at, TbRect* box);

// Walls 0 back, 1 left, 2 floor.
void Chart3DWallPoints(const Chart3DContext& c, int16_t wall, TbPoint points[4]);
void Chart3DDrawWall(const Chart3DContext& c, int16_t wall);
bool Chart3DWallHit(const Chart3DContext& c, int16_t wall, TbPoint at);

// What a type's data drawing is asked: 0 draw, 1 marks for `selected`, 2 hit test.
enum : int16_t { kChart3DDraw = 0, kChart3DSelect = 1, kChart3DHit = 2 };
struct Chart3DHit {
    int16_t index = 0;      // attribute index of the face
    int32_t category = 0;
    int16_t series = 0;
    TbRect box {};
};
struct Chart3DDataRequest {
    int16_t mode = kChart3DDraw;
    int16_t selected = 0;
    TbPoint at {};
    Chart3DHit hit;
    bool found = false;
};

// The box's geometry shared by the types.
struct Chart3DGeometry {
    int32_t categories;
    int16_t series;
    double minimum, maximum;
    Fixed x0, x1, y0, y1, z0, z1;
    Fixed Height(double value) const;   // y0 + (value - minimum) * k, or y0
};
Chart3DGeometry Chart3DGeometryOf(const Chart3DContext& c);
// The extent of a block in a slot: a gap (slot / (1 + value/100)) or a width
// (slot * value / 100); its offset centres it.
Fixed Chart3DBlockExtent(Fixed slot, bool gapMode, int16_t value);
double Chart3DValue(const Chart3DContext& c, int16_t series, int32_t category);
Handle Chart3DFills(Handle record);
Handle Chart3DLines(Handle record);

// A 3D type's description.
struct Chart3DType {
    int16_t code;
    int16_t blockSize;
    int16_t entriesPerSeries;
    int16_t minCategories, minSeries;
    bool checksData;          // message 3 checks the counts
    bool hasTips;             // messages 35 to 37
    bool everyFaceOnZero;     // face code 0 sets every face of the series
    uint8_t categoryOnLines, seriesOnLines;
    int16_t optionCount;
    void (*defaults)(uint8_t* block);
    void (*getOptions)(const uint8_t* block, int16_t* fields);   // fields[1..]
    void (*setOptions)(uint8_t* block, const int16_t* fields);
    void (*swapBlock)(uint8_t* block);   // the 16-bit fields of a block read in the other order
    // The face of a face code (0 the default); -1 for none.
    int16_t (*faceOfCode)(int16_t code, int16_t series, int16_t seriesCount, int16_t* index);
    int16_t (*codeOfIndex)(int16_t index, int16_t seriesCount);   // the face code of an attribute index
    void (*data)(const Chart3DContext& c, Chart3DDataRequest& request);
    int16_t (*convert)(Handle record) = nullptr;   // a record of an older version
};
const Chart3DType& Chart3DColumnType();
const Chart3DType& Chart3DLineType();
const Chart3DType& Chart3DAreaType();
const Chart3DType& Chart3DSurfaceType();
const Chart3DType& Chart3DTriangleType();
const Chart3DType& Chart3DSpikeType();
const Chart3DType* Chart3DTypeOf(int16_t code);

// The parameter of message 35: the window point, and the tip's text (a length-prefixed
// string) when the result is 1. The point travels here, not in the result cell, which
// the dispatch clears before the handler sees it.
struct Chart3DTipRequest {
    TbPoint at {};
    uint8_t text[256] = {};
};

// The parameter of message 13: new values, categories and series names, taken over
// (and cleared here) when the chart takes them.
struct Chart3DNewDataArgs {
    Handle series = nullptr, categories = nullptr, names = nullptr;
};

// The type's options dialog on the host's form of its name: `fields` (an options
// record) preset it and take what was accepted; false when cancelled or not shown.
bool Chart3DRunOptionsDialog(const Chart3DType& type, int16_t* fields);

int16_t ChartRun3DMessage(const Chart3DType& type, ChartDocument* doc, int16_t message, void* data, int32_t* result,
                          Handle record);
void ChartInstall3DHandlers();

// The frame.
void Chart3DLayOut(ChartDocument* doc, Handle record, int16_t width, int16_t height);
void Chart3DFit(ChartDocument* doc, Handle record);
void Chart3DDraw(ChartDocument* doc, Handle record, const Chart3DType& type);
// Which of `count` labels of frequency f are drawn (from 1).
bool Chart3DLabelDrawn(int32_t label, int32_t count, int32_t frequency);
// The automatic frequency of labels `widest` pixels wide spread over `span` pixels.
int16_t Chart3DAutoFrequency(int32_t count, int32_t widest, int32_t span);
// The three points of grid line k (0..n) of an axis (0 category, 1 value, 2 series); the
// value grid's lines for the major (or minor) steps.
std::vector<std::vector<TbPoint>> Chart3DGridLines(const Chart3DContext& c, int16_t axis, bool major);
// The label boxes of an axis (0 category, 1 value, 2 series), in frame coordinates, and
// which of them are drawn.
struct Chart3DLabel {
    TbRect box;
    uint8_t text[256];
    bool drawn;
};
std::vector<Chart3DLabel> Chart3DLabels(const Chart3DContext& c, int16_t axis);
