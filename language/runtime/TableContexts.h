// Table entry contexts: the one object through which list forms, subforms, list boxes
// and plug-in areas count, move through, load, delete and add the records they show,
// whether those are a table's current selection (a table context) or the subrecords of
// a subtable field of the parent's current record (a subtable context). A table's
// context record is its TableSelection beside its ProcessTableState; a subtable's
// current subrecord is the one its parent's record buffer holds.
//
// Also the savers that set a table's current record aside and put it back.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VUserSet;

class VDBTableContext : public VObject, public IRefCountable {
public:
    VDBTableContext(Handle definition, int16_t topTable) : fDefinition(definition), fTopTable(topTable) {}
    ~VDBTableContext() override = default;

    virtual int32_t RecordCount() = 0;
    virtual uint32_t ChangeCount() = 0;
    virtual Handle CurrentRecordBuffer() = 0;
    virtual int32_t CurrentPosition() = 0;
    virtual void SetCurrentPosition(int32_t n) = 0;
    virtual bool LoadRecordAt(int32_t n, int16_t mode, int16_t option) = 0;
    virtual bool UnloadCurrentRecord(bool keepPosition) = 0;
    virtual bool DeleteRecordAt(int32_t n, bool emptySelection) = 0;
    virtual bool AddNewRecord() = 0;
    virtual bool GetParentLink(Handle* parentDefinition, int16_t* field);
    virtual bool HasPrevious() = 0;
    virtual bool HasNext() = 0;

    Handle Definition() const { return fDefinition; }
    int16_t TopTable() const { return fTopTable; }

protected:
    Handle fDefinition;
    int16_t fTopTable;
};

class VDBTableContext_Table : public VDBTableContext {
public:
    VDBTableContext_Table(Handle definition, int16_t table) : VDBTableContext(definition, table), fTable(table) {}
    int32_t RecordCount() override;
    uint32_t ChangeCount() override;
    Handle CurrentRecordBuffer() override;
    int32_t CurrentPosition() override;
    void SetCurrentPosition(int32_t n) override;
    bool LoadRecordAt(int32_t n, int16_t mode, int16_t option) override;
    bool UnloadCurrentRecord(bool keepPosition) override;
    bool DeleteRecordAt(int32_t n, bool emptySelection) override;
    bool AddNewRecord() override;
    bool HasPrevious() override;
    bool HasNext() override;
    int16_t Table() const { return fTable; }

private:
    int16_t fTable;
};

class VDBTableContext_SubTable : public VDBTableContext {
public:
    VDBTableContext_SubTable(Handle definition, int16_t topTable);
    int32_t RecordCount() override;
    uint32_t ChangeCount() override { return fSubselectionChanges; }
    Handle CurrentRecordBuffer() override;
    int32_t CurrentPosition() override;
    void SetCurrentPosition(int32_t n) override;
    bool LoadRecordAt(int32_t n, int16_t mode, int16_t option) override;
    bool UnloadCurrentRecord(bool keepPosition) override;
    bool DeleteRecordAt(int32_t n, bool emptySelection) override;
    bool AddNewRecord() override;
    bool GetParentLink(Handle* parentDefinition, int16_t* field) override;
    bool HasPrevious() override;
    bool HasNext() override;
    uint32_t CurrentChangeCount() const { return fCurrentChanges; }
    // The subrecord stands in the parent's subtable field now (either chain).
    bool Holds(Handle subrecord);
    // `replacement` (not in any chain) takes the place of `subrecord` at its rank in both
    // chains of the field and becomes current; `subrecord` is freed with its own
    // subrecords. False, with nothing changed, when `subrecord` is no longer there.
    bool ReplaceSubrecord(Handle subrecord, Handle replacement);
    // An image outside the chain (a copy being edited) stands as the current subrecord,
    // or null for none; false when the parent has no record.
    bool SetCurrentBuffer(Handle image);

private:
    // The record buffer that holds the subtable field (null when the parent has no
    // current record) and the subrecord at n.
    Handle ParentBuffer();
    Handle Nth(int32_t n);
    void MakeCurrent(Handle subrecord);

    Handle fParentDefinition = nullptr;
    int16_t fField = 0;
    // The path from the table to this subtable: the subtable field at every level.
    int16_t fPath[8] = {};
    int16_t fDepth = 0;
    uint32_t fSubselectionChanges = 0;
    uint32_t fCurrentChanges = 0;
};

// A table definition gives a table context, a subtable's a subtable context; null
// when memory fails or the definition belongs to no table of the structure.
VDBTableContext* NewTableContext(Handle definition);
// The subrecord a subtable's definition stands for now: the current one at each level
// below its table's current record. Null for a table's definition, or without one.
Handle CurrentSubrecordOf(Handle definition);
uint16_t ContextRecordSerial(VDBTableContext* context);
bool AppendRecordToSelection(VDBTableContext_Table* context, int32_t record);
bool DeleteHighlightedRecords(VDBTableContext_Table* context, VUserSet* highlighted);
// The current record of the table takes, in every field whose automatic relation leads
// to a field of the same type, that field's value in the related table's current record.
void FillAutomaticRelationFields(int16_t table);
int32_t PositionOfRecord(VDBTableContext_Table* context, int32_t record);

// A table's current record set aside (the table then has none) and put back.
struct EditedRecordSaver {
    int16_t table = 0;
    Handle buffer = nullptr;
    int32_t record = -1;
    int32_t stateWord = 0;
    uint8_t changed = 0;
    uint8_t readOnly = 0;
    uint8_t hasRecord = 0;
};
EditedRecordSaver* SaveEditedRecord(int16_t table);
void RestoreEditedRecord(EditedRecordSaver* saver);

// Fills the open's entry that makes the per-table context records.
void InstallTableContexts();
