// The picture library in a window of its own, beside the toolbox's pictures page: page
// 1 lists the pictures by name in "tList1" (renamed in place), page 2 shows them as
// thumbnails in "ext_ListImage"; the chosen picture is edited on the canvas of the
// plug-in area "r_edit", which "plus" shows or hides by growing or shrinking the
// window. The strip "xmenu" carries the library's commands (the menu bar's state).
// Pictures stored or removed by other editors and by the language reach it through
// NotifyPictureLibChanged and NotifyPictureLibDeleted.
#pragma once

#include "design/toolkit/IconEditorArea.h"
#include "design/toolkit/IconEditorView.h"
#include "design/toolkit/PictureLibraryChooser.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "forms/lists/ListContext.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/windows/VDial7Q.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kPictureLibraryDialogForm = "PictureLibrary";
inline constexpr OSType kPictureLibraryWindowKind = MakeOSType('P', 'I', 'C', '#');

class VPictureLibDial : public VDial7Q {
public:
    // `select`: the number of the picture chosen at opening, -1 for the first line.
    VPictureLibDial(VObject* owner, const std::string& form, int16_t windowKind, int16_t select);
    ~VPictureLibDial() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    // A line's name changed in place.
    void OnEvent20(const std::string& object, int16_t page) override;
    void OnAccept() override;
    // "bok" (Close) ends the dialog as accepted, the edits stored.
    bool IsAcceptingObject(const std::string& object) const override
    {
        return object == "bok" || VDial7Q::IsAcceptingObject(object);
    }
    void OnMenuItem(int16_t menu, int16_t item) override;

    // Another writer changed the library: 'PIC#' (kind 1) the directory, 'PICT' (kind
    // 1) the picture of that number, 'PICT' (kind 3) that picture left the library.
    // Answers what the notice's senders expect back: other types unchanged, other kinds
    // kind - 1 or kind - 3.
    int32_t PictureLibraryChanged(OSType type, int16_t number, int16_t kind);
    // The picture of that number left the library behind the dialog's back.
    void RemoveEntryByNumber(int16_t number);

    // 1 the list, 2 the thumbnails.
    int16_t DisplayMode() const { return fDisplayMode; }
    bool EditorShown() const { return fEditorShown; }
    // The window's width asked last (the stored expanded width while collapsed).
    int32_t WindowWidth() const { return fWindowWidth; }
    int32_t ExpandedWidth() const { return fExpandedWidth; }
    // The directory index of the selection, -1 for none.
    int16_t SelectedIndex() const { return fEditor->Selected(); }
    int16_t SelectedId() const;
    void SelectByIndex(int16_t index);
    // The directory index of each line of "tList1", in order.
    const std::vector<int16_t>& Lines() const { return fLines; }
    // The lines "tList1" shows: text the name, number and data the picture's number,
    // reference the directory index, annotation 1 for a hidden picture.
    ListContext* List() { return &fList; }
    VPictureLibraryEditor& Editor() { return *fEditor; }
    VIconEditorView& Canvas() { return *fCanvas; }
    VIconEditorArea& CanvasArea() { return *fArea; }
    VIconEditorMenuBar& MenuBar() { return *fMenuBar; }
    // Runs a command of the menu tool bar or of the buttons beside the canvas (with its
    // value): 915 to 918 the cell moves, 919 and 2002 picture-array editing on or off,
    // 921 playing the cells, 923 editing started, 925 unlock, 2003 the grid, 2004 and
    // 2005 insert and remove; false when it is not one.
    bool DoCommand(int32_t command, int32_t value = 0);
    bool ArrayEditing() const { return fEditor->ArrayEditing(); }
    // The array, cell, play and revert buttons as the picture data allows.
    void UpdateEditorCommands();
    void OnTimer() override;
    // A click at a point of the thumbnails (their own coordinates).
    void ClickChooser(int32_t x, int32_t y);

private:
    class Editing;
    void FillList();
    void ShowChooser();
    void ShowCanvas();
    void TakeRenames();
    void ShowList();
    // The line chosen in "tList1": the list's own selection, or the line a round
    // answered without the form gives.
    ListItemHandle ChosenLine();
    void DeleteSelected();
    void SetEditorShown(bool shown);
    void ResizeOwnWindow(int32_t width, int32_t height);
    void PlaceBelowMenuBar();
    void SetDisplayMode(int16_t mode);
    void UpdateButtons();
    void UpdateMenuBarCommands();
    void ReadPrefs();
    TbRect ObjectRect(const std::string& name) const;
    void WritePrefs();

    std::unique_ptr<VPictureLibraryEditor> fEditor;
    std::unique_ptr<VIconEditorView> fCanvas;
    std::unique_ptr<VIconEditorArea> fArea;
    std::unique_ptr<VIconEditorMenuBar> fMenuBar;
    std::unique_ptr<XPictLibChooser1> fChooser;
    // The chooser's area: its drawing, presses and the drags of its pictures.
    std::unique_ptr<VIconPictChooserPlugIn> fChooserArea;
    std::vector<std::unique_ptr<XPictLibChooserItem1>> fItems;
    std::vector<VObject*> fItemList;
    std::vector<int16_t> fLines;
    ListContext fList;
    ProgramForm fForm;
    PictureLibPrefs fPrefs;
    bool fPrefsKept = true;
    int16_t fDisplayMode = 1;
    bool fEditorShown = true;
    int32_t fWindowWidth = 0, fExpandedWidth = 0, fExpandedHeight = 0;
    int16_t fSelect;
};

// The open picture library window, null when none is.
VPictureLibDial* CurrentPictureLibDial();
// Opens the window (kind 5 while Shift is held, else 6) on the form, without a modal
// loop; its dialog context (0 when it could not open). An open one comes to the front
// on that picture.
uint32_t OpenPictureLibDial(VObject* owner, const std::string& form, int16_t select);
void ClosePictureLibDial();
// The window run in a loop of its own until it closes (from a window whose loop serves
// no second modeless form, as the toolbox's).
void RunPictureLibDial(VObject* owner, const std::string& form, int16_t select);
// The window kind's handler and the notices' route to the dialog (the design start).
void StartPictureLibraryDialog();
void StopPictureLibraryDialog();
