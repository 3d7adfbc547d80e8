#include "language/commands/OperatorCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/CommandFieldServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kOpLess = 4;
constexpr uint8_t kOpEqual = 6;
constexpr int32_t kRepeatedTextLimit = 32767;
constexpr int16_t kErrMismatchedType = 15;

// The operand n, or null with error "too few parameters" raised.
const LanguageValue* Operand(CommandCall& call, int16_t n)
{
    if (n > call.count || call.params == nullptr || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return nullptr;
    }
    return call.params[n - 1];
}

void SetResult(CommandCall& call, const LanguageValueRecord& value)
{
    ClearValue(*call.result);
    std::memcpy(static_cast<void*>(call.result), &value, sizeof(LanguageValue));
}

void SetOrder(CommandCall& call, int16_t order) { SetResult(call, MakeInteger(order)); }

// -1, 0 or 1 from the evaluator's text comparison.
int16_t TextOrder(const LanguageValue& a, const LanguageValue& b)
{
    LanguageValueRecord equal = MakeUndefined(), less = MakeUndefined();
    interp::TextComparison(a, b, kOpEqual, equal);
    interp::TextComparison(a, b, kOpLess, less);
    return equal.Boolean() ? int16_t(0) : less.Boolean() ? int16_t(-1) : int16_t(1);
}

int32_t TextLength(const LanguageValue& v)
{
    switch (v.type) {
    case kLvText: return v.TextHandle() != nullptr ? std::max<int32_t>(v.TextCount(), 0) : 0;
    case kLvFixedString: return v.FixedText()[0];
    case kLvAlpha: return v.Alpha()[0];
    default: return 0;
    }
}

bool IsTextKind(uint8_t t) { return t == kLvText || t == kLvFixedString || t == kLvAlpha; }
bool IsNumberKind(uint8_t t) { return t == kLvReal || t == kLvLong || t == kLvInteger || t == kLvLong8; }

double NumberOf(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return v.Real();
    case kLvLong: return double(v.Long());
    case kLvInteger: return double(v.Integer());
    case kLvLong8: return double(v.Long8());
    default: return 0;
    }
}

// 2051 and 2053: two strings, two object names.
void CompareStringsBody(CommandCall& call)
{
    const LanguageValue* a = Operand(call, 1);
    const LanguageValue* b = Operand(call, 2);
    if (a && b)
        SetOrder(call, TextOrder(*a, *b));
}

// 2052: year, then month, then day, as the evaluator orders dates.
void CompareDatesBody(CommandCall& call)
{
    const LanguageValue* a = Operand(call, 1);
    const LanguageValue* b = Operand(call, 2);
    if (!a || !b)
        return;
    LanguageValueRecord equal = MakeUndefined(), less = MakeUndefined();
    interp::DateAndDate(*a, *b, kOpEqual, equal);
    interp::DateAndDate(*a, *b, kOpLess, less);
    SetOrder(call, equal.Boolean() ? int16_t(0) : less.Boolean() ? int16_t(-1) : int16_t(1));
}

// 2054 (string; text) and 2055 (text; string): an empty first text orders before any
// string that is not empty.
void CompareStringWithTextBody(CommandCall& call)
{
    const LanguageValue* a = Operand(call, 1);
    const LanguageValue* b = Operand(call, 2);
    if (!a || !b)
        return;
    if (call.number == 2054 && TextLength(*b) == 0)
        SetOrder(call, TextLength(*a) != 0 ? int16_t(1) : int16_t(0));
    else if (call.number == 2055 && TextLength(*a) == 0)
        SetOrder(call, TextLength(*b) != 0 ? int16_t(-1) : int16_t(0));
    else
        SetOrder(call, TextOrder(*a, *b));
}

// 2056: the result takes the kind the result value has: a fixed string keeps to its
// capacity, a text to 32,767 characters.
void RepeatStringBody(CommandCall& call)
{
    const LanguageValue* a = Operand(call, 1);
    const LanguageValue* b = Operand(call, 2);
    if (!a || !b)
        return;
    const LanguageValue* text = a;
    double count = NumberOf(*b);
    if (IsNumberKind(a->type) && IsTextKind(b->type)) {
        text = b;
        count = NumberOf(*a);
    }
    if (!IsTextKind(text->type)) {
        ThrowCommandError(kErrMismatchedType);
        return;
    }
    LanguageValueRecord repeated = MakeUndefined();
    interp::RepeatText(*text, count, repeated);
    const int32_t unit = TextLength(*text);
    int32_t copies = unit > 0 && count >= 1 ? TextLength(repeated) / unit : 0;
    if (call.result->type == kLvFixedString) {
        const int32_t capacity = std::min<int32_t>(call.result->Get<uint16_t>(kLvFixedCapacity), 255);
        copies = unit > 0 ? std::min(copies, capacity / unit) : 0;
        uint8_t s[256] = {};
        s[0] = uint8_t(copies * unit);
        if (s[0] > 0 && repeated.TextHandle() != nullptr)
            std::memcpy(s + 1, *repeated.TextHandle(), s[0]);
        ClearValue(repeated);
        SetStringResult(call, s);
        return;
    }
    copies = unit > 0 ? std::min(copies, kRepeatedTextLimit / unit) : 0;
    if (copies * unit < TextLength(repeated))
        repeated.Set<int16_t>(kLvTextCount, int16_t(copies * unit));
    SetResult(call, repeated);
}

// 2057: first minus second in days; a long result rounds, an eight-byte one gets 0.
void DateDifferenceBody(CommandCall& call)
{
    const LanguageValue* a = Operand(call, 1);
    const LanguageValue* b = Operand(call, 2);
    if (!a || !b)
        return;
    LanguageValueRecord days = MakeUndefined();
    if (const int16_t error = interp::DateAndDate(*a, *b, 1, days); error != 0) {
        ThrowCommandError(error);
        return;
    }
    if (call.result->type == kLvLong)
        SetResult(call, MakeLong(RealToLong(days.Real())));
    else if (call.result->type == kLvLong8)
        SetResult(call, MakeLong8(0));
    else
        SetResult(call, MakeReal(days.Real()));
}

// 2058 and 2059: a date that many days earlier or later.
void DateAndDaysBody(CommandCall& call)
{
    const LanguageValue* date = Operand(call, 1);
    const LanguageValue* days = Operand(call, 2);
    if (!date || !days)
        return;
    LanguageValueRecord r = MakeUndefined();
    if (const int16_t error = interp::DateAndDays(*date, NumberOf(*days), call.number == 2058 ? 1 : 0, r); error != 0) {
        ThrowCommandError(error);
        return;
    }
    SetResult(call, r);
}

// 2061: below 1 a language error of message 0; the process's last error stays.
void RaiseErrorBody(CommandCall& call)
{
    const int32_t number = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    const int16_t last = process.lastLanguageError;
    if (number < 1)
        RaiseLanguageError(0, int16_t(number));
    else
        ThrowCommandError(int16_t(number));
    process.lastLanguageError = last;
}

// The text of the designated field of its table's current record.
bool FieldText(const LanguageValue& field, std::string& text)
{
    if (!IsFieldOperand(field))
        return false;
    LanguageValueRecord value = MakeUndefined();
    if (!gCommandFieldServices.GetFieldValue(OperandTable(field), OperandField(field), value))
        return false;
    if (value.type == kLvText) {
        if (Handle h = value.TextHandle())
            text.assign(*h, size_t(std::max<int32_t>(0, std::min<int32_t>(value.TextCount(), TbHandleGetSize(h)))));
    } else if (value.type == kLvFixedString || value.type == kLvAlpha) {
        const uint8_t* s = value.type == kLvAlpha ? value.Alpha() : value.FixedText();
        text.assign(reinterpret_cast<const char*>(s + 1), s[0]);
    } else {
        ClearValue(value);
        return false;
    }
    ClearValue(value);
    return true;
}

// 2064: field; result variable; zero-based position.
void GetTextCharacterBody(CommandCall& call)
{
    const LanguageValue* field = Operand(call, 1);
    const LanguageValue* out = Operand(call, 2);
    const int32_t position = GetLongParam(call, 3);
    if (!field || !out || CommandErrorPending())
        return;
    std::string text;
    if (!FieldText(*field, text)) {
        ThrowCommandError(kErrMismatchedType);
        return;
    }
    const int32_t code = position >= 0 && position < int32_t(text.size()) ? uint8_t(text[size_t(position)]) : 0;
    SetLongOutParam(call, 2, code);
}

// 2065: field; character code; zero-based position inside the text.
void SetTextCharacterBody(CommandCall& call)
{
    const LanguageValue* field = Operand(call, 1);
    const int32_t code = GetLongParam(call, 2);
    const int32_t position = GetLongParam(call, 3);
    if (!field || CommandErrorPending())
        return;
    std::string text;
    if (!FieldText(*field, text)) {
        ThrowCommandError(kErrMismatchedType);
        return;
    }
    if (position < 0 || position >= int32_t(text.size()))
        return;
    text[size_t(position)] = char(uint8_t(code));
    LanguageValueRecord value = MakeText(text.data(), int32_t(text.size()));
    // The record takes the text over.
    if (!gCommandFieldServices.SetFieldValue(OperandTable(*field), OperandField(*field), value))
        ClearValue(value);
}

}  // namespace

void InstallOperatorCommands()
{
    RegisterCommandBody(2051, CompareStringsBody);
    RegisterCommandBody(2052, CompareDatesBody);
    RegisterCommandBody(2053, CompareStringsBody);
    RegisterCommandBody(2054, CompareStringWithTextBody);
    RegisterCommandBody(2055, CompareStringWithTextBody);
    RegisterCommandBody(2056, RepeatStringBody);
    RegisterCommandBody(2057, DateDifferenceBody);
    RegisterCommandBody(2058, DateAndDaysBody);
    RegisterCommandBody(2059, DateAndDaysBody);
    RegisterCommandBody(2061, RaiseErrorBody);
    RegisterCommandBody(2064, GetTextCharacterBody);
    RegisterCommandBody(2065, SetTextCharacterBody);
}
