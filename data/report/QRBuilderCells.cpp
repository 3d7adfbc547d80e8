/*
 * Builds, measures, draws and edits the cells of the report builder's grid, in a list form and a
 * cross-table form. Cells keep size and selection, while texts, fonts and formats are read from
 * and written to the CQR_Document. For the list, Rebuild makes the cells anew when the document's
 * structure count has moved, and Relayout measures them when its change count has. Grid column c
 * is document column c - 1 (column 0 holds the line headers); grid row r is break line r - 2 and
 * font line r - 1. All measuring goes through one shared painter.
 */
#include "data/report/QRBuilderCells.h"

#include "data/report/QRCellDrawing.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QRResources.h"
#include "framework/core/VString.h"
#include "framework/files/VMacResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Fonts.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int16_t kLineHeaderList = 137;
constexpr int16_t kSystemFont = 6;

VPainter* gMeasurer = nullptr;
VIcon* gIcons[6] = {};
bool gIconsTried[6] = {};

std::string ListItem(int16_t list, int16_t item)
{
    uint8_t p[256] = {};
    GetIndexedString(p, list, item);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

void UseReportFont(VPainter& p, const CQR_FontInfo& f)
{
    // Falls back from the stored name to the font number, and from a size of 0 or less to 12.
    // Masking the colour turns -1 into 0xFFFFFF.
    const std::string name = f.name.empty() ? ReportFontName(f.font) : f.name;
    p.SetFontName(VStr<255>(name.c_str()));
    p.SetFontSize(f.size > 0 ? f.size : 12, false);
    p.SetStyle(f.style);
    p.SetTextRGBColor(uint32_t(f.textColor) & 0xFFFFFF);
}

// The text size in a font (width of the widest line, height of all lines).
void TextSize(const CQR_FontInfo* font, const std::string& text, int32_t* w, int32_t* h)
{
    // The painter is shared and keeps whatever font was set last, so the font must be set before
    // each measurement. A null font means the system font.
    VPainter& p = *GetMeasuringPainter();
    if (font)
        UseReportFont(p, *font);
    else
        p.UseSystemFont(kSystemFont);
    *w = 0;
    *h = 0;
    MeasureText(p, text, w, h);
}

int32_t LineHeightOf(const CQR_FontInfo* font)
{
    VPainter& p = *GetMeasuringPainter();
    if (font)
        UseReportFont(p, *font);
    else
        p.UseSystemFont(kSystemFont);
    return p.GetLineHeight();
}

std::string ReferenceName(CQR_Document& d, int32_t n)
{
    CQR_Column* c = d.Column(n);
    std::string name;
    if (c && c->Reference())
        c->Reference()->GetName(name, d.Table(), false);
    return name;
}

int16_t Horizontal(int16_t justification)
{
    switch (justification) {
    case -1:
    case 9: return 2;
    case 1:
    case 11: return 1;
    default: return 0;
    }
}

// The look's header button with a text in the system font.
void DrawHeaderButton(VPainter& p, int32_t x, int32_t y, int32_t w, int32_t h, bool selected, const std::string& text)
{
    p.DrawThemeElement(44, selected ? 1 : 0, x, y, w, h, nullptr, nullptr);
    p.UseSystemFont(kSystemFont);
    p.SetTextRGBColor(0);
    DrawTextInCell(p, text, 0, 0, x + 2, y + 2, w - 4, h - 3);
}

// Text wins over subtotals: a line that has both counts as a text line and its bits are not drawn.
bool SubtotalsOnly(const CQR_BreakLine* b) { return b && b->text.empty() && b->subtotals != 0; }

} // namespace

VPainter* GetMeasuringPainter()
{
    if (!gMeasurer)
        gMeasurer = new VComputingPainter();
    return gMeasurer;
}

// Null for a bit outside 0 to 5 or an icon that could not be loaded; DrawSubtotalBits then leaves
// kQRSubtotalIconWidth free in its place.
VIcon* GetSubtotalIcon(int32_t bit)
{
    if (bit < 0 || bit > 5)
        return nullptr;
    if (!gIconsTried[bit]) {
        gIconsTried[bit] = true;
        const int16_t id = int16_t(14933 + bit);
        // The program's resource file, wherever it sits in the chain of open files.
        if (Handle h = TbResourceGet("cicn"_os, id)) {
            VMacResFile home(TbResourceHomeFile(h));
            auto* icon = new VIcon(&home, id);
            if (icon->HasData())
                gIcons[bit] = icon;
            else
                delete icon;
        }
    }
    return gIcons[bit];
}

// Drops the painter and icons that GetMeasuringPainter and GetSubtotalIcon have handed out, so no
// such pointer may be used afterwards. Clearing the tried flags lets the next call load them
// again.
void ReleaseBuilderResources()
{
    delete gMeasurer;
    gMeasurer = nullptr;
    for (int i = 0; i < 6; ++i) {
        delete gIcons[i];
        gIcons[i] = nullptr;
        gIconsTried[i] = false;
    }
}

// Turns a grid row into a line code. With LineCount() 3 the rows 0 to 5 give 0, -1, -2, 1, 2, -3:
// reference, title, detail, two break lines and the last line, which gets its own code instead of
// 3.
int32_t BuilderRowLine(const CQR_Document& d, int32_t row)
{
    const int32_t lines = d.LineCount();
    if (row <= 0)
        return 0;
    if (row == 1)
        return -1;
    if (row == 2)
        return -2;
    if (row >= lines + 2)
        return -3;
    return row - 2;
}

// ---- drawing common to the styled cells

void CQR_BLVCell::FillBackground(VPainter& p, int32_t x, int32_t y, int32_t background, int32_t third)
{
    p.SetFillPattern(6);
    p.SetFillRGBColor(uint32_t(background) & 0xFFFFFF);
    // A negative third colour means one plain fill. The fills start at x + 1 and y + 1, which
    // leaves the cell's top row and left column of pixels alone.
    if (third < 0) {
        p.PaintRect(x + 1, y + 1, width - 1, height - 1);
        return;
    }
    const int32_t half = (height - 1) / 2;
    p.PaintRect(x + 1, y + 1, width - 1, half);
    p.SetFillRGBColor(uint32_t(third) & 0xFFFFFF);
    // With a height of 21 half is 10: the first band covers y + 1 to y + 10, the second y + 10 to
    // y + 20. They share one row, so no gap can show between them.
    p.PaintRect(x + 1, y + half, width - 1, height - half);
}

void CQR_BLVCell::DrawHiddenHatch(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t column, int32_t row)
{
    CQR_Column* c = d.Column(column - 1);
    if (!c)
        return;
    bool hidden = c->hidden != 0;
    const int32_t line = BuilderRowLine(d, row);
    if (line == -1)
        hidden = hidden || c->titleHidden;
    else if (line == -2)
        hidden = hidden || c->detailHidden;
    else if (line != 0)
        if (CQR_BreakLine* b = c->Line(line))
            hidden = hidden || b->hidden;
    if (!hidden)
        return;
    static const uint8_t kHatch[8] = {0x08, 0x14, 0x22, 0x41, 0x80, 0x41, 0x22, 0x14};
    const int16_t mode = p.SetPenMode(8);
    p.SetFillPattern(12);
    // Two passes over the full cell: light grey first, then darker grey in the hatch bits.
    // DrawStyled calls this before the text, which therefore stays on top.
    p.SetFillRGBColor(0xC0C0C0);
    p.PaintRect(x, y, width, height);
    p.SetFillPatternBits(kHatch);
    p.SetFillRGBColor(0x808080);
    p.PaintRect(x, y, width, height);
    p.SetPenMode(0);
    (void)mode;
    p.SetFillPattern(6);
}

void CQR_BLVCell::DrawSubtotalBits(VPainter& p, uint8_t bits, int16_t align, int32_t x, int32_t top, int32_t h)
{
    int32_t count = 0;
    for (int b = 0; b < 6; ++b)
        count += (bits >> b) & 1;
    if (count == 0)
        return;
    // The height is shared evenly among the bits set: 45 pixels and bits 0 and 2 give two slots of
    // 22, with the odd pixel left at the bottom.
    const int32_t slot = h / count;
    int32_t y = top;
    for (int b = 0; b < 6; ++b) {
        if (!((bits >> b) & 1))
            continue;
        int32_t iconWidth = 0;
        if (VIcon* icon = GetSubtotalIcon(b)) {
            iconWidth = icon->width;
            icon->SetPosition(x + 2, y + (slot - icon->height) / 2);
            p.DrawIcon(*icon, 0);
        } else {
            iconWidth = kQRSubtotalIconWidth;
        }
        DrawTextInCell(p, ListItem(kQRSubtotalLabelsList, int16_t(b + 1)), align, 1, x + 2 + iconWidth, y,
            width - iconWidth - 4, slot);
        y += slot;
    }
}

// Common drawing of the styled cells: background, hatch, text, then the inversion for a selected
// cell, which has to come last to cover everything. n and outputLine name the font; a hatchColumn
// below 0, as the cross-table cells pass, leaves the hatch out.
void CQR_BLVCell::DrawStyled(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t n, int32_t outputLine,
    const std::string& text, int32_t tx, int32_t ty, int32_t tw, int32_t th, int32_t hatchColumn, int32_t hatchRow)
{
    static const CQR_FontInfo kDefault;
    const CQR_FontInfo* f = d.GetFont(n, outputLine);
    if (!f)
        f = &kDefault;
    FillBackground(p, x, y, f->backColor, f->thirdColor);
    if (hatchColumn >= 0)
        DrawHiddenHatch(d, p, x, y, hatchColumn, hatchRow);
    UseReportFont(p, *f);
    // The text's own background is the cell's.
    p.SetBackRGBColor(uint32_t(f->backColor) & 0xFFFFFF);
    DrawTextInCell(p, text, Horizontal(f->justification), 0, tx, ty, tw, th);
    if (selected)
        p.InvertRect(x, y, width, height);
}

// ---- reference row

void CQR_BLVCellColReference::Measure(CQR_Document& d, int32_t, int32_t column)
{
    height = int16_t(LineHeightOf(nullptr) + 3);
    CQR_Column* c = d.Column(column - 1);
    // An effective width that is still negative counts as 0. The other cells of the column report
    // the bare effective width, so kReferenceMargin enters the column's width here.
    width = int16_t(c ? std::max<int32_t>(c->effectiveWidth, 0) + kReferenceMargin : 0);
}

void CQR_BLVCellColReference::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t column, int32_t)
{
    if (column == 0)
        return;
    DrawHeaderButton(p, x, y, width, height, selected, ReferenceName(d, column - 1));
}

// ---- title row

void CQR_BLVCellColTitle::Measure(CQR_Document& d, int32_t, int32_t column)
{
    CQR_Column* c = d.Column(column - 1);
    if (!c) {
        height = width = 0;
        return;
    }
    int32_t w = 0, h = 0;
    // A space stands in for an empty title, so the row keeps a line's height.
    TextSize(&c->titleFont, c->title.empty() ? std::string(" ") : c->title, &w, &h);
    height = int16_t(h + 3);
    width = std::max<int16_t>(c->effectiveWidth, 0);
}

void CQR_BLVCellColTitle::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t column, int32_t row)
{
    CQR_Column* c = d.Column(column - 1);
    if (!c)
        return;
    DrawStyled(d, p, x, y, column - 1, 0, c->title, x + 2, y + 2, width - 4, height - 2, column, row);
}

void CQR_BLVCellColTitle::GetEditText(CQR_Document& d, int32_t column, int32_t, std::string& text)
{
    CQR_Column* c = d.Column(column - 1);
    text = c ? c->title : std::string();
}

void CQR_BLVCellColTitle::SetEditText(CQR_Document& d, int32_t column, int32_t, const std::string& text)
{
    d.SetColumnTitle(column - 1, text);
}

bool CQR_BLVCellColTitle::GetCellFont(CQR_Document& d, int32_t column, int32_t row, CQR_FontInfo& font)
{
    const CQR_FontInfo* f = d.GetFont(column - 1, row - 1);
    if (!f)
        return false;
    font = *f;
    return true;
}

void CQR_BLVCellColTitle::SetCellFont(CQR_Document& d, int32_t column, int32_t row, const CQR_FontInfo& font)
{
    d.SetFont(column - 1, row - 1, font);
}

// ---- detail row

void CQR_BLVCellData::Measure(CQR_Document& d, int32_t, int32_t column)
{
    CQR_Column* c = d.Column(column - 1);
    if (!c) {
        height = width = 0;
        return;
    }
    height = int16_t(LineHeightOf(&c->dataFont) + 3);
    width = std::max<int16_t>(c->effectiveWidth, 0);
}

void CQR_BLVCellData::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t column, int32_t row)
{
    CQR_Column* c = d.Column(column - 1);
    if (!c)
        return;
    DrawStyled(d, p, x, y, column - 1, 1, c->FormatValue(true), x + 4, y + 2, width - 4, height - 3, column, row);
}

void CQR_BLVCellData::GetEditText(CQR_Document& d, int32_t column, int32_t, std::string& text)
{
    CQR_Column* c = d.Column(column - 1);
    // The cell shows a formatted value but is edited as its format, which SetEditText writes back.
    text = c ? c->Format() : std::string();
}

void CQR_BLVCellData::SetEditText(CQR_Document& d, int32_t column, int32_t, const std::string& text)
{
    d.SetColumnFormat(column - 1, text);
}

// ---- break rows

void CQR_BLVCellBreak::Measure(CQR_Document& d, int32_t row, int32_t column)
{
    CQR_Column* c = d.Column(column - 1);
    CQR_BreakLine* b = c ? c->Line(row - 2) : nullptr;
    if (!b) {
        height = width = 0;
        return;
    }
    height = int16_t(b->Height(LineHeightOf(&b->font)));
    width = std::max<int16_t>(c->effectiveWidth, 0);
}

void CQR_BLVCellBreak::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t column, int32_t row)
{
    CQR_Column* c = d.Column(column - 1);
    CQR_BreakLine* b = c ? c->Line(row - 2) : nullptr;
    if (!b)
        return;
    if (!SubtotalsOnly(b)) {
        DrawStyled(d, p, x, y, column - 1, row - 1, b->text, x + 2, y + 2, width - 4, height - 2, column, row);
        return;
    }
    // Called with an empty text for the background and hatch alone. It inverts a selected cell at
    // its end, so the inversion is undone before the icons are drawn and made again over the
    // finished cell.
    DrawStyled(d, p, x, y, column - 1, row - 1, std::string(), x, y, 0, 0, column, row);
    if (selected)
        p.InvertRect(x, y, width, height);  // back to plain for the icons
    UseReportFont(p, b->font);
    DrawSubtotalBits(p, b->subtotals, Horizontal(b->font.justification), x, y + 2, height);
    if (selected)
        p.InvertRect(x, y, width, height);
}

void CQR_BLVCellBreak::GetEditText(CQR_Document& d, int32_t column, int32_t row, std::string& text)
{
    CQR_Column* c = d.Column(column - 1);
    CQR_BreakLine* b = c ? c->Line(row - 2) : nullptr;
    text = b ? b->text : std::string();
}

void CQR_BLVCellBreak::SetEditText(CQR_Document& d, int32_t column, int32_t row, const std::string& text)
{
    d.SetLineText(column - 1, row - 2, text);
}

// ---- line headers

std::string CQR_BLVCellLineHeader::Text(CQR_Document& d, int32_t row)
{
    // Rows 1 and 2 take list items 1 and 2, the last row item 4; each row between is a sort level,
    // item 5 with %1 replaced by the column's name.
    const int32_t lines = d.LineCount();
    if (row <= 2)
        return row <= 0 ? std::string() : ListItem(kLineHeaderList, int16_t(row));
    if (row >= lines + 2)
        return ListItem(kLineHeaderList, 4);
    std::string text = ListItem(kLineHeaderList, 5);
    const int32_t k = lines + 2 - row;  // 1-based sort entry
    std::string name;
    const auto& sorts = d.SortList();
    // A sort entry is a 1-based column number with a sign, which does not matter here: -2 names
    // document column 1. With no entry for k the name stays empty and %1 is just removed.
    if (k >= 1 && k <= int32_t(sorts.size()))
        name = ReferenceName(d, std::abs(sorts[size_t(k - 1)]) - 1);
    const size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

void CQR_BLVCellLineHeader::Measure(CQR_Document& d, int32_t row, int32_t)
{
    int32_t w = 0, h = 0;
    TextSize(nullptr, Text(d, row), &w, &h);
    height = int16_t(LineHeightOf(nullptr) + 3);
    width = int16_t(w + 4);
}

void CQR_BLVCellLineHeader::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t, int32_t row)
{
    DrawHeaderButton(p, x, y, width, height, selected, Text(d, row));
}

// ---- cross-table cells

CQR_XRefCell::CQR_XRefCell(int32_t column) : documentColumn(column)
{
    if (column == 0) {
        fontColumn = 1;
        fontLine = 0;
    } else if (column == 1) {
        fontColumn = 0;
        fontLine = 1;
    } else if (column == 2) {
        fontColumn = 1;
        fontLine = 1;
    }
}

void CQR_XRefCell::Measure(CQR_Document& d, int32_t, int32_t)
{
    // A negative document column marks a cell without content: no size, no drawing, no font and no
    // edits.
    if (documentColumn < 0) {
        width = height = 0;
        return;
    }
    int32_t w = 0, h = 0;
    TextSize(d.GetFont(fontColumn, fontLine + 2), ReferenceName(d, documentColumn), &w, &h);
    width = int16_t(w + 4);
    height = int16_t(h + 3);
}

void CQR_XRefCell::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t, int32_t)
{
    if (documentColumn < 0)
        return;
    DrawStyled(d, p, x, y, fontColumn, fontLine + 2, ReferenceName(d, documentColumn), x + 2, y + 2, width - 4,
        height - 3, -1, 0);
}

void CQR_XRefCell::GetEditText(CQR_Document& d, int32_t, int32_t, std::string& text)
{
    CQR_Column* c = d.Column(documentColumn);
    text = c ? c->Format() : std::string();
}

void CQR_XRefCell::SetEditText(CQR_Document& d, int32_t, int32_t, const std::string& text)
{
    if (documentColumn >= 0)
        d.SetColumnFormat(documentColumn, text);
}

bool CQR_XRefCell::GetCellFont(CQR_Document& d, int32_t, int32_t, CQR_FontInfo& font)
{
    const CQR_FontInfo* f = documentColumn >= 0 ? d.GetFont(fontColumn, fontLine + 2) : nullptr;
    if (!f)
        return false;
    font = *f;
    return true;
}

void CQR_XRefCell::SetCellFont(CQR_Document& d, int32_t, int32_t, const CQR_FontInfo& font)
{
    if (documentColumn >= 0)
        d.SetFont(fontColumn, fontLine + 2, font);
}

namespace {

std::string CrossLineText(CQR_Document& d, int32_t column, int32_t lineIndex)
{
    CQR_Column* c = d.Column(column);
    // lineIndex counts from 0 and break lines from 1; the matching font line is one further,
    // lineIndex + 2.
    CQR_BreakLine* b = c ? c->Line(lineIndex + 1) : nullptr;
    return b ? b->text : std::string();
}

} // namespace

void CQR_XTitleCell::Measure(CQR_Document& d, int32_t, int32_t)
{
    int32_t w = 0, h = 0;
    TextSize(d.GetFont(documentColumn, lineIndex + 2), CrossLineText(d, documentColumn, lineIndex), &w, &h);
    width = int16_t(w + 4);
    height = int16_t(h + 3);
}

void CQR_XTitleCell::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t, int32_t)
{
    DrawStyled(d, p, x, y, documentColumn, lineIndex + 2, CrossLineText(d, documentColumn, lineIndex), x + 2, y + 2,
        width - 4, height - 3, -1, 0);
}

void CQR_XTitleCell::GetEditText(CQR_Document& d, int32_t, int32_t, std::string& text)
{
    text = CrossLineText(d, documentColumn, lineIndex);
}

void CQR_XTitleCell::SetEditText(CQR_Document& d, int32_t, int32_t, const std::string& text)
{
    d.SetLineText(documentColumn, lineIndex + 1, text);
}

bool CQR_XTitleCell::GetCellFont(CQR_Document& d, int32_t, int32_t, CQR_FontInfo& font)
{
    const CQR_FontInfo* f = d.GetFont(documentColumn, lineIndex + 2);
    if (!f)
        return false;
    font = *f;
    return true;
}

void CQR_XTitleCell::SetCellFont(CQR_Document& d, int32_t, int32_t, const CQR_FontInfo& font)
{
    d.SetFont(documentColumn, lineIndex + 2, font);
}

bool CQR_XBreakCell::Shown(CQR_Document& d) const
{
    if (lineIndex != 3)
        return true;
    CQR_Column* c = d.Column(2);
    CQR_BreakLine* b = c ? c->Line(2) : nullptr;
    return b && b->subtotals != 0;
}

void CQR_XBreakCell::Measure(CQR_Document& d, int32_t, int32_t)
{
    width = height = 0;
    if (!Shown(d))
        return;
    int32_t w = 0, h = 0;
    // This one cell also carries the name of document column 2, so its height is the name's plus
    // the break line's.
    if (documentColumn == 1 && lineIndex == 1)
        TextSize(d.GetFont(documentColumn, FontLine()), ReferenceName(d, 2), &w, &h);
    CQR_Column* c = d.Column(documentColumn);
    if (CQR_BreakLine* b = c ? c->Line(ShownLine() + 1) : nullptr)
        h += b->Height(LineHeightOf(&b->font));
    if (c)
        w = std::max<int32_t>(w, c->effectiveWidth);
    width = int16_t(w + 4);
    height = int16_t(h + 3);
}

void CQR_XBreakCell::Draw(CQR_Document& d, VPainter& p, int32_t x, int32_t y, int32_t, int32_t)
{
    if (!Shown(d) || width == 0 || height == 0)
        return;
    CQR_Column* c = d.Column(documentColumn);
    CQR_BreakLine* b = c ? c->Line(ShownLine() + 1) : nullptr;
    const bool withName = documentColumn == 1 && lineIndex == 1;
    const std::string text = b && !b->text.empty() ? b->text : std::string();
    DrawStyled(d, p, x, y, documentColumn, FontLine(), withName ? ReferenceName(d, 2) : text, x + 2,
        y + (withName ? 4 : 2), width - 4, height - 3, -1, 0);
    if (!b || !text.empty())
        return;
    if (selected)
        p.InvertRect(x, y, width, height);
    // Under a name the icons start one text line further down: height 60 and line height 14 give
    // top y + 16 and 43 pixels to share.
    int32_t top = y + 2, h = height - 3;
    if (withName) {
        const int32_t line = LineHeightOf(&b->font);
        top += line;
        h -= line;
    }
    UseReportFont(p, b->font);
    DrawSubtotalBits(p, b->subtotals, Horizontal(b->font.justification), x, top, h);
    if (selected)
        p.InvertRect(x, y, width, height);
}

void CQR_XBreakCell::GetEditText(CQR_Document& d, int32_t column, int32_t row, std::string& text)
{
    text.clear();
    if (documentColumn == 1 && lineIndex == 1 && column == 0 && row == 0)
        if (CQR_Column* c = d.Column(2))
            text = c->Format();
}

void CQR_XBreakCell::SetEditText(CQR_Document& d, int32_t column, int32_t row, const std::string& text)
{
    if (documentColumn == 1 && lineIndex == 1 && column == 1 && row == 1)
        d.SetColumnFormat(2, text);
}

bool CQR_XBreakCell::GetCellFont(CQR_Document& d, int32_t, int32_t, CQR_FontInfo& font)
{
    const CQR_FontInfo* f = d.GetFont(documentColumn, FontLine());
    if (!f)
        return false;
    font = *f;
    return true;
}

void CQR_XBreakCell::SetCellFont(CQR_Document& d, int32_t, int32_t, const CQR_FontInfo& font)
{
    d.SetFont(documentColumn, FontLine(), font);
    if (documentColumn == 1 && lineIndex == 2)
        d.SetFont(2, 4, font);
}

// ---- the list builder's columns

void CQR_BLVColumn::AddCell(int32_t gridColumn)
{
    // The number of cells already present decides the kind, so cells must be added from top to
    // bottom: reference, title, detail, then break lines. Column 0 takes line headers throughout.
    std::unique_ptr<CQR_BLVCell> cell;
    if (gridColumn == 0)
        cell = std::make_unique<CQR_BLVCellLineHeader>();
    else if (cells.empty())
        cell = std::make_unique<CQR_BLVCellColReference>();
    else if (cells.size() == 1)
        cell = std::make_unique<CQR_BLVCellColTitle>();
    else if (cells.size() == 2)
        cell = std::make_unique<CQR_BLVCellData>();
    else
        cell = std::make_unique<CQR_BLVCellBreak>();
    cells.push_back(std::move(cell));
}

void CQR_BLVColumn::FitWidth()
{
    int16_t w = 0;
    for (const auto& c : cells)
        w = std::max(w, c->width);
    SetWidth(w);
}

void CQR_BLVColumn::SetWidth(int16_t w)
{
    width = w;
    for (auto& c : cells)
        c->width = w;
}

bool CQR_BLVColumnArray::Rebuild(CQR_Document& d, QRSelection& selection, bool* selectionCleared)
{
    if (selectionCleared)
        *selectionCleared = false;
    const bool rebuild = d.StructureChangeCount() != structureSeen;
    if (rebuild) {
        structureSeen = d.StructureChangeCount();
        columns.clear();
        // The extra three rows are reference, title and detail: LineCount() 3 gives rows 0 to 5.
        // The column loop runs to ColumnCount() inclusive because of the header column.
        const int32_t rows = d.LineCount() + 3;
        for (int32_t c = 0; c <= d.ColumnCount(); ++c) {
            auto column = std::make_unique<CQR_BLVColumn>();
            for (int32_t r = 0; r < rows; ++r)
                column->AddCell(c);
            columns.push_back(std::move(column));
        }
        // The new cells have not been measured yet; a count that cannot match makes Relayout
        // measure them.
        changeSeen = d.ChangeCount() - 1;
        // New cells come up without the old marks, so the selection is applied again, or cleared
        // when it reaches past the new grid.
        if (selection.lastColumn > d.ColumnCount() || selection.lastRow >= rows) {
            selection.Clear();
            ApplySelection(selection);
            if (selectionCleared)
                *selectionCleared = true;
        } else {
            ApplySelection(selection);
        }
    }
    Relayout(d);
    return rebuild;
}

// The order matters: Measure reads effectiveWidth, so unknown widths are computed first; only when
// every cell is measured can rows take their greatest height and columns their greatest width.
void CQR_BLVColumnArray::Relayout(CQR_Document& d)
{
    if (d.ChangeCount() == changeSeen)
        return;
    changeSeen = d.ChangeCount();
    totalHeight = totalWidth = 0;
    // Automatic widths not measured yet are measured as the builder shows them.
    for (int32_t n = 0; n < d.ColumnCount(); ++n)
        if (d.Column(n)->effectiveWidth < 0)
            d.Column(n)->ComputeWidth(GetMeasuringPainter());
    for (int32_t c = 0; c < ColumnCount(); ++c)
        for (int32_t r = 0; r < columns[size_t(c)]->CellCount(); ++r)
            columns[size_t(c)]->cells[size_t(r)]->Measure(d, r, c);
    for (int32_t r = 0; r < RowCount(); ++r) {
        int16_t h = 0;
        for (auto& column : columns)
            if (CQR_BLVCell* cell = column->Cell(r))
                h = std::max(h, cell->height);
        // Every cell of a row gets the row's height, which lets HitTest and CellRect read heights
        // from column 0 alone.
        for (auto& column : columns)
            if (CQR_BLVCell* cell = column->Cell(r))
                cell->height = h;
        totalHeight += h;
    }
    for (auto& column : columns) {
        column->FitWidth();
        totalWidth += column->width;
    }
    totalWidth += 15;
}

// Finds the column first, then the row. The 3 pixels at an edge count as an edge zone, and a
// column edge wins over a row edge. With widths 60 and 100, x = 158 is the right edge of column 1.
int32_t CQR_BLVColumnArray::HitTest(int32_t x, int32_t y, int32_t* column, int32_t* row) const
{
    *column = *row = -1;
    int32_t left = 0, zone = 0;
    for (int32_t c = 0; c < ColumnCount(); ++c) {
        const int32_t w = columns[size_t(c)]->width;
        if (x >= left && x < left + w) {
            *column = c;
            // Column 0 has no edge zones and column 1 no left one, so the border next to the line
            // headers never answers as a column edge.
            if (c >= 2 && x < left + 3)
                zone = kQRZoneLeftEdge;
            else if (c >= 1 && x >= left + w - 3)
                zone = kQRZoneRightEdge;
            break;
        }
        left += w;
    }
    if (*column < 0)
        return kQRZoneNone;
    int32_t top = 0;
    const CQR_BLVColumn& first = *columns[0];
    for (int32_t r = 0; r < first.CellCount(); ++r) {
        const int32_t h = first.RowHeight(r);
        if (y >= top && y < top + h) {
            *row = r;
            if (zone != 0)
                return zone;
            if (r >= 2 && y < top + 3)
                return kQRZoneTopEdge;
            if (r >= 1 && y >= top + h - 3)
                return kQRZoneBottomEdge;
            return kQRZoneCell;
        }
        top += h;
    }
    return zone;
}

void CQR_BLVColumnArray::CellRect(int32_t column, int32_t row, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const
{
    *x = *y = *w = *h = 0;
    if (column < 0 || column >= ColumnCount() || row < 0 || row >= RowCount())
        return;
    for (int32_t c = 0; c < column; ++c)
        *x += columns[size_t(c)]->width;
    for (int32_t r = 0; r < row; ++r)
        *y += columns[0]->RowHeight(r);
    *w = columns[size_t(column)]->width;
    *h = columns[0]->RowHeight(row);
}

int32_t CQR_BLVColumnArray::ColumnLeft(int32_t column) const
{
    if (column < 1 || column >= ColumnCount())
        return 0;
    int32_t x = 0;
    for (int32_t c = 0; c < column; ++c)
        x += columns[size_t(c)]->width;
    return x;
}

// Within 10 pixels of a column's edge the answer is the index to insert at, in its middle the
// column's negated index, past all columns ColumnCount(). With widths 60 and 100, x = 65 gives 1,
// x = 155 gives 2 and x = 110 gives -1.
int32_t CQR_BLVColumnArray::InsertionIndex(int32_t x, int32_t) const
{
    int32_t left = 0, answer = ColumnCount();
    for (int32_t i = 0; i < ColumnCount(); ++i) {
        const int32_t w = columns[size_t(i)]->width;
        if (x >= left && x < left + w) {
            if (x < left + 10 || x >= left + w - 10)
                answer = x > left + w / 2 ? i + 1 : i;
            else
                answer = -i;
            break;
        }
        left += w;
    }
    // Nothing goes before the line headers, so 0 becomes 1.
    return answer == 0 ? 1 : answer;
}

// Row 0 and column 0, the header buttons, are left out. The first selected font is copied and the
// rest intersected with it; with none selected, out is not touched and the answer is false.
bool CQR_BLVColumnArray::CombineSelectedFonts(CQR_Document& d, CQR_FontInfo& out)
{
    bool first = true;
    for (int32_t c = 1; c < ColumnCount(); ++c)
        for (int32_t r = 1; r < columns[size_t(c)]->CellCount(); ++r) {
            CQR_BLVCell* cell = columns[size_t(c)]->Cell(r);
            CQR_FontInfo f;
            if (!cell->selected || !cell->GetCellFont(d, c, r, f))
                continue;
            if (first)
                out = f;
            else
                out.Intersect(f);
            first = false;
        }
    return !first;
}

bool CQR_BLVColumnArray::CombineSelectedSubtotals(CQR_Document& d, uint8_t* bits)
{
    bool found = false;
    uint8_t all = 0xFF;
    for (int32_t c = 1; c < ColumnCount(); ++c)
        for (int32_t r = 3; r < columns[size_t(c)]->CellCount(); ++r) {
            if (!columns[size_t(c)]->IsSelected(r))
                continue;
            CQR_Column* column = d.Column(c - 1);
            CQR_BreakLine* b = column ? column->Line(r - 2) : nullptr;
            // Keeps the bits all selected lines share: 3 and 6 leave 2. A line with text, or a
            // missing one, counts as 0 and so clears them all.
            all &= b && b->text.empty() ? b->subtotals : 0;
            found = true;
        }
    *bits = found ? all : 0;
    return found;
}

// Each value argument has a setting that means leave alone: an empty name, a size of 0 or less, a
// text colour outside 0 to 0xFFFFFF, a justification below -999, and -2 for background and third.
bool QRApplyFontValues(CQR_FontInfo& f, const std::string& name, int32_t size, uint8_t set, uint8_t clear,
    int32_t justification, int32_t textColor, int32_t background, int32_t third)
{
    const CQR_FontInfo before = f;
    // Clearing comes before setting, so a bit in both masks ends up set: style 3, clear 1, set 4
    // gives 6.
    if (set != 0 || clear != 0)
        f.style = uint8_t((f.style & ~clear) | set);
    if (!name.empty()) {
        Str255 p = {};
        p[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(p + 1, name.data(), p[0]);
        int16_t number = f.font;
        TbFontGetNumberByName(p, &number);
        f.font = number;
        f.name = ReportFontName(number);
        if (f.name.empty())
            f.name = name;
    }
    if (size > 0)
        f.size = int16_t(std::min(size, 32767));
    if (uint32_t(textColor) < 0x1000000u)
        f.textColor = textColor;
    if (justification >= -999)
        f.justification = int16_t(justification);
    if (background != -2)
        f.backColor = background;
    if (third != -2)
        f.thirdColor = third < -1 ? -1 : third;
    return !(f == before) || f.name != before.name;
}

bool CQR_BLVColumnArray::ApplyFontChange(CQR_Document& d, const std::string& name, int32_t size, uint8_t set,
    uint8_t clear, int32_t justification, int32_t textColor, int32_t background, int32_t third)
{
    if (ColumnCount() < 2)
        return false;
    bool any = false;
    for (int32_t c = 1; c < ColumnCount(); ++c)
        for (int32_t r = 1; r < columns[size_t(c)]->CellCount(); ++r) {
            CQR_BLVCell* cell = columns[size_t(c)]->Cell(r);
            CQR_FontInfo f;
            if (!cell->selected || !cell->GetCellFont(d, c, r, f))
                continue;
            // Only a font that really changes is written, so asking for what is already there
            // leaves the document alone and returns false.
            if (QRApplyFontValues(f, name, size, set, clear, justification, textColor, background, third)) {
                cell->SetCellFont(d, c, r, f);
                any = true;
            }
        }
    return any;
}

void CQR_BLVColumnArray::ApplySubtotalBits(CQR_Document& d, uint8_t set, uint8_t clear)
{
    for (int32_t c = 1; c < ColumnCount(); ++c)
        for (int32_t r = 3; r < columns[size_t(c)]->CellCount(); ++r) {
            if (!columns[size_t(c)]->IsSelected(r))
                continue;
            CQR_Column* column = d.Column(c - 1);
            CQR_BreakLine* b = column ? column->Line(r - 2) : nullptr;
            // set wins over clear. Lines with text get the bits too, though their cells go on
            // showing the text.
            if (b)
                d.SetLineSubtotals(c - 1, r - 2, uint8_t(set | (b->subtotals & ~clear)));
        }
}

void CQR_BLVColumnArray::DeleteSelectedColumns(CQR_Document& d)
{
    // From right to left, so that deleting a column does not renumber the document columns still
    // to be handled. The grid keeps its old cells meanwhile; the next Rebuild brings it in line.
    for (int32_t c = ColumnCount() - 1; c >= 1; --c)
        if (columns[size_t(c)]->IsSelected(0))
            d.DeleteColumn(c - 1);
}

void CQR_BLVColumnArray::ApplySelection(QRSelection& s)
{
    // A first column or row of 0, the headers, means the whole extent, and the caller's selection
    // is widened to match.
    if (s.firstColumn == 0)
        s.lastColumn = ColumnCount() - 1;
    if (s.firstRow == 0)
        s.lastRow = RowCount() - 1;
    for (int32_t c = 0; c < ColumnCount(); ++c)
        for (int32_t r = 0; r < columns[size_t(c)]->CellCount(); ++r) {
            // A negative first value selects nothing. Columns 2 to 3 with firstRow 0 mark the
            // whole columns, their reference cells included, which is what DeleteSelectedColumns
            // tests.
            const bool inColumns = s.firstColumn == 0 || (s.firstColumn >= 0 && c >= s.firstColumn && c <= s.lastColumn);
            bool on;
            if (s.firstRow != 0)
                on = inColumns && s.firstRow >= 0 && r >= s.firstRow && r <= s.lastRow;
            else
                on = inColumns;
            columns[size_t(c)]->SetSelected(r, on);
        }
}
