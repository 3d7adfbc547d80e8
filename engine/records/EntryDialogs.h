// The least forms of record entry's chooser, order-by editor and progress windows
// (engine/services/EntryServices.h): the chooser and the editor are the internal
// forms "RelatedChoice" and "OrderBy" run by name with their variables; progress lets
// the other processes run and keeps the titles of the open windows.
//
// "RelatedChoice": "table", "field", "value" (what was entered), "count", and per
// choice k from 1 "choice<k>" (the related field's value) and "record<k>"; the
// user's choice comes back in "selected" (k, 0 none).
// "OrderBy": "table", "count", and per criterion k from 1 "field<k>", "table<k>",
// "ascending<k>" (1 or 0) and "formula<k>" (1 for a formula, kept by number).
#pragma once

#include "engine/services/EntryServices.h"

#include <string>
#include <vector>

// The titles of the current process's open progress windows, the innermost last.
const std::vector<std::string>& OpenProgressTitles();
// The last line shown in one of its progress windows.
const std::string& LastProgressMessage();
void StartEntryDialogs();
