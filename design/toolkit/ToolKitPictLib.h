// Page 4 of the toolbox: the structure's picture library. The pictures are listed in
// "bat_pl_list" in the sort order chosen; the one chosen is loaded into the icon
// editor's canvas, shown in the plug-in area "r_edit", where presses draw with the
// current tool and the mouse shows the tool's cursor. Changing the selection,
// "bat_bSave" and closing the page store the edits.
#pragma once

#include "design/toolkit/IconEditorArea.h"
#include "design/toolkit/IconEditorView.h"
#include "design/toolkit/PictureLibraryChooser.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "design/toolkit/ToolKitWindow.h"

#include <memory>
#include <vector>

class ToolKitPictLibWindow : public ToolKitWindow {
public:
    explicit ToolKitPictLibWindow(int16_t newWindow);
    ~ToolKitPictLibWindow() override;
    int16_t GetPageNumber() const override { return 4; }
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccept() override;
    void OnDesignChange(uint8_t) override { }

    VPictureLibraryEditor& Editor() { return *fEditor; }
    VIconEditorView& Canvas() { return *fCanvas; }
    VIconEditorArea& CanvasArea() { return *fArea; }
    VIconPictChooserPlugIn1& ChooserArea() { return *fChooserArea; }
    int16_t GetSelectedPictureId() const;
    int16_t GetSelectedIndex() const { return fEditor->Selected(); }
    // The index when an entry of the library holds it (-1: the selection), else -1.
    int16_t FindItemIndex(int16_t index) const;
    void SelectPictureById(int16_t id);
    // A click at a point of the canvas (its own coordinates): pressed and released.
    void ClickCanvas(int32_t x, int32_t y, uint16_t modifiers = 0);
    // The list, the thumbnail, the size and the canvas shown anew.
    void FillList();
    void ShowCanvas();
    void UpdateButtons();
    // The directory indexes in the order of the list's lines.
    const std::vector<int16_t>& LineIndexes() const { return fLines; }
    // The pictures in the plug-in area "ext_ListImage", as thumbnails (display mode 0)
    // or rows (1); null before the form opened.
    XPictLibChooser1* Chooser() const { return fChooser.get(); }
    XPictLibChooserItem1* ItemOfIndex(int16_t index) const;
    int16_t DisplayMode() const { return fPrefs.displayMode; }
    void SetDisplayMode(int16_t mode);
    // A click at a point of the chooser (the area's own coordinates) selects and loads
    // the picture of the cell there; false beside the cells.
    bool ClickChooser(int32_t x, int32_t y);
    // A press of the area: the cell's picture chosen; a double click shows its
    // properties; held and moved 4 pixels it is dragged out (into a form editor).
    void PressChooser(int32_t x, int32_t y, bool twice, TbPoint global);
    // The selected picture dragged while the button is held; true when it was dropped.
    bool DragSelectedPicture();
    void ShowChooser();
    // The page's commands: 327 the chooser's double click, 915 to 918 the cell moves
    // (left, right, up, down), 919 picture-array editing on or off, 925 unlock, 926
    // and 927 insert and remove, 1001 new, 1002 import, 1004 from the clipboard, 1005
    // revert, 2001 properties, 2003 grid settings, 4000 display (4002 rows, 4003
    // thumbnails), 4004 sort again, 4010 sort (1 name, 2 number). False for others.
    // The buttons beside the canvas run them.
    bool DoCommand(int32_t command, int32_t value = 0);
    bool ArrayEditing() const { return fEditor->ArrayEditing(); }
    // The size a drag of the picture outlines: one cell of a picture array whose
    // cells are a pixel or more (the whole picture while the array is edited as a
    // whole), true; else one row and column and the whole picture (0 x 0 without
    // picture data), false.
    bool GetPictureCellSize(int16_t index, int16_t* rows, int16_t* columns, int16_t* width, int16_t* height) const;
    // The array, move, insert and remove buttons enabled as the picture data allows.
    void UpdateEditorCommands();
    void OnCommand4() override;
    void OnCommand5() override;
    void OnMenuItem(int16_t menu, int16_t item) override;
    // The frame animation's steps.
    void OnTimer() override;
    void OnEvent27(int16_t page) override;
    const PictureLibPrefs& Prefs() const { return fPrefs; }
    // The thumbnail kept for the picture shown (drawn anew when forgotten); the
    // memory-shortage handler frees it. The bytes freed.
    int32_t ForgetThumbnail();
    // The thumbnails the chooser's items keep, freed (drawn anew when shown). The
    // bytes freed.
    int32_t ReleaseChooserThumbnails();
    // A picture another editor stores into the library: the edits of the picture shown
    // stored first, the new one added (not approved) and selected.
    bool StoreNamedPicture(int16_t id, const std::string& name, Handle picture);
    // A picture removed behind the page's back leaves the list.
    void PictureRemoved(int16_t id);
    // Another writer changed the library: 'PIC#' (kind 1) the directory, read again
    // with the selection and the loaded picture following their numbers; 'PICT' kind 1
    // the picture of that number (its thumbnail and, when shown unedited, its data
    // read again), kind 3 the picture gone. Answers 0 when taken; other kinds answer
    // kind - 1 ('PIC#') or kind - 3 ('PICT'), other types the kind.
    int16_t PictureLibraryChanged(ResType type, int16_t number, int16_t kind);

private:
    class Editing;
    void SelectFromList();
    void ReadPrefs();
    void WritePrefs();
    void ShowThumbnail();
    void FillItems();
    void NewPicture();
    // The click that raised the object event was a double click (asked once).
    bool DoubleClicked();
    void Revert();

    std::unique_ptr<VPictureLibraryEditor> fEditor;
    std::unique_ptr<VIconEditorView> fCanvas;
    std::unique_ptr<VIconEditorArea> fArea;
    // The thumbnails' area: the drag side of the page's pictures.
    std::unique_ptr<VIconPictChooserPlugIn1> fChooserArea;
    std::vector<int16_t> fLines;
    std::vector<std::unique_ptr<XPictLibChooserItem1>> fItems;
    std::vector<VObject*> fItemList;
    std::unique_ptr<XPictLibChooser1> fChooser;
    // The numbers of the selected and the loaded picture as last shown: another
    // writer may have moved the directory's entries before it tells the page.
    int16_t fSelectedId = -1, fLoadedId = -1;
    int16_t fLoadedShown = -1;
    PictureLibPrefs fPrefs;
    int32_t fCanvasWidth = 372, fCanvasHeight = 276;
    Handle fThumbnail = nullptr;
};

// The page while it is open, null otherwise.
ToolKitPictLibWindow* CurrentPictureLibWindow();
// The services the page and the editor give other layers (the memory-shortage
// handler's picture cache, the gateway's storing and removal of library pictures and
// its picture editor).
void StartPictureLibraryPage();
void StopPictureLibraryPage();
