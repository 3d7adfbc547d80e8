// The 'FO7Q' form resource: a FORM group of type "LAYO" with the form-level chunks
// ('Vers', 'KhPr', 'Layr', 'Nam#', 'DRAW', 'FONT', 'FLAG', 'PAG#'), the object chunks
// of every page each closed by 'PAGE', then the font table 'FON#'. Written in host
// order (the file begins "MROF"); a file beginning "FORM" is of the other order and
// every integer is swapped on reading. The same reader serves the editor and, with
// a runtime form record in the state, the form runtime.
//
// Stored data is outside input: every length and count is bounded by its chunk and
// by the field it goes to; a length beyond the chunk's bytes fails with -8.
#pragma once

#include "design/formeditor/MenuStatus.h"
#include "design/formeditor/UndoLayout.h"
#include "design/formobjects/LayoutObject.h"
#include "framework/files/VIFFFile.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VCommand;
struct TbWindow;

inline constexpr OSType kFormType = MakeOSType('F', 'O', '7', 'Q');
inline constexpr OSType kMethodType = MakeOSType('C', 'C', '7', 'Q');
inline constexpr int16_t kFormFormatVersion = 3;
inline constexpr int kLayerCount = 10;
inline constexpr int kNameCounterCount = 21;
// Groups deeper than this are refused.
inline constexpr int kMaxGroupDepth = 63;
// The out-of-memory result of the readers.
inline constexpr int32_t kFormOutOfMemory = -36;

inline constexpr uint32_t kDefaultFormFlagsLow = 0x1EBD27FF;
inline constexpr uint32_t kDefaultFormFlagsHigh = 0xFFFFF9C0;

struct FormProperties {
    uint32_t formFlags[2] { kDefaultFormFlagsLow, kDefaultFormFlagsHigh }; // low half first
    int16_t minWidth = 0, maxWidth = 32767, minHeight = 0, maxHeight = 32767;
    int16_t width = 0, height = 0;
    uint8_t formValueA = 0;
    bool applyFormSize = true;
    bool fixedWidth = true, fixedHeight = true;
    uint8_t sizeObjectName[32] {};
    uint8_t windowTitle[32] {};
    int32_t look = 0;
    uint32_t userEditableId = 0;
    int16_t printMetricA = 0, printMetricB = 0;
    TbRect printRect { 0, 0, -1, -1 };
    int16_t inheritedTable = 0;
    uint8_t inheritedFormName[32] {};
    uint8_t layerNames[kLayerCount][32] {};
    uint8_t currentLayer = 0;
    bool layerSelectable[kLayerCount] {};
    bool layerVisible[kLayerCount] {};

    bool operator==(const FormProperties& o) const;
};

struct ObjectNameCounters {
    uint32_t counts[kNameCounterCount] {};
    bool operator==(const ObjectNameCounters& o) const
    {
        return std::equal(std::begin(counts), std::end(counts), std::begin(o.counts));
    }
};

// The pages of a form: page 0 is the background; each page a chain (first, last).
struct FormPageTable {
    int32_t lastPage = -1;
    std::vector<std::pair<LayoutObject*, LayoutObject*>> pages;
};

// The font table: per entry the number the objects use, the name and the number the
// name has on this machine.
struct FontNameEntry {
    int16_t number = 0;
    uint8_t name[60] {}; // Pascal, at most 59 characters
    int16_t local = 0;
};
using FontNameTable = std::vector<FontNameEntry>;

// What the editor was asked to do for its objects, until the editor window's own
// issue acts on it.
struct LayoutEditorLog {
    int32_t propertyListRefreshes = 0;
    int32_t objectChanges = 0;
    int32_t propertyListOpens = 0;
    int32_t defaultButtonNotes = 0;
    std::vector<LayoutObject*> methodsOpened;
};

// The per-user window record of a form: type ('f' << 24) | user (user 0 counts as 1),
// numbered by the form, 48 bytes in host order:
//   0 8 window rectangle (top, left, bottom, right)   8 1 ruler units
//  10 14 seven 16-bit window settings                24 1 a byte setting
//  26 2, 28 2 two settings   30 2 the constant 2004   32 2 a setting, 34 2 form type
//  47 1 seven display-option bits (0-6)
inline constexpr int32_t kWindowRecordSize = 48;
inline constexpr int16_t kWindowRecordMark = 2004;
// The smallest window the record gives (user forms may be lower).
inline constexpr int16_t kMinFormWindowWidth = 666;
inline constexpr int16_t kMinFormWindowHeight = 400;
inline constexpr int16_t kMinUserFormWindowHeight = 366;
// The error kind a failing save of a form is reported with.
inline constexpr int16_t kFormSaveErrorKind = 16;
// The copy of the form's entry in its table's form list (forms/runtime/FormRef.h).
inline constexpr int32_t kFormEntryCopySize = 270;
// The entry's byte the editor sets to 1 when the entry order is automatic.
inline constexpr int32_t kFormEntryAutoOrderOffset = 268;
// ReplacePageObjects: "after the last object".
inline LayoutObject* const kAfterLastObject = reinterpret_cast<LayoutObject*>(intptr_t(-1));

// Where a drag that reaches a form editor comes from: the window's kind, the list
// the item left from (by name) and what the window says of the dragged item.
struct FormDropSource {
    enum Window : int16_t { kOwnWindow, kExplorer, kListsWindow, kPictureLibrary, kOtherWindow };
    Window window = kOwnWindow;
    std::string list;          // e.g. "explo_lh_form", "fl", "leslists", "ext_ListImage"
    int32_t item = 0;          // the item's index in that list (from 1)
    int16_t explorerPage = 0;  // the Explorer's page (design/explorer/ExplorerWindow.h)
    int16_t itemKind = 0;      // the dragged Explorer item's kind code (24 a form)
    bool lineHoldsItem = false;
    bool hasCurrentLine = false; // the lists window: a current line whose item exists
    bool itemExists = false;
    const TbWindow* other = nullptr; // any other window
};

// A drag over the editor's area: its source, the step (1 the drag left the area, 2 it
// came in, else it moved), the mouse in the area's coordinates, the modifiers held and
// what the source window says of the item dragged.
struct FormDrag {
    FormDropSource source;
    int16_t phase = 0;
    TbPoint where { 0, 0 };
    uint16_t modifiers = 0;
    int32_t toolValue = 0;            // the tool bar button's variable ("T" and its number)
    int16_t table = 0, field = 0;     // the Explorer's field
    int16_t formTable = 0, formNumber = 0; // the Explorer's form, its table and number
    uint8_t formName[32] {};
    uint8_t methodName[32] {};        // the Explorer's project method
    int16_t choiceList = 0;           // the lists window's list
    int32_t picture = -1;             // the picture library's picture and its cells
    bool pictureLayoutKnown = false;
    int16_t pictureColumns = 1, pictureRows = 1, pictureWidth = 0, pictureHeight = 0;
    LayoutEditor* otherEditor = nullptr; // another form editor's document
    bool fromObjectLibrary = false;
};

// The form editor document: one form being laid out, its pages (page 0 the
// background), properties, undo stack and the load flags. Headless editors (the form
// compiler, the default forms) are built without arguments and fill `fPages` directly;
// the form editor builds one for a stored form with its resource id, form number and
// resource file, and goes through LoadForm() and SaveForm().
namespace appearance {
class VI_Handler;
}
class CFormEditorDlog;
class CKeyToLayoutDialog;

// The editor's deferred actions (LayoutEditor::pendingAction).
inline constexpr int32_t kPendingEditMethods = 708;
inline constexpr int32_t kPendingVariableSetUp = 811;
inline constexpr int32_t kPendingFormProperties = 105;
// The toolbox window at page n: kPendingToolboxPage + n.
inline constexpr int32_t kPendingToolboxPage = 1000;
// The property list's rows that open the toolbox window: its page for the id, 0 none
// (239 the style sheets, 497 and 518 to 521 pages 5, 8, 3, 2 and 6).
int16_t ToolboxPageOfProperty(int32_t id);
class VLayoutWindow;
class VPainter;
class VPictData;
class VPicture;
class VScrollBar;
class VFrameTextEdit;

// The display options byte of the editor window, by bit.
enum : uint8_t {
    kDisplayItem5 = 1 << 0,
    kDisplayBackgroundPage = 1 << 1,
    kDisplayEditorFlag = 1 << 2,
    kDisplayItem6 = 1 << 3,
    kDisplayMarkers = 1 << 4,
    kDisplayRulers = 1 << 5,
    kDisplayItem4 = 1 << 6,
    kDisplayItem1 = 1 << 7,
};
// The options of a per-user record of another version.
inline constexpr uint8_t kDefaultDisplayOptions = 167;
inline constexpr int16_t kOtherWindowRecordMark = 13877;
// The editor window's scroll bars: values 0 to 3750, 8 pixels a step.
inline constexpr int32_t kEditorScrollMaximum = 3750;
inline constexpr int32_t kEditorScrollStep = 8;
inline constexpr int16_t kEditorRulerWidth = 20;
// The smallest editor window: 666 wide, 366 high (the user-mode editor 400).
inline constexpr int16_t kEditorWindowMinHeight = 366;
inline constexpr int16_t kUserEditorWindowMinHeight = 400;
inline constexpr int16_t kArrowTool = 10;
inline constexpr int16_t kEntryOrderTool = 180;

class LayoutEditor {
public:
    LayoutEditor();
    // resourceFile -1: the open structure's file; formNumber 0: the resource id.
    LayoutEditor(int16_t resourceId, uint16_t formNumber, int16_t resourceFile);
    ~LayoutEditor();
    LayoutEditor(const LayoutEditor&) = delete;
    LayoutEditor& operator=(const LayoutEditor&) = delete;

    // Writes the whole form into the handle; counters null writes the shared table.
    bool WriteForm(Handle h, const FormPageTable& pages, const FormProperties& properties,
                   const ObjectNameCounters* counters);
    // Reads a stored form into the editor: on success the editor's pages, properties
    // and counters are the form's; on failure the old form is kept and the result (a
    // negative IFF code) is returned.
    int32_t LoadForm(Handle h);
    // Reads 'FO7Q' `resourceId` of the resource file (the program's own files in the
    // internal dialogs' mode) and sets the load flags. Always true: a missing or
    // damaged form leaves the editor without pages (damage told on the error stream
    // and the form not modifiable, so nothing overwrites the stored form).
    bool LoadForm();
    // Sorts into reading order (unless the order is custom) and writes the form.
    bool Save(Handle h);
    // Stores the form in its resource file; every failure is reported once (kind 16,
    // the error, the form number) and leaves the form modified.
    bool SaveForm();
    // Loads the form again from the open structure (form number as the id); the undo
    // steps go.
    void ReloadFromStructure();
    void SetTable(int16_t table) { fTable = table; }
    int16_t Table() const { return fTable; }
    void SetUserFormMode(bool on) { userFormMode = on; }
    // The form's look: its number and the look manager's handler of it.
    void SetLook(int16_t index);

    // Pages. The current page's chain is the table's pair of `currentPage`.
    LayoutObject* GetPageFirstObject(int16_t page);
    LayoutObject* PageFirst() const;
    LayoutObject* PageLast() const;
    bool AppendPage();
    void StoreCurrentPage();
    void ClosePageTable();
    // Makes page 0..lastPage current; false outside.
    bool SetCurrentPage(int16_t page);
    // after: kAfterLastObject (the end) or null (the front).
    void InsertObjectAfter(LayoutObject* object, LayoutObject* after);
    void InsertChainAfter(LayoutObject* first, LayoutObject* last, LayoutObject* after);
    // A group's child leaves the group's chain, a page's object the page's.
    void UnlinkObject(LayoutObject* object);
    // Into a group's chain of children; after null: as its first child.
    void InsertChildAfter(LayoutObject* group, LayoutObject* object, LayoutObject* after);
    // The current page becomes the objects of the handle (pointers, in order), each
    // owned by `owner`; a handle shorter than one pointer empties the page.
    void ReplacePageObjects(Handle list, LayoutEditor* owner);
    int32_t CountPageObjects(int16_t page) const;
    int32_t CountAllObjects() const;
    int32_t CountSelectedObjects() const;
    LayoutObject* FindObjectByName(ConstStringPtr name) const;

    // Reading order of the entry objects (fields and variables): rows of tops within
    // 4 pixels, left to right; returns the passes made (bounded).
    void SortReadingOrder(bool selectedOnly);
    int32_t SortPageReadingOrder(int16_t page, bool selectedOnly);

    // The per-user window record: the rectangle it holds, (20, 20, 20, 20) without
    // one, enlarged to the smallest window; true when the record existed.
    bool LoadWindowRecord(TbRect* rect);
    bool SaveWindowRecord(const TbRect& rect);
    // The file menu's revert: the form's entry and custom order as its table stores
    // them, not modified, the undo stack back at the saved point, redrawn.
    void RevertFormProperties();
    void UpdateFormListEntry();
    // The form's entry of its table's form list into `entry`.
    void LoadFormEntry();
    // A new name (Mac Roman, at most 31 characters) for the form's entry; refused with
    // 'STR#' 91/114 when another form of the table has it, and when empty. The table's
    // form list takes the entry at the save.
    bool SetFormName(ConstStringPtr name);
    // The form's name as its table's form list holds it, into `entry` and `name`
    // (32 bytes); false (both untouched) when the list has no entry of the form.
    bool LoadFormName(StringPtr name);
    // Every object of every page using a style sheet takes the sheet's font, size and
    // line height again; answers how many did.
    int32_t ReapplyStyleSheets();
    // The form's comment ('FOHE' formNumber) made by the comment robot when it has
    // none; its open comment panes reload it and the structure counts a change. True
    // when it was made.
    bool EditFormComment();
    // Method ids whose deletion waits for the editor's end (or FlushDeletedMethods).
    void QueueMethodDeletion(int16_t methodId);
    void AddMethodToDelete(int16_t methodId) { QueueMethodDeletion(methodId); }
    void FlushDeletedMethods();
    // "P50": 2 not modifiable (locked or damaged), 0 read from the design file, 1 not.
    int32_t ModifiableIndicator() const;
    // The palette's unlock of a form its users may edit: such a form (its stamp not 0)
    // becomes changeable here once, its stamp counted up so the users' copies are older.
    void EnterEditMode();
    bool IsReadOnly() const { return !modifiable; }

    void RefreshPropertyList(int32_t flags);
    void NoteObjectChanged(bool flag);
    void OpenPropertyList();
    // Form > Property List: closes the open list, else opens it following the selection.
    void TogglePropertyDialog();
    // ---- The property list's calls (PropsDialog.cpp)
    // Selected objects of the current page (children of groups included).
    int16_t CountSelected() const { return int16_t(std::min<int32_t>(CountSelectedObjects(), 32767)); }
    // 1, -1 (shown disabled) or 0 for a form property id.
    int32_t IsFormPropertyApplicable(int32_t id) const;
    // The form's event of the property (370 on) on or off; with `all` every one of the
    // 64 events instead, which the answer tells.
    bool SetFormEvent(int32_t commandId, bool checked, bool all);
    // Opens the undo group named after the property and records the state it
    // changes; nothing (not even the group) without the property window's command
    // of that id. False when nothing was recorded.
    bool RecordPropertyUndo(int32_t id);
    // Sets the command's value as the property on every selected object (or on the
    // form), one undo step; `changed` tells whether the selection changed. False
    // when nothing was set.
    bool ApplyProperty(int32_t id, VCommand& command, bool* changed);
    // A property's value of one object (null: the form); false when it has none.
    bool ReadPropertyValue(LayoutObject* object, int32_t id, LayoutPropertyValue* value);
    // Opens the object's method, made when it has none (the object's method id is set).
    void EditObjectMethod(LayoutObject* object);
    // Gives the object a name no other object of the form has (every page, group
    // children, containers' contents and the objects held apart), from the proposed
    // one: at most 31 printable characters, then numbered on a clash.
    void MakeUniqueObjectName(ConstStringPtr name, LayoutObject* object);
    UndoLayout& Undo() { return fUndo; }
    const LayoutEditorLog& Log() const { return fLog; }
    // Restores the entry copy from the table's form list and returns the form to its
    // saved point.
    void RevertForm();

    // ---- The editor window (FormEditorWindow.cpp)
    // The window rectangle of the per-user state (LoadWindowRecord).
    bool RestoreWindowRect(TbRect* rect) { return LoadWindowRecord(rect); }
    // Loads (with `load`), reads the per-user state and, in a window, sizes it and
    // makes its scroll bars and drawing area. Always true; a form that failed to load
    // clears `mayOpen`.
    bool InitEditor(bool load);
    bool AttachToDialog(CFormEditorDlog* window);
    bool AttachToWindow(Handle designRecord, bool load);
    // A toolbox event of the area (mouse down, keys, the wheel): true when taken.
    bool HandleEvent(const TbEventRecord& event);
    // A control-click pops up the context menu and acts on the choice; false (nothing
    // done) for any other event (EditorContextMenu.cpp).
    bool ContextMenu(const TbEventRecord& event);
    // Before the window closes (reason 2) or the structure does (7); `mayClose` tells.
    bool PrepareClose(int16_t reason);
    void Activate();
    // The window's page items: "vPage" shows "page/last", "T40" takes a click above
    // page 0, "T41" unless a user form is on its last page; outside a user form
    // "fe_visu_item" shows the display item of the display item mode.
    void ShowPageNumber();
    // The palette's selection items: "T16" wants two selected objects, "T17" three,
    // "T18" and "T19" one, each on a form that may change; "D16" to "D19" are set
    // where those lack their objects, and "fe_display" holds the display options.
    void RefreshSelectionItems();
    // Toggles each of the six "fe_display" bits that differs from the editor's.
    void ApplyDisplayOptions(int32_t bits);
    int32_t DisplayOptionBits() const;
    void ToggleDisplayFlag(uint8_t bit);
    void SetDisplayOptions(uint8_t options);
    // Makes the tool current unless the palette's lock holds another button; leaving
    // the entry-order tool makes the order the form's own, choosing it sorts the pages
    // into reading order while the order is not (ToolsAndZoom.cpp).
    void SelectTool(int16_t tool);
    void SetDisplayItemMode(int32_t mode);
    // A menu command (menu × 65536 + item) of the editor: true when taken.
    bool DoCommand(int32_t command);
    bool DoCommandAndRefresh(int32_t command);
    void UndoRedo(bool undo);
    // The menu status computed afresh; the Edit menu's Undo and Redo items (their
    // texts from 'STR#' 804) and the others' states.
    void UpdateEditMenuItems();
    // The Edit menu's, then the Object, Style, Font and Form menus' states from the
    // status while the editor's menus show (MenuStatus.cpp).
    void UpdateMenus();
    LayoutEditorMenuStatus menuStatus;
    int32_t menuRefreshes = 0;
    bool CanAcceptDrag() const;
    // Whether the dragged item may be dropped here (never in a form that cannot be
    // changed), by the window it comes from.
    bool CanAcceptDrop(const FormDropSource& source) const;
    // Draws the current page into the area (the painter in the area's coordinates).
    void DrawArea(VPainter& painter);
    // The selected objects' knobs, the anchors' guides and the marquee over the page.
    void DrawSelectionAndDrag(VPainter& painter);
    // The area's rectangle in the window; the content is that without the scroll bars
    // (and the rulers).
    void AdoptAreaRect(const TbRect& area);
    // The scroll bars' values into the origins (-8 × value, +20 with rulers).
    void ScrollTo(int32_t hValue, int32_t vValue);
    // Shows a page (above the last: the last; below 0: page 1; -1 asks); with
    // `record` one undo step returns to the page left. False when nothing changed.
    bool GoToPage(int16_t page, bool record = false);
    // The page `delta` away; kAppendPageDelta adds one after the last without asking,
    // a page after the last asks first (an editable form only). Undone as one step.
    bool GoToRelativePage(int16_t delta);
    // The zoom step below (out) or above the present one.
    void StepZoom(bool out);
    // The factor with the form point kept under the same place of the area.
    void ZoomAt(double factor, TbPoint formPoint);
    // The zoom tool's band (area coordinates): a click steps (out with Shift), a band
    // zooms to the step it fits, about its centre.
    void ZoomToBand(const TbRect& band, bool shift);
    // The zoom and hand tools' presses, followed until the release.
    void TrackZoom(TbPoint where, const TbEventRecord& event);
    // A frame from the start to the mouse while the button is held, its corner kept in
    // the content (which scrolls at its edges); the last frame in window coordinates.
    TbRect TrackRectangle(TbPoint start, const TbEventRecord& event);
    // The hand: the content follows the mouse while the button is held (never past
    // the form's top or left); the marker labels are not drawn meanwhile.
    void DragScroll(TbPoint start);
    // "fe_tool_perm": the locked palette button, 0 none.
    int16_t toolLockButton = 0;
    void InvalidateArea();
    void SaveEditorSettings();
    void Beep();
    // A form resource changed (FormResourceChanged): drawn again unless it is this one.
    void OnFormResourceChanged(int16_t changedId);

    // ---- The selection (Selection.cpp), on the current page, in form coordinates
    // Every object on a selectable layer selected, or every object deselected.
    void SelectAllSelectable(bool select);
    // Sub-object editing (a list box's columns): one container of the editor's pages is
    // open at a time. Opening another closes the one open; nothing when it is open.
    void OpenContainer(LayoutObject* container);
    void CloseOpenContainer();
    // The container in sub-object editing, none when none is.
    LayoutObject* OpenedContainer() const;
    // The object alone selected, as a choice from outside the area (the property
    // window's chooser): the open container closes unless it is that object.
    void SelectObject(LayoutObject* object);
    // The last selected object under the point when asked, else the topmost one.
    LayoutObject* HitObject(TbPoint point, bool selectedFirst) const;
    // The first unselected object under the point below the selected ones there.
    LayoutObject* HitObjectBelowSelection(TbPoint point) const;
    // The innermost object under the point, inside groups (a Command-click's).
    LayoutObject* HitObjectInGroup(TbPoint point) const;
    // The children of the page's groups deselected (a plain click starts afresh).
    void DeselectGroupChildren();
    // The knob (1 to 8) of a selected object under the point, 0 none.
    int16_t HitKnob(TbPoint point, LayoutObject** object) const;
    void OffsetSelection(int16_t dh, int16_t dv);
    // The objects being placed (pasted or dropped) moved as a whole so that their
    // union's top left corner lies under the area point; whether they moved.
    bool FollowMouse(const std::vector<LayoutObject*>& placed, TbPoint where);
    // One object's selection marks (its knobs), in the area's coordinates.
    void DrawSelectionMarks(VPainter& painter, LayoutObject* object);
    // The marks of every selected object of the chain (into groups) near the form
    // rectangle: its rectangle grown by 3 meets the rectangle grown by 5.
    void RedrawSelectionIn(VPainter& painter, const TbRect& area, LayoutObject* chain);
    // The marks drawn over the objects at every zoom (method, entry order, resizing
    // and the other badges) of the chain's objects on a shown layer, no group, whose
    // rectangle meets the form rectangle grown by 12.
    void DrawAnchorsIn(VPainter& painter, const TbRect& area, LayoutObject* chain);
    // Edit > Clear, Backspace and Delete: the selected objects of the page go as one
    // undo step (UndoRecords.cpp); a form that may not change beeps. False when
    // nothing went.
    bool ClearSelection(int16_t action = 1);
    // The object (null: the page's first selected one) deselected and drawn again.
    void DeselectObject(LayoutObject* object);
    // The selected objects of layer 0 to 9 deselected; other numbers do nothing.
    void DeselectLayer(int16_t layer);
    // The topmost object under the point that takes part in the entry order.
    LayoutObject* HitEntryObject(TbPoint point) const;
    // The object's place (from 1) in the entry order, the background page's objects
    // first while it shows under another page; -1 when it takes no part.
    int32_t EntryOrderIndex(const LayoutObject* object) const;
    // A press of the selection tool followed to its release (the area's window polls
    // the mouse); the point in the area's coordinates.
    void TrackSelection(TbPoint where, bool shift);
    // ---- Creating, moving and resizing objects (ObjectCreation.cpp, ObjectTracking.cpp);
    // points are the area's unless named form points.
    // A press in the area with the current tool; true when taken.
    bool MouseDown(TbPoint where, const TbEventRecord& event);
    // An object of the tool's kind with its defaults, named, at the form point: with
    // `sized` of its default size, else an empty rectangle there; `add` appends it to
    // the current page as one undo step. Null for a tool that creates nothing.
    LayoutObject* CreateObject(int16_t tool, TbPoint origin, bool sized, bool add);
    // Follows the mouse with the knob until the release; whether the mouse moved.
    bool TrackResize(TbPoint where, int16_t knob, LayoutObject* object, bool record);
    // Moves the selection with the mouse once it went 3 pixels; whether it moved.
    bool TrackMove(TbPoint where, const TbEventRecord& event);
    // A press on empty ground: a rubber band selects what it meets (with Option what
    // it holds whole; Shift toggles); whether the selection changed.
    bool SelectByMarquee(TbPoint where, const TbEventRecord& event);
    // Whether a click at the time and point makes a double click with the one before
    // (it is remembered either way).
    bool IsDoubleClick(TbPoint where, uint32_t when);
    // The mouse in the area's coordinates; true while the button is down.
    bool PollMouse(TbPoint* where);
    // The current page's top-level chain as a handle of object pointers (null when
    // memory fails), and the chain relinked from one.
    Handle SnapshotObjectOrder();
    void RestoreObjectOrder(Handle order);
    // Groups whose children are chained again in their order once the page's order
    // snapshot of the same undo step has put the page back (their links are the
    // page's until then).
    std::vector<std::pair<LayoutObject*, std::vector<LayoutObject*>>> pendingChildChains;
    // Chains them; also at the end of every undo or redo step.
    void FinishChildChains();
    uint32_t lastClickTime = 0;
    TbPoint lastClickPoint { -32000, -32000 };
    bool dragging = false;
    // The rectangle the mouse last drew in TrackResize, before the object's own limits
    // (a new text or group box drawn thinner than a line of text is dropped).
    TbRect drawnRect { 0, 0, 0, 0 };
    // Form and area coordinates.
    TbPoint FormPoint(TbPoint areaPoint) const { return WindowToForm(areaPoint); }
    // ---- Editing the selection (SelectionEditing.cpp)
    void SendBackward();
    void BringForward();
    void SendToBack();
    void BringToFront();
    // Kinds: 0 none, 1 left or top, 2 centre, 3 right or bottom, 4 equal gaps; a
    // reference object stands for the selection's bounds and cancels that direction's
    // distribution (which needs three objects).
    void AlignSelection(int16_t hKind, bool hDistribute, LayoutObject* hReference, int16_t vKind, bool vDistribute,
                        LayoutObject* vReference);
    void AlignByCode(const TbEventRecord* event, int16_t code);
    // Copies of the selection in a grid; false when nothing was made.
    bool DuplicateMany(bool withoutDialog);
    bool SelectSameKind(LayoutObject* object);
    // Appearance n - 1 for the selected objects, one undo step (EditorContextMenu.cpp);
    // false when nothing is selected or the form is locked (a beep).
    bool SetAppearanceOfSelection(int16_t n);
    // The variant (sub-subtype) for the selected variables whose variant table holds it,
    // one undo step; false when none took it.
    bool SetVariantOfSelection(int32_t value);
    void DeselectAllExcept(LayoutObject* object);
    // The arrow keys: with Command the selection is resized, else moved.
    void NudgeSelection(int16_t dh, int16_t dv, const TbEventRecord* event);
    void RenameSelectedObject(const uint8_t* text, int32_t length);
    void RenameSelectedObjectTo(ConstStringPtr name);
    // The object-type property: a page-level object replaced by a new one of the named
    // kind (a class-kind name) in its place, with its settings, selected; its undo goes
    // into the open group. The new object, or null when the kind is not one the
    // object can become.
    LayoutObject* ChangeObjectKind(LayoutObject* object, const std::string& kindName);
    // Entry-order editing: the target comes right after the source in the chain (one
    // undo step); the order is then the form's own. False when nothing changed.
    bool LinkObjects(LayoutObject* source, LayoutObject* target);
    // A press on an object in entry-order mode followed to its release (the area's
    // window polls the mouse); the release over another object links it.
    void LinkObjectsByDrag(LayoutObject* source, TbPoint start);
    void SetModified(bool on);
    // Whether the object may be changed in user-form mode (always outside it).
    bool UserMayChange(const LayoutObject* object) const;
    // ---- Text attributes and colours (TextAttributes.cpp)
    void SetTextStyle(int16_t bit);
    void SetTextSize(int16_t points);
    void ApplySizeMenuItem(int16_t item);
    void SetJustification(int16_t item);
    void SetFont(int16_t item);
    // The text colour (as objects store it, -1 automatic) of the selected texts, the
    // text being edited, or the default.
    void SetTextColor(int32_t color);
    void SetColors(int16_t item);
    void SetLineWidth(int16_t item);
    void SetFillPattern(int16_t item);
    void SetBorderPattern(int16_t item);
    // In-place editing of a static text's text: a text edit over the object's
    // rectangle, opened as one undo step (group 20); ending gives the text back to
    // the object, which stays selected.
    void BeginTextEditing(LayoutObject* text, bool selectAll);
    void EndTextEditing(bool refresh);
    // The text being edited now (what the edit holds), empty when none.
    std::string EditedText() const;
    LayoutObject* editedText = nullptr;
    VFrameTextEdit* textEdit = nullptr;
    // ---- Pages and layers (PagesAndLayers.cpp)
    int32_t InsertPage(int16_t page, bool recordUndo);
    void DeletePage(int16_t page, bool recordUndo);
    void RemovePageEntry(int16_t page);
    void MoveSelectionToLayer(int16_t layer);
    void SelectLayer(int16_t layer);
    // Form > Form Properties: "Layout_Info" over the form's settings; nothing on a
    // form another user holds (FormPropertiesDialog.cpp).
    void FormPropertiesDialog();
    // ---- The clipboard (ObjectScrap.cpp)
    // The selected objects as 'OB7Q', 'ObL4' and 'PICT'; false when nothing went.
    bool CopySelection();
    // Written forms carry each editable object's method code in a 'CC7Q' chunk after
    // its chunks (the object scrap); read forms take such chunks as new methods.
    bool embedMethodChunks = false;
    bool takeMethodChunks = true;
    // The methods made from 'CC7Q' chunks by the last read, and the chunks left out.
    std::vector<int16_t> methodsTaken;
    int32_t methodChunksSkipped = 0;
    // Copy, then the selection cleared (a form that may not change only copies).
    bool Cut();
    // The clipboard's objects appended to the page, selected (a layer that cannot
    // select asks once), named uniquely, as one undo step; their methods stay with the
    // form they came from. A user form refuses objects with methods. False when
    // nothing was pasted (damaged objects leave the page as it was).
    bool PasteObjects(bool interactive);
    // A picture of the clipboard (the handle, owned from here) as a new picture object.
    bool PastePicture(Handle picture, bool interactive);
    // A drop of copied objects (the object library's) at the area point: pasted, then
    // moved as a whole so that their union's top left corner lands under the point.
    bool DropPastedObjects(TbPoint where);
    // ---- Objects dragged in from other windows (ObjectDrops.cpp)
    // The area's drag-over event: follows the object a drop would change and builds
    // the objects it would add; true when the highlight or the objects changed.
    bool TrackDrag(const FormDrag& drag);
    // Builds (or, `final`, completes) the objects of the drop; whether anything changed.
    bool BuildDropObjects(const FormDrag& drag, bool final);
    // The area's drop event: the built objects added as one undo step, a target
    // changed in place, or the object library's objects pasted under the mouse.
    bool DropObjects(const FormDrag& drag);
    // The drop's objects not yet in the page, the object it would change instead (null:
    // none) and the rectangle highlighted (area coordinates, empty: none).
    std::vector<LayoutObject*> dropChain;
    LayoutObject* dropTarget = nullptr;
    TbRect dropHighlight { 0, 0, 0, 0 };
    // While a drag is over the area: the target subform's frame, or the whole content
    // without one, in a 3-pixel grey frame kept inside the content.
    void DrawDropFeedback(VPainter& painter);
    void ClearDropChain();
    // ---- Editor commands (EditorCommands.cpp)
    // Copies of the selected objects, moved by the step between the last copy and its
    // source when the first selected object is that copy, else by 'FOpt' 1003; the
    // copies take the selection. One undo step; false when nothing was selected.
    bool DuplicateSelection();
    // Two or more selected objects of the page become the children of a new group, in
    // page order, where the first of them stood; the group takes the current layer and
    // the selection. One undo step; false (nothing changed) when grouping is not open.
    bool GroupSelection();
    // Each selected group gives way to its children, which take its place in order and
    // the selection. One undo step; false when no group is selected.
    bool UngroupSelection();
    // Whether the two commands above would act now (the menu items' states).
    bool CanGroupSelection();
    bool CanUngroupSelection();
    // A new area of the OLE tools plug-in at (20, 20), 300 by 200, its variable
    // "vOLEObj", alone selected. One undo step; false on a form that may not change.
    bool InsertOleArea();
    // Copies of the last selected variable fill every cell of the last selected matrix
    // (cells spread evenly over its width and height), numbered row after row, or
    // column after column when asked; the variable's name ends in 1 and the copies'
    // follow it. One undo step; false without a variable and a matrix.
    bool FillMatrix(bool byColumns);
    // The selected objects copied into the cells of the selected matrix (its columns and
    // rows, its cell size the steps); Shift numbers the copies by columns.
    bool DuplicateByMatrix(bool shift);
    // Every object of every page scaled by the percentage (one undo step).
    bool ScaleObjects(int16_t percent, bool flag);
    // The "Scale" dialog, then ScaleObjects; false when cancelled.
    bool ScaleDialog();
    // Prints the background page and the current page at 100 % on as many sheets as
    // they take; false when nothing was printed.
    bool PrintForm();
    bool PageSetup();
    // The current page deleted after the question, unless a method of one of its
    // objects is held by another user; one undo step.
    bool DeleteCurrentPageChecked();
    // An empty page at the current page's place after the question (pages above 0).
    bool InsertPageHere();
    // The one selected static text edited in place; beeps otherwise.
    bool EditSelectedText();
    // The selected objects' methods opened (a new one for the first when none has one).
    void EditSelectionMethods();
    // The action left for the editor's next idle moment (0 none), cleared and run: 708
    // the selection's methods, 811 the selected variables' set-up (not available: a
    // beep and a message).
    void RunPendingAction();
    int32_t pendingAction = 0;
    // The editor's idle step: the text typed into keeps its caret shown.
    void Idle();
    // The selected objects' methods deleted as one undo step (a method another user
    // holds stays and is told).
    bool DeleteSelectionMethods();
    // The methods of the selected variables, fields and list box columns (into groups),
    // one undo step; `confirm` asks first. False when none went.
    bool ClearObjectMethods(bool confirm);
    // Names the selected variables (two or more) in reading order with numbers from
    // the "Increm_Var" dialog's first value and step.
    bool NumberVariables();
    // The one selected button grid's columns and rows through "Grid_Obj", stored when
    // accepted (one undo step); too few cells beep and change nothing. False when no
    // grid alone is selected or nothing changed.
    bool EditButtonGrid();
    // Object > Object Properties...: the one selected object's choice lists (the Entry
    // tab), display format (the Display tab) and help tip (the Help tab), as one undo
    // step; a beep and false when no single object that takes them is selected, false
    // when cancelled or unchanged.
    bool EditObjectProperties();
    // The first selected variable's default values, one per line of the "Dflt Strings"
    // dialog's text; an empty text removes them.
    bool EditDefaultStrings();
    // The shortcut of the one selected variable through the "GetKeys" dialog; a beep
    // and nothing done unless exactly one variable is selected.
    bool EditShortcutKey();
    // The rulers' unit (the window record's byte 8: 0 points, 1 centimeters, 2 inches)
    // through the "defechelle" dialog. False when cancelled.
    bool RulerUnitsDialog();
    // The form's method in the method editor (Form menu item 3); false when the form
    // is not in its table's form list or nothing opened.
    bool EditFormMethod();
    // One entry setting of the selected editable objects (into groups), one undo step:
    // code 0 the data type, 1 the sub-type, 4 the text option, 304 the vertical scroll
    // bar, 305 entry flag E set to the negation of `value`, 308-311 the entry flags B,
    // A, C, D. `filter` 0 takes variables, 1 fields, 2 both, anything else every
    // editable object. False when nothing changed.
    bool SetEditableProperty(int16_t code, int32_t value, bool redraw, int16_t filter);
    uint8_t RulerUnits() const { return windowRecord[8]; }
    // The last duplication: its first source and copy (compared, and the source read
    // only while it is still on the page).
    LayoutObject* duplicateSource = nullptr;
    LayoutObject* duplicateCopy = nullptr;
    // ---- Display (EditorDisplay.cpp)
    // The form's size in the window: fitted to a named object, fixed, or the extent
    // of the objects of every page (640 by 480 without any).
    TbPoint ComputeFormSize();
    TbRect ObjectsExtent(LayoutObject* chain) const;
    // The selection's or a page's (-1 the current one) image at 72 dpi; null when
    // there is nothing to draw.
    VPictData* MakePicture(bool selectedOnly, int16_t page, bool withPageZero);
    // The scroll offsets (0 or negative) in pixels.
    void ScrollToOffsets(int16_t h, int16_t v);
    void TrackScrollBar(bool horizontal, int16_t part);
    void ToggleDisplayItem(int16_t item);
    // A tool key of the editor's table: true when it chose a tool.
    bool HandleToolShortcutKey(const TbEventRecord& event);
    // The editor's tool key table (owned; the old one goes).
    void SetKeyTable(CKeyToLayoutDialog* table);
    CKeyToLayoutDialog* keyMap = nullptr;
    // The variant each palette button P1 to P19 shows.
    int16_t toolVariants[20] {};
    // The menu commands of these operations (menus 101 to 110, 288, 289): true when
    // taken.
    bool DoEditingCommand(int16_t menu, int16_t item);
    TbPoint formSize { 0, 0 };
    // While set, object invalidations gather into it (right < left: empty).
    bool pendingUpdate = false;
    TbRect pendingRect { 0, 0, -1, -1 };
    // The object's rectangle grown by the margin: into the pending rectangle while one
    // gathers, else invalidated.
    void InvalidateObject(const LayoutObject* object, int16_t margin);
    // The gathered rectangle invalidated at once and the gathering ended.
    void FlushPendingUpdate();
    // Texts take their natural size (top-left kept) as one undo step; false when the
    // object has none or already has it.
    bool FitToContent(LayoutObject* object);
    // Over the drawn page: the printed pages' limits and the outline of the computed
    // window size, when the display options show them.
    void DrawDisplayLimits(VPainter& painter);
    // ---- The inherited form (FormEditorWindow.cpp)
    // The picture of the form this one inherits from (the form of that name in the
    // named table, with the one it inherits in turn under it), made once and kept;
    // null when there is none. A form met before (`visited`, this one first) is not
    // drawn again, so a cycle ends.
    VPicture* InheritedFormPicture(std::vector<int16_t>& visited);
    // Under the objects, with the Display menu's background picture shown.
    void DrawInheritedForm(VPainter& painter, int16_t dh, int16_t dv);
    // The kept picture goes; drawn afresh when next asked.
    void ForgetInheritedPicture();
    // The form of that id changed: when the kept picture shows it, the picture goes,
    // the form counts as changed and the area is drawn again.
    void DropBackgroundPicture(int16_t formId);
    VPicture* inheritedPicture = nullptr;
    // The forms the kept picture shows (the inherited one first).
    std::vector<int16_t> inheritedIds;
    bool inheritedPictureMade = false;
    // ---- Rulers and cursors (RulersAndCursors.cpp)
    // The rulers along the area's top and left (with the rulers shown): ticks in the
    // window record's units at the zoom, labelled, and the selection's edges marked.
    void DrawRulers(VPainter& painter);
    void DrawRulerPosition(VPainter& painter, const TbRect& formRect);
    // The topmost object under the form point that has a text area (static texts and
    // group boxes: the text tools type into it); null elsewhere.
    LayoutObject* HitInnerArea(TbPoint point) const;
    // The cursor for the mouse at an area point with these modifiers (the button up):
    // the knob's resize arrows, the move cursor over the selection, the tools' own.
    int32_t TrackCursor(TbPoint areaPoint, uint16_t modifiers) const;
    // ---- Coordinates and display (EditorGeometry.cpp). The area's ("window")
    // coordinates are the form's scaled by `zoom` and moved by the scroll origins
    // (which hold the rulers' width).
    int16_t FormToWindowCoord(int16_t value, bool horizontal) const;
    int16_t WindowToFormCoord(int16_t value, bool horizontal) const;
    TbPoint FormToWindow(TbPoint point) const;
    TbPoint WindowToForm(TbPoint point) const;
    TbRect FormToWindow(const TbRect& rect) const;
    TbRect WindowToForm(const TbRect& rect) const;
    // The first of at most 30 window coordinates from `value` on (up or down) that
    // comes back to itself through form coordinates; the last one tried else.
    int16_t SnapToPixel(int16_t value, bool forward, bool horizontal) const;
    // The zoom step after (or before) the one given: 0.5, 1, 2, 4, 8; 1 for any other.
    static double NextZoom(double zoom, bool down);
    // One of the zoom steps (any other value is ignored); the area is drawn again.
    void SetZoom(double zoom);
    // 0 to 255 taken (the area drawn again when it changed); the previous mode.
    int32_t SetDisplayMode(int32_t mode);
    // Whether the clipboard holds what Paste takes: a picture or objects, text while
    // a text is edited. Asked again after 60 ticks or a change of the scrap.
    bool CanPaste();
    double zoom = 1.0;
    int32_t displayMode = 0;
    bool textEditing = false;
    int32_t pasteQueries = 0;
    // What a drag draws over the page: its marquee and the anchors' guides.
    TbRect dragMarquee { 0, 0, -1, -1 };
    std::vector<TbRect> guideLines;

    CFormEditorDlog* dialog = nullptr;
    Handle designRecord = nullptr;
    VLayoutWindow* layoutWindow = nullptr;
    VScrollBar* hScrollBar = nullptr;
    VScrollBar* vScrollBar = nullptr;
    int16_t hOrigin = 0, vOrigin = 0;
    // In the window's coordinates (the area lies right of the palette).
    TbRect areaRect {}, contentRect {};
    // The content in the area's own coordinates, those of the mouse and of drawing.
    TbRect ContentInArea() const
    {
        return TbRect { int16_t(contentRect.top - areaRect.top), int16_t(contentRect.left - areaRect.left),
                        int16_t(contentRect.bottom - areaRect.top), int16_t(contentRect.right - areaRect.left) };
    }
    TbRect windowRect {};
    int16_t rulerWidth = 0;
    uint8_t displayOptions = kDefaultDisplayOptions;
    bool displayFlags[8] {};
    int32_t displayItemMode = 0;
    // The badges the objects draw over their top left (EditableObject::DrawMarkers).
    int32_t markerOptions = 1;
    int16_t currentTool = kArrowTool;
    bool toolLock = false;
    bool menuBarMode = false;
    bool editable = false;
    bool loaded = false;
    // Cleared when the form could not be loaded: the window does not open.
    bool mayOpen = true;
    // Set by PrepareClose: the window may close.
    bool mayClose = true;
    bool selectionShown = false;
    int16_t gridH = 10, gridV = 10;
    int32_t changeCount = 0;
    // The keyboard map's table (10000 design, 10001 user mode).
    int16_t keyMapTable = 0;
    int32_t beeps = 0;
    // A variable became the form's default button (null: none); the editor only
    // remembers which, it never reaches through it.
    // A marker set, added (an index just past its list) or removed (empty text) from
    // the text typed for its property; a refusal beeps and shows the old value.
    bool SetMarkerFromProperty(const std::string& text, int32_t id);
    // Follows the mouse from a press on a horizontal marker until the button is up.
    void TrackMarker(int16_t index, const TbEventRecord& event, TbPoint where);
    // The vertical marker follows the mouse (0 to 1000) and is stored at the release.
    void TrackVerticalMarker(TbPoint where);
    // The lines of a marker drag at `offset` from the markers concerned (a negative
    // index: that marker and those below it), drawn over the content at the next draw.
    void DrawMarkerFeedback(int index, int16_t offset);
    // The markers (Display item 6) in their colour and a drag's lines.
    void DrawMarkers(VPainter& painter);
    std::vector<int16_t> markerFeedback;
    // Where each marker's label was last drawn (area coordinates; empty when not drawn),
    // by marker index.
    TbRect markerLabelRects[23] {};
    int16_t verticalFeedback = -1;
    void NoteDefaultButton(LayoutObject* object)
    {
        fDefaultButton = object;
        ++fLog.defaultButtonNotes;
        if (object)
            MakeDefaultButton(object, true);
    }
    // A form has one default button on the pages shown together: every other variable
    // of data type 28 on page 0 and the current page (every page from page 0) goes back
    // to data type 2, each change recorded in the open group with `recordUndo`.
    void MakeDefaultButton(LayoutObject* object, bool recordUndo);
    const LayoutObject* DefaultButton() const { return fDefaultButton; }

    FormProperties fProperties;
    ObjectNameCounters fCounters;
    FormPageTable fPages;
    int16_t fLook = 0;
    int16_t fTable = 0;
    int16_t fResourceFile = -1;
    uint8_t fCurrentLayer = 0;
    // The defaults for new objects, written as the form-level 'DRAW' and 'FONT'.
    DrawingAttributes fDefaultDrawing {};
    TextAttributes fDefaultText {};
    // A chain of objects the editor holds apart from the pages while it works on them
    // (not owned here); their names count for uniqueness.
    LayoutObject* fApartObjects = nullptr;
    const LayoutObject* fDefaultButton = nullptr;

    uint16_t formNumber = 0;
    int16_t resourceId = 0;
    int16_t currentPage = 0;
    bool modified = false;
    bool userFormMode = false;
    bool modifiable = true;
    bool readFromDesignFile = false;
    bool canModify = true;
    // The last load met damage (told, and the form made not modifiable).
    bool loadDamaged = false;
    // The entry order was set by hand: saving keeps the object order.
    bool customOrder = false;
    uint8_t entry[kFormEntryCopySize] {};
    uint8_t nameRecord[84] {};
    uint8_t windowRecord[kWindowRecordSize] {};
    std::vector<int16_t> deletedMethods;
    appearance::VI_Handler* lookHandler = nullptr;
    // Changes of the structure not yet stamped.
    int32_t structureChanges = 0;

private:
    LayoutObject*& CurrentFirst();
    LayoutObject*& CurrentLast();
    void ReportPageError();

    UndoLayout fUndo;
    LayoutEditorLog fLog;
    bool fPasteAsked = false, fPasteAnswer = false;
    uint32_t fPasteTicks = 0;
    int16_t fPasteScrapCount = 0;
    bool fToldPageError = false;
};

// Removes the object method's code 'CC7Q' and comment 'CCHE' from the structure's
// resource file; false when neither was there or the file refused.
bool DeleteObjectMethod(int16_t methodId);
// Whether the object takes part in the entry order.
bool IsEntryObject(const LayoutObject* object);

// The state the chunk handlers share for one read or write. The client frame comes
// first: the handlers find the state through their context's frame.
struct FormChunkState {
    IFFClientFrame frame {};
    LayoutEditor* editor = nullptr;
    LayoutObject* first = nullptr;
    LayoutObject* last = nullptr;
    LayoutObject* parent = nullptr;
    TextAttributes text {};
    DrawingAttributes drawing {};
    Handle runtimeForm = nullptr;      // runtime reading
    Handle runtimeLast = nullptr;      // the last record of the chain in progress
    Handle runtimeFirst = nullptr;
    int32_t page = 0;
    int16_t version = 0;
    FormPageTable* pageTable = nullptr;
    bool pageTableMade = false;
    FormProperties properties;
    Handle pendingAttributes = nullptr; // 'SATT'
    bool embedMethods = false;
    FontNameTable* fonts = nullptr;
    ObjectNameCounters* counters = nullptr;
    int depth = 0;
    bool internalForm = false;          // a form of the program's own resource files
    // Where 'CC7Q' chunks go: their new numbers (the last one read, 0 none).
    int16_t lastMethodNumber = 0;
    // The kind of the last object read (0 none), for 'DfSt' and 'CC7Q'.
    LayoutObject* lastObject = nullptr;
    uint8_t lastRuntimeKind = 0;
};

inline FormChunkState* StateOf(IFFContext* context)
{
    return reinterpret_cast<FormChunkState*>(const_cast<IFFClientFrame*>(context->frame));
}

// The shared name counters that the editor readers fill.
ObjectNameCounters& SharedNameCounters();
void ResetObjectNameCounters();

// Reads the chunks of one entered group into the state's chain (objects, running
// attributes, themes); the end of the group counts as success.
int32_t ReadChunks(IFFContext* inside, FormChunkState* s, bool runtime);

// The FORM handler of the editor reader ("LAYO", "OBJS", "OBJG").
int32_t ReadFormChunk(IFFContext* context);
int32_t ReadFormChunkForRuntime(IFFContext* context);
// Parses a stored form into a page table (the editor reader without an editor).
// 0 or -2 on success; the table holds what was read either way (FreePageTable).
int32_t ReadFormPages(Handle h, LayoutEditor* editor, FormPageTable* pages, FormProperties* properties);
// The runtime form record of a stored form, null on failure; the IFF result goes to
// the last-error word (-2 counts as success).
Handle ReadFormForRuntime(Handle h);
// The same, with the result returned; `internalForm` gives the form look 6.
Handle ReadFormForRuntime(Handle h, bool internalForm, int32_t* result);
void FreePageTable(FormPageTable* pages);
// Gives the objects of every page the local numbers of the font table's fonts.
void ApplyFormFontTable(FormPageTable* pages, const FontNameTable& table);
// The font table 'FON#' `formNumber` of the resource file (-1 the current one), each
// entry with this machine's number of its font; empty when missing or damaged.
FontNameTable StoredFontTable(int16_t formNumber, int16_t resourceFile);

// The value stored after the version in 'Vers', 0 when missing.
uint32_t ReadFormUserEditableId(Handle h);

// Replaces the name's trailing digits by the number, cutting the name so that the
// result keeps at most 31 characters.
void AppendNumberToName(StringPtr name, int32_t n);
// A variable's default values ('STR#', a count, Pascal strings) as one text, the values
// separated by carriage returns, and back (null for an empty text).
std::string DefaultStringsText(Handle strings);
Handle MakeDefaultStrings(const std::string& text);
// A shortcut as the key dialog edits it: the key's character and code and the
// modifiers (256 Command, 512 Shift, 2048 Option, 4096 Control).
struct ShortcutKeyRecord {
    uint8_t character = 0;
    uint8_t keyCode = 0;
    uint16_t modifiers = 0;
};
// The "GetKeys" dialog over the record; false (the record unchanged) when cancelled.
bool GetShortcutKey(ShortcutKeyRecord* record);

void AssignDefaultObjectName(uint8_t classKind, LayoutObject* object, ObjectNameCounters* counters,
                             FormPageTable* pages);
// Formats the layer names of a new form from item 88 of 'STR#' 374, both flags on.
void InitFormLayers(FormProperties* properties);
void MaskOldFormFlags(uint32_t flags[2], const uint32_t mask[2]);

int32_t WriteDrawingAttributes(bool force, const DrawingAttributes& attributes, IFFContext* context);
int32_t WriteTextAttributes(bool force, int16_t font, int16_t size, int16_t style, int16_t justification,
                            int16_t styleSheet, IFFContext* context);
// Enters a font into the writing state's table (once per number).
void AddFontToTable(FormChunkState* state, int16_t font);

// Adds a handle as resource (type, number, name) of the current structure file;
// the handle is released either way. False on the first resource error.
bool StoreResource(Handle h, ResType type, int16_t number, ConstStringPtr name);

// Copies form `formNumber` with the methods of its objects (every object with one, into
// groups) and its form method into the destination file under `newNumber` (0 counts as
// 1); 0 or an error, after which no copied object method is left in the file.
int16_t CopyFormWithMethods(int16_t formNumber, int16_t formMethodNumber, int16_t newNumber, int16_t destinationFile,
                            ConstStringPtr destinationName);

// ---- The older stream format: a chain of objects, each a kind byte and a pad byte
// before the object's old record. A paged stream starts with the byte 13, a pad byte
// and an i16 page count (pages 1..n); anything else is one page.

struct OldStreamState {
    bool messages = false;          // tell a dropped field on the error stream
    bool toldDroppedField = false;  // once per load
    bool ranPastEnd = false;
    int32_t result = 0;
};
// Reads one chain, advancing the cursor: a kind without an older reader ends it; a
// failing reader stops the stream (the state's result). Fields not in the structure
// are dropped.
LayoutObject* ReadOldObjectStream(const uint8_t** cursor, int32_t* remaining, LayoutEditor* editor,
                                  LayoutObject** last, OldStreamState* state);
bool IsOlderFormStream(const void* data, int32_t size);
// The pages of an older stream; 0 or an error (the table holds what was read).
// A paged stream that runs past its end gives 0 and an empty page 1; ranPastEnd (when
// given) tells it.
int32_t ReadOldFormPages(const uint8_t* data, int32_t size, LayoutEditor* editor, FormPageTable* pages,
                         bool messages, bool* ranPastEnd = nullptr);
// The runtime form record of an older stream, null on failure (the result).
Handle ReadOldFormForRuntime(Handle h, int32_t* result);
// The runtime form record of read pages (records made by the objects).
Handle RuntimeFormFromPages(const FormPageTable& pages, const FormProperties& properties, int32_t* result);
// The form's own settings stored with a runtime form record.
void SetRuntimeFormProperties(Handle form, const FormProperties& properties);
