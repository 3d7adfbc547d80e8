/*
 * Carries values between a running command and its caller: operands are read as C++ numbers,
 * strings, dates or handles, and results are stored back, mostly shaped by the type the target
 * already holds. A store reads the target into gCopy, builds the new value in gWork and hands it
 * to the variable; these two records are shared by nearly all the code here, so stores cannot be
 * nested. Text arrays work in sequence: GetTextArrayParamSize or ResizeTextArrayParam loads gWork,
 * element calls read or change it, and StoreArrayParam writes it back. The first error stays
 * pending in the command registers, and later stores then do nothing. Ownership of handles is
 * tracked by hand, with Forget marking a record whose handles now belong elsewhere.
 */
#include "language/commands/CommandArguments.h"

#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/CommandFieldServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cstring>

namespace {

// The value about to be stored. Between ResizeTextArrayParam and StoreArrayParam it holds the
// whole array being built, so no other parameter may be stored through it in between.
LanguageValueRecord gWork;
// The variable as last fetched. It may share handles with the variable itself, so it is given back
// with ReleaseFetchedValue or forgotten, not cleared.
LanguageValueRecord gCopy;
// Whether the last ReadVariable found its variable; StoreObject relies on it to accept a new
// variable of any kind.
bool gFound = false;

// Empties a record without freeing its handles, for use once another owner has them. Clearing such
// a record instead would dispose of data still in use.
void Forget(LanguageValue& v)
{
    v.type = kLvUndefined;
    v.reserved = 0;
    std::memset(v.payload, 0, sizeof v.payload);
}

// Parameter n, or null (error 54) when the caller passed fewer.
const CommandOperand* Mandatory(const CommandCall& call, int16_t n)
{
    // Parameters count from 1, and a null entry inside the list is treated as missing too.
    if (n < 1 || n > call.count || !call.params || !call.params[n - 1]) {
        ThrowCommandError(kErrTooFewParameters);
        return nullptr;
    }
    return call.params[n - 1];
}

// The same lookup as Mandatory, but an absent parameter is a normal outcome and raises no error.
const CommandOperand* Optional(const CommandCall& call, int16_t n)
{
    if (n < 1 || n > call.count || !call.params)
        return nullptr;
    return call.params[n - 1];
}

// Only numbers and times convert. Text, dates, booleans and the rest give 0 without an error.
int32_t LongOf(const CommandOperand& op)
{
    if (op.type == kLvLong || op.type == kLvTime)
        return op.Long();
    if (op.type == kLvInteger)
        return op.Integer();
    if (op.type == kLvReal)
        return RealToLong(op.Real());
    return 0;
}

// Follows LongOf type by type, with the same silent 0 for anything that is not a number or a time.
double RealOf(const CommandOperand& op)
{
    if (op.type == kLvLong || op.type == kLvTime)
        return double(op.Long());
    if (op.type == kLvInteger)
        return double(op.Integer());
    if (op.type == kLvReal)
        return op.Real();
    return 0;
}

// Writes a length byte followed by the characters. The length is zeroed first, so an operand of
// another type leaves a valid empty string.
void StringOf(const CommandOperand& op, StringPtr out)
{
    out[0] = 0;
    if (op.type == kLvFixedString) {
        const uint8_t* s = op.FixedText();
        out[0] = uint8_t(std::min<int32_t>(s[0], kStringParamLimit));
        std::memcpy(out + 1, s + 1, out[0]);
        return;
    }
    if (op.type == kLvAlpha || op.type == kLvText)
        GetValueText(op, out);
}

// A text value from bytes; an allocation failure gives the empty text.
LanguageValueRecord TextFrom(const void* bytes, int32_t length)
{
    LanguageValueRecord v = MakeText(length > 0 ? bytes : nullptr, std::max<int32_t>(length, 0));
    // A missing handle for a non-zero length is how a failed allocation shows.
    if (length > 0 && !v.TextHandle())
        v = MakeText(nullptr, 0);
    return v;
}

// The length is held to the capacity and to the 255 a length byte can express: 30 bytes for a
// capacity of 20 store the first 20.
LanguageValueRecord FixedFrom(uint16_t capacity, const void* bytes, int32_t length)
{
    uint8_t s[256];
    s[0] = uint8_t(std::clamp<int32_t>(length, 0, std::min<int32_t>(capacity, 255)));
    if (s[0] > 0)
        std::memcpy(s + 1, bytes, s[0]);
    return MakeFixedString(capacity, s);
}

RunContext* Frame(const CommandCall& call) { return call.callerFrame; }

// The slot of $n ($0 the method's result), or null when the method has no such
// parameter.
LanguageValueRecord* MethodSlot(const CommandCall& call, const CommandOperand& op)
{
    RunContext* frame = Frame(call);
    int16_t number = OperandParameterNumber(op);
    // Number 0 passes because the result slot sits in front of the parameters.
    if (!frame || !frame->params || number < 0 || number > frame->paramCount)
        return nullptr;
    return ParameterRecord(frame->params, number);
}

bool IsMethodParameterOperand(const CommandOperand& op) { return op.type == kOperandMethodParameter && op.reserved == 0; }

// Table 0 in a field operand means the table of the calling method, taken from its frame. Without
// a frame it stays 0.
int16_t FieldTable(const CommandCall& call, const CommandOperand& op)
{
    int16_t table = OperandTable(op);
    if (table == 0 && Frame(call))
        table = Frame(call)->table;
    return table;
}

// Each fetch first sets the process's pending index and scope from the reference, with -1 for no
// second index, so that values from an earlier access cannot apply to this one.
void ReadVariable(const VariableRef& ref, LanguageValue& out)
{
    LanguageProcessState& state = CurrentLanguageProcess();
    state.pendingIndex = ref.elementIndex;
    state.pendingSecondIndex = -1;
    state.pendingScope = ref.scope;
    gFound = GetVariableRefValue(ref, out);
}

// Builds the value to store from the target's current kind and a maker.
template <typename Make>
void StoreOut(CommandCall& call, int16_t n, Make make)
{
    // With an error already pending the target keeps its value and `make` is not called.
    if (CommandErrorPending())
        return;
    const CommandOperand* op = Mandatory(call, n);
    if (!op)
        return;
    if (IsMethodParameterOperand(*op)) {
        LanguageValueRecord* slot = MethodSlot(call, *op);
        if (!slot)
            return;
        // The old value is moved aside bit by bit, because `make` must still see its type. Only
        // after that does ClearValue release it and the new value take the slot.
        std::memcpy(&gWork, slot, sizeof gWork);
        LanguageValueRecord made = make(gWork);
        ClearValue(gWork);
        std::memcpy(&gWork, &made, sizeof gWork);
        std::memcpy(slot, &gWork, sizeof gWork);
        // The slot now owns the handles, so gWork must drop them without freeing.
        Forget(gWork);
        return;
    }
    if (!IsVariableOperand(*op)) {
        ThrowCommandError(kErrNotAVariable);
        return;
    }
    const VariableRef& ref = OperandVariable(*op);
    // The fetch serves to show `make` the current type and capacity. It is released before the
    // store replaces the variable's contents.
    ReadVariable(ref, gCopy);
    gWork = make(gCopy);
    ReleaseFetchedValue(ref, gCopy);
    SetVariableRefValue(ref, gWork);
    // The variable is taken to own the stored handles from here on, hence Forget and not
    // ClearValue.
    Forget(gWork);
}

// A long target keeps its type; any other one, including an integer or an undefined variable,
// receives a real.
LanguageValueRecord NumberLike(const LanguageValue& current, double value)
{
    return current.type == kLvLong ? MakeLong(RealToLong(value)) : MakeReal(value);
}

// A fixed string keeps its capacity and cuts the bytes to fit; every other current type is
// answered with a text.
LanguageValueRecord TextLike(const LanguageValue& current, const void* bytes, int32_t length)
{
    if (current.type == kLvFixedString)
        return FixedFrom(current.FixedCapacity(), bytes, length);
    return TextFrom(bytes, length);
}

// Null handles and handles with an empty master pointer count as zero bytes, so callers can test
// the size before dereferencing.
int32_t HandleBytes(Handle h) { return h && *h ? TbHandleGetSize(h) : 0; }

}  // namespace

// This and VariableCopy give the live shared records, whose contents change with the next
// parameter that is read or stored.
LanguageValueRecord& ProcessWorkValue() { return gWork; }
LanguageValueRecord& VariableCopy() { return gCopy; }
bool VariableFound() { return gFound; }
bool CommandErrorPending() { return Registers().pendingLanguageError != 0; }

// --- Results ------------------------------------------------------------------------------

void SetBooleanResult(CommandCall& call, bool flag) { SetBooleanResult(*call.result, flag); }

// The type already in the result slot decides: long stays long, anything else becomes a real,
// which holds every 32-bit integer exactly.
void SetLongResult(CommandCall& call, int32_t value)
{
    LanguageValue& r = *call.result;
    if (r.type == kLvLong) {
        r.Set<int32_t>(kLvPayload, value);
        return;
    }
    r.type = kLvReal;
    r.reserved = 0;
    r.Set<double>(kLvPayload, double(value));
}

void SetRealResult(CommandCall& call, double value) { SetNumericResult(*call.result, value); }

// A fixed string result keeps its capacity: 12 characters into a capacity of 10 store the first
// 10. Other result types are set by SetValueFromString.
void SetStringResult(CommandCall& call, ConstStringPtr s)
{
    LanguageValue& r = *call.result;
    if (r.type == kLvFixedString) {
        uint16_t capacity = r.FixedCapacity();
        int32_t n = std::min<int32_t>(s[0], std::min<int32_t>(capacity, 255));
        r.FixedText()[0] = uint8_t(n);
        std::memcpy(r.FixedText() + 1, s + 1, size_t(n));
        return;
    }
    SetValueFromString(s, r);
}

// The bytes are copied and the handle stays the caller's. A null or empty handle gives an empty
// text.
void SetTextResultFromHandle(CommandCall& call, Handle text)
{
    LanguageValue& r = *call.result;
    int32_t size = HandleBytes(text);
    if (r.type == kLvFixedString) {
        // The lowest of four limits wins: the bytes present, the result limit, the string's
        // capacity and the largest length byte.
        int32_t n = std::min<int32_t>({size, kResultTextFromHandle, r.FixedCapacity(), 255});
        r.FixedText()[0] = uint8_t(n);
        if (n > 0)
            std::memcpy(r.FixedText() + 1, *text, size_t(n));
        return;
    }
    LanguageValueRecord v = TextFrom(size > 0 ? *text : nullptr, size);
    // The copy is sized by LanguageValue, the type of the result slot, and not by the record type
    // of `v`.
    std::memcpy(static_cast<void*>(&r), &v, sizeof(LanguageValue));
}

// --- Value parameters ---------------------------------------------------------------------

int32_t GetLongParam(CommandCall& call, int16_t n)
{
    // A missing parameter gives 0 with an error pending, so 0 alone does not tell the caller that
    // the parameter was there.
    const CommandOperand* op = Mandatory(call, n);
    return op ? LongOf(*op) : 0;
}

// When the parameter is absent `out` is left alone, so a caller can put its default there
// beforehand.
bool GetOptionalLongParam(CommandCall& call, int16_t n, int32_t* out)
{
    const CommandOperand* op = Optional(call, n);
    if (!op)
        return false;
    *out = LongOf(*op);
    return true;
}

double GetRealParam(CommandCall& call, int16_t n)
{
    const CommandOperand* op = Mandatory(call, n);
    return op ? RealOf(*op) : 0;
}

// Returns the first payload byte as it stands, not reduced to 0 or 1.
uint8_t GetBooleanParam(CommandCall& call, int16_t n)
{
    const CommandOperand* op = Mandatory(call, n);
    return op ? op->payload[0] : 0;
}

bool GetOptionalBooleanParam(CommandCall& call, int16_t n, uint8_t* out)
{
    const CommandOperand* op = Optional(call, n);
    if (!op)
        return false;
    *out = op->payload[0];
    return true;
}

namespace {
// Sets only day, month and year, so one DateTimeParts can be filled by a date parameter and a time
// parameter in turn. An operand that is not a date changes nothing.
void DateOf(const CommandOperand& op, DateTimeParts& parts)
{
    if (op.type != kLvDate)
        return;
    parts.day = op.Get<int16_t>(2);
    parts.month = op.Get<int16_t>(4);
    parts.year = op.Get<int16_t>(6);
}

// Splits a count of seconds: 3725 gives 1 hour, 2 minutes, 5 seconds. Hours are not wrapped at 24,
// so 90000 gives 25. The date fields are not touched.
void TimeOf(const CommandOperand& op, DateTimeParts& parts)
{
    if (op.type != kLvTime)
        return;
    int32_t s = op.Long();
    parts.hour = int16_t(s / 3600);
    parts.minute = int16_t(s % 3600 / 60);
    parts.second = int16_t(s % 60);
}
}  // namespace

void GetDateParam(CommandCall& call, int16_t n, DateTimeParts& parts)
{
    if (const CommandOperand* op = Mandatory(call, n))
        DateOf(*op, parts);
}

// True says that the parameter was passed, not that it was a date; for another type `parts` keeps
// what the caller put in.
bool GetOptionalDateParam(CommandCall& call, int16_t n, DateTimeParts& parts)
{
    const CommandOperand* op = Optional(call, n);
    if (op)
        DateOf(*op, parts);
    return op != nullptr;
}

void GetTimeParam(CommandCall& call, int16_t n, DateTimeParts& parts)
{
    if (const CommandOperand* op = Mandatory(call, n))
        TimeOf(*op, parts);
}

// As with the optional date, true only reports that the parameter is present.
bool GetOptionalTimeParam(CommandCall& call, int16_t n, DateTimeParts& parts)
{
    const CommandOperand* op = Optional(call, n);
    if (op)
        TimeOf(*op, parts);
    return op != nullptr;
}

void GetStringParam(CommandCall& call, int16_t n, StringPtr out)
{
    // Emptied before the lookup, so a missing parameter still leaves a valid string behind.
    out[0] = 0;
    if (const CommandOperand* op = Mandatory(call, n))
        StringOf(*op, out);
}

bool GetOptionalStringParam(CommandCall& call, int16_t n, StringPtr out)
{
    out[0] = 0;
    const CommandOperand* op = Optional(call, n);
    // A star in this position counts as no string, so a command can accept the star where the
    // optional text would stand.
    if (!op || IsOperatorOperand(*op, kOperatorStar))
        return false;
    if (op->type == kLvFixedString) {
        StringOf(*op, out);
        return true;
    }
    return GetValueText(*op, out);
}

// The result is a new handle that the caller must dispose of. It is null when the parameter is
// missing, is neither text nor fixed string, or cannot be copied for lack of memory; only the
// first of these raises an error here.
Handle GetTextParamHandle(CommandCall& call, int16_t n)
{
    const CommandOperand* op = Mandatory(call, n);
    if (!op)
        return nullptr;
    const void* bytes = nullptr;
    int32_t length = 0;
    if (op->type == kLvFixedString) {
        bytes = op->FixedText() + 1;
        length = op->FixedText()[0];
    } else if (op->type == kLvText) {
        Handle h = op->TextHandle();
        // The stored character count is held to the real size of the handle, so the copy below
        // cannot read beyond the block.
        length = h && *h ? std::min<int32_t>(op->TextCount(), TbHandleGetSize(h)) : 0;
        bytes = length > 0 ? *h : nullptr;
    } else {
        return nullptr;
    }
    Handle copy = TbHandleNew(length);
    if (copy && length > 0)
        std::memcpy(*copy, bytes, size_t(length));
    return copy;
}

bool IsStarParam(const CommandCall& call, int16_t n)
{
    const CommandOperand* op = Optional(call, n);
    return op && IsOperatorOperand(*op, kOperatorStar);
}

// --- Variable parameters --------------------------------------------------------------------

const CommandOperand* GetVarParamRef(CommandCall& call, int16_t n)
{
    // An absent parameter gives null without an error, while an operand that is not a variable
    // raises one. On success gCopy holds the variable's value, and the caller must end with
    // ReleaseFetchedValue or StoreVarParam.
    const CommandOperand* op = Optional(call, n);
    if (!op)
        return nullptr;
    if (!IsVariableOperand(*op)) {
        ThrowCommandError(kErrNotAVariable);
        return nullptr;
    }
    ReadVariable(OperandVariable(*op), gCopy);
    return op;
}

// Fills `out` with a copy of its own, whether the operand is a variable, a method parameter or a
// plain value. `out` is cleared first, so it must come in as a valid record.
bool GetAnyParamValue(CommandCall& call, int16_t n, LanguageValueRecord& out)
{
    ClearValue(out);
    const CommandOperand* op = Optional(call, n);
    if (!op) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    if (IsVariableOperand(*op)) {
        LanguageValueRecord read;
        ReadVariable(OperandVariable(*op), read);
        // The copy is made while the fetched value is still held; releasing it first could leave
        // nothing to copy.
        const bool copied = DuplicateValue(read, out);
        ReleaseFetchedValue(OperandVariable(*op), read);
        return copied;
    }
    if (IsMethodParameterOperand(*op)) {
        LanguageValueRecord* slot = MethodSlot(call, *op);
        return slot != nullptr && DuplicateValue(*slot, out);
    }
    // A plain operand is itself a language value and can be duplicated directly.
    return DuplicateValue(*op, out);
}

// Second half of the exchange begun by GetVarParamRef: the new value must be in gWork, and gCopy
// must still hold the fetch for this same operand.
void StoreVarParam(const CommandOperand& operand)
{
    const VariableRef& ref = OperandVariable(operand);
    SetVariableRefValue(ref, gWork);
    Forget(gWork);
    ReleaseFetchedValue(ref, gCopy);
}

namespace {
// The store for variable parameters. Unlike StoreOut it has no branch for method parameters.
template <typename Make>
void StoreVar(CommandCall& call, int16_t n, Make make)
{
    if (CommandErrorPending())
        return;
    // Checked here because GetVarParamRef stays silent about a parameter that was not passed.
    if (n > call.count) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const CommandOperand* op = GetVarParamRef(call, n);
    if (!op)
        return;
    gWork = make(gCopy);
    StoreVarParam(*op);
}
}  // namespace

// Returns false and leaves `out` alone when the variable does not hold a number or a time.
bool GetLongVarParam(CommandCall& call, int16_t n, int32_t* out)
{
    const CommandOperand* op = GetVarParamRef(call, n);
    if (!op)
        return false;
    bool number = true;
    // The value is clamped before the cast, as converting a real outside the 32-bit range is
    // undefined in C++. The cast then drops the fraction: 3.9 gives 3, and 3000000000.0 gives
    // 2147483647.
    if (gCopy.type == kLvReal)
        *out = int32_t(std::clamp(gCopy.Real(), -2147483648.0, 2147483647.0));
    else if (gCopy.type == kLvLong || gCopy.type == kLvTime)
        *out = gCopy.Long();
    else if (gCopy.type == kLvInteger)
        *out = gCopy.Integer();
    else
        number = false;
    // Reached for every type, so the fetch is given back even when the answer is false.
    ReleaseFetchedValue(OperandVariable(*op), gCopy);
    return number;
}

// Only a variable that is already long receives a long; others, undefined ones included, become
// real.
void SetLongVarParam(CommandCall& call, int16_t n, int32_t value)
{
    StoreVar(call, n, [&](const LanguageValue& c) { return c.type == kLvLong ? MakeLong(value) : MakeReal(value); });
}

void SetRealVarParam(CommandCall& call, int16_t n, double value)
{
    StoreVar(call, n, [&](const LanguageValue& c) { return NumberLike(c, value); });
}

void SetBooleanVarParam(CommandCall& call, int16_t n, bool flag)
{
    StoreVar(call, n, [&](const LanguageValue&) { return MakeBoolean(flag); });
}

void SetTimeVarParam(CommandCall& call, int16_t n, const DateTimeParts& p)
{
    // Folds the parts back into seconds, the reverse of TimeOf: 1, 2 and 5 give 3600 + 120 + 5 =
    // 3725.
    StoreVar(call, n, [&](const LanguageValue&) { return MakeTime(p.hour * 3600 + p.minute * 60 + p.second); });
}

void SetDateVarParam(CommandCall& call, int16_t n, const DateTimeParts& p)
{
    StoreVar(call, n, [&](const LanguageValue&) { return MakeDate(p.day, p.month, p.year); });
}

void SetStringVarParam(CommandCall& call, int16_t n, ConstStringPtr s)
{
    StoreVar(call, n, [&](const LanguageValue& c) { return TextLike(c, s + 1, s[0]); });
}

void SetTextVarParamFromHandle(CommandCall& call, int16_t n, Handle text)
{
    // A longer text is cut at the limit without an error. The handle stays the caller's.
    int32_t size = std::min<int32_t>(HandleBytes(text), kTextVariableLimit);
    // The handle is dereferenced inside the maker, after the variable has been read, because its
    // block may move while other memory is being handled.
    StoreVar(call, n, [&](const LanguageValue& c) { return TextLike(c, size > 0 ? *text : nullptr, size); });
}

void SetTextVarParamFromBytes(CommandCall& call, int16_t n, const void* bytes, int32_t length)
{
    // Null bytes or a negative length store an empty text.
    int32_t size = bytes ? std::clamp<int32_t>(length, 0, kTextVariableLimit) : 0;
    StoreVar(call, n, [&](const LanguageValue& c) { return TextLike(c, bytes, size); });
}

// --- Out parameters ---------------------------------------------------------------------------

uint8_t GetOutParamKind(CommandCall& call, int16_t n)
{
    // The kind a stored value would meet: the field's type from the field service, the current
    // type of a method parameter or variable, or the operand's own type. A missing parameter also
    // answers undefined, but with an error pending.
    const CommandOperand* op = Mandatory(call, n);
    if (!op)
        return kLvUndefined;
    if (IsFieldOperand(*op)) {
        // The field number is left in the call as a side effect, for code that goes on to work
        // with the field.
        call.fieldNumber = OperandField(*op);
        int16_t type = gCommandFieldServices.FieldType(FieldTable(call, *op), call.fieldNumber);
        // A negative type from the field service means no usable field and is reported as
        // undefined.
        return type < 0 ? uint8_t(kLvUndefined) : uint8_t(type);
    }
    if (IsMethodParameterOperand(*op)) {
        LanguageValueRecord* slot = MethodSlot(call, *op);
        return slot ? slot->type : uint8_t(kLvUndefined);
    }
    if (!IsVariableOperand(*op))
        return op->type;
    const VariableRef& ref = OperandVariable(*op);
    ReadVariable(ref, gCopy);
    uint8_t kind = gCopy.type;
    ReleaseFetchedValue(ref, gCopy);
    return kind;
}

void SetLongOutParam(CommandCall& call, int16_t n, int32_t value)
{
    StoreOut(call, n, [&](const LanguageValue& c) { return c.type == kLvLong ? MakeLong(value) : MakeReal(value); });
}

// Ownership passes only when the maker runs. If the store is refused earlier, because of a pending
// error or an operand that is not a variable, `value` still holds its handles and the caller must
// release them.
void SetOutParamValue(CommandCall& call, int16_t n, LanguageValueRecord& value)
{
    StoreOut(call, n, [&](const LanguageValue&) {
        LanguageValueRecord taken;
        std::memcpy(&taken, &value, sizeof taken);
        Forget(value);
        return taken;
    });
}

void SetRealOutParam(CommandCall& call, int16_t n, double value)
{
    // The current type is ignored here, so even a long variable becomes real, unlike in
    // SetLongOutParam.
    StoreOut(call, n, [&](const LanguageValue&) { return MakeReal(value); });
}

void SetBooleanOutParam(CommandCall& call, int16_t n, bool flag)
{
    StoreOut(call, n, [&](const LanguageValue&) { return MakeBoolean(flag); });
}

void SetTimeOutParam(CommandCall& call, int16_t n, int32_t seconds)
{
    StoreOut(call, n, [&](const LanguageValue&) { return MakeTime(seconds); });
}

void SetDateOutParam(CommandCall& call, int16_t n, int16_t day, int16_t month, int16_t year)
{
    StoreOut(call, n, [&](const LanguageValue&) { return MakeDate(day, month, year); });
}

void SetStringOutParam(CommandCall& call, int16_t n, ConstStringPtr s)
{
    StoreOut(call, n, [&](const LanguageValue& c) { return TextLike(c, s + 1, s[0]); });
}

void SetTextOutParamFromHandle(CommandCall& call, int16_t n, Handle text)
{
    const int32_t size = HandleBytes(text);
    SetTextOutParamFromBytes(call, n, size > 0 ? *text : nullptr, size);
}

void SetTextOutParamFromBytes(CommandCall& call, int16_t n, const void* bytes, int32_t length)
{
    // Shared limit for handles and raw bytes: null gives length 0, and anything beyond the text
    // limit is cut.
    const int32_t size = bytes ? std::clamp<int32_t>(length, 0, kTextVariableLimit) : 0;
    StoreOut(call, n, [&](const LanguageValue& c) { return TextLike(c, size > 0 ? bytes : nullptr, size); });
}

// Stores only when `takesText` accepts the variable's kind. Every refusal returns false without
// raising an error, so the caller can try another way of storing.
bool SetTextOutParamIfTaken(CommandCall& call, int16_t n, const void* bytes, int32_t length,
                            bool (*takesText)(uint8_t kind))
{
    if (CommandErrorPending() || n < 1 || n > call.count || !call.params || !call.params[n - 1])
        return false;
    const CommandOperand& op = *call.params[n - 1];
    if (!IsVariableOperand(op))
        return false;
    const VariableRef& ref = OperandVariable(op);
    const int32_t size = bytes ? std::clamp<int32_t>(length, 0, kTextVariableLimit) : 0;
    // A text variable takes the characters into its own body.
    if (takesText(kLvText) && StoreTextInPlace(ref, bytes, size)) {
        // The direct store skips ReadVariable, so the flag is set by hand to keep VariableFound
        // truthful.
        gFound = true;
        return true;
    }
    // Reached when the text could not be put in place: the real kind is fetched and offered to
    // `takesText` before a new value is built.
    ReadVariable(ref, gCopy);
    if (!takesText(gCopy.type)) {
        // The fetch is given back on refusal too, leaving the variable as it was.
        ReleaseFetchedValue(ref, gCopy);
        return false;
    }
    gWork = TextLike(gCopy, size > 0 ? bytes : nullptr, size);
    ReleaseFetchedValue(ref, gCopy);
    SetVariableRefValue(ref, gWork);
    Forget(gWork);
    return true;
}

// --- Pictures and BLOBs ---------------------------------------------------------------------------

namespace {
// The store of SetObjectParamHandle through `work`; with `fieldKeepsOtherType` a field
// of another type is left alone (the handle stays the caller's) and its type answered.
int16_t StoreObject(CommandCall& call, int16_t n, Handle handle, uint8_t kind, LanguageValueRecord& work,
                    bool fieldKeepsOtherType)
{
    const uint8_t arrayKind = kind == kLvPicture ? kLvPictureArray : kLvBlobArray;
    // With an error already pending the parameter is not even looked up. The handle was handed
    // over with the call, so it is disposed of here.
    const CommandOperand* op = CommandErrorPending() ? nullptr : Mandatory(call, n);
    if (!op) {
        if (handle)
            TbHandleDispose(handle);
        return 0;
    }
    // Frees the handle together with raising the error, since a caller that passed it on no longer
    // tracks it.
    auto refuse = [&](int16_t error) {
        if (handle)
            TbHandleDispose(handle);
        ThrowCommandError(error);
    };
    // Takes over the handle, so from here clearing `made` and disposing of the handle amount to
    // the same thing; only one of them may be done.
    LanguageValueRecord made;
    made.type = kind;
    made.Set<int32_t>(kLvDataSize, HandleBytes(handle));
    made.SetHandle(kLvDataHandle, handle);

    if (IsFieldOperand(*op)) {
        int16_t table = FieldTable(call, *op);
        call.fieldNumber = OperandField(*op);
        const int16_t type = gCommandFieldServices.FieldType(table, call.fieldNumber);
        if (type != kind) {
            // The handle is not disposed of on this path, so the caller can convert the object to
            // the field's type.
            if (fieldKeepsOtherType)
                return type;
            refuse(kErrWrongObjectKind);
            return 0;
        }
        // A field service that refuses the value leaves it with us, and clearing it frees the
        // handle.
        if (!gCommandFieldServices.SetFieldValue(table, call.fieldNumber, made))
            ClearValue(made);
        return 0;
    }
    LanguageValueRecord* slot = nullptr;
    const VariableRef* ref = nullptr;
    if (IsMethodParameterOperand(*op)) {
        slot = MethodSlot(call, *op);
        if (!slot) {
            if (handle)
                TbHandleDispose(handle);
            return 0;
        }
        // A bitwise view of the slot that shares its handles, so `work` may later be forgotten but
        // never cleared.
        std::memcpy(&work, slot, sizeof work);
    } else if (IsVariableOperand(*op)) {
        ref = &OperandVariable(*op);
        VariableRef whole = *ref;
        // Index -1 fetches the whole array instead of one element, so that a single cell can be
        // replaced inside the variable's own block.
        whole.elementIndex = -1;
        ReadVariable(whole, work);
    } else {
        refuse(kErrNotAVariable);
        return 0;
    }
    const int32_t element = ref ? ref->elementIndex : -1;
    if (element != -1 && work.type == arrayKind) {
        int32_t count = work.ArrayCount();
        Handle block = work.DataHandle();
        // Element 0 is valid: an array with a count of 3 has cells 0 to 3.
        if (element < 0 || element > count || !block) {
            Forget(work);
            refuse(kErrArrayIndex);
            return 0;
        }
        // Each cell is a 32-bit form of a handle, with 0 for an empty element.
        uint32_t* cells = reinterpret_cast<uint32_t*>(*block);
        uint32_t old;
        std::memcpy(&old, cells + element, 4);
        // The element's old object is freed before its only reference is overwritten.
        if (old)
            TbHandleDispose(TbHandleFrom32(old));
        uint32_t now = handle ? TbHandleTo32(handle) : 0;
        std::memcpy(cells + element, &now, 4);
        Forget(work);  // the variable holds the array itself
        return 0;
    }
    // Undefined targets take any object, and so does a variable that was not found. gFound is
    // ignored for a method parameter, since it would describe some earlier variable.
    if (work.type != kind && work.type != kLvUndefined && (ref ? gFound : true)) {
        Forget(work);
        refuse(kErrWrongObjectKind);
        return 0;
    }
    if (slot) {
        // The slot's old object is freed here, and `work` still names the same handle; that is why
        // it is only forgotten afterwards.
        ClearValue(*slot);
        std::memcpy(slot, &made, sizeof made);
        Forget(work);
        return 0;
    }
    VariableRef whole = *ref;
    whole.elementIndex = -1;
    Forget(work);
    SetVariableRefValue(whole, made);
    return 0;
}
}  // namespace

// The handle belongs to this call whatever the outcome: refused handles are disposed of, and the
// caller must not use it again. gWork serves as scratch space.
void SetObjectParamHandle(CommandCall& call, int16_t n, Handle handle, uint8_t kind)
{
    StoreObject(call, n, handle, kind, gWork, false);
}

// Works through the caller's `value` and leaves gWork alone. A non-zero answer is the type of a
// field of another kind, and the handle is then still the caller's.
int16_t StoreObjectParamHandle(CommandCall& call, int16_t n, Handle handle, uint8_t kind, LanguageValueRecord& value)
{
    return StoreObject(call, n, handle, kind, value, true);
}

// The handle returned is the one inside `value`, or inside a cell of the array copied there. It
// lasts as long as `value` does and must not be disposed of separately.
Handle GetObjectParamHandle(CommandCall& call, int16_t n, uint8_t kind, LanguageValueRecord& value)
{
    const uint8_t arrayKind = kind == kLvPicture ? kLvPictureArray : kLvBlobArray;
    value = MakeUndefined();
    const CommandOperand* op = Mandatory(call, n);
    if (!op)
        return nullptr;
    if (IsFieldOperand(*op)) {
        int16_t table = FieldTable(call, *op);
        if (gCommandFieldServices.FieldType(table, OperandField(*op)) != kind ||
            !gCommandFieldServices.GetFieldValue(table, OperandField(*op), value))
            return nullptr;
        return value.type == kind ? value.DataHandle() : nullptr;
    }
    int32_t element = -1;
    if (IsMethodParameterOperand(*op)) {
        LanguageValueRecord* slot = MethodSlot(call, *op);
        if (!slot || !DuplicateValue(*slot, value))
            return nullptr;
    } else if (IsVariableOperand(*op)) {
        VariableRef whole = OperandVariable(*op);
        element = whole.elementIndex;
        whole.elementIndex = -1;
        // Reads the whole variable and copies it, so the handle handed out is not the variable's
        // own. gCopy is then merely forgotten.
        ReadVariable(whole, gCopy);
        bool copied = DuplicateValue(gCopy, value);
        Forget(gCopy);
        if (!copied)
            return nullptr;
    } else {
        return nullptr;
    }
    if (element != -1 && value.type == arrayKind) {
        if (element < 0 || element > value.ArrayCount() || !value.DataHandle()) {
            ThrowCommandError(kErrArrayIndex);
            return nullptr;
        }
        uint32_t cell;
        // Cells are 4 bytes wide, so element 3 is read at offset 12.
        std::memcpy(&cell, *value.DataHandle() + element * 4, 4);
        return TbHandleFrom32(cell);
    }
    return value.type == kind ? value.DataHandle() : nullptr;
}

// --- Arrays ---------------------------------------------------------------------------------------

namespace {
// A string array keeps its element size in the first two bytes of its block, as the size depends
// on the declared length. Other kinds have a fixed size per type.
int32_t ElementBytes(const LanguageValue& array)
{
    if (array.type == kLvStringArray) {
        Handle h = array.DataHandle();
        return h && *h ? *reinterpret_cast<const int16_t*>(*h) : 0;
    }
    return ArrayElementSize(array.type);
}

// Releases what one cell owns. A text cell is a 2-byte length followed by a 32-bit handle, a
// picture or BLOB cell is just the handle, and a row of a two-dimensional array is a complete
// value. Other kinds own nothing.
void FreeElement(uint8_t type, uint8_t* cell)
{
    uint32_t h = 0;
    if (type == kLvTextArray)
        std::memcpy(&h, cell + 2, 4);
    else if (type == kLvPictureArray || type == kLvBlobArray)
        std::memcpy(&h, cell, 4);
    else if (type == kLvTwoDArray) {
        LanguageValue row;
        std::memcpy(&row, cell, sizeof row);
        ClearValue(row);
        return;
    }
    if (h)
        TbHandleDispose(TbHandleFrom32(h));
}

// Bits run from the lowest upwards: element 10 is bit 2 of byte 1.
bool GetBit(const uint8_t* bits, int32_t i) { return (bits[i / 8] >> (i % 8)) & 1; }
void PutBit(uint8_t* bits, int32_t i, bool on)
{
    if (on)
        bits[i / 8] = uint8_t(bits[i / 8] | (1 << (i % 8)));
    else
        bits[i / 8] = uint8_t(bits[i / 8] & ~(1 << (i % 8)));
}
}  // namespace

// Inserts or deletes `count` elements at `position`. The block always has one cell more than the
// array's count, for element 0. A position past the end appends when inserting but is an index
// error when deleting; unusable arguments do nothing and return 0.
int16_t InsertArrayElements(int32_t count, int32_t position, LanguageValue& array, bool insert)
{
    Handle block = array.DataHandle();
    if (CommandErrorPending() || count <= 0 || position < 0 || !IsArrayType(array.type) || !block)
        return 0;
    const int32_t total = array.ArrayCount();
    if (array.type == kLvBooleanArray) {
        if (!insert && position > total) {
            ThrowCommandError(kErrArrayIndex);
            return kErrArrayIndex;
        }
        int32_t at = std::min(position, total + 1);
        // Deletion stops at the end of the array: with 10 elements, position 8 and count 5, only
        // min(5, 11 - 8) = 3 go and 7 remain.
        int32_t now = insert ? total + count : total - std::min(count, total + 1 - at);
        // One bit per element plus element 0, rounded up to 16-bit words: 15 elements need 2
        // bytes, 16 need 4.
        int32_t bytes = ((now + 1) + 15) / 16 * 2;
        int32_t old = TbHandleGetSize(block);
        // Growing comes before the bits are shifted, because the shift writes beyond the old end.
        // Shrinking waits until afterwards, because deletion still reads the old tail.
        if (bytes > old) {
            TbHandleSetSize(block, bytes);
            if (TbHandleGetSize(block) != bytes) {
                ThrowCommandError(kErrArrayMemory);
                return kErrArrayMemory;
            }
            std::memset(*block + old, 0, size_t(bytes - old));
        }
        auto* bits = reinterpret_cast<uint8_t*>(*block);
        if (insert) {
            // Runs from the top down, so no bit is overwritten before it has been moved.
            for (int32_t i = total; i >= at; --i)
                PutBit(bits, i + count, GetBit(bits, i));
            for (int32_t i = at; i < at + count; ++i)
                PutBit(bits, i, false);
        } else {
            int32_t cut = total - now;
            // Runs upwards for the same reason: with 10 elements, position 3 and 2 removed, bit 5
            // goes to 3 and so on up to bit 10 to 8. Bits 9 and 10 are then cleared.
            for (int32_t i = at; i + cut <= total; ++i)
                PutBit(bits, i, GetBit(bits, i + cut));
            for (int32_t i = now + 1; i <= total; ++i)
                PutBit(bits, i, false);
        }
        if (bytes < old)
            TbHandleSetSize(block, bytes);
        array.Set<int32_t>(kLvArrayCount, now);
        return 0;
    }
    const int32_t size = ElementBytes(array);
    // Cells of a string array start after the 2-byte element size.
    const int32_t head = array.type == kLvStringArray ? 2 : 0;
    if (size <= 0)
        return 0;
    if (insert) {
        int32_t at = std::min(position, total + 1);
        // The new size counts element 0: 3 longs plus 2 inserted take (3 + 1 + 2) * 4 = 24 bytes.
        int32_t bytes = head + (total + 1 + count) * size;
        TbHandleSetSize(block, bytes);
        if (TbHandleGetSize(block) != bytes) {
            ThrowCommandError(kErrArrayMemory);
            return kErrArrayMemory;
        }
        // The address is taken after the resize, which may have moved the block.
        uint8_t* base = reinterpret_cast<uint8_t*>(*block) + head;
        std::memmove(base + (at + count) * size, base + at * size, size_t((total + 1 - at) * size));
        // The opened gap still holds bits of the moved elements. Zeroing it keeps two cells from
        // owning the same handle.
        std::memset(base + at * size, 0, size_t(count * size));
        if (array.type == kLvTwoDArray)
            for (int32_t i = at; i < at + count; ++i) {
                // New rows are written as proper undefined values and do not rely on zero bytes
                // meaning undefined.
                LanguageValue row = MakeUndefined();
                std::memcpy(base + i * size, &row, sizeof row);
            }
        array.Set<int32_t>(kLvArrayCount, total + count);
        return 0;
    }
    if (position > total) {
        ThrowCommandError(kErrArrayIndex);
        return kErrArrayIndex;
    }
    int32_t cut = std::min(count, total + 1 - position);
    uint8_t* base = reinterpret_cast<uint8_t*>(*block) + head;
    // Owned handles are freed before the move below overwrites the cells that name them.
    for (int32_t i = position; i < position + cut; ++i)
        FreeElement(array.type, base + i * size);
    // Closes the gap: with 5 elements, position 2 and 2 removed, the last 5 + 1 - 2 - 2 = 2 cells
    // move down to positions 2 and 3.
    std::memmove(base + position * size, base + (position + cut) * size, size_t((total + 1 - position - cut) * size));
    TbHandleSetSize(block, head + (total + 1 - cut) * size);
    array.Set<int32_t>(kLvArrayCount, total - cut);
    return 0;
}

// Gives an array variable the wanted kind and size. The work is done on `value`, which reaches the
// variable only at the end and is left empty after the store. `elementSize` matters for string
// arrays and includes their length byte.
bool SizeArrayVariable(uint8_t kind, LanguageValueRecord& value, int32_t count, int32_t elementSize,
                       const ArrayDeclaration& context)
{
    if (CommandErrorPending() || !IsArrayType(kind) || !context.variable)
        return false;
    if (!IsVariableOperand(*context.variable)) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    VariableRef whole = OperandVariable(*context.variable);
    whole.elementIndex = -1;
    // With valueRead set, the caller has already put the array in `value` and it is resized as it
    // stands.
    if (!context.valueRead) {
        // A copy of its own, so that a failure below leaves the variable as it was.
        LanguageValueRecord shared;
        ReadVariable(whole, shared);
        bool copied = DuplicateValue(shared, value);
        Forget(shared);
        if (!copied) {
            ThrowCommandError(kErrArrayMemory);
            return false;
        }
    }
    // A negative count is treated as an empty array.
    count = std::max<int32_t>(count, 0);
    // String arrays with another element size count as a different kind, since their cells cannot
    // be reused.
    const bool differs = value.type != kind || (kind == kLvStringArray && ElementBytes(value) != elementSize);
    if (differs) {
        // Compiled code may not change a variable's kind, so only an undefined one passes.
        // Interpreted code drops the old contents and starts afresh.
        if (RunningCompiledCode() && value.type != kLvUndefined) {
            ClearValue(value);
            Forget(value);
            ThrowCommandError(kErrArrayOfOtherKind);
            return false;
        }
        ClearValue(value);
        Forget(value);
        // Marked as a declared array of the kind, as compiled code leaves one.
        value.payload[0] = kind == kLvBlobArray ? uint8_t(kLvPictureArray) : kind;
        value.Set<int16_t>(4, int16_t(elementSize - 1));
    }
    // Element size includes the length byte, so 21 bytes declare strings of 20 characters.
    const int16_t length = kind == kLvStringArray ? int16_t(std::clamp(elementSize - 1, 0, 255)) : int16_t(0);
    // BLOB arrays are laid out as picture arrays, which is how the declaration knows them.
    const bool blobs = kind == kLvBlobArray;
    // The type is switched so that DeclareArray sees a matching kind and not a change of type; it
    // is put back once the array has been sized.
    if (blobs && value.type == kLvBlobArray)
        value.type = kLvPictureArray;
    const bool sized = DeclareArray(value, blobs ? uint8_t(kLvPictureArray) : kind, count, true, length, false);
    if (blobs && value.type == kLvPictureArray)
        value.type = kLvBlobArray;
    if (!sized) {
        ClearValue(value);
        Forget(value);
        ThrowCommandError(kErrArrayMemory);
        return false;
    }
    SetVariableRefValue(whole, value);
    Forget(value);
    return true;
}

// --- Errors and OK --------------------------------------------------------------------------------

void ThrowCommandError(int16_t error)
{
    // The first error wins: while one is pending, later ones are dropped and cannot hide the
    // original cause.
    CommandRegisters& r = Registers();
    if (error == 0 || r.pendingLanguageError != 0)
        return;
    // Recorded before it is raised, so code reached from the raise already sees
    // CommandErrorPending as true.
    r.pendingLanguageError = error;
    CurrentLanguageProcess().okCode = 0;
    RaiseRuntimeErrorHere(error);
}

// The detail text is set just for this one raise and emptied afterwards, so a later error does not
// carry it along.
void ThrowCommandErrorWithText(int16_t error, const std::string& text)
{
    SetRuntimeErrorDetail(text);
    ThrowCommandError(error);
    SetRuntimeErrorDetail({});
}

// Works as ThrowCommandError does, but the pending error is the negated code, so 5 becomes -5, and
// the message is picked by an index of its own.
void ThrowCommandErrorCode(int16_t code, int16_t messageIndex)
{
    CommandRegisters& r = Registers();
    if (code == 0 || r.pendingLanguageError != 0)
        return;
    r.pendingLanguageError = int16_t(-code);
    CurrentLanguageProcess().okCode = 0;
    RaiseLanguageError(messageIndex, int16_t(-code));
}

// A pending error overrides a true flag, so a command cannot report success after it has failed.
void SetOK(bool flag)
{
    CurrentLanguageProcess().okCode = flag && !CommandErrorPending() ? 1 : 0;
    SetOKVariable();
}

// Raises the error itself, so a caller that gets false has only to return.
bool CheckDialogAllowed(CommandCall&)
{
    if (CurrentLanguageProcess().dialogsAllowed)
        return true;
    ThrowCommandError(kErrNoDialogNow);
    return false;
}

// --- Text and string arrays -------------------------------------------------------------------------

namespace {
// Set when memory runs out while gWork is being built. The append and element stores then do
// nothing, and StoreArrayParam turns the flag into a single error.
bool gArrayShort = false;

void FreeTextElements(LanguageValue& array)
{
    Handle block = array.DataHandle();
    if (array.type != kLvTextArray || !block || !*block)
        return;
    // Counts element 0 as well, but never more 6-byte cells than the block really holds.
    const int32_t n = std::min<int32_t>(array.ArrayCount() + 1, TbHandleGetSize(block) / 6);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* cell = reinterpret_cast<uint8_t*>(*block) + i * 6;
        uint32_t h;
        std::memcpy(&h, cell + 2, 4);
        if (h)
            TbHandleDispose(TbHandleFrom32(h));
        // Zeroed so that a second pass finds no handle to free again.
        std::memset(cell, 0, 6);
    }
}

// Variable n as a deep copy in ProcessWorkValue (the variable keeps its own).
bool ReadArrayVariable(CommandCall& call, int16_t n)
{
    // Frees an array left over from an earlier sequence that was read but never stored.
    ClearValue(gWork);
    Forget(gWork);
    const CommandOperand* op = CommandErrorPending() ? nullptr : Mandatory(call, n);
    if (!op)
        return false;
    if (!IsVariableOperand(*op)) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    VariableRef whole = OperandVariable(*op);
    whole.elementIndex = -1;
    ReadVariable(whole, gCopy);
    bool copied = DuplicateValue(gCopy, gWork);
    // gCopy may share the variable's block, so it is dropped without freeing.
    Forget(gCopy);
    if (!copied)
        gArrayShort = true;
    return copied;
}

int32_t StringSize(const LanguageValue& array)
{
    Handle h = array.DataHandle();
    return h && *h ? *reinterpret_cast<const int16_t*>(*h) : 0;
}

// Finds a cell in gWork and its size, or null when the index or the block does not fit. The
// pointer aims into the array's block and is good only until that block is resized.
uint8_t* TextArrayCell(int32_t index, int32_t* size)
{
    Handle block = gWork.DataHandle();
    if (!block || !*block || index < 0 || index > gWork.ArrayCount())
        return nullptr;
    if (gWork.type == kLvStringArray) {
        *size = StringSize(gWork);
        // Compares with the real block: strings of size 21 at index 2 start at 2 + 42 = 44 and
        // need 65 bytes.
        if (*size <= 0 || 2 + (index + 1) * *size > TbHandleGetSize(block))
            return nullptr;
        return reinterpret_cast<uint8_t*>(*block) + 2 + index * *size;
    }
    if (gWork.type != kLvTextArray || (index + 1) * 6 > TbHandleGetSize(block))
        return nullptr;
    *size = 6;
    return reinterpret_cast<uint8_t*>(*block) + index * 6;
}

void PutTextElement(uint8_t* cell, int32_t size, ConstStringPtr s)
{
    if (gWork.type == kLvStringArray) {
        // One byte of the cell is its length, so a size of 21 takes at most 20 characters.
        int32_t n = std::min<int32_t>(s[0], size - 1);
        cell[0] = uint8_t(std::max(n, 0));
        std::memcpy(cell + 1, s + 1, size_t(cell[0]));
        return;
    }
    uint32_t old;
    std::memcpy(&old, cell + 2, 4);
    // The new text is allocated before the old one is freed, so a shortage leaves the element
    // unchanged.
    Handle h = TbHandleNew(s[0]);
    if (!h) {
        gArrayShort = true;
        return;
    }
    if (old)
        TbHandleDispose(TbHandleFrom32(old));
    std::memcpy(*h, s + 1, s[0]);
    int16_t length = s[0];
    uint32_t now = TbHandleTo32(h);
    std::memcpy(cell, &length, 2);
    std::memcpy(cell + 2, &now, 4);
}
}  // namespace

// Starts a reading sequence by loading a copy of the array into gWork for GetTextArrayElement.
// Returns the count without element 0, or -1 when the variable is not a text or string array.
int32_t GetTextArrayParamSize(CommandCall& call, int16_t n)
{
    gArrayShort = false;
    if (!ReadArrayVariable(call, n))
        return -1;
    return gWork.type == kLvTextArray || gWork.type == kLvStringArray ? gWork.ArrayCount() : -1;
}

void GetTextArrayElement(int32_t index, StringPtr out)
{
    out[0] = 0;
    int32_t size = 0;
    const uint8_t* cell = TextArrayCell(index, &size);
    if (!cell)
        return;
    if (gWork.type == kLvStringArray) {
        out[0] = uint8_t(std::min<int32_t>(cell[0], size - 1));
        std::memcpy(out + 1, cell + 1, out[0]);
        return;
    }
    int16_t length;
    uint32_t h;
    std::memcpy(&length, cell, 2);
    std::memcpy(&h, cell + 2, 4);
    Handle text = TbHandleFrom32(h);
    if (!h || !*text)
        return;
    // Held to the real size of the handle and to 255, so a text of 300 characters is cut to its
    // first 255.
    out[0] = uint8_t(std::clamp<int32_t>(std::min<int32_t>(length, TbHandleGetSize(text)), 0, 255));
    std::memcpy(out + 1, *text, out[0]);
}

// Starts a writing sequence: gWork becomes an array of `count` empty elements. The variable itself
// changes only when StoreArrayParam is called.
void ResizeTextArrayParam(CommandCall& call, int16_t n, int32_t count)
{
    gArrayShort = false;
    if (!ReadArrayVariable(call, n) || CommandErrorPending())
        return;
    count = std::max<int32_t>(count, 0);
    // In compiled code a value of another type must be resolvable as a declared array. Interpreted
    // code simply turns it into a text array.
    if (gWork.type != kLvTextArray && gWork.type != kLvStringArray && RunningCompiledCode() &&
        !ResolveCompiledArray(gWork)) {
        ThrowCommandError(kErrArrayOfOtherKind);
        return;
    }
    int32_t bytes;
    if (gWork.type == kLvStringArray) {
        // Element 0 and the size header are included: 3 strings of size 21 take 4 * 21 + 2 = 86
        // bytes.
        bytes = (count + 1) * StringSize(gWork) + 2;
    } else {
        // The texts are freed first, as the block is zeroed below and their handles would be lost.
        FreeTextElements(gWork);
        if (gWork.type != kLvTextArray) {
            ClearValue(gWork);
            gWork = MakeUndefined();
            gWork.type = kLvTextArray;
        }
        bytes = (count + 1) * 6;
    }
    Handle block = gWork.DataHandle();
    if (!block) {
        block = TbHandleNew(bytes);
        if (!block) {
            gArrayShort = true;
            return;
        }
        gWork.SetHandle(kLvDataHandle, block);
    } else {
        TbHandleSetSize(block, bytes);
        if (TbHandleGetSize(block) != bytes) {
            gArrayShort = true;
            return;
        }
    }
    const int32_t head = gWork.type == kLvStringArray ? 2 : 0;
    // Empties every cell but spares the header, which still holds the string size.
    std::memset(*block + head, 0, size_t(bytes - head));
    gWork.Set<int32_t>(kLvArrayCount, count);
    gWork.Set<int16_t>(kLvArrayCurrent, 0);
}

// Adds one element at the end of gWork. It needs an array loaded by the calls above and does
// nothing once memory has run out or an error is pending.
void AppendTextArrayElement(ConstStringPtr s)
{
    Handle block = gWork.DataHandle();
    if (gArrayShort || CommandErrorPending() || !block ||
        (gWork.type != kLvTextArray && gWork.type != kLvStringArray))
        return;
    const int32_t size = gWork.type == kLvStringArray ? StringSize(gWork) : 6;
    const int32_t head = gWork.type == kLvStringArray ? 2 : 0;
    const int32_t count = gWork.ArrayCount() + 1;
    const int32_t bytes = head + (count + 1) * size;
    TbHandleSetSize(block, bytes);
    if (TbHandleGetSize(block) != bytes) {
        gArrayShort = true;
        return;
    }
    // The new cell is zeroed before it is filled, because PutTextElement frees any handle it finds
    // there.
    std::memset(*block + bytes - size, 0, size_t(size));
    gWork.Set<int32_t>(kLvArrayCount, count);
    int32_t cellSize = 0;
    if (uint8_t* cell = TextArrayCell(count, &cellSize))
        PutTextElement(cell, cellSize, s);
}

void SetTextArrayElement(int32_t index, ConstStringPtr s)
{
    // Empty strings are skipped, since the resize has already emptied every element. The call
    // therefore cannot blank an element that was filled before.
    if (s[0] == 0 || gArrayShort || CommandErrorPending())
        return;
    int32_t size = 0;
    if (uint8_t* cell = TextArrayCell(index, &size))
        PutTextElement(cell, size, s);
}

// Ends a text array sequence by handing gWork to the variable. Every path leaves gWork empty.
void StoreArrayParam(CommandCall& call, int16_t n)
{
    if (gArrayShort) {
        gArrayShort = false;
        ClearValue(gWork);
        Forget(gWork);
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    const CommandOperand* op = Optional(call, n);
    if (!op || !IsVariableOperand(*op) || CommandErrorPending()) {
        ClearValue(gWork);
        Forget(gWork);
        return;
    }
    VariableRef whole = OperandVariable(*op);
    whole.elementIndex = -1;
    SetVariableRefValue(whole, gWork);
    Forget(gWork);
}

// Takes charge of `value` either way: it is stored, or cleared when the operand is not a variable.
// The record is not emptied after a store, so the caller must not clear it.
void SetVariableFromOperand(const CommandOperand& operand, LanguageValue& value)
{
    if (!IsVariableOperand(operand)) {
        ClearValue(value);
        ThrowCommandError(kErrNotAVariable);
        return;
    }
    SetVariableRefValue(OperandVariable(operand), value);
}

// --- Keyed byte lists -----------------------------------------------------------------------------------

namespace {
// Each entry takes 4 bytes: a 16-bit key, the byte and a zero.
int32_t Entries(Handle list) { return list && *list ? TbHandleGetSize(list) / 4 : 0; }
int16_t KeyAt(Handle list, int32_t i)
{
    int16_t key;
    std::memcpy(&key, *list + i * 4, 2);
    return key;
}
}  // namespace

// Existing keys are not looked for, so a key can occur twice; Find and Remove then act on its
// first entry. False means the list is null or could not grow.
bool KeyedByteListAppend(Handle list, int16_t key, uint8_t byte)
{
    if (!list)
        return false;
    const int32_t n = Entries(list);
    TbHandleSetSize(list, (n + 1) * 4);
    if (TbHandleGetSize(list) != (n + 1) * 4)
        return false;
    uint8_t entry[4] = {0, 0, byte, 0};
    std::memcpy(entry, &key, 2);
    std::memcpy(*list + n * 4, entry, 4);
    return true;
}

bool KeyedByteListRemove(Handle list, int16_t key)
{
    const int32_t n = Entries(list);
    for (int32_t i = 0; i < n; ++i) {
        if (KeyAt(list, i) != key)
            continue;
        // Closes the gap: removing entry 1 of 5 moves the 3 entries behind it, 12 bytes.
        std::memmove(*list + i * 4, *list + (i + 1) * 4, size_t((n - i - 1) * 4));
        TbHandleSetSize(list, (n - 1) * 4);
        return true;
    }
    return false;
}

// An empty or null list answers 0, which cannot be told apart from a stored key of 0.
int16_t KeyedByteListLastKey(Handle list)
{
    const int32_t n = Entries(list);
    return n > 0 ? KeyAt(list, n - 1) : int16_t(0);
}

// Positions count from 1 so that 0 can mean not found. `byte` may be null and is written only on a
// match.
int32_t KeyedByteListFind(Handle list, int16_t key, uint8_t* byte)
{
    const int32_t n = Entries(list);
    for (int32_t i = 0; i < n; ++i)
        if (KeyAt(list, i) == key) {
            if (byte)
                *byte = reinterpret_cast<uint8_t*>(*list)[i * 4 + 2];
            return i + 1;
        }
    return 0;
}

// --- Emptied arrays ----------------------------------------------------------------------------------

namespace {
// Replaces the variable with an array of count 0, whose block still holds element 0. The old value
// is fetched only for its type.
void ResetArray(const CommandOperand& operand, LanguageValueRecord& value, bool text)
{
    if (CommandErrorPending())
        return;
    if (!IsVariableOperand(operand)) {
        ThrowCommandError(kErrNotAVariable);
        return;
    }
    VariableRef whole = OperandVariable(operand);
    whole.elementIndex = -1;
    LanguageValueRecord current;
    ReadVariable(whole, current);
    uint8_t type = text ? uint8_t(kLvTextArray) : uint8_t(kLvRealArray);
    // Integer and long arrays keep their type; anything else becomes a real array.
    if (!text && (current.type == kLvIntegerArray || current.type == kLvLongArray))
        type = current.type;
    Forget(current);
    const int32_t size = text ? 6 : ArrayElementSize(type);
    // Allocated before the variable is touched, so a shortage leaves its old value in place.
    Handle block = TbHandleNewZeroed(size);
    if (!block) {
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    value = MakeUndefined();
    value.type = type;
    value.Set<int32_t>(kLvArrayCount, 0);
    value.SetHandle(kLvDataHandle, block);
    value.Set<int16_t>(kLvArrayCurrent, 0);
    SetVariableRefValue(whole, value);
    Forget(value);
}
}  // namespace

void ResetTextArrayVarParam(const CommandOperand& operand, LanguageValueRecord& value)
{
    ResetArray(operand, value, true);
}

void ResetNumberArrayVarParam(const CommandOperand& operand, LanguageValueRecord& value)
{
    ResetArray(operand, value, false);
}

// Turns the variable into a long array whatever it held before. An absent parameter is reported as
// not being a variable.
void StoreLongsIntoArrayParameter(CommandCall& call, int16_t n, const std::vector<int32_t>& values)
{
    const CommandOperand* target = Optional(call, n);
    if (target == nullptr || !IsVariableOperand(*target)) {
        ThrowCommandError(kErrNotAVariable);
        return;
    }
    // One extra cell in front for element 0: the values 7 and 9 take 12 bytes, holding 0, 7 and 9.
    Handle elements = TbHandleNew(int32_t((values.size() + 1) * sizeof(int32_t)));
    if (elements == nullptr) {
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    std::memset(*elements, 0, sizeof(int32_t));
    if (!values.empty())
        std::memcpy(*elements + sizeof(int32_t), values.data(), values.size() * sizeof(int32_t));
    LanguageValueRecord array = MakeUndefined();
    array.type = kLvLongArray;
    array.Set<int32_t>(kLvArrayCount, int32_t(values.size()));
    array.SetHandle(kLvDataHandle, elements);
    array.Set<int16_t>(kLvArrayCurrent, 0);
    SetVariableFromOperand(*target, array);
}

// Returns false, with `out` empty and no error raised here, when the parameter is absent, is not a
// variable or holds no integer, long or real array.
bool ReadLongArrayParameter(CommandCall& call, int16_t n, std::vector<int32_t>& out)
{
    out.clear();
    const CommandOperand* op = Optional(call, n);
    if (op == nullptr || !IsVariableOperand(*op))
        return false;
    VariableRef ref = OperandVariable(*op);
    ref.elementIndex = -1;
    LanguageValueRecord array;
    GetVariableRefValue(ref, array);
    const bool numeric = array.type == kLvLongArray || array.type == kLvIntegerArray || array.type == kLvRealArray;
    // Starts at 1, so element 0 is not part of the result.
    for (int32_t i = 1; numeric && i <= array.ArrayCount(); ++i) {
        LanguageValueRecord element;
        GetArrayElement(array, i, -1, true, element);
        // Real elements lose their fraction: 2.9 becomes 2.
        out.push_back(element.type == kLvReal ? int32_t(element.Real())
                      : element.type == kLvInteger ? element.Integer() : element.Long());
        ClearValue(element);
    }
    // Given back whether or not the array was numeric.
    ReleaseFetchedValue(ref, array);
    return numeric;
}

// Copies the text into a string and frees the temporary handle. A parameter that is missing or not
// text gives an empty string, and only the missing one raises an error.
std::string GetTextParamBytes(CommandCall& call, int16_t n)
{
    std::string s;
    if (Handle h = GetTextParamHandle(call, n)) {
        s.assign(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
    }
    return s;
}
