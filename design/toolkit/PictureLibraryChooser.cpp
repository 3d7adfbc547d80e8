/*
 * Shows a picture library as thumbnails or one-line rows and joins a dialog's area to the chooser
 * that draws them. Two parallel families do the drawing: one keeps number and name in its items,
 * the other reads the number from the library while painting. A thumbnail is made when first drawn
 * and stays in its item until forgotten, after which an idle pass redraws the chooser.
 * AttachPictChooserArea routes an area's draw, click, wheel and key messages through a plug-in to
 * its hosted chooser. A drag out of the area stores the edited picture before it is tracked.
 */
#include "design/toolkit/PictureLibraryChooser.h"

#include "design/formeditor/DragIn.h"
#include "design/formeditor/FormResource.h"
#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "framework/core/VFramework.h"
#include "framework/core/VString.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VDial7Q.h"
#include "framework/windows/VDragDrop.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VTracking.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "host/Gdi.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"
#include "framework/files/VResourceFile.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

// The name is cut to its first 80 bytes, the same limit SetName keeps.
XPictLibChooserItem1::XPictLibChooserItem1(int16_t id, int16_t index, const std::string& name, bool hidden)
    : fId(id), fIndex(index), fHidden(hidden), fName(name.substr(0, 80))
{
}

// Defined here, where VPicture is a complete type: the header only declares it, and the unique_ptr
// needs the whole class to delete the thumbnail.
XPictLibChooserItem1::~XPictLibChooserItem1() = default;

// Takes ownership: the thumbnail held before is deleted, and null empties the item so that its
// next drawing as a thumbnail makes a new one.
void XPictLibChooserItem1::SetThumbnail(VPicture* thumbnail) { fThumbnail.reset(thumbnail); }

XPictLibChooser1::XPictLibChooser1(VFrame* parent, int16_t cellWidth, int16_t cellHeight,
    const std::vector<VObject*>* items, int32_t selectionCode, int32_t activateCode, const VRect* rect)
    : VChooser(parent, cellWidth, cellHeight, items, selectionCode, activateCode, rect)
{
    // fDisplayMode starts at -1, so this call is not taken for a repeat and really sets the row
    // cell size.
    SetDisplayMode(1);
}

XPictLibChooser1::~XPictLibChooser1() = default;

// Mode 0 has a fixed cell, mode 1 a cell as wide as the chooser. Another value is remembered but
// leaves the cell size alone, and DrawCell then paints nothing.
void XPictLibChooser1::SetDisplayMode(int16_t mode)
{
    if (mode == fDisplayMode)
        return;
    fDisplayMode = mode;
    if (mode == 0)
        SetCellSize(kPictCellWidth, kPictCellHeight);
    else if (mode == 1)
        SetCellSize(int16_t(std::max<int32_t>(GetWidth(), 1)), kPictRowHeight);
}

// The base class resizes first. In row mode the cell is then refitted to the new width, at least
// 1, because CellAt divides by the cell width.
void XPictLibChooser1::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VChooser::SetSize(width, height, redraw);
    // Rows run the whole width.
    if (fDisplayMode == 1)
        SetCellSize(int16_t(std::max<int32_t>(width, 1)), kPictRowHeight);
}

// Takes content coordinates, so the caller adds the scroll first. With cells of 80 x 82 in 3
// columns, the point (170, 100) is in row 1, column 2, and gives 1 * 3 + 2 + 1 = 6; with only 5
// items the place is blank and gives 0.
int32_t XPictLibChooser1::CellAt(int32_t x, int32_t y) const
{
    int16_t width, height;
    CellSize(&width, &height);
    int32_t rows, columns;
    Grid(&rows, &columns);
    // Without the right-hand limit a point beyond the last column would count as a cell of the
    // next row: with 3 columns of 80, x = 250 divides to column 3, which is the first cell one row
    // down.
    if (x < 0 || y < 0 || x >= columns * width)
        return 0;
    const int32_t index = (y / height) * columns + x / width + 1;
    return index <= CountItems() ? index : 0;
}

void XPictLibChooser1::DrawCell(VPainter& painter, VObject* object, bool selected)
{
    // An object of another class gives null here and its cell is left unpainted.
    auto* item = dynamic_cast<XPictLibChooserItem1*>(object);
    if (item == nullptr || !fDrawingEnabled)
        return;
    if (fDisplayMode == 0)
        DrawThumbnail(painter, *item, selected);
    else if (fDisplayMode == 1)
        DrawRow(painter, *item, selected);
}

// Loads the entry, draws it into an offscreen box and wraps the result in a new VPicture that the
// caller owns. Each failure on the way (no library, no item, no image data, no bitmap) gives null,
// which callers treat as a cell without a picture.
VPicture* MakePictureThumbnail(VResLib* library, int16_t index)
{
    if (library == nullptr)
        return nullptr;
    Handle handle = library->LoadItem(index);
    if (handle == nullptr)
        return nullptr;
    // The lock keeps the block in place while its raw pointer is read. Putting the saved state
    // back, instead of simply unlocking, preserves a lock that someone else already held.
    const uint8_t state = TbHandleGetState(handle);
    TbHandleLock(handle);
    VPicture picture(new VPictData(*handle, TbHandleGetSize(handle)));
    TbHandleSetState(handle, state);
    const VImageData* data = picture.GetImageData();
    VOffscreenPainter box(kPictThumbBoxWidth, kPictThumbBoxHeight, 32);
    if (data == nullptr || box.GetDC() == nullptr)
        return nullptr;
    // The box is painted white first because the fitted picture may cover only part of it; the
    // margins keep this white.
    box.SetFillRGB(255, 255, 255);
    box.SetFillPattern(6);
    box.PaintRect(0, 0, kPictThumbBoxWidth, kPictThumbBoxHeight);
    const VRect fitted = FitPictureInBox(data->GetWidth(), data->GetHeight(),
        VRect(0, 0, kPictThumbBoxWidth, kPictThumbBoxHeight));
    picture.SetPosition(fitted.x, fitted.y);
    picture.SetSize(fitted.width, fitted.height);
    picture.displayMode = 5;
    box.DrawPicture(picture, 1.0);
    VPictData* pixels = box.MakePict();
    return pixels != nullptr ? new VPicture(pixels) : nullptr;
}

// Looks the picture up by the item's index, not its number, so the index must follow the entry's
// place in the library.
VPicture* XPictLibChooser1::MakeThumbnail(XPictLibChooserItem1& item) { return MakePictureThumbnail(fLibrary, item.Index()); }

// Paints background, frame, picture and caption in that order, each over the one before. The
// thumbnail is made here on demand, so cells that are never drawn cost no loading.
void XPictLibChooser1::DrawThumbnail(VPainter& painter, XPictLibChooserItem1& item, bool selected)
{
    int16_t width, height;
    CellSize(&width, &height);
    painter.SetFillPattern(6);
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, width, height);
    if (selected) {
        painter.SetFillColor(30);
        painter.PaintRect(0, 0, width, height);
    }
    painter.SetLineColor(10);
    painter.SetLineSize(1.0);
    // The frame is one pixel larger than the picture on each side: it starts at 4 and is 71 x 62,
    // while the 69 x 60 thumbnail starts at 5.
    painter.FrameRect(4, 4, kPictThumbBoxWidth + 2, kPictThumbBoxHeight + 2);
    // A failed attempt leaves the item empty, so it is tried again the next time the cell is
    // drawn.
    if (item.Thumbnail() == nullptr) {
        if (gCursor != nullptr)
            gCursor->SetCursor(4);
        item.SetThumbnail(MakeThumbnail(item));
        if (gCursor != nullptr)
            gCursor->SetCursor(0);
    }
    if (VPicture* thumbnail = item.Thumbnail()) {
        thumbnail->SetPosition(5, 5);
        thumbnail->SetSize(kPictThumbBoxWidth, kPictThumbBoxHeight);
        thumbnail->displayMode = 5;
        painter.DrawPicture(*thumbnail, 1.0);
    }
    const std::string caption = fCaptionByNumber ? std::to_string(item.Id()) : item.Name();
    // The selection's text colour keeps the caption readable on its fill.
    if (item.IsHidden())
        painter.SetTextRGB(255, 0, 0);
    else if (selected)
        painter.SetTextColor(28);
    else
        painter.SetTextRGB(0, 0, 0);
    // In a cell 82 high the caption starts at 66, exactly where the frame ends (4 + 62), and takes
    // 14 pixels.
    painter.DrawTextInBox(VStr<255>(caption.c_str()), 1, 1, 4, height - 16, width - 8, 14, true);
    // Back to black, so that the colour of a hidden or selected item does not carry over to what
    // this painter draws next.
    painter.SetTextRGB(0, 0, 0);
}

// Number and name are drawn into the same rectangle, told apart by their alignment. The fill
// leaves one pixel column free at each side of the row.
void XPictLibChooser1::DrawRow(VPainter& painter, XPictLibChooserItem1& item, bool selected)
{
    int16_t width, height;
    CellSize(&width, &height);
    painter.SetFillPattern(6);
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(1, 0, width - 2, height);
    if (selected) {
        painter.SetFillColor(30);
        painter.PaintRect(1, 0, width - 2, height);
        painter.SetTextColor(28);
    } else {
        painter.SetTextColor(25);
    }
    // Set after the selection's colour, so a hidden picture stays red even while selected.
    if (item.IsHidden())
        painter.SetTextRGB(255, 0, 0);
    const VRect text(2, 2, width - 4, height - 4);
    painter.DrawTextInBox(VStr<255>(std::to_string(item.Id()).c_str()), 2, 1, text, false);
    painter.DrawTextInBox(VStr<255>(item.Name().c_str()), 0, 1, text, true);
    painter.SetTextRGB(0, 0, 0);
}

// Does not draw by itself. It only raises the flag, so several items forgotten in a row cost one
// redraw, and DrawThumbnail makes the new picture when the cell is next painted.
void XPictLibChooser1::ForgetThumbnail(XPictLibChooserItem1* item)
{
    if (item == nullptr)
        return;
    item->SetThumbnail(nullptr);
    fRedrawPending = true;
}

bool XPictLibChooser1::Idle(uint32_t ticks)
{
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFA to 6 is 12
    // ticks.
    if (ticks - fLastIdle < 10)
        return false;
    fLastIdle = ticks;
    // While drawing is disabled the request stays pending and is served by a later pass.
    if (!fRedrawPending || !fDrawingEnabled)
        return false;
    // Cleared before the redraw, so a request raised during it is kept for the next pass. The
    // request is also used up, with true returned, when the chooser is not shown or has no parent.
    fRedrawPending = false;
    if (IsShown() && GetParent() != nullptr)
        Invalidate(kInvalImmediate);
    return true;
}

// Holds no number or name; the chooser asks the library for the number by this index at each
// drawing.
XPictLibChooserItem::XPictLibChooserItem(int16_t index, bool hidden) : fIndex(index), fHidden(hidden) { }

XPictLibChooserItem::~XPictLibChooserItem() = default;

void XPictLibChooserItem::SetThumbnail(VPicture* thumbnail) { fThumbnail.reset(thumbnail); }

XPictLibChooser::XPictLibChooser(VFrame* parent, int16_t cellWidth, int16_t cellHeight,
    const std::vector<VObject*>* items, int32_t selectionCode, int32_t activateCode, const VRect* rect)
    : VChooser(parent, cellWidth, cellHeight, items, selectionCode, activateCode, rect)
{
    SetDisplayMode(1);
}

XPictLibChooser::~XPictLibChooser() = default;

// Works as in the other family but with rows of 16 pixels. The row width is the chooser's width at
// the moment of the switch.
void XPictLibChooser::SetDisplayMode(int16_t mode)
{
    if (mode == fDisplayMode)
        return;
    fDisplayMode = mode;
    if (mode == 0)
        SetCellSize(kPictCellWidth, kPictCellHeight);
    else if (mode == 1)
        SetCellSize(int16_t(std::max<int32_t>(GetWidth(), 1)), kPictDialogRowHeight);
}

// Accepts only this family's items; an item of the other family fails the cast and is skipped,
// since the two classes are unrelated below VObject.
void XPictLibChooser::DrawCell(VPainter& painter, VObject* object, bool selected)
{
    auto* item = dynamic_cast<XPictLibChooserItem*>(object);
    if (item == nullptr || !fDrawingEnabled)
        return;
    if (fDisplayMode == 0)
        DrawThumbnail(painter, *item, selected);
    else if (fDisplayMode == 1)
        DrawRow(painter, *item, selected);
}

void XPictLibChooser::DrawThumbnail(VPainter& painter, XPictLibChooserItem& item, bool selected)
{
    int16_t width, height;
    CellSize(&width, &height);
    painter.SetFillPattern(6);
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, width, height);
    if (selected) {
        painter.SetFillColor(30);
        painter.PaintRect(0, 0, width, height);
    }
    painter.SetLineColor(10);
    painter.SetLineSize(1.0);
    painter.FrameRect(4, 4, kPictThumbBoxWidth + 2, kPictThumbBoxHeight + 2);
    if (item.Thumbnail() == nullptr) {
        if (gCursor != nullptr)
            gCursor->SetCursor(4);
        // Made from the chooser's library; with none set the result is null and the cell shows
        // only its frame and caption.
        item.SetThumbnail(MakePictureThumbnail(fLibrary, item.Index()));
        if (gCursor != nullptr)
            gCursor->SetCursor(0);
    }
    if (VPicture* thumbnail = item.Thumbnail()) {
        thumbnail->SetPosition(5, 5);
        thumbnail->SetSize(kPictThumbBoxWidth, kPictThumbBoxHeight);
        thumbnail->displayMode = 5;
        painter.DrawPicture(*thumbnail, 1.0);
    }
    // Read at each drawing, so a renumbered entry shows its new number without any change to the
    // item. Without a library the caption is 0.
    const int16_t id = fLibrary != nullptr ? fLibrary->GetItemId(item.Index()) : int16_t(0);
    if (item.IsHidden())
        painter.SetTextRGB(255, 0, 0);
    else if (selected)
        painter.SetTextColor(28);
    else
        painter.SetTextRGB(0, 0, 0);
    // The number at the top of the caption's band.
    painter.DrawTextInBox(VStr<255>(std::to_string(id).c_str()), 1, 0, 4, height - 16, width - 8, 14, true);
    painter.SetTextRGB(0, 0, 0);
}

void XPictLibChooser::DrawRow(VPainter& painter, XPictLibChooserItem& item, bool selected)
{
    int16_t width, height;
    CellSize(&width, &height);
    painter.SetFillPattern(6);
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(1, 0, width - 2, height);
    if (selected) {
        painter.SetFillColor(30);
        painter.PaintRect(1, 0, width - 2, height);
        painter.SetTextColor(28);
    } else {
        painter.SetTextColor(25);
    }
    if (item.IsHidden())
        painter.SetTextRGB(255, 0, 0);
    const int16_t id = fLibrary != nullptr ? fLibrary->GetItemId(item.Index()) : int16_t(0);
    // The box starts at 2 and is width - 20 wide, so the right-aligned number ends 18 pixels
    // before the row's edge.
    painter.DrawTextInBox(VStr<255>(std::to_string(id).c_str()), 2, 1, VRect(2, 2, width - 20, height - 4), false);
    painter.SetTextRGB(0, 0, 0);
}

// Same arrangement as in the other family: the flag waits for Idle, and the thumbnail is made
// again only when its cell is painted in mode 0.
void XPictLibChooser::ForgetThumbnail(XPictLibChooserItem* item)
{
    if (item == nullptr)
        return;
    item->SetThumbnail(nullptr);
    fRedrawPending = true;
}

// At most one redraw in 10 ticks; a request that comes sooner waits for a later call.
bool XPictLibChooser::Idle(uint32_t ticks)
{
    if (ticks - fLastIdle < 10)
        return false;
    fLastIdle = ticks;
    if (!fRedrawPending || !fDrawingEnabled)
        return false;
    fRedrawPending = false;
    if (IsShown() && GetParent() != nullptr)
        Invalidate(kInvalImmediate);
    return true;
}

// Really moves the chooser's scroll, not just the picture's view of it. The scroll position is
// therefore read only after ScrollChooserToSelection has run.
Handle DrawChooserShowingSelection(XPictLibChooser1& chooser)
{
    ScrollChooserToSelection(chooser);
    const int32_t height = chooser.GetHeight(), top = chooser.GetScrollY();
    VOffscreenPainter painter(chooser.GetWidth(), height, 32);
    if (painter.GetDC() == nullptr)
        return nullptr;
    // Shifts the content so that the first visible pixel lands at the bitmap's corner: scrolled
    // down by 164, content row 164 is drawn at 0.
    painter.PushOrigin(-chooser.GetScrollX(), -top);
    chooser.Draw(painter);
    painter.PopOrigin();
    return painter.MakePictHandle();
}

VPictChooserArea::VPictChooserArea(VObject* dialog, const VString& name, bool formHasArea) : VPlugIn(dialog, name)
{
    if (formHasArea) {
        VDragDropProperties properties;
        properties.SetActions(kPictureDragKind);
        properties.AddFlavor(1, 1, u"__OBJECT_LIBRARY__");
        properties.AddFlavor(1, 0, u"__OBJECT7Q__");
        SetDragProperties(&properties);
    }
}

VPictChooserArea::~VPictChooserArea()
{
    // The area's handler holds a bare pointer to this plug-in, so it must be removed before the
    // plug-in goes. The dialog is used here and must still exist.
    if (fAttachedTo != nullptr)
        AttachPictChooserArea(*fAttachedTo, fAttachedArea, nullptr);
}

// Runs until the mouse has moved far enough or nextMouse returns false. Distance is measured from
// the press and per axis: a move of (4, 0) starts a drag, one of (3, 3) does not, and a slow drift
// adds up.
bool VPictChooserArea::DragStarts(VPoint start, const std::function<bool(VPoint*)>& nextMouse, bool anyItem) const
{
    if (!SelectedDraggable(anyItem))
        return false;
    VPoint at;
    while (nextMouse(&at))
        if (std::abs(at.x - start.x) >= kDragStartDistance || std::abs(at.y - start.y) >= kDragStartDistance)
            return true;
    return false;
}

bool VPictChooserArea::MouseDragStarts(TbPoint start) const
{
    // The point of a release already taken counts too: a drag the program was slow to
    // follow is still a drag, dropped where it was let go.
    bool released = false;
    return DragStarts(VPoint(start.h, start.v), [&released](VPoint* at) {
        if (released)
            return false;
        // The button is read before the position, so the call that first finds it released still
        // delivers a point; the call after that ends the loop.
        released = !MouseStillDown();
        TbPoint mouse {};
        TbMouseGetGlobal(&mouse);
        *at = VPoint(mouse.h, mouse.v);
        return true;
    });
}

// Halves are whole numbers: a 69 x 60 outline around (100, 50) starts at (66, 20).
VRect VPictChooserArea::DragOutline(VPoint start, int16_t width, int16_t height)
{
    return VRect(start.x - width / 2, start.y - height / 2, width, height);
}

void VPictChooserArea::DrawContent(VPainter& painter, int32_t width, int32_t height)
{
    painter.SetFillPattern(6);
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, width, height);
    if (fHosted == nullptr)
        return;
    // The chooser takes its size from the area here, before drawing, without asking for a redraw
    // of its own. In row mode this can also refit the rows.
    if (fHosted->GetWidth() != width || fHosted->GetHeight() != height)
        fHosted->SetSize(width, height, 0);
    painter.PushOrigin(-fHosted->GetScrollX(), -fHosted->GetScrollY());
    fHosted->Draw(painter);
    // The origin is restored before the frame is drawn; otherwise the frame would scroll away with
    // the cells.
    painter.PopOrigin();
    // The area's edge, as a framed list's.
    painter.SetLineRGB(128, 128, 128);
    painter.SetLineSize(1.0);
    painter.FrameRect(0, 0, width, height);
}

// One notch moves one row, and the clamp keeps the content from leaving the area. With 10 rows of
// 18 in a height of 100 the limit is 80, so one notch down from 70 stops at 80 instead of 88.
void VPictChooserArea::Wheel(int32_t notches)
{
    if (fHosted == nullptr || notches == 0)
        return;
    int16_t width, height;
    fHosted->CellSize(&width, &height);
    int32_t rows, columns;
    fHosted->Grid(&rows, &columns);
    const int32_t most = std::max<int32_t>(rows * height - fHosted->GetHeight(), 0);
    fHosted->ScrollToY(std::clamp<int32_t>(fHosted->GetScrollY() - notches * height, 0, most), false, 0);
}

bool VPictChooserArea::Key(const TbEventRecord& event)
{
    if (fHosted == nullptr)
        return false;
    // Remembered before the chooser sees the key, since KeyDown may move the selection.
    const int32_t was = fHosted->Selection();
    const int32_t code = EventKeyCode(event);
    // A result other than 0 means the chooser did not take the key, and neither hook is called.
    if (fHosted->KeyDown(event) != 0)
        return false;
    // Activation comes first: when Return or Enter is reported through activated, selectionChanged
    // is not called for the same key.
    if ((code == kKeyReturn || code == kKeyEnter) && activated)
        activated();
    else if (fHosted->Selection() != was && selectionChanged)
        selectionChanged();
    return true;
}

bool VPictChooserArea::RepeatsPress(int32_t cell, uint32_t when)
{
    const bool twice = cell != 0 && cell == fLastCell && when - fLastWhen <= TbDoubleClickTime();
    // Forgetting the cell after a double press makes the third press a first one again: three
    // quick presses on one cell give false, true, false. Cell 0 never counts as a repeat.
    fLastCell = twice ? 0 : cell;
    fLastWhen = when;
    return twice;
}

// Scrolls by the least amount that shows the whole selected cell. With 3 columns, cells 82 high
// and a height of 200, selection 8 lies in row 2 from 164 to 246, so a scroll of 0 becomes 46.
void ScrollChooserToSelection(VChooser& chooser)
{
    int16_t cellWidth, cellHeight;
    chooser.CellSize(&cellWidth, &cellHeight);
    int32_t rows, columns;
    chooser.Grid(&rows, &columns);
    const int32_t height = chooser.GetHeight();
    int32_t top = chooser.GetScrollY();
    if (chooser.Selection() > 0 && columns > 0) {
        const int32_t cellTop = ((chooser.Selection() - 1) / columns) * cellHeight;
        if (cellTop < top)
            top = cellTop;
        else if (cellTop + cellHeight > top + height)
            top = cellTop + cellHeight - height;
    }
    // Applied without a selection too, so a list that became shorter is pulled back into range.
    top = std::clamp<int32_t>(top, 0, std::max<int32_t>(rows * cellHeight - height, 0));
    chooser.ScrollToY(top, false, 0);
}

// The handler keeps pointers to the dialog and the plug-in, so both must outlive the attachment.
// The plug-in remembers only the last dialog and area given, and its destructor detaches just that
// one; attach it to one area at a time.
bool AttachPictChooserArea(VDial7Q& dialog, const std::string& area, VPictChooserArea* plugIn)
{
    DialogHandle handle = DialogOfContextId(dialog.Context());
    if (handle == nullptr)
        return false;
    if (plugIn == nullptr) {
        SetDialogAreaProc(handle, area.c_str(), nullptr, 0);
        return true;
    }
    plugIn->fAttachedTo = &dialog;
    plugIn->fAttachedArea = area;
    const std::string name = area;
    // Drawn through a bitmap of the area's size: every pixel of it is the chooser's.
    auto paint = [handle, name, plugIn]() {
        // The rectangle is asked for at each painting, so the drawing follows an area that was
        // moved or resized.
        TbRect r {};
        GetDialogObjectRect(handle, name.c_str(), &r);
        const int32_t width = r.right - r.left, height = r.bottom - r.top;
        gdi::HDC dc = TbPortCurrent() != nullptr ? TbPortGetDC() : nullptr;
        if (width <= 0 || height <= 0 || dc == nullptr)
            return;
        VOffscreenPainter painter(width, height, 32);
        if (painter.GetDC() == nullptr)
            return;
        plugIn->DrawContent(painter, width, height);
        gdi::BitBlt(dc, r.left, r.top, width, height, painter.GetDC(), 0, 0, gdi::SRCCOPY);
        TbOrd4403();
        TbWindowsMarkScreenChanged();
    };
    // Returns 1 for a message it handled and 0 for one it left alone. Presses, wheel turns and
    // taken keys repaint at once, because the hooks and the chooser may have changed selection or
    // scroll.
    SetDialogAreaProc(handle, area.c_str(), [owner = &dialog, plugIn, paint](DialogHandle, int32_t message, intptr_t data) -> int32_t {
        const TbEventRecord& event = DialogAreaEvent();
        switch (message) {
        case kDialogAreaDrawMessage: paint(); return 1;
        case kDialogAreaClickMessage: {
            const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
            if (click == nullptr || !plugIn->press)
                return 0;
            // The event's point is the window's.
            TbWindow* window = owner->GetWindow() != 0 ? TbWindowFromId(owner->GetWindow()) : nullptr;
            // TbPoint takes v before h. For a window at top 200, left 300, an event at v 40, h 25
            // becomes v 240, h 325; with no window the point stays as it is.
            const TbPoint global { int16_t(event.where.v + (window ? window->bounds.top : 0)),
                                   int16_t(event.where.h + (window ? window->bounds.left : 0)) };
            // Serves only to compare one press with the next, so it is not checked against the
            // number of items: a blank place after the last item still gets a cell number. Places
            // outside the columns give 0.
            int32_t cell = 0;
            if (VChooser* chooser = plugIn->HostedChooser()) {
                int16_t w, h;
                chooser->CellSize(&w, &h);
                int32_t rows, columns;
                chooser->Grid(&rows, &columns);
                const int32_t x = click->where.h + chooser->GetScrollX(), y = click->where.v + chooser->GetScrollY();
                if (x >= 0 && y >= 0 && w > 0 && h > 0 && x / w < columns)
                    cell = (y / h) * columns + x / w + 1;
            }
            // RepeatsPress stands first so that it runs and records the press even when the dialog
            // already reports a double click.
            const bool twice = plugIn->RepeatsPress(cell, event.when) || click->doubleClick;
            // The hook must leave the plug-in alive, since paint uses it straight afterwards.
            plugIn->press(click->where.h, click->where.v, twice, global);
            paint();
            return 1;
        }
        case kDialogAreaWheelMessage:
            // The low word is read as a signed number: 0xFFFF is one notch down, not 65535 up.
            plugIn->Wheel(int16_t(event.message & 0xFFFF));
            paint();
            return 1;
        case kDialogAreaKeyMessage:
            if (event.what != kEventKeyDown && event.what != kEventAutoKey)
                return 0;
            if (!plugIn->Key(event))
                return 0;
            paint();
            return 1;
        default: return 0;
        }
    }, 0);
    return true;
}

VIconPictChooserPlugIn1::VIconPictChooserPlugIn1(VObject* dialog, const VString& name, bool formHasArea)
    : VPictChooserArea(dialog, name, formHasArea)
{
    if (gApplicationResFile != nullptr)
        LoadCommands(gApplicationResFile, 550);
}

bool VIconPictChooserPlugIn1::SelectedDraggable(bool anyItem) const
{
    // The cast is unchecked, so the chooser may hold only XPictLibChooserItem1 objects.
    auto* item = fChooser != nullptr ? static_cast<XPictLibChooserItem1*>(fChooser->SelectedItem()) : nullptr;
    return item != nullptr && (anyItem || !item->IsHidden());
}

void FillLibraryPictureDrag(FormDrag* drag, int16_t id, int32_t cell, const TbWindow* window, bool cells,
                            int16_t rows, int16_t columns, int16_t width, int16_t height)
{
    drag->source.window = FormDropSource::kPictureLibrary;
    drag->source.list = "ext_ListImage";
    drag->source.item = cell;
    drag->source.itemExists = true;
    drag->source.other = window;
    drag->picture = id;
    // The rows, columns and size that follow are filled in either way; this flag says whether they
    // describe an array of cells.
    drag->pictureLayoutKnown = cells;
    drag->pictureRows = rows;
    drag->pictureColumns = columns;
    drag->pictureWidth = width;
    drag->pictureHeight = height;
}

bool DragLibraryPictureOut(VPictureLibraryEditor& editor, int32_t cell, const TbWindow* window)
{
    const int16_t index = editor.Selected();
    if (index < 0)
        return false;
    // Stored before anything is read back, so that the number, the size and the array record below
    // belong to the picture as edited.
    editor.StoreEditedPicture(index, false);
    VResLib& library = editor.Library();
    const VIconEditorPictData* data = editor.PictData();
    // Without picture data the size is 0 x 0 and the array record is not loaded, so the drag
    // carries the picture as a whole.
    const int16_t width = data != nullptr ? data->FullWidth() : 0, height = data != nullptr ? data->FullHeight() : 0;
    int16_t rows = 1, columns = 1;
    bool cells = false;
    if (Handle record = data != nullptr ? library.LoadItemOfType(index, kPictureArrayType) : nullptr) {
        const PictureArrayFields fields = EnsurePictureArrayRecord(record);
        // The counts are tested before the divisions, which keeps a zero from being a divisor. A
        // picture 96 x 32 with 3 columns and 1 row has cells of 32 x 32 and passes; one 2 pixels
        // wide with 3 columns gives 0 and is dragged whole, as 1 x 1.
        cells = fields.array != 0 && fields.columns >= 1 && fields.rows >= 1 && width / fields.columns >= 1 &&
                height / fields.rows >= 1;
        if (cells) {
            rows = fields.rows;
            columns = fields.columns;
        }
    }
    FormDrag drag;
    FillLibraryPictureDrag(&drag, library.GetItemId(index), cell, window, cells, rows, columns, width, height);
    return TrackFormDragIn(drag);
}
