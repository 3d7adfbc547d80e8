// The list context of an included subform: the records related to the parent form's
// record shown as a list inside the subform object's rectangle, either the records of
// a related table (the object's table reference is the table number negated) or the
// subrecords of a subtable field of the parent's record (a positive field number). A
// subrecord opened for entry is edited on a copy: the copy takes the subrecord's
// place when the entry is accepted and is dropped when it is cancelled, so that a
// cancelled entry leaves the parent's subtable field as it was.
#pragma once

#include "forms/entry/ListEntry.h"

#include <cstdint>
#include <memory>

class VDBTableContext;
class VDBTableContext_SubTable;
class VFormObject_Subform;
class sousrec;

// The form list that holds a subtable's forms: the subtable's own, else its table's.
Handle SubformFormList(Handle structure, int16_t table);

// Option bits of the subform object record's option word.
namespace subformopt {
inline constexpr uint16_t kRecordsMayBeDeleted = 0x0100;
inline constexpr uint16_t kVerticalBar = 0x0200;
inline constexpr uint16_t kHorizontalBar = 0x0400;
inline constexpr uint16_t kTakesTab = 0x0800;
inline constexpr uint16_t kRecordsMayBeEntered = 0x1000;
// Cleared when the user may neither save nor add records of the related table.
inline constexpr uint16_t kChangesAllowed = 0x0010;
} // namespace subformopt

// The lines of a subform: a related table's records through its selection, or the
// subrecords of the parent record's subtable field through the subtable context.
class VDrawListFormIterator_Subform : public VDrawListFormIterator {
public:
    VDrawListFormIterator_Subform(sousrec& subform, int32_t first, int32_t count, bool runDisplayEvent);

protected:
    bool RunDisplayEvent() override;
    void LoadLineRecord(int32_t line) override;
    void ReleaseLineRecord(int32_t line) override;

private:
    sousrec& subform_;
};

class sousrec : public VFormListContext {
public:
    // Over the structure record (a table's field array or a subtable's) with the
    // parent entry context as parent; buildBase is the virtual base's choice of the
    // most derived class.
    sousrec(VFormContext* parent, Handle objectRecord, Handle structure, bool buildBase);
    ~sousrec() override;

    std::unique_ptr<VDrawListFormIterator> NewDrawIterator(int32_t first, int32_t count, bool runDisplayEvent) override;
    void NormalizeListLines(ListLines& lines) const override;
    int32_t LineCount() const override;
    int32_t ContentBottom() const override;
    // The subform object's rectangle in the parent's window.
    TbRect GetContentRect(bool horizontal, bool vertical) const override;
    // Draws the header and the lines inside the clip rectangle of the parent's window.
    void DrawInside(const TbRect& clip);

    // Before a record of the subform opens in the input form: the object's detail
    // form becomes the structure's input form and the line's record is loaded for
    // entry; a subrecord is then edited on a copy. False when it could not be loaded.
    bool CanOpenRecord(int32_t line, bool modifiable);
    // Before a record is added: a new subrecord in the field, or a new record of the
    // related table with its initial values.
    bool CanAddRecord();
    // A double click on a line: a related table's record in the table's input form, a
    // subrecord on its copy in a form of the subtable (the object's detail form when it
    // names one, else the subtable's first), entered as its own entry over the parent's
    // until it is accepted or cancelled; an accepted subrecord's copy takes its place.
    // The lines show it after. False when it did not open (a line past the records, or
    // a record that cannot be loaded) or was cancelled.
    bool OpenLineRecord(int32_t line);
    // The nested entry accepted or cancelled the subrecord.
    void CommitSubrecordCopy();
    void DiscardSubrecordCopy();

    // The table reference: minus a related table's number, or a subtable field number.
    int16_t Reference() const { return reference_; }
    // The related table (0 for a subtable).
    int16_t RelatedTable() const { return reference_ < 0 ? int16_t(-reference_) : int16_t(0); }
    VDBTableContext* TableContext() const { return tableContext_; }
    VDBTableContext_SubTable* SubTableContext() const;
    VFormObject_Subform* SubformObject() const { return subformObject_; }
    Handle ObjectRecord() const { return objectRecord_; }
    Handle EditCopy() const { return editCopy_; }
    Handle EditedSubrecord() const { return editedSubrecord_; }
    // The parent's record is shown again: entry ends, the first line is shown.
    void ReloadForParent();
    // Entry is possible in the lines (the object's bit and the shown record's state).
    bool entryFlag_ = false;
    bool parentEditable_ = true;
    uint8_t optionBytes_[2] = {};
    int32_t selectionMode_ = 1;
    uint8_t startsTransaction_ = 0;

protected:
    bool LinesLoadTableRecords() const override { return reference_ < 0; }
    // Subrecords are highlighted by their rank in the field (they are in no selection).
    int32_t HighlightKey(int32_t line) const override;

private:
    // The detail form the object names becomes a related table's input form; a
    // subtable's form to enter a subrecord in is answered (its index, 0 without one).
    int16_t ChooseDetailForm();

    VFormObject_Subform* subformObject_ = nullptr;
    Handle objectRecord_ = nullptr;
    int16_t reference_ = 0;
    VDBTableContext* tableContext_ = nullptr; // retained
    Handle editCopy_ = nullptr;        // owned
    Handle editedSubrecord_ = nullptr; // in the parent's field, or the new subrecord
    bool lineOpen_ = false;            // a line's record is entered (OpenLineRecord)
};

// The subform context of a subform object record under a parent entry context; null
// when the object is no subform, names no table, the field is no subtable field, the
// parent has no record, the related table is in entry already, the user is outside
// the table's load group, or the list form is missing, refused or not loadable.
sousrec* CreateSubformContext(VFormContext* parent, Handle objectRecord);
