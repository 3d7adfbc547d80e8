// Chores on the structure's resource file: its print settings, and calls made with
// it current.
#pragma once

#include "toolbox/Types.h"

#include <functional>

// Makes sure the structure holds the one-byte 'PR7Q' 1, marks it changed and writes
// the structure file.
OSErr EnsurePrintSettings();

// Runs `call` with the structure's resource file current, restored after.
void CallWithStructureResFile(const std::function<void()>& call);
