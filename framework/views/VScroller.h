// Scrolling views: a VViewScroller owns the scroll bars and the visible area and holds
// one VScrolledView, whose content is larger than what is shown and is drawn shifted
// by its scroll position. The two talk through Notify: any child of a scroller, and
// anyone holding the scrolled view, scrolls it with -989 (horizontal delta), -988
// (vertical delta) or -987 (dx in the high 16 bits, dy in the low 16, both signed);
// the scrolled view tells its scroller of a new extent with -983 (datum: redraw mode).
// -972 and -971 open and end a drawing batch (one painter and offscreen buffer held
// across several scroll steps).
//
// A scrolled view's own coordinates are content coordinates: points handed to it
// (clicks, hit tests) have the scroll position added before its children see them.
#pragma once

#include "framework/windows/VFrame.h"

#include <cstdint>

class VScrollBar;

enum : int32_t {
    kNotifyScrollBoth = -987,
    kNotifyExtentChanged = -983,
    kNotifyBeginBatch = -972,
    kNotifyEndBatch = -971,
};

class VScrolledView : public VView {
public:
    explicit VScrolledView(VFrame* parent, const VRect* rect = nullptr) : VView(parent, rect) { }
    VScrolledView(VFrame* parent, const VRect& rect) : VView(parent, &rect) { }
    ~VScrolledView() override = default;

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Invalidate(int16_t mode) override;
    // The rectangle is in content coordinates.
    void InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height, int16_t mode) override;
    void MouseMoved(const VPoint& point, bool entered) override;
    VFrame* FindFrameAt(const VPoint& point) override;
    VFrame* FindEnabledFrameAt(const VPoint& point, bool enabledOnly) override;
    bool DispatchClick(VClic& click) override;
    void DispatchWheel(VWheelEvent& event) override;
    void MouseDragged(const VClic& click) override;
    VFrame* FindDropTarget(const VDragDropDragger& dragger, const VPoint& point) override;
    void GetMouseLocal(int32_t* x, int32_t* y) const override;
    void DrawAll(VPainter& painter) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;
    VPainter* GetPainter() override;
    bool HasScrollOffset() const override { return true; }
    void GetScrollOffset(int32_t* dx, int32_t* dy) const override
    {
        *dx = fScrollX;
        *dy = fScrollY;
    }

    // Home, End, Page Up and Down and the arrows, as scroll notifications to the parent.
    virtual bool HandleScrollKey(const TbEventRecord& event);
    virtual int32_t GetVerticalLineStep(bool backwards);
    virtual int32_t GetHorizontalLineStep(bool backwards);
    virtual int32_t GetHorizontalPageStep(bool backwards);
    virtual int32_t GetVerticalPageStep(bool backwards);
    virtual void ScrollToX(int32_t x, bool relayout, int16_t mode);
    virtual void ScrollToY(int32_t y, bool relayout, int16_t mode);
    // Clamped to 0 ... extent; nothing is redrawn.
    virtual void ScrollTo(int32_t x, int32_t y, bool relayout, int16_t mode);
    virtual void SetWidthFollowsFrame(bool on);
    virtual void SetHeightFollowsFrame(bool on);
    virtual void SetExtentHeight(int32_t height, bool notify, int32_t datum);
    virtual void SetExtentWidth(int32_t width, bool notify, int32_t datum);
    // -1 for an axis: it follows the view's size (the follow flag is set when notify).
    virtual void SetExtent(int32_t width, int32_t height, bool notify, int32_t datum);
    virtual int32_t AdjustVerticalDelta(int32_t dy) { return dy; }
    virtual int32_t AdjustHorizontalDelta(int32_t dx) { return dx; }
    virtual void ScrollContentBy(VPainter* painter, int32_t dx, int32_t dy);
    virtual void ShiftBy(int32_t dx, int32_t dy);
    // value, maximum (extent - visible size, at least 0) and page (the visible size).
    virtual void GetHorizontalScrollInfo(int32_t* value, int32_t* maximum, int32_t* page);
    virtual void GetVerticalScrollInfo(int32_t* value, int32_t* maximum, int32_t* page);
    // The part of a delta that keeps the position within 0 ... extent - size.
    virtual int32_t ClampHorizontalDelta(int32_t dx);
    virtual int32_t ClampVerticalDelta(int32_t dy);

    void OffsetScroll(int32_t dx, int32_t dy)
    {
        fScrollX += dx;
        fScrollY += dy;
    }
    int32_t GetScrollX() const { return fScrollX; }
    int32_t GetScrollY() const { return fScrollY; }
    int32_t GetExtentWidth() const { return fExtentWidth; }
    int32_t GetExtentHeight() const { return fExtentHeight; }
    bool WidthFollowsFrame() const { return fWidthFollows; }
    bool HeightFollowsFrame() const { return fHeightFollows; }

private:
    void UpdateOrigins();
    void LayoutParent(int16_t mode);
    int32_t ClampDelta(int32_t delta, int32_t position, int32_t size, int32_t extent, bool horizontal);

    int32_t fScrollX = 0, fScrollY = 0;
    int32_t fExtentWidth = 0, fExtentHeight = 0;
    bool fWidthFollows = false, fHeightFollows = false;
};

class VViewScroller : public VView {
public:
    VViewScroller(VFrame* parent, bool verticalBar, bool horizontalBar, bool smallBars, const VRect* rect = nullptr);
    ~VViewScroller() override;

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void Close() override;
    VPainter* GetPainter() override;
    void ReleasePainter() override;

    virtual void SetHorizontalScrollBar(bool on, bool relayout);
    virtual void SetVerticalScrollBar(bool on, bool relayout);
    virtual void ScrollBy(int32_t dx, int32_t dy, int16_t mode);
    virtual VScrolledView* GetScrolledView(bool /*active*/) { return fView; }
    virtual void Layout(int16_t mode);
    virtual void ScrollContentWithPainter(VPainter& painter, int32_t dx, int32_t dy);
    virtual void ShiftContent(int32_t dx, int32_t dy);

    // Closes and deletes the view shown before; null leaves the scroller empty.
    void SetScrolledView(VScrolledView* view, bool relayout);
    // Gives the view back without deleting it (a view its holder owns); the scroller
    // is left empty. A view deleted while shown is forgotten the same way.
    VScrolledView* DetachScrolledView();
    VScrolledView* GetScrolledView() const { return fView; }
    VScrollBar* GetHorizontalBar() const { return fHorizontal; }
    VScrollBar* GetVerticalBar() const { return fVertical; }
    bool HasHorizontalBar() const { return fHorizontal != nullptr; }
    bool HasVerticalBar() const { return fVertical != nullptr; }
    void SetHorizontalTrackColor(int32_t color);
    bool IsInSizeBoxCorner() const { return fSizeBoxCorner; }
    // Scrolling at once then moves the content through the painter (the scrolled view
    // may move its own pixels) and redraws only the children that did not.
    void SetKeepChildrenOnScroll(bool on) { fKeepChildren = on; }
    bool IsBatchOpen() const { return fBatchPainter != nullptr; }

protected:
    void SetScrollBar(VScrollBar*& slot, bool& wanted, bool horizontal, bool on, bool relayout);
    void ScrollKeepingChildren(VPainter& painter, int32_t dx, int32_t dy, bool batch);
    void BeginBatch();
    void EndBatch();
    bool HasSmallBars() const { return fSmallBars; }
    bool IsHorizontalBarWanted() const { return fHorizontalWanted; }
    bool IsVerticalBarWanted() const { return fVerticalWanted; }
    // Moves the scrolled view and both bars (with their wanted flags) from another
    // scroller into this one; the other keeps none of them.
    void TakeContentFrom(VViewScroller& other);
    void SetSizeBoxCorner(bool on) { fSizeBoxCorner = on; }

private:

    VScrolledView* fView = nullptr;
    VScrollBar* fHorizontal = nullptr;
    VScrollBar* fVertical = nullptr;
    bool fHorizontalWanted = false, fVerticalWanted = false;
    VPainter* fBatchPainter = nullptr;
    int32_t fBatchX = 0, fBatchY = 0;
    bool fSizeBoxCorner = false;
    bool fKeepChildren = false;
    bool fSmallBars = false;
};
