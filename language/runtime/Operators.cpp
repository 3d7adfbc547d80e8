// Binary operators over language values, with the promotion of mixed operand types.
// Integer arithmetic wraps through unsigned arithmetic; a quotient or remainder by 0
// gives 0, and the most negative number divided by -1 gives itself (remainder 0).
#include "framework/core/VScalars.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace interp;

namespace {

// Returned by the operator functions in place of 0, which means success.
enum : int16_t {
    kErrBooleans = 11,
    kErrNumbers = 12,
    kErrTexts = 13,
    kErrDates = 14,
    kErrMismatch = 15,
    kErrPictures = 70,
};

// Keeps a joined or repeated text's length within the signed 16-bit count stored in the value.
enum : int32_t { kConcatLimit = 32000 };

// The bit operators, as LongOperator defines them: 8 and, 9 or, 18 exclusive or, 20 and 21 shifts,
// 22 set, 23 clear and 24 test a bit. Evaluate turns reals into longs before these.
bool IntegerOperator(uint8_t op) { return op == 8 || op == 9 || op == 18 || (op >= 20 && op <= 24); }
// 4 is less, 5 greater, 6 equal, 7 unequal, 11 less or equal, 12 greater or equal.
bool ComparisonOperator(uint8_t op) { return (op >= 4 && op <= 7) || op == 11 || op == 12; }
// Times are left out on purpose of the callers' branches: Evaluate handles them in cases of their
// own.
bool IsNumber(uint8_t t) { return t == kLvReal || t == kLvLong || t == kLvLong8; }

void SetLong(LanguageValueRecord& r, uint32_t v) { PutLong(r, int32_t(v)); }

// Ordering results: -1, 0, 1 into a comparison operator's boolean.
void Compare(LanguageValueRecord& r, uint8_t op, bool equal, bool less)
{
    // Callers supply only two facts and "greater" is what remains, so `equal` and `less` must not
    // both be true.
    bool greater = !equal && !less;
    bool v = false;
    switch (op) {
    case 4: v = less; break;
    case 5: v = greater; break;
    case 6: v = equal; break;
    case 7: v = !equal; break;
    case 11: v = equal || less; break;
    case 12: v = equal || greater; break;
    }
    PutBoolean(r, v);
}

void CompareReals(LanguageValueRecord& r, uint8_t op, double a, double b)
{
    // Equality is settled first, so a pair that RealsEqual accepts is not also reported as less,
    // even if a < b holds.
    bool equal = RealsEqual(a, b);
    Compare(r, op, equal, !equal && a < b);
}

template <typename T>
void CompareIntegers(LanguageValueRecord& r, uint8_t op, T a, T b)
{
    Compare(r, op, a == b, a < b);
}

int32_t Quotient32(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    // Negating in unsigned arithmetic avoids the one signed division that overflows: for
    // -2147483648 the subtraction gives 0x80000000 again. Other divisors truncate toward 0, so -7
    // by 2 gives -3.
    if (b == -1)
        return int32_t(0u - uint32_t(a));
    return a / b;
}

// The remainder by -1 is 0 for any number, and answering it directly avoids the undefined case of
// the most negative one. Otherwise the sign follows `a`: -7 by 2 leaves -1.
int32_t Remainder32(int32_t a, int32_t b) { return (b == 0 || b == -1) ? 0 : a % b; }

int64_t Quotient64(int64_t a, int64_t b)
{
    if (b == 0)
        return 0;
    // Same reasoning as in Quotient32, at 64 bits.
    if (b == -1)
        return int64_t(0ull - uint64_t(a));
    return a / b;
}

int64_t Remainder64(int64_t a, int64_t b) { return (b == 0 || b == -1) ? 0 : a % b; }

int16_t RealOperator(double a, double b, uint8_t op, LanguageValueRecord& r)
{
    switch (op) {
    case 0: PutReal(r, a + b); return 0;
    case 1: PutReal(r, a - b); return 0;
    case 2: PutReal(r, a / b); return 0;
    case 3: PutReal(r, a * b); return 0;
    case 10: PutReal(r, TbRealPower(a, b)); return 0;
    // The whole quotient drops the fraction toward 0: -7.5 by 2 is -3.75 and gives -3.
    case 16: PutReal(r, std::trunc(a / b)); return 0;
    case 17: {
        // The remainder is taken on whole numbers, so both operands pass through RealToLong first;
        // 17.0 and 5.0 give 2.0. Remainder64 covers a divisor that becomes 0.
        int64_t x = RealToLong(a), y = RealToLong(b);
        PutReal(r, double(Remainder64(x, y)));
        return 0;
    }
    default:
        if (ComparisonOperator(op)) {
            CompareReals(r, op, a, b);
            return 0;
        }
        return kErrNumbers;
    }
}

int16_t LongOperator(int32_t a, int32_t b, uint8_t op, LanguageValueRecord& r)
{
    // Sums, products and shifts run on the unsigned copies because signed overflow is undefined in
    // C++, while unsigned arithmetic wraps.
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (op) {
    case 0: SetLong(r, ua + ub); return 0;
    case 1: SetLong(r, ua - ub); return 0;
    // Division of two longs yields a real: 7 and 2 give 3.5 here but 3 under operator 16.
    case 2: PutReal(r, double(a) / double(b)); return 0;
    case 3: SetLong(r, ua * ub); return 0;
    case 8: SetLong(r, ua & ub); return 0;
    case 9: SetLong(r, ua | ub); return 0;
    case 10: PutReal(r, TbRealPower(double(a), double(b))); return 0;
    case 16: PutLong(r, Quotient32(a, b)); return 0;
    case 17: PutLong(r, Remainder32(a, b)); return 0;
    case 18: SetLong(r, ua ^ ub); return 0;
    // The shift is unsigned, so zeros come in from the left: -1 shifted by 28 gives 15. Masking
    // with 31 keeps the count in range, as shifting by 32 or more is undefined; a count of 33 acts
    // as 1.
    case 20: SetLong(r, ua >> (ub & 31)); return 0;
    case 21: SetLong(r, ua << (ub & 31)); return 0;
    case 22: SetLong(r, ua | (1u << (ub & 31))); return 0;
    case 23: SetLong(r, ua & ~(1u << (ub & 31))); return 0;
    // Bits number from 0, and the answer is a boolean: 5 (binary 101) with bit 2 gives true.
    case 24: PutBoolean(r, (ua >> (ub & 31)) & 1u); return 0;
    default:
        if (ComparisonOperator(op)) {
            CompareIntegers(r, op, a, b);
            return 0;
        }
        return kErrNumbers;
    }
}

int16_t Long8Operator(int64_t a, int64_t b, uint8_t op, LanguageValueRecord& r)
{
    const uint64_t ua = uint64_t(a), ub = uint64_t(b);
    switch (op) {
    case 0: PutLong8(r, int64_t(ua + ub)); return 0;
    case 1: PutLong8(r, int64_t(ua - ub)); return 0;
    // Unlike for longs, both divisions stay whole here: 7 and 2 give 3, with no detour through a
    // real that could lose digits of a large number.
    case 2:
    case 16: PutLong8(r, Quotient64(a, b)); return 0;
    case 3: PutLong8(r, int64_t(ua * ub)); return 0;
    case 17: PutLong8(r, Remainder64(a, b)); return 0;
    case 10: PutReal(r, TbRealPower(double(a), double(b))); return 0;
    // The bit operators have no case for eight-byte integers and end in kErrNumbers.
    default:
        if (ComparisonOperator(op)) {
            CompareIntegers(r, op, a, b);
            return 0;
        }
        return kErrNumbers;
    }
}

int16_t TimeOperator(int32_t a, int32_t b, uint8_t op, LanguageValueRecord& r)
{
    // Sum, difference, whole quotient and remainder of two times are times again; ratio, product
    // and power are reals.
    switch (op) {
    case 0: PutTime(r, int32_t(uint32_t(a) + uint32_t(b))); return 0;
    case 1: PutTime(r, int32_t(uint32_t(a) - uint32_t(b))); return 0;
    case 2: PutReal(r, double(a) / double(b)); return 0;
    case 3: PutReal(r, double(a) * double(b)); return 0;
    case 10: PutReal(r, TbRealPower(double(a), double(b))); return 0;
    case 16: PutTime(r, Quotient32(a, b)); return 0;
    case 17: PutTime(r, Remainder32(a, b)); return 0;
    default:
        if (ComparisonOperator(op)) {
            CompareIntegers(r, op, a, b);
            return 0;
        }
        return kErrNumbers;
    }
}

// Widens a numeric value or a time to a real. An eight-byte integer beyond 2^53 may lose its
// lowest digits, and a type without a number counts as 0.
double NumberOf(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return v.Real();
    case kLvLong:
    case kLvTime: return double(v.Long());
    case kLvLong8: return double(v.Long8());
    default: return 0;
    }
}

// The characters of a text value (locked while used by the caller's copy).
struct TextView {
    // Borrowed from the value's handle or from the record itself, so the value must outlive the
    // view. It has no terminator and stays null for a value without text.
    const uint8_t* chars = nullptr;
    int32_t length = 0;
};

TextView ViewOf(const LanguageValue& v)
{
    TextView view;
    if (v.type == kLvText) {
        Handle h = v.TextHandle();
        if (h && *h) {
            view.chars = reinterpret_cast<const uint8_t*>(*h);
            // The stored count is held between 0 and the block's size, so a negative or too large
            // count cannot lead past the data.
            view.length = std::min<int32_t>(std::max<int32_t>(v.TextCount(), 0), TbHandleGetSize(h));
        }
    } else if (v.type == kLvFixedString) {
        // Fixed strings and alphas begin with a length byte; the characters follow it.
        view.chars = v.FixedText() + 1;
        view.length = v.FixedText()[0];
    } else if (v.type == kLvAlpha) {
        view.chars = v.Alpha() + 1;
        view.length = v.Alpha()[0];
    }
    return view;
}

// A text of the two parts; a failing allocation leaves an empty text.
void MakeJoinedText(const TextView& a, const TextView& b, LanguageValueRecord& r)
{
    // The sum must fit the 16-bit count. Concatenate caps it at 32000, and two fixed strings reach
    // 510 at most.
    int32_t total = a.length + b.length;
    if (total == 0) {
        r = MakeText(nullptr, 0);
        return;
    }
    Handle h = TbHandleNew(total);
    if (h == nullptr) {
        r = MakeText(nullptr, 0);
        return;
    }
    // An empty part may have a null pointer, which memcpy must not be given even for 0 bytes.
    if (a.length)
        std::memcpy(*h, a.chars, size_t(a.length));
    if (b.length)
        std::memcpy(*h + a.length, b.chars, size_t(b.length));
    r = MakeUndefined();
    r.type = kLvText;
    r.Set<int16_t>(kLvTextCount, int16_t(total));
    // From here the result owns the new block, and clearing the result is what frees it.
    r.SetHandle(kLvTextHandle, h);
}

void Concatenate(const LanguageValue& left, const LanguageValue& right, LanguageValueRecord& r)
{
    TextView a = ViewOf(left), b = ViewOf(right);
    // The left part has priority: 31990 and 20 characters keep only 10 of the right one, and a
    // left part over the limit drops the right one altogether.
    if (a.length > kConcatLimit) {
        a.length = kConcatLimit;
        b.length = 0;
    } else {
        b.length = std::min(b.length, kConcatLimit - a.length);
    }
    MakeJoinedText(a, b, r);
}

void Repeat(const LanguageValue& text, double number, LanguageValueRecord& r)
{
    TextView t = ViewOf(text);
    int32_t count = RealToLong(number);
    if (count <= 0 || t.length == 0) {
        r = MakeText(nullptr, 0);
        return;
    }
    // Only whole copies are kept: a text of 300 characters repeats at most 32000 / 300 = 106
    // times, making 31800.
    count = std::min<int32_t>(count, kConcatLimit / t.length);
    int32_t total = count * t.length;
    // Reached when a single copy is already longer than the limit, since the division then gives 0
    // copies.
    if (total == 0) {
        r = MakeText(nullptr, 0);
        return;
    }
    Handle h = TbHandleNew(total);
    if (h == nullptr) {
        r = MakeText(nullptr, 0);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(*h + i * t.length, t.chars, size_t(t.length));
    r = MakeUndefined();
    r.type = kLvText;
    r.Set<int16_t>(kLvTextCount, int16_t(total));
    r.SetHandle(kLvTextHandle, h);
}

int16_t CompareTexts(const LanguageValue& left, const LanguageValue& right, uint8_t op, LanguageValueRecord& r)
{
    if (!ComparisonOperator(op))
        return kErrTexts;
    TextView a = ViewOf(left), b = ViewOf(right);
    bool equal;
    bool less;
    // Equality tests ask for kCompareMatch and orderings for kCompareOrder, so the two groups of
    // operators may follow different matching rules. `less` is not used for 6 and 7.
    if (op == 6 || op == 7) {
        equal = CompareTextIntl(a.chars, a.length, b.chars, b.length, kCompareMatch) == 0;
        less = false;
    } else {
        int16_t order = CompareTextIntl(a.chars, a.length, b.chars, b.length, kCompareOrder);
        equal = order == 0;
        // In this function's reading of the order, 0 is equal, 2 puts the left text first, and any
        // other answer counts as greater.
        less = order == 2;
    }
    Compare(r, op, equal, less);
    return 0;
}

// A null date has all three of its fields at 0.
bool NullDate(const LanguageValue& d) { return d.Get<int16_t>(2) == 0 && d.Get<int16_t>(4) == 0 && d.Get<int16_t>(6) == 0; }

int16_t DateArithmetic(const LanguageValue& date, double number, uint8_t op, LanguageValueRecord& r)
{
    if (op != 0 && op != 1)
        return kErrMismatch;
    // Adding days to a null date or taking them away leaves it null instead of computing from a
    // day number.
    if (NullDate(date)) {
        PutDate(r, 0, 0, 0);
        return 0;
    }
    // Goes through day numbers, so month and year ends need no handling here. The sum is kept in
    // 64 bits, where adding a 32-bit count cannot overflow.
    int32_t days = RealToLong(number);
    int64_t n = DayNumberOf(date.Get<int16_t>(2), date.Get<int16_t>(4), date.Get<int16_t>(6));
    n = op == 0 ? n + days : n - days;
    DateRecord d = DateOfDayNumber(n);
    PutDate(r, d.day, d.month, d.year);
    return 0;
}

int16_t DateOperator(const LanguageValue& a, const LanguageValue& b, uint8_t op, LanguageValueRecord& r)
{
    int32_t na = DayNumberOf(a.Get<int16_t>(2), a.Get<int16_t>(4), a.Get<int16_t>(6));
    int32_t nb = DayNumberOf(b.Get<int16_t>(2), b.Get<int16_t>(4), b.Get<int16_t>(6));
    // A null date counts as day 0 whatever DayNumberOf gave, so two null dates are equal and their
    // difference is 0.
    if (NullDate(a))
        na = 0;
    if (NullDate(b))
        nb = 0;
    if (op == 1) {
        // Subtracting as reals avoids overflow of the 32-bit day numbers; the result is a count of
        // days.
        PutReal(r, double(na) - double(nb));
        return 0;
    }
    if (!ComparisonOperator(op))
        return kErrDates;
    CompareIntegers(r, op, na, nb);
    return 0;
}

bool EmptyPicture(const LanguageValue& p) { return p.DataSize() <= 0 || p.DataHandle() == nullptr; }

int16_t PictureOperator(const LanguageValue& picture, const LanguageValue* other, double number, uint8_t op,
                        LanguageValueRecord& r)
{
    // `other` is set for two pictures and null for a picture with a number, in which case `number`
    // is the operand. Each form accepts its own set of operators.
    if (other) {
        if (op != 0 && op != 2 && op != 8 && op != 9)
            return kErrPictures;
        // An empty picture is neutral: the result is a duplicate of the other operand, and the
        // service is not called.
        if (EmptyPicture(picture)) {
            DuplicateValue(*other, r);
            return 0;
        }
        if (EmptyPicture(*other)) {
            DuplicateValue(picture, r);
            return 0;
        }
    } else if (op != 0 && op != 1 && op != 2 && op != 3 && op != 14 && op != 15) {
        return kErrMismatch;
    }
    if (gInterpreterServices.PictureOperator)
        return gInterpreterServices.PictureOperator(picture, other, number, op, r);
    // With no picture service installed, the result is a duplicate of the first picture.
    DuplicateValue(picture, r);
    return 0;
}

// The fixed string (or alpha) as a text; other values are copied shallowly.
void AsText(const LanguageValue& v, LanguageValueRecord& out, bool* made)
{
    // Setting `made` tells Evaluate that it owes this text a ClearValue.
    TextView t = ViewOf(v);
    out = MakeText(t.chars, t.length);
    *made = true;
}

// Declared ahead because EvalBinaryOperator, which stands before the definition, ends in it.
int16_t Evaluate(const LanguageValue& left, const LanguageValue& right, uint8_t op, LanguageValueRecord& r);

}  // namespace

// This and the next four functions expose the file's own operators to other units. They skip the
// promotions of Evaluate, so operands must already have the expected type: a value without text
// would compare as an empty one.
int16_t interp::TextComparison(const LanguageValue& left, const LanguageValue& right, uint8_t op,
                               LanguageValueRecord& result)
{
    return CompareTexts(left, right, op, result);
}

void interp::RepeatText(const LanguageValue& text, double count, LanguageValueRecord& result)
{
    Repeat(text, count, result);
}

int16_t interp::DateAndDays(const LanguageValue& date, double days, uint8_t op, LanguageValueRecord& result)
{
    return DateArithmetic(date, days, op, result);
}

int16_t interp::DateAndDate(const LanguageValue& a, const LanguageValue& b, uint8_t op, LanguageValueRecord& result)
{
    return DateOperator(a, b, op, result);
}

int16_t interp::LongBinaryOperator(int32_t a, int32_t b, uint8_t op, LanguageValueRecord& result)
{
    return LongOperator(a, b, op, result);
}

int16_t EvalBinaryOperator(const LanguageValue& leftIn, const LanguageValue& rightIn, uint8_t op,
                           LanguageValueRecord& result, bool negateRight)
{
    // The result is reset before the operands are read, so it must be a separate record. Evaluate
    // relies on this too, as it clears the result on an error.
    PutUndefined(result);
    LanguageValue negated;
    const LanguageValue* right = &rightIn;
    // The negated number lives in a local value and the caller's operand stays unchanged. Integers
    // are negated unsigned, so the most negative one wraps to itself; non-numeric types pass
    // through as they are.
    if (negateRight) {
        switch (rightIn.type) {
        case kLvReal: PutReal(negated, -rightIn.Real()); right = &negated; break;
        case kLvLong: PutLong(negated, int32_t(0u - uint32_t(rightIn.Long()))); right = &negated; break;
        case kLvLong8: PutLong8(negated, int64_t(0ull - uint64_t(rightIn.Long8()))); right = &negated; break;
        }
    }
    // An undefined left operand acts as 1 in a product: the result is a duplicate of the right
    // one, after any negation.
    if (leftIn.type == kLvUndefined && op == 3) {
        DuplicateValue(*right, result);
        return 0;
    }
    // Fast paths of the common numeric pairs.
    if (leftIn.type == kLvLong && right->type == kLvLong)
        return LongOperator(leftIn.Long(), right->Long(), op, result);
    // Integer operators on reals must take the long way, where Evaluate first converts them to
    // longs.
    if (leftIn.type == kLvReal && right->type == kLvReal && !IntegerOperator(op))
        return RealOperator(leftIn.Real(), right->Real(), op, result);
    return Evaluate(leftIn, *right, op, result);
}

namespace {

int16_t Evaluate(const LanguageValue& leftIn, const LanguageValue& rightIn, uint8_t op, LanguageValueRecord& r)
{
    LanguageValueRecord left, right;
    // The working copies are shallow: handles inside still belong to the caller, so only values
    // made below may be cleared. Alphas and fixed strings keep their characters in the record
    // itself and need the larger copy.
    std::memcpy(static_cast<void*>(&left), &leftIn, kLanguageValueSize);
    std::memcpy(static_cast<void*>(&right), &rightIn, kLanguageValueSize);
    if (leftIn.type == kLvAlpha || leftIn.type == kLvFixedString)
        std::memcpy(static_cast<void*>(&left), &leftIn, kLanguageRecordSize);
    if (rightIn.type == kLvAlpha || rightIn.type == kLvFixedString)
        std::memcpy(static_cast<void*>(&right), &rightIn, kLanguageRecordSize);
    bool leftMade = false, rightMade = false;

    // 1. Integer operators round reals.
    if (IntegerOperator(op)) {
        // Both are converted before the promotions below, so two reals under an integer operator
        // meet as longs.
        if (left.type == kLvReal)
            left = MakeLong(RealToLong(left.Real()));
        if (right.type == kLvReal)
            right = MakeLong(RealToLong(right.Real()));
    }
    // 2. and 3. Longs and eight-byte integers meet other types.
    if (left.type == kLvLong && right.type != kLvLong) {
        if (right.type == kLvLong8)
            left = MakeLong8(left.Long());
        else
            left = MakeReal(double(left.Long()));
    } else if (left.type == kLvLong8 && right.type != kLvLong8 && right.type != kLvLong) {
        left = MakeReal(double(left.Long8()));
    }
    // 4. A fixed string (or an alpha) beside anything else becomes a text.
    const bool bothFixed = left.type == kLvFixedString && right.type == kLvFixedString;
    if (!bothFixed && (left.type == kLvFixedString || left.type == kLvAlpha)) {
        LanguageValueRecord t;
        AsText(left, t, &leftMade);
        left = t;
    }
    if (!bothFixed && (right.type == kLvFixedString || right.type == kLvAlpha)) {
        LanguageValueRecord t;
        AsText(right, t, &rightMade);
        right = t;
    }

    // Pairs and operators with no branch below keep this error.
    int16_t error = kErrMismatch;
    const uint8_t rt = right.type;
    switch (left.type) {
    case kLvReal: {
        if (rt == kLvLong || rt == kLvLong8 || rt == kLvReal) {
            error = RealOperator(left.Real(), NumberOf(right), op, r);
        } else if (rt == kLvText) {
            // Multiplication is the only operator between a number and a text, in either order.
            if (op == 3) {
                Repeat(right, left.Real(), r);
                error = 0;
            }
        } else if (rt == kLvDate) {
            error = DateArithmetic(right, left.Real(), op, r);
        } else if (rt == kLvTime) {
            // A real with a time is plain real arithmetic; the result does not become a time
            // again.
            error = RealOperator(left.Real(), double(right.Long()), op, r);
        } else if (rt == kLvPicture) {
            error = PictureOperator(right, nullptr, left.Real(), op, r);
        }
        break;
    }
    case kLvLong:
        // A long can only meet a long here, as the promotions have changed the left side for other
        // types.
        if (rt == kLvLong)
            error = LongOperator(left.Long(), right.Long(), op, r);
        break;
    case kLvLong8:
        // A long on the right was not promoted above and is widened in this call.
        if (rt == kLvLong8 || rt == kLvLong)
            error = Long8Operator(left.Long8(), rt == kLvLong ? right.Long() : right.Long8(), op, r);
        break;
    case kLvBoolean:
        if (rt == kLvBoolean) {
            bool a = left.Boolean(), b = right.Boolean();
            error = 0;
            switch (op) {
            case 6: PutBoolean(r, a == b); break;
            case 7: PutBoolean(r, a != b); break;
            case 8: PutBoolean(r, a && b); break;
            case 9: PutBoolean(r, a || b); break;
            default: error = kErrBooleans;
            }
        }
        break;
    case kLvText:
        if (rt == kLvText) {
            if (op == 0) {
                Concatenate(left, right, r);
                error = 0;
            } else {
                error = CompareTexts(left, right, op, r);
            }
        } else if (IsNumber(rt) && op == 3) {
            Repeat(left, NumberOf(right), r);
            error = 0;
        }
        break;
    case kLvFixedString:
        if (rt == kLvFixedString) {
            if (op == 0) {
                TextView a = ViewOf(left), b = ViewOf(right);
                // The length byte holds at most 255: 200 and 55 characters stay a fixed string,
                // while 200 and 56 become a text.
                if (a.length + b.length < 256) {
                    uint8_t s[256];
                    s[0] = uint8_t(a.length + b.length);
                    std::memcpy(s + 1, a.chars, size_t(a.length));
                    std::memcpy(s + 1 + a.length, b.chars, size_t(b.length));
                    r = MakeFixedString(255, s);
                } else {
                    MakeJoinedText(a, b, r);
                }
                error = 0;
            } else {
                error = CompareTexts(left, right, op, r);
            }
        }
        break;
    case kLvDate:
        if (rt == kLvDate)
            error = DateOperator(left, right, op, r);
        else if (IsNumber(rt))
            error = DateArithmetic(left, NumberOf(right), op, r);
        break;
    case kLvTime:
        if (rt == kLvTime)
            error = TimeOperator(left.Long(), right.Long(), op, r);
        else if (IsNumber(rt))
            error = RealOperator(double(left.Long()), NumberOf(right), op, r);
        break;
    case kLvPointer:
        if (rt == kLvPointer && (op == 6 || op == 7)) {
            Handle a = left.PointerBlock(), b = right.PointerBlock();
            // Two existing blocks are compared by SamePointerBlocks, so different handles can be
            // equal. If either block is missing, the handles themselves decide, and two null ones
            // are equal.
            bool same = a && b && *a && *b ? SamePointerBlocks(reinterpret_cast<uint8_t*>(*a), reinterpret_cast<uint8_t*>(*b))
                                           : a == b;
            PutBoolean(r, op == 6 ? same : !same);
            error = 0;
        }
        break;
    case kLvPicture:
        if (rt == kLvPicture)
            error = PictureOperator(left, &right, 0, op, r);
        else if (IsNumber(rt))
            error = PictureOperator(left, nullptr, NumberOf(right), op, r);
        break;
    default:
        break;
    }
    // Done only now because the operators read these temporary texts through borrowed views.
    if (leftMade)
        ClearValue(left);
    if (rightMade)
        ClearValue(right);
    // A failed operator leaves no partial value: whatever was put in the result is released and
    // the caller sees undefined.
    if (error != 0) {
        ClearValue(r);
        r = MakeUndefined();
    }
    return error;
}

}  // namespace
