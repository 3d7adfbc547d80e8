// Scrollable areas and bevel buttons.
#include "forms/runtime/VFormObject_Array.h"

#include "forms/appearance/VI_Manager.h"
#include "forms/entry/DialogObjects.h"
#include "forms/runtime/ControlDrawing.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/VFormContext.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"
#include "host/SystemColors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

using namespace formrec;

namespace {

// An area with this automatic action mirrors the form's page: Show and Refresh set its selected
// element to the current page number.
constexpr uint8_t kActionGoToPage = 15;
constexpr int16_t kCommandWordsList = 8, kTrueItem = 214, kFalseItem = 215;
// The look's colours of a selected line: its background (inactive window: 60) and text.
constexpr int32_t kSelectionBack = 30, kSelectionBackInactive = 60, kSelectionText = 28;

// Asked from the system on each call. MakeScrollBar places the bar with it and DrawWithPainter
// narrows the lines by it, so both must use the same width.
int16_t BarWidth() { return int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL)); }

// The order of the tests matters: the handle is proved non-null and valid before Kind and Byte
// read the record behind it.
bool IsArrayRecord(Handle h)
{
    return h && *h && TbHandleIsValid(h) && Kind(h) == kKindActive && Byte(h, kActiveSubtypeOffset) == kCtlScrollArea;
}

// Null for a record of another kind, and also when its runtime object is absent or of another
// class, so callers test this one result.
VFormObject_Array* ArrayOf(Handle record)
{
    return IsArrayRecord(record) ? dynamic_cast<VFormObject_Array*>(RuntimeObjectOf(record)) : nullptr;
}

// The value as the area reads it; false for none.
bool ReadValue(VFormObject& object, LanguageValueRecord& value)
{
    // The caller releases the value with ClearValue, after a false return as well.
    return object.GetValue(value, nullptr, false);
}

// Anything that is not an array counts as empty with nothing selected, so range tests against
// these two fail without a type check of their own.
int32_t CountOf(const LanguageValue& v) { return IsArrayType(v.type) ? std::max<int32_t>(v.ArrayCount(), 0) : 0; }
int32_t SelectedOf(const LanguageValue& v) { return IsArrayType(v.type) ? v.ArrayCurrent() : 0; }

// Decides only the default alignment in DrawElement: these types go to the right edge when the
// object sets no justification.
bool IsNumberArray(uint8_t type)
{
    return type == kLvRealArray || type == kLvIntegerArray || type == kLvLongArray || type == 26;
}

// A format of two parts split at ";": the first for true, the second for false.
void BooleanText(ConstStringPtr format, bool value, StringPtr out)
{
    out[0] = 0;
    const std::string f(reinterpret_cast<const char*>(format + 1), format[0]);
    // Only the first ";" splits. "Yes;No" gives "Yes" or "No"; "A;B;C" gives "B;C" for false;
    // ";No" gives an empty text for true, not the word from the string list below.
    const size_t semi = f.find(';');
    if (semi != std::string::npos) {
        const std::string part = value ? f.substr(0, semi) : f.substr(semi + 1);
        out[0] = uint8_t(std::min<size_t>(part.size(), 255));
        std::memcpy(out + 1, part.data(), out[0]);
        return;
    }
    GetIndexedString(out, kCommandWordsList, value ? kTrueItem : kFalseItem);
}

} // namespace

// ---- VFormObject_Array

VFormObject_Array::VFormObject_Array(VFormContext* context, Handle record, int32_t page)
    : VFormObject_Control(context, record, page)
{
    // Done before any method here reads the array fields (line height, next area), which a shorter
    // record would not hold.
    GrowRecord(record_, kArrayRecordSize);
}

VFormObject_Array::~VFormObject_Array() { DisposeBar(); }

// The bar's holder points at the groupBar_ field of this object (see MakeScrollBar). It is cleared
// first, so the control being disposed of no longer refers to an area that may itself be going
// away. Calling this without a bar does nothing.
void VFormObject_Array::DisposeBar()
{
    if (groupBar_) {
        groupBar_->holder = nullptr;
        TbControlDispose(groupBar_);
        groupBar_ = nullptr;
    }
}

// Nothing is cached: each override below asks again, so an area changes behaviour as soon as the
// answer for its record does.
bool VFormObject_Array::ServedByDialog() const { return DialogAreaTakesDrags(record_); }

bool VFormObject_Array::IsEnterable(int32_t row) const
{
    return !ServedByDialog() && VFormObject_Control::IsEnterable(row);
}

// For a served area the qualified call steps over VFormObject_Control and runs the plain base
// behaviour. The overrides down to Validate choose the same way; Activate, Idle and TrackPointer
// do nothing at all for such an area.
bool VFormObject_Array::IsSelectable() const
{
    return ServedByDialog() ? VFormObject::IsSelectable() : VFormObject_Control::IsSelectable();
}

bool VFormObject_Array::CanTabInto(int16_t mode) const
{
    return ServedByDialog() ? VFormObject::CanTabInto(mode) : VFormObject_Control::CanTabInto(mode);
}

TbRect VFormObject_Array::GetBounds() const
{
    return ServedByDialog() ? VFormObject::GetBounds() : VFormObject_Control::GetBounds();
}

void VFormObject_Array::GetFormKeys(uint8_t keys[32]) const
{
    if (ServedByDialog())
        VFormObject::GetFormKeys(keys);
    else
        VFormObject_Control::GetFormKeys(keys);
}

int16_t VFormObject_Array::KeyPress(const TbEventRecord& event)
{
    return ServedByDialog() ? VFormObject::KeyPress(event) : VFormObject_Control::KeyPress(event);
}

void VFormObject_Array::BeginEntry(int16_t how)
{
    if (ServedByDialog())
        VFormObject::BeginEntry(how);
    else
        VFormObject_Control::BeginEntry(how);
}

bool VFormObject_Array::EndEntry(bool notify)
{
    return ServedByDialog() ? VFormObject::EndEntry(notify) : VFormObject_Control::EndEntry(notify);
}

bool VFormObject_Array::Validate(int16_t flag)
{
    return ServedByDialog() ? VFormObject::Validate(flag) : VFormObject_Control::Validate(flag);
}

void VFormObject_Array::Activate(bool active, bool forced)
{
    if (!ServedByDialog())
        VFormObject_Control::Activate(active, forced);
}

void VFormObject_Array::Idle()
{
    if (!ServedByDialog())
        VFormObject_Control::Idle();
}

void VFormObject_Array::TrackPointer(TbPoint point, int32_t flags)
{
    if (!ServedByDialog())
        VFormObject_Control::TrackPointer(point, flags);
}

// A height stored in the record wins over the font's: 14 gives 14, a negative one gives 0, and
// only 0 leads to measuring.
int16_t VFormObject_Array::LineHeight()
{
    if (const int16_t stored = Word(record_, kArrayLineHeightOffset); stored != 0)
        return stored < 0 ? int16_t(0) : stored;
    const int16_t font = FontNumber(), size = FontSize();
    const uint8_t style = FontStyle();
    // lineHeight_ starts at -1, so the first call measures. A measured 0 is a valid cached result
    // and is not measured again until the font, size or style differs.
    if (lineHeight_ >= 0 && font == measuredFont_ && size == measuredSize_ && style == measuredStyle_)
        return lineHeight_;
    // Font metrics need a current port. When there is none, a scratch port is opened for the
    // measurement and closed again below.
    TbPort scratch {};
    TbPort* port = TbPortCurrent();
    const bool own = port == nullptr;
    if (own) {
        TbPortOpen(&scratch);
        port = &scratch;
    }
    // The current port may be in the middle of someone's drawing, so its font, size and face are
    // put back after the measurement.
    const int16_t savedFont = port->textFont, savedSize = port->textSize;
    const uint8_t savedFace = port->textFace;
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(style);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    TbTextSetFont(savedFont);
    TbTextSetSize(savedSize);
    TbTextSetStyle(savedFace);
    if (own)
        TbPortClose(&scratch);
    lineHeight_ = int16_t(std::max(0, info.ascent + info.descent + info.leading));
    measuredFont_ = font;
    measuredSize_ = size;
    measuredStyle_ = style;
    return lineHeight_;
}

// Rounds down: an area 100 high with lines of 15 holds 6 whole lines. The scroll range is built on
// this count so that the last element can be scrolled fully into view.
int32_t VFormObject_Array::WholeLines()
{
    const int16_t h = LineHeight();
    const TbRect r = GetRectInWindow();
    return h > 0 ? std::max(0, r.bottom - r.top) / h : 0;
}

// Rounds up: 100 high with lines of 15 gives (100 + 14) / 15 = 7, the cut-off seventh line
// included.
int32_t VFormObject_Array::TouchedLines()
{
    const int16_t h = LineHeight();
    const TbRect r = GetRectInWindow();
    return h > 0 ? (std::max(0, r.bottom - r.top) + h - 1) / h : 0;
}

int16_t VFormObject_Array::FirstVisibleLineOf() const { return Word(record_, kActiveControl.firstLine); }

// The first line counts from 0, elements from 1: a first line of 0 puts element 1 at the top. The
// record keeps it in a signed word, hence the upper limit.
void VFormObject_Array::SetFirstLine(int32_t line)
{
    SetWord(record_, kActiveControl.firstLine, int16_t(std::clamp<int32_t>(line, 0, 32767)));
}

// A link to anything but a scrollable area ends the group.
Handle VFormObject_Array::NextInGroup() const
{
    Handle next = HandleInRecord(record_, kArrayNextOffset, kKindOffset + 1);
    return IsArrayRecord(next) ? next : nullptr;
}

// Links lead forward only, so each step back searches the context's objects for one that points
// here. With A (which has the bar) linked to B and B to C, a search from C finds B, then A, and
// returns A.
Handle VFormObject_Array::FindGroupOwner() const
{
    std::set<Handle> seen;
    Handle at = record_;
    // The set of visited records ends the walk when the links form a ring without a bar.
    while (at && seen.insert(at).second) {
        VFormObject_Array* area = ArrayOf(at);
        if (area && area->HasVerticalBar())
            return at;
        // The area of the page shown whose link leads here.
        Handle previous = nullptr;
        if (context_)
            for (VFormObject* o : context_->Objects())
                if (o && o->IsOnCurrentPage() && IsArrayRecord(o->Record()) &&
                    HandleInRecord(o->Record(), kArrayNextOffset, kKindOffset + 1) == at) {
                    previous = o->Record();
                    break;
                }
        at = previous;
    }
    return nullptr;
}

std::vector<VFormObject_Array*> VFormObject_Array::Group() const
{
    std::vector<VFormObject_Array*> group;
    Handle owner = FindGroupOwner();
    if (!owner) {
        group.push_back(const_cast<VFormObject_Array*>(this));
        return group;
    }
    std::set<Handle> seen;
    for (Handle h = owner; h && seen.insert(h).second;) {
        VFormObject_Array* area = ArrayOf(h);
        if (!area)
            break;
        group.push_back(area);
        h = area->NextInGroup();
    }
    // The forward walk stops at a record that ArrayOf cannot resolve and may not get as far as
    // this area. It is then added, so the result holds this area in every case.
    if (std::find(group.begin(), group.end(), this) == group.end())
        group.insert(group.begin(), const_cast<VFormObject_Array*>(this));
    return group;
}

// Does nothing when the area asks for no bar, has one already or has no window, so Show and
// ShowScrollBar can both call it freely.
void VFormObject_Array::MakeScrollBar()
{
    if (!HasVerticalBar() || groupBar_)
        return;
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    if (!window)
        return;
    LanguageValueRecord value;
    ReadValue(*this, value);
    const int32_t lines = WholeLines();
    // The highest first line, at which the last element sits on the last whole line: 20 elements
    // with 6 whole lines give 14. An unread or non-array value gives 0.
    const int32_t maximum = std::max<int32_t>(0, CountOf(value) - lines);
    ClearValue(value);
    const TbRect r = GetRectInWindow();
    const TbRect bar { r.top, int16_t(r.right - BarWidth()), r.bottom, r.right };
    // Made without being drawn; it shows with the next update.
    groupBar_ = TbControlNew(window, bar, nullptr, false, FirstVisibleLineOf(), 0, maximum, kTbScrollBar,
                             int32_t(TbHandleTo32(record_)));
    if (!groupBar_)
        return;
    // The control carries the record, not a pointer to this object; ScrollAction turns it back
    // into the area through ArrayOf and gives up when that fails.
    groupBar_->refCon = intptr_t(TbHandleTo32(record_));
    groupBar_->holder = &groupBar_;
    TbControlSetViewSize(groupBar_, lines);
    TbControlSetAction(groupBar_, ScrollAction);
    groupBar_->visible = true;
}

// Brings the stored first line and the bar into line with the value. It works without a bar too,
// since the other members of a group need a valid first line as well.
void VFormObject_Array::AdjustScrollBar(const LanguageValue& value, bool keepSelectionVisible)
{
    const int32_t lines = WholeLines();
    int32_t maximum = 0, selected = 0;
    if (IsArrayType(value.type)) {
        maximum = std::max<int32_t>(0, CountOf(value) - lines);
        // The upper limit keeps the scrolling below within range: selected - lines can then never
        // exceed maximum.
        selected = std::clamp<int32_t>(SelectedOf(value), 0, std::max<int32_t>(0, maximum + lines));
    }
    // An array that has become shorter pulls the view back to its new end.
    int32_t first = std::min<int32_t>(FirstVisibleLineOf(), maximum);
    // Scrolls no further than needed. With 6 lines and first at 0, selecting element 9 gives first
    // 3, showing 4 to 9; with first at 5, selecting element 2 gives first 1, with it at the top.
    if (keepSelectionVisible && selected > 0) {
        if (selected - 1 < first)
            first = selected - 1;
        else if (selected > first + lines)
            first = selected - lines;
    }
    first = std::max(first, 0);
    SetFirstLine(first);
    if (groupBar_) {
        // The flag is put back after the control calls, so adjusting the bar neither shows nor
        // hides it.
        const bool visible = groupBar_->visible;
        TbControlSetMaximum(groupBar_, maximum);
        TbControlSetValue(groupBar_, first);
        TbControlSetViewSize(groupBar_, lines);
        groupBar_->visible = visible;
    }
}

// This area is adjusted first, because that may move its first line; the line is read only
// afterwards and handed to the other members.
void VFormObject_Array::SyncGroup(const LanguageValue& value, bool keepSelectionVisible)
{
    AdjustScrollBar(value, keepSelectionVisible);
    const int32_t first = FirstVisibleLineOf();
    const int32_t selected = SelectedOf(value);
    for (VFormObject_Array* member : Group()) {
        if (member == this)
            continue;
        // A member with a bar of its own whose value changed keeps its own.
        if (member->HasVerticalBar() && member->ValueChanged(false))
            continue;
        member->SetLineAndSelection(first, selected);
    }
}

// The receiving end of SyncGroup. It adjusts only this area and does not call SyncGroup, so
// members do not keep passing the change to each other. A member with fewer elements may end on a
// lower first line than the one given.
void VFormObject_Array::SetLineAndSelection(int32_t firstLine, int32_t selected)
{
    SetFirstLine(firstLine);
    LanguageValueRecord value;
    if (ReadValue(*this, value) && IsArrayType(value.type)) {
        value.Set<int16_t>(kLvArrayCurrent, int16_t(std::clamp<int32_t>(selected, 0, 32767)));
        AdjustScrollBar(value, false);
        SetValue(value, true);
    }
    ClearValue(value);
    InvalidateBounds(false);
}

void VFormObject_Array::ScrollAction(TbControl* control, int16_t part)
{
    if (!control)
        return;
    Handle record = TbHandleFrom32(uint32_t(control->refCon));
    VFormObject_Array* owner = ArrayOf(record);
    if (!owner)
        return;
    const int32_t value = TbControlGetValue(control), maximum = TbControlGetMaximum(control);
    // A page is the number of touched lines. With 7 of them and a maximum of 14, paging down from
    // 0 goes to 7, then 14.
    const int32_t lines = owner->TouchedLines();
    int32_t next = value;
    switch (part) {
    case kTbPartUpArrow: next = value >= 1 ? value - 1 : value; break;
    case kTbPartDownArrow: next = value < maximum ? value + 1 : value; break;
    case kTbPartPageDown: next = std::min(value + lines, maximum); break;
    case kTbPartPageUp: next = std::max(value - lines, 0); break;
    default: break;
    }
    // For a part not listed above, next is still the control's present value: the thumb or
    // MouseWheel has already set it, and only the areas have to follow.
    if (next != value)
        TbControlSetValue(control, next);
    // All members take the same line without regard to their own length; one whose array ends
    // earlier simply draws no elements there.
    for (VFormObject_Array* member : owner->Group()) {
        member->SetFirstLine(next);
        member->InvalidateBounds(false);
    }
    // The action also runs inside TbControlTrack while the button is held down, so the lines are
    // drawn at once instead of waiting for the next update.
    if (VFormContext* c = owner->Context())
        c->DrawNow();
}

void VFormObject_Array::Show(int32_t argument)
{
    if (ServedByDialog())
        return;
    VFormObject_Control::Show(argument);
    if (InDetailBand())
        return;
    // The page is limited to the array's length: on page 5 with 3 elements, element 3 is selected.
    // Refresh differs here and leaves the selection alone when the page has no element.
    if (AutomaticAction() == kActionGoToPage && context_) {
        LanguageValueRecord value;
        if (ReadValue(*this, value) && IsArrayType(value.type)) {
            const int32_t page = std::min<int32_t>(context_->CurrentPage(), CountOf(value));
            value.Set<int16_t>(kLvArrayCurrent, int16_t(std::max(page, 0)));
            SetValue(value, true);
        }
        ClearValue(value);
    }
    MakeScrollBar();
}

// The scroll position outlives the bar, since the first line is kept in the record; a bar made by
// the next Show starts from it.
void VFormObject_Array::Hide(int32_t argument)
{
    VFormObject_Control::Hide(argument);
    if (!InDetailBand())
        DisposeBar();
}

void VFormObject_Array::PrepareForRecord(bool newRecord)
{
    if (ServedByDialog())
        return;
    // IsDialog is an optional service; without it the area counts as outside a dialog and takes
    // entry.
    VFormObject_Control::PrepareForRecord(newRecord);
    // The area takes entry only outside dialogs.
    const bool wanted = !TheControlServices().IsDialog || !TheControlServices().IsDialog(context_);
    if (GetEntryFlag() != wanted)
        SetEntryFlag(wanted);
}

void VFormObject_Array::ShowScrollBar(int32_t, bool on, int32_t)
{
    // The property is set before the bar is made, because MakeScrollBar tests HasVerticalBar. On
    // another page only the property changes, and Show makes the bar when the area appears.
    if (on) {
        if (Handle props = EntryProperties(true))
            SetByte(props, kEntryVerticalBarOffset, 1);
        if (IsOnCurrentPage()) {
            MakeScrollBar();
            SetNeedsRedraw(false);
        }
        return;
    }
    if (Handle props = EntryPropertiesIfAny())
        SetByte(props, kEntryVerticalBarOffset, 0);
    if (groupBar_) {
        DisposeBar();
        SetNeedsRedraw(false);
    }
}

void VFormObject_Array::ScrollToLine(int32_t line, bool always, int32_t)
{
    LanguageValueRecord value;
    if (!ReadValue(*this, value) || !IsArrayType(value.type)) {
        ClearValue(value);
        return;
    }
    // A negative line stands for the selected element. With nothing selected that is 0, which
    // fails the range test below, and nothing scrolls.
    if (line < 0)
        line = SelectedOf(value);
    const int32_t first = FirstVisibleLineOf();
    // With first at 4 and 7 touched lines, elements 5 to 11 count as visible, a partly shown last
    // one included.
    const bool visible = line > first && line <= first + TouchedLines();
    if (line >= 1 && line <= CountOf(value) && (always || !visible)) {
        SetFirstLine(line - 1);
        SyncGroup(value, false);
        SetNeedsRedraw(false);
    }
    ClearValue(value);
}

void VFormObject_Array::Moved(const TbRect& oldRect, const TbRect& newRect)
{
    VFormObject_Control::Moved(oldRect, newRect);
    // The bar follows the area's right and top edges, keeps its width and takes over the change in
    // height: an area growing from 100 to 130 makes it 30 taller.
    if (groupBar_) {
        const bool visible = groupBar_->visible;
        const TbRect& r = groupBar_->rect;
        TbControlMove(groupBar_, int16_t(r.left + (newRect.right - oldRect.right)), int16_t(r.top + (newRect.top - oldRect.top)));
        TbControlResize(groupBar_, int16_t(r.right - r.left),
                        int16_t(std::max(0, (r.bottom - r.top) + (newRect.bottom - newRect.top) - (oldRect.bottom - oldRect.top))));
        groupBar_->visible = visible;
    }
    // A new height changes the number of whole lines, and with it the bar's range and page.
    if (IsOnCurrentPage()) {
        LanguageValueRecord value;
        ReadValue(*this, value);
        AdjustScrollBar(value, false);
        ClearValue(value);
    }
}

bool VFormObject_Array::Refresh(bool force)
{
    if (ServedByDialog())
        return false;
    LanguageValueRecord value;
    bool changed = false;
    const bool read = ReadValue(*this, value);
    // Called on its own line and not inside the condition, so that it runs on every pass, also
    // when force or a failed read would decide the outcome without it.
    const bool stamp = ValueChanged(true);
    if (read && (stamp || force)) {
        if (AutomaticAction() == kActionGoToPage && context_ && IsArrayType(value.type)) {
            const int32_t page = context_->CurrentPage();
            if (page >= 1 && page <= CountOf(value) && SelectedOf(value) != page) {
                value.Set<int16_t>(kLvArrayCurrent, int16_t(page));
                SetValue(value, true);
            }
        }
        InvalidateBounds(force);
        // Unlike a scroll, a changed value brings the selected element into view, and the whole
        // group follows.
        SyncGroup(value, true);
        changed = true;
    }
    ClearValue(value);
    return changed;
}

void VFormObject_Array::Click(TbPoint point, bool doubleClick)
{
    if (ServedByDialog())
        return;
    bool doubleNote = doubleClick;
    if (context_ && context_->GetToolboxWindow())
        TbPortSetCurrent(&context_->GetToolboxWindow()->port);
    // The bar is tried before the disabled test: a disabled area can still be scrolled, but not
    // selected in.
    if (groupBar_ && groupBar_->visible) {
        const int16_t part = TbControlTestPart(groupBar_, point);
        if (part != 0) {
            TbControlTrack(groupBar_, point, ScrollAction);
            return;
        }
    }
    if (IsDisabled())
        return;
    const int16_t height = LineHeight();
    if (height <= 0)
        return;
    const TbRect r = GetRectInWindow();
    // Gives the element number, from 1. With the top at 40, lines of 15 and first at 4, a click at
    // 77 gives 37 / 15 + 4 + 1 = 7.
    const int32_t line = (point.v - r.top) / height + FirstVisibleLineOf() + 1;
    bool anyChanged = false;
    for (VFormObject_Array* member : Group()) {
        LanguageValueRecord value;
        if (ReadValue(*member, value) && IsArrayType(value.type)) {
            // Each member judges the line by its own length; a click below its last element
            // selects 0, which clears its selection.
            const int32_t chosen = line >= 1 && line <= CountOf(value) ? line : 0;
            if (SelectedOf(value) != chosen) {
                value.Set<int16_t>(kLvArrayCurrent, int16_t(chosen));
                member->SetValue(value, true);
                member->InvalidateBounds(false);
                anyChanged = true;
            }
        }
        ClearValue(value);
    }
    // A double click that changed the selection counts as a single one, because its first click
    // was not on the line now selected. It runs event 4 instead of 13.
    if (anyChanged)
        doubleNote = false;
    ControlServices& services = TheControlServices();
    // The selection is already set when a drag begins, so the drag starts from the clicked
    // element. If the service takes the drag, no object event runs.
    if (TbMouseStillDown() && services.BeginDrag && services.BeginDrag(*this, point))
        return;
    RunObjectEvent(doubleNote ? 13 : 4);
}

void VFormObject_Array::MouseWheel(int16_t delta)
{
    if (ServedByDialog())
        return;
    Handle ownerRecord = FindGroupOwner();
    VFormObject_Array* owner = ArrayOf(ownerRecord);
    // Only the owner has the bar, so the other members pass the wheel on. The test against this
    // ends the recursion, as an owner finds itself.
    if (owner && owner != this) {
        owner->MouseWheel(delta);
        return;
    }
    if (!groupBar_)
        return;
    // Away from the user (positive) scrolls back.
    const int32_t value = std::clamp<int32_t>(TbControlGetValue(groupBar_) - delta, TbControlGetMinimum(groupBar_),
                                              TbControlGetMaximum(groupBar_));
    // The value is set first, then ScrollAction is called with no part, so it takes the value as
    // it stands and moves the group. With the bar at 5, a delta of 3 goes to 2.
    TbControlSetValue(groupBar_, value);
    ScrollAction(groupBar_, kTbPartNone);
}

// Expects the clip, font and colours that DrawWithPainter has set. A highlighted line changes the
// colours and leaves them so; the caller resets them before each line.
void VFormObject_Array::DrawElement(const LanguageValue& array, int32_t element, const TbRect& line, bool highlighted)
{
    if (element < 1 || element > CountOf(array))
        return;
    if (highlighted) {
        TbWindow* w = context_ ? context_->GetToolboxWindow() : nullptr;
        const bool active = w && w == TbWindowGetFront();
        appearance::SetLookBackColor(active ? kSelectionBack : kSelectionBackInactive, nullptr);
        TbRectErase(line);
        appearance::SetLookForeColor(kSelectionText, nullptr);
    }
    uint8_t format[256];
    GetTextP(format);
    uint8_t text[256] = {};
    LanguageValueRecord value;
    // The element's value is released on both ways out: in the picture case, which returns early,
    // and after the switch.
    GetArrayElement(array, element, 0, true, value);
    switch (array.type) {
    case kLvPictureArray:
        if (value.type == kLvPicture && value.DataHandle())
            TbPictureDraw(value.DataHandle(), line);
        ClearValue(value);
        return;
    case kLvBooleanArray: BooleanText(format, value.type == kLvBoolean && value.Boolean(), text); break;
    case kLvTextArray:
    case kLvStringArray: {
        ArrayElementText(*this, element, array, text);
        // A text shows up to its first carriage return.
        for (int i = 1; i <= text[0]; ++i)
            if (text[i] == '\r') {
                text[0] = uint8_t(i - 1);
                break;
            }
        break;
    }
    default:
        if (!ArrayElementText(*this, element, array, text))
            ValueDisplayText(value, text);
        break;
    }
    ClearValue(value);
    const int16_t width = TbTextMeasurePascal(text);
    const int16_t alignment = Justification();
    int16_t where = 0; // -1 right, 0 left, 1 centred
    // Without a justification (0) numbers go right and the rest left. Otherwise 9 is right, 11
    // centred, and 10 or any other value left.
    if (alignment == 0)
        where = IsNumberArray(array.type) ? -1 : 0;
    else
        where = int16_t(alignment - 10) == -1 ? -1 : int16_t(alignment - 10) == 1 ? 1 : 0;
    int16_t h = int16_t(line.left + 1);
    if (where == -1)
        h = int16_t(line.right - 1 - width);
    else if (where == 1)
        h = int16_t((line.left + line.right - width) / 2);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // The baseline that centres the text in the line: top 40, bottom 55, ascent 11 and descent 3
    // give (95 + 8) / 2 = 51.
    const int16_t v = int16_t((line.top + line.bottom + info.ascent - info.descent) / 2);
    TbPenSetLocation(h, v);
    TbTextDrawPascal(text);
}

void VFormObject_Array::DrawWithPainter(VPainter*, int32_t)
{
    TbRect r = GetRectInWindow();
    // An area of a dialog with a routine of its own is drawn by it.
    if (TheControlServices().DrawArea && TheControlServices().DrawArea(*this, r))
        return;
    if (IsHidden())
        return;
    TbScopedRegion clip;
    TbClipGetRegion(clip);
    TbRect visible = r;
    if (context_) {
        TbRect both {};
        if (TbRectIntersect(r, context_->ContentRectInWindow(true), &both))
            visible = both;
    }
    TbClipSetRect(visible);
    TbTextSetFont(FontNumber());
    TbTextSetSize(FontSize());
    TbTextSetStyle(FontStyle());
    // The clip was set from the full rectangle, so the bar can still be drawn; r is narrowed only
    // for the erasing and the lines, which must stay clear of it.
    if (groupBar_) {
        r.right = int16_t(r.right - BarWidth());
        TbControlDraw(groupBar_);
    }
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    if (!IsTransparent())
        TbRectErase(r);
    LanguageValueRecord value;
    if (ReadValue(*this, value) && IsArrayType(value.type)) {
        const int16_t height = LineHeight();
        const int32_t first = FirstVisibleLineOf();
        // With first at 4, 7 touched lines and 9 elements, elements 5 to 9 are drawn.
        const int32_t last = std::min<int32_t>(first + TouchedLines(), CountOf(value));
        for (int32_t element = first + 1; height > 0 && element <= last; ++element) {
            const int32_t top = r.top + (element - first - 1) * height;
            const TbRect line { int16_t(top), r.left, int16_t(std::min<int32_t>(top + height, 32767)), r.right };
            TbForeColorSet(RGBColor { 0, 0, 0 });
            TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
            DrawElement(value, element, line, element == SelectedOf(value));
        }
    }
    ClearValue(value);
    // The saved clip returns before the frame is drawn, because the frame uses the full rectangle,
    // bar included.
    TbClipSetRegion(clip);
    if (FrameStyle() != 0 || IsCurrentEntryObject()) {
        IObjDrawRequest io;
        io.kind = kIObjFrame;
        io.SetRect(GetRectInWindow());
        io.style = int32_t(FrameStyle());
        if (IsCurrentEntryObject())
            io.stateBits |= kIObjStateFocus;
        DrawIObj(io, Look());
    }
}

// ---- VFormObject_BevelButton

VFormObject_BevelButton::VFormObject_BevelButton(VFormContext* context, Handle record, int32_t page)
    : VFormObject_Control(context, record, page)
{
    // From here on block_ is never null, which Block and Moved rely on.
    ReadBlock();
}

// Each reading makes a new block, so a reference obtained from Block earlier must not be kept
// across a change of text, size or style.
void VFormObject_BevelButton::ReadBlock()
{
    uint8_t text[256];
    GetTextP(text);
    block_ = std::make_unique<appearance::VI_BevelInfoBlock>();
    block_->ParseParameters(text);
    block_->needsLayout = true;
    // The key the block was read for: the text with its length byte, both bytes of the size, then
    // the style. ReadBlockIfChanged must build its key in exactly this order, or every draw would
    // parse again.
    readFor_.assign(text, text + text[0] + 1);
    readFor_.push_back(uint8_t(FontSize()));
    readFor_.push_back(uint8_t(FontSize() >> 8));
    readFor_.push_back(FontStyle());
    backgroundCopy = block_->parsed && block_->HasTransparentBackground() ? 1 : 0;
}

// Called before drawing, it catches a text, size or style that changed without passing through the
// setters below.
void VFormObject_BevelButton::ReadBlockIfChanged()
{
    uint8_t text[256];
    GetTextP(text);
    std::vector<uint8_t> now(text, text + text[0] + 1);
    now.push_back(uint8_t(FontSize()));
    now.push_back(uint8_t(FontSize() >> 8));
    now.push_back(FontStyle());
    if (now != readFor_)
        ReadBlock();
}

// The base class stores the text first, since ReadBlock fetches it back through GetTextP.
bool VFormObject_BevelButton::SetTextP(ConstStringPtr text)
{
    const bool done = VFormObject_Control::SetTextP(text);
    ReadBlock();
    return done;
}

void VFormObject_BevelButton::SetFontSize(int16_t size)
{
    VFormObject_Control::SetFontSize(size);
    ReadBlock();
}

void VFormObject_BevelButton::SetFontStyle(uint8_t style)
{
    VFormObject_Control::SetFontStyle(style);
    ReadBlock();
}

bool VFormObject_BevelButton::SetTextShort(ConstStringPtr text)
{
    uint8_t base[256], merged[256];
    GetTextP(base);
    appearance::ParamStringMerger(base, text, merged);
    return SetTextP(merged);
}

void VFormObject_BevelButton::Moved(const TbRect& oldRect, const TbRect& newRect)
{
    VFormObject_Control::Moved(oldRect, newRect);
    // The parameters do not depend on the rectangle, so only the layout is marked stale and
    // nothing is parsed again.
    block_->needsLayout = true;
}

void VFormObject_BevelButton::DrawWithPainter(VPainter* painter, int32_t argument)
{
    // Must come before the test of backgroundCopy, which ReadBlock sets anew.
    ReadBlockIfChanged();
    // Drawn away from the window (an offscreen world), the button first takes the
    // window's pixels under it, which its background lets through.
    TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
    TbPort* current = TbPortCurrent();
    if (backgroundCopy == 1 && window && current && current != &window->port && window->port.surface &&
        current->surface && window->visible) {
        // One rectangle serves as source and destination, so the port drawn into has to use the
        // window's coordinates.
        const TbRect r = GetRectInWindow();
        TbBitsCopy(TbPortSurfaceBits(window->port), r, r, kTbSrcCopy, nullptr);
    }
    VFormObject_Control::DrawWithPainter(painter, argument);
}

// Ties the record subtypes to these classes; an object made by one of the functions belongs to
// whoever called it. The three bevel subtypes share one class.
void RegisterArrayAndBevelClasses()
{
    RegisterFormObjectClass(kKindActive, kCtlScrollArea, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
        return new VFormObject_Array(c, r, p);
    });
    for (int16_t subtype : { int16_t(kCtlBevelButton), int16_t(kCtlBevelCheckBox), int16_t(kCtlBevelRadio) })
        RegisterFormObjectClass(kKindActive, subtype, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
            return new VFormObject_BevelButton(c, r, p);
        });
}
