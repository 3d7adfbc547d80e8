// The new-form flow: the dialogs, then the form generated and saved, opened or used.
#include "design/formwizard/DefaultForms.h"
#include "design/formwizard/NewFormDialog.h"
#include "design/formwizard/WizardDialog.h"
#include "design/formwizard/WizardForms.h"

#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/FormRef.h"
#include "framework/windows/KeyState.h"
#include "storage/PseudoResources.h"

#include <memory>

namespace {

// The table's input (kind 1) or output (kind 2) form becomes `number`, written at once;
// the current reference is looked up again.
void UseForm(int16_t table, int16_t kind, int16_t number)
{
    // Lists are indexed from 0 but tables count from 1, so table 1 is formLists[0]. A table out of
    // range, or a kind other than 1 or 2, leaves everything as it was.
    DatabaseContext& c = TheDatabaseContext();
    if (table < 1 || size_t(table) > c.formLists.size() || (kind != 1 && kind != 2))
        return;
    Handle list = c.formLists[size_t(table - 1)];
    // The head holds both numbers, so the one not being changed is read back and written again.
    // With kind 1, number 5 and a present output of 2, the head becomes 5 and 2.
    const int16_t input = kind == 1 ? number : FormListInputNumber(list);
    const int16_t output = kind == 2 ? number : FormListOutputNumber(list);
    SetFormListHeadNumbers(list, input, output);
    FormRef& ref = kind == 1 ? TableInputForm(table) : TableOutputForm(table);
    ref.Init(list);
    ref.SetByIndex(number, FormListEntry(list, number));
    // The list and the reference are already updated in memory here. A structure that can't be
    // written just skips the resource update.
    if (StructureDesignWritable()) {
        StructureFileScope scope;
        PseudoChangedResource(list);
        PseudoUpdateResFile(c.structureRef);
    }
}

} // namespace

// Returns the new form's number, or 0 when nothing was made. The dialog's result steers the flow:
// 3 goes on to the wizard, 1 saves and opens the form in the editor, 2 saves and puts it to use.
int16_t RunNewFormDialog(int16_t table, bool empty)
{
    const int16_t tables = int16_t(TableEntries().size());
    if (table <= 0) {
        if (tables == 0)
            return 0;
        table = 1;
    }
    // Declared before the sample, so the editor is destroyed after it.
    LayoutEditor editor;
    editor.fTable = table;
    AFieldGroupArray fieldGroups;
    int16_t listKind = 1;
    std::vector<FieldsListLine> fields = FillFieldsList(table, listKind);
    std::vector<GroupsListLine> groups;
    std::unique_ptr<AFormSample> sample;
    int32_t result = 0;
    int32_t group = -1;
    for (;;) {
        std::unique_ptr<ADialNewForm> dialog =
            empty ? std::make_unique<ADialNewEmptyForm>(table, &fields, &groups, listKind, &fieldGroups, &editor)
                  : std::make_unique<ADialNewForm>(table, &fields, &groups, listKind, &fieldGroups, &editor);
        result = dialog->Run();
        // The sample and the choices are taken out before the dialog is destroyed. The list kind
        // and table feed the next pass if the loop comes round again.
        sample = dialog->TakeSample();
        listKind = dialog->ListKind();
        group = dialog->ExplorerGroup();
        table = dialog->Table();
        dialog.reset();
        if (!sample || result != 3)
            break;
        sample->SetTable(table);
        if (RunFormWizard(*sample, table, &fields, &groups, listKind, &fieldGroups) != 0) {
            result = RunAcceptForm(sample.get());
            break;
        }
        // The wizard cancelled: the new-form dialog again, as the last pass left it.
        sample.reset();
    }
    if (!sample || (result != 1 && result != 2))
        return 0;
    const int16_t number = sample->GenerateAndSave(0);
    if (number <= 0)
        return 0;
    RefreshExplorerLists();
    // A negative group means none was chosen. The lists are refreshed a second time only if the
    // form really entered the group.
    if (group >= 0 && PutFormInExplorerGroup(table, number, group))
        RefreshExplorerLists();
    if (result == 1) {
        // Holding Option saves the form without opening it; its number is still returned.
        if (!IsOptionKeyDown())
            OpenFormInEditor(table, number);
    } else
        UseForm(table, sample->GetKind(), number);
    return number;
}
