#include "language/runtime/Interpreter.h"

#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"

namespace {

// The runtime errors of the values, variables and arrays, at the running line.
void RaisedHere(int16_t code, int16_t, bool silent)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    if (silent) {
        if (process.stopCode == 0)
            process.stopCode = code;
        return;
    }
    RunContext* context = process.runContext;
    ShowRuntimeError(code, context ? context->table : 0, context ? context->line : nullptr, -1, nullptr, 0);
}

}  // namespace

void StartInterpreter()
{
    TheLanguageErrorHook().raised = RaisedHere;
    InstallCommandRegisters();
}
