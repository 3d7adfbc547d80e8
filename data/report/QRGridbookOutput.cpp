// The spreadsheet-area output: the report as a SYLK text.
#include "data/report/QROutput.h"

#include "data/io/SylkReport.h"
#include "data/report/QRDocument.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"

namespace {

// The keys of a column's fonts (i its 1-based position): the title -i, the detail
// line 1000 i, break line j 1000 i + j; they never collide.
int32_t TitleKey(int32_t i) { return -i; }
// Column 2 has the keys -2 for its title, 2000 for its detail line and 2003 for its third break
// line. They stay distinct while a column has fewer than 1000 break lines.
int32_t DetailKey(int32_t i) { return 1000 * i; }
int32_t BreakKey(int32_t i, int32_t j) { return 1000 * i + j; }

// Two numberings of the justification are accepted: 1 and 11 centre, -1 and 9 align right. Other
// values, 0 among them, align left.
char AlignmentLetter(int16_t justification)
{
    if (justification == 1 || justification == 11)
        return 'C';
    if (justification == -1 || justification == 9)
        return 'R';
    return 'L';
}

std::string FontName(const CQR_FontInfo& f) { return f.name.empty() ? ReportFontName(f.font) : f.name; }

} // namespace

bool OpenSpreadsheetWindow(const std::string&)
{
    // No plug-in here registers the spreadsheet area (number 13000).
    return false;
}

CQR_GridbookOutput::CQR_GridbookOutput(CQR_Document* document, VValue* target)
    : CQR_Output(document), fTarget(target)
{
}

CQR_GridbookOutput::~CQR_GridbookOutput() = default;

// Writes the header, then the pictures, then the fonts that the cells refer to by key. Hidden
// columns get no record but still count, so a column's key is its index plus one here and in the
// cell methods.
bool CQR_GridbookOutput::Open()
{
    CQR_Document& d = *Document();
    fSylk = std::make_unique<SylkReport>(d.LineCount());
    fRow = fColumn = fLastRow = 0;
    fLastText.clear();
    fSylk->WriteHeader();
    for (int32_t i = 0; i < d.ColumnCount(); ++i)
        if (!d.Column(i)->hidden)
            fSylk->WritePictureRecord(i + 1, d.Column(i)->FormatValue(false));
    for (int32_t i = 0; i < d.ColumnCount(); ++i) {
        const CQR_Column* c = d.Column(i);
        if (c->hidden)
            continue;
        const int32_t key = i + 1;
        fSylk->WriteFontRecord(TitleKey(key), FontName(c->titleFont), c->titleFont.size, c->titleFont.style);
        fSylk->WriteFontRecord(DetailKey(key), FontName(c->dataFont), c->dataFont.size, c->dataFont.style);
        for (int32_t j = 1; j <= c->LineCount(); ++j) {
            const CQR_FontInfo& f = c->breakLines[size_t(j - 1)]->font;
            fSylk->WriteFontRecord(BreakKey(key, j), FontName(f), f.size, f.style);
        }
    }
    return true;
}

void CQR_GridbookOutput::ClearRow()
{
    fColumn = 0;
    // ClearRow and StartRow advance the same counter, so rows run 1, 2, 3 whichever of the two
    // begins them.
    fRow = fLastRow = fLastRow + 1;
}

void CQR_GridbookOutput::StartRow(int16_t)
{
    fColumn = 0;
    fRow = fLastRow = fLastRow + 1;
}

void CQR_GridbookOutput::DrawCell(const VValue* value, CQR_Column* column, int16_t, bool, bool)
{
    if (!fSylk)
        return;
    // A cell without a column borrows the key and the alignment of the first column.
    CQR_Column* c = column ? column : Document()->Column(0);
    const int32_t key = ColumnIndexOf(c) + 1;
    ++fColumn;
    const char letter = AlignmentLetter(ColumnFont(c, -1).justification);
    fSylk->WriteFormat(fColumn, fRow, 0, TitleKey(key), letter);
    fSylk->WriteCell(fColumn, fRow, FormatReportValue(value, {}));
}

void CQR_GridbookOutput::EndTitleRow()
{
    if (fSylk)
        fSylk->AddHeaderRow();
}

void CQR_GridbookOutput::WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated)
{
    if (fSylk) {
        // A repeated value passes as null, but its cell is still written, so that fColumn moves on
        // for the next one.
        const VValue* first = values && values->Count() > 0 && !repeated ? values->At(0) : nullptr;
        const std::string text = FormatCellValue(first, column, line);
        // The place follows the order of the calls, the key the column's index; they differ once a
        // column is left out.
        ++fColumn;
        const int32_t key = ColumnIndexOf(column) + 1;
        const char letter = AlignmentLetter(ColumnFont(column, line < 2 ? 1 : line).justification);
        fSylk->WriteFormat(fColumn, fRow, key, DetailKey(key), letter);
        fSylk->WriteCell(fColumn, fRow, text);
    }
    delete values;
}

void CQR_GridbookOutput::Close()
{
    if (!fSylk)
        return;
    fSylk->WriteEnd();
    std::unique_ptr<SylkReport> sylk = std::move(fSylk);
    // With a target, the text goes only there, provided it is a VString, and fLastText stays
    // empty.
    if (fTarget) {
        if (auto* text = dynamic_cast<VString*>(fTarget))
            text->FromCString(sylk->Bytes().c_str(), kCharSetAnsi);
        return;
    }
    fLastText = sylk->Bytes();
    OpenSpreadsheetWindow(fLastText);
}
