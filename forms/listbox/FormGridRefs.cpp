// The list box's answers to the commands that name a form object by reference: what
// the reference names of it (the list box itself, a column by its object name or its
// variable, a header the same way), and the font, colour, alignment, format, title and
// enterability operations applied to those parts; the column, sort and scroll commands.
#include "forms/listbox/VFormGrid.h"

#include "forms/listbox/VGridInput.h"
#include "forms/runtime/VFormObjectRef.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/text/TextCompare.h"
#include "framework/views/VPaneSplitter.h"
#include "framework/views/VScroller.h"
#include "framework/views/VScrollBar.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>

namespace {

// The result is a Pascal string: out[0] holds the length and the characters follow from out[1].
// The limit of 31 leaves room for the length byte in the 32-byte buffer, so callers must pass a
// buffer of that size.
void ToMac(const std::u16string& units, uint8_t out[32])
{
    VText t;
    GridUnitsToString(units, t);
    t.ToPString(out, 31, kCharSetMac);
}

// VString characters are numbered from 1, so the loop runs from 1 up to and including the length.
std::u16string Units(const VString& s)
{
    std::u16string u;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        u.push_back(s.GetUniCharAt(i));
    return u;
}

// An empty own name matches nothing, not even an empty wanted name, so unnamed columns and headers
// are not picked up by accident.
bool SameName(ConstStringPtr own, ConstStringPtr wanted) { return own[0] != 0 && CompareObjectNames(own, wanted) == 0; }

// A variable named by a reference: its name without the interprocess mark, and whether
// it is interprocess.
bool SameVariable(ConstStringPtr name, bool interprocess, ConstStringPtr wanted, uint8_t wantedScope)
{
    // Scope 2 is the interprocess scope. With any other wantedScope the match needs a variable
    // that is not interprocess, so two variables with the same name but different scopes stay
    // apart.
    return name[0] != 0 && interprocess == (wantedScope == 2) && CompareObjectNames(name, wanted) == 0;
}

// "<>name" is an interprocess name.
void SplitInterprocess(const VString& full, uint8_t out[32], bool* interprocess)
{
    std::u16string u = Units(full);
    *interprocess = u.size() >= 2 && u[0] == u'<' && u[1] == u'>';
    // The mark is cut off before the conversion, so it takes none of the 31 characters a name may
    // have. "<>ab" gives "ab" and true, "ab" gives "ab" and false, and a bare "<>" gives an empty
    // name, which SameVariable refuses.
    if (*interprocess)
        u.erase(0, 2);
    ToMac(u, out);
}

// Turns a palette index into a colour packed as 0xRRGGBB.
int32_t PaletteRgb(int32_t index)
{
    // Negative values are not indices and go through unchanged, so callers can hand on special
    // colour values as they are.
    if (index < 0)
        return index;
    RGBColor c {};
    // Indices above 255 are read as entry 255.
    TbPaletteGetEntry(int16_t(std::min(index, 255)), &c);
    // The palette components have 16 bits and only the high byte of each is kept: red 0xFFFF,
    // green 0x8000, blue 0 gives 0xFF8000.
    return ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
}

} // namespace

// Walks the parts of one list box that a reference names: kind 0 the list box itself,
// kind 1 column n, kind 2 the header of column n.
class VGridItemIterator {
public:
    // The three flags choose which kinds of part are looked for. The grid is held by reference and
    // the object reference by pointer, so both must outlive the iterator.
    VGridItemIterator(const VFormGrid& grid, const VFormObjectRef* ref, bool list, bool columns, bool headers)
        : fGrid(grid), fRef(ref), fList(list), fColumns(columns), fHeaders(headers)
    {
    }
    // Finds the next match and returns true, or returns false when there is none left; kind and
    // number are written only on true. Matches come in a fixed order: the list box, then columns
    // from left to right, then headers from left to right. The stage flags and fPosition carry the
    // walk from one call to the next, so a walk can't be restarted; build a new iterator instead.
    bool Next(int32_t* kind, int32_t* number)
    {
        VFormGridView* view = fGrid.GetView();
        if (fRef == nullptr || view == nullptr)
            return false;
        uint8_t wanted[32] = {};
        uint8_t scope = 255;
        const bool byName = fRef->HasName();
        if (byName) {
            fRef->GetName(wanted);
        } else if (fRef->IsVariablePointer()) {
            fRef->GetVariableName(wanted);
            scope = fRef->GetVariableScope();
        } else {
            // A reference that has neither an object name nor a variable names no part of a list
            // box.
            return false;
        }
        if (fList) {
            // Cleared before the test, so the list box is tried once and reported at most once,
            // whether or not it matches.
            fList = false;
            if (fGrid.NamesItself(fRef)) {
                *kind = 0;
                *number = 0;
                return true;
            }
        }
        const int32_t n = view->GetColumnCount();
        if (fColumns) {
            // Incrementing first makes the next call go on with the column after the last match.
            // With a match at column 2, the following call starts at column 3.
            while (++fPosition <= n) {
                VGridColumn* g = view->GetColumn(fPosition);
                if (g == nullptr)
                    continue;
                uint8_t own[32] = {};
                bool match = false;
                if (byName) {
                    ToMac(g->GetName(), own);
                    // A reference by name is compared with the column's object name only; its
                    // variable plays no part here.
                    match = SameName(own, wanted);
                } else if (VGridVarData* d = g->GetVarData()) {
                    match = SameVariable(d->GetStoredName(), d->GetScope() == kGridScopeInterprocess, wanted, scope);
                }
                if (match) {
                    *kind = 1;
                    *number = fPosition;
                    return true;
                }
            }
            fColumns = false;
            // The headers are numbered from 1 again. Without this reset the header pass would
            // begin beyond the last column and find nothing.
            fPosition = 0;
        }
        if (fHeaders) {
            while (++fPosition <= n) {
                VGridHeader* h = view->GetHeader(fPosition);
                if (h == nullptr)
                    continue;
                uint8_t own[32] = {};
                bool match = false;
                if (byName) {
                    ToMac(h->GetName(), own);
                    match = SameName(own, wanted);
                } else {
                    VText full;
                    // A header's variable name arrives as one text that may begin with the
                    // interprocess mark, so it is split before name and scope are compared.
                    h->GetHeaderVariableName(full);
                    bool interprocess = false;
                    SplitInterprocess(full, own, &interprocess);
                    match = SameVariable(own, interprocess, wanted, scope);
                }
                if (match) {
                    *kind = 2;
                    *number = fPosition;
                    return true;
                }
            }
            fHeaders = false;
        }
        return false;
    }

private:
    const VFormGrid& fGrid;
    const VFormObjectRef* fRef;
    bool fList, fColumns, fHeaders;
    // The last position examined in the current pass, 0 before the first; columns and headers are
    // numbered from 1.
    int32_t fPosition = 0;
};

namespace {

// Each column the reference names (columns only, not headers or the list) given to
// `change`; whether any was.
template <typename Change>
bool ChangeNamedColumns(const VFormGrid& grid, VFormGridView& view, const VFormObjectRef* ref, Change change)
{
    VGridItemIterator it(grid, ref, false, true, false);
    int32_t kind = 0, number = 0;
    bool any = false;
    while (it.Next(&kind, &number))
        if (VGridColumn* g = view.GetColumn(number)) {
            change(*g);
            any = true;
        }
    // Callers use the result to skip the redraw when the reference named no column.
    return any;
}

// Each named part's font gets the parts of `font` in the mask; the list box itself
// names every column and header.
void ApplyFont(VFormGrid& grid, const VGridFont& font, int32_t mask, const VFormObjectRef* ref)
{
    VFormGridView* view = grid.GetView();
    if (view == nullptr)
        return;
    VGridItemIterator it(grid, ref, true, true, true);
    int32_t kind = 0, number = 0;
    bool any = false;
    while (it.Next(&kind, &number)) {
        any = true;
        // For the list box itself the loop covers every column number, otherwise just the one that
        // was named. With three columns, kind 0 visits 1, 2 and 3 and changes both column and
        // header at each; kind 1 with number 2 changes column 2 alone, and kind 2 with number 2
        // only its header.
        for (int32_t c = kind == 0 ? 1 : number; c <= (kind == 0 ? view->GetColumnCount() : number); ++c) {
            if (kind != 2)
                if (VGridColumn* g = view->GetColumn(c))
                    g->SetFont(font, mask);
            if (kind != 1)
                if (VGridHeader* h = view->GetHeader(c))
                    h->SetFont(font, mask);
        }
    }
    // Nothing is redrawn when the reference named no part.
    if (any) {
        view->Invalidate(kInvalDeferred);
        grid.InvalidateBounds(false);
    }
}

} // namespace

void VFormGrid::SetFontByRef(int16_t fontNumber, const VFormObjectRef* ref)
{
    VGridFont font;
    font.fontNumber = fontNumber;
    // Only the font number is in the mask, so the other fields of this fresh VGridFont are not
    // applied. The other font commands work the same way.
    ApplyFont(*this, font, kGridFontNumber, ref);
}

void VFormGrid::SetFontSizeByRef(int16_t size, const VFormObjectRef* ref)
{
    VGridFont font;
    font.size = size;
    ApplyFont(*this, font, kGridFontSize, ref);
}

void VFormGrid::SetFontStyleByRef(uint8_t style, const VFormObjectRef* ref)
{
    VGridFont font;
    // Only the low three bits are kept, so 9 becomes 1. All three style flags are in the mask, so
    // a style of 0 is applied too and is not taken as "leave unchanged".
    font.style = uint8_t(style & 7);
    ApplyFont(*this, font, kGridFontBold | kGridFontItalic | kGridFontUnderline, ref);
}

void VFormGrid::SetColorIndicesByRef(int32_t fontColor, int32_t color1, int32_t color2, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    VGridFont font;
    font.textColor = PaletteRgb(fontColor);
    // The two row colours go to columns only. A header gets just the text colour, even when the
    // list box itself is named.
    const VGridColor rows(PaletteRgb(color1), PaletteRgb(color2));
    VGridItemIterator it(*this, ref, true, true, true);
    int32_t kind = 0, number = 0;
    bool any = false;
    while (it.Next(&kind, &number)) {
        any = true;
        for (int32_t c = kind == 0 ? 1 : number; c <= (kind == 0 ? view->GetColumnCount() : number); ++c) {
            if (kind != 2)
                if (VGridColumn* g = view->GetColumn(c)) {
                    g->SetFont(font, kGridFontColor);
                    g->RowColors() = rows;
                }
            if (kind != 1)
                if (VGridHeader* h = view->GetHeader(c))
                    h->SetFont(font, kGridFontColor);
        }
    }
    if (any) {
        view->Invalidate(kInvalDeferred);
        InvalidateBounds(false);
    }
}

void VFormGrid::SetAlignmentByRef(int32_t value, const VFormObjectRef* ref)
{
    VGridFont font;
    // Translates the command's alignment values into the grid's own: 8 to 1, 9 to 2, 11 to 3, and
    // anything else, such as 10, to 0. GetAlignmentByRef holds the reverse table, so the two must
    // be changed together.
    font.alignment = value == 8 ? 1 : value == 9 ? 2 : value == 11 ? 3 : 0;
    ApplyFont(*this, font, kGridFontAlignment, ref);
}

int32_t VFormGrid::GetAlignmentByRef(const VFormObjectRef* ref) const
{
    VFormGridView* view = GetView();
    // The list box itself is left out, since the answer comes from a single part: the first match,
    // with columns ahead of headers. A reference that names only the list box gives 0, the same
    // answer as for default alignment.
    VGridItemIterator it(*this, ref, false, true, true);
    int32_t kind = 0, number = 0;
    if (view == nullptr || !it.Next(&kind, &number))
        return 0;
    VGridFont font;
    // No null test is needed here, because the iterator reports only columns and headers it has
    // just found.
    if (kind == 1)
        view->GetColumn(number)->GetEffectiveFont(font);
    else
        view->GetHeader(number)->GetEffectiveFont(font);
    return font.alignment == 1 ? 8 : font.alignment == 2 ? 9 : font.alignment == 3 ? 11 : 0;
}

void VFormGrid::SetFormatByRef(const VString& text, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    const std::u16string u = Units(text);
    VGridItemIterator it(*this, ref, false, true, false);
    int32_t kind = 0, number = 0;
    bool any = false;
    // Each column reads the same text according to the kind of its own data, so one call may set a
    // number format on one column and a date format on another. Columns without data are skipped.
    while (it.Next(&kind, &number)) {
        VGridColumn* g = view->GetColumn(number);
        VGridData* d = g != nullptr ? g->GetData() : nullptr;
        if (d == nullptr)
            continue;
        VGridFormat format;
        int32_t mask = 0;
        // Date, time and picture formats are given as the character code of the first unit, not as
        // text: "A" gives 65, codes above 255 become 255, and an empty text gives 0.
        const uint8_t code = u.empty() ? 0 : uint8_t(std::min<char16_t>(u[0], 255));
        switch (d->GetValueKind()) {
        case kValueWord:
        case kValueLong:
        case kValueReal:
            format.numberFormat = u.substr(0, kGridFormatTextLimit);
            mask = kGridFormatNumber;
            break;
        case kValueHour:
            format.timeFormat = code;
            mask = kGridFormatTime;
            break;
        case kValueDate:
            format.dateFormat = code;
            mask = kGridFormatDate;
            break;
        case kValueString:
            format.textFormat = u.substr(0, kGridFormatTextLimit);
            mask = kGridFormatText;
            break;
        case kValuePicture:
            format.pictureFormat = code;
            mask = kGridFormatPicture;
            break;
        case kValueBoolean:
            // A semicolon separates the texts for true and false: "Yes;No" gives "Yes" and "No".
            // Only the first one splits, so "a;b;c" gives "a" and "b;c". Without a semicolon the
            // column shows a check box with the whole text as its title, which may be empty.
            if (const size_t semi = u.find(u';'); semi != std::u16string::npos) {
                format.booleanDisplay = 1;
                format.trueText = u.substr(0, semi);
                format.falseText = u.substr(semi + 1);
                mask = kGridFormatBoolean | kGridFormatTrue | kGridFormatFalse;
            } else {
                format.booleanDisplay = 2;
                format.checkBoxTitle = u;
                mask = kGridFormatBoolean | kGridFormatCheckTitle;
            }
            break;
        // This continue belongs to the while loop, not the switch: a column of another kind skips
        // SetFormat and does not count towards the redraw.
        default: continue;
        }
        g->SetFormat(format, mask);
        any = true;
    }
    if (any) {
        view->Invalidate(kInvalDeferred);
        InvalidateBounds(false);
    }
}

void VFormGrid::GetFormatByRef(VString& out, const VFormObjectRef* ref) const
{
    // Emptied first, so that each early return below leaves an empty text.
    GridUnitsToString(u"", out);
    VFormGridView* view = GetView();
    VGridItemIterator it(*this, ref, false, true, true);
    int32_t kind = 0, number = 0;
    // Headers come after columns in the walk, so a header as first match means that no column was
    // named; it has no format to give.
    if (view == nullptr || !it.Next(&kind, &number) || kind != 1)
        return;
    VGridColumn* g = view->GetColumn(number);
    VGridData* d = g->GetData();
    if (d == nullptr)
        return;
    VGridFormat f;
    // The effective format is read here, whereas SetFormatByRef writes the column's own through
    // SetFormat.
    g->GetEffectiveFormat(f);
    std::u16string u;
    switch (d->GetValueKind()) {
    case kValueWord:
    case kValueLong:
    case kValueReal: u = f.numberFormat; break;
    case kValueString: u = f.textFormat; break;
    // Date, time and picture codes go back into a text of one character, the form in which
    // SetFormatByRef takes them.
    case kValueDate: u = std::u16string(1, char16_t(f.dateFormat)); break;
    case kValueHour: u = std::u16string(1, char16_t(f.timeFormat)); break;
    case kValuePicture: u = std::u16string(1, char16_t(f.pictureFormat)); break;
    // The two texts are joined again with the semicolon that SetFormatByRef splits on.
    case kValueBoolean: u = f.booleanDisplay == 1 ? f.trueText + u";" + f.falseText : f.checkBoxTitle; break;
    default: break;
    }
    // The cut to 255 units comes last, so for a boolean column it applies to both texts and the
    // semicolon together.
    GridUnitsToString(u.substr(0, 255), out);
}

void VFormGrid::SetTitleByRef(const VString& text, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    // Only headers are looked for, so a column's own object name or variable does not set its
    // title.
    VGridItemIterator it(*this, ref, false, false, true);
    int32_t kind = 0, number = 0;
    bool any = false;
    while (it.Next(&kind, &number)) {
        view->GetHeader(number)->SetTitle(Units(text));
        any = true;
    }
    if (any) {
        view->Invalidate(kInvalDeferred);
        InvalidateBounds(false);
    }
}

void VFormGrid::SetEnterableByRef(bool on, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    VGridItemIterator it(*this, ref, true, true, false);
    int32_t kind = 0, number = 0;
    while (it.Next(&kind, &number)) {
        // The list box itself is passed as column 0, a number no real column has.
        view->SetColumnEnterable(kind == 0 ? 0 : number, on);
    }
}

void VFormGrid::SetFilterByRef(const VString& filter, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    VGridItemIterator it(*this, ref, true, true, false);
    int32_t kind = 0, number = 0;
    // Naming the list box sets the filter on every column, with the same loop bounds as in
    // ApplyFont.
    while (it.Next(&kind, &number))
        for (int32_t c = kind == 0 ? 1 : number; c <= (kind == 0 ? view->GetColumnCount() : number); ++c)
            if (VGridColumn* g = view->GetColumn(c))
                g->SetEntryFilter(Units(filter));
}

void VFormGrid::SetChoiceListByRef(int16_t list, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    // Every negative list number is stored as -1.
    ChangeNamedColumns(*this, *view, ref, [&](VGridColumn& g) { g.SetChoiceList(list < 0 ? int16_t(-1) : list); });
}

void VFormGrid::SetColumnValueModeByRef(uint8_t mode, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    if (ChangeNamedColumns(*this, *view, ref, [&](VGridColumn& g) { g.SetValueMode(mode); }))
        InvalidateBounds(false);
}

void VFormGrid::SetColumnItemListByRef(const std::vector<std::u16string>& items, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    const bool any = ChangeNamedColumns(*this, *view, ref, [&](VGridColumn& g) {
        // SetChoiceArray gets a pointer to a vector it could change, so each named column is given
        // its own copy; `items` stays intact for the next one.
        std::vector<std::u16string> copy = items;
        g.SetChoiceArray(&copy, false);
    });
    if (any)
        InvalidateBounds(false);
}

void VFormGrid::SetHiddenByRef(bool hidden, bool noRedraw, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    VGridItemIterator it(*this, ref, true, true, true);
    int32_t kind = 0, number = 0;
    // Matches on the list box and on its parts are kept apart, because they are carried out
    // differently after the loop.
    bool itself = false, part = false;
    while (it.Next(&kind, &number)) {
        if (kind == 0) {
            itself = true;
        } else if (kind == 1) {
            view->SetColumnVisible(number, !hidden);
            part = true;
        } else {
            // Naming any single header shows or hides the headers as a whole, not just that one.
            view->ShowHeaders(!hidden, false);
            part = true;
        }
    }
    // Parts take precedence: if the reference matches both the list box and one of its columns,
    // the column changes and the list box stays as it is. The layout is updated once after the
    // loop, even with noRedraw, which only holds back the drawing.
    if (part) {
        view->UpdateLayout(!noRedraw);
        if (!noRedraw)
            InvalidateBounds(false);
    } else if (itself) {
        SetHidden(hidden, noRedraw, 0);
    }
}

void VFormGrid::SetScrollbarsByRef(int32_t horizontal, int32_t vertical, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr || !NamesItself(ref))
        return;
    // 1 shows the bar, 0 and 2 hide it, and any other value leaves it alone. Passing 1 and -1, for
    // example, shows the horizontal bar and does not touch the vertical one.
    if (horizontal == 1 || horizontal == 0 || horizontal == 2)
        view->ShowHorizontalScrollBars(horizontal == 1, false);
    if (vertical == 1 || vertical == 0 || vertical == 2)
        view->ShowVerticalScrollBars(vertical == 1, true);
    view->UpdateLayout(true);
    InvalidateBounds(false);
}

void VFormGrid::GoToRow(int32_t row, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    // The reference must name a column; the first match is the one that may be edited. A reference
    // to the list box alone does nothing.
    VGridItemIterator it(*this, ref, false, true, false);
    int32_t kind = 0, column = 0;
    if (!it.Next(&kind, &column))
        return;
    // The row count is brought up to date before the row number is checked against it below.
    view->SynchronizeRowCount();
    // A negative row means the current row of the selection variable. With 4 as current row, -1
    // leads to row 4. Without selection data the value stays negative and the next step raises it
    // to 1, as it does for 0.
    if (row < 0)
        if (VGridVarData* selection = view->GetSelectionData())
            row = selection->GetCurrentRow();
    row = std::max(row, 1);
    if (!view->IsRowNumberValid(row))
        return;
    VGridColumn* g = view->GetColumn(column);
    if (g != nullptr && g->IsEnterableText()) {
        // The wanted cell is already being edited, so the edit goes on undisturbed.
        if (view->IsEditCell(column, row))
            return;
        // A running edit in another cell is closed, with its notification, before the current
        // elements move to the new row.
        if (view->IsEditing())
            view->EndCellEditAndNotify(true);
        view->SetCurrentElements(row);
        view->StartCellEdit(column, row);
    } else {
        if (view->IsEditing())
            view->EndCellEditAndNotify(true);
        bool changed = false;
        // A column that can't be edited as text gets its row selected instead, and the row becomes
        // the current one.
        view->SelectRows(row, 1, 0, &changed, false);
        view->SetCurrentRow(row);
        view->SetCurrentElements(row);
    }
    InvalidateBounds(false);
}

// ---- Columns, sorting, scrolling

void VFormGrid::InsertColumn(int32_t position, const VString& columnName, const VString& headerName,
    const VString& arrayName, int32_t arrayScope, const VString& headerVariable, int32_t headerScope,
    const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr || !NamesItself(ref))
        return;
    // Positions out of range are pulled to the nearest end: with three columns, 0 inserts at 1 and
    // 9 inserts at 4, after the last column.
    const int32_t at = std::clamp(position, 1, view->GetColumnCount() + 1);
    const int32_t before = view->GetColumnCount();
    view->InsertColumns(at, 1);
    // The counts before and after show whether a column was really added. Otherwise GetColumn(at)
    // could return the column that already stood there, and the steps below would rename it and
    // replace its data.
    VGridColumn* g = view->GetColumnCount() > before ? view->GetColumn(at) : nullptr;
    if (g == nullptr)
        return;
    g->SetName(Units(columnName));
    g->SetData(new VGridVarData(arrayName, arrayScope), true);
    if (VGridHeader* h = g->GetHeader()) {
        h->SetName(Units(headerName));
        // The variable's name and scope are set before EnsureVariable, which works on the variable
        // they identify.
        h->SetHeaderVariableName(headerVariable, headerScope);
        h->EnsureVariable();
    }
    // A new column starts 120 wide and may range from 10 to 360.
    view->SetColumnOwnWidth(at, 120);
    view->SetColumnWidthLimits(10, 360, at);
    g->EnsureVariables();
    g->SetShowControls(true);
    view->SynchronizeRowCount();
    view->UpdateLayout(true);
    InvalidateBounds(false);
}

void VFormGrid::DeleteColumn(int32_t position, int32_t count, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr || !NamesItself(ref) || position < 1 || position > view->GetColumnCount() || count < 1)
        return;
    // An edit inside the range is closed while its column still exists. Position 2 with count 3
    // covers columns 2, 3 and 4; an edit in column 5 is not ended here.
    if (int32_t column = 0, row = 0; view->GetEditCell(&column, &row) && column >= position && column < position + count)
        view->EndCellEditAndNotify(true);
    view->DeleteColumns(position, count, true, true);
    view->SynchronizeRowCount();
    InvalidateBounds(false);
}

int32_t VFormGrid::GetColumnCount(const VFormObjectRef* ref) const
{
    VFormGridView* view = GetView();
    // 0 also means that the reference names something other than this list box.
    return view != nullptr && NamesItself(ref) ? view->GetColumnCount() : 0;
}

void VFormGrid::SortByColumns(const std::vector<int32_t>& columns, const std::vector<int32_t>& orders,
    const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr || !NamesItself(ref) || columns.empty())
        return;
    if (view->IsEditing())
        view->EndCellEditAndNotify(true);
    std::vector<int32_t> directions;
    // Only 2 is passed on as 2; any other order, or a missing one, becomes 1. Columns {3, 1} with
    // orders {2} give the directions {2, 1}. Extra orders are ignored.
    for (size_t i = 0; i < columns.size(); ++i)
        directions.push_back(i < orders.size() && orders[i] == 2 ? 2 : 1);
    view->SortAndRemember(columns, directions);
    view->Invalidate(kInvalDeferred);
    InvalidateBounds(false);
}

int32_t VFormGrid::GetScrollInfo(int32_t what, const VFormObjectRef* ref) const
{
    VFormGridView* view = GetView();
    if (view == nullptr || !NamesItself(ref))
        return 0;
    // When the view is split there are several panes: the horizontal bar is taken from the first
    // pane of the bottom row, the vertical one from the last pane of the top row.
    VSplittedPane* bottom = view->PaneAt(1, view->CountRows());
    VSplittedPane* right = view->PaneAt(view->CountColumns(), 1);
    VScrollBar* horizontal = bottom != nullptr ? bottom->GetHorizontalBar() : nullptr;
    VScrollBar* vertical = right != nullptr ? right->GetVerticalBar() : nullptr;
    VCellScrolledView* pane = view->GetActivePaneView();
    // `what` selects the answer: 0 and 1 for the headers' visibility and height, 2 and 3 for the
    // horizontal bar's visibility and height, 4 and 5 for the vertical bar's visibility and width,
    // 6 and 7 for the active pane's scroll position. Anything hidden has size 0, and an unknown
    // selector gives 0.
    switch (what) {
    case 0: return view->ColumnHeadersVisible() ? 1 : 0;
    case 1: return view->ColumnHeadersVisible() ? view->GetColumnHeaderHeight(false) : 0;
    case 2: return horizontal != nullptr && horizontal->IsShown() ? 1 : 0;
    case 3: return horizontal != nullptr && horizontal->IsShown() ? horizontal->GetHeight() : 0;
    case 4: return vertical != nullptr && vertical->IsShown() ? 1 : 0;
    case 5: return vertical != nullptr && vertical->IsShown() ? vertical->GetWidth() : 0;
    case 6: return pane != nullptr ? pane->GetScrollX() : 0;
    case 7: return pane != nullptr ? pane->GetScrollY() : 0;
    default: return 0;
    }
}

void VFormGrid::SetRowHeight(int16_t height, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    // Heights outside 1 to 32000 are ignored, not clamped.
    if (view == nullptr || !NamesItself(ref) || height < 1 || height > 32000)
        return;
    view->SetRowHeight(height, 0, 0);
    view->UpdateLayout(true);
    view->Invalidate(kInvalDeferred);
    InvalidateBounds(false);
}

int32_t VFormGrid::GetRowHeight(const VFormObjectRef* ref) const
{
    VFormGridView* view = GetView();
    return view != nullptr && NamesItself(ref) ? view->GetDefaultRowHeight() : 0;
}

namespace {

std::string MacText(const std::u16string& units)
{
    uint8_t s[32] = {};
    ToMac(units, s);
    // Built from the length byte and not from a terminator; the result has at most 31 bytes in the
    // Mac character set.
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// A missing variable gives a default entry, so callers can append the result without testing for
// null.
ListBoxArrayLists::Variable VariableOf(const VGridVarData* data)
{
    ListBoxArrayLists::Variable v;
    if (data == nullptr)
        return v;
    ConstStringPtr name = data->GetStoredName();
    v.name.assign(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31));
    // These are the scope codes that SameVariable compares: 2 for interprocess, 1 for the rest.
    v.scope = data->GetScope() == kGridScopeInterprocess ? 2 : 1;
    return v;
}

} // namespace

bool VFormGrid::GetArrays(ListBoxArrayLists& out, const VFormObjectRef* ref) const
{
    // Emptied first, so a false result leaves no entries from an earlier call.
    out = ListBoxArrayLists();
    VFormGridView* view = GetView();
    if (view == nullptr || !NamesItself(ref))
        return false;
    // Every pass adds one entry to each column and header list, even where the column or header is
    // missing. The lists must keep the same length, because entry c - 1 in each of them belongs to
    // column c.
    for (int32_t c = 1; c <= view->GetColumnCount(); ++c) {
        VGridColumn* g = view->GetColumn(c);
        VGridHeader* h = view->GetHeader(c);
        out.columnNames.push_back(g != nullptr ? MacText(g->GetName()) : std::string());
        out.headerNames.push_back(h != nullptr ? MacText(h->GetName()) : std::string());
        out.columnVariables.push_back(VariableOf(g != nullptr ? g->GetVarData() : nullptr));
        ListBoxArrayLists::Variable header;
        if (h != nullptr) {
            VText full;
            h->GetHeaderVariableName(full);
            uint8_t name[32] = {};
            bool interprocess = false;
            SplitInterprocess(full, name, &interprocess);
            header.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
            header.scope = interprocess ? 2 : 1;
        }
        out.headerVariables.push_back(header);
        out.columnsShown.push_back(view->IsColumnVisible(c));
    }
    // Three entries are added whatever the row style data holds; one without a variable gets a
    // default entry, so the index still tells which it is.
    for (int32_t i = 0; i < 3; ++i)
        out.rowArrays.push_back(VariableOf(view->GetRowStyleData(i)));
    return true;
}

void VFormGrid::SetColumnWidthByRef(int16_t width, const VFormObjectRef* ref)
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return;
    VGridItemIterator it(*this, ref, true, true, true);
    int32_t kind = 0, number = 0;
    bool any = false;
    while (it.Next(&kind, &number)) {
        any = true;
        // A header stands for its column here, and the list box itself is passed as column 0.
        view->SetColumnWidth(kind == 0 ? 0 : number, width);
    }
    if (any) {
        view->UpdateLayout(true);
        InvalidateBounds(false);
    }
}

int32_t VFormGrid::GetColumnWidthByRef(const VFormObjectRef* ref) const
{
    VFormGridView* view = GetView();
    if (view == nullptr)
        return 0;
    VGridItemIterator it(*this, ref, false, true, true);
    int32_t kind = 0, number = 0;
    // The first match decides. Naming header 2 gives the width of column 2, and no match gives 0.
    return it.Next(&kind, &number) ? view->GetColumnOwnWidth(number) : 0;
}

void VFormGrid::ScrollToRowByRef(int32_t row, bool toTop, const VFormObjectRef* ref)
{
    VGridItemIterator it(*this, ref, true, true, false);
    int32_t kind = 0, number = 0;
    // One match is enough, since the list box scrolls as a whole: naming a column has the same
    // effect as naming the list box. Headers are not accepted.
    if (it.Next(&kind, &number))
        ScrollToRow(row, toTop);
}

bool VFormGrid::NamesItself(const VFormObjectRef* ref) const
{
    if (ref == nullptr)
        return false;
    // An object name takes precedence; the list box's variable is compared only for references
    // without one.
    if (ref->HasName())
        return MatchesOwnRef(ref);
    if (!ref->IsVariablePointer())
        return false;
    uint8_t wanted[32] = {}, own[32] = {};
    uint8_t scope = 0;
    ref->GetVariableName(wanted);
    // VariableName fills in the list box's own name and scope and must succeed before they are
    // compared. As with columns, name and scope both have to agree.
    return VariableName(own, &scope) && SameVariable(own, scope == 2, wanted, ref->GetVariableScope());
}

bool VFormGrid::MatchesRef(const VFormObjectRef* ref) const
{
    if (NamesItself(ref))
        return true;
    // The list box itself has just been ruled out, so only its columns and headers are searched.
    VGridItemIterator it(*this, ref, false, true, true);
    int32_t kind = 0, number = 0;
    return it.Next(&kind, &number);
}

void VFormGrid::SetGridLineColors(int32_t color, bool horizontal, bool vertical)
{
    if (!fView)
        return;
    // A palette index, as the other colour commands take it; negative values pass.
    const int32_t rgb = PaletteRgb(color);
    // SetLineColors takes both colours at once, so a direction that was not asked for is given its
    // present colour again.
    const int32_t h = horizontal ? rgb : fView->GetHorizontalLineColor();
    const int32_t v = vertical ? rgb : fView->GetVerticalLineColor();
    fView->SetLineColors(h, v);
    fView->Invalidate(kInvalDeferred);
    InvalidateBounds(false);
}
