/*
 * Shows and edits a list of records inside another form. The sign of the object's reference
 * decides where the lines come from: below 0 it names a table whose selection is listed, above 0 a
 * subtable field of the parent's table whose subrecords are listed. CreateSubformContext checks
 * the reference and the access groups before it builds the context and loads the form. Drawing
 * loads each line's record through the iterator; opening a line runs a nested entry. A table's
 * current record is shared with that entry, so drawing pauses meanwhile, while a subrecord is
 * edited in a copy that is committed or discarded afterwards.
 */
#include "forms/runtime/SubformContext.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/services/EngineServices.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/RecordEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Subform.h"
#include "language/code/FieldReferences.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/RecordStack.h"
#include "language/runtime/TableContexts.h"
#include "language/services/MethodCodeServices.h"
#include "support/resources/FormResources.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>

using namespace formrec;

namespace {

constexpr int16_t kDisplayEvent = 8;

// The engine's question (the security manager's answer once a database is open).
bool InGroup(int16_t group) { return group == 0 || gEngineLater.UserInGroup(group); }

// Table numbers are 16-bit, so the count is capped at 32767.
int16_t TableCount() { return int16_t(std::min<size_t>(TableEntries().size(), 0x7FFF)); }

Handle RelatedStructure(int16_t table)
{
    if (table < 1 || table > TableCount())
        return nullptr;
    const TableEntry* entry = TableEntryOf(table);
    return entry ? entry->fieldArray : nullptr;
}

// The form of the name in the list; an empty or unknown name takes the current form
// reference of the table when it points into this list, else the list's first form.
int16_t SubformFormIndex(Handle list, ConstStringPtr name, int16_t table)
{
    const int16_t count = FormListCount(list);
    if (count <= 0)
        return 0;
    if (name[0] > 0)
        if (const int16_t found = FindFormByName(name, 0, list); found > 0)
            return found;
    const FormRef& current = TableOutputForm(table);
    const int16_t index = current.FormList() == list ? current.GetIndex() : int16_t(0);
    return index > 0 && index <= count ? index : int16_t(1);
}

} // namespace

// The structure's own form list comes first; when it is empty, the resource services are asked by
// table number.
Handle SubformFormList(Handle structure, int16_t table)
{
    Handle list = gMethodCodeServices.TableFormList(structure);
    if (FormListCount(list) <= 0)
        list = TheFormResourceServices().TableFormList(table);
    return list;
}

// ---- The lines

VDrawListFormIterator_Subform::VDrawListFormIterator_Subform(sousrec& subform, int32_t first, int32_t count,
                                                             bool runDisplayEvent)
    : VDrawListFormIterator(subform, first, count, runDisplayEvent), subform_(subform)
{
}

void VDrawListFormIterator_Subform::LoadLineRecord(int32_t line)
{
    VDBTableContext* context = subform_.TableContext();
    if (const int16_t t = subform_.RelatedTable(); t > 0) {
        const TableSelection* selection = SelectionOf(t);
        if (selection && line < selection->count) {
            GotoRecord(SelectedRecordNumber(line, t), t, true, false);
        } else {
            // A line past the end of the selection gets a new record, so it does not show the
            // values of the line loaded before it.
            UnloadRecord(t);
            GotoRecord(kRecordNew, t, true, false);
        }
    } else if (context) {
        context->LoadRecordAt(line, 1, 0);
    }
    if (context && context->CurrentRecordBuffer())
        if (auto* entry = dynamic_cast<saisierec*>(subform_.Parent() ? subform_.Parent()->GetEntryContext() : nullptr))
            TheEntryHandlers().ResetFieldChangeMarks(*entry);
    // The selection's position follows the line loaded, so what runs for this line finds the two
    // in step. A line past the end does not move it.
    if (const int16_t t = subform_.RelatedTable(); t > 0)
        if (TableSelection* selection = SelectionOf(t); selection && line < selection->count)
            selection->position = line;
}

// Only a related table's record is unloaded; a subrecord stays with the table context.
void VDrawListFormIterator_Subform::ReleaseLineRecord(int32_t)
{
    if (const int16_t t = subform_.RelatedTable(); t > 0)
        UnloadRecord(t);
}

bool VDrawListFormIterator_Subform::RunDisplayEvent()
{
    // A subform's lines run the table method and the form method, never the objects'.
    auto* entry = dynamic_cast<saisierec*>(subform_.Parent() ? subform_.Parent()->GetEntryContext() : nullptr);
    if (entry)
        entry->RememberCurrentObject();
    uint8_t eventByte = 0;
    // The table method runs for each line without a look at the form's events, and before the form
    // method, which runs only when the form's event set holds the display event.
    subform_.RunTableMethod(kDisplayEvent, -1, 0);
    if (subform_.Form() && IsEventInSet(Events(subform_.Form(), kFormEventsOffset), kDisplayEvent, &eventByte))
        subform_.RunFormMethod(eventByte, -1, 0);
    if (entry)
        entry->UpdateAfterEvent(false);
    return true;
}

namespace {

// Bit 0 of an image's change mask marks a record not yet written (a new one).
void ClearNewRecordMark(Handle image)
{
    if (image)
        storedbytes::Bytes(image)[kImChanged] &= uint8_t(~1u);
}

} // namespace

// ---- The context

sousrec::sousrec(VFormContext* parent, Handle objectRecord, Handle structure, bool buildBase)
    : VFormContext(buildBase ? structure : nullptr, parent), objectRecord_(objectRecord)
{
    // Set once here and read by nearly every method: below 0 for a related table, above 0 for a
    // subtable field.
    reference_ = Word(objectRecord, kSubformFieldOffset);
    subformObject_ = dynamic_cast<VFormObject_Subform*>(RuntimeObjectOf(objectRecord));
    tableContext_ = NewTableContext(structure);
    // Only the table's own records are saved in a transaction of the subform's.
    if (reference_ < 0 && AutomaticTransactionsOn())
        startsTransaction_ = 1;
    highlightMode_ = 1;
}

sousrec::~sousrec()
{
    // The copy goes first: discarding it may still have to reset the current buffer of the table
    // context released below.
    DiscardSubrecordCopy();
    if (tableContext_)
        tableContext_->Release();
}

// Null for a related table, so the code that handles subrecord copies has to test the answer.
VDBTableContext_SubTable* sousrec::SubTableContext() const
{
    return reference_ > 0 ? dynamic_cast<VDBTableContext_SubTable*>(tableContext_) : nullptr;
}

std::unique_ptr<VDrawListFormIterator> sousrec::NewDrawIterator(int32_t first, int32_t count, bool runDisplayEvent)
{
    return std::make_unique<VDrawListFormIterator_Subform>(*this, first, count, runDisplayEvent);
}

int32_t sousrec::LineCount() const
{
    if (const int16_t t = RelatedTable(); t > 0) {
        const TableSelection* selection = SelectionOf(t);
        return selection ? selection->count : 0;
    }
    return tableContext_ ? tableContext_->RecordCount() : 0;
}

// For subrecords the line number itself serves as the key, and -1 stands for a line outside the
// list.
int32_t sousrec::HighlightKey(int32_t line) const
{
    if (reference_ < 0)
        return VFormListContext::HighlightKey(line);
    return line >= 0 && line < LineCount() ? line : -1;
}

int32_t sousrec::ContentBottom() const { return GetContentRect(false, false).bottom; }

TbRect sousrec::GetContentRect(bool, bool) const
{
    // The sum is made in 32 bits and then limited: a top of 32000 and a height of 1000 give 32767
    // and not a negative bottom.
    auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
    return TbRect { windowTop_, windowLeft_, clamp(int32_t(windowTop_) + windowHeight_),
                    clamp(int32_t(windowLeft_) + windowWidth_) };
}

void sousrec::NormalizeListLines(ListLines& lines) const
{
    VFormListContext::NormalizeListLines(lines);
    if (const int16_t t = RelatedTable(); t > 0 && objectRecord_) {
        const TableGroups groups = TablePropertiesOf(t);
        // A user in neither the save nor the add group loses the right to change lines. The bit is
        // cleared in the object's record itself, so later readers of the options see it too. Group
        // 0 admits everyone.
        if (!InGroup(groups.save) && !InGroup(groups.add))
            SetWord(objectRecord_, kSubformOptionsOffset,
                    int16_t(uint16_t(Word(objectRecord_, kSubformOptionsOffset)) & ~subformopt::kChangesAllowed));
    }
    // A subform has no end band.
    lines.end = lines.breakLine;
    // Subforms do not nest: one inside this one names no table.
    if (form_)
        ForEachObject(form_, [](Handle record, int32_t) {
            // The size is checked because a shorter record has no room for the reference. A
            // reference of 0 makes CreateSubformContext answer null.
            if (Kind(record) == kKindSubform && Size(record) >= kSubformFieldOffset + 2)
                SetWord(record, kSubformFieldOffset, 0);
            return true;
        });
}

// For a related table it points the table's input form at the named form; an unknown or empty name
// changes nothing and answers 0. For a subtable it only answers an index, falling back to form 1
// when the list has any.
int16_t sousrec::ChooseDetailForm()
{
    uint8_t name[32] = {};
    if (objectRecord_ && Size(objectRecord_) >= kSubformDetailNameOffset + 32)
        Name(objectRecord_, kSubformDetailNameOffset, name);
    const int16_t table = reference_ < 0 ? RelatedTable() : OwningTableNumber(table_);
    Handle list = SubformFormList(table_, table);
    const int16_t index = name[0] != 0 ? FindFormByName(name, 0, list) : int16_t(0);
    // A subtable's forms are in no table's form references: the index is answered
    // and the parent table's input form is left alone.
    if (reference_ > 0)
        return index > 0 ? index : int16_t(FormListCount(list) > 0 ? 1 : 0);
    if (index <= 0 || table < 1)
        return 0;
    FormRef& input = TableInputForm(table);
    input.Init(list);
    input.SetByIndex(index, FormListEntry(list, index));
    return index;
}

bool sousrec::OpenLineRecord(int32_t line)
{
    const int16_t t = RelatedTable();
    auto* entry = dynamic_cast<saisierec*>(Parent());
    // The parent's current object has to validate before another entry starts; when it does not,
    // the line stays closed.
    if (line < 0 || line >= LineCount() || !entry || !ValidateCurrentObject(*entry, 1))
        return false;
    const int16_t parentTable = int16_t(entry->entryTable_);
    if (t > 0 ? !TableEntryOf(t) : (!SubTableContext() || !TableEntryOf(parentTable)))
        return false;
    // A subrecord has no record number of its own, so the nested entry is given the parent's
    // current record.
    const int32_t record = t > 0 ? SelectedRecordNumber(line, t) : TableState(parentTable).currentRecord;
    const bool modifiable = entryFlag_ && parentEditable_;
    // The line's record is loaded for the entry, which shows the table's current one;
    // a subrecord's entry shows its copy.
    if (!CanOpenRecord(line, modifiable))
        return false;
    // For a related table CanOpenRecord has already set the input form, so 0 is passed.
    const int16_t subrecordForm = t > 0 ? int16_t(0) : ChooseDetailForm();
    // The parent's table stays in entry meanwhile: the record's form shows no subform
    // of it.
    EntryProcessGlobals& process = CurrentEntryProcess();
    // The marks are copied before the parent's table is marked and put back after the nested
    // entry, so its changes to them do not outlive it.
    uint8_t tables[sizeof process.tablesInEntry];
    std::memcpy(tables, process.tablesInEntry, sizeof tables);
    SuspendForNested(*entry);
    MarkTableInEntry(parentTable, true);
    // The lines, which load each record to draw it, wait while the record is entered.
    lineOpen_ = true;
    const bool accepted =
        t > 0 ? RunRecordEntry(TableEntryOf(t)->fieldArray, record, t, modifiable, 0, false,
                               entry->scrollBarsWanted_ != 0)
              : RunRecordEntry(table_, record, parentTable, modifiable, 0, true, entry->scrollBarsWanted_ != 0,
                               nullptr, subrecordForm);
    lineOpen_ = false;
    std::memcpy(process.tablesInEntry, tables, sizeof tables);
    // A subrecord's copy takes its place when accepted; a read-only entry changes nothing.
    if (t <= 0) {
        if (accepted && modifiable)
            CommitSubrecordCopy();
        else
            DiscardSubrecordCopy();
    }
    entry->FinishNestedAfterWork();
    TheEntryHandlers().RefreshDisplay(*entry);
    // The nested entry may have shortened the list; the line is highlighted again only when it
    // still exists.
    if (line < LineCount())
        HighlightOnly(line);
    return accepted;
}

// More than a test: on success the line's record is loaded, or for a subtable a copy of the
// subrecord is current. The caller must then end with CommitSubrecordCopy or DiscardSubrecordCopy,
// both of which do nothing without a copy.
bool sousrec::CanOpenRecord(int32_t line, bool modifiable)
{
    if (reference_ < 0)
        ChooseDetailForm();
    if (!tableContext_ || line < 0)
        return false;
    if (const int16_t t = RelatedTable(); t > 0) {
        const TableSelection* selection = SelectionOf(t);
        if (!selection || line >= selection->count)
            return false;
        UnloadRecord(t);
        return GotoRecord(SelectedRecordNumber(line, t), t, true, modifiable) &&
               TableState(t).currentRecord >= 0;
    }
    if (!tableContext_->LoadRecordAt(line, 1, 1))
        return false;
    DiscardSubrecordCopy();
    editedSubrecord_ = tableContext_->CurrentRecordBuffer();
    if (!editedSubrecord_)
        return false;
    editCopy_ = DuplicateRecordBuffer(editedSubrecord_);
    if (!editCopy_) {
        editedSubrecord_ = nullptr;
        return false;
    }
    // An opened subrecord is edited as one that exists, not as a new one.
    ClearNewRecordMark(editedSubrecord_);
    ClearNewRecordMark(editCopy_);
    // The entry edits the copy: the subrecord in the field stays as it was until the
    // entry is accepted.
    if (VDBTableContext_SubTable* sub = SubTableContext(); !sub || !sub->SetCurrentBuffer(editCopy_)) {
        DiscardSubrecordCopy();
        return false;
    }
    return true;
}

// A new subrecord is added and edited in place. No copy is made, so a later CommitSubrecordCopy
// has nothing to do.
bool sousrec::CanAddRecord()
{
    if (reference_ < 0)
        ChooseDetailForm();
    if (const int16_t t = RelatedTable(); t > 0) {
        UnloadRecord(t);
        if (!GotoRecord(kRecordNew, t, true, true))
            return false;
        // The record is new until it is saved.
        if (Handle image = TableState(t).image)
            MarkFieldChanged(image, 0);
        return true;
    }
    DiscardSubrecordCopy();
    if (!tableContext_ || !tableContext_->AddNewRecord())
        return false;
    editedSubrecord_ = tableContext_->CurrentRecordBuffer();
    return true;
}

void sousrec::CommitSubrecordCopy()
{
    if (!editCopy_)
        return;
    VDBTableContext_SubTable* sub = SubTableContext();
    Handle copy = editCopy_;
    // Cleared before the replacement, so a later discard cannot dispose of a buffer that now
    // belongs to the field.
    editCopy_ = nullptr;
    // A subrecord replaced meanwhile keeps what replaced it: the copy goes.
    if (!sub || !sub->ReplaceSubrecord(editedSubrecord_, copy)) {
        // The copy must not stay the current buffer once it is disposed of.
        if (sub && sub->CurrentRecordBuffer() == copy)
            sub->SetCurrentBuffer(nullptr);
        DisposeRecordBuffer(copy);
        editedSubrecord_ = nullptr;
        return;
    }
    // From here on the committed copy is the subrecord itself.
    editedSubrecord_ = copy;
}

void sousrec::DiscardSubrecordCopy()
{
    if (!editCopy_)
        return;
    Handle copy = editCopy_;
    editCopy_ = nullptr;
    // The subrecord the copy stood for is current again (none when it went meanwhile).
    if (VDBTableContext_SubTable* sub = SubTableContext(); sub && sub->CurrentRecordBuffer() == copy)
        sub->SetCurrentBuffer(sub->Holds(editedSubrecord_) ? editedSubrecord_ : nullptr);
    DisposeRecordBuffer(copy);
}

void sousrec::ReloadForParent()
{
    // An open line entry is ended while enteredLine_ still names its line; only then are the line,
    // the highlight and the scroll position reset for the parent's new record.
    if (enteredLine_ >= 0)
        EndListEntry(true);
    enteredLine_ = -1;
    currentLine_ = -1;
    if (highlighted_)
        highlighted_->Clear();
    firstShown_ = 0;
    ScrollVerticallyTo(0, false, false);
}

void sousrec::DrawInside(const TbRect& clip)
{
    constexpr int32_t kHeaderBand = 1, kBreakBand = 4;
    // Drawing a line loads its record, which would replace the one being entered, so nothing is
    // drawn while lineOpen_ is set.
    if (!TbPortCurrent() || !pageChain_ || lineOpen_)
        return;
    TbScopedRegion saved, area;
    // The clip found here limits everything drawn and is put back at the end.
    TbClipGetRegion(saved);
    TbRegionSetRect(area, clip);
    TbRegionIntersect(area, saved, area);
    if (TbRegionIsEmpty(area))
        return;
    TbClipSetRegion(area);
    TbRectErase(area->bounds);
    DrawObjects(area, 1, kHeaderBand);
    const TbRect bounds = area->bounds;
    // In an area from 80 to 200 with lines from 100 to 180, the lines are clipped to 100 to 180
    // and the break band to 180 to 200. Each part is skipped when its region is empty.
    const int16_t detailTop = int16_t(std::clamp<int32_t>(LineTop(firstShown_), INT16_MIN, INT16_MAX));
    const int16_t detailBottom = int16_t(std::clamp<int32_t>(DetailBottom(), INT16_MIN, INT16_MAX));
    TbScopedRegion detail, footer;
    TbRegionSetRect(detail, TbRect { detailTop, bounds.left, detailBottom, bounds.right });
    TbRegionIntersect(area, detail, detail);
    if (!TbRegionIsEmpty(detail)) {
        TbClipSetRegion(detail);
        DrawListLines(detail);
    }
    TbRegionSetRect(footer, TbRect { detailBottom, bounds.left, bounds.bottom, bounds.right });
    TbRegionIntersect(area, footer, footer);
    if (!TbRegionIsEmpty(footer)) {
        TbClipSetRegion(footer);
        DrawObjects(footer, 1, kBreakBand);
    }
    TbClipSetRegion(saved);
}

// ---- Creation

sousrec* CreateSubformContext(VFormContext* parent, Handle record)
{
    if (!parent || !record || !TbHandleIsValid(record) || Size(record) < kSubformNameOffset + 32 ||
        Kind(record) != kKindSubform)
        return nullptr;
    const int16_t reference = Word(record, kSubformFieldOffset);
    if (reference == 0)
        return nullptr;
    Handle structure = nullptr;
    int16_t table = 0;
    if (reference > 0) {
        Handle own = parent->Table();
        // The parent's table must have that field, and it must be a subtable.
        if (!own || reference > FieldArrayCount(own) || FieldArrayType(own, reference) != kFieldSubtable)
            return nullptr;
        auto* entry = dynamic_cast<saisierec*>(parent->GetEntryContext());
        if (entry && entry->withoutRecord_)
            return nullptr;
        structure = FieldArraySubtable(own, reference);
        table = FieldArrayTableNumber(own);
    } else {
        // A reference of -5 means table 5. -32768 has no positive 16-bit counterpart, stays
        // negative and is refused by RelatedStructure.
        table = int16_t(-reference);
        structure = RelatedStructure(table);
        // A table already in entry is refused; this is why OpenLineRecord marks the parent's table
        // before the nested entry.
        if (!structure || TableInEntry(table) || !InGroup(TablePropertiesOf(table).load))
            return nullptr;
    }
    if (!structure)
        return nullptr;
    Handle list = SubformFormList(structure, table);
    uint8_t name[32] = {};
    Name(record, kSubformNameOffset, name);
    const int16_t index = SubformFormIndex(list, name, table);
    if (index <= 0)
        return nullptr;
    // The form carries an access group of its own, checked in addition to the table's load group.
    int16_t group = 0;
    std::memcpy(&group, FormListEntry(list, index) + kFormEntryAccessOffset, 2);
    if (!InGroup(group))
        return nullptr;
    // The caller owns the context answered; when the form does not load it is deleted here and
    // null is answered.
    auto* context = new sousrec(parent, record, structure, true);
    FormRef reference2;
    reference2.Init(list);
    reference2.SetByIndex(index, FormListEntry(list, index));
    const FormRef copy(reference2);
    if (!context->LoadForm(copy, true)) {
        delete context;
        return nullptr;
    }
    return context;
}
