// The statement executor: assignments, command, method and routine calls.
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/EngineLinks.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace interp;

namespace {

// Codes handed to RaiseStatementError. kErrNoAssignment covers both a missing target and a target
// with no assignment behind it.
enum : int16_t {
    kErrCharIndex = 7,
    kErrCharTarget = 8,
    kErrNoAssignment = 37,
    kErrBadIndex = 46,
    kErrTextLine = 48,
    kErrNotArray = 52,
    kErrTypedSlot = 54,
    kErrCompiled = 60,
};

// Where an assignment will store its value, worked out before the right side is evaluated. A
// negative index, second index or character index means that part is absent, and a call frame of 0
// means no particular frame.
struct Target {
    enum Kind { None, Field, Variable, Parameter } kind = None;
    FieldPath field;
    uint8_t name[32] = {};
    uint8_t scope = 0;
    int32_t index = -1;
    int32_t second = -1;
    int32_t charIndex = -1;
    uint32_t callFrame = 0;
    int32_t parameter = 0;
    // Set only when the variable is written directly in the line. Targets reached through a
    // pointer or by text leave it null, which keeps them off the shortcuts that need a token.
    const uint8_t* token = nullptr;  // the variable's name token
};

// The types AssignToVariable may overwrite in place by copying the payload.
bool IsScalar(uint8_t t)
{
    return t == kLvReal || t == kLvLong || t == kLvTime || t == kLvBoolean || t == kLvDate || t == kLvInteger ||
           t == kLvLong8;
}

// Byte 0 is the token kind, byte 2 the name's length, and the characters start at byte 3.
// Comparing the kind as well keeps equal names of different scopes apart.
bool SameNameToken(const uint8_t* a, const uint8_t* b)
{
    return a[0] == b[0] && a[2] == b[2] && std::memcmp(a + 3, b + 3, a[2]) == 0;
}

// `v := v + s` on a text variable, with s a string constant or another variable
// holding a string, and nothing after it: appended to the variable's own text.
bool AppendToTextVariable(StatementState& state, const Target& target)
{
    // Only a whole variable qualifies: an index, a character position or a call frame sends the
    // statement to the general path in Assign.
    if (target.kind != Target::Variable || target.index >= 0 || target.charIndex >= 0 || target.callFrame != 0 ||
        !target.token || RunningCompiledCode())
        return false;
    const uint8_t* first;
    if (PeekToken(state, &first) != target.token[0])
        return false;
    // The pattern is tested on a copy, so any mismatch leaves the real position at the start of
    // the expression for Assign to evaluate normally.
    StatementState probe = state;
    const uint8_t* self;
    const uint8_t* op;
    const uint8_t* right;
    const uint8_t* end;
    if (NextToken(probe, &self) != target.token[0] || !SameNameToken(self, target.token))
        return false;
    if (NextToken(probe, &op) != kTokOperator || op[2] != 0)
        return false;
    uint8_t rightKind = NextToken(probe, &right);
    // Anything after the second operand disqualifies the line: `v := v + s + t` is evaluated in
    // full.
    if (NextToken(probe, &end) != kTokEnd)
        return false;
    V7QVariables* table = VariableTable(nullptr, target.scope);
    Handle entry = table ? ResolvedEntry(table, target.token, target.name) : nullptr;
    // The variable must already exist and hold text; otherwise the general path decides its type.
    if (!entry || reinterpret_cast<uint8_t*>(*entry)[kEntryValue] != kLvText)
        return false;
    const uint8_t* chars = nullptr;
    int32_t count = 0;
    uint8_t copy[256];
    if (rightKind == kTokConstant && right[2] == kLvAlpha) {
        count = right[4];
        // Copied out of the token so that the characters do not point into the line while the
        // variable's text grows. The length is a single byte, so it fits the 256-byte buffer.
        std::memcpy(copy, right + 5, size_t(count));
        chars = copy;
    } else if (IsVariableKind(rightKind)) {
        uint8_t name[32];
        CopyTokenName(right, name);
        // `v := v + v` is left to the general path, since the source would be the very text being
        // enlarged. The comparison includes the length byte, so `ab` does not match `abc`.
        if (ScopeOfKind(rightKind) == target.scope && std::memcmp(name, target.name, size_t(name[0]) + 1) == 0)
            return false;
        V7QVariables* other = VariableTable(nullptr, ScopeOfKind(rightKind));
        Handle source = other ? ResolvedEntry(other, right, name) : nullptr;
        if (!source)
            return false;
        const LanguageValue* v = reinterpret_cast<const LanguageValue*>(*source + kEntryValue);
        if (!ShortTextOf(*v, copy, &chars, &count))
            return false;
    } else {
        return false;
    }
    // Returning true here also keeps Assign from evaluating the expression and trying a second
    // time.
    if (!AppendToTextEntry(entry, chars, count))
        return true; // memory ran out: the variable keeps its text
    // The tokens count as consumed only once the append has succeeded.
    state.position = probe.position;
    return true;
}

// The commands that may open a statement as a target. ResolveTargetAt evaluates them as an
// expression and accepts them only if they give a pointer followed by the pointer operator; other
// commands go straight to CallCommandStatement.
bool TargetCommand(int16_t n) { return n == 252 || n == 253 || n == 278 || n == 304 || n == 308; }

// Time counts as a number, Boolean and date do not, so using either of those as an index raises
// the caller's error.
bool IsNumber(const LanguageValue& v)
{
    return v.type == kLvReal || v.type == kLvLong || v.type == kLvLong8 || v.type == kLvInteger || v.type == kLvTime;
}

// A pointer value as a target.
bool TargetFromPointer(const LanguageValue& pointer, Target& target)
{
    Handle block = pointer.PointerBlock();
    if (pointer.type != kLvPointer || !block || !*block)
        return false;
    uint8_t b[kPointerBlockSize];
    std::memcpy(b, *block, sizeof b);
    // A first byte of 0 marks a field: its number at 2, table at 4, step count at 6, steps from 8.
    // Any other value marks a variable: scope at 1, name length at 2, characters from 3, index at
    // 34, call frame at 38.
    if (b[0] == 0) {
        target.kind = Target::Field;
        std::memcpy(&target.field.field, b + 2, 2);
        std::memcpy(&target.field.table, b + 4, 2);
        std::memcpy(&target.field.stepCount, b + 6, 2);
        // The count sets the length of the next copy, so it is bounded first; a negative one would
        // turn into a huge size.
        target.field.stepCount = std::clamp<int16_t>(target.field.stepCount, 0, 5);
        std::memcpy(target.field.steps, b + 8, size_t(target.field.stepCount) * 2);
    } else {
        target.kind = Target::Variable;
        target.scope = b[1];
        // At 31 characters the name ends at byte 33, just before the index, and still fits the
        // 32-byte name with its length byte.
        uint8_t n = std::min<uint8_t>(b[2], 31);
        target.name[0] = n;
        std::memcpy(target.name + 1, b + 3, n);
        std::memcpy(&target.index, b + 34, 4);
        std::memcpy(&target.callFrame, b + 38, 4);
    }
    return true;
}

// Returns -1 after raising `error` when the value is not a number. Target reads -1 as no index, so
// callers depend on the stop code to keep the statement from going on.
int32_t EvaluateIndex(StatementState& state, int16_t error)
{
    LanguageValueRecord iv;
    EvaluateExpression(iv, state);
    int32_t n = -1;
    if (IsNumber(iv))
        n = ValueToLong(iv);
    else
        RaiseStatementError(state, error);
    ClearValue(iv);
    return n;
}

// Reads the target at the first token; false when the statement has none.
bool ResolveTargetAt(StatementState& state, uint8_t kind, const uint8_t* token, int16_t start, Target& target)
{
    const uint8_t* next;
    switch (kind) {
    case kTokField:
        target.kind = Target::Field;
        std::memcpy(&target.field.field, token + 2, 2);
        std::memcpy(&target.field.table, token + 4, 2);
        std::memcpy(&target.field.stepCount, token + 6, 2);
        target.field.stepCount = std::clamp<int16_t>(target.field.stepCount, 0, 5);
        std::memcpy(target.field.steps, token + 8, size_t(target.field.stepCount) * 2);
        // Table 0 in the token stands for the table of the running context, filled in now so that
        // WriteField gets a definite table.
        if (target.field.table == 0)
            target.field.table = ContextTable(state);
        break;
    case kTokProcessVariable:
    case kTokLocalVariable:
    case kTokInterprocessVariable:
        target.kind = Target::Variable;
        CopyTokenName(token, target.name);
        target.token = token;
        target.scope = ScopeOfKind(kind);
        // A local variable belongs to one call, so the frame is noted here and passed along with
        // each later read or write of the variable.
        if (kind == kTokLocalVariable && state.context)
            target.callFrame = LocalFrameOf(state.context, CurrentLanguageProcess().runContext);
        // The assignment token is only peeked at, because ExecuteStatement reads it next.
        if (PeekToken(state, &next) == kTokAssign)
            return true;  // the common case: no index, no character
        if (PeekToken(state, &next) == kTokPointer) {
            // A variable holding a pointer: the target is what it points to.
            LanguageValueRecord v;
            GetVariable(target.scope, target.name, v, target.callFrame);
            const bool pointer = v.type == kLvPointer;
            if (pointer) {
                NextToken(state, &next);
                // Drops the name, token and frame of the pointer variable, so that none of them
                // mixes with what it points to.
                target = Target{};
                if (!TargetFromPointer(v, target))
                    return false;
                // An index written after the pointer operator is read only when the pointer does
                // not already name an element. A pointer to a whole array followed by `{3}` thus
                // reaches element 3.
                if (target.kind == Target::Variable && target.index < 0 && PeekToken(state, &next) == kTokOpenBrace) {
                    NextToken(state, &next);
                    target.index = EvaluateIndex(state, kErrBadIndex);
                }
                return true;
            }
        }
        // A variable that holds no pointer but is followed by the pointer operator also gets here.
        // That token stays unread, and ExecuteStatement then raises kErrNoAssignment on it.
        if (PeekToken(state, &next) == kTokOpenBrace) {
            NextToken(state, &next);
            LanguageValueRecord iv;
            EvaluateExpression(iv, state);
            if (IsNumber(iv)) {
                // A number selects an array element, while a text extends the name: `Item` with
                // the index "Qty" becomes the variable `ItemQty`, with no index set.
                target.index = ValueToLong(iv);
            } else if (iv.type == kLvText || iv.type == kLvAlpha || iv.type == kLvFixedString) {
                uint8_t s[256];
                GetValueText(iv, s);
                // The joined name stops at 31 characters, so a name of 29 takes just the first two
                // characters of the text.
                int32_t n = std::min<int32_t>(s[0], 31 - target.name[0]);
                std::memcpy(target.name + 1 + target.name[0], s + 1, size_t(std::max(n, 0)));
                // The length is raised after the copy, since the copy uses the old length to find
                // the end of the name.
                target.name[0] = uint8_t(target.name[0] + std::max(n, 0));
            } else {
                RaiseStatementError(state, kErrBadIndex);
            }
            ClearValue(iv);
            if (target.index >= 0 && PeekToken(state, &next) == kTokOpenBrace) {
                NextToken(state, &next);
                target.second = EvaluateIndex(state, kErrBadIndex);
            }
        }
        break;
    // The name comes from an evaluated text, is cut to 31 characters and is looked up among the
    // process variables.
    case kTokVariableByText: {
        if (NextToken(state, &next) != kTokOpenParen)
            return false;
        LanguageValueRecord nv;
        EvaluateExpression(nv, state);
        if (nv.type != kLvText && nv.type != kLvAlpha && nv.type != kLvFixedString) {
            ClearValue(nv);
            RaiseStatementError(state, kErrCharTarget);
            return false;
        }
        uint8_t s[256];
        GetValueText(nv, s);
        ClearValue(nv);
        target.kind = Target::Variable;
        target.scope = kScopeProcess;
        target.name[0] = std::min<uint8_t>(s[0], 31);
        std::memcpy(target.name + 1, s + 1, target.name[0]);
        break;
    }
    case kTokParameter: {
        if (RunningCompiledCode()) {
            RaiseStatementError(state, kErrCompiled);
            return false;
        }
        int16_t number;
        std::memcpy(&number, token + 2, 2);
        target.kind = Target::Parameter;
        target.parameter = number;
        // The number -1 says that the parameter's number is computed by an expression in braces;
        // other numbers are used as they stand.
        if (number == -1) {
            if (NextToken(state, &next) == kTokOpenBrace)
                target.parameter = EvaluateIndex(state, kErrBadIndex);
        }
        break;
    }
    case kTokOpenParen:
    case kTokCommand:
    case kTokMethodCall:
    case kTokExternalCall: {
        // Evaluated up to an assignment; a target only when a pointer and the pointer
        // operator follow.
        state.position = start;
        // The position was set back to the statement's first token because the evaluator has to
        // read the whole call itself.
        LanguageValueRecord v;
        SetStopBeforeAssignment();
        EvaluateExpression(v, state);
        bool pointer = PeekToken(state, &next) == kTokPointer && v.type == kLvPointer;
        if (pointer) {
            NextToken(state, &next);
            pointer = TargetFromPointer(v, target);
            if (pointer && target.kind == Target::Variable && target.index < 0 && PeekToken(state, &next) == kTokOpenBrace) {
                NextToken(state, &next);
                target.index = EvaluateIndex(state, kErrBadIndex);
            }
        }
        // The pointer can be released now, as TargetFromPointer copied everything it needs out of
        // the block.
        ClearValue(v);
        return pointer;
    }
    default:
        return false;
    }
    // Reached by the cases that leave the switch with a target: a bracket after it picks a single
    // character, counted from 1.
    if (PeekToken(state, &next) == kTokOpenBracket) {
        NextToken(state, &next);
        target.charIndex = EvaluateIndex(state, kErrCharIndex);
    }
    return true;
}

// Sets one character of a text or fixed string; false when the value is neither.
bool SetCharacter(LanguageValue& text, int32_t index, const LanguageValue& value)
{
    // Only the first character of the value is used: setting character 1 of "cat" to "bus" gives
    // "bat". An empty value, or a position outside the text, changes nothing and still returns
    // true; false is kept for a target of the wrong type.
    uint8_t c[256];
    GetValueText(value, c);
    if (c[0] == 0)
        return true;
    if (text.type == kLvText) {
        Handle h = text.TextHandle();
        if (h && *h && index >= 1 && index <= text.TextCount())
            (*h)[index - 1] = char(c[1]);
        return true;
    }
    if (text.type == kLvFixedString) {
        if (index >= 1 && index <= text.FixedText()[0])
            text.FixedText()[index] = c[1];
        return true;
    }
    return false;
}

// Handles, in this order, an array element, one character, a scalar stored in place, and a typed
// store for the rest. An indexed name that turns out not to be an array can become a plain
// variable and continue through the later cases.
void AssignToVariable(StatementState& state, Target& target, LanguageValueRecord& value)
{
    if (target.scope == kScopeLocal && RunningCompiledCode()) {
        RaiseStatementError(state, kErrCompiled);
        return;
    }
    if (target.index >= 0) {
        LanguageValueRecord array;
        GetVariable(target.scope, target.name, array, target.callFrame);
        bool isArray = IsArrayType(array.type) && array.type != kLvOpenArray;
        if (!isArray) {
            if (!gLanguageEngineLinks.NumberedVariableNames()) {
                RaiseStatementError(state, kErrNotArray);
                return;
            }
            // With numbered names allowed, the index becomes part of the name: `Total` with index
            // 12 is the variable `Total12`. Clearing the index afterwards lets the code below
            // treat it as an ordinary variable.
            char digits[16];
            int len = std::snprintf(digits, sizeof digits, "%d", int(target.index));
            int32_t n = std::max<int32_t>(std::min<int32_t>(len, 31 - target.name[0]), 0);
            std::memcpy(target.name + 1 + target.name[0], digits, size_t(n));
            target.name[0] = uint8_t(target.name[0] + n);
            target.index = -1;
        } else {
            LanguageProcessState& process = CurrentLanguageProcess();
            process.pendingIndex = target.index;
            process.pendingSecondIndex = target.second;
            // A character inside an element is changed on a fetched element, which is then put
            // back. If the element is not a text, the array is left as it was.
            if (target.charIndex >= 0) {
                LanguageValueRecord element;
                GetArrayElement(array, target.index, target.second, true, element);
                if (!SetCharacter(element, target.charIndex, value)) {
                    ClearValue(element);
                    RaiseStatementError(state, kErrCharTarget);
                    return;
                }
                SetArrayElementAt(array, target.index, target.second, element);
                ClearValue(element);
            } else {
                SetArrayElementAt(array, target.index, target.second, value);
            }
            // The array's handle may have moved or grown: written back so that the
            // change is seen.
            SetVariable(target.scope, array, target.name, target.callFrame);
            return;
        }
    }
    if (target.charIndex >= 0) {
        LanguageValueRecord current;
        GetVariable(target.scope, target.name, current, target.callFrame);
        if (!SetCharacter(current, target.charIndex, value))
            RaiseStatementError(state, kErrCharTarget);
        return;
    }
    // The shortcut needs the name token to find the entry, and a scalar so that there is no owned
    // data to release.
    if (target.callFrame == 0 && target.token && IsScalar(value.type)) {
        V7QVariables* table = VariableTable(nullptr, target.scope);
        Handle entry = table ? ResolvedEntry(table, target.token, target.name) : nullptr;
        if (entry && reinterpret_cast<uint8_t*>(*entry)[kEntryValue] == value.type) {
            // Same scalar type: stored in place, counted when the value changed.
            LanguageValue* stored = reinterpret_cast<LanguageValue*>(*entry + kEntryValue);
            // Compared before the copy, which overwrites the old value.
            bool changed = ValuesDiffer(value, *stored);
            // The type already matches, so only the payload is written.
            CopyStored(stored->payload, value.payload, ValueStorageSize(value) - 2);
            if (changed) {
                uint32_t counter;
                // Read and written with memcpy, so the counter's place in the entry needs no
                // particular alignment.
                std::memcpy(&counter, *entry + kEntryCounter, 4);
                ++counter;
                std::memcpy(*entry + kEntryCounter, &counter, 4);
            }
            return;
        }
    }
    // A declared variable keeps its type, a local as much as the others.
    SetVariableTyped(target.scope, value, target.name, target.callFrame);
}

void AssignToParameter(StatementState& state, Target& target, LanguageValueRecord& value)
{
    RunContext* context = state.context;
    // A parameter number beyond those passed is ignored without an error. 0 is accepted too, which
    // fits the extra record that ExecuteTokens leaves out of the parameter count.
    if (!context || !context->params || target.parameter < 0 || target.parameter > context->paramCount)
        return;
    if (!*context->params)
        return;
    LanguageValueRecord* slot = ContextParameter(*context, target.parameter);
    if (target.charIndex >= 0) {
        if (!SetCharacter(*slot, target.charIndex, value))
            RaiseStatementError(state, kErrCharTarget);
        return;
    }
    // A typed slot keeps its declared type, so the value is converted or refused instead of
    // replacing it.
    if (slot->reserved == kTypedSlot) {
        StoreIntoTyped(value, *slot, state);
        return;
    }
    // The old contents are released before the new value moves in. The mark is reset afterwards
    // because the move may bring along the one from the value.
    ClearOwned(*slot);
    MoveValue(*slot, value);
    slot->reserved = 0;
    // The slot now owns the data; leaving the value undefined keeps the ClearValue in Assign from
    // releasing it.
    PutUndefined(value);
}

// Expects the position just behind the assignment token and the target already resolved, so index
// expressions on the left run before the right side.
void Assign(StatementState& state, Target& target)
{
    if (AppendToTextVariable(state, target))
        return;
    ScratchRecord record;
    LanguageValueRecord& value = record.r;
    EvaluateExpression(value, state);
    // An error in the expression leaves the target untouched.
    if (CurrentLanguageProcess().stopCode != 0) {
        ClearValue(value);
        return;
    }
    switch (target.kind) {
    case Target::Field: {
        // The field is marked as changed only after a write that reported no error.
        int16_t error = gInterpreterServices.WriteField(target.field, value);
        if (error != 0)
            RaiseStatementError(state, error);
        else
            gInterpreterServices.MarkFieldChanged(target.field);
        break;
    }
    case Target::Variable: AssignToVariable(state, target, value); break;
    case Target::Parameter: AssignToParameter(state, target, value); break;
    case Target::None: break;
    }
    ClearValue(value);
}

}  // namespace

// Stores a value in a slot without changing the slot's type. Real, long, long8 and time convert
// among each other, as do the three string types; anything else must match exactly. A long given
// to a real slot is converted, while a text given to it raises kErrTypedSlot. On failure both the
// slot and the value stay as they were.
bool StoreIntoTyped(LanguageValueRecord& value, LanguageValue& slot, StatementState& state)
{
    const uint8_t from = value.type;
    const uint8_t to = slot.type;
    bool ok = false;
    LanguageValueRecord converted;
    // The wanted type is set beforehand, as ConvertValue is given no other sign of it.
    converted.type = to;
    switch (to) {
    case kLvReal:
        ok = from == kLvReal || from == kLvLong || from == kLvTime || from == kLvLong8;
        break;
    case kLvText:
        ok = from == kLvText || from == kLvFixedString || from == kLvAlpha;
        break;
    case kLvLong:
    case kLvTime:
        ok = from == kLvReal || from == kLvLong || from == kLvTime || from == kLvLong8;
        break;
    case kLvFixedString:
        converted.Set<uint16_t>(kLvFixedCapacity, slot.FixedCapacity());
        ok = from == kLvText || from == kLvFixedString || from == kLvAlpha;
        break;
    default:
        ok = from == to;
        break;
    }
    if (ok && to != from)
        ok = ConvertValue(value, converted, false);
    else if (ok)
        std::memcpy(&converted, &value, sizeof converted);
    if (!ok) {
        RaiseStatementError(state, kErrTypedSlot);
        return false;
    }
    // After a conversion the source still owns its own data and must be released. After a plain
    // copy it must not be, since the converted record holds the same data; it is only made
    // undefined.
    if (to != from)
        ClearValue(value);
    value = MakeUndefined();
    // The old contents go only now, when nothing can fail any more.
    ClearValue(slot);
    // A fixed string fills the whole record and other types just the shorter value, so a
    // fixed-string slot must have a full record behind it.
    std::memcpy(static_cast<void*>(&slot), &converted, to == kLvFixedString ? size_t(kLanguageRecordSize) : size_t(kLanguageValueSize));
    // The copy overwrote the mark, and without it the next assignment would replace the type.
    slot.reserved = kTypedSlot;
    return true;
}

// Runs one line in two stages. A first token that can be a target is resolved, and the token after
// it then decides what happens; a line without a target is decided by its first token. With a
// target, the only token accepted next is the assignment.
void ExecuteStatement(StatementState& state)
{
    const uint8_t* token;
    // Kept so that ResolveTargetAt can go back and have an expression evaluated from its first
    // token.
    int16_t start = state.position;
    uint8_t kind = NextToken(state, &token);
    switch (kind) {
    case kTokEnd:
    case kTokComment:
        return;
    case kTokTextLine:
        RaiseStatementError(state, kErrTextLine);
        return;
    default:
        break;
    }
    Target target;
    bool hasTarget = false;
    int16_t commandNumber = 0;
    if (kind == kTokCommand)
        std::memcpy(&commandNumber, token + 2, 2);
    if (kind == kTokField || kind == kTokOpenParen || IsVariableKind(kind) || kind == kTokVariableByText ||
        kind == kTokParameter || (kind == kTokCommand && TargetCommand(commandNumber))) {
        hasTarget = ResolveTargetAt(state, kind, token, start, target);
        // Resolving may evaluate indexes and calls; if one of them failed, the statement ends
        // before storing anything.
        if (CurrentLanguageProcess().stopCode != 0)
            return;
        // A parenthesised expression or target command standing alone has already been evaluated,
        // so the end of the line completes it. Anything else behind it is an error.
        if (!hasTarget && (kind == kTokOpenParen || kind == kTokCommand)) {
            const uint8_t* t;
            if (PeekToken(state, &t) == kTokEnd)
                return;
            RaiseStatementError(state, kErrNoAssignment);
            return;
        }
        kind = NextToken(state, &token);
    }
    switch (kind) {
    case kTokCommand:
        if (hasTarget) {
            RaiseStatementError(state, kErrNoAssignment);
            return;
        }
        std::memcpy(&commandNumber, token + 2, 2);
        CallCommandStatement(state, commandNumber);
        return;
    case kTokMethodCall: {
        if (hasTarget) {
            RaiseStatementError(state, kErrNoAssignment);
            return;
        }
        uint8_t name[32];
        CopyTokenName(token, name);
        ScratchRecord record;
        LanguageValueRecord& result = record.r;
        CallProjectMethod(state, name, result);
        const uint8_t* t;
        // A method that returns a pointer can be assigned through, as in `Method->:=5`. The call
        // has to run first, because only its result shows whether there is a target.
        if (result.type == kLvPointer && PeekToken(state, &t) == kTokPointer) {
            NextToken(state, &t);
            Target pointed;
            if (TargetFromPointer(result, pointed) && NextToken(state, &t) == kTokAssign)
                Assign(state, pointed);
        }
        // Released after the assignment; the target holds its own copy of the pointer's contents.
        ClearValue(result);
        return;
    }
    case kTokExternalCall: {
        if (hasTarget) {
            RaiseStatementError(state, kErrNoAssignment);
            return;
        }
        LanguageValueRecord result;
        CallExternalRoutine(state, token, result, true);
        ClearValue(result);
        return;
    }
    case kTokAssign:
        if (hasTarget) {
            Assign(state, target);
            return;
        }
        break;
    default:
        break;
    }
    // Reached by an assignment with nothing on its left and by lines that start with some other
    // token, such as a lone constant.
    RaiseStatementError(state, kErrNoAssignment);
}

// Stores an already computed value in the variable that opens the line, without evaluating the
// right side. If the line does not lead to a variable, for instance through a pointer to a field,
// nothing is stored. The value is released either way.
void interp::AssignLineValue(StatementState& state, LanguageValueRecord& value)
{
    StatementState at = state;
    // Works on a copy put back to the start, with the peeked token forgotten, so the caller's
    // position does not move.
    at.position = 0;
    at.peekAt = -1;
    const uint8_t* token;
    uint8_t kind = NextToken(at, &token);
    Target target;
    if (IsVariableKind(kind) && ResolveTargetAt(at, kind, token, 0, target) && target.kind == Target::Variable)
        AssignToVariable(at, target, value);
    ClearValue(value);
}

// Runs a line whose state was set up earlier; the state must have a context, which is used without
// a test. The fast form is tried first, and when it declines the line goes through the ordinary
// executor.
void interp::RunPreparedLine(StatementState& state, int16_t mode, LanguageValueRecord& out, FastLine* fast)
{
    PutUndefined(out);
    if (fast && RunFastLine(*fast, state, mode, out))
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    RunContext* saved = process.runContext;
    state.context->line = state.line;
    process.runContext = state.context;
    // A process being killed runs nothing and gets its stop code here. A stop code already set
    // also skips the line, leaving `out` undefined.
    if (process.beingKilled) {
        process.stopCode = kStopKilled;
    } else if (process.stopCode == 0 && state.line) {
        // Starts from the first token again, since the same state may have run before.
        state.position = 0;
        if (mode == kStatementMode)
            ExecuteStatement(state);
        else
            EvaluateExpression(out, state);
    }
    process.runContext = saved;
}

// Runs one line, as a statement or as an expression, in the given context or in one built here.
// The result says only whether the process is being killed; errors are found in its stop code.
bool ExecuteTokens(Handle contextHandle, int32_t contextValue, Handle line, int16_t mode, LanguageValueRecord& out,
                   int16_t table, uint8_t modeByte, uint32_t codeDescriptor, int16_t paramCount, Handle params,
                   RunContext* context)
{
    PutUndefined(out);
    LanguageProcessState& process = CurrentLanguageProcess();
    RunContext* saved = process.runContext;
    RunContext built;
    if (!context) {
        if (line && *line && LineTokenLength(line) == -1)
            return process.beingKilled;  // native code: never runs here
        built.callerContext = contextHandle;
        built.contextValue = contextValue;
        // A negative table number is accepted by its size: -3 becomes table 3.
        built.table = table < 0 ? int16_t(-table) : table;
        built.mode = modeByte;
        built.codeDescriptor = codeDescriptor;
        // The block holds one record more than the parameters it can supply. Four records allow
        // three parameters, so a count of 5 is cut to 3; no block, or an empty one, gives -1 and
        // leaves the context without parameters.
        int32_t held = params ? TbHandleGetSize(params) / kLanguageRecordSize - 1 : -1;
        built.paramCount = int16_t(std::min<int32_t>(paramCount, held));
        built.params = held >= 0 ? params : nullptr;
        built.previous = saved;
        context = &built;
    }
    context->line = line;
    process.runContext = context;
    if (process.beingKilled) {
        process.stopCode = kStopKilled;
    } else if (process.stopCode == 0 && line) {
        StatementState state;
        InitStatement(state, line);
        state.context = context;
        if (mode == kStatementMode)
            ExecuteStatement(state);
        else
            EvaluateExpression(out, state);
    }
    // Must be put back before returning: the context built here lives on this call's stack, and
    // the process would otherwise keep pointing to it.
    process.runContext = saved;
    return process.beingKilled;
}
