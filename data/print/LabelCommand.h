// The label command: the selection of a table printed as labels, either in the
// table's output form (no document named: the form's detail band is one label, the
// labels one across) or with a label document. A named document is read from its
// file (the name as given, then with ".9LB"); an empty name lets the user choose one;
// ":::" names none, and the current layout is edited in the label editor first. A
// document read from a file prints without a dialog.
#pragma once

#include "data/print/LabelLayout.h"

#include <cstdint>
#include <string>

inline constexpr const char* kNoLabelDocument = ":::";
// The language's PRINT LABEL.
inline constexpr int16_t kCmdPrintLabel = 39;
inline constexpr const char* kLabelDocumentExtension = ".9LB";

struct LabelSettingsLoad {
    bool loaded = false;
    bool cancelled = false; // the open dialog was cancelled
    int32_t error = 0;
};
// The label settings of `name` into `layout` (the layout changes only when a file was
// read). A file that cannot be opened or read is told (message 71 with its code); a
// file the label document cannot read beeps.
LabelSettingsLoad LoadLabelSettings(LabelLayout& layout, const std::string& name);

// False for a table that does not exist, is hidden, or has no visible field.
bool CanPrintTable(int16_t table);

struct LabelCommandOutcome {
    bool printed = false; // the printing loop ran and no print error stopped it (OK)
    int32_t labels = 0;
    int16_t error = 0;
    bool editorShown = false;
};
// The command's body. `noDialogs` prints at once where a dialog would be asked; a
// negative table keeps the process's current print settings. OK is set from the
// outcome.
LabelCommandOutcome PrintLabels(int16_t table, bool noDialogs, bool nameGiven, const std::string& name);
