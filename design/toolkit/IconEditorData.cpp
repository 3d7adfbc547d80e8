/*
 * Edits a picture by shuttling pixels between a working and a committed bitmap. Opening draws the
 * source into the working bitmap and copies it to the committed one; from then on Commit copies
 * one way and Revert the other, and closing with save records the committed bitmap as a result
 * that TakeResult hands over. A grid adds painter origins that turn cell-relative rectangles into
 * places in the whole picture. Structural edits therefore follow one order: Commit, build a new
 * bitmap, lift the origins, copy in whole-picture coordinates, update the size fields, then
 * AdoptCommitted, which derives the working bitmap from those fields.
 */
#include "design/toolkit/IconEditorData.h"

#include "framework/graphics/VImageParser.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VQuickTime.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>

namespace {

const uint32_t kWhite = gdi::RGB(255, 255, 255);
constexpr int16_t kSolidPattern = 6;

void Clear(VPainter& painter, const VRect& r)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    painter.SetFillRGBColor(kWhite);
    painter.SetFillPattern(kSolidPattern);
    painter.PaintRect(r);
}

} // namespace

// ---- VIconEditorData ----------------------------------------------------------------

VIconEditorData::VIconEditorData(OSType kind, bool preApproved) : fKind(kind), fPreApproved(preApproved ? 1 : 0) { }

// A result that was never taken still belongs to this object and goes with it. Once TakeResult has
// run, fResultTaken keeps the caller's objects from being deleted here.
VIconEditorData::~VIconEditorData()
{
    delete fWorking;
    delete fCommitted;
    if (!fResultTaken) {
        TbHandleDispose(fResult.pict);
        delete fResult.image;
        delete fResult.picture;
    }
}

// The upper limit of 32767 matches the int16_t fields that hold widths and heights. A painter
// without a device context counts as a failure, so callers need to test only for null.
std::unique_ptr<VOffscreenPainter> VIconEditorData::NewBitmap(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    auto bitmap = std::make_unique<VOffscreenPainter>(width, height, 0);
    if (bitmap->GetDC() == nullptr)
        return nullptr;
    Clear(*bitmap, VRect(0, 0, width, height));
    return bitmap;
}

// The rectangle is measured from each painter's own origin. With the committed origin moved to a
// cell, the same call copies between that cell and the corner of a cell-sized working bitmap.
void VIconEditorData::CopyWhole(VPainter& to, VPainter& from, int32_t width, int32_t height)
{
    const VRect r(0, 0, width, height);
    to.CopyBits(from, r, r, 0);
}

void VIconEditorData::SetSelection(std::unique_ptr<VIconSelection> selection) { fSelection = std::move(selection); }

// With a floating selection, only its stamped clones become permanent. Without clones the call
// returns early and the committed state stays as it was.
void VIconEditorData::Commit()
{
    if (!fWorking || !fCommitted)
        return;
    if (fSelection) {
        if (!fSelection->HasClones())
            return;
        // Takes the drawn selection off the working bitmap first, so that the copy below picks up
        // the clones but not the floating image.
        Revert();
        fSelection->StampClones(*fWorking, true);
    }
    CopyWhole(*fCommitted, *fWorking, fWidth, fHeight);
}

void VIconEditorData::RevertRect(const VRect& rect)
{
    if (fWorking && fCommitted)
        fWorking->CopyBits(*fCommitted, rect, rect, 0);
}

void VIconEditorData::Revert()
{
    if (fWorking && fCommitted)
        CopyWhole(*fWorking, *fCommitted, fWidth, fHeight);
}

// The selection is never kept as part of the working pixels: each draw restores the committed
// state and paints the selection anew, so moving it leaves no trail. While a selection floats,
// uncommitted drawing in the working bitmap is lost here.
void VIconEditorData::DrawWorking(const VRect& source, VPainter& painter, const VRect& destination, int32_t mode)
{
    if (!fWorking)
        return;
    if (fSelection) {
        Revert();
        fSelection->Draw(*fWorking);
    }
    painter.CopyBits(*fWorking, source, destination, mode);
}

void VIconEditorData::DrawCommitted(const VRect& source, VPainter& painter, const VRect& destination, int32_t mode)
{
    if (fCommitted)
        painter.CopyBits(*fCommitted, source, destination, mode);
}

void VIconEditorData::DrawSourcePicture(VPainter& painter, const VRect& rect) { painter.FillAndFrameRect(rect); }

// Takes ownership of both bitmaps, and does nothing unless both are given. A pointer that is
// already held is left alone, because deleting it first would leave the field pointing at freed
// memory.
void VIconEditorData::SetBitmaps(VOffscreenPainter* working, VOffscreenPainter* committed)
{
    if (!working || !committed)
        return;
    if (fSelection)
        Revert();
    if (working != fWorking) {
        delete fWorking;
        fWorking = working;
    }
    if (committed != fCommitted) {
        delete fCommitted;
        fCommitted = committed;
    }
}

// Both new bitmaps are made before anything is replaced, so a failed allocation leaves the old
// pair and size in force, though the Commit has already happened.
bool VIconEditorData::Resize(int16_t width, int16_t height, int16_t mode)
{
    if (!fWorking || !fCommitted)
        return false;
    Commit();
    std::unique_ptr<VOffscreenPainter> working = NewBitmap(width, height);
    std::unique_ptr<VOffscreenPainter> committed = NewBitmap(width, height);
    if (!working || !committed)
        return false;
    if (mode != 0) {
        working->CopyBits(*fCommitted, VRect(0, 0, fWidth, fHeight), VRect(0, 0, width, height), 0);
    } else {
        // Copies only the part common to both sizes: going from 32 x 32 to 48 x 16 keeps 32 x 16
        // pixels, and the 16 new columns stay white from NewBitmap.
        CopyWhole(*working, *fCommitted, std::min(fWidth, width), std::min(fHeight, height));
    }
    fWidth = width;
    fHeight = height;
    CopyWhole(*committed, *working, width, height);
    delete fWorking;
    delete fCommitted;
    fWorking = working.release();
    fCommitted = committed.release();
    return true;
}

// The base class only reports the state; the derived class makes the bitmaps and sets fOpen.
bool VIconEditorData::OpenForEditing() { return fOpen; }

// With keepBitmaps the pixels stay readable after closing, and the destructor frees them later.
// The selection goes in either case.
bool VIconEditorData::Close(bool, bool keepBitmaps)
{
    if (!fOpen)
        return false;
    if (!keepBitmaps) {
        delete fWorking;
        delete fCommitted;
        fWorking = fCommitted = nullptr;
    }
    fSelection.reset();
    fOpen = false;
    return true;
}

void VIconEditorData::SetReadOnly(OSType, bool readOnly) { fReadOnly = readOnly ? 1 : 0; }

// ---- VIconEditorPictData --------------------------------------------------------------

VIconEditorPictData::VIconEditorPictData(Handle pict, bool preApproved) : VIconEditorData(kIconKindPict, preApproved)
{
    if (pict != nullptr) {
        fSource = new VPicture(new VPictData(pict, false));
        fSourceOwned = true;
    }
    TakeSourceSize();
}

// fSourceOwned stays false, so neither opening nor the destructor deletes the caller's picture.
// Opening does drop the pointer to it.
VIconEditorPictData::VIconEditorPictData(VPicture* picture, bool preApproved)
    : VIconEditorData(kIconKindPicture, preApproved)
{
    fSource = picture;
    TakeSourceSize();
}

VIconEditorPictData::VIconEditorPictData(const VImageData& image, bool preApproved)
    : VIconEditorData(kIconKindImage, preApproved)
{
    // The clone may be of another type or missing; then there is no source and the size becomes 0
    // x 0.
    if (auto* copy = dynamic_cast<VImageData*>(image.Clone())) {
        fSource = new VPicture(copy);
        fSourceOwned = true;
    }
    TakeSourceSize();
}

VIconEditorPictData::VIconEditorPictData(const void* bytes, int32_t length, int32_t dataKind, bool preApproved)
    : VIconEditorData(kIconKindPict, preApproved)
{
    fSource = new VPicture(bytes, length, dataKind);
    fSourceOwned = true;
    TakeSourceSize();
}

VIconEditorPictData::~VIconEditorPictData()
{
    // The origins must come off while the bitmaps still exist, since the base destructor, which
    // runs after this one, deletes them.
    LiftOrigins();
    if (fSourceOwned)
        delete fSource;
}

// Without image data the size is 0 x 0, which NewBitmap refuses, so OpenForEditing then returns
// false.
void VIconEditorPictData::TakeSourceSize()
{
    const VImageData* data = fSource != nullptr ? fSource->GetImageData() : nullptr;
    const int32_t w = data != nullptr ? data->GetWidth() : 0, h = data != nullptr ? data->GetHeight() : 0;
    fWidth = fFullWidth = int16_t(std::clamp<int32_t>(w, 0, 32767));
    fHeight = fFullHeight = int16_t(std::clamp<int32_t>(h, 0, 32767));
}

// The two flags record which painter has an origin pushed, so each push is matched by one pop and
// a second call does nothing. Call this before deleting or replacing a bitmap, or the flag would
// describe a painter that is gone.
void VIconEditorPictData::LiftOrigins()
{
    if (fCommittedOnCell && fCommitted)
        fCommitted->PopOrigin();
    if (fWorkingOnCell && fWorking)
        fWorking->PopOrigin();
    fCommittedOnCell = fWorkingOnCell = false;
}

void VIconEditorPictData::PlaceOrigins()
{
    // Starting from no origins keeps pushes from piling up when the cell changes.
    LiftOrigins();
    if (fGridMode == 0)
        return;
    // With cells of 32 x 16, column 2 and row 1 put the origin at (64, 16).
    const int32_t dx = int32_t(fColumn) * fCellWidth, dy = int32_t(fRow) * fCellHeight;
    if (fCommitted) {
        fCommitted->PushOrigin(dx, dy);
        fCommittedOnCell = true;
    }
    if (fGridMode == 2 && fWorking) {
        fWorking->PushOrigin(dx, dy);
        fWorkingOnCell = true;
    }
}

// Mode 1 can use the base version because fWidth and fHeight are the cell size there. In mode 2
// they are the full size, so the cell size is passed instead, and nothing is copied while a
// selection floats.
void VIconEditorPictData::Commit()
{
    if (fGridMode != 2) {
        VIconEditorData::Commit();
        return;
    }
    if (!fSelection && fWorking && fCommitted)
        CopyWhole(*fCommitted, *fWorking, fCellWidth, fCellHeight);
}

void VIconEditorPictData::Revert()
{
    if (fGridMode != 2) {
        VIconEditorData::Revert();
        return;
    }
    // The rectangle reaches two pixels past the cell on every side, the band that DrawCellFrame
    // uses: a 32 x 32 cell asks for 36 x 36 pixels from (-2, -2).
    if (fWorking && fCommitted)
        RevertRect(VRect(-2, -2, fCellWidth + 4, fCellHeight + 4));
}

// Callers give the source in whole-picture coordinates, so the origins come off for the copy and
// go back on afterwards.
void VIconEditorPictData::DrawCommitted(const VRect& source, VPainter& painter, const VRect& destination, int32_t mode)
{
    const bool onCell = fCommittedOnCell;
    if (onCell)
        LiftOrigins();
    VIconEditorData::DrawCommitted(source, painter, destination, mode);
    if (onCell)
        PlaceOrigins();
}

void VIconEditorPictData::DrawSourcePicture(VPainter& painter, const VRect& rect)
{
    if (fOpen)
        return;
    painter.FillAndFrameRect(rect);
    if (!fSource)
        return;
    // The picture may belong to the caller, so its position, size and display mode are saved here
    // and put back after drawing.
    const VRect bounds(fSource->x, fSource->y, fSource->width, fSource->height);
    const int16_t display = fSource->displayMode;
    fSource->SetPosition(rect.x, rect.y);
    fSource->SetSize(rect.width, rect.height);
    fSource->displayMode = 5;
    painter.DrawPicture(*fSource, 1.0);
    fSource->displayMode = display;
    fSource->SetPosition(bounds.x, bounds.y);
    fSource->SetSize(bounds.width, bounds.height);
}

// Renders the source at full size into new bitmaps and then lets go of it; from here on the pixels
// are the only copy this object works with. When already open it returns true and changes nothing;
// when read-only and closed it returns false.
bool VIconEditorPictData::OpenForEditing()
{
    if (fOpen || fReadOnly)
        return fOpen;
    std::unique_ptr<VOffscreenPainter> working = NewBitmap(fFullWidth, fFullHeight);
    std::unique_ptr<VOffscreenPainter> committed = NewBitmap(fFullWidth, fFullHeight);
    if (!working || !committed)
        return false;
    const VRect whole(0, 0, fFullWidth, fFullHeight);
    working->SetClipRect(whole, false);
    if (fSource != nullptr) {
        const VRect bounds(fSource->x, fSource->y, fSource->width, fSource->height);
        const int16_t display = fSource->displayMode;
        fSource->SetPosition(0, 0);
        fSource->SetSize(fFullWidth, fFullHeight);
        fSource->displayMode = 5;
        working->DrawPicture(*fSource, 1.0);
        fSource->displayMode = display;
        fSource->SetPosition(bounds.x, bounds.y);
        fSource->SetSize(bounds.width, bounds.height);
    }
    delete fWorking;
    delete fCommitted;
    fWorking = working.release();
    fCommitted = committed.release();
    fWidth = fFullWidth;
    fHeight = fFullHeight;
    // Calls the base version by name to copy the whole picture at the size just set, whatever the
    // grid mode.
    VIconEditorData::Commit();
    if (fSourceOwned)
        delete fSource;
    fSource = nullptr;
    fSourceOwned = false;
    fOpen = true;
    fPreApproved = 1;
    return true;
}

bool VIconEditorPictData::Close(bool save, bool keepBitmaps)
{
    if (!fOpen)
        return false;
    if (save) {
        // The selection has to be merged and removed before Commit: while it floats, Commit would
        // copy nothing in mode 2 and only its clones in the other modes.
        DropSelection(true);
        Commit();
        // The recording should cover the whole bitmap from its corner, not start at the current
        // cell.
        LiftOrigins();
        VPictData* recorded = fCommitted != nullptr ? fCommitted->MakePict() : nullptr;
        PlaceOrigins();
        // An earlier result that nobody took is freed before it is overwritten. One that was taken
        // belongs to the caller.
        if (!fResultTaken) {
            TbHandleDispose(fResult.pict);
            delete fResult.image;
            delete fResult.picture;
        }
        fResult = IconEditorResult {};
        fResultTaken = false;
        if (recorded != nullptr) {
            if (fKind == kIconKindPict) {
                // Detaching moves the handle out of the wrapper, so the wrapper can be deleted
                // while the handle lives on in the result.
                fResult.pict = recorded->DetachHandle();
                delete recorded;
            } else if (fKind == kIconKindImage) {
                fResult.image = recorded;
            } else {
                fResult.picture = new VPicture(recorded);
            }
        }
    }
    // The base Close deletes the bitmaps, so the origin flags must be cleared while the painters
    // can still be popped.
    if (!keepBitmaps)
        LiftOrigins();
    return VIconEditorData::Close(save, keepBitmaps);
}

// The source is inspected only while it exists, that is, before opening. A caller's false is
// overruled when the picture needs QuickTime and no version is present.
void VIconEditorPictData::SetReadOnly(OSType kind, bool readOnly)
{
    bool quickTime = false;
    if (fSource != nullptr)
        if (const VImageData* data = fSource->GetImageData())
            quickTime = data->GetImageKind() == kImagePict && HasQuickTimeCompression(data->GetHandle());
    VIconEditorData::SetReadOnly(kind, readOnly || (quickTime && GetQuickTimeVersion() == 0));
}

// Draws the selection into the working bitmap without its outline, so the outline does not become
// part of the picture. The pixels are not committed yet; a Commit must follow to keep them.
// Without deleteIt the selection goes on floating with its outline shown.
bool VIconEditorPictData::DropSelection(bool deleteIt)
{
    if (!fSelection)
        return false;
    Revert();
    fSelection->ShowOutline(false);
    if (fWorking)
        fSelection->Draw(*fWorking);
    if (deleteIt)
        fSelection.reset();
    else
        fSelection->ShowOutline(true);
    return true;
}

// Clearing fResult and setting fResultTaken passes ownership to the caller. Later calls return an
// empty result until another Close with save fills it.
IconEditorResult VIconEditorPictData::TakeResult()
{
    if (fOpen || fResultTaken)
        return {};
    fResultTaken = true;
    IconEditorResult result = fResult;
    fResult = IconEditorResult {};
    return result;
}

// ---- Grid ---------------------------------------------------------------------------------

void VIconEditorPictData::SetGrid(bool flag, int16_t columns, int16_t rows)
{
    fGridFlag = flag;
    if (columns > 0)
        fGridColumns = columns;
    if (rows > 0)
        fGridRows = rows;
    if (fGridColumns <= 0 || fGridRows <= 0)
        fGridFlag = false;
    // The pair -1, -1 keeps the stored counts, as any value below 1 does, but also applies a
    // cleared flag at once by leaving grid mode. With other values the current mode stays as it
    // is.
    if (columns == -1 && rows == -1) {
        fGridColumns = std::max<int16_t>(fGridColumns, 1);
        fGridRows = std::max<int16_t>(fGridRows, 1);
        if (!fGridFlag && fGridMode != 0)
            SetGridMode(0, 0, 0, false);
    }
}

void VIconEditorPictData::ApplyGrid(int16_t mode)
{
    if (fGridFlag)
        SetGridMode(mode, fGridColumns, fGridRows, true);
}

// Mode 0 leaves the grid; modes 1 and 2 enter it with a and b as cell counts or, without byCount,
// as the cell size in pixels. Bitmaps must exist, so the picture has to be open or closed with its
// bitmaps kept.
void VIconEditorPictData::SetGridMode(int16_t mode, int16_t a, int16_t b, bool byCount)
{
    if (!fWorking || !fCommitted)
        return;
    if (mode == 0) {
        if (fGridMode == 0)
            return;
        // Saves the current cell while the committed origin still sits on it; after LiftOrigins
        // the same copy would land in the top-left corner.
        Commit();
        const int16_t dx = int16_t(fColumn * fCellWidth), dy = int16_t(fRow * fCellHeight);
        const VRect cell(dx, dy, fCellWidth, fCellHeight);
        std::unique_ptr<VOffscreenPainter> working = NewBitmap(fFullWidth, fFullHeight);
        if (!working)
            return;
        LiftOrigins();
        if (fSelection) {
            // Kept where it lies in the whole picture.
            VRect p = fSelection->Position();
            // Selection positions are relative to the cell. One that touches the cell is shifted
            // by the cell's offset: in cell (2, 1) of 32 x 32 cells, (5, 5) becomes (69, 37).
            if (p.x < cell.width && p.y < cell.height && p.x + p.width > 0 && p.y + p.height > 0) {
                p.x += dx;
                p.y += dy;
                fSelection->SetPosition(p);
            }
        }
        fWidth = fFullWidth;
        fHeight = fFullHeight;
        fGridMode = 0;
        fColumn = fRow = fColumns = fRows = 0;
        delete fWorking;
        fWorking = working.release();
        SetBitmaps(fWorking, fCommitted);
        Revert();
        return;
    }
    if (mode != 1 && mode != 2)
        return;
    int32_t cw = a, ch = b;
    if (byCount) {
        if (a <= 0 || b <= 0)
            return;
        // Integer division drops the remainder: a width of 100 in 3 columns gives cells 33 wide,
        // and the last pixel column lies outside the grid.
        cw = fFullWidth / a;
        ch = fFullHeight / b;
    }
    if (cw < 1 || cw > fFullWidth || ch < 1 || ch > fFullHeight)
        return;
    // Passing through mode 0 restores a full-size working bitmap and full sizes, so switching
    // between modes 1 and 2 needs no path of its own.
    if (fGridMode != 0)
        SetGridMode(0, 0, 0, false);
    Commit();
    fCellWidth = int16_t(cw);
    fCellHeight = int16_t(ch);
    fColumn = fRow = 0;
    fColumns = int16_t(fFullWidth / cw);
    fRows = int16_t(fFullHeight / ch);
    if (mode == 2) {
        // Set before PlaceOrigins, which reads the mode to decide whether the working bitmap gets
        // an origin too. The clip below is then relative to the cell.
        fGridMode = 2;
        PlaceOrigins();
        fWorking->SetClipRect(VRect(0, 0, cw, ch), false);
        Revert();
        return;
    }
    // A grid of one cell as large as the picture can go on using the present working bitmap.
    if (cw != fWidth || ch != fHeight) {
        std::unique_ptr<VOffscreenPainter> working = NewBitmap(cw, ch);
        if (!working)
            return;
        delete fWorking;
        fWorking = working.release();
    }
    fGridMode = 1;
    // From here the base Commit and Revert copy just one cell, since they use these two fields.
    fWidth = int16_t(cw);
    fHeight = int16_t(ch);
    SetBitmaps(fWorking, fCommitted);
    PlaceOrigins();
    Revert();
}

void VIconEditorPictData::GetGridSize(int16_t* a, int16_t* b, bool counts) const
{
    if (!fGridFlag) {
        *a = *b = 1;
    } else if (counts) {
        *a = fGridColumns;
        *b = fGridRows;
    } else {
        *a = fCellWidth;
        *b = fCellHeight;
    }
}

void VIconEditorPictData::GetCurrentCell(int16_t* column, int16_t* row) const
{
    *column = fColumn;
    *row = fRow;
}

// Cells out of range are ignored, which includes every cell in mode 0, where the counts are 0.
// With originOnly just the origins move: nothing is committed and the working pixels are not
// reloaded.
void VIconEditorPictData::SelectCell(int16_t column, int16_t row, bool originOnly)
{
    if (column < 0 || row < 0 || column >= fColumns || row >= fRows)
        return;
    if (originOnly) {
        fColumn = column;
        fRow = row;
        PlaceOrigins();
        return;
    }
    if (fGridMode == 2) {
        Commit();
        Revert(); // wipes the old frame
        fColumn = column;
        fRow = row;
        PlaceOrigins();
        fWorking->SetClipRect(VRect(0, 0, fCellWidth, fCellHeight), false);
        Revert();
        DrawCellFrame();
    } else if (fGridMode == 1) {
        // Must come before the column and row change, or the edits of the old cell would be
        // written over the new one.
        Commit();
        fColumn = column;
        fRow = row;
        PlaceOrigins();
        Revert();
    }
}

// The frame exists only in the working bitmap. Commit copies just the cell's own rectangle in mode
// 2, so the margin outside it never reaches the committed picture. The clip is widened for the
// drawing and then restored, which keeps the tools inside the cell.
void VIconEditorPictData::DrawCellFrame()
{
    if (fGridMode != 2 || !fWorking)
        return;
    fWorking->SaveClip(false);
    fWorking->SetClipRect(VRect(-2, -2, fCellWidth + 4, fCellHeight + 4), false);
    fWorking->DrawThemeElement(16, 0, -2, -2, fCellWidth + 4, fCellHeight + 4, nullptr, nullptr);
    fWorking->DrawThemeElement(17, 0, -1, -1, fCellWidth + 2, fCellHeight + 2, nullptr, nullptr);
    fWorking->RestoreClip();
}

void VIconEditorPictData::PreviousColumn()
{
    if (fGridMode == 1 || fGridMode == 2)
        SelectCell(int16_t(fColumn - 1), fRow, false);
}

void VIconEditorPictData::NextColumn()
{
    if (fGridMode == 1 || fGridMode == 2)
        SelectCell(int16_t(fColumn + 1), fRow, false);
}

void VIconEditorPictData::PreviousRow()
{
    if (fGridMode == 1 || fGridMode == 2)
        SelectCell(fColumn, int16_t(fRow - 1), false);
}

void VIconEditorPictData::NextRow()
{
    if (fGridMode == 1 || fGridMode == 2)
        SelectCell(fColumn, int16_t(fRow + 1), false);
}

// Walks in reading order and wraps. In a grid of 3 x 2, cell (2, 0) leads to (0, 1) and the last
// cell (2, 1) leads back to (0, 0).
void VIconEditorPictData::NextCell()
{
    if (fGridMode != 1 && fGridMode != 2)
        return;
    if (fColumn + 1 < fColumns)
        SelectCell(int16_t(fColumn + 1), fRow, false);
    else if (fRow + 1 < fRows)
        SelectCell(0, int16_t(fRow + 1), false);
    else
        SelectCell(0, 0, false);
}

void VIconEditorPictData::GetCellMoves(bool* left, bool* right, bool* up, bool* down) const
{
    const bool grid = fGridMode == 1 || fGridMode == 2;
    *left = grid && fColumn > 0;
    *right = grid && fColumn + 1 < fColumns;
    *up = grid && fRow > 0;
    *down = grid && fRow + 1 < fRows;
}

// Takes ownership of the new committed bitmap. Callers must commit first and have the full size,
// cell size and current cell fields up to date, because the working bitmap and the origins are
// derived from them.
bool VIconEditorPictData::AdoptCommitted(std::unique_ptr<VOffscreenPainter> committed)
{
    std::unique_ptr<VOffscreenPainter> working =
        fGridMode == 1 ? NewBitmap(fCellWidth, fCellHeight) : NewBitmap(fFullWidth, fFullHeight);
    // Pops the origins from the old bitmaps before they are deleted; for callers that have already
    // lifted them this does nothing.
    LiftOrigins();
    delete fCommitted;
    fCommitted = committed.release();
    if (working) {
        delete fWorking;
        fWorking = working.release();
    }
    if (fGridMode == 1) {
        fWidth = fCellWidth;
        fHeight = fCellHeight;
    } else {
        fWidth = fFullWidth;
        fHeight = fFullHeight;
    }
    PlaceOrigins();
    // The new working bitmap has no clip yet, so the limit to the current cell is set again.
    if (fGridMode == 2)
        fWorking->SetClipRect(VRect(0, 0, fCellWidth, fCellHeight), false);
    Revert();
    return true;
}

// The grid keeps its size: later cells close up and the freed ones at the end turn white. Removing
// 2 cells at index 1 from 6 moves cells 3, 4 and 5 to 1, 2 and 3. A count that runs past the end
// just removes the rest.
bool VIconEditorPictData::RemoveCells(int16_t index, int16_t count)
{
    const int32_t cells = int32_t(fColumns) * fRows;
    if (!ActiveGrid() || index < 0 || index >= cells || count <= 0)
        return false;
    Commit();
    std::unique_ptr<VOffscreenPainter> made = NewBitmap(fFullWidth, fFullHeight);
    if (!made)
        return false;
    LiftOrigins();
    int32_t next = 0;
    for (int32_t n = 0; n < cells; ++n) {
        if (n >= index && n < index + count)
            continue;
        const VRect from((n % fColumns) * fCellWidth, (n / fColumns) * fCellHeight, fCellWidth, fCellHeight);
        const VRect to((next % fColumns) * fCellWidth, (next / fColumns) * fCellHeight, fCellWidth, fCellHeight);
        made->CopyBits(*fCommitted, from, to, 0);
        ++next;
    }
    return AdoptCommitted(std::move(made));
}

bool VIconEditorPictData::InsertCells(int16_t index, int16_t count, bool blank, int16_t source)
{
    const int32_t cells = int32_t(fColumns) * fRows;
    // An index equal to the number of cells appends. ActiveGrid also guarantees at least one
    // column, which the division below needs.
    if (!ActiveGrid() || count <= 0 || index < 0 || index > cells)
        return false;
    const int32_t total = cells + count;
    // Rounds up to whole rows: 6 cells plus 1 in 3 columns make (7 + 2) / 3 = 3 rows, and the two
    // places left over stay white.
    const int32_t rows = (total + fColumns - 1) / fColumns;
    if (rows <= 0 || rows * fCellHeight > 32767)
        return false;
    Commit();
    std::unique_ptr<VOffscreenPainter> made = NewBitmap(int32_t(fColumns) * fCellWidth, rows * fCellHeight);
    if (!made)
        return false;
    LiftOrigins();
    auto cellRect = [&](int32_t n) {
        return VRect((n % fColumns) * fCellWidth, (n / fColumns) * fCellHeight, fCellWidth, fCellHeight);
    };
    int32_t old = 0;
    for (int32_t p = 0; p < total; ++p) {
        if (p >= index && p < index + count) {
            // The source index counts cells as they were before the insertion, since it reads from
            // the old bitmap. An index out of range leaves the new cells white, as blank does.
            if (!blank && source >= 0 && source < cells)
                made->CopyBits(*fCommitted, cellRect(source), cellRect(p), 0);
        } else if (old < cells) {
            made->CopyBits(*fCommitted, cellRect(old++), cellRect(p), 0);
        }
    }
    fRows = fGridRows = int16_t(rows);
    fGridColumns = fColumns;
    fFullHeight = int16_t(rows * fCellHeight);
    fColumn = fRow = 0;
    return AdoptCommitted(std::move(made));
}

bool VIconEditorPictData::RemoveLines(bool columns, int16_t first, int16_t count)
{
    const int16_t lines = columns ? fColumns : fRows;
    // At least one line has to remain, so removing all of them is refused.
    if (!ActiveGrid() || first < 0 || count <= 0 || first >= lines || first + count > lines || count >= lines)
        return false;
    Commit();
    LiftOrigins();
    const int32_t step = columns ? fCellWidth : fCellHeight;
    // The extent of the lines after the gap. Removing 2 of 5 columns of 16 pixels at column 1
    // leaves 2 behind, 32 pixels, which move from x = 48 to x = 16.
    const int32_t behind = (lines - first - count) * step;
    if (behind > 0) {
        // Through a copy: the two areas overlap.
        VRect from = columns ? VRect((first + count) * step, 0, behind, fFullHeight)
                             : VRect(0, (first + count) * step, fFullWidth, behind);
        VRect to = columns ? VRect(first * step, 0, behind, fFullHeight) : VRect(0, first * step, fFullWidth, behind);
        VOffscreenPainter aside(from.width, from.height, 0);
        aside.CopyBits(*fCommitted, from, VRect(0, 0, from.width, from.height), 0);
        fCommitted->CopyBits(aside, VRect(0, 0, from.width, from.height), to, 0);
    }
    const int16_t left = int16_t(lines - count);
    if (columns)
        fColumns = fGridColumns = left;
    else
        fRows = fGridRows = left;
    std::unique_ptr<VOffscreenPainter> made =
        NewBitmap(int32_t(fColumns) * fCellWidth, int32_t(fRows) * fCellHeight);
    if (!made) {
        PlaceOrigins();
        return false;
    }
    made->CopyBits(*fCommitted, VRect(0, 0, made->GetWidth(), made->GetHeight()),
                   VRect(0, 0, made->GetWidth(), made->GetHeight()), 0);
    fFullWidth = int16_t(fColumns * fCellWidth);
    fFullHeight = int16_t(fRows * fCellHeight);
    fColumn = fRow = 0;
    return AdoptCommitted(std::move(made));
}

bool VIconEditorPictData::InsertLines(bool columns, int16_t first, int16_t count, bool blank, int16_t source)
{
    const int16_t lines = columns ? fColumns : fRows;
    if (!ActiveGrid() || first < 0 || first > lines || count <= 0)
        return false;
    const int32_t step = columns ? fCellWidth : fCellHeight;
    // Only the chosen direction grows; the other keeps the full size. The sums are 32-bit, so the
    // check against 32767 works before anything is narrowed to int16_t.
    const int32_t newWidth = columns ? (lines + count) * step : fFullWidth;
    const int32_t newHeight = columns ? fFullHeight : (lines + count) * step;
    if (newWidth > 32767 || newHeight > 32767)
        return false;
    Commit();
    std::unique_ptr<VOffscreenPainter> made = NewBitmap(newWidth, newHeight);
    if (!made)
        return false;
    LiftOrigins();
    auto band = [&](int32_t at, int32_t n) {
        return columns ? VRect(at * step, 0, n * step, fFullHeight) : VRect(0, at * step, fFullWidth, n * step);
    };
    if (first > 0)
        made->CopyBits(*fCommitted, band(0, first), band(0, first), 0);
    // The lines from first on move by count. With 4 columns and 2 inserted at 1, the old columns 1
    // to 3 become 3 to 5.
    if (lines - first > 0)
        made->CopyBits(*fCommitted, band(first, lines - first), band(first + count, lines - first), 0);
    // As in InsertCells, source is numbered in the old picture, so inserting before it does not
    // shift it.
    if (!blank && source >= 0 && source < lines)
        for (int32_t i = 0; i < count; ++i)
            made->CopyBits(*fCommitted, band(source, 1), band(first + i, 1), 0);
    if (columns)
        fColumns = fGridColumns = int16_t(lines + count);
    else
        fRows = fGridRows = int16_t(lines + count);
    fFullWidth = int16_t(newWidth);
    fFullHeight = int16_t(newHeight);
    fColumn = fRow = 0;
    // The first inserted line becomes the current one, and the other coordinate returns to 0.
    if (first < (columns ? fColumns : fRows)) {
        if (columns)
            fColumn = first;
        else
            fRow = first;
    }
    return AdoptCommitted(std::move(made));
}

bool VIconEditorPictData::RemoveColumns(int16_t column, int16_t count) { return RemoveLines(true, column, count); }

bool VIconEditorPictData::InsertColumns(int16_t column, int16_t count, bool blank, int16_t source)
{
    return InsertLines(true, column, count, blank, source);
}

bool VIconEditorPictData::RemoveRows(int16_t row, int16_t count) { return RemoveLines(false, row, count); }

bool VIconEditorPictData::InsertRows(int16_t row, int16_t count, bool blank, int16_t source)
{
    return InsertLines(false, row, count, blank, source);
}

bool VIconEditorPictData::Resize(int16_t width, int16_t height, int16_t mode)
{
    if (fGridMode == 0) {
        if (!VIconEditorData::Resize(width, height, mode))
            return false;
        // The base version knows only fWidth and fHeight; the full size must follow it, because
        // entering a grid divides the full size.
        fFullWidth = fWidth;
        fFullHeight = fHeight;
        return true;
    }
    if (!fWorking || !fCommitted || width <= 0 || height <= 0)
        return false;
    Commit();
    if (mode == kResizeCellsTopLeft || mode == kResizeCellsStretched || mode == kResizeCellsCentred) {
        if (int32_t(fColumns) * width > 32767 || int32_t(fRows) * height > 32767)
            return false;
        std::unique_ptr<VOffscreenPainter> made = NewBitmap(int32_t(fColumns) * width, int32_t(fRows) * height);
        if (!made)
            return false;
        // All rectangles in the loop count from the picture's corner, so the committed origin must
        // not sit on a cell.
        LiftOrigins();
        const int32_t cw = fCellWidth, ch = fCellHeight;
        for (int32_t n = 0; n < int32_t(fColumns) * fRows; ++n) {
            const int32_t c = n % fColumns, r = n / fColumns;
            const int32_t ox = c * cw, oy = r * ch, nx = c * width, ny = r * height;
            if (mode == kResizeCellsStretched) {
                made->CopyBits(*fCommitted, VRect(ox, oy, cw, ch), VRect(nx, ny, width, height), 0);
                continue;
            }
            // Top-left: the common part; centred: the old cell offset by half the
            // difference, or its middle part in a smaller cell.
            int32_t sx = 0, sy = 0, dx = 0, dy = 0;
            // For each axis one offset stays 0. A cell going from 32 to 48 wide gets dx = 8 and
            // keeps all 32 pixels; from 32 to 20 it gets sx = 6 and keeps pixels 6 to 25.
            if (mode == kResizeCellsCentred) {
                (width >= cw ? dx : sx) = std::abs(width - cw) / 2;
                (height >= ch ? dy : sy) = std::abs(height - ch) / 2;
            }
            const int32_t w = std::min(cw, int32_t(width)), h = std::min(ch, int32_t(height));
            made->CopyBits(*fCommitted, VRect(ox + sx, oy + sy, w, h), VRect(nx + dx, ny + dy, w, h), 0);
        }
        // The new sizes go in before AdoptCommitted, which makes the working bitmap from them. The
        // cell counts do not change here.
        fCellWidth = width;
        fCellHeight = height;
        fFullWidth = int16_t(fColumns * width);
        fFullHeight = int16_t(fRows * height);
        fColumn = fRow = 0;
        return AdoptCommitted(std::move(made));
    }
    // The new full size: cut or extended, the old content at the top-left.
    std::unique_ptr<VOffscreenPainter> made = NewBitmap(width, height);
    if (!made) {
        if (fGridMode == 1)
            if (std::unique_ptr<VOffscreenPainter> working = NewBitmap(fCellWidth, fCellHeight)) {
                delete fWorking;
                fWorking = working.release();
                PlaceOrigins();
                Revert();
            }
        return false;
    }
    LiftOrigins();
    made->CopyBits(*fCommitted, VRect(0, 0, std::min(fFullWidth, width), std::min(fFullHeight, height)),
                   VRect(0, 0, std::min(fFullWidth, width), std::min(fFullHeight, height)), 0);
    fFullWidth = width;
    fFullHeight = height;
    return AdoptCommitted(std::move(made));
}
