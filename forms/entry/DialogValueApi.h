// The plug-in interface's whole-value door to a dialog's variables: 205 copies a
// variable's value into the value record whose data id is at 266 (a host block of at
// least 260 bytes; the handles in it become the caller's), 206 stores such a record
// into the variable, which keeps its own copy. The dialog context is the id at 272 and
// the name a zero-terminated string at 310, as for the other dialog selectors.
#pragma once

#include <cstdint>

void RegisterDialogValueApi();
