// One run of a form's, table's or object's method code, as every method of a form
// runs: the call descriptor pushed on the process's call stack for the run, the stack
// checked first (too little: the language's stack error, nothing run), the event
// byte the method sees, the long result of the events that have one.
#pragma once

#include "app/ProcessTable.h"
#include "language/runtime/TokenisedCode.h"

#include <cstdint>

class ACodeDesc;

// Bytes of stack left to the running process: the scheduler's answer for its fiber
// (tests stand a small stack in for it).
inline intptr_t (*gFormStackProbe)() = RemainingStackSpace;

// True when the code ran. `descriptor` belongs to the call stack from here on.
bool RunFormCode(MethodCode& code, int16_t table, int16_t methodNumber, uint8_t eventByte, ACodeDesc* descriptor,
                 bool withResult, int32_t* result);
