// A report area: one live report builder that owns one report document. It sits in
// the report editor dialog, on a form, or offscreen (made by a method, without a
// window). Methods and plug-ins never hold the object: they hold its reference, an id
// of the report package's table (QRPackage.h), looked up before every use.
//
// Column numbers of the operations are 0-based. Line codes are the language's: -1
// the title line, -2 the detail line, 1 .. n the subtotal line of break level n, -3
// the grand total, -4 the page header and -5 the page footer (styles only); a cross
// table has the lines 1 to 3.
#pragma once

#include "data/report/QRBorders.h"
#include "data/report/QRBuilderView.h"
#include "data/report/QRDocument.h"

#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQR_Output;
class CQuickReportDialog;

// What a builder view does for its area: the views of the builder answer it, an
// offscreen area without views keeps the selection itself.
class CQR_AreaView {
public:
    virtual ~CQR_AreaView() = default;
    // The command through the view's own road (its interception included); false when
    // the view does not take it.
    virtual bool HandleCommand(int32_t command, int32_t value) = 0;
    // The view's command operation alone: whether it did the command.
    virtual bool ExecuteCommand(int32_t command) { return HandleCommand(command, 0); }
    virtual void Refresh() {}
    // First column, first line, last column, last line.
    virtual void GetSelection(int32_t bounds[4]) const = 0;
    virtual void SetSelection(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // The column position left by the last drag over the view, cleared on reading.
    virtual int32_t TakeDropColumn() { return 0; }
    // Whether a cell editor was open (and is closed now).
    virtual bool CloseCellEditor() { return false; }
};

// What the editor dialog that is opening leaves for the area its form makes: the
// dialog, a table (-1 none) and a stored document (null none). The area takes the
// dialog and the document and resets the table.
struct QRPendingEditor {
    CQuickReportDialog* dialog = nullptr;
    int16_t table = -1;
    Handle document = nullptr;
};
QRPendingEditor& PendingReportEditor();

// The area's frame on its form or dialog (0 wide and high offscreen).
struct QRAreaRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

class CQR_BuilderPlugin : public CQR_DocumentOwner, public CQR_BuilderArea {
public:
    enum : int32_t {
        kCommandStates = 3007,
        kParts = 7,
        kFirstToggle = 2050,  // 2050 to 2054 toggle parts 3, 4, 5, 2 and 6
        kLastToggle = 2054,
    };

    // An offscreen area has no window (the language's are on table 1); a windowed
    // area's table comes from its form object. A table below 1 means 1. A pending table or stored document of the
    // editor dialog that is opening takes the place of both.
    CQR_BuilderPlugin(bool offscreen, int16_t table, const QRAreaRect& rect = {});
    ~CQR_BuilderPlugin() override;
    CQR_BuilderPlugin(const CQR_BuilderPlugin&) = delete;
    CQR_BuilderPlugin& operator=(const CQR_BuilderPlugin&) = delete;

    // The reference methods and plug-ins hold (never 0 for a live area) is Reference().
    bool IsOffscreen() const override { return fOffscreen; }
    int32_t Reference() const override { return int32_t(fReference); }
    std::string PackageMethodName() const override;
    CQR_Document& Document() { return *fDocument; }
    const CQR_Document& Document() const { return *fDocument; }
    CQuickReportDialog* Dialog() const { return fDialog; }
    const QRAreaRect& Rect() const { return fRect; }
    // The builder's views: the list view and the cross view, the current one by the
    // report's kind. Another view may stand in (tests; not owned).
    void SetView(CQR_AreaView* view) { fView = view; }
    CQR_AreaView* View() const { return fView; }
    CQR_BuilderListView* ListView() const { return fListView.get(); }
    CQR_BuilderXView* CrossView() const { return fCrossView.get(); }
    // The view the report's kind shows: the cross view for a cross table.
    CQR_BuilderView* CurrentView() const;

    // ---- on a dialog's window (the area's rectangle in the window)
    // Draws the current view into the current port.
    void DrawAt(const TbRect& area);
    void DrawInto(VPainter& painter, const TbRect& area);
    // A click at a point of the area (from its top left corner): a column's edge is
    // dragged while the button stays down, elsewhere the view selects (a second click
    // on a selected cell opens its editor).
    // A control-click (the right button's press) opens the builder's context menu
    // under the mouse.
    void ClickAt(const TbRect& area, TbPoint where, bool doubleClick, bool control, bool shift);
    // The builder's menu of the selected cell (of the list report; the report's own
    // menu with nothing selected) at a point of the screen: the editor's "Report".
    void ShowSelectionMenu(TbPoint screen);
    // The builder's pop-ups: on a dialog's window, at the point of the area on the
    // screen; elsewhere as the view places them.
    int32_t PopUpMenu(CQR_BuilderView& view, const std::vector<std::string>& items, const VPoint& at) override;

    // ---- what the document tells
    void DocumentChanged(CQR_Document&) override { Refresh(); }
    void DocumentKindChanged(CQR_Document&, int32_t) override { Refresh(); }
    void DocumentRedraw(CQR_Document&) override { Refresh(); }
    // The editor's dialog while the area sits in one: a run's restorer sets it aside.
    saisierec* EditorDialog() const override;
    // Redraws a windowed area; nothing offscreen. Counted (tests and the drawn view).
    void Refresh();
    int32_t RefreshCount() const { return fRefreshes; }

    // ---- operations
    int32_t GetReportKind() const { return fDocument->Kind(); }
    void SetReportKind(int32_t kind);
    int32_t GetColumnCount() const { return fDocument->ColumnCount(); }
    int32_t GetSortCount() const { return int32_t(fDocument->SortList().size()); }
    std::vector<int16_t> GetSortArray() const { return fDocument->SortList(); }
    void SetSorts(const std::vector<int16_t>& sorts);
    // List reports only; false when the text makes no column.
    bool InsertColumn(int32_t position, const std::string& text);
    using CQR_BuilderArea::InsertColumn;
    void DeleteColumn(int32_t column);
    std::string GetColumnTitle(int32_t column) const;
    void SetColumnString(int32_t column, const std::string& title);
    std::string GetColumnObject(int32_t column) const;
    bool SetColumnObject(int32_t column, const std::string& text);
    void AddFieldToColumn(int32_t column, int16_t table, int16_t field);
    // 0 rows, 1 columns, 2 cells of a cross table.
    bool SetCrossSource(int32_t which, const std::string& text);
    bool GetColumnHidden(int32_t column) const;
    void SetColumnHidden(int32_t column, bool hidden);
    // Negated for a column with option A (the three of a cross table).
    int32_t GetColumnWidth(int32_t column) const;
    void SetColumnWidth(int32_t column, int32_t width);
    bool GetColumnFlag(int32_t column) const;
    void SetColumnFlag(int32_t column, bool repeat);
    std::string GetColumnFormat(int32_t column) const;
    void SetColumnFormat(int32_t column, const std::string& format);
    void SetCellOrTitleText(int32_t column, int32_t line, const std::string& text);
    // Cells of the total lines: 0 .. n (0 .. 2 in a cross table).
    std::string GetCellText(int32_t column, int32_t cellLine) const;
    void SetCellText(int32_t column, int32_t cellLine, const std::string& text);
    uint8_t GetCellOperators(int32_t column, int32_t cellLine) const;
    void SetColumnCellOption(int32_t column, int32_t cellLine, uint8_t bits);
    // Styles by line code; null when the cell does not exist.
    const CQR_FontInfo* GetLineStyle(int32_t column, int32_t lineCode) const;
    void SetLineStyle(int32_t column, int32_t lineCode, const CQR_FontInfo& style);
    bool GetLineHidden(int32_t lineCode) const;
    void SetLineOptionAllColumns(int32_t lineCode, bool hidden);
    int16_t GetBreakSpacing(int32_t level) const;
    void SetBreakSpacing(int32_t level, int16_t spacing);
    // Sides: bits 1, 2, 4, 8, 16, 32 for left, inner vertical, right, top, inner
    // horizontal and bottom; a colour of -2 leaves each side's colour.
    void GetCellBorder(int32_t column, int32_t lineCode, int32_t side, int32_t* thickness, int32_t* colour) const;
    void SetCellBorders(int32_t column, int32_t lineCode, int32_t sides, int32_t thickness, int32_t colour);
    std::string GetHeaderFooterText(bool footer, int32_t part) const;
    void SetHeaderFooterText(bool footer, int32_t part, const std::string& text);
    int16_t GetHeaderFooterHeight(bool footer) const { return fDocument->HeaderHeight(footer); }
    void SetHeaderFooterHeight(bool footer, int16_t height);
    // A new handle of the picture (null when none) and its alignment.
    Handle GetHeaderFooterPicture(bool footer, int32_t* alignment) const;
    void SetHeaderFooterPicture(bool footer, int32_t alignment, Handle picture);
    int16_t GetReportTable() const { return fDocument->Table(); }
    // Ignored outside 1 .. the number of tables.
    void SetReportTable(int16_t table);
    void SetOutput(std::unique_ptr<CQR_Output> output);
    int32_t GetOutputKind() const;
    std::string GetOutputPath() const;
    void SetOutputText(const std::string& text);
    std::string GetOutputText() const;
    // Computes the report over the current selection into the output.
    bool RunReport();
    // The stored form of the document file; false when it could not be written or read.
    bool SaveDocument(Handle into) const;
    bool LoadDocument(Handle from);
    void GetSelection(int32_t bounds[4]) const;
    void SetSelection(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t GetDropColumn();
    // Parts 1 .. 7; setting does nothing offscreen.
    bool GetPartVisible(int32_t part) const;
    void SetPartVisible(int32_t part, bool visible) override;
    bool IsPartVisible(int32_t part) const override { return GetPartVisible(part); }
    // 1 the ask-print-settings flag, 2 the header units.
    int32_t GetAreaProperty(int32_t property) const;
    void SetAreaProperty(int32_t property, int32_t value);
    uint8_t GetCommandState(int32_t command) const;
    void SetCommandState(int32_t command, bool enabled) override;
    bool IsCommandEnabled(int32_t command) const override;
    // The text of a builder command (the menu item's), empty when none.
    std::string GetCommandText(int32_t command) const;
    // Commands 1 .. 9999; false when nothing handled it.
    bool ExecuteCommand(int32_t command);
    // The builder's command road: display-format items, the kept state, the
    // interception of the tool-part toggles by the command method, then the view.
    bool HandleCommand(int32_t command, int32_t value);
    void SetName(const std::string& method) { methodName = method.substr(0, 255); }
    const std::string& CommandMethod() const { return methodName; }

    // The internal line of a language line code for a cell's style (output numbering:
    // 0 title, 1 detail, 2 + k break line k + 1, 1000 header, 1001 footer); -1 when none.
    int32_t StyleLine(int32_t lineCode) const;
    // The per-line number of the document for a line code of a break line; 0 when none.
    int32_t BreakLineNumber(int32_t lineCode) const;

private:
    // Makes the builder's two views for the current document.
    void MakeViews();

    uint32_t fReference = 0;
    CQuickReportDialog* fDialog = nullptr;
    std::unique_ptr<CQR_Document> fDocument;
    CQR_AreaView* fView = nullptr;
    std::unique_ptr<CQR_BuilderListView> fListView;
    std::unique_ptr<CQR_BuilderXView> fCrossView;
    std::unique_ptr<CQR_AreaView> fBuilderViews;
    QRAreaRect fRect;
    int16_t fTable = 1;
    std::array<uint8_t, kParts> fPartVisible {};
    bool fOffscreen;
    std::vector<uint8_t> fCommandStates;
    int32_t fSelection[4] = { -1, -1, -1, -1 };
    bool fOnDialog = false;         // a click of a dialog's window is being handled
    TbPoint fScreenOrigin { 0, 0 }; // the area's top left on the screen then
    int32_t fDropColumn = 0;
    int32_t fRefreshes = 0;
};
