// The mouse trackers of a list box: sizing a column by its border, moving a column by
// its header, moving a row. Each follows one press with the framework's drag loop and
// autoscrolls one way only (the sizer and the column dragger across, the row dragger
// down); positions are the pane's (content positions less the scroll).
//
// Sizing changes the width as the mouse goes, between the column's minimum and maximum
// (32000 without one). A move stays a press until the mouse has gone more than 4
// pixels; then the dragged header (or row) follows the mouse half see-through over the
// strip it is dragged in, with an insertion bar (RGB 0, 0, 128) at the gap it would be
// dropped in: 2 pixels wide at a column's left edge (3 pixels inside the last one's
// right edge after the last column), 2 pixels high over a row's top (3 pixels above the
// last row's bottom after it). No bar shows before the locked columns.
//
// The feedback is drawn into the window the grid is in (the layer composes the screen
// from the windows' pixels), and the strip is drawn again when the drag ends.
#pragma once

#include "framework/windows/VDragger.h"

#include <cstdint>
#include <memory>

class VCellScrolledView;
class VGridView;
class VOffscreenPainter;

inline constexpr uint32_t kGridInsertionBarColor = 0x800000; // RGB (0, 0, 128), red in the low byte

class VGridColumnSizer : public VDragger {
public:
    // The point is in the strip's coordinates.
    VGridColumnSizer(VGridView* view, VCellScrolledView* strip, const VClic& point, int32_t column);

    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy, int32_t& state) override;
    void EndDrag(VPainter&, VFrame*, int32_t&) override { }
    void AutoScroll(VPainter& painter, int32_t dx, int32_t dy) override;

    int16_t GetWidth() const { return fWidth; }
    int32_t GetLeftLimit() const { return fLeftLimit; }
    int32_t GetRightLimit() const { return fRightLimit; }

private:
    void SetWidth(int32_t width);

    VGridView* fView;
    VCellScrolledView* fStrip;
    VCellScrolledView* fCells;
    int32_t fColumn;
    int32_t fStartX, fX;
    int32_t fLeftLimit = 0, fRightLimit = 0;
    int16_t fWidth, fMinimum, fMaximum;
};

class VGridColumnDragger : public VDragger {
public:
    VGridColumnDragger(VGridView* view, VCellScrolledView* strip, const VClic& point, int32_t column, int32_t locked);
    ~VGridColumnDragger() override;

    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy, int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;
    void AutoScroll(VPainter& painter, int32_t dx, int32_t dy) override;

    bool HasMoved() const { return fMoved; }
    // The mouse's x in the strip, and the new position of a drop there (0 for none).
    int32_t GetMouseX() const { return fX; }
    int32_t NewPosition() const;

private:
    void RedrawStrip();
    void Show();

    bool fMoved = false;
    VGridView* fView;
    VCellScrolledView* fStrip;
    int32_t fColumn, fLocked;
    VRect fFeedback;
    std::unique_ptr<VOffscreenPainter> fHeaderImage, fStripImage;
    int32_t fX, fPressX;
    int32_t fStripLeft = 0, fStripRight = 0;
};

class VGridRowDragger : public VDragger {
public:
    // The point is in the cell pane's coordinates.
    VGridRowDragger(VGridView* view, VCellScrolledView* pane, const VClic& point, int32_t row);
    ~VGridRowDragger() override;

    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy, int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;
    void AutoScroll(VPainter& painter, int32_t dx, int32_t dy) override;

    bool HasMoved() const { return fMoved; }
    // The mouse's y in the list box (below the header strip when headers show).
    int32_t GetMouseY() const { return fY; }
    // The gap a drop at the mouse falls in (1 .. rows + 1), 0 for none.
    int32_t DropGap() const;

private:
    void DrawStrip(const VRect& around);
    void Show();

    bool fMoved = false;
    VGridView* fView;
    VCellScrolledView* fPane;
    int32_t fRow;
    int32_t fFirstColumn = 0, fLastColumn = 0;
    VRect fFeedback, fStrip;
    std::unique_ptr<VOffscreenPainter> fRowImage, fStripImage;
    int32_t fY, fLastY;
    int32_t fTop = 0, fBottom = 0;
};
