// What every form editor of the run shares, read once before the first editor opens
// and stored back at the end of the run: the property list's state ('PRLA' 0 of the
// user's settings file, 12 bytes: 0 the list is open, 2 the list follows the
// selection, 3 the themes are shown, 4 and 5 kept as read), the property tables, the
// empty-choice text of the value lists and the access to the structure's help tips.
#pragma once

#include <cstdint>
#include <string>

struct FormEditorGlobals {
    bool done = false;
    // Item 3 of 'STR#' 679, in the system's characters, and the empty text.
    std::string emptyChoice, emptyText;
    bool tipsOpen = false;
};

const FormEditorGlobals& TheFormEditorGlobals();
// Once per run (until EndFormEditorGlobals): a missing or short 'PRLA' reads as zeros.
void InitFormEditorGlobals();
// Only after InitFormEditorGlobals: closes the property list and the help tips, drops
// the shared value lists and the property tables and writes 'PRLA' 0 with byte 0 =
// the list was open, byte 2 = it follows the selection, byte 3 = the themes shown;
// the other bytes as read. False when the state could not be written.
bool EndFormEditorGlobals();

// The 'PRLA' bytes (PropertyListState holds them with the sections' flags after).
inline constexpr int kListOpenByte = 0, kListFollowsByte = 2, kListThemesByte = 3;
bool PropertyListFollowsSelection();

// The structure's help tips, opened once for the editors; the closing releases them.
void OpenTipsAccess();
void CloseTipsAccess();
