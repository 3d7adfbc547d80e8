// A table's default forms, and forms made from a plain list of fields without any
// dialog. The record commands, import and export and the structure check call
// EnsureDefaultForms (through the form editor's services) when a table lacks an input
// or an output form; the shared answer lets one caller ask the designer once for all
// tables.
#pragma once

#include "language/code/InternalDialog.h"

#include <cstdint>
#include <string>

// The shared answer of "Create Default Forms": ask, create without asking, do not
// create.
inline constexpr int16_t kDefaultFormsAsk = 0;
inline constexpr int16_t kDefaultFormsCreate = 1;
inline constexpr int16_t kDefaultFormsSkip = 2;

// Makes sure the table has an input and an output form and points the table's current
// form references at them. `answer` (none: create without asking) is read and updated
// as the dialog or the "afgenmode" setting answers; a sample name (none: the kind's
// last used sample) picks the sample by its exact name. True when a form was made.
bool EnsureDefaultForms(int16_t table, int16_t* answer, const std::string* outputSample,
                        const std::string* inputSample);

// The table's default input (output false) or output form: its number in the table's
// form list, -1 when nothing was made (no eligible field, no sample, a failed save).
int16_t CreateDefaultForm(int16_t table, bool output, const std::string* sample);

// A form of the table made of n fields (table number 0: the form's table) with the
// sample, saved as a new form: its number, 0 when saving failed, -1 when the sample
// does not open. `refresh` refreshes the Explorer's lists for the table.
int16_t CreateAndSaveForm(int16_t table, int16_t n, const int16_t* tables, const int16_t* fields, int16_t kind,
                          int16_t sample, const std::string& name, bool refresh);

// The new-form flow the Explorer and File > New > Form start: the new-form dialog (the
// empty-form one with `empty`), the wizard when asked and the accept dialog, then the
// form made and opened in the form editor ("bCreateEdit", unless the Option key is
// down) or made the table's input or output form ("bCreateUse"). Table 0: the first
// table. The new form's number, 0 when none was made.
int16_t RunNewFormDialog(int16_t table, bool empty);

// While one lives (the design environment's batch work), no default form is made.
class SuppressDefaultForms {
public:
    SuppressDefaultForms();
    ~SuppressDefaultForms();
    SuppressDefaultForms(const SuppressDefaultForms&) = delete;
    SuppressDefaultForms& operator=(const SuppressDefaultForms&) = delete;
};
bool DefaultFormsSuppressed();

// The question whether to make the table's default forms: 1 OK, 0 Cancel, 2 yes for
// all, 3 no for all.
class ADialCreateDefaultForms : public ADial7Q {
public:
    explicit ADialCreateDefaultForms(int16_t table);
    void OnBeforeOpen() override;
    int32_t OnObjectEvent(int16_t page, const std::string& object, bool cancelled, bool* ended) override;

private:
    int16_t fTable;
};

// Puts EnsureDefaultForms into the form editor's services.
void InstallDefaultFormsService();
