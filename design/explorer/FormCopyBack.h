// A maintenance command of the design environment: the forms ('FO7Q'), their code
// ('CC7Q') and the project-method lists ('TP7Q' 0) of the resource files open beside
// the structure (a file holding forms edited apart) are copied into the structure,
// each form registered in the first table's form list. Numbers from 24000 on, and
// below 0, are left out. Meant to be run on a copy: it asks first.
#pragma once

#include <cstdint>
#include <string>

struct FormCopyBackOutcome {
    bool asked = false;
    bool confirmed = false;
    int16_t forms = 0;   // copied
    int16_t codes = 0;
    int16_t methods = 0; // method records appended
    int16_t skipped = 0; // out of range, or a method whose name the list has
};

// Works on the files open now (the structure's own resources are not copied again).
FormCopyBackOutcome CopyFormsBackIntoStructure();
// The background menu's item: the resource file chosen in the open dialog is opened
// beside the structure for the copy, then closed again.
FormCopyBackOutcome CopyFormsBackFromFile();
