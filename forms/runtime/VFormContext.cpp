// The form context: loading a form, its runtime objects and the methods of an event.
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Plugin.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/services/StorageServices.h"
#include "forms/runtime/VFormScroller.h"
#include "forms/runtime/VFormWindow.h"

#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/MethodRuns.h"
#include "forms/runtime/VFormObject.h"
#include "forms/services/FormRuntimeServices.h"
#include "app/ProcessTable.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/text/TextCompare.h"
#include "language/services/MethodCodeServices.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/FormResources.h"
#include "toolbox/IdTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>

using namespace formrec;

namespace {

// The runtime objects of loaded records, by the id a record keeps.
TbTypedIdTable<VFormObject>& ObjectIds()
{
    static TbTypedIdTable<VFormObject> ids(1);
    return ids;
}

std::map<std::pair<uint8_t, int16_t>, FormObjectFactory>& ClassTable()
{
    // Built on first use, so a class can be registered while static objects of other source files
    // are still being constructed.
    static std::map<std::pair<uint8_t, int16_t>, FormObjectFactory> table;
    return table;
}

// Walks a chain from its first record, bounded: a record seen twice ends it.
template <typename F>
void WalkChain(Handle first, F&& visit)
{
    // The next record is read after visit returns, so a visitor must not free the record it is
    // given.
    std::set<Handle> seen;
    for (Handle h = first; h && TbHandleIsValid(h) && seen.insert(h).second; h = Next(h))
        if (!visit(h))
            return;
}

// A plain cast would wrap: 40000 would become -25536, where the clamp gives 32767.
int16_t ClampShort(int32_t v) { return int16_t(std::clamp<int32_t>(v, SHRT_MIN, SHRT_MAX)); }

} // namespace

void RegisterFormObjectClass(uint8_t kind, int16_t subtype, FormObjectFactory factory)
{
    // Registering the same pair again replaces its factory. Subtype -1 registers the fallback for
    // every subtype of the kind.
    ClassTable()[{ kind, subtype }] = std::move(factory);
}

void ForgetFormObjectClasses() { ClassTable().clear(); }

VFormObject* MakeFormObject(VFormContext* context, Handle record, int32_t page)
{
    const uint8_t kind = Kind(record);
    // Only active objects are looked up by a subtype byte; records of other kinds search with -1
    // from the start.
    const int16_t subtype = kind == kKindActive ? int16_t(Byte(record, kActiveSubtypeOffset)) : int16_t(-1);
    auto& table = ClassTable();
    auto it = table.find({ kind, subtype });
    if (it == table.end())
        it = table.find({ kind, int16_t(-1) });
    // An entry with an empty factory counts as none, and the record then gets a plain VFormObject.
    if (it != table.end() && it->second)
        return it->second(context, record, page);
    return new VFormObject(context, record, page);
}

Handle ReadFormRecord(int16_t id, ConstStringPtr name, OSErr* error)
{
    // A read that succeeds without a record leaves the loader's last form as it was: a
    // form that belongs to someone else.
    Handle before = LastLoadedForm();
    const OSErr err = LoadFormResource(id, nullptr, false, name);
    // The code is passed on before the result is decided, so a caller can see noErr together with
    // a null form when the read brought no new form.
    if (error)
        *error = err;
    Handle form = LastLoadedForm();
    return err == noErr && form != before ? form : nullptr;
}

VFormObject* RuntimeObjectOf(Handle record)
{
    // Records keep an id instead of a pointer; 0 means the record has no runtime object.
    const uint32_t id = Long(record, kRuntimeObjectOffset);
    return id ? ObjectIds().Lookup(id) : nullptr;
}

// ---- Construction

VFormContext::VFormContext(Handle table, VFormContext* parent) : parent_(parent)
{
    Reset(table);
    // A context made for a parent counts as a list, so RunEventMethods does not run a table method
    // for it.
    listMode_ = 1;
}

VFormContext::VFormContext(Handle table, bool listMode, VFormWindow* window) : window_(window)
{
    if (window_)
        window_->SetFormContext(this);
    Reset(table);
    listMode_ = listMode ? 1 : 0;
}

VFormContext::VFormContext(Handle table, bool listMode)
{
    Reset(table);
    listMode_ = listMode ? 1 : 0;
}

void VFormContext::Reset(Handle table)
{
    // Without a table the first one of the structure stands in. If the structure has no tables,
    // table_ stays null and the methods that use it have to check.
    if (!table && CodeTableCount() >= 1)
        table = TableFieldArrayOf(1);
    table_ = table;
    owningProcess_ = CurrentProcessNumber();
}

VFormContext::~VFormContext()
{
    DisposeMethodCode(&tableMethod_);
    DisposeMethodCode(&formMethod_);
    // The form objects were built with a pointer to this context, so they are deleted while its
    // members still exist.
    FreeLoadedForm();
    SetScroller(nullptr);
    // The context owns its window, which therefore must come from new and must not be deleted
    // elsewhere.
    delete window_;
}

void VFormContext::FreeLoadedForm()
{
    if (!form_)
        return;
    FreeForm(form_, [](Handle record) {
        const uint32_t id = Long(record, kRuntimeObjectOffset);
        if (VFormObject* object = id ? ObjectIds().Lookup(id) : nullptr) {
            // The id is retired before the delete, so a lookup made while the object is being
            // destroyed no longer finds it.
            ObjectIds().Retire(id);
            delete object;
        }
        SetLong(record, kRuntimeObjectOffset, 0);
    });
    form_ = nullptr;
    // The chain points into the form just freed and the list holds deleted objects, so both go
    // with it. The current page number stays, which lets ReloadForm return to the same page.
    pageChain_ = nullptr;
    objects_.clear();
}

V7QVariables* VFormContext::GetVariables(int16_t kind) const
{
    // Kind 1 depends on the context: a dialog has its own variables, elsewhere the local table of
    // the running language process is meant. An unknown kind gives null.
    switch (kind) {
    case 0: return ProcessVariables();
    case 2: return InterprocessVariables();
    case 1: return GetDialog() ? DialogVariables() : CurrentLanguageProcess().localTable;
    default: return nullptr;
    }
}

// ---- Loading

int32_t VFormContext::CreateObjects(Handle form)
{
    ForEachObject(form, [&](Handle record, int32_t page) {
        VFormObject* object = MakeFormObject(this, record, page);
        const uint32_t id = object ? ObjectIds().Register(object) : 0;
        // An object that got no id could not be found from its record or deleted by
        // FreeLoadedForm, so it is dropped at once and the record goes without one.
        if (object && id == 0) {
            delete object;
            object = nullptr;
        }
        // Written even when the id is 0, because the field comes with the loaded form data and
        // whatever it held would otherwise be taken for an object's id.
        SetLong(record, kRuntimeObjectOffset, id);
        if (object)
            objects_.push_back(object);
        return true;
    });
    return PageCount(form);
}

bool VFormContext::InstallForm(Handle form)
{
    if (!form)
        return false;
    // A record that is no form, or whose pages and chains do not hold together, is
    // refused: freed, and no form is loaded.
    if (!IsSoundForm(form)) {
        // No runtime objects have been made yet, so no clean-up per record is passed. The handle
        // belongs to this method from the call on, and the caller must not use it after a refusal.
        FreeForm(form, nullptr);
        return false;
    }
    // The old value is overwritten without being freed, so callers must come here with form_
    // empty: both load methods test for that and ReloadForm frees the form first.
    form_ = form;
    CreateObjects(form);
    return true;
}

void VFormContext::SelectPage()
{
    if (!form_)
        return;
    // Page 0 means that no page was chosen yet. A page chosen earlier is kept, also across a
    // reload.
    if (currentPage_ == 0)
        currentPage_ = 1;
    pageChain_ = GetFormPage(form_, currentPage_);
    // The four list lines are read from the block, put in order and written back; the rest of the
    // block is left as it is.
    ListLines lines = GetListLines();
    AdjustMarkers(lines);
    SetListLines(lines);
}

void VFormContext::AdjustMarkers(ListLines& lines) { NormalizeListLines(lines); }

void VFormContext::GetOutputMarkers(int16_t* areas, int16_t markers[24]) const
{
    if (areas)
        *areas = listSettings_[0];
    // The 24 markers are the second list setting followed by 23 shorts of the block, so markers 1
    // to 4 are the end, header, detail and break lines that GetListLines reads.
    markers[0] = listSettings_[1];
    std::memcpy(markers + 1, listBlock_, 23 * sizeof(int16_t));
}

bool VFormContext::LoadForm(const FormRef& reference, bool loadMethods)
{
    const uint8_t* entry = nullptr;
    const int16_t index = reference.GetIndex();
    if (index != 0)
        entry = FormListEntry(reference.FormList(), index);
    // A form that is already loaded is kept and the reference ignored. The result then tells
    // whether the current page has a chain, not whether this call loaded anything.
    if (!form_ && entry) {
        reference_ = reference;
        // The entry is a plain byte pointer with no promised alignment, so its numbers are copied
        // out instead of being read through a cast.
        std::memcpy(&formNumber_, entry + kFormEntryIdOffset, 2);
        std::memcpy(&formMethodNumber_, entry + kFormEntryMethodOffset, 2);
        tableNumber_ = table_ ? FieldArrayTableNumber(table_) : int16_t(0);
        tableMethodNumber_ = tableNumber_ != 0 ? FieldArrayMethodNumber(table_) : int16_t(0);
        std::memcpy(formName_, reference.Name(), 32);
        ConstStringPtr name = formName_[0] ? formName_ : nullptr;
        // ReloadForm reads the form again by this number, together with formName_.
        resourceNumber_ = formNumber_;
        InstallForm(ReadFormRecord(formNumber_, name, nullptr));
        // The objects take their fonts from the structure's style sheets.
        if (form_ && gStorageServices.StructureResFile() >= 0)
            LoadStyleSheets();
        // Code from an earlier load is disposed before new code is read. A method number of 0
        // means there is no method, and its code stays empty.
        if (loadMethods) {
            DisposeMethodCode(&tableMethod_);
            DisposeMethodCode(&formMethod_);
            if (tableMethodNumber_ != 0)
                tableMethod_.lines = LoadComponentResource(tableMethodNumber_, &tableMethod_.count, nullptr);
            if (formMethodNumber_ != 0)
                formMethod_.lines = LoadComponentResource(formMethodNumber_, &formMethod_.count, nullptr);
        }
        if (listMode_) {
            // Only a list takes its markers from the form list entry. They have to be in place
            // before SelectPage below, which puts them in order.
            std::memcpy(listSettings_, entry + kFormEntryListSettingsOffset, 4);
            std::memcpy(listBlock_, entry + kFormEntryListBlockOffset, sizeof listBlock_);
        }
    }
    SelectPage();
    return pageChain_ != nullptr;
}

bool VFormContext::LoadFormByNumber(int16_t formNumber, int16_t methodNumber, int16_t* result)
{
    if (result)
        *result = noErr;
    if (!form_) {
        // A form loaded by number has no table: with table number 0 neither a table method nor the
        // methods of subforms run for it.
        formNumber_ = 0;
        tableNumber_ = 0;
        tableMethodNumber_ = 0;
        formMethodNumber_ = methodNumber;
        resourceNumber_ = formNumber;
        OSErr err = noErr;
        {
            // The inner block keeps the style sheets object alive through both the read and the
            // creation of the form objects in InstallForm, and ends it right after.
            StyleSheetsOfBlock styles(formNumber);
            InstallForm(ReadFormRecord(formNumber, nullptr, &err));
        }
        if (result)
            *result = err;
        DisposeMethodCode(&formMethod_);
        if (formMethodNumber_ != 0) {
            formMethod_.lines = LoadComponentResource(formMethodNumber_, &formMethod_.count, nullptr);
            // With the number cleared, RunFormMethod returns early instead of running code that
            // could not be loaded.
            if (!formMethod_.lines)
                formMethodNumber_ = 0;
        }
    }
    SelectPage();
    // Unlike LoadForm, this answers for the form itself and not for the chain of the current page.
    return form_ != nullptr;
}

bool VFormContext::ReloadForm()
{
    // All form objects are deleted and made anew here, so pointers to them taken before the call
    // must not be used afterwards.
    FreeLoadedForm();
    ConstStringPtr name = formName_[0] ? formName_ : nullptr;
    InstallForm(ReadFormRecord(resourceNumber_, name, nullptr));
    SelectPage();
    return pageChain_ != nullptr;
}

void VFormContext::SetCurrentPage(int32_t page)
{
    if (page == currentPage_)
        return;
    // The list lines are left alone, in contrast to SelectPage, so ComputeExtent can step through
    // the pages without changing the markers.
    currentPage_ = page;
    pageChain_ = form_ ? GetFormPage(form_, page) : nullptr;
}

bool VFormContext::GetFormListEntry(uint8_t* out) const
{
    Handle list = reference_.FormList();
    // The search runs from the end, so of several entries with the same number the last one wins.
    // The caller's buffer must hold kFormListEntrySize bytes; it is zeroed when nothing matches.
    for (int16_t i = FormListCount(list); i >= 1; --i) {
        const uint8_t* entry = FormListEntry(list, i);
        int16_t id;
        std::memcpy(&id, entry + kFormEntryIdOffset, 2);
        if (id == formNumber_) {
            std::memcpy(out, entry, kFormListEntrySize);
            return true;
        }
    }
    std::memset(out, 0, kFormListEntrySize);
    return false;
}

ListLines VFormContext::GetListLines() const
{
    ListLines lines;
    // The block stores the lines in the order end, header, detail, break, two bytes each.
    // SetListLines must keep the same offsets.
    std::memcpy(&lines.end, listBlock_, 2);
    std::memcpy(&lines.header, listBlock_ + 2, 2);
    std::memcpy(&lines.detail, listBlock_ + 4, 2);
    std::memcpy(&lines.breakLine, listBlock_ + 6, 2);
    return lines;
}

void VFormContext::SetListLines(const ListLines& lines)
{
    std::memcpy(listBlock_, &lines.end, 2);
    std::memcpy(listBlock_ + 2, &lines.header, 2);
    std::memcpy(listBlock_ + 4, &lines.detail, 2);
    std::memcpy(listBlock_ + 6, &lines.breakLine, 2);
}

void VFormContext::NormalizeListLines(ListLines& lines) const
{
    // Afterwards header <= detail <= break <= end holds. Each step relies on the one before, so
    // the order matters: header 40, detail 10, break 0 and end 0 become 40, 41, 41 and 41.
    if (lines.header < 0)
        lines.header = 0;
    if (lines.detail < lines.header)
        lines.detail = int16_t(lines.header + 1);
    if (lines.breakLine < lines.detail)
        lines.breakLine = lines.detail;
    if (lines.end < lines.breakLine)
        lines.end = lines.breakLine;
}

TbRect VFormContext::FormToWindowRect(const TbRect& r) const { return FormRectToPort(r); }

TbRect VFormContext::FormRectToPort(const TbRect& r) const
{
    // Window origin minus scroll offset: with the window's left at 10 and a scroll of 30, a form
    // coordinate of 100 lands at 80. The sums are made in 32 bits and clamped only when stored as
    // shorts.
    const int32_t dh = int32_t(windowLeft_) - hScroll_;
    const int32_t dv = int32_t(windowTop_) - vScroll_;
    return TbRect { ClampShort(r.top + dv), ClampShort(r.left + dh), ClampShort(r.bottom + dv),
                    ClampShort(r.right + dh) };
}

void VFormContext::ComputeExtent(int32_t* width, int32_t* height)
{
    // The largest page (each with the background chained in front of it), the page
    // shown restored afterwards.
    int32_t w = 0, h = 0;
    // Both edges are compared, so a rectangle whose sides are swapped still counts with its larger
    // one. Starting from 0 keeps objects at negative positions from shrinking the result.
    auto measure = [&](Handle chain) {
        WalkChain(chain, [&](Handle record) {
            const TbRect r = Rect(record);
            w = std::max<int32_t>(w, std::max(r.right, r.left));
            h = std::max<int32_t>(h, std::max(r.bottom, r.top));
            return true;
        });
    };
    const int16_t count = form_ ? PageCount(form_) : 0;
    if (count < 1) {
        measure(pageChain_);
    } else {
        // Measuring goes through SetCurrentPage and so changes the page for a while; it has to be
        // put back before returning.
        const int32_t shown = currentPage_;
        for (int32_t page = 1; page <= count; ++page) {
            SetCurrentPage(page);
            measure(pageChain_);
        }
        SetCurrentPage(shown);
    }
    // A top-level form's extent leaves out the room its scroll bars take.
    *width = w - VerticalScrollBarWidth();
    *height = h - HorizontalScrollBarHeight();
}

// ---- Methods

int16_t VFormContext::RunEventMethods(int16_t event, bool skipTableMethod)
{
    FormProcessGlobals& forms = CurrentFormProcess();
    forms.stopMethodChain = false;
    uint8_t eventByte = 0;
    // The form itself must have the event enabled, otherwise no method runs at all, not even those
    // of its objects. The byte filled in here is handed on to the table and form methods.
    if (!pageChain_ || !IsEventInSet(Events(form_, kFormEventsOffset), event, &eventByte))
        return 0;
    // Objects of every page are visited, not just those of the page shown.
    ForEachObject(form_, [&](Handle record, int32_t) {
        if (Kind(record) == kKindSubform)
            RunSubformEventMethods(record, event, skipTableMethod);
        else if (VFormObject* object = RuntimeObjectOf(record))
            object->RunMethod(event, nullptr);
        // A method that sets the stop flag ends the walk over the objects, but the table and form
        // methods below still run. The flag is read again after each object because its method may
        // have changed it.
        return !CurrentFormProcess().stopMethodChain;
    });
    if (!GetDialog() && tableNumber_ > 0) {
        ProcessTableState& state = TableState(tableNumber_);
        if (state.loaded && state.image)
            ClearSavedMask(state.image);
    }
    if (!skipTableMethod && !GetDialog() && !listMode_)
        RunTableMethod(eventByte, -1, 0);
    RunFormMethod(eventByte, -1, 0);
    return TheFormRuntimeServices().CloseProcessDebugWindow();
}

void VFormContext::RunSubformEventMethods(Handle record, int16_t event, bool skipTableMethod)
{
    const int16_t field = Word(record, kSubformFieldOffset);
    // Field numbers start at 1. Anything but an existing subtable field of this table leaves the
    // subform without methods to run.
    if (field <= 0 || !table_ || field > FieldArrayCount(table_) || FieldArrayType(table_, field) != kFieldSubtable)
        return;
    Handle subtable = FieldArraySubtable(table_, field);
    Handle list = subtable ? gMethodCodeServices.TableFormList(subtable) : nullptr;
    uint8_t name[32];
    Name(record, kSubformNameOffset, name);
    int16_t index = 0;
    for (int16_t i = 1; i <= FormListCount(list) && index == 0; ++i) {
        uint8_t entryName[32];
        std::memcpy(entryName, FormListEntry(list, i), 32);
        // The first byte is the length. It is held to 31 so that the name stays within its 32-byte
        // buffer when compared.
        if (entryName[0] > 31)
            entryName[0] = 31;
        if (CompareObjectNames(name, entryName) == 0)
            index = i;
    }
    if (index == 0 || tableNumber_ <= 0)
        return;
    // The subrecords are found in the image of the parent's record, so without a loaded record
    // there is nothing to go through.
    ProcessTableState& state = TableState(tableNumber_);
    Handle buffer = state.loaded ? state.image : nullptr;
    if (!buffer)
        return;
    FormRef reference;
    reference.Init(list);
    reference.SetByIndex(index, name);
    // A temporary context loads the subform once and serves all subrecords; leaving the method
    // frees its form and method code.
    VFormContext subform(subtable, this);
    if (!subform.LoadForm(reference, true))
        return;
    // RunEventMethods clears the stop flag when it starts, so a flag found set here was raised
    // while the last subrecord's methods ran. It ends this loop and then the caller's walk over
    // the objects.
    for (Handle sub = FirstSubrecord(buffer, field); sub && !CurrentFormProcess().stopMethodChain;
         sub = NextSubrecord(sub)) {
        // The subrecord is made current first, so that the methods work on the right one. After
        // the loop none is current.
        SetCurrentSubrecord(buffer, field, sub);
        subform.RunEventMethods(event, skipTableMethod);
    }
    SetCurrentSubrecord(buffer, field, nullptr);
}

void VFormContext::RunFormMethod(uint8_t enabledByte, int32_t, int32_t)
{
    if (formMethodNumber_ == 0)
        return;
    // When method code may not stay loaded, it is read again before each run, except in a dialog,
    // which keeps using what it has.
    if (TheFormRuntimeServices().KeepNoMethodCodeLoaded() && !GetDialog()) {
        DisposeMethodCode(&formMethod_);
        formMethod_.lines = LoadComponentResource(formMethodNumber_, &formMethod_.count, nullptr);
    }
    // Declared before the run so that it lasts until RunFormCode returns: a form method runs with
    // no form object as the current one.
    CurrentObjectScope none(nullptr);
    auto* descriptor = new ALayoutDesc(table_, reference_.GetIndex());
    RunFormCode(formMethod_, tableNumber_, formMethodNumber_, enabledByte, descriptor, false, nullptr);
}

void VFormContext::RunTableMethod(uint8_t enabledByte, int32_t, int32_t)
{
    // Table methods run from a form only when the runtime service allows it, and not for a dialog
    // or a form without a table number.
    if (!TheFormRuntimeServices().RunTableMethodsFromForms() || tableNumber_ == 0 || GetDialog())
        return;
    CurrentObjectScope none(nullptr);
    auto* descriptor = new AFileFormulaDesc(table_);
    RunFormCode(tableMethod_, tableNumber_, tableMethodNumber_, enabledByte, descriptor, false, nullptr);
}

void VFormContext::RunObjectMethodsFiltered(int16_t event, int32_t filter)
{
    CurrentFormProcess().stopMethodChain = false;
    // Only the chain of the current page is walked. The form's own event set is not consulted, and
    // no table or form method follows.
    WalkChain(pageChain_, [&](Handle record) {
        VFormObject* object = RuntimeObjectOf(record);
        if (object && object->MatchesBandFilter(filter))
            object->RunMethod(event, nullptr);
        return !CurrentFormProcess().stopMethodChain;
    });
}

void VFormContext::RunObjectMethodsInBand(int16_t event, int16_t top, int16_t bottom)
{
    CurrentFormProcess().stopMethodChain = false;
    WalkChain(pageChain_, [&](Handle record) {
        VFormObject* object = RuntimeObjectOf(record);
        const TbRect r = Rect(record);
        // The limits are inclusive: an object from 10 to 20 runs for a band from 20 to 40. An
        // object that crosses two bands runs once for each call.
        if (object && r.top <= bottom && r.bottom >= top)
            object->RunMethod(event, nullptr);
        return !CurrentFormProcess().stopMethodChain;
    });
}

void VFormContext::PrepareObjectsForRecord()
{
    bool newRecord = false;
    if (!listMode_ && !GetDialog() && tableNumber_ > 0) {
        // The record counts as new only when the table state is loaded and its current record is
        // -3. Lists, dialogs and forms without a table pass false.
        const ProcessTableState& state = TableState(tableNumber_);
        newRecord = state.loaded && state.currentRecord == -3;
    }
    for (VFormObject* object : objects_)
        object->PrepareForRecord(newRecord);
}

void VFormContext::RefreshObjects()
{
    // An object's Update may lead back here; the inner call returns at once instead of updating
    // all objects again.
    if (refreshDepth_ != 0)
        return;
    refreshDepth_ = 1;
    for (VFormObject* object : objects_)
        object->Update();
    // The extent walks every page, so it is computed only when the counter has moved since the
    // last time. Testing after the updates lets a change they made count in this same pass.
    if (extentStamp_ != extentCounter_) {
        int32_t w = 0, h = 0;
        ComputeExtent(&w, &h);
        // ComputeExtent subtracts the scroll bar sizes, so a form without objects can come out
        // below 0.
        contentWidth_ = std::max(w, 0);
        contentHeight_ = std::max(h, 0);
        extentStamp_ = extentCounter_;
    }
    --refreshDepth_;
}

void VFormContext::InitPluginAreas(int16_t mode)
{
    // An area's events may change the objects: the list is taken first.
    const std::vector<VFormObject*> objects = objects_;
    for (VFormObject* object : objects)
        if (auto* area = dynamic_cast<VFormObject_Plugin*>(object);
            area && std::find(objects_.begin(), objects_.end(), object) != objects_.end())
            area->InitArea(mode);
}

void VFormContext::DeinitPluginAreas(int16_t mode)
{
    // Looping over a copy keeps the iterators valid when a call adds to or removes from objects_.
    // An area added meanwhile is not in the copy and is not visited.
    const std::vector<VFormObject*> objects = objects_;
    for (VFormObject* object : objects)
        if (auto* area = dynamic_cast<VFormObject_Plugin*>(object);
            area && std::find(objects_.begin(), objects_.end(), object) != objects_.end())
            area->DeinitArea(mode);
}
