// Shared by the interpreter's files; not for other callers.
#pragma once

#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"

#include <cstdint>

namespace interp {

// A name token's name cut to 31 characters.
void CopyTokenName(const uint8_t* token, uint8_t* out32);
// The current run context, or null.
inline RunContext* Current() { return CurrentLanguageProcess().runContext; }
// Copies the current value of a parameter slot (undefined outside 0 ... count).
void ReadParameter(StatementState& state, int32_t number, LanguageValueRecord& out);
// The id of the running method's call frame (locals of this frame).
uint32_t CurrentCallFrame();
// Reads a variable operand (the name token at hand) with its indexes into `out`.
void ReadVariableOperand(StatementState& state, uint8_t kind, const uint8_t* token, LanguageValueRecord& out);
uint8_t ScopeOfKind(uint8_t kind);
bool IsVariableKind(uint8_t kind);
// The table a field written without its table means here.
int16_t ContextTable(const StatementState& state);
// Evaluates the parameters of a call into the slots 1 ... of a new handle.
Handle EvaluateParameters(StatementState& state, int16_t* count);

}  // namespace interp
