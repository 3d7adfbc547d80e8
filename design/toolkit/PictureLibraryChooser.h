// The pictures of the library as a grid of cells: thumbnails of 80 x 82 with a caption
// (display mode 0) or one-line rows with the name at the left and the number at the
// right (mode 1). Each item caches its thumbnail, drawn once from the library and
// drawn anew only after the item forgets it (its picture was stored again).
#pragma once

#include "framework/windows/VChooser.h"
#include "framework/windows/VPlugIn.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VPicture;
class VResLib;

inline constexpr int16_t kPictCellWidth = 80, kPictCellHeight = 82;
inline constexpr int16_t kPictThumbBoxWidth = kPictCellWidth - 11, kPictThumbBoxHeight = 60;
inline constexpr int16_t kPictRowHeight = 18;

class XPictLibChooserItem1 : public VObject {
public:
    XPictLibChooserItem1(int16_t id, int16_t index, const std::string& name, bool hidden);
    ~XPictLibChooserItem1() override;

    int16_t Id() const { return fId; }
    int16_t Index() const { return fIndex; }
    void SetIndex(int16_t index) { fIndex = index; }
    bool IsHidden() const { return fHidden; }
    const std::string& Name() const { return fName; }
    void SetName(const std::string& name) { fName = name.substr(0, 80); }
    VPicture* Thumbnail() const { return fThumbnail.get(); }
    void SetThumbnail(VPicture* thumbnail);

private:
    int16_t fId, fIndex;
    bool fHidden;
    std::string fName;
    std::unique_ptr<VPicture> fThumbnail;
};

class XPictLibChooser1 : public VChooser {
public:
    XPictLibChooser1(VFrame* parent, int16_t cellWidth, int16_t cellHeight, const std::vector<VObject*>* items,
        int32_t selectionCode, int32_t activateCode, const VRect* rect = nullptr);
    ~XPictLibChooser1() override;

    // Nothing is drawn in the cells until the editor's form has opened.
    void SetDrawingEnabled(bool on) { fDrawingEnabled = on; }
    bool DrawingEnabled() const { return fDrawingEnabled; }
    void SetLibrary(VResLib* library) { fLibrary = library; }
    int16_t DisplayMode() const { return fDisplayMode; }
    void SetDisplayMode(int16_t mode);
    // Thumbnails are captioned by number while the list is sorted by number.
    void SetCaptionByNumber(bool on) { fCaptionByNumber = on; }
    bool CaptionByNumber() const { return fCaptionByNumber; }
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void DrawCell(VPainter& painter, VObject* item, bool selected) override;
    // Only pictures can be taken from it.
    bool IsType(OSType type) const { return type == 0x50494354; } // 'PICT'

    // The item forgets its thumbnail and the next idle pass redraws.
    void ForgetThumbnail(XPictLibChooserItem1* item);
    bool RedrawPending() const { return fRedrawPending; }
    // Redraws pending since the last pass merge into one every 10 ticks; true when it
    // redrew.
    bool Idle(uint32_t ticks);
    // The cell (1-based) under a point of the chooser's content, 0 for none.
    int32_t CellAt(int32_t x, int32_t y) const;

private:
    void DrawThumbnail(VPainter& painter, XPictLibChooserItem1& item, bool selected);
    void DrawRow(VPainter& painter, XPictLibChooserItem1& item, bool selected);
    VPicture* MakeThumbnail(XPictLibChooserItem1& item);

    bool fDrawingEnabled = false;
    VResLib* fLibrary = nullptr;
    uint32_t fLastIdle = 0;
    bool fRedrawPending = false;
    int16_t fDisplayMode = -1;
    bool fCaptionByNumber = false;
};

// The chooser scrolled to keep its selected cell in sight and drawn into a picture of
// its size (the caller's); null when none can be made.
Handle DrawChooserShowingSelection(XPictLibChooser1& chooser);

// The drag kind and flavours of pictures dragged from the library's thumbnails.
inline constexpr int32_t kPictureDragKind = 1024;
inline constexpr int32_t kDragStartDistance = 4;

// The plug-in area of the thumbnails, the source of drags of the library's pictures:
// its drag properties carry the two object flavours (when its form has the area
// "ext_ListImage"), its commands the program's 'XCOM' 550.
class VIconPictChooserPlugIn1 : public VPlugIn {
public:
    VIconPictChooserPlugIn1(VObject* dialog, const VString& name, bool formHasArea);
    void SetChooser(XPictLibChooser1* chooser) { fChooser = chooser; }
    XPictLibChooser1* Chooser() const { return fChooser; }
    // Whether a press at `start` becomes a drag: the selected item not hidden (`anyItem`:
    // hidden ones too) and the mouse, while the button stays down, moved 4 pixels or
    // more either way. `nextMouse` gives the mouse while the button is down (false once
    // it is released).
    bool DragStarts(VPoint start, const std::function<bool(VPoint*)>& nextMouse, bool anyItem = false) const;
    // The drag's outline: a rectangle of the size centred on the press.
    static VRect DragOutline(VPoint start, int16_t width, int16_t height);

private:
    XPictLibChooser1* fChooser = nullptr;
};
