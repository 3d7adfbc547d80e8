/*
 * Runs the form editor's property window, turning the values of the selected objects, or of the
 * form when nothing is selected, into rows and writing changed rows back. Values go from
 * ReadPropertyValue through FillValues into the rows' commands; a change comes back through
 * PropertyChanged to ApplyProperty, which records undo before it sets anything, and the rows are
 * then filled again. One dialog exists at a time, held in a global that OpenPropsDialog and
 * ClosePropsDialog manage. The domains and the list's saved state are statics built at first use.
 * Actions that open other windows are left in pendingAction for the editor's idle time.
 */
#include "design/formeditor/PropsDialog.h"
#include "design/formeditor/PropertyChoices.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormPropertiesDialog.h"
#include "design/formeditor/FormDialogLists.h"
#include "design/formeditor/FormEditorGlobals.h"
#include "design/formeditor/EditorDialogs.h"
#include "app/VSecurityManager.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "design/formeditor/FormMarkers.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formobjects/EditableObject.h"
#include "engine/records/RecordImage.h"
#include "engine/records/CurrentRecord.h"
#include "engine/EngineLowerServices.h"
#include "design/formobjects/VarObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/SubformObject.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/core/VValue.h"
#include "framework/text/IndexedStrings.h"
#include "framework/core/VArrayValue.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VTabStrip.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VFocusMgr.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The line width's property.
constexpr int32_t kLineWidthProperty = 226;
// 'STR#' 36 item 3: the object chooser's first item, before the form's name.
constexpr int16_t kFormChoiceList = 36, kFormChoiceItem = 3;
// 'STR#' 1091 item 7: a colour chooser's entry that asks for a colour.
constexpr int16_t kOtherColorItem = 7;

// Converts through a fixed buffer of 1024 bytes, which is room enough for the 255-character
// strings used here: at three UTF-8 bytes a unit they need 765 bytes and the ending zero.
std::string Utf8(const VString& s)
{
    char buffer[1024];
    s.ToCString(buffer, sizeof buffer, kCharSetUtf8);
    return buffer;
}

std::u16string Units(const std::string& utf8)
{
    VStr<255> s;
    s.FromCString(utf8.c_str(), kCharSetUtf8);
    std::u16string out;
    // Positions in a VString count from 1, so the loop runs up to and including the length.
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

std::string FromUnits(const std::u16string& text)
{
    VStr<255> s;
    // The count is capped at the string's capacity: of a text of 300 units the first 255 are
    // converted and the rest is dropped.
    s.FromUniChars(text.data(), 0, int32_t(std::min<size_t>(text.size(), 255)));
    return Utf8(s);
}

// The geometry of an object as the list shows it: left, top, right, bottom, width,
// height.
bool Geometry(const LayoutObject& o, int32_t id, int32_t* v)
{
    const TbRect& r = o.Bounds();
    switch (id) {
    case 210: *v = r.left; return true;
    case 211: *v = r.top; return true;
    case 212: *v = r.right; return true;
    case 213: *v = r.bottom; return true;
    case 214: *v = r.right - r.left; return true;
    case 215: *v = r.bottom - r.top; return true;
    default: return false;
    }
}

// New bounds for a geometry value; false (nothing changes) for a size below 1 or an
// edge that would pass the opposite one.
bool NewGeometry(const TbRect& r, int32_t id, int32_t v, TbRect* out)
{
    // The new edges are worked out on a copy, so a refused value leaves *out as the caller had it.
    TbRect n = r;
    // The old size is taken before an edge changes, because a new left or top moves the object
    // instead of stretching it: with left 10 and right 110, a left of 30 gives a right of 130.
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    auto fits = [](int32_t a) { return a >= -32000 && a <= 32000; };
    switch (id) {
    case 210: n.left = int16_t(v); n.right = int16_t(v + w); break;
    case 211: n.top = int16_t(v); n.bottom = int16_t(v + h); break;
    // Setting the right or bottom edge stretches the object and must leave at least one pixel:
    // with left 10, a right of 10 is refused and 11 gives a width of 1.
    case 212: if (v <= r.left) return false; n.right = int16_t(v); break;
    case 213: if (v <= r.top) return false; n.bottom = int16_t(v); break;
    // A width or height keeps the left or top edge and moves the opposite one: left 10 with width
    // 50 gives right 60.
    case 214: if (v < 1) return false; n.right = int16_t(r.left + v); break;
    case 215: if (v < 1) return false; n.bottom = int16_t(r.top + v); break;
    default: return false;
    }
    if (!fits(v) || !fits(int32_t(n.right)) || !fits(int32_t(n.bottom)) || !fits(r.left + v) || !fits(r.top + v))
        return false;
    *out = n;
    return true;
}

// Reads the properties that are plain numbers or flags of the form. False means the id is none of
// them, and GetFormPropertyValue then reports that the row has no value.
bool FormNumber(const FormProperties& p, int32_t id, int32_t* v)
{
    switch (id) {
    case 151: *v = p.width; return true;
    case 152: *v = p.height; return true;
    case 155: *v = p.fixedWidth; return true;
    case 156: *v = p.fixedHeight; return true;
    case 157: *v = p.minWidth; return true;
    case 158: *v = p.maxWidth; return true;
    case 159: *v = p.minHeight; return true;
    case 160: *v = p.maxHeight; return true;
    case 161: *v = p.applyFormSize; return true;
    default: return false;
    }
}

// The setting side of FormNumber. False tells ApplyProperty that the id needs more than a stored
// number, and the value goes to ApplyFormPropertyValue instead.
bool SetFormNumber(FormProperties& p, int32_t id, int32_t v)
{
    // Sizes are stored without their sign and capped to fit 16 bits: -120 becomes 120 and 40000
    // becomes 32767. For the width and height a positive number means a size given, not margins.
    // The flags below test v itself.
    const int16_t a = int16_t(std::min(std::abs(v), 32767));
    switch (id) {
    case 151: p.width = a; return true;
    case 152: p.height = a; return true;
    case 155: p.fixedWidth = v != 0; return true;
    case 156: p.fixedHeight = v != 0; return true;
    case 157: p.minWidth = a; return true;
    case 158: p.maxWidth = a; return true;
    case 159: p.minHeight = a; return true;
    case 160: p.maxHeight = a; return true;
    case 161: p.applyFormSize = v != 0; return true;
    default: return false;
    }
}

// The one property window, null while none is open. ThePropsDialog hands it out, so its callers
// must expect null.
PropsDialog* gPropsDialog = nullptr;



// The form's ids the editor sets itself.
bool FormPropertySettable(int32_t id)
{
    // The gate for the form's rows: IsFormPropertyApplicable shows a row failing it as locked, and
    // ApplyProperty refuses to set it. Id 112 lies in the gap between the ranges; marker rows pass
    // whatever their number is.
    return (id >= 150 && id <= 162) || (id >= 100 && id <= 111) || id == 113 || id == 114
        || MarkerOfProperty(id) >= 0;
}

} // namespace

// Replaces the "ask me" colour value by the colour the user picks. True means that *number can be
// used, changed or not; false means the dialog was cancelled and nothing must be set.
bool ChooseAskedColor(LayoutEditor& e, int32_t id, int32_t* number)
{
    const bool colour = id == 222 || id == 224 || id == 236 || id == 442 || id == 443;
    // The value to ask for is above 0xFFFFFF with low bits 2, as 0xFF000002. Plain 0x000002 is a
    // real colour and 0xFF000001 the automatic one, and both pass through untouched.
    if (!colour || uint32_t(*number) <= 0xFFFFFFu || (uint32_t(*number) & 0xFFFFFFu) != 2)
        return true;
    const LayoutObject* first = nullptr;
    // The dialog opens on the first selected object's colour; the walk goes on but later objects
    // change nothing.
    for (LayoutObjectIterator it(e.PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance())
        if (!first)
            first = o;
    // With nothing selected the dialog starts at black. The mask also brings the automatic colours
    // into range, -2 becoming 0xFFFFFE and -1 becoming 0xFFFFFF.
    const uint32_t rgb = first ? uint32_t(id == 222 ? first->fBackColor : first->fForeColor) & 0xFFFFFFu : 0;
    ColorDialogRequest request;
    // Properties keep red in the high byte while the dialog takes it in the low one, so red and
    // blue trade places: 0x112233 is passed as 0x332211. The answer is swapped back the same way.
    request.color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    const ColorDialogAnswer answer = HostRunColorDialog(request);
    if (!answer.confirmed)
        return false;
    *number = int32_t(((answer.color & 0xFF) << 16) | (answer.color & 0xFF00) | ((answer.color >> 16) & 0xFF));
    return true;
}

// The colours every object has (222 the back colour, 224 and 236 the fore colour) as
// properties: 0x00RRGGBB; above 0xFFFFFF with low bits 1 the automatic colour (kept as
// -2 for the back, -1 for the fore colour), which reads as 0xFF000001.
bool GetCommonColour(const LayoutObject* o, int32_t id, LayoutPropertyValue* v)
{
    if (id != 222 && id != 224 && id != 236)
        return false;
    const int32_t colour = id == 222 ? o->fBackColor : o->fForeColor;
    // The sign alone marks the automatic colour, so -1 and -2 both read as 0xFF000001 and compare
    // as equal across a selection.
    v->number = colour < 0 ? int32_t(0xFF000001u) : int32_t(uint32_t(colour) & 0xFFFFFFu);
    return true;
}

// False for an id that is not a common colour and for a value above 0xFFFFFF that is not the
// automatic one; the object and *redraw are then unchanged.
bool SetCommonColour(LayoutObject* o, int32_t id, const LayoutPropertyValue& value, bool* redraw)
{
    if (id != 222 && id != 224 && id != 236)
        return false;
    const uint32_t n = uint32_t(value.number);
    int32_t colour = int32_t(n);
    if (n > 0xFFFFFFu) {
        // Only the automatic colour; a colour still to be asked for is no value.
        if ((n & 0xFFFFFFu) != 1)
            return false;
        colour = id == 222 ? -2 : -1;
    }
    (id == 222 ? o->fBackColor : o->fForeColor) = colour;
    *redraw = true;
    return true;
}

// Sets one property of one object. Themes, name and bounds are handled here for objects of
// different classes alike, then the object's own class is asked, and the common colours come last.
// False means that nothing took the value, which ApplyProperty counts over the selection.
bool SetObjectProperty(LayoutEditor& editor, LayoutObject* o, int32_t id, const LayoutPropertyValue& value,
    bool* redraw)
{
    // A theme is a plain on or off, so a value that still carries text, or is mixed, is not taken
    // here and goes on to the class.
    if (id >= 470 && id <= 482 && value.text.empty() && !value.mixed) {
        o->Themes().Set(id, value.number != 0);
        return true;
    }
    if (id == 201) {
        const std::string name = FromUnits(value.text).substr(0, 31);
        uint8_t p[32] = { uint8_t(name.size()) };
        std::memcpy(p + 1, name.data(), name.size());
        editor.MakeUniqueObjectName(p, o);
        *redraw = true;
        return true;
    }
    // Lines are left out, as in ReadPropertyValue: their geometry rows are answered by the class's
    // own SetProperty further down.
    if (id >= 210 && id <= 215 && dynamic_cast<LineObject*>(o) == nullptr) {
        TbRect n;
        if (!NewGeometry(o->Bounds(), id, value.number, &n))
            return false;
        o->SetBounds(n);
        *redraw = true;
        return true;
    }
    bool refresh = false;
    // The classes are tried as one chain, so an object is offered to the first class that matches
    // and to no later one. Whatever that class refuses still reaches the common colours at the
    // end.
    if (auto* e = dynamic_cast<EditableObject*>(o)) {
        if (e->SetProperty(id, value, &refresh, redraw))
            return true;
    } else if (auto* d = dynamic_cast<DrawingObject*>(o)) {
        // The class works on a copy, so the next selected object gets the value as it was entered.
        LayoutPropertyValue v = value;
        if (d->SetProperty(id, v, redraw))
            return true;
    } else if (auto* sub = dynamic_cast<SubFormObject*>(o)) {
        if (sub->SetProperty(id, value, &refresh, redraw))
            return true;
    } else if (auto* g = dynamic_cast<GroupObject*>(o)) {
        if (g->SetProperty(id, value, &refresh, redraw))
            return true;
    } else if (auto* t = dynamic_cast<TextObject*>(o)) {
        LayoutPropertyValue v = value;
        if (t->SetProperty(id, v, redraw))
            return true;
    } else if (auto* image = dynamic_cast<ImageObject*>(o)) {
        LayoutPropertyValue v = value;
        if (image->SetProperty(id, v, redraw))
            return true;
    }
    // Last resort, which lets a class override the colour ids by taking them in its own
    // SetProperty.
    return SetCommonColour(o, id, value, redraw);
}


// ---- The editor's property calls

int32_t LayoutEditor::IsFormPropertyApplicable(int32_t id) const
{
    // The tables must be built before KindHasProperty looks into them. The answer is 0 for a row
    // the form does not have, -1 for one shown but locked and 1 for one that can be changed. With
    // two headers, rows 62 to 64 are open in a structure form and 62 to 63 in a user form.
    EnsurePropertyTables();
    if (!KindHasProperty(0, id))
        return 0;
    // What this editor cannot set yet is shown, not changeable.
    if (id >= 60 && id <= 162 && !FormPropertySettable(id))
        return -1;
    // Each list shows its markers and the place of one more.
    if (id >= 62 && id <= 71)
        return id - 62 < MarkerSet::Of(*this).headerCount + (userFormMode ? 0 : 1) ? 1 : -1;
    // Of the break rows those with a marker are open, in a user form one fewer: with three breaks
    // 74 to 76 in a structure form, 74 and 75 in a user form.
    if (id >= 74 && id <= 83)
        return id - 74 < MarkerSet::Of(*this).breakCount - (userFormMode ? 1 : 0) ? 1 : -1;
    // A size given (positive) or margins round the objects (not positive), one at a
    // time; the limits of a fixed side are of no use.
    // A list form's height is its markers', never a size of its own.
    const FormProperties& p = fProperties;
    // The entry is raw bytes, so the 16-bit kind is copied out instead of being read through a
    // cast pointer.
    int16_t kind = 0;
    std::memcpy(&kind, entry + kFormEntryKindOffset, 2);
    const bool listForm = kind == 2 || kind == 4;
    switch (id) {
    // The sign of the stored width decides which of the pair is open: 300 opens 151 and locks 153,
    // while 0 or -20 does the reverse. 152 and 154 share the height likewise, and both stay locked
    // for a list form.
    case 151: return p.width > 0 ? 1 : -1;
    case 152: return !listForm && p.height > 0 ? 1 : -1;
    case 153: return p.width <= 0 ? 1 : -1;
    case 154: return !listForm && p.height <= 0 ? 1 : -1;
    // A minimum and maximum mean something only while the side can change, so fixing the width or
    // height locks its two limits.
    case 157: case 158: return p.fixedWidth ? -1 : 1;
    case 159: case 160: return p.fixedHeight ? -1 : 1;
    default: return 1;
    }
}

// Sets one event bit, or the whole set when `all` is given. The result tells whether the whole set
// was changed, not whether the call worked: one event set returns false, as does an id outside the
// 64 bits.
bool LayoutEditor::SetFormEvent(int32_t commandId, bool checked, bool all)
{
    const int bit = int(commandId - 370);
    if (bit < 0 || bit > 63)
        return false;
    uint32_t* flags = fProperties.formFlags;
    // Both words are overwritten in full, including bits beyond the rows 370 to 414, which use
    // bits 0 to 44.
    if (all) {
        flags[0] = flags[1] = checked ? 0xFFFFFFFFu : 0u;
        return true;
    }
    // Event 405 is bit 35, which is bit 3 of the second word; 370 to 401 lie in the first.
    uint32_t& half = flags[bit / 32];
    const uint32_t mask = uint32_t(1) << (bit % 32);
    half = checked ? (half | mask) : (half & ~mask);
    return false;
}

// Records the present state as an undo step named after the property's row. The name comes from
// the open list, so without a dialog or a row for the id nothing is recorded and false comes back.
// The leading :: below reaches the free function of the same name.
bool LayoutEditor::RecordPropertyUndo(int32_t id)
{
    PropsDialog* dialog = ThePropsDialog();
    PropertyList* list = dialog ? dialog->List() : nullptr;
    VCommand* command = list ? list->PropertyCommand(id) : nullptr;
    if (!command)
        return false;
    VStr<255> title;
    command->GetTitle(title);
    // The title is cut to the length an undo label may have.
    std::u16string label = Units(Utf8(title));
    if (label.size() > size_t(kUndoLabelLength))
        label.resize(size_t(kUndoLabelLength));
    ::RecordPropertyUndo(*this, id, label);
    return true;
}

// Reads one property of an object, or of the form when o is null, trying the sources in the order
// SetObjectProperty uses. The value is reset first, so nothing of an earlier reading remains for
// FillValues to compare.
bool LayoutEditor::ReadPropertyValue(LayoutObject* o, int32_t id, LayoutPropertyValue* v)
{
    *v = LayoutPropertyValue {};
    if (!o)
        return GetFormPropertyValue(*this, id, v);
    int32_t n = 0;
    // A line's geometry is left to its class, matching the exception made when it is set.
    if (id >= 210 && id <= 215 && dynamic_cast<LineObject*>(o) == nullptr && Geometry(*o, id, &n)) {
        v->number = n;
        return true;
    }
    if (id >= 470 && id <= 482) {
        v->number = o->Themes().Has(id) ? 1 : 0;
        return true;
    }
    if (id == 201) {
        // Names are stored as a length byte followed by up to 31 Mac Roman characters, hence the
        // 32 bytes and the start at name + 1.
        uint8_t name[32];
        o->GetName(name);
        v->text = Units(TbMacRomanToUtf8(name + 1, name[0]));
        return true;
    }
    if (auto* e = dynamic_cast<EditableObject*>(o))
        if (e->GetProperty(id, v))
            return true;
    bool has = false;
    if (auto* d = dynamic_cast<DrawingObject*>(o))
        has = d->GetProperty(id, v);
    else if (auto* sub = dynamic_cast<SubFormObject*>(o))
        has = sub->GetProperty(id, v);
    else if (auto* t = dynamic_cast<TextObject*>(o))
        has = t->GetProperty(id, v);
    else if (auto* image = dynamic_cast<ImageObject*>(o))
        has = image->GetProperty(id, v);
    // The common colours are tried after the class, so a class that gives its own answer for a
    // colour id keeps it.
    if (!has)
        has = GetCommonColour(o, id, v);
    if (!has && id == 200) {
        // The type: the name of the object's kind.
        const std::string kind = ClassKindName(o->GetClassKind());
        // Widened byte by byte, which is right for ASCII kind names only.
        v->text = std::u16string(kind.begin(), kind.end());
        has = !kind.empty();
    }
    return has;
}

// The form's side of ReadPropertyValue: events first, then markers, then the rows with a rule of
// their own, and plain numbers last. False makes FillValues show the row empty.
bool GetFormPropertyValue(LayoutEditor& e, int32_t id, LayoutPropertyValue* v)
{
    *v = LayoutPropertyValue {};
    const FormProperties& p = e.fProperties;
    if (id >= 370 && id <= 414) {
        const int bit = int(id - 370);
        // The same layout SetFormEvent writes: 401 is bit 31 of the first word, 402 bit 0 of the
        // second.
        v->number = (bit < 32 ? p.formFlags[0] >> bit : p.formFlags[1] >> (bit - 32)) & 1;
        return true;
    }
    // A marker the form does not have yields no value, so its row is empty instead of showing 0.
    if (const int marker = MarkerOfProperty(id); marker >= 0) {
        const MarkerSet m = MarkerSet::Of(e);
        if (!m.Exists(marker))
            return false;
        v->number = m.markers[marker];
        return true;
    }
    switch (id) {
    case 83: return false;
    case 100: {
        // The length byte is capped at 31, so that reading stays inside the name field whatever
        // that byte holds.
        const uint8_t length = std::min<uint8_t>(e.entry[0], 31);
        v->text = Units(TbMacRomanToUtf8(e.entry + 1, length));
        return true;
    }
    case 101: {
        // The window's own title, or the choice of none.
        const uint8_t* title = p.windowTitle;
        if (title[0] != 0) {
            v->text = Units(TbMacRomanToUtf8(title + 1, std::min<uint8_t>(title[0], 31)));
        } else {
            uint8_t text[256] = { 0 };
            GetIndexedString(text, kEmptyChoiceList, kEmptyChoiceItem);
            v->text = Units(TbMacRomanToUtf8(text + 1, text[0]));
        }
        return true;
    }
    case 103:
    case 104: {
        int16_t who = 0;
        // Access and owner are stored as 16-bit numbers in the entry, while the rows show a place
        // in the list of users and groups.
        std::memcpy(&who, e.entry + (id == 103 ? kFormEntryAccessOffset : kFormEntryOwnerOffset), 2);
        v->number = UserOrGroupPosition(who);
        return true;
    }
    // The look counts from 0 and the row's choices from 1, so look 0 shows the first choice.
    case 106: v->number = e.fLook + 1; return true;
    case 107: v->number = FormHelpValue(e); return true;
    case 108:
    case 109: {
        int16_t bar = 0;
        std::memcpy(&bar, e.entry + kFormEntryMenuBarOffset, 2);
        // Starts at the first row, which stands if MenuBarChoices does not set another.
        int32_t row = 1;
        MenuBarChoices(bar, nullptr, &row);
        // One stored number serves two rows: 108 shows the bar's place in the list, and 109 is on
        // when the number is negative.
        v->number = id == 108 ? row : int32_t(bar < 0);
        return true;
    }
    // The first choice stands for no table, so table 3 is choice 4 and 0 or less is choice 1.
    case 110: v->number = p.inheritedTable > 0 ? p.inheritedTable + 1 : 1; return true;
    case 111: {
        // With a name the row is given text; without one it is given place 1 of the choices, and
        // FillValues handles the two forms differently.
        const uint8_t* name = p.inheritedFormName;
        if (name[0] != 0)
            v->text = Units(TbMacRomanToUtf8(name + 1, std::min<uint8_t>(name[0], 31)));
        else
            v->number = 1;
        return true;
    }
    case 113: v->number = p.userEditableId != 0 ? 1 : 0; return true;
    case 150: {
        // The object the window's size follows, or the size choice's own text.
        const uint8_t* name = p.sizeObjectName;
        if (name[0] != 0) {
            v->text = Units(TbMacRomanToUtf8(name + 1, std::min<uint8_t>(name[0], 31)));
        } else {
            uint8_t text[256] = { 0 };
            GetIndexedString(text, kFormPropertyTexts, p.width > 0 ? kSizeGivenItem : kObjectsSizeItem);
            v->text = Units(TbMacRomanToUtf8(text + 1, text[0]));
        }
        return true;
    }
    // 151 and 153 read the same stored width, since its sign only says which of them is in force:
    // a width of -20 shows as 20.
    case 151: case 153: v->number = std::abs(p.width); return true;
    case 152: case 154: v->number = std::abs(p.height); return true;
    default: break;
    }
    int32_t n = 0;
    if (!FormNumber(p, id, &n))
        return false;
    v->number = n;
    return true;
}

// Takes a row's new value from its command and gives it to the form or to the selected objects.
// True means that something was set. False covers both a refusal and work put off to
// pendingAction. *changed is set when the type or the name changed, which tells the caller to
// rebuild the object chooser.
bool LayoutEditor::ApplyProperty(int32_t id, VCommand& command, bool* changed)
{
    if (changed)
        *changed = false;
    if (!editable || IsReadOnly()) {
        Beep();
        return false;
    }
    LayoutPropertyValue value;
    VStr<255> text;
    command.GetValueText(text);
    const std::string t = Utf8(text);
    value.text = Units(t);
    // A value that arrives as a number has its text emptied, because the setters take the text as
    // a sign of a name or a choice.
    if (!command.IsValueNull() && command.GetValue()->GetKind() != kValueString) {
        value.number = command.GetLong();
        value.text.clear();
    } else {
        // A typed text counts as a number only if all of it is one: "12" gives 12 and no text, "12
        // pt" gives 12 and keeps its text, and "Times" gives 0 and keeps its text.
        char* end = nullptr;
        const long n = std::strtol(t.c_str(), &end, 10);
        // A long can be wider than 32 bits, so the number is clamped before it is narrowed. The
        // lower bound leaves out the smallest 32-bit value, whose absolute value would not fit.
        value.number = int32_t(std::clamp<long>(n, -2147483647L, 2147483647L));
        if (!t.empty() && end && *end == 0)
            value.text.clear();
        // A name chosen among the row's choices is also its place there, which the
        // properties of a choice (a list, a tip, an action...) take as their value.
        if (!value.text.empty() && command.GetChoices())
            if (const int32_t at = command.FindChoice(nullptr); at > 0)
                value.number = at;
    }
    // The events 370 to 414 exist for the form and for objects; the count decides whose are meant.
    const int32_t selected = CountSelected();
    // Option held on an event sets or clears every event.
    if (id >= 370 && id <= 414)
        value.toggle = (TbModifiersGet() & kModifierOption) != 0;
    // The form's events are finished here, so the branch marks the change itself. It returns
    // before the InvalidateArea call at the end.
    if (id >= 370 && id <= 414 && selected == 0) {
        RecordPropertyUndo(id);
        SetFormEvent(id, value.number != 0, value.toggle);
        modified = true;
        ++changeCount;
        UpdateEditMenuItems();
        return true;
    }
    // Markers take the text as typed, not the number made from it.
    if (MarkerOfProperty(id) >= 0) {
        // The marker opens its own undo step; a refusal beeps and shows the old value.
        return SetMarkerFromProperty(t, id);
    }
    if (id == kPendingFormProperties) {
        // A window of its own: at the editor's next idle moment, not inside the list.
        pendingAction = kPendingFormProperties;
        return false;
    }
    // The form's own ids apply whether or not objects are selected. The undo step is recorded only
    // after the check, so a refused row leaves none behind.
    if ((id >= 60 && id <= 162) || (id >= 370 && id <= 414 && selected == 0)) {
        if (!FormPropertySettable(id)) {
            std::fprintf(stderr, "7Q: the form property %d is not set from the property list.\n", int(id));
            Beep();
            return false;
        }
        RecordPropertyUndo(id);
        // Plain numbers are stored directly. Other rows go to ApplyFormPropertyValue, which gets
        // an empty string when the entry was a number, so that it can tell a name from a number.
        if (!SetFormNumber(fProperties, id, value.number))
            ApplyFormPropertyValue(*this, id, value.number, value.text.empty() ? std::string() : t);
    } else {
        // What remains belongs to objects, so there is nothing to set without a selection.
        if (selected == 0)
            return false;
        // The method and the variables' set-up open windows of their own: never from
        // inside the list's handling, at the editor's next idle moment.
        if (id == kMethodButtonProperty || id == kVariableSetUpProperty) {
            pendingAction = id == kMethodButtonProperty ? kPendingEditMethods : kPendingVariableSetUp;
            return false;
        }
        // Page 0 means that the row opens no toolbox page. Otherwise the page is added to the
        // action number: row 239 leaves kPendingToolboxPage + 7.
        if (const int16_t page = ToolboxPageOfProperty(id)) {
            pendingAction = kPendingToolboxPage + page;
            return false;
        }
        // Asked before the undo step is recorded, so a cancelled dialog leaves neither a change
        // nor a step.
        if (!ChooseAskedColor(*this, id, &value.number))
            return false;
        // Must come before the first object is touched, since the step has to hold the old values.
        RecordPropertyUndo(id);
        bool any = false, redraw = false;
        if (id == 200) {
            // The object type: each selected object replaced by one of the named kind,
            // a child selected inside its group too.
            std::vector<LayoutObject*> chosen;
            // The objects are collected before one is replaced, because replacing them alters the
            // lists being walked. A selected object is taken whole: the search goes into a group
            // only if the group itself is not selected.
            std::function<void(LayoutObject*)> collect = [&](LayoutObject* first) {
                for (LayoutObject* o = first; o; o = o->GetNext()) {
                    if (o->fSelected)
                        chosen.push_back(o);
                    else if (o->IsGroup())
                        collect(o->GetFirstChild());
                }
            };
            collect(PageFirst());
            const std::string kind = FromUnits(value.text);
            // The call stands before `|| any`; the other way round, the first success would skip
            // the remaining objects.
            for (LayoutObject* o : chosen)
                any = ChangeObjectKind(o, kind) != nullptr || any;
        } else {
            // As above, the call comes first so that the rest of the selection gets the value
            // after one object has taken it.
            for (LayoutObjectIterator it(PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance())
                any = SetObjectProperty(*this, o, id, value, &redraw) || any;
        }
        if (!any) {
            // Nothing took the value: the group recorded goes again.
            fUndo.Undo(*this, false);
            Beep();
            return false;
        }
        if (changed)
            *changed = id == 200 || id == 201;
    }
    // The common end for properties that were set: the count and the mark record the change, and
    // the area is drawn again.
    modified = true;
    ++changeCount;
    InvalidateArea();
    UpdateEditMenuItems();
    return true;
}

// The request is counted even when no window is open or when the window shows another editor. The
// chooser keeps its items, as Refresh(false) rebuilds them only when there are none.
void LayoutEditor::RefreshPropertyList(int32_t)
{
    ++fLog.propertyListRefreshes;
    if (PropsDialog* d = ThePropsDialog(); d && d->Editor() == this)
        d->Refresh(false);
}

void LayoutEditor::TogglePropertyDialog()
{
    if (ThePropsDialog()) {
        ClosePropsDialog();
        return;
    }
    // Set before opening, so the state already says that the list follows the selection when the
    // window is built.
    PropertyListState()[kListFollowsByte] = 1;
    OpenPropertyList();
}

void LayoutEditor::OpenPropertyList()
{
    ++fLog.propertyListOpens;
    // Only where somebody can see the window.
    if (dialog)
        OpenPropsDialog(this);
}

// ---- Domains and the saved state

namespace {
// The domains live in one static list, with a flag beside it that says whether they were read.
// PropertyDomains fills the list and ReleasePropertyDomains empties it.
std::vector<std::unique_ptr<CCustomThemeList>>& DomainList()
{
    static std::vector<std::unique_ptr<CCustomThemeList>> domains;
    return domains;
}
bool& DomainsBuilt()
{
    static bool built = false;
    return built;
}
} // namespace

// Clearing destroys the domains whose plain pointers ChooseDomain passes to the list, so those
// pointers must not be used after this call.
void ReleasePropertyDomains()
{
    DomainList().clear();
    DomainsBuilt() = false;
}

// Reads the domain resources by consecutive number from kFirstDomain until one is missing, so a
// gap ends the reading. The first two have built-in fallbacks, and the list therefore holds at
// least two domains.
const std::vector<std::unique_ptr<CCustomThemeList>>& PropertyDomains()
{
    std::vector<std::unique_ptr<CCustomThemeList>>& domains = DomainList();
    bool& built = DomainsBuilt();
    if (built)
        return domains;
    built = true;
    // Both ends are included: 2000 to 2030 gives 31 ids.
    auto range = [](int32_t from, int32_t to) {
        std::vector<int32_t> v;
        for (int32_t i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    };
    for (int16_t number = kFirstDomain;; ++number) {
        auto domain = std::make_unique<CCustomThemeList>();
        Handle h = TbResourceGet(kDomainType, number);
        bool read = false;
        if (h) {
            // A handle can be there while its data is not, hence the test of *h. Reading has to
            // finish before the resource is released.
            read = *h && domain->Read(reinterpret_cast<const uint8_t*>(*h), TbResourceGetSize(h));
            TbResourceRelease(h);
        }
        if (!read) {
            if (number == kFirstDomain)
                domain = std::make_unique<CCustomThemeList>(807, "Test", 0, 1, range(2000, 2030));
            else if (number == kFirstDomain + 1)
                domain = std::make_unique<CCustomThemeList>(808, "Xbcd", 2, 1, range(2000, 2030));
            else
                break;
        }
        domains.push_back(std::move(domain));
    }
    return domains;
}

namespace {
// The state and its "already read" flag are separate, so a missing resource is looked for once and
// not at each call.
std::vector<uint8_t>& StateBytes()
{
    static std::vector<uint8_t> state;
    return state;
}
bool& StateRead()
{
    static bool read = false;
    return read;
}
} // namespace

// The list's state as shared bytes, read from the resource at first use. Callers get a reference,
// so writing a byte changes the state for the others; SavePropertyListState puts it on disk. After
// reading it has at least kListStateHeader bytes, which is why callers can index the fixed part
// directly.
std::vector<uint8_t>& PropertyListState()
{
    std::vector<uint8_t>& state = StateBytes();
    if (!StateRead()) {
        StateRead() = true;
        Handle h = nullptr;
        if (GetResourceCopy(kListStateType, 0, &h, false) == 0 && h) {
            const int32_t size = TbHandleGetSize(h);
            // The bytes are copied into the vector, and the handle is disposed of right
            // afterwards.
            if (size > 0)
                state.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
            TbHandleDispose(h);
        }
        // A state shorter than its fixed part is as none.
        if (state.size() < size_t(kListStateHeader))
            state.assign(size_t(kListStateHeader), 0);
    }
    return state;
}

// Writes the bytes through a temporary handle, which is disposed of whether or not the writing
// succeeded. False means that no memory was to be had or that the write failed.
bool SavePropertyListState()
{
    const std::vector<uint8_t>& state = PropertyListState();
    Handle h = TbHandleNew(int32_t(state.size()));
    if (!h)
        return false;
    std::memcpy(*h, state.data(), state.size());
    const OSErr e = WriteResourceHandle(kListStateType, 0, h, false);
    TbHandleDispose(h);
    if (e != 0)
        std::fprintf(stderr, "7Q: the property list's state could not be saved (%d).\n", int(e));
    return e == 0;
}

// Drops the state in memory, including changes not yet saved; the next PropertyListState reads the
// resource again.
void ForgetPropertyListState()
{
    StateBytes().clear();
    StateRead() = false;
}

// ---- The plug-in area and the window

PropsPlugIn::PropsPlugIn(VObject* dialog) : VPlugIn(dialog, VStr<255>(kPropsListArea))
{
    SetFreeStanding(true);
    fList = new PropertyList(this);
    SetContentFrame(fList);
}

void PropsPlugIn::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VPlugIn::SetSize(width, height, redraw);
    // The list fills the whole area, so it follows each change of the area's size.
    if (fList)
        fList->SetPositionAndSize(0, 0, width, height, redraw);
}

PropsWindow::PropsWindow(PropsDialog* dialog) : VWindow(nullptr, 5, true, false, true), fDialog(dialog)
{
    // The window's commands have consecutive ids from kObjectChooserCommand to kDomainCommand.
    // They must exist before MakeControls binds controls to them.
    fCommands.Reserve(kDomainCommand);
    for (int32_t id = kObjectChooserCommand; id <= kDomainCommand; ++id)
        fCommands.NewCommand(id, VStr<255>(""));
}

// Makes the controls the program form names; objects with other names are passed over, and an
// empty form gives none. Values are set once the controls exist, and the placing comes last.
void PropsWindow::MakeControls()
{
    for (const ProgramFormObject& o : fDialog->Form().objects) {
        VControl* c = nullptr;
        VStr<255> title;
        title.FromCString(o.title.c_str(), kCharSetUtf8);
        if (o.name == "pl_b_moins" || o.name == "pl_b_plus") {
            c = new VPushButton(this, nullptr, nullptr, &title,
                o.name == "pl_b_plus" ? kNextObjectCommand : kPreviousObjectCommand);
        } else if (o.name == "dropObject") {
            auto* d = new VTextDropDown(this);
            d->BindCommand(kObjectChooserCommand);
            c = d;
        } else if (o.name == "onglet_domaine") {
            c = new VTabStrip(this, kDomainCommand);
        } else if (o.name == "chkThemes") {
            auto* box = new VCheckBox(this);
            box->BindCommand(kShowThemesCommand);
            box->SetText(title);
            c = box;
        }
        // The form's name is kept with the control, because PlaceControls finds the rectangle by
        // it.
        if (c)
            fControls.emplace_back(o.name, c);
    }
    // The domains by name, the current one chosen.
    if (VCommand* domains = fCommands.GetCommand(kDomainCommand)) {
        auto* names = new VArrayString();
        for (const auto& d : PropertyDomains()) {
            VStr<255> n;
            n.FromCString(d->Name().c_str(), kCharSetUtf8);
            names->AppendString(n);
        }
        // The choices must be in place before one can be selected. Domains count from 0 and
        // choices from 1.
        domains->SetChoices(names, false);
        if (names->GetCount() > 0)
            domains->SelectChoice(nullptr, fDialog->DomainIndex() + 1, true);
    }
    if (VCommand* themes = fCommands.GetCommand(kShowThemesCommand))
        themes->SetLong(nullptr, PropertyListState()[kListThemesByte] != 0 ? 1 : 0, true);
    PlaceControls(0);
}

VControl* PropsWindow::Control(const std::string& name) const
{
    for (const auto& [n, c] : fControls)
        if (n == name)
            return c;
    return nullptr;
}

// Works out each control's rectangle from the form and the window's present size; a control
// without an object in the form stays where it is.
void PropsWindow::PlaceControls(int16_t redraw)
{
    for (const auto& [name, c] : fControls)
        if (const ProgramFormObject* o = fDialog->Form().Find(name)) {
            const TbRect r = PlacedRect(fDialog->Form(), *o, GetWidth(), GetHeight());
            c->SetPositionAndSize(r.left, r.top, r.right - r.left, r.bottom - r.top, redraw);
        }
}

void PropsWindow::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The window is held to at least 160 by 120. The code below asks for the window's real size
    // instead of using the arguments, which may be smaller.
    VWindow::SetSize(std::max(width, 160), std::max(height, 120), redraw);
    if (fDialog)
        PlaceControls(redraw);
    if (fDialog && fDialog->PlugIn()) {
        // The values go top, left, bottom, right. This is the whole window, used when the form
        // gives no rectangle for the list.
        TbRect r { 0, 0, int16_t(GetHeight()), int16_t(GetWidth()) };
        if (const ProgramFormObject* o = fDialog->Form().Find(kPropsListArea))
            r = PlacedRect(fDialog->Form(), *o, GetWidth(), GetHeight());
        fDialog->PlugIn()->SetPositionAndSize(r.left, r.top, r.right - r.left, r.bottom - r.top, redraw);
    }
}

bool PropsWindow::CloseBoxPressed()
{
    // This deletes the dialog, and with it this window, so no member may be touched afterwards.
    ClosePropsDialog();
    return true;
}

// Keys go to the focus manager of the list's area. If nothing there has the focus, the list asks
// for it first, so that the key is not lost.
int32_t PropsWindow::KeyDown(const TbEventRecord& key)
{
    if (fDialog && fDialog->PlugIn())
        if (VFocusMgr* focus = fDialog->PlugIn()->GetFocusMgr()) {
            if (!focus->GetFocus() && fDialog->List())
                fDialog->List()->RequestFocus();
            return focus->HandleKey(key, true);
        }
    return VWindow::KeyDown(key);
}

// Handles the window's own commands when a control sends them; other codes and senders go to the
// base class.
bool PropsWindow::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    VCommand* c = code >= kObjectChooserCommand && code <= kDomainCommand ? fCommands.GetCommand(code) : nullptr;
    if (!c || !fDialog || !sender || !sender->IsControl())
        return VWindow::Notify(sender, code, data);
    switch (code) {
    case kPreviousObjectCommand: fDialog->StepObject(-1); break;
    case kNextObjectCommand: fDialog->StepObject(1); break;
    case kObjectChooserCommand: fDialog->ChooseObject(c->FindChoice(nullptr)); break;
    case kDomainCommand:
        // The choice counts from 1 and the domain from 0. ChooseDomain updates the list without an
        // editor, so the Refresh after it is needed to bring the editor and the values back.
        fDialog->ChooseDomain(c->FindChoice(nullptr) - 1);
        fDialog->Refresh(false);
        break;
    case kShowThemesCommand: fDialog->SetShowThemes(!c->IsValueNull() && c->GetLong() == 1); break;
    default: break;
    }
    return true;
}

// Looks in the window's own commands first, then in the list's rows and then in the base class, so
// the window's ids win over rows with the same number.
VCommand* PropsWindow::FindCommand(int32_t id)
{
    if (VCommand* own = fCommands.GetCommand(id); own && id >= kObjectChooserCommand)
        return own;
    if (fDialog && fDialog->List())
        if (VCommand* c = fDialog->List()->PropertyCommand(id))
            return c;
    return VWindow::FindCommand(id);
}

// ---- The dialog

int32_t PropsDialog::displayOption = 1;
// 1 leaves the chooser in page and object order, 2 sorts it by name. With displayOption 2 the
// editable objects come first, with their data source, and the others follow in a group of their
// own.
int32_t PropsDialog::sortOption = 1;

PropsDialog::PropsDialog(const char* formName) : VDial7Q(nullptr, formName)
{
    KeepFormOpen(false);
}

PropsDialog::~PropsDialog()
{
    // Closing saves the list's state while the list still exists.
    CloseWindow();
    if (gPropsDialog == this)
        gPropsDialog = nullptr;
}

// Makes the list's area on the first call and returns the same one later; other area names give
// null. The handler keeps a pointer to this dialog, so the area must not outlive it.
VPlugIn* PropsDialog::CreatePlugIn(const VString& areaName)
{
    if (Utf8(areaName) != kPropsListArea)
        return nullptr;
    if (!fPlugIn) {
        fPlugIn = new PropsPlugIn(this);
        fPlugIn->List()->SetChangeHandler([this](int32_t id, VCommand& c) { PropertyChanged(id, c); });
    }
    return fPlugIn;
}

// Builds the window, puts the list's area into it, places it and restores the saved state. An open
// window is left as it is and true is returned; on failure no window remains.
bool PropsDialog::Open()
{
    if (fWindow)
        return true;
    // Without its form (a program without its resource files) the list takes the
    // whole window.
    ReadProgramForm(FormName(), &fForm);
    const ProgramForm& form = fForm;
    fWindow = new PropsWindow(this);
    VStr<255> title;
    title.FromCString("Properties", kCharSetAnsi);
    fWindow->SetText(title);
    VPlugIn* area = CreatePlugIn(VStr<255>(kPropsListArea));
    if (!area) {
        delete fWindow;
        fWindow = nullptr;
        return false;
    }
    // The area gets its window before the window is sized, because PropsWindow::SetSize is what
    // places the list.
    area->SetParent(fWindow);
    // At the right of the screen, below the menu bar and the tool bar.
    const TbRect desk = TbDesktopRect();
    const int32_t width = form.width > 0 ? form.width : 260;
    const int32_t top = desk.top + 84;
    // At least 120 high and at most what the screen leaves below the top edge: with the screen
    // from 0 to 768 the top is 84, so a form 900 high gets 680. The inner max keeps the upper
    // bound from falling below the lower one.
    const int32_t height = std::clamp<int32_t>(form.height > 0 ? form.height : 420, 120, std::max(120, desk.bottom - top - 4));
    fWindow->SetPositionAndSize(std::max<int32_t>(desk.left + 4, desk.right - width - 4), top, width, height, 0);
    fWindow->MakeControls();
    // The domain first: it fills the shown sections, onto which the saved flags go.
    ChooseDomain(fDomain);
    List()->ApplySavedState(PropertyListState());
    std::vector<uint8_t>& state = PropertyListState();
    state[kListOpenByte] = 1;
    state[kListFollowsByte] = 1;
    fWindow->SetShown(true);
    if (TbWindow* w = fWindow->GetToolboxWindow())
        TbWindowSelect(w);
    List()->RequestFocus();
    return true;
}

// Takes the fixed bytes from the present state, updates the open and themes bytes and lets the
// list build the new state from them. Without a list nothing is saved.
void PropsDialog::SaveState()
{
    PropertyList* list = List();
    if (!list)
        return;
    std::vector<uint8_t>& state = PropertyListState();
    uint8_t header[6];
    std::memcpy(header, state.data(), 6);
    // CloseWindow clears fWindow before it calls this, so a closing window is saved as not open.
    header[kListOpenByte] = fWindow ? 1 : 0;
    header[3] = list->ShowThemes() ? 1 : 0;
    state = list->SavedState(header);
    SavePropertyListState();
}

// The order matters: fWindow is cleared first so that the state says closed, the state is saved
// while the list can still be reached, and the area's pointer is dropped before the window is
// deleted. A second call does nothing.
void PropsDialog::CloseWindow()
{
    if (!fWindow)
        return;
    PropsWindow* w = fWindow;
    fWindow = nullptr;
    // The closing clears the open byte; the list keeps following the selection.
    SaveState();
    fPlugIn = nullptr;
    delete w;
    fEditor = nullptr;
}

void PropsDialog::ChooseDomain(int32_t index)
{
    const auto& domains = PropertyDomains();
    if (domains.empty() || !List())
        return;
    // An index outside the list is brought inside it, so "no choice", which arrives as -1, means
    // the first domain.
    fDomain = std::clamp<int32_t>(index, 0, int32_t(domains.size()) - 1);
    List()->SetDomain(domains[size_t(fDomain)].get());
    // Updated without an editor; SetEditor or Refresh supplies it and fills the values.
    List()->Update(nullptr, true);
}

// Changes the list and the state in memory; SaveState writes it out. The byte is set even when
// there is no list.
void PropsDialog::SetShowThemes(bool on)
{
    if (List())
        List()->SetShowThemes(on);
    PropertyListState()[kListThemesByte] = on ? 1 : 0;
}

// To be called when an editor goes away: fObjectRefs points to its objects, so the references must
// go with it. A call for an editor not shown here is ignored.
void PropsDialog::ForgetEditor(const LayoutEditor* editor)
{
    if (fEditor != editor)
        return;
    fEditor = nullptr;
    if (List())
        List()->ForgetEditor(editor);
    fObjectNames.clear();
    fObjectRefs.clear();
}

// Shows an editor's selection. The chooser is rebuilt only for a different editor or when it is
// empty; after objects are added or removed in the same editor, Refresh(true) is needed.
void PropsDialog::SetEditor(LayoutEditor* editor, bool refresh)
{
    const bool fresh = editor != fEditor;
    fEditor = editor;
    if (fresh || fObjectNames.empty())
        BuildObjectChoices();
    if (!List())
        return;
    List()->Update(editor, refresh);
    FillValues();
    SelectChooserItem();
}

void PropsDialog::Refresh(bool rebuildChooser)
{
    if (rebuildChooser || fObjectNames.empty())
        BuildObjectChoices();
    if (List())
        List()->Update(fEditor, true);
    // The rows are filled after the update, since that call settles which rows the list has.
    FillValues();
    SelectChooserItem();
}

// What an editable object shows or enters: "[table]field" for a field, the variable's
// name for a variable; empty when it names none.
static std::string DataSourceText(LayoutObject* o)
{
    if (auto* f = dynamic_cast<FieldObject*>(o)) {
        const TableEntry* entry = TableEntryOf(f->fTableNumber);
        // Fields count from 1; a table that is not there or a number outside its fields gives no
        // text.
        if (!entry || f->fFieldNumber < 1 || f->fFieldNumber > FieldArrayCount(entry->fieldArray))
            return std::string();
        uint8_t table[256] = { 0 };
        EngineTableName(f->fTableNumber, table);
        const uint8_t* d = FieldDescriptorAt(entry->fieldArray, f->fFieldNumber) + kFdName;
        // Both names carry a length byte in front. Field "Name" of table "Clients" gives
        // "[Clients]Name".
        return "[" + TbMacRomanToUtf8(table + 1, table[0]) + "]" + TbMacRomanToUtf8(d + 1, std::min<uint8_t>(d[0], 31));
    }
    if (auto* v = dynamic_cast<VarObject*>(o)) {
        uint8_t name[256] = { 0 };
        v->GetVariableName(name);
        return TbMacRomanToUtf8(name + 1, name[0]);
    }
    return std::string();
}

// Fills two parallel lists, the chooser's texts and the objects they stand for; they must grow
// together, as an item's place is used in both. A null object is the form in the first place and a
// separator elsewhere.
void PropsDialog::BuildObjectChoices()
{
    fObjectNames.clear();
    fObjectRefs.clear();
    // The form itself: "Form: " and its name.
    uint8_t text[256] = { 0 };
    GetIndexedString(text, kFormChoiceList, kFormChoiceItem);
    std::string first = TbMacRomanToUtf8(text + 1, text[0]);
    if (fEditor)
        first += TbMacRomanToUtf8(fEditor->entry + 1, std::min<uint8_t>(fEditor->entry[0], 31));
    fObjectNames.push_back(first);
    fObjectRefs.push_back(nullptr);
    if (!fEditor)
        return;
    struct Entry {
        std::string name;
        LayoutObject* object;
        bool editable;
    };
    std::vector<Entry> entries;
    const FormProperties& p = fEditor->fProperties;
    // Takes page 0 and the pages up to lastPage. The iterator's first argument is false here, so
    // objects that are not selected are listed too.
    for (int16_t page = 0; page <= fEditor->fPages.lastPage; ++page)
        for (LayoutObjectIterator it(fEditor->GetPageFirstObject(page), false, true, true);
             LayoutObject* o = it.Current(); it.Advance()) {
            // Only what can be selected: its layer takes a selection.
            if (o->Layer() < kLayerCount && !p.layerSelectable[o->Layer()])
                continue;
            uint8_t name[32];
            o->GetName(name);
            if (name[0] == 0)
                continue;
            std::string shown = TbMacRomanToUtf8(name + 1, name[0]);
            const bool editable = o->IsEditable();
            if (displayOption == 2 && editable)
                shown += " (" + DataSourceText(o) + ")";
            entries.push_back({ shown, o, editable });
        }
    // Equal names keep their page order. The comparison is by bytes, so capitals come before small
    // letters.
    if (sortOption == 2)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Appends one group of entries. The separator is added with the group's first entry, so an
    // empty group leaves none behind.
    auto add = [&](bool editableOnes) {
        bool separated = false;
        for (const Entry& e : entries) {
            if (displayOption == 2 && e.editable != editableOnes)
                continue;
            if (!separated) {
                fObjectNames.push_back("-");
                fObjectRefs.push_back(nullptr);
                separated = true;
            }
            fObjectNames.push_back(e.name);
            fObjectRefs.push_back(e.object);
        }
    };
    if (displayOption == 2) {
        add(true);
        add(false);
    } else {
        // Without grouping the argument is not looked at, and one pass takes the entries of both
        // kinds.
        add(true);
    }
}

// Finds the item for the selection: the object's own when exactly one is selected, otherwise item
// 1, the form. A selected object that is not listed, such as one without a name, also leaves the
// form showing. Items count from 1, hence i + 1.
void PropsDialog::SelectChooserItem()
{
    fObjectChoice = 1;
    if (fEditor && fEditor->CountSelected() == 1)
        for (size_t i = 1; i < fObjectRefs.size(); ++i)
            if (fObjectRefs[i] && fObjectRefs[i]->fSelected)
                fObjectChoice = int32_t(i + 1);
    ShowChooser();
}

void PropsDialog::ShowChooser()
{
    VCommand* c = fWindow ? fWindow->Commands().GetCommand(kObjectChooserCommand) : nullptr;
    if (!c)
        return;
    auto* names = new VArrayString();
    for (const std::string& n : fObjectNames) {
        VStr<255> t;
        t.FromCString(n.c_str(), kCharSetUtf8);
        names->AppendString(t);
    }
    c->SetChoices(names, false);
    if (fObjectChoice >= 1 && fObjectChoice <= names->GetCount())
        c->SelectChoice(nullptr, fObjectChoice, true);
}

// Moves to the item before or after the current one. A separator is stepped over: with the form,
// "-" and one object, a step from item 1 lands on item 3. Past either end it beeps and stays.
bool PropsDialog::StepObject(int32_t step)
{
    int32_t next = fObjectChoice + step;
    if (next >= 1 && next <= int32_t(fObjectNames.size()) && fObjectNames[size_t(next - 1)] == "-")
        next += step;
    if (next < 1 || next > int32_t(fObjectNames.size())) {
        TbBeep(1);
        return false;
    }
    ChooseObject(next);
    return true;
}

void PropsDialog::ChooseObject(int32_t item)
{
    if (item < 1 || item > int32_t(fObjectNames.size()))
        return;
    fObjectChoice = item;
    if (!fEditor)
        return;
    // The first item selects nothing, which makes the rows show the form.
    fEditor->SelectObject(item > 1 ? fObjectRefs[size_t(item - 1)] : nullptr);
    if (List())
        List()->Update(fEditor, true);
    FillValues();
    // Put back because a refresh during the selection may have gone through SelectChooserItem,
    // which works out an item of its own.
    fObjectChoice = item;
    ShowChooser();
}

// Fills the rows from the selection, or from the form when nothing is selected: each row's value
// is read and compared over the objects, then its choices are set, and then the value is shown.
// The choices must come before the value, as a value can be a place among them.
void PropsDialog::FillValues()
{
    PropertyList* list = List();
    if (!list)
        return;
    LayoutEditor* e = fEditor;
    std::vector<LayoutObject*> selected;
    // A child selected inside its group shows its own values.
    if (e)
        for (LayoutObjectIterator it(e->PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance())
            selected.push_back(o);
    // Also true without an editor.
    const bool readOnly = !e || !e->editable || e->IsReadOnly();
    for (TruePropertyDisplayer* item : list->AllItems()) {
        if (item->Row() == 0)
            continue;
        const int32_t id = item->GetPropertyId();
        VCommand* c = list->PropertyCommand(id);
        if (!c || !e)
            continue;
        LayoutPropertyValue first;
        bool have = false, mixed = false;
        if (selected.empty()) {
            have = e->ReadPropertyValue(nullptr, id, &first);
        } else {
            // The first object's value stands for the selection until another object differs or
            // has no such value: widths 1, 1 and 2 make the row mixed, and it is shown empty.
            have = e->ReadPropertyValue(selected[0], id, &first);
            for (size_t i = 1; i < selected.size() && have && !mixed; ++i) {
                LayoutPropertyValue other;
                if (!e->ReadPropertyValue(selected[i], id, &other) || !(other == first))
                    mixed = true;
            }
        }
        // A drop-down of a list the editor keeps gets it, the value in its terms.
        bool listedChoices = false;
        if (dynamic_cast<DropDownPropertyDisplayer*>(item)) {
            // The lists that depend on the form or selection come first: 111 counts only with
            // nothing selected, the others only with a selection. Otherwise the shared list is
            // used; it may rewrite the value in its own terms, so it gets none when the value is
            // mixed or missing.
            ChoiceNames names;
            bool listed = GetFormPropertyChoices(*e, nullptr, id, &names) && (id == 111) == selected.empty();
            if (!listed)
                if (const ChoiceNames* shared = GetPropertyChoiceList(id, have && !mixed ? &first : nullptr)) {
                    names = *shared;
                    listed = true;
                }
            if (listed) {
                auto* choices = new VArrayString();
                for (const std::u16string& name : names) {
                    VStr<255> t;
                    t.FromUniChars(name.data(), 0, int32_t(std::min<size_t>(name.size(), 255)));
                    choices->AppendString(t);
                }
                c->SetChoices(choices, false);
                listedChoices = true;
            }
        }
        // A colour's menu ends in its two named entries: the automatic colour and the
        // colour asked for (the menu answers them as 0xFF000001 and 0xFF000002).
        if (dynamic_cast<ColorPropertyDisplayer*>(item) && !c->GetChoices()) {
            auto* choices = new VArrayString();
            const std::pair<int16_t, int16_t> entries[] = { { kAutomaticColorList, 1 }, { kColorChoicesList, kOtherColorItem } };
            for (const auto& [list, index] : entries) {
                uint8_t text[256] = { 0 };
                GetIndexedString(text, list, index);
                VStr<255> t;
                const std::u16string name = Units(TbMacRomanToUtf8(text + 1, text[0]));
                t.FromUniChars(name.data(), 0, int32_t(name.size()));
                choices->AppendString(t);
            }
            c->SetChoices(choices, false);
        }
        // An edit box takes its value as text: a number shows as its digits.
        const bool asText = dynamic_cast<VEditBox*>(item->GetControl()) != nullptr;
        // The cases go from the most particular to the plainest. In a list of five choices the
        // number 3 selects the third, while 9 is no place there and is shown as a plain number.
        if (!have || mixed) {
            c->ClearValue(nullptr, true);
        } else if (listedChoices && first.text.empty() && first.number >= 1 && c->GetChoices() &&
                   first.number <= c->GetChoices()->GetCount()) {
            // A value that is a place in the list shows the choice there.
            c->SelectChoice(nullptr, first.number, true);
        } else if (!first.text.empty() || asText) {
            const std::u16string text = first.text.empty() ? Units(std::to_string(first.number)) : first.text;
            VStr<255> t;
            t.FromUniChars(text.data(), 0, int32_t(std::min<size_t>(text.size(), 255)));
            c->SetString(nullptr, t, true);
        } else {
            c->SetLong(nullptr, first.number, true);
        }
        // Set at each filling, because the same row serves other editors and selections later.
        item->SetReadOnly(c, readOnly || !item->Enabled());
    }
    list->ReactivateCurrent();
    list->Invalidate(1);
}

// Called by the list when a row's value changes. The rows are filled again whatever the result, so
// a refused entry goes back to the value in force.
void PropsDialog::PropertyChanged(int32_t id, VCommand& command)
{
    if (!fEditor)
        return;
    // The line width's Other...: asked for from the first selected object's width, or
    // the editor's default width without one; a width of 1 or more is set.
    if (id == kAskLineWidthProperty) {
        int16_t current = fEditor->fDefaultDrawing.penWidth;
        // Looks at the first selected object only, as the loop is left after one round; an object
        // without a line width leaves the default in place.
        for (LayoutObjectIterator it(fEditor->PageFirst(), true, false, true); LayoutObject* o = it.Current(); it.Advance()) {
            LayoutPropertyValue now;
            if (fEditor->ReadPropertyValue(o, kLineWidthProperty, &now))
                current = int16_t(std::clamp(now.number, 0, 32767));
            break;
        }
        const int16_t width = ChooseLineSize(current);
        if (width >= 1) {
            // ApplyProperty takes its value from the command, so the chosen width is put there and
            // applied under the line width's own id.
            command.SetLong(nullptr, width, false);
            bool changed = false;
            fEditor->ApplyProperty(kLineWidthProperty, command, &changed);
        }
        FillValues();
        return;
    }
    // The shortcut's "..." button opens the key dialog.
    if (id == kShortcutButtonCommand) {
        fEditor->EditShortcutKey();
        FillValues();
        return;
    }
    bool changed = false;
    fEditor->ApplyProperty(id, command, &changed);
    // A new type replaces the objects and a new name changes an item, so the chooser's texts and
    // references are built again.
    if (changed)
        BuildObjectChoices();
    FillValues();
}

// The toolbox page a row's button opens. 0 means none, and ApplyProperty then goes on to set a
// value.
int16_t ToolboxPageOfProperty(int32_t id)
{
    switch (id) {
    case 239: return 7;
    case 497: return 5;
    case 518: return 8;
    case 519: return 3;
    case 520: return 2;
    case 521: return 6;
    default: return 0;
    }
}

PropsDialog* ThePropsDialog() { return gPropsDialog; }

PropsDialog* OpenPropsDialog(LayoutEditor* editor)
{
    // A user form's editor has the other window: the open one goes first.
    const bool user = editor && editor->userFormMode;
    // The test compares the kind of window that is open with the kind the editor needs; equal
    // kinds keep the window.
    if (gPropsDialog && (dynamic_cast<UserPropsDialog*>(gPropsDialog) != nullptr) != user)
        ClosePropsDialog();
    if (!gPropsDialog) {
        if (user)
            gPropsDialog = new UserPropsDialog();
        else
            gPropsDialog = new StructPropsDialog();
        // A dialog whose window cannot be made is deleted at once, so the global does not keep one
        // without a window.
        if (!gPropsDialog->Open()) {
            std::fprintf(stderr, "7Q: the property window could not be opened.\n");
            delete gPropsDialog;
            gPropsDialog = nullptr;
            return nullptr;
        }
    } else if (TbWindow* w = gPropsDialog->Window() ? gPropsDialog->Window()->GetToolboxWindow() : nullptr) {
        TbWindowSelect(w);
    }
    // Done for a new window and for one already open, so an open window moves over to the editor
    // given.
    gPropsDialog->SetEditor(editor, true);
    return gPropsDialog;
}

void ClosePropsDialog()
{
    PropsDialog* d = gPropsDialog;
    // Cleared before the delete, so code that runs while the dialog is being destroyed finds no
    // dialog through ThePropsDialog.
    gPropsDialog = nullptr;
    delete d;
}

// ---- Numbers as text

std::string PropertyNumberText(const PropertyNumber& v)
{
    char buffer[64] = { 0 };
    // Kind 1 is a real number, 11 a time and 4 a date. A time or date of zero gives an empty text,
    // as do the other kinds.
    switch (v.kind) {
    case 1:
        if (!std::isfinite(v.real))
            return {};
        // Fifteen digits keep the rounding of binary numbers out of sight, so 0.1 shows as "0.1";
        // trailing zeros are left out.
        std::snprintf(buffer, sizeof buffer, "%.15g", v.real);
        return buffer;
    case 11:
        if (v.time == 0)
            return {};
        // The time is held in seconds: 3725 gives "01:02:05".
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", v.time / 3600, v.time / 60 % 60, v.time % 60);
        return buffer;
    case 4:
        if (v.year == 0 && v.month == 0 && v.day == 0)
            return {};
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", v.day, v.month, v.year);
        return buffer;
    default: return {};
    }
}

// Reads a text back into a time, a date or a real number, tried in that order. If none fits, the
// value comes back as it was constructed.
PropertyNumber ParsePropertyNumber(const std::string& text)
{
    PropertyNumber v;
    if (text.empty())
        return v;
    int a = 0, b = 0, c = 0, n = 0;
    // The %n count must equal the text's length, so a text with something after the time is not
    // taken as one. Minutes and seconds must be below 60.
    if (std::sscanf(text.c_str(), "%d:%d:%d%n", &a, &b, &c, &n) == 3 && size_t(n) == text.size() && b < 60 && c < 60
        && a >= 0 && b >= 0 && c >= 0) {
        v.kind = 11;
        v.time = a * 3600 + b * 60 + c;
        return v;
    }
    // Hours and minutes alone: "12:30" gives 45000 seconds.
    if (std::sscanf(text.c_str(), "%d:%d%n", &a, &b, &n) == 2 && size_t(n) == text.size() && b < 60 && a >= 0
        && b >= 0) {
        v.kind = 11;
        v.time = a * 3600 + b * 60;
        return v;
    }
    // Day, month and year, in the order PropertyNumberText writes them: "31/12/1999" is the last
    // day of December.
    if (std::sscanf(text.c_str(), "%d/%d/%d%n", &a, &b, &c, &n) == 3 && size_t(n) == text.size() && a >= 1
        && a <= 31 && b >= 1 && b <= 12 && c >= 0) {
        v.kind = 4;
        v.day = int16_t(a);
        v.month = int16_t(b);
        v.year = int16_t(c);
        return v;
    }
    char* end = nullptr;
    const double r = std::strtod(text.c_str(), &end);
    // The whole text must be the number, and infinity and not-a-number are refused: "1e3" gives
    // 1000, while "12 pt" and "inf" give no value.
    if (end && *end == 0 && std::isfinite(r)) {
        v.kind = 1;
        v.real = r;
    }
    return v;
}
