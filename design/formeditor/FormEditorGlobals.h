// What every form editor of the run shares, read once before the first editor opens
// and stored back at the end of the run: the property list's state ('PRLA' 0 of the
// user's settings file, 12 bytes: 0 the list is open, 2 the list follows the
// selection, 3 the themes are shown, 4 and 5 kept as read); the
// end also drops the property tables and the shared value lists.
#pragma once

#include <cstdint>

struct FormEditorGlobals {
    bool done = false;
};

const FormEditorGlobals& TheFormEditorGlobals();
// Once per run (until EndFormEditorGlobals): a missing or short 'PRLA' reads as zeros.
void InitFormEditorGlobals();
// Only after InitFormEditorGlobals: closes the property list, drops
// the shared value lists and the property tables and writes 'PRLA' 0 with byte 0 =
// the list was open, byte 2 = it follows the selection, byte 3 = the themes shown;
// the other bytes as read. False when the state could not be written.
bool EndFormEditorGlobals();

// The 'PRLA' bytes (PropertyListState holds them with the sections' flags after).
inline constexpr int kListOpenByte = 0, kListFollowsByte = 2, kListThemesByte = 3;
