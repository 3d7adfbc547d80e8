// The chart's drawing primitives over the toolbox port (lines centred on their path
// whatever the pen, line and fill styles, picture comments for recorded pictures,
// rotated and vertical text, selection handles) and its colour model (packed RGB,
// classic colours, fixed patterns, saved drawing state, screens and depths).
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// Picture comment kinds.
enum : int16_t {
    kChartCommentTextBegin = 150,
    kChartCommentTextEnd = 151,
    kChartCommentTextCentre = 154,
    kChartCommentLineWidth = 182,
};

struct ChartPenState {
    TbPenState pen;
    RGBColor fore, back;
};
void ChartSavePen(ChartPenState* state);
void ChartRestorePen(ChartDocument& doc, const ChartPenState& state);
void ChartSetPenSize(ChartDocument& doc, int16_t width, int16_t height);
void ChartMoveTo(const ChartDocument& doc, int16_t h, int16_t v);
void ChartLineTo(const ChartDocument& doc, int16_t h, int16_t v);
void ChartFrameRect(const ChartDocument& doc, const TbRect& r);
// Gives the pen size in pixels.
int16_t ChartApplyLineStyle(ChartDocument& doc, const ChartLineStyle& style);
// False when the style does not fill (kind 0).
bool ChartApplyFillStyle(ChartDocument& doc, const ChartFillStyle& style, TbPattern* pattern);
void ChartFillRect(ChartDocument& doc, const TbRect& r, const ChartFillStyle& style);
void ChartFrameRectStyled(ChartDocument& doc, const TbRect& r, const ChartLineStyle& style);
// The frames' variant: the width is held to at most 4 pt.
void ChartFrameRectStyledLimited(ChartDocument& doc, const TbRect& r, const ChartLineStyle& style);
// A 10-byte text style: font, size, face (i16 each) and a packed colour.
struct ChartTextStyle {
    int16_t font, size, face;
    int32_t colour;
};
void ChartSetTextStyle(const ChartTextStyle& style);
void ChartDrawVerticalText(const uint8_t* text, int16_t length, int16_t centreH, int16_t topV, int16_t lineStep);
// direction 0: 90 degrees, 1: 270.
void ChartDrawRotatedText(ChartDocument& doc, int16_t direction, int16_t centreH, int16_t centreV, const uint8_t* text,
    int16_t length, int16_t fontSize, int16_t scale);
void ChartEmitTextBegin(const ChartDocument& doc, int16_t justification);
void ChartEmitTextAngle(const ChartDocument& doc, int16_t direction);
void ChartEmitTextCentre(const ChartDocument& doc, int16_t h, int16_t v, Fixed centreH, Fixed centreV);
void ChartPaintHandle(int16_t h, int16_t v);
void ChartPaintHandles(int16_t count, const TbPoint* points);
void ChartPaintRoundHandle(int16_t h, int16_t v);
void ChartPaintRoundHandles(int16_t count, const TbPoint* points);

// Colours. A packed colour holds red in its top byte, then green, then blue.
RGBColor ChartPackedToRGB(int32_t packed);
int32_t ChartRGBToPacked(const RGBColor& c);
// The classic colour number of an RGB colour that is one exactly, else 0.
int32_t ChartClassicNumber(const RGBColor& c);
void ChartSetForeColour(const RGBColor& c);
void ChartSetForePacked(int32_t packed);
void ChartSetBlack();
// The packed colour of a chart colour index; false when the index gives no colour
// (it is then answered itself).
bool ChartColourForIndex(int16_t index, const ChartDocument* doc, int32_t* packed);
// A new document's fill and line patterns, 33 each from 'PAT#' 14500 and 14501.
void ChartLoadDocumentPatterns(ChartDocument& doc);
// Entry `index` (from 1) of the plug-in's palette (a 'pltt' of its own, else the
// program's colour palette) as a packed colour; false past its end.
bool ChartPaletteEntry(int16_t index, int32_t* packed);
// The colour menus' item of a colour: its place in the palette (0 when not in it), or
// among the classic colours on shallower screens (8 when none).
int16_t ChartColourIndexOf(int32_t packed);
// The platform's colour picker: true and the colour when one was chosen. Empty: none.
using ChartColourPicker = bool (*)(const uint8_t* prompt, RGBColor* colour);
void ChartSetColourPicker(ChartColourPicker picker);

void ChartSaveClip(TbRgnHandle* saved);
void ChartRestoreClip(TbRgnHandle* saved);
// The clip of the current port, kept for the scope.
class ChartClipKeeper {
public:
    ChartClipKeeper()
    {
        if (TbPortCurrent() != nullptr)
            ChartSaveClip(&saved_);
    }
    ~ChartClipKeeper()
    {
        if (saved_ != nullptr && TbPortCurrent() != nullptr)
            ChartRestoreClip(&saved_);
        else if (saved_ != nullptr)
            TbRegionDispose(saved_);
    }
    ChartClipKeeper(const ChartClipKeeper&) = delete;
    ChartClipKeeper& operator=(const ChartClipKeeper&) = delete;

private:
    TbRgnHandle saved_ = nullptr;
};
struct ChartTextState {
    int16_t font;
    uint8_t face;
    int16_t mode, size, spaceExtra;
};
void ChartSaveTextState(ChartTextState* state);
void ChartRestoreTextState(const ChartTextState& state);
enum ChartPatternKind : int16_t { kChartPatBlack = 0, kChartPatGrey = 1, kChartPatDarkGrey = 2 };
TbPattern ChartPattern(ChartPatternKind kind);
void ChartSetPattern(ChartPatternKind kind);
// A positive id draws 'ICON' id in rect with the mode; a negative one plots the
// colour icon -id.
void ChartDrawIcon(const TbRect& rect, int16_t id, int16_t mode);

// Screens: a device is a pixel depth here (0: no device).
int32_t ChartScreenDepth(int16_t depth);
int16_t ChartMainScreenDepth();
// The screen device under most of a rectangle (the main one when none is).
int16_t ChartDeviceForRect(const TbRect& rect);
void ChartCheckScreenDepth(ChartDocument& doc);
void ChartRebuildOffscreenPort();
void ChartCloseOffscreenPort();
TbPort* ChartOffscreenPort();

// The system calls of the platform: a system colour of the look's table, the system
// version test, the menu font and the help file.
RGBColor ChartSystemColour(int16_t index);
bool ChartNewerSystem();
// The menu font's face and height in pixels; false when none is known.
bool ChartMenuFont(uint8_t* face, int16_t* height);
// The help key: the help reference of '9HLP' 14500 (a length-prefixed file name, in
// the structure's folder unless it is a path) opened with the desktop's opener. False
// when there is no reference, its file is missing or the opener could not start.
bool ChartOpenHelp();
// Who opens the help file (the desktop's opener unless a test says otherwise); 0 or
// the error of the start.
void ChartSetHelpOpener(int (*opener)(const std::string& path));

// Draws the objects of a list, and one object by its kind unless it is locked
// (ChartObjectDrawing.cpp).
void ChartDrawObjectList(ChartDocument& doc, Handle list);
void ChartDrawObject(ChartDocument& doc, Handle object);
// A picture of the objects of a list, recorded with the picture comments (null when
// the list holds none or it cannot be made). Its frame is the objects' bounds in the
// window.
Handle ChartMakePicture(ChartDocument& doc, Handle list);
