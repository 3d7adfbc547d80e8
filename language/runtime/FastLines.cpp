// Lines of long arithmetic, decoded once: a line whose statement is `target := expr`
// or whose condition is `expr`, where expr is made of long constants, variables
// without index, parameters, parentheses and the integer or comparison operators, is
// turned into a small stack program. It runs only while every value it reads is a
// long, a variable target already holds a value of the result's type and a parameter
// target is a plain slot; anything else goes to the general path, which the program
// leaves untouched when it gives up (it reads before it writes anything).
#include "host/Fiber.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace interp {

namespace {

enum : uint8_t { kPushConstant, kPushVariable, kPushParameter, kApply };

constexpr int32_t kMaxDepth = 8;   // nesting of parentheses
constexpr int32_t kMaxStack = 16;  // values on the stack at once
constexpr int32_t kStackMargin = 4096;
constexpr int16_t kMaxCallParameters = 8;

// A variable the program names, with the entry it found while its table keeps its
// entries (the generation is unique across tables).
struct VariableSlot {
    uint8_t scope = 0;
    uint8_t name[32] = {};
    V7QVariables* table = nullptr;
    uint32_t generation = 0;
    Handle entry = nullptr;
};

struct FastStep {
    uint8_t code = 0;
    uint8_t op = 0;
    int16_t parameter = 0;
    int32_t constant = 0;
    int32_t variable = -1;  // index in the line's variables
};

bool LongResult(uint8_t op)
{
    switch (op) {
    case 0: case 1: case 3: case 8: case 9: case 16: case 17: case 18: case 20: case 21: case 22: case 23:
        return true;
    default: return false;
    }
}

bool BooleanResult(uint8_t op) { return (op >= 4 && op <= 7) || op == 11 || op == 12 || op == 24; }

}  // namespace

struct FastLine {
    int32_t users = 1;  // the cache's reference and each run's
    Handle line = nullptr;
    std::vector<uint8_t> tokens;  // the token area it was decoded from
    bool usable = false;
    enum { kNoTarget, kVariableTarget, kParameterTarget } target = kNoTarget;
    int32_t targetVariable = -1;
    int16_t targetParameter = 0;
    std::vector<FastStep> steps;
    std::vector<VariableSlot> variables;
    // `target := Method(p; ...) ...`: the steps push the parameters; the rest of the
    // expression, from `afterCall`, goes through the general evaluator.
    bool call = false;
    uint8_t callName[32] = {};
    int16_t callErrorPosition = 0;
    int16_t afterCall = 0;
    int16_t callParameters = 0;
    // The rest after the call as steps on the call's long result, when it has that form.
    bool restDecoded = false;
    std::vector<FastStep> rest;
};

namespace {

struct StackValue {
    int32_t n;
    uint8_t type;
};
void Put(LanguageValue& v, const StackValue& s);
Handle EntryOf(VariableSlot& v, LanguageProcessState& process);

bool RunSteps(FastLine& f, const std::vector<FastStep>& steps, RunContext* context, LanguageProcessState& process,
              StackValue* stack, int32_t& top, int32_t& lastFixed);

int32_t AddVariable(FastLine& f, uint8_t kind, const uint8_t* token)
{
    VariableSlot v;
    v.scope = ScopeOfKind(kind);
    CopyTokenName(token, v.name);
    f.variables.push_back(v);
    return int32_t(f.variables.size() - 1);
}

// expr up to `endKind`, left to right as the evaluator reads it; false for any other form.
// A separator as `endKind` also takes the closing parenthesis (a call's parameters);
// the kind met is left in *ended.
bool ParseExpression(StatementState& s, FastLine& f, int32_t depth, int32_t* stack, uint8_t endKind,
                     uint8_t* ended = nullptr, bool continuing = false)
{
    bool expectOperand = !continuing;
    bool firstOperand = !continuing;
    uint8_t pending = 3;
    for (;;) {
        const uint8_t* t;
        uint8_t kind = NextToken(s, &t);
        if (kind == kTokCloseParen || kind == kTokSeparator || kind == kTokEnd || kind == kTokCloseBrace ||
            kind == kTokCloseBracket) {
            if (ended)
                *ended = kind;
            return !expectOperand && (kind == endKind || (endKind == kTokSeparator && kind == kTokCloseParen));
        }
        if (!expectOperand) {
            if (kind != kTokOperator || !(LongResult(t[2]) || BooleanResult(t[2])))
                return false;
            pending = t[2];
            expectOperand = true;
            continue;
        }
        FastStep step;
        const uint8_t* next;
        if (kind == kTokConstant && t[2] == kLvLong) {
            step.code = kPushConstant;
            std::memcpy(&step.constant, t + 4, 4);
        } else if (IsVariableKind(kind)) {
            if (PeekToken(s, &next) == kTokOpenBrace)
                return false;
            step.code = kPushVariable;
            step.variable = AddVariable(f, kind, t);
        } else if (kind == kTokParameter) {
            std::memcpy(&step.parameter, t + 2, 2);
            if (step.parameter < 0)
                return false;
            step.code = kPushParameter;
        } else if (kind == kTokOpenParen) {
            if (depth >= kMaxDepth || !ParseExpression(s, f, depth + 1, stack, kTokCloseParen))
                return false;
            step.code = 0xFF;  // the sub-expression's steps are in place
        } else {
            return false;
        }
        if (step.code != 0xFF) {
            f.steps.push_back(step);
            if (++*stack > kMaxStack)
                return false;
        }
        if (!firstOperand) {
            FastStep apply;
            apply.code = kApply;
            apply.op = pending;
            f.steps.push_back(apply);
            --*stack;
        }
        firstOperand = false;
        expectOperand = false;
    }
}

void Decode(FastLine& f, Handle line, const uint8_t* area, int16_t areaLength)
{
    StatementState s;
    s.line = line;
    s.area = area;
    s.areaLength = areaLength;
    const uint8_t* t;
    const uint8_t* next;
    uint8_t kind = NextToken(s, &t);
    if (IsVariableKind(kind) && PeekToken(s, &next) == kTokAssign) {
        f.target = FastLine::kVariableTarget;
        f.targetVariable = AddVariable(f, kind, t);
        NextToken(s, &next);
    } else if (kind == kTokParameter) {
        std::memcpy(&f.targetParameter, t + 2, 2);
        if (f.targetParameter < 0 || NextToken(s, &next) != kTokAssign)
            return;
        f.target = FastLine::kParameterTarget;
    } else {
        s.position = 0;
        s.peekAt = -1;
    }
    int32_t stack = 0;
    if (f.target == FastLine::kVariableTarget && PeekToken(s, &next) == kTokMethodCall) {
        NextToken(s, &t);
        CopyTokenName(t, f.callName);
        f.callErrorPosition = s.errorPosition;
        if (NextToken(s, &next) != kTokOpenParen)
            return;
        if (PeekToken(s, &next) == kTokCloseParen) {
            NextToken(s, &next);
        } else {
            uint8_t ended = kTokSeparator;
            while (ended == kTokSeparator) {
                if (f.callParameters >= kMaxCallParameters ||
                    !ParseExpression(s, f, 0, &stack, kTokSeparator, &ended) || stack != f.callParameters + 1)
                    return;
                ++f.callParameters;
            }
        }
        f.afterCall = s.position;
        uint8_t after = PeekToken(s, &next);
        f.call = true;
        f.usable = after == kTokOperator || after == kTokEnd;
        if (f.usable) {
            std::vector<FastStep> parameters;
            parameters.swap(f.steps);
            int32_t restStack = 1;
            f.restDecoded = ParseExpression(s, f, 0, &restStack, kTokEnd, nullptr, true) && restStack == 1;
            f.rest.swap(f.steps);
            f.steps.swap(parameters);
            if (!f.restDecoded)
                f.rest.clear();
        }
        return;
    }
    f.usable = ParseExpression(s, f, 0, &stack, kTokEnd) && stack == 1;
}

// The call of `target := Method(p; ...) ...` with the parameters on the stack.
void RunCall(FastLine& f, StatementState& state, const StackValue* stack, LanguageProcessState& process)
{
    LanguageValue given[kMaxCallParameters];
    for (int16_t i = 0; i < f.callParameters; ++i)
        Put(given[i], stack[i]);
    RunContext* saved = process.runContext;
    process.runContext = state.context;
    state.position = f.afterCall;
    state.peekAt = -1;
    state.errorPosition = f.callErrorPosition;
    ScratchRecord record;
    LanguageValueRecord& value = record.r;
    CallProjectMethodWith(state, f.callName, value, given, f.callParameters);
    bool done = false;
    if (process.stopCode == 0 && f.restDecoded && value.type == kLvLong) {
        // The rest reads only: when it gives up, the general evaluator starts it again.
        StackValue rest[kMaxStack];
        rest[0] = {value.Long(), kLvLong};
        int32_t top = 0;
        int32_t lastFixed = -1;
        if (RunSteps(f, f.rest, state.context, process, rest, top, lastFixed) && top == 0) {
            if (lastFixed >= 0)
                process.lastReadFixedType = lastFixed != 0;
            Put(value, rest[0]);
            done = true;
        }
    }
    if (!done)
        ContinueExpression(value, state);
    if (process.stopCode != 0) {
        ClearValue(value);
    } else {
        Handle entry = value.type == kLvLong ? EntryOf(f.variables[size_t(f.targetVariable)], process) : nullptr;
        if (entry && reinterpret_cast<uint8_t*>(*entry)[kEntryValue] == kLvLong) {
            // Same scalar type: stored in place, counted when the value changed.
            int32_t was, now = value.Long();
            std::memcpy(&was, *entry + kEntryValue + kLvPayload, 4);
            std::memcpy(*entry + kEntryValue + kLvPayload, &now, 4);
            if (was != now) {
                uint32_t counter;
                std::memcpy(&counter, *entry + kEntryCounter, 4);
                ++counter;
                std::memcpy(*entry + kEntryCounter, &counter, 4);
            }
        } else {
            AssignLineValue(state, value);
        }
    }
    process.runContext = saved;
}

Handle EntryOf(VariableSlot& v, LanguageProcessState& process)
{
    V7QVariables* table = v.scope == kScopeLocal ? process.localTable : VariableTable(nullptr, v.scope);
    if (!table)
        return nullptr;
    if (v.table == table && v.generation == table->Generation() && v.entry && *v.entry)
        return v.entry;
    Handle entry = table->FindEntry(v.name);
    if (entry) {
        v.table = table;
        v.generation = table->Generation();
        v.entry = entry;
    }
    return entry;
}

// The operators as the long operator table gives them.
bool Apply(uint8_t op, StackValue& a, const StackValue& b)
{
    if (a.type != kLvLong || b.type != kLvLong)
        return false;
    const uint32_t ua = uint32_t(a.n), ub = uint32_t(b.n);
    switch (op) {
    case 0: a.n = int32_t(ua + ub); return true;
    case 1: a.n = int32_t(ua - ub); return true;
    case 3: a.n = int32_t(ua * ub); return true;
    case 8: a.n = int32_t(ua & ub); return true;
    case 9: a.n = int32_t(ua | ub); return true;
    case 18: a.n = int32_t(ua ^ ub); return true;
    case 20: a.n = int32_t(ua >> (ub & 31)); return true;
    case 21: a.n = int32_t(ua << (ub & 31)); return true;
    case 4: a.n = a.n < b.n; break;
    case 5: a.n = a.n > b.n; break;
    case 6: a.n = a.n == b.n; break;
    case 7: a.n = a.n != b.n; break;
    case 11: a.n = a.n <= b.n; break;
    case 12: a.n = a.n >= b.n; break;
    default: {
        ScratchRecord r;
        if (LongBinaryOperator(a.n, b.n, op, r.r) != 0)
            return false;
        if (r.r.type == kLvLong) {
            a.n = r.r.Long();
            return true;
        }
        if (r.r.type != kLvBoolean)
            return false;
        a.n = r.r.Boolean() ? 1 : 0;
        break;
    }
    }
    a.type = kLvBoolean;
    return true;
}

void Put(LanguageValue& v, const StackValue& s)
{
    if (s.type == kLvLong)
        PutLong(v, s.n);
    else
        PutBoolean(v, s.n != 0);
}

constexpr size_t kCacheSlots = 1024;
FastLine* gCache[kCacheSlots] = {};

}  // namespace

FastLine* AcquireFastLine(Handle line, const uint8_t* area, int16_t areaLength)
{
    if (!line || !area || areaLength <= 0)
        return nullptr;
    FastLine*& slot = gCache[(reinterpret_cast<uintptr_t>(line) >> 3) % kCacheSlots];
    FastLine* f = slot;
    if (!f || f->line != line || f->tokens.size() != size_t(areaLength) ||
        std::memcmp(f->tokens.data(), area, size_t(areaLength)) != 0) {
        if (f)
            ReleaseFastLine(f);
        f = new FastLine;
        f->line = line;
        f->tokens.assign(area, area + areaLength);
        Decode(*f, line, area, areaLength);
        slot = f;
    }
    if (!f->usable)
        return nullptr;
    ++f->users;
    return f;
}

void ReleaseFastLine(FastLine* f)
{
    if (f && --f->users == 0)
        delete f;
}

void ForgetFastLines()
{
    for (FastLine*& f : gCache) {
        ReleaseFastLine(f);
        f = nullptr;
    }
}

namespace {

// Runs steps on the stack; false when a value needs the general path.
bool RunSteps(FastLine& f, const std::vector<FastStep>& steps, RunContext* context, LanguageProcessState& process,
              StackValue* stack, int32_t& top, int32_t& lastFixed)
{
    for (const FastStep& step : steps) {
        switch (step.code) {
        case kPushConstant: stack[++top] = {step.constant, kLvLong}; break;
        case kPushVariable: {
            Handle entry = EntryOf(f.variables[size_t(step.variable)], process);
            if (!entry)
                return false;
            const uint8_t* stored = reinterpret_cast<const uint8_t*>(*entry);
            if (stored[kEntryValue] != kLvLong)
                return false;
            uint16_t flags;
            std::memcpy(&flags, stored + kEntryFlags, 2);
            lastFixed = (flags & kVariableFixedTypeFlag) != 0;
            int32_t n;
            std::memcpy(&n, stored + kEntryValue + kLvPayload, 4);
            stack[++top] = {n, kLvLong};
            break;
        }
        case kPushParameter: {
            if (!context->params || step.parameter > context->paramCount || !*context->params)
                return false;
            const LanguageValueRecord* slot = ContextParameter(*context, step.parameter);
            if (slot->type != kLvLong)
                return false;
            stack[++top] = {slot->Long(), kLvLong};
            break;
        }
        case kApply:
            --top;
            if (!Apply(step.op, stack[top], stack[top + 1]))
                return false;
            break;
        }
    }
    return true;
}

}  // namespace

bool RunFastLine(FastLine& f, StatementState& state, int16_t mode, LanguageValueRecord& out)
{
    if ((mode == kStatementMode) != (f.target != FastLine::kNoTarget) || RunningCompiledCode())
        return false;
    LanguageProcessState& process = CurrentLanguageProcess();
    RunContext* context = state.context;
    if (process.beingKilled || process.stopCode != 0 || !context)
        return false;
    // Near the reserve the general path makes the checks of its nested evaluations.
    if (FiberRemainingStack() < intptr_t(kExpressionStackReserve + kStackMargin - process.stackAdjustment))
        return false;
    if (f.target == FastLine::kVariableTarget && f.variables[size_t(f.targetVariable)].scope == kScopeLocal &&
        context->callFrame != 0)
        return false;

    StackValue stack[kMaxStack];
    int32_t top = -1;
    int32_t lastFixed = -1;  // the fixed-type flag of the last variable read
    if (!RunSteps(f, f.steps, context, process, stack, top, lastFixed))
        return false;
    if (f.call) {
        context->line = state.line;
        process.currentElementIndex = -1;
        if (lastFixed >= 0)
            process.lastReadFixedType = lastFixed != 0;
        for (int32_t i = 0; i <= top; ++i)
            if (stack[i].type != kLvLong && stack[i].type != kLvBoolean)
                return false;
        RunCall(f, state, stack, process);
        return true;
    }
    const StackValue& result = stack[0];

    LanguageValue value;
    Put(value, result);
    if (f.target == FastLine::kVariableTarget) {
        Handle entry = EntryOf(f.variables[size_t(f.targetVariable)], process);
        if (!entry || reinterpret_cast<uint8_t*>(*entry)[kEntryValue] != result.type)
            return false;
        // Same scalar type: stored in place, counted when the value changed.
        LanguageValue* stored = reinterpret_cast<LanguageValue*>(*entry + kEntryValue);
        bool changed;
        if (result.type == kLvLong) {
            int32_t was;
            std::memcpy(&was, stored->payload, 4);
            changed = was != result.n;
            std::memcpy(stored->payload, &result.n, 4);
        } else {
            changed = ValuesDiffer(value, *stored);
            CopyStored(stored->payload, value.payload, ValueStorageSize(value) - 2);
        }
        if (changed) {
            uint32_t counter;
            std::memcpy(&counter, *entry + kEntryCounter, 4);
            ++counter;
            std::memcpy(*entry + kEntryCounter, &counter, 4);
        }
    } else if (f.target == FastLine::kParameterTarget) {
        if (!context->params || f.targetParameter > context->paramCount || !*context->params)
            return false;
        LanguageValueRecord* slot = ContextParameter(*context, f.targetParameter);
        const uint8_t t = slot->type;
        if (slot->reserved == kTypedSlot ||
            !(t == kLvReal || t == kLvLong || t == kLvBoolean || t == kLvUndefined || t == kLvTime || t == kLvDate ||
              t == kLvInteger || t == kLvLong8))
            return false;
        Put(*slot, result);
    } else {
        Put(out, result);
    }
    context->line = state.line;
    process.currentElementIndex = -1;
    if (lastFixed >= 0)
        process.lastReadFixedType = lastFixed != 0;
    return true;
}

}  // namespace interp
