// The command call record and the command dispatcher: every built-in command and
// function runs by number through CommandDispatcher, which builds the call record,
// selects the body from the number tables (CommandNumbers.h), runs it and yields
// after it.
//
// The registers are the dispatcher's inputs besides the parameters: the caller sets
// the command number and the result record first. They are per process: the
// scheduler's switch keeps each process's own values (a slot of the per-process
// globals).
//
// A body writes its result into the record `result` points to: for a number a long
// when the caller preset type 9, otherwise a real (type 1); a boolean is type 6.
// Bodies run nested language code only after saving CurrentMethodFrame, which they
// restore from `callerFrame`.
#pragma once

#include "language/runtime/LanguageValue.h"

#include <cstdint>
#include <string>

struct RunContext;

struct CommandCall {
    int16_t number = 0;
    LanguageValue* result = nullptr;
    void* fieldTable = nullptr;
    void* fieldData = nullptr;
    int16_t fieldNumber = 0;
    int16_t scratch = 0;
    RunContext* callerFrame = nullptr;
    LanguageValue** params = nullptr;
    int16_t count = 0;

    LanguageValue& Param(int16_t n) const { return *params[n - 1]; }
};

using CommandBody = void (*)(CommandCall& call);
// The compiled-code runtime's entry; never set in this program (see CompiledMode.h).
using CompiledEntry = void (*)(void* externals);

struct CommandRegisters {
    int16_t currentCommandNumber = 0;
    LanguageValue* commandResult = nullptr;
    RunContext* currentMethodFrame = nullptr;
    int16_t commandStatus = 0;
    int16_t pendingLanguageError = 0;
    CompiledEntry compiledCodeEntry = nullptr;
    int16_t compiledRequest = 0;
};

// The running process's registers.
CommandRegisters& Registers();

void CommandDispatcher(LanguageValue** params, int16_t count);

// Stores a numeric result by the preset type: a long for 9, else a real.
void SetNumericResult(LanguageValue& result, double value);
void SetBooleanResult(LanguageValue& result, bool value);

// Raises runtime error N for the running command (at the statement being run).
void ThrowCommandError(int16_t error, CommandCall& call);

// The default folder bracket of the commands that resolve relative paths.
struct DefaultFolderServices {
    // The folder of the open structure file; empty when none is open.
    const char* (*StructureFolder)() = [] { return ""; };
};
inline DefaultFolderServices gDefaultFolderServices;

// The folder in which commands resolve relative file names (the program's own
// notion: the process's working directory is never changed).
const std::string& DefaultFolder();
void SetDefaultFolder(const std::string& folder);

class DefaultFolderGuard {
public:
    DefaultFolderGuard();
    ~DefaultFolderGuard();
    DefaultFolderGuard(const DefaultFolderGuard&) = delete;
    DefaultFolderGuard& operator=(const DefaultFolderGuard&) = delete;

private:
    std::string fSaved;
};

// The scheduler's yields around a command (the process's slice check after it, the
// unconditional yield before the few commands that yield first).
struct DispatcherYields {
    void (*afterCommand)() = nullptr;   // null: YieldIfSliceOver
    void (*beforeCommand)() = nullptr;  // null: YieldProcess
};
inline DispatcherYields gDispatcherYields;

// Installs the registers' per-process slot (the program's start).
void InstallCommandRegisters();
