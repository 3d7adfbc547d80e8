// Drag and drop between frames, negotiated by named flavours. A source and a target
// each carry a flavour table: for every flavour name a drag flag byte (the source
// delivers it) and a drop flag byte (the target takes it), plus a mask of actions and
// the margins by which a target widens the area where it takes drops.
//
// The table is one fixed block, because records and resources store it as it stands
// (little-endian, names in UTF-16):
//   0 version (1), 2 margins left/top/right/bottom (32-bit each), 18 actions (32-bit),
//   22 capacity (16-bit), 24 count (16-bit), then 70 bytes per entry from 26: drag
//   flags, drop flags, name length (16-bit, at most 32), 64 bytes of name, 2 reserved.
#pragma once

#include "framework/core/VObject.h"
#include "framework/graphics/VShape.h"
#include "framework/windows/VScrap.h"
#include "toolbox/Memory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VFrame;
class VPainter;
class VDragDropDragger;
class VDropFrameLocator;

class VDragDropProperties : public VObject {
public:
    static constexpr size_t kHeaderSize = 26;
    static constexpr size_t kEntrySize = 70;
    static constexpr int32_t kNameMax = 32;

    // Empty: room for one entry, none used.
    VDragDropProperties();
    VDragDropProperties(const VDragDropProperties& other);
    VDragDropProperties& operator=(const VDragDropProperties& other);
    // From a stored block (copied); a damaged block leaves the table empty.
    VDragDropProperties(const uint8_t* block, size_t size);
    ~VDragDropProperties() override = default;

    // An existing entry gets the flags ORed in; else one is appended, the name cut to
    // 32 characters. False when memory fails (the table is unchanged).
    bool AddFlavor(uint8_t dragFlags, uint8_t dropFlags, const std::u16string& name);
    // Stops at the first failure.
    bool AddFlavors(uint8_t dragFlags, uint8_t dropFlags, const std::vector<std::u16string>& names);
    // Clears the chosen flag bytes; an entry left with both 0 goes.
    void RemoveFlavor(bool clearDrag, bool clearDrop, const std::u16string& name);
    // 1-based, 0 when absent.
    int32_t FindFlavor(const std::u16string& name) const;
    uint8_t GetDragFlags(const std::u16string& name) const;
    uint8_t GetDropFlags(const std::u16string& name) const;
    int32_t CountFlavors(bool withDrag, bool withDrop) const;
    void GetFlavorNames(bool withDrag, bool withDrop, std::vector<std::u16string>& names) const;
    // Only the drop side (or the drag side) is kept.
    void KeepDropFlavors();
    void KeepDragFlavors();

    void AddActions(uint32_t mask) { SetActions(GetActions() | mask); }
    void SetActions(uint32_t mask);
    void ClearActions() { SetActions(0); }
    uint32_t GetActions() const;
    bool HasActions(uint32_t mask) const { return (GetActions() & mask) != 0; }
    bool IsEmpty() const { return Count() == 0; }
    void GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // A stored table copied in (capacity = its count); false for a damaged block,
    // which changes nothing.
    bool LoadBlock(const uint8_t* block, size_t size);
    bool ReplaceBlock(std::vector<uint8_t>&& block);
    bool Reserve(int32_t entries);
    void RemoveAt(int32_t index); // 1-based
    const std::vector<uint8_t>& Block() const { return fBlock; }

    // The entry's name and flags by 1-based index.
    std::u16string NameAt(int32_t index) const;
    uint8_t DragFlagsAt(int32_t index) const;
    uint8_t DropFlagsAt(int32_t index) const;
    int32_t Count() const;

    // Whether a drop of the dragger's data is taken here: the actions share a bit and
    // one flavour the dragger delivers has drop flags here.
    bool Accepts(const VDragDropDragger& dragger) const;

private:
    static bool IsSound(const uint8_t* block, size_t size);
    void SetCount(int32_t n);
    int32_t Capacity() const;
    uint8_t* Entry(int32_t index) { return fBlock.data() + kHeaderSize + kEntrySize * size_t(index - 1); }
    const uint8_t* Entry(int32_t index) const
    {
        return fBlock.data() + kHeaderSize + kEntrySize * size_t(index - 1);
    }

    std::vector<uint8_t> fBlock;
};

// The data of a drag, filled by its source: parallel lists of kinds and handles.
// GetData answers the scrap's own handle (it stays the scrap's), not a copy.
class VDragScrap : public VScrap {
public:
    VDragScrap() = default;
    VDragScrap(const VDragScrap&) = delete;
    VDragScrap& operator=(const VDragScrap&) = delete;
    ~VDragScrap() override;
    int32_t Refresh() override { return int32_t(fKinds.size()); }
    bool HasKind(OSType kind) override { return IndexOf(kind) >= 0; }
    Handle GetData(OSType kind) override;
    int32_t GetSize(OSType kind) override;
    // The bytes copied into a new handle; answers false (as the clipboard's does).
    bool PutData(OSType kind, const void* bytes, int32_t size) override;

private:
    int32_t IndexOf(OSType kind) const;
    std::vector<OSType> fKinds;
    std::vector<Handle> fData;
};

// A drag between frames: what a frame under the mouse is asked about (the source
// frame, the drag's actions and flavours, the source's start rectangle on the screen)
// and the steps of the drag: begin, each move, the end. Each step highlights the
// targets through their DrawDropHilite, in mode 0 (the mouse is over the target), 1 (it
// left) or 2 (it is back over the source's own start rectangle), and the end drops on
// the target. The mouse tracking that calls the steps belongs to the draggers; the
// feedback outline is not drawn (the screen is composited).
class VDragDropDragger : public VObject {
public:
    enum : int16_t { kHiliteInside = 0, kHiliteLeft = 1, kHiliteOverSource = 2 };
    static constexpr int16_t kDragCursor = 601;

    VDragDropDragger(VFrame* source, uint32_t actions) : fSource(source), fActions(actions) { }
    ~VDragDropDragger() override = default;

    VFrame* GetSource() const { return fSource; }
    uint32_t GetActions() const { return fActions; }
    // The dragger's own table, null when the source's table is used.
    const VDragDropProperties* GetFlavors() const { return fHasFlavors ? &fFlavors : nullptr; }
    void SetFlavors(const VDragDropProperties& flavors)
    {
        fFlavors = flavors;
        fHasFlavors = true;
    }
    // Screen coordinates.
    const VRect& GetStartRect() const { return fStartRect; }
    void SetStartRect(const VRect& rect) { fStartRect = rect; }
    void SetFeedback(bool on) { fFeedback = on; }
    int16_t GetDragCursor() const { return fCursor; }
    // Made on first request; the dragger's.
    VDragScrap* GetDragScrap()
    {
        if (!fScrap)
            fScrap = std::make_unique<VDragScrap>();
        return fScrap.get();
    }
    void SetDragCursor(int16_t id) { fCursor = id; }
    // The feedback shape, a rectangle relative to the mouse point; empty: none.
    void SetFeedbackShape(const VRect& shape) { fShape = shape; }
    // The shape's bounds with the mouse at `point` (in the point's coordinates).
    VRect GetShapeBounds(const VPoint& point) const
    {
        return VRect(point.x + fShape.x, point.y + fShape.y, fShape.width, fShape.height);
    }
    // The shape framed at `point` in inverting mode, so the same call shows and hides it.
    void DrawFeedbackAt(VPainter& painter, const VPoint& point) const;

    // The topmost frame under a screen point whose drag properties accept this drag:
    // the window object of the toolbox window there is asked, through the locator when
    // one is set (it is given the window and the point in its local coordinates).
    VFrame* LocateFrame(const VPoint& screenPoint) const;
    // Not owned; null: the framework's own search.
    void SetLocator(VDropFrameLocator* locator) { fLocator = locator; }
    VDropFrameLocator* GetLocator() const { return fLocator; }
    // What the drag carries besides its scrap (an editor whose text is dragged); not owned.
    void SetData(void* data) { fData = data; }
    void* GetData() const { return fData; }
    // The painter made ready for the drag; the frame under the point highlighted in
    // mode 0. Answers that frame.
    VFrame* BeginDrag(VPainter& painter, const VPoint& screenPoint, intptr_t state);
    // The mouse went from `now` − (dx, dy) to `now`.
    void DragMoved(VPainter& painter, VFrame* oldTarget, VFrame* newTarget, const VPoint& now, int32_t dx,
        int32_t dy, intptr_t state);
    // The target (when any) leaves its highlight and takes the drop at the point made
    // relative to the source's window.
    void EndDrag(VPainter& painter, VFrame* target, const VPoint& screenPoint, intptr_t state);
    // Highlights a target at a screen point in a mode, with the painter moved onto it.
    void HiliteTarget(VFrame* frame, const VPoint& screenPoint, int16_t mode, VPainter& painter, intptr_t state);

private:
    void PaintForDrag(VPainter& painter) const;

    VFrame* fSource;
    uint32_t fActions;
    VDragDropProperties fFlavors;
    bool fHasFlavors = false;
    VRect fStartRect;
    bool fFeedback = true;
    int16_t fCursor = 0;
    VRect fShape { 0, 0, 0, 0 };
    std::unique_ptr<VDragScrap> fScrap;
    VDropFrameLocator* fLocator = nullptr;
    void* fData = nullptr;
};
