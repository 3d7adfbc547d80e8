// Number texts and the comparison of reals.
#include "framework/formats/NumberTexts.h"

#include "framework/formats/FormatSettings.h"
#include "toolbox/Numbers.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A full number text takes 1 + 80 + 8 = 89 bytes with its length byte and the value behind it,
// well inside a 256-byte buffer.
constexpr int kMaxNumberText = 80;
constexpr int kValueBytes = 8;

double gRealEpsilon = 0.000001;

// Cuts at 255, the most a length byte can hold. Writes only the length and the characters, so what
// lies behind them in the buffer stays.
void SetPascal(StringPtr out, const std::string& text)
{
    const size_t n = text.size() > 255 ? 255 : text.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string Chars(ConstStringPtr s, int limit = 255)
{
    const int n = s[0] < limit ? s[0] : limit;
    return std::string(reinterpret_cast<const char*>(s + 1), size_t(n));
}

uint8_t DecimalChar(bool point) { return point ? '.' : CurrentStartupSettings().decimalSeparator; }

// Takes a magnitude, since FormatNumber puts the sign in front itself. Blanks are dropped so that
// the first character is part of the number.
std::string DecimalText(double magnitude, int16_t digits)
{
    Str255 text;
    TbRealToDecimalText({ kTbDecimalFloating, 0, digits }, magnitude, text);
    std::string s;
    for (int i = 1; i <= text[0]; ++i)
        if (text[i] != ' ')
            s += char(text[i]);
    return s;
}

// The noise digits at the end of a long positional text: the digit at
// (length - n) decides whether the tail rounds up (a 9), is cut (a 0) or stays.
void RoundNoise(std::string& s, char decimal)
{
    // Works on unsigned text only, so a carry can put its "1" at the very front. With 4 noise
    // digits "0.3000000000000000444" has a 0 at the deciding place and becomes "0.3";
    // "0.6999999999999999556" has a 9 there and becomes "0.7".
    const size_t dot = s.find(decimal);
    if (s.size() <= 15 || dot == std::string::npos)
        return;
    int n = CurrentFormatPreferences().noiseDigits;
    if (n < 1)
        n = 4;
    const int64_t length = int64_t(s.size());
    const int64_t p = int64_t(dot) + 1; // 1-based
    // The deciding digit would be the decimal character or an integer digit, and those are never
    // treated as noise.
    if (n + p >= length)
        return;
    int64_t at = length - n - 1;        // 0-based index of position (length - n)
    if (at <= int64_t(dot))
        return;
    if (s[size_t(at)] == '0') {
        while (at > int64_t(dot) && s[size_t(at)] == '0')
            --at;
        // at is the last digit kept, or the decimal character, which goes too.
        s.resize(at == int64_t(dot) ? size_t(dot) : size_t(at) + 1);
        return;
    }
    if (s[size_t(at)] != '9')
        return;
    // Stops at the first fraction digit even when that is a 9; the carry loop below then deals
    // with it.
    while (at > int64_t(dot) + 1 && s[size_t(at)] == '9')
        --at;
    s.resize(size_t(at) + 1);
    // Add one at `at`, carrying through 9s; past the decimal character the fraction
    // is cut and the carry goes into the integer digits.
    for (;;) {
        // The carry ran out of digits: "9.999999999999998224" is cut to "9.9", then goes through
        // "9." and "0" to "10".
        if (at < 0) {
            s.insert(s.begin(), '1');
            return;
        }
        char& c = s[size_t(at)];
        if (c == decimal) {
            s.resize(size_t(at));
            --at;
            continue;
        }
        if (c == '9') {
            c = '0';
            // A 9 in the fraction that becomes 0 is a trailing zero: drop it.
            if (at > int64_t(dot))
                s.resize(size_t(at));
            --at;
            continue;
        }
        ++c;
        return;
    }
}

// Character i (from 1) is either byte of a two-byte character.
bool IsDoubleByte(ConstStringPtr text, int i)
{
    // Positions count from 1 as in the Pascal string, while SystemByteKind wants an offset from 0
    // into the characters.
    return SystemByteKind(text + 1, i - 1) != 0;
}

} // namespace

void NumToPString(int32_t value, StringPtr out) { TbNumberToPascal(value, out); }
void LongToPString(StringPtr out, int32_t value) { TbNumberToPascal(value, out); }

void HexToPString(uint32_t value, StringPtr out, bool pad)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    // The body runs once even for 0, which gives "0" instead of an empty text.
    do {
        digits.insert(digits.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    if (pad) {
        // 0xABC becomes "0x0ABC" and 0x12345 becomes "0x00012345".
        const size_t width = digits.size() <= 4 ? 4 : 8;
        digits.insert(0, width - digits.size(), '0');
        digits.insert(0, "0x");
    }
    SetPascal(out, digits);
}

uint32_t PStringToHex(ConstStringPtr text)
{
    uint32_t value = 0;
    for (int i = 1; i <= text[0]; ++i) {
        const uint8_t c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // The prefix of a padded text does no harm: in "0x00FF" the zeros add nothing and the "x"
        // is skipped, which gives 255.
        if (digit >= 0)
            value = value * 16 + uint32_t(digit);
    }
    return value;
}

int32_t PStringToLong(ConstStringPtr text)
{
    // Unsigned, so that too many digits wrap instead of overflowing a signed integer.
    uint32_t value = 0;
    bool negative = false;
    const int length = text[0] < kMaxNumberText ? text[0] : kMaxNumberText;
    for (int i = 1; i <= length; ++i) {
        if (IsDoubleByte(text, i))
            continue;
        const uint8_t c = text[i];
        if (c >= '0' && c <= '9')
            value = value * 10 + uint32_t(c - '0');
        else if (c == '-')
            negative = !negative;
    }
    // Negated while still unsigned, so "-2147483648" comes out right. Since a "-" counts anywhere,
    // "12-3" gives -123 and "--5" gives 5.
    return int32_t(negative ? 0u - value : value);
}

void FormatNumber(const double* value, StringPtr out, bool point)
{
    // Read before anything is written to out; the bytes behind the text come from this copy, not
    // from the rounded digits.
    const double v = *value;
    const char decimal = char(DecimalChar(point));
    if (std::isnan(v)) {
        out[0] = 0;
        std::memset(out + 1, 0, kValueBytes);
        return;
    }
    const bool negative = v < 0;
    const double magnitude = std::fabs(v);
    // 19 digits are more than a double can hold exactly, so the last ones may show binary noise;
    // RoundNoise removes it below.
    std::string s = DecimalText(magnitude, 19);
    if (magnitude == 0) {
        s.assign(1, '0');
    } else if (std::isinf(magnitude)) {
        // "INF": no exponent and no point.
    } else {
        // Marks both the end of the mantissa and the start of the exponent. PStringToLong skips a
        // "+" and honors a "-", so "+3" gives 3 and "-3" gives -3.
        const size_t e = s.find_first_of("eE");
        Str255 exponentText;
        SetPascal(exponentText, s.substr(e + 1));
        const int32_t exponent = PStringToLong(exponentText);
        // Very large and very small values stay in scientific notation with 6 digits. They return
        // here because the zero trimming at the end would eat zeros of the exponent, turning
        // 1.5e+20 into 1.5e+2.
        if (exponent < -15 || exponent > 15) {
            s = DecimalText(magnitude, 6);
            if (const size_t dot = s.find('.'); dot != std::string::npos)
                s[dot] = decimal;
            if (negative)
                s.insert(s.begin(), '-');
            SetPascal(out, s);
            std::memcpy(out + 1 + out[0], &v, kValueBytes);
            return;
        }
        // The mantissa's digits, the point after the first.
        std::string digits;
        for (size_t i = 0; i < e; ++i)
            if (s[i] != '.')
                digits += s[i];
        if (exponent >= 0) {
            const size_t integerDigits = size_t(exponent) + 1;
            // A mantissa shorter than the integer part is filled up, so the two substr calls below
            // stay within the digits.
            if (digits.size() < integerDigits)
                digits.append(integerDigits - digits.size(), '0');
            // Exponent 3 means four integer digits: the digits "12345" become "1234.5".
            s = digits.substr(0, integerDigits) + decimal + digits.substr(integerDigits);
        } else {
            // Exponent -3 puts two zeros behind the point: the digits "125" become "0.00125".
            s = std::string("0") + decimal + std::string(size_t(-exponent - 1), '0') + digits;
        }
        RoundNoise(s, decimal);
    }
    // Follows RoundNoise, which needs unsigned text. Negative zero is not below 0 and shows as
    // "0", though its bytes behind the text keep the sign bit.
    if (negative)
        s.insert(s.begin(), '-');
    // Trailing zeros of the fraction go, and the decimal character when it is last.
    if (s.find(decimal) != std::string::npos) {
        // Runs only when a decimal character is present; otherwise "100" would lose its zeros.
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == decimal)
            s.pop_back();
    }
    if (s.size() > size_t(kMaxNumberText))
        s.resize(kMaxNumberText);
    SetPascal(out, s);
    // The place moves with the length: behind "1.5" the value starts at out + 4. Changing the text
    // afterwards without moving these bytes breaks that link.
    std::memcpy(out + 1 + out[0], &v, kValueBytes);
}

int16_t PStringToReal(ConstStringPtr text, double* value, bool point)
{
    const char decimal = char(DecimalChar(point));
    const std::string whole = Chars(text, kMaxNumberText);
    // In a double-byte system the unfiltered text is tried first; when the conversion answers
    // true, its value stands and the filter below is skipped.
    if (CurrentStartupSettings().doubleByte && TbDecimalTextToReal(whole.data(), int32_t(whole.size()), value))
        return 0;
    // Only the characters of a number stay; the decimal character becomes the
    // scanner's ".".
    std::string s;
    for (int i = 1; i <= int(whole.size()); ++i) {
        if (IsDoubleByte(text, i))
            continue;
        const char c = char(text[i]);
        if ((c >= '0' && c <= '9') || c == '-' || c == 'e' || c == 'E')
            s += c;
        else if (c == decimal)
            s += '.';
    }
    if (s == ".")
        s.clear();
    if (s.empty())
        s.assign(1, '0');
    // Drops one character at a time from the front, so the longest valid tail wins: "12-5" shrinks
    // to "2-5" and then to "-5". When nothing is left, "0" takes its place and gives the loop its
    // end.
    while (TbDecimalTextScan(s.data(), int32_t(s.size())) != int32_t(s.size())) {
        s.erase(0, 1);
        if (s.empty())
            s.assign(1, '0');
    }
    TbDecimalTextToReal(s.data(), int32_t(s.size()), value);
    return 0;
}

double RealEpsilon() { return gRealEpsilon; }

bool SetRealEpsilon(double epsilon)
{
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!(epsilon >= 0 && epsilon <= 0.001))
        return false;
    gRealEpsilon = epsilon;
    return true;
}

// A NaN on either side makes this and the four comparisons below false.
bool RealsNearlyEqual(double a, double b) { return std::fabs(b - a) <= gRealEpsilon; }
// Asks about the second argument: (1, 2) answers true. RealIsLessBeyond likewise asks whether b is
// the smaller one.
bool RealIsGreaterBeyond(double a, double b) { return b - a > gRealEpsilon; }
bool RealIsLessBeyond(double a, double b) { return a - b > gRealEpsilon; }
// Exact, without the tolerance, as is RealGreaterOrEqual.
bool RealLessOrEqual(double a, double b) { return a <= b; }
bool RealGreaterOrEqual(double a, double b) { return a >= b; }
bool RealIsFinite(double a) { return std::isfinite(a); }
bool RealIsNan(double a) { return std::isnan(a); }

double RealMax(double a, double b)
{
    // With two NaNs this returns b, so the result is a NaN only when both are.
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a > b ? a : b;
}

double RealMin(double a, double b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a < b ? a : b;
}
