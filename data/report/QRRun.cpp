// A run of a list report: the selection walked in the sort list's order, breaks at
// each change of a sorted column, subtotals per level, an optional measuring pass for
// automatic widths, and the calls into the output in a fixed order.
#include "data/report/QRDocument.h"

#include "data/report/QRCrossTable.h"

#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "data/report/QRDataRef.h"
#include "data/report/QREnvironmentRestorer.h"
#include "data/report/QROutput.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"
#include "data/report/QRResources.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/SelectionSort.h"
#include "engine/records/Relations.h"
#include "engine/records/SelectionQueries.h"
#include "forms/windows/ProgressWindows.h"
#include "framework/core/VEngine.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/core/VTextForms.h"
#include "framework/core/VValue.h"
#include "language/commands/CommandArguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// RunGuard saves, restores and clears the selection under this one name, so the three calls must
// keep using the same constant.
constexpr const char* kSavedSelection = "_%__QR_SEL__%_";

std::string ToStd(const VString& s)
{
    // Two bytes are reserved for each character, and two more leave room for the terminator.
    std::vector<char> buffer(size_t(s.GetLength()) * 2 + 2);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    return buffer.data();
}

// The null real is a NaN, which compares unequal even to itself, so it has to be tested this way
// and not with ==.
bool IsNullReal(double v) { return std::isnan(v); }

// A value as the accumulators take it: numbers (8-byte integers as reals), times as
// seconds; anything else the null real.
double AccumulatedReal(const VValue* value)
{
    if (!value || value->IsNull())
        return std::nan("");
    switch (value->GetKind()) {
    case kValueWord:
    case kValueLong:
    case kValueBigLong:
    case kValueReal:
    case kValueMoney: return value->GetReal();
    case kValueLong8: return double(value->GetLong8());
    case kValueHour: return double(value->GetHour());
    default: return std::nan("");
    }
}

bool ValuesDiffer(const VValue& a, const VValue& b)
{
    // 8-byte integers compare as reals: their own comparison knows no other kind.
    if (a.GetKind() == kValueLong8 || b.GetKind() == kValueLong8) {
        const double x = AccumulatedReal(&a), y = AccumulatedReal(&b);
        // When both sides are numbers the reals decide, so an 8-byte 5 equals a real 5.0. If
        // either gives the null real, the general comparison below decides.
        if (!IsNullReal(x) && !IsNullReal(y))
            return x != y;
    }
    return a.CompareTo(b) != 0;
}

// Returns a new object that the caller must take over. For a time column the seconds lose their
// fraction: an average of 12.5 becomes 12 seconds.
VValue* ResultValue(double v, uint8_t type)
{
    if (type == kQRTypeTime) {
        auto* h = new VHour();
        h->FromHour(int32_t(v));
        return h;
    }
    auto* r = new VReal();
    r->FromReal(v);
    return r;
}

// The text of one subtotal code within a break line. Without numbers the sum, average, minimum and
// maximum give empty text rather than 0, while the count is written even when it is 0.
std::string SubtotalText(const SubtotalAccumulator& a, char code, const std::string& format, uint8_t type)
{
    const int32_t nc = a.numericCount;
    double v = 0;
    switch (code) {
    case 'S': if (nc == 0) return {}; v = a.sum; break;
    case 'A': if (nc == 0) return {}; v = a.sum / nc; break;
    case 'N': if (nc == 0) return {}; v = a.minimum; break;
    case 'X': if (nc == 0) return {}; v = a.maximum; break;
    case 'C': return std::to_string(a.count);
    case 'D': {
        // The deviation divides by nc - 1, so it needs two numbers at least.
        if (nc < 2)
            return {};
        const double mean = a.sum / nc;
        // Sample deviation from the running sums. For 2, 4 and 6 the sum is 12, the squares add up
        // to 56 and the mean is 4: (56 - 3 * 16) / 2 = 4, whose root is 2. Rounding can leave a
        // tiny negative difference when the values are nearly equal, and the maximum with 0 keeps
        // that from becoming a NaN.
        v = std::sqrt(std::max(0.0, (a.sumOfSquares - nc * mean * mean) / (nc - 1)));
        break;
    }
    default: return {};
    }
    std::unique_ptr<VValue> value(ResultValue(v, type));
    return FormatReportValue(value.get(), format);
}

// The process block and the selection come back on every way out of a run.
class RunGuard {
public:
    // Keeps a copy of the process's report block and hands the run a zeroed one; the destructor
    // copies the old contents back, so a run started from within another does not leave its own
    // block behind.
    RunGuard(CQR_Document& document) : fDocument(document)
    {
        if (taskuser* t = CurrentTaskUser()) {
            std::memcpy(fBlock, t->reportBlock, sizeof fBlock);
            std::memset(t->reportBlock, 0, sizeof t->reportBlock);
        }
    }
    ~RunGuard()
    {
        // The named copy is used first and cleared afterwards. This happens only if Started
        // obtained a copy; a run refused before that leaves the selection alone.
        if (fSaved) {
            UseNamedSelection(kSavedSelection);
            ClearNamedSelection(kSavedSelection);
        }
        // Only the guard that set the flag clears it. A second Run refused because the document is
        // already running must not reset the flag of the run in progress.
        if (fRunning)
            fDocument.running = 0;
        if (taskuser* t = CurrentTaskUser())
            std::memcpy(t->reportBlock, fBlock, sizeof fBlock);
    }
    // To be called once the run is accepted and before its table is chosen, because choosing and
    // sorting change selections.
    void Started(int16_t table)
    {
        fDocument.running = 1;
        fRunning = true;
        fSaved = CopyNamedSelection(kSavedSelection, table) != nullptr;
    }

private:
    CQR_Document& fDocument;
    uint8_t fBlock[32] = {};
    bool fRunning = false;
    bool fSaved = false;
};

// A table without a selection counts as empty, so callers need no null test of their own.
int32_t SelectionCount(int16_t table)
{
    const TableSelection* s = SelectionOf(table);
    return s ? s->count : 0;
}

// Record i (from 1) of the table's selection becomes current, with its related
// records when asked.
void GotoSelected(int16_t table, int32_t i, bool related)
{
    const int32_t record = SelectedRecordNumber(i - 1, table);
    if (TableSelection* s = SelectionOf(table))
        s->position = i - 1;
    GotoRecord(record, table, related, false);
}

// The records a walk reaches next, asked of the processor ahead of their loads: a
// sorted selection visits the cache out of its order, one wait after another.
class WalkAhead {
public:
    explicit WalkAhead(int16_t table) : fTable(table)
    {
        const TableSelection* s = SelectionOf(table);
        // Reading ahead is switched on for a plain selection, neither a bitmap nor paged; for the
        // others At returns at once.
        fOn = s != nullptr && !s->bitmap && !s->paged;
    }
    void At(int32_t i)
    {
        if (!fOn)
            return;
        const int32_t position = i - 1;
        if (position < fFirst || position - fFirst >= kWindow) {
            fFirst = position;
            fRecords = SelectionRecordsRange(fTable, position, kWindow + kReach);
        }
        PrefetchCachedRecordsAhead(fRecords.data(), int32_t(fRecords.size()), position - fFirst, fTable);
    }

private:
    static constexpr int32_t kWindow = 1024, kReach = 20;
    std::vector<int32_t> fRecords;
    int32_t fFirst = -1;
    int16_t fTable;
    bool fOn = false;
};

// The walk gives the other processes their turn; outside a process (no scheduler to
// come back from) it goes on.
void YieldBetweenRecords()
{
    if (CurrentTaskUser())
        YieldIfSliceOver();
}

// A stop can come from the progress window or from the process's own flag. This leaves the flag
// set; Run zeroes it before the walk begins.
bool InterruptAsked()
{
    bool asked = TakeProgressStop();
    if (taskuser* t = CurrentTaskUser())
        asked = asked || t->interruptRequested != 0;
    return asked;
}

} // namespace

double AccumulatedReportReal(const VValue* value) { return AccumulatedReal(value); }

// Takes one value into the running figures. The count includes null values, the other figures do
// not: adding 5, null and 3 leaves count 3, numericCount 2, sum 8, minimum 3 and maximum 5.
void SubtotalAccumulator::Add(double value)
{
    ++count;
    if (IsNullReal(value))
        return;
    // The first number sets the figures instead of joining them, so whatever the fields held
    // before has no influence.
    if (numericCount == 0) {
        minimum = maximum = sum = value;
        sumOfSquares = value * value;
    } else {
        sum += value;
        sumOfSquares += value * value;
        minimum = IsNullReal(minimum) ? value : std::min(minimum, value);
        maximum = IsNullReal(maximum) ? value : std::max(maximum, value);
    }
    ++numericCount;
}

// The display text of a value for cells, break texts and subtotals. No value gives empty text.
// Long integers and reals without a format take a short way; the rest goes through the value's own
// conversion, or its formatting when a format is given.
std::string FormatReportValue(const VValue* value, const std::string& format)
{
    if (!value)
        return {};
    if (format.empty() && !value->IsNull()) {
        // A number without a format is written as its string value would hold it, and
        // that text is plain ASCII in every character set: it goes into the cell
        // without the round through a string value and the character set.
        const int32_t kind = value->GetKind();
        if (kind == kValueLong)
            return DecimalText(value->GetLong());
        if (kind == kValueReal) {
            const std::u16string text = RealFormatText(value->GetReal(), 3, 14, CurrentTextFormSettings().decimalSeparator);
            std::string narrow;
            narrow.reserve(text.size());
            for (char16_t c : text) {
                // The decimal separator comes from the settings and may lie outside ASCII. The
                // loop then stops early, the lengths differ, and the general conversion below
                // takes over.
                if (c >= 0x80)
                    break;
                narrow.push_back(char(c));
            }
            if (narrow.size() == text.size())
                return narrow;
        }
    }
    VStr<255> out;
    if (format.empty()) {
        value->ConvertInto(out);
    } else {
        VStr<255> f(format.c_str());
        value->FormatInto(out, &f);
    }
    return ToStd(out);
}

// Builds the values of a break cell that has no text of its own. The order is fixed: sum, average,
// minimum, maximum, count, deviation. A figure that cannot be computed is left out, not added as
// null: with sum and count asked and no numbers seen, the array holds the count alone. The caller
// receives a new array.
CGenValueArray* MakeSubtotalValues(const SubtotalAccumulator& a, uint8_t bits, uint8_t type)
{
    auto* values = new CGenValueArray();
    const int32_t nc = a.numericCount;
    if (nc > 0) {
        if (bits & kQRSum)
            values->Append(ResultValue(a.sum, type));
        if (bits & kQRAverage)
            values->Append(ResultValue(a.sum / nc, type));
        if (bits & kQRMinimum)
            values->Append(ResultValue(a.minimum, type));
        if (bits & kQRMaximum)
            values->Append(ResultValue(a.maximum, type));
    }
    // The count is text whatever the column's type, so in a time column it does not turn into a
    // time. It stands outside the test above because it needs no numbers.
    if (bits & kQRCount) {
        auto* s = new VStr<255>(std::to_string(a.count).c_str());
        values->Append(s);
    }
    if ((bits & kQRDeviation) && nc > 1) {
        const double mean = a.sum / nc;
        values->Append(ResultValue(std::sqrt(std::max(0.0, (a.sumOfSquares - nc * mean * mean) / (nc - 1))), type));
    }
    return values;
}

// The height of the title's lines plus 3: two lines of height 12 give 27. OutputList then raises
// the columns to the tallest title.
int16_t CQR_Column::TitleHeight() const
{
    // A fixed width wraps the title; an automatic one breaks it at its returns only.
    const int32_t lines = ReportWrappedLineCount(titleFont, title, automaticWidth ? 0 : width);
    return int16_t(lines * ReportFontLineHeight(titleFont) + 3);
}

// Takes ownership of the value and shifts the current one to previous. Two present values are
// compared; a value that has gone missing counts as a change. With no previous value there is
// none, which keeps the first record of a pass from causing a break.
void CQR_Column::TakeValue(VValue* value)
{
    previousValue = std::move(currentValue);
    currentValue.reset(value);
    if (currentValue && previousValue)
        changed = ValuesDiffer(*currentValue, *previousValue) ? 1 : 0;
    else
        changed = previousValue ? 1 : 0;
}

// Same rule for the change flag as TakeValue, but the two value objects are reused from record to
// record. The column must have a reference; LoadRecordValues tests for it before calling.
void CQR_Column::LoadValue()
{
    // The value before last is no longer needed: its object takes the new one.
    std::swap(previousValue, currentValue);
    fReference->LoadValue(currentValue);
    if (currentValue && previousValue)
        changed = ValuesDiffer(*currentValue, *previousValue) ? 1 : 0;
    else
        changed = previousValue ? 1 : 0;
}

// Expands the codes in a break line's text. A single # stands for the break text, ## with a number
// for that column's value, and ## with one of the six letters for a subtotal of this line. With
// break text "Paris" and a sum shown as 42, "Total #: ##S" becomes "Total Paris: 42".
std::string CQR_Document::ReplaceBreakCodes(const CQR_BreakLine& line, const CQR_Column& column,
    const std::string& breakText) const
{
    const std::string& s = line.text;
    const size_t length = s.size();
    std::string out;
    size_t i = 0;
    while (i < length) {
        if (s[i] != '#') {
            out += s[i++];
            continue;
        }
        // A # that is not doubled, or has fewer than two characters after it, is replaced by the
        // break text.
        if (i + 2 >= length || s[i + 1] != '#') {
            out += breakText;
            ++i;
            continue;
        }
        const char c = s[i + 2];
        if (c >= '0' && c <= '9') {
            size_t end = i + 2;
            int32_t n = 0;
            // The bound on n keeps a long run of digits from overflowing. Digits left over are
            // copied later as ordinary text.
            while (end < length && s[end] >= '0' && s[end] <= '9' && n < 100000)
                n = n * 10 + (s[end++] - '0');
            if (n >= 1 && n <= ColumnCount()) {
                const CQR_Column* named = Column(n - 1);
                // The previous value is used because the break is processed after the next record
                // has been loaded; the group being closed is the one before it.
                out += FormatReportValue(named->previousValue.get(), named->FormatValue(true));
            } else {
                // Numbers below 1 or beyond the last column stay in the text as written: with
                // three columns "##7" remains "##7".
                out.append(s, i, end - i);
            }
            i = end;
            continue;
        }
        // The letters work in either case.
        const char upper = char(std::toupper(static_cast<unsigned char>(c)));
        if (std::strchr("SANXCD", upper) != nullptr) {
            out += SubtotalText(line.accumulator, upper, upper == 'C' ? std::string() : column.FormatValue(true),
                column.ValueType());
            i += 3;
            continue;
        }
        // No known code follows, so both signs are copied and the character after them is handled
        // on the next turn as ordinary text.
        out.append(s, i, 2);
        i += 2;
    }
    return out;
}

// A line with text becomes one string, with its codes replaced; a line without text yields one
// value per subtotal that its bits ask for. The array is new on each call.
CGenValueArray* CQR_Document::BuildBreakCellValue(const CQR_BreakLine& line, const CQR_Column& column,
    const std::string& breakText) const
{
    if (line.text.empty())
        return MakeSubtotalValues(line.accumulator, line.subtotals, column.ValueType());
    auto* values = new CGenValueArray();
    values->Append(new VStr<255>(ReplaceBreakCodes(line, column, breakText).c_str()));
    return values;
}

// Tells whether a run could show anything. The table's record count must be up to date, so Run
// refreshes it first.
bool CQR_Document::CanRun()
{
    CQR_Output* output = RunOutput();
    if (!output || !fOwner || !fOwner->AcceptsOutput(output->Kind()) || recordCount == 0)
        return false;
    if (fKind == kCrossTable) {
        // AccumulateCross reads exactly these three columns and needs a value source behind each.
        if (ColumnCount() != 3)
            return false;
        for (const auto& c : fColumns)
            if (!c->Reference())
                return false;
        return true;
    }
    if (fColumns.empty())
        return false;
    // The first column's flags stand for whole rows: StartListPage and WriteDetailRow read the
    // same ones to leave out titles or details. A list needs one row not hidden and one column not
    // hidden.
    const CQR_Column& first = *fColumns[0];
    bool lineShown = !first.titleHidden || !first.detailHidden;
    for (const auto& line : first.breakLines)
        lineShown = lineShown || !line->hidden;
    const bool columnShown = std::any_of(fColumns.begin(), fColumns.end(), [](const auto& c) { return !c->hidden; });
    return lineShown && columnShown;
}

// Decides which table the walk goes through, and prepares its selection. Returns the report table
// when no usable path leads elsewhere, or -1 to give up the run: a column has no reference, two
// paths disagree, or relating the selection failed.
int16_t CQR_Document::ChooseRunTable()
{
    for (const auto& c : fColumns)
        if (!c->Reference())
            return -1;
    std::vector<int16_t> tables;
    for (const auto& c : fColumns) {
        const int16_t t = c->Reference()->GetTable();
        if (t > 0 && t != fTable && std::find(tables.begin(), tables.end(), t) == tables.end())
            tables.push_back(t);
    }
    // The longest usable relation path from a column's table to the report table names
    // the table walked: its selection comes from the report table's. Paths are kept
    // from the report table's end, where every one of them starts.
    std::vector<RelationLink> kept;
    int16_t keptTable = 0;
    // Goes from the last column's table to the first. Since a path must be strictly longer to
    // replace the kept one, the table met first here wins among equals.
    for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
        std::vector<RelationLink> chain;
        if (!FindRelationChain(*t, fTable, chain))
            continue;
        // Every link must be automatic in both directions; one that is not drops the whole path.
        const bool usable = std::all_of(chain.begin(), chain.end(), [](const RelationLink& l) {
            const TableEntry* e = TableEntryOf(l.table);
            return e && IsAutoOneRelation(e->fieldArray, l.field) && IsAutoManyRelation(e->fieldArray, l.field);
        });
        if (!usable)
            continue;
        // After the reversal index 0 is the link at the report table, so two paths can be compared
        // link by link from their common end.
        std::reverse(chain.begin(), chain.end());
        // The shorter path must be the beginning of the longer one. With customers as the report
        // table, a path over invoices and one over invoices and invoice lines share their first
        // link, and the lines are walked. Two different first links cannot be served by one walk,
        // so the run is refused with a message.
        const size_t shorter = std::min(chain.size(), kept.size());
        for (size_t i = 0; i < shorter; ++i) {
            if (chain[i].table != kept[i].table || chain[i].field != kept[i].field) {
                uint8_t message[256] = {};
                GetIndexedString(message, kQRRunMessagesList, kQRPathsDisagree);
                AlertDialog(message);
                return -1;
            }
        }
        if (chain.size() > kept.size()) {
            kept = std::move(chain);
            keptTable = *t;
        }
    }
    if (kept.empty())
        return fTable;
    // From the report table outward: each link's records become those whose relation
    // field points at a record of the selection before it.
    for (const RelationLink& l : kept)
        if (RelateSelectionByField(l.table, l.field) != 0)
            return -1;
    return keptTable;
}

// Turns the sort list into criteria and sorts the selection. An entry's size is the column number
// counted from 1 and its sign the direction: -2 is the second column, reversed. Zero entries are
// skipped.
void CQR_Document::ApplySorts(int16_t table)
{
    std::vector<SortCriterion>& criteria = TableSortCriteria(table);
    // Criteria left from an earlier sort would otherwise take part in this one.
    criteria.clear();
    if (fKind == kCrossTable) {
        // Records sorted on the rows' column give rows in order; an entry on the
        // headings' column orders the headings after the pass. A single entry sorts
        // the records whatever column it names.
        const bool single = fSortList.size() == 1;
        for (int16_t entry : fSortList) {
            if (entry == 0)
                continue;
            const int32_t n = std::abs(entry) - 1;
            CQR_Column* c = Column(n);
            if (single || n == 1) {
                if (c && c->Reference())
                    c->Reference()->AddSortCriterion(table, entry > 0);
            } else if (n == 0) {
                // Needs fCross, which Run therefore creates before the sorts. For the list 1, -2
                // the 1 is kept here for SortHeadings and the -2 sorts the records.
                fCross->headingOrder = entry;
            }
        }
        if (!criteria.empty())
            SortSelection(table, false, false);
        return;
    }
    if (fKind != kListReport)
        return;
    for (int16_t entry : fSortList) {
        if (entry == 0)
            continue;
        CQR_Column* c = Column(std::abs(entry) - 1);
        if (c && c->Reference())
            c->Reference()->AddSortCriterion(table, entry > 0);
    }
    if (!criteria.empty())
        SortSelection(table, false, false);
}

// Loads the current record into the columns and settles which sorted columns count as changed.
// Calling it again on the same record moves that record's values to previous, which the end of
// OutputList relies on.
void CQR_Document::LoadRecordValues()
{
    for (const auto& c : fColumns)
        if (c->Reference())
            c->LoadValue();
    bool seen = false;
    for (int16_t entry : fSortList) {
        CQR_Column* c = Column(std::abs(entry) - 1);
        if (!c)
            continue;
        // A change in an outer column opens new groups in the ones inside it. Sorted by country
        // and city, a new country marks the city as changed even if its name is the same.
        if (seen)
            c->changed = 1;
        else if (c->changed)
            seen = true;
    }
}

// The longest subfield column decides the number of rows. It is at least 1, so a record without
// subfield values still gets its row.
int32_t CQR_Document::SubRowCount() const
{
    int32_t count = 1;
    for (const auto& c : fColumns)
        if (c->Reference() && c->Reference()->IsSubfield())
            count = std::max(count, c->Reference()->GetValueCount());
    return count;
}

// Puts the j-th value, counted from 1, into the subfield columns; the others keep the record's
// value. Unlike in TakeValue, a value missing on either side counts as no change.
void CQR_Document::LoadSubRow(int32_t j)
{
    for (const auto& c : fColumns) {
        if (!c->Reference() || !c->Reference()->IsSubfield())
            continue;
        VValue* v = c->Reference()->GetSubValue(j);
        c->previousValue = std::move(c->currentValue);
        c->currentValue.reset(v);
        c->changed = c->currentValue && c->previousValue && ValuesDiffer(*c->currentValue, *c->previousValue) ? 1 : 0;
    }
}

// Subfield values join every break line of their column, one per sub-row. Other columns are added
// once per record in ProcessBreaks, so their totals do not grow with the number of sub-rows.
void CQR_Document::AccumulateSubRow()
{
    for (const auto& c : fColumns) {
        if (!c->Reference() || !c->Reference()->IsSubfield())
            continue;
        const double v = AccumulatedReal(c->currentValue.get());
        for (const auto& line : c->breakLines)
            line->accumulator.Add(v);
    }
}

// The space to keep free below a row; 0 when the output has no headers and footers.
int32_t CQR_Document::FooterHeight() const
{
    const CQR_Output* output = RunOutput();
    return output && const_cast<CQR_Output*>(output)->HasHeadersFooters() ? fFooterHeight : 0;
}

// Level 0 belongs to the last entry of the sort list, the innermost group. With the entries 1 and
// 3, level 0 takes column 3 and level 1 column 1; level 2 is the grand total and has no text.
std::string CQR_Document::BreakText(int32_t level) const
{
    const int32_t n = int32_t(fSortList.size());
    if (level >= n)
        return {};
    const CQR_Column* c = Column(std::abs(fSortList[size_t(n - 1 - level)]) - 1);
    return c ? FormatReportValue(c->previousValue.get(), c->FormatValue(true)) : std::string();
}

// One visible column with something to show is enough to write the row; lines are numbered from 1.
bool CQR_Document::LineHasContent(int32_t line) const
{
    for (const auto& c : fColumns) {
        const CQR_BreakLine* b = c->Line(line);
        if (b && !b->hidden && !b->ShowsNothing())
            return true;
    }
    return false;
}

// Closes the groups that ended before the current record, then adds the record to the totals.
// Levels run from the innermost, 0, to the grand total, n. While measuring, the lines widen
// automatic columns instead of being written. False means that a new page could not be opened.
bool CQR_Document::ProcessBreaks(bool final, bool measuring)
{
    CQR_Output* output = RunOutput();
    const int32_t n = int32_t(fSortList.size());
    int32_t upTo = -1;
    if (final) {
        upTo = n;
    } else {
        for (int32_t e = 0; e < n; ++e) {
            const CQR_Column* c = Column(std::abs(fSortList[size_t(e)]) - 1);
            if (c && c->changed) {
                // The outermost changed column decides how far the breaks reach. With two sort
                // entries, a change in the first gives 1 and closes levels 0 and 1; a change in
                // the second gives 0. Without a change upTo stays -1 and no line is due.
                upTo = n - 1 - e;
                break;
            }
        }
    }
    // Each column's number of the record, read once for all the lines that add it.
    fRecordReals.resize(fColumns.size());
    for (size_t i = 0; i < fColumns.size(); ++i) {
        const CQR_Data_Ref* r = fColumns[i]->Reference();
        fRecordReals[i] = r && !r->IsSubfield() ? AccumulatedReal(fColumns[i]->currentValue.get()) : 0;
    }
    bool wrote = false, pageBroken = false;
    // Within a level the line is written and reset before the record is added, so a total covers
    // the finished group and the new record starts the next one.
    for (int32_t k = 0; k <= n; ++k) {
        if (k <= upTo) {
            if (LineHasContent(k + 1)) {
                const std::string text = BreakText(k);
                if (measuring) {
                    for (const auto& c : fColumns) {
                        CQR_BreakLine* line = c->Line(k + 1);
                        if (c->hidden || !c->automaticWidth || !line)
                            continue;
                        int32_t w = 0, h = 0;
                        output->MeasureCell(BuildBreakCellValue(*line, *c, text), c.get(), int16_t(k + 2), false, &w, &h);
                        // Widths only grow here and are capped at the largest 16-bit value.
                        if (w > c->width)
                            c->width = c->effectiveWidth = int16_t(std::min(w, 32767));
                    }
                } else {
                    // Output rows are numbered -1 for titles, 1 for details and k + 2 for break
                    // lines, so level 0 is row 2.
                    output->StartRow(int16_t(k + 2));
                    for (const auto& c : fColumns) {
                        if (c->hidden)
                            continue;
                        CQR_BreakLine* line = c->Line(k + 1);
                        output->WriteCell(line ? BuildBreakCellValue(*line, *c, text) : nullptr, c.get(), int16_t(k + 2),
                            false);
                    }
                    // The row's height is read after its cells were handed over, and the page is
                    // changed before EndRow finishes the row. At most one page change is made per
                    // call.
                    if (!pageBroken && output->DoesNotFit(int16_t(output->GetRowHeight() + FooterHeight()))) {
                        pageBroken = true;
                        output->ClosePage();
                        if (!StartListPage())
                            return false;
                    }
                    output->EndRow();
                    wrote = true;
                }
                for (const auto& c : fColumns)
                    if (CQR_BreakLine* line = c->Line(k + 1))
                        line->accumulator.Reset();
            } else if (!measuring) {
                // A level with nothing to show may still ask for a gap; the last column with a
                // positive spacing sets it, and just once.
                for (int32_t i = ColumnCount() - 1; i >= 0; --i) {
                    const CQR_BreakLine* line = fColumns[size_t(i)]->Line(k + 1);
                    if (line && line->spacing > 0) {
                        output->AddSpace(line->spacing);
                        break;
                    }
                }
            }
        }
        for (size_t i = 0; i < fColumns.size(); ++i) {
            const CQR_Column& c = *fColumns[i];
            if (c.Reference() && !c.Reference()->IsSubfield() && k < c.LineCount())
                c.breakLines[size_t(k)]->accumulator.Add(fRecordReals[i]);
        }
    }
    // After a break row the next detail row shows its sorted values again, even those that did not
    // change, because WriteDetailRow suppresses unchanged ones.
    if (wrote)
        for (const auto& c : fColumns)
            c->changed = 1;
    return true;
}

// Opens a page and repeats the column titles on it, unless the first column hides them. It fails
// only when the page does not open.
bool CQR_Document::StartListPage()
{
    CQR_Output* output = RunOutput();
    if (!output->OpenPage())
        return false;
    if (fColumns.empty() || fColumns[0]->titleHidden)
        return true;
    output->ClearRow();
    for (const auto& c : fColumns) {
        if (c->hidden)
            continue;
        VStr<255> title(c->title.c_str());
        output->DrawCell(&title, c.get(), -1, true, true);
    }
    output->EndTitleRow();
    return true;
}

// Writes, or when measuring sizes, one sub-row of the current record. False means that a new page
// could not be opened.
bool CQR_Document::WriteDetailRow(int32_t j, bool firstRow, bool firstRecord, bool measuring)
{
    CQR_Output* output = RunOutput();
    if (fColumns.empty() || fColumns[0]->detailHidden)
        return true;
    if (!measuring)
        output->StartRow(1);
    for (const auto& c : fColumns) {
        if (c->hidden || (measuring && !c->automaticWidth))
            continue;
        // From the second sub-row on, columns outside the subfields stay empty so that the
        // record's values appear once.
        const bool own = j == 1 || (c->Reference() && c->Reference()->IsSubfield());
        const VValue* value = own ? c->currentValue.get() : nullptr;
        // A sorted column shows its value at the start of a group and leaves it out below, unless
        // it is set to repeat. The first row of the pass shows everything.
        const bool repeated = !firstRow && c->inSortList && !c->repeatValues && !c->changed;
        if (measuring) {
            auto* values = new CGenValueArray();
            // The array gets a copy because the column still needs its own value for comparing and
            // for break texts.
            values->Append(value ? value->Clone() : nullptr);
            int32_t w = 0, h = 0;
            output->MeasureCell(values, c.get(), 1, repeated, &w, &h);
            if (w > c->width)
                c->width = c->effectiveWidth = int16_t(std::min(w, 32767));
        } else {
            output->WriteValueCell(value, c.get(), 1, repeated);
        }
    }
    if (measuring)
        return true;
    if (!firstRecord && output->DoesNotFit(int16_t(output->GetRowHeight() + FooterHeight()))) {
        output->ClosePage();
        if (!StartListPage())
            return false;
    }
    output->EndRow();
    return true;
}

namespace {

// Each pass starts without values and with empty totals. The first record then has nothing to
// differ from, and totals gathered while measuring do not reach the printed ones.
void ResetForPass(CQR_Document& d, int32_t levels)
{
    for (int32_t i = 0; i < d.ColumnCount(); ++i) {
        CQR_Column* c = d.Column(i);
        c->DropValues();
        c->changed = 0;
        for (int32_t line = 1; line <= levels; ++line)
            if (CQR_BreakLine* b = c->Line(line))
                b->accumulator.Reset();
    }
}

} // namespace

// Walks the whole selection as OutputList does, but writes nothing: titles, details and break
// lines only widen the automatic columns.
void CQR_Document::MeasureList(int16_t table, int32_t n, bool loadRelated)
{
    CQR_Output* output = RunOutput();
    ResetForPass(*this, int32_t(fSortList.size()) + 1);
    for (const auto& c : fColumns) {
        if (!c->automaticWidth)
            continue;
        VStr<255> title(c->title.c_str());
        int32_t w = 0, h = 0;
        output->MeasureTitleCell(&title, c.get(), -1, &w, &h);
        // The title sets the starting width, replacing that of an earlier run; cells can only
        // raise it.
        c->width = c->effectiveWidth = int16_t(std::min(w, 32767));
    }
    bool firstRow = true;
    WalkAhead ahead(table);
    for (int32_t i = 1; i <= n; ++i) {
        if (output->IsCancelled() || (i > 1 && InterruptAsked())) {
            fRunInterrupted = true;
            return;
        }
        UpdateProgress(i, n, false);
        YieldBetweenRecords();
        ahead.At(i);
        GotoSelected(table, i, loadRelated);
        LoadRecordValues();
        // Breaks come before the sub-rows, because AccumulateSubRow would otherwise add the new
        // record's values to the group being closed.
        ProcessBreaks(false, true);
        const int32_t rows = SubRowCount();
        for (int32_t j = 1; j <= rows; ++j) {
            LoadSubRow(j);
            AccumulateSubRow();
            // The record's own columns were not reloaded for this sub-row, so a change flag from
            // the first one must not carry over.
            if (j > 1)
                for (const auto& c : fColumns)
                    if (!c->Reference() || !c->Reference()->IsSubfield())
                        c->changed = 0;
            WriteDetailRow(j, firstRow, i == 1, true);
            firstRow = false;
        }
    }
    ProcessBreaks(true, true);
}

// Feeds the cross table: column 1 gives the heading, column 2 the row and column 3 the data.
// Nothing is written here; the result is laid out once the walk is complete.
void CQR_Document::AccumulateCross(int16_t table, int32_t n, bool loadRelated)
{
    CQR_Output* output = RunOutput();
    WalkAhead ahead(table);
    for (int32_t i = 1; i <= n; ++i) {
        if (output->IsCancelled() || (i > 1 && InterruptAsked())) {
            fRunInterrupted = true;
            return;
        }
        UpdateProgress(i, n, false);
        YieldBetweenRecords();
        ahead.At(i);
        GotoSelected(table, i, loadRelated);
        LoadRecordValues();
        const int32_t rows = SubRowCount();
        for (int32_t j = 1; j <= rows; ++j) {
            // A record may hold many sub-rows, so a stop is also looked for between them.
            if (j > 1 && (InterruptAsked() || output->IsCancelled())) {
                fRunInterrupted = true;
                return;
            }
            LoadSubRow(j);
            fCross->Accumulate(fColumns[0]->currentValue.get(), fColumns[1]->currentValue.get(),
                fColumns[2]->currentValue.get());
        }
    }
}

void CQR_Document::OutputList(int16_t table, int32_t n, bool loadRelated)
{
    CQR_Output* output = RunOutput();
    const int32_t levels = int32_t(fSortList.size()) + 1;
    ResetForPass(*this, levels);
    int32_t x = 0;
    int16_t titleHeight = 0;
    for (const auto& c : fColumns) {
        // Hidden columns are placed far to the left and take no room. Widths 50, 80 (hidden) and
        // 30 give the positions 0, -10000 and 50.
        c->x = c->hidden ? -10000 : x;
        if (!c->hidden)
            x += std::max<int16_t>(c->effectiveWidth, 0);
        c->inSortList = 0;
        // The column's index comes from the address of its element, so c has to remain a reference
        // into fColumns.
        for (int16_t entry : fSortList)
            if (std::abs(entry) - 1 == int32_t(&c - &fColumns[0]))
                c->inSortList = 1;
        c->titleHeight = c->TitleHeight();
        titleHeight = std::max(titleHeight, c->titleHeight);
    }
    for (const auto& c : fColumns)
        c->titleHeight = titleHeight;
    if (!StartListPage())
        return;
    bool firstRow = true;
    WalkAhead ahead(table);
    for (int32_t i = 1; i <= n; ++i) {
        YieldBetweenRecords();
        ahead.At(i);
        GotoSelected(table, i, loadRelated);
        LoadRecordValues();
        if (!ProcessBreaks(false, false) || !output->IsPageOpen())
            return;
        const int32_t rows = SubRowCount();
        for (int32_t j = 1; j <= rows; ++j) {
            if (InterruptAsked() || output->IsCancelled()) {
                fRunInterrupted = true;
                break;
            }
            LoadSubRow(j);
            AccumulateSubRow();
            if (j > 1)
                for (const auto& c : fColumns)
                    if (!c->Reference() || !c->Reference()->IsSubfield())
                        c->changed = 0;
            if (!WriteDetailRow(j, firstRow, i == 1, false))
                return;
            firstRow = false;
        }
        if (fRunInterrupted)
            break;
    }
    // A stopped run shows no totals of the records it did not reach.
    if (output->IsPageOpen() && !fRunInterrupted) {
        // The last record is still current. Loading it once more moves its values to previous,
        // where the closing lines read their break text.
        LoadRecordValues();
        ProcessBreaks(true, false);
    }
    if (output->IsPageOpen())
        output->ClosePage();
}

// Runs the report into the current output: check, choose the table, sort, measure or accumulate,
// write, and put the column widths back. OK is cleared when the run is refused at the start.
void CQR_Document::Run()
{
    SetOK(true);
    // Declared ahead of the first return, so that every way out goes through its destructor.
    RunGuard guard(*this);
    if (fTable >= 1)
        recordCount = SelectionCount(fTable);
    if (running || !CanRun()) {
        SetOK(false);
        return;
    }
    // The selection is copied now because ChooseRunTable and ApplySorts are about to change
    // selections.
    guard.Started(fTable);
    CQR_Output* output = RunOutput();
    const int16_t table = ChooseRunTable();
    const int32_t n = table >= 1 ? SelectionCount(table) : 0;
    if (table < 1 || n == 0)
        return;
    if (fKind == kCrossTable)
        fCross = std::make_unique<CQR_CrossData>();
    {
        // Formulas sorted on run in the owner's environment as their values do.
        bool formulaSort = false;
        for (int16_t entry : fSortList) {
            const CQR_Column* c = entry ? Column(std::abs(entry) - 1) : nullptr;
            formulaSort = formulaSort || (c && dynamic_cast<const CQR_Data_Formula_Ref*>(c->Reference()));
        }
        // Lives until the end of this block, so it surrounds the sort and is gone before the walk.
        std::unique_ptr<CQR_FormulaEnvironment> environment;
        if (formulaSort)
            environment = std::make_unique<CQR_FormulaEnvironment>(this);
        ApplySorts(table);
    }
    VPainter* measurer = output->GetMeasuringPainter();
    bool automatic = false, loadRelated = false;
    for (const auto& c : fColumns) {
        c->ResetValues(measurer);
        automatic = automatic || c->automaticWidth;
        // Related records are loaded during the walk only if some column draws on a table other
        // than the one walked.
        loadRelated = loadRelated || (c->Reference() && c->Reference()->UsesOtherTable(table));
    }
    const bool measure = measurer != nullptr && (automatic || fKind == kCrossTable);
    if (!output->Open())
        return;
    // Stop requests from before the run are discarded here and just below; otherwise they would
    // end the walk early.
    if (taskuser* t = CurrentTaskUser())
        t->interruptRequested = 0;
    TakeProgressStop();
    fRunInterrupted = false;
    Str255 title = {};
    OpenProgressOfKind(title, 0);
    if (measure && fKind == kListReport)
        MeasureList(table, n, loadRelated);
    if (fKind == kCrossTable)
        AccumulateCross(table, n, loadRelated);
    CloseProgress();
    if (fKind == kCrossTable) {
        // The order noted by ApplySorts can be applied only now that the headings are all
        // collected.
        fCross->SortHeadings(fCross->headingOrder);
        if (!fRunInterrupted && !output->IsCancelled()) {
            MeasureCross();
            OutputCross();
        }
    }
    if (!fRunInterrupted && !output->IsCancelled() && fKind == kListReport)
        OutputList(table, n, loadRelated);
    // Reached after a stopped run too, so an output that was opened gets closed.
    output->Close();
    for (const auto& c : fColumns) {
        if (c->automaticWidth) {
            // The width measured for this run is not kept: it is marked unknown and computed
            // afresh. A fixed column returns to its set width.
            c->effectiveWidth = -1;
            c->ComputeWidth(measurer);
        } else {
            c->effectiveWidth = c->width;
        }
        c->DropValues();
    }
    if (fOwner)
        fOwner->DocumentChanged(*this);
}

// Runs the report into a preview in place of the document's own output, with the question for
// print settings turned off meanwhile.
void CQR_Document::RunPreview()
{
    auto preview = std::make_unique<CQR_PrinterPreviewOutput>(this);
    const uint8_t ask = askPrintSettings;
    askPrintSettings = 0;
    fRunOutput = preview.get();
    Run();
    // The pointer is taken back before the preview is destroyed at the end of this method.
    fRunOutput = nullptr;
    askPrintSettings = ask;
}
