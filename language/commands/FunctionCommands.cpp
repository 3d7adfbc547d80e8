/*
 * Computes the language's built-in functions on numbers, texts, dates and field values. A body
 * reads its arguments from the CommandCall, works in plain doubles or std::string, and stores the
 * answer in call.result, whose existing type sometimes decides whether a long, a real or a fixed
 * string comes back. Bodies that serve several functions tell them apart by call.number. The field
 * functions first gather values through FieldValues, which moves the table's current record while
 * it reads and then goes back. Rounding and splitting of reals sit in the functions outside the
 * namespace, and InstallFunctionCommands has to run before the bodies can be called.
 */
#include "language/commands/FunctionCommands.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/core/VTextForms.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/FieldConversion.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// An unsuitable field type is reported as 2 by the statistics functions but as 3 by the
// aggregates; 28 means the first parameter is no field at all.
enum : int16_t {
    kErrFieldOfOtherType = 2,
    kErrSubfield = 3,
    kErrNoField = 28,
};

// The caller's rounding direction, put back however the body leaves.
class DownwardRounding {
public:
    // Two settings change together, the C floating environment and the toolbox's real layer, since
    // code under the guard may depend on either. The C mode is read before the toolbox call
    // because fSaved is declared first.
    DownwardRounding() : fSaved(std::fegetround()), fLayer(TbRealSetRounding(kTbRoundDownward))
    {
        std::fesetround(FE_DOWNWARD);
    }
    ~DownwardRounding()
    {
        std::fesetround(fSaved);
        TbRealSetRounding(fLayer);
    }
    // A copy would restore the saved modes a second time, possibly in the middle of another
    // guard's work.
    DownwardRounding(const DownwardRounding&) = delete;
    DownwardRounding& operator=(const DownwardRounding&) = delete;

private:
    int fSaved;
    int16_t fLayer;
};

// Negative places scale down: -2 gives 0.01, so the callers then work in whole hundreds.
double Scale(int16_t places) { return std::pow(10.0, double(places)); }

// The number's text, free of binary noise: 15 significant digits, never an exponent.
std::string PlainText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    if (std::strchr(buffer, 'e') != nullptr) {
        // %g turns to an exponent for very small or very large numbers, so those are printed again
        // with a fixed count of decimals. 1.5e-7 has a base-10 exponent of -7, giving 14 + 7 = 21
        // decimals and thus 15 significant digits. Zero never prints an exponent, so its logarithm
        // is not taken.
        const int digits = std::max(0, 14 - int(std::floor(std::log10(std::fabs(value)))));
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    }
    return buffer;
}

// The old result is cleared before the bytes go in; the other order would clear the new value.
// Because the bytes are copied raw, the result takes over whatever they refer to, and callers must
// not clear the value afterwards.
void SetValueResult(CommandCall& call, const LanguageValueRecord& value)
{
    ClearValue(*call.result);
    std::memcpy(static_cast<void*>(call.result), &value, sizeof(LanguageValue));
}

// Numbers as the syntax passed them.
bool IsLong(const LanguageValue& v) { return v.type == kLvLong || v.type == kLvInteger; }
// Times count as their stored number and booleans as 1 or 0. A type that holds no number gives 0
// without raising an error. 64-bit integers beyond 2^53 lose their low digits in the double.
double NumberOf(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return v.Get<double>(kLvPayload);
    case kLvLong:
    case kLvTime: return double(v.Get<int32_t>(kLvPayload));
    case kLvInteger: return double(v.Get<int16_t>(kLvPayload));
    case kLvLong8: return double(v.Get<int64_t>(kLvPayload));
    case kLvBoolean: return v.payload[0] != 0 ? 1.0 : 0.0;
    default: return 0;
    }
}

// The characters of a text, string or alpha parameter.
std::string TextOf(CommandCall& call, int16_t n)
{
    // Parameters count from 1 but the array from 0. A missing one raises the error and still
    // returns an empty text, so the calling body runs on to its end with that.
    if (n > call.count || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return {};
    }
    const LanguageValue& v = call.Param(n);
    if (v.type == kLvText) {
        // The handle belongs to this function, so it is disposed of once its bytes are copied.
        Handle h = GetTextParamHandle(call, n);
        std::string s;
        if (h != nullptr) {
            s.assign(*h, size_t(TbHandleGetSize(h)));
            TbHandleDispose(h);
        }
        return s;
    }
    // Other types come as a Pascal string: the length in the first byte, then at most 255
    // characters.
    uint8_t buffer[256] = {};
    GetValueText(v, buffer);
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

// A text result: a fixed-string slot keeps its kind and length, else a text.
void SetTextResult(CommandCall& call, const std::string& s)
{
    if (call.result->type == kLvFixedString || s.size() <= 255) {
        if (call.result->type == kLvFixedString) {
            uint8_t p[256];
            // The length has to fit one byte, so a text of 300 characters keeps its first 255.
            p[0] = uint8_t(std::min<size_t>(s.size(), 255));
            std::memcpy(p + 1, s.data(), p[0]);
            SetStringResult(call, p);
            return;
        }
    }
    SetValueResult(call, MakeText(s.data(), int32_t(s.size())));
}

void NumberBody(CommandCall& call)
{
    if (call.count < 1) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const LanguageValue& v = call.Param(1);
    const double x = NumberOf(v);
    switch (call.number) {
    case 8:
        // An integer argument is its own integer part and stays a long; it does not pass through
        // the real rounding.
        if (IsLong(v))
            SetLongResult(call, int32_t(x));
        else
            SetRealResult(call, IntegerPartOf(x));
        break;
    case 9: SetRealResult(call, IsLong(v) ? 0.0 : FractionPartOf(x)); break;
    case 94: SetRealResult(call, RoundReal(x, int16_t(GetLongParam(call, 2)))); break;
    case 95: SetRealResult(call, TruncateReal(x, int16_t(GetLongParam(call, 2)))); break;
    case 98: {
        // Param(2) is read only when it exists; otherwise d is bound to v just until the count
        // check leaves.
        const LanguageValue& d = call.count >= 2 ? call.Param(2) : v;
        if (call.count < 2) {
            ThrowCommandError(kErrTooFewParameters);
            return;
        }
        if (IsLong(v) && IsLong(d) && call.result->type == kLvLong) {
            // The remainder is taken in 64 bits, so the lowest long divided by -1 cannot overflow.
            // Its sign follows the dividend: -7 and 3 give -1.
            const int64_t a = int64_t(x), b = int64_t(NumberOf(d));
            // A divisor of 0 gives 0, as the real form below does.
            SetLongResult(call, b == 0 ? 0 : int32_t(a % b));
            return;
        }
        // Both operands are first rounded to whole numbers, halves away from zero, so 7.5 and 2
        // are treated as 8 and 2 and give 0. A divisor of 0.4 becomes 0 and is caught by the next
        // test.
        const double a = std::round(x), b = std::round(NumberOf(d));
        if (b == 0) {
            SetRealResult(call, 0);
            return;
        }
        const double q = a / b;
        // Cutting the quotient toward zero keeps the sign rule of the long form: -7 / 3 is cut to
        // -2, and -7 + 6 leaves -1. Huge quotients are already whole, so the downward mode does
        // not change them.
        const double part = std::fabs(q) < 1e18 ? std::trunc(q) : [&] {
            DownwardRounding down;
            return std::nearbyint(q);
        }();
        SetRealResult(call, a - part * b);
        break;
    }
    case 99:
        // The result slot chooses the form here, not the argument: a real argument with a long
        // slot is converted by RealToLong before its sign is dropped.
        if (call.result->type == kLvLong)
            SetLongResult(call, IsLong(v) ? int32_t(std::fabs(x)) : std::abs(RealToLong(x)));
        else
            SetRealResult(call, std::fabs(x));
        break;
    default: break;
    }
}

// Angles are in radians and number 22 is the natural logarithm. Arguments outside a function's
// domain are not intercepted, so the infinity or NaN of the C library becomes the result.
void MathBody(CommandCall& call)
{
    const double x = GetRealParam(call, 1);
    double r = 0;
    switch (call.number) {
    case 17: r = std::sin(x); break;
    case 18: r = std::cos(x); break;
    case 19: r = std::tan(x); break;
    case 20: r = std::atan(x); break;
    case 21: r = std::exp(x); break;
    case 22: r = std::log(x); break;
    default: break;
    }
    SetRealResult(call, r);
}

void StringBody(CommandCall& call)
{
    if (call.count < 1) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const LanguageValue& v = call.Param(1);
    int32_t format = 0;
    // A second parameter that is itself a text is not taken as a format number, which leaves the
    // format at 0. Only dates and times use the format below.
    const bool hasFormat = call.count >= 2 && call.Param(2).type != kLvText && call.Param(2).type != kLvFixedString &&
                           call.Param(2).type != kLvAlpha;
    if (hasFormat)
        format = int32_t(NumberOf(call.Param(2)));
    std::string text;
    switch (v.type) {
    case kLvDate: {
        DateTimeParts parts;
        GetDateParam(call, 1, parts);
        DateRecord d{};
        d.day = parts.day;
        d.month = parts.month;
        d.year = parts.year;
        text = DateText(d, format);
        break;
    }
    case kLvTime: text = TimeText(v.Get<int32_t>(kLvPayload), format); break;
    case kLvLong:
    case kLvInteger: text = DecimalText(int64_t(NumberOf(v))); break;
    // Read directly and not through NumberOf, whose double would lose digits beyond 2^53.
    case kLvLong8: text = DecimalText(v.Get<int64_t>(kLvPayload)); break;
    case kLvReal: {
        text = RealText(NumberOf(v));
        break;
    }
    default: {
        // Texts and the remaining types pass through a Pascal buffer, so they contribute at most
        // 255 characters.
        uint8_t s[256] = {};
        GetValueText(v, s);
        text.assign(reinterpret_cast<const char*>(s + 1), s[0]);
        break;
    }
    }
    SetTextResult(call, text);
}

void NumFromTextBody(CommandCall& call)
{
    if (call.count < 1) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    const LanguageValue& v = call.Param(1);
    if (v.type == kLvBoolean) {
        SetLongResult(call, v.payload[0] != 0 ? 1 : 0);
        return;
    }
    const std::string text = TextOf(call, 1);
    // The decimal sign is fixed to the point and does not follow the current text form settings.
    const char decimal = '.';
    if (call.result->type == kLvLong)
        SetLongResult(call, ParseLongText(text, decimal));
    else
        SetRealResult(call, ParseRealText(text, decimal));
}

void SubstringBody(CommandCall& call)
{
    const std::string text = TextOf(call, 1);
    // A start below 1 counts as 1 without shortening the length, and a missing length means the
    // rest of the text. From "hello", start 4 and length 10 give "lo", since substr stops at the
    // end.
    int32_t start = std::max<int32_t>(GetLongParam(call, 2), 1);
    int32_t length = int32_t(text.size());
    GetOptionalLongParam(call, 3, &length);
    std::string out;
    // Checked before the call because substr throws for a start beyond the end, and a negative
    // length would turn into a huge unsigned one.
    if (size_t(start) <= text.size() && length > 0)
        out = text.substr(size_t(start - 1), size_t(length));
    SetTextResult(call, out);
}

void PositionBody(CommandCall& call)
{
    const std::string pattern = TextOf(call, 1), text = TextOf(call, 2);
    // An empty pattern is answered with 0; find would match it at the first character. Matching is
    // by exact bytes, so case counts: "lo" in "hello" gives 4.
    const size_t at = pattern.empty() ? std::string::npos : text.find(pattern);
    SetLongResult(call, at == std::string::npos ? 0 : int32_t(at + 1));
}

void LengthBody(CommandCall& call)
{
    const std::string text = TextOf(call, 1);
    // Number 16 counts bytes; the other function served here gives the first character's code. The
    // unsigned cast keeps codes above 127 positive, and an empty text gives 0.
    if (call.number == 16)
        SetLongResult(call, int32_t(text.size()));
    else
        SetLongResult(call, text.empty() ? 0 : int32_t(uint8_t(text[0])));
}

void CharacterBody(CommandCall& call)
{
    const int32_t code = GetLongParam(call, 1);
    // Only the low 8 bits of the code are kept, so 321 gives the same character as 65.
    uint8_t s[2] = {1, uint8_t(code)};
    SetStringResult(call, s);
}

// Mac Roman letters beyond ASCII that have a case pair.
const char* const kLower = "\x8a\x8b\x8c\x8d\x8e\x8f\x96\x9a\x9b\x9f\x88\x89\x87\x90\x91\x92\x93\x94\x95\x97\x98\x99\x9c\x9d\x9e\xbe\xbf\xcf";
// Paired with kLower by position: CaseBody finds a letter in one list and takes the same index
// from the other. An addition or a reordering has to be made in both, or letters map to wrong
// partners and reads may pass the end.
const char* const kUpper = "\x80\xcc\x81\x82\x83\xe9\x84\x85\xcd\x86\xcb\xe5\xe7\xe6\xe8\xea\xeb\xec\xed\xee\xf1\xef\xf2\xf4\xf3\xae\xaf\xce";

void CaseBody(CommandCall& call)
{
    std::string text = TextOf(call, 1);
    const bool upper = call.number == 13;
    const char* from = upper ? kLower : kUpper;
    const char* to = upper ? kUpper : kLower;
    // Plain ASCII letters are shifted directly and others looked up in the lists. strchr also
    // matches the terminating zero, so a zero byte in the text is excluded and stays as it is.
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (const char* p = std::strchr(from, c); p != nullptr && c != 0)
            c = to[p - from];
    }
    // A fixed string given to another kind of slot makes the result a fixed string with the
    // parameter's capacity, so the declared length survives the change of case.
    if (call.Param(1).type == kLvFixedString && call.result->type != kLvFixedString) {
        ClearValue(*call.result);
        *static_cast<LanguageValueRecord*>(static_cast<void*>(call.result)) =
            MakeFixedString(call.Param(1).FixedCapacity(), PString(text));
        return;
    }
    SetTextResult(call, text);
}

// Seconds of the classic clock for a date.
int16_t DayOfWeek(const DateTimeParts& d)
{
    // The weekday is not worked out here: the date goes to clock seconds and back, and the return
    // trip fills in dayOfWeek. Noon keeps the moment well inside the day.
    TbDateTimeRecord r{d.year, d.month, d.day, 12, 0, 0, 0};
    uint32_t seconds = 0;
    TbDateRecordToClock(&r, &seconds);
    TbDateTimeRecord back{};
    TbClockToDateRecord(seconds, &back);
    return back.dayOfWeek;
}

void DatePartBody(CommandCall& call)
{
    DateTimeParts d;
    GetDateParam(call, 1, d);
    switch (call.number) {
    case 23: SetLongResult(call, d.day); break;
    case 24: SetLongResult(call, d.month); break;
    case 25: SetLongResult(call, d.year); break;
    // The empty date has no weekday and gives 0 without going through the clock.
    default: SetLongResult(call, d.year == 0 && d.month == 0 && d.day == 0 ? 0 : DayOfWeek(d)); break;
    }
}

TbDateTimeRecord Now()
{
    TbDateTimeRecord now{};
    TbClockToDateRecord(TbClockGet(), &now);
    return now;
}

void CurrentDateBody(CommandCall& call)
{
    const TbDateTimeRecord now = Now();
    SetValueResult(call, MakeDate(now.day, now.month, now.year));
}

void CurrentTimeBody(CommandCall& call)
{
    // One reading supplies all three parts, so they belong to the same second. 13:05:10 becomes
    // 46800 + 300 + 10 = 47110.
    const TbDateTimeRecord now = Now();
    SetValueResult(call, MakeTime(now.hour * 3600 + now.minute * 60 + now.second));
}

// Each byte becomes one unit of the same value, with no Mac Roman conversion. Without the unsigned
// cast a byte such as 0x8E would be sign-extended to 0xFF8E.
std::u16string Wide(const std::string& s)
{
    std::u16string w;
    for (char c : s)
        w += char16_t(uint8_t(c));
    return w;
}

void TextToDateBody(CommandCall& call)
{
    const DateRecord d = ParseDateText(Wide(TextOf(call, 1)), CurrentTextFormSettings(), CurrentLocalYear());
    SetValueResult(call, MakeDate(d.day, d.month, d.year));
}

void TextToTimeBody(CommandCall& call)
{
    const int32_t seconds = ParseHourText(Wide(TextOf(call, 1)), CurrentTextFormSettings());
    // Text that is no time gives 0, the same result as midnight.
    SetValueResult(call, MakeTime(seconds == kInvalidTimeText ? 0 : seconds));
}

// The aggregates allow times and 64-bit integers as well; the statistics functions do not.
bool NumericFieldType(uint8_t type, bool allowTime)
{
    return type == kFieldRealValue || type == kFieldIntegerValue || type == kFieldLongValue ||
           (allowTime && (type == kFieldTimeValue || type == kFieldInteger64));
}

// Values of a subfield over the subrecords of its table's current record.
bool SubfieldValues(const LanguageValue& op, bool allowTime, std::vector<double>& values, bool* isTime)
{
    const int16_t table = OperandTable(op), field = OperandField(op), subfield = op.Get<int16_t>(8);
    const TableEntry* entry = table >= 1 && table <= int16_t(TableEntries().size()) ? TableEntryOf(table) : nullptr;
    Handle fields = entry != nullptr ? entry->fieldArray : nullptr;
    if (fields == nullptr || field < 1 || field > FieldArrayCount(fields) || FieldArrayType(fields, field) != kFieldSubtable) {
        ThrowCommandError(kErrSubfield);
        return false;
    }
    Handle subfields = FieldArraySubtable(fields, field);
    const uint8_t type = FieldArrayType(subfields, subfield);
    if (subfields == nullptr || subfield < 1 || subfield > FieldArrayCount(subfields) || !NumericFieldType(type, allowTime)) {
        ThrowCommandError(kErrSubfield);
        return false;
    }
    if (isTime)
        *isTime = type == kFieldTimeValue;
    // Without a loaded current record there is nothing to add, but the call still succeeds, and
    // the aggregate works on an empty list.
    Handle image = TableState(table).image;
    if (image == nullptr || TableState(table).currentRecord == -1)
        return true;
    for (Handle r = FirstSubrecord(image, field); r != nullptr; r = NextSubrecord(r)) {
        LanguageValueRecord value;
        // A value that cannot be read is left out and so does not count in an average. The record
        // is cleared either way, as it may hold memory.
        if (GetFieldAsValue(-1, r, subfield, value, false) == 0)
            values.push_back(NumberOf(value));
        ClearValue(value);
    }
    return true;
}

// Values of a field over its table's current selection (or of a subfield over the
// subrecords of the current record); false (an error raised) when the field does not
// suit.
bool FieldValues(CommandCall& call, bool allowTime, bool subfieldsRefused, std::vector<double>& values, bool* isTime)
{
    if (call.count < 1 || call.params[0] == nullptr || !IsFieldOperand(call.Param(1))) {
        ThrowCommandError(kErrNoField);
        return false;
    }
    const LanguageValue& op = call.Param(1);
    // This word of the operand tells a field (0) from a subfield (1); any other value is refused.
    if (op.Get<int16_t>(6) != 0) {
        if (subfieldsRefused || op.Get<int16_t>(6) != 1) {
            ThrowCommandError(kErrSubfield);
            return false;
        }
        return SubfieldValues(op, allowTime, values, isTime);
    }
    const int16_t table = OperandTable(op), field = OperandField(op);
    const uint8_t type = DeclaredFieldType(table, field);
    const bool numeric = NumericFieldType(type, allowTime);
    if (!numeric) {
        ThrowCommandError(subfieldsRefused ? kErrFieldOfOtherType : kErrSubfield);
        return false;
    }
    if (isTime)
        *isTime = type == kFieldTimeValue;
    // A table without a selection is no error: the caller gets an empty list.
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return true;
    ProcessTableState& state = TableState(table);
    // Copied into locals before the loop because state is a reference and each GotoRecord changes
    // what it shows.
    const int32_t current = state.currentRecord;
    const int32_t position = sel->position;
    for (int32_t r : SelectionRecords(table)) {
        // Records that cannot be loaded are skipped, so values may hold fewer entries than the
        // selection.
        if (!GotoRecord(r, table) || state.image == nullptr)
            continue;
        LanguageValueRecord value;
        if (GetFieldAsValue(table, state.image, field, value, false) == 0)
            values.push_back(NumberOf(value));
        ClearValue(value);
    }
    // The method finds its current record where it left it.
    sel->position = position;
    GotoRecord(current, table);
    return true;
}

void AggregateBody(CommandCall& call)
{
    std::vector<double> values;
    bool isTime = false;
    if (!FieldValues(call, true, false, values, &isTime))
        return;
    double r = 0;
    switch (call.number) {
    case 1:
    case 2:
        for (double x : values)
            r += x;
        if (call.number == 2)
            r = values.empty() ? 0 : r / double(values.size());
        break;
    case 3:
        // The search starts from a bound, so with no values the maximum is -1e50 and the minimum
        // 1e50, while the sum and the average are 0.
        r = -1e50;
        for (double x : values)
            r = std::max(r, x);
        break;
    default:
        r = 1e50;
        for (double x : values)
            r = std::min(r, x);
        break;
    }
    // Times come back as a time with fractions of a second dropped: an average of 10 and 11 gives
    // 10. An empty list gives a real even for a time field.
    if (isTime && !values.empty())
        SetValueResult(call, MakeTime(int32_t(r)));
    else
        SetRealResult(call, r);
}

void StatisticsBody(CommandCall& call)
{
    std::vector<double> values;
    if (!FieldValues(call, false, true, values, nullptr))
        return;
    // One pass gathers the sum and the sum of squares, which is all that VarianceOf needs; the
    // standard deviation is the root of its answer.
    double sum = 0, squares = 0;
    for (double x : values) {
        sum += x;
        squares += x * x;
    }
    const double variance = VarianceOf(int32_t(values.size()), sum, squares);
    switch (call.number) {
    case 26: SetRealResult(call, std::pow(variance, 0.5)); break;
    case 27: SetRealResult(call, variance); break;
    default: SetRealResult(call, squares); break;
    }
}

} // namespace

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. Places of -1 round to a whole
// number here, not to tens, while other negative places scale as usual.
double RoundReal(double value, int16_t places)
{
    const double scale = places != -1 ? Scale(places) : 1.0;
    const double v = value * scale;
    double r;
    {
        // Downward mode makes nearbyint act as a floor. Scaling before the block and dividing
        // after it keep the caller's mode.
        DownwardRounding down;
        const double a = std::fabs(v);
        const double fraction = a - std::floor(a);
        // Fractions just under a half count as a half, because scaling often lands slightly low.
        // 1.005 at 2 places becomes 100.49999999999999; adding 0.51 passes 101, and the result is
        // 1.01.
        if (v >= 0)
            r = std::nearbyint(a + (fraction >= 0.4999999 ? 0.51 : 0.5));
        else
            r = -std::nearbyint(a + (fraction >= 0.4999999 ? 0.51 : 0.0));
    }
    return r / scale;
}

double TruncateReal(double value, int16_t places)
{
    const double scale = Scale(places);
    // The small addition makes up for products that fall just short: 0.29 times 100 is
    // 28.999999999999996 and would otherwise drop to 28. The step goes down and not toward zero,
    // so -1.5 at 0 places gives -2.
    const double v = value * scale + 9e-9;
    double r;
    {
        DownwardRounding down;
        r = std::nearbyint(v);
    }
    return r / scale;
}

double IntegerPartOf(double value)
{
    // Cutting the 15-digit text hides binary noise: 7.999999999999999 prints as 8 and gives 8,
    // where a floor would give 7. Negative and larger numbers go down to the next whole number, so
    // -3.2 gives -4.
    if (value >= 0 && value < 1e13) {
        const std::string text = PlainText(value);
        return std::strtod(text.substr(0, text.find('.')).c_str(), nullptr);
    }
    DownwardRounding down;
    return std::nearbyint(value);
}

double FractionPartOf(double value)
{
    // The digits after the point are read back as a number of their own and take the value's sign,
    // so -3.25 gives -0.25.
    if (std::fabs(value) < 1e18) {
        const std::string text = PlainText(value);
        const size_t dot = text.find('.');
        if (dot == std::string::npos)
            return 0;
        const double f = std::strtod(("0." + text.substr(dot + 1)).c_str(), nullptr);
        return value < 0 ? -f : f;
    }
    // A finite double of this size is always whole, so the outcome is 0; infinities and NaN also
    // arrive here and give NaN.
    double f = value - std::floor(value);
    if (f > 0.9999999999999991)
        f = 1;
    return f < std::ldexp(1.0, -50) ? 0 : f;
}

// Sample variance, dividing by n - 1. For 2, 4 and 6 the sum is 12 and the squares 56, so (168 -
// 144) / 6 = 4. Fewer than two values give 0, which also avoids the division by zero at n = 1.
double VarianceOf(int32_t n, double sum, double squares)
{
    if (n < 2)
        return 0;
    return (double(n) * squares - sum * sum) / (double(n) * double(n - 1));
}

// A body is registered once, even when it serves several functions: AggregateBody is listed under
// 1 but also handles 2 and 3. The tests on call.number inside a body, not this list, show which
// functions it tells apart.
void InstallFunctionCommands()
{
    RegisterCommandBody(1, AggregateBody);
    RegisterCommandBody(26, StatisticsBody);
    RegisterCommandBody(8, NumberBody);
    RegisterCommandBody(17, MathBody);
    RegisterCommandBody(10, StringBody);
    RegisterCommandBody(11, NumFromTextBody);
    RegisterCommandBody(12, SubstringBody);
    RegisterCommandBody(13, CaseBody);
    RegisterCommandBody(15, PositionBody);
    RegisterCommandBody(16, LengthBody);
    RegisterCommandBody(23, DatePartBody);
    RegisterCommandBody(33, CurrentDateBody);
    RegisterCommandBody(90, CharacterBody);
    RegisterCommandBody(102, TextToDateBody);
    RegisterCommandBody(178, CurrentTimeBody);
    RegisterCommandBody(179, TextToTimeBody);
}
