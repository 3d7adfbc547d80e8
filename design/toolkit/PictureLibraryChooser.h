// The pictures of the library as a grid of cells: thumbnails of 80 x 82 with a caption
// (display mode 0) or one-line rows with the name at the left and the number at the
// right (mode 1). Each item caches its thumbnail, drawn once from the library and
// drawn anew only after the item forgets it (its picture was stored again).
#pragma once

#include "framework/windows/VChooser.h"
#include "framework/windows/VPlugIn.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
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

// The picture library window's family: the item keeps only the directory index and
// the hidden flag (number and name are read from the directory); rows are 16 pixels
// with the number at the right; thumbnails are captioned by number. Its width never
// re-fits its rows, and it is no source of 'PICT' for the framework's type test.
inline constexpr int16_t kPictDialogRowHeight = 16;

class XPictLibChooserItem : public VObject {
public:
    XPictLibChooserItem(int16_t index, bool hidden);
    ~XPictLibChooserItem() override;
    int16_t Index() const { return fIndex; }
    void SetIndex(int16_t index) { fIndex = index; }
    bool IsHidden() const { return fHidden; }
    VPicture* Thumbnail() const { return fThumbnail.get(); }
    void SetThumbnail(VPicture* thumbnail);

private:
    int16_t fIndex;
    bool fHidden;
    std::unique_ptr<VPicture> fThumbnail;
};

class XPictLibChooser : public VChooser {
public:
    XPictLibChooser(VFrame* parent, int16_t cellWidth, int16_t cellHeight, const std::vector<VObject*>* items,
        int32_t selectionCode, int32_t activateCode, const VRect* rect = nullptr);
    ~XPictLibChooser() override;
    void SetDrawingEnabled(bool on) { fDrawingEnabled = on; }
    bool DrawingEnabled() const { return fDrawingEnabled; }
    void SetLibrary(VResLib* library) { fLibrary = library; }
    int16_t DisplayMode() const { return fDisplayMode; }
    void SetDisplayMode(int16_t mode);
    void DrawCell(VPainter& painter, VObject* item, bool selected) override;
    bool IsType(OSType) const { return false; }
    void ForgetThumbnail(XPictLibChooserItem* item);
    bool Idle(uint32_t ticks);

private:
    void DrawThumbnail(VPainter& painter, XPictLibChooserItem& item, bool selected);
    void DrawRow(VPainter& painter, XPictLibChooserItem& item, bool selected);

    bool fDrawingEnabled = false;
    VResLib* fLibrary = nullptr;
    uint32_t fLastIdle = 0;
    bool fRedrawPending = false;
    int16_t fDisplayMode = -1;
};

// The thumbnail of a library entry: the picture fitted and centred in the 69 x 60 box
// on white; null when the entry holds no picture that can be drawn.
VPicture* MakePictureThumbnail(VResLib* library, int16_t index);

// The chooser scrolled to keep its selected cell in sight and drawn into a picture of
// its size (the caller's); null when none can be made.
Handle DrawChooserShowingSelection(XPictLibChooser1& chooser);

// The drag kind and flavours of pictures dragged from the library's thumbnails.
inline constexpr int32_t kPictureDragKind = 1024;
inline constexpr int32_t kDragStartDistance = 4;

class VDial7Q;

// What both editors' chooser areas share: the chooser hosted, the drag properties
// (the two object flavours when the form has the area "ext_ListImage") and the start
// of a drag. The editor gives the area's presses, keys and wheel meaning through the
// hooks; AttachPictChooserArea routes the form's area to it.
class VPictChooserArea : public VPlugIn {
public:
    VPictChooserArea(VObject* dialog, const VString& name, bool formHasArea);
    // Its dialog's area forgets it.
    ~VPictChooserArea() override;
    VChooser* HostedChooser() const { return fHosted; }
    // Whether a press at `start` becomes a drag: a selected item that may be dragged
    // (`anyItem`: hidden ones too) and the mouse, while the button stays down, moved 4
    // pixels or more either way. `nextMouse` gives the mouse while the button is down
    // (false once it is released).
    bool DragStarts(VPoint start, const std::function<bool(VPoint*)>& nextMouse, bool anyItem = false) const;
    // The same with the real mouse, `start` global.
    bool MouseDragStarts(TbPoint start) const;
    // The drag's outline: a rectangle of the size centred on the press.
    static VRect DragOutline(VPoint start, int16_t width, int16_t height);

    // A press at a point of the area (its own coordinates; `global` the screen's),
    // `twice` when it repeats a press on the same cell within the double-click time.
    std::function<void(int32_t x, int32_t y, bool twice, TbPoint global)> press;
    // A key moved the chooser's selection; Return or Enter activated it.
    std::function<void()> selectionChanged, activated;

    // The area's content: the chooser at its scroll, white around its cells.
    void DrawContent(VPainter& painter, int32_t width, int32_t height);
    // The chooser scrolled by wheel notches (positive away from the user).
    void Wheel(int32_t notches);
    // A key for the chooser; true when it took it.
    bool Key(const TbEventRecord& event);
    // The press's cell and time, for telling a double click.
    bool RepeatsPress(int32_t cell, uint32_t when);

protected:
    void Host(VChooser* chooser) { fHosted = chooser; }
    // The selected item may be dragged; `anyItem` lets hidden ones.
    virtual bool SelectedDraggable(bool anyItem) const = 0;

private:
    friend bool AttachPictChooserArea(VDial7Q& dialog, const std::string& area, VPictChooserArea* plugIn);
    VChooser* fHosted = nullptr;
    int32_t fLastCell = 0;
    uint32_t fLastWhen = 0;
    // The dialog and area that route to it (null while none does).
    VDial7Q* fAttachedTo = nullptr;
    std::string fAttachedArea;
};

// The chooser kept in sight of its selected cell (the rows above scrolled away).
void ScrollChooserToSelection(VChooser& chooser);
// The dialog's area of that name drawn from the plug-in's chooser and given its
// presses, keys and wheel until the plug-in goes; null detaches it. False when the
// dialog has no handle.
bool AttachPictChooserArea(VDial7Q& dialog, const std::string& area, VPictChooserArea* plugIn);

// The plug-in area of the toolbox page's thumbnails, the source of drags of the
// library's pictures: its commands are the program's 'XCOM' 550; a hidden picture is
// never dragged.
class VIconPictChooserPlugIn1 : public VPictChooserArea {
public:
    VIconPictChooserPlugIn1(VObject* dialog, const VString& name, bool formHasArea);
    void SetChooser(XPictLibChooser1* chooser)
    {
        fChooser = chooser;
        Host(chooser);
    }
    XPictLibChooser1* Chooser() const { return fChooser; }

protected:
    bool SelectedDraggable(bool anyItem) const override;

private:
    XPictLibChooser1* fChooser = nullptr;
};

// The plug-in area of the picture library window's chooser: it loads no commands and
// drags any selected picture, hidden ones too.
class VIconPictChooserPlugIn : public VPictChooserArea {
public:
    VIconPictChooserPlugIn(VObject* dialog, const VString& name, bool formHasArea)
        : VPictChooserArea(dialog, name, formHasArea)
    {
    }
    void SetChooser(VChooser* chooser) { Host(chooser); }

protected:
    bool SelectedDraggable(bool) const override
    {
        return HostedChooser() != nullptr && HostedChooser()->SelectedItem() != nullptr;
    }
};

struct FormDrag;
struct TbWindow;
// A drag of the library's picture `id` out of an editor's area "ext_ListImage" (its
// chooser's cell `cell`, the editor's window): cut into `columns` x `rows` cells of the
// whole `width` x `height` when `cells`, else the picture itself.
void FillLibraryPictureDrag(FormDrag* drag, int16_t id, int32_t cell, const TbWindow* window, bool cells,
                            int16_t rows, int16_t columns, int16_t width, int16_t height);

class VPictureLibraryEditor;
// The editor's selected picture dragged out of its area while the button is held (its
// edits stored first: the drop reads the library): cut into the cells of its 'PIWZ'
// when that marks an array whose cells are a pixel or more, else the picture itself.
// True when a form editor took it.
bool DragLibraryPictureOut(VPictureLibraryEditor& editor, int32_t cell, const TbWindow* window);
