// The list box of a running form: the form object of kind 22 (VFormGrid) and its
// run-time view (VFormGridView). The object builds the view from the description the
// form keeps in its record (the view's stream), binds the list-box variable (the
// selection array), places the view in the form's window and turns the view's clicks
// and keys into the list box's form events, which run the list box's object method
// through the entry context (or directly when the form is shown without entry).
//
// Record (116 bytes): the common header, 58 the list-box variable (Pascal, 32), 90 its
// scope (2 interprocess), 92 method number, 94 event set, 106 the description handle
// (32-bit handle, owned by the object), 110 the running column script reference.
#pragma once

#include "forms/listbox/VGridView.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormFrame.h"
#include "forms/runtime/VFormObject.h"
#include "language/runtime/TokenisedCode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class VFormGrid;
class VFormObjectRef;
class VGridControlView;

// How a click reached the view: its modifiers (the toolbox's), whether it is the second
// click of a double click, and its time in ticks.
struct GridClick {
    uint16_t modifiers = 0;
    bool isDouble = false;
    bool isUp = false; // the button was released
    uint32_t when = 0;
    int32_t x = -1; // a header click: the content x in the header strip (-1: not known)
    // A cell click: the point in the cells' content (-1: not known).
    int32_t cellX = -1, cellY = -1;
};

class VFormGridView : public VGridView {
public:
    explicit VFormGridView(VFormGrid* owner);
    // A window closed with the view still in it deletes it: the owner lets it go.
    ~VFormGridView() override;
    void Orphan() { fGrid = nullptr; }

    bool IsRunTimeView() const override { return true; }
    // Selected rows show the active highlight while the list box is the entry's current
    // object in an active window, else the inactive one (the look's colour 60).
    bool ShowsActiveSelection() const;
    int32_t GetCellBackColor(VPainter& painter, bool selected, int32_t color) const override;
    int32_t GetCellTextColor(VPainter& painter, bool selected, int32_t color) const override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;

    // Clicks, in cell coordinates; rows outside 1..count are clicks below the last row.
    void CellMouseDown(int32_t column, int32_t row, const GridClick& click);
    void KeepListClick(int32_t column, int32_t row, const GridClick& click);
    void HeaderMouseDown(int32_t column, const GridClick& click);
    // The in-cell check box of an enterable column (booleans shown as a check box, longs
    // as a three-state box) takes a click in its box: the value turns (off and on; 0, 1,
    // 2, then 0), the old value goes to element 0, the row becomes the array's current
    // element and 20 is raised. False when the click is not the box's.
    bool ClickCellCheckBox(int32_t column, int32_t row, const GridClick& click);
    // Whether the column's cells are check boxes, and the box of a cell turned as by a
    // click (the space bar on a current check-box cell).
    bool IsCheckBoxCell(int32_t column) const;
    bool ToggleCheckBoxCell(int32_t column, int32_t row);
    // An in-cell control of the last clicked cell reports a value: kControlChanged gives
    // the control's value, kControlChosen the text of the item chosen in a drop-down
    // (a boolean column: true when it is the true label; a numeric column in value mode
    // 1: the item's position in the item list or else the choice list; otherwise the
    // text converted by the column's data and lists). A new value goes into the row's
    // element (the old one into element 0) and raises 20; a value that cannot be taken
    // changes nothing. Answers 1 for those codes, 0 for others.
    static constexpr int32_t kControlChosen = 20000, kControlChanged = 20001;
    // A drop-down column's items (null when its cells show no drop-down).
    const std::vector<std::u16string>* DropDownItems(int32_t column) const;
    // A click on a cell's drop-down arrow opens its list; false when the click is not
    // the arrow's.
    bool ClickCellDropDown(int32_t column, int32_t row, const GridClick& click);
    // The list of a drop-down cell pops up over the cell (the toolbox's pop-up menu, the
    // cell value's item checked); the item chosen goes into the row as
    // CellControlChanged(kControlChosen) takes it. False when the cell has no drop-down.
    bool PopUpCellDropDown(int32_t column, int32_t row);
    int32_t CellControlChanged(int32_t code, const VValue& value);
    // A change of an in-cell control placed for this view: CellControlChanged.
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    // The box as the look draws it in a cell (content coordinates): 13 x 13 at the
    // bottom left of the cell inset by 2.
    static VRect CheckBoxRect(const VRect& cell);
    // The column's control put on the cell with the cell's value and the column's
    // enterable state; null when the column shows none or the row is none.
    VGridControlView* PlaceControl(int32_t column, int32_t row);
    void CellClicked(VCellScrolledView* pane, int32_t column, int32_t row, const VClic& click) override;
    void ColumnHeaderClicked(VCellScrolledView* pane, int32_t column, int32_t row, const VClic& click) override;
    // 0 handled, 1 not handled (the framework's key answer).
    int32_t KeyDown(const TbEventRecord& given) override;
    void LoseFocus(VFrame* newFocus) override;
    void Idle(int32_t flag) override;
    void AdjustCursor() { }

    // Select-all: every row in selection mode 3 (raising 31 when that changed the
    // selection); answers the selection mode.
    int32_t SelectAll();
    // While a cell is edited, its editor's edit commands (false otherwise).
    bool Undo();
    bool Cut();
    bool Copy();
    bool Paste();
    bool Clear();
    // The value typed so far into the element; 20 when that changed it. The edit goes on.
    bool CommitAndNotify();
    // Which edit commands the list box can do now: select-all always; while a cell's
    // text is edited, cut and copy with a selection, paste with text on the clipboard,
    // clear.
    struct EditState {
        bool cut = false, copy = false, paste = false, clear = false, selectAll = false;
    };
    void GetEditCommandState(EditState& out) const;
    bool DeselectAllRows(bool* changed);
    // The row moved from `from` to `to` in every column array and row array.
    bool MoveRow(int32_t from, int32_t to);

    int32_t GetCurrentRow() const { return fCurrentRow; }
    // Also drops the keyboard's selection anchor.
    void SetCurrentRow(int32_t row)
    {
        fCurrentRow = row;
        fAnchorRow = 0;
    }
    int32_t GetAnchorRow() const { return fAnchorRow; }
    void GetLastColumnMove(int32_t* from, int32_t* to) const
    {
        *from = fColumnMove[0];
        *to = fColumnMove[1];
    }
    void GetLastRowMove(int32_t* from, int32_t* to) const
    {
        *from = fRowMove[0];
        *to = fRowMove[1];
    }
    void GetLastClickedCell(int32_t* column, int32_t* row) const
    {
        *column = fClickColumn;
        *row = fClickRow;
    }
    // The current element of every bound array (columns, selection, row arrays).
    void SetCurrentElements(int32_t row);

    // Edits: the view's edit state with the events of a running form (15 on start;
    // 20 when a stored value changed, then 14, on end).
    bool StartCellEditWithEvent(int32_t column, int32_t row);
    bool EndCellEditAndNotify(bool store);
    bool CloseCellEdit(bool store) override { return EndCellEditAndNotify(store); }

    // Raises a list-box event through the owner: the pointer of the column's variable
    // (0: none) and which column methods run.
    enum MethodSelection : uint8_t { kAllColumns = 0, kOneColumn = 1, kNoColumn = 2 };
    void RaiseEvent(int16_t event, int32_t column, MethodSelection selection);

    // The delayed start of editing a clicked cell is pending.
    static constexpr int32_t kDelayedEdit = 8;
    static constexpr int32_t kRedrawPending = 16;

    // The row a drag that started on `row` ends on (a position between rows, 1..count+1),
    // 0 when the mouse did not drag; the base tracks the mouse while its button is down.
    virtual int32_t TrackRowDrag(int32_t row, const GridClick& click);

private:
    // A plain press held on a row: whether the row was dragged out to another window.
    bool DragsRowOut(int32_t row);
    VGridControlView* ColumnControl(int32_t column) const;
    bool SelectOnly(int32_t row);
    bool CanEditAsText(int32_t column) const;
    bool IsCursorInRecordedCell() const;

    VFormGrid* fGrid;
    int32_t fCurrentRow = 0;
    int32_t fAnchorRow = 0;
    int32_t fColumnMove[2] = { 0, 0 };
    int32_t fRowMove[2] = { 0, 0 };
    int32_t fClickColumn = 0, fClickRow = 0;
};

// A column with a method, as a sub-object of its list box: its variable is what the
// method sees as its object, the header's variable for the header events 30 and 42.
class VGridColumnScriptRef : public VSubObjectScriptRef {
public:
    // Takes both pointers (either may be null).
    VGridColumnScriptRef(ConstStringPtr name, int16_t number, uint32_t eventsLow, uint32_t eventsHigh,
        VPointer* columnVariable, VPointer* headerVariable);
    ~VGridColumnScriptRef() override;
    void GetPointer(uint8_t* record, int16_t event) const override;

private:
    std::unique_ptr<VPointer> fHeader;
};

class VFormGrid : public VFormFrame {
public:
    VFormGrid(VFormContext* context, Handle record, int32_t page);
    ~VFormGrid() override;

    VFormGridView* GetView() const { return fView.get(); }
    // The view was deleted with the window it was placed in.
    void ViewGone() { (void)fView.release(); }

    // The form events of the list box: the column methods the selection names (1 the
    // column's, 0 every column's), each when the event is one of its column's, then the
    // object method through the entry context (with the table's and form's), or the
    // object method alone without entry. The column is the one whose variable the
    // event concerns (0 none).
    virtual void FireEvent(int16_t event, int32_t column, uint8_t selection);
    // The columns with a method as the frame's sub-objects, made again when the columns
    // changed (not while one of their methods runs).
    void UpdateColumnScriptRefs();
    // The column of the event running now (0 none).
    int32_t EventColumn() const { return fEventColumn; }
    // The result of the object method of the last event fired.
    int32_t LastEventResult() const { return fLastResult; }

    // Placement in the form's window.
    void AttachToWindow();
    void DetachFromWindow();
    // Rows follow the arrays, then deferred scrolls run; true when anything changed.
    bool Synchronize();

    // VFormObject.
    bool WantsPainter() const override { return true; }
    void DrawWithPainter(VPainter* painter, int32_t argument) override;
    bool IsEnterable(int32_t) const override { return true; }
    void GetFormKeys(uint8_t keys[32]) const override;
    int16_t KeyPress(const TbEventRecord& event) override;
    // While a cell is edited: the keys that end or move the edit (Return, Enter, Escape, Tab).
    bool KeepsKey(const TbEventRecord& event) const override;
    bool MouseDownAt(const TbEventRecord& event, TbPoint local) override;
    // The header under the mouse is hot; then the object's own mouse events.
    void MouseMoved(TbPoint local) override;
    void MouseLeave() override;
    void Idle() override;
    void Show(int32_t) override { AttachToWindow(); }
    void Hide(int32_t) override { DetachFromWindow(); }
    void Moved(const TbRect&, const TbRect&) override;
    bool Refresh(bool force) override;
    void PrepareForRecord(bool) override;
    bool EndEntry(bool notify) override;
    // Stores what the edited cell holds so far (the edit goes on).
    bool Validate(int16_t flag) override;
    bool EditCommand(int16_t action) override;
    // The editor of the edited cell; null while none is open.
    VFrameTextEdit* GetActiveTextEditor() const;
    void GetEditCommandState(VFormGridView::EditState& out) const;

    // The list-box operations of the list-box commands.
    void ApplyRowSetting(int32_t row, int16_t mode);
    void InsertRow(int32_t row);
    void DeleteRow(int32_t row);
    int32_t GetRowCount() const;
    void ScrollToRow(int32_t row, bool toTop);
    void ShowGridLines(bool horizontal, bool vertical);
    // A palette index (negative values pass: -1 the default colour).
    void SetGridLineColors(int32_t color, bool horizontal, bool vertical);
    void SetColumnWidth(int16_t width);
    int32_t GetColumnWidth() const;
    // 1: the last column move, 2: the last row move; other values answer which - 2.
    int32_t GetMovedPositions(int32_t which, int32_t* from, int32_t* to) const;

    // The form's list-box variable as the record names it.
    bool VariableName(uint8_t pascal[32], uint8_t* scope) const;
    // The list-box variable: what a reference by variable names the list box by.
    void GetPointer(V7QPointer& out) const override;
    // The variable an edit concerns, described as a column's binding describes it
    // (kGridVariableRefSize bytes): while a cell is edited its column's variable, while
    // an event runs the variable it concerns, else the list box's. False when there is
    // none.
    bool GetVariablePointer(uint8_t* record) const;

    // ---- The operations on what an object reference names: the list box itself, its
    // columns (by object name or variable) and its headers. Setters on the list box
    // itself apply to every column (and header, for the font parts).
    void SetFontByRef(int16_t fontNumber, const VFormObjectRef* ref);
    void SetFontSizeByRef(int16_t size, const VFormObjectRef* ref);
    // Bits 1 bold, 2 italic, 4 underline.
    void SetFontStyleByRef(uint8_t style, const VFormObjectRef* ref);
    // Palette indices (negative values pass: -1 the default); colour 1 paints the even
    // rows of a column, colour 2 the odd ones.
    void SetColorIndicesByRef(int32_t fontColor, int32_t color1, int32_t color2, const VFormObjectRef* ref);
    // 8, 9 and 11 are the cell alignments 1, 2 and 3; anything else 0.
    void SetAlignmentByRef(int32_t value, const VFormObjectRef* ref);
    int32_t GetAlignmentByRef(const VFormObjectRef* ref) const;
    // A column's display format as text, by its data: numbers their format, texts
    // theirs, dates and times and pictures a one-character text holding the format
    // number, booleans "true;false" for two labels or the check box's title.
    void SetFormatByRef(const VString& text, const VFormObjectRef* ref);
    void GetFormatByRef(VString& out, const VFormObjectRef* ref) const;
    void SetTitleByRef(const VString& text, const VFormObjectRef* ref);
    // Switching a column off ends an edit in it without storing.
    void SetEnterableByRef(bool on, const VFormObjectRef* ref);
    // The entry filter of the named columns (every column for the list box itself).
    void SetFilterByRef(const VString& filter, const VFormObjectRef* ref);
    // The choice list of the named columns (-1 none).
    void SetChoiceListByRef(int16_t list, const VFormObjectRef* ref);
    // What a drop-down's choice stores in the named columns (0 the value, 1 the item's
    // position for numeric data).
    void SetColumnValueModeByRef(uint8_t mode, const VFormObjectRef* ref);
    // The named columns' drop-downs offer these items (a copy).
    void SetColumnItemListByRef(const std::vector<std::u16string>& items, const VFormObjectRef* ref);
    // A named column is hidden or shown, a named header hides or shows the header row;
    // the list box itself alone is hidden as any object is.
    void SetHiddenByRef(bool hidden, bool noRedraw, const VFormObjectRef* ref);
    // The list box itself: 1 shows a bar, 0 or 2 hides it, anything else leaves it.
    void SetScrollbarsByRef(int32_t horizontal, int32_t vertical, const VFormObjectRef* ref);
    // A named column's cell of the row is edited (without an event) when the column can
    // be, else the row becomes the only selected one; a negative row is the list box's
    // current row, 0 row 1. Only a column reference acts.
    void GoToRow(int32_t row, const VFormObjectRef* ref);

    // ---- The list-box commands by reference (nothing unless the reference names the
    // list box itself).
    // Defaults: width 120 between 10 and 360.
    void InsertColumn(int32_t position, const VString& columnName, const VString& headerName,
        const VString& arrayName, int32_t arrayScope, const VString& headerVariable, int32_t headerScope,
        const VFormObjectRef* ref);
    void DeleteColumn(int32_t position, int32_t count, const VFormObjectRef* ref);
    int32_t GetColumnCount(const VFormObjectRef* ref) const;
    // Orders: 1 ascending, 2 descending (others ascending).
    void SortByColumns(const std::vector<int32_t>& columns, const std::vector<int32_t>& orders,
        const VFormObjectRef* ref);
    // 0 headers shown, 1 their height, 2 horizontal bar shown, 3 its height, 4 vertical
    // bar shown, 5 its width, 6 and 7 the horizontal and vertical scroll positions.
    int32_t GetScrollInfo(int32_t what, const VFormObjectRef* ref) const;
    // The common height of the rows; heights outside 1..32000 change nothing.
    void SetRowHeight(int16_t height, const VFormObjectRef* ref);
    int32_t GetRowHeight(const VFormObjectRef* ref) const;
    // The names, variables and visibility of the columns and headers, and the three row
    // arrays; false when the reference does not name the list box itself.
    bool GetArrays(ListBoxArrayLists& out, const VFormObjectRef* ref) const;

    // ---- Column widths and scrolls by reference: the list box itself names every
    // column, a column or a header that column.
    void SetColumnWidthByRef(int16_t width, const VFormObjectRef* ref);
    // The width of the first column or header named (0 when none is).
    int32_t GetColumnWidthByRef(const VFormObjectRef* ref) const;
    // The list box itself or one of its columns (a header does nothing).
    void ScrollToRowByRef(int32_t row, bool toTop, const VFormObjectRef* ref);

    // The list box, or one of its columns or headers.
    bool MatchesRef(const VFormObjectRef* ref) const override;
    // The list box itself: its object name, or its variable by name and scope.
    bool NamesItself(const VFormObjectRef* ref) const;

protected:
    int32_t fLastResult = 0;
    // Offset 110 names the column whose method runs.
    int32_t RunningSubObjectOffset() const override;

private:
    void ApplyBindings();

    std::unique_ptr<VFormGridView> fView;
    // What the sub-objects were made from: per column its method, events and variables.
    std::vector<std::u16string> fScriptRefsMadeFrom;
    struct Scroll {
        int32_t row;
        bool toTop;
    };
    std::vector<Scroll> fDeferred;
    int32_t fEventColumn = 0;
    int16_t fEventDepth = 0;
    uint32_t fLastClickWhen = 0;
    bool fLastWasDouble = false;
};

// The form runtime's class for kind 22.
void RegisterListBoxClass();
// The list-box commands by reference (forms/runtime/ObjectCommands.h) done by the list
// boxes' own objects.
void FillListBoxOperations();
