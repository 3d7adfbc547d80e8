// The new-form dialogs: the table, the fields and their grouping, the kind, the sample
// and the new form's name ("NewLayout", or "NewLayoutEmpty" for an empty screen page
// form), and the dialog that confirms the name after the wizard ("AcceptLayout").
//
// The fields list and the groups list are list boxes of the dialog's form: "tFields"
// (its column "aFields") lists the table's fields, or every table over its fields;
// "tGroups" (column "aGroups") the fields chosen, loose or under group nodes. Their
// rows are the dialog's own lines, bound again before every round.
#pragma once

#include "design/formwizard/FormSample.h"
#include "design/formwizard/WizardData.h"
#include "language/code/InternalDialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LayoutEditor;

// One line of the fields list: a table node (field 0) or a field of a table.
struct FieldsListLine {
    int16_t table = 0;
    int16_t field = 0;
    std::string text;
};

// The fields list of the list kind: 1 the table's fields, 2 those and then each table
// they relate to over its fields, 3 every table over its fields. Subtable and BLOB
// fields are not listed.
std::vector<FieldsListLine> FillFieldsList(int16_t table, int16_t listKind);

// Adds the field to the groups list, at `position` (a 1-based row of the shown list,
// 0 the end of its top level): on the first line (a field) to the top, on a group node
// as that group's first field, on a field next to it in its group. Nothing for a field
// of type 7 or 30, field 0, a field of a subtable, or one the list holds already. True
// when added.
bool AddFieldToGroups(int32_t position, std::vector<GroupsListLine>* groups, int16_t formTable, int16_t fieldTable,
                      int16_t field);
// Moves the shown row `selected` before the row at `drop` (past the last row: to the
// end); a group node is never moved into a group.
void MoveGroupsItem(int32_t drop, std::vector<GroupsListLine>* groups, int32_t selected);
// The rows shown: a group node followed by its fields.
std::vector<std::string> GroupsListRows(const std::vector<GroupsListLine>& groups);

// True when the table has a form of that name (the alert told).
bool CheckNewFormName(int16_t table, const std::string& name);
// The first free name of the proposed name and a number (1 to 998).
std::string FirstFreeFormName(int16_t table);

class ADialFieldSelect : public ADial7Q {
public:
    ADialFieldSelect(const char* formName, int16_t table, std::vector<FieldsListLine>* fields,
                     std::vector<GroupsListLine>* groups, int16_t listKind, AFieldGroupArray* fieldGroups);

    virtual bool CanMakeGroups() const { return true; }
    virtual void SetTable(int16_t table);
    bool DoButton(const std::string& button);
    int16_t Table() const { return fTable; }
    int16_t ListKind() const { return fListKind; }
    bool GroupsChanged() const { return fGroupsChanged; }

protected:
    void FieldSelectBeforeOpen();
    void FieldSelectAfterOpen();
    // The buttons and list changes of one round; true when something was handled.
    bool FieldSelectAfterEvent(const std::string& object);
    void BindLists();
    void RebuildGroups();

    int16_t fTable;
    std::vector<FieldsListLine>* fFields;
    std::vector<GroupsListLine>* fGroups;
    int16_t fListKind;
    AFieldGroupArray* fFieldGroups;
    bool fGroupsChanged = false;
};

class ADialNewForm : public ADialFieldSelect {
public:
    ADialNewForm(int16_t table, std::vector<FieldsListLine>* fields, std::vector<GroupsListLine>* groups,
                 int16_t listKind, AFieldGroupArray* fieldGroups, LayoutEditor* editor, bool empty = false);

    void OnBeforeOpen() override;
    void OnOpened() override;
    int32_t OnObjectEvent(int16_t page, const std::string& object, bool cancelled, bool* ended) override;
    bool CanMakeGroups() const override { return fSample && fSample->IsPage(); }
    void SetTable(int16_t table) override;

    // The sample, taken over by the caller.
    std::unique_ptr<AFormSample> TakeSample() { return std::move(fSample); }
    AFormSample* Sample() const { return fSample.get(); }
    // "tObjGroups" minus 1.
    // The Explorer group chosen in "tObjGroups" (its number), -1 for none.
    int32_t ExplorerGroup() const;
    void ProposeFormName();
    const std::vector<int16_t>& SampleNumbers() const { return fSampleNumbers; }

private:
    int16_t Kind() const;
    void FillSamples();
    bool OpenCurrentSample();
    void ShowPreview();
    void FillTablePopup();

    LayoutEditor* fEditor;
    std::unique_ptr<AFormSample> fSample;
    std::vector<int16_t> fSampleNumbers;
    std::vector<int16_t> fTables; // behind "vFileName"
    std::vector<int32_t> fGroupNumbers; // behind "tObjGroups" from its item 2
    int16_t fSelectedSample = 0;
    bool fNameTyped = false;
    bool fEmpty;
};

// The new-form dialog of an empty screen page form: sample 863 preselected, no kinds,
// no preview, no wizard, only "bCreateEdit" creates.
class ADialNewEmptyForm : public ADialNewForm {
public:
    ADialNewEmptyForm(int16_t table, std::vector<FieldsListLine>* fields, std::vector<GroupsListLine>* groups,
                      int16_t listKind, AFieldGroupArray* fieldGroups, LayoutEditor* editor)
        : ADialNewForm(table, fields, groups, listKind, fieldGroups, editor, true)
    {
    }
};

class ADialAcceptForm : public ADial7Q {
public:
    explicit ADialAcceptForm(AFormSample* sample);
    void OnBeforeOpen() override;
    void OnOpened() override;
    int32_t OnObjectEvent(int16_t page, const std::string& object, bool cancelled, bool* ended) override;

private:
    AFormSample* fSample;
};

// Puts form `number` (1-based) of the table into the Explorer group of that number
// (none: nothing); false when either is not found.
bool PutFormInExplorerGroup(int16_t table, int16_t number, int32_t group);

// Runs the accept dialog; with "dUpdate" the sample's settings are saved over the
// structure sample, with "dYes" as a new sample named by "vNewSample". 0, 1 or 2.
int32_t RunAcceptForm(AFormSample* sample);

// The remembered choices of the dialogs for the run of the program.
struct NewFormDialogMemory {
    int16_t kind = 1;
    int16_t group = 1;
    int16_t emptyGroup = 1;
    bool preview = true;
};
NewFormDialogMemory& NewFormDialogSettings();
