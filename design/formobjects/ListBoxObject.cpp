/*
 * Implements the form editor's list box as one object around a grid view that holds the real
 * column data. Under it hangs a chain of child objects, a column child and a header child per
 * column, which store little more than a 1-based column number and pass their calls on to the
 * view. Changes to the column count must therefore touch both sides: the children are renumbered,
 * the view changes its columns, and the chain is sorted again. Properties are answered for the
 * selected columns or headers while the inside of the list box is being edited, and for the whole
 * list box otherwise. For saving, copying and running, method numbers are first brought from the
 * children into the view, whose own stream then carries the columns.
 */
#include "design/formobjects/ListBoxObject.h"

#include "design/formeditor/FormResource.h"
#include "design/formeditor/LayoutUndo.h"
#include "forms/listbox/VGridView.h"
#include "forms/runtime/FormRecords.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VIFFFile.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The tag WriteChunks opens the object's chunk with, and under which RegisterListBoxObject makes
// the reader known; the two must agree or saved list boxes are not recognised.
constexpr OSType kListBoxChunk = MakeOSType('G', 'D', 'T', 'L');
// 'STR#' 672 item 163: the undo title of the column commands.
constexpr int16_t kUndoTextsList = 672;
constexpr int16_t kColumnsUndoItem = 163;
// 'STR#' 803: the base names of new columns and headers.
constexpr int16_t kObjectNamesList = 803;
constexpr int16_t kColumnNameItem = 45;
constexpr int16_t kHeaderNameItem = 46;
// One grey for both line directions, red, green and blue all 0xAA; InitDefaults gives it to a new
// list box.
constexpr int32_t kDefaultLines = 0xAAAAAA;

// Byte 0 of a Pascal string is its length, so the characters run from index 1 up to and including
// that count. Each byte becomes one code unit of the same value, with no character set conversion.
// The bytes 3, 'a', 'b', 'c' give "abc"; a length of 0 gives an empty string.
std::u16string Units(ConstStringPtr pascal)
{
    std::u16string s;
    for (int i = 1; i <= pascal[0]; ++i)
        s.push_back(char16_t(pascal[i]));
    return s;
}

// VString counts its characters from 1, hence the loop from 1 through GetLength() inclusive.
std::u16string TextOf(const VString& s)
{
    std::u16string u;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        u.push_back(s.GetUniCharAt(i));
    return u;
}

// The way back from TextOf, used wherever the view wants a VText for a variable, font or picture
// name.
VText GridTextOf(const std::u16string& s)
{
    VText t;
    GridUnitsToString(s, t);
    return t;
}

// A colour as the property list shows it: the look's default as 0xFF000001.
int32_t ShownColor(int32_t stored) { return stored < 0 ? kDefaultColorProperty : stored; }
// The default from the property list (any value above 0xFFFFFF whose low 24 bits
// are 1) stored as `asDefault`.
int32_t StoredColor(int32_t value, int32_t asDefault)
{
    // The comparison has to be unsigned: 0xFF000001 is negative as an int32_t and would fail a
    // signed "greater than" test. 0xFF000001 has low bits 1 and a high byte, so it becomes
    // `asDefault`; plain 0x000001 is an ordinary colour and is returned as it is.
    const uint32_t u = uint32_t(value);
    return u > 0xFFFFFFu && (u & 0xFFFFFFu) == 1 ? asDefault : value;
}

// Stored codes 0, 1, 2, 3 are shown as 1, 2, 4, 3, so the last two change places. AlignmentStored
// undoes exactly this; the two must be changed together.
int32_t AlignmentShown(int32_t code) { return code == 1 ? 2 : code == 2 ? 4 : code == 3 ? 3 : 1; }
// Values outside 1 to 4 fall back to stored code 0, the same as value 1.
int32_t AlignmentStored(int32_t value) { return value == 2 ? 1 : value == 3 ? 3 : value == 4 ? 2 : 0; }

// These are the ids whose use depends on the data type of the selected columns; ColumnApplicable
// examines the columns only for them. 177 is left out of the range because it holds the hidden
// state, which does not depend on the type.
bool IsFormatProperty(int32_t id)
{
    return (id >= 170 && id <= 176) || id == 178 || id == 182 || id == 514;
}

// The id minus 370 is the event's bit number in the 64-bit event set, so 371 is bit 1 and 412 is
// bit 42. The ids have gaps, and a plain range test would claim properties that are not events.
bool IsEventProperty(int32_t id)
{
    switch (id) {
    case 371: case 373: case 374: case 383: case 384: case 385: case 386: case 387: case 390: case 391:
    case 394: case 398: case 400: case 401: case 402: case 403: case 404: case 411: case 412:
        return true;
    default:
        return false;
    }
}

// Must cover the same ids as the switches in GetFontProperty and SetFontProperty, because callers
// hand over to them as soon as this returns true.
bool IsFontProperty(int32_t id) { return id >= 230 && id <= 237; }

// Returns a copy, so callers may change it freely; nothing reaches the column until it is handed
// back with a mask of the changed parts. A column number that does not exist, or a column with no
// font of its own, yields the shared default font.
VGridFont FontOfColumn(const VGridView& view, int32_t column)
{
    VGridColumn* g = view.GetColumn(column);
    return g && g->GetFont() ? *g->GetFont() : GridDefaultColumnFont();
}

// Same pattern as FontOfColumn: a copy of the column's format, or the default format when the
// column or its format is absent.
VGridFormat FormatOfColumn(const VGridView& view, int32_t column)
{
    VGridColumn* g = view.GetColumn(column);
    return g && g->GetFormat() ? *g->GetFormat() : GridDefaultColumnFormat();
}

VGridFont FontOfHeader(const VGridView& view, int32_t column)
{
    VGridFont f;
    view.GetHeaderFont(column, f);
    return f;
}

// Fills `v` from one font and returns false, leaving `v` untouched, for an id that is not a font
// property.
bool GetFontProperty(const VGridFont& f, int32_t id, LayoutPropertyValue* v)
{
    switch (id) {
    // Shifted up by one so that 0 can mean no style sheet: stored -1 shows as 0 and stored 5 as 6.
    // SetFontProperty subtracts the one again.
    case 230: v->number = f.styleSheet < 0 ? 0 : f.styleSheet + 1; return true;
    // Gives both the name and the number, since SetFontProperty accepts either.
    case 231: {
        VStr<255> name;
        f.GetFontName(name);
        v->text = TextOf(name);
        v->number = f.fontNumber;
        return true;
    }
    case 232: v->number = f.size; return true;
    case 233: v->number = (f.style & 1) ? 1 : 0; return true;
    case 234: v->number = (f.style & 2) ? 1 : 0; return true;
    case 235: v->number = (f.style & 4) ? 1 : 0; return true;
    case 236: v->number = f.textColor < 0 ? kDefaultColorProperty : f.textColor; return true;
    case 237: v->number = AlignmentShown(f.alignment); return true;
    default: return false;
    }
}

// The font parts a property changes, set in `f`; 0 for none.
int32_t SetFontProperty(VGridFont& f, int32_t id, const LayoutPropertyValue& v, LayoutEditor* editor)
{
    // Changes a single style bit and leaves the others: style 5 with bit 4 switched off becomes 1.
    auto styleBit = [&](uint8_t bit) {
        f.style = uint8_t(v.number ? (f.style | bit) : (f.style & ~bit));
    };
    switch (id) {
    case 230:
        if (v.number < 1) {
            // None: the editor's default font and size.
            f.styleSheet = -1;
            // Without an editor the fallback is font 1 at size 9. A size of zero or less from the
            // editor is also replaced by 9 just below.
            f.fontNumber = editor ? editor->fDefaultText.font : 1;
            f.size = editor ? editor->fDefaultText.size : 9;
            if (f.size <= 0)
                f.size = 9;
        } else {
            f.styleSheet = int16_t(v.number - 1);
        }
        // The same three parts are reported whether a sheet was chosen or dropped, so the font
        // number and size held in `f` are written along with the sheet.
        return kGridFontStyleSheet | kGridFontNumber | kGridFontSize;
    case 231:
        // Picking a font by hand detaches it from its style sheet, and the mask must name the
        // sheet too or the view would keep the old one. A name takes precedence; the number counts
        // only when the text is empty.
        f.styleSheet = -1;
        if (!v.text.empty())
            f.SetFontName(GridTextOf(v.text));
        else
            f.fontNumber = int16_t(v.number);
        return kGridFontStyleSheet | kGridFontNumber;
    case 232:
        // A size set by hand detaches the style sheet as well.
        f.styleSheet = -1;
        f.size = int16_t(v.number);
        return kGridFontStyleSheet | kGridFontSize;
    // The style bits, the colour and the alignment leave the style sheet in place, so their masks
    // name only the one part.
    case 233: styleBit(1); return kGridFontBold;
    case 234: styleBit(2); return kGridFontItalic;
    case 235: styleBit(4); return kGridFontUnderline;
    // A font stores the default colour as -1, whereas line and row colours store it as -2;
    // ShownColor and GetFontProperty treat every negative value as the default.
    case 236: f.textColor = StoredColor(v.number, -1); return kGridFontColor;
    case 237: f.alignment = AlignmentStored(v.number); return kGridFontAlignment;
    default: return 0;
    }
}

// The answers of several objects: the first one, mixed at the first that differs.
struct CommonValue {
    // Stays false until the first Add, which lets a caller tell "no objects" from a real answer.
    bool any = false;
    LayoutPropertyValue value;
    void Add(const LayoutPropertyValue& v)
    {
        // The first value is copied whole and later ones can only set `mixed`. Adding 9, 9 and 12
        // leaves the number 9 with `mixed` set; after that further values change nothing, so loops
        // may stop early.
        if (!any) {
            value = v;
            any = true;
        } else if (!value.mixed && !(value == v)) {
            value.mixed = true;
        }
    }
};

} // namespace

// Turns the 1-based place in the property list into the stored code; choice 2 gives code 5. A
// choice outside 1 to 6 gives code 1, which is choice 4.
int32_t PictureFormatCodeOfChoice(int32_t choice)
{
    static const int32_t codes[] = { 2, 5, 3, 1, 4, 6 };
    return choice >= 1 && choice <= 6 ? codes[choice - 1] : 1;
}

// Reverses the table above. The default branch serves code 5, whose place is 2, and also unknown
// codes.
int32_t PictureFormatChoiceOfCode(int32_t code)
{
    switch (code) {
    case 1: return 4;
    case 2: return 1;
    case 3: return 3;
    case 4: return 5;
    case 6: return 6;
    default: return 2;
    }
}

// ---- Sub-objects

VGridSubObject::VGridSubObject(ListBoxObject* owner, int32_t column) : VarObject(owner ? owner->fEditor : nullptr), fColumn(column)
{
    // Only the link up to the list box is made here. The child is not yet in the list box's chain;
    // the creator has to call AppendChild.
    SetParent(owner);
}

// The cast relies on the parent being a ListBoxObject, which is the only type the constructor
// accepts as owner. Without a parent the result is null.
ListBoxObject* VGridSubObject::Owner() const { return static_cast<ListBoxObject*>(GetParent()); }

// Null for a child without an owner; the accessors below test for it and then answer with a
// default or do nothing.
VLayoutGridView* VGridSubObject::View() const { return Owner() ? &Owner()->View() : nullptr; }

// Raises the owner's change count after edits that alter what the list box shows.
void VGridSubObject::Changed()
{
    if (Owner())
        Owner()->BumpChangeCount();
}

int32_t VGridSubObject::GetColumnWidth() const { return View() ? View()->GetColumnWidth(fColumn) : 0; }

void VGridSubObject::SetColumnWidth(int16_t width)
{
    if (!View())
        return;
    View()->SetColumnWidth(fColumn, width);
    Changed();
}

// The child handles only 283 itself. Other ids go to the list box, which answers for whatever
// columns or headers are selected in its view, not particularly for this child's column;
// GetProperty and SetProperty follow the same route.
int32_t VGridSubObject::IsPropertyApplicable(int32_t id) const
{
    if (id == 283 || !Owner())
        return VarObject::IsPropertyApplicable(id);
    return Owner()->IsPropertyApplicable(id);
}

bool VGridSubObject::GetProperty(int32_t id, LayoutPropertyValue* value)
{
    if (id == 283 || !Owner())
        return VarObject::GetProperty(id, value);
    return Owner()->GetProperty(id, value);
}

bool VGridSubObject::SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw)
{
    if (id == 283 || !Owner())
        return VarObject::SetProperty(id, value, refreshList, redraw);
    return Owner()->SetProperty(id, value, refreshList, redraw);
}

// Fonts are changed by reading the current one, altering a copy and applying it with a mask, so
// parts outside the mask keep their values. CurrentFont and ApplyFont are defined separately for
// columns and headers, which lets this code serve both.
void VGridSubObject::SetStyleSheet(int16_t id)
{
    VGridFont f = CurrentFont();
    f.styleSheet = id;
    ApplyFont(f, kGridFontStyleSheet);
    Changed();
}

void VGridSubObject::GetStyleSheet(int16_t* id) const { *id = CurrentFont().styleSheet; }

void VGridSubObject::SetFont(int16_t font, int16_t alignment, int16_t size, int16_t styleBits)
{
    VGridFont f = CurrentFont();
    f.fontNumber = font;
    f.alignment = alignment;
    f.size = size;
    // Only the lowest three bits, those of bold, italic and underline, are kept.
    f.style = uint8_t(styleBits & 7);
    ApplyFont(f, 0xBE);
    Changed();
}

void VGridSubObject::GetFont(int16_t* font, int16_t* alignment, int16_t* size, int16_t* styleBits) const
{
    const VGridFont f = CurrentFont();
    *font = f.fontNumber;
    *alignment = int16_t(f.alignment);
    *size = f.size;
    *styleBits = int16_t(f.style & 7);
}

// Expects the child to have its default name already and the view to have the column;
// InsertColumns sees to both. One name serves as the column's name and as the variable it is bound
// to.
void VGridSubObjectColumn::InitDefaults()
{
    VarObject::InitDefaults();
    VLayoutGridView* v = View();
    if (!v || !v->IsColumnNumberValid(fColumn))
        return;
    const std::u16string name = Units(fVariableName);
    // The reset comes before the name and the binding so that it cannot undo them.
    v->ResetColumnDefaults(fColumn);
    v->SetColumnName(fColumn, name);
    v->BindColumn(fColumn, GridTextOf(name), kGridScopeNotGiven);
}

std::u16string VGridSubObjectColumn::GetItemName() const { return View() ? View()->GetColumnName(fColumn) : u""; }

// Names are cut to 32 code units, as in the name property (201) of SetColumnProperty.
void VGridSubObjectColumn::SetItemName(const std::u16string& name)
{
    if (View())
        View()->SetColumnName(fColumn, name.substr(0, 32));
}

void VGridSubObjectColumn::GetColors(int32_t* text, int32_t* even, int32_t* odd) const
{
    // Without a view both row colours read as white.
    const VGridColor c = View() ? View()->GetColumnRowColors(fColumn) : VGridColor(0xFFFFFF, 0xFFFFFF);
    *text = CurrentFont().textColor;
    *even = c.evenColor;
    *odd = c.oddColor;
}

// The text colour belongs to the font while the two row colours are kept apart, so two calls are
// needed. The 3 selects both row colours; SetColumnProperty passes 1 for the even one alone and 2
// for the odd one.
void VGridSubObjectColumn::SetColors(int32_t text, int32_t even, int32_t odd)
{
    if (!View())
        return;
    VGridFont f = CurrentFont();
    f.textColor = text;
    ApplyFont(f, kGridFontColor);
    View()->SetColumnRowColors(fColumn, VGridColor(even, odd), 3);
    Changed();
}

std::u16string VGridSubObjectColumn::GetVariableText() const
{
    VStr<255> name;
    if (View())
        View()->GetColumnVariable(fColumn, name);
    return TextOf(name);
}

void VGridSubObjectColumn::SetVariableText(const std::u16string& name)
{
    if (!View())
        return;
    // Only a name is given here, and the constant tells the view that no scope came with it.
    View()->BindColumn(fColumn, GridTextOf(name), kGridScopeNotGiven);
    Changed();
}

// 270 is the enterable flag and is read from the view's column; a column that does not exist reads
// as not enterable. Other flags belong to VarObject.
bool VGridSubObjectColumn::GetFlagProperty(int32_t id) const
{
    if (id == 270) {
        VGridColumn* g = View() ? View()->GetColumn(fColumn) : nullptr;
        return g && g->GetEnterable();
    }
    return VarObject::GetFlagProperty(id);
}

void VGridSubObjectColumn::SetFlagProperty(int32_t id, bool on)
{
    if (id == 270) {
        if (VGridColumn* g = View() ? View()->GetColumn(fColumn) : nullptr)
            g->SetEnterable(on);
        // Returns even when the column is missing, so 270 never reaches the base class.
        return;
    }
    VarObject::SetFlagProperty(id, on);
}

void VGridSubObjectColumn::SetEntryFilter(const std::u16string& filter)
{
    if (View())
        View()->SetColumnEntryFilter(fColumn, filter);
}

// The result says whether the column has a filter at all, which is what DrawMarkers asks; `out` is
// set in either case.
bool VGridSubObjectColumn::GetEntryFilter(std::u16string* out) const
{
    *out = View() ? View()->GetColumnEntryFilter(fColumn) : u"";
    return !out->empty();
}

void VGridSubObjectColumn::SetChoiceList(int16_t id)
{
    if (View())
        View()->SetColumnChoiceList(fColumn, id);
}
void VGridSubObjectColumn::SetRequiredList(int16_t id)
{
    if (View())
        View()->SetColumnRequiredList(fColumn, id);
}
void VGridSubObjectColumn::SetExcludedList(int16_t id)
{
    if (View())
        View()->SetColumnExcludedList(fColumn, id);
}
int16_t VGridSubObjectColumn::GetChoiceList() const { return View() ? View()->GetColumnChoiceList(fColumn) : 0; }
int16_t VGridSubObjectColumn::GetRequiredList() const { return View() ? View()->GetColumnRequiredList(fColumn) : 0; }
int16_t VGridSubObjectColumn::GetExcludedList() const { return View() ? View()->GetColumnExcludedList(fColumn) : 0; }

void VGridSubObjectColumn::SetEventSet(uint32_t low, uint32_t high)
{
    if (View())
        View()->SetColumnEventSet(fColumn, low, high);
}

// Both words are cleared first, so a child without a view reports no events.
void VGridSubObjectColumn::GetEventSet(uint32_t* low, uint32_t* high) const
{
    *low = *high = 0;
    if (View())
        View()->GetColumnEventSet(fColumn, low, high);
}

VGridFont VGridSubObjectColumn::CurrentFont() const
{
    return View() ? FontOfColumn(*View(), fColumn) : GridDefaultColumnFont();
}

// The number is checked because a child may exist while its column does not; the change is then
// dropped.
void VGridSubObjectColumn::ApplyFont(const VGridFont& font, int32_t mask)
{
    if (View() && View()->IsColumnNumberValid(fColumn))
        View()->SetColumnFontParts(fColumn, font, mask);
}

// The header counterpart of the column's defaults: one name becomes both the header's name and the
// title it shows, after the font has been reset.
void VGridSubObjectHeader::InitDefaults()
{
    VarObject::InitDefaults();
    VLayoutGridView* v = View();
    if (!v || !v->IsColumnNumberValid(fColumn))
        return;
    const std::u16string name = Units(fVariableName);
    v->ResetHeaderFont(fColumn);
    v->SetHeaderName(fColumn, name);
    v->SetHeaderTitle(fColumn, name);
}

std::u16string VGridSubObjectHeader::GetItemName() const { return View() ? View()->GetHeaderName(fColumn) : u""; }

void VGridSubObjectHeader::SetItemName(const std::u16string& name)
{
    if (View())
        View()->SetHeaderName(fColumn, name.substr(0, 32));
}

// A header has no alternating row colours, so only the text colour is real and the other two read
// as 0. SetColors ignores them likewise.
void VGridSubObjectHeader::GetColors(int32_t* text, int32_t* even, int32_t* odd) const
{
    *text = CurrentFont().textColor;
    *even = *odd = 0;
}

void VGridSubObjectHeader::SetColors(int32_t text, int32_t, int32_t)
{
    VGridFont f = CurrentFont();
    f.textColor = text;
    ApplyFont(f, kGridFontColor);
    Changed();
}

std::u16string VGridSubObjectHeader::GetVariableText() const
{
    VStr<255> name;
    if (View())
        View()->GetHeaderVariable(fColumn, name);
    return TextOf(name);
}

void VGridSubObjectHeader::SetVariableText(const std::u16string& name)
{
    if (View())
        View()->BindHeader(fColumn, GridTextOf(name), kGridScopeNotGiven);
}

// A header keeps just a tip number; the list and item of the general interface are reported as 0
// and ignored by SetTip.
void VGridSubObjectHeader::GetTip(int16_t* tip, int16_t* list, int16_t* item) const
{
    *tip = View() ? View()->GetHeaderTip(fColumn) : 0;
    *list = *item = 0;
}

void VGridSubObjectHeader::SetTip(int16_t tip, int16_t, int16_t)
{
    if (View())
        View()->SetHeaderTip(fColumn, tip);
}

VGridFont VGridSubObjectHeader::CurrentFont() const
{
    return View() ? FontOfHeader(*View(), fColumn) : GridDefaultHeaderFont();
}

// The same as for a column, but it reaches the header's font, which is separate from the font of
// the cells below it.
void VGridSubObjectHeader::ApplyFont(const VGridFont& font, int32_t mask)
{
    if (View() && View()->IsColumnNumberValid(fColumn))
        View()->SetHeaderFontParts(fColumn, font, mask);
}

// ---- The list box

void ListBoxObject::MakeView()
{
    // The view is given this object as its owner. The constructors call this before anything that
    // touches the view, since several methods use fView without testing it.
    fView = std::make_unique<VLayoutGridView>(this);
    fView->SetSize(0, 0, 0);
    // The editor's default text makes the default font of columns and headers.
    if (fEditor) {
        const TextAttributes& t = fEditor->fDefaultText;
        VGridFont f;
        // A font number or size that is zero or negative is replaced by font 1 and size 9.
        f.fontNumber = t.font > 0 ? t.font : 1;
        f.size = t.size > 0 ? t.size : 9;
        f.style = uint8_t(t.style & 7);
        // The alignment is taken over only when the default text has no style sheet. Justification
        // codes 8, 9 and 11 become 1, 2 and 3; other codes are passed on as they are, and with a
        // style sheet the alignment of a fresh VGridFont stays.
        if (t.styleSheet < 0) {
            const int16_t j = t.justification;
            f.alignment = j == 8 ? 1 : j == 9 ? 2 : j == 11 ? 3 : j;
        }
        f.textColor = 0;
        // Writes into the defaults that FontOfColumn and CurrentFont fall back to, so columns
        // without a font of their own follow the editor's default text.
        GridDefaultColumnFont().CopyParts(f, kGridAllParts);
        GridDefaultHeaderFont().CopyParts(f, kGridAllParts);
    }
}

ListBoxObject::ListBoxObject(LayoutEditor* editor) : VLayoutFrame(editor) { MakeView(); }

ListBoxObject::ListBoxObject(const LayoutObject& source, int32_t flags) : VLayoutFrame(source.fEditor)
{
    // Comes before CopyFrom because the flag methods reach into the view directly.
    MakeView();
    CopyFrom(source, flags);
    fView->ShowVerticalScrollBars(true, true);
}

ListBoxObject::ListBoxObject(const ListBoxObject& other)
    : VLayoutFrame(other), LayoutGridOwner(), fOption249(other.fOption249), fOption250(other.fOption250)
{
    // The copy names the original's method until a paste gives it its own.
    fMethodNumber = other.fMethodNumber;
    MakeView();
    // The copy's view is the original's read back from its stream.
    if (Handle h = other.ViewStream()) {
        // Also rebuilds the children from the restored columns, so the column methods can be set
        // only after it.
        RestoreViewStream(h);
        // The stream handle belongs to this constructor and is released whether or not the restore
        // worked.
        TbHandleDispose(h);
    }
    // The column methods are the sub-objects'.
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        SetColumnMethod(c, other.GetColumnMethod(c));
    // A copy in an editor has methods of its own.
    if (fEditor)
        for (int32_t c = 1; c <= GetColumnCount(); ++c)
            SetColumnMethod(c, CopyMethodResource(other.GetColumnMethod(c)));
}

ListBoxObject::~ListBoxObject()
{
    // The sub-objects go before the view they point into.
    while (LayoutObject* c = GetFirstChild()) {
        // Unlinking first makes GetFirstChild move on to the next child; that is what ends the
        // loop.
        RemoveChild(c);
        delete c;
    }
}

// Adds one column at the right end with the names and width of the caller, so the defaults of a
// new column are not wanted and `withDefaults` is false.
void ListBoxObject::AddColumn(const std::u16string& arrayName, const std::u16string& title, int16_t width)
{
    const int32_t at = GetColumnCount() + 1;
    InsertColumns(at, 1, false);
    VGridColumn* g = fView->GetColumn(at);
    // InsertColumns returns no result, so fetching the column is the test that it is there.
    if (g == nullptr)
        return;
    g->SetName(arrayName);
    // The array name becomes the column's data source as well as its name.
    g->SetData(new VGridVarData(GridTextOf(arrayName), kGridScopeNotGiven), true);
    if (VGridHeader* h = g->GetHeader())
        h->SetTitle(title);
    // Set last, once the column and its title are in place.
    fView->SetColumnOwnWidth(at, width);
}

// ---- Sub-objects

bool ListBoxObject::RemoveSubObject(LayoutObject* child)
{
    // The pointer is only compared until it is found in the chain, so an object that is not a
    // child of this list box is neither touched nor deleted and the answer is false. The view's
    // column is not removed; use DeleteColumns for that.
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext())
        if (o == child) {
            RemoveChild(child);
            delete child;
            return true;
        }
    return false;
}

// The kind, 1 for a column and 2 for a header, is tested before the cast. The chain is searched by
// number, so the answer is right only after the children have been renumbered. Null if the column
// has no child.
VGridSubObjectColumn* ListBoxObject::ColumnSubObject(int32_t column) const
{
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext())
        if (o->GetSubObjectKind() == 1 && static_cast<VGridSubObject*>(o)->GetColumnIndex() == column)
            return static_cast<VGridSubObjectColumn*>(o);
    return nullptr;
}

VGridSubObjectHeader* ListBoxObject::HeaderSubObject(int32_t column) const
{
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext())
        if (o->GetSubObjectKind() == 2 && static_cast<VGridSubObject*>(o)->GetColumnIndex() == column)
            return static_cast<VGridSubObjectHeader*>(o);
    return nullptr;
}

// New children are appended at the end of the chain, so it has to be put in order after each
// change. Inserting before a single column leaves column 2, header 2, column 1, header 1; sorting
// turns this into column 1, header 1, column 2, header 2.
void ListBoxObject::RenumberSubObjects()
{
    // The chain in column order, the column's sub-object first.
    std::vector<LayoutObject*> all;
    // The pointers are gathered first because the links are rewritten below and could not be
    // followed at the same time.
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext())
        all.push_back(o);
    std::stable_sort(all.begin(), all.end(), [](LayoutObject* a, LayoutObject* b) {
        auto* x = static_cast<VGridSubObject*>(a);
        auto* y = static_cast<VGridSubObject*>(b);
        if (x->GetColumnIndex() != y->GetColumnIndex())
            return x->GetColumnIndex() < y->GetColumnIndex();
        // Kind 1 sorts before kind 2, which puts a column directly ahead of its header.
        return x->GetSubObjectKind() < y->GetSubObjectKind();
    });
    for (size_t i = 0; i < all.size(); ++i) {
        // Both directions are rewritten for every child, with null at the two ends, so no link of
        // the former order survives.
        all[i]->SetPrevious(i > 0 ? all[i - 1] : nullptr);
        all[i]->SetNext(i + 1 < all.size() ? all[i + 1] : nullptr);
    }
    SetFirstChild(all.empty() ? nullptr : all.front());
    fColumnCount = GetColumnCount();
}

// Throws away all children and makes new ones for the columns the view now has. Used after the
// view was read from a file or stream; pointers to the former children are invalid afterwards.
void ListBoxObject::RebuildSubObjects()
{
    while (LayoutObject* c = GetFirstChild()) {
        RemoveChild(c);
        delete c;
    }
    for (int32_t c = 1; c <= GetColumnCount(); ++c) {
        auto* column = new VGridSubObjectColumn(this, c);
        // The view's stored form carries the method number, and here it returns to the child. This
        // is why the writers copy it into the view beforehand.
        column->fMethodNumber = fView->GetColumnMethodNumber(c);
        AppendChild(column);
        AppendChild(new VGridSubObjectHeader(this, c));
    }
    fColumnCount = GetColumnCount();
}

// Inserts `count` columns so that the first gets number `at`. The order matters: existing children
// make room, the view gets its columns, and only then are the new children created and given
// defaults.
void ListBoxObject::InsertColumns(int32_t at, int32_t count, bool withDefaults)
{
    if (!fView || at < 1 || count < 1)
        return;
    // A position too far right means "append": with 3 columns, 9 becomes 4.
    const int32_t where = std::min(at, GetColumnCount() + 1);
    // Children at or right of the position move up by `count` before new ones appear, so no two
    // columns share a number. Inserting 2 at position 2 turns column 3 into 5.
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext()) {
        auto* s = static_cast<VGridSubObject*>(o);
        if (s->GetColumnIndex() >= where)
            s->SetColumnIndex(s->GetColumnIndex() + count);
    }
    fView->InsertColumns(where, count, true);
    for (int32_t c = where; c < where + count; ++c) {
        auto* column = new VGridSubObjectColumn(this, c);
        auto* header = new VGridSubObjectHeader(this, c);
        AppendChild(column);
        AppendChild(header);
        if (withDefaults) {
            // The name has to exist before InitDefaults, which copies it into the view as name,
            // binding or title.
            MakeDefaultObjectName(column);
            column->InitDefaults();
            MakeDefaultObjectName(header);
            header->InitDefaults();
        }
    }
    RenumberSubObjects();
    BumpChangeCount();
}

// Removes the children of the range, closes the gap in the numbering and then removes the view's
// columns. A start outside the existing columns does nothing.
void ListBoxObject::DeleteColumns(int32_t from, int32_t count)
{
    if (!fView || !GetFirstChild() || from < 1 || from > GetColumnCount() || count < 1)
        return;
    // A count reaching past the last column is shortened: from 3 with 4 columns, 5 becomes 2.
    count = std::min(count, GetColumnCount() - from + 1);
    for (LayoutObject* o = GetFirstChild(); o;) {
        // Taken now because the child may be deleted before the loop moves on.
        LayoutObject* next = o->GetNext();
        auto* s = static_cast<VGridSubObject*>(o);
        if (s->GetColumnIndex() >= from && s->GetColumnIndex() < from + count) {
            RemoveChild(o);
            delete o;
        } else if (s->GetColumnIndex() >= from + count) {
            // Children right of the gap move left: after deleting columns 2 and 3, column 5 is 3.
            s->SetColumnIndex(s->GetColumnIndex() - count);
        }
        o = next;
    }
    fView->DeleteColumns(from, count, true, true);
    RenumberSubObjects();
    BumpChangeCount();
}

// Renumbers the children for a column moved from one place to another; the view's own column is
// not moved here. From 2 to 4, column 3 becomes 2, column 4 becomes 3 and the moved one ends as 4.
void ListBoxObject::MoveColumnSubObjects(int32_t from, int32_t to)
{
    if (from == to)
        return;
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext()) {
        auto* s = static_cast<VGridSubObject*>(o);
        const int32_t c = s->GetColumnIndex();
        // The moved column is parked at -1, a number no column has, so that it can be found again
        // once its neighbours have shifted.
        if (c == from)
            s->SetColumnIndex(-1);
        else if (to < from && c >= to && c < from)
            s->SetColumnIndex(c + 1);
        else if (to > from && c > from && c <= to)
            s->SetColumnIndex(c - 1);
    }
    // Gives the parked column and its header their final number.
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext())
        if (static_cast<VGridSubObject*>(o)->GetColumnIndex() == -1)
            static_cast<VGridSubObject*>(o)->SetColumnIndex(to);
    RenumberSubObjects();
}

// Puts the copy at the source's number, so the source itself ends one place to the right; that is
// why the code below reads from `column + 1`.
void ListBoxObject::DuplicateColumn(int32_t column)
{
    if (!fView || !fView->IsColumnNumberValid(column))
        return;
    InsertColumns(column, 1, false);
    // The source moved one place right.
    VGridColumn* source = fView->GetColumn(column + 1);
    // Both pointers are fetched after the insertion, since the source has a new number by then.
    VGridColumn* copy = fView->GetColumn(column);
    if (!source || !copy)
        return;
    copy->CopyFrom(*source);
    // The copy is named as a new column of the list box.
    if (VGridSubObjectColumn* s = ColumnSubObject(column)) {
        MakeDefaultObjectName(s);
        // A Pascal string: one length byte and room for 31 characters.
        uint8_t name[32];
        s->GetName(name);
        copy->SetName(Units(name));
    }
    // The width is transferred through the view, separately from CopyFrom.
    fView->SetColumnOwnWidth(column, fView->GetColumnOwnWidth(column + 1));
    // The method is copied as a new resource, so editing the method of one column leaves the other
    // alone.
    SetColumnMethod(column, CopyMethodResource(GetColumnMethod(column + 1)));
    fView->UpdateLayout(true);
}

// ---- Selection

std::vector<int32_t> ListBoxObject::SelectedColumns(bool headers) const
{
    // Collects the numbers in ascending order, from left to right; empty if nothing is selected.
    std::vector<int32_t> out;
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (headers ? fView->IsHeaderSelected(c) : fView->IsColumnSelected(c))
            out.push_back(c);
    return out;
}

// The view decides what is selected, and the children's flags are then set from its answer. Kinds
// other than 1 and 2 are refused, and children of the other kind keep their flags.
void ListBoxObject::SelectSubObjects(int32_t from, int32_t count, int16_t mode, int16_t kind)
{
    if (!fView || (kind != 1 && kind != 2))
        return;
    fView->SelectColumnRange(from, count, mode, kind == 2);
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext()) {
        if (o->GetSubObjectKind() != kind)
            continue;
        const int32_t c = static_cast<VGridSubObject*>(o)->GetColumnIndex();
        o->fSelected = kind == 2 ? fView->IsHeaderSelected(c) : fView->IsColumnSelected(c);
    }
    // The property list shows values of the selected columns, so it has to be read again.
    if (fEditor)
        fEditor->RefreshPropertyList(0);
}

void ListBoxObject::SelectSubObject(LayoutObject* object)
{
    // Only a direct child that is a grid sub-object gets through, which makes the cast below
    // valid.
    if (!object || object->GetParent() != this || !object->IsGridSubObject())
        return;
    auto* s = static_cast<VGridSubObject*>(object);
    // The third argument is the mode: 1 here to select, 2 in DeselectSubObject to take the column
    // out again.
    fView->SelectColumnRange(s->GetColumnIndex(), 1, 1, s->GetSubObjectKind() == 2);
    object->fSelected = 1;
}

void ListBoxObject::DeselectSubObject(LayoutObject* object)
{
    if (!object || object->GetParent() != this || !object->IsGridSubObject())
        return;
    auto* s = static_cast<VGridSubObject*>(object);
    object->fSelected = 0;
    // The pending redraw is flushed only if the view returns a nonzero result.
    if (fView->SelectColumnRange(s->GetColumnIndex(), 1, 2, s->GetSubObjectKind() == 2))
        fView->FlushPendingRedraw();
}

void ListBoxObject::EnterSubObjectEditing(LayoutEditor*)
{
    SetBuildingState(true);
    PlaceView(false);
    // The list box itself is no longer selected once its columns and headers can be.
    fSelected = 0;
}

void ListBoxObject::LeaveSubObjectEditing()
{
    SetBuildingState(false);
    // The selection is dropped in the view as well as in the children's flags, since the two have
    // to agree.
    fView->ClearSelections();
    for (LayoutObject* o = GetFirstChild(); o; o = o->GetNext())
        o->fSelected = 0;
    BumpChangeCount();
}

// Draws at most one marker per column, the first that applies in the order method, tip, style
// sheet, entry filter. With options 0x41, a column that has both a method and a style sheet gets
// 440 only.
void ListBoxObject::DrawMarkers(int32_t options)
{
    for (int32_t c = 1; c <= GetColumnCount(); ++c) {
        const int32_t width = fView->GetColumnWidth(c);
        // A column narrower than the marker gets none, as it would spill into the next one.
        if (width < kObjectMarkerSize)
            continue;
        VRect header;
        fView->GetHeaderCellRect(c, header);
        int16_t marker = 0;
        std::u16string filter;
        if ((options & 0x01) && GetColumnMethod(c) != 0)
            marker = 440;
        else if ((options & 0x02) && fView->GetHeaderTip(c) != 0)
            marker = 430;
        else if ((options & 0x40) && FontOfColumn(*fView, c).styleSheet >= 0)
            marker = 439;
        else if ((options & 0x80) && ColumnSubObject(c) && ColumnSubObject(c)->GetEntryFilter(&filter))
            marker = 442;
        if (marker == 0)
            continue;
        // The cell's rectangle is relative to the view, so the list box's own corner is added. The
        // marker is a square at the top left of the header cell: with fBounds.left 100 and
        // header.x 40, its left edge is at 140.
        TbRect at { int16_t(fBounds.top + header.y), int16_t(fBounds.left + header.x),
            int16_t(fBounds.top + header.y + kObjectMarkerSize), int16_t(fBounds.left + header.x + kObjectMarkerSize) };
        DrawObjectMarker(ColumnSubObject(c), marker, at);
    }
}

// ---- Methods

void ListBoxObject::EditColumnMethod(int32_t column)
{
    VGridSubObjectColumn* s = ColumnSubObject(column);
    if (!s || !fEditor)
        return;
    fEditor->EditObjectMethod(s);
    // The editor may have given the child another method number, so the view's copy is brought up
    // to date.
    fView->SetColumnMethodNumber(column, s->fMethodNumber);
}

int16_t ListBoxObject::GetColumnMethod(int32_t column) const
{
    VGridSubObjectColumn* s = ColumnSubObject(column);
    return s ? s->fMethodNumber : 0;
}

// The number is kept in two places, and this sets both. Without a child for the column neither is
// changed.
void ListBoxObject::SetColumnMethod(int32_t column, int16_t id)
{
    if (VGridSubObjectColumn* s = ColumnSubObject(column)) {
        s->fMethodNumber = id;
        fView->SetColumnMethodNumber(column, id);
    }
}

// Makes a copy of the method and returns its id; the column keeps its old method until the caller
// assigns the new one.
int16_t ListBoxObject::DuplicateColumnMethod(int32_t column) { return CopyMethodResource(GetColumnMethod(column)); }

void ListBoxObject::DuplicateMethodsAfterPaste(LayoutEditor*)
{
    // Until this runs, the pasted list box and its columns may still name the methods of the
    // original; afterwards each has copies of its own.
    fMethodNumber = CopyMethodResource(fMethodNumber);
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        SetColumnMethod(c, DuplicateColumnMethod(c));
}

// ---- The editor view's requests

void ListBoxObject::DoColumnCommand(int32_t command, int32_t column)
{
    // The undo command is added before the columns change, while the old state is still there to
    // be recorded.
    if (fEditor) {
        uint8_t title[256] = { 0 };
        GetIndexedString(title, kUndoTextsList, kColumnsUndoItem);
        fEditor->Undo().BeginGroupNamed(Units(title));
        fEditor->Undo().AddCommand(new UndoListBoxColumnsCountCmd(this));
    }
    switch (command) {
    // A column number below 1 is raised to 1, so the new column goes to the front.
    case VLayoutGridView::kCommandInsertColumn: InsertColumns(std::max(1, column), 1, true); break;
    case VLayoutGridView::kCommandDuplicateColumn: DuplicateColumn(column); break;
    case VLayoutGridView::kCommandDeleteColumn: DeleteColumns(column, 1); break;
    default: break;
    }
    NoteObjectChanged();
}

void ListBoxObject::NoteObjectChanged()
{
    BumpChangeCount();
    if (fEditor)
        fEditor->NoteObjectChanged(true);
}

void ListBoxObject::OpenPropertyList()
{
    if (fEditor)
        fEditor->OpenPropertyList();
}

VFrame* ListBoxObject::ViewFrame() const { return fView.get(); }

void ListBoxObject::PageEntered(int32_t oldPage)
{
    VLayoutFrame::PageEntered(oldPage);
    // Hidden columns are displayed in the editor too. The hidden property (177) therefore reads
    // the stored visibility, not what is on screen.
    fView->SetShowHiddenColumns(true);
    BumpChangeCount();
}


bool ListBoxObject::GetFlagProperty(int32_t id) const
{
    // Both scroll bar flags live in the view rather than in this object, so they are intercepted
    // before the base class.
    if (id == 238)
        return fView->LastColumnShowsVerticalBars();
    if (id == 436)
        return fView->LastRowShowsHorizontalBars();
    return VLayoutFrame::GetFlagProperty(id);
}

void ListBoxObject::SetFlagProperty(int32_t id, bool on)
{
    if (id == 238)
        fView->ShowVerticalScrollBars(on, true);
    else if (id == 436)
        fView->ShowHorizontalScrollBars(on, true);
    else
        VLayoutFrame::SetFlagProperty(id, on);
}

void ListBoxObject::InitDefaults()
{
    VLayoutFrame::InitDefaults();
    SetNameFromText(Units(fName), 2);
    fAppearance = 6;
    fView->ShowHeaders(true, false);
    fView->ShowHorizontalScrollBars(true, true);
    fView->ShowVerticalScrollBars(true, true);
    fView->SetGridLines(true, true);
    fView->SetLineColors(kDefaultLines, kDefaultLines);
    // A new list box starts with one column, created after the headers, bars and lines have been
    // set.
    InsertColumns(1, 1, true);
}

// ---- Properties

int32_t ListBoxObject::ColumnApplicable(int32_t id) const
{
    // Three answers are possible: 1 when the property applies, 0 when it is no column property at
    // all, and -1 when it is one but does not fit the selected columns.
    if (!IsListBoxColumnProperty(id))
        return 0;
    if (!IsFormatProperty(id))
        return 1;
    const std::vector<int32_t> columns = SelectedColumns(false);
    // With no column to contradict it, the property counts as applicable.
    if (columns.empty())
        return 1;
    // -1 stands for "nothing seen yet", so the first column matches whatever it holds.
    int32_t type = -1, boolean = -1, numeric = -1;
    bool sameType = true, sameBoolean = true, sameNumeric = true;
    for (int32_t c : columns) {
        int32_t t = const_cast<VLayoutGridView&>(*fView).GetColumnDataOption(c);
        // A data option of 0 is treated as 1, so the two do not count as different types.
        if (t == 0)
            t = 1;
        const int32_t b = FormatOfColumn(*fView, c).booleanDisplay;
        VGridColumn* g = fView->GetColumn(c);
        const int32_t n = g ? g->GetNumericDisplay() : 1;
        // Each column is compared with the one before it. Once a difference has cleared a flag it
        // stays cleared, so equal neighbours throughout mean that all are equal.
        sameType &= type < 0 || type == t;
        sameBoolean &= boolean < 0 || boolean == b;
        sameNumeric &= numeric < 0 || numeric == n;
        type = t, boolean = b, numeric = n;
    }
    if (!sameType)
        return -1;
    switch (id) {
    case 170: return type == 1 ? 1 : -1;
    case 171: case 182: return type == 3 ? 1 : -1;
    case 172: return type == 4 ? 1 : -1;
    case 173: return type == 5 ? 1 : -1;
    case 176: return type == 6 ? 1 : -1;
    case 178: return type == 7 ? 1 : -1;
    case 174: case 175: case 514:
        if (!sameBoolean)
            return -1;
        // For type 7 the boolean display decides between the properties: display 1 uses the true
        // and false texts (174, 175), display 2 uses the check box title (514).
        if (type == 7)
            return (id != 514 && boolean == 1) || (id == 514 && boolean == 2) ? 1 : -1;
        // A column of type 3 can use the check box title as well, provided all selected ones have
        // numeric display 2.
        if (type == 3 && id == 514)
            return sameNumeric && numeric == 2 ? 1 : -1;
        return -1;
    default: return -1;
    }
}

int32_t ListBoxObject::IsPropertyApplicable(int32_t id) const
{
    // Selected headers take precedence over selected columns, here as in GetProperty and
    // SetProperty.
    if (fSubObjectEditing && fView->AnySelected(true))
        return IsListBoxHeaderProperty(id) ? 1 : 0;
    if (fSubObjectEditing && fView->AnySelected(false))
        return ColumnApplicable(id);
    const int32_t r = VLayoutFrame::IsPropertyApplicable(id);
    // A line colour is refused with -1 while the lines it would colour are switched off; 440 below
    // does the same for the horizontal ones.
    if (r == 1 && id == 438)
        return fView->ShowsVerticalLines() ? 1 : -1;
    if (r == 1 && id == 440)
        return fView->ShowsHorizontalLines() ? 1 : -1;
    return r;
}

// There are three routes: the selected headers or columns during editing, fonts gathered over the
// whole list box, and single settings of the view or the base class. Differing values come back as
// the first one with `mixed` set.
bool ListBoxObject::GetProperty(int32_t id, LayoutPropertyValue* v)
{
    if (!fView)
        return false;
    const bool headers = fSubObjectEditing && fView->AnySelected(true);
    if (headers || (fSubObjectEditing && fView->AnySelected(false))) {
        CommonValue common;
        for (int32_t c : SelectedColumns(headers)) {
            LayoutPropertyValue one;
            // If one selected column or header does not know the property, the whole question
            // fails.
            if (!(headers ? GetHeaderProperty(c, id, &one) : GetColumnProperty(c, id, &one)))
                return false;
            common.Add(one);
            if (common.value.mixed)
                break;
        }
        *v = common.value;
        return common.any;
    }
    if (IsFontProperty(id)) {
        CommonValue columns, heads;
        // Columns and headers are gathered separately, and each loop ends as soon as its result is
        // mixed, because nothing can change after that.
        for (int32_t c = 1; c <= GetColumnCount() && !columns.value.mixed; ++c) {
            LayoutPropertyValue one;
            GetFontProperty(FontOfColumn(*fView, c), id, &one);
            columns.Add(one);
        }
        for (int32_t c = 1; c <= GetColumnCount() && !heads.value.mixed; ++c) {
            LayoutPropertyValue one;
            GetFontProperty(FontOfHeader(*fView, c), id, &one);
            heads.Add(one);
        }
        // A list box without columns shows the default column font instead of an empty value.
        if (!columns.any)
            GetFontProperty(GridDefaultColumnFont(), id, &columns.value);
        *v = columns.value;
        // The value shown is the columns'. If the headers differ among themselves or from the
        // columns, it is marked as mixed.
        if (heads.any && (heads.value.mixed || !(heads.value == columns.value)))
            v->mixed = true;
        return true;
    }
    switch (id) {
    case 238: v->number = fView->LastColumnShowsVerticalBars() ? 1 : 0; return true;
    case 249: v->number = fOption249; return true;
    case 250: v->number = fOption250; return true;
    case 431: v->number = fView->IsSortable() ? 1 : 0; return true;
    case 433: v->number = fView->GetDefaultRowHeight(); return true;
    case 434: v->number = GetColumnCount(); return true;
    case 435: v->number = fView->ColumnHeadersVisible() ? 1 : 0; return true;
    case 436: v->number = fView->LastRowShowsHorizontalBars() ? 1 : 0; return true;
    case 437: v->number = fView->ShowsVerticalLines() ? 1 : 0; return true;
    case 438: v->number = ShownColor(fView->GetVerticalLineColor()); return true;
    case 439: v->number = fView->ShowsHorizontalLines() ? 1 : 0; return true;
    case 440: v->number = ShownColor(fView->GetHorizontalLineColor()); return true;
    // Row colours are stored per column, so the list box's colour is the common one of all its
    // columns.
    case 442: case 443: {
        CommonValue common;
        for (int32_t c = 1; c <= GetColumnCount(); ++c) {
            LayoutPropertyValue one;
            GetColumnProperty(c, id, &one);
            common.Add(one);
        }
        *v = common.value;
        return true;
    }
    // Every selection mode except 1 reads as on; SetProperty writes 3 for on and 1 for off.
    case 444: v->number = fView->GetSelectionMode() != 1 ? 1 : 0; return true;
    // The three consecutive ids select row style variables 0, 1 and 2.
    case 445: case 446: case 447: {
        VStr<255> name;
        fView->GetRowStyleVariable(id - 445, name);
        v->text = TextOf(name);
        return true;
    }
    case 448: v->number = fView->GetLockedColumns(); return true;
    case 498: v->number = fView->AreRowsMovable() ? 1 : 0; return true;
    default: return VLayoutFrame::GetProperty(id, v);
    }
}

// Follows the routes of GetProperty. Besides storing the value, it works out whether the property
// list has to be read again and whether the list box has to be redrawn.
bool ListBoxObject::SetProperty(int32_t id, const LayoutPropertyValue& v, bool* refreshList, bool* redraw)
{
    if (!fView)
        return false;
    bool refresh = false, draw = false;
    const bool headers = fSubObjectEditing && fView->AnySelected(true);
    bool taken = true;
    if (headers || (fSubObjectEditing && fView->AnySelected(false))) {
        // Counts as taken if at least one selected column or header accepts the property. Every
        // one of them is tried, even after one has accepted.
        taken = false;
        for (int32_t c : SelectedColumns(headers))
            taken |= headers ? SetHeaderProperty(c, id, v, &refresh) : SetColumnProperty(c, id, v, &refresh);
        draw = taken;
    } else if (IsFontProperty(id)) {
        // A font set on the whole list box goes to all columns and all headers, but only the part
        // this id stands for.
        for (int32_t c = 1; c <= GetColumnCount(); ++c) {
            SetColumnProperty(c, id, v, &refresh);
            SetHeaderProperty(c, id, v, &refresh);
        }
        draw = true;
    } else {
        draw = true;
        switch (id) {
        case 238: fView->ShowVerticalScrollBars(v.number != 0, true); fView->UpdateLayout(true); break;
        case 249: fOption249 = uint8_t(v.number); draw = false; break;
        case 250: fOption250 = uint8_t(v.number); draw = false; break;
        case 431: fView->SetSortable(v.number != 0); draw = false; break;
        case 433: fView->SetRowHeight(int16_t(v.number), 0, kInvalDeferred); break;
        // The new count is reached at the right end: from 3 to 5 inserts two columns at 4, from 5
        // to 3 deletes two starting at 4. A negative count is taken as 0.
        case 434: {
            const int32_t n = std::max(0, v.number);
            if (n > GetColumnCount())
                InsertColumns(GetColumnCount() + 1, n - GetColumnCount(), true);
            else if (n < GetColumnCount())
                DeleteColumns(n + 1, GetColumnCount() - n);
            else
                draw = false;
            refresh = true;
            break;
        }
        case 435: fView->ShowHeaders(v.number != 0, false); break;
        case 436: fView->ShowHorizontalScrollBars(v.number != 0, true); break;
        // The view sets both directions in one call, horizontal first, so the other one is read
        // back and passed on unchanged. The list is refreshed because the line colour's
        // availability depends on this switch.
        case 437: fView->SetGridLines(fView->ShowsHorizontalLines(), v.number != 0); refresh = true; break;
        case 439: fView->SetGridLines(v.number != 0, fView->ShowsVerticalLines()); refresh = true; break;
        // The arguments are again horizontal, then vertical; each case replaces its own and keeps
        // the other.
        case 438: fView->SetLineColors(fView->GetHorizontalLineColor(), StoredColor(v.number, -2)); break;
        case 440: fView->SetLineColors(StoredColor(v.number, -2), fView->GetVerticalLineColor()); break;
        case 442: case 443:
            for (int32_t c = 1; c <= GetColumnCount(); ++c)
                SetColumnProperty(c, id, v, &refresh);
            break;
        case 444: fView->SetSelectionMode(v.number ? 3 : 1); draw = false; break;
        case 445: case 446: case 447: fView->SetRowStyleVariable(id - 445, GridTextOf(v.text)); draw = false; break;
        case 448: fView->SetLockedColumns(v.number); draw = false; break;
        case 498: fView->SetRowsMovable(v.number != 0); draw = false; break;
        // The base class receives the local flags and so decides itself about refresh and redraw.
        default: taken = VLayoutFrame::SetProperty(id, v, &refresh, &draw); break;
        }
    }
    if (refresh && fEditor)
        fEditor->RefreshPropertyList(0);
    if (draw) {
        // While the inside is edited the view is on screen and is repainted itself; otherwise a
        // higher change count marks the object as changed.
        if (fSubObjectEditing)
            fView->Invalidate(kInvalDeferred);
        else
            BumpChangeCount();
    }
    // The flags are added to the caller's, never cleared, so earlier requests survive; either
    // pointer may be null.
    if (refreshList)
        *refreshList |= refresh;
    if (redraw)
        *redraw |= draw;
    return taken;
}

bool ListBoxObject::GetColumnProperty(int32_t c, int32_t id, LayoutPropertyValue* v) const
{
    *v = LayoutPropertyValue();
    VGridColumn* g = fView ? fView->GetColumn(c) : nullptr;
    // Without such a column the answer still tells whether the id is a column property. The value
    // stays empty, except for white row colours and 1 for the numeric display.
    if (!g) {
        if (id == 442 || id == 443)
            v->number = 0xFFFFFF;
        if (id == 182)
            v->number = 1;
        return IsListBoxColumnProperty(id);
    }
    const VGridFormat f = FormatOfColumn(*fView, c);
    if (IsFontProperty(id))
        return GetFontProperty(FontOfColumn(*fView, c), id, v);
    if (IsEventProperty(id)) {
        v->number = g->IsEventEnabled(id - 370) ? 1 : 0;
        return true;
    }
    switch (id) {
    case 170: v->text = f.textFormat; return true;
    case 171: v->text = f.numberFormat; return true;
    case 172: v->number = f.dateFormat; return true;
    case 173: v->number = f.timeFormat; return true;
    case 174: v->text = f.trueText; return true;
    case 175: v->text = f.falseText; return true;
    case 176: v->number = PictureFormatChoiceOfCode(f.pictureFormat); return true;
    // The property means "hidden", the column stores "visible", so the value is turned round here
    // and in SetColumnProperty.
    case 177: v->number = g->GetStoredVisible() ? 0 : 1; return true;
    case 178: v->number = f.booleanDisplay; return true;
    case 182: v->number = g->GetNumericDisplay(); return true;
    case 201: v->text = g->GetName(); return true;
    case 241: {
        VStr<255> name;
        fView->GetColumnVariable(c, name);
        v->text = TextOf(name);
        return true;
    }
    case 270: v->number = g->GetEnterable() ? 1 : 0; return true;
    case 273: v->text = g->GetEntryFilter(); return true;
    case 277: v->number = g->GetChoiceList(); return true;
    case 278: v->number = fView->GetColumnRequiredList(c); return true;
    case 279: v->number = fView->GetColumnExcludedList(c); return true;
    case 442: v->number = ShownColor(g->RowColors().evenColor); return true;
    case 443: v->number = ShownColor(g->RowColors().oddColor); return true;
    case 451: v->number = fView->GetColumnWidth(c); return true;
    case 452: v->number = fView->GetColumnMinWidth(c); return true;
    case 453: v->number = fView->GetColumnMaxWidth(c); return true;
    case 454: v->number = g->GetResizable() ? 1 : 0; return true;
    case 512: {
        const int32_t t = const_cast<VLayoutGridView&>(*fView).GetColumnDataOption(c);
        // Options outside 2 to 7 are reported as 1, just as SetColumnProperty stores them.
        v->number = t >= 2 && t <= 7 ? t : 1;
        return true;
    }
    case 514: v->text = f.checkBoxTitle; return true;
    default: return false;
    }
}

bool ListBoxObject::SetColumnProperty(int32_t c, int32_t id, const LayoutPropertyValue& v, bool* refreshList)
{
    VGridColumn* g = fView ? fView->GetColumn(c) : nullptr;
    // Unlike the getter, the setter refuses when the column does not exist.
    if (!g)
        return false;
    if (IsFontProperty(id)) {
        VGridFont f = FontOfColumn(*fView, c);
        // A mask of 0 would mean that no part changed, and the view is then not called.
        if (const int32_t mask = SetFontProperty(f, id, v, fEditor))
            fView->SetColumnFontParts(c, f, mask);
        BumpChangeCount();
        return true;
    }
    if (IsEventProperty(id)) {
        uint32_t low = 0, high = 0;
        fView->GetColumnEventSet(c, &low, &high);
        // A toggle switches the complete event set on or off at once, including bits that have no
        // property of their own.
        if (v.toggle) {
            low = high = v.number == 1 ? 0xFFFFFFFFu : 0;
            *refreshList = true;
        } else {
            // The 64 events are split over two words. Property 404 is bit 34, which lies in the
            // high word as bit 2 with mask 4; property 371 is bit 1 of the low word with mask 2.
            const int32_t bit = id - 370;
            uint32_t& word = bit < 32 ? low : high;
            const uint32_t mask = 1u << (bit % 32);
            word = v.number == 1 ? (word | mask) : (word & ~mask);
        }
        fView->SetColumnEventSet(c, low, high);
        return true;
    }
    VGridFormat f = FormatOfColumn(*fView, c);
    // `f` is a complete copy of the format, but only the part named by the mask is written back.
    auto format = [&](int32_t mask) { fView->SetColumnFormatParts(c, f, mask); };
    switch (id) {
    case 170: f.textFormat = v.text; format(kGridFormatText); return true;
    case 171: f.numberFormat = v.text; format(kGridFormatNumber); return true;
    case 172: f.dateFormat = uint8_t(v.number); format(kGridFormatDate); return true;
    case 173: f.timeFormat = uint8_t(v.number); format(kGridFormatTime); return true;
    case 174: f.trueText = v.text; format(kGridFormatTrue); return true;
    case 175: f.falseText = v.text; format(kGridFormatFalse); return true;
    case 176: f.pictureFormat = uint8_t(PictureFormatCodeOfChoice(v.number)); format(kGridFormatPicture); return true;
    // ColumnApplicable depends on the boolean display, so the list is read again to enable or
    // disable 174, 175 and 514. The numeric display (182) needs this for 514.
    case 178: f.booleanDisplay = uint8_t(v.number); format(kGridFormatBoolean); *refreshList = true; return true;
    case 514: f.checkBoxTitle = v.text; format(kGridFormatCheckTitle); return true;
    case 177: fView->SetColumnVisible(c, v.number < 1); return true;
    case 182: g->SetNumericDisplay(uint8_t(v.number)); *refreshList = true; return true;
    case 201: fView->SetColumnName(c, v.text.substr(0, 32)); return true;
    case 241: fView->BindColumn(c, GridTextOf(v.text), kGridScopeNotGiven); BumpChangeCount(); return true;
    case 270: fView->SetColumnEnterable(c, v.number != 0); return true;
    case 273: fView->SetColumnEntryFilter(c, v.text); return true;
    // Values of 1 and below mean no list and are stored as -1; the required and excluded lists
    // follow the same rule.
    case 277: fView->SetColumnChoiceList(c, int16_t(v.number > 1 ? v.number : -1)); return true;
    case 278: fView->SetColumnRequiredList(c, int16_t(v.number > 1 ? v.number : -1)); return true;
    case 279: fView->SetColumnExcludedList(c, int16_t(v.number > 1 ? v.number : -1)); return true;
    case 442: case 443: {
        VGridColor colors = g->RowColors();
        const int32_t stored = StoredColor(v.number, -2);
        (id == 442 ? colors.evenColor : colors.oddColor) = stored;
        // Only the colour that was changed is named, so the other keeps what the column had.
        fView->SetColumnRowColors(c, colors, id == 442 ? 1 : 2);
        BumpChangeCount();
        return true;
    }
    case 451: fView->SetColumnWidth(c, int16_t(v.number)); BumpChangeCount(); return true;
    case 452: fView->SetColumnMinWidth(c, int16_t(v.number)); return true;
    case 453: fView->SetColumnMaxWidth(c, int16_t(v.number)); return true;
    case 454: fView->SetColumnResizable(c, v.number != 0); return true;
    case 512: fView->SetColumnDataOption(c, uint8_t(v.number >= 2 && v.number <= 7 ? v.number : 1)); return true;
    default: return false;
    }
}

bool ListBoxObject::GetHeaderProperty(int32_t c, int32_t id, LayoutPropertyValue* v) const
{
    *v = LayoutPropertyValue();
    // Like the getter for columns, it says whether the id is a header property at all, with an
    // empty value.
    if (!fView || !fView->IsColumnNumberValid(c))
        return IsListBoxHeaderProperty(id);
    if (IsFontProperty(id))
        return GetFontProperty(FontOfHeader(*fView, c), id, v);
    VStr<255> text;
    switch (id) {
    case 201: v->text = fView->GetHeaderName(c); return true;
    // A header has no width of its own; this is the column's, and setting it changes the cells as
    // well.
    case 214: v->number = fView->GetColumnWidth(c); return true;
    case 215: v->number = fView->GetColumnHeaderHeight(false); return true;
    case 241: fView->GetHeaderVariable(c, text); v->text = TextOf(text); return true;
    case 242: v->text = fView->GetHeaderTitle(c); return true;
    case 246: v->number = fView->GetHeaderTip(c); return true;
    case 354: fView->GetHeaderPictureReference(c, text); v->text = TextOf(text); return true;
    case 460: v->number = fView->GetHeaderPictureSource(c); return true;
    case 461: v->number = fView->GetHeaderPicturePosition(c); return true;
    default: return false;
    }
}

bool ListBoxObject::SetHeaderProperty(int32_t c, int32_t id, const LayoutPropertyValue& v, bool*)
{
    if (!fView || !fView->IsColumnNumberValid(c))
        return false;
    if (IsFontProperty(id)) {
        VGridFont f = FontOfHeader(*fView, c);
        if (const int32_t mask = SetFontProperty(f, id, v, fEditor))
            fView->SetHeaderFontParts(c, f, mask);
        BumpChangeCount();
        return true;
    }
    switch (id) {
    case 201: fView->SetHeaderName(c, v.text.substr(0, 32)); return true;
    case 214: fView->SetColumnWidth(c, int16_t(v.number)); BumpChangeCount(); return true;
    case 241: fView->BindHeader(c, GridTextOf(v.text), kGridScopeNotGiven); return true;
    case 242: fView->SetHeaderTitle(c, v.text); return true;
    case 246: fView->SetHeaderTip(c, int16_t(v.number)); return true;
    case 354: fView->SetHeaderPictureReference(c, GridTextOf(v.text)); return true;
    case 460: fView->SetHeaderPictureSource(c, uint8_t(v.number)); return true;
    case 461: fView->SetHeaderPicturePosition(c, uint8_t(v.number)); return true;
    default: return false;
    }
}

// `which` selects the variable: 0 the list box itself, 1 a column, 2 a header, 3 to 5 the row
// style variables and 6 the picture variable of a header. If nothing fits, the caller gets an
// empty name, scope 1, type code 5 and no method.
void ListBoxObject::DescribeVariable(int32_t which, int32_t column, std::u16string* name, int32_t* scope,
    int32_t* typeCode, int16_t* methodId) const
{
    name->clear();
    *scope = 1;
    *typeCode = 5;
    *methodId = 0;
    if (!fView)
        return;
    VStr<255> text;
    switch (which) {
    case 0:
        *name = GetListName().substr(0, 32);
        *scope = GetNameScope() == 2 ? 2 : 1;
        *typeCode = 22;
        *methodId = fMethodNumber;
        break;
    case 1: {
        // An early return leaves the starting values set above, so the outputs are defined in that
        // case too.
        if (!fView->IsColumnNumberValid(column))
            return;
        fView->GetColumnVariable(column, text);
        *name = TextOf(text);
        VGridColumn* g = fView->GetColumn(column);
        *scope = g && g->GetData() ? fView->GetColumnVariableKind(column) : 10;
        // Indexed by the column's data option, 0 to 7; option 3, for example, gives 16. Other
        // options fall back to 5, the value of entry 0.
        static const int32_t types[] = { 5, 21, 18, 16, 17, 16, 19, 22 };
        const int32_t t = const_cast<VLayoutGridView&>(*fView).GetColumnDataOption(column);
        *typeCode = t >= 0 && t <= 7 ? types[t] : 5;
        *methodId = GetColumnMethod(column);
        break;
    }
    case 2:
        if (!fView->IsColumnNumberValid(column))
            return;
        fView->GetHeaderVariableName(column, text);
        *name = TextOf(text);
        *scope = fView->GetHeaderVariableScope(column);
        *typeCode = 9;
        break;
    case 3: case 4: case 5:
        // Shifts `which` to the view's 0-based index, so 4 asks for row style variable 1.
        fView->GetRowStyleVariable(which - 3, text);
        *name = TextOf(text);
        *scope = fView->GetRowStyleVariableKind(which - 3);
        *typeCode = 16;
        break;
    case 6:
        // A header has a picture variable only when its picture source is 1.
        if (!fView->IsColumnNumberValid(column) || fView->GetHeaderPictureSource(column) != 1)
            return;
        {
            // Scopes other than 1 and 2 are reported as 1.
            const int32_t s = fView->GetHeaderPictureVariable(column, text);
            *name = TextOf(text);
            *scope = s == 1 || s == 2 ? s : 1;
            *typeCode = 3;
        }
        break;
    default: break;
    }
}

// ---- Stored form

int32_t ListBoxObject::ReadChunk(FormChunkState* state, IFFContext* c)
{
    if (!fView)
        return 0;
    // The base class reads its part first. Each later step runs only while `r` is 0, so the first
    // error stops the reading of this chunk.
    int32_t r = VLayoutFrame::ReadChunk(state, c);
    // The options; a chunk may end after each group.
    if (r == 0)
        r = IFFReadBytes(c, &fOption249, 1);
    if (r == 0)
        r = IFFReadBytes(c, &fOption250, 1);
    // From here on a field is read only if bytes remain, so a shorter chunk is accepted and the
    // fields it lacks keep their present values.
    if (r == 0 && ChunkBytesLeft(c) > 0)
        r = IFFReadBytes(c, &fSetting466, 1);
    if (r == 0 && ChunkBytesLeft(c) > 0) {
        int32_t length = 0;
        r = IFFReadLongs(c, &length, 4);
        // The length comes from the file and is checked against the rest of the chunk before it is
        // used for reading or skipping.
        if (r == 0 && (length < 0 || length > ChunkBytesLeft(c)))
            r = kIFFBadFile;
        // Never more than the 8 bytes of the set; the rest is skipped.
        uint32_t events[2] = { fScriptFlags[0], fScriptFlags[1] };
        // Whole longs only, at most two. A length of 6 reads 4 bytes and skips 2; a length of 12
        // reads 8 and skips 4. A word that is not read keeps its present value.
        if (r == 0)
            r = IFFReadLongs(c, events, length < 8 ? length & ~3 : 8);
        if (r == 0 && (length & 3) != 0 && length < 8)
            r = IFFSkipBytes(c, length & 3);
        if (r == 0 && length > 8)
            r = IFFSkipBytes(c, length - 8);
        if (r == 0) {
            // The events are taken over only after the whole group was read without error.
            fScriptFlags[0] = events[0];
            fScriptFlags[1] = events[1];
            if (ChunkBytesLeft(c) > 0)
                r = IFFReadWords(c, &fMethodNumber, 2);
        }
    }
    if (r == 0 && ChunkBytesLeft(c) > 0)
        r = IFFReadBytes(c, &fFlag180, 1);
    // Negative codes are passed on as errors; a positive one is reported as a bad file.
    if (r != 0)
        return r < 0 ? r : kIFFBadFile;
    // The view's chunks follow the object's own; the columns read stay on an error.
    r = fView->ReadLayout(c);
    // Done after an error too, so that the children match the columns the view did read.
    RebuildSubObjects();
    return r;
}

int32_t ListBoxObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    if (!fView)
        return 0;
    // The children hold the current method numbers, but the view writes the columns, so the
    // numbers go there first.
    for (int32_t col = 1; col <= GetColumnCount(); ++col)
        if (VGridSubObjectColumn* s = ColumnSubObject(col))
            fView->SetColumnMethodNumber(col, s->fMethodNumber);
    int32_t r = WriteFrameChunk(c, kListBoxChunk);
    // Keeps the first error. The call inside the parentheses has already run by then, so later
    // writes are still attempted.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    // The order and sizes must match ReadChunk, which recognises the optional fields only by their
    // place in the chunk.
    go(IFFWrite8(c, fOption249));
    go(IFFWrite8(c, fOption250));
    go(IFFWrite8(c, fSetting466));
    // The length of the event set that follows; ReadChunk uses it to cope with shorter and longer
    // sets.
    go(IFFWrite32(c, 8));
    go(IFFWriteBytes(c, fScriptFlags, 8));
    go(IFFWrite16(c, fMethodNumber));
    go(IFFWrite8(c, fFlag180));
    go(IFFEndChunk(c));
    go(fView->WriteLayout(c));
    return r;
}

Handle ListBoxObject::MakeRuntimeRecord()
{
    using namespace formrec;
    if (!fView)
        return nullptr;
    // The view's stream becomes the runtime description of the columns, so the method numbers must
    // be in the view before it is made.
    for (int32_t col = 1; col <= GetColumnCount(); ++col)
        if (VGridSubObjectColumn* s = ColumnSubObject(col))
            fView->SetColumnMethodNumber(col, s->fMethodNumber);
    Handle description = ViewStream();
    if (!description)
        return nullptr;
    Handle h = NewRecord(kKindListBox, kListBoxRecordSize);
    if (!h) {
        // The description has no other owner yet and is released when the record cannot be made.
        TbHandleDispose(description);
        return nullptr;
    }
    const uint8_t state = TbHandleGetState(h);
    // The handle stays locked while bytes are copied through *h, and its former state is restored
    // at the end.
    TbHandleLock(h);
    SetByte(h, kListBoxSettingsOffset, fResizeFlags);
    SetByte(h, kListBoxSetting466Offset, fSetting466);
    // The runtime's variable name: 31 characters of 8 bits (a wider one becomes "?").
    const std::u16string& listName = GetListName();
    const size_t n = std::min<size_t>(listName.size(), 31);
    // A Pascal string in 32 bytes, one for the length and 31 for characters; the unused rest stays
    // zero. A character above 255 does not fit into a byte and is replaced.
    uint8_t variable[32] = { uint8_t(n) };
    for (size_t i = 0; i < n; ++i)
        variable[i + 1] = listName[i] < 256 ? uint8_t(listName[i]) : uint8_t('?');
    std::memcpy(*h + kListBoxVariableOffset, variable, 32);
    SetByte(h, kListBoxScopeOffset, GetNameScope() == 2 ? 2 : 1);
    SetWord(h, kListBoxMethodOffset, fMethodNumber);
    std::memcpy(*h + kListBoxEventsOffset, fScriptFlags, 8);
    SetLong(h, kListBoxAppearanceOffset, int32_t(fAppearance));
    // The record refers to the description by its 32-bit handle value, so on success the
    // description is not released here.
    SetLong(h, kListBoxDescriptionOffset, TbHandleTo32(description));
    SetLong(h, kListBoxScriptRefOffset, 0);
    TbHandleSetState(h, state);
    return h;
}

// Writes the view into a new handle that the caller has to dispose of. Null means there was no
// view, no memory or a write error; a partly written handle is never returned.
Handle ListBoxObject::ViewStream() const
{
    Handle h = fView ? TbHandleNew(0) : nullptr;
    if (!h)
        return nullptr;
    // The stream gets the address of `h`, so `h` must be used only through this variable until
    // writing is closed.
    VHandleStream out(&h);
    out.OpenWriting();
    const int32_t r = fView->WriteToStream(&out, 0);
    out.CloseWriting(true);
    if (r != 0) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

// Reads a stream made by ViewStream into the view; the handle remains the caller's.
bool ListBoxObject::RestoreViewStream(Handle h)
{
    if (!fView || !h)
        return false;
    VHandleStream in(h);
    if (in.OpenReading() != 0)
        return false;
    const int32_t r = fView->ReadFromStream(&in, 0);
    in.CloseReading();
    // The children are rebuilt even if reading failed, because the view's columns may have
    // changed; the return value reports the failure.
    RebuildSubObjects();
    BumpChangeCount();
    return r == 0;
}

void RegisterListBoxObject()
{
    // Tells the form reader how to make an empty list box for this chunk, which ReadChunk then
    // fills. With nothrow, a failed allocation of the object gives null instead of an exception.
    RegisterObjectChunk(kListBoxChunk, [](LayoutEditor* e) -> LayoutObject* { return new (std::nothrow) ListBoxObject(e); });
}
