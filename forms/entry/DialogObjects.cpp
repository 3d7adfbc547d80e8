/*
 * Finds the objects of a dialog's form by variable name or object name and changes or reads them:
 * state, title, font, colour, place, entry limits and list selection. Most calls go from the
 * dialog to its context's form, pick the matching records, then work on the runtime object where
 * there is one or on the record itself. A second part keeps a routine and a data value per dialog
 * and area name, and passes clicks, keys, wheel turns, mouse moves and drags to that routine. The
 * event being handled is shared through one global that is saved and restored around a call.
 */
#include "forms/entry/DialogObjects.h"

#include "app/ProcessWindows.h"
#include "forms/entry/DialogArrays.h"
#include "forms/entry/DialogLists.h"
#include "forms/entry/saisierec.h"
#include "forms/entry/DialogRun.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/listbox/VGridColumn.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kAreaSubtype = 11;
constexpr uint8_t kEnterableSubtype = 0;
constexpr uint8_t kListBoxSubtype = 23;
// Active objects: alignment byte, style and size words, font word.
constexpr int32_t kAlignmentOffset = formrec::kActiveControl.justification;
constexpr int32_t kStyleOffset = formrec::kActiveControl.style;
constexpr int32_t kSizeOffset = formrec::kActiveControl.fontSize;
constexpr int32_t kTitleOffset = formrec::kActiveControl.text;

// Makes a Pascal string of a C string: the length goes in byte 0 and the characters follow, so
// "Total" becomes 5 and then its five letters. The limit must not pass 255, since the length has
// to fit one byte; longer names are cut without notice.
PStringBuffer Cut(const char* name, size_t limit = 255)
{
    PStringBuffer out;
    if (!name)
        return out;
    const size_t n = strnlen(name, limit);
    out.s[0] = uint8_t(n);
    std::memcpy(out.s + 1, name, n);
    return out;
}

Handle FormOf(VFormContext* context) { return context ? context->Form() : nullptr; }
// A null dialog, a dialog without context and a context without form all end as a null form, so
// the lookups below can be called without checking first.
Handle FormOf(DialogHandle dialog) { return dialog && dialog->context ? dialog->context->Form() : nullptr; }

// The objects of the form, the last page first (page 0 last), each page in order.
std::vector<Handle> ObjectsLastPageFirst(Handle form)
{
    std::vector<std::pair<int32_t, Handle>> all;
    if (!form)
        return {};
    formrec::ForEachObject(form, [&](Handle object, int32_t page) {
        all.emplace_back(page, object);
        return true;
    });
    // The sort must be stable: only the page is compared, and objects of one page have to keep
    // their order. Objects on pages 0, 1, 1, 2 come out as 2, 1, 1, 0.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Handle> out;
    out.reserve(all.size());
    for (const auto& e : all)
        out.push_back(e.second);
    return out;
}

// Only active objects are matched by variable. An object with no variable name matches nothing,
// not even an empty name, so an empty argument does not pick all unnamed objects.
bool VariableIs(Handle object, ConstStringPtr name)
{
    if (formrec::Kind(object) != formrec::kKindActive)
        return false;
    uint8_t variable[32];
    formrec::Name(object, formrec::kActiveVariableOffset, variable);
    return variable[0] != 0 && CompareObjectNames(variable, name) == 0;
}

// Unlike VariableIs this accepts objects of every kind, so static texts and group boxes are
// reached by object name only.
bool ObjectNameIs(Handle object, ConstStringPtr name)
{
    uint8_t own[32];
    formrec::Name(object, formrec::kNameOffset, own);
    return own[0] != 0 && CompareObjectNames(own, name) == 0;
}

// The handles are gathered into a list before the first visit, so the visitor does not run inside
// the walk of the form. Page 0 is visited last, which matters to callers that keep the last match.
template <typename F>
void ForEachByVariable(Handle form, const char* variable, F visit)
{
    const PStringBuffer name = Cut(variable);
    for (Handle h : ObjectsLastPageFirst(form))
        if (VariableIs(h, name.s))
            visit(h);
}

template <typename F>
void ForEachByObjectName(Handle form, const char* objectName, F visit)
{
    const PStringBuffer name = Cut(objectName);
    for (Handle h : ObjectsLastPageFirst(form))
        if (ObjectNameIs(h, name.s))
            visit(h);
}

// The port on the dialog window for the time of a change.
struct DialogPort {
    // The member is built before the constructor body runs, so `saved` exists before the window's
    // port becomes current, and its destructor runs when the scope ends. Without a window the
    // current port is left alone.
    explicit DialogPort(DialogHandle dialog)
    {
        if (TbWindow* w = dialog && dialog->context ? dialog->context->GetToolboxWindow() : nullptr)
            TbPortSetCurrent(&w->port);
    }
    PortSetter saved;
};

void Invalidate(Handle object)
{
    if (VFormObject* o = RuntimeObjectOf(object))
        o->InvalidateBounds(true);
}

// The title stored in the record as a Pascal string, the record grown to fit; false
// (the old title kept) when it cannot grow.
bool StoreRecordTitle(Handle object, ConstStringPtr title)
{
    // A null title is stored as an empty one.
    const uint8_t n = title ? title[0] : 0;
    // One length byte plus the characters: the title "OK" needs kTitleOffset + 3 bytes.
    const int32_t needed = kTitleOffset + 1 + n;
    // The record only grows here; a shorter title leaves the size as it is. Resizing can move the
    // block, so the record is reached through the handle again afterwards and no pointer into it
    // is kept across the call.
    if (TbHandleGetSize(object) < needed) {
        TbHandleSetSize(object, needed);
        if (TbMemErrorGet() != noErr || TbHandleGetSize(object) < needed)
            return false;
    }
    (*object)[kTitleOffset] = char(n);
    // With a null title n is 0, and this test keeps the copy from reading through the null
    // pointer.
    if (n)
        std::memcpy(*object + kTitleOffset + 1, title + 1, n);
    return true;
}

// These objects keep their text in a block of its own, without a length byte: the size of the
// block is the length of the text. The record holds only a 32-bit reference to it.
bool StoreTextHandle(Handle object, ConstStringPtr title)
{
    Handle text = formrec::HandleInRecord(object, formrec::kTextHandleOffset, 0);
    const uint8_t n = title ? title[0] : 0;
    if (!text) {
        // The first text makes the block and ties it to the record; from then on the same block is
        // resized, so the reference in the record stays valid.
        text = TbHandleNew(n);
        if (!text)
            return false;
        formrec::SetLong(object, formrec::kTextHandleOffset, TbHandleTo32(text));
    } else {
        TbHandleSetSize(text, n);
        // The size must match exactly, not just be large enough, because it also serves as the
        // text length.
        if (TbMemErrorGet() != noErr || TbHandleGetSize(text) != n)
            return false;
    }
    if (n)
        std::memcpy(*text, title + 1, n);
    return true;
}

// The variable entry's disabled bit set to `disabled`; a change marks the entry.
void SetVariableDisabled(DialogHandle dialog, Handle object, bool disabled)
{
    uint8_t variable[32];
    formrec::Name(object, formrec::kActiveVariableOffset, variable);
    if (variable[0] == 0 || !dialog->variables)
        return;
    Handle entry = dialog->variables->FindEntry(variable);
    if (!entry)
        return;
    // Flags and counter are copied in and out with memcpy, so the code does not depend on how the
    // fields are aligned in the entry.
    uint16_t flags;
    std::memcpy(&flags, *entry + kEntryFlags, 2);
    const uint16_t wanted = disabled ? uint16_t(flags | kVariableDisabledFlag) : uint16_t(flags & ~kVariableDisabledFlag);
    // Setting the state it already has leaves both the changed flag and the counter alone, so the
    // entry does not look modified.
    if (wanted == flags)
        return;
    flags = uint16_t(wanted | kVariableChangedFlag);
    std::memcpy(*entry + kEntryFlags, &flags, 2);
    // The counter goes up by one with each real change, together with the changed flag.
    const uint32_t counter = EntryCounter(entry) + 1;
    std::memcpy(*entry + kEntryCounter, &counter, 4);
}

// What is registered for one area. `data` is handed to the routine as its last argument in calls
// that carry no click position, and stays 0 until a registration stores one.
struct AreaEntry {
    DialogAreaRoutine routine;
    intptr_t data = 0;
};

// The table is built on first use and lives as long as the program. The outer key is the dialog,
// the inner one the name from AreaKey; a dialog's entries stay until ForgetDialogAreas removes
// them.
std::map<DialogHandle, std::map<std::string, AreaEntry>>& Areas()
{
    static std::map<DialogHandle, std::map<std::string, AreaEntry>> areas;
    return areas;
}

// Areas are found by their name as compared for objects: the key is the upper-case
// form of the name.
std::string AreaKey(const char* area)
{
    // Both registration and lookup cut at 30 characters, so a longer name still finds its own
    // entry.
    const PStringBuffer name = Cut(area, 30);
    std::string key(reinterpret_cast<const char*>(name.s + 1), name.s[0]);
    // Only the letters a to z are changed; other bytes, accented letters among them, stay as they
    // are. "map_1" becomes "MAP_1".
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

}  // namespace

void EnableDialogObject(DialogHandle dialog, const char* variable, bool enable)
{
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) {
        // Objects that have no runtime control are passed over; nothing is written in their
        // record.
        if (auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(h))) {
            control->SetDisabled(!enable);
            control->InvalidateBounds(true);
        }
    });
}

void EnableDialogObjectByName(DialogHandle dialog, const char* objectName, bool enable)
{
    ForEachByObjectName(FormOf(dialog), objectName, [&](Handle h) {
        if (auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(h))) {
            control->SetDisabled(!enable);
            control->InvalidateBounds(true);
        }
    });
}

// `show` has the opposite sense of the function's name: true makes the objects visible, false
// hides them.
void HideDialogObject(DialogHandle dialog, const char* variable, bool show)
{
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) {
        if (VFormObject* o = RuntimeObjectOf(h))
            o->SetHidden(!show, false, 0);
    });
}

void HideDialogObjectByName(DialogHandle dialog, const char* objectName, bool show)
{
    ForEachByObjectName(FormOf(dialog), objectName, [&](Handle h) {
        if (VFormObject* o = RuntimeObjectOf(h))
            o->SetHidden(!show, false, 0);
    });
}

void EnableDialogPage(DialogHandle dialog, int16_t page, bool enable)
{
    Handle form = FormOf(dialog);
    // Page 0 is valid as well as 1 to PageCount, hence the test with > and not >=.
    if (!form || page < 0 || page > formrec::PageCount(form))
        return;
    DialogScope scope(dialog);
    // The objects are collected first and changed after the walk, so that updating them cannot
    // disturb it.
    std::vector<Handle> objects;
    formrec::ForEachObject(form, [&](Handle object, int32_t p) {
        if (p == page && formrec::Kind(object) == formrec::kKindActive)
            objects.push_back(object);
        return true;
    });
    for (Handle h : objects) {
        const uint8_t subtype = formrec::Byte(h, formrec::kActiveSubtypeOffset);
        VFormObject* o = RuntimeObjectOf(h);
        // For these subtypes the disabled state is set on the control itself. For the other active
        // objects it is a bit in the entry of their variable, and an object without a variable or
        // entry keeps its state.
        if (subtype == kEnterableSubtype || subtype == 1 || subtype == kListBoxSubtype) {
            if (auto* control = dynamic_cast<VFormObject_Control*>(o))
                control->SetDisabled(!enable);
        } else {
            SetVariableDisabled(dialog, h, !enable);
        }
        if (o) {
            o->Update();
            o->InvalidateBounds(true);
        }
    }
}

bool SetObjectRecordTitle(Handle object, ConstStringPtr title)
{
    if (!object)
        return false;
    // The kind decides where the title lives: static texts and group boxes have a separate text
    // block, active objects keep it inside the record. Other kinds have no title here and give
    // false.
    const uint8_t kind = formrec::Kind(object);
    bool changed = false;
    if (kind == formrec::kKindStaticText || kind == formrec::kKindGroupBox)
        changed = StoreTextHandle(object, title);
    else if (kind == formrec::kKindActive)
        changed = StoreRecordTitle(object, title);
    // The object is redrawn only when the new title was really stored.
    if (changed)
        Invalidate(object);
    return changed;
}

void SetDialogObjectTitle(DialogHandle dialog, const char* name, bool byVariable, ConstStringPtr title)
{
    if (!dialog || dialog->closed)
        return;
    // The scope and the port are both set up before the first change, because storing a title also
    // invalidates the object on screen.
    DialogScope scope(dialog);
    DialogPort port(dialog);
    auto change = [&](Handle h) { SetObjectRecordTitle(h, title); };
    if (byVariable)
        ForEachByVariable(FormOf(dialog), name, change);
    else
        ForEachByObjectName(FormOf(dialog), name, change);
}

void SetDialogObjectTitleQuiet(VFormContext* context, const char* variable, ConstStringPtr title)
{
    // Goes straight to the record: no redraw, no dialog scope and no port change, so the new title
    // shows only when something else draws the object. Matching by variable limits this to active
    // objects, which StoreRecordTitle relies on.
    ForEachByVariable(FormOf(context), variable, [&](Handle h) { StoreRecordTitle(h, title); });
}

void GetDialogObjectFont(DialogHandle dialog, const char* variable, int16_t* font, uint8_t* size, int16_t* style,
                         uint8_t* alignment)
{
    Handle last = nullptr;
    // Each match overwrites the one before, so with several objects the one on the lowest page
    // wins: found on pages 2, 1 and 0, the object of page 0 is read. Without a match all results
    // are 0, and any result pointer may be null.
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) { last = h; });
    if (font)
        *font = last ? formrec::Word(last, formrec::kActiveFontOffset) : int16_t(0);
    if (size)
        *size = last ? uint8_t(formrec::Word(last, kSizeOffset)) : uint8_t(0);
    if (style)
        *style = last ? formrec::Word(last, kStyleOffset) : int16_t(0);
    if (alignment)
        *alignment = last ? formrec::Byte(last, kAlignmentOffset) : uint8_t(0);
}

void SetDialogObjectFont(DialogHandle dialog, const char* variable, uint8_t size, int16_t font, int16_t style,
                         uint8_t alignment)
{
    bool any = false;
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) {
        formrec::SetWord(h, formrec::kActiveFontOffset, font);
        formrec::SetWord(h, kSizeOffset, size);
        formrec::SetWord(h, kStyleOffset, style);
        formrec::SetByte(h, kAlignmentOffset, alignment);
        Invalidate(h);
        any = true;
    });
    // When no object carries the variable, its value is not touched either.
    if (!any)
        return;
    // Read and written once, so that the bound objects are shown again.
    LanguageValueRecord v;
    if (GetDialogVariable(dialog, variable, v)) {
        LanguageValueRecord copy;
        // The copy is cleared here only when the assignment fails. Once it has succeeded the value
        // is in use by the variable and must not be cleared.
        if (DuplicateValue(v, copy) && !SetDialogVariable(dialog, variable, copy, true))
            ClearValue(copy);
    }
}

void GetDialogObjectRect(DialogHandle dialog, const char* objectName, TbRect* rect)
{
    *rect = TbRect {};
    const PStringBuffer name = Cut(objectName);
    Handle form = FormOf(dialog);
    if (!form)
        return;
    // Walks the form in its own order, not last page first, and stops at the first match. The
    // rectangle was emptied before, so an unknown name gives an empty one.
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        if (!ObjectNameIs(h, name.s))
            return true;
        *rect = formrec::Rect(h);
        return false;
    });
}

bool DialogObjectIsSwitch(DialogHandle dialog, ConstStringPtr objectName)
{
    bool isSwitch = false;
    Handle form = FormOf(dialog);
    if (!form || objectName == nullptr || objectName[0] == 0)
        return false;
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        // Returning true goes on to the next object. The first object of that name settles the
        // answer, even when it is not an active object and the result stays false.
        if (!ObjectNameIs(h, objectName))
            return true;
        if (formrec::Kind(h) == formrec::kKindActive) {
            const uint8_t subtype = formrec::Byte(h, formrec::kActiveSubtypeOffset);
            isSwitch = subtype == kCtlRadio || subtype == kCtlCheckBox;
        }
        return false;
    });
    return isSwitch;
}

bool DialogObjectIsEntryArea(DialogHandle dialog, ConstStringPtr objectName)
{
    bool isArea = false;
    Handle form = FormOf(dialog);
    if (!form || objectName == nullptr || objectName[0] == 0)
        return false;
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        if (!ObjectNameIs(h, objectName))
            return true;
        // A field counts as an entry area whatever its subtype; an active object does so only as
        // an enterable or a combo box.
        if (formrec::Kind(h) == formrec::kKindField) {
            isArea = true;
        } else if (formrec::Kind(h) == formrec::kKindActive) {
            const uint8_t subtype = formrec::Byte(h, formrec::kActiveSubtypeOffset);
            isArea = subtype == kCtlEnterable || subtype == kCtlComboBox;
        }
        return false;
    });
    return isArea;
}

void GetDialogVariableRect(DialogHandle dialog, const char* variable, TbRect* rect)
{
    *rect = TbRect {};
    const PStringBuffer name = Cut(variable);
    Handle form = FormOf(dialog);
    if (!form)
        return;
    // Like GetDialogObjectRect, but by variable, so only active objects can be found.
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        if (!VariableIs(h, name.s))
            return true;
        *rect = formrec::Rect(h);
        return false;
    });
}

void SetDialogObjectRect(VFormContext* context, const char* objectName, const TbRect& rect)
{
    const PStringBuffer name = Cut(objectName);
    Handle form = FormOf(context);
    if (!form)
        return;
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        if (!ObjectNameIs(h, name.s))
            return true;
        // A live object is moved through SetBounds; otherwise the four 16-bit coordinates, 8
        // bytes, are written into the record. Only the first object of that name is changed.
        if (VFormObject* o = RuntimeObjectOf(h))
            o->SetBounds(rect, true);
        else
            std::memcpy(*h + formrec::kRectOffset, &rect, 8);
        return false;
    });
}

void GetDialogEventObjectName(DialogHandle dialog, StringPtr name)
{
    // The name is emptied first, so the caller gets an empty string when there is no object at the
    // event.
    name[0] = 0;
    VFormObject* o = dialog && dialog->context ? dialog->context->objectAtEvent_ : nullptr;
    if (o && o->Record())
        formrec::Name(o->Record(), formrec::kNameOffset, name);
}

void IgnoreDialogObject(DialogHandle, const char*) {}

bool MatchObjectNameLite(ConstStringPtr name, const char* other) { return MatchObjectName(name, other); }

namespace {
// The active subtypes a dialog's area routine serves: the scroll area forms compile
// "area" as, the plug-in area and the external area.
bool IsRoutineArea(uint8_t subtype)
{
    return subtype == kCtlScrollArea || subtype == kAreaSubtype || subtype == kCtlPluginArea;
}
} // namespace

// Gives the first area of that variable that a routine can serve. Null can also mean that the
// record was found but has no runtime object, since the search ends at the first match either way.
VFormObject* FindDialogAreaObject(DialogHandle dialog, const char* variable)
{
    Handle form = FormOf(dialog);
    if (!form)
        return nullptr;
    const PStringBuffer name = Cut(variable);
    VFormObject* found = nullptr;
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        if (formrec::Kind(h) != formrec::kKindActive || !VariableIs(h, name.s)
            || !IsRoutineArea(formrec::Byte(h, formrec::kActiveSubtypeOffset)))
            return true;
        found = RuntimeObjectOf(h);
        return false;
    });
    return found;
}

bool SetDialogAreaProc(DialogHandle dialog, const char* area, DialogAreaRoutine routine, intptr_t data)
{
    if (!dialog || !area)
        return false;
    const PStringBuffer name = Cut(area, 30);
    // A variable named after the area with "#" added tells whether a routine is set: for "Map" the
    // variable "Map#" becomes 1, or 0 when the routine is taken away. The marker keeps the case of
    // the given name, while the table key is in capitals.
    std::string marker(reinterpret_cast<const char*>(name.s + 1), name.s[0]);
    marker += "#";
    SetDialogLong(dialog, marker.c_str(), routine ? 1 : 0);
    // The entry is made if missing, and the routine is replaced before the checks below. False
    // therefore means only that no data was stored, not that the routine was refused; data from an
    // earlier call then stays.
    AreaEntry& entry = Areas()[dialog][AreaKey(area)];
    entry.routine = std::move(routine);
    if (data == 0 || !FormOf(dialog) || !FindDialogAreaObject(dialog, area))
        return false;
    entry.data = data;
    return true;
}

intptr_t DialogAreaObjectData(DialogHandle dialog, const char* variable)
{
    // Looked up with find and not with [], so that asking about an unknown dialog or area adds no
    // empty entry. 0 is returned both for an unknown area and for one without data.
    auto d = Areas().find(dialog);
    if (d == Areas().end())
        return 0;
    auto a = d->second.find(AreaKey(variable));
    return a != d->second.end() ? a->second.data : 0;
}

// Returns a copy, so a routine may replace or remove its own registration while it is running. An
// empty result means no routine, also when the entry is there but its routine was taken away.
DialogAreaRoutine DialogAreaProc(DialogHandle dialog, const char* area)
{
    auto d = Areas().find(dialog);
    if (d == Areas().end())
        return {};
    auto a = d->second.find(AreaKey(area));
    return a != d->second.end() ? a->second.routine : DialogAreaRoutine {};
}

// The table is keyed by the dialog's pointer. Entries left behind would be found by a later dialog
// created at the same address, so this belongs to the end of a dialog's life.
void ForgetDialogAreas(DialogHandle dialog) { Areas().erase(dialog); }

namespace {
// The event a routine can read through DialogAreaEvent while it runs.
TbEventRecord gAreaEvent {};

// The scroll or outside area of that variable name.
VFormObject* AreaObjectOf(DialogHandle dialog, const char* variable)
{
    Handle form = FormOf(dialog);
    if (!form)
        return nullptr;
    const PStringBuffer name = Cut(variable);
    VFormObject* found = nullptr;
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        const uint8_t subtype = formrec::Byte(h, formrec::kActiveSubtypeOffset);
        // Narrower than IsRoutineArea: kCtlPluginArea is not accepted, so OfferEventToDialogAreas
        // passes those areas by.
        if (!VariableIs(h, name.s) || (subtype != kCtlScrollArea && subtype != kAreaSubtype))
            return true;
        found = RuntimeObjectOf(h);
        return false;
    });
    return found;
}
} // namespace

const TbEventRecord& DialogAreaEvent() { return gAreaEvent; }

int32_t CallDialogArea(DialogHandle dialog, const char* area, int32_t message, const TbEventRecord& event)
{
    // An area without a routine answers 0, which the caller cannot tell from a routine that
    // answered 0.
    DialogAreaRoutine routine = DialogAreaProc(dialog, area);
    if (!routine)
        return 0;
    // A routine may cause another area call. Keeping the old event on the stack gives the outer
    // routine its own event back when the inner call returns.
    const TbEventRecord saved = gAreaEvent;
    gAreaEvent = event;
    const int32_t answer = routine(dialog, message, DialogAreaObjectData(dialog, area));
    gAreaEvent = saved;
    return answer;
}

bool PressDialogArea(DialogHandle dialog, VFormObject* object, const TbEventRecord& event, TbPoint point,
                     bool doubleClick)
{
    if (!dialog || !object || object->Kind() != formrec::kKindActive)
        return false;
    if (!IsRoutineArea(formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset)))
        return false;
    uint8_t name[256];
    formrec::Name(object->Record(), formrec::kActiveVariableOffset, name);
    const std::string area(reinterpret_cast<const char*>(name + 1), name[0]);
    DialogAreaRoutine routine = DialogAreaProc(dialog, area.c_str());
    if (!routine)
        return false;
    // The event shown to the routine carries `point` as its position, so that it agrees with the
    // click computed below.
    TbEventRecord local = event;
    local.where = point;
    const TbRect bounds = object->GetRectInWindow();
    DialogAreaClick click;
    // The position is counted from the area's top left corner: a point at v 120, h 85 in an area
    // with top 100 and left 50 becomes v 20, h 35. The point must be in window coordinates, like
    // the bounds.
    click.where = TbPoint { int16_t(point.v - bounds.top), int16_t(point.h - bounds.left) };
    click.doubleClick = doubleClick;
    const TbEventRecord saved = gAreaEvent;
    gAreaEvent = local;
    // The click lives on this stack frame, so the routine may use the pointer only during the
    // call.
    const int32_t took = routine(dialog, kDialogAreaClickMessage, reinterpret_cast<intptr_t>(&click));
    gAreaEvent = saved;
    // The routine's answer decides only whether the object gets its event. The press counts as
    // handled, and true is returned, as soon as there is a routine.
    if (took)
        object->SendEntryEvent(4);
    return true;
}

namespace {

// The dialog of an area object with a routine and the area's name; null when it is none.
DialogHandle DialogOfAreaRecord(Handle record, std::string* area)
{
    // Both the handle and the block it points to are tested before the record is read.
    if (!record || !*record || formrec::Kind(record) != formrec::kKindActive)
        return nullptr;
    if (!IsRoutineArea(formrec::Byte(record, formrec::kActiveSubtypeOffset)))
        return nullptr;
    VFormObject* object = RuntimeObjectOf(record);
    VFormContext* context = object ? object->Context() : nullptr;
    void* owner = context ? context->GetDialog() : nullptr;
    // A context that has no dialog of its own falls back on the dialog of its entry context.
    if (!owner && context && context->GetEntryContext())
        owner = context->GetEntryContext()->GetDialog();
    if (!owner)
        return nullptr;
    auto* dialog = static_cast<DialogHandle>(owner);
    uint8_t name[256];
    formrec::Name(record, formrec::kActiveVariableOffset, name);
    area->assign(reinterpret_cast<const char*>(name + 1), name[0]);
    // The area name is filled in even when null is returned here for want of a routine, so callers
    // must go by the result and not by the name.
    return DialogAreaProc(dialog, area->c_str()) ? dialog : nullptr;
}

} // namespace

DialogHandle DialogOfAreaObject(Handle record, std::string* area)
{
    std::string name;
    // The name is needed for the lookup in any case; a local string takes it when the caller does
    // not want it.
    return DialogOfAreaRecord(record, area ? area : &name);
}

int32_t SendEventToDialogArea(DialogHandle dialog, const char* area, const TbEventRecord& event, const TbPoint* inArea)
{
    DialogAreaRoutine routine = DialogAreaProc(dialog, area);
    if (!routine)
        return 0;
    DialogAreaClick at;
    if (inArea)
        at.where = *inArea;
    const TbEventRecord saved = gAreaEvent;
    gAreaEvent = event;
    // The message is the event's own `what`. The last argument depends on the call: a pointer to
    // the position when one is given, otherwise the data value registered for the area.
    const int32_t answer =
        routine(dialog, int32_t(event.what), inArea ? reinterpret_cast<intptr_t>(&at) : DialogAreaObjectData(dialog, area));
    gAreaEvent = saved;
    return answer;
}

bool DialogAreaTakesDrags(Handle record)
{
    std::string area;
    // The routine itself is not asked: any area that has one counts as taking drags, and
    // AskDialogAreaForDrag then gets the actual answer.
    return DialogOfAreaRecord(record, &area) != nullptr;
}

uint16_t AskDialogAreaForDrag(Handle record, int16_t what, TbPoint global)
{
    std::string area;
    DialogHandle dialog = DialogOfAreaRecord(record, &area);
    if (!dialog || !dialog->context)
        return 0;
    TbPoint local = global;
    if (TbWindow* window = dialog->context->GetToolboxWindow()) {
        // The conversion works on the current port, so the dialog window's port is made current
        // for just this block. With no window the point is used as it came.
        PortSetter port(&window->port);
        TbPortGlobalToLocal(&local);
    }
    // Not null here: DialogOfAreaRecord found the dialog through this same runtime object.
    VFormObject* object = RuntimeObjectOf(record);
    const TbRect bounds = object->GetRectInWindow();
    DialogAreaClick at;
    at.where = TbPoint { int16_t(local.v - bounds.top), int16_t(local.h - bounds.left) };
    DialogAreaRoutine routine = DialogAreaProc(dialog, area.c_str());
    // Only the low 16 bits of the answer are returned. The shared event is not set for this call,
    // so DialogAreaEvent does not describe the drag.
    return uint16_t(routine(dialog, what, reinterpret_cast<intptr_t>(&at)));
}

bool MoveOverDialogArea(DialogHandle dialog, VFormObject* object, TbPoint point, bool left)
{
    if (!dialog || !object || object->Kind() != formrec::kKindActive)
        return false;
    const uint8_t subtype = formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset);
    if (subtype != kCtlScrollArea && subtype != kAreaSubtype && subtype != kCtlPluginArea)
        return false;
    uint8_t name[256];
    formrec::Name(object->Record(), formrec::kActiveVariableOffset, name);
    const std::string area(reinterpret_cast<const char*>(name + 1), name[0]);
    DialogAreaRoutine routine = DialogAreaProc(dialog, area.c_str());
    if (!routine)
        return false;
    const TbRect bounds = object->GetRectInWindow();
    DialogAreaClick at;
    at.where = TbPoint { int16_t(point.v - bounds.top), int16_t(point.h - bounds.left) };
    // Leaving sends its own message with 0 in place of a position; moving sends the position
    // within the area. The answer is not used, and true only says that there is a routine.
    routine(dialog, left ? kDialogAreaMouseLeftMessage : kDialogAreaMouseMovedMessage,
            left ? 0 : reinterpret_cast<intptr_t>(&at));
    return true;
}

bool OfferEventToDialogAreas(DialogHandle dialog, const TbEventRecord& event)
{
    auto d = Areas().find(dialog);
    if (d == Areas().end())
        return false;
    // Only the top byte of the message tells a wheel turn from other system events, so the lower
    // 24 bits are left out of the comparison.
    const bool wheel = event.what == kEventOperatingSystem && (event.message >> 24) == (kOsWheelMessage >> 24);
    const bool key = event.what == kEventKeyDown || event.what == kEventAutoKey;
    if (!wheel && !key)
        return false;
    TbEventRecord local = event;
    // Converts by the port that is current on entry; it has to be the dialog window's for the hit
    // test below to fit. Key events keep their position unchanged.
    if (wheel)
        TbPortGlobalToLocal(&local.where);
    // The routines may change the list: the names are taken first.
    std::vector<std::string> names;
    for (const auto& [name, entry] : d->second)
        if (entry.routine)
            names.push_back(name);
    for (const std::string& name : names) {
        // Looked up anew for each name, because a routine called earlier in the loop may have
        // changed the form. The names are the capital keys of the table, which still match since
        // object names compare without regard to case.
        VFormObject* object = AreaObjectOf(dialog, name.c_str());
        // An area of a page not shown takes no keys: it would paint over the page shown.
        if (!object || object->IsHidden() || !object->IsOnCurrentPage())
            continue;
        // A wheel turn goes only to an area under the pointer. Keys have no such test and are
        // offered to each visible area in turn.
        if (wheel && !TbPointInRect(local.where, object->GetRectInWindow()))
            continue;
        // The first answer other than 0 ends the round. The order is that of the table, by name,
        // and not the order of the objects on the form.
        if (CallDialogArea(dialog, name.c_str(), wheel ? kDialogAreaWheelMessage : kDialogAreaKeyMessage, local) != 0)
            return true;
    }
    return false;
}

void SetDialogObjectFontName(DialogHandle dialog, const char* variable, ConstStringPtr fontName)
{
    if (!fontName || fontName[0] == 0)
        return;
    int16_t number = -1;
    TbFontGetNumberByName(fontName, &number);
    uint8_t known[256] = {};
    TbFontGetName(number, known);
    // The number is turned back into a name and compared with the one asked for, so a number that
    // stands for some other font is not taken. When the check fails, no object changes.
    if (number < 0 || CompareObjectNames(known, fontName) != 0)
        return;
    DialogPort port(dialog);
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) {
        // The visitor's return only skips this object; the others of the same variable are still
        // visited.
        if (formrec::Byte(h, formrec::kActiveSubtypeOffset) != kEnterableSubtype)
            return;
        formrec::SetWord(h, formrec::kActiveFontOffset, number);
        Invalidate(h);
    });
}

void SetDialogObjectColour(VFormContext* context, const char* variable, const uint32_t colour[3], bool background)
{
    if (!colour)
        return;
    // Each part is a 16-bit value, held to 0xFFFF and reduced to its high byte, then packed as
    // red, green, blue: {0xFFFF, 0x8000, 0} gives 0xFF8000. Without the limit a larger part would
    // spill into its neighbour.
    const uint32_t rgb = (std::min<uint32_t>(colour[0], 0xFFFF) >> 8) << 16 | (std::min<uint32_t>(colour[1], 0xFFFF) >> 8) << 8
                         | (std::min<uint32_t>(colour[2], 0xFFFF) >> 8);
    ForEachByVariable(FormOf(context), variable, [&](Handle h) {
        if (formrec::Byte(h, formrec::kActiveSubtypeOffset) != kEnterableSubtype)
            return;
        auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(h));
        // SetColors takes both colours at once, so the one that is not to change is read from the
        // record and passed back.
        const uint32_t fore = uint32_t(formrec::Long(h, formrec::kActiveControl.fore));
        const uint32_t back = uint32_t(formrec::Long(h, formrec::kActiveControl.back));
        if (control)
            control->SetColors(background ? fore : rgb, background ? rgb : back);
        else
            formrec::SetLong(h, background ? formrec::kActiveControl.back : formrec::kActiveControl.fore, int32_t(rgb));
    });
}

void SetDialogObjectOption(DialogHandle dialog, const char* variable, uint8_t value)
{
    DialogPort port(dialog);
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) {
        formrec::SetByte(h, formrec::kActiveControl.editorOption, value);
        Invalidate(h);
    });
}

void SetDialogObjectRange(VFormContext* context, const char* variable, int16_t first, int16_t second)
{
    ForEachByVariable(FormOf(context), variable, [&](Handle h) {
        // The old size is kept because it marks where the new bytes begin; they are cleared so
        // that nothing undefined is left in the grown record. A record that cannot grow is left
        // without the pair.
        const int32_t size = formrec::Size(h);
        if (size < formrec::kActiveRecordWithPair) {
            TbHandleSetSize(h, formrec::kActiveRecordWithPair);
            if (TbMemErrorGet() != noErr || formrec::Size(h) < formrec::kActiveRecordWithPair)
                return;
            std::memset(*h + size, 0, size_t(formrec::kActiveRecordWithPair - size));
        }
        // The pair is two 16-bit words side by side, the second 2 bytes after the first;
        // GetObjectRange reads them from the same places.
        formrec::SetWord(h, formrec::kActivePairOffset, first);
        formrec::SetWord(h, formrec::kActivePairOffset + 2, second);
    });
}

void GetObjectRange(Handle object, int16_t* first, int16_t* second)
{
    if (first)
        *first = formrec::Word(object, formrec::kActivePairOffset);
    if (second)
        *second = formrec::Word(object, formrec::kActivePairOffset + 2);
}

namespace {

// The entry properties of an active object's record, made when missing.
Handle EntryPropertiesOfRecord(Handle h)
{
    // A live control manages its own properties and is asked first; the record is handled directly
    // only when there is no control.
    if (auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(h)))
        return control->EntryProperties(true);
    const int32_t at = formrec::kActiveControl.entryProperties;
    if (Handle props = formrec::HandleInRecord(h, at, formrec::kEntryPropertiesSize))
        return props;
    if (formrec::Size(h) < at + 4 || formrec::Long(h, at) != 0)
        return nullptr;  // no room, or a block too short to be one: left as it is
    Handle props = TbHandleNewZeroed(formrec::kEntryPropertiesSize);
    if (!props)
        return nullptr;
    // The block starts out all zero, which would read as choice list 0, so -1 is written to say
    // there is none.
    const int16_t none = -1;
    std::memcpy(*props + formrec::kEntryChoiceListOffset, &none, 2);
    formrec::SetLong(h, at, TbHandleTo32(props));
    return props;
}

}  // namespace

void SetDialogEntryFilter(DialogHandle dialog, const char* variable, ConstStringPtr filter)
{
    if (!filter)
        return;
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) {
        if (auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(h))) {
            control->SetFilterText(filter);
            return;
        }
        // Without a control the filter is copied as a Pascal string, its length byte included: a
        // filter of 5 characters takes 6 bytes, an empty one just the zero length.
        if (Handle props = EntryPropertiesOfRecord(h))
            std::memcpy(*props + formrec::kEntryFilterOffset, filter, size_t(filter[0]) + 1);
    });
}

bool SetDialogEntryBound(DialogHandle dialog, const char* variable, bool upper, int16_t kind, double number,
                         const int16_t date[3])
{
    // The arguments are checked before any object is touched. True says only that they were
    // accepted: it is returned even when no object has the variable or a block could not grow.
    if (kind != 1 && kind != 4 && kind != 5 && kind != 11)
        return false;
    if (kind == 4 && !date)
        return false;
    ForEachByVariable(FormOf(dialog), variable, [&](Handle h) {
        Handle props = EntryPropertiesOfRecord(h);
        if (!props)
            return;
        const int32_t size = TbHandleGetSize(props);
        // Blocks without room for the bounds are enlarged and the added part cleared, so the bound
        // that is not being set reads as zero.
        if (size < formrec::kEntryPropertiesWithBounds) {
            TbHandleSetSize(props, formrec::kEntryPropertiesWithBounds);
            if (TbMemErrorGet() != noErr || TbHandleGetSize(props) < formrec::kEntryPropertiesWithBounds)
                return;
            std::memset(*props + size, 0, size_t(formrec::kEntryPropertiesWithBounds - size));
        }
        // The address is taken only after the resize, which may have moved the block.
        uint8_t* slot = reinterpret_cast<uint8_t*>(*props) +
                        (upper ? formrec::kEntryUpperBoundOffset : formrec::kEntryLowerBoundOffset);
        // A bound is 10 bytes: a 16-bit kind and 8 bytes of value. Clearing it all first leaves no
        // remains of an older value behind a date, which fills only 6 of the 8.
        std::memset(slot, 0, 10);
        // Kind 5 is stored as 0 with an empty value, kind 4 takes the three date words, and kinds
        // 1 and 11 take the number.
        const int16_t stored = kind == 5 ? int16_t(0) : kind;
        std::memcpy(slot, &stored, 2);
        if (kind == 4)
            std::memcpy(slot + 2, date, 6);
        else if (kind != 5)
            std::memcpy(slot + 2, &number, 8);
    });
    return true;
}

void MoveDialogObject(DialogHandle dialog, const char* variable, const TbRect& rect)
{
    if (!dialog || !dialog->context)
        return;
    Handle first = nullptr;
    const PStringBuffer name = Cut(variable);
    formrec::ForEachObject(FormOf(dialog), [&](Handle object, int32_t) {
        if (VariableIs(object, name.s))
            first = object;
        // Goes on only while nothing is found, so the first object in form order is used.
        return first == nullptr;
    });
    if (!first)
        return;
    uint8_t objectName[32];
    formrec::Name(first, formrec::kNameOffset, objectName);
    // The move below works by object name, so an object that has only a variable name cannot be
    // moved and is left where it is.
    if (objectName[0] == 0)
        return;
    DialogScope scope(dialog);
    MoveObjectsByRef(dialog->context, nullptr, objectName, rect, true);
}

void SelectDialogText(DialogHandle dialog, int16_t start, int16_t end)
{
    if (!dialog || !dialog->context)
        return;
    // The selection goes to whatever object has the entry at this moment; without one the call
    // does nothing.
    VFormObject* current = dialog->context->CurrentEntryObject();
    if (!current)
        return;
    DialogPort port(dialog);
    current->SetSelection(start, end);
}

void GetDialogDropInfo(DialogHandle dialog, DialogDropInfo* info)
{
    if (!info)
        return;
    *info = DialogDropInfo {};
    if (!dialog || !dialog->context)
        return;
    const EntryDropRecord& drop = dialog->context->drop_;
    // The result was reset above, so names without an object behind them keep their initial value
    // and the caller need not clear anything.
    if (drop.droppedOn)
        formrec::Name(drop.droppedOn, formrec::kNameOffset, info->objectName);
    if (drop.subformObject)
        formrec::Name(drop.subformObject, formrec::kNameOffset, info->subformName);
    info->onArea = drop.externalArea != nullptr;
    info->element = drop.element;
    if (drop.sourceObject)
        formrec::Name(drop.sourceObject, formrec::kNameOffset, info->sourceName);
    info->sourceElement = drop.sourceElement;
    // Null when the drag has no source context, or when that context belongs to no dialog.
    info->sourceDialog = drop.sourceContext ? static_cast<DialogHandle>(drop.sourceContext->GetDialog()) : nullptr;
}

Handle CopyCurrentObjectText(saisierec* context)
{
    auto* control = context ? dynamic_cast<VFormObject_Control*>(context->CurrentEntryObject()) : nullptr;
    if (!control)
        return nullptr;
    // The editor's text; an object being edited by no editor holds none.
    const std::string text = control->EditorText();
    // Null means there is nothing being edited, while an open editor with no text still gives a
    // handle of size 0.
    if (!control->ClassicEditor() && text.empty())
        return nullptr;
    // The block holds the bare characters, with no length byte and no terminator. No reference to
    // it is kept here, so the caller has to release it.
    Handle out = TbHandleNew(int32_t(text.size()));
    if (out && !text.empty())
        std::memcpy(*out, text.data(), text.size());
    return out;
}

namespace {

// Searches the runtime objects and not the form's records, and accepts only grids that have a
// view. Callers therefore use GetView() on the result without testing it.
VFormGrid* ListBoxOf(DialogHandle dialog, const char* variable)
{
    if (!dialog || !dialog->context || !variable)
        return nullptr;
    // Cut to 31 characters to match the 32-byte buffer the grid's own name is read into, length
    // byte included.
    const PStringBuffer wanted = Cut(variable, 31);
    for (VFormObject* o : dialog->context->Objects())
        if (auto* grid = dynamic_cast<VFormGrid*>(o); grid && grid->GetView()) {
            uint8_t name[32] = {};
            uint8_t scope = 0;
            if (grid->VariableName(name, &scope) && CompareObjectNames(name, wanted.s) == 0)
                return grid;
        }
    return nullptr;
}

// The chosen rows of a list box, in row order.
std::vector<int32_t> ChosenRows(DialogHandle dialog, const char* variable)
{
    std::vector<int32_t> rows;
    LanguageValueRecord chosen;
    // The selection is kept in the list box's variable as a boolean array, where element r stands
    // for row r, counted from 1: false, true, true gives rows 2 and 3. A variable of another type
    // counts as no selection.
    if (!GetDialogVariable(dialog, variable, chosen) || chosen.type != kLvBooleanArray)
        return rows;
    for (int32_t r = 1; r <= chosen.ArrayCount(); ++r)
        if (GetBooleanArrayElement(chosen, r))
            rows.push_back(r);
    return rows;
}

// Takes the text from the array behind the first column, at the index of the row. An empty string
// can mean an empty cell as well as a missing column or variable.
std::string RowText(DialogHandle dialog, VFormGrid* grid, int32_t row)
{
    const std::string column = DialogListColumnName(grid, 1);
    LanguageValueRecord texts;
    if (column.empty() || !GetDialogVariable(dialog, column.c_str(), texts))
        return std::string();
    uint8_t text[256] = {};
    GetArrayElementText(texts, row, text, 80);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Selection mode 1 allows a single row; the other modes count as allowing several. The grid must
// have a view, as those from ListBoxOf do.
bool AllowsSeveral(VFormGrid* grid) { return grid->GetView()->GetSelectionMode() != 1; }

}  // namespace

bool GetDialogListSelection(DialogHandle dialog, const char* variable, int32_t* reference, int16_t* number,
                            uint8_t text[81])
{
    VFormGrid* grid = ListBoxOf(dialog, variable);
    const std::vector<int32_t> rows = grid ? ChosenRows(dialog, variable) : std::vector<int32_t> {};
    // An unknown list and a list with nothing chosen end the same way: all results zeroed or
    // emptied, and false.
    if (rows.empty()) {
        if (reference)
            *reference = 0;
        if (number)
            *number = 0;
        if (text)
            text[0] = 0;
        return false;
    }
    // Only the first chosen row is reported, and reference and number both hold it. The number is
    // 16 bits wide and stops at 32767, so row 40000 gives reference 40000 and number 32767.
    if (reference)
        *reference = rows.front();
    if (number)
        *number = int16_t(std::min<int32_t>(rows.front(), 32767));
    if (text) {
        const std::string t = RowText(dialog, grid, rows.front());
        // The caller's buffer has 81 bytes: the length byte and at most 80 characters.
        text[0] = uint8_t(std::min<size_t>(t.size(), 80));
        std::memcpy(text + 1, t.data(), text[0]);
    }
    return true;
}

bool CountDialogListSelection(DialogHandle dialog, const char* variable, int32_t* count)
{
    VFormGrid* grid = ListBoxOf(dialog, variable);
    const size_t chosen = grid ? ChosenRows(dialog, variable).size() : 0;
    const bool several = grid && AllowsSeveral(grid);
    // A list that allows one row reports at most 1, whatever its array holds. The function's
    // result tells whether several rows are allowed, not whether any is chosen.
    if (count)
        *count = several ? int32_t(chosen) : (chosen > 0 ? 1 : 0);
    return several;
}

int32_t GetDialogListSelections(DialogHandle dialog, const char* variable, std::vector<int32_t>* references,
                                std::vector<int16_t>* numbers, std::vector<std::string>* texts)
{
    VFormGrid* grid = ListBoxOf(dialog, variable);
    // A single-choice list gives 0 even with a row chosen; GetDialogListSelection serves that
    // case.
    if (!grid || !AllowsSeveral(grid))
        return 0;
    const std::vector<int32_t> rows = ChosenRows(dialog, variable);
    // Results are appended, so vectors that are not empty keep what they held. Those passed get
    // one element per row and so stay in step with each other.
    for (int32_t r : rows) {
        if (references)
            references->push_back(r);
        if (numbers)
            numbers->push_back(int16_t(std::min<int32_t>(r, 32767)));
        if (texts)
            texts->push_back(RowText(dialog, grid, r));
    }
    return int32_t(rows.size());
}

bool EditDialogListItem(DialogHandle dialog, const char* objectName)
{
    if (!dialog || !dialog->context || dialog->closed)
        return false;
    // The entry goes to the object before its current row is read, so the row tested below is the
    // one in force after that move.
    GotoDialogObject(dialog, objectName);
    VFormGrid* grid = nullptr;
    ForEachByObjectName(FormOf(dialog), objectName, [&](Handle h) {
        if (auto* g = dynamic_cast<VFormGrid*>(RuntimeObjectOf(h)))
            grid = g;
    });
    VFormGridView* view = grid ? grid->GetView() : nullptr;
    // Rows are counted from 1; a smaller number means there is no current row to edit.
    if (!view || view->GetCurrentRow() < 1)
        return false;
    DialogScope scope(dialog);
    DialogPort port(dialog);
    // Editing starts in the first column, from 1 on, that takes text. When none does, the result
    // is false although the entry has already moved to the list.
    for (int32_t c = 1; c <= view->GetColumnCount(); ++c)
        if (VGridColumn* column = view->GetColumn(c); column && column->IsEnterableText())
            return view->StartCellEditWithEvent(c, view->GetCurrentRow());
    return false;
}

void UpdateDialogList(DialogHandle dialog, const char* variable)
{
    VFormGrid* grid = ListBoxOf(dialog, variable);
    if (!grid)
        return;
    DialogScope scope(dialog);
    DialogPort port(dialog);
    // The grid is brought in line with its data before it is invalidated, so that the redraw shows
    // the new rows.
    grid->Synchronize();
    grid->InvalidateBounds(true);
}
