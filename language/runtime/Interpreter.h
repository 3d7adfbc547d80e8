// The interpreter: the expression evaluator, the statement executor, the method loop
// and the calls of project methods, plug-in routines and built-in commands.
//
// Expressions evaluate strictly from left to right; parentheses group. Errors do not
// unwind: raising one sets the process's stop code, and every loop stops at its next
// line unless the process's error-handler method runs and clears it.
//
// Run context: the record of one method run, on the caller's stack, current for the
// duration of the run. Parameter values are 260-byte records in one handle: record 0
// is the method's result, records 1 ... n the parameters. A record whose reserved byte
// is kTypedSlot keeps its type when assigned (StoreIntoTyped).
#pragma once

#include <string>

#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Types.h"

#include <cstdint>

enum : uint8_t { kTypedSlot = 1 };

// Stack reserves, measured on the running fiber above its limit.
enum : int32_t {
    kMethodStackReserve = 32000,
    kParamsStackReserve = 12000,
    kExpressionStackReserve = 8000,
    kHandlerStackAdjustment = 4000,
};

// Stop codes that are not language errors.
enum : int16_t {
    kStopAborted = 2000,
    kStopInterrupted = 2001,
    kStopTold = -1000,
    kStopSilent = 10001,
    kStopKilled = 4448,
    kStopStackOverflow = -9996,
};

struct RunContext {
    Handle callerContext = nullptr;
    int32_t contextValue = 0;
    int16_t table = 0;
    uint32_t codeDescriptor = 0;
    uint8_t mode = 0;
    bool formObject = false;
    // A structure method's run: its code changes only through the code writers, which
    // tell the runs (see NoteMethodCodeChanged).
    bool structureCode = false;
    int16_t paramCount = 0;
    Handle params = nullptr;
    Handle line = nullptr;
    uint32_t callFrame = 0;
    // Set by the debugger's step over: the next line of this run (or its end) stops.
    bool stepOver = false;
    // The marker of the run's end position (a break's id, or -3 for a step out that
    // returns to it) and that position (line count + 1): set only while debugged.
    int16_t endMarker = 0;
    int16_t endLine = 0;
    // Set by the debugger while the run is stopped: the line the run goes on at (0 the
    // one it stopped at), and that a line of its code was replaced.
    int32_t resumeLine = 0;
    bool codeEdited = false;
    RunContext* previous = nullptr;
    // What an error names: the method's name (empty when it has none) and the number
    // of the line that runs, from 1 (0 before the first).
    std::string name;
    const int32_t* lineNumber = nullptr;
};

// The frame a local variable read or written in `context` is looked up through: 0 (the
// current local table) for the running method's own context, its frame id for the
// context of a method further down the call chain.
inline uint32_t LocalFrameOf(const RunContext* context, const RunContext* running)
{
    return context && context != running ? context->callFrame : 0;
}

struct StatementState {
    int16_t position = 0;
    int16_t errorPosition = 0;
    bool endedAtSeparator = false;
    bool endedAtParen = false;
    Handle line = nullptr;
    RunContext* context = nullptr;
    // The line's token area, read in place while the statement runs (a line is never
    // resized while it runs).
    const uint8_t* area = nullptr;
    int16_t areaLength = 0;
    // The token the last look-ahead read: at `peekAt`, ending at `peekEnd`.
    int16_t peekAt = -1;
    int16_t peekEnd = 0;
    int16_t peekError = 0;
    uint8_t peekKind = 0;
    const uint8_t* peekToken = nullptr;
};

// Points the state at the line's token area (bounded by the handle's size).
void InitStatement(StatementState& state, Handle line);

// --- Operators ------------------------------------------------------------------
// 0 or the error number; the result starts undefined.
int16_t EvalBinaryOperator(const LanguageValue& left, const LanguageValue& right, uint8_t op, LanguageValueRecord& result,
                           bool negateRight);
// EvalBinaryOperator, raising its error at the current token.
void ApplyOperator(bool negate, const LanguageValue& accumulator, uint8_t op, const LanguageValue& operand,
                   LanguageValueRecord& result, StatementState& state);

// --- Expressions --------------------------------------------------------------------
void EvaluateExpression(LanguageValueRecord& out, StatementState& state);
// The next token (block keywords skipped), its position recorded for error reports.
uint8_t NextToken(StatementState& state, const uint8_t** token);
uint8_t PeekToken(StatementState& state, const uint8_t** token);
void RaiseStatementError(StatementState& state, int16_t error);
int32_t ValueToLong(const LanguageValue& value);
void ValueFromLong(int32_t number, LanguageValue& value);
// The one-shot flag that makes the next evaluation stop before an assignment or a
// pointer operator.
void SetStopBeforeAssignment();

// --- Statements --------------------------------------------------------------------
enum : int16_t { kExpressionMode = 0, kStatementMode = 1 };
// Runs a statement (mode 1) or evaluates an expression (mode 0) into `out`; answers
// whether the process is being killed. Without a run context one is built from the
// arguments.
bool ExecuteTokens(Handle contextHandle, int32_t contextValue, Handle line, int16_t mode, LanguageValueRecord& out,
                   int16_t table, uint8_t modeByte, uint32_t codeDescriptor, int16_t paramCount, Handle params,
                   RunContext* context);
void ExecuteStatement(StatementState& state);
bool StoreIntoTyped(LanguageValueRecord& value, LanguageValue& slot, StatementState& state);

// --- Methods ----------------------------------------------------------------------
void CallMethod(const MethodCode* code, int16_t lineCount, Handle callerContext, int32_t contextValue, int16_t table,
                uint8_t mode, uint32_t codeDescriptor, int16_t paramCount, Handle params, int16_t methodNumber);
void CallFormMethod(const MethodCode* code, int16_t lineCount, int16_t formTable, Handle recordContext,
                    uint32_t callingObject, int16_t paramCount, Handle params, int16_t methodNumber);
void RunMethodWithParams(const MethodCode* code, int16_t lineCount, int16_t paramCount, Handle params,
                         int16_t methodNumber);
void ExecuteMethodLines(RunContext& context, int16_t methodNumber, const MethodCode& code, int16_t lineCount);
// Frees the empty local tables kept for the next runs (shut-down, tests).
void ReleaseSpareLocalTables();
// True (and nothing run) when fewer than `reserve` bytes of stack remain; the alert
// is then shown and the stop code set to -9996.
bool StackBelowReserve(int32_t reserve);
void ReportStackOverflow();
void CheckInterrupt();
void CallErrorHandler(ConstStringPtr handlerName);
// A project method the system calls on its own (an error handler, a pending call of
// a form): in a frame of its own on the call chain, without parameters.
void CallProjectMethodInFrame(const MethodCode& code, int16_t resource);
void RaiseLineError(int16_t error, Handle line);
// A new parameter handle of `count` parameters (count + 1 records, all undefined).
Handle NewParameterValues(int16_t count);
// Clears every record and frees the handle.
void DisposeParameterValues(Handle params);
LanguageValueRecord* ParameterRecord(Handle params, int16_t index);

// --- Calls -----------------------------------------------------------------------
// Methods by name: 1-based record index or 0. `withCode` searches only the methods
// whose code exists.
int32_t FindMethodByName(ConstStringPtr name, bool withCode);
int32_t FindMethodByCode(int16_t resource);
// Rebuilds both name indexes (the structure's methods were loaded or changed).
void BuildMethodIndexes();
void FreeMethodIndexes();
int32_t FindExternalRoutine(ConstStringPtr name, bool uppercase);
void FreeExternalIndex();
void CallProjectMethod(StatementState& state, ConstStringPtr name, LanguageValueRecord& result);
void CallExternalRoutine(StatementState& state, const uint8_t* token, LanguageValueRecord& result, bool asStatement);
void CallCommandInExpression(StatementState& state, int16_t command, LanguageValueRecord& result);
void CallCommandStatement(StatementState& state, int16_t command);
// The command-syntax resource ('SYNT' 0) is read on first use and kept; forgetting it
// makes the next call read it again.
void ForgetCommandSyntax();

// The table of named constants (filled at start from the plug-ins' constants
// resources; null until then).
class V7QVariables;
V7QVariables* NamedConstantsTable();
void SetNamedConstantsTable(V7QVariables* table);

// --- Process state of the interpreter -------------------------------------------------
// Installs the interpreter in the runtime: the error raising of the lower files, the
// dispatcher's registers. Called by StartLanguageRuntime.
void StartInterpreter();
// Lets the engine evaluate formulas (sorting by a formula).
void StartEngineFormulas();
