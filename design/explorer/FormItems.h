// The Explorer's item of a form of a table (its record in the table's form list), and
// the renaming of tables and their trip into the trash and back: a table in the trash
// takes its forms with it; a table restored leaves them there.
#pragma once

#include "design/explorer/ExplorerItems.h"

// 'MENU' 557: the form item's context menu texts and commands.
inline constexpr int16_t kFormItemMenu = 557;
// The form record's flags byte: 1 while the form lies in the trash.
inline constexpr int32_t kFormEntryFlagsOffset = 207;

class Object7QForm : public Object7Q {
public:
    // The table's index (0-based) and the form's position (0-based) in its list.
    Object7QForm(int32_t tableIndex, int32_t position);
    const uint8_t* GetStoredName() override { return fShown; }
    // "[" table "]" form; with `plainTable`, the table's name without its trash
    // parentheses.
    void GetName(StringPtr out, bool plainTable) override;
    void Rename(ConstStringPtr name) override;
    void GetDisplayName(StringPtr out) override;
    int16_t GetKindCode() override { return kItemForm; }
    int32_t GetIconId() override { return IsReadable() ? 601 : 624; }
    bool CanDelete() override;
    bool IsReadable() override;
    bool SetTrashed(bool on, bool flag) override;
    void BuildContextMenu(TbMenu* menu) override;
    void DoCommand(int16_t command) override;
    bool CanDrag() override { return !Trashed() && !IsInModule(); }

    int32_t TableIndex() const { return fTable; }
    int32_t Position() const { return fPosition; }
    // A form before this one left the table's list.
    void SetPosition(int32_t position) { fPosition = position; }
    // The form's own name (its record's), into a 256-byte buffer.
    void FormName(StringPtr out) const;

private:
    uint8_t* Record() const;
    int32_t fTable = 0;
    int32_t fPosition = 0;
    uint8_t fShown[256] = { 0 };
};

// The table's form list, null outside the open structure's tables (index 0-based).
Handle TableFormList(int32_t tableIndex);
// The form list written to the structure at once; false when the write failed.
bool WriteTableFormList(int32_t tableIndex);
// The form at `position` (from 1) of the table's form list made its input (`input`) or
// output form: the list written, the table's current form following; the Explorer's
// lists are rebuilt at their next refresh. False (the list as the file holds it) when
// it could not be written.
bool SetTableForm(int32_t tableIndex, int16_t position, bool input);
// A table renamed by the designer: the name checked (ValidateTableName), stored in the
// table names and the tables refreshed; false (nothing changed) when refused.
bool RenameTable(int16_t table, ConstStringPtr name);
// A form renamed by the designer (table 1-based, the form's number): a name another
// form of the table has is refused with 'STR#' 91/114 and `name` gets the current one
// back; otherwise the record and the form list are written and the form's editor
// windows retitled. False when refused.
bool RenameForm(int16_t table, int16_t formNumber, StringPtr name);
// Whether no form of the table (1-based) but `formNumber` has the name (compared as
// names are, at most 31 characters); true outside the open structure's tables.
bool CheckFormName(int16_t table, int16_t formNumber, ConstStringPtr name);
// A form of a table (1-based) deleted for good by its id, asking 'STR#' 447/10 first
// unless `noAsk`: its entry leaves the table's form list (the input and output
// positions after it follow), then its 'FO7Q', its comment and the code and comments
// of the form's method and its objects' methods go, and an open editor of it closes
// unsaved. Refused (nothing changed) without design rights, on a read-only structure,
// for the table's input or output form and when the list cannot be written.
bool DeleteForm(int16_t table, int16_t formId, bool noAsk);
// The form editors open on a form closed without saving (the form goes away).
void CloseFormEditorsOf(int16_t formId);
