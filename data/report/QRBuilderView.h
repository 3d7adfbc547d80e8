// The report builder views: the list builder (a ruler, the reference, title and detail
// rows and one row per break line, line headers on the left) and the cross-table
// builder (nine cells, a miniature of the printed table). Both sit in their report
// area's scroller and share selection, in-place editing, drop positions and the
// numbered builder commands.
//
// Commands are numbers shared by menus, tool parts, context menus and the language;
// a command's value doubles as its check mark (0 none, 1 checked, 2 mixed).
#pragma once

#include "data/report/QRBorderDialog.h"
#include "data/report/QRBuilderCells.h"
#include "data/report/QRCellDrawing.h"
#include "framework/views/VScroller.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CQR_Document;
class CQR_BuilderView;

// What a builder view needs of the report area that owns it and the document: the
// commands' states and values, the tool parts, the method that intercepts commands,
// and the steps that belong to the area (inserting a column, the auto-format dialog).
// The report area derives from it; used alone it keeps the commands itself.
class CQR_BuilderArea {
public:
    explicit CQR_BuilderArea(CQR_Document* document = nullptr) : fDocument(document) {}
    virtual ~CQR_BuilderArea() = default;

    CQR_Document* Document() const { return fDocument; }
    void SetDocument(CQR_Document* document) { fDocument = document; }
    // An offscreen area (one the language made) has no cell editor.
    virtual bool IsOffscreen() const { return false; }

    virtual void SetCommandState(int32_t command, bool enabled);
    virtual bool IsCommandEnabled(int32_t command) const;
    virtual void SetCommandLong(int32_t command, int32_t value);
    virtual int32_t GetCommandLong(int32_t command) const;
    virtual void SetCommandString(int32_t command, const std::string& value);
    virtual std::string GetCommandString(int32_t command) const;
    virtual bool HasCommand(int32_t command) const;
    // The commands first .. last are taken out (the format items of a context menu).
    virtual void RemoveCommands(int32_t first, int32_t last);

    // Tool parts 1 to 7; all shown at first.
    virtual bool IsPartVisible(int32_t part) const;
    virtual void SetPartVisible(int32_t part, bool on);
    // A tool frame (14900 to 14904) was closed: its part (3, 4, 5, 2, 6) is hidden and
    // the view's part commands follow.
    void ToolFrameClosed(int32_t frameId, CQR_BuilderView* view);

    // The area's method name (set by the language); the package's when it is empty.
    std::string methodName;
    virtual std::string PackageMethodName() const { return {}; }
    // The 32-bit reference the language knows the area by.
    virtual int32_t Reference() const { return 0; }
    // Whether a method takes the command instead of the builder: "_" records it as the
    // process's pending command; the name of an existing project method is called with
    // the area's reference and the command. Any other name intercepts nothing.
    virtual bool InterceptCommand(int32_t command);

    // The formula editor on a formula's text for the table; false when cancelled.
    virtual bool EditFormula(int16_t table, std::string& text, bool flag);
    // A new formula column at the document position; the view then selects it.
    virtual bool InsertColumn(CQR_BuilderView& view, int32_t position, const std::string& formula);
    virtual bool HasAutoFormat() const { return false; }
    virtual int32_t RunAutoFormat() { return 0; }
    // The spreadsheet plug-in (number 13000) is loaded.
    virtual bool GridbookPresent() const;
    // The system variable OK.
    virtual void SetOK(bool ok);
    // A pop-up menu of the texts at the view's point: the item chosen (from 1), 0 none.
    virtual int32_t PopUpMenu(CQR_BuilderView& view, const std::vector<std::string>& items, const VPoint& at);

private:
    struct Command {
        bool enabled = false;
        int32_t value = 0;
        std::string text;
    };
    CQR_Document* fDocument;
    std::map<int32_t, Command> fCommands;
    bool fParts[8] = {true, true, true, true, true, true, true, true};
};

// The number of a project method, by an identifier's name; 0 for a name that is no
// identifier or no method.
int32_t FindInterceptMethod(const std::string& name);

// One item of a context menu: a command (0 with an empty text: a line), its text,
// whether it shows a check mark, and the items of its submenu.
struct CQR_MenuItem {
    int32_t command = 0;
    std::string text;
    bool checkable = false;
    int32_t value = 0;          // the mark: 0 none, 1 checked, 2 mixed
    std::string commandValue;   // for a format item: the value command 2606 takes
    std::vector<CQR_MenuItem> submenu;
    bool IsLine() const { return command == 0 && text.empty() && submenu.empty(); }
};

class CQR_BuilderView : public VScrolledView, public CQR_ColumnResizeTarget, public CQR_BorderSelection {
public:
    CQR_BuilderView(VFrame* parent, CQR_BuilderArea* area, const VRect* rect = nullptr);
    ~CQR_BuilderView() override;

    CQR_BuilderArea* Area() const { return fArea; }
    CQR_Document& Document() const { return *fArea->Document(); }

    // The frame slots.
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void Idle(int32_t arg) override;
    void ScrollTo(int32_t x, int32_t y, bool relayout, int16_t mode) override;

    // Command notification: the editor's change, the builder commands through the
    // interception, frame notifications to the parent; true when handled.
    virtual bool HandleCommand(VFrame* sender, int32_t code, intptr_t data);
    // The fresh drop position (then cleared), else the last one.
    virtual int32_t GetDropColumn();
    virtual bool DoCommand(int32_t command);
    virtual void UpdateCommands();
    int32_t GetColumnWidth(int32_t column) override = 0;
    void SetColumnWidth(int32_t column, int32_t width) override = 0;
    void GetInnerBorderChoices(bool* vertical, bool* horizontal) override = 0;
    virtual bool FormulaEditorFlag() const = 0;

    void EndCellEdit();
    // Moves the editor over a rectangle of content coordinates, scrolling to it.
    void PlaceEditor(int32_t x, int32_t y, int32_t width, int32_t height);
    void EditColumnFormula(int32_t column);
    // The format submenu of a value type (5 without a reference).
    std::vector<CQR_MenuItem> AddFormatMenu(uint8_t valueType);
    // The font part of the context menus.
    void AddFontPart(std::vector<CQR_MenuItem>& items);
    // Shows the items and performs the one chosen; the format items' commands go after.
    void RunContextMenu(const std::vector<CQR_MenuItem>& items, const VPoint& at);
    // Performs a command as a menu would: its value set first when given.
    bool ChooseCommand(int32_t command);

    CQR_CellEditor* Editor() const { return fEditor; }
    int16_t RulerHeight();
    const QRSelection& Selection() const { return fSelection; }
    int32_t PendingCommand() const { return fPendingCommand; }

    // The part of the column dragger.
    VPoint ScrollOffset() override { return VPoint(GetScrollX(), GetScrollY()); }

protected:
    // The document commands shared by both views.
    bool DoDocumentCommand(int32_t command);
    // Font and colour commands of the selected cells, given the view's apply step.
    bool DoFontCommand(int32_t command);
    virtual bool ApplyFontChange(const std::string& name, int32_t size, uint8_t set, uint8_t clear,
        int32_t justification, int32_t textColor, int32_t background, int32_t third) = 0;
    virtual bool CombineFonts(CQR_FontInfo& out) = 0;
    // Base states, then the font states from the combined font when there is one.
    void UpdateBaseCommands();
    void UpdateFontCommands(bool selection);
    void Redraw();

public:
    // The part-visibility commands 2050 to 2054 from the area's tool parts.
    void RefreshPartCommands();
    int32_t RedrawCount() const { return fRedraws; }

protected:

    CQR_BuilderArea* fArea;
    int32_t fLastDrop = 0;
    int32_t fHighlightedDrop = 0;
    int32_t fFreshDrop = 0;
    QRSelection fSelection;
    CQR_CellEditor* fEditor = nullptr;  // a child frame
    int32_t fPendingCommand = 0;
    CRulerView fRuler;
    int16_t fRulerHeight = -1;
    bool fPlacingEditor = false;
    int32_t fRedraws = 0;
};

class CQR_BuilderListView : public CQR_BuilderView {
public:
    CQR_BuilderListView(VFrame* parent, CQR_BuilderArea* area, const VRect* rect = nullptr);
    ~CQR_BuilderListView() override;

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    bool RightMouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    int32_t GetCursorAt(const VPoint& point) const override;

    bool DoCommand(int32_t command) override;
    void UpdateCommands() override;
    int32_t GetColumnWidth(int32_t column) override;
    void SetColumnWidth(int32_t column, int32_t width) override;
    void GetInnerBorderChoices(bool* vertical, bool* horizontal) override;
    bool FormulaEditorFlag() const override { return true; }
    int32_t ColumnAtPoint(int32_t x, int32_t y, bool* leftEdge) override;

    // Mouse down at a content point; tracking for a click, not for a context click.
    void Select(const VPoint& point, bool tracking, int16_t clickCount = 1);
    void SelectRange(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow);
    void Refresh();
    // The context menu of the clicked cell (grid column and row, -1 outside).
    std::vector<CQR_MenuItem> ContextMenuItems(int32_t column, int32_t row);
    // The cell editor's text into the first selected cell (command 3001).
    void CommitEditor();
    void EditBorders();
    // Drag of data over the view: the position under the content point.
    void DragOver(const VPoint& point);
    void DragFeedback(const VPoint& point, int16_t phase);
    int32_t HighlightedDrop() const { return fHighlightedDrop; }
    CQR_BLVColumnArray& Grid() { return fGrid; }

protected:
    bool ApplyFontChange(const std::string& name, int32_t size, uint8_t set, uint8_t clear, int32_t justification,
        int32_t textColor, int32_t background, int32_t third) override;
    bool CombineFonts(CQR_FontInfo& out) override;

private:
    void ToggleDropMark(int32_t position);
    // Rebuilds and measures, and sets the content size; true when the selection went.
    bool Layout();
    CQR_BLVColumnArray fGrid;
};

class CQR_BuilderXView : public CQR_BuilderView {
public:
    CQR_BuilderXView(VFrame* parent, CQR_BuilderArea* area, const VRect* rect = nullptr);
    ~CQR_BuilderXView() override;

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    bool RightMouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    int32_t GetCursorAt(const VPoint& point) const override;

    bool DoCommand(int32_t command) override;
    void UpdateCommands() override;
    int32_t GetDropColumn() override;
    int32_t GetColumnWidth(int32_t column) override;
    void SetColumnWidth(int32_t column, int32_t width) override;
    void GetInnerBorderChoices(bool* vertical, bool* horizontal) override;
    bool FormulaEditorFlag() const override { return false; }
    int32_t ColumnAtPoint(int32_t x, int32_t y, bool* leftEdge) override;

    // Cell 0 selects 1 to 8, 7 or 8 both of them, -1 none; true when nothing changed.
    bool SelectCell(int32_t n);
    void Select(const VPoint& point, bool tracking);
    void Relayout();
    // The cell index under a point of the grid (y from the grid's top) and the zone.
    int32_t HitTest(int32_t x, int32_t y, int32_t* cell) const;
    // Inside the grid lines; (0, 0, -1, -1) for another index.
    void CellRect(int32_t n, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
    std::vector<CQR_MenuItem> ContextMenuItems(int32_t cell);
    void CommitEditor();
    void EditBorders();
    void DragOver(const VPoint& point);
    void DragFeedback(const VPoint& point, int16_t phase);
    CQR_BLVCell* Cell(int32_t n) const { return n >= 0 && n < 9 ? fCells[size_t(n)].get() : nullptr; }
    int32_t TotalWidth() const { return fTotalWidth; }
    int32_t TotalHeight() const { return fTotalHeight; }

protected:
    bool ApplyFontChange(const std::string& name, int32_t size, uint8_t set, uint8_t clear, int32_t justification,
        int32_t textColor, int32_t background, int32_t third) override;
    bool CombineFonts(CQR_FontInfo& out) override;

private:
    void FrameCell(int32_t n);
    int32_t ColumnWidth(int32_t k) const { return k >= 0 && k < 3 ? fCells[size_t(k)]->width : 0; }
    int32_t RowHeight(int32_t r) const { return r >= 0 && r < 3 ? fCells[size_t(r * 3)]->height : 0; }
    std::unique_ptr<CQR_BLVCell> fCells[9];
    int32_t fChangeSeen = int32_t(0xAA55AA55);
    int32_t fTotalWidth = 0, fTotalHeight = 0;
};
