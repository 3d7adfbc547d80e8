// Shared by the interpreter's files; not for other callers.
#pragma once

#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace interp {

// A line of long arithmetic in its decoded form (FastLines.cpp), shared by the runs
// that hold it.
struct FastLine;
// The decoded form of a line's tokens, held for the caller; null when the line has
// another form. Decoded once per line and token bytes.
FastLine* AcquireFastLine(Handle line, const uint8_t* area, int16_t areaLength);
void ReleaseFastLine(FastLine* line);
// Another holder of a decoded line (released by ReleaseFastLine); the line.
FastLine* HoldFastLine(FastLine* line);
// Whether the decoded line calls a method (its time is then not bounded).
bool FastLineCalls(const FastLine& line);
// Whether the line is `$0 := expr` over the parameters and constants alone, which a
// call may work out without starting a run (TryInlinedCall).
bool FastLineInlines(const FastLine& line);
// A call of a structure method whose prepared lines are one such line, worked out in
// place of the run (the slice, interrupt and stack checks as the run makes them);
// false, with nothing done, when the run must be made.
bool TryInlinedCall(const MethodCode& code, const LanguageValue* given, int16_t count, LanguageValueRecord& out);
// The one decoded line of a structure method whose prepared lines are that line alone
// and still stand, with the slice units its run takes; null when the run must be
// made (the lines changed, or the slice would end in it).
FastLine* PreparedInlinedLine(const MethodCode& code, int32_t* cost);
// PreparedInlinedLine whatever the slice holds: the line stands for the rest of the
// run epoch.
FastLine* StandingInlinedLine(const MethodCode& code, int32_t* cost);
// The slice units of a line worked out in place of its run.
void TakeSliceUnits(int32_t cost);
// The method loop's units left to the slice check (see MethodLoop.cpp).
extern int32_t gSliceCountdown;
// Moves on at every outermost run and whenever code is written or freed: within one
// epoch a structure method's code, and the code a method table resource names, stand.
extern uint32_t gRunEpoch;
// Frees the decoded lines (the runtime's end).
void ForgetFastLines();

// The method loop's slice: a check every kSliceUnits units of line cost.
constexpr int32_t kSliceUnits = 64;

// The body of a For loop whose lines are all decoded lines of long arithmetic
// (statements with a variable target, If conditions) or Else, End if and comments, as
// one program over its variables' values (FastLines.cpp). The method loop describes
// the body line by line; the program keeps the decoded lines it reads.
enum : uint8_t {
    kLoopStatement,  // a decoded statement
    kLoopCondition,  // If: on to `jump` when false
    kLoopJump,       // Else: on to `jump`
    kLoopPass,       // End if, a comment, an empty line
};
struct LoopLine {
    uint8_t kind = kLoopPass;
    uint8_t sliceCost = 1;
    FastLine* fast = nullptr;
    Handle line = nullptr;
    int32_t jump = 0;  // a line of the body, or its count for the End for line
};
struct FastLoop;
// The body's program, its End for line and its loop variable named by scope and name
// (31 characters at most); null when a line has another form.
FastLoop* MakeFastLoop(const LoopLine* lines, int32_t count, Handle endFor, uint8_t scope, const uint8_t* name32);
void ReleaseFastLoop(FastLoop* loop);
// Runs the loop from its End for line: the variable stepped by `step` while it stays
// within [first, last], then the body, as the method loop runs them, each variable
// read once when the loop starts and after each slice check, kept as a number while
// the body runs and written back when it stops. Answers kFastLoopEnded when the loop
// is over, the body line the method loop goes on at (its count for the End for line)
// when a value or the run needs the general path, or kFastLoopNotRun when it did not
// start (nothing done). `firstLine` is the body's first line number; `current`, the
// method loop's line, names the line that runs while other processes run.
// Loops that started as one program, counted (what tests look at).
extern uint64_t gFastLoopRuns;
constexpr int32_t kFastLoopEnded = -1;
constexpr int32_t kFastLoopNotRun = -2;
int32_t RunFastLoop(FastLoop& loop, RunContext* context, int32_t* current, int32_t firstLine, int32_t step,
                    int64_t first, int64_t last);
// Runs a decoded line in the mode's way; false, with nothing read or written that the
// general path would not redo, when its values need the general path.
bool RunFastLine(FastLine& line, StatementState& state, int16_t mode, LanguageValueRecord& out);
// RunFastLine of a statement line (its handle and token area) in a run's context.
bool RunFastStatement(FastLine& line, Handle handle, const uint8_t* area, int16_t areaLength, RunContext* context);
// The operator over two longs, as EvalBinaryOperator gives it.
int16_t LongBinaryOperator(int32_t a, int32_t b, uint8_t op, LanguageValueRecord& result);

// Scalars written into a value's 12 bytes (the rest of a full record is left alone),
// as one 8-byte and one 4-byte store so that the copies that follow read them back
// whole.
static_assert(std::endian::native == std::endian::little, "values are written as little-endian words");
inline void PutWords(LanguageValue& v, uint64_t low, uint32_t high)
{
    std::memcpy(v.Bytes(), &low, 8);
    std::memcpy(v.Bytes() + 8, &high, 4);
}
inline void PutHeader(LanguageValue& v, uint8_t type) { PutWords(v, type, 0); }
inline void PutUndefined(LanguageValue& v) { PutWords(v, kLvUndefined, 0); }
inline void PutLong(LanguageValue& v, int32_t n) { PutWords(v, kLvLong | (uint64_t(uint32_t(n)) << 16), 0); }
inline void PutTime(LanguageValue& v, int32_t n) { PutWords(v, kLvTime | (uint64_t(uint32_t(n)) << 16), 0); }
inline void PutBoolean(LanguageValue& v, bool b) { PutWords(v, kLvBoolean | (uint64_t(b ? 1 : 0) << 16), 0); }
inline void PutBits64(LanguageValue& v, uint8_t type, uint64_t bits)
{
    PutWords(v, type | (bits << 16), uint32_t(bits >> 48));
}
inline void PutReal(LanguageValue& v, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    PutBits64(v, kLvReal, bits);
}
inline void PutLong8(LanguageValue& v, int64_t n) { PutBits64(v, kLvLong8, uint64_t(n)); }
inline void PutDate(LanguageValue& v, int16_t d, int16_t m, int16_t y)
{
    PutWords(v, kLvDate | (uint64_t(uint16_t(d)) << 16) | (uint64_t(uint16_t(m)) << 32) | (uint64_t(uint16_t(y)) << 48),
             0);
}
// Moves the 12 bytes (and, for inline strings, the whole record).
inline void MoveValue(LanguageValueRecord& to, const LanguageValueRecord& from)
{
    if (from.type == kLvAlpha || from.type == kLvFixedString)
        std::memcpy(static_cast<void*>(&to), &from, sizeof to);
    else
        std::memcpy(static_cast<void*>(&to), &from, kLanguageValueSize);
}

// ClearValue for the values that own handles; scalars need nothing.
constexpr uint32_t kOwnsNothing = 1u << kLvReal | 1u << kLvLong | 1u << kLvBoolean | 1u << kLvUndefined |
                                  1u << kLvTime | 1u << kLvDate | 1u << kLvInteger | 1u << kLvLong8 |
                                  1u << kLvAlpha | 1u << kLvFixedString;
inline bool OwnsNothing(uint8_t t) { return t < 32 && (kOwnsNothing >> t & 1u); }
inline void ClearOwned(LanguageValue& v)
{
    if (OwnsNothing(v.type))
        return;
    ClearValue(v);
}

// Runs a line of the running method as a statement (mode 1) or evaluates it (mode 0),
// as ExecuteTokens does with a run context, from a state made by InitStatement.
void RunPreparedLine(StatementState& state, int16_t mode, LanguageValueRecord& out, FastLine* fast = nullptr);
// The kind of the first token of a prepared line (block keywords included).
uint8_t FirstKind(const StatementState& state);

// Copies a stored value of `size` bytes (2 to 260) with fixed-size moves for the
// scalar sizes.
inline void CopyStored(void* to, const void* from, int32_t size)
{
    switch (size) {
    case 2: std::memcpy(to, from, 2); break;
    case 4: std::memcpy(to, from, 4); break;
    case 6: std::memcpy(to, from, 6); break;
    case 8: std::memcpy(to, from, 8); break;
    case 10: std::memcpy(to, from, 10); break;
    default: std::memcpy(to, from, size_t(size)); break;
    }
}

// A record whose bytes are not cleared when it is made: the hot paths write its
// header before any use.
union ScratchRecord {
    ScratchRecord() {}
    LanguageValueRecord r;
};

// Appends characters to an accumulator's own text, as concatenation does (at most
// 32,000 characters); false when memory ran out (the text is then unchanged).
bool AppendText(LanguageValue& text, const uint8_t* chars, int32_t count);
// The characters of a text, alpha or fixed-string value of at most 255 characters,
// copied into `copy` (a Pascal string); false for any other value.
bool ShortTextOf(const LanguageValue& v, uint8_t copy[256], const uint8_t** chars, int32_t* count);
// `v := v + s` on a text variable's entry: the characters appended to its own text and
// its change counter moved on. False when memory ran out (the variable as it was).
bool AppendToTextEntrySlow(Handle entry, const uint8_t* chars, int32_t count);
// In line: a few characters onto a text with a body and room below the limit.
inline bool AppendToTextEntry(Handle entry, const uint8_t* chars, int32_t count)
{
    char* stored = *entry + kEntryValue;
    int16_t have;
    uint32_t body32;
    std::memcpy(&have, stored + kLvTextCount, 2);
    std::memcpy(&body32, stored + kLvTextHandle, 4);
    if (have >= 0 && count > 0 && count <= 16 && have + count <= 32000 && body32 != 0) [[likely]] {
        Handle h = TbHandleFrom32(body32);
        TbHandleSetSize(h, have + count);
        if (TbMemErrorGet() != noErr)
            return false;
        char* at = *h + have;
        for (int32_t i = 0; i < count; ++i)
            at[i] = char(chars[i]);
        const int16_t now = int16_t(have + count);
        std::memcpy(*entry + kEntryValue + kLvTextCount, &now, 2);
        uint32_t counter;
        std::memcpy(&counter, *entry + kEntryCounter, 4);
        ++counter;
        std::memcpy(*entry + kEntryCounter, &counter, 4);
        return true;
    }
    return AppendToTextEntrySlow(entry, chars, count);
}

// A name token's name cut to 31 characters.
void CopyTokenName(const uint8_t* token, uint8_t* out32);
// The current run context, or null.
inline RunContext* Current() { return CurrentLanguageProcess().runContext; }
// Record `index` of a run context's parameters; the count was checked against the
// handle when the run began.
inline LanguageValueRecord* ContextParameter(const RunContext& context, int32_t index)
{
    return reinterpret_cast<LanguageValueRecord*>(*context.params + index * kLanguageRecordSize);
}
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
// What a call in a decoded line keeps between its calls: the method its name found
// while the method indexes stand, and the parameter handle of its last call.
struct CallSite {
    uint32_t generation = 0;
    Handle records = nullptr;
    int32_t index = 0;
    Handle params = nullptr;  // free for the next call; null while a call holds it
    int16_t paramsCount = 0;
    // The method's code as MethodCodeOf gave it for `resource`, and the one line a call
    // may work out without a run (held) with its slice units, found in run epoch
    // `codeEpoch` and kept while it stands.
    uint32_t codeEpoch = 0;
    int16_t resource = 0;
    bool hasCode = false;
    MethodCode code;
    FastLine* inlined = nullptr;
    int32_t inlinedCost = 0;
    uint32_t inlinedSerial = 0;  // new for every line held, never 0
    CallSite() = default;
    CallSite(const CallSite&) = delete;
    CallSite& operator=(const CallSite&) = delete;
    ~CallSite();
};
// A project method call whose parameters are given (scalars, slots 1 ...) instead of
// read from the tokens.
void CallProjectMethodWith(StatementState& state, ConstStringPtr name, LanguageValueRecord& result,
                           const LanguageValue* given, int16_t givenCount, CallSite* site = nullptr);
// A record of the method table: 44 bytes, the code's resource at 32, the group at 40.
constexpr int32_t kMethodRecordBytes = 44;
constexpr int32_t kMethodRecordResourceAt = 32;
constexpr int32_t kMethodRecordGroupAt = 40;
// The method name indexes (MethodCalls.cpp): whether they stand, their generation
// (moved on whenever they are freed) and the method table they were built from.
extern bool gIndexesBuilt;
extern uint32_t gIndexGeneration;
extern Handle gIndexedRecords;
// The one decoded line of the structure method a call site names, when
// CallProjectMethodWith would work the call out without a run (TryInlinedCall) but
// for the parameters' values and the slice, and its slice units; null otherwise.
// Checks what the call does before it tries that, from what the site keeps.
FastLine* SiteInlinedLine(const RunContext* caller, ConstStringPtr name, CallSite& site, int32_t* cost);
// CallMethod for a caller that knows how many parameter records the handle holds
// after the result record (kHeldUnknown: measured from the handle).
constexpr int32_t kHeldUnknown = -2;
void CallMethodHolding(const MethodCode* code, int16_t lineCount, Handle callerContext, int32_t contextValue,
                       int16_t table, uint8_t mode, uint32_t codeDescriptor, int16_t paramCount, Handle params,
                       int16_t methodNumber, int32_t held, bool structureCode = false);
// The rest of an expression after its first operand, which `acc` holds.
void ContinueExpression(LanguageValueRecord& acc, StatementState& state);
// Stores a value computed for the line's statement into its variable target, as
// the assignment does (the value is taken over).
void AssignLineValue(StatementState& state, LanguageValueRecord& value);
// Frees the parameter handles kept for the next calls (the runtime's end).
void ReleaseSpareParameterValues();

// The evaluator's own operators, for the operator bodies of the command switch: the
// text comparison (a comparison operator code, the result a boolean), the repetition
// of a text, a date plus (0) or minus (1) days, and two dates compared or subtracted
// (1). 0 or the evaluator's error.
int16_t TextComparison(const LanguageValue& left, const LanguageValue& right, uint8_t op, LanguageValueRecord& result);
void RepeatText(const LanguageValue& text, double count, LanguageValueRecord& result);
int16_t DateAndDays(const LanguageValue& date, double days, uint8_t op, LanguageValueRecord& result);
int16_t DateAndDate(const LanguageValue& a, const LanguageValue& b, uint8_t op, LanguageValueRecord& result);

}  // namespace interp
