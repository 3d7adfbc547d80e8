// The cells of the report builder's grids. A cell knows which property of the
// document it shows, its size, how it draws, the text the cell editor starts with and
// stores back, and the font info of its line; it keeps only its size and a selected
// flag, and every drawing reads the document afresh.
//
// List grid coordinates: grid column 0 holds the line headers, grid column c >= 1
// document column c - 1; row 0 the references, 1 the titles, 2 the detail line, rows
// 3 .. line count + 2 the break lines, the last of them the grand total.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQR_Document;
class CQR_FontInfo;
class VIcon;
class VPainter;

// The reference row's margin: a builder column is its document width and this.
inline constexpr int32_t kReferenceMargin = 14;

// The one measuring painter of the builders, made on first use and kept.
VPainter* GetMeasuringPainter();
// The icon of subtotal bit 1 << bit (0 to 5), icon 14933 + bit, loaded once; null for
// another bit or a missing icon.
VIcon* GetSubtotalIcon(int32_t bit);
// Frees the measuring painter and the icons (the program's end, tests).
void ReleaseBuilderResources();

// A font change as the builders apply it: style = (style & ~clear) | set unless both
// are 0; an empty name, a size of 0 or less, a colour of 0x1000000 or more, a
// justification below -999 and a background or third colour of -2 change nothing.
// Whether anything changed.
bool QRApplyFontValues(CQR_FontInfo& font, const std::string& name, int32_t size, uint8_t setStyle,
    uint8_t clearStyle, int32_t justification, int32_t textColor, int32_t background, int32_t third);

// The document line code of a grid row: 0 none, -1 title, -2 detail, -3 the grand
// total, r - 2 a break line.
int32_t BuilderRowLine(const CQR_Document& document, int32_t row);

class CQR_BLVCell : public VObject {
public:
    ~CQR_BLVCell() override = default;
    virtual void Measure(CQR_Document& document, int32_t row, int32_t column) = 0;
    virtual void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column,
        int32_t row) = 0;
    // The editor's first text; empty when the cell has none to edit.
    virtual void GetEditText(CQR_Document& document, int32_t column, int32_t row, std::string& text) = 0;
    virtual void SetEditText(CQR_Document& document, int32_t column, int32_t row, const std::string& text) = 0;
    // False when the cell has no font of its own.
    virtual bool GetCellFont(CQR_Document&, int32_t /*column*/, int32_t /*row*/, CQR_FontInfo& /*font*/) { return false; }
    virtual void SetCellFont(CQR_Document&, int32_t /*column*/, int32_t /*row*/, const CQR_FontInfo& /*font*/) {}

    // Fills the inside in the background colour, the lower half in the third colour
    // when there is one.
    void FillBackground(VPainter& painter, int32_t x, int32_t y, int32_t background, int32_t third);
    // The hatch of a hidden column or line.
    void DrawHiddenHatch(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row);
    // Icons and labels of the set subtotal bits, one slot each, from `top` in `height`.
    void DrawSubtotalBits(VPainter& painter, uint8_t bits, int16_t align, int32_t x, int32_t top, int32_t height);
    // The common drawing of a styled cell: font, background, hatch (list cells),
    // text, inversion when selected.
    void DrawStyled(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t n, int32_t outputLine,
        const std::string& text, int32_t tx, int32_t ty, int32_t tw, int32_t th, int32_t hatchColumn, int32_t hatchRow);

    int16_t height = 0;
    int16_t width = 0;
    uint8_t selected = 0;
};

class CQR_BLVCellColReference : public CQR_BLVCell {
public:
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document&, int32_t, int32_t, std::string& text) override { text.clear(); }
    void SetEditText(CQR_Document&, int32_t, int32_t, const std::string&) override {}
};

class CQR_BLVCellColTitle : public CQR_BLVCell {
public:
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document& document, int32_t column, int32_t row, std::string& text) override;
    void SetEditText(CQR_Document& document, int32_t column, int32_t row, const std::string& text) override;
    bool GetCellFont(CQR_Document& document, int32_t column, int32_t row, CQR_FontInfo& font) override;
    void SetCellFont(CQR_Document& document, int32_t column, int32_t row, const CQR_FontInfo& font) override;
};

class CQR_BLVCellData : public CQR_BLVCellColTitle {
public:
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document& document, int32_t column, int32_t row, std::string& text) override;
    void SetEditText(CQR_Document& document, int32_t column, int32_t row, const std::string& text) override;
};

class CQR_BLVCellBreak : public CQR_BLVCellColTitle {
public:
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document& document, int32_t column, int32_t row, std::string& text) override;
    void SetEditText(CQR_Document& document, int32_t column, int32_t row, const std::string& text) override;
};

class CQR_BLVCellLineHeader : public CQR_BLVCell {
public:
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document&, int32_t, int32_t, std::string& text) override { text.clear(); }
    void SetEditText(CQR_Document&, int32_t, int32_t, const std::string&) override {}
    // Item 0, 1, 2 of list 137 for rows 0 to 2, item 4 for the grand total, item 5
    // with the sort column's name for a break row.
    static std::string Text(CQR_Document& document, int32_t row);
};

// ---- the cross-table cells (they use their own document coordinates)

class CQR_XRefCell : public CQR_BLVCell {
public:
    explicit CQR_XRefCell(int32_t column);
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document& document, int32_t column, int32_t row, std::string& text) override;
    void SetEditText(CQR_Document& document, int32_t column, int32_t row, const std::string& text) override;
    bool GetCellFont(CQR_Document& document, int32_t column, int32_t row, CQR_FontInfo& font) override;
    void SetCellFont(CQR_Document& document, int32_t column, int32_t row, const CQR_FontInfo& font) override;
    int32_t documentColumn;
    int32_t fontColumn = 0, fontLine = 0;
};

class CQR_XTitleCell : public CQR_BLVCell {
public:
    CQR_XTitleCell(int32_t column, int32_t line) : documentColumn(column), lineIndex(line) {}
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document& document, int32_t column, int32_t row, std::string& text) override;
    void SetEditText(CQR_Document& document, int32_t column, int32_t row, const std::string& text) override;
    bool GetCellFont(CQR_Document& document, int32_t column, int32_t row, CQR_FontInfo& font) override;
    void SetCellFont(CQR_Document& document, int32_t column, int32_t row, const CQR_FontInfo& font) override;
    int32_t documentColumn, lineIndex;
};

class CQR_XBreakCell : public CQR_BLVCell {
public:
    CQR_XBreakCell(int32_t column, int32_t line) : documentColumn(column), lineIndex(line) {}
    void Measure(CQR_Document& document, int32_t row, int32_t column) override;
    void Draw(CQR_Document& document, VPainter& painter, int32_t x, int32_t y, int32_t column, int32_t row) override;
    void GetEditText(CQR_Document& document, int32_t column, int32_t row, std::string& text) override;
    void SetEditText(CQR_Document& document, int32_t column, int32_t row, const std::string& text) override;
    bool GetCellFont(CQR_Document& document, int32_t column, int32_t row, CQR_FontInfo& font) override;
    void SetCellFont(CQR_Document& document, int32_t column, int32_t row, const CQR_FontInfo& font) override;
    // The grand-total cell shows only while column 2's line index 1 has a subtotal.
    bool Shown(CQR_Document& document) const;
    // The break line index it shows (line 3 shows index 2).
    int32_t ShownLine() const { return lineIndex == 3 ? 2 : lineIndex; }
    // The output line number of its font.
    int32_t FontLine() const { return lineIndex == 3 ? 4 : lineIndex + 2; }
    int32_t documentColumn, lineIndex;
};

// ---- the list builder's columns

class CQR_BLVColumn : public VObject {
public:
    // Appends the cell kind of the next row of a grid column.
    void AddCell(int32_t gridColumn);
    // The widest cell gives the width of every cell.
    void FitWidth();
    void SetWidth(int16_t w);
    int32_t CellCount() const { return int32_t(cells.size()); }
    CQR_BLVCell* Cell(int32_t row) const { return row >= 0 && row < CellCount() ? cells[size_t(row)].get() : nullptr; }
    int16_t RowHeight(int32_t row) const { return Cell(row) ? Cell(row)->height : 0; }
    bool IsSelected(int32_t row) const { return Cell(row) && Cell(row)->selected; }
    void SetSelected(int32_t row, bool on)
    {
        if (CQR_BLVCell* c = Cell(row))
            c->selected = on;
    }

    std::vector<std::unique_ptr<CQR_BLVCell>> cells;
    int16_t width = 0;
};

// Hit zones.
enum : int32_t {
    kQRZoneNone = 0, kQRZoneCell = 1, kQRZoneLeftEdge = 2, kQRZoneRightEdge = 4, kQRZoneTopEdge = 8,
    kQRZoneBottomEdge = 16,
};

struct QRSelection {
    int32_t firstColumn = -1, lastColumn = -1, firstRow = -1, lastRow = -1;
    bool Exists() const { return firstColumn >= 0 && firstRow >= 0; }
    void Clear() { firstColumn = lastColumn = firstRow = lastRow = -1; }
};

class CQR_BLVColumnArray : public VObject {
public:
    // Makes the grid again when the document's structure moved; false when it stayed.
    // A selection beyond the new grid is cleared (then `selectionCleared` is set).
    bool Rebuild(CQR_Document& document, QRSelection& selection, bool* selectionCleared = nullptr);
    // Measures again when the document's change count moved.
    void Relayout(CQR_Document& document);
    int32_t HitTest(int32_t x, int32_t y, int32_t* column, int32_t* row) const;
    // Empty (0, 0, 0, 0) outside the grid.
    void CellRect(int32_t column, int32_t row, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
    int32_t ColumnLeft(int32_t column) const;
    int32_t InsertionIndex(int32_t x, int32_t y) const;
    bool CombineSelectedFonts(CQR_Document& document, CQR_FontInfo& out);
    bool CombineSelectedSubtotals(CQR_Document& document, uint8_t* bits);
    bool ApplyFontChange(CQR_Document& document, const std::string& name, int32_t size, uint8_t setStyle,
        uint8_t clearStyle, int32_t justification, int32_t textColor, int32_t background, int32_t third);
    void ApplySubtotalBits(CQR_Document& document, uint8_t set, uint8_t clear);
    void DeleteSelectedColumns(CQR_Document& document);
    // Every cell's selected flag from the selection (whole lines and columns
    // stretched to the grid's end).
    void ApplySelection(QRSelection& selection);

    int32_t ColumnCount() const { return int32_t(columns.size()); }
    int32_t RowCount() const { return columns.empty() ? 0 : columns[0]->CellCount(); }
    CQR_BLVColumn* Column(int32_t c) const
    {
        return c >= 0 && c < ColumnCount() ? columns[size_t(c)].get() : nullptr;
    }
    CQR_BLVCell* Cell(int32_t c, int32_t r) const { return Column(c) ? Column(c)->Cell(r) : nullptr; }
    // Forgets the counts seen, so the next drawing rebuilds and measures.
    void Invalidate() { structureSeen = int32_t(0xAA55AA55); }

    std::vector<std::unique_ptr<CQR_BLVColumn>> columns;
    int32_t structureSeen = int32_t(0xAA55AA55);
    int32_t changeSeen = 0;
    int32_t totalHeight = 0;
    int32_t totalWidth = 0;
};
