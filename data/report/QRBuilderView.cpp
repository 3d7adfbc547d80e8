/*
 * Draws the two report builder views and handles mouse, drag, cell editing and fonts in them.
 * Drawing, clicks and drags first bring the layout into line with the document, because hit tests,
 * cell rectangles and command states are read from it. Clicks change the selection, a click on an
 * already selected cell opens the one shared editor over it, and committing writes the text to the
 * document and measures again. Document() dereferences the area's pointer, so the paint and mouse
 * entry points return early while the area has no document. Drop positions are kept as signed
 * numbers in which 0 means no position.
 */
#include "data/report/QRBuilderView.h"

#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "framework/graphics/VPainter.h"

#include <algorithm>

namespace {

constexpr int32_t kCursorText = 1;
constexpr int32_t kCursorColumnBorder = 9008;

// Here n counts document columns from 0. A missing column or one without a reference gives false,
// so callers need no range check first.
bool CanTotal(CQR_Document& d, int32_t n)
{
    CQR_Column* c = d.Column(n);
    return c && c->Reference() && c->Reference()->CanSubtotal();
}

} // namespace

// ---- the shared view

CQR_BuilderView::CQR_BuilderView(VFrame* parent, CQR_BuilderArea* area, const VRect* rect)
    : VScrolledView(parent, rect), fArea(area)
{
    fRulerHeight = fRuler.GetHeight(*GetMeasuringPainter());
    // An offscreen area leaves fEditor null, which is why the editing code tests it before use.
    if (!area->IsOffscreen()) {
        const VRect r(0, 0, 40, 16);
        fEditor = new CQR_CellEditor(this, r);
        fEditor->SetFocusable(true);
    }
}

CQR_BuilderView::~CQR_BuilderView() = default;

int16_t CQR_BuilderView::RulerHeight()
{
    // A negative height means not measured yet. The const methods cannot measure, so they read
    // fRulerHeight directly.
    if (fRulerHeight < 0)
        fRulerHeight = fRuler.GetHeight(*GetMeasuringPainter());
    return fRulerHeight;
}

void CQR_BuilderView::Redraw()
{
    ++fRedraws;
    Invalidate(kInvalDeferred);
}

bool CQR_BuilderView::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // Negative codes belong to the scroller. Zero and above go through HandleCommand, where the
    // builder commands are numbered.
    if (code < 0)
        return VScrolledView::Notify(sender, code, data);
    return HandleCommand(sender, code, data);
}

void CQR_BuilderView::Idle(int32_t)
{
    if (fPendingCommand == 0)
        return;
    const int32_t command = fPendingCommand;
    // Cleared before the command runs, so a command that sets a new pending one keeps it for the
    // next idle call and this one is not repeated.
    fPendingCommand = 0;
    HandleCommand(this, command, 0);
}

void CQR_BuilderView::ScrollTo(int32_t x, int32_t y, bool relayout, int16_t mode)
{
    VScrolledView::ScrollTo(x, y, relayout, mode);
    // Any scroll closes the cell editor, except one started by PlaceEditor, which is moving the
    // editor at that moment.
    if (!fPlacingEditor)
        EndCellEdit();
}

// The fresh position answers once and is then cleared; later calls fall back to the last
// highlighted one.
int32_t CQR_BuilderView::GetDropColumn()
{
    const int32_t fresh = fFreshDrop;
    fFreshDrop = 0;
    return fresh != 0 ? fresh : fLastDrop;
}

void CQR_BuilderView::EndCellEdit()
{
    if (fEditor && fEditor->IsShown())
        fEditor->SetShown(false);
}

// Takes content coordinates. A cell that runs past the right or bottom of the view is scrolled to
// its own left or top, and if it is still too large the editor is cut to the visible part, but to
// no less than 1 pixel. For a view 300 wide at scroll 0, a cell at x 250 and 400 wide scrolls to
// 250, and the editor becomes 300 wide.
void CQR_BuilderView::PlaceEditor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!fEditor)
        return;
    // Scrolling to the cell being edited keeps the editor.
    fPlacingEditor = true;
    const int32_t right = GetScrollX() + GetWidth(), bottom = GetScrollY() + GetHeight();
    if (x + width > right) {
        ScrollToX(x, false, kInvalDeferred);
        // Read again because the scroll may have moved the view by less than was asked.
        const int32_t visibleRight = GetScrollX() + GetWidth();
        if (x + width > visibleRight)
            width = std::max(visibleRight - x, 1);
    }
    if (y + height > bottom) {
        ScrollToY(y, false, kInvalDeferred);
        const int32_t visibleBottom = GetScrollY() + GetHeight();
        if (y + height > visibleBottom)
            height = std::max(visibleBottom - y, 1);
    }
    // Must be reset on the way out, or later scrolls by the user would no longer close the editor.
    fPlacingEditor = false;
    // Moving only on a real difference matters because UpdateCommands calls this on every draw
    // while the editor is shown.
    if (fEditor->GetX() != x || fEditor->GetY() != y || fEditor->GetWidth() != width || fEditor->GetHeight() != height)
        fEditor->SetPositionAndSize(x, y, width, height, kInvalDeferred);
}

// ---- the list builder

CQR_BuilderListView::CQR_BuilderListView(VFrame* parent, CQR_BuilderArea* area, const VRect* rect)
    : CQR_BuilderView(parent, area, rect)
{
}

CQR_BuilderListView::~CQR_BuilderListView() = default;

// Rebuild gets the selection along with the document and reports through the flag whether it had
// to be cleared.
bool CQR_BuilderListView::Layout()
{
    bool cleared = false;
    fGrid.Rebuild(Document(), fSelection, &cleared);
    return cleared;
}

void CQR_BuilderListView::Refresh() { Layout(); }

void CQR_BuilderListView::Draw(VPainter& p)
{
    if (!fArea->Document())
        return;
    CQR_Document& d = Document();
    if (d.UpdatesSuppressed())
        return;
    // The order counts: UpdateCommands takes the content size and the column count from the grid
    // that Layout has just rebuilt.
    Layout();
    UpdateCommands();
    const int32_t vx = GetScrollX(), vy = GetScrollY(), vw = GetWidth(), vh = GetHeight();
    p.SetFillPattern(6);
    p.SetFillColor(17);
    p.PaintRect(vx, vy, vw, vh);
    if (fGrid.ColumnCount() == 0)
        return;
    const int32_t ruler = RulerHeight();
    int32_t x = 0;
    for (int32_t c = 0; c < fGrid.ColumnCount(); ++c) {
        CQR_BLVColumn& column = *fGrid.Column(c);
        // Cells start below the ruler, so content y is grid y plus the ruler height. Hit tests
        // subtract the same amount.
        int32_t y = ruler;
        for (int32_t r = 0; r < column.CellCount(); ++r) {
            column.Cell(r)->Draw(d, p, x, y, c, r);
            y += column.RowHeight(r);
        }
        x += column.width;
    }
    p.SetLineSize(1);
    p.SetLinePattern(6);
    p.SetLineColor(17);
    x = 0;
    const int32_t contentHeight = GetExtentHeight();
    for (int32_t c = 0; c < fGrid.ColumnCount(); ++c) {
        x += fGrid.Column(c)->width;
        // Each line lies on the last pixel column inside its grid column, hence x - 1.
        p.DrawLine(x - 1, vy + ruler, x - 1, vy + contentHeight);
    }
    const int32_t headerRight = fGrid.Column(0)->width;
    int32_t y = ruler;
    for (int32_t r = 0; r < fGrid.RowCount(); ++r) {
        // The header column's row heights stand for the whole grid, so cells in one row must share
        // a height.
        y += fGrid.Column(0)->RowHeight(r);
        p.DrawLine(headerRight, y - 1, GetExtentWidth(), y - 1);
    }
    if (CQR_Output* output = d.Output())
        if (const int32_t page = output->GetPageWidth()) {
            // The page width counts from the right edge of the line headers, as grid column 0 is
            // not a document column. With headers 80 wide and a page of 500 the mark stands at
            // 580.
            p.SetLineColor(11);
            p.SetLinePattern(2);
            p.DrawLine(page + headerRight, 0, page + headerRight, 32000);
            p.SetLineColor(10);
            p.SetLinePattern(6);
        }
    // Painted last and at the scroll position, so the ruler stays at the top of the view and
    // covers the cells scrolled beneath it.
    fRuler.Draw(p, 0, vy, vw + vx, ruler, headerRight, d.headerUnits);
}

// Brings the scroll extent, the enabled states and the check marks in line with the grid and the
// selection. It does not lay out by itself, so the grid must be current.
void CQR_BuilderListView::UpdateCommands()
{
    if (!fArea->Document())
        return;
    const int32_t height = RulerHeight() + fGrid.totalHeight;
    // The extent is set only when it differs, since this runs within every draw.
    if (GetExtentHeight() != height || GetExtentWidth() != fGrid.totalWidth)
        SetExtent(fGrid.totalWidth, height, true, kInvalDeferred);
    UpdateBaseCommands();
    RefreshPartCommands();
    CQR_BuilderArea& a = *fArea;
    const QRSelection& s = fSelection;
    const int32_t columns = fGrid.ColumnCount();
    const bool selection = s.Exists();
    // Grid column 0 holds the line headers, so a single data column starts at 1. Grid column c is
    // document column c - 1 throughout this class.
    const bool single = s.firstColumn == s.lastColumn && s.firstColumn >= 1;
    a.SetCommandState(2611, a.HasAutoFormat() && columns >= 2);
    for (int32_t c = 100; c <= 103; ++c)
        a.SetCommandState(c, true);
    for (int32_t c : {1000, 1001, 1002, 1003, 1005, 500, 501, 502, 503, 504, 505, 511, 512, 2609})
        a.SetCommandState(c, selection);
    for (int32_t c : {2600, 2601, 2603})
        a.SetCommandState(c, single);
    UpdateFontCommands(selection && columns >= 2);
    uint8_t bits = 0;
    // Bit i of the result belongs to entry i of the command table below. A value of 5, binary 101,
    // checks 506 and 508 and leaves the other four unchecked.
    const bool breakCells = fGrid.CombineSelectedSubtotals(Document(), &bits);
    const int32_t subtotalCommands[6] = {506, 507, 508, 509, 510, 513};
    for (int i = 0; i < 6; ++i) {
        a.SetCommandState(subtotalCommands[i], breakCells);
        if (breakCells)
            a.SetCommandLong(subtotalCommands[i], (bits >> i) & 1);
    }
    // A column can be first or last: with four grid columns the data columns are 1 to 3, so 3002
    // is off for column 1 and 3003 is off for column 3.
    a.SetCommandState(3002, columns > 1 && single && s.firstColumn != 1);
    a.SetCommandState(3003, columns > 1 && single && s.firstColumn != columns - 1);
    const int32_t grandTotal = fGrid.RowCount() - 1;
    // Needs a selection starting in the header column, on rows between the first three and the
    // last one. With six rows, only rows 3 and 4 qualify.
    a.SetCommandState(2610, s.firstColumn == 0 && s.firstRow >= 3 && s.lastRow < grandTotal);
    // Command 2602 is checked when every selected data cell is hidden, either with its whole
    // column or through its own row. One visible cell is enough to clear the mark.
    bool allHidden = selection;
    bool anyData = false;
    for (int32_t c = 1; c < columns && selection; ++c)
        for (int32_t r = 1; r < fGrid.RowCount(); ++r) {
            if (!fGrid.Column(c)->IsSelected(r))
                continue;
            anyData = true;
            CQR_Column* column = Document().Column(c - 1);
            bool hidden = column && column->hidden;
            // The row is translated to a line: -1 is the title, -2 the detail, and other values
            // are looked up as break lines of the column.
            const int32_t line = BuilderRowLine(Document(), r);
            if (column && line == -1)
                hidden = hidden || column->titleHidden;
            else if (column && line == -2)
                hidden = hidden || column->detailHidden;
            else if (column)
                if (CQR_BreakLine* b = column->Line(line))
                    hidden = hidden || b->hidden;
            allHidden = allHidden && hidden;
        }
    // Without anyData, a selection holding no data cell would count as all hidden, because the
    // loop never clears allHidden.
    a.SetCommandLong(2602, allHidden && anyData ? 1 : 0);
    a.SetCommandState(2602, columns >= 2 && (s.firstColumn == 0 || s.firstRow == 0));
    bool allAuto = s.lastColumn >= 1, allRepeat = s.lastColumn >= 1;
    // Starting at 1 skips the header column when the selection includes it.
    for (int32_t c = std::max(s.firstColumn, 1); c <= s.lastColumn; ++c)
        if (CQR_Column* column = Document().Column(c - 1)) {
            allAuto = allAuto && column->automaticWidth;
            allRepeat = allRepeat && column->repeatValues;
        }
    a.SetCommandLong(2605, allAuto ? 1 : 0);
    a.SetCommandLong(2604, allRepeat ? 1 : 0);
    a.SetCommandState(2605, s.lastColumn >= 1);
    a.SetCommandState(2604, s.lastColumn >= 1);
    // Keeps an open editor on its cell when widths or heights have changed since the last draw.
    // The offset of 2 has to match the one in Select and CommitEditor.
    if (fEditor && fEditor->IsShown() && selection) {
        int32_t x, y, w, h;
        fGrid.CellRect(s.firstColumn, s.firstRow, &x, &y, &w, &h);
        PlaceEditor(x + 2, y + RulerHeight(), w, h);
    }
}

bool CQR_BuilderListView::CombineFonts(CQR_FontInfo& out) { return fGrid.CombineSelectedFonts(Document(), out); }

bool CQR_BuilderListView::ApplyFontChange(const std::string& name, int32_t size, uint8_t set, uint8_t clear,
    int32_t justification, int32_t textColor, int32_t background, int32_t third)
{
    return fGrid.ApplyFontChange(Document(), name, size, set, clear, justification, textColor, background, third);
}

// The first click on a cell selects it, and a click on a cell that is already the sole selection
// opens the editor. A border starts a width drag, and a click elsewhere clears the selection.
// Without tracking, as for a context click, nothing is edited or dragged.
void CQR_BuilderListView::Select(const VPoint& point, bool tracking, int16_t clickCount)
{
    CQR_Document& d = Document();
    Layout();
    int32_t c = -1, r = -1;
    int32_t zone = fGrid.HitTest(point.x, point.y - RulerHeight(), &c, &r);
    // A context click on a column border counts as a click outside the cells and clears the
    // selection.
    if (!tracking && zone != kQRZoneCell)
        zone = kQRZoneNone;
    QRSelection& s = fSelection;
    if (zone == kQRZoneCell && tracking) {
        // Tested before the editor case, so a double click in row 0 runs command 2603 whichever
        // column it hits.
        if (clickCount >= 2 && r == 0) {
            HandleCommand(this, 2603, 0);
            return;
        }
        const bool single = s.firstColumn == c && s.lastColumn == c && s.firstRow == r && s.lastRow == r;
        if (single && c >= 1 && r >= 1) {
            // Row 2 can be edited only if the column's reference can be subtotalled. Otherwise the
            // click leaves the selection as it is.
            if (r == 2 && !CanTotal(d, c - 1))
                return;
            if (!fEditor)
                return;
            int32_t x, y, w, h;
            fGrid.CellRect(c, r, &x, &y, &w, &h);
            PlaceEditor(x + 2, y + RulerHeight(), w, h);
            std::string text;
            fGrid.Cell(c, r)->GetEditText(d, c, r, text);
            // Text and font are filled in before the editor is shown, so it does not appear with
            // the contents of the previous cell.
            fEditor->SetCellText(text);
            CQR_FontInfo font;
            if (fGrid.Cell(c, r)->GetCellFont(d, c, r, font)) {
                fEditor->SetFont(font.font);
                fEditor->SetFontSize(font.size);  // 72 pixels per inch: points are pixels
                fEditor->SetBold(font.style & 1);
                fEditor->SetItalic(font.style & 2);
                fEditor->SetUnderline(font.style & 4);
            }
            fEditor->SetShown(true);
            fEditor->RequestFocus();
            return;
        }
    }
    if (zone == kQRZoneCell) {
        EndCellEdit();
        s = QRSelection{c, c, r, r};
    } else if ((zone == kQRZoneLeftEdge || zone == kQRZoneRightEdge) && tracking) {
        EndCellEdit();
        VClic down(point.x, point.y, 0, false, false, false, false, false, 1, 0);
        // The view passes itself as the resize target, so the dragger works through the column
        // width methods below. The selection is kept.
        CQR_ColResizeDragger dragger(this, this, down);
        dragger.Track();
        return;
    } else {
        EndCellEdit();
        // Nothing was selected, so there is nothing to clear and no redraw is needed.
        if (!s.Exists() && s.firstColumn < 0 && s.firstRow < 0)
            return;
        s.Clear();
    }
    // The cells carry their own selected marks, which must follow fSelection each time it changes.
    fGrid.ApplySelection(s);
    Redraw();
}

bool CQR_BuilderListView::MouseDown(VClic& click)
{
    if (!fArea->Document())
        return true;
    Select(click, true, click.GetClickCount());
    return true;
}

bool CQR_BuilderListView::RightMouseDown(VClic& click)
{
    if (!fArea->Document())
        return true;
    Select(click, false);
    // The menu is built next, so the command states have to reflect the selection just made.
    UpdateCommands();
    int32_t c = -1, r = -1;
    const int32_t zone = fGrid.HitTest(click.x, click.y - RulerHeight(), &c, &r);
    if (!fArea->IsPartVisible(7) || zone == kQRZoneLeftEdge || zone == kQRZoneRightEdge)
        return true;
    RunContextMenu(ContextMenuItems(c, r), click);
    return true;
}

int32_t CQR_BuilderListView::KeyDown(const TbEventRecord& event)
{
    if (fEditor && fEditor->IsShown())
        return fEditor->KeyDown(event);
    return 1;
}

int32_t CQR_BuilderListView::GetCursorAt(const VPoint& point) const
{
    int32_t c = -1, r = -1;
    // Being const, this cannot measure the ruler and takes 0 while the height is unknown.
    const int32_t ruler = fRulerHeight < 0 ? 0 : fRulerHeight;
    const int32_t zone = fGrid.HitTest(point.x, point.y - ruler, &c, &r);
    const QRSelection& s = fSelection;
    // The text cursor appears over the one selected cell, where the next click may open the
    // editor.
    if (zone == kQRZoneCell && s.firstColumn == c && s.lastColumn == c && s.firstRow == r && s.lastRow == r)
        return kCursorText;
    if (zone == kQRZoneLeftEdge || zone == kQRZoneRightEdge)
        return kCursorColumnBorder;
    return 0;
}

void CQR_BuilderListView::SelectRange(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow)
{
    Layout();
    // The value -1 is accepted, so four times -1 removes the selection. Reversed or too large
    // ranges are ignored and the old selection stays.
    if (firstColumn < -1 || firstRow < -1 || lastColumn < firstColumn || lastRow < firstRow
        || lastColumn >= fGrid.ColumnCount() || lastRow >= fGrid.RowCount())
        return;
    // The order changes here: the arguments come as column, row, column, row, while QRSelection
    // holds both columns first and then both rows.
    fSelection = QRSelection{firstColumn, lastColumn, firstRow, lastRow};
    fGrid.ApplySelection(fSelection);
    Redraw();
}

int32_t CQR_BuilderListView::GetColumnWidth(int32_t k)
{
    CQR_BLVColumn* c = fGrid.Column(k);
    return c ? c->width : 0;
}

void CQR_BuilderListView::SetColumnWidth(int32_t k, int32_t width)
{
    // The header column 0 cannot be resized. For other columns the grid and the document are both
    // updated, the document with the index one lower.
    if (k <= 0 || k >= fGrid.ColumnCount())
        return;
    fGrid.Column(k)->SetWidth(int16_t(width));
    Document().SetColumnWidth(k - 1, int16_t(width));
    Redraw();
}

// Gives a column only when the point is on a border; inside a cell the result is -1.
int32_t CQR_BuilderListView::ColumnAtPoint(int32_t x, int32_t y, bool* leftEdge)
{
    int32_t c = -1, r = -1;
    const int32_t zone = fGrid.HitTest(x, y - RulerHeight(), &c, &r);
    *leftEdge = zone == kQRZoneLeftEdge;
    return zone == kQRZoneLeftEdge || zone == kQRZoneRightEdge ? c : -1;
}

void CQR_BuilderListView::GetInnerBorderChoices(bool* vertical, bool* horizontal)
{
    *vertical = false;
    *horizontal = fSelection.lastRow > 1 && fSelection.firstRow + 1 < fGrid.RowCount();
}

// Writes to the top left cell of the selection, the one Select placed the editor on. The new text
// can change the cell's size, so the grid is measured again and the editor is moved if its size no
// longer fits.
void CQR_BuilderListView::CommitEditor()
{
    if (!fEditor || !fSelection.Exists())
        return;
    const int32_t c = fSelection.firstColumn, r = fSelection.firstRow;
    CQR_BLVCell* cell = fGrid.Cell(c, r);
    if (!cell)
        return;
    cell->SetEditText(Document(), c, r, fEditor->CellText());
    fGrid.Relayout(Document());
    int32_t x, y, w, h;
    fGrid.CellRect(c, r, &x, &y, &w, &h);
    y += RulerHeight();
    x += 2;
    if (w != fEditor->GetWidth() || h != fEditor->GetHeight()) {
        PlaceEditor(x, y, w, h);
        Redraw();
    }
}

void CQR_BuilderListView::DragOver(const VPoint& point)
{
    Layout();
    fFreshDrop = fGrid.InsertionIndex(point.x, point.y - RulerHeight());
}

// Phase 1 ends the feedback: the mark is removed but the fresh and last positions stay, so
// GetDropColumn can still answer afterwards. In other phases the mark moves only when the position
// changes.
void CQR_BuilderListView::DragFeedback(const VPoint& point, int16_t phase)
{
    if (phase == 1) {
        if (fHighlightedDrop != 0)
            ToggleDropMark(fHighlightedDrop);
        fHighlightedDrop = 0;
        return;
    }
    const int32_t position = fGrid.InsertionIndex(point.x, point.y - RulerHeight());
    if (position == fHighlightedDrop)
        return;
    // The old mark is removed by toggling it once more, so fHighlightedDrop must always name the
    // mark now on screen.
    if (fHighlightedDrop != 0)
        ToggleDropMark(fHighlightedDrop);
    if (position != 0)
        ToggleDropMark(position);
    fHighlightedDrop = fFreshDrop = fLastDrop = position;
}

// A negative position means onto a column and a positive one means between columns. Position -2
// frames grid column 2, while 3 draws a line one pixel left of grid column 3. A second call with
// the same position takes the mark away.
void CQR_BuilderListView::ToggleDropMark(int32_t position)
{
    VPainter* p = GetPainter();
    if (!p)
        return;
    p->SetLineColor(10);
    p->SetLinePattern(6);
    p->SetLineSize(3);
    const int16_t mode = p->SetPenMode(2);
    if (position < 0) {
        const int32_t k = -position;
        if (CQR_BLVColumn* c = fGrid.Column(k))
            p->FrameRect(fGrid.ColumnLeft(k), 0, c->width, GetExtentHeight());
    } else {
        const int32_t x = fGrid.ColumnLeft(position) - 1;
        p->DrawLine(x, 0, x, std::max(GetExtentHeight(), GetHeight()));
    }
    p->SetPenMode(mode);
    p->SetLineSize(1);
    // Balances GetPainter. The pen mode and line size are put back first, as the painter is used
    // for other drawing.
    ReleasePainter();
}

// ---- the cross-table builder

CQR_BuilderXView::CQR_BuilderXView(VFrame* parent, CQR_BuilderArea* area, const VRect* rect)
    : CQR_BuilderView(parent, area, rect)
{
    // The nine cells are stored row by row: index n is row n / 3 and column n % 3, so cell 5 is
    // row 1, column 2.
    fCells[0] = std::make_unique<CQR_XRefCell>(-1);
    fCells[1] = std::make_unique<CQR_XRefCell>(0);
    fCells[2] = std::make_unique<CQR_XTitleCell>(2, 0);
    fCells[3] = std::make_unique<CQR_XRefCell>(1);
    fCells[4] = std::make_unique<CQR_XBreakCell>(1, 1);
    fCells[5] = std::make_unique<CQR_XBreakCell>(2, 1);
    fCells[6] = std::make_unique<CQR_XTitleCell>(0, 2);
    fCells[7] = std::make_unique<CQR_XBreakCell>(1, 2);
    fCells[8] = std::make_unique<CQR_XBreakCell>(1, 3);
}

CQR_BuilderXView::~CQR_BuilderXView() = default;

void CQR_BuilderXView::Relayout()
{
    CQR_Document& d = Document();
    // Measuring is skipped while the document's change count is the one last seen, so a change
    // that does not raise the count is not picked up here.
    if (d.ChangeCount() == fChangeSeen)
        return;
    fChangeSeen = d.ChangeCount();
    for (int32_t k = 0; k < d.ColumnCount(); ++k)
        if (d.Column(k)->effectiveWidth < 0)
            d.Column(k)->ComputeWidth(GetMeasuringPainter());
    for (int n = 0; n < 9; ++n)
        fCells[n]->Measure(d, n / 3, n % 3);
    fTotalWidth = fTotalHeight = 0;
    for (int k = 0; k < 3; ++k) {
        CQR_Column* c = d.Column(k);
        int32_t w;
        if (!c || c->automaticWidth) {
            // An automatic or missing column takes its widest cell but at least 40: cells of 30,
            // 55 and 48 give 55, and cells of 30, 20 and 25 give 40. A fixed column uses the
            // document's width.
            w = 40;
            for (int r = 0; r < 3; ++r)
                w = std::max<int32_t>(w, fCells[r * 3 + k]->width);
        } else {
            w = c->effectiveWidth;
        }
        // All three cells get the common width, because ColumnWidth reads only the top cell. Row
        // heights are evened out below for the same reason, as RowHeight reads only the left cell.
        for (int r = 0; r < 3; ++r)
            fCells[r * 3 + k]->width = int16_t(w);
        fTotalWidth += w;
    }
    for (int r = 0; r < 3; ++r) {
        int16_t h = 0;
        for (int k = 0; k < 3; ++k)
            h = std::max(h, fCells[r * 3 + k]->height);
        for (int k = 0; k < 3; ++k)
            fCells[r * 3 + k]->height = h;
        fTotalHeight += h;
    }
    if (GetExtentWidth() != fTotalWidth || GetExtentHeight() != fTotalHeight)
        SetExtent(fTotalWidth, fTotalHeight, true, kInvalDeferred);
}

void CQR_BuilderXView::Draw(VPainter& p)
{
    if (!fArea->Document())
        return;
    CQR_Document& d = Document();
    if (d.UpdatesSuppressed())
        return;
    Relayout();
    UpdateCommands();
    const int32_t vx = GetScrollX(), vy = GetScrollY(), vw = GetWidth(), vh = GetHeight();
    const int32_t ruler = RulerHeight();
    p.SetFillPattern(6);
    p.SetFillColor(17);
    p.PaintRect(vx, vy, vw, vh);
    p.SetLineSize(1);
    p.SetLineColor(10);
    p.SetLinePattern(6);
    p.FrameRect(0, ruler, fTotalWidth, fTotalHeight);
    int32_t y = ruler;
    for (int r = 0; r < 3; ++r) {
        int32_t x = 0;
        for (int k = 0; k < 3; ++k) {
            fCells[r * 3 + k]->Draw(d, p, x, y, k, r);
            x += ColumnWidth(k);
        }
        y += RowHeight(r);
    }
    p.SetLineColor(10);
    p.SetLinePattern(6);
    y = ruler;
    for (int r = 0; r < 3; ++r) {
        y += RowHeight(r);
        p.DrawLine(0, y - 1, fTotalWidth, y - 1);
    }
    int32_t x = 0;
    for (int k = 0; k < 3; ++k) {
        x += ColumnWidth(k);
        p.DrawLine(x - 1, ruler, x - 1, ruler + fTotalHeight);
    }
    if (CQR_Output* output = d.Output())
        if (const int32_t page = output->GetPageWidth()) {
            p.SetLineColor(11);
            p.SetLinePattern(2);
            // There is no header column in this view, so the page mark stands at the page width
            // itself.
            p.DrawLine(page, 0, page, 32000);
            p.SetLineColor(10);
            p.SetLinePattern(6);
        }
    fRuler.Draw(p, 0, vy, vx + vw, ruler, 0, d.headerUnits);
}

// Cell 0 stands for all the others and is never marked itself. Cells 7 and 8 are always marked
// together, and an index outside 0 to 8 clears everything.
bool CQR_BuilderXView::SelectCell(int32_t n)
{
    bool flags[9] = {};
    if (n == 0)
        for (int i = 1; i < 9; ++i)
            flags[i] = true;
    else if (n == 7 || n == 8)
        flags[7] = flags[8] = true;
    else if (n > 0 && n < 9)
        flags[n] = true;
    bool same = true;
    for (int i = 0; i < 9; ++i) {
        same = same && (fCells[i]->selected != 0) == flags[i];
        fCells[i]->selected = flags[i];
    }
    return same;
}

// Takes y from the top of the grid, without the ruler. The cell index is set for border hits as
// well, so callers must look at the zone too.
int32_t CQR_BuilderXView::HitTest(int32_t x, int32_t y, int32_t* cell) const
{
    *cell = -1;
    // Three pixels beyond the right side still count, so the last border can be caught from
    // outside.
    if (x < 0 || x >= fTotalWidth + 3 || y < 0 || y > fTotalHeight)
        return kQRZoneNone;
    int32_t row = 2, top = 0;
    for (int r = 0; r < 3; ++r) {
        top += RowHeight(r);
        if (top >= y) {
            row = r;
            break;
        }
    }
    int32_t k = 2, right = 0;
    for (int c = 0; c < 3; ++c) {
        right += ColumnWidth(c);
        // A border belongs to the column on its left, up to 3 pixels past it. With widths 40, 60
        // and 50, x 42 is the right edge of column 0 and x 44 lies in the cell of column 1. The
        // left edge is therefore reported only for column 0.
        if (right + 3 >= x) {
            k = c;
            break;
        }
    }
    *cell = row * 3 + k;
    int32_t left = 0;
    for (int c = 0; c < k; ++c)
        left += ColumnWidth(c);
    const int32_t w = ColumnWidth(k);
    if (x <= left + 3)
        return kQRZoneLeftEdge;
    if (x < left + w - 3)
        return kQRZoneCell;
    return kQRZoneRightEdge;
}

// Gives content coordinates with the ruler included, unlike HitTest, so the ruler must have been
// measured. The inset is 1 in the first row or column and 2 elsewhere: with widths 40 and 60, cell
// 1 starts at x 42 and is 58 wide.
void CQR_BuilderXView::CellRect(int32_t n, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const
{
    if (n < 0 || n > 8) {
        *x = *y = 0;
        *w = *h = -1;
        return;
    }
    const int32_t k = n % 3, r = n / 3;
    int32_t left = 0, top = 0;
    for (int c = 0; c < k; ++c)
        left += ColumnWidth(c);
    for (int i = 0; i < r; ++i)
        top += RowHeight(i);
    *x = left + (k == 0 ? 1 : 2);
    *w = ColumnWidth(k) - (k == 0 ? 1 : 2);
    *y = top + (r == 0 ? 1 : 2) + fRulerHeight;
    *h = RowHeight(r) - (r == 0 ? 1 : 2);
}

void CQR_BuilderXView::Select(const VPoint& point, bool tracking)
{
    CQR_Document& d = Document();
    Relayout();
    int32_t cell = -1;
    int32_t zone = HitTest(point.x, point.y - RulerHeight(), &cell);
    if (!tracking && zone != kQRZoneCell)
        zone = kQRZoneNone;
    // Only these five cells take text, and only when already selected. Any other click closes the
    // editor and changes the selection or starts a width drag.
    if (zone == kQRZoneCell && tracking && fCells[cell]->selected
        && (cell == 1 || cell == 2 || cell == 3 || cell == 4 || cell == 6)) {
        // Cells 1, 3 and 4 show document columns 0, 1 and 2, which must be able to subtotal before
        // they can be edited. Cells 2 and 6 have no such condition.
        const int32_t shown = cell == 1 ? 0 : cell == 3 ? 1 : cell == 4 ? 2 : -1;
        if (shown >= 0 && !CanTotal(d, shown))
            return;
        if (!fEditor)
            return;
        // Several cells may be selected, for instance after a click on cell 0. The selection is
        // narrowed to this one because CommitEditor writes to the first selected cell it finds.
        SelectCell(cell);
        int32_t x, y, w, h;
        CellRect(cell, &x, &y, &w, &h);
        PlaceEditor(x - 1, y - 2, w + 1, h + 2);
        std::string text;
        fCells[cell]->GetEditText(d, 0, 0, text);
        fEditor->SetCellText(text);
        CQR_FontInfo font;
        if (fCells[cell]->GetCellFont(d, 0, 0, font)) {
            fEditor->SetFont(font.font);
            fEditor->SetFontSize(font.size);
            fEditor->SetBold(font.style & 1);
            fEditor->SetItalic(font.style & 2);
            fEditor->SetUnderline(font.style & 4);
        }
        fEditor->SetShown(true);
        fEditor->RequestFocus();
        return;
    }
    EndCellEdit();
    if (zone == kQRZoneCell) {
        SelectCell(cell);
    } else if ((zone == kQRZoneLeftEdge || zone == kQRZoneRightEdge) && tracking) {
        VClic down(point.x, point.y, 0, false, false, false, false, false, 1, 0);
        CQR_ColResizeDragger dragger(this, this, down);
        dragger.Track();
        return;
    } else {
        SelectCell(-1);
    }
    Redraw();
}

bool CQR_BuilderXView::MouseDown(VClic& click)
{
    if (!fArea->Document())
        return true;
    Select(click, true);
    return true;
}

bool CQR_BuilderXView::RightMouseDown(VClic& click)
{
    if (!fArea->Document())
        return true;
    Select(click, false);
    UpdateCommands();
    int32_t cell = -1;
    HitTest(click.x, click.y - RulerHeight(), &cell);
    // Cell 0 and points outside the grid get no context menu.
    if (fArea->IsPartVisible(7) && cell > 0)
        RunContextMenu(ContextMenuItems(cell), click);
    return true;
}

int32_t CQR_BuilderXView::KeyDown(const TbEventRecord& event)
{
    if (fEditor && fEditor->IsShown())
        return fEditor->KeyDown(event);
    return 1;
}

int32_t CQR_BuilderXView::GetCursorAt(const VPoint& point) const
{
    int32_t cell = -1;
    const int32_t zone = HitTest(point.x, point.y - (fRulerHeight < 0 ? 0 : fRulerHeight), &cell);
    if (zone == kQRZoneCell && (cell == 2 || cell == 4 || cell == 6) && fCells[cell]->selected)
        return kCursorText;
    if (zone == kQRZoneLeftEdge || zone == kQRZoneRightEdge)
        return kCursorColumnBorder;
    return 0;
}

int32_t CQR_BuilderXView::GetColumnWidth(int32_t k) { return k >= 0 && k <= 2 ? fCells[k]->width : 0; }

void CQR_BuilderXView::SetColumnWidth(int32_t k, int32_t width)
{
    if (k < 0 || k > 2)
        return;
    // Taken before the loop overwrites the old width: going from 60 to 75 adds 15 to the total,
    // with no new measuring needed.
    const int32_t change = width - fCells[k]->width;
    for (int r = 0; r < 3; ++r)
        fCells[r * 3 + k]->width = int16_t(width);
    fTotalWidth += change;
    SetExtent(fTotalWidth, fTotalHeight, true, kInvalDeferred);
    Document().SetColumnWidth(k, int16_t(width));
    Redraw();
}

int32_t CQR_BuilderXView::ColumnAtPoint(int32_t x, int32_t y, bool* leftEdge)
{
    int32_t cell = -1;
    const int32_t zone = HitTest(x, y - RulerHeight(), &cell);
    *leftEdge = zone == kQRZoneLeftEdge;
    return (zone == kQRZoneLeftEdge || zone == kQRZoneRightEdge) && cell >= 0 ? cell % 3 : -1;
}

// An inner line is offered unless the selection is empty or lies wholly in the first or the last
// column or row. Cell 4 alone allows both directions and cell 2 alone allows neither.
void CQR_BuilderXView::GetInnerBorderChoices(bool* vertical, bool* horizontal)
{
    int32_t minC = 3, maxC = -1, minR = 3, maxR = -1;
    for (int n = 1; n < 9; ++n)
        if (fCells[n]->selected) {
            minC = std::min(minC, n % 3);
            maxC = std::max(maxC, n % 3);
            minR = std::min(minR, n / 3);
            maxR = std::max(maxR, n / 3);
        }
    *vertical = maxC >= 0 && maxC != 0 && minC != 2;
    *horizontal = maxR >= 0 && maxR != 0 && minR != 2;
}

void CQR_BuilderXView::CommitEditor()
{
    if (!fEditor)
        return;
    for (int n : {1, 2, 3, 4, 6}) {
        // Goes through the editable cells in order and stops after the first selected one, so one
        // commit changes one cell.
        if (!fCells[n]->selected)
            continue;
        fCells[n]->SetEditText(Document(), n % 3, n / 3, fEditor->CellText());
        Relayout();
        int32_t x, y, w, h;
        CellRect(n, &x, &y, &w, &h);
        // The additions of 1 and 2 repeat the enlargement used in Select. If the two differed, the
        // editor would be moved on every commit.
        if (w + 1 != fEditor->GetWidth() || h + 2 != fEditor->GetHeight()) {
            PlaceEditor(x - 1, y - 2, w + 1, h + 2);
            Redraw();
        }
        return;
    }
}

// Positions are stored as the complement of the cell index, which leaves 0 free for none. Over
// cell 4 the stored value is -5, its complement is 4 again, and the result is -3, the third
// column. Cells that take no drop give 0.
int32_t CQR_BuilderXView::GetDropColumn()
{
    int32_t position = fFreshDrop != 0 ? fFreshDrop : fLastDrop;
    fFreshDrop = 0;
    const int32_t cell = ~position;
    return cell == 1 ? -1 : cell == 3 ? -2 : cell == 4 ? -3 : 0;
}

void CQR_BuilderXView::DragOver(const VPoint& point)
{
    Relayout();
    int32_t cell = -1;
    HitTest(point.x, point.y - RulerHeight(), &cell);
    fFreshDrop = cell == 1 || cell == 3 || cell == 4 ? ~cell : 0;
}

// The frame follows the pointer over any cell, even one that takes no drop; GetDropColumn filters
// those out later. Phase 1 removes the frame but keeps fLastDrop.
void CQR_BuilderXView::DragFeedback(const VPoint& point, int16_t phase)
{
    const int32_t old = fHighlightedDrop != 0 ? ~fHighlightedDrop : -1;
    if (phase == 1) {
        if (old >= 0)
            FrameCell(old);
        fHighlightedDrop = 0;
        return;
    }
    int32_t cell = -1;
    HitTest(point.x, point.y - RulerHeight(), &cell);
    const int32_t position = cell >= 0 ? ~cell : 0;
    if (position == fHighlightedDrop)
        return;
    if (old >= 0)
        FrameCell(old);
    if (cell >= 0)
        FrameCell(cell);
    fHighlightedDrop = fLastDrop = position;
    // Cleared so that GetDropColumn answers with the position just highlighted and not an older
    // one from DragOver.
    fFreshDrop = 0;
}

// Drawn with the same pen mode as the list's drop mark; DragFeedback calls it a second time on a
// cell to remove the frame.
void CQR_BuilderXView::FrameCell(int32_t n)
{
    VPainter* p = GetPainter();
    if (!p)
        return;
    int32_t x, y, w, h;
    CellRect(n, &x, &y, &w, &h);
    p->SetLineColor(10);
    p->SetLinePattern(6);
    p->SetLineSize(2);
    const int16_t mode = p->SetPenMode(2);
    p->FrameRect(x, y, w, h);
    p->SetPenMode(mode);
    p->SetLineSize(1);
    ReleasePainter();
}

// The first selected cell that has a font supplies the starting values and each further one is
// intersected with them. When none has a font the result is false and out is left untouched.
bool CQR_BuilderXView::CombineFonts(CQR_FontInfo& out)
{
    bool first = true;
    for (int n = 1; n < 9; ++n) {
        CQR_FontInfo f;
        if (!fCells[n]->selected || !fCells[n]->GetCellFont(Document(), 0, 0, f))
            continue;
        if (first)
            out = f;
        else
            out.Intersect(f);
        first = false;
    }
    return !first;
}

// Each cell's own font is read, altered and written back, so values outside the request stay
// different from cell to cell. The result tells whether at least one cell was written.
bool CQR_BuilderXView::ApplyFontChange(const std::string& name, int32_t size, uint8_t set, uint8_t clear,
    int32_t justification, int32_t textColor, int32_t background, int32_t third)
{
    bool any = false;
    for (int n = 1; n < 9; ++n) {
        CQR_FontInfo f;
        if (!fCells[n]->selected || !fCells[n]->GetCellFont(Document(), 0, 0, f))
            continue;
        if (QRApplyFontValues(f, name, size, set, clear, justification, textColor, background, third)) {
            fCells[n]->SetCellFont(Document(), 0, 0, f);
            any = true;
        }
    }
    return any;
}
