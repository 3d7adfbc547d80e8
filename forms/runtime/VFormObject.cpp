// The form object base.
#include "forms/runtime/VFormObject.h"

#include "forms/runtime/ControlDrawing.h"

#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/MethodRuns.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormContext.h"
#include "forms/windows/TextReferences.h"
#include "forms/services/FormRuntimeServices.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/FieldReferences.h"
#include "language/code/StructureHelpers.h"
#include "language/commands/PointerValues.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TableContexts.h"
#include "language/runtime/Variables.h"
#include "support/resources/FormResources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace formrec;

// Events 0 and 2 are enabled whatever the set holds. The byte is written even when the answer is
// false. A set with only bit 4 answers true for 13 and changes the byte to 4, so the method is
// told 4.
bool IsEventInSet(uint64_t set, int16_t event, uint8_t* eventByte)
{
    if (eventByte)
        *eventByte = uint8_t(event);
    if (event == 0 || event == 2)
        return true;
    // The range must be checked before the shifts below, as shifting a 64-bit value by 64 or more,
    // or by a negative count, is undefined.
    if (event < 0 || event >= 64)
        return false;
    if (event == 13 && !(set & (uint64_t(1) << 13))) {
        if (eventByte)
            *eventByte = 4;
        return (set & (uint64_t(1) << 4)) != 0;
    }
    return (set & (uint64_t(1) << event)) != 0;
}

VFormObject::VFormObject(VFormContext* context, Handle record, int32_t page)
    : record_(record), context_(context), page_(page)
{
    // The value starts as undefined so that the destructor can clear it even if nothing was ever
    // stored.
    fieldValue_.type = kLvUndefined;
}

// The loaded code and the kept value are freed here; the record handle is left alone.
VFormObject::~VFormObject()
{
    DisposeMethodCode(&code_);
    ClearValue(fieldValue_);
}

uint8_t VFormObject::Kind() const { return formrec::Kind(record_); }

bool VFormObject::IsHidden() const { return (uint16_t(Word(record_, kFlagsOffset)) & kHiddenFlag) != 0; }

// Page 0 counts as current on every page. An object without a context is otherwise on no current
// page.
bool VFormObject::IsOnCurrentPage() const
{
    return page_ == 0 || (context_ && page_ == context_->CurrentPage());
}

// Each kind keeps its method number at its own place in the record. 0 means no method, which is
// also the answer for the remaining kinds.
int16_t VFormObject::GetMethodNumber() const
{
    switch (Kind()) {
    case kKindField: return Word(record_, kFieldMethodOffset);
    case kKindActive: return Word(record_, kActiveMethodOffset);
    case kKindListBox: return Word(record_, kListBoxMethodOffset);
    default: return 0;
    }
}

// The set may be filled in although the answer is false: events enabled on an object without a
// method do not count.
bool VFormObject::GetEventSet(uint64_t* set) const
{
    *set = 0;
    switch (Kind()) {
    case kKindField: *set = Events(record_, kFieldEventsOffset); break;
    case kKindActive: *set = Events(record_, kActiveEventsOffset); break;
    case kKindListBox: *set = Events(record_, kListBoxEventsOffset); break;
    default: return false;
    }
    return GetMethodNumber() != 0;
}

bool VFormObject::IsEventEnabled(int16_t event, uint8_t* eventByte) const
{
    if (eventByte)
        *eventByte = uint8_t(event);
    // Answered before the set is looked at, so 0 and 2 are enabled even for an object without a
    // method. RunMethod stops such an object earlier, for want of code.
    if (event == 0 || event == 2)
        return true;
    uint64_t set = 0;
    if (!GetEventSet(&set))
        return false;
    return IsEventInSet(set, event, eventByte);
}

// The process's object pointer: the object's field, or its variable (zeros when it
// has neither).
static void SetObjectPointer(const VFormObject& object, Handle record)
{
    // The block is cleared first because the early return below relies on it: a field whose source
    // cannot be resolved, or a variable without a name, leaves the nil pointer.
    uint8_t* block = CurrentLanguageProcess().objectPointer;
    std::memset(block, 0, sizeof LanguageProcessState::objectPointer);
    PointerTarget target;
    int16_t table = 0, field = 0;
    if (object.GetFieldSource(&table, &field, nullptr)) {
        target.variable = false;
        target.table = table;
        target.field = field;
    } else {
        uint8_t name[32];
        Name(record, kActiveVariableOffset, name);
        // A field object never falls back to a variable, as the name is read at an offset meant
        // for active objects.
        if (object.Kind() == kKindField || name[0] == 0)
            return;
        target.scope = Byte(record, kActiveScopeOffset) ? 2 : 1;
        target.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    EncodePointerBlock(target, block);
}

// Answers whether the method was run, not what it returned. The result is zeroed at the start, so
// every early return leaves 0 in it.
bool VFormObject::RunMethod(int16_t event, int32_t* result)
{
    if (result)
        *result = 0;
    const int16_t number = GetMethodNumber();
    // The code stays in code_ between runs, so the resource is normally loaded once. If loading
    // fails, the next event tries again.
    if (!code_.lines && number != 0) {
        int16_t count = 0;
        Handle lines = LoadComponentResource(number, &count, nullptr);
        if (lines) {
            code_.lines = lines;
            code_.count = count;
        }
    }
    if (!code_.lines)
        return false;
    uint8_t eventByte = 0;
    if (!IsEventEnabled(event, &eventByte))
        return false;
    FormRuntimeServices& services = TheFormRuntimeServices();
    // Counts the runs under way, since a method can raise another event on the same object.
    ++runDepth_;
    bool ran = false;
    // The method's Current object pointer designates the object's field or variable
    // while it runs; the one of an enclosing run comes back after it.
    uint8_t outerPointer[sizeof LanguageProcessState::objectPointer];
    std::memcpy(outerPointer, CurrentLanguageProcess().objectPointer, sizeof outerPointer);
    SetObjectPointer(*this, record_);
    {
        // The inner block ends this scope, and with it the object's time as the current one,
        // before the outer pointer is copied back.
        CurrentObjectScope self(this);
        uint8_t formName[32] = {}, objectName[32];
        if (context_)
            std::memcpy(formName, context_->FormName(), 32);
        Name(record_, kNameOffset, objectName);
        auto* descriptor = new AScriptDynaDesc(context_ ? context_->Table() : nullptr,
                                               context_ ? context_->FormNumber() : int16_t(0), number, formName,
                                               objectName);
        // Events 1, 3 and 24 are run without a result, and the caller then sees the 0 set at the
        // start.
        const bool withResult = !(event == 1 || event == 3 || event == 24);
        ran = RunFormCode(code_, context_ ? context_->TableNumber() : int16_t(0), number, eventByte, descriptor,
                          withResult, result);
    }
    std::memcpy(CurrentLanguageProcess().objectPointer, outerPointer, sizeof outerPointer);
    --runDepth_;
    // Only the outermost run may drop the code, because an enclosing one is still executing it.
    // Objects of a dialog keep theirs loaded.
    if (services.KeepNoMethodCodeLoaded() && context_ && !context_->GetDialog() && runDepth_ == 0)
        DisposeMethodCode(&code_);
    return ran;
}

TbRect VFormObject::GetRecordRect() const { return Rect(record_); }

void VFormObject::DrawWithPainter(VPainter*, int32_t)
{
    if (IsHidden())
        return;
    if (Kind() == kKindActive)
        DrawActiveObjectThroughLook(*this);
    else
        DrawStaticObject(*this);
}

// Without a context there is no form position to add, and the record's rectangle is given as it
// stands.
TbRect VFormObject::GetRectInWindow() const
{
    return context_ ? context_->FormToWindowRect(GetRecordRect()) : GetRecordRect();
}

uint8_t VFormObject::BorderKind() const { return Byte(record_, kBorderOffset); }

TbRect VFormObject::GetBounds() const
{
    // The bounds take in the border drawn outside the rectangle: border kind 5 turns a left edge
    // of 10 into 6. The sums are made in 32 bits and clamped, so an edge near the 16-bit limit
    // stops there and does not wrap to the other side.
    TbRect r = GetRectInWindow();
    int16_t grow = 0;
    switch (BorderKind()) {
    case 1: case 2: case 7: grow = 2; break;
    case 3: case 4: case 6: grow = 3; break;
    case 5: grow = 4; break;
    default: break;
    }
    auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, SHRT_MIN, SHRT_MAX)); };
    r.top = clamp(r.top - grow);
    r.left = clamp(r.left - grow);
    r.bottom = clamp(r.bottom + grow);
    r.right = clamp(r.right + grow);
    return r;
}

// Setting the state it already has does nothing. noRedraw leaves out both the redraw mark and the
// call to VisibilityChanged, so only the flag in the record changes.
void VFormObject::SetHidden(bool hidden, bool noRedraw, int32_t argument)
{
    if (IsHidden() == hidden)
        return;
    uint16_t flags = uint16_t(Word(record_, kFlagsOffset));
    flags = hidden ? uint16_t(flags | kHiddenFlag) : uint16_t(flags & ~kHiddenFlag);
    SetWord(record_, kFlagsOffset, int16_t(flags));
    if (!noRedraw) {
        // Forced, because an object that has just been hidden would otherwise be passed over and
        // stay on the screen.
        SetNeedsRedraw(true);
        VisibilityChanged(hidden, argument);
    }
}

// True when some part of the object lies in the band. With header at 50 and detail at 80, an
// object from 40 to 60 counts, while one from 20 to 50 only touches the edge and does not. Outside
// list mode the answer is false.
bool VFormObject::AcrossDetailBand() const
{
    if (!context_ || !context_->ListMode())
        return false;
    const ListLines lines = context_->GetListLines();
    const TbRect r = GetRecordRect();
    return r.top < lines.detail && r.bottom > lines.header;
}

// The stricter test: the object must lie wholly between the lines, edges included. With 50 and 80
// as the lines, 50 to 80 passes and 40 to 60 does not.
bool VFormObject::InDetailBand() const
{
    if (!context_ || !context_->ListMode())
        return false;
    const ListLines lines = context_->GetListLines();
    const TbRect r = GetRecordRect();
    return r.top >= lines.header && r.bottom <= lines.detail;
}

void VFormObject::SetNeedsRedraw(bool force)
{
    // force overrides the hidden state only; the band test below holds either way.
    if (IsHidden() && !force)
        return;
    // In a list form the objects across the detail band are drawn by the list.
    if (AcrossDetailBand())
        return;
    needsRedraw_ = 1;
}

// Unlike SetNeedsRedraw, which leaves a mark for the next Update, this passes the area to the
// context at once. force again overrides only the hidden state. The border is included, as
// GetBounds is used.
void VFormObject::InvalidateBounds(bool force)
{
    if (AcrossDetailBand() || (IsHidden() && !force) || !IsOnCurrentPage() || !context_)
        return;
    context_->InvalidateRect(GetBounds());
}

void VFormObject::UpdateBounds()
{
    const TbRect now = GetBounds();
    const TbRect old = cachedBounds_;
    if (std::memcmp(&now, &old, sizeof now) != 0) {
        // Stored before Moved is called, so that a further UpdateBounds from within it finds
        // nothing changed and does not repeat the call.
        cachedBounds_ = now;
        Moved(old, now);
    }
}

void VFormObject::SetBounds(const TbRect& rect, bool redraw)
{
    const TbRect old = GetRecordRect();
    // Besides an unchanged rectangle, a record too short to hold the 8 bytes of one is left alone.
    if (std::memcmp(&old, &rect, sizeof rect) == 0 || Size(record_) < kRectOffset + 8)
        return;
    // The area is invalidated twice, before the change for the place the object leaves and after
    // it for the place it takes. UpdateBounds must follow the write, since it compares the new
    // bounds with the cached ones.
    if (redraw)
        InvalidateBounds(false);
    std::memcpy(*record_ + kRectOffset, &rect, 8);
    if (redraw)
        InvalidateBounds(false);
    UpdateBounds();
    if (context_)
        context_->MarkExtentChanged();
}

// An object wholly inside the detail band answers false even when it is not hidden, as it has no
// single place of its own there.
bool VFormObject::IsVisibleNow() const
{
    if (IsHidden() || !IsOnCurrentPage())
        return false;
    return !InDetailBand();
}

// The row is not looked at here; AcceptsEntry brings it in for the detail band.
bool VFormObject::IsEnabled(int32_t) const
{
    if (IsHidden() || !IsOnCurrentPage())
        return false;
    return IsSelectable();
}

bool VFormObject::AcceptsEntry(int16_t mode, int32_t row) const
{
    if (!IsEnabled(row))
        return false;
    // Per-row entry in the detail band is the list context's (its entry row).
    if (InDetailBand())
        return CanTabIntoRow(mode, row);
    return CanTabInto(mode);
}

bool VFormObject::HitTest(TbPoint point, int32_t) const
{
    const TbRect r = GetRectInWindow();
    // The right and bottom edges are outside: an object from 10 to 20 is hit at 10 and at 19 but
    // not at 20, so neighbours sharing an edge never both claim a point.
    return point.v >= r.top && point.v < r.bottom && point.h >= r.left && point.h < r.right;
}

bool VFormObject::HitTestVisible(TbPoint point, int32_t row) const
{
    return !IsHidden() && IsOnCurrentPage() && HitTest(point, row);
}

// Only static texts and group boxes whose text holds references need a redraw for a new record;
// plain text stays the same. The mark is not forced, so hidden ones are passed over.
void VFormObject::PrepareForRecord(bool)
{
    const uint8_t kind = Kind();
    if (kind != kKindStaticText && kind != kKindGroupBox)
        return;
    if (Handle text = HandleInRecord(record_, kTextHandleOffset, 1);
        text != nullptr && HoldsTextReferences(*text, size_t(TbHandleGetSize(text))))
        SetNeedsRedraw(false);
}

void VFormObject::Update()
{
    // The redraw mark is left set here, so it is still waiting when the object's page becomes
    // current.
    if (!IsOnCurrentPage()) {
        if (!InDetailBand())
            DrawOffPage();
        return;
    }
    // The mark is cleared before Refresh runs, so one set during Refresh survives for the next
    // Update.
    const bool flag = needsRedraw_ != 0;
    needsRedraw_ = 0;
    if (!InDetailBand() && Refresh(flag))
        return;
    // Reached when Refresh did not deal with the object or was not asked because of the detail
    // band. Forced, so that the place of an object just hidden is repainted too.
    if (flag)
        InvalidateBounds(true);
}

bool VFormObject::IsOpaque() const
{
    switch (Kind()) {
    case kKindField: case kKindActive: return true;
    // These kinds cover what lies behind them only when the record has a fill.
    case 2: case 3: case 4: return Byte(record_, kFillOffset) != 0;
    case 5: return Byte(record_, kFillOffset) != 0;
    case 6: case 10: case 11: case 18: case 19: case 20: return false;
    default: return Kind() >= kKindListBox;
    }
}

bool VFormObject::IsSelectable() const
{
    const uint8_t kind = Kind();
    return kind == kKindField || kind == kKindActive || kind == kKindSubform || kind >= kKindListBox;
}

// The low four bits of the filter choose the band and the higher ones adjust the answer in a fixed
// order. -1 must be caught first: it has all bits set and would otherwise be inverted and narrowed
// further down. Without a context the lines have their default values.
bool VFormObject::MatchesBandFilter(int32_t filter) const
{
    if (filter == -1)
        return true;
    const ListLines lines = context_ ? context_->GetListLines() : ListLines {};
    const TbRect r = GetRecordRect();
    // The variant works in opposite ways: for the detail band it is looser and accepts an object
    // partly inside, for the part above the header it is stricter and wants the object wholly
    // above.
    const bool variant = (filter & 32) != 0;
    bool match;
    // All four bits together accept any position. Other combinations are not added up: the first
    // bit found in the order 2, 1, 8, 4 decides, so 3 acts as 2.
    if ((filter & 0xF) == 0xF)
        match = true;
    else if (filter & 2)
        match = variant ? (r.top < lines.detail && r.bottom > lines.header)
                        : (r.top >= lines.header && r.bottom <= lines.detail);
    else if (filter & 1)
        match = variant ? r.bottom <= lines.header : r.top < lines.header;
    else if (filter & 8)
        match = r.top >= lines.breakLine && r.bottom <= lines.end;
    else if (filter & 4)
        match = r.top >= lines.detail && r.bottom <= lines.breakLine;
    else
        match = false;
    // Inverted before the tests that follow, so the state and subtype conditions narrow the
    // inverted answer and are not inverted themselves.
    if (filter & 16)
        match = !match;
    if (match && (filter & 256)) {
        // The upper 16 bits hold the state flags, all of which must be set. Filter 0x00040101
        // selects objects starting above the header that have state flag 4.
        const uint16_t wanted = uint16_t(uint32_t(filter) >> 16);
        match = (stateFlags_ & wanted) == wanted;
    }
    if (match && (filter & 64) && Kind() == kKindActive) {
        const uint8_t subtype = Byte(record_, kActiveSubtypeOffset);
        if (subtype == 10 || subtype == 11)
            match = false;
    }
    // This comes last and can bring back an object that any earlier test turned away, the state
    // test included.
    if (!match && (filter & 128))
        match = IsOpaque();
    return match;
}

namespace {

// A variable's scope byte of an active object: 2 interprocess, 1 process.
uint8_t VariableScope(Handle record) { return Byte(record, kActiveScopeOffset) ? 2 : 1; }

} // namespace

bool VFormObject::GetValue(LanguageValueRecord& out, bool* changed, bool useCache)
{
    if (changed)
        *changed = false;
    // Whatever out held is released, so it must be a valid record on entry. The caller clears the
    // value it gets.
    ClearValue(out);
    out = LanguageValueRecord {};
    const uint8_t kind = Kind();
    if (kind != kKindField && kind != kKindActive)
        return false;
    const int32_t line = context_ ? context_->ValueCacheLine() : -1;
    // A passive context shows what its objects kept; a form that is no list and has
    // kept nothing yet (one opening behind the front window) shows its record.
    if (useCache && context_ && context_->IsPassive()) {
        // In a passive list, a line with nothing kept is a miss and the answer is false. Only with
        // line -1 does the search go on to the live value.
        const bool kept = cache_.GetLineValue(line, &out, nullptr);
        if (kept || line != -1)
            return kept;
    }
    bool found = false;
    Handle subFields = nullptr, subrecord = nullptr;
    int16_t subfield = 0;
    // The subrecord is tried before the table field, since a subrecord form has table number 0 and
    // GetFieldSource would find no table for it.
    if (kind == kKindField && GetSubrecordSource(&subFields, &subrecord, &subfield)) {
        found = subrecord != nullptr && GetFieldAsValue(-1, subrecord, subfield, out, false) == noErr;
    } else if (kind == kKindField) {
        int16_t table = 0, field = 0;
        if (!GetFieldSource(&table, &field, nullptr))
            return false;
        found = ReadFieldOperand(FieldOperand { table, field }, out) == noErr;
    } else {
        uint8_t name[32];
        Name(record_, kActiveVariableOffset, name);
        if (name[0] == 0)
            return false;
        // The variable's own value is read in place; the caller gets a copy of it.
        LanguageValueRecord shown;
        // shown is not cleared, because its contents still belong to the variable. An undefined
        // variable counts as not found.
        found = GetVariable(VariableScope(record_), name, shown, 0) && shown.type != kLvUndefined &&
                DuplicateValue(shown, out);
    }
    // A failed read stores nothing, so an earlier value for the line stays in the cache.
    if (found && useCache)
        cache_.StoreLineValue(line, &out, nullptr);
    return found;
}

// Applies only if neither the object nor its form names a table while the form's definition
// belongs to one. True does not promise a current subrecord: the handle can be null, and both
// callers check it.
bool VFormObject::GetSubrecordSource(Handle* fields, Handle* subrecord, int16_t* field) const
{
    if (Kind() != kKindField || Word(record_, kFieldTableOffset) != 0 || !context_ || context_->TableNumber() != 0)
        return false;
    Handle definition = context_->Table();
    if (definition == nullptr || OwningTableNumber(definition) == 0)
        return false;
    const int16_t f = Word(record_, kFieldNumberOffset);
    if (f < 1 || f > FieldArrayCount(definition))
        return false;
    *fields = definition;
    *subrecord = CurrentSubrecordOf(definition);
    *field = f;
    return true;
}

bool VFormObject::GetFieldSource(int16_t* table, int16_t* field, Handle* record) const
{
    if (record)
        *record = nullptr;
    if (Kind() != kKindField)
        return false;
    // Table 0 in the record stands for the form's own table.
    int16_t t = Word(record_, kFieldTableOffset);
    if (t == 0 && context_)
        t = context_->TableNumber();
    const int16_t f = Word(record_, kFieldNumberOffset);
    Handle fields = t > 0 ? TableFieldArrayOf(t) : nullptr;
    // Fields are numbered from 1. On failure table and field are left untouched, and only record
    // has been set to null.
    if (!fields || f < 1 || f > FieldArrayCount(fields))
        return false;
    *table = t;
    *field = f;
    if (record) {
        // The record image is handed out only while the table has one loaded; a null one does not
        // make the call fail.
        const ProcessTableState& state = TableState(t);
        *record = state.loaded ? state.image : nullptr;
    }
    return true;
}

// Fetches the whole value, by way of the cache, and releases it again just to learn its type.
uint8_t VFormObject::GetValueType()
{
    LanguageValueRecord v;
    GetValue(v, nullptr, true);
    const uint8_t type = v.type;
    ClearValue(v);
    return type;
}

int32_t VFormObject::GetValueAsLong()
{
    LanguageValueRecord v;
    GetValue(v, nullptr, true);
    int32_t n = 0;
    switch (v.type) {
    // Rounded with halves away from zero, then held to the 32-bit range: 2.5 gives 3, -2.5 gives
    // -3 and 3e9 gives 2147483647. Eight-byte integers are limited in the same way, and types not
    // listed give 0.
    case kLvReal: n = int32_t(std::clamp<double>(std::round(v.Real()), INT32_MIN, INT32_MAX)); break;
    case kLvBoolean: n = v.Boolean() ? 1 : 0; break;
    case kLvInteger: n = v.Integer(); break;
    case kLvLong: case kLvTime: n = v.Long(); break;
    case kLvLong8: n = int32_t(std::clamp<int64_t>(v.Long8(), INT32_MIN, INT32_MAX)); break;
    default: break;
    }
    ClearValue(v);
    return n;
}

double VFormObject::GetValueAsReal()
{
    LanguageValueRecord v;
    GetValue(v, nullptr, true);
    double d = 0;
    switch (v.type) {
    case kLvReal: d = v.Real(); break;
    case kLvBoolean: d = v.Boolean() ? 1 : 0; break;
    case kLvInteger: d = v.Integer(); break;
    case kLvLong: case kLvTime: d = v.Long(); break;
    // Integers beyond 2 to the power 53 can lose their last digits in a double.
    case kLvLong8: d = double(v.Long8()); break;
    default: break;
    }
    ClearValue(v);
    return d;
}

bool VFormObject::GetValueAsBoolean()
{
    LanguageValueRecord v;
    GetValue(v, nullptr, true);
    bool b = false;
    switch (v.type) {
    // There is no rounding here: 0.4 is true although GetValueAsLong makes 0 of it.
    case kLvReal: b = v.Real() != 0.0; break;
    case kLvBoolean: b = v.Boolean(); break;
    case kLvInteger: b = v.Integer() != 0; break;
    case kLvLong: b = v.Long() != 0; break;
    case kLvLong8: b = v.Long8() != 0; break;
    default: break;
    }
    ClearValue(v);
    return b;
}

namespace {

// The change stamp of a variable, false when there is none.
bool VariableStamp(uint8_t scope, ConstStringPtr name, uint32_t* stamp)
{
    // The value and the mark are only needed to make the call; the stamp is what is wanted.
    LanguageValueRecord shown;
    bool mark = false;
    return GetVariableByName(nullptr, scope, name, shown, nullptr, &mark, stamp);
}

} // namespace

// Writes to the same three sources GetValue reads from, in the same order. It does not touch the
// cache, so a passive context goes on showing what was kept.
bool VFormObject::SetValue(const LanguageValue& value, bool mark)
{
    const uint8_t kind = Kind();
    Handle subFields = nullptr, subrecord = nullptr;
    int16_t subfield = 0;
    if (kind == kKindField && GetSubrecordSource(&subFields, &subrecord, &subfield))
        return subrecord != nullptr &&
               AssignSubrecordField(OwningTableNumber(subFields), subFields, subrecord, subfield, value) == 0;
    if (kind == kKindField) {
        int16_t table = 0, field = 0;
        if (!GetFieldSource(&table, &field, nullptr))
            return false;
        return AssignFieldOperand(FieldOperand { table, field }, value) == 0;
    }
    if (kind != kKindActive)
        return false;
    uint8_t name[32];
    Name(record_, kActiveVariableOffset, name);
    if (name[0] == 0)
        return false;
    const uint8_t scope = VariableScope(record_);
    uint32_t before = 0;
    // The marker follows our own write only if it was up to date before. With marker and stamp
    // both 7, a write that makes the stamp 8 moves the marker to 8 and ValueChanged stays false.
    // With the stamp already at 9, the marker stays at 7 and the outside change is still reported.
    const bool stamped = mark && VariableStamp(scope, name, &before) && before == lastValueMarker_;
    LanguageValueRecord copy;
    if (!DuplicateValue(value, copy))
        return false;
    // The variable is given the duplicate and not the caller's value. The duplicate is cleared
    // here only if it was not accepted.
    if (!SetVariable(scope, copy, name, 0)) {
        ClearValue(copy);
        return false;
    }
    uint32_t after = 0;
    if (stamped && VariableStamp(scope, name, &after))
        lastValueMarker_ = after;
    return true;
}

// With remember false this only looks, and the same change is reported again next time. A variable
// that does not exist counts as unchanged.
bool VFormObject::ValueChanged(bool remember)
{
    if (Kind() != kKindActive)
        return false;
    uint8_t name[32];
    Name(record_, kActiveVariableOffset, name);
    uint32_t stamp = 0;
    if (name[0] == 0 || !VariableStamp(VariableScope(record_), name, &stamp))
        return false;
    const bool changed = stamp != lastValueMarker_;
    if (remember)
        lastValueMarker_ = stamp;
    return changed;
}

bool VFormObject::SetLong(int32_t value)
{
    LanguageValue v;
    ValueFromLong(value, v);
    return SetValue(v);
}

bool RunFormCode(MethodCode& code, int16_t table, int16_t methodNumber, uint8_t eventByte, ACodeDesc* descriptor,
                 bool withResult, int32_t* result)
{
    FormRuntimeServices& services = TheFormRuntimeServices();
    // Pushed before anything is checked and popped on the one way out, so the descriptor is handed
    // over even when no method runs.
    services.PushCallDescriptor(descriptor);
    bool ran = false;
    LanguageProcessState& process = CurrentLanguageProcess();
    if (!code.lines) {
        // nothing to run
    } else if (gFormStackProbe() < intptr_t(kMethodStackReserve - process.stackAdjustment)) {
        // With too little stack left for another method, the overflow is reported and the answer
        // is false, so that methods raising events without end stop before the stack does.
        ReportStackOverflow();
    } else {
        FormProcessGlobals& forms = CurrentFormProcess();
        // Methods nest, so the outer method's event number is put back after the call.
        const int16_t savedEvent = forms.currentEvent;
        forms.currentEvent = eventByte;
        // Without a result there is no parameter block and *result is left as it was, which is why
        // the callers set it to 0 beforehand.
        Handle params = withResult ? NewParameterValues(0) : nullptr;
        CallFormMethod(&code, code.count, table, nullptr, 0, 0, params, methodNumber);
        if (params) {
            // Entry 0 of the block holds the method's result, and it must be read before the block
            // is disposed of.
            if (result)
                *result = ValueToLong(*ParameterRecord(params, 0));
            DisposeParameterValues(params);
        }
        forms.currentEvent = savedEvent;
        ran = true;
    }
    services.PopCallDescriptor();
    return ran;
}
