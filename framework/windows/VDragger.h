// VDragger runs a mouse drag from a source frame: it follows the mouse until the
// button is released, finds the frame under the mouse at each step (the drop frame)
// through a locator, draws feedback through its subclass on the desktop port, scrolls
// a chosen scrolled view when the mouse leaves it, and hands the end to its subclass.
// Holding the mouse still while a watched modifier key changes makes a step of 0, 0.
//
// Automatic scrolling: a point more than 32 pixels outside the view scrolls by its
// page step, 1 to 32 pixels by its line step, with -987 to the view (dx << 16 | dy).
#pragma once

#include "framework/core/VObject.h"
#include "framework/graphics/VShape.h"
#include "framework/windows/VClic.h"

#include <cstdint>

class VFrame;
class VPainter;
class VScrolledView;
class VRegion;

class VDropFrameLocator : public VObject {
public:
    ~VDropFrameLocator() override = default;
    // The frame of the registered window of the native window at its local point.
    virtual VFrame* FindFrame(intptr_t hwnd, const VPoint& point);
};

// Coordinates of the start and mouse points.
enum : int16_t { kDragCoordsWindow = 1, kDragCoordsTopWindow = 2, kDragCoordsScreen = 3 };
// Bounds: the source frame, its window, the main window's client area, the screen.
enum : int32_t { kDragBoundsFrame = 0, kDragBoundsWindow = 1, kDragBoundsMainWindow = 2, kDragBoundsScreen = 3 };

class VDragger : public VObject {
public:
    VDragger();
    VDragger(VFrame* source, const VClic& mouseDown);
    ~VDragger() override;
    VDragger(const VDragger&) = delete;
    VDragger& operator=(const VDragger&) = delete;

    virtual void BeginDrag(VPainter& painter, int32_t& state) = 0;
    virtual void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy,
        int32_t& state) = 0;
    virtual void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) = 0;
    virtual VPainter* MakePainter(void* device);
    virtual void DrawFeedback(VPainter&, bool /*hide*/) { }
    virtual void AutoScroll(VPainter& painter, int32_t dx, int32_t dy);
    virtual VFrame* LocateFrame(intptr_t hwnd, const VPoint& point);

    // The drag loop.
    void Track();
    void SetAutoScroll(VScrolledView* view, bool noHorizontal, bool noVertical);
    void WatchModifiers(bool ctrl, bool alt, bool shift);
    void SetBoundsMode(int32_t mode) { fBoundsMode = mode; }
    int32_t GetBoundsMode() const { return fBoundsMode; }
    void SetLocator(VDropFrameLocator* locator);
    void SetFeedbackRegion(VRegion* region);
    VRegion* GetFeedbackRegion() const { return fFeedback; }
    void SetDragCursor(int32_t id);
    void SetEndCursor(int32_t id) { fEndCursor = id; }
    void SetDropFrame(VFrame* frame, const VPoint& point);
    // The drop point into `point`; answers the drop frame.
    VFrame* GetDropPoint(VPoint& point) const;
    void GetStartPoint(VPoint& point, int16_t coordinates) const;
    void GetMousePoint(VPoint& point, int16_t coordinates) const;
    void GetDragOffset(int32_t* dx, int32_t* dy) const;
    void GetStartScreenPoint(VPoint& point) const { point = VPoint(fStartScreenX, fStartScreenY); }
    bool IsTracking() const { return fTracking; }
    VFrame* GetSource() const { return fSource; }
    // The bounds rectangle of the last Track, in screen coordinates.
    const VRect& GetBounds() const { return fBounds; }

private:
    void Step(VPainter& painter, int32_t x, int32_t y);
    void Locate(VPainter& painter);
    void PointIn(const VFrame* frame, int32_t x, int32_t y, int16_t coordinates, VPoint& point) const;

    VDropFrameLocator* fLocator = nullptr;
    VClic fStart;
    VFrame* fSource = nullptr;
    VFrame* fDrop = nullptr;
    VRegion* fFeedback = nullptr;
    VScrolledView* fScrollView = nullptr;
    bool fNoHorizontal = false, fNoVertical = false;
    int32_t fStartX = 0, fStartY = 0;
    int32_t fDropX = -32000, fDropY = -32000;
    int32_t fStartScreenX = 0, fStartScreenY = 0;
    int32_t fMouseX = 0, fMouseY = 0;
    int32_t fDragCursor = 0, fEndCursor = 0;
    int32_t fBoundsMode = kDragBoundsFrame;
    bool fTracking = false;
    int32_t fState = 0;
    bool fWatchCtrl = false, fWatchAlt = false, fWatchShift = false;
    bool fShowFeedback = true;
    VRect fBounds;
};
