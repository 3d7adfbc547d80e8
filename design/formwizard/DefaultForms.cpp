/*
 * Makes the input and output forms a table lacks, from its own fields and a sample.
 * EnsureDefaultForms drives the work: it reads the head numbers of the table's form list, lets
 * DecideToCreate settle whether to go on, has CreateDefaultForm pick the fields and
 * CreateAndSaveForm generate the form, then points the current references at the result and stores
 * the new numbers. Two things outlive a single call: the suppression count, and the caller's
 * answer, which carries one choice over to the next table.
 */
#include "design/formwizard/DefaultForms.h"

#include "app/ApplicationWindowLoop.h"
#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formwizard/FormSample.h"
#include "design/formwizard/WizardData.h"
#include "design/formwizard/WizardForms.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/services/FormEditorServices.h"

#include <cstring>
#include <vector>

namespace {

constexpr ResType kTableType = MakeOSType('F', 'I', '7', 'Q');
// 'STR#' 168: the default forms' names (1 input, 2 output); 'STR#' 852 item 49 the
// question, "^1" the table.
constexpr int16_t kDefaultNamesList = 168;
constexpr int16_t kQuestionList = 852, kQuestionItem = 49;
constexpr uint16_t kFieldNotOnForms = 0x0100;

// A count rather than a flag, so that scopes may nest: with two alive, the end of the inner one
// leaves 1 and default forms stay suppressed.
int gSuppressed = 0;

Handle FormListOf(int16_t table)
{
    // Table numbers start at 1 and the vector at 0, so table 1 is element 0. A closed database or
    // a number out of range gives null, which EnsureDefaultForms takes as nothing to do.
    DatabaseContext& c = TheDatabaseContext();
    if (!c.open || table < 1 || size_t(table) > c.formLists.size())
        return nullptr;
    return c.formLists[size_t(table - 1)];
}

std::string IndexedText(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return PascalText(text);
}

bool TableReadable(int16_t table)
{
    ModuleMgr* modules = TheModuleMgr();
    // Without a module manager every table counts as readable.
    return !modules || modules->IsObjectReadable(kTableType, table);
}

bool TableHasFields(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    return entry && FieldArrayCount(entry->fieldArray) > 0;
}

// The sample of the kind named exactly `name`; 0 when none has it.
int16_t SampleNamed(int16_t kind, const std::string& name)
{
    AFGSampleManager& samples = GetSampleManager();
    int16_t number = 0;
    std::string found;
    // Samples are asked for from 1 upwards until GetSampleInfo refuses. The result is the number
    // the call fills in, not the loop's position.
    for (int16_t n = 1; samples.GetSampleInfo(kind, n, &number, &found); ++n)
        if (found == name)
            return number;
    return 0;
}

// Whether the designer's answer (or the setting, or the shared answer) makes the forms.
bool DecideToCreate(int16_t table, int16_t* answer)
{
    // These refusals come before the answer is looked at, so they hold even for a caller that
    // passes no answer or has already agreed, and they leave a shared answer as it was.
    if (ApplicationQuitAsked() || DefaultFormsSuppressed() || !TableHasFields(table) || !StructureDesignWritable())
        return false;
    if (!answer || *answer == kDefaultFormsCreate)
        return true;
    if (*answer == kDefaultFormsSkip)
        return false;
    // "afgenmode": 1 answers as no for all, 3 as yes for all, else the designer is asked.
    const int32_t mode = TheDatabaseContext().formGeneration;
    // The setting is turned into the dialog's own codes so that both pass through the one switch
    // below. Mode 3 becomes 2, which stores the create answer, and the next table then returns
    // true before the setting is read.
    int32_t chosen = 0;
    if (mode == 1)
        chosen = 3;
    else if (mode == 3)
        chosen = 2;
    else {
        ADialCreateDefaultForms dialog(table);
        chosen = dialog.Run();
    }
    // Only 2 and 3 are remembered. After a plain OK or Cancel the answer stays at ask, so the next
    // table brings up the question again.
    switch (chosen) {
    case 1: return true;
    case 2: *answer = kDefaultFormsCreate; return true;
    case 3: *answer = kDefaultFormsSkip; return false;
    default: return false;
    }
}

// The current reference is pointed at `number` when it names no form of the list.
void PointWhenNone(FormRef& ref, Handle list, int16_t number)
{
    if (number <= 0 || number > FormListCount(list))
        return;
    // A reference that already names a form of this list is kept, so the user's current form is
    // not replaced.
    if (ref.FormList() == list && ref.GetIndex() > 0)
        return;
    ref.Init(list);
    ref.SetByIndex(number, FormListEntry(list, number));
}

} // namespace

SuppressDefaultForms::SuppressDefaultForms() { ++gSuppressed; }
SuppressDefaultForms::~SuppressDefaultForms() { --gSuppressed; }
bool DefaultFormsSuppressed() { return gSuppressed > 0; }

int16_t CreateAndSaveForm(int16_t table, int16_t n, const int16_t* tables, const int16_t* fields, int16_t kind,
                          int16_t sample, const std::string& name, bool refresh)
{
    LayoutEditor editor;
    editor.fTable = table;
    // The sample is handed the addresses of the groups and the editor. Both are declared before it
    // and so are destroyed after it; keep that order.
    AFieldGroupArray groups;
    groups.push_back(std::make_unique<AFieldGroup>(table));
    for (int16_t i = 0; i < n; ++i)
        groups.back()->Add(tables ? tables[i] : int16_t(0), fields[i]);
    std::unique_ptr<AFormSample> opened = OpenSample(kind, sample, table, &groups, &editor, &name);
    if (!opened)
        return -1;
    const int16_t number = opened->GenerateAndSave(0);
    if (number > 0 && refresh)
        RefreshExplorerLists();
    return number;
}

int16_t CreateDefaultForm(int16_t table, bool output, const std::string* sample)
{
    const TableEntry* entry = TableEntryOf(table);
    if (!entry)
        return -1;
    const int16_t kind = output ? 2 : 1;
    std::vector<int16_t> fields;
    // Field numbers start at 1. The flags are copied out bytewise because the descriptor is raw
    // bytes with no promised alignment.
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
        const uint8_t* d = FieldDescriptorAt(entry->fieldArray, f);
        uint16_t flags = 0;
        std::memcpy(&flags, d + kFdFlags, 2);
        const uint8_t type = d[kFdType];
        // Subtables, blobs and flagged fields go on neither form, pictures only on the input form.
        // A table of text, picture and blob gives fields 1 and 2 for input and field 1 for output.
        if (type == kFieldSubtable || type == kFieldBlob || (flags & kFieldNotOnForms) != 0)
            continue;
        if (output && type == kFieldPicture)
            continue;
        fields.push_back(f);
    }
    if (fields.empty())
        return -1;
    // A sample name that matches nothing is no error: it falls back to the last used sample, just
    // as no name does.
    int16_t number = sample ? SampleNamed(kind, *sample) : int16_t(0);
    if (number == 0)
        number = LastUsedSample(kind);
    const std::string name = IndexedText(kDefaultNamesList, output ? 2 : 1);
    // No refresh is asked for here, because EnsureDefaultForms refreshes once after both forms.
    return CreateAndSaveForm(table, int16_t(fields.size()), nullptr, fields.data(), kind, number, name, false);
}

bool EnsureDefaultForms(int16_t table, int16_t* answer, const std::string* outputSample,
                        const std::string* inputSample)
{
    Handle list = FormListOf(table);
    if (!list || !TableEntryOf(table) || !TableReadable(table))
        return false;
    int16_t input = FormListInputNumber(list);
    int16_t output = FormListOutputNumber(list);
    if (input > 0 && output > 0)
        return false;
    const int16_t oldInput = input, oldOutput = output;
    if (!DecideToCreate(table, answer))
        return false;
    bool made = false;
    if (input <= 0) {
        const int16_t n = CreateDefaultForm(table, false, inputSample);
        // Fetched again after the save, so that the reference and the head numbers are set on the
        // list as it now stands.
        list = FormListOf(table);
        if (n > 0) {
            TableInputForm(table).Init(list);
            TableInputForm(table).SetByIndex(n, FormListEntry(list, n));
            input = n;
            made = true;
        }
        PointWhenNone(TableInputForm(table), list, input);
    }
    if (output <= 0) {
        const int16_t n = CreateDefaultForm(table, true, outputSample);
        list = FormListOf(table);
        if (n > 0) {
            TableOutputForm(table).Init(list);
            TableOutputForm(table).SetByIndex(n, FormListEntry(list, n));
            output = n;
            made = true;
        }
        PointWhenNone(TableOutputForm(table), list, output);
    }
    if (!made && input == oldInput && output == oldOutput)
        return false;
    // The numbers are put in first, then the list is marked changed, then the file is updated; an
    // update before the mark would not write them.
    if ((input != oldInput || output != oldOutput) && StructureDesignWritable()) {
        SetFormListHeadNumbers(list, input, output);
        StructureFileScope scope;
        PseudoChangedResource(list);
        PseudoUpdateResFile(TheDatabaseContext().structureRef);
    }
    RefreshExplorerLists();
    return made;
}

ADialCreateDefaultForms::ADialCreateDefaultForms(int16_t table) : ADial7Q("Create Default Forms"), fTable(table) {}

void ADialCreateDefaultForms::OnBeforeOpen()
{
    uint8_t name[256] = {};
    EngineTableName(fTable, name);
    const std::string table = "[" + PascalText(name) + "]";
    std::string text = IndexedText(kQuestionList, kQuestionItem);
    // Only the first "^1" is replaced, and a text without one is shown unchanged. Table People
    // appears as [People].
    const size_t at = text.find("^1");
    if (at != std::string::npos)
        text.replace(at, 2, table);
    Variables()["vMessage"] = text;
}

int32_t ADialCreateDefaultForms::OnObjectEvent(int16_t, const std::string& object, bool cancelled, bool* ended)
{
    *ended = true;
    // Every event ends the dialog. Cancel is tested first, so it wins whatever object is named,
    // and an unknown object counts as Cancel.
    if (cancelled)
        return 0;
    if (object == "bOK")
        return 1;
    if (object == "bYesForAll")
        return 2;
    if (object == "bNoForAll")
        return 3;
    return 0;
}

void InstallDefaultFormsService()
{
    TheFormEditorServices().EnsureDefaultForms = [](int16_t table, int16_t* answer, const std::string* outputSample,
                                                    const std::string* inputSample) {
        return EnsureDefaultForms(table, answer, outputSample, inputSample);
    };
}
