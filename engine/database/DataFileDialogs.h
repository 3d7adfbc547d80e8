// The data file's dialogs through the program's dialog provider: its messages as
// alerts, the conversion and re-index questions as the internal forms they are, the
// open dialog for data files and the search for a missing segment as file dialogs.
// Unattended (the scripted provider with nothing scripted, as in a headless run) a
// question keeps its unattended answer: a conversion only when the settings accept it,
// the indexes rebuilt when the user may do so.
//
// The re-index question ends "with Option" when Alt is held as it closes; a headless
// run asks it with the switch "--keep-indexes" (kept only for the Designer or the
// Administrator).
#pragma once

inline constexpr const char* kKeepIndexesSwitch = "--keep-indexes";

void StartDataFileDialogs();
