// The project methods of the program's own dialogs: a process in internal-dialog
// mode calls these instead of the structure's. The list comes from the 'TP7Q' 0 of
// the program's resource files (44-byte entries: name, then the 'CC7Q' number at 32),
// sorted by name once; a method's code is loaded from the same files on first use
// and kept until the list is forgotten. A name the list lacks may still name a
// 'CC7Q' resource of the program directly.
#pragma once

#include "language/runtime/TokenisedCode.h"
#include "toolbox/Types.h"

#include <cstdint>

// The code of the method of that name (no lines when its code is missing or damaged:
// the call then does nothing); false when neither the list nor a code resource of the
// program has the name. The code stays owned here.
bool FindInternalMethod(ConstStringPtr name, MethodCode* code, int16_t* resource);
// The number of methods in the list (built when first asked for).
int32_t InternalMethodCount();
// Frees the list and every code loaded from it (shut-down, tests).
void ForgetInternalMethods();
