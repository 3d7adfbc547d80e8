// Drawing inside a report cell: a text placed or wrapped in the cell's rectangle, its
// measure, a picture placed by the cell's picture format, and the builders' column
// dragger and ruler. The text routines work over any text metrics, so the painters of
// the builder (VPainter) and the printed page (the print port) break lines alike.
#pragma once

#include "framework/views/VTextEditor.h"
#include "framework/windows/VDragger.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class VPainter;

// What the line breaking needs of a painter: the width of `count` bytes of text, the
// line height, the ascent and the top offset of the font.
struct QRTextMetrics {
    std::function<int32_t(const char* text, int32_t count)> width;
    int32_t lineHeight = 0;
    int32_t ascent = 0;
    int32_t topOffset = 0;
};
// The painter's metrics (its font as it is set now).
QRTextMetrics PainterTextMetrics(VPainter& painter);

// Lines as (start, end) offsets into the text, end exclusive.
using QRLineBounds = std::vector<std::pair<int32_t, int32_t>>;

// Splits at carriage returns; each paragraph is broken by BreakParagraph.
QRLineBounds WrapText(const QRTextMetrics& metrics, const std::string& text, int32_t width);
QRLineBounds WrapText(VPainter& painter, const std::string& text, int32_t width);
// While the rest of [start, end) does not fit and holds more than one byte: a line of
// the most bytes that fit (one at least), cut after the last word break among them.
void BreakParagraph(const QRTextMetrics& metrics, const std::string& text, int32_t width, int32_t start, int32_t end,
    QRLineBounds& out);

// Width 0 on entry: the widest return-separated line and the height of all lines.
// Otherwise the width stays and the height is that of the wrapped lines.
void MeasureText(const QRTextMetrics& metrics, const std::string& text, int32_t* width, int32_t* height);
void MeasureText(VPainter& painter, const std::string& text, int32_t* width, int32_t* height);

// A line to draw: its text and its base line's start.
struct QRPlacedLine {
    std::string text;
    int32_t x = 0, baseline = 0;
};
// Where the lines of a text fall in a cell (alignments: 0 left/top, 1 centred/middle,
// 2 right/bottom). Nothing for a rectangle narrower than 2.
std::vector<QRPlacedLine> PlaceTextInCell(const QRTextMetrics& metrics, const std::string& text, int16_t h, int16_t v,
    int32_t x, int32_t y, int32_t width, int32_t height);
// Clipped to the rectangle; the painter's clip is put back after.
void DrawTextInCell(VPainter& painter, const std::string& text, int16_t h, int16_t v, int32_t x, int32_t y,
    int32_t width, int32_t height);
// One line, not wrapped.
void DrawTextLine(VPainter& painter, const std::string& text, int16_t h, int16_t v, int32_t x, int32_t y,
    int32_t width, int32_t height);
// The outline as four lines: top, bottom, left, right.
void FrameRectLines(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height);

// The frame of a picture of pw x ph in a cell by its picture format (1 centred, 2
// stretched, 4 top left, 5 shrunk to fit in proportion, 6 the same centred when it was
// larger, 0 and 3 top left): false (nothing drawn) for a rectangle narrower than 2 or
// a mode outside 0 to 6.
struct QRFrame {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
bool PictureFrameInCell(int32_t mode, int32_t pw, int32_t ph, int32_t x, int32_t y, int32_t width, int32_t height,
    QRFrame* out);
// The picture's own display mode for a cell's mode value (1 and 4 give 2, 2 gives 5,
// 5 gives 4, 6 gives 6, 0 and 3 give 1); -1 leaves the picture's mode as it is.
int32_t CellPictureDisplayMode(int32_t mode);

// ---- The cell editor

// The change command the cell editor sends its view.
inline constexpr int32_t kQRCellEditorChanged = 3000;

// The text editor that floats over the cell being typed into: hidden until the
// builder shows it, and telling its view of every change, a new text included, by
// the change command. Its own context menu and style commands are the view's.
class CQR_CellEditor : public VAsiTextEditor {
public:
    CQR_CellEditor(VFrame* view, const VRect& rect);
    // The whole text, selected; false (a beep) past the editor's limit.
    bool SetCellText(const std::string& text);
    std::string CellText();
    bool SetText(const void* text, int32_t length, bool whole) override;
    void TellChanged() override;
    void UpdateStyleCommands() override {}
    bool RightMouseDown(VClic&) override { return false; }
    // Keys go to the text zone: the focus the editor takes passes on to it.
    void SetFocused() override;
};

// ---- The column dragger

// What a builder view gives the dragger of its column edges.
class CQR_ColumnResizeTarget {
public:
    virtual ~CQR_ColumnResizeTarget() = default;
    // The column whose edge is under the point: its number, and whether the point is
    // at its left edge (then the column before it is resized); -1 for none.
    virtual int32_t ColumnAtPoint(int32_t x, int32_t y, bool* leftEdge) = 0;
    virtual int32_t GetColumnWidth(int32_t column) = 0;
    // Stores the width (in the document too) and redraws.
    virtual void SetColumnWidth(int32_t column, int32_t width) = 0;
    virtual VPoint ScrollOffset() = 0;
};

class CQR_ColResizeDragger : public VDragger {
public:
    CQR_ColResizeDragger(CQR_ColumnResizeTarget* view, VFrame* source, const VClic& mouseDown);

    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy,
        int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;
    void AutoScroll(VPainter& painter, int32_t dx, int32_t dy) override;

    // The steps the drag loop makes, also for tests.
    void Start();
    void Move(int32_t dx, int32_t dy);
    void Scrolled();
    int32_t Column() const { return fColumn; }
    int32_t ShownWidth() const { return fShownWidth; }

private:
    CQR_ColumnResizeTarget* fView;
    VPoint fCurrent, fMouseDown;
    VPoint fOffset { 0, 0 };
    VPoint fScroll { 0, 0 };
    int32_t fColumn = -1;
    int32_t fShownWidth = 0;
    int32_t fStartWidth = 0;
};

// ---- The ruler

struct QRRulerMark {
    int32_t x = 0;
    bool labelled = false;  // a label is drawn at x (its digits centred on it)
    std::string label;
    bool tick = false;      // a sub-tick at x
    bool longTick = false;
};
// The marks of a ruler from `left` to `right` in a unit (0 pixels, 1 centimetres,
// 2 inches) at the screen's pixels per inch; labels that would pass the right edge
// or cover `skip` (when not 0) are left out, and so is 0.
std::vector<QRRulerMark> RulerMarks(int32_t left, int32_t right, int32_t unit, int32_t pixelsPerInch,
    int32_t digitWidth, int32_t skip = 0);

class CRulerView {
public:
    // "Arial" 7 on first use; the painter's line height.
    int16_t GetHeight(VPainter& painter);
    void Draw(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height, int32_t zeroX, int32_t unit);
    void DrawTicks(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height, int32_t unit);

private:
    int16_t fDigitWidth = 0;
    int16_t fHeight = 0;
};
