// The window of an open object library: a modeless dialog on the form
// "ObjectLibrary" whose area "vPlugArea" shows the entries as a grid of 120 × 120
// cells, with the dialog variables "vCount" (entries listed), "vCurCell" (the
// selected entry from 1, 0 none), "vObjectName" and "vObjectType" (its name and form
// id). Its commands cut, copy, paste, clear and rename entries; a library opened
// without writing only copies.
#pragma once

#include "framework/windows/VDial7Q.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CObjectLibDoc;
struct CObjectLibChooserItem;
class VPainter;
class VPicture;
class VPlugIn;
class VString;

inline constexpr OSType kObjectLibWindowKind = MakeOSType('O', 'b', 'j', 'L');
inline constexpr OSType kObjectLibDialogCode = MakeOSType('O', 'b', 'L', 'L');
// The design-window registry's kind of a library window.
inline constexpr uint8_t kObjectLibRecordKind = 11;
inline constexpr int32_t kLibraryCellSize = 120;
// The thumbnail's picture area in a cell (118 × 98) and the largest preview (94).
inline constexpr int32_t kLibraryPreviewMax = 94;
// A drag starts once the mouse has moved this far from the press.
inline constexpr int32_t kLibraryDragDistance = 4;
// The feedback frame leaves the vertical scroll bar's width free at the right.
inline constexpr int32_t kLibraryScrollBarWidth = 16;
// The picture behind every thumbnail, and the mark of an entry with object methods.
inline constexpr int16_t kLibraryThumbnailBackdrop = 9001;
inline constexpr int16_t kLibraryMethodsMark = 440;
inline constexpr const char* kLibraryFlavour = "__OBJECT_LIBRARY__";
inline constexpr const char* kObjectsFlavour = "__OBJECT7Q__";

// The plug-in commands (the Edit menu's items 4 to 7 become 3 to 6).
enum : int16_t {
    kLibCutCommand = 601,
    kLibCopyCommand = 602,
    kLibPasteCommand = 603,
    kLibClearCommand = 604,
    kLibRenameCommand = 605,
    kLibSelectCommand = 1000,
    kLibDoubleClickCommand = 1001,
};

class CObjectLibWindow : public VDial7Q {
public:
    explicit CObjectLibWindow(CObjectLibDoc* doc);
    ~CObjectLibWindow() override;
    CObjectLibWindow(const CObjectLibWindow&) = delete;
    CObjectLibWindow& operator=(const CObjectLibWindow&) = delete;

    CObjectLibDoc* Document() const { return fDoc; }
    void ForgetDocument() { fDoc = nullptr; }
    static OSType DialogCode() { return kObjectLibDialogCode; }

    // "vPlugArea": the pane that draws the entries' cells.
    VPlugIn* CreatePlugIn(const VString& areaName) override;
    void OnPreOpen() override;
    void OnOpen() override;
    void OnClose() override;
    // File > Close (menu 1400 item 3) closes; menu 1500 (1701 read-only) items 4-7 are the plug-in's
    // commands 3-6; anything else is left for the program's menus.
    void OnMenuItem(int16_t menu, int16_t item) override;

    // The plug-in's commands: 3/601 cut, 4/602 copy, 5/603 paste, 6/604 clear,
    // 605/1001 rename, anything else selects entry `argument` (-1 the last).
    void DoCommand(int16_t command, int32_t argument);
    bool SelectEntry(int32_t n);
    void Cut();
    bool CopyEntry();
    void PasteEntry();
    void ClearEntry();
    void RenameEntry();
    // A drop of entries or form objects whose data are on the clipboard: a new entry
    // when the area takes the drag (LibraryCanAcceptDrag); false when declined.
    bool Drop(const struct LibraryDragSource& source);
    // Backspace or Delete with an entry selected asks, then clears.
    bool KeyDown(int16_t character);
    // A press at a point of the entries' area (`viewWidth` wide): the cell under it is
    // selected (none: nothing changes); answers the cell (from 1), 0 for none.
    int32_t ClickCell(int32_t x, int32_t y, int32_t viewWidth);
    // A press at a point of the area (at `global` on the screen) selects the cell there;
    // held and moved 4 pixels, the entry is dragged out. True when a drag dropped.
    bool PressCell(int32_t x, int32_t y, int32_t viewWidth, TbPoint global);
    // The dialog layer's messages of "vPlugArea": drawn (the cells), pressed (a cell
    // selected or dragged out; with Control the pop-up, a double click renames) and
    // keys (Backspace and Delete clear).
    int32_t AreaMessage(const std::string& area, int32_t message, intptr_t data) override;
    // The selected entry dragged out while the button is held: its objects go onto the
    // clipboard with the library's 'ObL4' record, a form editor under the mouse follows
    // the drag and takes the release, and so does another writable library window.
    // True when something took the drop.
    bool DragEntryOut();
    // A writable library's window that would take the entry dragged over it frames its
    // area (3 pixels of pattern 3 in colour 10); off, the area is drawn again.
    void DrawDropFeedback(bool on);
    bool ShowsDropFeedback() const { return fDropFeedback; }
    // The pop-up of the library's commands at a global point (601 cut to 605 rename,
    // each enabled as IsPopUpCommandEnabled says); the chosen one runs. Answers it, 0
    // for none.
    int16_t ContextClick(TbPoint global);
    // The Edit menu's item (4 cut, 5 copy, 6 paste, 7 clear; 1, 2, 8 never) and the
    // pop-up's commands 601-605.
    bool IsEditItemEnabled(int16_t item) const;
    bool IsPopUpCommandEnabled(int16_t command) const;
    // The Edit menu (1500, or 1701 for a read-only library) set by IsEditItemEnabled.
    void UpdateMenus() const;
    int32_t Selected() const { return fSelected; }
    // The entries' area once the form made it.
    VPlugIn* Area() const { return fPlugIn; }
    void ForgetArea(const VPlugIn* area)
    {
        if (fPlugIn == area)
            fPlugIn = nullptr;
    }

private:
    bool Writable() const;
    CObjectLibDoc* fDoc;
    int32_t fSelected = 0;
    Handle fRecord = nullptr;
    VPlugIn* fPlugIn = nullptr;
    bool fDropFeedback = false;
    // The last press on a cell, for double clicks.
    int32_t fLastPressCell = 0;
    uint32_t fLastPressTime = 0;
};

// Opens the document's window or brings it forward; 0 when shown.
int16_t OpenObjectLibWindow(CObjectLibDoc* doc);
// Closes the window, which closes its library.
void CloseObjectLibWindow(CObjectLibWindow* window);
// The document goes first: the window forgets it and goes away.
void ForgetObjectLibWindow(CObjectLibWindow* window);
// Every open library closed with its window (the design environment is left).
void CloseAllObjectLibraries();
// The 'ObjL' row of the window kinds (set when the design process starts).
void StartObjectLibWindows();
void StopObjectLibWindows();

// ---- The chooser's geometry and its drag rules

struct LibraryPreviewPlace {
    int32_t left, top, width, height;
};
// The preview of width × height inside a picture area (118 × 98 in a cell): kept when
// below 94 × 94, else scaled to fit 94 keeping its proportions; centred on
// (47 + (areaWidth − 94) / 2 − 1, 47 + (areaHeight − 94) / 2 − 1). A missing preview
// (0 × 0) counts as 32 × 32.
LibraryPreviewPlace FitLibraryPreview(int32_t width, int32_t height, int32_t areaWidth, int32_t areaHeight);
// The index (from 1) of the cell under a point of the view, 0 for none.
int32_t LibraryCellAt(int32_t x, int32_t y, int32_t viewWidth, int32_t itemCount);
// Whether a press at (x0, y0) now at (x, y) starts a drag.
bool LibraryDragStarts(int32_t x0, int32_t y0, int32_t x, int32_t y);

struct LibraryDragSource {
    bool offersLibrary = false;
    bool offersObjects = false;
    // The drag began in this library's own window.
    bool fromThisWindow = false;
    bool scrapHasObjects = false;
};
bool LibraryCanAcceptDrag(bool writable, const LibraryDragSource& source);

// The entry's thumbnail of width × height, recorded as a picture: the manager's
// backdrop framed, and the preview (or its 32 × 32 place) fitted into it. Null when
// nothing could be recorded.
std::shared_ptr<VPicture> MakeLibraryThumbnail(const CObjectLibChooserItem& item, int32_t width, int32_t height);

// The entries' cells in rows of a view `width` wide: each cell's thumbnail frame with
// the preview's place in it, and its name band (selected: colour code 30 and white
// text; an entry with object methods: red text). `selected` counts from 1.
void DrawLibraryCells(VPainter& painter, const std::vector<CObjectLibChooserItem>& items, int32_t selected,
                      int32_t width);
