// The method execution loop: the stack check, the run context and a fresh local
// table per run, the control-flow stack of the structured form, the linked form, and
// the process's error-handler method.
#include "app/Scheduler.h"
#include "framework/memory/LastError.h"
#include "host/Fiber.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace interp;

int32_t interp::gSliceCountdown = 0;
// A structure method's lines found unchanged in this epoch are not compared again:
// within one run its code changes only through the code writers.
uint32_t interp::gRunEpoch = 1;

namespace {

enum : int16_t {
    kErrForVariable = 45,
    kErrNotBoolean = 55,
};

constexpr double kForTolerance = 0.000001;
// The slice check reads the clock, so it is made every few lines: a line of any kind
// costs kLineCost, a line whose time is bounded (a block keyword, a decoded line of
// long arithmetic) costs 1; a check every kSliceUnits (InterpreterInternal.h).
constexpr int32_t kLineCost = 4;

struct FlowEntry {
    int16_t line = 0;
    const uint8_t* token = nullptr;  // the loop variable's token in the For line
    uint8_t name[32] = {};
    uint8_t scope = 0;
    uint8_t started = 0;
    // The loop variable's entry while its table keeps its entries.
    V7QVariables* table = nullptr;
    uint32_t generation = 0;
    Handle entry = nullptr;
    double step = 1.0;
    double end = 0.0;
    int32_t longStep = 1;  // the step rounded, for long and time variables
    // The whole numbers the loop goes on at, as the comparison with `end` gives them.
    int64_t longFirst = INT64_MIN;
    int64_t longLast = INT64_MAX;
    // Its body's program did not start: the rest of this loop runs line by line.
    bool slowOnly = false;
};

// A method's lines as a run reads them: each line's handle, token area and first kind,
// and its decoded form. Kept between runs of the same code and shared by the runs in
// progress; a run uses it only while the code's line handles, their token areas and
// the token bytes are those it was read from (code may be edited in place).
struct PreparedLine {
    Handle line;
    const uint8_t* area;
    int16_t areaLength;
    uint8_t firstKind;
    uint8_t sliceCost;
    FastLine* fast;    // held by the prepared form
    int32_t forward;   // the block search's answer from this line; -1 until asked
    int32_t tokensAt;  // where the line's token bytes start in `tokens`
    // An End for line's body as one program (held), made the first time it is asked
    // for the body from line `loopFrom`; null when the body has another form.
    FastLoop* loop;
    int32_t loopFrom;
    bool loopMade;
};

struct PreparedRun {
    int32_t users = 1;  // the cache's reference and each run's
    Handle codeLines = nullptr;
    int16_t codeCount = 0;
    int16_t lineCount = 0;  // the run's count the lines were read for
    int32_t count = 0;
    uint32_t epoch = 0;  // gRunEpoch when the lines were last found unchanged
    FastLine* inlined = nullptr;  // the one line, when a call may work it out alone
    std::vector<uint32_t> slots;  // the line handles as the code held them
    std::vector<PreparedLine> lines;
    std::vector<uint8_t> tokens;

    PreparedRun() = default;
    PreparedRun(const PreparedRun&) = delete;
    PreparedRun& operator=(const PreparedRun&) = delete;
    ~PreparedRun()
    {
        for (PreparedLine& p : lines) {
            ReleaseFastLoop(p.loop);
            ReleaseFastLine(p.fast);
        }
    }
};

void ReleasePreparedRun(PreparedRun* run)
{
    if (run && --run->users == 0)
        delete run;
}

constexpr size_t kPreparedSlots = 256;
PreparedRun* gPrepared[kPreparedSlots] = {};

struct Loop {
    RunContext* context = nullptr;
    const MethodCode* code = nullptr;
    int32_t count = 0;
    int32_t current = 1;
    int16_t lineCount = 0;  // the run's, to read the lines again
    std::vector<FlowEntry> flow;
    PreparedRun* run = nullptr;  // held while the run lasts
    PreparedLine* lines = nullptr;

    Loop() = default;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    ~Loop() { ReleasePreparedRun(run); }
};

// Lines that run as a statement or a condition (the others are block keywords).
bool RunsTokens(uint8_t kind)
{
    switch (kind) {
    case kTokEnd:
    case kTokEndIf:
    case kTokEndCase:
    case kTokComment:
    case kTokElse:
    case kTokCase:
    case kTokEndWhile:
    case kTokRepeat:
    case kTokFor:
    case kTokEndFor: return false;
    default: return true;
    }
}

uint32_t SlotOf(const MethodCode& code, int32_t i)
{
    uint32_t slot;
    std::memcpy(&slot, *code.lines + i * 4, 4);
    return slot;
}

PreparedRun* Prepare(const MethodCode& code, int32_t count)
{
    auto* run = new PreparedRun;
    run->codeLines = code.lines;
    run->count = count;
    run->slots.resize(size_t(count));
    run->lines.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        PreparedLine& p = run->lines[size_t(i)];
        // count is within the code's lines.
        uint32_t slot = SlotOf(code, i);
        run->slots[size_t(i)] = slot;
        StatementState state;
        InitStatement(state, TbHandleFrom32(slot));
        p.line = state.line;
        p.area = state.area;
        p.areaLength = state.areaLength;
        p.tokensAt = int32_t(run->tokens.size());
        if (state.area)
            run->tokens.insert(run->tokens.end(), state.area, state.area + state.areaLength);
        p.firstKind = FirstKind(state);
        p.fast = RunsTokens(p.firstKind) ? AcquireFastLine(state.line, state.area, state.areaLength) : nullptr;
        p.forward = -1;
        p.loop = nullptr;
        p.loopFrom = 0;
        p.loopMade = false;
        const bool bounded = p.firstKind == kTokEnd || p.firstKind == kTokEndIf || p.firstKind == kTokEndCase ||
                             p.firstKind == kTokComment || p.firstKind == kTokElse || p.firstKind == kTokEndWhile ||
                             p.firstKind == kTokRepeat || p.firstKind == kTokEndFor ||
                             (p.fast && !FastLineCalls(*p.fast));
        p.sliceCost = bounded ? 1 : kLineCost;
    }
    if (count == 1 && run->lines[0].fast && FastLineInlines(*run->lines[0].fast))
        run->inlined = run->lines[0].fast;
    return run;
}

// Whether the code still holds the lines, areas and tokens the run was prepared from.
bool StillPrepared(const PreparedRun& run, const MethodCode& code, int32_t count)
{
    if (run.codeLines != code.lines || run.count != count)
        return false;
    if (count > 0 && std::memcmp(run.slots.data(), *code.lines, size_t(count) * 4) != 0)
        return false;
    for (const PreparedLine& p : run.lines) {
        StatementState state;
        InitStatement(state, p.line);
        if (state.area != p.area || state.areaLength != p.areaLength)
            return false;
        if (p.areaLength > 0 && std::memcmp(run.tokens.data() + p.tokensAt, p.area, size_t(p.areaLength)) != 0)
            return false;
    }
    return true;
}

// The slot's lines compared with the code and read again when they differ.
[[gnu::noinline]] void CheckPrepared(PreparedRun*& slot, const MethodCode& code, int16_t lineCount)
{
    int32_t count = lineCount < 0 ? -int32_t(lineCount) : lineCount;
    count = std::min(count, MethodLineCount(code));
    if (!slot || !StillPrepared(*slot, code, count)) {
        ReleasePreparedRun(slot);
        slot = Prepare(code, count);
    }
    slot->codeCount = code.count;
    slot->lineCount = lineCount;
    slot->epoch = gRunEpoch;
}

[[gnu::always_inline]] inline void ReadLines(Loop& loop, int16_t lineCount)
{
    const MethodCode& code = *loop.code;
    PreparedRun*& slot = gPrepared[(reinterpret_cast<uintptr_t>(code.lines) >> 3) % kPreparedSlots];
    const bool trusted = slot && loop.context->structureCode && slot->epoch == gRunEpoch &&
                         slot->codeLines == code.lines && slot->codeCount == code.count &&
                         slot->lineCount == lineCount;
    if (!trusted)
        CheckPrepared(slot, code, lineCount);
    ++slot->users;
    loop.lineCount = lineCount;
    loop.run = slot;
    loop.count = slot->count;
    loop.lines = slot->lines.data();
}

Handle LineAt(const Loop& loop, int32_t number) { return loop.lines[number - 1].line; }

uint8_t KindAt(const Loop& loop, int32_t number) { return loop.lines[number - 1].firstKind; }

void PrepareState(const Loop& loop, int32_t number, StatementState& state)
{
    const PreparedLine& p = loop.lines[number - 1];
    state.line = p.line;
    state.area = p.area;
    state.areaLength = p.areaLength;
    state.context = loop.context;
}

// A condition line's value: true only for a true boolean; a value of another type is
// error 55 when the structure asks for strict conditions.
bool Condition(Loop& loop, int32_t number)
{
    ScratchRecord record;
    LanguageValueRecord& v = record.r;
    StatementState state;
    PrepareState(loop, number, state);
    Handle line = state.line;
    FastLine* fast = loop.lines[number - 1].fast;
    if (!fast || !RunFastLine(*fast, state, kExpressionMode, v))
        RunPreparedLine(state, kExpressionMode, v);
    bool result = v.type == kLvBoolean && v.Boolean();
    if (v.type != kLvBoolean && CurrentLanguageProcess().stopCode == 0 && gInterpreterServices.StrictConditions())
        RaiseLineError(kErrNotBoolean, line);
    ClearOwned(v);
    return result;
}

// From line `from`, the line of the matching closing keyword at depth 0; 0 when none.
int32_t FindForward(const Loop& loop, int32_t from, uint8_t open, uint8_t close, bool elseEnds)
{
    int32_t depth = 0;
    for (int32_t n = from; n <= loop.count; ++n) {
        uint8_t k = KindAt(loop, n);
        if (open == kTokIf && (k == kTokIf || k == kTokCase)) {
            ++depth;
        } else if (open == kTokIf && (k == kTokEndIf || k == kTokEndCase)) {
            if (depth == 0 && k == kTokEndIf)
                return n;
            --depth;
        } else if (open != kTokIf && k == open) {
            ++depth;
        } else if (open != kTokIf && k == close) {
            if (depth == 0)
                return n;
            --depth;
        } else if (elseEnds && depth == 0 && k == kTokElse) {
            return n;
        }
    }
    return 0;
}

// FindForward from the line after `number`, asked once per line and run (the kinds
// of a run's lines do not change).
int32_t ForwardFrom(Loop& loop, int32_t number, uint8_t open, uint8_t close, bool elseEnds)
{
    int32_t& known = loop.lines[number - 1].forward;
    if (known < 0)
        known = FindForward(loop, number + 1, open, close, elseEnds);
    return known;
}

// The Case scan from the line after the Case line: the line to continue at.
int32_t ScanCase(Loop& loop, int32_t from)
{
    int32_t depth = 0;
    for (int32_t n = from; n <= loop.count; ++n) {
        uint8_t k = KindAt(loop, n);
        if (k == kTokIf || k == kTokCase) {
            ++depth;
        } else if (k == kTokEndIf) {
            if (depth > 0)
                --depth;
        } else if (k == kTokEndCase) {
            if (depth == 0)
                return n + 1;
            --depth;
        } else if (depth == 0 && k == kTokElse) {
            return n + 1;
        } else if (depth == 0 && k == kTokCaseBranch) {
            if (Condition(loop, n))
                return n + 1;
            if (CurrentLanguageProcess().stopCode != 0)
                return n + 1;
        }
    }
    return 0;
}

double AsReal(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return v.Real();
    case kLvLong:
    case kLvTime: return double(v.Long());
    case kLvInteger: return double(v.Integer());
    case kLvLong8: return double(v.Long8());
    default: return 0.0;
    }
}

// Stores a number into the loop variable, converted to its type.
void WriteLoopVariable(const FlowEntry& entry, double value, const LanguageValue& current)
{
    LanguageValueRecord v;
    switch (current.type) {
    case kLvLong: v = MakeLong(int32_t(int64_t(value))); break;
    case kLvTime: v = MakeTime(int32_t(int64_t(value))); break;
    case kLvInteger: v = MakeInteger(int16_t(int32_t(value))); break;
    case kLvLong8: v = MakeLong8(int64_t(value)); break;
    default: v = MakeReal(value); break;
    }
    SetVariableTypedByName(nullptr, entry.scope, entry.name, v, false);
}

// The bounds of the whole numbers n for which the end test (`GoesOn`) holds: a step
// below 0 goes on while !(n < end - tolerance), any other while !(n > end +
// tolerance); a limit that is not a number never stops it.
void SetLongBounds(FlowEntry& e)
{
    e.longFirst = INT64_MIN;
    e.longLast = INT64_MAX;
    if (e.step < 0) {
        const double limit = e.end - kForTolerance;
        if (limit > double(INT32_MAX))
            e.longFirst = int64_t(INT32_MAX) + 1;
        else if (limit > double(INT32_MIN))
            e.longFirst = int64_t(std::ceil(limit));
    } else {
        const double limit = e.end + kForTolerance;
        if (limit < double(INT32_MIN))
            e.longLast = int64_t(INT32_MIN) - 1;
        else if (limit < double(INT32_MAX))
            e.longLast = int64_t(std::floor(limit));
    }
}

// The For line: the entry's variable, start, end and step.
void StartFor(Loop& loop, Handle line, FlowEntry& entry)
{
    StatementState state;
    InitStatement(state, line);
    state.context = loop.context;
    const uint8_t* token;  // the keyword is skipped by the reader
    RunContext* saved = CurrentLanguageProcess().runContext;
    CurrentLanguageProcess().runContext = loop.context;
    loop.context->line = line;
    uint8_t kind = NextToken(state, &token);
    if (kind == kTokOpenParen)
        kind = NextToken(state, &token);
    if (!IsVariableKind(kind)) {
        RaiseStatementError(state, kErrForVariable);
        CurrentLanguageProcess().runContext = saved;
        return;
    }
    CopyTokenName(token, entry.name);
    entry.scope = ScopeOfKind(kind);
    entry.token = token;
    const uint8_t* next;
    uint8_t after = PeekToken(state, &next);
    if (after == kTokOpenBrace || after == kTokPointer || after == kTokOpenBracket) {
        RaiseStatementError(state, kErrForVariable);
        CurrentLanguageProcess().runContext = saved;
        return;
    }
    for (int part = 0; part < 3 && CurrentLanguageProcess().stopCode == 0; ++part) {
        if (NextToken(state, &next) != kTokSeparator)
            break;
        LanguageValueRecord v;
        EvaluateExpression(v, state);
        if (part == 0) {
            LanguageValueRecord current;
            GetVariable(entry.scope, entry.name, current, 0);
            if (current.type == kLvUndefined || current.type == v.type) {
                LanguageValueRecord copy;
                DuplicateValue(v, copy);
                SetVariableTypedByName(nullptr, entry.scope, entry.name, copy, false);
                ClearValue(copy);
            } else {
                WriteLoopVariable(entry, AsReal(v), current);
            }
        } else if (part == 1) {
            entry.end = AsReal(v);
        } else {
            entry.step = AsReal(v);
        }
        ClearValue(v);
        if (!state.endedAtSeparator) {
            // The expression ended at the closing parenthesis: step back so that the
            // next round sees it.
            break;
        }
        state.position = int16_t(state.position - 2);
    }
    entry.longStep = RealToLong(entry.step);
    SetLongBounds(entry);
    CurrentLanguageProcess().runContext = saved;
}

// End for: true when the loop goes on.
bool EndForPass(FlowEntry& entry, LanguageProcessState& process)
{
    // A long loop variable is stepped in place in its entry.
    if (entry.started && entry.token && !RunningCompiledCode()) {
        V7QVariables* table = entry.scope == kScopeLocal ? process.localTable : VariableTable(nullptr, entry.scope);
        Handle variable = nullptr;
        if (table && entry.table == table && entry.generation == table->Generation() && entry.entry && *entry.entry) {
            variable = entry.entry;
        } else if (table) {
            variable = table->FindEntry(entry.name);
            entry.table = table;
            entry.generation = table->Generation();
            entry.entry = variable;
        }
        if (variable && reinterpret_cast<uint8_t*>(*variable)[kEntryValue] == kLvLong) {
            int32_t current;
            std::memcpy(&current, *variable + kEntryValue + kLvPayload, 4);
            int32_t next = int32_t(uint32_t(current) + uint32_t(entry.longStep));
            std::memcpy(*variable + kEntryValue + kLvPayload, &next, 4);
            if (next != current) {
                uint32_t counter;
                std::memcpy(&counter, *variable + kEntryCounter, 4);
                ++counter;
                std::memcpy(*variable + kEntryCounter, &counter, 4);
            }
            return next >= entry.longFirst && next <= entry.longLast;
        }
    }
    LanguageValueRecord v;
    GetVariable(entry.scope, entry.name, v, 0);
    double value;
    if (entry.started) {
        if (v.type == kLvLong || v.type == kLvTime) {
            int32_t next = int32_t(uint32_t(v.Long()) + uint32_t(entry.longStep));
            LanguageValueRecord w = v.type == kLvLong ? MakeLong(next) : MakeTime(next);
            SetVariableTypedByName(nullptr, entry.scope, entry.name, w, false);
            value = double(next);
        } else {
            value = AsReal(v) + entry.step;
            WriteLoopVariable(entry, value, v);
        }
    } else {
        entry.started = 1;
        value = AsReal(v);
    }
    if (entry.step < 0)
        return !(value < entry.end - kForTolerance);
    return !(value > entry.end + kForTolerance);
}

bool IgnoredStopCode(int16_t code)
{
    return code == kStopAborted || code == kStopInterrupted || code == kStopSilent || code == kStopTold;
}

void HandleErrorAfterLine()
{
    LanguageProcessState& process = CurrentLanguageProcess();
    const bool pending = process.handlerPending;
    process.handlerPending = false;
    if (process.stopCode == 0 && pending && process.handlerInstalled && !process.beingKilled) {
        CallErrorHandler(process.handlerName);
        return;
    }
    if (process.stopCode == 0 || !process.handlerInstalled || IgnoredStopCode(process.stopCode) || process.beingKilled)
        return;
    int32_t savedAdjustment = process.stackAdjustment;
    if (process.stopCode == kStopStackOverflow)
        process.stackAdjustment = kHandlerStackAdjustment;
    CallErrorHandler(process.handlerName);
    process.stackAdjustment = savedAdjustment;
}

bool Running()
{
    LanguageProcessState& process = CurrentLanguageProcess();
    return process.stopCode == 0 && !process.beingKilled;
}

// The debugger's look at a line before it runs: its break marker, then the stop point.
[[gnu::noinline]] void DebuggerAtLine(Loop& loop, Handle line, uint8_t kind, int16_t marker)
{
    if (!gDebuggerHookServices.LineHook(*loop.context, marker, line) && marker != 0)
        std::memset(*line, 0, 2);
    gDebuggerHookServices.StopPoint(*loop.context, loop.current, kind);
}

// The debugger changed the run while it was stopped: a line edited (the lines are read
// again, the old ones stay with the code until it goes) or the line to go on at moved.
// False when the run goes on at its end position (nothing more runs).
[[gnu::noinline]] bool ResumeAfterDebugger(Loop& loop)
{
    RunContext& context = *loop.context;
    if (context.codeEdited) {
        context.codeEdited = false;
        ReleasePreparedRun(loop.run);
        loop.run = nullptr;
        ReadLines(loop, loop.lineCount);
    }
    if (context.resumeLine != 0) {
        loop.current = std::clamp<int32_t>(context.resumeLine, 1, loop.count + 1);
        context.resumeLine = 0;
    }
    return loop.current >= 1 && loop.current <= loop.count;
}

// A block keyword's line (any line but a statement and End for): the line to go on
// at, 0 to end the run.
[[gnu::noinline]] int32_t BlockLine(Loop& loop, int32_t current, Handle line, uint8_t kind)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    int32_t next = current + 1;
    switch (kind) {
    case kTokEnd:
    case kTokEndIf:
    case kTokEndCase:
    case kTokComment:
        break;
    case kTokIf:
        if (!Condition(loop, current) && process.stopCode == 0) {
            int32_t found = ForwardFrom(loop, current, kTokIf, kTokEndIf, true);
            next = found ? found + 1 : 0;
        }
        break;
    case kTokElse: {
        int32_t found = ForwardFrom(loop, current, kTokIf, kTokEndIf, false);
        next = found ? found + 1 : 0;
        break;
    }
    case kTokCase:
        next = ScanCase(loop, current + 1);
        break;
    case kTokCaseBranch: {
        int32_t found = ForwardFrom(loop, current, kTokCase, kTokEndCase, false);
        next = found ? found + 1 : 0;
        break;
    }
    case kTokWhile:
        if (Condition(loop, current)) {
            FlowEntry e;
            e.line = int16_t(current);
            loop.flow.push_back(e);
        } else if (process.stopCode == 0) {
            int32_t found = ForwardFrom(loop, current, kTokWhile, kTokEndWhile, false);
            next = found ? found + 1 : 0;
        }
        break;
    case kTokEndWhile:
        if (loop.flow.empty()) {
            next = 0;
        } else {
            next = loop.flow.back().line;
            loop.flow.pop_back();
        }
        break;
    case kTokRepeat: {
        FlowEntry e;
        e.line = int16_t(current);
        loop.flow.push_back(e);
        break;
    }
    case kTokUntil:
        if (loop.flow.empty()) {
            next = 0;
        } else if (Condition(loop, current) || process.stopCode != 0) {
            loop.flow.pop_back();
        } else {
            next = loop.flow.back().line + 1;
        }
        break;
    case kTokFor: {
        FlowEntry e;
        e.line = int16_t(current + 1);
        StartFor(loop, line, e);
        loop.flow.push_back(e);
        int32_t found = ForwardFrom(loop, current, kTokFor, kTokEndFor, false);
        next = found ? found : 0;
        break;
    }
    default:
        break;
    }
    return next;
}

bool IsBlockKeyword(uint8_t kind)
{
    switch (kind) {
    case kTokEnd:
    case kTokEndIf:
    case kTokEndCase:
    case kTokComment:
    case kTokIf:
    case kTokElse:
    case kTokCase:
    case kTokCaseBranch:
    case kTokWhile:
    case kTokEndWhile:
    case kTokRepeat:
    case kTokUntil:
    case kTokFor:
    case kTokEndFor: return true;
    default: return false;
    }
}

// The body of the For loop `entry` whose End for line is `endFor`, as one program:
// made the first time the line asks for it; null when the body has another form.
FastLoop* LoopProgram(Loop& loop, int32_t endFor, const FlowEntry& entry)
{
    PreparedLine& p = loop.lines[endFor - 1];
    if (p.loopMade)
        return p.loopFrom == entry.line ? p.loop : nullptr;
    p.loopMade = true;
    p.loopFrom = entry.line;
    const int32_t count = endFor - entry.line;
    if (entry.line < 1 || count <= 0)
        return nullptr;
    std::vector<LoopLine> body(static_cast<size_t>(count));
    for (int32_t n = entry.line; n < endFor; ++n) {
        LoopLine& l = body[size_t(n - entry.line)];
        const PreparedLine& q = loop.lines[n - 1];
        l.line = q.line;
        l.sliceCost = q.sliceCost;
        l.fast = q.fast;
        int32_t found = 0;
        switch (q.firstKind) {
        case kTokIf:
            l.kind = kLoopCondition;
            found = ForwardFrom(loop, n, kTokIf, kTokEndIf, true);
            break;
        case kTokElse:
            l.kind = kLoopJump;
            found = ForwardFrom(loop, n, kTokIf, kTokEndIf, false);
            break;
        case kTokEndIf:
        case kTokComment:
        case kTokEnd:
            l.kind = kLoopPass;
            break;
        default:
            if (IsBlockKeyword(q.firstKind))
                return nullptr;
            l.kind = kLoopStatement;
            break;
        }
        if (l.kind == kLoopCondition || l.kind == kLoopJump) {
            if (found == 0 || found >= endFor)
                return nullptr;
            l.jump = found + 1 - entry.line;
        }
    }
    p.loop = MakeFastLoop(body.data(), count, p.line, entry.scope, entry.name);
    return p.loop;
}

// End for: the line to go on at (0 to end the run). A body that is one program runs
// as one; otherwise, or when it cannot start, the variable is stepped here.
[[gnu::always_inline]] inline int32_t EndForLine(Loop& loop, LanguageProcessState& process)
{
    const int32_t endFor = loop.current;
    if (loop.flow.empty())
        return 0;
    FlowEntry& e = loop.flow.back();
    if (e.started && e.token && !e.slowOnly) {
        FastLoop* program = LoopProgram(loop, endFor, e);
        const int32_t fast = program ? RunFastLoop(*program, loop.context, &loop.current, e.line, e.longStep,
                                                   e.longFirst, e.longLast)
                                     : kFastLoopNotRun;
        if (fast == kFastLoopEnded) {
            loop.flow.pop_back();
            return endFor + 1;
        }
        if (fast >= 0)
            return e.line + fast;
        e.slowOnly = true;
    }
    if (EndForPass(e, process))
        return e.line;
    loop.flow.pop_back();
    return endFor + 1;
}

void StructuredLoop(Loop& loop)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    loop.current = 1;
    while (loop.current >= 1 && loop.current <= loop.count && process.stopCode == 0 && !process.beingKilled) {
        const PreparedLine* prepared = &loop.lines[loop.current - 1];
        // The slice check reads the clock: made every few lines, a slice ends at most
        // a few statements late.
        gSliceCountdown -= prepared->sliceCost;
        if (gSliceCountdown <= 0) {
            gSliceCountdown = kSliceUnits;
            YieldIfSliceOver();
        }
        process.interruptPending = false;
        Handle line = prepared->line;
        uint8_t kind = prepared->firstKind;
        int32_t next = loop.current + 1;
        if (gDebuggerHookServices.LineHook) [[unlikely]] {
            // A line handle always holds its header; the marker is its first word.
            int16_t marker = 0;
            if (line && *line)
                std::memcpy(&marker, *line, 2);
            if (marker != 0 || gDebuggerAttention != 0 || loop.context->stepOver) {
                DebuggerAtLine(loop, line, kind, marker);
                if (loop.context->codeEdited || loop.context->resumeLine != 0) [[unlikely]] {
                    if (!ResumeAfterDebugger(loop) && process.stopCode == 0)
                        continue;
                    prepared = &loop.lines[loop.current - 1];
                    line = prepared->line;
                    kind = prepared->firstKind;
                    next = loop.current + 1;
                }
            }
        }
        if (process.stopCode == 0) {
            if (kind == kTokEndFor) {
                next = EndForLine(loop, process);
            } else if (IsBlockKeyword(kind)) {
                next = BlockLine(loop, loop.current, line, kind);
            } else {
                FastLine* fast = prepared->fast;
                if (!fast || !RunFastStatement(*fast, line, prepared->area, prepared->areaLength, loop.context)) {
                    StatementState state;
                    state.line = line;
                    state.area = prepared->area;
                    state.areaLength = prepared->areaLength;
                    state.context = loop.context;
                    ScratchRecord unused;
                    RunPreparedLine(state, kStatementMode, unused.r);
                }
                if (process.abortRequested || process.interruptPending)
                    CheckInterrupt();
            }
        }
        if (process.stopCode != 0 || process.handlerPending)
            HandleErrorAfterLine();
        loop.current = next;
    }
}

int16_t Header16(Handle line, int32_t offset)
{
    int16_t v = 0;
    if (line && *line && TbHandleGetSize(line) >= offset + 2)
        std::memcpy(&v, *line + offset, 2);
    return v;
}

void LinkedLoop(Loop& loop)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    loop.current = 1;
    while (loop.current >= 1 && loop.current <= loop.count && Running()) {
        YieldIfSliceOver();
        Handle line = LineAt(loop, loop.current);
        int32_t next = Header16(line, 0);
        if (process.stopCode == 0) {
            bool test = line && *line && TbHandleGetSize(line) > 6 && (*line)[6] == 1;
            if (test) {
                if (Condition(loop, loop.current))
                    next = Header16(line, 4);
            } else {
                LanguageValueRecord unused;
                ExecuteTokens(nullptr, 0, line, kStatementMode, unused, 0, 0, 0, 0, nullptr, loop.context);
                CheckInterrupt();
            }
        }
        if ((process.stopCode != 0 || process.handlerPending) && process.handlerInstalled)
            HandleErrorAfterLine();
        loop.current = next;
    }
}

V7QVariables* gNamedConstants = nullptr;

// Empty local tables of ended runs that nobody else holds, for the next runs.
constexpr size_t kSpareTables = 8;
V7QVariables* gSpareTables[kSpareTables] = {};
size_t gSpareCount = 0;

V7QVariables* NewLocalTable()
{
    if (gSpareCount > 0)
        return gSpareTables[--gSpareCount];
    return new V7QVariables;
}

void ReleaseLocalTable(V7QVariables* table)
{
    if (table->GetRefCount() == 1 && table->Count() == 0 && gSpareCount < kSpareTables) {
        gSpareTables[gSpareCount++] = table;
        return;
    }
    table->Release();
}

// The lines of a run, in the frame of the call that asks for it.
[[gnu::always_inline]] inline void ExecuteLines(RunContext& context, int16_t, const MethodCode& code, int16_t lineCount)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    V7QVariables* savedLocals = process.localTable;
    V7QVariables* locals = NewLocalTable();
    process.localTable = locals;
    bool isHandler = false;
    if (process.handlerStarting) {
        isHandler = true;
        process.handlerStarting = false;
        process.handlerInstalled = false;
        // An error that stopped nothing left only its code.
        SetErrorVariable(process.stopCode != 0 ? process.stopCode : process.handlerCode);
        process.handlerCode = 0;
        process.stopCode = 0;
    }
    Loop loop;
    loop.context = &context;
    loop.code = &code;
    context.lineNumber = &loop.current;
    ReadLines(loop, lineCount);
    int32_t endBreak = 0;
    const bool debugged = gDebuggerHookServices.EnterMethodFrame != nullptr;
    if (debugged) [[unlikely]] {
        gDebuggerHookServices.EnterMethodFrame(context);
        context.endLine = int16_t(loop.count + 1);
        endBreak = gDebuggerHookServices.MethodEndBreak(context, context.endLine);
        context.endMarker = int16_t(endBreak);
    }
    if (lineCount < 0)
        StructuredLoop(loop);
    else if (lineCount > 0)
        LinkedLoop(loop);
    if (debugged) [[unlikely]] {
        // The method's end position: its end break, and a last stop there.
        if (lineCount < 0 && process.stopCode == 0 && !process.beingKilled) {
            if (!gDebuggerHookServices.LineHook(context, context.endMarker, nullptr))
                context.endMarker = 0;
            loop.current = loop.count + 1;
            gDebuggerHookServices.StopPoint(context, loop.current, 0);
        }
        gDebuggerHookServices.MethodExit(endBreak);
        gDebuggerHookServices.LeaveMethodFrame();
    }
    if (isHandler && process.stopCode != kStopAborted && process.stopCode != kStopInterrupted &&
        process.stopCode != kStopTold)
        process.handlerInstalled = true;
    process.localTable = savedLocals;
    ReleaseLocalTable(locals);
}

[[gnu::always_inline]] inline void RunInContext(const MethodCode* code, int16_t lineCount, Handle callerContext,
                                              int32_t contextValue, int16_t table, uint8_t mode,
                                              uint32_t codeDescriptor, int16_t paramCount, Handle params,
                                              int16_t methodNumber, bool formObject, int32_t held = kHeldUnknown,
                                              bool structureCode = false)
{
    if (!code)
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    RunContext context;
    context.callerContext = callerContext;
    context.contextValue = contextValue;
    context.table = table < 0 ? int16_t(-table) : table;
    context.mode = mode;
    context.codeDescriptor = codeDescriptor;
    // The parameters the handle really holds (record 0 is the result).
    if (held == kHeldUnknown)
        held = params ? TbHandleGetSize(params) / kLanguageRecordSize - 1 : -1;
    context.paramCount = int16_t(std::min<int32_t>(paramCount, held));
    context.params = held >= 0 ? params : nullptr;
    context.formObject = formObject;
    context.structureCode = structureCode;
    context.previous = process.runContext;
    context.name.swap(process.nextRunName);
    process.nextRunName.clear();
    if (!context.previous)
        ++gRunEpoch;
    process.runContext = &context;
    ExecuteLines(context, methodNumber, *code, lineCount);
    process.runContext = context.previous;
}

}  // namespace

void ReleaseSpareLocalTables()
{
    while (gSpareCount > 0)
        gSpareTables[--gSpareCount]->Release();
    for (PreparedRun*& run : gPrepared) {
        ReleasePreparedRun(run);
        run = nullptr;
    }
    ForgetFastLines();
    ReleaseSpareParameterValues();
}

void NoteMethodCodeChanged() { ++gRunEpoch; }

FastLine* interp::StandingInlinedLine(const MethodCode& code, int32_t* cost)
{
    // The lines as a structure method's run would trust them.
    PreparedRun* run = gPrepared[(reinterpret_cast<uintptr_t>(code.lines) >> 3) % kPreparedSlots];
    if (!run || !run->inlined || run->epoch != gRunEpoch || run->codeLines != code.lines ||
        run->codeCount != code.count || run->lineCount != code.count || run->count != 1)
        return nullptr;
    *cost = run->lines[0].sliceCost;
    return run->inlined;
}

FastLine* interp::PreparedInlinedLine(const MethodCode& code, int32_t* cost)
{
    int32_t c = 0;
    FastLine* line = StandingInlinedLine(code, &c);
    // A slice that would end here ends in the run.
    if (!line || gSliceCountdown - c <= 0)
        return nullptr;
    *cost = c;
    return line;
}

void interp::TakeSliceUnits(int32_t cost) { gSliceCountdown -= cost; }

V7QVariables* NamedConstantsTable() { return gNamedConstants; }
void SetNamedConstantsTable(V7QVariables* table) { gNamedConstants = table; }

bool StackBelowReserve(int32_t reserve)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    if (FiberRemainingStack() >= intptr_t(reserve - process.stackAdjustment))
        return false;
    ReportStackOverflow();
    return true;
}

void ReportStackOverflow()
{
    LanguageProcessState& process = CurrentLanguageProcess();
    AlertDialog999();
    process.stopCode = kStopStackOverflow;
    SetLastError(kStopStackOverflow);
}

void CallMethod(const MethodCode* code, int16_t lineCount, Handle callerContext, int32_t contextValue, int16_t table,
                uint8_t mode, uint32_t codeDescriptor, int16_t paramCount, Handle params, int16_t methodNumber)
{
    CallMethodHolding(code, lineCount, callerContext, contextValue, table, mode, codeDescriptor, paramCount, params,
                      methodNumber, kHeldUnknown);
}

void interp::CallMethodHolding(const MethodCode* code, int16_t lineCount, Handle callerContext, int32_t contextValue,
                               int16_t table, uint8_t mode, uint32_t codeDescriptor, int16_t paramCount, Handle params,
                               int16_t methodNumber, int32_t held, bool structureCode)
{
    if (!code || StackBelowReserve(kMethodStackReserve))
        return;
    if (CurrentLanguageProcess().beingKilled)
        return;
    RunInContext(code, lineCount, callerContext, contextValue, table, mode, codeDescriptor, paramCount, params,
                 methodNumber, false, held, structureCode);
}

void CallFormMethod(const MethodCode* code, int16_t lineCount, int16_t formTable, Handle recordContext,
                    uint32_t callingObject, int16_t paramCount, Handle params, int16_t methodNumber)
{
    if (!code || StackBelowReserve(kMethodStackReserve))
        return;
    if (CurrentLanguageProcess().beingKilled)
        return;
    RunInContext(code, lineCount, recordContext, 0, formTable ? formTable : int16_t(1), 0, callingObject, paramCount,
                 params, methodNumber, true);
}

void RunMethodWithParams(const MethodCode* code, int16_t lineCount, int16_t paramCount, Handle params,
                         int16_t methodNumber)
{
    CurrentLanguageProcess().callScopedWord = 0;
    if (!code || lineCount == 0 || StackBelowReserve(kParamsStackReserve))
        return;
    RunInContext(code, lineCount, nullptr, 0, 0, 0, 0, paramCount, params, methodNumber, false);
}

void ExecuteMethodLines(RunContext& context, int16_t methodNumber, const MethodCode& code, int16_t lineCount)
{
    ExecuteLines(context, methodNumber, code, lineCount);
}

void CheckInterrupt()
{
    LanguageProcessState& process = CurrentLanguageProcess();
    if (process.abortRequested) {
        process.stopCode = kStopTold;
        return;
    }
    if (process.interruptPending) {
        process.stopCode = kStopInterrupted;
        process.interruptPending = false;
        if (gInterpreterServices.HasDesignAccess() && !RunningCompiledCode())
            gInterpreterServices.OpenDesignProcess();
    }
}

void CallErrorHandler(ConstStringPtr handlerName)
{
    int32_t index = FindMethodByName(handlerName, true);
    if (index == 0)
        return;
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || index > count)
        return;
    int16_t group, resource;
    std::memcpy(&resource, *records + (index - 1) * 44 + 32, 2);
    std::memcpy(&group, *records + (index - 1) * 44 + 40, 2);
    if (group != 0 && !gInterpreterServices.UserInGroup(group, nullptr))
        return;
    MethodCode code;
    if (!gInterpreterServices.MethodCodeOf(resource, &code))
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    process.handlerStarting = true;
    ++process.handlerNesting;
    CallProjectMethodInFrame(code, resource);
    --process.handlerNesting;
    process.handlerStarting = false;
}

void CallProjectMethodInFrame(const MethodCode& code, int16_t resource)
{
    // Without a frame of its own the method would take over its caller's.
    const bool framed = gDebuggerHookServices.PushMethodCallFrame != nullptr;
    if (framed)
        gDebuggerHookServices.PushMethodCallFrame(resource, true);
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, -1, nullptr, resource);
    if (framed)
        gDebuggerHookServices.PopCallFrame();
}

void RaiseLineError(int16_t error, Handle line)
{
    RunContext* context = CurrentLanguageProcess().runContext;
    ShowRuntimeError(error, context ? context->table : 0, line, -1, nullptr, 0);
}

Handle NewParameterValues(int16_t count)
{
    Handle h = TbHandleNewZeroed(int32_t(count + 1) * kLanguageRecordSize);
    if (!h)
        return nullptr;
    for (int16_t i = 0; i <= count; ++i)
        (*h)[i * kLanguageRecordSize] = char(kLvUndefined);
    return h;
}

LanguageValueRecord* ParameterRecord(Handle params, int16_t index)
{
    if (!params || !*params || index < 0 || (index + 1) * kLanguageRecordSize > TbHandleGetSize(params))
        return nullptr;
    return reinterpret_cast<LanguageValueRecord*>(*params + index * kLanguageRecordSize);
}

void DisposeParameterValues(Handle params)
{
    if (!params)
        return;
    int32_t n = TbHandleGetSize(params) / kLanguageRecordSize;
    for (int32_t i = 0; i < n; ++i)
        ClearValue(*reinterpret_cast<LanguageValueRecord*>(*params + i * kLanguageRecordSize));
    TbHandleDispose(params);
}
