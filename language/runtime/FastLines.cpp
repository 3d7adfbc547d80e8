// Lines of long arithmetic, decoded once: a line whose statement is `target := expr`
// or whose condition is `expr`, where expr is made of long constants, variables
// without index, parameters, parentheses and the integer or comparison operators, is
// turned into a small accumulator program. Since every leaf is a long, the type of
// each step is known when the line is decoded; only the leaves are checked when it
// runs. It runs only while every value it reads is a long, a variable target already
// holds a value of the result's type and a parameter target is a plain slot; anything
// else goes to the general path, which the program leaves untouched when it gives up
// (it reads before it writes anything).
#include "app/Scheduler.h"
#include "host/Fiber.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <memory>
#include <vector>

namespace interp {

namespace {

// acc := x, acc := acc op x, the stack for a parenthesised right operand and for the
// parameters of a call.
enum : uint8_t {
    kLoadConstant,
    kLoadVariable,
    kLoadParameter,
    kApplyConstant,
    kApplyVariable,
    kApplyParameter,
    kPush,
    kApplyPopped,  // acc := popped op acc
    // The apply steps of the common operators, one code per operand kind and
    // operator: kFused + 16 × (0 constant, 1 variable, 2 parameter, 3 popped) + the
    // operator's place in kFusedOperators.
    kFused = 16,
    // In a loop's stream only: acc := the variable (its register in `parameter`) op the
    // constant, kVariableThenConstant + the operator's place in kFusedOperators.
    kVariableThenConstant = 80,
};

const uint8_t kFusedOperators[] = {0, 1, 3, 8, 9, 18, 20, 21, 4, 5, 6, 7, 11, 12};

// The common operators over longs a and b, in the order of kFusedOperators, as the long
// operator table gives them.
#define SEVENQ_FUSED_OPERATORS(M)                            \
    M(0, int32_t(uint32_t(a) + uint32_t(b)))                \
    M(1, int32_t(uint32_t(a) - uint32_t(b)))                \
    M(2, int32_t(uint32_t(a) * uint32_t(b)))                \
    M(3, int32_t(uint32_t(a) & uint32_t(b)))                \
    M(4, int32_t(uint32_t(a) | uint32_t(b)))                \
    M(5, int32_t(uint32_t(a) ^ uint32_t(b)))                \
    M(6, int32_t(uint32_t(a) >> (uint32_t(b) & 31)))        \
    M(7, int32_t(uint32_t(a) << (uint32_t(b) & 31)))        \
    M(8, int32_t(a < b))                                    \
    M(9, int32_t(a > b))                                    \
    M(10, int32_t(a == b))                                  \
    M(11, int32_t(a != b))                                  \
    M(12, int32_t(a <= b))                                  \
    M(13, int32_t(a >= b))


constexpr int32_t kMaxDepth = 8;       // nesting of parentheses
constexpr int32_t kMaxStack = 16;      // values held at once
constexpr int32_t kMaxVariables = 16;  // distinct variables of a line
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
    int32_t value = 0;  // the constant, or the index in the line's variables
};

// An apply step of a common operator takes its fused code.
void Fuse(FastStep& step)
{
    int32_t source;
    switch (step.code) {
    case kApplyConstant: source = 0; break;
    case kApplyVariable: source = 1; break;
    case kApplyParameter: source = 2; break;
    case kApplyPopped: source = 3; break;
    default: return;
    }
    for (size_t i = 0; i < sizeof kFusedOperators; ++i)
        if (kFusedOperators[i] == step.op)
            step.code = uint8_t(kFused + 16 * source + int32_t(i));
}

// What a value of the program is: every leaf is a long, comparisons give booleans.
enum ValueKind : uint8_t { kLong, kBoolean };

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
    bool arith = false;  // the steps (and the call) hold the line
    enum { kNoTarget, kVariableTarget, kParameterTarget } target = kNoTarget;
    int32_t targetVariable = -1;
    bool localTarget = false;  // the target is a local variable
    int16_t targetParameter = 0;
    std::vector<FastStep> steps;
    ValueKind result = kLong;
    std::vector<VariableSlot> variables;
    // The variable read last by the steps (its fixed-type flag is what the process
    // reports after the line), -1 when they read none.
    int32_t lastRead = -1;
    uint32_t reads = 0;  // bit per variable the steps read
    // `target := Method(p; ...) ...`: the steps push the parameters; the rest of the
    // expression, from `afterCall`, goes through the general evaluator.
    bool call = false;
    uint8_t callName[32] = {};
    CallSite site;
    int16_t callErrorPosition = 0;
    int16_t afterCall = 0;
    int16_t callParameters = 0;
    ValueKind parameterKinds[kMaxCallParameters] = {};
    // Every parameter one variable or one long constant: the steps' loads, taken without
    // running the steps (each variable's index, or -1 and the constant).
    bool directParameters = false;
    int32_t parameterVariable[kMaxCallParameters] = {};
    int32_t parameterConstant[kMaxCallParameters] = {};
    // The rest after the call as steps on the call's long result, when it has that form.
    bool restDecoded = false;
    std::vector<FastStep> rest;
    ValueKind restResult = kLong;
    int32_t restLastRead = -1;
    uint32_t restReads = 0;
    // `v := v + s` on a text variable, s a string constant or another variable: the
    // characters are appended to the variable's own text.
    bool append = false;
    int32_t appendSource = -1;  // the variable, or -1 for the constant's characters
    uint8_t appendChars[256] = {};
    // A call of a method the site works out without a run, as one program: the
    // callee's steps reading the parameters' variables and constants in place of the
    // parameters, then the rest on its long result. Made for the site's line
    // `combinedSerial` (0: none yet).
    uint32_t combinedSerial = 0;
    bool combinedUsable = false;
    std::vector<FastStep> combined;
    uint32_t combinedReads = 0;
};

namespace {

inline Handle EntryOf(VariableSlot& v, LanguageProcessState& process);

// A line run here ends as the method loop ends one: its slice units taken, then an
// abort or interrupt that came meanwhile answered.
inline void EndFastLine(LanguageProcessState& process, int32_t cost)
{
    gSliceCountdown -= cost;
    process.interruptPending = false;
    if (process.abortRequested || process.interruptPending)
        CheckInterrupt();
}

void Put(LanguageValue& v, int32_t n, ValueKind kind)
{
    if (kind == kLong)
        PutLong(v, n);
    else
        PutBoolean(v, n != 0);
}

// The slot of a variable of the line: one per name and scope.
int32_t AddVariable(FastLine& f, uint8_t kind, const uint8_t* token)
{
    VariableSlot v;
    v.scope = ScopeOfKind(kind);
    CopyTokenName(token, v.name);
    for (size_t i = 0; i < f.variables.size(); ++i)
        if (f.variables[i].scope == v.scope && std::memcmp(f.variables[i].name, v.name, size_t(v.name[0]) + 1) == 0)
            return int32_t(i);
    if (int32_t(f.variables.size()) >= kMaxVariables)
        return -1;
    f.variables.push_back(v);
    return int32_t(f.variables.size() - 1);
}

struct Decoder {
    StatementState& s;
    FastLine& f;
    std::vector<FastStep>& steps;
    int32_t& lastRead;
    uint32_t& reads;
    int32_t stack = 0;  // values pushed at this point of the program

    bool Push()
    {
        steps.push_back(FastStep{kPush, 0, 0, 0});
        return ++stack <= kMaxStack;
    }

    // expr up to `endKind`, left to right as the evaluator reads it, into the
    // accumulator; false for any other form. A separator as `endKind` also takes the
    // closing parenthesis (a call's parameters); the kind met is left in *ended.
    // `continuing` goes on after an accumulator of kind *kind.
    bool Expression(int32_t depth, uint8_t endKind, ValueKind* kind, uint8_t* ended = nullptr, bool continuing = false)
    {
        bool expectOperand = !continuing;
        bool first = !continuing;
        uint8_t pending = 3;
        for (;;) {
            const uint8_t* t;
            uint8_t k = NextToken(s, &t);
            if (k == kTokCloseParen || k == kTokSeparator || k == kTokEnd || k == kTokCloseBrace ||
                k == kTokCloseBracket) {
                if (ended)
                    *ended = k;
                return !expectOperand && (k == endKind || (endKind == kTokSeparator && k == kTokCloseParen));
            }
            if (!expectOperand) {
                if (k != kTokOperator || !(LongResult(t[2]) || BooleanResult(t[2])))
                    return false;
                pending = t[2];
                expectOperand = true;
                continue;
            }
            FastStep step;
            step.op = pending;
            ValueKind operand = kLong;
            const uint8_t* next;
            if (k == kTokConstant && t[2] == kLvLong) {
                step.code = first ? kLoadConstant : kApplyConstant;
                std::memcpy(&step.value, t + 4, 4);
            } else if (IsVariableKind(k)) {
                if (PeekToken(s, &next) == kTokOpenBrace)
                    return false;
                step.code = first ? kLoadVariable : kApplyVariable;
                step.value = AddVariable(f, k, t);
                if (step.value < 0)
                    return false;
                lastRead = step.value;
                reads |= 1u << step.value;
            } else if (k == kTokParameter) {
                std::memcpy(&step.parameter, t + 2, 2);
                if (step.parameter < 0)
                    return false;
                step.code = first ? kLoadParameter : kApplyParameter;
            } else if (k == kTokOpenParen) {
                if (depth >= kMaxDepth)
                    return false;
                if (first) {
                    if (!Expression(depth + 1, kTokCloseParen, kind))
                        return false;
                    first = false;
                    expectOperand = false;
                    continue;
                }
                if (!Push() || !Expression(depth + 1, kTokCloseParen, &operand))
                    return false;
                --stack;
                step.code = kApplyPopped;
            } else {
                return false;
            }
            if (first) {
                *kind = operand;
            } else {
                // Booleans take no integer operator: the general path answers those.
                if (*kind != kLong || operand != kLong)
                    return false;
                *kind = LongResult(pending) ? kLong : kBoolean;
            }
            Fuse(step);
            steps.push_back(step);
            first = false;
            expectOperand = false;
        }
    }
};

bool SameNameToken(const uint8_t* a, const uint8_t* b)
{
    return a[0] == b[0] && a[2] == b[2] && std::memcmp(a + 3, b + 3, a[2]) == 0;
}

// `v := v + s`: the form the statement executor appends in place.
void DecodeAppend(FastLine& f, Handle line, const uint8_t* area, int16_t areaLength)
{
    StatementState s;
    s.line = line;
    s.area = area;
    s.areaLength = areaLength;
    const uint8_t* target;
    const uint8_t* t;
    const uint8_t* self;
    const uint8_t* op;
    const uint8_t* right;
    const uint8_t* end;
    uint8_t kind = NextToken(s, &target);
    if (!IsVariableKind(kind) || NextToken(s, &t) != kTokAssign)
        return;
    if (NextToken(s, &self) != kind || !SameNameToken(self, target))
        return;
    if (NextToken(s, &op) != kTokOperator || op[2] != 0)
        return;
    uint8_t rightKind = NextToken(s, &right);
    if (NextToken(s, &end) != kTokEnd)
        return;
    if (rightKind == kTokConstant && right[2] == kLvAlpha) {
        f.appendChars[0] = right[4];
        std::memcpy(f.appendChars + 1, right + 5, right[4]);
    } else if (IsVariableKind(rightKind)) {
        f.appendSource = AddVariable(f, rightKind, right);
        // The variable appended to itself is the general path's.
        if (f.appendSource < 0 || f.appendSource == f.targetVariable)
            return;
    } else {
        return;
    }
    f.append = true;
}

// Runs `v := v + s`; false, with nothing changed, when the values are not of that form.
[[gnu::always_inline]] inline bool RunAppend(FastLine& f, LanguageProcessState& process)
{
    Handle entry = EntryOf(f.variables[size_t(f.targetVariable)], process);
    if (!entry || reinterpret_cast<uint8_t*>(*entry)[kEntryValue] != kLvText)
        return false;
    const uint8_t* chars = f.appendChars + 1;
    int32_t count = f.appendChars[0];
    uint8_t copy[256];
    if (f.appendSource >= 0) {
        Handle source = EntryOf(f.variables[size_t(f.appendSource)], process);
        if (!source)
            return false;
        const LanguageValue* v = reinterpret_cast<const LanguageValue*>(*source + kEntryValue);
        if (!ShortTextOf(*v, copy, &chars, &count))
            return false;
    }
    AppendToTextEntry(entry, chars, count); // memory running out keeps the text
    return true;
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
        f.localTarget = ScopeOfKind(kind) == kScopeLocal;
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
    Decoder d{s, f, f.steps, f.lastRead, f.reads};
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
            bool direct = true;
            while (ended == kTokSeparator) {
                ValueKind k = kLong;
                const size_t before = f.steps.size();
                if (f.callParameters >= kMaxCallParameters || !d.Expression(0, kTokSeparator, &k, &ended) || !d.Push())
                    return;
                const bool single = f.steps.size() == before + 2 && k == kLong;
                const FastStep load = single ? f.steps[before] : FastStep{};
                if (single && load.code == kLoadVariable) {
                    f.parameterVariable[f.callParameters] = load.value;
                } else if (single && load.code == kLoadConstant) {
                    f.parameterVariable[f.callParameters] = -1;
                    f.parameterConstant[f.callParameters] = load.value;
                } else {
                    direct = false;
                }
                f.parameterKinds[f.callParameters++] = k;
            }
            f.directParameters = direct && f.steps.size() == size_t(2 * f.callParameters);
        }
        f.afterCall = s.position;
        uint8_t after = PeekToken(s, &next);
        f.call = true;
        f.usable = f.arith = after == kTokOperator || after == kTokEnd;
        if (f.usable) {
            Decoder r{s, f, f.rest, f.restLastRead, f.restReads};
            ValueKind k = kLong;
            f.restDecoded = r.Expression(0, kTokEnd, &k, nullptr, true);
            f.restResult = k;
            if (!f.restDecoded)
                f.rest.clear();
        }
        return;
    }
    f.arith = d.Expression(0, kTokEnd, &f.result);
    if (f.target == FastLine::kVariableTarget)
        DecodeAppend(f, line, area, areaLength);
    f.usable = f.arith || f.append;
}

[[gnu::noinline]] Handle FindEntryOf(VariableSlot& v, V7QVariables* table)
{
    Handle entry = table->FindEntry(v.name);
    if (entry) {
        v.table = table;
        v.generation = table->Generation();
        v.entry = entry;
    }
    return entry;
}

inline Handle EntryOf(VariableSlot& v, LanguageProcessState& process)
{
    V7QVariables* table = v.scope == kScopeLocal ? process.localTable : VariableTable(nullptr, v.scope);
    if (!table)
        return nullptr;
    if (v.table == table && v.generation == table->Generation() && v.entry && *v.entry)
        return v.entry;
    return FindEntryOf(v, table);
}

// The entries of the line's variables, each holding a long, found once per run; the
// steps read them in place (nothing they do allocates, so no entry moves).
struct Resolved {
    uint8_t* entry[kMaxVariables];
};

[[gnu::always_inline]] inline bool Resolve(FastLine& f, LanguageProcessState& process, Resolved& r, uint32_t reads)
{
    // The slots stay where they are while the line runs (only their entries change).
    VariableSlot* const slots = f.variables.data();
    const size_t count = f.variables.size();
    for (size_t i = 0; i < count; ++i) {
        if (!(reads & (1u << i))) {
            r.entry[i] = nullptr;
            continue;
        }
        Handle entry = EntryOf(slots[i], process);
        if (!entry)
            return false;
        uint8_t* stored = reinterpret_cast<uint8_t*>(*entry);
        if (stored[kEntryValue] != kLvLong)
            return false;
        r.entry[i] = stored;
    }
    return true;
}

[[gnu::always_inline]] inline int32_t EntryLong(const uint8_t* entry)
{
    int32_t n;
    std::memcpy(&n, entry + kEntryValue + kLvPayload, 4);
    return n;
}

[[gnu::always_inline]] inline bool ParameterLong(const RunContext* context, int16_t number, int32_t* n)
{
    if (!context->params || number > context->paramCount || !*context->params)
        return false;
    const LanguageValueRecord* slot = ContextParameter(*context, number);
    if (slot->type != kLvLong)
        return false;
    *n = slot->Long();
    return true;
}

// a := a op b, as the long operator table gives it; false on an error.
[[gnu::always_inline]] inline bool ApplyLong(uint8_t op, int32_t& a, int32_t b)
{
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (op) {
    case 0: a = int32_t(ua + ub); return true;
    case 1: a = int32_t(ua - ub); return true;
    case 3: a = int32_t(ua * ub); return true;
    case 8: a = int32_t(ua & ub); return true;
    case 9: a = int32_t(ua | ub); return true;
    case 18: a = int32_t(ua ^ ub); return true;
    case 20: a = int32_t(ua >> (ub & 31)); return true;
    case 21: a = int32_t(ua << (ub & 31)); return true;
    case 4: a = a < b; return true;
    case 5: a = a > b; return true;
    case 6: a = a == b; return true;
    case 7: a = a != b; return true;
    case 11: a = a <= b; return true;
    case 12: a = a >= b; return true;
    default: {
        ScratchRecord r;
        if (LongBinaryOperator(a, b, op, r.r) != 0)
            return false;
        if (r.r.type == kLvLong)
            a = r.r.Long();
        else if (r.r.type == kLvBoolean)
            a = r.r.Boolean() ? 1 : 0;
        else
            return false;
        return true;
    }
    }
}

// Runs steps from the accumulator `acc`; the stack keeps what they push (`top`
// values). False when a value needs the general path.
// `Variable(index)` reads the value of a variable of the steps, `Parameters(number, &n)`
// a parameter as a long (false when it is not one).
template <class Variable, class Parameters>
[[gnu::always_inline]] inline bool RunStepsOver(const FastStep* begin, const FastStep* end, Variable variable,
                                                Parameters parameter, int32_t& acc, int32_t* stack, int32_t& top)
{
    for (const FastStep* at = begin; at != end; ++at) {
        const FastStep& step = *at;
        int32_t x;
        switch (step.code) {
        case kLoadConstant: acc = step.value; break;
        case kLoadVariable: acc = variable(step.value); break;
        case kLoadParameter:
            if (!parameter(step.parameter, &acc))
                return false;
            break;
        case kApplyConstant:
            if (!ApplyLong(step.op, acc, step.value))
                return false;
            break;
        case kApplyVariable:
            if (!ApplyLong(step.op, acc, variable(step.value)))
                return false;
            break;
        case kApplyParameter:
            if (!parameter(step.parameter, &x) || !ApplyLong(step.op, acc, x))
                return false;
            break;
        case kPush: stack[top++] = acc; break;
        case kApplyPopped:
            x = stack[--top];
            if (!ApplyLong(step.op, x, acc))
                return false;
            acc = x;
            break;
#define SEVENQ_CONSTANT_CASE(i, e)                 \
    case kFused + i: {                             \
        const int32_t a = acc, b = step.value;     \
        acc = e;                                   \
        break;                                     \
    }
#define SEVENQ_VARIABLE_CASE(i, e)                         \
    case kFused + 16 + i: {                                \
        const int32_t a = acc, b = variable(step.value);   \
        acc = e;                                           \
        break;                                             \
    }
#define SEVENQ_PARAMETER_CASE(i, e)                        \
    case kFused + 32 + i: {                                \
        int32_t b;                                         \
        if (!parameter(step.parameter, &b))                \
            return false;                                  \
        const int32_t a = acc;                             \
        acc = e;                                           \
        break;                                             \
    }
#define SEVENQ_POPPED_CASE(i, e)                   \
    case kFused + 48 + i: {                        \
        const int32_t a = stack[--top], b = acc;   \
        acc = e;                                   \
        break;                                     \
    }
            SEVENQ_FUSED_OPERATORS(SEVENQ_CONSTANT_CASE)
            SEVENQ_FUSED_OPERATORS(SEVENQ_VARIABLE_CASE)
            SEVENQ_FUSED_OPERATORS(SEVENQ_PARAMETER_CASE)
            SEVENQ_FUSED_OPERATORS(SEVENQ_POPPED_CASE)
#undef SEVENQ_CONSTANT_CASE
#undef SEVENQ_VARIABLE_CASE
#undef SEVENQ_PARAMETER_CASE
#undef SEVENQ_POPPED_CASE
        }
    }
    return true;
}

template <class Parameters>
[[gnu::always_inline]] inline bool RunStepsWith(const std::vector<FastStep>& steps, uint8_t* const* entries,
                                                Parameters parameter, int32_t& acc, int32_t* stack, int32_t& top)
{
    return RunStepsOver(
        steps.data(), steps.data() + steps.size(), [entries](int32_t i) { return EntryLong(entries[i]); }, parameter,
        acc, stack, top);
}

[[gnu::always_inline]] inline bool RunSteps(const std::vector<FastStep>& steps, const Resolved& vars,
                                            const RunContext* context, int32_t& acc, int32_t* stack, int32_t& top)
{
    return RunStepsWith(
        steps, vars.entry, [context](int16_t number, int32_t* n) { return ParameterLong(context, number, n); }, acc,
        stack, top);
}

inline void ReportLastRead(const Resolved& vars, int32_t index, LanguageProcessState& process)
{
    if (index < 0)
        return;
    uint16_t flags;
    std::memcpy(&flags, vars.entry[index] + kEntryFlags, 2);
    process.lastReadFixedType = (flags & kVariableFixedTypeFlag) != 0;
}

// Stores a long into a variable's entry in place, counted when the value changed.
void StoreLongInPlace(uint8_t* entry, int32_t now)
{
    int32_t was;
    std::memcpy(&was, entry + kEntryValue + kLvPayload, 4);
    std::memcpy(entry + kEntryValue + kLvPayload, &now, 4);
    if (was != now) {
        uint32_t counter;
        std::memcpy(&counter, entry + kEntryCounter, 4);
        ++counter;
        std::memcpy(entry + kEntryCounter, &counter, 4);
    }
}

// CallProjectMethodWith's work when it works the call out without a run
// (TryInlinedCall), over the parameters on the stack and the callee the site keeps:
// the callee's value; false, with nothing done, when the call must be made.
[[gnu::always_inline]] inline bool RunInlinedCall(FastLine& f, const StatementState& state, const int32_t* stack,
                                                  LanguageProcessState& process, LanguageValueRecord& value)
{
    static_assert(kMethodStackReserve >= kExpressionStackReserve + kStackMargin,
                  "the call's stack check covers the line's");
    if (process.beingKilled || process.stopCode != 0 || process.handlerStarting)
        return false;
    // A run the debugger may stop in keeps its frame and its lines.
    if (gDebuggerHookServices.LineHook && (gDebuggerAttention != 0 || gDebuggerBreakPoints != 0))
        return false;
    if (FiberRemainingStack() < intptr_t(kMethodStackReserve + 4096 - process.stackAdjustment))
        return false;
    int32_t cost = 0;
    FastLine* line = SiteInlinedLine(state.context, f.callName, f.site, &cost);
    // A slice that would end here ends in the run.
    if (!line || gSliceCountdown - cost <= 0)
        return false;
    int32_t steps[kMaxStack];
    int32_t top = 0;
    int32_t acc = 0;
    const int16_t count = f.callParameters;
    auto parameter = [&f, stack, count](int16_t number, int32_t* n) {
        if (number < 1 || number > count || f.parameterKinds[number - 1] != kLong)
            return false;
        *n = stack[number - 1];
        return true;
    };
    // The line reads no variable, so its steps never look at the entries.
    if (!RunStepsWith(line->steps, nullptr, parameter, acc, steps, top))
        return false;
    Put(value, acc, line->result);
    process.currentElementIndex = -1;
    EndFastLine(process, cost);
    return true;
}

// The program of `target := Method(p; ...) rest` for the callee's line: every
// parameter one variable or constant, the rest decoded, the callee's result and the
// rest's a long (a comparison's boolean is stored as the assignment stores it).
bool Combine(FastLine& f, const FastLine& callee)
{
    f.combined.clear();
    if (!f.directParameters || !f.restDecoded || callee.result != kLong || f.restResult != kLong)
        return false;
    for (FastStep step : callee.steps) {
        const bool load = step.code == kLoadParameter;
        const bool apply = step.code == kApplyParameter;
        const bool fused = step.code >= kFused + 32 && step.code < kFused + 48;
        if (load || apply || fused) {
            if (step.parameter < 1 || step.parameter > f.callParameters)
                return false;
            const int32_t variable = f.parameterVariable[step.parameter - 1];
            step.value = variable >= 0 ? variable : f.parameterConstant[step.parameter - 1];
            if (load)
                step.code = variable >= 0 ? kLoadVariable : kLoadConstant;
            else if (apply)
                step.code = variable >= 0 ? kApplyVariable : kApplyConstant;
            else
                step.code = uint8_t(step.code - (variable >= 0 ? 16 : 32));
            step.parameter = 0;
        }
        f.combined.push_back(step);
    }
    f.combined.insert(f.combined.end(), f.rest.begin(), f.rest.end());
    f.combinedReads = f.reads | f.restReads;
    return true;
}

// SiteInlinedLine when what the site found stands: the line, or null to ask it.
[[gnu::always_inline]] inline FastLine* StandingSiteLine(const CallSite& site, const LanguageProcessState& process,
                                                         const RunContext* caller, int32_t* cost)
{
    if (process.internalDialogs || (caller && caller->formObject) || !site.inlined || site.codeEpoch != gRunEpoch)
        return nullptr;
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || records != site.records || records != gIndexedRecords || site.generation != gIndexGeneration ||
        !gIndexesBuilt || !*records || count <= 0 || site.index == 0)
        return nullptr;
    const char* record = *records + (site.index - 1) * kMethodRecordBytes;
    int16_t resource, group;
    std::memcpy(&resource, record + kMethodRecordResourceAt, 2);
    std::memcpy(&group, record + kMethodRecordGroupAt, 2);
    if (resource != site.resource || group != 0)
        return nullptr;
    *cost = site.inlinedCost;
    return site.inlined;
}

// RunArith's call, RunInlinedCall and the rest in one program; false, with nothing
// done, when a step of theirs would give up.
[[gnu::always_inline]] inline bool RunCombinedCall(FastLine& f, Handle line, LanguageProcessState& process,
                                                   RunContext* context)
{
    if (process.handlerStarting)
        return false;
    if (gDebuggerHookServices.LineHook && (gDebuggerAttention != 0 || gDebuggerBreakPoints != 0))
        return false;
    if (FiberRemainingStack() < intptr_t(kMethodStackReserve + 4096 - process.stackAdjustment))
        return false;
    int32_t cost = 0;
    FastLine* callee = StandingSiteLine(f.site, process, context, &cost);
    if (!callee)
        callee = SiteInlinedLine(context, f.callName, f.site, &cost);
    if (!callee || gSliceCountdown - cost <= 0)
        return false;
    if (f.combinedSerial != f.site.inlinedSerial) {
        f.combinedUsable = Combine(f, *callee);
        f.combinedSerial = f.site.inlinedSerial;
    }
    if (!f.combinedUsable)
        return false;
    Resolved vars;
    if (!Resolve(f, process, vars, f.combinedReads))
        return false;
    uint8_t* target = f.combinedReads & (1u << f.targetVariable) ? vars.entry[f.targetVariable] : nullptr;
    if (!target) {
        Handle h = EntryOf(f.variables[size_t(f.targetVariable)], process);
        target = h ? reinterpret_cast<uint8_t*>(*h) : nullptr;
        if (!target || target[kEntryValue] != kLvLong)
            return false;
    }
    int32_t stack[kMaxStack];
    int32_t top = 0;
    int32_t acc = 0;
    if (!RunSteps(f.combined, vars, context, acc, stack, top))
        return false;
    // What the line, the call and the rest report, in their order.
    context->line = line;
    process.currentElementIndex = -1;
    ReportLastRead(vars, f.lastRead, process);
    EndFastLine(process, cost);
    if (process.stopCode == 0) {
        ReportLastRead(vars, f.restLastRead, process);
        StoreLongInPlace(target, acc);
    }
    return true;
}

// The call of `target := Method(p; ...) ...` with the parameters on the stack.
[[gnu::always_inline]] inline void RunCall(FastLine& f, StatementState& state, const int32_t* stack, LanguageProcessState& process)
{
    RunContext* saved = process.runContext;
    process.runContext = state.context;
    state.position = f.afterCall;
    state.peekAt = -1;
    state.errorPosition = f.callErrorPosition;
    ScratchRecord record;
    LanguageValueRecord& value = record.r;
    if (!RunInlinedCall(f, state, stack, process, value)) {
        union Given {
            Given() {}
            LanguageValue values[kMaxCallParameters];
        } given;  // each written whole below
        for (int16_t i = 0; i < f.callParameters; ++i)
            Put(given.values[i], stack[i], f.parameterKinds[i]);
        CallProjectMethodWith(state, f.callName, value, given.values, f.callParameters, &f.site);
    }
    bool done = false;
    if (process.stopCode == 0 && f.restDecoded && value.type == kLvLong) {
        // The rest reads only: when it gives up, the general evaluator starts it again.
        // The call may have changed any table, so the entries are found again.
        Resolved vars;
        int32_t acc = value.Long();
        int32_t restStack[kMaxStack];
        int32_t top = 0;
        if ((f.restReads == 0 || Resolve(f, process, vars, f.restReads)) &&
            RunSteps(f.rest, vars, state.context, acc, restStack, top)) {
            ReportLastRead(vars, f.restLastRead, process);
            Put(value, acc, f.restResult);
            done = true;
        }
    }
    if (!done)
        ContinueExpression(value, state);
    if (process.stopCode != 0) {
        ClearValue(value);
    } else {
        Handle entry = value.type == kLvLong ? EntryOf(f.variables[size_t(f.targetVariable)], process) : nullptr;
        if (entry && reinterpret_cast<uint8_t*>(*entry)[kEntryValue] == kLvLong)
            StoreLongInPlace(reinterpret_cast<uint8_t*>(*entry), value.Long());
        else
            AssignLineValue(state, value);
    }
    process.runContext = saved;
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

bool FastLineCalls(const FastLine& f) { return f.call; }

FastLine* HoldFastLine(FastLine* f)
{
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
[[gnu::always_inline]] inline bool RunArith(FastLine& f, Handle line, LanguageValueRecord& out,
                                            LanguageProcessState& process, RunContext* context);
// Out of line: its registers are not saved for the other lines.
[[gnu::noinline]] bool RunCallLine(FastLine& f, Handle line, const uint8_t* area, int16_t areaLength,
                                   LanguageProcessState& process, RunContext* context);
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
    if (f.localTarget && LocalFrameOf(context, process.runContext) != 0)
        return false;

    if (f.call)
        return f.arith && RunCallLine(f, state.line, state.area, state.areaLength, process, context);
    if (f.arith && RunArith(f, state.line, out, process, context))
        return true;
    if (f.append && RunAppend(f, process)) {
        context->line = state.line;
        return true;
    }
    return false;
}

bool RunFastStatement(FastLine& f, Handle line, const uint8_t* area, int16_t areaLength, RunContext* context)
{
    // RunFastLine in statement mode; the line's state is made only for the steps.
    if (f.target == FastLine::kNoTarget || RunningCompiledCode())
        return false;
    LanguageProcessState& process = CurrentLanguageProcess();
    if (process.beingKilled || process.stopCode != 0 || !context)
        return false;
    if (FiberRemainingStack() < intptr_t(kExpressionStackReserve + kStackMargin - process.stackAdjustment))
        return false;
    if (f.localTarget && LocalFrameOf(context, process.runContext) != 0)
        return false;
    if (f.call)
        return f.arith && RunCallLine(f, line, area, areaLength, process, context);
    ScratchRecord unused;  // statement lines have a target
    if (f.arith && RunArith(f, line, unused.r, process, context))
        return true;
    if (f.append && RunAppend(f, process)) {
        context->line = line;
        return true;
    }
    return false;
}

namespace {

[[gnu::noinline]] bool RunCallLine(FastLine& f, Handle line, const uint8_t* area, int16_t areaLength,
                                   LanguageProcessState& process, RunContext* context)
{
    if (f.directParameters && RunCombinedCall(f, line, process, context))
        return true;
    StatementState state;
    state.line = line;
    state.area = area;
    state.areaLength = areaLength;
    state.context = context;
    Resolved vars;
    int32_t stack[kMaxStack];
    int32_t top = 0;
    int32_t acc = 0;
    if (f.reads != 0 && !Resolve(f, process, vars, f.reads))
        return false;
    if (f.directParameters) {
        for (int16_t i = 0; i < f.callParameters; ++i) {
            const int32_t variable = f.parameterVariable[i];
            stack[i] = variable >= 0 ? EntryLong(vars.entry[variable]) : f.parameterConstant[i];
        }
    } else if (!RunSteps(f.steps, vars, context, acc, stack, top)) {
        return false;
    }
    context->line = state.line;
    process.currentElementIndex = -1;
    ReportLastRead(vars, f.lastRead, process);
    RunCall(f, state, stack, process);
    return true;
}

// A line of long arithmetic that calls no method.
[[gnu::always_inline]] inline bool RunArith(FastLine& f, Handle line, LanguageValueRecord& out,
                                            LanguageProcessState& process, RunContext* context)
{
    // A target that the line does not read may hold another type: it is checked
    // when the result is stored.
    Resolved vars;
    int32_t stack[kMaxStack];
    int32_t top = 0;
    int32_t acc = 0;
    if (f.reads != 0 && !Resolve(f, process, vars, f.reads))
        return false;
    if (!RunSteps(f.steps, vars, context, acc, stack, top))
        return false;

    if (f.target == FastLine::kVariableTarget) {
        uint8_t* entry = f.reads & (1u << f.targetVariable) ? vars.entry[f.targetVariable] : nullptr;
        if (!entry) {
            Handle h = EntryOf(f.variables[size_t(f.targetVariable)], process);
            entry = h ? reinterpret_cast<uint8_t*>(*h) : nullptr;
        }
        const uint8_t want = f.result == kLong ? kLvLong : kLvBoolean;
        if (!entry || entry[kEntryValue] != want)
            return false;
        if (f.result == kLong) {
            StoreLongInPlace(entry, acc);
        } else {
            LanguageValue value;
            PutBoolean(value, acc != 0);
            LanguageValue* stored = reinterpret_cast<LanguageValue*>(entry + kEntryValue);
            bool changed = ValuesDiffer(value, *stored);
            CopyStored(stored->payload, value.payload, ValueStorageSize(value) - 2);
            if (changed) {
                uint32_t counter;
                std::memcpy(&counter, entry + kEntryCounter, 4);
                ++counter;
                std::memcpy(entry + kEntryCounter, &counter, 4);
            }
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
        Put(*slot, acc, f.result);
    } else {
        Put(out, acc, f.result);
    }
    context->line = line;
    process.currentElementIndex = -1;
    ReportLastRead(vars, f.lastRead, process);
    return true;
}

}  // namespace

bool FastLineInlines(const FastLine& f)
{
    return f.arith && !f.call && !f.append && f.target == FastLine::kParameterTarget && f.targetParameter == 0 &&
           f.reads == 0 && f.lastRead < 0;
}

bool TryInlinedCall(const MethodCode& code, const LanguageValue* given, int16_t count, LanguageValueRecord& out)
{
    static_assert(kMethodStackReserve >= kExpressionStackReserve + kStackMargin,
                  "the call's stack check covers the line's");
    LanguageProcessState& process = CurrentLanguageProcess();
    if (!code.lines || code.count != -1 || process.beingKilled || process.stopCode != 0 || process.handlerStarting)
        return false;
    // A run the debugger may stop in keeps its frame and its lines.
    if (gDebuggerHookServices.LineHook && (gDebuggerAttention != 0 || gDebuggerBreakPoints != 0))
        return false;
    // Well above the reserve a run checks for (the run's own frames are not made).
    if (FiberRemainingStack() < intptr_t(kMethodStackReserve + 4096 - process.stackAdjustment))
        return false;
    int32_t cost = 0;
    FastLine* line = PreparedInlinedLine(code, &cost);
    if (!line || RunningCompiledCode())
        return false;
    // The line's value for the parameters (slots 1 ...); nothing is written when a
    // value needs the run.
    int32_t stack[kMaxStack];
    int32_t top = 0;
    int32_t acc = 0;
    auto parameter = [given, count](int16_t number, int32_t* n) {
        if (number < 1 || number > count || given[number - 1].type != kLvLong)
            return false;
        *n = given[number - 1].Long();
        return true;
    };
    // The line reads no variable, so its steps never look at the entries.
    if (!RunStepsWith(line->steps, nullptr, parameter, acc, stack, top))
        return false;
    Put(out, acc, line->result);
    process.currentElementIndex = -1;
    EndFastLine(process, cost);
    return true;
}


// --- For loops over decoded lines ---------------------------------------------------
//
// A loop body of decoded lines runs as one program: the variables the lines name are
// found and checked once (each holds a long) when the loop starts and again after each
// slice check, kept as numbers in registers while the body runs, and written back,
// with their change counters moved on by the changes made, when it stops. Since every
// line reads and writes longs only and nothing else runs meanwhile, the registers hold
// what the entries would.

uint64_t gFastLoopRuns = 0;

namespace {

constexpr int32_t kMaxLoopRegisters = 32;

struct FastLoopLine {
    uint8_t kind = kLoopPass;
    uint8_t cost = 1;
    int16_t call = -1;      // the statement's call (in the loop's calls), -1 for none
    int16_t target = -1;    // the statement's register
    int16_t lastRead = -1;  // the register the line reads last, -1 when it reads none
    int32_t jump = 0;
    uint32_t stepsFrom = 0;
    uint32_t stepsTo = 0;
    Handle line = nullptr;
};

struct LoopRegisters {
    uint8_t* entry[kMaxLoopRegisters];
    int32_t value[kMaxLoopRegisters];
    uint32_t changes[kMaxLoopRegisters];
};

}  // namespace

// A statement `target := Method(p; ...) rest` whose call and rest run as one program
// (RunCombinedCall): the program over the loop's registers, made again whenever the
// line's program is made anew (another callee line), and the callee's slice units.
// What the call checks (the method table, the callee's code) is checked when the loop
// starts and after each slice check: nothing the loop runs changes it meanwhile.
struct LoopCall {
    FastLine* line = nullptr;
    int32_t registers[kMaxVariables] = {};  // of the line's variables
    uint32_t serial = 0;                    // the line's combinedSerial the steps were made for
    std::vector<FastStep> steps;
    int32_t cost = 0;
};

struct FastLoop {
    // Register 0 is the loop variable, then the variables the lines name.
    std::vector<VariableSlot> variables;
    std::vector<FastStep> steps;  // the lines' steps, reading registers for variables (while made)
    std::vector<FastLoopLine> lines;
    std::vector<LoopCall> calls;
    std::vector<FastLine*> held;
    Handle endFor = nullptr;  // the End for line
    bool anyLocal = false;
    // What runs: the lines' steps and the loop's own operations (kLoopTick and after) in
    // one stream, each line from its tick; the End for line's tick and step last.
    std::vector<FastStep> ops;
    uint32_t endForOp = 0;  // the End for line's step, after its tick

    FastLoop() = default;
    FastLoop(const FastLoop&) = delete;
    FastLoop& operator=(const FastLoop&) = delete;
    ~FastLoop()
    {
        for (FastLine* f : held)
            ReleaseFastLine(f);
    }
};

namespace {

// The register of a variable of the loop (one per name and scope); -1 past the last.
int32_t LoopRegister(FastLoop& loop, uint8_t scope, const uint8_t* name)
{
    for (size_t i = 0; i < loop.variables.size(); ++i)
        if (loop.variables[i].scope == scope && std::memcmp(loop.variables[i].name, name, size_t(name[0]) + 1) == 0)
            return int32_t(i);
    if (int32_t(loop.variables.size()) >= kMaxLoopRegisters)
        return -1;
    VariableSlot v;
    v.scope = scope;
    std::memcpy(v.name, name, size_t(name[0]) + 1);
    loop.variables.push_back(v);
    loop.anyLocal = loop.anyLocal || scope == kScopeLocal;
    return int32_t(loop.variables.size() - 1);
}

// The register of the line's variable `index`, made when first asked (-2: none yet).
int32_t LineRegister(FastLoop& loop, const FastLine& f, int32_t index, int32_t* map)
{
    if (index < 0 || index >= int32_t(f.variables.size()))
        return -1;
    if (map[index] == -2)
        map[index] = LoopRegister(loop, f.variables[size_t(index)].scope, f.variables[size_t(index)].name);
    return map[index];
}

// A step of the line reading registers for its variables; false for a step that reads
// a parameter.
bool RemapStep(FastStep& step, FastLoop& loop, const FastLine& f, int32_t* map)
{
    const bool variable = step.code == kLoadVariable || step.code == kApplyVariable ||
                          (step.code >= kFused + 16 && step.code < kFused + 32);
    const bool parameter = step.code == kLoadParameter || step.code == kApplyParameter ||
                           (step.code >= kFused + 32 && step.code < kFused + 48);
    if (parameter)
        return false;
    if (variable) {
        step.value = LineRegister(loop, f, step.value, map);
        if (step.value < 0)
            return false;
    }
    return true;
}

// Each variable's entry, holding a long, read into the registers; false when one has no
// entry or holds another type.
bool LoadLoopRegisters(FastLoop& loop, LanguageProcessState& process, LoopRegisters& r)
{
    const size_t count = loop.variables.size();
    for (size_t i = 0; i < count; ++i) {
        Handle entry = EntryOf(loop.variables[i], process);
        if (!entry)
            return false;
        uint8_t* stored = reinterpret_cast<uint8_t*>(*entry);
        if (stored[kEntryValue] != kLvLong)
            return false;
        r.entry[i] = stored;
        r.value[i] = EntryLong(stored);
        r.changes[i] = 0;
    }
    return true;
}

// The registers that changed written back into their entries, each counter moved on
// by the changes made (as a store of each changed value moves it on).
void StoreLoopRegisters(const FastLoop& loop, LoopRegisters& r)
{
    const size_t count = loop.variables.size();
    for (size_t i = 0; i < count; ++i) {
        if (r.changes[i] == 0)
            continue;
        uint8_t* entry = r.entry[i];
        std::memcpy(entry + kEntryValue + kLvPayload, &r.value[i], 4);
        uint32_t counter;
        std::memcpy(&counter, entry + kEntryCounter, 4);
        counter += r.changes[i];
        std::memcpy(entry + kEntryCounter, &counter, 4);
        r.changes[i] = 0;
    }
}

// What the lines run last report, as each line reports it when it runs alone: the line
// of the run context, no current element, and whether the variable read last has a
// fixed type.
void ReportLoopLine(const FastLoop& loop, const LoopRegisters& r, int32_t lastLine, int32_t lastReader,
                    RunContext* context, LanguageProcessState& process)
{
    if (lastLine < 0)
        return;
    context->line = loop.lines[size_t(lastLine)].line;
    process.currentElementIndex = -1;
    if (lastReader >= 0) {
        uint16_t flags;
        std::memcpy(&flags, r.entry[lastReader] + kEntryFlags, 2);
        process.lastReadFixedType = (flags & kVariableFixedTypeFlag) != 0;
    }
}

// Whether the run lets the loop run here: no debugger that may stop in it, the stack
// a decoded line asks for, and locals of the running method's own frame.
bool LoopMayRun(const FastLoop& loop, LanguageProcessState& process, RunContext* context)
{
    if (RunningCompiledCode() || process.beingKilled || process.stopCode != 0 || !context)
        return false;
    if (gDebuggerHookServices.LineHook) {
        if (gDebuggerAttention != 0 || gDebuggerBreakPoints != 0 || context->stepOver)
            return false;
        // A line's break marker (its first word) stops there as the method loop stops.
        auto marked = [](Handle line) {
            int16_t marker = 0;
            if (line && *line)
                std::memcpy(&marker, *line, 2);
            return marker != 0;
        };
        if (marked(loop.endFor))
            return false;
        for (const FastLoopLine& line : loop.lines)
            if (marked(line.line))
                return false;
    }
    if (FiberRemainingStack() < intptr_t(kExpressionStackReserve + kStackMargin - process.stackAdjustment))
        return false;
    // RunCombinedCall's own checks.
    if (!loop.calls.empty() &&
        (process.handlerStarting ||
         FiberRemainingStack() < intptr_t(kMethodStackReserve + 4096 - process.stackAdjustment)))
        return false;
    return !loop.anyLocal || LocalFrameOf(context, process.runContext) == 0;
}

// Each call's callee as RunCombinedCall finds it, and its program over the registers;
// false when a call must be made (or has another form now).
bool PrepareLoopCalls(FastLoop& loop, LanguageProcessState& process, RunContext* context)
{
    for (LoopCall& c : loop.calls) {
        FastLine& f = *c.line;
        int32_t cost = 0;
        FastLine* callee = StandingSiteLine(f.site, process, context, &cost);
        if (!callee)
            callee = SiteInlinedLine(context, f.callName, f.site, &cost);
        if (!callee)
            return false;
        if (f.combinedSerial != f.site.inlinedSerial) {
            f.combinedUsable = Combine(f, *callee);
            f.combinedSerial = f.site.inlinedSerial;
        }
        if (!f.combinedUsable)
            return false;
        if (c.serial != f.combinedSerial || c.steps.empty()) {
            c.steps.clear();
            for (FastStep step : f.combined) {
                const bool variable = step.code == kLoadVariable || step.code == kApplyVariable ||
                                      (step.code >= kFused + 16 && step.code < kFused + 32);
                const bool parameter = step.code == kLoadParameter || step.code == kApplyParameter ||
                                       (step.code >= kFused + 32 && step.code < kFused + 48);
                if (parameter || (variable && (step.value < 0 || step.value >= int32_t(f.variables.size()))))
                    return false;
                if (variable)
                    step.value = c.registers[step.value];
                c.steps.push_back(step);
            }
            c.serial = f.combinedSerial;
        }
        c.cost = cost;
    }
    return true;
}

}  // namespace

bool EmitLoopOps(FastLoop& loop);

FastLoop* MakeFastLoop(const LoopLine* lines, int32_t count, Handle endFor, uint8_t scope, const uint8_t* name32)
{
    if (!lines || count <= 0 || !name32 || name32[0] == 0 || name32[0] > 31)
        return nullptr;
    auto loop = std::make_unique<FastLoop>();
    loop->endFor = endFor;
    LoopRegister(*loop, scope, name32);
    for (int32_t i = 0; i < count; ++i) {
        const LoopLine& in = lines[i];
        FastLoopLine out;
        out.kind = in.kind;
        out.cost = in.sliceCost;
        out.jump = in.jump;
        out.line = in.line;
        if (in.jump < 0 || in.jump > count)
            return nullptr;
        if (in.kind == kLoopStatement && in.fast && in.fast->call) {
            // A call worked out with its rest as one program: every variable of the line a
            // register, its steps made when the loop starts.
            FastLine* f = in.fast;
            if (!f->arith || !f->directParameters || !f->restDecoded || f->restResult != kLong ||
                f->target != FastLine::kVariableTarget || loop->calls.size() >= 64)
                return nullptr;
            LoopCall c;
            c.line = f;
            for (size_t k = 0; k < f->variables.size(); ++k) {
                c.registers[k] = LoopRegister(*loop, f->variables[k].scope, f->variables[k].name);
                if (c.registers[k] < 0)
                    return nullptr;
            }
            out.target = int16_t(c.registers[f->targetVariable]);
            const int32_t last = f->restLastRead >= 0 ? f->restLastRead : f->lastRead;
            out.lastRead = last >= 0 ? int16_t(c.registers[last]) : -1;
            out.call = int16_t(loop->calls.size());
            loop->calls.push_back(std::move(c));
            loop->held.push_back(HoldFastLine(f));
        } else if (in.kind == kLoopStatement || in.kind == kLoopCondition) {
            const FastLine* f = in.fast;
            if (!f || !f->arith || f->call)
                return nullptr;
            if (in.kind == kLoopStatement && (f->target != FastLine::kVariableTarget || f->result != kLong))
                return nullptr;
            if (in.kind == kLoopCondition && (f->target != FastLine::kNoTarget || f->result != kBoolean))
                return nullptr;
            int32_t map[kMaxVariables];
            for (int32_t& m : map)
                m = -2;
            out.stepsFrom = uint32_t(loop->steps.size());
            for (FastStep step : f->steps) {
                if (!RemapStep(step, *loop, *f, map))
                    return nullptr;
                loop->steps.push_back(step);
            }
            out.stepsTo = uint32_t(loop->steps.size());
            if (in.kind == kLoopStatement) {
                const int32_t target = LineRegister(*loop, *f, f->targetVariable, map);
                if (target < 0)
                    return nullptr;
                out.target = int16_t(target);
            }
            if (f->lastRead >= 0) {
                const int32_t read = LineRegister(*loop, *f, f->lastRead, map);
                if (read < 0)
                    return nullptr;
                out.lastRead = int16_t(read);
            }
            loop->held.push_back(HoldFastLine(in.fast));
        } else if (in.kind != kLoopJump && in.kind != kLoopPass) {
            return nullptr;
        }
        loop->lines.push_back(out);
    }
    if (!EmitLoopOps(*loop))
        return nullptr;
    return loop.release();
}

void ReleaseFastLoop(FastLoop* loop) { delete loop; }

namespace {

// The loop's own operations in its stream (after every step code). In each, `parameter`
// is the line's index; a register or an operation's place is in `value`; `op` is the
// register the line reads last + 1 (0: none).
enum : uint8_t {
    kLoopTick = 100,  // a line starts: its slice units (value) taken
    kLoopStore,       // a statement's value into its register, then an abort or interrupt
                      // that came meanwhile answered
    kLoopBranch,      // If: on at `value` when false
    kLoopGo,          // Else: on at `value`
    kLoopCall,        // a call with the rest of its line (value: the call)
    kLoopEndFor,      // the End for line's step
};

}  // namespace

// The stream of a made loop: each line's tick, its steps and its end, the jumps set to
// the lines' ticks.
bool EmitLoopOps(FastLoop& loop)
{
    const int32_t count = int32_t(loop.lines.size());
    std::vector<uint32_t> lineOp(size_t(count) + 1);
    std::vector<size_t> jumps;  // ops whose value is a line until all are placed
    auto add = [&loop](uint8_t code, uint8_t op, int32_t line, int32_t value) {
        FastStep s;
        s.code = code;
        s.op = op;
        s.parameter = int16_t(line);
        s.value = value;
        loop.ops.push_back(s);
    };
    if (count >= INT16_MAX)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const FastLoopLine& line = loop.lines[size_t(i)];
        lineOp[size_t(i)] = uint32_t(loop.ops.size());
        add(kLoopTick, 0, i, line.cost);
        const uint8_t reads = uint8_t(line.lastRead + 1);
        if (line.call >= 0) {
            add(kLoopCall, reads, i, line.call);
        } else if (line.kind == kLoopStatement || line.kind == kLoopCondition) {
            for (uint32_t k = line.stepsFrom; k < line.stepsTo; ++k) {
                const FastStep& s = loop.steps[k];
                // A variable loaded and at once combined with a constant: one operation.
                if (s.code == kLoadVariable && k + 1 < line.stepsTo && s.value >= 0 && s.value <= INT16_MAX) {
                    const FastStep& next = loop.steps[k + 1];
                    if (next.code >= kFused && next.code < kFused + int32_t(sizeof kFusedOperators)) {
                        FastStep both = next;
                        both.code = uint8_t(kVariableThenConstant + (next.code - kFused));
                        both.parameter = int16_t(s.value);
                        loop.ops.push_back(both);
                        ++k;
                        continue;
                    }
                }
                loop.ops.push_back(s);
            }
            if (line.kind == kLoopStatement) {
                add(kLoopStore, reads, i, line.target);
            } else {
                jumps.push_back(loop.ops.size());
                add(kLoopBranch, reads, i, line.jump);
            }
        } else if (line.kind == kLoopJump) {
            jumps.push_back(loop.ops.size());
            add(kLoopGo, 0, i, line.jump);
        }
    }
    lineOp[size_t(count)] = uint32_t(loop.ops.size());
    add(kLoopTick, 0, count, 1);
    loop.endForOp = uint32_t(loop.ops.size());
    add(kLoopEndFor, 0, count, 0);
    for (size_t at : jumps)
        loop.ops[at].value = int32_t(lineOp[size_t(loop.ops[at].value)]);
    loop.steps.clear();
    loop.steps.shrink_to_fit();
    return true;
}

int32_t RunFastLoop(FastLoop& loop, RunContext* context, int32_t* current, int32_t firstLine, int32_t step,
                    int64_t first, int64_t last)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    if (!LoopMayRun(loop, process, context))
        return kFastLoopNotRun;
    LoopRegisters r;
    if (!PrepareLoopCalls(loop, process, context) || !LoadLoopRegisters(loop, process, r))
        return kFastLoopNotRun;
    ++gFastLoopRuns;
    const FastStep* const ops = loop.ops.data();
    const FastLoopLine* const lines = loop.lines.data();
    const int32_t count = int32_t(loop.lines.size());
    int32_t countdown = gSliceCountdown;
    int32_t lastLine = -1;
    int32_t lastReader = -1;
    int32_t line = count;  // the line that runs
    int32_t stack[kMaxStack];
    int32_t top = 0;
    int32_t acc = 0;
    auto variable = [&r](int32_t i) { return r.value[i]; };
    auto noParameter = [](int16_t, int32_t*) { return false; };
    auto costOf = [&](int32_t at) { return at == count ? 1 : int32_t(lines[at].cost); };
    // Stops before line `at` (count: the End for line), whose slice units `cost` were
    // taken: the method loop takes them again when it runs the line.
    auto stop = [&](int32_t at, int32_t cost) {
        StoreLoopRegisters(loop, r);
        ReportLoopLine(loop, r, lastLine, lastReader, context, process);
        gSliceCountdown = countdown + cost;
        return at;
    };
    // Each operation jumps straight to the next one's code (one indirect jump each,
    // predicted at its own place); any code the stream does not make stops the loop.
#define SEVENQ_F4 &&other, &&other, &&other, &&other
#define SEVENQ_F16 SEVENQ_F4, SEVENQ_F4, SEVENQ_F4, SEVENQ_F4
#define SEVENQ_FUSED_LABELS(kind)                                                                               \
    &&kind##0, &&kind##1, &&kind##2, &&kind##3, &&kind##4, &&kind##5, &&kind##6, &&kind##7, &&kind##8, &&kind##9, \
        &&kind##10, &&kind##11, &&kind##12, &&kind##13, &&other, &&other
    static void* const kTargets[256] = {
        // 0 - 15: the plain steps
        &&loadConstant, &&loadVariable, &&other, &&applyConstant, &&applyVariable, &&other, &&push, &&applyPopped,
        SEVENQ_F4, SEVENQ_F4,
        // 16 - 79: the fused steps by operand kind (a parameter's never lies in a loop)
        SEVENQ_FUSED_LABELS(constant), SEVENQ_FUSED_LABELS(variable), SEVENQ_F16, SEVENQ_FUSED_LABELS(popped),
        // 80 - 99: a variable with a constant
        SEVENQ_FUSED_LABELS(variableConstant), SEVENQ_F4,
        // 100 - 111: the loop's own operations
        &&tick, &&store, &&branch, &&go, &&call, &&endFor, &&other, &&other, SEVENQ_F4,
        // 112 - 255
        SEVENQ_F16, SEVENQ_F16, SEVENQ_F16, SEVENQ_F16, SEVENQ_F16, SEVENQ_F16, SEVENQ_F16, SEVENQ_F16, SEVENQ_F16};
#undef SEVENQ_FUSED_LABELS
#undef SEVENQ_F16
#undef SEVENQ_F4
    static_assert(kLoadConstant == 0 && kLoadVariable == 1 && kApplyConstant == 3 && kApplyVariable == 4 &&
                      kPush == 6 && kApplyPopped == 7 && kFused == 16 && sizeof kFusedOperators == 14 &&
                      kVariableThenConstant == 80 &&
                      kLoopTick == 100 && kLoopStore == 101 && kLoopBranch == 102 && kLoopGo == 103 &&
                      kLoopCall == 104 && kLoopEndFor == 105,
                  "the jump table follows the operation codes");
#define SEVENQ_NEXT()               \
    do {                            \
        op = pc++;                  \
        goto* kTargets[op->code];   \
    } while (0)
    // (The method loop took the first End for line's units.)
    const FastStep* pc = ops + loop.endForOp;
    const FastStep* op;
    SEVENQ_NEXT();
tick:
    line = op->parameter;
    countdown -= op->value;
    if (countdown <= 0) [[unlikely]] {
        if (!TimeSliceOver()) {
            // The slice goes on: no other process runs, the registers stay as they are.
            countdown = kSliceUnits;
        } else {
            // The slice check as the method loop makes it. Other processes run in it:
            // the values are written back first and read again after.
            StoreLoopRegisters(loop, r);
            ReportLoopLine(loop, r, lastLine, lastReader, context, process);
            lastLine = -1;
            *current = firstLine + line;
            gSliceCountdown = kSliceUnits;
            YieldIfSliceOver();
            countdown = kSliceUnits;
            if (!LoopMayRun(loop, process, context) || !PrepareLoopCalls(loop, process, context) ||
                !LoadLoopRegisters(loop, process, r)) {
                gSliceCountdown = countdown + op->value;
                return line;
            }
        }
    }
    top = 0;
    SEVENQ_NEXT();
store:
    lastLine = op->parameter;
    if (op->op != 0)
        lastReader = op->op - 1;
    r.changes[op->value] += acc != r.value[op->value];
    r.value[op->value] = acc;
    // An abort or interrupt that came meanwhile is answered after the statement.
    if (process.abortRequested || process.interruptPending) [[unlikely]] {
        stop(op->parameter + 1, 0);
        CheckInterrupt();
        return op->parameter + 1;
    }
    SEVENQ_NEXT();
branch:
    lastLine = op->parameter;
    if (op->op != 0)
        lastReader = op->op - 1;
    if (acc == 0)
        pc = ops + op->value;
    SEVENQ_NEXT();
go:
    pc = ops + op->value;
    SEVENQ_NEXT();
call: {
    // RunCombinedCall: a slice that would end in the call ends in its run.
    const LoopCall& call = loop.calls[size_t(op->value)];
    if (countdown - call.cost <= 0)
        return stop(line, costOf(line));
    int32_t callTop = 0;
    int32_t result = 0;
    const FastStep* from = call.steps.data();
    if (!RunStepsOver(from, from + call.steps.size(), variable, noParameter, result, stack, callTop))
        return stop(line, costOf(line));
    lastLine = line;
    if (op->op != 0)
        lastReader = op->op - 1;
    countdown -= call.cost;
    process.interruptPending = false;
    if (process.abortRequested) [[unlikely]] {
        // The call's end answers it before the target is stored.
        stop(line + 1, 0);
        CheckInterrupt();
        return line + 1;
    }
    const int32_t target = lines[line].target;
    r.changes[target] += result != r.value[target];
    r.value[target] = result;
    SEVENQ_NEXT();
}
endFor: {
    // The variable stepped, the bounds those the For line gave.
    const int32_t next = int32_t(uint32_t(r.value[0]) + uint32_t(step));
    r.changes[0] += next != r.value[0];
    r.value[0] = next;
    if (next < first || next > last) {
        StoreLoopRegisters(loop, r);
        ReportLoopLine(loop, r, lastLine, lastReader, context, process);
        gSliceCountdown = countdown;
        return kFastLoopEnded;
    }
    pc = ops;
    SEVENQ_NEXT();
}
loadConstant:
    acc = op->value;
    SEVENQ_NEXT();
loadVariable:
    acc = r.value[op->value];
    SEVENQ_NEXT();
applyConstant:
    if (!ApplyLong(op->op, acc, op->value))
        return stop(line, costOf(line));
    SEVENQ_NEXT();
applyVariable:
    if (!ApplyLong(op->op, acc, r.value[op->value]))
        return stop(line, costOf(line));
    SEVENQ_NEXT();
push:
    stack[top++] = acc;
    SEVENQ_NEXT();
applyPopped: {
    int32_t x = stack[--top];
    if (!ApplyLong(op->op, x, acc))
        return stop(line, costOf(line));
    acc = x;
    SEVENQ_NEXT();
}
#define SEVENQ_CONSTANT_CASE(i, e)          \
    constant##i : {                         \
        const int32_t a = acc, b = op->value; \
        acc = e;                            \
        SEVENQ_NEXT();                      \
    }
#define SEVENQ_VARIABLE_CASE(i, e)                    \
    variable##i : {                                   \
        const int32_t a = acc, b = r.value[op->value]; \
        acc = e;                                      \
        SEVENQ_NEXT();                                \
    }
#define SEVENQ_VARIABLE_CONSTANT_CASE(i, e)                    \
    variableConstant##i : {                                    \
        const int32_t a = r.value[op->parameter], b = op->value; \
        acc = e;                                               \
        SEVENQ_NEXT();                                         \
    }
#define SEVENQ_POPPED_CASE(i, e)                 \
    popped##i : {                                \
        const int32_t a = stack[--top], b = acc; \
        acc = e;                                 \
        SEVENQ_NEXT();                           \
    }
    SEVENQ_FUSED_OPERATORS(SEVENQ_CONSTANT_CASE)
    SEVENQ_FUSED_OPERATORS(SEVENQ_VARIABLE_CASE)
    SEVENQ_FUSED_OPERATORS(SEVENQ_POPPED_CASE)
    SEVENQ_FUSED_OPERATORS(SEVENQ_VARIABLE_CONSTANT_CASE)
#undef SEVENQ_VARIABLE_CONSTANT_CASE
#undef SEVENQ_CONSTANT_CASE
#undef SEVENQ_VARIABLE_CASE
#undef SEVENQ_POPPED_CASE
#undef SEVENQ_NEXT
other:
    // (A parameter's step never lies in a loop's stream.)
    return stop(line, costOf(line));
}

}  // namespace interp
