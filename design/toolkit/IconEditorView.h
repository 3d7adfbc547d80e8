// The icon editor's canvas: the picture data's pixels enlarged by the zoom, with an
// optional pixel grid, and the tools that draw into them with the mouse. The window
// that holds it (the editor area) passes it view points, modifier keys and commands;
// it answers with notices, command states and status texts.
//
// The canvas is a scrolled view: its scroll area is the zoomed picture, and a scroller
// (the editor area's splitter) shows it with its bars. View points are relative to
// the canvas's visible top-left; the picture sits centred when it is smaller than the
// canvas, else from the scroll position on. Picture points are the picture's own
// pixels (of the current cell in the grid's whole-picture mode).
#pragma once

#include "framework/core/VObject.h"
#include "framework/graphics/VShape.h"
#include "framework/views/VScroller.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VIconEditorPictData;
class VPainter;

enum IconTool : int16_t {
    kToolPencil = 1, kToolLine = 2, kToolRect = 3, kToolFilledRect = 4, kToolOval = 5, kToolFilledOval = 6,
    kToolText = 7, kToolEraser = 8, kToolPenPicker = 9, kToolFill = 10, kToolRectSelection = 11,
    kToolOvalSelection = 12, kToolLasso = 13, kToolZoom = 14, kToolFillPicker = 50,
};

// Modifier bits of a mouse event.
enum : uint16_t { kIconShift = 1, kIconAlt = 2, kIconControl = 4 };

// Notices to the holder.
enum : int16_t {
    kNoticeMayEdit = 920, kNoticeEditingStarted = 923, kNoticeActive = 924, kNoticeEditingRefused = 925,
    kNoticeClicked = 311, kNoticeEditText = 328,
};

// Commands and status texts.
enum : int16_t {
    kCmdUndo = 1, kCmdCut = 3, kCmdCopy = 4, kCmdPaste = 5, kCmdClear = 6, kCmdSelectAll = 7, kCmdTool = 100,
    kCmdZoomIn = 200, kCmdZoomOut = 201, kCmdGrid = 202, kCmdPenColour = 301, kCmdFillColour = 302,
    kCmdPattern = 305, kCmdFillSelection = 306, kCmdZoom = 310, kCmdPenSize = 330, kCmdPenSizeValue = 350,
    kCmdToolButtons = 900, kStatusMouse = 320, kStatusShape = 321, kStatusReadOnly = 322, kStatusSize = 324,
};

inline constexpr int16_t kIconPatternsId = 9000; // 'PAT#'
inline constexpr int16_t kMaxZoom = 40;

class VIconEditorView : public VScrolledView {
public:
    // `shared` lists the canvases over the same picture data (this one is entered).
    explicit VIconEditorView(std::shared_ptr<std::vector<VIconEditorView*>> shared = nullptr);
    ~VIconEditorView() override;
    VIconEditorView(const VIconEditorView&) = delete;
    VIconEditorView& operator=(const VIconEditorView&) = delete;

    // The holder: notices (answer written back for 920) and command values set.
    std::function<int32_t(int16_t notice)> notify;
    // Asked before a picture that is not pre-approved is first edited.
    std::function<bool()> confirmEditing;

    // The frame animation of a picture array: the cells one after another, every 10
    // ticks, no tool working meanwhile; stopping returns to the cell it started on.
    void StartPlaying();
    void StopPlaying();
    bool IsPlaying() const { return fPlaying; }
    // True when a cell came up (the canvas to be redrawn).
    bool PlayStep(uint32_t ticks);

    void SetPictData(VIconEditorPictData* data);
    VIconEditorPictData* PictData() const { return fData; }
    // 0 refused, 1 open, 2 opened after the user's confirmation (the click stops).
    int16_t BeginEditing();
    void UpdatePictureSize();

    void SetViewSize(int32_t width, int32_t height);
    void SetScroll(int32_t x, int32_t y);
    int32_t ScrollX() const { return GetScrollX(); }
    int32_t ScrollY() const { return GetScrollY(); }
    // A scroller's resizing makes the zoomed layout again.
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    int16_t Zoom() const { return fZoom; }
    void SetZoom(int16_t zoom);
    void ZoomIn();
    void ZoomOut();
    bool Grid() const { return fGrid; }
    // The zoomed picture's rectangle in view points.
    VRect PictureRect() const;
    VPoint ToPicture(int32_t x, int32_t y) const;

    void SelectTool(int16_t tool, bool updateButtons);
    int16_t Tool() const { return fTool; }
    uint32_t PenColour() const { return fPen; }
    uint32_t FillColour() const { return fFill; }
    int16_t PenSize() const { return fPenSize; }
    const uint8_t* Pattern() const { return fPattern; }
    bool Modified() const { return fModified; }
    bool Editing() const { return fEditing; }

    using VScrolledView::MouseDown;
    using VScrolledView::MouseUp;
    void MouseDown(int32_t x, int32_t y, uint16_t modifiers, bool doubleClick = false);
    void MouseMove(int32_t x, int32_t y, uint16_t modifiers);
    void MouseUp(int32_t x, int32_t y, uint16_t modifiers);
    bool Dragging() const { return fDrag != nullptr; }
    // Arrow keys 28 to 31, Back Space 8, Enter 3; false when not taken.
    bool Key(char16_t key, uint16_t modifiers);

    void DoCommand(int16_t command, int32_t value);
    bool IsCommandEnabled(int16_t command) const;
    int32_t CommandValue(int16_t command) const;
    // Bit n - 1 for edit command n.
    uint32_t EditCommandBits() const;
    std::string Status(int16_t command) const;

    // The frame's drawing: the painter at the scroll area's origin.
    void Draw(VPainter& painter) override;
    // The visible part, the painter at the canvas's visible top-left.
    void DrawVisible(VPainter& painter);
    // A painter's cursor number for a view point.
    int16_t CursorAt(int32_t x, int32_t y, uint16_t modifiers) const;
    // Paints an s x s square at every point of the line.
    void DrawThickLine(VPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t size);

private:
    struct Drag;
    void Send(int16_t notice);
    void SetValue(int16_t command, int32_t value) { fValues[command] = value; }
    void SetCommandOn(int16_t command, bool on) { fEnabled[command] = on; }
    void UpdateCommandStates();
    void ClampScroll();
    VRect Bounds() const;
    void FloodFill(int32_t x, int32_t y);
    void DragStep(int32_t x, int32_t y, uint16_t modifiers);
    void FinishDrag();
    void DropSelection();
    void LoadPatterns();

    std::shared_ptr<std::vector<VIconEditorView*>> fShared;
    VIconEditorPictData* fData = nullptr;
    int16_t fZoom = 1;
    bool fGrid = false;
    int16_t fTool = kToolPencil, fPreviousTool = kToolPencil;
    uint32_t fPen = 0, fFill = 0xFFFFFF;
    int16_t fPenSize = 1;
    std::vector<uint8_t> fPatterns; // 'PAT#' 9000: count, then 8 bytes each
    uint8_t fPattern[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    bool fModified = false, fEditing = false, fPlaying = false;
    int16_t fPlayColumn = 0, fPlayRow = 0;
    uint32_t fLastPlayStep = 0;
    std::unique_ptr<Drag> fDrag;
    std::map<int16_t, int32_t> fValues;
    std::map<int16_t, bool> fEnabled;
    std::map<int16_t, std::string> fStatus;
};
