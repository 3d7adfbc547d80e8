// The view of a list box: a cell view whose columns are list-box columns and whose rows
// are the elements of the arrays bound to them. It adds the row count taken from the
// bound arrays, the list box's own selection array, three row arrays (style, text
// colour and background, each a long-integer array, -255 for no value), grid lines,
// sorting by column, the last visible column stretched to the right edge, the state of
// the cell being edited, Tab navigation, and its settings as a stream.
//
// The run-time view and the form editor's view derive from it; a view with no owner
// and no event recorder (the stand-alone layout reader) raises no event.
//
// Stream (WriteToStream, ReadFromStream):
//   column count 32, then each column's own stream (a stretched column with its own
//   width); default row height 16, header height 16 (read and dropped), headers shown,
//   horizontal bar, vertical bar, sortable (bytes), selection mode 16, rows movable
//   byte; the three row-array names (string stream form, "<>" before an interprocess
//   name, empty when unbound); locked columns 32, horizontal lines, vertical lines
//   (bytes), horizontal and vertical line colours 32.
#pragma once

#include "forms/listbox/VGridColumn.h"
#include "forms/listbox/VGridData.h"
#include "framework/views/VCellView.h"
#include "framework/views/VFrameTextEdit.h"

#include <cstdint>
#include <memory>
#include <vector>

class VFormGrid;
class VGridInputTextBox;
class VInputFilter;
class VValue;
struct LanguageValue;
class VPainter;
class VStream;
class VString;
struct IFFContext;

// The in-cell text editor of a list box: a windowless edit that takes a list-box font
// (its parts one by one) and draws cell texts; as the editor of a cell it loads the
// cell's value for entry and reads the typed text back as a value of the edited type,
// checked against the column's lists.
class VGridTextEditor : public VFrameTextEdit {
public:
    static constexpr uint32_t kStyle = 0x60040;
    static constexpr OSType kKind = MakeOSType('L', 'B', 'T', 'E');
    VGridTextEditor();
    // The in-cell editor, a child of the box placed over the cell.
    VGridTextEditor(VFrame* parent, uint32_t style);
    OSType GetKind() const override { return kKind; }

    // The font's parts in the mask applied to the whole text; a negative colour is black.
    void ApplyFont(const VGridFont& font, int32_t mask);
    void ApplyGridFont(const VGridFont& font, int32_t mask) { ApplyFont(font, mask); }
    const VGridFont& GetFont() const { return fFont; }
    // Sets the text, applies the font taken last and draws it (vertical alignment 0
    // top, 1 centre, 2 bottom) within the rectangle.
    void DrawCellText(VPainter& painter, const VString& text, int32_t verticalAlignment, const VRect& rect);

    // The value as its entry text through the filter (numbers plain, dates and times in
    // the format's date and time bytes, the default form for a byte of 0); the value's
    // language type becomes the edited type. A non-empty text is all selected unless
    // the filter placed a text of its own (a mask).
    void LoadValueForEntry(const VValue& value, VInputFilter* filter, const VGridFormat& format);
    // The text typed (dates and times as the filter shows them) as a value shaped like
    // `like`; null when the entry check refuses it (and tells why).
    VValue* ReadEntry(VInputFilter* filter, const VValue& like);
    static VValue* ParseEntryText(const VString& text, int32_t editedType, const VValue& like, int16_t choiceList,
        int16_t requiredList, int16_t excludedList);
    // The editor in a cell's rectangle: its left and width, the text's height, the top
    // by the vertical alignment (0 top, 1 centre, 2 bottom), within the rectangle.
    void PlaceInCell(const VRect& rect, int32_t verticalAlignment, bool redraw);

    int32_t GetEditedType() const { return fEditedType; }
    void SetEditedType(int32_t type) { fEditedType = type; }
    void SetLists(int16_t choice, int16_t required, int16_t excluded)
    {
        fChoiceList = choice;
        fRequiredList = required;
        fExcludedList = excluded;
    }
    int16_t GetChoiceList() const { return fChoiceList; }
    int16_t GetRequiredList() const { return fRequiredList; }
    int16_t GetExcludedList() const { return fExcludedList; }

private:
    VGridFont fFont;
    int32_t fEditedType = -1;
    int16_t fChoiceList = -1, fRequiredList = -1, fExcludedList = -1;
};

class VCellScrolledView;

// The last cell click of a running list box, kept for the delayed start of an edit: the
// cell (-1 before any), the click's time in ticks and modifiers, and the pane it hit.
class VGridEventRecorder : public VObject {
public:
    explicit VGridEventRecorder(VCellView* view = nullptr) : fView(view) { }
    ~VGridEventRecorder() override = default;
    void Record(int32_t column, int32_t row, uint32_t when, uint16_t modifiers, VCellScrolledView* pane)
    {
        fColumn = column;
        fRow = row;
        fWhen = when;
        fModifiers = modifiers;
        fPane = pane;
    }
    int32_t Column() const { return fColumn; }
    int32_t Row() const { return fRow; }
    uint32_t When() const { return fWhen; }
    uint16_t Modifiers() const { return fModifiers; }
    VCellScrolledView* Pane() const { return fPane; }
    VCellView* View() const { return fView; }

private:
    VCellView* fView;
    int32_t fColumn = -1, fRow = -1;
    uint32_t fWhen = 0;
    uint16_t fModifiers = 0;
    VCellScrolledView* fPane = nullptr;
};

class VGridView : public VCellView {
public:
    // Row arrays, in this order everywhere.
    enum : int32_t { kRowStyle = 0, kRowTextColor = 1, kRowBackground = 2 };
    static constexpr int32_t kNoRowValue = -255;
    // Grid lines of a negative colour.
    static constexpr int32_t kDefaultLineColor = 0xAAAAAA;

    VGridView(VFrame* parent, VFormGrid* owner);
    ~VGridView() override;

    int32_t WriteToStream(VStream* stream, int32_t param) override;
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;

    // ---- Columns (the cell view's column records, each a VGridColumn).
    using VCellView::InsertColumns;
    void InsertColumns(int32_t at, int32_t count, bool adjust) override;
    void RemoveColumns(int32_t at, int32_t count, bool deleteSubviews, bool adjust) override;
    void InsertColumns(int32_t first, int32_t count) { InsertColumns(first, count, true); }
    void DeleteColumns(int32_t first, int32_t count, bool removeSubviews, bool adjustRanges)
    {
        RemoveColumns(first, count, removeSubviews, adjustRanges);
    }
    VGridColumn* GetColumn(int32_t column) const;
    VGridHeader* GetHeader(int32_t column) const;
    bool IsColumnNumberValid(int32_t column) const { return column >= 1 && column <= GetColumnCount(); }
    bool IsRowNumberValid(int32_t row) const { return row >= 1 && row <= GetRowCount(); }
    // Column 0: every column.
    using VCellView::SetColumnVisible;
    void SetColumnVisible(int32_t column, bool visible);
    // The column widened to the right edge: the highest-numbered visible one, 0 for none.
    virtual int32_t GetStretchColumn() const;
    int32_t GetStretchedColumn() const { return fStretchedColumn; }
    // Sets a column's own width; a stretched column keeps it until the stretch ends.
    void SetColumnOwnWidth(int32_t column, int16_t width);
    int16_t GetColumnOwnWidth(int32_t column) const;
    // Restores the stretched column's own width.
    void ClearStretch();
    // Stretches the last visible column again, then the cell view's layout.
    virtual void UpdateLayout(bool redraw);
    std::vector<uint8_t>& ColumnFlags1() { return fColumnFlags1; }
    std::vector<uint8_t>& ColumnFlags2() { return fColumnFlags2; }

    virtual bool IsDesignView() const { return false; }
    virtual bool IsRunTimeView() const { return false; }
    virtual void InvalidateSubview(VFrame*) { }
    virtual void InvalidateArea(const VRect&) { }
    virtual void GetVisibleArea(VRect&) { }

    // ---- Colours (0x00RRGGBB).
    // Selected: the look's colour 30; else the colour, white when negative.
    virtual int32_t GetCellBackColor(VPainter& painter, bool selected, int32_t color) const;
    // Selected: the look's colour 28; else the colour, black when negative.
    virtual int32_t GetCellTextColor(VPainter& painter, bool selected, int32_t color) const;
    // A line colour as drawn: 0xAAAAAA when negative.
    static int32_t LineColorShown(int32_t color) { return color < 0 ? kDefaultLineColor : color; }

    // ---- Geometry, in the active pane (scroll offsets subtracted).
    void GetHeaderCellRect(int32_t column, VRect& rect) const;
    void GetHeaderRect(int32_t column, VRect& rect) const;
    void GetColumnRect(int32_t column, VRect& rect) const;
    void GetRowRect(int32_t row, VRect& rect) const;
    // A cell as it is drawn and as its in-cell control takes it (content coordinates):
    // without its grid lines.
    void GetControlCellRect(int32_t column, int32_t row, VRect& rect) const;
    VCellScrolledView* GetActivePaneView() const;

    // ---- Selection: the list box's own boolean array; rows from 1.
    // Modes: 0 replace, 1 add, 2 remove. *changed tells whether any element changed.
    void SelectRows(int32_t first, int32_t count, int16_t mode, bool* changed, bool grow);
    using VCellView::SelectRows;
    bool IsRowSelected(int32_t row);
    int32_t CountSelectedRows();
    int32_t GetSelectionCount();
    // An empty name leaves the selection unbound.
    void SetSelectionVariable(const VString& name, int32_t kind);
    VGridVarData* GetSelectionData() const { return fSelectionData.get(); }
    // Any boolean array: a first row below 1 is 1 and adding never clears other rows.
    static bool SelectInBooleanArray(VGridVarData& array, int32_t first, int32_t count, int16_t mode);
    static bool ClearBooleanArray(VGridVarData& array);
    static int32_t CountTrueElements(VGridVarData& array);

    // ---- Cell editing: the state, and the editor placed over an enterable text cell.
    bool StartCellEdit(int32_t column, int32_t row);
    // Answers whether a commit changed the element.
    bool EndCellEdit(int32_t column, bool commit);
    // Ends the open edit as the view's owner ends one (a running list box raises its
    // events); false when none is open.
    virtual bool CloseCellEdit(bool store) { return IsEditing() && EndCellEdit(fEditColumn, store); }
    bool IsEditing() const { return fEditColumn != 0 && fEditRow != 0; }
    bool GetEditCell(int32_t* column, int32_t* row) const
    {
        *column = fEditColumn;
        *row = fEditRow;
        return fEditColumn != 0 && fEditRow != 0;
    }
    bool IsEditCell(int32_t column, int32_t row) const { return IsEditing() && column == fEditColumn && row == fEditRow; }
    // The cell whose in-cell control shows the focus: the edited cell while no text
    // editor is open over it.
    bool IsCellHighlighted(int32_t column, int32_t row) const { return IsEditCell(column, row) && fCellEditor == nullptr; }
    VGridTextEditor* GetTextEditor() const { return fTextEditor.get(); }
    // The box placed over the edited cell; null while no editor is open.
    VGridInputTextBox* GetCellEditor() const { return fCellEditor; }
    // Places the column's editor over the cell with the element's value and gives it
    // the focus; false when the column makes none.
    bool OpenCellEditor(int32_t column, int32_t row);
    // The typed value into the element of the edited row; true when that changed it.
    bool CommitCellEdit();
    // The description of a column's variable (kGridVariableRefSize bytes) through its
    // binding; false when there is none.
    bool GetColumnPointer(int32_t column, uint8_t* record) const;
    bool GetEditedColumnPointer(uint8_t* record) const { return IsEditing() && GetColumnPointer(fEditColumn, record); }

    // ---- Navigation and scrolling.
    // The next cell Tab (or Shift-Tab: both flags) goes to; false for a start outside the grid.
    bool FindNextEnterableCell(int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow, bool backwards,
        bool rowsBackwards);
    bool FindNextEditableCell(int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow, bool backwards,
        bool rowsBackwards);
    // Row -1: the first selected row. Null pane: the active one. Answers the distance.
    int32_t ScrollRowIntoView(VSplittedPane* pane, int32_t row, bool toTop, int16_t mode);
    int32_t ScrollColumnIntoView(VSplittedPane* pane, int32_t column, int16_t mode);

    // ---- Column sizing and moves by the mouse (x: the content x in the header strip).
    VCellScrolledView* GetHeaderStrip() const;
    // Where the mouse is in the header strip's content.
    int32_t MouseHeaderX() const;
    // The column a press at x sizes: within 3 pixels right of a column's left border
    // the column before it, within 3 pixels left of its right border the column; 0 none.
    int32_t SizingColumnAt(int32_t x) const;
    // Follows the mouse while its button is down, the column's width between its limits
    // (no maximum: 32000); false when the press is outside a sizing zone or the column
    // is not resizable (with onlyIfResizable). *sized: the column sized.
    bool TrackColumnSizing(int32_t x, bool onlyIfResizable, int32_t* sized);
    // The gap a drop at x falls in: the column under it, or the next one right of its
    // middle; 0 outside the visible strip.
    int32_t ColumnDropPosition(int32_t x) const;
    // The gap a row dropped at y (the list box's y: below the header strip when the
    // headers show) falls in: the row under it, or the next one below the middle of a
    // row of the default height; 0 outside the rows shown.
    int32_t RowDropPosition(int32_t y) const;
    // The new position of a dragged column (or row) dropped at gap p: 0 for none, its own
    // place or the gap right after it.
    static int32_t MovedPosition(int32_t p, int32_t dragged) { return p == 0 || p == dragged || p == dragged + 1 ? 0 : p > dragged ? p - 1 : p; }
    // Follows a column drag from x; true when the mouse moved more than 4 pixels and the
    // column was dropped at a new position after the locked columns (*newPosition).
    bool TrackColumnMove(int32_t x, int32_t column, int32_t locked, int32_t* newPosition);
    // The column taken out of its place and put at `to`; the layout is redone.
    bool MoveColumn(int32_t from, int32_t to);

    // ---- Rows.
    // One row at the position in every column array, the selection and the row arrays;
    // a failure puts back the arrays already changed and answers false.
    bool InsertRows(int32_t position);
    using VCellView::InsertRows;
    bool DeleteRows(int32_t position);
    bool SynchronizeRowCount();
    void EnsureBoundVariables();
    // Directions: 1 ascending, 2 descending, -1 the header's state (1: descending).
    void Sort(const std::vector<int32_t>& columns, const std::vector<int32_t>& directions, bool includeOthers);
    void SortByColumn(int32_t column, int32_t direction);
    void SortAndRemember(const std::vector<int32_t>& columns, const std::vector<int32_t>& directions);
    int32_t GetSortedColumn() const { return fSortedColumn; }

    // ---- Row arrays.
    int32_t GetRowStyle(int32_t index, int32_t row);
    bool HasRowArrays() const;
    // An empty name unbinds.
    void SetRowStyleVariable(int32_t index, const VString& name);
    void GetRowStyleVariable(int32_t index, VString& out) const;
    int32_t GetRowStyleVariableKind(int32_t index) const;
    VGridVarData* GetRowStyleData(int32_t index) const
    {
        return index >= 0 && index < 3 ? fRowStyleData[index].get() : nullptr;
    }

    // ---- Texts and defaults of the columns.
    // ":list,item" (each a number or a numeric variable, both non-zero) becomes that item
    // of that string list of the structure; anything else stays.
    static void ResolveTextReference(VString& text);
    // 2 (right) for value kinds 2 to 7, else 1 (left).
    static int32_t DefaultAlignment(int32_t valueKind) { return valueKind >= 2 && valueKind <= 7 ? 2 : 1; }


    // ---- The form editor's stored list box: the next chunk of the group must be
    // "GRID" (else kIFFBadFile); the column chunks follow it. Answers the first read
    // error; the columns read before it stay, and they are the view's columns.
    int32_t ReadLayout(IFFContext* group);
    // Writes what ReadLayout reads: "GRID", then each column's chunks ("GFON" before
    // "GHDR" for a header with its own font, "GHDR", "GFON" for a column with its own
    // font, "GFOR", "GCLR", "GVDT" for a bound column, "GCLM"). Answers the first error.
    int32_t WriteLayout(IFFContext* group);

    // ---- Column and header operations, by column number (1..count in the view's
    // order). A number out of range makes a getter answer its neutral value (0, false,
    // an empty text, 10 for a kind or a scope, 0xFFFFFF for a row colour) and a setter
    // do nothing; column 0 sets every column where the setter says so.
    // Lookups: the first column that matches (names compared as object names); false
    // with column 0 when none does. A name of "<>name" is an interprocess one.
    bool FindColumnByName(const std::u16string& name, int32_t* column) const;
    bool FindColumnByVariable(const VString& name, int32_t kind, int32_t* column) const;
    bool FindColumnByHeaderName(const std::u16string& name, int32_t* column) const;
    bool FindColumnByHeaderVariable(const VString& name, int32_t kind, int32_t* column) const;
    // Two language arrays of one element per column: the names (strings of at most 32
    // characters) and pointers to the bound variables (the headers' for the header
    // operation). False, with nothing filled, when either cannot be declared.
    bool GetColumnObjects(LanguageValue& names, LanguageValue& pointers) const;
    bool GetHeaderObjects(LanguageValue& names, LanguageValue& pointers) const;

    void SetColumnName(int32_t column, const std::u16string& name);
    std::u16string GetColumnName(int32_t column) const;
    // Column 0: every column. Switching off ends an open edit of the column without
    // storing it; the column's control follows; the column is redrawn.
    void SetColumnEnterable(int32_t column, bool on);
    // Enterable and edited as text.
    bool IsColumnEnterable(int32_t column) const;
    void SetColumnEntryFilter(int32_t column, const std::u16string& filter);
    std::u16string GetColumnEntryFilter(int32_t column) const;
    // The width, kept as the saved width of a stretched column (column 0: every
    // column), then the layout without a redraw.
    using VCellView::SetColumnWidth;
    void SetColumnWidth(int32_t column, int16_t width);
    // 0 for a hidden column.
    using VCellView::GetColumnWidth;
    int32_t GetColumnWidth(int32_t column) const;
    // The sizing limits (-1 none).
    void SetColumnMinWidth(int32_t column, int16_t width);
    int16_t GetColumnMinWidth(int32_t column) const;
    void SetColumnMaxWidth(int32_t column, int16_t width);
    int16_t GetColumnMaxWidth(int32_t column) const;
    void SetColumnResizable(int32_t column, bool on);
    bool IsColumnResizable(int32_t column) const;
    // Bit 1 of `which` sets the even rows' background, bit 2 the odd rows'.
    void SetColumnRowColors(int32_t column, const VGridColor& colors, int32_t which);
    VGridColor GetColumnRowColors(int32_t column) const;
    void SetColumnMethodNumber(int32_t column, int16_t number);
    int16_t GetColumnMethodNumber(int32_t column) const;
    void SetColumnEventSet(int32_t column, uint32_t low, uint32_t high);
    void GetColumnEventSet(int32_t column, uint32_t* low, uint32_t* high) const;
    void SetColumnChoiceList(int32_t column, int16_t list);
    void SetColumnRequiredList(int32_t column, int16_t list);
    void SetColumnExcludedList(int32_t column, int16_t list);
    int16_t GetColumnChoiceList(int32_t column) const;
    int16_t GetColumnRequiredList(int32_t column) const;
    int16_t GetColumnExcludedList(int32_t column) const;
    void SetColumnChoiceArray(int32_t column, std::vector<std::u16string>* items, bool adopt);
    void SetColumnFont(int32_t column, const VGridFont& font) { SetColumnFontParts(column, font, kGridAllParts); }
    void SetColumnFontParts(int32_t column, const VGridFont& font, int32_t mask);
    void SetColumnFormat(int32_t column, const VGridFormat& format) { SetColumnFormatParts(column, format, -1); }
    void SetColumnFormatParts(int32_t column, const VGridFormat& format, int32_t mask);
    // Binds the column to the variable, making the binding when there is none.
    void BindColumn(int32_t column, const VString& name, int32_t kind);
    // The binding's data type (the array made when the variable is missing).
    void SetColumnDataOption(int32_t column, uint8_t value);
    uint8_t GetColumnDataOption(int32_t column);
    void GetColumnVariable(int32_t column, VString& out) const;
    int32_t GetColumnVariableKind(int32_t column) const;
    // The bound variable's value at the current row; null for none (the caller's).
    VValue* GetColumnValue(int32_t column) const;
    // Width 120 between 10 and 360, data option 1, the default column format and font.
    void ResetColumnDefaults(int32_t column);

    void SetHeaderName(int32_t column, const std::u16string& name);
    std::u16string GetHeaderName(int32_t column) const;
    void BindHeader(int32_t column, const VString& name, int32_t kind);
    // "<>" before an interprocess name.
    void GetHeaderVariable(int32_t column, VString& out) const;
    void GetHeaderVariableName(int32_t column, VString& out) const;
    int32_t GetHeaderVariableScope(int32_t column) const;
    void SetHeaderTitle(int32_t column, const std::u16string& title);
    std::u16string GetHeaderTitle(int32_t column) const;
    // Column 0: every header.
    void SetHeaderFontParts(int32_t column, const VGridFont& font, int32_t mask);
    // The default header font for a column out of range.
    void GetHeaderFont(int32_t column, VGridFont& out) const;
    void ResetHeaderFont(int32_t column);
    void SetHeaderPictureSource(int32_t column, uint8_t source);
    uint8_t GetHeaderPictureSource(int32_t column) const;
    void SetHeaderPictureReference(int32_t column, const VString& text);
    void SetHeaderPictureReference(int32_t column, const VString& text, int32_t scope);
    void GetHeaderPictureReference(int32_t column, VString& out) const;
    // The scope, 10 unless the picture comes from a variable.
    int32_t GetHeaderPictureVariable(int32_t column, VString& out) const;
    void SetHeaderPicturePosition(int32_t column, uint8_t position);
    uint8_t GetHeaderPicturePosition(int32_t column) const;
    void SetHeaderTip(int32_t column, int16_t tip);
    int16_t GetHeaderTip(int32_t column) const;
    // The tip of the header under a point of the header strip (its content x), shown
    // at the header cell while the mouse stays there; false when there is none.
    bool ShowHeaderTip(int32_t x, int32_t y);
    // The tip's text (at most 254 characters): the tips store's by the tip number, else
    // the text list's item; empty for none.
    void GetHeaderTipText(int32_t column, VString& out) const;

    // ---- Settings.
    bool IsSortable() const { return fSortable != 0; }
    void SetSortable(bool on) { fSortable = on ? 1 : 0; }
    bool AreRowsMovable() const { return fRowsMovable != 0; }
    void SetRowsMovable(bool on) { fRowsMovable = on ? 1 : 0; }
    bool ShowsHorizontalLines() const { return fShowHorizontalLines != 0; }
    bool ShowsVerticalLines() const { return fShowVerticalLines != 0; }
    void SetGridLines(bool horizontal, bool vertical)
    {
        fShowHorizontalLines = horizontal ? 1 : 0;
        fShowVerticalLines = vertical ? 1 : 0;
    }
    int32_t GetHorizontalLineColor() const { return fHorizontalLineColor; }
    int32_t GetVerticalLineColor() const { return fVerticalLineColor; }
    void SetLineColors(int32_t horizontal, int32_t vertical)
    {
        fHorizontalLineColor = horizontal;
        fVerticalLineColor = vertical;
    }
    int32_t GetLockedColumns() const { return fLockedColumns; }
    void SetLockedColumns(int32_t n) { fLockedColumns = n; }
    bool DrawsWithoutBackground() const { return fNoBackground; }
    void SetDrawsWithoutBackground(bool on) { fNoBackground = on; }
    VFormGrid* GetOwner() const { return fOwner; }
    VGridEventRecorder* GetEventRecorder() const { return fEventRecorder.get(); }
    // Takes the recorder over.
    void SetEventRecorder(VGridEventRecorder* recorder) { fEventRecorder.reset(recorder); }
    int32_t GetHotHeaderColumn() const { return fHotHeaderColumn; }
    // The header under the mouse is hot (drawn in its hot state) while headers show:
    // x the content x in the header strip, inHeaders whether the mouse is on the strip.
    void TrackHotHeader(int32_t x, bool inHeaders);
    void ClearHotHeader() { TrackHotHeader(0, false); }
    void SetFlag(int32_t bit) { fFlags |= bit; }
    void ClearFlag(int32_t bit) { fFlags &= ~bit; }
    bool TestFlag(int32_t bit) const { return (fFlags & bit) != 0; }
    void ClearFlags() { fFlags = 0; }

    // ---- Drawing: every cell and header through its column.
    void BeginDrawCells(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t x, int32_t y,
        int32_t width, int32_t height, int16_t layer, intptr_t arg) override;
    void DrawCell(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t row, int32_t x,
        int32_t y, int32_t width, int32_t height, bool currentPane, int16_t layer, intptr_t arg) override;
    void DrawColumnHeader(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t x,
        int32_t y, int32_t width, int32_t height, int16_t layer, intptr_t arg) override;

private:
    void ResizeColumnFlags();
    void PutColumn(int32_t at, VGridColumn* column);
    bool IsBooleanSelection(int32_t* count = nullptr);
    bool FindNextCell(int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow, bool backwards,
        bool rowsBackwards, bool editable);
    int32_t PaneWidth() const;

    uint8_t fSortable = 1;
    uint8_t fRowsMovable = 1;
    int32_t fReserved = 1;
    int32_t fSortedColumn = 0;
    int32_t fEditColumn = 0, fEditRow = 0;
    uint8_t fShowHorizontalLines = 1;
    uint8_t fShowVerticalLines = 1;
    int32_t fHorizontalLineColor = -1;
    int32_t fVerticalLineColor = -1;
    std::unique_ptr<VGridTextEditor> fTextEditor;
    VGridInputTextBox* fCellEditor = nullptr; // a subview of the active pane
    std::vector<uint8_t> fColumnFlags1, fColumnFlags2;
    std::unique_ptr<VGridVarData> fSelectionData;
    int32_t fWords[2] = { 0, 0 };
    int32_t fHotHeaderColumn = -1;
    int32_t fFlags = 0;
    std::unique_ptr<VGridEventRecorder> fEventRecorder;
    VFormGrid* fOwner;
    int32_t fStretchedColumn = -1;
    int16_t fStretchedColumnWidth = -1;
    std::unique_ptr<VGridVarData> fRowStyleData[3];
    int32_t fLockedColumns = 0;
    bool fNoBackground = false;
};
