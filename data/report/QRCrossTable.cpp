/*
 * Collects report values into a table of rows by column headings, then measures and prints that
 * table with its totals. Accumulate finds or creates the row and column for each value and adds it
 * to the cell and the column total; row and grand totals are merged from the cells during a pass.
 * The document's second column stands in for all the cross columns, so PlaceCrossColumns has to
 * move it before each one is drawn. With automatic widths, MeasureCross must run before
 * OutputCross, which uses the widths it stores.
 */
#include "data/report/QRCrossTable.h"

#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"

#include <algorithm>
#include <cmath>

// This order decides which values share a row or column, and how headings are sorted. If either
// side is a kValueLong8 and both convert to numbers, they are compared as reals; otherwise
// CompareTo decides. Values it cannot order are ranked by kind, and two of the same kind count as
// equal.
int32_t CompareReportValues(const VValue& a, const VValue& b)
{
    if (a.GetKind() == kValueLong8 || b.GetKind() == kValueLong8) {
        const double x = AccumulatedReportReal(&a), y = AccumulatedReportReal(&b);
        if (!std::isnan(x) && !std::isnan(y))
            return x < y ? -1 : x > y ? 1 : 0;
    }
    const int32_t r = a.CompareTo(b);
    if (r == kCompareUnordered)
        return a.GetKind() < b.GetKind() ? -1 : a.GetKind() > b.GetKind() ? 1 : 0;
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void SubtotalAccumulator::Merge(const SubtotalAccumulator& o)
{
    count += o.count;
    // Without numeric values the other side's minimum and maximum mean nothing, so only its count
    // is taken over.
    if (o.numericCount == 0)
        return;
    // The first numeric side is copied, not compared, so that unset extremes do not enter the
    // result. Merging {2} into {5, 7} takes the other branch: minimum 2, maximum 7, sum 14,
    // numericCount 3.
    if (numericCount == 0) {
        minimum = o.minimum;
        maximum = o.maximum;
        sum = o.sum;
        sumOfSquares = o.sumOfSquares;
    } else {
        minimum = std::min(minimum, o.minimum);
        maximum = std::max(maximum, o.maximum);
        sum += o.sum;
        sumOfSquares += o.sumOfSquares;
    }
    numericCount += o.numericCount;
}

CQR_CrossData::CQR_CrossData() = default;
CQR_CrossData::~CQR_CrossData() = default;

int32_t CQR_CrossData::FindOrAddRow(const VValue& value)
{
    // Searching from the newest row finds the match at once when the input arrives grouped by row.
    for (int32_t i = fRowCount - 1; i >= 0; --i)
        if (CompareReportValues(*fRows[size_t(i)], value) == 0)
            return i;
    // The table keeps its own clone, so the caller's value may change or go away afterwards.
    fRows.emplace_back(value.Clone());
    ++fRowCount;
    // Every column must hold exactly one cell per row; GetCell checks the row against fRowCount
    // alone before indexing.
    for (auto& c : fColumns)
        c->cells.emplace_back();
    return fRowCount - 1;
}

int32_t CQR_CrossData::FindOrAddColumn(const VValue& value)
{
    for (int32_t i = ColumnCount() - 1; i >= 0; --i)
        if (CompareReportValues(*fColumns[size_t(i)]->heading, value) == 0)
            return i;
    auto c = std::make_unique<CQR_CrossRefDataColumn>();
    c->heading.reset(value.Clone());
    // A column that appears late gets empty cells for the rows already there.
    c->cells.resize(size_t(fRowCount));
    fColumns.push_back(std::move(c));
    return ColumnCount() - 1;
}

// A value without heading or row is dropped. Missing data still creates its row and column, which
// then show up with an empty cell.
void CQR_CrossData::Accumulate(const VValue* heading, const VValue* row, const VValue* data)
{
    if (!heading || !row)
        return;
    const int32_t c = FindOrAddColumn(*heading);
    const int32_t r = FindOrAddRow(*row);
    if (!data)
        return;
    const double v = AccumulatedReportReal(data);
    CQR_CrossRefDataColumn& column = *fColumns[size_t(c)];
    column.cells[size_t(r)].Add(v);
    column.total.Add(v);
}

// Positive sorts ascending, negative descending, and 0 keeps the order of first appearance. Rows
// are not touched. Each column moves as a whole with its cells, total and width, but column
// numbers obtained earlier no longer hold.
void CQR_CrossData::SortHeadings(int16_t order)
{
    if (order == 0)
        return;
    std::stable_sort(fColumns.begin(), fColumns.end(), [order](const auto& a, const auto& b) {
        const int32_t r = CompareReportValues(*a->heading, *b->heading);
        return order > 0 ? r < 0 : r > 0;
    });
}

const VValue* CQR_CrossData::RowValue(int32_t row) const
{
    return row >= 0 && row < fRowCount ? fRows[size_t(row)].get() : nullptr;
}

CQR_CrossRefDataColumn* CQR_CrossData::Column(int32_t column) const
{
    return column >= 0 && column < ColumnCount() ? fColumns[size_t(column)].get() : nullptr;
}

const VValue* CQR_CrossData::HeadingValue(int32_t column) const
{
    const CQR_CrossRefDataColumn* c = Column(column);
    return c ? c->heading.get() : nullptr;
}

std::string CQR_CrossData::HeadingText(int32_t column, const std::string& format) const
{
    return FormatReportValue(HeadingValue(column), format);
}

// Returned by value; a row or column out of range gives an empty accumulator instead of an error.
SubtotalAccumulator CQR_CrossData::GetCell(int32_t row, int32_t column) const
{
    const CQR_CrossRefDataColumn* c = Column(column);
    return c && row >= 0 && row < fRowCount ? c->cells[size_t(row)] : SubtotalAccumulator();
}

SubtotalAccumulator CQR_CrossData::GetColumnTotal(int32_t column) const
{
    const CQR_CrossRefDataColumn* c = Column(column);
    return c ? c->total : SubtotalAccumulator();
}

// Only one value comes back, even if several bits are set: sum, average, minimum, maximum, then
// count. The first four need a numeric value, so sum and count together on a cell without numbers
// give the count. The average divides by numericCount: a sum of 12 over 3 numbers gives 4. The
// caller owns the result, which is null for a bad position or when no bit applies.
VValue* CQR_CrossData::GetCellValue(int32_t row, int32_t column, uint8_t bits) const
{
    if (!Column(column) || row < 0 || row >= fRowCount)
        return nullptr;
    const SubtotalAccumulator a = GetCell(row, column);
    const int32_t nc = a.numericCount;
    double v = 0;
    if ((bits & kQRSum) && nc > 0)
        v = a.sum;
    else if ((bits & kQRAverage) && nc > 0)
        v = a.sum / nc;
    else if ((bits & kQRMinimum) && nc > 0)
        v = a.minimum;
    else if ((bits & kQRMaximum) && nc > 0)
        v = a.maximum;
    else if (bits & kQRCount)
        v = a.count;
    else
        return nullptr;
    auto* real = new VReal();
    real->FromReal(v);
    return real;
}

std::string CQR_CrossData::FormatCellValue(int32_t row, int32_t column, uint8_t bits, const std::string& format) const
{
    // Takes ownership of the new value, so it is freed after formatting.
    std::unique_ptr<VValue> v(GetCellValue(row, column, bits));
    return FormatReportValue(v.get(), format);
}

bool CQR_CrossData::FirstHeadingIsPicture() const
{
    const VValue* v = HeadingValue(0);
    return v && v->GetKind() == kValuePicture;
}

// ---- the document's cross-table passes

namespace {

// Callers hand in a new or cloned value and keep no pointer to it. Null gives an empty array.
CGenValueArray* OneValue(VValue* value)
{
    auto* values = new CGenValueArray();
    if (value)
        values->Append(value);
    return values;
}

CGenValueArray* TextValue(const std::string& text) { return OneValue(new VStr<255>(text.c_str())); }

const CQR_BreakLine* LineOf(CQR_Column* c, int32_t line) { return c ? c->Line(line) : nullptr; }

// A line counts as shown when it has a subtotal or a text; either one is enough.
bool Shows(const CQR_BreakLine* b) { return b && (b->subtotals != 0 || !b->text.empty()); }

uint8_t BitsOf(const CQR_BreakLine* b) { return b ? b->subtotals : 0; }

std::string TextOf(const CQR_BreakLine* b) { return b ? b->text : std::string(); }

} // namespace

bool CQR_Document::CrossRowTotalsShown() const { return Shows(LineOf(Column(2), 2)); }
bool CQR_Document::CrossTotalsRowShown() const { return Shows(LineOf(Column(1), 3)); }

// Lays out first column, cross columns and totals column from left to right. With a first width of
// 60 and four cross columns of 40, column 2 lands at 60 + 80 = 140 and the third column at 220.
// Passing -1 matches no cross column, so the second column keeps its last place.
void CQR_Document::PlaceCrossColumns(int32_t crossColumn)
{
    CQR_Column* first = Column(0);
    CQR_Column* second = Column(1);
    CQR_Column* third = Column(2);
    const CQR_CrossData& data = *fCross;
    int32_t x = std::max<int32_t>(first->effectiveWidth, 0);
    first->x = 0;
    for (int32_t c = 0; c < data.ColumnCount(); ++c) {
        const int32_t w = data.fixedWidth >= 0 ? data.fixedWidth : data.Column(c)->width;
        if (c == crossColumn) {
            second->x = x;
            // Capped because effectiveWidth is a 16-bit field; a larger width would wrap.
            second->effectiveWidth = int16_t(std::min(w, 32767));
        }
        x += w;
    }
    third->x = x;
}

// Repeats the cells of OutputCross without drawing them, so a change to the subtotal bits, line
// numbers or value type in one has to be made in the other.
void CQR_Document::MeasureCross()
{
    CQR_Output* output = RunOutput();
    CQR_Column* first = Column(0);
    CQR_Column* second = Column(1);
    CQR_Column* third = Column(2);
    CQR_CrossData& data = *fCross;
    const bool rowTotals = CrossRowTotalsShown(), totalsRow = CrossTotalsRowShown();
    const uint8_t cellBits = BitsOf(LineOf(second, 2)), rowTotalBits = BitsOf(LineOf(third, 2)),
                  totalsBits = BitsOf(LineOf(second, 3));
    const uint8_t type = third->ValueType();
    // A fixedWidth of -1 tells PlaceCrossColumns to use the width stored with each cross column.
    data.fixedWidth = second->automaticWidth ? -1 : second->width;
    // Automatic widths restart from a small value, since widen can only enlarge them and would
    // otherwise keep the result of an earlier run.
    if (first->automaticWidth)
        first->effectiveWidth = 4;
    if (third->automaticWidth)
        third->effectiveWidth = 4;
    auto widen = [](CQR_Column& column, int32_t w) {
        if (column.automaticWidth && w > column.effectiveWidth)
            column.effectiveWidth = int16_t(std::min(w, 32767));
    };
    int32_t titleHeight = 0;
    for (int32_t c = 0; c < data.ColumnCount(); ++c) {
        int32_t w = 0, h = 0;
        // The third argument is 2 for title cells, 3 for body cells and 4 for the totals row, here
        // and in the output.
        output->MeasureCell(OneValue(data.HeadingValue(c)->Clone()), second, 2, false, &w, &h);
        // Assigned rather than widened: the heading sets the starting width, and the cells can
        // only enlarge it later.
        if (second->automaticWidth)
            data.Column(c)->width = w;
        titleHeight = std::max(titleHeight, h);
    }
    if (rowTotals) {
        int32_t w = 0, h = 0;
        output->MeasureCell(TextValue(TextOf(LineOf(third, 1))), third, 2, false, &w, &h);
        widen(*third, w);
        titleHeight = std::max(titleHeight, h);
    }
    // The tallest heading sets the title height of all columns, so the title row comes out even.
    for (const auto& c : fColumns)
        c->titleHeight = int16_t(std::min(titleHeight, 32767));
    // The rows matter for widths only. With three fixed columns the pass over them can be left
    // out, but the title height above is needed in either case.
    const bool automatic = first->automaticWidth || second->automaticWidth || third->automaticWidth;
    if (!automatic || !output->GetMeasuringPainter())
        return;
    auto widenCross = [&](int32_t c, int32_t w) {
        if (second->automaticWidth && w > data.Column(c)->width)
            data.Column(c)->width = w;
    };
    SubtotalAccumulator grand;
    for (int32_t r = 0; r < data.RowCount(); ++r) {
        // Cancelling leaves the widths as far as they were measured.
        if (output->IsCancelled())
            return;
        int32_t w = 0, h = 0;
        output->MeasureCell(OneValue(data.RowValue(r)->Clone()), first, 3, false, &w, &h);
        widen(*first, w);
        SubtotalAccumulator rowTotal;
        for (int32_t c = 0; c < data.ColumnCount(); ++c) {
            const SubtotalAccumulator cell = data.GetCell(r, c);
            output->MeasureCell(MakeSubtotalValues(cell, cellBits, type), second, 3, false, &w, &h);
            widenCross(c, w);
            rowTotal.Merge(cell);
        }
        if (rowTotals) {
            output->MeasureCell(MakeSubtotalValues(rowTotal, rowTotalBits, type), third, 3, false, &w, &h);
            widen(*third, w);
        }
        // Merged from row totals, so the bottom right cell covers every cell of the table.
        grand.Merge(rowTotal);
    }
    if (totalsRow) {
        int32_t w = 0, h = 0;
        output->MeasureCell(TextValue(TextOf(LineOf(first, 3))), first, 4, false, &w, &h);
        widen(*first, w);
        for (int32_t c = 0; c < data.ColumnCount(); ++c) {
            output->MeasureCell(MakeSubtotalValues(data.GetColumnTotal(c), totalsBits, type), second, 4, false, &w, &h);
            widenCross(c, w);
        }
        if (rowTotals) {
            output->MeasureCell(MakeSubtotalValues(grand, totalsBits, type), third, 4, false, &w, &h);
            widen(*third, w);
        }
    }
}

// Opens a page and repeats the heading row on it. False means that no page could be opened, and
// the callers then print nothing more.
bool CQR_Document::StartCrossPage()
{
    CQR_Output* output = RunOutput();
    CQR_Column* first = Column(0);
    CQR_Column* second = Column(1);
    CQR_Column* third = Column(2);
    const CQR_CrossData& data = *fCross;
    if (!output->OpenPage())
        return false;
    output->ClearRow();
    PlaceCrossColumns(-1);
    output->DrawCell(nullptr, first, -1, false, false);
    for (int32_t c = 0; c < data.ColumnCount(); ++c) {
        PlaceCrossColumns(c);
        // The two flags mark the first and last cross column; the totals title further down stands
        // alone and so gets both.
        output->DrawCell(data.HeadingValue(c), second, 2, c == 0, c == data.ColumnCount() - 1);
    }
    if (CrossRowTotalsShown()) {
        VStr<255> text(TextOf(LineOf(third, 1)).c_str());
        output->DrawCell(&text, third, 2, true, true);
    }
    output->EndTitleRow();
    return true;
}

void CQR_Document::OutputCross()
{
    CQR_Output* output = RunOutput();
    CQR_Column* first = Column(0);
    CQR_Column* second = Column(1);
    CQR_Column* third = Column(2);
    CQR_CrossData& data = *fCross;
    // Set again here, so fixed widths work without a measuring pass.
    data.fixedWidth = second->automaticWidth ? -1 : second->width;
    const bool rowTotals = CrossRowTotalsShown(), totalsRow = CrossTotalsRowShown();
    const uint8_t cellBits = BitsOf(LineOf(second, 2)), rowTotalBits = BitsOf(LineOf(third, 2)),
                  totalsBits = BitsOf(LineOf(second, 3));
    const uint8_t type = third->ValueType();
    if (!StartCrossPage())
        return;
    SubtotalAccumulator grand;
    for (int32_t r = 0; r < data.RowCount(); ++r) {
        output->StartRow(1);
        PlaceCrossColumns(-1);
        output->WriteCell(OneValue(data.RowValue(r)->Clone()), first, 3, false);
        SubtotalAccumulator rowTotal;
        for (int32_t c = 0; c < data.ColumnCount(); ++c) {
            // The same column object serves all cross columns, so it must be placed before each
            // WriteCell.
            PlaceCrossColumns(c);
            const SubtotalAccumulator cell = data.GetCell(r, c);
            output->WriteCell(MakeSubtotalValues(cell, cellBits, type), second, 3, false);
            if (rowTotals)
                rowTotal.Merge(cell);
        }
        if (rowTotals) {
            grand.Merge(rowTotal);
            output->WriteCell(MakeSubtotalValues(rowTotal, rowTotalBits, type), third, 3, false);
        }
        // The row's height is known only after its cells are written, so the test comes here and
        // leaves room for the footer. If the row does not fit, EndRow follows on a new page with
        // its own headings. The first row is exempt, as its page has just been started. Each row
        // is tested once, so one taller than a page cannot cause endless page breaks. The sum is
        // capped to fit 16 bits.
        if (r > 0 && output->DoesNotFit(int16_t(std::min<int32_t>(output->GetRowHeight() + FooterHeight(), 32767)))) {
            output->ClosePage();
            if (!StartCrossPage())
                return;
        }
        output->EndRow();
    }
    // The totals row follows the last body row and may itself move to a new page with headings.
    if (output->IsPageOpen() && totalsRow) {
        output->StartRow(0);
        PlaceCrossColumns(-1);
        output->WriteCell(TextValue(TextOf(LineOf(first, 3))), first, 4, false);
        for (int32_t c = 0; c < data.ColumnCount(); ++c) {
            PlaceCrossColumns(c);
            output->WriteCell(MakeSubtotalValues(data.GetColumnTotal(c), totalsBits, type), second, 4, false);
        }
        if (rowTotals)
            output->WriteCell(MakeSubtotalValues(grand, totalsBits, type), third, 4, false);
        if (output->DoesNotFit(int16_t(std::min<int32_t>(output->GetRowHeight() + FooterHeight(), 32767)))) {
            output->ClosePage();
            // EndRow is called only if the new page really opened.
            if (StartCrossPage())
                output->EndRow();
        } else {
            output->EndRow();
        }
    }
    // The page may already be closed when opening its successor failed, so this is checked before
    // closing.
    if (output->IsPageOpen())
        output->ClosePage();
}
