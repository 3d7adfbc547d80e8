// The expression evaluator: strictly left to right, parentheses group.
#include "host/Extended80.h"
#include "host/Fiber.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/EngineLinks.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/runtime/NamedConstants.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cstring>

namespace {

// A one-shot request: the next fresh evaluation takes it and resets it before reading a token, so
// expressions nested in that one run without it.
bool gStopBeforeAssignment = false;

enum : int16_t {
    kErrCharIndexNotNumber = 7,
    kErrNotText = 8,
    kErrAssignInExpression = 49,
    kErrBadIndex = 46,
    kErrTextLine = 48,
    kErrOperand = 50,
    kErrNotArrayOperand = 52,
    kErrBlobIndex = 53,
    kErrPointer = 56,
    kErrCompiled = 60,
};

// Tests two ranges, so it depends on the order of the token kinds: a kind inserted between the
// bounds becomes a block keyword, which the token readers skip.
bool IsBlockKeyword(uint8_t kind) { return (kind >= kTokWhile && kind <= kTokEndCase) || (kind >= kTokFor && kind <= kTokUntil); }

// The types accepted as an index. Time counts as a number here; dates and booleans do not.
bool IsNumberValue(const LanguageValue& v)
{
    return v.type == kLvReal || v.type == kLvLong || v.type == kLvLong8 || v.type == kLvInteger || v.type == kLvTime;
}

// A copy of a variable's value that owns its handles.
void OwnValue(LanguageValueRecord& v)
{
    // The incoming record is a bitwise copy whose handles still belong to the variable. It is
    // therefore overwritten without being cleared, which would free the variable's own data. When
    // duplication fails the value becomes undefined instead of sharing the handle.
    if (v.type == kLvText || v.type == kLvPicture || v.type == kLvBlob || v.type == kLvPointer ||
        v.type == kLvCompositePicture || IsArrayType(v.type)) {
        LanguageValueRecord copy;
        if (!DuplicateValue(v, copy))
            copy = MakeUndefined();
        std::memcpy(&v, &copy, sizeof v);
    }
}

// The character of a text or fixed string at a 1-based index; outside the text an
// empty text.
void CharacterAt(LanguageValueRecord& acc, int32_t index)
{
    const uint8_t* chars = nullptr;
    int32_t length = 0;
    if (acc.type == kLvText) {
        Handle h = acc.TextHandle();
        if (h && *h) {
            chars = reinterpret_cast<const uint8_t*>(*h);
            length = std::min<int32_t>(acc.TextCount(), TbHandleGetSize(h));
        }
    } else {
        chars = acc.FixedText() + 1;
        length = acc.FixedText()[0];
    }
    // The new text is built before `acc` is cleared because `chars` points into its storage. With
    // "abc", index 2 gives "b", while 0 and 4 give an empty text.
    LanguageValueRecord c = index >= 1 && index <= length ? MakeText(chars + index - 1, 1) : MakeText(nullptr, 0);
    ClearValue(acc);
    acc = c;
}

// Byte 0 of a block is its form. With 0 it names a field: field at 2, table at 4, step count at 6,
// steps from 8. With 1 it names a variable: scope at 1, Pascal name at 2, element index at 34,
// call frame at 38. Zeroing makes a new block the field form until byte 0 is set.
Handle NewPointerBlock() { return TbHandleNewZeroed(kPointerBlockSize); }

void MakePointer(Handle block, LanguageValueRecord& out)
{
    // A failed allocation yields an undefined value, so callers can pass the block on unchecked.
    // Otherwise the value takes the block over.
    out = MakeUndefined();
    if (!block)
        return;
    out.type = kLvPointer;
    out.SetHandle(kLvPayload, block);
}

}  // namespace

namespace interp {

// Gives the characters of a text value through the caller's buffer, so `*chars` is valid no longer
// than `copy`. On false neither output is set.
bool ShortTextOf(const LanguageValue& v, uint8_t copy[256], const uint8_t** chars, int32_t* count)
{
    if (v.type != kLvText && v.type != kLvAlpha && v.type != kLvFixedString)
        return false;
    // The length byte of a Pascal string ends at 255, so longer texts are turned down here instead
    // of being cut.
    if (v.type == kLvText && v.TextCount() > 255)
        return false;
    GetValueText(v, copy);
    *count = copy[0];
    *chars = copy + 1;
    return true;
}

// Every other append: a text without a body yet, at or near its limit, or longer
// characters.
[[gnu::noinline]] bool AppendToTextEntrySlow(Handle entry, const uint8_t* chars, int32_t count)
{
    // The entry holds a text's storage size (8 bytes), not a whole value.
    LanguageValue text;
    constexpr int32_t kTextStorage = 8;
    std::memcpy(static_cast<void*>(&text), *entry + kEntryValue, kTextStorage);
    if (!AppendText(text, chars, count))
        return false;
    // The append may have created the handle and has changed the count, so the storage goes back
    // into the entry. `*entry` is read anew because allocating can move the entry's block.
    std::memcpy(*entry + kEntryValue, &text, kTextStorage);
    uint32_t counter;
    std::memcpy(&counter, *entry + kEntryCounter, 4);
    ++counter;
    std::memcpy(*entry + kEntryCounter, &counter, 4);
    return true;
}

// Appends up to a limit of 32000 characters and drops the rest: with 31990 present and 20 offered,
// 10 are added. Reaching the limit still returns true; false means that memory ran out, and the
// count is then unchanged. The characters must not lie in this text's own handle, since resizing
// can move it.
bool AppendText(LanguageValue& text, const uint8_t* chars, int32_t count)
{
    int32_t have = std::max<int32_t>(text.TextCount(), 0);
    if (have > 32000) {
        text.Set<int16_t>(kLvTextCount, 32000);
        return true;
    }
    count = std::min(count, 32000 - have);
    if (count <= 0)
        return true;
    Handle h = text.TextHandle();
    if (!h) {
        h = TbHandleNew(count);
        if (!h)
            return false;
        text.SetHandle(kLvTextHandle, h);
    } else {
        TbHandleSetSize(h, have + count);
        if (TbMemErrorGet() != noErr)
            return false;
    }
    // The handle is dereferenced only after the resize, which may have moved the block.
    std::memcpy(*h + have, chars, size_t(count));
    text.Set<int16_t>(kLvTextCount, int16_t(have + count));
    return true;
}

// A name token has its length at byte 2 and its characters from byte 3. The cut to 31 keeps the
// Pascal name within the 32 bytes a caller must provide.
void CopyTokenName(const uint8_t* token, uint8_t* out32)
{
    uint8_t n = std::min<uint8_t>(token[2], 31);
    out32[0] = n;
    std::memcpy(out32 + 1, token + 3, n);
}

// A kind that is neither local nor interprocess falls to the process scope, so callers check the
// kind first where that matters.
uint8_t ScopeOfKind(uint8_t kind)
{
    return kind == kTokLocalVariable ? kScopeLocal : kind == kTokInterprocessVariable ? kScopeInterprocess : kScopeProcess;
}

bool IsVariableKind(uint8_t kind)
{
    return kind == kTokProcessVariable || kind == kTokLocalVariable || kind == kTokInterprocessVariable;
}

uint32_t CurrentCallFrame() { return 0; }

// Table 0 in a context means that it names none, and the default table is used as it is without a
// context.
int16_t ContextTable(const StatementState& state)
{
    if (state.context && state.context->table != 0)
        return state.context->table;
    return gInterpreterServices.DefaultTable();
}

void ReadParameter(StatementState& state, int32_t number, LanguageValueRecord& out)
{
    PutUndefined(out);
    RunContext* context = state.context;
    // Number 0 is accepted along with 1 to the parameter count. Outside that range, or without a
    // parameter block, the result stays undefined and no error is raised.
    if (!context || !context->params || number < 0 || number > context->paramCount)
        return;
    if (!*context->params)
        return;
    LanguageValueRecord* slot = ContextParameter(*context, number);
    const uint8_t t = slot->type;
    // The types listed carry no handle and go across directly. The others are duplicated, because
    // the slot keeps its own handle and the caller will clear what it receives.
    if (t == kLvReal || t == kLvLong || t == kLvBoolean || t == kLvTime || t == kLvDate || t == kLvLong8 ||
        t == kLvUndefined) {
        MoveValue(out, *slot);
    } else if (!DuplicateValue(*slot, out)) {
        PutUndefined(out);
    }
    out.reserved = 0;
}

// Reads a variable with the index that may follow it. A plain name outside compiled code is read
// straight from its table entry; an index, or running compiled code, goes through GetVariable.
// Whatever is handed out owns its handles, so the evaluator can clear it without touching the
// variable.
void ReadVariableOperand(StatementState& state, uint8_t kind, const uint8_t* token, LanguageValueRecord& out)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    uint8_t name[64];
    CopyTokenName(token, name);
    uint8_t scope = ScopeOfKind(kind);
    if (kind == kTokLocalVariable && RunningCompiledCode()) {
        RaiseStatementError(state, kErrCompiled);
        out = MakeUndefined();
        return;
    }
    int32_t index = -1;
    int32_t second = -1;
    const uint8_t* next;
    // The brace is only looked at here. For a plain name the next token stays unread for the
    // evaluation loop.
    const bool indexed = PeekToken(state, &next) == kTokOpenBrace;
    if (!indexed && !RunningCompiledCode()) {
        // Reset before the lookup, so that a variable that does not exist does not leave the
        // previous read's element and type mark behind.
        process.currentElementIndex = -1;
        process.lastReadFixedType = false;
        V7QVariables* table = VariableTable(nullptr, scope);
        Handle entry = table ? ResolvedEntry(table, token, name) : nullptr;
        if (!entry) {
            PutUndefined(out);
            return;
        }
        const uint8_t* stored = reinterpret_cast<const uint8_t*>(*entry);
        uint16_t flags;
        std::memcpy(&flags, stored + kEntryFlags, 2);
        process.lastReadFixedType = (flags & kVariableFixedTypeFlag) != 0;
        const uint8_t type = stored[kEntryValue];
        // An array named without an index reads as the number of its current element, given as a
        // real.
        if (IsArrayType(type)) {
            int16_t current;
            std::memcpy(&current, stored + kEntryValue + kLvArrayCurrent, 2);
            PutReal(out, double(current));
            return;
        }
        // The entry holds exactly the value's storage size.
        PutUndefined(out);
        CopyStored(&out, stored + kEntryValue, ValueStorageSize(*reinterpret_cast<const LanguageValue*>(stored + kEntryValue)));
        // Until this call the record shares the entry's handles; returning it without this would
        // let the evaluator free the stored variable's data.
        OwnValue(out);
        return;
    }
    if (indexed) {
        NextToken(state, &next);
        LanguageValueRecord iv;
        // The nested evaluation consumes the closing brace as its end token, so nothing has to
        // skip it here.
        EvaluateExpression(iv, state);
        if (IsNumberValue(iv)) {
            index = ValueToLong(iv);
        } else if (iv.type == kLvText || iv.type == kLvAlpha || iv.type == kLvFixedString) {
            // A text index extends the name: "12" after a variable v reads v12. Only what fits in
            // 31 characters is added, so a 29-character name takes two more. `index` stays -1 and
            // the result is read as a plain variable.
            uint8_t s[256];
            GetValueText(iv, s);
            int32_t room = 31 - name[0];
            int32_t n = std::min<int32_t>(s[0], std::max(room, 0));
            std::memcpy(name + 1 + name[0], s + 1, size_t(n));
            name[0] = uint8_t(name[0] + n);
        } else {
            RaiseStatementError(state, kErrBadIndex);
        }
        ClearValue(iv);
        // A second index is looked for only after a numeric first one that is not negative; the
        // pair addresses an element of an array with two dimensions.
        if (index >= 0 && PeekToken(state, &next) == kTokOpenBrace) {
            NextToken(state, &next);
            LanguageValueRecord sv;
            EvaluateExpression(sv, state);
            if (IsNumberValue(sv))
                second = ValueToLong(sv);
            else
                RaiseStatementError(state, kErrBadIndex);
            ClearValue(sv);
        }
    }
    // Stored only now, because evaluating the index expressions sets this same field back to -1.
    process.currentElementIndex = index;
    LanguageValueRecord value;
    // Only locals need a call frame to tell one method's variable from another's; the other scopes
    // pass 0.
    GetVariable(scope, name, value, scope == kScopeLocal ? LocalFrameOf(state.context, process.runContext) : 0);
    if (index >= 0) {
        if (!IsArrayType(value.type) || value.type == kLvOpenArray) {
            if (gLanguageEngineLinks.NumberedVariableNames()) {
                // Element n of a non-array names the variable with n appended.
                char digits[16];
                int len = std::snprintf(digits, sizeof digits, "%d", int(index));
                int32_t n = std::min<int32_t>(len, 31 - name[0]);
                std::memcpy(name + 1 + name[0], digits, size_t(std::max(n, 0)));
                name[0] = uint8_t(name[0] + std::max(n, 0));
                GetVariable(scope, name, value, 0);
                CopyValueShallow(value, out);
                OwnValue(out);
            } else {
                RaiseStatementError(state, kErrNotArrayOperand);
                out = MakeUndefined();
            }
            return;
        }
        // `second` is still -1 when only one index was given.
        GetArrayElement(value, index, second, true, out);
        return;
    }
    if (IsArrayType(value.type)) {
        out = MakeReal(double(value.ArrayCurrent()));
        return;
    }
    std::memcpy(&out, &value, sizeof out);
    OwnValue(out);
}

}  // namespace interp

using namespace interp;

// Call this directly before the evaluation it is meant for, since whichever fresh expression
// starts next takes the request.
void SetStopBeforeAssignment() { gStopBeforeAssignment = true; }

namespace {

// Static storage, so the token pointer handed out at the end of a statement stays valid although
// it lies outside the area.
const uint8_t kEndToken[2] = {kTokEnd, 0};

// The token at *position in the state's area; past the end, an invalid kind or a
// damaged token read as the end of the statement (an invalid kind is stepped over).
inline uint8_t ReadAt(const StatementState& state, int16_t* position, const uint8_t** token)
{
    int32_t at = *position;
    // The position is not advanced here, so reading on at the end gives the end token again.
    if (at < 0 || at >= state.areaLength) {
        *token = kEndToken;
        return kTokEnd;
    }
    const uint8_t* t = state.area + at;
    const int32_t available = state.areaLength - at;
    int32_t size;
    // The frequent kinds are sized in place and the rest by TokenSize. A size of -1 marks a token
    // that does not fit in the bytes left.
    switch (t[0]) {
    case kTokOperator:
    case kTokCommand:
    case kTokParameter: size = available >= 4 ? 4 : -1; break;
    case kTokOpenParen:
    case kTokCloseParen:
    case kTokSeparator:
    case kTokAssign:
    case kTokEndFor:
    case kTokEndIf: size = available >= 2 ? 2 : -1; break;
    case kTokProcessVariable:
    case kTokLocalVariable:
    case kTokInterprocessVariable:
    case kTokMethodCall:
        // Three bytes of header and the name, rounded up to an even size: a 5-character name takes
        // 4 + 4 = 8 bytes, a 6-character one 4 + 6 = 10. The length byte is read only when at
        // least four bytes are there.
        size = available >= 4 ? 4 + 2 * (t[2] / 2) : -1;
        if (size > available)
            size = -1;
        break;
    default: size = TokenSize(t, available); break;
    }
    if (size > 0) {
        *position = int16_t(at + size);
        *token = t;
        return t[0];
    }
    // Only an invalid kind moves on, by two bytes. A damaged token leaves the position where it
    // is, so the next read reports the end again.
    if (size == 0)
        *position = int16_t(at + 2);
    *token = kEndToken;
    return kTokEnd;
}

}  // namespace

// Points the state at a line's tokens; without a usable line the area is empty and the first read
// gives the end. `position` is not set here. The area is a raw pointer into the handle's block, so
// that block must stay in place while the state is in use.
void InitStatement(StatementState& state, Handle line)
{
    state.line = line;
    // No position equals -1, so a token peeked from an earlier line cannot be taken for one of
    // this line.
    state.peekAt = -1;
    state.area = nullptr;
    state.areaLength = 0;
    if (!line || !*line)
        return;
    int32_t size = TbHandleGetSize(line);
    if (size < kLineHeaderSize)
        return;
    int16_t length;
    std::memcpy(&length, *line + kLineLengthOffset, 2);
    state.area = reinterpret_cast<const uint8_t*>(*line) + kLineHeaderSize;
    // The recorded length is held to the bytes that follow the header: 200 recorded with 120
    // present gives 120, and a negative length gives 0.
    state.areaLength = int16_t(std::clamp<int32_t>(length, 0, size - kLineHeaderSize));
}

// Reads with its own position, so neither the state nor its peeked token changes. Unlike the peek
// and next calls it also reports block keywords.
uint8_t interp::FirstKind(const StatementState& state)
{
    int16_t position = 0;
    const uint8_t* token;
    return ReadAt(state, &position, &token);
}

// Looks at the next token without taking it and remembers it under the current position. Moving
// the position, forward or back, makes the remembered token stop matching, so no explicit reset is
// needed.
uint8_t PeekToken(StatementState& state, const uint8_t** token)
{
    if (state.peekAt == state.position) {
        state.errorPosition = state.peekError;
        *token = state.peekToken;
        return state.peekKind;
    }
    int16_t position = state.position;
    uint8_t kind;
    do {
        // Set on each pass, so after skipped block keywords it marks the start of the token
        // returned, which is where an error would be shown.
        state.errorPosition = position;
        kind = ReadAt(state, &position, token);
    } while (IsBlockKeyword(kind));
    state.peekAt = state.position;
    state.peekEnd = position;
    state.peekError = state.errorPosition;
    state.peekKind = kind;
    state.peekToken = *token;
    return kind;
}

uint8_t NextToken(StatementState& state, const uint8_t** token)
{
    // A token already peeked is taken from the record, including the keywords skipped before it.
    // The error position then moves behind the token, where the uncached path below leaves it too.
    if (state.peekAt == state.position) {
        state.position = state.peekEnd;
        state.errorPosition = state.position;
        *token = state.peekToken;
        return state.peekKind;
    }
    uint8_t kind;
    do {
        kind = ReadAt(state, &state.position, token);
        state.errorPosition = state.position;
    } while (IsBlockKeyword(kind));
    return kind;
}

// Reports the error at the state's error position and returns normally. Callers must still leave a
// valid output value and go on; the evaluation loop ends when it sees the process's stop code.
void RaiseStatementError(StatementState& state, int16_t error)
{
    RunContext* context = state.context;
    ShowRuntimeError(error, context ? context->table : 0, state.line, state.errorPosition, nullptr, 0);
}

int32_t ValueToLong(const LanguageValue& value)
{
    switch (value.type) {
    case kLvReal: return RealToLong(value.Real());
    case kLvLong:
    case kLvTime: return value.Long();
    case kLvInteger: return value.Integer();
    // Keeps the low 32 bits: 4294967298 becomes 2.
    case kLvLong8: return int32_t(uint32_t(uint64_t(value.Long8())));
    // Other types read as 0, which looks like a real zero, so callers that must tell them apart
    // test IsNumberValue first.
    default: return 0;
    }
}

// Keeps a long or 8-byte long in its type and turns anything else into a real. The old content is
// overwritten without clearing, so the value must not own a handle.
void ValueFromLong(int32_t number, LanguageValue& value)
{
    if (value.type == kLvLong)
        value.Set<int32_t>(kLvPayload, number);
    else if (value.type == kLvLong8)
        value.Set<int64_t>(kLvPayload, number);
    else {
        value.type = kLvReal;
        value.Set<double>(kLvPayload, double(number));
    }
}

void ApplyOperator(bool negate, const LanguageValue& accumulator, uint8_t op, const LanguageValue& operand,
                   LanguageValueRecord& result, StatementState& state)
{
    int16_t error = EvalBinaryOperator(accumulator, operand, op, result, negate);
    if (error != 0)
        RaiseStatementError(state, error);
}

namespace {

// Reads one operand starting with the token at hand; false when the kind gives none
// (the expression then goes on or ends as the caller decides).
bool ReadOperand(StatementState& state, uint8_t kind, const uint8_t* token, LanguageValueRecord& out, bool* endNow)
{
    switch (kind) {
    // Byte 2 of a constant is its value type and the content starts at byte 4. Numbers are copied
    // out with memcpy because a token has no guaranteed alignment.
    case kTokConstant:
        switch (token[2]) {
        case kLvAlpha: out = MakeText(token + 5, token[4]); return true;
        case kLvReal:
            PutReal(out, HostExtended80ToDouble(token + 4));
            return true;
        case kLvDate: {
            int16_t d[3];
            std::memcpy(d, token + 4, 6);
            out = MakeDate(d[0], d[1], d[2]);
            return true;
        }
        case kLvLong: {
            int32_t v;
            std::memcpy(&v, token + 4, 4);
            PutLong(out, v);
            return true;
        }
        case kLvTime: {
            int32_t v;
            std::memcpy(&v, token + 4, 4);
            out = MakeTime(v);
            return true;
        }
        case kLvLong8: {
            int64_t v;
            std::memcpy(&v, token + 4, 8);
            out = MakeLong8(v);
            return true;
        }
        }
        // A constant of another type still counts as an operand, with an undefined value.
        out = MakeUndefined();
        return true;
    case kTokField: {
        FieldPath path;
        std::memcpy(&path.field, token + 2, 2);
        std::memcpy(&path.table, token + 4, 2);
        std::memcpy(&path.stepCount, token + 6, 2);
        // Clamped before the copy, so a damaged count cannot make it run past five steps.
        path.stepCount = std::clamp<int16_t>(path.stepCount, 0, 5);
        std::memcpy(path.steps, token + 8, size_t(path.stepCount) * 2);
        // Table 0 stands for the table of the running context.
        if (path.table == 0)
            path.table = ContextTable(state);
        int16_t error = gInterpreterServices.ReadField(path, out);
        if (error)
            RaiseStatementError(state, error);
        return true;
    }
    case kTokOpenParen:
        // The nested evaluation ends on the closing parenthesis and consumes it.
        EvaluateExpression(out, state);
        return true;
    case kTokCommand: {
        int16_t number;
        std::memcpy(&number, token + 2, 2);
        CallCommandInExpression(state, number, out);
        return true;
    }
    case kTokProcessVariable:
    case kTokInterprocessVariable:
    case kTokLocalVariable:
        ReadVariableOperand(state, kind, token, out);
        return true;
    case kTokMethodCall: {
        uint8_t name[32];
        CopyTokenName(token, name);
        CallProjectMethod(state, name, out);
        return true;
    }
    // The text in parentheses is the name of a process variable, computed at run time and cut to
    // 31 characters. Without the parenthesis the operand is undefined.
    case kTokVariableByText: {
        const uint8_t* t;
        out = MakeUndefined();
        if (NextToken(state, &t) != kTokOpenParen)
            return true;
        LanguageValueRecord nameValue;
        EvaluateExpression(nameValue, state);
        if (nameValue.type != kLvText && nameValue.type != kLvAlpha && nameValue.type != kLvFixedString) {
            ClearValue(nameValue);
            RaiseStatementError(state, kErrNotText);
            return true;
        }
        uint8_t s[256];
        GetValueText(nameValue, s);
        // The name is already copied into `s`, so its value can be cleared before the variable is
        // read.
        ClearValue(nameValue);
        s[0] = std::min<uint8_t>(s[0], 31);
        GetVariable(kScopeProcess, s, out, 0);
        OwnValue(out);
        return true;
    }
    case kTokParameter: {
        if (RunningCompiledCode()) {
            RaiseStatementError(state, kErrCompiled);
            out = MakeUndefined();
            return true;
        }
        int16_t number;
        std::memcpy(&number, token + 2, 2);
        int32_t n = number;
        // A number of -1 means that the parameter's number follows in braces. If the brace is
        // missing or its value is no number, `n` remains -1, which ReadParameter answers with an
        // undefined value.
        if (number == -1) {
            const uint8_t* t;
            n = -1;
            if (NextToken(state, &t) == kTokOpenBrace) {
                LanguageValueRecord iv;
                EvaluateExpression(iv, state);
                if (IsNumberValue(iv))
                    n = ValueToLong(iv);
                else
                    RaiseStatementError(state, kErrBadIndex);
                ClearValue(iv);
            }
        }
        ReadParameter(state, n, out);
        return true;
    }
    case kTokExternalCall:
        CallExternalRoutine(state, token, out, false);
        return true;
    case kTokTextLine:
        RaiseStatementError(state, kErrTextLine);
        *endNow = true;
        out = MakeUndefined();
        return true;
    // Builds a pointer to the field or variable named by the next token; the target itself is not
    // read here.
    case kTokPointer: {
        const uint8_t* t;
        uint8_t k = NextToken(state, &t);
        out = MakeUndefined();
        if (k == kTokField) {
            Handle block = NewPointerBlock();
            if (block) {
                std::memcpy(*block + 2, t + 2, 2);
                int16_t table;
                std::memcpy(&table, t + 4, 2);
                // The context's table is fixed now, so the pointer keeps naming the same field
                // when it is followed in another context.
                if (table == 0)
                    table = ContextTable(state);
                std::memcpy(*block + 4, &table, 2);
                int16_t steps;
                std::memcpy(&steps, t + 6, 2);
                steps = std::clamp<int16_t>(steps, 0, 5);
                std::memcpy(*block + 6, &steps, 2);
                std::memcpy(*block + 8, t + 8, size_t(steps) * 2);
            }
            MakePointer(block, out);
        } else if (IsVariableKind(k)) {
            Handle block = NewPointerBlock();
            int32_t index = -1;
            uint8_t name[32];
            CopyTokenName(t, name);
            const uint8_t* b;
            // The index is evaluated once, when the pointer is made, and -1 records that there was
            // none. It is read even if the block could not be allocated, so that the tokens stay
            // in step.
            if (PeekToken(state, &b) == kTokOpenBrace) {
                NextToken(state, &b);
                LanguageValueRecord iv;
                EvaluateExpression(iv, state);
                index = IsNumberValue(iv) ? ValueToLong(iv) : -1;
                ClearValue(iv);
            }
            if (block) {
                (*block)[0] = 1;
                (*block)[1] = ScopeOfKind(k);
                // At most 32 bytes, which from offset 2 end just before the index at 34.
                std::memcpy(*block + 2, name, size_t(name[0]) + 1);
                std::memcpy(*block + 34, &index, 4);
                // Only a local variable is tied to a call; the other scopes store frame 0.
                uint32_t frame = k == kTokLocalVariable && state.context ? state.context->callFrame : 0;
                std::memcpy(*block + 38, &frame, 4);
            }
            MakePointer(block, out);
        } else {
            RaiseStatementError(state, kErrPointer);
        }
        return true;
    }
    case kTokNamedConstant: {
        uint8_t name[256];
        CopyTokenName(token, name);
        LookUpNamedConstant(name, out);
        return true;
    }
    default:
        // The token has been consumed all the same; the caller simply reads on.
        return false;
    }
}

// The value a pointer points to.
void Dereference(LanguageValueRecord& acc)
{
    Handle block = acc.PointerBlock();
    LanguageValueRecord value;
    if (block && *block) {
        uint8_t b[kPointerBlockSize];
        // Worked from a local copy, because the lookups below may allocate and so move the block.
        std::memcpy(b, *block, sizeof b);
        if (b[0] == 0) {
            FieldPath path;
            std::memcpy(&path.field, b + 2, 2);
            std::memcpy(&path.table, b + 4, 2);
            std::memcpy(&path.stepCount, b + 6, 2);
            path.stepCount = std::clamp<int16_t>(path.stepCount, 0, 5);
            std::memcpy(path.steps, b + 8, size_t(path.stepCount) * 2);
            gInterpreterServices.ReadField(path, value);
        } else {
            int32_t index;
            uint32_t frame;
            std::memcpy(&index, b + 34, 4);
            std::memcpy(&frame, b + 38, 4);
            LanguageValueRecord v;
            GetVariable(b[1], b + 2, v, frame);
            // The index counts only while the variable is still an array. A pointer to a whole
            // array gives the array itself, not its current element number as a plain read does.
            if (index >= 0 && IsArrayType(v.type)) {
                GetArrayElement(v, index, -1, true, value);
            } else {
                std::memcpy(&value, &v, sizeof value);
                OwnValue(value);
            }
        }
    }
    // The pointer's block is released only once the target's value stands on its own; the result
    // then takes the pointer's place.
    ClearValue(acc);
    std::memcpy(&acc, &value, sizeof acc);
}

}  // namespace

namespace {

// The evaluation loop; `continuing` goes on after a first operand already in `out`.
void EvaluateFrom(LanguageValueRecord& out, StatementState& state, bool continuing)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    bool stopMode = false;
    if (!continuing) {
        PutUndefined(out);
        // Parentheses, indexes and computed names recurse into this function, so the fiber's
        // remaining stack is checked before anything is read. On overflow the flags report a
        // closing parenthesis, so a caller that goes on after separators does not find one.
        if (FiberRemainingStack() < intptr_t(kExpressionStackReserve - process.stackAdjustment)) {
            ReportStackOverflow();
            state.endedAtSeparator = false;
            state.endedAtParen = true;
            return;
        }
        // Taken and reset before the first operand, so that an index or parenthesis inside it does
        // not stop early as well.
        stopMode = gStopBeforeAssignment;
        gStopBeforeAssignment = false;
        process.currentElementIndex = -1;
    }

    // Operator 3 is the neutral start: with it an undefined accumulator just takes over the first
    // operand.
    uint8_t pending = 3;
    bool expectOperand = !continuing;
    bool negate = false;
    bool first = !continuing;
    uint8_t endKind = kTokEnd;
    ScratchRecord operandRecord, resultRecord;
    LanguageValueRecord& operand = operandRecord.r;
    LanguageValueRecord& result = resultRecord.r;
    PutUndefined(operand);
    // One operand per pass is combined at once with what has been gathered, without precedence: 2
    // + 3 * 4 becomes 5, then 20. A stop code ends the loop after the current pass.
    while (process.stopCode == 0) {
        const uint8_t* token;
        const int16_t before = state.position;
        uint8_t kind = NextToken(state, &token);
        // The end token is consumed, so a caller that opened a parenthesis, brace or bracket need
        // not skip its partner.
        if (kind == kTokCloseParen || kind == kTokSeparator || kind == kTokEnd || kind == kTokCloseBrace ||
            kind == kTokCloseBracket) {
            endKind = kind;
            break;
        }
        // In stop mode an assignment or a pointer token ends the expression and is put back for
        // the caller, who needs the target and not its value. A pointer token that opens the
        // expression is let through, as it builds a pointer.
        if (stopMode && (kind == kTokAssign || kind == kTokPointer) && !(kind == kTokPointer && expectOperand && first)) {
            state.position = before;
            endKind = kind;
            break;
        }
        if (kind == kTokOperator) {
            uint8_t op = token[2];
            // Where an operand is expected the operator is a prefix: 1 flips the sign, so two of
            // them cancel, 3 changes nothing and others raise an error. After an operand it is
            // stored for the next one, so an operator followed by 1 applies to the negated
            // operand.
            if (expectOperand) {
                if (op == 1)
                    negate = !negate;
                else if (op != 3)
                    RaiseStatementError(state, kErrOperand);
            } else {
                pending = op;
                expectOperand = true;
            }
            first = false;
            continue;
        }
        if (kind == kTokAssign) {
            // An assignment token is accepted as the very first one, which lets an evaluation
            // start right at it; later it is an error.
            if (!first)
                RaiseStatementError(state, kErrAssignInExpression);
            first = false;
            continue;
        }
        // Here the index applies to the accumulator, as when evaluation continues after a given
        // first operand. An operand just read has its own postfix forms handled below.
        if (kind == kTokOpenBracket && !expectOperand) {
            LanguageValueRecord iv;
            EvaluateExpression(iv, state);
            if (out.type != kLvText && out.type != kLvFixedString)
                RaiseStatementError(state, kErrNotText);
            else if (!IsNumberValue(iv))
                RaiseStatementError(state, kErrCharIndexNotNumber);
            else
                CharacterAt(out, ValueToLong(iv));
            ClearValue(iv);
            continue;
        }
        // On an accumulator that is no pointer the token is passed over without an error.
        if (kind == kTokPointer && !expectOperand) {
            if (out.type == kLvPointer)
                Dereference(out);
            continue;
        }
        bool endNow = false;
        if (!ReadOperand(state, kind, token, operand, &endNow)) {
            first = false;
            continue;  // other kinds where an operand is expected are skipped
        }
        first = false;
        // Postfix forms of the operand.
        while (operand.type == kLvPointer || operand.type == kLvText || operand.type == kLvFixedString ||
               operand.type == kLvBlob) {
            const uint8_t* next;
            uint8_t nk = PeekToken(state, &next);
            if (nk == kTokPointer && operand.type == kLvPointer && !stopMode) {
                NextToken(state, &next);
                Dereference(operand);
            } else if (nk == kTokOpenBracket && (operand.type == kLvText || operand.type == kLvFixedString)) {
                NextToken(state, &next);
                LanguageValueRecord iv;
                EvaluateExpression(iv, state);
                if (!IsNumberValue(iv))
                    RaiseStatementError(state, kErrCharIndexNotNumber);
                else
                    CharacterAt(operand, ValueToLong(iv));
                ClearValue(iv);
            } else if (nk == kTokOpenBrace && operand.type == kLvBlob) {
                NextToken(state, &next);
                LanguageValueRecord iv;
                EvaluateExpression(iv, state);
                int32_t index = ValueToLong(iv);
                ClearValue(iv);
                Handle data = operand.DataHandle();
                int32_t size = data ? std::min(operand.DataSize(), TbHandleGetSize(data)) : 0;
                ClearValue(operand);
                if (index < 0 || index >= size) {
                    RaiseStatementError(state, kErrBlobIndex);
                    operand = MakeUndefined();
                } else {
                    operand = MakeLong(uint8_t((*data)[index]));
                }
            } else {
                break;
            }
        }
        // Only a plain first operand takes this way; a negated one goes through the operator so
        // that its sign is applied.
        if (out.type == kLvUndefined && pending == 3 && !negate) {
            MoveValue(out, operand);  // the first operand: moved, not copied
        } else if (pending == 0 && out.type == kLvText && operand.type == kLvText) {
            // The accumulator owns its text: the operand is appended in place.
            Handle h = operand.TextHandle();
            int32_t n = h && *h ? std::min<int32_t>(std::max<int32_t>(operand.TextCount(), 0), TbHandleGetSize(h)) : 0;
            if (n > 0 && !AppendText(out, reinterpret_cast<const uint8_t*>(*h), n)) {
                // When memory runs out the accumulator becomes an empty text, not the part
                // gathered so far.
                ClearValue(out);
                out = MakeText(nullptr, 0);
            }
            ClearValue(operand);
        } else {
            ApplyOperator(negate, out, pending, operand, result, state);
            // Both inputs are cleared only after the result is computed from them, and the result
            // then moves into the accumulator.
            ClearOwned(out);
            ClearOwned(operand);
            MoveValue(out, result);
        }
        // Marked undefined without clearing: its content has been moved or released by now, and
        // clearing it again would free a handle twice.
        operand.type = kLvUndefined;
        // Back to the neutral operator, so an operand that follows without an operator is combined
        // with operator 3.
        pending = 3;
        negate = false;
        expectOperand = false;
        if (endNow)
            break;
    }
    // Tells the caller whether another item follows a separator or a parenthesis closed the list.
    // A brace, a bracket, the end of the line or a stop code leaves both false.
    state.endedAtSeparator = endKind == kTokSeparator;
    state.endedAtParen = endKind == kTokCloseParen;
}

}  // namespace

void EvaluateExpression(LanguageValueRecord& out, StatementState& state) { EvaluateFrom(out, state, false); }

// Goes on from a first operand the caller has already put in `acc`, so the next token is read as
// an operator or postfix form. It leaves a stop request and the recorded element index alone.
void interp::ContinueExpression(LanguageValueRecord& acc, StatementState& state) { EvaluateFrom(acc, state, true); }
