/*
 * Holds a report in memory as columns, a sort list and rows of break lines, and changes it through
 * small editing calls. A sort entry is a one-based column number whose sign is carried along, and
 * the break lines run the other way: the last entry owns line index 0, and the line after the
 * entries' lines belongs to no entry. Calls that add, delete or re-sort therefore adjust the sort
 * list, the columns' lines and the line count together. An accepted edit ends in Changed, which
 * counts it, marks the document dirty and tells the owner; a refused one returns 0 without
 * reaching it.
 */
#include "data/report/QRDocument.h"

#include "data/report/QRCrossTable.h"
#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "data/report/QRResources.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

std::string ToStd(const VString& s)
{
    // Two bytes per character plus two spare bytes leave room for double-byte characters and the
    // terminating zero.
    std::vector<char> buffer(size_t(s.GetLength()) * 2 + 2);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    return buffer.data();
}

std::string ListItem(int16_t list, int16_t item)
{
    // The list item arrives as a Pascal string: byte 0 is the length and the text starts at byte
    // 1. The zeroed buffer makes an untouched result read as empty.
    uint8_t p[256] = {};
    GetIndexedString(p, list, item);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// Counts by probing, because the first empty item marks the end. An empty item in the middle would
// hide the ones after it, and the count stops at 255.
int16_t ListCount(int16_t list)
{
    int16_t n = 0;
    while (n < 255 && !ListItem(list, int16_t(n + 1)).empty())
        ++n;
    return n;
}

// The list of predefined formats of a value type, 0 for a type without one.
int16_t FormatList(uint8_t type)
{
    switch (type) {
    case kQRTypePicture:
    case 10:
    case 19: return kQRPictureFormatsList;
    case kQRTypeDate:
    case 17: return kQRDateFormatsList;
    case kQRTypeTime: return kQRTimeFormatsList;
    default: return 0;
    }
}

double NullReal()
{
    // A quiet NaN whose payload bits mark it as null. It is copied bytewise to keep that exact
    // pattern, and since a NaN compares unequal even to itself, it can't be found with ==.
    const uint64_t bits = 0x7FF8FFFF00000014ull;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

} // namespace

std::string ReportFontName(int16_t font)
{
    // A Pascal string again, with the length in the first byte.
    uint8_t name[256] = {};
    TbFontGetName(font, name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// ---- font info

CQR_FontInfo::CQR_FontInfo() : name(ReportFontName(1)) {}

// Any negative third colour is folded to -1, so two fonts without one compare equal. The name is
// looked up from the font number, which keeps the two in step at construction.
CQR_FontInfo::CQR_FontInfo(int16_t font_, int16_t size_, int16_t justification_, uint8_t style_, int32_t text,
    int32_t back, int32_t third)
    : textColor(text), backColor(back), thirdColor(third < 0 ? -1 : third), font(font_), size(size_),
      justification(justification_), style(style_), name(ReportFontName(font_))
{
}

// Narrows this font to what it shares with another, so folding it over several cells leaves their
// common settings. A differing field gets a marker that stays put in later rounds.
void CQR_FontInfo::Intersect(const CQR_FontInfo& o)
{
    // Only style bits set in both survive: 3 with 1 gives 1.
    style &= o.style;
    if (size != o.size)
        size = -1;
    if (font != o.font) {
        font = -1000;
        name.clear();
    }
    if (textColor != o.textColor)
        textColor = -1;
    if (backColor != o.backColor)
        backColor = int32_t(0x8FFFFFFF);
    // The marker differs from -1 because -1 is already the ordinary value for no third colour.
    if (thirdColor != o.thirdColor)
        thirdColor = int32_t(0x8FFFFFFF);
    // -1 is a real justification (CellAlignment reads it as right), so the mixed marker has to be
    // another number.
    if (justification != o.justification)
        justification = -1000;
}

bool CQR_FontInfo::operator==(const CQR_FontInfo& o) const
{
    return textColor == o.textColor && backColor == o.backColor && thirdColor == o.thirdColor && font == o.font
        && size == o.size && justification == o.justification && style == o.style && name == o.name;
}

// The maximum starts as null, not 0, so that a run of negative values isn't beaten by a zero that
// was never in the data.
SubtotalAccumulator::SubtotalAccumulator() : maximum(NullReal()) {}

// Text takes precedence over subtotals, and an empty line still takes one row. With a font height
// of 12, "A\rB" has one return and so two rows: 2 * 12 + 3 = 27.
int32_t CQR_BreakLine::Height(int32_t fontHeight) const
{
    if (!text.empty())
        return int32_t(std::count(text.begin(), text.end(), '\r') + 1) * fontHeight + 3;
    if (subtotals != 0) {
        int32_t bits = 0;
        for (int b = 0; b < 6; ++b)
            bits += (subtotals >> b) & 1;
        // One row per chosen subtotal, each at least as tall as its icon.
        return bits * std::max(fontHeight, kQRSubtotalIconHeight) + 3;
    }
    return fontHeight + 3;
}

// The array owns its values, so a pointer stored in it must not be deleted elsewhere.
CGenValueArray::~CGenValueArray()
{
    for (VValue* v : fValues)
        delete v;
}

// ---- columns

CQR_Column::CQR_Column(CQR_Document* document_) : document(document_) {}
CQR_Column::~CQR_Column() = default;

// Takes over the reference; null leaves the column without one. Formulas also get the document
// they belong to. The held values and the measured width came from the old reference, so both are
// dropped; -1 means not measured yet.
void CQR_Column::SetReference(std::unique_ptr<CQR_Data_Ref> reference)
{
    fReference = std::move(reference);
    if (auto* formula = dynamic_cast<CQR_Data_Formula_Ref*>(fReference.get()))
        formula->SetDocument(document);
    DropValues();
    effectiveWidth = -1;
}

uint8_t CQR_Column::ValueType() const { return fReference ? fReference->GetKind() : uint8_t(kQRTypeUndefined); }

// Line numbers start at 1, and -3 stands for the last line. In a column without lines -3 becomes 0
// and gives null, like any other number out of range.
CQR_BreakLine* CQR_Column::Line(int32_t line)
{
    if (line == -3)
        line = LineCount();
    if (line < 1 || line > LineCount())
        return nullptr;
    return breakLines[size_t(line - 1)].get();
}

// Puts in a line set aside by KeepLines when `kept` names one, otherwise a new line. Taking a kept
// line removes its slot, so the indexes of the later kept lines drop by one.
void CQR_Column::InsertLine(int32_t position, int32_t kept)
{
    std::unique_ptr<CQR_BreakLine> line;
    if (kept >= 0 && kept < int32_t(keptLines.size()) && keptLines[size_t(kept)]) {
        line = std::move(keptLines[size_t(kept)]);
        keptLines.erase(keptLines.begin() + kept);
    } else {
        line = std::make_unique<CQR_BreakLine>();
    }
    // Out-of-range positions are pulled to the nearest end, so the insertion iterator stays valid.
    position = std::clamp<int32_t>(position, 0, LineCount());
    breakLines.insert(breakLines.begin() + position, std::move(line));
}

// Sets the present lines aside for InsertLine to take back by index. Lines still kept from an
// earlier call are destroyed.
void CQR_Column::KeepLines()
{
    keptLines = std::move(breakLines);
    // A moved-from vector has no promised contents, so it is emptied explicitly.
    breakLines.clear();
}

bool CQR_Column::SetFormat(const std::string& format)
{
    // Types with a predefined list accept just a one-byte code from 1 to the list's count; the
    // other types accept any text. The code is the byte's value, not a digit: the character "3"
    // counts as 51. The checks come first, so a refused format leaves the column untouched.
    if (const int16_t list = FormatList(ValueType())) {
        if (format.size() != 1)
            return false;
        const int code = uint8_t(format[0]);
        if (code < 1 || code > ListCount(list))
            return false;
    }
    fFormat = format;
    DropValues();
    effectiveWidth = -1;
    return true;
}

std::string CQR_Column::FormatValue(bool resolve) const
{
    // A single byte up to 9 is read as a predefined code. Byte 3 gives "3" unresolved, or the
    // third text of the type's list when resolved; a type without a list then gives an empty
    // string.
    if (fFormat.size() == 1 && uint8_t(fFormat[0]) <= 9) {
        const int code = uint8_t(fFormat[0]);
        if (!resolve)
            return std::to_string(code);
        const int16_t list = FormatList(ValueType());
        return list ? ListItem(list, int16_t(code)) : std::string();
    }
    return fFormat;
}

int16_t CQR_Column::ComputeWidth(VPainter* painter)
{
    if (!automaticWidth) {
        effectiveWidth = width;
        return effectiveWidth;
    }
    // An automatic width is measured once and reused until an edit sets it back to -1.
    if (effectiveWidth != -1)
        return effectiveWidth;
    return MeasureWidth(painter, false);
}

// Measures an automatic width afresh even if one is cached, this time with the break lines' own
// texts, whereas ComputeWidth allows for the subtotal labels.
void CQR_Column::ResetValues(VPainter* painter)
{
    if (automaticWidth)
        MeasureWidth(painter, true);
    else
        effectiveWidth = width;
    DropValues();
}

int16_t CQR_Column::MeasureWidth(VPainter* painter, bool breakTexts)
{
    // Cleared first, so that without a painter the column stays marked as unmeasured and a later
    // call tries again.
    effectiveWidth = -1;
    if (!painter)
        return -1;
    // Leaves its font set on the painter; a caller that draws afterwards must select its own.
    auto measure = [&](const CQR_FontInfo& font, const std::string& text) {
        painter->SetFontName(VStr<255>(font.name.c_str()));
        painter->SetFontSize(font.size, false);
        return painter->GetTextWidth(VStr<255>(text.c_str()));
    };
    double widest = measure(titleFont, title);
    if (fReference) {
        std::string name;
        fReference->GetShortName(name);
        widest = std::max(widest, measure(dataFont, name));
    }
    widest = std::max(widest, measure(dataFont, fFormat));
    for (const auto& line : breakLines) {
        if (breakTexts) {
            widest = std::max(widest, measure(line->font, line->text));
            continue;
        }
        // Room is kept for the six subtotal labels with their icons whichever ones a line has
        // chosen, so switching subtotals doesn't alter the width.
        for (int16_t i = 1; i <= 6; ++i)
            widest = std::max(widest, measure(line->font, ListItem(kQRSubtotalLabelsList, i)) + kQRSubtotalIconWidth);
    }
    // Rounded up with 4 units to spare, then capped at the largest 16-bit value: 80.2 becomes 81 +
    // 4 = 85.
    effectiveWidth = int16_t(std::min<double>(std::ceil(widest) + 4, 32767));
    return effectiveWidth;
}

void CQR_Column::DropValues()
{
    currentValue.reset();
    previousValue.reset();
}

// ---- the document

CQR_Document::CQR_Document(CQR_DocumentOwner* owner, int16_t table) : fOwner(owner), fTable(table)
{
    if (gEngine && table >= 1)
        recordCount = gEngine->RecordsInSelection(table);
    // The output is in place before Reset, because Reset already calls the owner. An owner must
    // therefore cope with a document that is still being constructed.
    fOutput = std::make_unique<CQR_Printer_Output>(this, false, true);
    Reset();
    askPrintSettings = 1;
}

CQR_Document::~CQR_Document() = default;

void CQR_Document::TellOwner()
{
    if (fOwner && !fUpdatesSuppressed)
        fOwner->DocumentChanged(*this);
}

// Counters and dirty flag are set before the owner is told, so it sees the new state. The constant
// 1 lets editing calls return this directly as their success value. `structural` is for changes to
// the set of columns, lines or sort entries.
int32_t CQR_Document::Changed(bool structural)
{
    ++fChangeCount;
    if (structural)
        ++fStructureChangeCount;
    fDirty = true;
    TellOwner();
    return 1;
}

void CQR_Document::Reset()
{
    // Holds back DocumentChanged while the contents are half cleared. DocumentKindChanged is not
    // covered by this flag and still goes out from SetKind.
    fUpdatesSuppressed = true;
    fColumns.clear();
    fSortList.clear();
    withFrame = 1;
    leftMargin = rightMargin = topMargin = bottomMargin = 0;
    fHeaderHeight = fFooterHeight = 25;
    for (auto& part : fTexts)
        for (std::string& t : part)
            t.clear();
    const int32_t previous = fKind < 0 ? kListReport : fKind;
    // SetKind rebuilds only when the kind differs, so it is made invalid first. Without this a
    // cross table would be left with no columns.
    fKind = -1;
    SetKind(previous);
    // With the columns gone no formula number is in use, so numbering starts at 1 again.
    fFormulaCount = 0;
    fUpdatesSuppressed = false;
    TellOwner();
    TellOwner();
}

// An unknown kind is ignored. A new kind discards the columns and the sort list; the same kind
// keeps them, though the owner is told in both cases.
void CQR_Document::SetKind(int32_t kind)
{
    if (kind != kListReport && kind != kCrossTable)
        return;
    if (kind != fKind) {
        fColumns.clear();
        fSortList.clear();
        fKind = kind;
        // A cross table starts with three columns of three lines each. A list starts without
        // columns and with one line, the one that belongs to no sort entry.
        if (kind == kCrossTable) {
            for (int i = 0; i < 3; ++i) {
                auto c = std::make_unique<CQR_Column>(this);
                for (int l = 0; l < 3; ++l)
                    c->InsertLine(l, -1);
                fColumns.push_back(std::move(c));
            }
            fLineCount = 3;
        } else {
            fLineCount = 1;
        }
        ++fStructureChangeCount;
    }
    if (fOwner)
        fOwner->DocumentKindChanged(*this, kind);
}

// Null is accepted: SetColumnWidth then has no painter, and an automatic width stays at -1.
void CQR_Document::SetOutput(std::unique_ptr<CQR_Output> output)
{
    fOutput = std::move(output);
    Changed();
}

// Indexes start at 0 here, while sort entries count columns from 1. The null for a bad index is
// what the editing calls rely on to refuse it.
CQR_Column* CQR_Document::Column(int32_t n) const
{
    return n >= 0 && n < ColumnCount() ? fColumns[size_t(n)].get() : nullptr;
}

// The running count is included so that a deleted column's number isn't handed out again before
// the next Reset. With a count of 2 and columns numbered 1 and 4, the result is 5.
int16_t CQR_Document::NextFormulaNumber() const
{
    int16_t highest = fFormulaCount;
    for (const auto& c : fColumns)
        if (c->Reference())
            highest = std::max(highest, c->Reference()->GetNumber());
    return int16_t(highest + 1);
}

// Gives a formula without a number the next free one and raises the running count to cover numbers
// that came with the reference. Other kinds of reference pass unchanged.
void CQR_Document::NumberReadReference(CQR_Data_Ref& reference)
{
    auto* formula = dynamic_cast<CQR_Data_Formula_Ref*>(&reference);
    if (!formula)
        return;
    if (formula->GetNumber() < 1)
        formula->SetNumber(NextFormulaNumber());
    fFormulaCount = std::max(fFormulaCount, formula->GetNumber());
}

namespace {

// The field of a "[Table]Field" text by the structure's names; false when none.
bool FindFieldByName(const std::string& text, int16_t* table, int16_t* field, int16_t* subfield)
{
    if (!gEngine || text.size() < 3 || text[0] != '[')
        return false;
    const size_t close = text.find(']');
    if (close == std::string::npos)
        return false;
    const std::string tableName = text.substr(1, close - 1);
    std::string fieldName = text.substr(close + 1), subName;
    // An apostrophe splits off a subfield: "[Orders]Lines'Price" means table Orders, field Lines,
    // subfield Price. Names must match exactly, including case.
    if (const size_t apostrophe = fieldName.find('\''); apostrophe != std::string::npos) {
        subName = fieldName.substr(apostrophe + 1);
        fieldName.resize(apostrophe);
    }
    const int16_t tables = gEngine->CountTables(false);
    for (int16_t t = 1; t <= tables; ++t) {
        VStr<255> name;
        gEngine->GetTableName(name, t, false);
        if (ToStd(name) != tableName)
            continue;
        const int16_t fields = gEngine->CountFields(t, false);
        for (int16_t f = 1; f <= fields; ++f) {
            gEngine->GetFieldName(name, t, f, false);
            if (ToStd(name) != fieldName)
                continue;
            *table = t;
            *field = f;
            *subfield = 0;
            if (subName.empty())
                return true;
            const int16_t subs = QRSubfieldCount(t, f);
            for (int16_t s = 1; s <= subs; ++s) {
                std::string sub;
                if (QRSubfieldInfo(t, f, s, &sub, nullptr) && sub == subName) {
                    *subfield = s;
                    return true;
                }
            }
            // The table and field outputs are already written by now, so the caller may use them
            // only when the result is true.
            return false;
        }
    }
    return false;
}

} // namespace

// Field names of the structure win; any other text is tried as a formula, and null comes back if
// that fails too. A negative number asks for the next free one, which field references don't use.
std::unique_ptr<CQR_Data_Ref> CQR_Document::MakeReference(const std::string& text, int16_t number)
{
    int16_t table = 0, field = 0, subfield = 0;
    if (FindFieldByName(text, &table, &field, &subfield))
        return std::make_unique<CQR_Data_Field_Ref>(table, field, subfield);
    auto formula = CQR_Data_Formula_Ref::FromText(text, number < 0 ? NextFormulaNumber() : number);
    if (formula)
        fFormulaCount = std::max(fFormulaCount, formula->GetNumber());
    return formula;
}

// Hidden rows run across the whole report, so a new column takes its settings from the first one.
// With no columns yet it keeps its own defaults.
void CQR_Document::CopyLineOptions(CQR_Column& column) const
{
    if (fColumns.empty())
        return;
    const CQR_Column& first = *fColumns[0];
    column.titleHidden = first.titleHidden;
    column.detailHidden = first.detailHidden;
    const int32_t n = first.LineCount();
    // The last lines are paired with each other even if the two columns have different line
    // counts.
    if (n > 0 && column.LineCount() > 0)
        column.breakLines.back()->hidden = first.breakLines.back()->hidden;
    for (int32_t i = 0; i < n - 2 && i < column.LineCount(); ++i) {
        column.breakLines[size_t(i)]->hidden = first.breakLines[size_t(i)]->hidden;
        column.breakLines[size_t(i)]->spacing = first.breakLines[size_t(i)]->spacing;
    }
}

int32_t CQR_Document::AddFieldColumn(int32_t position, const std::string& text)
{
    return AddColumn(position, MakeReference(text, -1));
}

int32_t CQR_Document::AddColumn(int32_t position, std::unique_ptr<CQR_Data_Ref> reference)
{
    // Also catches text that MakeReference could not turn into a reference.
    if (!reference)
        return 0;
    auto column = std::make_unique<CQR_Column>(this);
    for (int16_t l = 0; l < fLineCount; ++l)
        column->InsertLine(l, -1);
    // Must run before the insertion below: at position 0 the new column would otherwise copy its
    // settings from itself.
    CopyLineOptions(*column);
    // The title is read before the reference is moved away on the next statement.
    reference->GetShortName(column->title);
    column->SetReference(std::move(reference));
    position = std::clamp<int32_t>(position, 0, ColumnCount());
    fColumns.insert(fColumns.begin() + position, std::move(column));
    // Entries for columns at or after the insertion point move up by one and keep their sign.
    // Inserting at position 1 turns {1, -2} into {1, -3}.
    for (int16_t& e : fSortList) {
        const int16_t magnitude = int16_t(std::abs(e));
        if (magnitude >= position + 1)
            e = int16_t(e < 0 ? e - 1 : e + 1);
    }
    return Changed(true);
}

int32_t CQR_Document::DeleteColumn(int32_t n)
{
    if (!Column(n))
        return 0;
    const int16_t number = int16_t(n + 1);
    // The entries naming the column, from the last: each takes its level's line.
    const int32_t count = int32_t(fSortList.size());
    // Going backwards keeps the remaining indexes and levels valid while entries are erased. With
    // the sort list {2, 1, 3}, deleting column 2 finds entry 0 at level 3 - 1 - 0 = 2, so line
    // index 2 goes from the columns and {1, 3} remains.
    for (int32_t e = count - 1; e >= 0; --e) {
        if (std::abs(fSortList[size_t(e)]) != number)
            continue;
        const int32_t level = int32_t(fSortList.size()) - 1 - e;
        for (auto& c : fColumns)
            if (level < c->LineCount())
                c->breakLines.erase(c->breakLines.begin() + level);
        fSortList.erase(fSortList.begin() + e);
        --fLineCount;
    }
    // Closes the gap in the numbering: {1, 3} becomes {1, 2} once column 2 is gone.
    for (int16_t& e : fSortList)
        if (std::abs(e) > number)
            e = int16_t(e < 0 ? e + 1 : e - 1);
    fColumns.erase(fColumns.begin() + n);
    return Changed(true);
}

int32_t CQR_Document::MoveColumn(int32_t n, bool right)
{
    const int32_t other = right ? n + 1 : n - 1;
    if (!Column(n) || !Column(other))
        return 0;
    std::swap(fColumns[size_t(n)], fColumns[size_t(other)]);
    return Changed(true);
}

int32_t CQR_Document::SetColumnTitle(int32_t n, const std::string& title)
{
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    c->title = title;
    // The title is part of the measured width, so an automatic width has to be measured again.
    c->effectiveWidth = -1;
    c->DropValues();
    return Changed();
}

int32_t CQR_Document::SetColumnReference(int32_t n, const std::string& text)
{
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    int16_t number = -1;
    // A cross table numbers its references by column position. In a list a changed formula keeps
    // the number it had, and -1 asks for a new one.
    if (fKind == kCrossTable)
        number = int16_t(n + 1);
    else if (c->Reference() && c->Reference()->GetNumber() > 0)
        number = c->Reference()->GetNumber();
    auto reference = MakeReference(text, number);
    // Text that gives no reference leaves the old one in place.
    if (!reference)
        return 0;
    c->SetReference(std::move(reference));
    return Changed();
}

int32_t CQR_Document::SetColumnVariable(int32_t n, const std::string& name)
{
    CQR_Column* c = Column(n);
    if (!c || name.empty())
        return 0;
    c->SetReference(std::make_unique<CQR_Data_Var_Ref>(name));
    return Changed();
}

int32_t CQR_Document::SetColumnFormat(int32_t n, const std::string& format)
{
    CQR_Column* c = Column(n);
    if (!c || !c->SetFormat(format))
        return 0;
    return Changed();
}

int32_t CQR_Document::SetColumnWidth(int32_t n, int16_t width)
{
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    // A width below 1 switches to automatic: 120 is fixed and takes effect at once, while 0 resets
    // the effective width to -1 so that the call below measures it.
    c->automaticWidth = width < 1 ? 1 : 0;
    c->width = c->effectiveWidth = width;
    if (c->automaticWidth)
        c->effectiveWidth = -1;
    c->ComputeWidth(fOutput ? fOutput->GetMeasuringPainter() : nullptr);
    return Changed();
}

int32_t CQR_Document::SetColumnRepeatValues(int32_t n, bool on)
{
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    c->repeatValues = on ? 1 : 0;
    return Changed();
}

int32_t CQR_Document::SetColumnHidden(int32_t n, bool on)
{
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    c->hidden = on ? 1 : 0;
    return Changed();
}

int32_t CQR_Document::SetColumnOptionA(int32_t n, bool on)
{
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    c->optionA = on ? 1 : 0;
    return Changed();
}

int32_t CQR_Document::SetColumnBorder(int32_t n, int32_t line, const CQR_CellBorder& border)
{
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    if (line == 0)
        c->titleBorder = border;
    else if (line == 1)
        c->columnBorder = border;
    else if (CQR_BreakLine* b = c->Line(line - 1))
        b->border = border;
    else
        return 0;
    return Changed();
}

const CQR_CellBorder* CQR_Document::GetBorder(int32_t n, int32_t line) const
{
    CQR_Column* c = Column(n);
    if (!c)
        return nullptr;
    if (line == 0)
        return &c->titleBorder;
    if (line == 1)
        return &c->columnBorder;
    CQR_BreakLine* b = c->Line(line - 1);
    // Points into the column, so it must not be held across an edit that removes the column or the
    // line.
    return b ? &b->border : nullptr;
}

int32_t CQR_Document::SetFont(int32_t n, int32_t line, const CQR_FontInfo& font)
{
    // 1000 and 1001 mean the page header and footer, for which the column number is ignored.
    if (line == 1000 || line == 1001) {
        (line == 1000 ? headerFont : footerFont) = font;
        return Changed();
    }
    CQR_Column* c = Column(n);
    if (!c)
        return 0;
    if (line == 0)
        c->titleFont = font;
    else if (line == 1)
        c->dataFont = font;
    else if (CQR_BreakLine* b = c->Line(line - 1))
        b->font = font;
    else
        return 0;
    // The font decides how wide the texts measure, so the cached width no longer holds.
    c->effectiveWidth = -1;
    c->DropValues();
    return Changed();
}

const CQR_FontInfo* CQR_Document::GetFont(int32_t n, int32_t line) const
{
    if (line == 1000)
        return &headerFont;
    if (line == 1001)
        return &footerFont;
    CQR_Column* c = Column(n);
    if (!c)
        return nullptr;
    if (line == 0)
        return &c->titleFont;
    if (line == 1)
        return &c->dataFont;
    CQR_BreakLine* b = c->Line(line - 1);
    return b ? &b->font : nullptr;
}

int16_t CQR_Document::CellAlignment(int32_t n, int32_t line) const
{
    const CQR_FontInfo* font = GetFont(n, line);
    if (!font)
        return kQRAlignLeft;
    switch (font->justification) {
    case 1:
    case 11: return kQRAlignCentre;
    case -1:
    case 9: return kQRAlignRight;
    // 0 lets the contents decide: numbers go right and the rest left. A real column's detail row
    // is right-aligned, but its break line with the text "Total" is left-aligned.
    case 0: {
        CQR_Column* c = Column(n);
        if (line >= 2) {
            CQR_BreakLine* b = c ? c->Line(line - 1) : nullptr;
            if (b && !b->text.empty())
                return kQRAlignLeft;
        }
        if (c && c->Reference()) {
            const uint8_t t = c->ValueType();
            if (t == kQRTypeReal || t == kQRTypeInteger || t == kQRTypeLongInteger || t == kQRTypeEightByte)
                return kQRAlignRight;
        }
        return kQRAlignLeft;
    }
    // Also takes in -1000, the marker Intersect leaves for mixed justifications.
    default: return kQRAlignLeft;
    }
}

int32_t CQR_Document::SetLineText(int32_t n, int32_t line, const std::string& text)
{
    CQR_Column* c = Column(n);
    CQR_BreakLine* b = c ? c->Line(line) : nullptr;
    if (!b)
        return 0;
    b->text = text;
    c->effectiveWidth = -1;
    return Changed();
}

int32_t CQR_Document::SetLineSubtotals(int32_t n, int32_t line, uint8_t bits)
{
    CQR_Column* c = Column(n);
    CQR_BreakLine* b = c ? c->Line(line) : nullptr;
    if (!b)
        return 0;
    // Keeps the six bits that Height counts; 0x41 is stored as 1.
    b->subtotals = bits & 63;
    return Changed();
}

int32_t CQR_Document::SetLineHidden(int32_t n, int32_t line, bool on)
{
    // Line -1 is the title row, -2 the detail row and other numbers are break lines. Column -1
    // applies the change to the whole row.
    auto apply = [&](CQR_Column& c) {
        if (line == -1)
            c.titleHidden = on;
        else if (line == -2)
            c.detailHidden = on;
        else if (CQR_BreakLine* b = c.Line(line))
            b->hidden = on;
        else
            return false;
        return true;
    };
    bool any = false;
    if (n == -1) {
        // apply stands first so that it runs for each column; after `any ||` it would be skipped
        // as soon as one had succeeded.
        for (auto& c : fColumns)
            any = apply(*c) || any;
    } else if (CQR_Column* c = Column(n)) {
        any = apply(*c);
    }
    return any ? Changed() : 0;
}

int32_t CQR_Document::SetLineSpacing(int32_t line, int16_t spacing)
{
    bool any = false;
    for (auto& c : fColumns)
        if (CQR_BreakLine* b = c->Line(line)) {
            b->spacing = spacing;
            any = true;
        }
    // Without a column that has this line nothing changed, so the owner isn't told.
    return any ? Changed() : 0;
}

int32_t CQR_Document::DeleteLine(int32_t line)
{
    if (line == -3)
        line = fLineCount;
    if (line < 1 || line > fLineCount)
        return 0;
    for (auto& c : fColumns)
        if (line <= c->LineCount())
            c->breakLines.erase(c->breakLines.begin() + (line - 1));
    --fLineCount;
    return Changed(true);
}

// The position is an index from 0, and fLineCount itself appends. The count moves with the columns
// because AddColumn gives new columns that many lines.
int32_t CQR_Document::InsertLineAll(int32_t position)
{
    if (position < 0 || position > fLineCount)
        return 0;
    for (auto& c : fColumns)
        c->InsertLine(position, -1);
    ++fLineCount;
    return Changed(true);
}

void CQR_Document::SetSortList(const std::vector<int16_t>& entries)
{
    // A cross table sorts only by its first two columns, and its lines don't depend on the list.
    // {3, -1} is stored as {-1}.
    if (fKind == kCrossTable) {
        std::vector<int16_t> kept;
        for (int16_t e : entries)
            if (std::abs(e) == 1 || std::abs(e) == 2)
                kept.push_back(e);
        fSortList = kept;
        Changed(true);
        return;
    }
    if (!fColumns.empty()) {
        std::vector<int16_t> old = fSortList;
        const int32_t oldCount = int32_t(old.size());
        const int32_t newCount = int32_t(entries.size());
        // The old line index of each new entry, -1 when it has none.
        std::vector<int32_t> oldLine(size_t(newCount), -1);
        // Break lines follow their column into the new order. Signs are ignored, so reversing a
        // direction keeps the line, and `taken` stops a column listed twice from claiming the same
        // old line twice.
        std::vector<bool> taken(size_t(oldCount), false);
        for (int32_t i = newCount - 1; i >= 0; --i)
            for (int32_t e = 0; e < oldCount; ++e)
                if (!taken[size_t(e)] && std::abs(old[size_t(e)]) == std::abs(entries[size_t(i)])) {
                    oldLine[size_t(i)] = oldCount - e - 1;
                    taken[size_t(e)] = true;
                    break;
                }
        for (auto& c : fColumns) {
            std::vector<std::unique_ptr<CQR_BreakLine>> kept = std::move(c->breakLines);
            c->breakLines.clear();
            // Moves the old line out, or makes a new one where an entry had none.
            auto take = [&](int32_t index) {
                if (index >= 0 && index < int32_t(kept.size()) && kept[size_t(index)])
                    return std::move(kept[size_t(index)]);
                return std::make_unique<CQR_BreakLine>();
            };
            c->breakLines.resize(size_t(newCount + 1));
            for (int32_t i = 0; i < newCount; ++i)
                c->breakLines[size_t(newCount - i - 1)] = take(oldLine[size_t(i)]);
            // The line without a sort entry stays last, whatever the number of entries.
            c->breakLines[size_t(newCount)] = take(oldCount);
        }
        fLineCount = int16_t(newCount + 1);
    } else {
        // Without columns there are no lines to rearrange; the count alone tells AddColumn how
        // many to create.
        fLineCount = int16_t(entries.size() + 1);
    }
    fSortList = entries;
    Changed(true);
}

int32_t CQR_Document::SetHeaderText(bool footer, int32_t part, const std::string& text)
{
    if (part < 0 || part > 2)
        return 0;
    fTexts[footer ? 1 : 0][size_t(part)] = text;
    return Changed();
}

int32_t CQR_Document::SetHeaderHeight(bool footer, int16_t height)
{
    // Zero is a valid height; only negative values are refused.
    if (height < 0)
        return 0;
    (footer ? fFooterHeight : fHeaderHeight) = height;
    return Changed();
}
