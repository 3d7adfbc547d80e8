// A table's first forms: when an import leaves a table with no form, it gets an input
// form with a line per field (its name, then the field) and an output form with the
// fields side by side under their names, so that its records can be entered and listed.
#pragma once

#include <cstdint>

// Adds the two forms to the open structure (written at once) and makes them the
// table's current input and output forms. False, with nothing changed, when the table
// already has a form, the structure cannot be written or a form cannot be made.
bool MakeDefaultForms(int16_t table);
// Puts MakeDefaultForms into the form editor's services.
void InstallDefaultForms();
