// The icon editor's picture as pixels: two bitmaps of one size, the working one that
// the tools draw into and the committed one that holds the last state (one level of
// undo), plus the floating selection. VIconEditorPictData binds them to a picture and
// adds the picture array: a grid of equal cells edited one at a time.
//
// Grid modes: 0 the single picture; 1 cell editing (the working bitmap holds the
// current cell); 2 the whole grid (the working bitmap holds the whole picture, drawing
// is clipped to the current cell and a frame marks it). In modes 1 and 2 the committed
// bitmap's origin sits on the current cell, so that the rectangle (0, 0, width, height)
// reaches it; the working bitmap's origin does so in mode 2 only. Cells are numbered
// in reading order. After every grid operation the full size is columns x cell width
// by rows x cell height.
//
// Bitmaps are the framework's offscreen painters at screen depth; erased pixels are
// white. A picture that holds QuickTime images (opcodes 0x8200, 0x8201) is read-only
// while QuickTime is missing, which it always is here.
#pragma once

#include "design/toolkit/IconSelection.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>

class VImageData;
class VOffscreenPainter;
class VPainter;
class VPicture;

inline constexpr OSType kIconKindPict = 0x50494354;    // 'PICT'
inline constexpr OSType kIconKindImage = 0x56494D47;   // 'VIMG'
inline constexpr OSType kIconKindPicture = 0x56504943; // 'VPIC'

// Resizing modes of a picture array: the new cell size, the old cell anchored at the
// top-left, stretched or centred; any other mode takes the new full size.
enum : int16_t { kResizeCellsTopLeft = 10, kResizeCellsStretched = 11, kResizeCellsCentred = 12 };

// What closing with saving made, by kind: a 'PICT' handle, an image data object or a
// new picture. The taker owns it.
struct IconEditorResult {
    Handle pict = nullptr;
    VImageData* image = nullptr;
    VPicture* picture = nullptr;
    bool Empty() const { return pict == nullptr && image == nullptr && picture == nullptr; }
};

class VIconEditorData : public VObject {
public:
    ~VIconEditorData() override;
    VIconEditorData(const VIconEditorData&) = delete;
    VIconEditorData& operator=(const VIconEditorData&) = delete;

    virtual VOffscreenPainter* GetWorkingPainter() { return fWorking; }
    virtual const VOffscreenPainter* GetWorkingPainter() const { return fWorking; }
    virtual VOffscreenPainter* GetCommittedPainter() { return fCommitted; }
    virtual void Commit();
    virtual void RevertRect(const VRect& rect);
    virtual void Revert();
    virtual void DrawWorking(const VRect& source, VPainter& painter, const VRect& destination, int32_t mode);
    virtual void DrawCommitted(const VRect& source, VPainter& painter, const VRect& destination, int32_t mode);
    virtual void DrawSourcePicture(VPainter& painter, const VRect& rect);
    virtual void SetBitmaps(VOffscreenPainter* working, VOffscreenPainter* committed);
    virtual bool Resize(int16_t width, int16_t height, int16_t mode);
    virtual bool OpenForEditing();
    virtual bool Close(bool save, bool keepBitmaps);
    virtual bool IsReadOnly() const { return fReadOnly != 0; }
    virtual void SetReadOnly(OSType kind, bool readOnly);

    int16_t Width() const { return fWidth; }
    int16_t Height() const { return fHeight; }
    bool IsOpen() const { return fOpen; }
    OSType Kind() const { return fKind; }
    bool IsPreApproved() const { return fPreApproved != 0; }
    VIconSelection* Selection() const { return fSelection.get(); }
    // The data owns the selection from then on; the previous one is deleted.
    void SetSelection(std::unique_ptr<VIconSelection> selection);

protected:
    VIconEditorData(OSType kind, bool preApproved);
    // A bitmap of the size, cleared white; null when it cannot be made.
    static std::unique_ptr<VOffscreenPainter> NewBitmap(int32_t width, int32_t height);
    void CopyWhole(VPainter& to, VPainter& from, int32_t width, int32_t height);

    int16_t fWidth = 0, fHeight = 0;
    std::unique_ptr<VIconSelection> fSelection;
    VOffscreenPainter* fWorking = nullptr;   // owned
    VOffscreenPainter* fCommitted = nullptr; // owned
    bool fOpen = false;
    int16_t fReadOnly = 0;
    OSType fKind;
    int16_t fPreApproved = 0;
    IconEditorResult fResult;
    bool fResultTaken = false;
};

class VIconEditorPictData : public VIconEditorData {
public:
    // A 'PICT' handle (stays the caller's): kind 'PICT'.
    VIconEditorPictData(Handle pict, bool preApproved);
    // A picture that stays the caller's: kind 'VPIC'.
    VIconEditorPictData(VPicture* picture, bool preApproved);
    // An image data object (copied): kind 'VIMG'.
    VIconEditorPictData(const VImageData& image, bool preApproved);
    // Picture bytes of a data kind (copied): kind 'PICT'.
    VIconEditorPictData(const void* bytes, int32_t length, int32_t dataKind, bool preApproved);
    ~VIconEditorPictData() override;

    void Commit() override;
    void Revert() override;
    void DrawCommitted(const VRect& source, VPainter& painter, const VRect& destination, int32_t mode) override;
    void DrawSourcePicture(VPainter& painter, const VRect& rect) override;
    bool Resize(int16_t width, int16_t height, int16_t mode) override;
    bool OpenForEditing() override;
    bool Close(bool save, bool keepBitmaps) override;
    void SetReadOnly(OSType kind, bool readOnly) override;

    bool DropSelection(bool deleteIt);
    // Null while the picture is open; otherwise the result, once.
    IconEditorResult TakeResult();

    void SetGrid(bool flag, int16_t columns, int16_t rows);
    void ApplyGrid(int16_t mode);
    void SetGridMode(int16_t mode, int16_t a, int16_t b, bool byCount);
    void GetGridSize(int16_t* a, int16_t* b, bool counts) const;
    void GetCurrentCell(int16_t* column, int16_t* row) const;
    void SelectCell(int16_t column, int16_t row, bool originOnly);
    void PreviousColumn();
    void NextColumn();
    void PreviousRow();
    void NextRow();
    void NextCell();
    void GetCellMoves(bool* left, bool* right, bool* up, bool* down) const;
    bool RemoveCells(int16_t index, int16_t count);
    bool InsertCells(int16_t index, int16_t count, bool blank, int16_t source);
    bool RemoveColumns(int16_t column, int16_t count);
    bool InsertColumns(int16_t column, int16_t count, bool blank, int16_t source);
    bool RemoveRows(int16_t row, int16_t count);
    bool InsertRows(int16_t row, int16_t count, bool blank, int16_t source);
    void DrawCellFrame();

    int16_t GridMode() const { return fGridMode; }
    int16_t FullWidth() const { return fFullWidth; }
    int16_t FullHeight() const { return fFullHeight; }
    int16_t Columns() const { return fColumns; }
    int16_t Rows() const { return fRows; }
    int16_t CellWidth() const { return fCellWidth; }
    int16_t CellHeight() const { return fCellHeight; }
    bool HasGrid() const { return fGridFlag; }
    VPicture* SourcePicture() const { return fSource; }

private:
    void TakeSourceSize();
    // The origins as the mode wants them (none in mode 0), or none at all.
    void PlaceOrigins();
    void LiftOrigins();
    bool ActiveGrid() const { return (fGridMode == 1 || fGridMode == 2) && fColumns > 0 && fRows > 0; }
    // The bitmap that replaces the committed one, and a working one that fits the mode.
    bool AdoptCommitted(std::unique_ptr<VOffscreenPainter> committed);
    // Lines (columns or rows) removed or inserted inside the committed bitmap.
    bool RemoveLines(bool columns, int16_t first, int16_t count);
    bool InsertLines(bool columns, int16_t first, int16_t count, bool blank, int16_t source);

    int16_t fGridMode = 0;
    int16_t fFullWidth = 0, fFullHeight = 0;
    int16_t fColumn = 0, fRow = 0;
    int16_t fColumns = 0, fRows = 0;
    int16_t fCellHeight = 0, fCellWidth = 0;
    VPicture* fSource = nullptr;
    bool fSourceOwned = false;
    bool fGridFlag = false;
    int16_t fGridColumns = 1, fGridRows = 1;
    bool fCommittedOnCell = false, fWorkingOnCell = false;
};
