/*
 * Shows a picture at a zoom and lets the user paint, select and run commands on it. The pixels
 * belong to the VIconEditorPictData in fData: strokes go to its working painter, Commit keeps them
 * and Revert goes back to the last kept state. Mouse input passes through ToPicture into picture
 * pixels, and MouseDown asks BeginEditing for leave and creates a Drag. DragStep then draws each
 * move, and FinishDrag turns outlines into selections. Menu, button and key actions meet in
 * DoCommand, which refreshes the command states at its end. Views built on one shared list enter
 * editing mode together.
 */
#include "design/toolkit/IconEditorView.h"

#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorDialogs.h"
#include "design/toolkit/IconSelection.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VShape.h"
#include "framework/windows/VScrap.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kBlack = gdi::RGB(0, 0, 0);
constexpr int16_t kSolid = 6;

// Cursors of the program's resources.
enum : int16_t {
    kCursorPencil = 551, kCursorCross = 552, kCursorEraser = 553, kCursorFill = 554, kCursorMove = 555,
    kCursorPicker = 557, kCursorReadOnly = 558, kCursorZoomOut = 559, kCursorZoomIn = 560, kCursorDiagonal1 = 561,
    kCursorDiagonal2 = 562,
};

// Colours kept as 0xRRGGBB; painters take COLORREF (red low).
uint32_t ToRef(uint32_t rgb) { return gdi::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }
// The reverse of ToRef: a painter's 0x332211 becomes 0x112233.
uint32_t FromRef(uint32_t ref) { return (ref & 0xFF) << 16 | (ref & 0xFF00) | ((ref >> 16) & 0xFF); }

int16_t ToolCursor(int16_t tool)
{
    switch (tool) {
    case kToolPencil: return kCursorPencil;
    case kToolEraser: return kCursorEraser;
    case kToolFill: return kCursorFill;
    case kToolPenPicker:
    case kToolFillPicker: return kCursorPicker;
    case kToolZoom: return kCursorZoomIn;
    default: return kCursorCross;
    }
}

// A range test, so the selection tools must keep consecutive numbers from kToolRectSelection to
// kToolLasso.
bool IsSelectionTool(int16_t tool) { return tool >= kToolRectSelection && tool <= kToolLasso; }
// Tools whose drag is described by one rectangle. The lasso is left out, as it gathers points
// instead.
bool IsShapeTool(int16_t tool)
{
    return (tool >= kToolRect && tool <= kToolText) || tool == kToolRectSelection || tool == kToolOvalSelection;
}

} // namespace

// The state of one mouse press, alive from MouseDown until FinishDrag. A negative tool means that
// the selection is dragged, and its positive value is the part that was hit. Coordinates are
// picture pixels as given by ToPicture.
struct VIconEditorView::Drag {
    int16_t tool = 0;
    int16_t savedTool = 0; // the tool to put back after an Alt click
    int32_t startX = 0, startY = 0;
    // The end of the last stroke segment, where the next one starts, so fast moves leave no gaps.
    int32_t lastX = 0, lastY = 0;
    int16_t axis = 0; // Shift pencil: 0 not fixed, 1 horizontal, 2 vertical
    // The rectangle of the latest step; FinishDrag makes the selection from it.
    VRect shape;
    // The selection's position at the press, from which each step is calculated.
    VRect previous;
    std::vector<std::pair<int32_t, int32_t>> lasso;
};

VIconEditorView::VIconEditorView(std::shared_ptr<std::vector<VIconEditorView*>> shared)
    : VScrolledView(nullptr, VRect(0, 0, 200, 200)), fShared(std::move(shared))
{
    SetFocusable(true);
    if (!fShared)
        fShared = std::make_shared<std::vector<VIconEditorView*>>();
    // The list holds plain pointers, so the destructor has to take this view out again.
    // BeginEditing walks the list and would otherwise reach a dead view.
    fShared->push_back(this);
    LoadPatterns();
    // The group's value is the command number of the pressed button, and each button also has a
    // value of its own. SelectTool keeps the two in step.
    SetValue(kCmdToolButtons, kCmdToolButtons + fTool);
    SetValue(kCmdToolButtons + fTool, 1);
    SetValue(kCmdPenSizeValue, fPenSize);
    UpdateCommandStates();
}

VIconEditorView::~VIconEditorView()
{
    // Pending changes are kept when the view goes. The data is used here, so it must outlive the
    // view or be detached first through SetPictData.
    if (fData != nullptr && fModified && fData->IsOpen())
        fData->Commit();
    fShared->erase(std::remove(fShared->begin(), fShared->end(), this), fShared->end());
}

void VIconEditorView::LoadPatterns()
{
    fPatterns.clear();
    Handle h = TbResourceGet(0x50415423 /* 'PAT#' */, kIconPatternsId);
    if (h == nullptr || TbHandleGetSize(h) < 2)
        return;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
    // Works on a copy: a two-byte count, high byte first, then 8 bytes for each pattern.
    fPatterns.assign(b, b + TbHandleGetSize(h));
    // The second pattern of the list to begin with.
    const int32_t count = int32_t(uint16_t(b[0] << 8 | b[1]));
    // The second pattern starts at byte 10 and ends before byte 18. Both the stated count and the
    // real size are tested, since the count alone does not prove that the bytes are there.
    if (count >= 2 && int32_t(fPatterns.size()) >= 2 + 16)
        std::memcpy(fPattern, fPatterns.data() + 2 + 8, 8);
}

void VIconEditorView::Send(int16_t notice)
{
    // The answer is dropped here; BeginEditing calls notify itself where the answer matters.
    if (notify)
        notify(notice);
}

void VIconEditorView::StartPlaying()
{
    if (fData == nullptr || fPlaying || !fData->HasGrid())
        return;
    // Remembers the cell shown, so that StopPlaying can return to it.
    fData->GetCurrentCell(&fPlayColumn, &fPlayRow);
    fPlaying = true;
    // 0 stands for no step yet, which lets the first PlayStep advance at once.
    fLastPlayStep = 0;
    UpdateCommandStates();
}

void VIconEditorView::StopPlaying()
{
    if (!fPlaying)
        return;
    fPlaying = false;
    if (fData != nullptr)
        fData->SelectCell(fPlayColumn, fPlayRow, false);
    UpdateCommandStates();
}

bool VIconEditorView::PlayStep(uint32_t ticks)
{
    // Steps are at least 10 ticks apart. The unsigned difference stays right when the counter
    // wraps: from 0xFFFFFFFE to 8 it is 10.
    if (!fPlaying || fData == nullptr || (fLastPlayStep != 0 && ticks - fLastPlayStep < 10))
        return false;
    // A tick count of 0 is stored as 1, because 0 is the mark for no step yet.
    fLastPlayStep = ticks == 0 ? 1 : ticks;
    fData->NextCell();
    return true;
}

void VIconEditorView::SetPictData(VIconEditorPictData* data)
{
    // A running drag belongs to the former picture and ends without FinishDrag. The former data is
    // not touched at all, so it may already be gone; a caller that wants its changes kept commits
    // them beforehand.
    fDrag.reset();
    fData = data;
    fZoom = 1;
    fEditing = false;
    fPlaying = false;
    fModified = false;
    ClampScroll();
    UpdateCommandStates();
    UpdatePictureSize();
}

void VIconEditorView::UpdatePictureSize()
{
    // The size is in picture pixels and does not depend on the zoom.
    fStatus[kStatusSize] =
        fData != nullptr ? std::to_string(fData->FullWidth()) + "," + std::to_string(fData->FullHeight()) : "";
    ClampScroll();
}

int16_t VIconEditorView::BeginEditing()
{
    // Returns 0 when editing is refused, 1 when the picture was open already or needed no
    // question, and 2 when the user has just agreed. MouseDown goes on with 1 only, so the click
    // that raised the question does not paint; paste and select all accept 2 as well.
    if (fData == nullptr || fData->IsReadOnly())
        return 0;
    if (fData->IsOpen())
        return 1;
    // The owner can forbid editing by answering 0 before any question is put. Without an owner's
    // hook it is allowed.
    if (notify && notify(kNoticeMayEdit) == 0)
        return 0;
    auto open = [this]() -> bool {
        if (!fData->OpenForEditing())
            return false;
        // Sent only after the data has really opened. All views of the shared list are then
        // marked, this one included.
        Send(kNoticeEditingStarted);
        for (VIconEditorView* view : *fShared)
            view->fEditing = true;
        UpdateCommandStates();
        return true;
    };
    if (fData->IsPreApproved())
        return open() ? 1 : 0;
    // The owner's own question replaces the standard one when it is set.
    const bool yes = confirmEditing ? confirmEditing()
                                    : ConfirmIndexedDialog(nullptr, kIconEditorStrings, 2, {});
    if (!yes) {
        Send(kNoticeEditingRefused);
        return 0;
    }
    return open() ? 2 : 0;
}

// ---- Geometry ------------------------------------------------------------------------

void VIconEditorView::SetViewSize(int32_t width, int32_t height)
{
    SetSize(std::max(1, width), std::max(1, height), kInvalNone);
}

void VIconEditorView::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VScrolledView::SetSize(std::max(1, width), std::max(1, height), redraw);
    // A larger view has less left to scroll, so an old position may now lie past the end.
    ClampScroll();
}

void VIconEditorView::SetScroll(int32_t x, int32_t y)
{
    // Only the lower limit is applied here; ClampScroll adds the upper one.
    ScrollTo(std::max(0, x), std::max(0, y), false, kInvalNone);
    ClampScroll();
}

void VIconEditorView::ClampScroll()
{
    // The scroll area is the zoomed picture; a position past the last useful one goes
    // back to it.
    const int32_t w = fData ? fData->Width() * fZoom : 0, h = fData ? fData->Height() * fZoom : 0;
    SetExtent(std::max(w, 0), std::max(h, 0), true, 1);
    // The limit is what does not fit in the view: 32 pixels at zoom 10 make 320, so a view of 200
    // scrolls up to 120. A picture that fits is held at 0.
    ScrollTo(std::clamp(GetScrollX(), 0, std::max(0, w - GetWidth())),
             std::clamp(GetScrollY(), 0, std::max(0, h - GetHeight())), false, kInvalNone);
}

VRect VIconEditorView::PictureRect() const
{
    if (fData == nullptr)
        return VRect(0, 0, 0, 0);
    const int32_t w = fData->Width() * fZoom, h = fData->Height() * fZoom;
    const int32_t viewWidth = GetWidth(), viewHeight = GetHeight();
    // Each axis is centred when the picture is smaller than the view and follows the scroll
    // otherwise. 32 pixels at zoom 4 make 128, and in a view of 200 the left edge is at 100 - 64 =
    // 36.
    const int32_t left = w < viewWidth ? viewWidth / 2 - w / 2 : -GetScrollX();
    const int32_t top = h < viewHeight ? viewHeight / 2 - h / 2 : -GetScrollY();
    return VRect(left, top, w, h);
}

VPoint VIconEditorView::ToPicture(int32_t x, int32_t y) const
{
    const VRect r = PictureRect();
    int32_t px = (x - r.x) / fZoom, py = (y - r.y) / fZoom;
    // Division cuts towards zero, so points before the edge are rounded down separately. At zoom
    // 4, one point left of the picture gives (-1 - 4 + 1) / 4 = -1; the plain division gives 0,
    // which would count as inside.
    if (x < r.x)
        px = (x - r.x - fZoom + 1) / fZoom;
    if (y < r.y)
        py = (y - r.y - fZoom + 1) / fZoom;
    // In this mode positions count from the current cell: with cells 16 wide and column 2 current,
    // pixel 35 becomes 3.
    if (fData != nullptr && fData->GridMode() == 2) {
        int16_t column = 0, row = 0;
        fData->GetCurrentCell(&column, &row);
        px -= column * fData->CellWidth();
        py -= row * fData->CellHeight();
    }
    return VPoint(px, py);
}

VRect VIconEditorView::Bounds() const
{
    if (fData == nullptr)
        return VRect(0, 0, 0, 0);
    // The area that may be painted or selected, in ToPicture's coordinates. In both grid modes it
    // is one cell at the origin.
    if (fData->GridMode() == 2 || fData->GridMode() == 1)
        return VRect(0, 0, fData->CellWidth(), fData->CellHeight());
    return VRect(0, 0, fData->Width(), fData->Height());
}

void VIconEditorView::SetZoom(int16_t zoom)
{
    // The lower limit also protects ToPicture, which divides by the zoom. ZoomIn and ZoomOut rely
    // on these limits and simply stay at the end they have reached.
    fZoom = int16_t(std::clamp<int32_t>(zoom, 1, kMaxZoom));
    ClampScroll();
    UpdateCommandStates();
}

void VIconEditorView::ZoomIn() { SetZoom(int16_t(fZoom + 1)); }
void VIconEditorView::ZoomOut() { SetZoom(int16_t(fZoom - 1)); }

// ---- Tools ---------------------------------------------------------------------------

void VIconEditorView::DropSelection()
{
    if (fData != nullptr && fData->Selection() != nullptr)
        fData->DropSelection(true);
}

void VIconEditorView::SelectTool(int16_t tool, bool updateButtons)
{
    const int16_t old = fTool;
    fPreviousTool = fTool;
    fTool = tool;
    // Zooming leaves the selection alone, and so does changing from one selection tool to another
    // while something is selected. Other tools work on the picture itself, so the selection is
    // dropped first.
    if (tool != kToolZoom && !(IsSelectionTool(tool) && fData != nullptr && fData->Selection() != nullptr))
        DropSelection();
    // The old button goes off and the new one on. DoCommand passes false and leaves the button
    // values untouched.
    if (updateButtons && old != tool) {
        SetValue(int16_t(old + kCmdToolButtons), 0);
        SetValue(int16_t(tool + kCmdToolButtons), 1);
        SetValue(kCmdToolButtons, tool + kCmdToolButtons);
    }
}

void VIconEditorView::DrawThickLine(VPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t s)
{
    painter.SetFillPattern(kSolid);
    // Walks the longer axis one pixel at a time and steps the shorter one whenever the summed
    // error reaches the longer length. From 0,0 to 4,2 it visits 0,0 1,1 2,1 3,2 4,2. Both ends
    // are painted, so a line of no length still gives one square, which is how a single click
    // paints.
    const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int32_t sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const int32_t longer = std::max(dx, dy), shorter = std::min(dx, dy);
    int32_t x = x1, y = y1;
    int32_t error = longer / 2;
    for (int32_t i = 0; i <= longer; ++i) {
        // The square is centred as far as its size allows: size 3 covers x - 1 to x + 1, size 2
        // covers x - 1 and x. It takes the painter's fill colour, so callers set that and not just
        // the line colour.
        painter.PaintRect(x - s / 2, y - s / 2, s, s);
        if (i == longer)
            break;
        error += shorter;
        const bool stepOther = error >= longer && longer > 0;
        if (stepOther)
            error -= longer;
        if (dx >= dy) {
            x += sx;
            if (stepOther)
                y += sy;
        } else {
            y += sy;
            if (stepOther)
                x += sx;
        }
    }
}

void VIconEditorView::FloodFill(int32_t x, int32_t y)
{
    VOffscreenPainter* working = fData->GetWorkingPainter();
    const VRect b = Bounds();
    if (working == nullptr || x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height)
        return;
    // Pixels of exactly the start colour joined to it, kept inside the picture (or cell).
    const uint32_t from = working->GetPixel(x, y) & 0xFFFFFF;
    const uint32_t to = ToRef(fFill) & 0xFFFFFF;
    // Filling with the colour already there would change nothing, so the picture is not marked as
    // modified.
    if (from == to)
        return;
    // One mark for each pixel of the bounds, indexed from their top left corner.
    std::vector<uint8_t> seen(size_t(b.width) * size_t(b.height), 0);
    std::deque<std::pair<int32_t, int32_t>> queue { { x, y } };
    seen[size_t(y - b.y) * size_t(b.width) + size_t(x - b.x)] = 1;
    while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        working->SetPixel(px, py, to);
        // Only the four side neighbours count, so the fill does not slip through a diagonal gap.
        const int32_t next[4][2] = { { px + 1, py }, { px - 1, py }, { px, py + 1 }, { px, py - 1 } };
        for (const auto& n : next) {
            if (n[0] < b.x || n[1] < b.y || n[0] >= b.x + b.width || n[1] >= b.y + b.height)
                continue;
            uint8_t& mark = seen[size_t(n[1] - b.y) * size_t(b.width) + size_t(n[0] - b.x)];
            if (mark || (working->GetPixel(n[0], n[1]) & 0xFFFFFF) != from)
                continue;
            // Marked when queued, not when painted: a waiting pixel still has the start colour,
            // and its other neighbours would queue it again.
            mark = 1;
            queue.emplace_back(n[0], n[1]);
        }
    }
    fModified = true;
}

// ---- Mouse ---------------------------------------------------------------------------

void VIconEditorView::MouseDown(int32_t x, int32_t y, uint16_t modifiers, bool doubleClick)
{
    if (fData == nullptr || fPlaying)
        return;
    Send(kNoticeActive);
    // Comes before BeginEditing, so a read-only picture can be zoomed and no question is asked for
    // it.
    if (fTool == kToolZoom) {
        if (fZoom < kMaxZoom)
            ZoomIn();
        return;
    }
    // A result of 2 also stops here: that click was spent on the question.
    if (BeginEditing() != 1)
        return;
    const VPoint p = ToPicture(x, y);
    // An existing selection takes the press before any tool does. A press outside drops it and
    // does nothing else; drawing starts with the next press.
    if (VIconSelection* selection = fData->Selection()) {
        const SelectionHit hit = selection->HitTest(p.x, p.y);
        if (hit == kHitNothing) {
            DropSelection();
            return;
        }
        if (doubleClick && selection->KindTag() == kTextSelectionTag) {
            Send(kNoticeEditText);
            return;
        }
        // Alt with Shift clones before the drag begins. DragStep leaves both axes free for this
        // pair, whereas either key alone holds one axis.
        if ((modifiers & kIconAlt) && (modifiers & kIconShift))
            selection->AddClone();
        fDrag = std::make_unique<Drag>();
        fDrag->tool = -int16_t(hit); // a selection drag: the negative hit part
        fDrag->startX = fDrag->lastX = p.x;
        fDrag->startY = fDrag->lastY = p.y;
        fDrag->previous = selection->Position();
        return;
    }
    // Keeps the work done so far, so that the reverts during a line or shape drag take back no
    // more than the new shape.
    fData->Commit();
    fDrag = std::make_unique<Drag>();
    fDrag->savedTool = fTool;
    fDrag->tool = fTool;
    // Alt turns the press into a colour pick: the fill colour for the pen picker and the fill
    // tool, the pen colour for the others. fTool itself does not change.
    if (modifiers & kIconAlt)
        fDrag->tool = (fTool == kToolPenPicker || fTool == kToolFill) ? kToolFillPicker : kToolPenPicker;
    fDrag->startX = fDrag->lastX = p.x;
    fDrag->startY = fDrag->lastY = p.y;
    const VRect b = Bounds();
    const bool inside = p.x >= b.x && p.y >= b.y && p.x < b.x + b.width && p.y < b.y + b.height;
    // The fill is complete at the press. The drag is removed so that later moves do nothing, and
    // the notice is sent here because FinishDrag will not run.
    if (fDrag->tool == kToolFill) {
        if (inside)
            FloodFill(p.x, p.y);
        fDrag.reset();
        Send(kNoticeClicked);
        return;
    }
    if (fDrag->tool == kToolLasso)
        fDrag->lasso.emplace_back(p.x, p.y);
    fStatus[kStatusShape].clear();
    // The press is the first move: a click alone paints or picks.
    DragStep(p.x, p.y, modifiers);
}

void VIconEditorView::MouseMove(int32_t x, int32_t y, uint16_t modifiers)
{
    const VPoint p = ToPicture(x, y);
    const VRect b = Bounds();
    // The position is shown only while the mouse is within the bounds, and is empty elsewhere.
    fStatus[kStatusMouse] = fData != nullptr && p.x >= b.x && p.y >= b.y && p.x < b.x + b.width &&
                                    p.y < b.y + b.height
                                ? std::to_string(p.x) + "," + std::to_string(p.y)
                                : "";
    if (fDrag != nullptr)
        DragStep(p.x, p.y, modifiers);
}

void VIconEditorView::MouseUp(int32_t x, int32_t y, uint16_t modifiers)
{
    // Presses that started no drag, such as zooming, filling or a refusal, end here.
    if (fDrag == nullptr)
        return;
    // Takes the release point as a last step before the drag is closed.
    MouseMove(x, y, modifiers);
    FinishDrag();
}

void VIconEditorView::DragStep(int32_t x, int32_t y, uint16_t modifiers)
{
    Drag& d = *fDrag;
    VOffscreenPainter* w = fData->GetWorkingPainter();
    if (w == nullptr)
        return;
    const VRect bounds = Bounds();
    if (d.tool < 0) {
        VIconSelection* selection = fData->Selection();
        if (selection == nullptr)
            return;
        // Measured from the press and applied to the position at the press, so nothing adds up
        // between steps and moving back restores the exact rectangle.
        int32_t dx = x - d.startX, dy = y - d.startY;
        // Shift alone permits vertical change only, Alt alone horizontal only. This holds for
        // resizing too.
        if ((modifiers & kIconShift) && !(modifiers & kIconAlt))
            dx = 0;
        if ((modifiers & kIconAlt) && !(modifiers & kIconShift))
            dy = 0;
        VRect r = d.previous;
        switch (-d.tool) {
        case kHitInside: r = VRect(r.x + dx, r.y + dy, r.width, r.height); break;
        // The edges opposite the dragged corner stay fixed. Moving the top left corner of a 20 by
        // 20 selection at 10,10 by 3,2 gives 13,12 with a size of 17 by 18.
        case kHitTopLeft: r = VRect::FromEdges(r.x + dx, r.y + dy, r.x + r.width, r.y + r.height); break;
        case kHitTopRight: r = VRect::FromEdges(r.x, r.y + dy, r.x + r.width + dx, r.y + r.height); break;
        case kHitBottomRight: r = VRect::FromEdges(r.x, r.y, r.x + r.width + dx, r.y + r.height + dy); break;
        case kHitBottomLeft: r = VRect::FromEdges(r.x + dx, r.y, r.x + r.width, r.y + r.height + dy); break;
        default: break;
        }
        // Dragging a corner past its opposite stops at one pixel and never gives a negative size.
        r.width = std::max(1, r.width);
        r.height = std::max(1, r.height);
        selection->MoveTo(r);
        fStatus[kStatusShape] = std::to_string(r.width) + "," + std::to_string(r.height);
        fModified = true;
        return;
    }
    w->SetLineRGBColor(ToRef(fPen));
    w->SetFillPattern(kSolid);
    switch (d.tool) {
    case kToolPencil: {
        if (modifiers & kIconShift) {
            const int32_t adx = std::abs(x - d.startX), ady = std::abs(y - d.startY);
            // The axis is settled by the first step whose distances differ and then holds for the
            // drag: 5 across and 2 down gives horizontal. The press itself has two distances of 0
            // and decides nothing.
            if (d.axis == 0 && adx != ady)
                d.axis = adx < ady ? 2 : 1;
            if (d.axis == 1)
                y = d.startY;
            else if (d.axis == 2)
                x = d.startX;
        }
        w->SetFillRGBColor(ToRef(fPen));
        DrawThickLine(*w, d.lastX, d.lastY, x, y, fPenSize);
        fModified = true;
        break;
    }
    case kToolEraser:
        // The eraser paints in the current fill colour, not in a fixed white.
        w->SetFillRGBColor(ToRef(fFill));
        DrawThickLine(*w, d.lastX, d.lastY, x, y, fPenSize);
        fModified = true;
        break;
    case kToolLine: {
        // Takes away the line of the previous step, so that one line follows the mouse.
        fData->RevertRect(VRect(0, 0, fData->Width(), fData->Height()));
        int32_t ex = x, ey = y;
        const int32_t dx = ex - d.startX, dy = ey - d.startY;
        if (modifiers & kIconShift) {
            const int32_t ax = std::abs(dx), ay = std::abs(dy);
            const int32_t small = std::min(ax, ay), large = std::max(ax, ay);
            // Shift snaps to straight or diagonal. A drag of 10 by 4 has 8 <= 10 and becomes
            // horizontal; 10 by 7 has 14 > 10 and becomes a diagonal of 7 by 7.
            if (small * 2 <= large) {
                if (ax >= ay)
                    ey = d.startY;
                else
                    ex = d.startX;
            } else {
                ex = d.startX + (dx < 0 ? -small : small);
                ey = d.startY + (dy < 0 ? -small : small);
            }
        }
        ex = std::clamp(ex, 0, int32_t(fData->Width()));
        ey = std::clamp(ey, 0, int32_t(fData->Height()));
        w->SetFillRGBColor(ToRef(fPen));
        // Alt gives a line one pixel thick. It must be pressed after the drag has begun, since Alt
        // at the press selects a picker.
        DrawThickLine(*w, d.startX, d.startY, ex, ey, (modifiers & kIconAlt) ? 1 : fPenSize);
        fStatus[kStatusShape] = std::to_string(ex - d.startX) + "," + std::to_string(ey - d.startY);
        fModified = true;
        break;
    }
    case kToolPenPicker:
    case kToolFillPicker: {
        if (x < bounds.x || y < bounds.y || x >= bounds.x + bounds.width || y >= bounds.y + bounds.height)
            break;
        const uint32_t colour = FromRef(w->GetPixel(x, y) & 0xFFFFFF);
        // Goes through DoCommand so that the field, the command's value and the states change
        // together. The colour follows the mouse while the button is held.
        DoCommand(d.tool == kToolPenPicker ? kCmdPenColour : kCmdFillColour, int32_t(colour));
        break;
    }
    case kToolLasso:
        // The trace is a guide only: it does not mark the picture as modified, and FinishDrag
        // reverts it.
        w->SetFillRGBColor(kBlack);
        DrawThickLine(*w, d.lastX, d.lastY, x, y, 1);
        d.lasso.emplace_back(x, y);
        break;
    default:
        if (IsShapeTool(d.tool)) {
            fData->RevertRect(VRect(0, 0, fData->Width(), fData->Height()));
            const int32_t dx = x - d.startX, dy = y - d.startY;
            // The width is at least 1 but the height may be 0, so a click without Shift leaves a
            // rectangle too flat for FinishDrag to make a selection.
            int32_t width = std::max(1, std::abs(dx)), height = std::abs(dy);
            if (modifiers & kIconShift)
                width = height = std::min(width, std::max(1, height));
            VRect r;
            // With Control the press is the centre and the shape grows both ways. Otherwise a drag
            // to the left or up is one pixel larger, to take in the pressed pixel: from 10 to 7 it
            // covers 7 to 10.
            if (modifiers & kIconControl)
                r = VRect(d.startX - width, d.startY - height, 2 * width, 2 * height);
            else
                r = VRect(dx < 0 ? d.startX - width : d.startX, dy < 0 ? d.startY - height : d.startY,
                          width + (dx < 0 ? 1 : 0), height + (dy < 0 ? 1 : 0));
            d.shape = r;
            const bool filled = d.tool == kToolFilledRect || d.tool == kToolFilledOval;
            // Selection and text tools draw a thin black outline that FinishDrag removes, so they
            // do not set fModified below.
            const bool rubber = d.tool == kToolText || IsSelectionTool(d.tool);
            w->SetLineSize(rubber ? 1 : fPenSize);
            w->SetLineRGBColor(rubber ? kBlack : ToRef(fPen));
            w->SetFillRGBColor(ToRef(filled ? fFill : fPen));
            const bool oval = d.tool == kToolOval || d.tool == kToolFilledOval || d.tool == kToolOvalSelection;
            if (filled)
                oval ? w->FillAndFrameOval(VOval(r.x, r.y, r.width, r.height)) : w->FillAndFrameRect(r);
            else
                oval ? w->FrameOval(r.x, r.y, r.width, r.height) : w->FrameRect(r);
            w->SetLineSize(1);
            fStatus[kStatusShape] = std::to_string(r.width) + "," + std::to_string(r.height);
            if (!rubber)
                fModified = true;
        }
        break;
    }
    d.lastX = x;
    d.lastY = y;
}

void VIconEditorView::FinishDrag()
{
    // Taken out of fDrag first, so that the view has no drag any more when the notice goes out,
    // and the state is freed on every return.
    std::unique_ptr<Drag> done = std::move(fDrag);
    VOffscreenPainter* w = fData->GetWorkingPainter();
    if (w != nullptr) {
        // Puts the painter back to black on white with a thin line, as the tools leave their own
        // colours and sizes in it.
        w->SetLineRGBColor(kBlack);
        w->SetFillRGBColor(kWhite);
        w->SetBackRGBColor(kWhite);
        w->SetFillPattern(kSolid);
        w->SetLineSize(1);
    }
    fStatus[kStatusShape].clear();
    // A moved or resized selection is already in place and needs nothing more.
    if (done->tool < 0 || w == nullptr)
        return;
    const int16_t tool = done->tool;
    if (IsSelectionTool(tool) || tool == kToolText) {
        // Must come before a selection is built: it takes its pixels from the working painter, and
        // the outline would be among them.
        fData->Revert();
        VRect r = done->shape;
        if (tool == kToolLasso) {
            // The limits start reversed, so the first point sets all four. Right and bottom lie
            // one past the last pixel.
            int32_t l = INT32_MAX, t = INT32_MAX, rr = INT32_MIN, b = INT32_MIN;
            for (const auto& [px, py] : done->lasso) {
                l = std::min(l, px), t = std::min(t, py), rr = std::max(rr, px + 1), b = std::max(b, py + 1);
            }
            // Fewer than three points enclose nothing; the empty rectangle then makes no
            // selection.
            r = done->lasso.size() < 3 ? VRect(0, 0, 0, 0) : VRect::FromEdges(l, t, rr, b);
        }
        if (r.width >= 1 && r.height >= 1) {
            const VRect pict = Bounds();
            std::unique_ptr<VIconSelection> selection;
            // A shape that leaves the bounds becomes a region cut to them, whichever tool drew it.
            // Text is handled before this, as its frame may reach outside.
            const bool outside =
                r.x < pict.x || r.y < pict.y || r.x + r.width > pict.x + pict.width || r.y + r.height > pict.y + pict.height;
            if (tool == kToolText) {
                selection = std::make_unique<VIconTexteSelection>(r);
                selection->ShowHandles(true);
            } else if (outside) {
                VRegion region;
                if (tool == kToolOvalSelection) {
                    VRegion oval(VOval(r.x, r.y, r.width, r.height));
                    oval.IntersectWith(pict);
                    selection = std::make_unique<VIconRegionSelection>(w, VRect(oval), oval);
                } else if (tool == kToolLasso) {
                    VPolygon polygon;
                    for (const auto& [px, py] : done->lasso)
                        polygon.AddPoint(px, py);
                    VRegion shape(polygon);
                    shape.IntersectWith(pict);
                    selection = std::make_unique<VIconRegionSelection>(w, VRect(shape), shape);
                } else {
                    VRect inside = r;
                    inside.Intersect(pict);
                    VRegion shape(inside.x, inside.y, inside.width, inside.height);
                    selection = std::make_unique<VIconRegionSelection>(w, inside, shape);
                }
            } else if (tool == kToolRectSelection) {
                selection = std::make_unique<VIconRectSelection>(w, r);
            } else if (tool == kToolOvalSelection) {
                selection = std::make_unique<VIconOvalSelection>(w, r);
            } else {
                VPolygon polygon;
                for (const auto& [px, py] : done->lasso)
                    polygon.AddPoint(px, py);
                selection = std::make_unique<VIconLassoSelection>(w, r, polygon);
            }
            // Cutting to the bounds can leave nothing, so the result is measured again.
            if (selection != nullptr && selection->Position().width >= 1 && selection->Position().height >= 1) {
                // The selection already has its pixels from the working painter. Erasing in the
                // committed one means that a later Revert shows the gap and not the pixels that
                // were lifted out.
                if (VOffscreenPainter* committed = fData->GetCommittedPainter())
                    selection->EraseArea(*committed);
                fData->SetSelection(std::move(selection));
            }
        }
    }
    Send(kNoticeClicked);
    UpdateCommandStates();
}

bool VIconEditorView::Key(char16_t key, uint16_t modifiers)
{
    // Keys mean something here only while there is a selection; false leaves them to the caller.
    if (fData == nullptr || fData->Selection() == nullptr)
        return false;
    VIconSelection* selection = fData->Selection();
    VRect r = selection->Position();
    const VRect b = Bounds();
    switch (key) {
    case 28: case 29: case 30: case 31: {
        // In this grid mode Control with an arrow changes the cell and leaves the selection where
        // it is.
        if ((modifiers & kIconControl) && fData->GridMode() == 1) {
            if (key == 28) fData->PreviousColumn();
            else if (key == 29) fData->NextColumn();
            else if (key == 30) fData->PreviousRow();
            else fData->NextRow();
            return true;
        }
        const int32_t dx = key == 28 ? -1 : (key == 29 ? 1 : 0), dy = key == 30 ? -1 : (key == 31 ? 1 : 0);
        const VRect moved(r.x + dx, r.y + dy, r.width, r.height);
        // A step that would cross the bounds is left out completely, but the key still counts as
        // handled.
        if (moved.x >= b.x && moved.y >= b.y && moved.x + moved.width <= b.x + b.width &&
            moved.y + moved.height <= b.y + b.height)
            selection->MoveTo(moved);
        return true;
    }
    case 8:
        DoCommand(kCmdClear, 0);
        return true;
    case 3:
        if (modifiers & kIconShift)
            selection->AddClone();
        else
            DropSelection();
        UpdateCommandStates();
        return true;
    default:
        return false;
    }
}

// ---- Commands ------------------------------------------------------------------------

void VIconEditorView::DoCommand(int16_t command, int32_t value)
{
    // Fetched once for all cases. After SetSelection this pointer may no longer be valid, so a
    // case must not use it from there on.
    VIconSelection* selection = fData != nullptr ? fData->Selection() : nullptr;
    switch (command) {
    case kCmdUndo:
        if (fData == nullptr)
            break;
        // With a selection tool active the selection undoes its own last change first; -1 tells
        // that the selection itself has to go. In other cases the picture returns to its last
        // commit.
        if (IsSelectionTool(fTool) && selection != nullptr) {
            if (VOffscreenPainter* committed = fData->GetCommittedPainter())
                if (selection->Undo(*committed) == -1) {
                    fData->SetSelection(nullptr);
                    fData->Revert();
                }
        } else {
            fData->Revert();
        }
        break;
    case kCmdCut:
        if (selection == nullptr)
            break;
        {
            VClipScrap scrap;
            scrap.Clear();
            selection->Copy(scrap);
        }
        // The order matters: copy, remove the selection, then revert. The committed picture
        // already has the lifted area erased, so the gap appears.
        fData->SetSelection(nullptr);
        fData->Revert();
        fModified = true;
        break;
    case kCmdCopy:
        if (selection != nullptr) {
            VClipScrap scrap;
            scrap.Clear();
            selection->Copy(scrap);
        }
        break;
    case kCmdPaste: {
        // Nothing is pasted over an existing selection. Either form of consent from BeginEditing
        // will do, as no click is involved.
        if (fData == nullptr || selection != nullptr || BeginEditing() == 0)
            break;
        VClipScrap scrap;
        if (!scrap.HasKind(0x50494354 /* 'PICT' */))
            break;
        fData->Commit();
        std::unique_ptr<VIconSelection> pasted = VIconSelection::Paste(scrap);
        if (pasted == nullptr)
            break;
        const OSType shape = pasted->ShapeCode();
        // The tool follows the shape of the pasted selection. Undo acts on a selection only while
        // a selection tool is active, so another tool here would bypass it.
        fTool = shape == kShapeOval ? kToolOvalSelection
                                    : (shape == kShapePolygon || shape == kShapeRegion ? kToolLasso : kToolRectSelection);
        VRect at = pasted->Position();
        // Pasted at the top left corner with its size unchanged, wherever it was copied from.
        pasted->SetPosition(VRect(0, 0, at.width, at.height));
        fData->SetSelection(std::move(pasted));
        fModified = true;
        break;
    }
    case kCmdClear:
        if (selection != nullptr) {
            // A selection is only flagged as cleared. Without one the bounds are painted white,
            // provided the picture is already open; no question is asked for this.
            selection->SetCleared(true);
        } else if (fData != nullptr && !fData->IsReadOnly() && fData->IsOpen()) {
            // Committed first, so that Undo brings back the picture as it was just before
            // clearing.
            fData->Commit();
            if (VOffscreenPainter* w = fData->GetWorkingPainter()) {
                w->SetFillRGBColor(kWhite);
                w->SetFillPattern(kSolid);
                w->PaintRect(Bounds());
            }
            fModified = true;
        }
        break;
    case kCmdSelectAll:
        if (fData == nullptr || selection != nullptr || BeginEditing() == 0)
            break;
        fData->Commit();
        if (VOffscreenPainter* w = fData->GetWorkingPainter()) {
            // Built from the working pixels before the same area is erased in the committed
            // picture, as in FinishDrag.
            auto all = std::make_unique<VIconRectSelection>(w, Bounds());
            if (VOffscreenPainter* committed = fData->GetCommittedPainter())
                all->EraseArea(*committed);
            fData->SetSelection(std::move(all));
            fTool = kToolRectSelection;
        }
        break;
    case kCmdTool: SelectTool(int16_t(value), false); break;
    // The group's value is a button's command number, so the base is taken off to get the tool.
    case kCmdToolButtons: SelectTool(int16_t(value - kCmdToolButtons), false); break;
    case kCmdZoomIn:
        if (IsCommandEnabled(kCmdZoomIn))
            ZoomIn();
        break;
    case kCmdZoomOut:
        if (IsCommandEnabled(kCmdZoomOut))
            ZoomOut();
        break;
    case kCmdGrid: fGrid = value != 0; break;
    case kCmdPenColour:
        fPen = uint32_t(value) & 0xFFFFFF;
        SetValue(kCmdPenColour, int32_t(fPen));
        break;
    case kCmdFillColour:
        fFill = uint32_t(value) & 0xFFFFFF;
        SetValue(kCmdFillColour, int32_t(fFill));
        break;
    case kCmdPattern: {
        const int32_t count = fPatterns.size() >= 2 ? int32_t(uint16_t(fPatterns[0] << 8 | fPatterns[1])) : 0;
        // Values start at 2: value 2 reads from byte 2, right after the count, and value 3 from
        // byte 10. The last valid value is therefore count + 1, and the stored size is checked as
        // well.
        if (value >= 2 && value <= count + 1 && size_t(8 * value - 14 + 8) <= fPatterns.size())
            std::memcpy(fPattern, fPatterns.data() + 8 * value - 14, 8);
        break;
    }
    case kCmdFillSelection:
        if (selection != nullptr) {
            selection->FillWithColour(ToRef(fFill), ToRef(fPen), fPattern);
            fModified = true;
        }
        break;
    case kCmdZoom:
        // A value outside this range is ignored, not brought to the nearest limit.
        if (value >= 1 && value <= 10)
            SetZoom(int16_t(value));
        break;
    case kCmdPenSize:
        fPenSize = int16_t(std::max(1, value));
        SetValue(kCmdPenSizeValue, fPenSize);
        break;
    // The size is taken from the stored command value, not from the argument.
    case kCmdPenSizeValue: fPenSize = int16_t(std::max(1, CommandValue(kCmdPenSizeValue))); break;
    default: break;
    }
    UpdateCommandStates();
}

void VIconEditorView::UpdateCommandStates()
{
    const bool editable = fData != nullptr && !fData->IsReadOnly();
    SetCommandOn(kCmdZoomIn, fData != nullptr && fZoom < 20);
    SetCommandOn(kCmdZoomOut, fZoom >= 2);
    // The tool buttons are off while the cells play; colours and pen size stay available in an
    // editable picture.
    for (int16_t c : { kCmdToolButtons, kCmdPenColour, kCmdFillColour, kCmdPenSizeValue })
        SetCommandOn(c, editable && !(c == kCmdToolButtons && fPlaying));
    SetValue(kStatusReadOnly, editable ? 0 : 1);
}

bool VIconEditorView::IsCommandEnabled(int16_t command) const
{
    // Commands 1 to 7 are worked out from the current state on each call. The others come from the
    // stored table, where a missing entry means disabled.
    if (command >= 1 && command <= 7)
        return (EditCommandBits() >> (command - 1)) & 1;
    const auto it = fEnabled.find(command);
    return it != fEnabled.end() && it->second;
}

int32_t VIconEditorView::CommandValue(int16_t command) const
{
    const auto it = fValues.find(command);
    return it != fValues.end() ? it->second : 0;
}

uint32_t VIconEditorView::EditCommandBits() const
{
    // Bit n - 1 stands for command n. 49 enables 1, 5 and 6; with a selection 61 adds 3 and 4, and
    // without one 113 adds 7.
    if (fData == nullptr)
        return 49;
    return fData->Selection() != nullptr ? 61 : 113;
}

std::string VIconEditorView::Status(int16_t command) const
{
    const auto it = fStatus.find(command);
    return it != fStatus.end() ? it->second : std::string();
}

// ---- Drawing -------------------------------------------------------------------------

void VIconEditorView::Draw(VPainter& painter)
{
    // PictureRect already takes the scroll into account, so the origin is shifted for DrawVisible
    // to work in plain view coordinates.
    painter.PushOrigin(GetScrollX(), GetScrollY());
    DrawVisible(painter);
    painter.PopOrigin();
}

void VIconEditorView::DrawVisible(VPainter& painter)
{
    painter.SetFillRGBColor(gdi::RGB(0xE0, 0xE0, 0xE0));
    painter.SetFillPattern(kSolid);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
    if (fData == nullptr)
        return;
    const VRect r = PictureRect();
    // The frame lies one pixel outside the picture and is drawn when at least one axis leaves a
    // margin.
    if (r.width < GetWidth() || r.height < GetHeight()) {
        painter.SetLineRGBColor(kBlack);
        painter.SetLineSize(1);
        painter.FrameRect(r.x - 1, r.y - 1, r.width + 2, r.height + 2);
    }
    const VRect source(0, 0, fData->Width(), fData->Height());
    // Once open, the working state is shown, with strokes not yet committed; before that the
    // source picture is drawn directly.
    if (fData->IsOpen())
        fData->DrawWorking(source, painter, r, 0);
    else
        fData->DrawSourcePicture(painter, r);
    // Below zoom 3 the lines would cover half of the picture or more. They start one zoomed pixel
    // in, so the outer edges stay free.
    if (fGrid && fZoom >= 3) {
        painter.SetLineRGBColor(kWhite);
        for (int32_t gx = r.x + fZoom; gx < r.x + r.width; gx += fZoom)
            painter.DrawLine(gx, r.y, gx, r.y + r.height);
        for (int32_t gy = r.y + fZoom; gy < r.y + r.height; gy += fZoom)
            painter.DrawLine(r.x, gy, r.x + r.width, gy);
    }
}

int16_t VIconEditorView::CursorAt(int32_t x, int32_t y, uint16_t modifiers) const
{
    const VRect r = PictureRect();
    if (fData == nullptr || x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height)
        return 0;
    // Tested before read-only, because zooming works on such pictures too.
    if (fTool == kToolZoom)
        return (modifiers & kIconControl) ? kCursorZoomOut : kCursorZoomIn;
    if (fData->IsReadOnly())
        return kCursorReadOnly;
    // The selection is asked before Alt and the tool, in the same order as MouseDown, so the
    // cursor announces what a press will do.
    if (const VIconSelection* selection = fData->Selection()) {
        const VPoint p = ToPicture(x, y);
        switch (selection->HitTest(p.x, p.y)) {
        case kHitInside: return kCursorMove;
        case kHitTopLeft:
        case kHitBottomRight: return kCursorDiagonal1;
        case kHitTopRight:
        case kHitBottomLeft: return kCursorDiagonal2;
        default: return 0;
        }
    }
    if (modifiers & kIconAlt)
        return kCursorPicker;
    return ToolCursor(fTool);
}
