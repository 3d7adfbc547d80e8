// The grid view's operations on its columns and headers by column number, the lookups
// of columns by name or variable, the lists of the columns' and headers' names and
// variables for the language, and the help tip of a header.
#include "forms/listbox/VGridView.h"

#include "forms/listbox/VGridInput.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/text/TextCompare.h"
#include "language/code/CommandTips.h"
#include "language/commands/PointerValues.h"
#include "language/runtime/Arrays.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives the units as a Pascal string in the Mac character set: out[0] is the length and the
// characters start at out[1]. The default limit of 31 is also the longest name PointerTo takes.
void ToMac(const std::u16string& units, uint8_t out[256], int32_t limit = 31)
{
    VText t;
    GridUnitsToString(units, t);
    t.ToPString(out, limit, kCharSetMac);
}

bool SameObjectName(const std::u16string& own, const std::u16string& wanted)
{
    // Both names go through the same conversion, so they are compared in the same character set
    // and under the same length limit. An unnamed object never matches, not even when the wanted
    // name is empty too.
    uint8_t a[256] = {}, b[256] = {};
    ToMac(own, a);
    ToMac(wanted, b);
    return a[0] != 0 && CompareObjectNames(a, b) == 0;
}

// A variable's name and scope as a reference gives them ("<>" before an interprocess
// name when the kind is not given).
void ParseWanted(const VString& name, int32_t kind, uint8_t out[256], int32_t* scope)
{
    *scope = VEngine::ClassifyVariableName(out, name, kind);
    // SameVariable turns the stored scope into process scope in the same way, so a name given
    // without a scope finds a variable bound without one.
    if (*scope == kGridScopeNotGiven)
        *scope = kGridScopeProcess;
}

// Compares a stored variable with one that ParseWanted has prepared. Only the stored scope is
// normalised here, so wantedScope must not be kGridScopeNotGiven, or nothing would match. The same
// name in two different scopes counts as two variables.
bool SameVariable(ConstStringPtr own, int32_t ownScope, ConstStringPtr wanted, int32_t wantedScope)
{
    // An empty stored name means there is no binding, so it matches nothing.
    if (own[0] == 0)
        return false;
    const int32_t scope = ownScope == kGridScopeNotGiven ? kGridScopeProcess : ownScope;
    return scope == wantedScope && CompareObjectNames(own, wanted) == 0;
}

// A language pointer to a variable of a binding or a header.
LanguageValueRecord PointerTo(ConstStringPtr name, int32_t scope)
{
    PointerTarget target;
    // A language pointer numbers its scopes by itself: 2 for interprocess, 0 for local and 1 for
    // everything else, which includes a scope that was not given.
    target.scope = uint8_t(scope == kGridScopeInterprocess ? 2 : scope == kGridScopeLocal ? 0 : 1);
    // The length byte is skipped and at most 31 characters are taken; a length byte of 40 would
    // still give 31.
    target.name.assign(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31));
    return MakePointerValue(target);
}

// The two arrays of GetColumnObjects and GetHeaderObjects, one element per column.
template <typename Element>
bool FillObjectArrays(int32_t count, LanguageValue& names, LanguageValue& pointers, Element element)
{
    // Both arrays are built in local records first. If either declaration fails, the records are
    // cleared and the caller's two values stay as they were.
    LanguageValueRecord n, p;
    if (!DeclareArray(n, kLvAlpha, count, true, 32, true) || !DeclareArray(p, kLvPointer, count, true, 0, true)) {
        ClearValue(n);
        ClearValue(p);
        return false;
    }
    // Element numbers are column numbers, so both arrays have the same length and element c of
    // each one belongs to column c.
    for (int32_t c = 1; c <= count; ++c) {
        // Name and pointer start empty on every pass, so a column the callback skips gets an empty
        // name and nothing is carried over from the column before.
        uint8_t name[256] = {};
        LanguageValueRecord pointer;
        element(c, name, pointer);
        LanguageValueRecord text = MakeAlpha(name);
        SetArrayElementAt(n, c, -1, text);
        // A column without a variable keeps the empty pointer the array starts with.
        if (pointer.type == kLvPointer)
            SetArrayElementAt(p, c, -1, pointer);
        ClearValue(text);
        ClearValue(pointer);
    }
    // The caller's old values are released before they are overwritten. The local records are not
    // cleared on this path, because the caller's values now refer to their contents.
    ClearValue(names);
    ClearValue(pointers);
    names = n;
    pointers = p;
    return true;
}

} // namespace

// ---- Lookups

bool VGridView::FindColumnByName(const std::u16string& name, int32_t* column) const
{
    *column = 0;
    // Column numbers start at 1, so the 0 set above means not found. When several columns share a
    // name, the lowest number wins.
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (const VGridColumn* g = GetColumn(c); g != nullptr && SameObjectName(g->GetName(), name)) {
            *column = c;
            return true;
        }
    return false;
}

// Finds the first column bound to the variable. The wanted name is parsed once, before the loop;
// columns without variable data are passed over, and those with an empty stored name are turned
// down by SameVariable.
bool VGridView::FindColumnByVariable(const VString& name, int32_t kind, int32_t* column) const
{
    *column = 0;
    uint8_t wanted[256] = {};
    int32_t scope = 0;
    ParseWanted(name, kind, wanted, &scope);
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (const VGridColumn* g = GetColumn(c))
            if (const VGridVarData* d = g->GetVarData(); d != nullptr && SameVariable(d->GetStoredName(), d->GetScope(), wanted, scope)) {
                *column = c;
                return true;
            }
    return false;
}

bool VGridView::FindColumnByHeaderName(const std::u16string& name, int32_t* column) const
{
    *column = 0;
    // Headers are addressed by the number of their column, so a match on the header's own object
    // name answers a column number.
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (const VGridHeader* h = GetHeader(c); h != nullptr && SameObjectName(h->GetName(), name)) {
            *column = c;
            return true;
        }
    return false;
}

bool VGridView::FindColumnByHeaderVariable(const VString& name, int32_t kind, int32_t* column) const
{
    *column = 0;
    uint8_t wanted[256] = {};
    int32_t scope = 0;
    ParseWanted(name, kind, wanted, &scope);
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (const VGridHeader* h = GetHeader(c)) {
            uint8_t own[256] = {};
            // A header keeps its variable as UTF-16 units, while a column's variable data hands
            // out a Pascal string. The name is converted here so that SameVariable can serve both.
            ToMac(h->GetStoredHeaderVariable(), own);
            if (SameVariable(own, h->GetHeaderVariableScope(), wanted, scope)) {
                *column = c;
                return true;
            }
        }
    return false;
}

bool VGridView::GetColumnObjects(LanguageValue& names, LanguageValue& pointers) const
{
    // The callback fills in one column at a time. For a missing column it returns early, and the
    // element keeps an empty name and the empty pointer, so the later elements still line up with
    // their column numbers.
    return FillObjectArrays(GetColumnCount(), names, pointers, [&](int32_t c, uint8_t* name, LanguageValueRecord& p) {
        const VGridColumn* g = GetColumn(c);
        if (g == nullptr)
            return;
        ToMac(g->GetName(), name);
        // The pointer is set only for a bound column; its type is what tells FillObjectArrays to
        // store it.
        if (const VGridVarData* d = g->GetVarData(); d != nullptr && d->GetStoredName()[0] != 0)
            p = PointerTo(d->GetStoredName(), d->GetScope());
    });
}

bool VGridView::GetHeaderObjects(LanguageValue& names, LanguageValue& pointers) const
{
    return FillObjectArrays(GetColumnCount(), names, pointers, [&](int32_t c, uint8_t* name, LanguageValueRecord& p) {
        const VGridHeader* h = GetHeader(c);
        if (h == nullptr)
            return;
        ToMac(h->GetName(), name);
        // PointerTo reads a Pascal string, so the header's variable is converted into a local
        // buffer first. An empty result leaves the pointer unset.
        uint8_t variable[256] = {};
        ToMac(h->GetStoredHeaderVariable(), variable);
        if (variable[0] != 0)
            p = PointerTo(variable, h->GetHeaderVariableScope());
    });
}

// ---- Columns

namespace {

// The columns a setter acts on: every one for column 0 (when the setter allows it).
template <typename View, typename Change>
void EachColumn(View& view, int32_t column, bool allowAll, Change change)
{
    // Column 0 without allowAll is looked up like any other single number. A number that has no
    // column changes nothing and reports nothing.
    if (column == 0 && allowAll) {
        for (int32_t c = 1; c <= view.GetColumnCount(); ++c)
            if (VGridColumn* g = view.GetColumn(c))
                change(c, *g);
    } else if (VGridColumn* g = view.GetColumn(column)) {
        change(column, *g);
    }
}

} // namespace

void VGridView::SetColumnName(int32_t column, const std::u16string& name)
{
    // Column 0 does not stand for all columns here: a name picks out one column, and with a shared
    // name FindColumnByName would answer only the first.
    EachColumn(*this, column, false, [&](int32_t, VGridColumn& g) { g.SetName(name); });
}

std::u16string VGridView::GetColumnName(int32_t column) const
{
    // A missing column reads as an empty name. The other getters below likewise answer a neutral
    // value instead of failing.
    const VGridColumn* g = GetColumn(column);
    return g != nullptr ? g->GetName() : std::u16string();
}

void VGridView::SetColumnEnterable(int32_t column, bool on)
{
    // For column 0 the callback runs once per column with that column's real number, so the
    // comparison with fEditColumn and the rectangle are right for each one.
    EachColumn(*this, column, true, [&](int32_t c, VGridColumn& g) {
        // An edit of a column that stops taking entry ends without storing what was typed.
        if (!on && IsEditing() && fEditColumn == c)
            CloseCellEdit(false);
        g.SetEnterable(on);
        VRect r;
        GetColumnRect(c, r);
        InvalidateArea(r);
    });
    Invalidate(kInvalDeferred);
}

bool VGridView::IsColumnEnterable(int32_t column) const
{
    VGridColumn* g = GetColumn(column);
    return g != nullptr && g->IsEnterableText();
}

void VGridView::SetColumnEntryFilter(int32_t column, const std::u16string& filter)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetEntryFilter(filter); });
}

std::u16string VGridView::GetColumnEntryFilter(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr ? g->GetEntryFilter() : std::u16string();
}

void VGridView::SetColumnWidth(int32_t column, int16_t width)
{
    // 0 stands for all columns and is let through. Any other invalid number returns here, before
    // the layout is worked out for nothing.
    if (column != 0 && !IsColumnNumberValid(column))
        return;
    EachColumn(*this, column, true, [&](int32_t c, VGridColumn& g) {
        // The stretched column has a second width kept in fStretchedColumnWidth. It is set
        // together with the size, or it would still hold the earlier width.
        if (c == fStretchedColumn)
            fStretchedColumnWidth = width;
        // The width is stored as given; minSize and maxSize are not consulted here.
        g.size = width;
    });
    // The layout is worked out once, after the last column has its new size, and not once per
    // column.
    UpdateLayout(false);
}

int32_t VGridView::GetColumnWidth(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    // Answers GetWidthIfShown and not the size field that SetColumnWidth writes; a missing column
    // has width 0.
    return g != nullptr ? g->GetWidthIfShown() : 0;
}

void VGridView::SetColumnMinWidth(int32_t column, int16_t width)
{
    // Only the limit is stored. The column's present width and the layout stay as they are, and
    // the same holds for the maximum below.
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.minSize = width; });
}

int16_t VGridView::GetColumnMinWidth(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr ? g->minSize : int16_t(0);
}

void VGridView::SetColumnMaxWidth(int32_t column, int16_t width)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.maxSize = width; });
}

int16_t VGridView::GetColumnMaxWidth(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr ? g->maxSize : int16_t(0);
}

void VGridView::SetColumnResizable(int32_t column, bool on)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetResizable(on); });
}

bool VGridView::IsColumnResizable(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr && g->GetResizable();
}

void VGridView::SetColumnRowColors(int32_t column, const VGridColor& colors, int32_t which)
{
    // The which argument goes to CopyParts and selects the colours taken over, so one can change
    // while the other stays.
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.RowColors().CopyParts(colors, which); });
    Invalidate(kInvalDeferred);
}

VGridColor VGridView::GetColumnRowColors(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    // A missing column answers white for both colours.
    return g != nullptr ? g->RowColors() : VGridColor(0xFFFFFF, 0xFFFFFF);
}

void VGridView::SetColumnMethodNumber(int32_t column, int16_t number)
{
    // Like the name, the method number is set for one column at a time; 0 does not reach all
    // columns.
    EachColumn(*this, column, false, [&](int32_t, VGridColumn& g) { g.SetMethodNumber(number); });
}

int16_t VGridView::GetColumnMethodNumber(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr ? g->GetMethodNumber() : int16_t(0);
}

void VGridView::SetColumnEventSet(int32_t column, uint32_t low, uint32_t high)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetEventSet(low, high); });
}

void VGridView::GetColumnEventSet(int32_t column, uint32_t* low, uint32_t* high) const
{
    // The event set is two 32-bit words, word 0 being the low one. A missing column answers no
    // events.
    const VGridColumn* g = GetColumn(column);
    *low = g != nullptr ? g->GetEventWord(0) : 0;
    *high = g != nullptr ? g->GetEventWord(1) : 0;
}

void VGridView::SetColumnChoiceList(int32_t column, int16_t list)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetChoiceList(list); });
}

void VGridView::SetColumnRequiredList(int32_t column, int16_t list)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetRequiredList(list); });
}

void VGridView::SetColumnExcludedList(int32_t column, int16_t list)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetExcludedList(list); });
}

int16_t VGridView::GetColumnChoiceList(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    // This 0 belongs to a missing column. It differs from the -1 that DrawCellValue tests for a
    // list that is not set.
    return g != nullptr ? g->GetChoiceList() : int16_t(0);
}

int16_t VGridView::GetColumnRequiredList(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr ? g->GetRequiredList() : int16_t(0);
}

int16_t VGridView::GetColumnExcludedList(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr ? g->GetExcludedList() : int16_t(0);
}

void VGridView::SetColumnChoiceArray(int32_t column, std::vector<std::u16string>* items, bool adopt)
{
    // Takes ownership when adopt is set, so the list is deleted on return even if the number
    // matched no column. The caller must not use an adopted list afterwards; without adopt it
    // remains the caller's.
    std::unique_ptr<std::vector<std::u16string>> owned(adopt ? items : nullptr);
    // Every column takes its own copy; an adopted list goes when they have.
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetChoiceArray(items, false); });
}

void VGridView::SetColumnFontParts(int32_t column, const VGridFont& font, int32_t mask)
{
    // The mask selects the font parts to change, so a caller can set, say, the size and leave each
    // column its own colour.
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetFont(font, mask); });
    Invalidate(kInvalDeferred);
}

void VGridView::SetColumnFormatParts(int32_t column, const VGridFormat& format, int32_t mask)
{
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) { g.SetFormat(format, mask); });
    Invalidate(kInvalDeferred);
}

void VGridView::BindColumn(int32_t column, const VString& name, int32_t kind)
{
    VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return;
    // The binding is kept in the column's VGridVarData, which is made the first time it is needed.
    // SetColumnDataOption and GetColumnDataOption do the same, so the three can be called in any
    // order.
    if (g->GetVarData() == nullptr)
        g->SetData(new VGridVarData(), true);
    // The data is fetched again from the column, because the pointer tested above was null when it
    // had just been made.
    g->GetVarData()->SetVariableName(name, kind);
}

void VGridView::SetColumnDataOption(int32_t column, uint8_t value)
{
    VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return;
    if (g->GetVarData() == nullptr)
        g->SetData(new VGridVarData(), true);
    g->GetVarData()->SetDataType(value);
}

uint8_t VGridView::GetColumnDataOption(int32_t column)
{
    VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return 0;
    // Reading the option can change the column: one without variable data is given a new object
    // here, and the answer is that object's initial type. This is why the method is not const.
    if (g->GetVarData() == nullptr)
        g->SetData(new VGridVarData(), true);
    return g->GetVarData()->GetDataType();
}

void VGridView::GetColumnVariable(int32_t column, VString& out) const
{
    // Cleared first, so a missing column or one without variable data answers an empty name and
    // not the caller's old text.
    out.Clear();
    if (const VGridColumn* g = GetColumn(column))
        if (const VGridVarData* d = g->GetVarData())
            d->GetVariableName(out);
}

int32_t VGridView::GetColumnVariableKind(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    const VGridVarData* d = g != nullptr ? g->GetVarData() : nullptr;
    // Variable data without a name counts as unbound. SetColumnDataOption can leave a column in
    // that state, and the kind is then kGridScopeNotGiven.
    return d != nullptr && d->GetStoredName()[0] != 0 ? d->GetScope() : kGridScopeNotGiven;
}

VValue* VGridView::GetColumnValue(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    VGridData* d = g != nullptr ? g->GetData() : nullptr;
    if (d == nullptr)
        return nullptr;
    // A negative current row is read as row 0. DrawCell takes ownership of what GetValue returns,
    // so the caller of this method receives a value to delete.
    const int32_t row = d->GetCurrentRow();
    return d->GetValue(row >= 0 ? row : 0);
}

void VGridView::ResetColumnDefaults(int32_t column)
{
    VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return;
    // The width goes through its setter so that the layout follows. The 120 lies between the
    // limits of 10 and 360 set next.
    SetColumnWidth(column, 120);
    g->minSize = 10;
    g->maxSize = 360;
    // The setter creates the variable data if the column has none yet.
    SetColumnDataOption(column, 1);
    // A mask of -1 has every bit set, so all format parts are replaced.
    g->SetFormat(GridDefaultColumnFormat(), -1);
    g->SetFont(GridDefaultColumnFont(), kGridAllParts);
}

// ---- Headers

void VGridView::SetHeaderName(int32_t column, const std::u16string& name)
{
    // Nothing is redrawn, because the name is not shown; Draw paints the title.
    if (VGridHeader* h = GetHeader(column))
        h->SetName(name);
}

std::u16string VGridView::GetHeaderName(int32_t column) const
{
    const VGridHeader* h = GetHeader(column);
    return h != nullptr ? h->GetName() : std::u16string();
}

void VGridView::BindHeader(int32_t column, const VString& name, int32_t kind)
{
    if (VGridHeader* h = GetHeader(column))
        h->SetHeaderVariableName(name, kind);
}

void VGridView::GetHeaderVariable(int32_t column, VString& out) const
{
    out.Clear();
    if (const VGridHeader* h = GetHeader(column))
        h->GetHeaderVariableName(out);
}

void VGridView::GetHeaderVariableName(int32_t column, VString& out) const
{
    out.Clear();
    // Gives the stored variable text as it is, to be used with the scope from
    // GetHeaderVariableScope. GetHeaderVariable asks the header's own GetHeaderVariableName
    // instead.
    if (const VGridHeader* h = GetHeader(column))
        GridUnitsToString(h->GetStoredHeaderVariable(), out);
}

int32_t VGridView::GetHeaderVariableScope(int32_t column) const
{
    const VGridHeader* h = GetHeader(column);
    return h != nullptr ? h->GetHeaderVariableScope() : kGridScopeNotGiven;
}

void VGridView::SetHeaderTitle(int32_t column, const std::u16string& title)
{
    if (VGridHeader* h = GetHeader(column)) {
        h->SetTitle(title);
        // Headers are shown in a strip of their own, so the strip is invalidated and the cells are
        // not. There may be no strip.
        if (VCellScrolledView* strip = GetHeaderStrip())
            strip->Invalidate(kInvalDeferred);
    }
}

std::u16string VGridView::GetHeaderTitle(int32_t column) const
{
    const VGridHeader* h = GetHeader(column);
    return h != nullptr ? h->GetTitle() : std::u16string();
}

void VGridView::SetHeaderFontParts(int32_t column, const VGridFont& font, int32_t mask)
{
    // Goes through the columns to reach their headers, so that column 0 changes every header. The
    // other header setters hand their number straight to GetHeader.
    EachColumn(*this, column, true, [&](int32_t, VGridColumn& g) {
        if (VGridHeader* h = g.GetHeader())
            h->SetFont(font, mask);
    });
    Invalidate(kInvalDeferred);
}

void VGridView::GetHeaderFont(int32_t column, VGridFont& out) const
{
    // The effective font is answered, not just the parts set on this header. Without a header, the
    // default header font fills every part, so out is complete either way.
    if (const VGridHeader* h = GetHeader(column))
        h->GetEffectiveFont(out);
    else
        out.CopyParts(GridDefaultHeaderFont(), kGridAllParts);
}

void VGridView::ResetHeaderFont(int32_t column)
{
    if (VGridHeader* h = GetHeader(column))
        h->SetFont(GridDefaultHeaderFont(), kGridAllParts);
}

void VGridView::SetHeaderPictureSource(int32_t column, uint8_t source)
{
    // Draw reads 1 as a variable's name, 2 as a picture number for the storage services and 3 as
    // the number of a PICT resource. It loads no picture for other values.
    if (VGridHeader* h = GetHeader(column))
        h->SetPictureSource(source);
}

uint8_t VGridView::GetHeaderPictureSource(int32_t column) const
{
    const VGridHeader* h = GetHeader(column);
    return h != nullptr ? h->GetPictureSource() : uint8_t(0);
}

void VGridView::SetHeaderPictureReference(int32_t column, const VString& text)
{
    if (VGridHeader* h = GetHeader(column))
        h->SetPictureReference(text);
}

void VGridView::SetHeaderPictureReference(int32_t column, const VString& text, int32_t scope)
{
    // The scope matters for source 1: Draw looks the variable up only when its scope is something
    // other than kGridScopeNotGiven.
    if (VGridHeader* h = GetHeader(column))
        h->SetPictureReference(text, scope);
}

void VGridView::GetHeaderPictureReference(int32_t column, VString& out) const
{
    out.Clear();
    if (const VGridHeader* h = GetHeader(column))
        GridUnitsToString(h->GetPictureReference(), out);
}

int32_t VGridView::GetHeaderPictureVariable(int32_t column, VString& out) const
{
    out.Clear();
    const VGridHeader* h = GetHeader(column);
    // Only source 1 refers to a variable. For the other sources the reference is a number, so out
    // stays empty and no scope is given.
    if (h == nullptr || h->GetPictureSource() != 1)
        return kGridScopeNotGiven;
    GridUnitsToString(h->GetPictureReference(), out);
    return h->GetPictureScope();
}

void VGridView::SetHeaderPicturePosition(int32_t column, uint8_t position)
{
    // Draw puts the picture at the right for 2 and at the left for any other value.
    if (VGridHeader* h = GetHeader(column))
        h->SetPicturePosition(position);
}

uint8_t VGridView::GetHeaderPicturePosition(int32_t column) const
{
    const VGridHeader* h = GetHeader(column);
    return h != nullptr ? h->GetPicturePosition() : uint8_t(0);
}

void VGridView::SetHeaderTip(int32_t column, int16_t tip)
{
    if (VGridHeader* h = GetHeader(column))
        h->SetTipId(tip);
}

int16_t VGridView::GetHeaderTip(int32_t column) const
{
    const VGridHeader* h = GetHeader(column);
    return h != nullptr ? h->GetTipId() : int16_t(0);
}

void VGridView::GetHeaderTipText(int32_t column, VString& out) const
{
    out.Clear();
    const VGridHeader* h = GetHeader(column);
    if (h == nullptr)
        return;
    // The tips store answers no text for a tip number until it is built; a header read
    // with its text list and item shows that item.
    if (h->GetTipId() != 0 || h->GetTipList() == 0 || h->GetTipItem() == 0)
        return;
    Str255 text {};
    ElementListServices& s = TheElementListServices();
    // The string list is read with the process's resource file in use, and the previous file is
    // put back straight after, so that later resource lookups are not redirected.
    const int16_t previous = s.UseProcessResFile();
    TbStringListGetItem(text, h->GetTipList(), h->GetTipItem());
    s.RestoreResFile(previous);
    // Keeps the text within 254 characters, the limit ShowHeaderTip uses for its Pascal string; a
    // length of 255 becomes 254.
    text[0] = std::min<uint8_t>(text[0], 254);
    out.FromMacPString(text);
}

bool VGridView::ShowHeaderTip(int32_t x, int32_t y)
{
    VCellScrolledView* strip = GetHeaderStrip();
    // Only points within the height of the header row can show a tip, and only while the headers
    // are visible.
    if (!ColumnHeadersVisible() || strip == nullptr || y < 0 || y >= GetColumnHeaderHeight(false))
        return false;
    int32_t c = 0, r = 0;
    // Only the column is wanted, so y is passed as 0 and the row in r is not used. Where no header
    // is found, the tip text stays empty and the method answers false.
    CellAt(x, 0, &c, &r, true);
    VText text;
    GetHeaderTipText(c, text);
    if (text.GetLength() == 0)
        return false;
    uint8_t pascal[256] = {};
    text.ToPString(pascal, 254, kCharSetMac);
    TbWindow* window = strip->GetToolboxWindow();
    if (window == nullptr)
        return false;
    VRect cell;
    GetHeaderCellRect(c, cell);
    // The header cell's rectangle is relative to the strip, so the strip's origin in the window is
    // added. With origin (100, 50) and a cell at (20, 0) of 80 by 20, the anchor has top 50, left
    // 120, bottom 70 and right 200.
    int32_t wx = 0, wy = 0;
    strip->GetWindowOrigin(&wx, &wy);
    // The anchor in the window's port.
    const TbRect anchor { int16_t(wy + cell.y), int16_t(wx + cell.x), int16_t(wy + cell.y + cell.height),
        int16_t(wx + cell.x + cell.width) };
    // The window's port is made current before the tip is shown, because the anchor is given in
    // that port's coordinates.
    PortSetter port(&window->port);
    ShowCommandTip(pascal, anchor, nullptr);
    return true;
}
