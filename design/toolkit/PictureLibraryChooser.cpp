#include "design/toolkit/PictureLibraryChooser.h"

#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "framework/core/VFramework.h"
#include "framework/core/VString.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VDragDrop.h"
#include "framework/files/VResourceFile.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

XPictLibChooserItem1::XPictLibChooserItem1(int16_t id, int16_t index, const std::string& name, bool hidden)
    : fId(id), fIndex(index), fHidden(hidden), fName(name.substr(0, 80))
{
}

XPictLibChooserItem1::~XPictLibChooserItem1() = default;

void XPictLibChooserItem1::SetThumbnail(VPicture* thumbnail) { fThumbnail.reset(thumbnail); }

XPictLibChooser1::XPictLibChooser1(VFrame* parent, int16_t cellWidth, int16_t cellHeight,
    const std::vector<VObject*>* items, int32_t selectionCode, int32_t activateCode, const VRect* rect)
    : VChooser(parent, cellWidth, cellHeight, items, selectionCode, activateCode, rect)
{
    SetDisplayMode(1);
}

XPictLibChooser1::~XPictLibChooser1() = default;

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

void XPictLibChooser1::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VChooser::SetSize(width, height, redraw);
    // Rows run the whole width.
    if (fDisplayMode == 1)
        SetCellSize(int16_t(std::max<int32_t>(width, 1)), kPictRowHeight);
}

int32_t XPictLibChooser1::CellAt(int32_t x, int32_t y) const
{
    int16_t width, height;
    CellSize(&width, &height);
    int32_t rows, columns;
    Grid(&rows, &columns);
    if (x < 0 || y < 0 || x >= columns * width)
        return 0;
    const int32_t index = (y / height) * columns + x / width + 1;
    return index <= CountItems() ? index : 0;
}

void XPictLibChooser1::DrawCell(VPainter& painter, VObject* object, bool selected)
{
    auto* item = dynamic_cast<XPictLibChooserItem1*>(object);
    if (item == nullptr || !fDrawingEnabled)
        return;
    if (fDisplayMode == 0)
        DrawThumbnail(painter, *item, selected);
    else if (fDisplayMode == 1)
        DrawRow(painter, *item, selected);
}

VPicture* XPictLibChooser1::MakeThumbnail(XPictLibChooserItem1& item)
{
    if (fLibrary == nullptr)
        return nullptr;
    Handle handle = fLibrary->LoadItem(item.Index());
    if (handle == nullptr)
        return nullptr;
    const uint8_t state = TbHandleGetState(handle);
    TbHandleLock(handle);
    VPicture picture(new VPictData(*handle, TbHandleGetSize(handle)));
    TbHandleSetState(handle, state);
    const VImageData* data = picture.GetImageData();
    VOffscreenPainter box(kPictThumbBoxWidth, kPictThumbBoxHeight, 32);
    if (data == nullptr || box.GetDC() == nullptr)
        return nullptr;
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
    painter.FrameRect(4, 4, kPictThumbBoxWidth + 2, kPictThumbBoxHeight + 2);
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
    painter.DrawTextInBox(VStr<255>(caption.c_str()), 1, 1, 4, height - 16, width - 8, 14, true);
    painter.SetTextRGB(0, 0, 0);
}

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
    if (item.IsHidden())
        painter.SetTextRGB(255, 0, 0);
    const VRect text(2, 2, width - 4, height - 4);
    painter.DrawTextInBox(VStr<255>(std::to_string(item.Id()).c_str()), 2, 1, text, false);
    painter.DrawTextInBox(VStr<255>(item.Name().c_str()), 0, 1, text, true);
    painter.SetTextRGB(0, 0, 0);
}

void XPictLibChooser1::ForgetThumbnail(XPictLibChooserItem1* item)
{
    if (item == nullptr)
        return;
    item->SetThumbnail(nullptr);
    fRedrawPending = true;
}

bool XPictLibChooser1::Idle(uint32_t ticks)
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

Handle DrawChooserShowingSelection(XPictLibChooser1& chooser)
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
    top = std::clamp<int32_t>(top, 0, std::max<int32_t>(rows * cellHeight - height, 0));
    chooser.ScrollToY(top, false, 0);
    VOffscreenPainter painter(chooser.GetWidth(), height, 32);
    if (painter.GetDC() == nullptr)
        return nullptr;
    painter.PushOrigin(-chooser.GetScrollX(), -top);
    chooser.Draw(painter);
    painter.PopOrigin();
    return painter.MakePictHandle();
}

VIconPictChooserPlugIn1::VIconPictChooserPlugIn1(VObject* dialog, const VString& name, bool formHasArea)
    : VPlugIn(dialog, name)
{
    if (formHasArea) {
        VDragDropProperties properties;
        properties.SetActions(kPictureDragKind);
        properties.AddFlavor(1, 1, u"__OBJECT_LIBRARY__");
        properties.AddFlavor(1, 0, u"__OBJECT7Q__");
        SetDragProperties(&properties);
    }
    if (gApplicationResFile != nullptr)
        LoadCommands(gApplicationResFile, 550);
}

bool VIconPictChooserPlugIn1::DragStarts(VPoint start, const std::function<bool(VPoint*)>& nextMouse,
                                         bool anyItem) const
{
    auto* item = fChooser != nullptr ? static_cast<XPictLibChooserItem1*>(fChooser->SelectedItem()) : nullptr;
    if (item == nullptr || (item->IsHidden() && !anyItem))
        return false;
    VPoint at;
    while (nextMouse(&at))
        if (std::abs(at.x - start.x) >= kDragStartDistance || std::abs(at.y - start.y) >= kDragStartDistance)
            return true;
    return false;
}

VRect VIconPictChooserPlugIn1::DragOutline(VPoint start, int16_t width, int16_t height)
{
    return VRect(start.x - width / 2, start.y - height / 2, width, height);
}
