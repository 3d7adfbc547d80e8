// The commands whose work, or part of it, is the dispatcher's own: the field step
// before 96, 111 and 201, transactions (240, 241), the session end (291), process
// numbers (320, 322, 325, 326), the crypto library (688 to 691) and the words of the
// current form context (250, 251, 269).
#pragma once

#include "language/dispatch/CommandDispatcher.h"

#include <cstdint>

// Numbers whose whole work is a dispatcher step (no registered body runs).
bool CommandIsDispatcherStep(int16_t number);
void RunDispatcherStep(CommandCall& call);

// Numbers whose body needs parameter 1 resolved as a field or subtable first.
bool CommandNeedsFieldStep(int16_t number);
// Resolves parameter 1 for the body: `fieldNumber` gets the field and `scratch` the
// table (the method's own for table 0). False (runtime error 2, or 6 for a subfield
// below a field that is no subtable) when it does not resolve; the body does not run.
bool ResolveFieldParameter(CommandCall& call);

// What 291 does: the session ends (the database closed, its data written), every
// window closes, and the program ends (inside a method, once the method is left).
void EndSessionAndQuitApplication();

// 250, 251, 269 on the current form context; nothing without one.
void RunFormContextStep(CommandCall& call);

enum : int16_t {
    kMessageCommandFailed = 5,     // list 91: the command could not be completed
    kMessageCommandNotAvailable = 124, // list 91: the command is not available
    kCodeCommandNotAvailable = 1,
    kMessageCryptoNotLoaded = 113, // list 91: the crypto library is not loaded
};
