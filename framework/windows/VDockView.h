// VDockView: one content frame surrounded by tool bars docked along its four sides,
// an optional menu tool bar and an optional status bar at the bottom. Bars are laid
// out in bands (each side's bars packed against its edge, the content taking what is
// left), dragged from side to side by their grips or out into floating windows
// (VToolBarWindow, run by the view's VFloaterTask) and back.
//
// 'XDOK' (big-endian): 0 the 'XMBA' number of the menu tool bar (0 none), 2 the 'XBAR'
// number of the status bar (0 none), 4 the tool bar count n, 6 n 'XBAR' numbers. A
// count past the resource's end makes it taken as missing.
#pragma once

#include "framework/core/VTask.h"
#include "framework/windows/VDragger.h"
#include "framework/windows/VToolBar.h"
#include "framework/windows/VWindow.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VStatusBar;

// The framework task that runs the floating windows of a dock view.
class VFloaterTask : public VTask {
public:
    static constexpr int32_t kStackSize = 16000;
    // A floating window's task waits 10 ticks for each event.
    VFloaterTask() : VTask(nullptr, 0, 1) { SetSleepTicks(10); }
    // The process's loop: idles the windows until asked to end, then marks the end.
    void Run() override;
    void Quit() { fQuit = true; }
    bool HasEnded() const { return fEnded; }
    bool IsQuitting() const { return fQuit; }

private:
    bool fQuit = false;
    bool fEnded = false;
};

// What the customisation dialog is given and gives back: the bars' names and shown
// flags, toggled in place; answers true when accepted. Filled by the engine gateway
// with the "ToolbarsUser" dialog; without it the dialog cannot run (false).
struct ToolbarsDialogServices {
    std::function<bool(std::vector<uint8_t>& shown, const std::vector<std::u16string>& names)> run;
};
ToolbarsDialogServices& TheToolbarsDialogServices();

class VDockView : public VView {
public:
    explicit VDockView(VFrame* parent, const VRect* rect = nullptr);
    VDockView(VFrame* parent, const VRect& rect) : VDockView(parent, &rect) { }
    ~VDockView() override;

    // Added operations.
    virtual VFrame* CreateCustomItem(VToolBar* bar, VPainter* painter, VResourceFile* file, OSType kind, int16_t id);
    // Replays the deferred notifications to the parent.
    virtual void NotificationQueue();

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    void SetShown(bool shown) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void Idle(int32_t arg) override;
    void IdleAll(int32_t arg) override;

    // False when the 'XDOK' resource is missing or malformed (nothing is made).
    bool LoadBars(VPainter* painter, VResourceFile* file, int16_t id);
    void Dock(VToolBar* bar, uint8_t side, int32_t x, int32_t y, bool relayout);
    void Undock(VToolBar* bar, bool relayout);
    // A bar being deleted: no list and no field of the view keeps it.
    void ForgetBar(VToolBar* bar);
    void Float(VToolBar* bar, int32_t x, int32_t y);
    // A drag from the bar's grip (point in the bar's coordinates): tracks the mouse,
    // then drops the bar.
    void DragBar(VToolBar* bar, const VPoint& point);
    // The end of a drag: the bar dropped on a side (0 floating) with its ghost's
    // top-left at `at` (the dock view's coordinates for a side, the screen's for a
    // floating drop). Nothing changes when it is the bar's own place.
    void DropBar(VToolBar* bar, uint8_t side, VPoint at);
    VToolBar* FindBar(int16_t number) const;
    VFrame* ContentFrame() const { return fContent; }
    VToolBar* MenuToolBar() const { return fMenuBar; }
    VStatusBar* GetStatusBar() const { return fStatusBar; }
    int32_t BarCount() const;
    void SetStatusBar(VStatusBar* bar);
    void SetContentFrame(VFrame* frame);
    void LayoutBars();
    // Runs the customisation dialog over the customisable bars.
    void CustomiseBars();
    void SaveSettings(VResourceFile* file);
    int16_t GetLayoutNumber() const { return fLayoutNumber; }

    const std::vector<VToolBar*>& Bars(uint8_t side) const;
    int32_t TopBand() const { return fTopBand; }
    int32_t BottomBand() const { return fBottomBand; }
    int32_t LeftBand() const { return fLeftBand; }
    int32_t RightBand() const { return fRightBand; }
    bool IsLayoutPending() const { return fLayoutPending; }
    VFloaterTask* GetFloaterTask() const { return fFloaterTask; }
    // The drop zones of a drag (left, top, right, bottom) for a bar.
    std::vector<VRect> DropZones(const VToolBar& bar) const;

private:
    std::vector<VToolBar*>& ListOf(uint8_t side);
    void RemoveFromLists(VToolBar* bar);
    bool HasGrowBox() const;

    struct Deferred {
        VFrame* sender;
        int32_t code;
        intptr_t data;
    };
    std::vector<Deferred>* fQueue = nullptr;
    std::vector<VToolBar*> fTop, fBottom, fLeft, fRight, fFloating;
    int32_t fStatusHeight = 0, fTopBand = 0, fBottomBand = 0, fLeftBand = 0, fRightBand = 0;
    VToolBar* fMenuBar = nullptr;
    VStatusBar* fStatusBar = nullptr;
    VFrame* fContent = nullptr;
    bool fLayoutPending = false;
    bool fLayoutDeferred = false;
    bool fBusy = false;
    int16_t fLayoutNumber = 0;
    VFloaterTask* fFloaterTask = nullptr;
};

// The window of a floating tool bar: kind 6, showing a copy of one docked bar.
class VToolBarWindow : public VWindow {
public:
    explicit VToolBarWindow(VToolBar* source);
    ~VToolBarWindow() override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    bool DispatchClick(VClic& click) override;
    VToolBar* GetSource() const { return fSource; }
    VToolBar* GetCopy() const { return fCopy; }
    void SetCopy(VToolBar* copy) { fCopy = copy; }
    // The source bar is going away: nothing is delivered any more.
    void ForgetSource() { fSource = nullptr; }

private:
    VToolBar* fSource;
    VToolBar* fCopy = nullptr;
};

// Tracks a bar's ghost over the dock view's drop zones.
class VToolbarDragger : public VDragger {
public:
    VToolbarDragger(VDockView* dock, VToolBar* bar, const VClic& mouseDown);
    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy,
        int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;
    void DrawFeedback(VPainter& painter, bool hide) override;

    // The zone (1 left, 2 top, 3 right, 4 bottom, 0 none) of a point of the dock
    // view, the last entered tested first; the ghost takes that zone's shape.
    uint8_t ZoneAt(const VPoint& point);
    const VRect& Ghost() const { return fGhost; }
    uint8_t Zone() const { return fZone; }

private:
    void Follow();

    VDockView* fDock;
    VToolBar* fBar;
    VRect fGhost, fFloatShape, fHorizontalShape, fVerticalShape;
    std::vector<VRect> fZones;
    uint8_t fZone = 0;
    bool fDrawn = false;
};
