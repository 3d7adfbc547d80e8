// The control object: fields and variable-bound active objects.
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/MovablePictures.h"
#include "forms/runtime/Splitters.h"
#include "forms/runtime/VFormObject_PictureMenu.h"
#include "forms/runtime/VFormObject_Plugin.h"
#include "forms/runtime/VFormObject_Array.h"
#include "forms/runtime/VFormObject_List.h"

#include "engine/records/RecordImage.h"
#include "language/code/FieldReferences.h"

#include "forms/runtime/ControlDrawing.h"
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/windows/TextReferences.h"
#include "forms/runtime/TextBox.h"
#include "forms/runtime/TextEditNavigation.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormWindow.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VInputFilter.h"
#include "framework/windows/VClic.h"
#include "host/SystemColors.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Memory.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/TextCase.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>

using namespace formrec;

namespace {

// The one measure used for both bars: the height of a horizontal bar is taken from the width of a
// vertical one, so bounds, frames, editors and the bar's own rectangle agree on it.
int16_t ScrollBarWidth() { return int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL)); }

// Subtypes are often tested here as plain numbers. A field's subtype reads as 0xFF, which is in
// none of the lists, but most callers still ask IsField first.
bool In(uint8_t v, std::initializer_list<uint8_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// Rectangle edges are 16-bit, while sums of them are computed in 32 bits. Saturating keeps an
// object near the limit in order: 32760 + 17 gives 32767, where a plain cast would wrap to a
// negative edge.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, SHRT_MIN, SHRT_MAX)); }

// The line height of a font, measured in the current port (16 without one).
int16_t LineHeightOf(int16_t font, int16_t size, uint8_t style)
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return 16;
    // Measuring needs the font set in the port, and the port is shared with whoever is drawing at
    // the moment, so its font, size and style are kept here and put back before returning.
    const int16_t f = port->textFont, s = port->textSize;
    const uint8_t face = port->textFace;
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(style);
    const int16_t h = TextBoxLineHeight();
    TbTextSetFont(f);
    TbTextSetSize(s);
    TbTextSetStyle(face);
    return h;
}

// What an entry filter lets a paste through: all (no filter), a set of characters (a
// "&" filter without a mask), or nothing (a masked filter).
enum class PasteRule { kAll, kSet, kNone };

// Reads a Pascal-string filter and fills `allowed` as a set of 256 bits, character c being bit c &
// 7 of byte c >> 3; 'A' (65) is bit 1 of byte 8. The set has a meaning only when kSet is returned:
// with kAll it is empty, and with kNone it may be half filled from the part read before the
// refusal.
PasteRule FilterPasteRule(ConstStringPtr filter, uint8_t allowed[32])
{
    std::memset(allowed, 0, 32);
    if (!filter || filter[0] == 0)
        return PasteRule::kAll;
    if (filter[1] != '&')
        return PasteRule::kNone;
    auto allow = [&](int c) { allowed[c >> 3] |= uint8_t(1 << (c & 7)); };
    // Each symbol adds to the set, so "&9A" lets digits and letters through. A filter of "&" alone
    // runs no round and gives kSet with an empty set.
    for (int32_t i = 2; i <= filter[0]; ++i) {
        const uint8_t c = filter[i];
        if (c == '9') {
            for (int d = '0'; d <= '9'; ++d)
                allow(d);
        } else if (c == 'A' || c == 'a') {
            // Both cases are let in for either symbol, the lower case letter being 32 above the
            // capital. Only the 26 plain letters are added, no accented ones.
            for (int d = 'A'; d <= 'Z'; ++d)
                allow(d), allow(d + 32);
        } else if (c == '"') {
            // A quoted list of characters and ranges x-y, separated by ";".
            int32_t j = i + 1;
            // The list "a-f;x" runs like this: at a the next two characters are - and f, so a to f
            // are added and j moves to f; the ; is skipped; x is then added alone as a range of
            // one.
            while (j <= filter[0] && filter[j] != '"') {
                if (filter[j] == ';') {
                    ++j;
                    continue;
                }
                int first = filter[j], last = first;
                // A dash just before the closing quote is an ordinary character: "a-" adds a and
                // the dash. A range written backwards, such as z-a, adds nothing, because the loop
                // below does not run.
                if (j + 2 <= filter[0] && filter[j + 1] == '-' && filter[j + 2] != '"') {
                    last = filter[j + 2];
                    j += 2;
                }
                for (int d = first; d <= last; ++d)
                    allow(d);
                ++j;
            }
            // Leaves i on the closing quote, which the outer loop then steps over. When the quote
            // is missing, j lies past the end of the filter and the outer loop ends too.
            i = j;
        } else {
            // One symbol outside this small set refuses the whole filter, even when the symbols
            // before it were understood.
            return PasteRule::kNone;
        }
    }
    return PasteRule::kSet;
}

int32_t EditorLength(TbTextEdit* te) { return te && te->text ? TbHandleGetSize(te->text) : 0; }

} // namespace

// The table of hooks through which the control objects reach the rest of the program. It is built
// at the first call with three working defaults and returned by reference, so a hook assigned
// through it holds for all control objects at once. Hooks such as ObjectGoing and ClickControl can
// be empty and are tested before they are called; a new call to one of these needs the same test.
ControlServices& TheControlServices()
{
    static ControlServices services = [] {
        ControlServices s;
        s.RunEvent = [](VFormObject_Control& object, int16_t event) {
            // During entry the event belongs to the entry context, which gets it instead of the
            // object's method being run directly from here.
            if (object.EntryContext()) {
                object.SendEntryEvent(event);
                return;
            }
            object.RunMethod(event, nullptr);
            // The form's method follows the object's own, and only when the form's event set names
            // this event. The same test yields the event byte that the form method is given.
            if (VFormContext* c = object.Context()) {
                uint8_t eventByte = 0;
                if (IsEventInSet(Events(c->Form(), kFormEventsOffset), event, &eventByte))
                    c->RunFormMethod(eventByte, -1, 0);
            }
        };
        // Works from any context of the form: it goes to the entry context first, then to the
        // record of its current object, then to the runtime object of that record. A null at any
        // of these steps means that nothing has the focus.
        s.FocusedObject = [](VFormContext* context) -> VFormObject* {
            VFormContext* entry = context ? context->GetEntryContext() : nullptr;
            Handle current = entry ? entry->CurrentObjectRecord() : nullptr;
            return current ? RuntimeObjectOf(current) : nullptr;
        };
        s.IsDialog = [](VFormContext* context) { return context && context->GetDialog() != nullptr; };
        return s;
    }();
    return services;
}

VFormObject_Control::VFormObject_Control(VFormContext* context, Handle record, int32_t page)
    : VFormObject(context, record, page)
{
}

// The order matters. ObjectGoing is told while the object is still whole, the navigation anchor
// goes before the classic editor it refers to, and the filter goes before the native editors,
// since FreeEntryFilter has to take it out of them.
VFormObject_Control::~VFormObject_Control()
{
    if (TheControlServices().ObjectGoing)
        TheControlServices().ObjectGoing(*this);
    if (classic_) {
        ForgetNavigationAnchor(classic_);
        TbTextEditDispose(classic_);
    }
    FreeEntryFilter();
    FreeScrollBar();
    FreeNativeEditor();
    // FreeNativeEditor deletes one editor only. When another editor was set over the kept one, it
    // deletes that and falls back to the kept editor, which is then left for this step. When they
    // were the same, kept_ is null by now.
    if (kept_) {
        delete kept_;
        kept_ = nullptr;
    }
    if (Handle props = EntryPropertiesIfAny()) {
        TbHandleDispose(props);
        // The record holds only a 32-bit reference to the block. It is zeroed so that a record
        // which outlives this object does not lead to the disposed block.
        formrec::SetLong(record_, Offsets().entryProperties, 0);
    }
}

// ---- Record settings

uint8_t VFormObject_Control::Subtype() const { return IsField() ? uint8_t(0xFF) : Byte(record_, kActiveSubtypeOffset); }

// A field has no subtype byte of its own in its record, so for fields this does nothing, just as
// Subtype reports 0xFF for them without reading the record.
void VFormObject_Control::SetSubtype(uint8_t subtype)
{
    if (!IsField())
        SetByte(record_, kActiveSubtypeOffset, subtype);
}

uint8_t VFormObject_Control::AutomaticAction() const
{
    if (IsField())
        return 0;
    const uint8_t a = Byte(record_, kActiveActionOffset);
    // An action number above 34 counts as no action, so the callers that test ranges of actions
    // need no upper check of their own.
    return a > 34 ? uint8_t(0) : a;
}

int16_t VFormObject_Control::FontNumber() const { return Word(record_, FontOffset(Kind())); }
int16_t VFormObject_Control::FontSize() const { return Word(record_, Offsets().fontSize); }
// Converts points at 72 to the inch into pixels at 96 to the inch, the 36 rounding to the nearest
// whole: 10 points give (960 + 36) / 72 = 13, and 12 points give 16. A size of zero or less stands
// for 12 points.
int16_t VFormObject_Control::FontPixelSize() const
{
    const int32_t points = FontSize() > 0 ? FontSize() : 12;
    return int16_t((points * 96 + 36) / 72);
}
uint8_t VFormObject_Control::FontStyle() const { return Byte(record_, Offsets().style); }
int16_t VFormObject_Control::Justification() const { return Byte(record_, Offsets().justification); }
uint32_t VFormObject_Control::FrameStyle() const { return Long(record_, Offsets().frameStyle); }
bool VFormObject_Control::IsTransparent() const { return Byte(record_, Offsets().transparent) != 0; }
bool VFormObject_Control::Focusable() const { return Byte(record_, Offsets().focusable) != 0; }
bool VFormObject_Control::TabStop() const { return Byte(record_, Offsets().tabStop) != 0; }
bool VFormObject_Control::Modified() const { return Byte(record_, Offsets().modified) != 0; }
void VFormObject_Control::SetModified(bool on) { SetByte(record_, Offsets().modified, on ? 1 : 0); }

// `out` must have room for 256 bytes. The length is cut to what the record really holds: with the
// text at offset 90 of a 100-byte record, a length byte of 20 yields 9 characters. A record too
// short even for the length byte yields an empty string.
void VFormObject_Control::GetTextP(StringPtr out) const
{
    out[0] = 0;
    const int32_t at = Offsets().text;
    if (at + 1 > Size(record_))
        return;
    const uint8_t n = uint8_t(std::min<int32_t>(Byte(record_, at), Size(record_) - at - 1));
    out[0] = n;
    std::memcpy(out + 1, *record_ + at + 1, n);
}

bool VFormObject_Control::SetTextP(ConstStringPtr text)
{
    const int32_t at = Offsets().text;
    // The record is grown to room for the longest Pascal string, 256 bytes with its length,
    // whatever the present text needs. The size is read again because the growth can fail, and the
    // pointer is taken from the handle only afterwards because the block may have moved.
    if (Size(record_) < at + 256) {
        TbHandleSetSize(record_, at + 256);
        if (TbHandleGetSize(record_) < at + 256)
            return false;
    }
    std::memcpy(*record_ + at, text, size_t(text[0]) + 1);
    SetNeedsRedraw(false);
    return true;
}

void VFormObject_Control::GetVariableName(StringPtr out) const
{
    out[0] = 0;
    if (!IsField())
        Name(record_, kActiveVariableOffset, out);
}

int16_t VFormObject_Control::LookNumber() const { return IsField() ? int16_t(0) : Word(record_, kActiveLookOffset); }

// The look that is really used for drawing and measuring: the object's own when it lies in 1 to 7,
// else the program's current one, else 6. The result is therefore in 1 to 7 whatever the record
// holds.
int16_t VFormObject_Control::ShownLookNumber() const
{
    const int16_t own = LookNumber();
    if (own >= 1 && own <= 7)
        return own;
    const int16_t current = TheCurrentLookNumber() ? TheCurrentLookNumber()() : int16_t(6);
    return current >= 1 && current <= 7 ? current : int16_t(6);
}

// Unlike ShownLookNumber this does not fall back to the current look: an object without a look of
// its own gives null.
VLookHandler* VFormObject_Control::Look() const
{
    const int16_t n = LookNumber();
    return n >= 1 && n <= 7 ? GetLookHandler(n) : nullptr;
}

// ---- Entry properties

Handle VFormObject_Control::EntryPropertiesIfAny() const
{
    // A block shorter than its fields is none: every read of it reaches its end.
    return HandleInRecord(record_, Offsets().entryProperties, kEntryPropertiesSize);
}

// The block is made only when a setting needs it; with `create` false the answer may be null. It
// can also be null with `create` true, when memory runs out, so the setters test it.
Handle VFormObject_Control::EntryProperties(bool create)
{
    Handle h = EntryPropertiesIfAny();
    if (h || !create)
        return h;
    h = TbHandleNewZeroed(kEntryPropertiesSize);
    if (!h)
        return nullptr;
    // No choice list, enabled as the kind's default.
    const int16_t none = -1;
    // Copied as bytes because the number lies at a byte offset inside the block and may not be
    // aligned for a 16-bit write.
    std::memcpy(*h + kEntryChoiceListOffset, &none, 2);
    (*h)[kEntryEnabledOffset] = char(IsField() || Subtype() == kCtlEnterable ? 1 : 0);
    // The namespace is spelled out because the class has a SetLong of its own, which sets the
    // object's value and would hide this one.
    formrec::SetLong(record_, Offsets().entryProperties, TbHandleTo32(h));
    return h;
}

bool VFormObject_Control::HasVerticalBar() const
{
    Handle h = EntryPropertiesIfAny();
    return h && Byte(h, kEntryVerticalBarOffset) != 0;
}

bool VFormObject_Control::HasHorizontalBar() const
{
    Handle h = EntryPropertiesIfAny();
    return h && Byte(h, kEntryHorizontalBarOffset) != 0;
}

// `out` must have room for 256 bytes. No block means an empty filter, which restricts nothing.
void VFormObject_Control::GetFilterText(StringPtr out) const
{
    out[0] = 0;
    if (Handle h = EntryPropertiesIfAny())
        std::memcpy(out, *h + kEntryFilterOffset, size_t(uint8_t((*h)[kEntryFilterOffset])) + 1);
}

// Creates the block when there is none, so setting even an empty filter leaves the object with
// entry properties. False means that no memory was found for them.
bool VFormObject_Control::SetFilterText(ConstStringPtr text)
{
    Handle h = EntryProperties(true);
    if (!h)
        return false;
    SetNeedsRedraw(false);
    std::memcpy(*h + kEntryFilterOffset, text, size_t(text[0]) + 1);
    return true;
}

// The number -1 stands for no list. It is stored together with a flag that says whether there is a
// list, and the two must stay in step.
void VFormObject_Control::SetChoiceList(int16_t number)
{
    Handle h = EntryProperties(true);
    if (!h)
        return;
    std::memcpy(*h + kEntryChoiceListOffset, &number, 2);
    (*h)[kEntryHasChoiceListOffset] = char(number != -1);
}

// ---- Object operations

TbRect VFormObject_Control::GetBounds() const
{
    // Starts from the object's rectangle, adds the bars to the right and below, then widens all
    // four sides. For a field at 100 to 200 that has the focus and a bar of 17 pixels, the left
    // edge becomes 95 and the right edge 222.
    TbRect r = GetRectInWindow();
    const int16_t bar = ScrollBarWidth();
    const int16_t vertical = HasVerticalBar() ? bar : 0, horizontal = HasHorizontalBar() ? bar : 0;
    int16_t grow = 0;
    bool bars = false;
    if (IsField()) {
        bars = true;
        VFormObject* focus = context_ ? TheControlServices().FocusedObject(context_) : nullptr;
        // A field with the focus takes five more pixels on each side. The answer thus depends on
        // who has the focus when it is asked, and an area invalidated after the focus has moved
        // away is smaller.
        if (focus == this)
            grow = 5;
    } else {
        const int16_t n = ShownLookNumber();
        const uint8_t s = Subtype();
        // Active objects widen by an amount that depends on look and subtype. Under looks 6 and 7
        // neither branch applies, so bars and margin are both left out.
        if (n == 1 || n == 4 || n == 5) {
            bars = s == kCtlEnterable || s == kCtlNonEnterable;
            grow = In(s, { 0, 23 }) ? 3 : In(s, { 3, 4, 6 }) ? 2 : In(s, { 5, 25 }) ? 1 : s == 28 ? 4 : 0;
        } else if (n == 2 || n == 3) {
            bars = s == kCtlEnterable || s == kCtlNonEnterable;
            grow = In(s, { 3, 4, 6 }) ? 2 : s == 23 ? 3 : 1;
        }
    }
    if (bars) {
        r.right = Clamp16(r.right + vertical);
        r.bottom = Clamp16(r.bottom + horizontal);
    }
    r.top = Clamp16(r.top - grow);
    r.left = Clamp16(r.left - grow);
    r.bottom = Clamp16(r.bottom + grow);
    r.right = Clamp16(r.right + grow);
    // The base class's bounds are joined in last, so the result is at least as large as what the
    // base class reports.
    TbRect base = VFormObject::GetBounds(), all;
    TbRectUnion(r, base, &all);
    return all;
}

bool VFormObject_Control::IsActionObject() const
{
    return !IsField() && In(Subtype(), { 2, 7, 8, 16, 21, 25, 26, 28, 30, 31 });
}

// Without a block the default of the kind answers, which is the same value EntryProperties writes
// into a new block. Creating the block for some other setting therefore does not change whether
// the object is enterable.
bool VFormObject_Control::GetEntryFlag() const
{
    if (Handle h = EntryPropertiesIfAny())
        return Byte(h, kEntryEnabledOffset) != 0;
    return IsField() || Subtype() == kCtlEnterable;
}

// For the two entry areas the flag and the subtype move together: turning entry off makes an
// enterable area non-enterable, and turning it on makes it enterable again. Other active objects
// keep their subtype, and their editor takes entry only when the variable exists.
void VFormObject_Control::SetEntryFlag(bool on)
{
    if (Handle h = EntryProperties(true))
        (*h)[kEntryEnabledOffset] = char(on ? 1 : 0);
    SetNeedsRedraw(false);
    if (IsField())
        return;
    if (!on && Subtype() == kCtlEnterable) {
        SetSubtype(kCtlNonEnterable);
        if (native_)
            SetEntryStyle(false);
    } else if (on && Subtype() == kCtlNonEnterable) {
        SetSubtype(kCtlEnterable);
        if (native_)
            SetEntryStyle(true);
    } else if (native_) {
        SetEntryStyle(on && VariableExists());
    }
}

// Decides which radio buttons exclude each other. Both must be active objects of the same subtype,
// one of 3, 9 and 20; after that either the group numbers in the records or the first letters of
// the variable names decide.
bool VFormObject_Control::IsInGroupWith(const VFormObject_Control& other) const
{
    if (IsField() || other.IsField() || Subtype() != other.Subtype() || !In(Subtype(), { 3, 9, 20 }))
        return false;
    ControlServices& services = TheControlServices();
    if (services.GroupRadiosByObjectGroup() && !services.IsDialog(context_)) {
        const uint32_t a = Long(record_, kActiveGroupOffset), b = Long(other.record_, kActiveGroupOffset);
        // Group number 0 means no group, so two ungrouped buttons are not taken for partners
        // although their numbers are equal.
        return a != 0 && a == b;
    }
    // The program's own dialogs keep a page's radio buttons to that page: one form holds
    // many pages of settings whose names were not chosen to differ in their first letter.
    if (services.IsDialog && services.IsDialog(context_) && Page() != other.Page() && Page() != 0 && other.Page() != 0)
        return false;
    uint8_t a[32], b[32];
    GetVariableName(a);
    other.GetVariableName(b);
    // Compiled names carry a five-character prefix.
    const int32_t at = services.CompiledMode() ? 6 : 1;
    // A name too short to have the deciding letter belongs to no group; this also covers the empty
    // name of an object without a variable.
    if (a[0] < at || b[0] < at)
        return false;
    uint8_t ca = a[at], cb = b[at];
    // The letters are folded to one case first, so rSmall and RLarge are in one group. Only this
    // one letter is compared, hence rSmall and rTitle are partners as well.
    TbTextCaseFold(&ca, 1, 1);
    TbTextCaseFold(&cb, 1, 1);
    return ca == cb;
}

// Read from the form's keys: when return (13, bit 5 of byte 1) is not one of them, it goes into
// the text, which therefore holds several lines.
bool VFormObject_Control::HoldsMultiLineText() const
{
    uint8_t keys[32];
    GetFormKeys(keys);
    return !(keys[13 / 8] & (1 << (13 % 8)));
}

// Builds the set of keys that are the form's rather than the text's, in the same bit layout as the
// paste filter. Tab, return and enter (9, 13, 3) are in it at first; a text of several lines takes
// return and enter out, while tab stays.
void VFormObject_Control::GetFormKeys(uint8_t keys[32]) const
{
    std::memset(keys, 0, 32);
    auto set = [&](int k, bool on) {
        if (on)
            keys[k >> 3] |= uint8_t(1 << (k & 7));
        else
            keys[k >> 3] &= uint8_t(~(1 << (k & 7)));
    };
    set(9, true);
    set(13, true);
    set(3, true);
    bool multiLine = false;
    if (IsField()) {
        // A text field holds lines; an alpha field is one line, whatever type its
        // entered value is read back as.
        int16_t table = 0, field = 0;
        Handle subFields = nullptr, subrecord = nullptr;
        // A subrecord's field is looked for first, then a table's field; only when the object has
        // neither source does the type of its value decide.
        if (GetSubrecordSource(&subFields, &subrecord, &field))
            multiLine = FieldArrayType(subFields, field) == kFieldTextValue;
        else if (GetFieldSource(&table, &field, nullptr))
            multiLine = FieldArrayType(TableFieldArrayOf(table), field) == kFieldTextValue;
        else
            multiLine = const_cast<VFormObject_Control*>(this)->GetValueType() == kLvText;
    } else {
        // An active object has no declared type to go by, so the line ends in its editor are
        // counted. Without an editor, or before the first line end is in the text, it counts as
        // one line and return stays a form key.
        int32_t lines = 1;
        if (classic_ && classic_->text) {
            const int32_t n = EditorLength(classic_);
            for (int32_t i = 0; i < n; ++i)
                lines += (*classic_->text)[i] == 13;
        } else if (native_) {
            const std::u16string text = native_->GetWholeText();
            // Both line end characters count here, so a return and line feed pair adds two. That
            // does no harm, since the only question is whether there are at least two lines.
            lines += int32_t(std::count(text.begin(), text.end(), u'\r') + std::count(text.begin(), text.end(), u'\n'));
        }
        multiLine = lines >= 2;
    }
    if (multiLine) {
        set(13, false);
        set(3, false);
    }
}

// Asks by fetching the value. What was fetched is cleared in either case, found or not, so the
// record does not leave anything behind.
bool VFormObject_Control::VariableExists()
{
    LanguageValueRecord v;
    const bool found = GetValue(v, nullptr, false);
    ClearValue(v);
    return found;
}

// Tells whether the value can be edited as text at all. Pictures, Booleans and subtables cannot,
// so they get no editor and StoreEditorText leaves them alone.
bool VFormObject_Control::IsValueEnterable()
{
    const uint8_t t = GetValueType();
    return !(t == kLvCompositePicture || t == kLvBoolean || t == kLvSubtable || t == kLvPicture);
}

// For active objects every subtype but the non-enterable area answers true, buttons included.
// Whether the value can be typed is a separate question, answered by IsValueEnterable.
bool VFormObject_Control::IsEnterable(int32_t) const
{
    if (IsField())
        return GetEntryFlag();
    return Subtype() != kCtlNonEnterable;
}

bool VFormObject_Control::IsSelectable() const
{
    if (IsField() || Subtype() == kCtlNonEnterable)
        return true;
    return const_cast<VFormObject_Control*>(this)->VariableExists();
}

// Mode 2 is the stricter question: it asks for the tab stop setting on top of the other
// conditions, and other modes ignore that setting.
bool VFormObject_Control::CanTabInto(int16_t mode) const
{
    auto* self = const_cast<VFormObject_Control*>(this);
    if (IsField()) {
        const uint8_t t = self->GetValueType();
        if (t == kLvSubtable || t == kLvBlob)
            return false;
        if (t == kLvBoolean)
            return Focusable() && (mode != 2 || TabStop());
        return self->IsValueEnterable() && (mode != 2 || TabStop());
    }
    const uint8_t s = Subtype();
    // Subtypes 0, 23 and 25 get past the focusable test even when the record says they are not
    // focusable; a disabled object does not, whatever its subtype.
    if (IsDisabled() || (!Focusable() && !In(s, { 0, 23, 25 })))
        return false;
    if (mode == 2 && !TabStop())
        return false;
    uint8_t name[32];
    GetVariableName(name);
    if (name[0] == 0 || !self->VariableExists())
        return false;
    // A combo box shows an element of an array, so a variable that exists but holds no array of a
    // listed type still cannot be entered.
    if (s == kCtlComboBox) {
        const uint8_t t = self->GetValueType();
        return (t >= kLvRealArray && t <= kLvTextArray) || t == kLvStringArray;
    }
    if (s == kCtlPopupMenu && !IsNativePopup())
        return false;
    return true;
}

bool VFormObject_Control::IsDisabled() const { return !IsField() && disabled_; }

// The leading :: reaches the free function of the same name. Without it the name would mean this
// member itself.
bool VFormObject_Control::IsNativePopup() const { return ::IsNativePopup(*this); }

// ---- Drawing

void VFormObject_Control::DrawWithPainter(VPainter* painter, int32_t)
{
    if (IsHidden())
        return;
    VFormObject* focused = context_ ? TheControlServices().FocusedObject(context_) : nullptr;
    // There are two ways to draw. With a native editor and a painter, the editor draws the text
    // and only frame and highlight are added, then the method returns. Otherwise the object is
    // drawn into the current port, followed by its own scroll bar, which exists only while there
    // is no native editor.
    if (native_ && painter) {
        // The editor lies at the object's place in the window; the painter's origin is
        // the window's.
        painter->PushOrigin(native_->GetX(), native_->GetY());
        native_->Draw(*painter);
        painter->PopOrigin();
        const bool framedField = IsField() && Byte(record_, kFieldFrameFlagOffset) != 0;
        if (FrameStyle() != 0 || framedField || focused == this) {
            IObjDrawRequest io;
            io.kind = kIObjFrame;
            TbRect r = GetRectInWindow();
            // The frame goes around the bars too, so the rectangle is widened in the same way as
            // the one the editor was created with.
            if (HasVerticalBar())
                r.right = Clamp16(r.right + ScrollBarWidth());
            if (HasHorizontalBar())
                r.bottom = Clamp16(r.bottom + ScrollBarWidth());
            io.SetRect(r);
            io.style = int32_t(FrameStyle());
            if (focused == this)
                io.stateBits |= kIObjStateFocus;
            DrawIObj(io, Look());
        }
        if (highlighted_) {
            const TbRect r = GetRectInWindow();
            painter->InvertRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        return;
    }
    if (IsField())
        DrawFieldObject(*this, true, focused);
    else
        DrawControlObject(*this, focused);
    // Inverting needs a port. The highlight covers the object's rectangle but not the bar beside
    // it, as in the editor branch above.
    if (highlighted_ && TbPortCurrent())
        TbRectInvert(GetRectInWindow());
    // The program's page display does not show objects one by one: the bar is made
    // when the area is first drawn.
    if (KeepsEditor()) {
        SyncScrollBar();
        DrawScrollBar();
    }
}

// An object that already has its editor only switches the editor's visible style. The rest deals
// with an entry area that is shown for the first time and has no editor yet.
void VFormObject_Control::VisibilityChanged(bool hidden, int32_t)
{
    if (native_) {
        native_->SetStyle(kEditorVisible, !hidden);
        return;
    }
    if (hidden || !KeepsEditor() || !VariableExists() || !IsValueEnterable())
        return;
    // Made while the object still counts as hidden, so that nothing draws, then shown.
    const uint16_t flags = uint16_t(Word(record_, kFlagsOffset));
    SetWord(record_, kFlagsOffset, int16_t(flags | kHiddenFlag));
    CreateKeptEditor();
    SetWord(record_, kFlagsOffset, int16_t(flags));
    // EntryEditorStyle leaves the visible style out while the hidden flag is set, so it has to be
    // turned on here once the flags are back. The editor is tested again because creating it can
    // fail.
    if (native_)
        native_->SetStyle(kEditorVisible, true);
}

void VFormObject_Control::Show(int32_t)
{
    ResetValue(false);
    // In the rows of a list form only the active entry areas go on to get an editor and a bar
    // here; fields and all other objects stop.
    if (context_ && context_->ListMode() && InDetailBand() && !(KeepsEditor() && !IsField()))
        return;
    EnsureKeptEditor();
    SyncScrollBar();
}

void VFormObject_Control::Hide(int32_t)
{
    FreeScrollBar();
    // The editor stays while entry is under way, since it holds what has been typed. The scroll
    // bar can go at any time, because SyncScrollBar makes it again from the record.
    if (entered_)
        return;
    FreeNativeEditor();
}

void VFormObject_Control::Idle()
{
    VFormContext* entry = EntryContext();
    // The entry context's window is preferred and the object's own context comes second. Nothing
    // blinks unless that window is in front.
    TbWindow* window = entry ? entry->GetToolboxWindow() : context_ ? context_->GetToolboxWindow() : nullptr;
    if (!window || window != TbWindowGetFront())
        return;
    if (classic_) {
        const bool shown = TbTextEditCaretShown(classic_);
        TbTextEditBlinkCaret(classic_);
        // The caret state is compared before and after, so the area is redrawn only at the moments
        // when the caret appears or vanishes, not at each idle call.
        if (TbTextEditCaretShown(classic_) != shown)
            InvalidateBounds(false);
    }
    if (native_ && entered_)
        native_->Idle(0);
}

// Only fields and the two entry areas keep a native editor while merely shown. Other subtypes that
// take text, such as the combo box, get a classic editor for the length of the entry.
bool VFormObject_Control::KeepsEditor() const
{
    return IsField() || Subtype() == kCtlEnterable || Subtype() == kCtlNonEnterable;
}

// Can be called repeatedly: it makes an editor only when there is none. A classic editor that is
// open has precedence. When the value has become one that cannot be typed, the editor is dropped
// unless the user is in it.
void VFormObject_Control::EnsureKeptEditor()
{
    if (!KeepsEditor() || classic_ || !VariableExists())
        return;
    if (!IsValueEnterable()) {
        if (native_ && !entered_)
            FreeNativeEditor();
        return;
    }
    if (!native_ && !IsHidden())
        CreateKeptEditor();
}

VFrameTextEdit* VFormObject_Control::CreateKeptEditor()
{
    // Rows of a list form are drawn line by line: their editor lays out offscreen.
    const bool offscreen = context_ && context_->ListMode() && InDetailBand();
    VFrameTextEdit* editor = CreateEntryEditor(offscreen, nullptr);
    // The old editor is freed only after the new one exists, so a failure leaves the object as it
    // was.
    if (!editor)
        return nullptr;
    FreeNativeEditor();
    native_ = kept_ = editor;
    if (!offscreen) {
        SyncNativeEditor();
        ValueChanged(true);
    }
    return editor;
}

// The text to put into an editor. A text value is taken whole from its block, whatever its length;
// other types go through their display form, a Pascal string of at most 255 characters. A value
// that is undefined gives an empty text, and the filter hook has the last word on the result.
std::string VFormObject_Control::ValueEditText()
{
    std::string text;
    LanguageValueRecord v;
    if (GetValue(v, nullptr, true) && v.type == kLvText && v.TextHandle()) {
        text.assign(*v.TextHandle(), size_t(std::max<int32_t>(0, v.TextCount())));
    } else if (v.type != kLvUndefined) {
        uint8_t shown[256];
        ValueDisplayText(v, shown);
        text.assign(reinterpret_cast<const char*>(shown + 1), shown[0]);
    }
    ClearValue(v);
    if (TheControlServices().ShownThroughFilter)
        text = TheControlServices().ShownThroughFilter(*this, text);
    return text;
}

namespace {
VFrameTextEdit* gMeasuringEditor = nullptr;
// The editor holds fonts of the device layer, which must all be gone when the font
// caches end at exit: it goes first.
void FreeMeasuringEditor()
{
    delete gMeasuringEditor;
    gMeasuringEditor = nullptr;
}
} // namespace

// One editor serves all objects for measuring and drawing, and it is made at the first use.
// Whatever one caller sets stays in it for the next, so a result must be used before another
// object is measured.
VFrameTextEdit& SharedMeasuringEditor()
{
    if (!gMeasuringEditor) {
        const VPoint origin(0, 0);
        gMeasuringEditor = new VFrameTextEdit(nullptr, 0x10044, VRect(0, 0, 0, 0), &origin);
    }
    return *gMeasuringEditor;
}

namespace {
// The shared editor set up for the object's text at `rect`: styles, place, text, font
// and justification.
VFrameTextEdit& MeasuringEditorFor(VFormObject_Control& o, const TbRect& rect, const std::string& text)
{
    // As the editor is shared, each property that can differ between objects is set here on every
    // call. One left out would show the previous object's setting.
    VFrameTextEdit& e = SharedMeasuringEditor();
    // One line for a box of about a line; a taller one, or one with scroll bars, wraps
    // its text as the entry editor would.
    uint32_t style = 0x10044;
    const int16_t line = LineHeightOf(o.FontNumber(), o.FontSize(), o.FontStyle());
    // A box counts as higher than one line from one and a half line heights on: with lines of 16
    // pixels, a box of 24 wraps its text and one of 23 stays on one line. EntryEditorStyle uses
    // the opposite of this test, so text breaks alike whether it is shown or entered.
    if (o.HasVerticalBar() || o.HasHorizontalBar() || (rect.bottom - rect.top) * 2 >= line * 3)
        style = o.EntryEditorStyle(true, false) | kEditorOffscreenVisible;
    if (Byte(o.Record(), o.Offsets().editorOption) != 0)
        style |= kEditorOffscreenVisible;
    e.SetStyles(style);
    e.SetPosition(rect.left, rect.top, 0);
    e.SetSize(rect.right - rect.left, rect.bottom - rect.top, 0);
    e.SetTextFromMacBytes(text.data(), int32_t(text.size()), false);
    e.SetFontByNumber(o.FontNumber(), 0);
    e.SetFontSize(o.FontSize() > 0 ? o.FontSize() : 12, 0);
    e.SetBold((o.FontStyle() & 1) != 0, 0);
    e.SetItalic((o.FontStyle() & 2) != 0, 0);
    e.SetUnderline((o.FontStyle() & 4) != 0, 0);
    const int16_t j = o.Justification();
    // Justification codes 8, 9 and 11 become the editor's alignments 1, 2 and 3, and any other
    // code becomes 0. The same mapping is repeated wherever an alignment is set and has to be
    // changed in all of those places together.
    e.SetAlignment(j == 8 ? 1 : j == 9 ? 2 : j == 11 ? 3 : 0, false);
    return e;
}
} // namespace

void DrawWithMeasuringEditor(VFormObject_Control& o, const TbRect& rect, const std::string& given)
{
    if (!TbPortCurrent() || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // A password field shows a bullet for each character, never the characters.
    const std::string text = o.FontNumber() == kPasswordFontNumber
                                 ? std::string(given.size(), char(kBulletCharacter))
                                 : given;
    VFrameTextEdit& e = MeasuringEditorFor(o, rect, text);
    RGBColor fore, fill;
    o.TextColors(&fore, &fill);
    e.SetTextColor(fore.red, fore.green, fore.blue, 0);
    // Toolbox colours have 16 bits for each part and the system's have 8, so the high byte is
    // taken: 0x8000 becomes 0x80.
    e.SetBackColorRef(gdi::RGB(uint8_t(fill.red >> 8), uint8_t(fill.green >> 8), uint8_t(fill.blue >> 8)));
    if (!o.IsTransparent()) {
        // The port's back colour is changed just for the erase and then restored, because the port
        // goes on being used by others.
        const RGBColor back = TbPortCurrent()->backColor;
        TbBackColorSet(fill);
        TbRectErase(rect);
        TbBackColorSet(back);
    }
    // Scrolled by the bar: the text is drawn from its first visible line, the lines
    // above cut off by the box.
    int32_t above = 0;
    if (o.FirstVisibleLine() > 0) {
        const std::vector<host::TextLine>& lines = e.GetNative()->engine.Lines();
        if (!lines.empty())
            above = lines[size_t(std::min<int32_t>(o.FirstVisibleLine(), int32_t(lines.size()) - 1))].top -
                lines.front().top;
    }
    // The editor is made higher by `above` and drawn that much further up, so the wanted line
    // lands at the top of the box. The clip hides the rest; it is intersected with the clip
    // already in force, so a caller's narrower clip still holds, and the saved one is put back
    // afterwards.
    if (above > 0) {
        TbScopedRegion saved;
        TbClipGetRegion(saved);
        TbScopedRegion clip;
        TbRegionSetRect(clip, rect);
        TbRegionIntersect(clip, saved, clip);
        TbClipSetRegion(clip);
        e.SetSize(rect.right - rect.left, rect.bottom - rect.top + above, 0);
        e.DrawInto(nullptr, VRect(rect.left, rect.top - above, rect.right - rect.left, rect.bottom - rect.top + above),
            false);
        TbClipSetRegion(saved);
    } else {
        e.DrawInto(nullptr, VRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), false);
    }
    // Registered once the first drawing made every font holder it needs, so that it runs
    // before they end.
    static const bool registered = std::atexit(FreeMeasuringEditor) == 0;
    (void)registered;
}

// Counts lines as they wrap at the object's present width. While a classic editor is open its
// typed text is counted, otherwise the value's. An empty text gives 0 rather than 1, which callers
// take as nothing to scroll.
int32_t VFormObject_Control::TextLineCount()
{
    const TbRect r = GetRectInWindow();
    if (r.right <= r.left)
        return 0;
    const std::string text = classic_ ? EditorText() : ValueEditText();
    if (text.empty())
        return 0;
    return MeasuringEditorFor(*this, r, text).GetLineCount();
}

// ---- The scroll bar of entry areas

namespace {
// While it is drawn or tracked the bar belongs to the context's window; between times
// to none, so that a window going before its objects never leaves the object a freed bar.
class BarInWindow {
public:
    BarInWindow(TbControl* bar, TbWindow* window) : bar_(bar) { bar_->window = window; }
    ~BarInWindow() { bar_->window = nullptr; }
    BarInWindow(const BarInWindow&) = delete;
    BarInWindow& operator=(const BarInWindow&) = delete;

private:
    TbControl* bar_;
};

// The arrows step a line, the page parts the lines the box shows (the bar's refCon).
void ScrollBarAction(TbControl* bar, int16_t part)
{
    // SyncScrollBar stores the number of visible lines in refCon; a box that shows five lines
    // pages by five. It is held to at least 1 so that a page part still moves the text.
    const int32_t page = std::max<int32_t>(1, bar->refCon);
    const int32_t step = part == kTbPartUpArrow ? -1 : part == kTbPartDownArrow ? 1 : part == kTbPartPageUp ? -page
        : part == kTbPartPageDown ? page : 0;
    TbControlSetValue(bar, TbControlGetValue(bar) + step);
}
} // namespace

// Brings the bar in line with the object: frees it when it should not exist, creates it when it is
// missing, and sets its place, range and value. A native editor is a reason to have no bar here.
void VFormObject_Control::SyncScrollBar()
{
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    if (!KeepsEditor() || !HasVerticalBar() || native_ || IsHidden() || !window ||
        (!IsField() && !VariableExists())) {
        FreeScrollBar();
        return;
    }
    const TbRect r = GetRectInWindow();
    // The bar lies outside the object's rectangle, against its right side: for a right edge of 200
    // and a width of 17 it covers 200 to 217. The order of the members is top, left, bottom,
    // right.
    const TbRect barRect { r.top, r.right, r.bottom, Clamp16(r.right + ScrollBarWidth()) };
    // At least 1, because the next line divides by it.
    const int16_t line = std::max<int16_t>(1, LineHeightOf(FontNumber(), FontSize(), FontStyle()));
    const int32_t visible = std::max<int32_t>(1, (r.bottom - r.top) / line);
    const int32_t lines = TextLineCount();
    if (!bar_) {
        // Created without a window, which is how the bar is kept at all times except while it is
        // drawn or tracked.
        bar_ = TbControlNew(nullptr, barRect, nullptr, true, 0, 0, 0, kTbScrollBar, 0);
        if (!bar_)
            return;
    }
    bar_->rect = barRect;
    bar_->refCon = visible;
    // The range is set before the value, and the value is read back into the record, so the first
    // line that is stored is the one the bar accepted for the present text.
    TbControlSetMaximum(bar_, MaximumFirstLine(lines, visible, line));
    TbControlSetValue(bar_, lines == 0 ? 0 : FirstVisibleLine());
    SetWord(record_, Offsets().firstLine, int16_t(TbControlGetValue(bar_)));
}

int16_t VFormObject_Control::FirstVisibleLine() const { return std::max<int16_t>(0, Word(record_, Offsets().firstLine)); }

// The largest first line, counted from 0: 20 lines in 5 rows give 16, and 3 lines in 5 rows give
// 0. The second limit keeps the offset in pixels within 16 bits; with lines of 16 pixels it is
// 2047.
int32_t VFormObject_Control::MaximumFirstLine(int32_t lines, int32_t rows, int32_t lineHeight)
{
    if (lines <= 0)
        return 0;
    const int32_t largest = 32767 / std::max<int32_t>(1, lineHeight);
    return std::clamp<int32_t>(lines - std::max<int32_t>(1, rows) + 1, 0, largest);
}

int32_t VFormObject_Control::TextScrollOffset() const
{
    // The offset in pixels that belongs to the first visible line, using the same line height and
    // the same minimum of 1 as SyncScrollBar.
    return FirstVisibleLine() * std::max<int16_t>(1, LineHeightOf(FontNumber(), FontSize(), FontStyle()));
}

void VFormObject_Control::FreeScrollBar()
{
    if (!bar_)
        return;
    bar_->window = nullptr;
    TbControlDispose(bar_);
    bar_ = nullptr;
}

// `part` may be null when the caller only wants to know whether the bar was hit. If it is given it
// is set in either case, to no part when there is no bar or it is not visible.
bool VFormObject_Control::HitScrollBar(TbPoint point, int16_t* part) const
{
    const int16_t hit = bar_ && bar_->visible ? TbControlTestPart(bar_, point) : int16_t(kTbPartNone);
    if (part)
        *part = hit;
    return hit != kTbPartNone;
}

void VFormObject_Control::SetFirstVisibleLine(int32_t line)
{
    if (!bar_)
        return;
    // The wanted line goes through the control and is then read back, so the bar's range limits
    // it. Nothing is redrawn when the result is the line already shown, for instance when the
    // wheel turns on at the end of the text.
    TbControlSetValue(bar_, line);
    if (TbControlGetValue(bar_) != FirstVisibleLine()) {
        SetWord(record_, Offsets().firstLine, int16_t(TbControlGetValue(bar_)));
        InvalidateBounds(false);
    }
}

void VFormObject_Control::TrackScrollBar(TbPoint point)
{
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    if (!bar_ || !window)
        return;
    {
        // The inner block ends before the position is stored, so the bar is detached from the
        // window and the port is restored by then.
        BarInWindow attached(bar_, window);
        PortSetter setter(&window->port);
        TbControlTrack(bar_, point, &ScrollBarAction);
    }
    // Tracking moved only the control's own value while the record still has the old line. That
    // difference is what makes SetFirstVisibleLine store the new line and redraw.
    SetFirstVisibleLine(TbControlGetValue(bar_));
}

void VFormObject_Control::DrawScrollBar()
{
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    if (!bar_ || !window)
        return;
    BarInWindow attached(bar_, window);
    TbControlDraw(bar_);
}

void VFormObject_Control::SyncNativeEditor()
{
    if (!native_)
        return;
    const std::string text = ValueEditText();
    // The text is replaced only when it differs, and the selection is put back, so a refresh with
    // an unchanged value does not disturb the user's place in the text.
    if (text != EditorText()) {
        int32_t start = 0, end = 0;
        native_->GetSelection(&start, &end);
        native_->SetTextFromMacBytes(text.data(), int32_t(text.size()), false);
        native_->SetSelection(start, end);
    }
    const int16_t j = Justification();
    native_->SetAlignment(j == 8 ? 1 : j == 9 ? 2 : j == 11 ? 3 : 0, false);
    // An active object must pass two tests, its entry flag and the enterable subtype, while a
    // field depends on the flag alone.
    SetEntryStyle(IsField() ? GetEntryFlag() : GetEntryFlag() && Subtype() == kCtlEnterable);
    // A new text takes the editor's default colour: the object's own are set again.
    ApplyTextColors();
    // Filling the editor from the value is not typing, so the changed mark is taken off again.
    native_->SetChanged(false);
}

// Puts a given text in the open editor as if the user had entered it: cut to the entry limit,
// selected as a whole and marked modified. The value itself is not set here; Validate stores or
// checks it later. Returns false when no editor is open.
bool VFormObject_Control::ReplaceEditorText(const std::string& text)
{
    const int32_t n = int32_t(std::min<size_t>(text.size(), kEntryTextLimit));
    if (classic_) {
        TbTextEditReplaceText(classic_, text.data(), n);
        TbTextEditSetSelection(classic_, 0, kEntryTextLimit);
    } else if (native_) {
        native_->SetTextFromMacBytes(text.data(), n, false);
        native_->SetSelection(0, -1);
    } else {
        return false;
    }
    SetModified(true);
    InvalidateBounds(false);
    return true;
}

// The classic editor comes first when both exist. Callers get Mac Roman bytes from either one; the
// native editor holds UTF-16, which is converted here.
std::string VFormObject_Control::EditorText() const
{
    if (classic_ && classic_->text)
        return std::string(*classic_->text, size_t(EditorLength(classic_)));
    if (native_)
        return TbUtf16ToMacRoman(native_->GetWholeText());
    return {};
}

void VFormObject_Control::PrepareForRecord(bool newRecord)
{
    {
        uint8_t label[256];
        GetTextP(label);
        // A label with text references can show something else for each record, so it is marked
        // for redraw even though its own text has not changed.
        if (HoldsTextReferences(reinterpret_cast<const char*>(label + 1), label[0]))
            SetNeedsRedraw(false);
    }
    if (newRecord) {
        Handle props = EntryPropertiesIfAny();
        if (props && Byte(props, kEntryDefaultOffset) != 0) {
            uint8_t text[256];
            std::memcpy(text, *props + kEntryDefaultOffset, size_t(Byte(props, kEntryDefaultOffset)) + 1);
            LanguageValueRecord v;
            GetValue(v, nullptr, false);
            // A variable with no value yet takes its type from the default text: digits, points
            // and spaces only, as in "12.5", make it a real, while "12-3" or "abc" make it alpha.
            // SetValueFromString then converts the text to the type found in v, so v must have one
            // before that call.
            if (v.type == kLvUndefined) {
                bool number = text[0] > 0;
                for (int32_t i = 1; i <= text[0]; ++i)
                    number = number && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == ' ');
                ClearValue(v);
                v = number ? MakeReal(0) : MakeAlpha(reinterpret_cast<ConstStringPtr>("\0"));
            }
            SetValueFromString(text, v);
            SetValue(v);
            ClearValue(v);
        }
    }
    if (PrintingForm())
        return;
    // In a dialog only the mild reset is made, so button values that are already numbers keep
    // them; elsewhere buttons go back to zero for each record.
    ResetValue(!TheControlServices().IsDialog(context_));
    // A new record is shown from its first line.
    SetWord(record_, Offsets().firstLine, 0);
    if (bar_)
        TbControlSetValue(bar_, 0);
    // Pop-ups and lists reload the items of their choice list.
    if (!IsField() && In(Subtype(), { 5, 6, 16, 21, 23, 24, 25, 26 }))
        TheControlServices().FillFromChoiceList(*this);
}

bool VFormObject_Control::Refresh(bool force)
{
    if (!IsField() && Subtype() == kCtlPopupList) {
        uint8_t format[256];
        GetTextP(format);
        // A pop-up list whose text is just "!" is left out of refreshing.
        if (format[0] == 1 && format[1] == '!')
            return false;
    }
    if (!VariableExists())
        return false;
    if (IsField()) {
        // A field keeps no change stamp: the text last shown tells.
        uint8_t text[256];
        DisplayText(text, nullptr);
        std::string shown(reinterpret_cast<const char*>(text + 1), text[0]);
        // shownOnce_ tells a field that was never shown from one last shown as empty; without it
        // an empty field would count as unchanged the first time.
        if (!force && shownOnce_ && shown == lastShown_)
            return false;
        lastShown_ = std::move(shown);
        // ValueChanged stands before the test of `force` so that it is called on a forced refresh
        // too.
        shownOnce_ = true;
    } else if (!ValueChanged(true) && !force) {
        return false;
    }
    // Shown entry areas keep an editor in step with the value.
    if (KeepsEditor()) {
        EnsureKeptEditor();
        if (native_)
            SyncNativeEditor();
    }
    InvalidateBounds(false);
    return true;
}

// ---- Events

void VFormObject_Control::RunObjectEvent(int16_t event)
{
    if (IsField())
        return;
    const uint8_t s = Subtype();
    // The automatic action is looked at only for the button-like subtypes. For any other subtype a
    // number left in the record is ignored and just the event runs.
    const uint8_t action = In(s, { 2, 6, 7, 8, 16, 18, 22, 27, 28 }) ? AutomaticAction() : uint8_t(0);
    ControlServices& services = TheControlServices();
    if (action == 0) {
        // Three orders are possible. Without an action the event runs alone. For actions 8 to 14,
        // 28 to 30 and 33 the event's method runs first and the action follows. For the rest the
        // action comes first, and the event runs only if the action reports success.
        services.RunEvent(*this, event);
    } else if ((action >= 8 && action <= 14) || (action >= 28 && action <= 30) || action == 33) {
        services.RunEvent(*this, event);
        services.RunAutomaticAction(*this, action);
    } else if (services.RunAutomaticAction(*this, action)) {
        services.RunEvent(*this, event);
    }
    // The method or the action may have begun to leave the context, and then the value is not
    // touched any more.
    if (services.Leaving(context_))
        return;
    const bool pictureButtonResets = s == kCtlPictureButton && (PictureButtonFlags() & 0x20);
    // Push buttons fall back to 0 once their event has run, so the method sees 1 and later code
    // sees 0. A picture button does so only when its flag asks for it.
    if (In(s, { 2, 7, 8, 18, 28, 29 }) || pictureButtonResets)
        SetLong(0);
}

void VFormObject_Control::ResetValue(bool full)
{
    if (IsField())
        return;
    const uint8_t s = Subtype();
    if (s == kCtlScrollArea) {
        LanguageValueRecord v;
        // A scroll area is not a number: a full reset takes away the array's current choice and
        // leaves the elements, and a mild one changes nothing.
        if (full && GetValue(v, nullptr, false) && IsArrayType(v.type)) {
            v.Set<int16_t>(kLvArrayCurrent, 0);
            SetValue(v, true);
        }
        ClearValue(v);
        return;
    }
    if (!In(s, { 2, 3, 4, 7, 8, 9, 12, 13, 14, 18, 19, 20, 22, 27, 28, 29 }))
        return;
    // The full reset zeroes the button whatever its value. The mild one goes on and zeroes only
    // variables whose type does not suit a button; numbers stay, and so do Booleans on the
    // subtypes that can hold one.
    if (full) {
        SetLong(0);
        return;
    }
    if (TheControlServices().CompiledMode() && !TheControlServices().IsDialog(context_))
        return;
    const uint8_t t = GetValueType();
    if (t == kLvReal || t == kLvLong || t == kLvLong8)
        return;
    if (t == kLvBoolean && In(s, { 2, 3, 4, 7, 8, 9, 18, 20, 28 }))
        return;
    SetLong(0);
}

// Turns off the other radio buttons of the group and leaves this one alone, so the caller sets
// this object's own value. Only buttons that were on are changed and redrawn.
void VFormObject_Control::ClearGroup()
{
    if (!context_)
        return;
    for (VFormObject* o : context_->Objects()) {
        auto* other = dynamic_cast<VFormObject_Control*>(o);
        if (!other || other == this || !IsInGroupWith(*other))
            continue;
        if (other->GetValueAsBoolean()) {
            other->SetLong(0);
            other->InvalidateBounds(false);
        }
    }
}

// The claims on a click are tried in a fixed order: drag, movable picture, scroll bar, field,
// splitter, the look's own control, and last the text editor. Each one that takes the click
// returns, so moving a step changes which of them wins. Event 4 stands for a click and 13 for a
// double click.
void VFormObject_Control::Click(TbPoint point, bool doubleClick)
{
    // A disabled object is drawn dimmed and takes no press.
    if (IsDisabled())
        return;
    const int16_t event = doubleClick ? 13 : 4;
    ControlServices& services = TheControlServices();
    if (!doubleClick && services.BeginDrag && services.BeginDrag(*this, point))
        return;
    if (IsMovablePicture(*this)) {
        TrackPictureInObject(*this, point, doubleClick);
        return;
    }
    // Tested before the editor because a press on the bar scrolls the text and must not place the
    // caret or run the click event.
    if (KeepsEditor() && (IsField() || VariableExists()) && HitScrollBar(point, nullptr)) {
        TrackScrollBar(point);
        return;
    }
    if (IsField()) {
        if (native_ || classic_) {
            ClickInEditor(point, doubleClick);
            return;
        }
        // A Boolean field is its check box (the procedure leaves other fields alone).
        if (services.ClickBooleanField)
            services.ClickBooleanField(*this, point, doubleClick, false);
        return;
    }
    // A non-enterable area is let through without a variable, so its click event still runs.
    if (!VariableExists() && Subtype() != kCtlNonEnterable)
        return;
    // A button whose automatic action is 16 is dragged as a splitter.
    if (ActsAsSplitter()) {
        if (doubleClick)
            RunObjectEvent(13);
        else
            SplitterTrackDrag(*this, false);
        return;
    }
    // Buttons, radio buttons, check boxes, inverting and bevel buttons and button grids
    // are the looks' click procedures: tracked, drawn and given their value there.
    if (services.ClickControl) {
        // A negative answer means that the hook does not handle this object and the switch below
        // goes on. 0 means handled but not counted as a click, for example, so no event runs, and
        // 1 runs the event.
        const int16_t counts = services.ClickControl(*this, point, doubleClick);
        if (counts >= 0) {
            if (counts == 1)
                RunObjectEvent(event);
            return;
        }
    }
    switch (Subtype()) {
    case kCtlEnterable:
    case kCtlComboBox: ClickInEditor(point, doubleClick); break;
    case kCtlNonEnterable:
        // The non-enterable area runs its click event after the caret is placed. The enterable
        // area and the combo box only place the caret here.
        ClickInEditor(point, doubleClick);
        RunObjectEvent(event);
        break;
    default: break;
    }
}

// Returns whether the editor took the click. The classic editor is hit in the coordinates of the
// port, the native one in its own: a press at 120, 50 on an editor placed at 100, 40 is handed on
// as 20, 10.
bool VFormObject_Control::ClickInEditor(TbPoint point, bool doubleClick)
{
    if (classic_ && TbTextEditIsStyled(classic_)) {
        if (!TbPointInRect(point, classic_->viewRect))
            return false;
        // The caret goes where the mouse went down, and the selection follows it while
        // the button is held.
        TbTextEditMouseDown(classic_, point, false);
        if (filter_ && filter_->GetTemplate() && TheControlServices().FilteredClassicClick) {
            // A mask keeps the caret on its entry positions.
            TheControlServices().FilteredClassicClick(*this, classic_);
        } else if (doubleClick) {
            // A double click takes the word around the caret, by the word classes of the
            // editor's own keys (letters of every script, two-byte characters).
            int32_t a = 0, b = 0;
            WordAround(classic_, classic_->selStart, &a, &b);
            TbTextEditSelectRange(classic_, a, b);
        }
        TbCursorSet(&TbCursorArrow());
        InvalidateBounds(false);
        return true;
    }
    if (!native_)
        return false;
    const int32_t x = point.h - native_->GetX(), y = point.v - native_->GetY();
    if (x < 0 || y < 0 || x >= native_->GetWidth() || y >= native_->GetHeight())
        return false;
    VClic click(x, y, 0, false, false, false, false, false, int16_t(doubleClick ? 2 : 1), 0);
    // With a filter the click goes to the filter, which is given the editor, instead of straight
    // to the editor.
    if (filter_)
        filter_->HandleClick(click, *native_);
    else
        native_->MouseDown(click);
    InvalidateBounds(false);
    return true;
}

// Acts as a click made without the mouse; KeyPress uses it for the space and return keys. It
// returns true only when the click counted, and in that case event 4 has already run.
bool VFormObject_Control::ClickFromProgram()
{
    if (IsHidden() || IsDisabled() || IsField() || !VariableExists())
        return false;
    ControlServices& services = TheControlServices();
    if (services.ActivateControl) {
        // The hook answers as ClickControl does: negative leaves the work to the switch below, 0
        // is handled without an event, and 1 runs the event.
        const int16_t counts = services.ActivateControl(*this);
        if (counts >= 0) {
            if (counts == 1)
                RunObjectEvent(4);
            return counts == 1;
        }
    }
    const TbRect r = GetRectInWindow();
    switch (Subtype()) {
    case kCtlButton:
    case kCtlDefaultButton: services.Delay(3); SetLong(1); break;
    case kCtlRadio:
    // The button is set first, then the rest of its group is cleared; ClearGroup passes over this
    // object.
    case kCtlBevelRadio: SetLong(1); ClearGroup(); break;
    case kCtlCheckBox:
    case kCtlBevelCheckBox: SetLong(GetValueAsBoolean() ? 0 : 1); break;
    case kCtlInvisibleButton:
    case kCtlBevelButton: SetLong(1); break;
    case kCtlHighlightButton:
    case kCtlHighlightRadio:
        // Inverting twice brings the pixels back, so the rectangle flashes for the length of the
        // delay. Without a port the value still changes, just unseen.
        if (TbPortCurrent())
            TbRectInvert(r);
        services.Delay(3);
        if (TbPortCurrent())
            TbRectInvert(r);
        if (Subtype() == kCtlHighlightButton) {
            SetLong(1);
        } else {
            SetLong(GetValueAsBoolean() ? 0 : 1);
            ClearGroup();
        }
        break;
    default: return false;
    }
    InvalidateBounds(false);
    RunObjectEvent(4);
    return true;
}

// ---- The entry editor

uint32_t VFormObject_Control::EntryEditorStyle(bool offscreen, bool acceptsEntry) const
{
    // Puts together the editor's style bits from the record's settings. The wrapping part depends
    // on the box: a vertical bar or a box of at least one and a half lines wraps, while a lower
    // box without a vertical bar gets no wrapping.
    uint32_t s = 0;
    if (TabStop())
        s |= kEditorTabStop;
    if (Byte(record_, Offsets().editorOption) != 0)
        s |= kEditorOffscreenVisible;
    if (acceptsEntry)
        s |= kEditorAcceptsEntry;
    if (FontNumber() == kPasswordFontNumber)
        s |= kEditorFont102;
    const TbRect r = GetRectInWindow();
    if (HasVerticalBar())
        s |= 0x80087;
    else if ((r.bottom - r.top) * 2 < LineHeightOf(FontNumber(), FontSize(), FontStyle()) * 3)
        s |= kEditorNoWrap;
    else
        s |= 0x80085;
    // Only the wrapping variants carry the 0x80000 bit, so a one-line box keeps its no-wrap style
    // even with a horizontal bar.
    if (HasHorizontalBar() && (s & 0x80000)) {
        s &= ~0x80000u;
        s |= 0x98;
    }
    if (!IsHidden())
        s |= kEditorVisible;
    s |= acceptsEntry ? 0x30000u : 0x30400u;
    s |= kEditorAlways;
    // An editor used offscreen must not count as visible in the window, so one visible bit is
    // traded for the other. A hidden object has neither to trade.
    if (offscreen && (s & kEditorVisible)) {
        s &= ~kEditorVisible;
        s |= kEditorOffscreenVisible;
    }
    return s;
}

VFrameTextEdit* VFormObject_Control::CreateEntryEditor(bool offscreen, const VPoint* origin)
{
    // Either test is enough to let the editor accept entry. SyncNativeEditor sets this again later
    // from the entry flag and the subtype.
    const bool accepts = AcceptsEntry(1, -1) || IsEnterable(-1);
    const uint32_t style = EntryEditorStyle(offscreen, accepts);
    TbRect r = offscreen ? GetBounds() : GetRectInWindow();
    if (HasVerticalBar())
        r.right = Clamp16(r.right + ScrollBarWidth());
    if (HasHorizontalBar())
        r.bottom = Clamp16(r.bottom + ScrollBarWidth());
    // The object owns its editor and the form draws it with the object: it is no child
    // of the window's frame, which would draw and free it on its own.
    auto* editor = new VFrameTextEdit(nullptr, style, VRect(r.left, r.top, r.right - r.left, r.bottom - r.top), origin);
    editor->SetFontByNumber(FontNumber(), 0);
    // A size of zero or less leaves the editor's own default size in place.
    if (FontSize() > 0)
        editor->SetFontSize(FontSize(), 0);
    editor->SetBold((FontStyle() & 1) != 0, 0);
    editor->SetItalic((FontStyle() & 2) != 0, 0);
    editor->SetUnderline((FontStyle() & 4) != 0, 0);
    const int16_t j = Justification();
    editor->SetAlignment(j == 8 ? 1 : j == 9 ? 2 : j == 11 ? 3 : 0, false);
    return editor;
}

// The two styles are opposites and are set together, so the editor is not both open to entry and
// read-only.
void VFormObject_Control::SetEntryStyle(bool enterable)
{
    if (!native_)
        return;
    native_->SetStyle(kEditorAcceptsEntry, enterable);
    native_->SetStyle(kEditorReadOnly, !enterable);
}

// Takes ownership: the editor given here is later deleted by FreeNativeEditor. Setting the same
// editor again does nothing, as it would otherwise be deleted and then used.
void VFormObject_Control::SetNativeEditor(VFrameTextEdit* editor)
{
    if (editor == native_)
        return;
    FreeNativeEditor();
    native_ = editor;
}

void VFormObject_Control::FreeNativeEditor()
{
    if (!native_)
        return;
    // When the kept editor is the one in use, both pointers must be cleared, or kept_ would go on
    // pointing to a deleted object. Otherwise only the editor set over it is deleted and the kept
    // one comes back into use.
    if (native_ == kept_) {
        delete native_;
        native_ = kept_ = nullptr;
        return;
    }
    delete native_;
    native_ = kept_;
}

// `out` must have room for 256 bytes and stays empty when there is no value. `justification` may
// be null; the code it receives is the system's, not the one in the record.
void VFormObject_Control::DisplayText(StringPtr out, int16_t* justification)
{
    out[0] = 0;
    LanguageValueRecord v;
    if (GetValue(v, nullptr, true)) {
        // A combo box shows its edit text, element 0 of its array.
        if (!IsField() && Subtype() == kCtlComboBox && IsChoiceArrayType(v.type))
            ArrayElementText(*this, 0, v, out);
        else
            ValueDisplayText(v, out);
    }
    // Cleared outside the test, so it is done whether or not a value was found.
    ClearValue(v);
    // A password field shows a bullet for each character, never the characters.
    if (FontNumber() == kPasswordFontNumber)
        std::memset(out + 1, kBulletCharacter, out[0]);
    if (justification)
        *justification = SystemJustification(Justification());
}

void VFormObject_Control::BeginEntry(int16_t how)
{
    // Event 15 comes before anything is read or set up, so a value which the method changes is the
    // one the editor then shows.
    TheControlServices().RunEvent(*this, 15);
    entered_ = true;
    // Buttons, check boxes, radio buttons and these pop-ups take the focus without an editor and
    // only need redrawing. Values that cannot be typed end the same way below.
    if (!IsField() && In(Subtype(), { 2, 3, 4, 21, 28 })) {
        InvalidateBounds(false);
        return;
    }
    if (!IsValueEnterable()) {
        InvalidateBounds(false);
        return;
    }
    ControlServices& services = TheControlServices();
    // A filter from an earlier entry goes first, and the new one is made before any text is put in
    // the editor, because the mask decides how that text is shown.
    FreeEntryFilter();
    if (services.MakeEntryFilter)
        filter_ = services.MakeEntryFilter(*this);
    if (native_) {
        // The kept editor takes the entry: the value's text (through the filter's mask),
        // all of it selected unless entry began by a click or a mask placed the caret,
        // and the keyboard focus.
        SyncNativeEditor();
        // Kept for Validate, which shows this text again when the entry is refused.
        formerText_ = EditorText();
        ApplyFont();
        native_->SetInputFilter(filter_);
        const bool masked = filter_ && filter_->GetTemplate() != nullptr;
        if (masked) {
            VText value;
            const std::u16string shown = native_->GetWholeText();
            value.FromUniChars(shown.data(), 0, int32_t(shown.size()));
            native_->SetFilteredText(filter_, value);
            // Showing the value through the mask is not a change made by the user.
            native_->SetChanged(false);
        } else if (how != 1) {
            native_->SetSelection(0, -1);
        }
        native_->SetFocused();
    } else if (!classic_) {
        uint8_t text[256];
        DisplayText(text, nullptr);
        formerText_.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        PlaceClassicEditor();
        if (!classic_) {
            // Without a window PlaceClassicEditor makes nothing, and a plain record is created
            // here to hold the text.
            classic_ = TbTextEditNew(text + 1, text[0]);
            if (classic_)
                classic_->destRect = classic_->viewRect = GetRectInWindow();
        } else {
            TbTextEditReplaceText(classic_, text + 1, text[0]);
        }
        if (classic_) {
            const bool masked = filter_ && filter_->GetTemplate() != nullptr;
            // Three ways to fill a masked classic editor are tried in order: the hook that shows
            // the value itself, the hook that types the former text into an emptied editor, and
            // otherwise the text already there. It is selected as a whole only in the last case,
            // and only if entry did not begin with a click (`how` 1).
            if (masked && services.ShowValueInClassic && services.ShowValueInClassic(*this, classic_)) {
                // The value's own text through the mask, as an entry area shows a value.
            } else if (masked && services.FilteredClassicText) {
                TbTextEditReplaceText(classic_, nullptr, 0);
                services.FilteredClassicText(*this, classic_, formerText_);
            } else if (how != 1) {
                TbTextEditSetSelection(classic_, 0, kEntryTextLimit);
            }
            // The caret is given only if the editor's port is that of the front window. The cast
            // from port to window relies on the port lying at the very start of the window record.
            if (TbTextEditIsStyled(classic_) && classic_->port &&
                reinterpret_cast<TbWindow*>(classic_->port) == TbWindowGetFront())
                TbTextEditFocusOn(classic_);
        }
    }
    InvalidateBounds(false);
    // Offered last, when the editor that would receive the choice is in place.
    if (services.OfferChoiceList && (classic_ || native_))
        services.OfferChoiceList(*this);
}

void VFormObject_Control::PlaceClassicEditor()
{
    // In a window the editor is a styled record on the window's port, at the object's
    // place in its font: it lays out, draws, takes clicks and shows its caret. Without a
    // window it is the plain record, which only holds the text.
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    if (!window)
        return;
    PortSetter setter(&window->port);
    const int16_t font = window->port.textFont, size = window->port.textSize;
    const uint8_t face = window->port.textFace;
    // The object's text is drawn by the measuring editor, which lays points out at 96 to
    // the inch; the record takes pixels, so the text keeps its size when entry begins.
    const int16_t pixels = FontPixelSize();
    // The port takes the object's font while the record is made and measured, and gets its own
    // back below. Leaving this method before that point would leave the window with the wrong
    // font.
    TbTextSetFont(FontNumber());
    TbTextSetSize(pixels);
    TbTextSetStyle(FontStyle());
    TbRect r = GetRectInWindow();
    if (!IsField() && Subtype() == kCtlComboBox) {
        // The arrow strip at the right is not the editor's.
        const int16_t look = ShownLookNumber();
        // The width taken off is 25 pixels under looks 4 and 5 and 16 under the others. The
        // maximum keeps a very narrow box from getting a right edge to the left of its left edge.
        r.right = Clamp16(std::max<int32_t>(r.left, r.right - (look == 4 || look == 5 ? 25 : 16)));
        TbRectInset(&r, 2, 1);
    }
    const ControlServices& services = TheControlServices();
    if (services.NewClassicEditor) {
        // The text scrolled to the first visible line.
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        // First visible line times the font's full line height, in pixels. The product is held to
        // the 16-bit range of the hook's parameter.
        const int32_t offset = int32_t(FirstVisibleLine()) * (info.ascent + info.descent + info.leading);
        classic_ = services.NewClassicEditor(r, FontNumber(), pixels, FontStyle(),
            int16_t(std::min<int32_t>(offset, INT16_MAX)));
    }
    // Used when there is no hook or the hook made nothing.
    if (!classic_)
        classic_ = TbTextEditCreateStyled(r, r);
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(face);
    if (classic_) {
        // The object's own justification over the default one.
        const int16_t j = Justification();
        // Code 9 becomes -1 and code 8 becomes 1 in this editor's terms. For other codes the
        // default alignment stays.
        if (j == 9 || j == 8)
            TbTextEditAlign(classic_, j == 9 ? -1 : 1);
    }
}

// With `runEvent` false the text is not stored here and event 14 does not run; the editor is still
// closed.
bool VFormObject_Control::EndEntry(bool runEvent)
{
    // Event 14 runs once, after the editor's text became the value; buttons, check
    // boxes, radio buttons and the pop-ups only redraw.
    if (runEvent && entered_) {
        StoreEditorText();
        TheControlServices().RunEvent(*this, 14);
    }
    entered_ = false;
    const bool redrawOnly = !IsField() && (In(Subtype(), { 2, 3, 4, 21, 28 }) || Subtype() == kCtlPopupMenu);
    if (!redrawOnly && classic_) {
        // The anchor is kept for this particular record, so it is forgotten before the record is
        // disposed of.
        ForgetNavigationAnchor(classic_);
        TbTextEditDispose(classic_);
        classic_ = nullptr;
    }
    if (!redrawOnly && native_) {
        // Back to showing the value: no filter, its display text, the caret at the end
        // of a text of several lines, the focus released.
        native_->SetInputFilter(nullptr);
        // The filter was taken out just before, so the editor shows the plain display text again.
        SyncNativeEditor();
        if (native_->GetLineCount() > 1)
            native_->SetSelection(-1, -1);
        native_->LoseFocus(nullptr);
    }
    if (!redrawOnly)
        FreeEntryFilter();
    InvalidateBounds(false);
    return true;
}

// The editors hold plain pointers to the filter. It is taken out of whichever editor still has it
// before being deleted; otherwise the next key or click would reach freed memory.
void VFormObject_Control::FreeEntryFilter()
{
    if (!filter_)
        return;
    if (native_ && native_->GetInputFilter() == filter_)
        native_->SetInputFilter(nullptr);
    if (kept_ && kept_->GetInputFilter() == filter_)
        kept_->SetInputFilter(nullptr);
    delete filter_;
    filter_ = nullptr;
}

// Ownership differs between the editors. The classic one hands out its own text block, which
// remains the editor's; the native one has no such block, so a new one is made for the caller.
// False means no editor or no memory.
bool VFormObject_Control::GetTextValue(Handle* out) const
{
    *out = nullptr;
    if (classic_ && classic_->text) {
        *out = classic_->text;
        return true;
    }
    if (native_) {
        const std::string text = EditorText();
        *out = TbHandleNew(int32_t(text.size()));
        if (*out && !text.empty())
            std::memcpy(**out, text.data(), text.size());
        return *out != nullptr;
    }
    return false;
}

// Sorts the key by kind of object first and reaches the text editors only for fields, enterable
// areas and combo boxes. The result is kKeyLeftMask when the filter reports that the key led out
// of the mask, and 0 otherwise.
int16_t VFormObject_Control::KeyPress(const TbEventRecord& event)
{
    const uint8_t key = uint8_t(event.message & 0xFF);
    if (IsField()) {
        const uint8_t t = GetValueType();
        if (t == kLvPicture || t == kLvCompositePicture) {
            if (key == 8 || key == 127)
                Clear();
            return 0;
        }
        if (t == kLvBoolean && key == 32 && TheControlServices().ClickBooleanField) {
            const TbRect at = GetRectInWindow();
            TheControlServices().ClickBooleanField(*this, TbPoint { at.top, at.left }, false, true);
            return 0;
        }
        if (t == kLvBoolean) {
            bool handled = false;
            const int16_t before = GetValueAsBoolean() ? 1 : 0;
            uint8_t title[256];
            GetTextP(title);
            ShowFormLabel(title, FormTableOf(*this));
            const int16_t after = DrawStandardControl(3, key, GetRectInWindow(), before, title, nullptr, false, &handled);
            // The standard control handles the key and answers with the new state; the value is
            // stored only when that differs from before.
            if (after != before) {
                LanguageValueRecord v = MakeBoolean(after != 0);
                SetValue(v);
                InvalidateBounds(false);
            }
            return 0;
        }
        if (t == kLvSubtable)
            return 0;
    } else {
        const uint8_t s = Subtype();
        // Space presses all three of these, while return leaves a check box as it is.
        if (In(s, { 2, 4, 28 })) {
            if (key == 32 || (key == 13 && s != kCtlCheckBox))
                ClickFromProgram();
            return 0;
        }
        if (s == kCtlRadio) {
            if (key == 32) {
                ClickFromProgram();
            } else if (key >= 28 && key <= 31 && context_ && TheControlServices().NeighbourRadio) {
                // Codes 28 and 30 are the left and up arrows, 29 and 31 the right and down arrows.
                const bool backward = key == 28 || key == 30;
                Handle chain = PageFirst(context_->Form(), page_);
                Handle next = TheControlServices().NeighbourRadio(record_, chain ? chain : record_, backward);
                if (next && next != record_)
                    if (VFormObject* o = RuntimeObjectOf(next))
                        TheControlServices().FocusObject(o);
            } else if (key >= 28 && key <= 31 && context_) {
                // The next (right, down) or previous (left, up) radio button of the group.
                const auto& all = context_->Objects();
                std::vector<VFormObject_Control*> group;
                for (VFormObject* o : all)
                    if (auto* c = dynamic_cast<VFormObject_Control*>(o); c && (c == this || IsInGroupWith(*c)))
                        group.push_back(c);
                auto it = std::find(group.begin(), group.end(), this);
                if (it != group.end() && group.size() > 1) {
                    const bool forward = key == 29 || key == 31;
                    size_t i = size_t(it - group.begin());
                    // The group is a ring. With three buttons, going back from the first gives (0
                    // + 3 - 1) % 3 = 2, the last one; adding the size first keeps the unsigned
                    // index from running below zero.
                    i = forward ? (i + 1) % group.size() : (i + group.size() - 1) % group.size();
                    TheControlServices().FocusObject(group[i]);
                }
            }
            return 0;
        }
        // Pop-ups and drop-down lists take arrows and type-ahead; a combo box its arrows.
        if (In(s, { kCtlPopupList, kCtlDropDown, kCtlComboBox, kCtlPopupMenu }) && TheControlServices().KeyControl &&
            TheControlServices().KeyControl(*this, event))
            return 0;
        if (s != kCtlEnterable && s != kCtlComboBox)
            return 0;
    }
    if (!classic_ && !native_) {
        // Without an editor only backspace and delete mean anything, and they empty the value,
        // such as a picture.
        if ((key == 8 || key == 127) && (IsField() || Subtype() == kCtlEnterable))
            Clear();
        return 0;
    }
    FormProcessGlobals& process = CurrentFormProcess();
    // The key is published before event 17 so that the method can read it, replace it or set it to
    // 0 to drop it. The editor's text is stored first, so the method finds the value as typed up
    // to this key.
    process.currentKey = key;
    StoreEditorText();
    TheControlServices().RunEvent(*this, 17);
    // From here on only the key as the method left it counts, not the one in the event.
    const uint8_t typed = uint8_t(process.currentKey & 0xFF);
    // Home and end (1, 4), page up and down (11, 12) and the arrows move the caret. They pass any
    // character filter and do not mark the area as modified.
    const bool navigation = typed == 1 || typed == 4 || typed == 11 || typed == 12 || (typed >= 28 && typed <= 31);
    if (typed == 3)
        return 0; // Enter belongs to the entry context
    bool leftMask = false;
    if (typed != 0 && (filter_ || (classic_ && TheControlServices().FilteredClassicKey))) {
        // The entry filter decides what the key does in either editor.
        TbEventRecord key = event;
        // Only the low byte, the character, is exchanged; the rest of the message stays as it
        // came.
        key.message = (event.message & ~0xFFu) | typed;
        if (native_ && !classic_)
            leftMask = native_->FilteredKeyDown(filter_, key) == 2;
        else if (TheControlServices().FilteredClassicKey)
            leftMask = TheControlServices().FilteredClassicKey(*this, classic_, key) == 1;
        process.currentKey = typed;
        // Event 28 runs after the key took effect, with the value already holding the new text.
        StoreEditorText();
        TheControlServices().RunEvent(*this, 28);
    } else if (typed != 0) {
        uint8_t filter[256], allowed[32];
        GetFilterText(filter);
        // With record entry's filters in place, a filter text that made no filter (a
        // name not found) restricts nothing.
        const PasteRule rule =
            TheControlServices().MakeEntryFilter ? PasteRule::kAll : FilterPasteRule(filter, allowed);
        if (native_ && !classic_) {
            // The editor moves its caret itself; other keys pass the entry filter.
            if (navigation || rule == PasteRule::kAll || typed < 32 ||
                (rule == PasteRule::kSet && (allowed[typed >> 3] & (1 << (typed & 7))))) {
                TbEventRecord key = event;
                key.message = (event.message & ~0xFFu) | typed;
                native_->KeyDown(key);
            }
        } else if (navigation) {
            // With characters 3 to 7 selected, left puts the caret at 2 and right at 8, each a
            // step beyond the selection. The page keys and the up and down arrows do nothing in
            // this branch.
            if (typed == 28 && classic_->selStart > 0)
                TbTextEditSetSelection(classic_, classic_->selStart - 1, classic_->selStart - 1);
            else if (typed == 29)
                TbTextEditSetSelection(classic_, classic_->selEnd + 1, classic_->selEnd + 1);
            else if (typed == 1)
                TbTextEditSetSelection(classic_, 0, 0);
            else if (typed == 4)
                TbTextEditSetSelection(classic_, kEntryTextLimit, kEntryTextLimit);
        } else if (rule == PasteRule::kAll || typed < 32 ||
                   (rule == PasteRule::kSet && (allowed[typed >> 3] & (1 << (typed & 7))))) {
            TbTextEditKey(classic_, typed);
        }
        process.currentKey = typed;
        StoreEditorText();
        TheControlServices().RunEvent(*this, 28);
    }
    // Every outcome but a move of the caret marks the area, a dropped key included.
    if (!navigation || typed == 0) {
        SetModified(true);
        if (native_)
            native_->SetChanged(true);
    }
    // What was typed shows at once, not only when the caret next blinks.
    if (native_ || classic_)
        InvalidateBounds(false);
    return leftMask ? kKeyLeftMask : 0;
}

// Carries the editor's text into the object's value. KeyPress calls it before and after each key,
// so during entry the value follows the typing and does not wait for the end.
void VFormObject_Control::StoreEditorText()
{
    if ((!classic_ || !classic_->text) && !native_)
        return;
    if (!IsValueEnterable())
        return;
    if (!IsField() && Subtype() == kCtlComboBox) {
        // What is typed in a combo box is its array's element 0.
        const std::string edited = EditorText();
        // The text handed over is limited to 255 bytes.
        if (TheControlServices().StoreComboText)
            TheControlServices().StoreComboText(*this, reinterpret_cast<const uint8_t*>(edited.data()),
                int32_t(std::min<size_t>(edited.size(), 255)));
        return;
    }
    // A pop-up's or list's value is its array's choice: the text it shows stored back
    // would turn the array into a text.
    if (!IsField() && IsArrayType(GetValueType()))
        return;
    std::string typed = EditorText();
    // A mask's fixed characters are not part of the value; dates and times read them.
    const uint8_t type = GetValueType();
    // Takes the mask's fixed characters out again, the counterpart of showing the value through
    // the mask.
    if (filter_ && TheControlServices().EnteredText && type != kLvDate && type != kLvTime)
        typed = TheControlServices().EnteredText(*this, typed);
    uint8_t text[256];
    // This copy serves the types that are set from a Pascal string and stops at 255 characters. A
    // text value is made from `typed` itself: of 300 characters a text keeps all 300, while an
    // alpha value gets the first 255.
    const int32_t n = std::min<int32_t>(255, int32_t(typed.size()));
    text[0] = uint8_t(n);
    if (n)
        std::memcpy(text + 1, typed.data(), size_t(n));
    LanguageValueRecord v;
    // The present value is fetched for its type, which decides how the typed text is converted.
    // With none yet, the value starts as alpha.
    GetValue(v, nullptr, false);
    if (v.type == kLvUndefined)
        v = MakeAlpha(reinterpret_cast<ConstStringPtr>("\0"));
    if (v.type == kLvText) {
        ClearValue(v);
        v = MakeText(typed.data(), int32_t(typed.size()));
    } else {
        SetValueFromString(text, v);
    }
    SetValue(v, true);
    ClearValue(v);
    if (IsField()) {
        // The field's own typing is no change to show again (a number typed as "1." is
        // shown as typed, not as its value).
        uint8_t shown[256];
        DisplayText(shown, nullptr);
        lastShown_.assign(reinterpret_cast<const char*>(shown + 1), shown[0]);
        shownOnce_ = true;
    }
}

// Returns whether the entry is accepted, so that the focus may leave. An unmodified object or one
// without an editor passes at once.
bool VFormObject_Control::Validate(int16_t)
{
    if (!Modified() || (!classic_ && !native_))
        return true;
    ControlServices& services = TheControlServices();
    // Without the checking hook, while the context is being left, or for values that cannot be
    // typed, the text is stored unchecked, so leaving cannot be held up by a refusal.
    if (services.Leaving(context_) || !services.AcceptEnteredText || !IsValueEnterable()) {
        StoreEditorText();
    } else if (!services.AcceptEnteredText(*this, false, EditorText())) {
        // Refused: the focus stays; without a filter the area shows what it held
        // before, all of it selected.
        if (!filter_) {
            if (native_ && !classic_) {
                native_->SetTextFromMacBytes(formerText_.data(), int32_t(formerText_.size()), false);
                native_->SetSelection(0, -1);
            } else if (classic_) {
                TbTextEditReplaceText(classic_, formerText_.data(), int32_t(formerText_.size()));
                TbTextEditSetSelection(classic_, 0, kEntryTextLimit);
            }
            // The keys typed so far were already stored in the value one by one, so the former
            // text has to be stored as well as shown.
            StoreEditorText();
        }
        // Stays modified, so the next attempt to leave checks the text again instead of passing at
        // the first test.
        SetModified(true);
        InvalidateBounds(false);
        return false;
    }
    if (IsField()) {
        uint8_t shown[256];
        DisplayText(shown, nullptr);
        lastShown_.assign(reinterpret_cast<const char*>(shown + 1), shown[0]);
        shownOnce_ = true;
    }
    // Event 20 reports the changed data and runs only for the object in entry. The modified mark
    // is cleared after it, so the method still finds it set.
    if (IsCurrentEntryObject())
        services.RunEvent(*this, 20);
    SetModified(false);
    return true;
}

void VFormObject_Control::Activate(bool active, bool forced)
{
    if (IsCurrentEntryObject())
        InvalidateBounds(false);
    // While the window is inactive the editor stops accepting entry; activating it gives that back
    // only if the entry flag allows it.
    if (native_ && IsCurrentEntryObject())
        native_->SetStyle(kEditorAcceptsEntry, active && GetEntryFlag());
    if (classic_ && TbTextEditIsStyled(classic_)) {
        if (active)
            TbTextEditFocusOn(classic_);
        else
            TbTextEditFocusOff(classic_);
    }
    // An activated entry keeps its caret on the filter's entry positions.
    if (active && filter_ && IsCurrentEntryObject()) {
        if (native_)
            filter_->FrameActivated(*native_);
        else if (classic_ && TheControlServices().FilteredClassicClick)
            TheControlServices().FilteredClassicClick(*this, classic_);
    }
    // 255 is the highlight value of an inactive control. Deactivation dims the bar only when it is
    // forced; a plain one leaves it as drawn.
    if (bar_ && (active || forced))
        TbControlSetHilite(bar_, active ? 0 : 255);
}

// ---- Text settings, margins and the wheel

void VFormObject_Control::ApplyFont()
{
    // Brings the native editor up to date with the record. The colours are set along with the
    // font, and SetColors relies on that by calling this method. An open classic editor keeps the
    // font it was created with.
    if (native_) {
        native_->SetFontByNumber(FontNumber(), 0);
        if (FontSize() > 0)
            native_->SetFontSize(FontSize(), 0);
        native_->SetBold((FontStyle() & 1) != 0, 0);
        native_->SetItalic((FontStyle() & 2) != 0, 0);
        native_->SetUnderline((FontStyle() & 4) != 0, 0);
        ApplyTextColors();
    }
}

void VFormObject_Control::ApplyTextColors()
{
    if (!native_)
        return;
    RGBColor fore, back;
    TextColors(&fore, &back);
    native_->SetTextColor(fore.red, fore.green, fore.blue, 0);
    native_->SetBackColorRef(gdi::RGB(uint8_t(back.red >> 8), uint8_t(back.green >> 8), uint8_t(back.blue >> 8)));
}

void VFormObject_Control::SetAlignment(int16_t code)
{
    // Active objects other than these subtypes ignore the setting altogether; neither record nor
    // editor changes.
    if (!IsField() && !In(Subtype(), { 0, 1, 6, 25, 26 }))
        return;
    SetByte(record_, Offsets().justification, uint8_t(code));
    if (native_)
        native_->SetAlignment(code == 8 ? 1 : code == 9 ? 2 : code == 11 ? 3 : 0, false);
    SetNeedsRedraw(false);
}

void VFormObject_Control::SetFont(int16_t font)
{
    // An unchanged font costs no redraw. The setters for size, style and colours test in the same
    // way.
    if (FontNumber() == font)
        return;
    SetWord(record_, FontOffset(Kind()), font);
    SetNeedsRedraw(false);
    ApplyFont();
}

void VFormObject_Control::SetFontSize(int16_t size)
{
    if (FontSize() == size)
        return;
    SetWord(record_, Offsets().fontSize, size);
    SetNeedsRedraw(false);
    ApplyFont();
}

void VFormObject_Control::SetFontStyle(uint8_t style)
{
    if (FontStyle() == style)
        return;
    SetByte(record_, Offsets().style, style);
    SetNeedsRedraw(false);
    ApplyFont();
}

void VFormObject_Control::TextColors(RGBColor* fore, RGBColor* back) const
{
    *fore = RGBColor { 0, 0, 0 };
    *back = RGBColor { 0xFFFF, 0xFFFF, 0xFFFF };
    // The stored colours are read as signed numbers. Two zeros mean that nothing was set and give
    // black on white; a negative number keeps the default for that one colour. A zero beside
    // another value that is not zero is a real colour and goes through LongToRGB.
    const int32_t f = int32_t(Long(record_, Offsets().fore)), b = int32_t(Long(record_, Offsets().back));
    if (f == 0 && b == 0)
        return;
    if (f >= 0)
        LongToRGB(f, fore);
    if (b >= 0)
        LongToRGB(b, back);
}

void VFormObject_Control::SetColors(uint32_t fore, uint32_t back)
{
    if (Long(record_, Offsets().fore) == fore && Long(record_, Offsets().back) == back)
        return;
    formrec::SetLong(record_, Offsets().fore, fore);
    formrec::SetLong(record_, Offsets().back, back);
    SetNeedsRedraw(false);
    ApplyFont();
}

int16_t VFormObject_Control::ScrollInsetX() const
{
    if (IsField())
        return 0;
    return Subtype() == kCtlScrollArea ? ScrollBarWidth() : int16_t(10);
}

int16_t VFormObject_Control::ScrollInsetY() const { return IsField() ? int16_t(0) : int16_t(10); }
int16_t VFormObject_Control::VerticalBarWidth() const { return HasVerticalBar() ? ScrollBarWidth() : int16_t(0); }
int16_t VFormObject_Control::HorizontalBarHeight() const { return HasHorizontalBar() ? ScrollBarWidth() : int16_t(0); }

// Answers with a set of bits: 1 when something can be undone, 2 and 4 when there is a selection, 8
// when the scrap holds something to paste, and 16 and 32 in any case.
uint8_t VFormObject_Control::DescribeEntry()
{
    uint8_t can = 16 | 32;
    const bool editor = classic_ || native_;
    if ((classic_ && classic_->undoText) || (native_ && !classic_ && native_->CanUndo()))
        can |= 1;
    int32_t start = 0, end = 0;
    if (classic_) {
        start = classic_->selStart;
        end = classic_->selEnd;
    } else if (native_) {
        native_->GetSelection(&start, &end);
    }
    if (start != end)
        can |= 2 | 4;
    // An editor needs text on the scrap; without an editor a picture is asked for instead, which
    // matches what Paste would take.
    if ((editor && TbScrapGet(nullptr, "TEXT"_os, nullptr) > 0) ||
        (!editor && TbScrapGet(nullptr, "PICT"_os, nullptr) > 0))
        can |= 8;
    return can;
}

void VFormObject_Control::MouseWheel(int16_t delta)
{
    if (KeepsEditor()) {
        if (bar_ && !native_) {
            SetFirstVisibleLine(FirstVisibleLine() - delta);
            return;
        }
        // An entry area scrolls its text by lines, never above the first one.
        if (native_ && delta != 0) {
            host::TextEngine& engine = native_->GetNative()->engine;
            const int32_t line = LineHeightOf(FontNumber(), FontSize(), FontStyle());
            engine.SetScroll(engine.Scroll() - delta * line);
            InvalidateBounds(false);
        }
        return;
    }
    if (Subtype() != kCtlPopupMenu)
        return;
    // The array's own record is read and takes the new selection in place (its elements
    // stay where they are).
    uint8_t name[32];
    GetVariableName(name);
    const uint8_t scope = Byte(record_, kActiveScopeOffset) ? 2 : 1;
    LanguageValueRecord shown;
    if (name[0] == 0 || !GetVariable(scope, name, shown, 0) || !IsArrayType(shown.type))
        return;
    // The wheel steps through the pop-up's choices one at a time however large the delta: down
    // takes the next, up the previous. Choices run from 1 to the count, and a step beyond either
    // end is ignored.
    const int32_t selected = shown.ArrayCurrent() + (delta < 0 ? 1 : -1);
    if (selected < 1 || selected > shown.ArrayCount())
        return;
    shown.Set<int16_t>(kLvArrayCurrent, int16_t(selected));
    if (!SetVariable(scope, shown, name, 0))
        return;
    InvalidateBounds(false);
    // Choosing with the wheel runs the same click event as choosing with the mouse, once the
    // variable has its new selection.
    RunObjectEvent(4);
}

void VFormObject_Control::TrackPointer(TbPoint point, int32_t)
{
    VFormContext* entry = EntryContext();
    TbWindow* window = entry ? entry->GetToolboxWindow() : context_ ? context_->GetToolboxWindow() : nullptr;
    if (!window || !TbPointInRect(point, window->port.portRect))
        return;
    // A tab control's own tip goes first, and the object's tip is shown only when there is none.
    if (!IsField() && Subtype() == kCtlTabControl && TheControlServices().ShowTabTip &&
        TheControlServices().ShowTabTip(*this, point))
        return;
    int16_t tips[3];
    // Three 16-bit numbers are copied as bytes out of the record. All three being zero means that
    // the object has no tip.
    std::memcpy(tips, *record_ + Offsets().tips, sizeof tips);
    if (tips[0] == 0 && tips[1] == 0 && tips[2] == 0)
        return;
    int16_t table = 0, field = 0;
    // A failed lookup may have left something in the two numbers, so both are set to zero again.
    if (IsField() && !GetFieldSource(&table, &field, nullptr))
        table = field = 0;
    TheControlServices().ShowTip(*this, tips, table, field, GetBounds());
}

bool VFormObject_Control::HitTest(TbPoint point, int32_t row) const
{
    // GetBounds takes in the bars and the margin, so a press on a bar beside the rectangle still
    // reaches this object and its Click.
    return VFormObject::HitTest(point, row) || TbPointInRect(point, GetBounds());
}

// Two kinds of object count as a splitter: the splitter subtype itself, and a button-like object
// whose automatic action is 16.
bool VFormObject_Control::ActsAsSplitter() const
{
    if (IsField())
        return false;
    const uint8_t s = Subtype();
    return s == kCtlSplitter || (In(s, { 2, 7, 8, 18, 27, 28 }) && AutomaticAction() == 16);
}

// Returns what it chose: 0 for the arrow, 1 for the text beam, 500 or 352 for the splitter shapes,
// and -1 when a native editor is in entry, in which case no cursor is set here.
int16_t VFormObject_Control::AdjustCursor(TbPoint point)
{
    int16_t cursor = 0;
    const TbRect r = GetRectInWindow();
    if (native_ && entered_) {
        cursor = -1;
    } else if (classic_ && TbPointInRect(point, r)) {
        cursor = 1;
    } else if (IsField()) {
        if (IsCurrentEntryObject() && In(GetValueType(), { 0, 1, 2, 4, 8, 9, 11, 24, 25 }))
            cursor = 1;
    } else if (Subtype() == kCtlEnterable) {
        const uint8_t t = GetValueType();
        if (VariableExists() && t != kLvPicture && t != kLvCompositePicture)
            cursor = 1;
    } else if (ActsAsSplitter() && VariableExists()) {
        // A splitter narrower than high moves sideways.
        cursor = (r.right - r.left) < (r.bottom - r.top) ? 500 : 352;
    }
    if (cursor == 1) {
        if (const TbCursor* beam = TbCursorGet(1))
            TbCursorSet(beam);
    } else if (cursor == 500 || cursor == 352) {
        Handle shape = TbResourceGet("CURS"_os, cursor);
        // The resource is used only if it is large enough for a whole cursor; a missing or short
        // one gives the arrow.
        if (shape && TbHandleGetSize(shape) >= int32_t(sizeof(TbCursor)))
            TbCursorSet(reinterpret_cast<const TbCursor*>(*shape));
        else
            TbCursorSet(&TbCursorArrow());
    } else if (cursor == 0) {
        TbCursorSet(&TbCursorArrow());
    }
    return cursor;
}

void VFormObject_Control::Moved(const TbRect& oldRect, const TbRect& newRect)
{
    const int32_t dh = newRect.left - oldRect.left, dv = newRect.top - oldRect.top;
    const TbRect r = GetRectInWindow();
    // The classic editor and the bar are shifted by the distance moved, whereas the native editor
    // below is put at the object's absolute place. None of them is resized here.
    if (classic_ && (dh || dv)) {
        TbRectOffset(&classic_->viewRect, int16_t(dh), int16_t(dv));
        TbRectOffset(&classic_->destRect, int16_t(dh), int16_t(dv));
    }
    if (bar_ && (dh || dv))
        TbRectOffset(&bar_->rect, int16_t(dh), int16_t(dv));
    // The editor goes to the object's place (the first bounds come from nothing).
    if (native_ && (native_->GetX() != r.left || native_->GetY() != r.top))
        native_->SetPosition(r.left, r.top, 0);
}

// ---- Edit commands

bool VFormObject_Control::Undo()
{
    if (classic_) {
        const bool done = TbTextEditUndo(classic_);
        if (done) {
            SetModified(true);
            InvalidateBounds(false);
        }
        return done;
    }
    return native_ ? native_->Undo() : false;
}

bool VFormObject_Control::Cut()
{
    if (classic_) {
        uint8_t filter[256];
        GetFilterText(filter);
        // With a filter text set, cutting only copies: the characters stay, so a masked text is
        // not broken up.
        if (filter[0] != 0)
            return TbTextEditCopyToClipboard(classic_) == noErr;
        if (TbTextEditCutToClipboard(classic_) != noErr)
            return false;
        SetModified(true);
        InvalidateBounds(false);
        return true;
    }
    return native_ ? native_->Cut() : false;
}

bool VFormObject_Control::Copy()
{
    if (classic_)
        return TbTextEditCopyToClipboard(classic_) == noErr;
    if (native_)
        return native_->Copy();
    LanguageValueRecord v;
    bool done = false;
    // Without an editor only a picture value can be copied. The scrap is cleared first, so the
    // picture replaces what was there.
    if (GetValue(v, nullptr, false) && v.type == kLvPicture && v.DataHandle()) {
        Handle p = v.DataHandle();
        TbScrapClear();
        done = TbScrapPut(TbHandleGetSize(p), "PICT"_os, *p) == noErr;
    }
    ClearValue(v);
    return done;
}

bool VFormObject_Control::Paste()
{
    // The filter hook has precedence, as it can fit the pasted text into the mask. The character
    // rules below serve only when there is no filter or no hook.
    if (classic_ && filter_ && TheControlServices().FilteredClassicPaste) {
        if (!TheControlServices().FilteredClassicPaste(*this, classic_))
            return false;
        SetModified(true);
        InvalidateBounds(false);
        return true;
    }
    if (classic_) {
        uint8_t filter[256], allowed[32];
        GetFilterText(filter);
        // With record entry's filters in place, a filter text that made no filter (a
        // name not found) restricts nothing.
        const PasteRule rule =
            TheControlServices().MakeEntryFilter ? PasteRule::kAll : FilterPasteRule(filter, allowed);
        if (rule == PasteRule::kNone)
            return false;
        // Asking without a handle gives just the size, so an empty scrap is noticed before any
        // memory is taken.
        const int32_t size = TbScrapGet(nullptr, "TEXT"_os, nullptr);
        if (size <= 0)
            return false;
        Handle scrap = TbHandleNew(size);
        if (!scrap)
            return false;
        TbScrapGet(scrap, "TEXT"_os, nullptr);
        int32_t n = TbHandleGetSize(scrap);
        if (rule == PasteRule::kSet) {
            // Characters that are not allowed are dropped and the rest closed up within the same
            // block; `kept` does not run ahead of `i`, so nothing unread is overwritten.
            int32_t kept = 0;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t c = uint8_t((*scrap)[i]);
                if (allowed[c >> 3] & (1 << (c & 7)))
                    (*scrap)[kept++] = char(c);
            }
            n = kept;
        }
        // What stays of the text and the pasted part together hold at most the limit.
        const int32_t stays = EditorLength(classic_) - (classic_->selEnd - classic_->selStart);
        n = std::min(n, std::max<int32_t>(0, kEntryTextLimit - stays));
        const OSErr err = TbTextEditTypeBytes(classic_, *scrap, n);
        TbHandleDispose(scrap);
        if (err != noErr)
            return false;
        SetModified(true);
        InvalidateBounds(false);
        return true;
    }
    if (native_)
        return native_->Paste();
    // A picture field or variable takes a picture from the scrap.
    const uint8_t t = GetValueType();
    if (t != kLvPicture)
        return false;
    const int32_t size = TbScrapGet(nullptr, "PICT"_os, nullptr);
    if (size <= 0)
        return false;
    Handle picture = TbHandleNew(size);
    if (!picture)
        return false;
    TbScrapGet(picture, "PICT"_os, nullptr);
    LanguageValueRecord v {};
    v.type = kLvPicture;
    v.SetHandle(kLvDataHandle, picture);
    v.Set<int32_t>(kLvDataSize, size);
    const bool done = SetValue(v);
    ClearValue(v);
    // There is no entry to end here, so the change is reported at once instead of by Validate.
    if (done)
        TheControlServices().RunEvent(*this, 20);
    return done;
}

bool VFormObject_Control::Clear()
{
    if (classic_) {
        // With nothing selected the whole text is taken, and the backspace below then removes the
        // selection as one key.
        if (classic_->selStart == classic_->selEnd)
            TbTextEditSetSelection(classic_, 0, kEntryTextLimit);
        TbTextEditKey(classic_, 8);
        SetModified(true);
        InvalidateBounds(false);
        return true;
    }
    if (native_) {
        native_->ClearText();
        return true;
    }
    const uint8_t t = GetValueType();
    if (t == kLvPicture) {
        LanguageValueRecord v {};
        // A picture value with no block behind it is an empty picture.
        v.type = kLvPicture;
        SetValue(v);
    } else if (IsField() && t == kLvBoolean) {
        LanguageValueRecord v = MakeBoolean(false);
        SetValue(v);
    } else {
        return false;
    }
    // Reached only when the value was emptied directly. With an editor open the change is reported
    // later, when the entry is validated.
    TheControlServices().RunEvent(*this, 20);
    return true;
}

void VFormObject_Control::SelectAll() { SetSelection(0, 32766); }

// The classic editor comes first when both exist, as in the other edit commands. Without an editor
// nothing happens.
void VFormObject_Control::SetSelection(int16_t start, int16_t end)
{
    if (classic_)
        TbTextEditSetSelection(classic_, start, end);
    else if (native_)
        native_->SetSelection(start, end);
}

void RegisterControlObjectClass()
{
    // The -1 stands for any subtype, so one entry covers all fields.
    RegisterFormObjectClass(kKindField, -1,
        [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new VFormObject_Control(c, r, p); });
    // One entry for every active object: the subtypes of other classes register their
    // own (kind, subtype) entries, which are found first; until they exist those
    // subtypes get the base object.
    RegisterFormObjectClass(kKindActive, -1, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
        const uint8_t s = Byte(r, kActiveSubtypeOffset);
        // Active objects with a subtype from this list become control objects. Any other subtype
        // that reaches this general entry gets the plain base object, which has none of the
        // behaviour above.
        if (In(s, { 0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 14, 16, 18, 19, 20, 21, 22, 24, 25, 26, 28, 29 }))
            return new VFormObject_Control(c, r, p);
        return new VFormObject(c, r, p);
    });
    // These calls add the entries of the classes for pictures, plug-in areas, arrays, bevel
    // controls and lists.
    RegisterPictureObjectClasses();
    RegisterPluginAreaClass();
    RegisterArrayAndBevelClasses();
    RegisterListObjectClass();
}
