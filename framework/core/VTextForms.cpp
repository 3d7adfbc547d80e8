/*
 * Converts integers, reals, times and dates to text and back, and moves texts in and out of string
 * values. Integer and real formatting pass work to each other by format number, while the hour and
 * date parsers take their separators and words from settings given by the caller. Time texts and
 * the default century are asked of the engine through a parameter block, with a local answer when
 * the request is not served. The display formats work on Pascal string copies, and the result is
 * stored back into the target at the end.
 */
#include "framework/core/VTextForms.h"

#include "framework/core/VEngine.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/formats/NumberTexts.h"
#include "toolbox/Reals.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The first byte is the length, so the text is taken by count and may contain zero bytes.
std::string PascalText(ConstStringPtr text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

// Display kinds are 16-bit; a wider code keeps its meaning when clamped (every
// negative time kind is kind 0, every large one a kind without padding or the
// default date form).
int16_t DisplayKind(int32_t format)
{
    return int16_t(format < INT16_MIN ? INT16_MIN : (format > INT16_MAX ? INT16_MAX : format));
}

} // namespace

std::string DecimalText(int64_t value)
{
    char text[24];
    // to_chars writes no closing zero; the returned pointer marks the end. The longest result, the
    // smallest 64-bit value, has 20 characters and fits.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string RealText(double value)
{
    Str255 text;
    FormatNumber(&value, text, false);
    return PascalText(text);
}

std::string TimeText(int32_t seconds, int32_t format)
{
    Str255 text;
    TimeToString(seconds, text, DisplayKind(format));
    return PascalText(text);
}

std::string DateText(const DateRecord& date, int32_t format)
{
    Str255 text;
    DateToString(date, text, DisplayKind(format));
    return PascalText(text);
}

namespace {

TextFormSettings& Settings()
{
    // Created at first use and then replaced in place, so a reference from CurrentTextFormSettings
    // shows later settings too.
    static TextFormSettings settings;
    return settings;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// An ASCII text as UTF-16.
std::u16string Widen(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p != 0; ++p)
        out.push_back(char16_t(uint8_t(*p)));
    return out;
}

// 10^exponent x value without a spurious NaN (0 x inf) or an early overflow of the
// power alone.
double ScaleByPowerOfTen(double value, int32_t exponent)
{
    if (value == 0 || exponent == 0)
        return value;
    if (exponent >= -300 && exponent <= 300)
        return value * std::pow(10.0, exponent);
    // Two steps keep each power finite: 1e-200 with exponent 400 becomes 1 and then 1e200, whereas
    // 10^400 alone would already be infinite. Subtracting the half keeps odd exponents exact, as
    // -401 splits into -200 and -201.
    int32_t half = exponent / 2;
    return value * std::pow(10.0, half) * std::pow(10.0, exponent - half);
}

} // namespace

const TextFormSettings& CurrentTextFormSettings() { return Settings(); }

TextFormSettings SetTextFormSettings(const TextFormSettings& settings)
{
    TextFormSettings previous = Settings();
    Settings() = settings;
    return previous;
}

int32_t ParseLongText(std::string_view text, char decimal)
{
    // Unsigned, so that long input wraps modulo 2^32 without undefined overflow: "4294967297"
    // gives 1. Characters with no meaning here are skipped, so "1,234" with a point as decimal
    // gives 1234.
    uint32_t value = 0;
    bool negative = false;
    size_t i = 0;
    bool exponentFollows = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // A minus counts until a nonzero digit has been read: "0-5" is -5, but "5-3" is 53.
        if (c == '-' && value == 0) {
            negative = true;
        } else if (c == decimal) {
            // The fraction does not count; only an exponent after it does.
            size_t e = text.find_first_of("eE", i + 1);
            // Moves to the exponent letter, which the loop below then steps over. "2.75e1"
            // therefore gives 20, not 27, because the fraction is gone before scaling.
            i = e == std::string_view::npos ? text.size() : e;
            exponentFollows = e != std::string_view::npos;
            break;
        } else if (IsDigit(c)) {
            value = value * 10 + uint32_t(c - '0');
        } else if (c == 'e' || c == 'E') {
            exponentFollows = true;
            break;
        }
    }
    if (exponentFollows) {
        int32_t exponent = 0;
        bool negativeExponent = false;
        for (++i; i < text.size(); ++i) {
            char c = text[i];
            if (IsDigit(c)) {
                // Beyond a few hundred every power saturates; stop growing there.
                if (exponent < 1000)
                    exponent = exponent * 10 + (c - '0');
            } else if (c == '-') {
                negativeExponent = true;
            }
        }
        double scaled = ScaleByPowerOfTen(double(int32_t(value)), negativeExponent ? -exponent : exponent);
        // The scaled number is truncated to 64 bits and then cut to the low 32: "5e9" gives
        // 705032704. The sign is applied only afterwards.
        value = uint32_t(static_cast<int32_t>(RealTruncToInt64(scaled)));
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

// Unlike ParseLongText this knows no exponent: the letter is skipped and the digits after it still
// count, so "1e3" gives 13. Reading stops at the decimal separator, and overflow wraps modulo
// 2^64.
int64_t ParseLong8Text(std::string_view text, char decimal)
{
    uint64_t value = 0;
    bool negative = false;
    for (char c : text) {
        if (c == decimal)
            break;
        if (c == '-' && value == 0)
            negative = true;
        else if (IsDigit(c))
            value = value * 10 + uint64_t(c - '0');
    }
    if (negative)
        value = 0u - value;
    return static_cast<int64_t>(value);
}

double ParseRealText(std::string_view text, char decimal)
{
    double value = 0;
    bool negative = false;
    size_t i = 0;
    // Tells which loop continues. The index is advanced before the condition is tested, so the
    // next loop starts just behind the separator or exponent letter.
    enum { kInteger, kFraction, kExponent, kDone } part = kInteger;
    for (; i < text.size() && part == kInteger; ++i) {
        char c = text[i];
        if (c == '-')
            negative = true;
        else if (c == decimal)
            part = kFraction;
        else if (c == 'e' || c == 'E')
            part = kExponent;
        else if (IsDigit(c))
            value = value * 10 + (c - '0');
    }
    // The place k advances only with a digit, so skipped characters do not shift the later ones:
    // "0.2 5" is 2/10 + 5/100. A second separator ends the number, and "1.2.3" gives 1.2.
    for (int32_t k = 1; i < text.size() && part == kFraction; ++i) {
        char c = text[i];
        if (c == 'e' || c == 'E')
            part = kExponent;
        else if (c == decimal)
            part = kDone;
        else if (IsDigit(c))
            value += (c - '0') / std::pow(10.0, k++);
    }
    if (part == kExponent) {
        int32_t exponent = 0;
        bool negativeExponent = false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c == '-')
                negativeExponent = true;
            else if (IsDigit(c) && exponent < 100000)
                exponent = exponent * 10 + (c - '0');
        }
        value = ScaleByPowerOfTen(value, negativeExponent ? -exponent : exponent);
    }
    return negative ? -value : value;
}

std::u16string IntegerFormatText(IntegerForm value, int32_t format, char16_t decimal)
{
    static const char kHex[] = "0123456789ABCDEF";
    // A 32-bit value is cut to its low half, otherwise a sign-extended -1 would be written with
    // sixteen hex digits instead of eight.
    uint64_t hexBits = value.is64 ? value.bits : (value.bits & 0xFFFFFFFFu);
    std::u16string out;
    switch (format) {
    case 1:
    case 2:
    case 3: {
        double x = value.isSigned ? double(static_cast<int64_t>(value.bits)) : double(value.bits);
        // The call goes one way for formats 1 to 3: RealFormatText comes back here only with
        // format 0 or with one of 4 and above, so the two cannot call each other endlessly.
        return RealFormatText(x, format, 14, decimal);
    }
    case 16: {
        VIntlMgr* mgr = IntlMgr();
        // Writes the low four bytes as characters, highest first: 0x54455854 becomes "TEXT". A
        // zero byte becomes a zero character, so the result has four characters in every case.
        for (int shift = 24; shift >= 0; shift -= 8) {
            uint8_t b = uint8_t(value.bits >> shift);
            out.push_back(mgr != nullptr ? mgr->AnsiCharToUni(b) : char16_t(b));
        }
        return out;
    }
    case 17:
        // Writes as many digits as the value needs, lowest first and each put in front of the
        // others; 0 gives an empty text.
        for (; hexBits != 0; hexBits >>= 4)
            out.insert(out.begin(), char16_t(kHex[hexBits & 15]));
        return out;
    case 18:
    case 19:
    case 20:
    case 21: {
        // Formats 18 to 21 write 2, 4, 8 and 16 digits. Short values get zeros in front and long
        // ones lose their high digits: 0x1234 in format 18 is "34".
        int digits = 2 << (format - 18);
        for (int d = 0; d < digits; ++d, hexBits >>= 4)
            out.insert(out.begin(), char16_t(kHex[hexBits & 15]));
        return out;
    }
    default: {
        if (value.isSigned)
            return Widen(DecimalText(static_cast<int64_t>(value.bits)).c_str());
        char text[24];
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value.bits));
        return Widen(text);
    }
    }
}

bool ShortRealDigits(double value, int32_t precision, std::string& out)
{
    // The real lies within half its last bit of m / 10^k, far inside half a unit of the
    // 15th digit, so "%g" writes exactly m's digits.
    if (precision < 1 || precision > 15)
        return false;
    // The limit is 10^precision, the first whole number with more digits than the precision
    // allows.
    double limit = 1;
    for (int32_t i = 0; i < precision; ++i)
        limit *= 10;
    const double magnitude = std::fabs(value);
    // Written as a negated test so that NaN fails it too. Zero and magnitudes below 1e-4 are also
    // left to the caller's "%G", which switches to an exponent for such small numbers.
    if (!(magnitude >= 1e-4 && magnitude < limit))
        return false;
    double scale = 1;
    // Looks for the smallest count of decimals, up to 8, that makes the number whole: 2.5 succeeds
    // at k = 1 with 25. When none does, the answer is false and out is unchanged.
    for (int k = 0; k <= 8; ++k, scale *= 10) {
        const double scaled = magnitude * scale;
        // More digits would be needed than the precision has, so the number must be rounded
        // instead: 12.34 with precision 3 stops here at 1234.
        if (scaled >= limit)
            return false;
        if (scaled != std::floor(scaled))
            continue;
        // m's digits with zeros before them so that a whole digit stands before the
        // point, then the point k digits from the right, its trailing zeros dropped.
        char digits[40];
        const int pad = k + 1;
        std::memset(digits, '0', size_t(pad));
        const char* end = std::to_chars(digits + pad, digits + sizeof digits, uint64_t(scaled)).ptr;
        const char* first = digits + pad;
        // Takes in as many of the zeros in front as are needed: 0.05 is found at k = 2 with the
        // digit 5, is widened to "005" and comes out as "0.05".
        if (end - first < k + 1)
            first = end - (k + 1);
        const char* point = end - k;
        // The point bounds the search, so zeros of the whole part stay: for 100, k is 0, the point
        // is at the end and nothing is dropped.
        while (end > point && end[-1] == '0')
            --end;
        out.clear();
        if (value < 0)
            out.push_back('-');
        out.append(first, size_t(point - first));
        if (end > point) {
            out.push_back('.');
            out.append(point, size_t(end - point));
        }
        return true;
    }
    return false;
}

std::u16string RealFormatText(double value, int32_t format, int32_t precision, char16_t decimal)
{
    // NaN and the infinities are answered first, since neither the truncations nor the digit
    // search below can express them.
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value < 0 ? u"-\u221E" : u"+\u221E";
    if (format >= 4) {
        // The low 32 bits of the truncation (0 for values beyond 64 bits).
        uint32_t low = uint32_t(uint64_t(RealTruncToInt64(value)));
        // The value goes on as a signed 32-bit number, so 4294967298.0 in format 5 is written as
        // "2".
        return IntegerFormatText(LongForm(static_cast<int32_t>(low)), format, decimal);
    }
    if (format < 1 || format > 3) {
        double truncated = std::trunc(value);
        // Beyond 64 bits the truncation saturates rather than giving a wrong sign.
        int64_t whole = truncated >= 9223372036854775807.0    ? INT64_MAX
                        : truncated <= -9223372036854775808.0 ? INT64_MIN
                                                              : static_cast<int64_t>(truncated);
        return IntegerFormatText(Long8Form(whole), 0, decimal);
    }
    // A negative precision means 14, and a large one is capped at 340. Format 2 uses neither and
    // writes the six decimals that "%E" has by default.
    int32_t p = precision < 0 ? 14 : (precision > 340 ? 340 : precision);
    if (format == 3) {
        std::string digits;
        // Short decimals take this quicker way; a precision of 0 or above 15, or a number that
        // needs rounding, goes on to snprintf.
        if (ShortRealDigits(value, p, digits)) {
            std::u16string out(digits.begin(), digits.end());
            if (decimal != u'.') {
                size_t dot = out.find(u'.');
                if (dot != std::u16string::npos)
                    out[dot] = decimal;
            }
            return out;
        }
    }
    char small[64];
    std::vector<char> large;
    char* text = small;
    const char* spec = format == 1 ? "%.*f" : (format == 2 ? "%E" : "%.*G");
    int n = format == 2 ? std::snprintf(small, sizeof small, spec, value)
                        : std::snprintf(small, sizeof small, spec, int(p), value);
    // snprintf returns the length it needed without the closing zero, so a result of 64 or more
    // was cut and is written again into a buffer of n + 1. Format 1 gets here with large values,
    // as 1e100 has 101 digits before the point.
    if (n >= int(sizeof small)) {
        large.resize(size_t(n) + 1);
        text = large.data();
        if (format == 2)
            std::snprintf(text, large.size(), spec, value);
        else
            std::snprintf(text, large.size(), spec, int(p), value);
    }
    std::u16string out = Widen(text);
    if (decimal != u'.') {
        size_t dot = out.find(u'.');
        if (dot != std::u16string::npos)
            out[dot] = decimal;
    }
    return out;
}

int32_t ParseHourText(std::u16string_view text, const TextFormSettings& settings)
{
    VIntlMgr* mgr = IntlMgr();
    size_t length = text.size();
    auto endsWith = [&](const std::u16string& word) {
        // An empty word matches nothing; otherwise an unset morning word would mark every text as
        // a morning time.
        if (word.empty() || word.size() > length)
            return false;
        size_t from = length - word.size();
        for (size_t i = 0; i < word.size(); ++i) {
            bool same = mgr != nullptr ? mgr->CompareChars(text[from + i], word[i], false) == 0
                                       : text[from + i] == word[i];
            if (!same)
                return false;
        }
        return true;
    };
    // Holds the hours to add plus one, so that 0 can mean no word was found: the morning word adds
    // 0 and the afternoon word 12. "3:15 PM" becomes 15:15, or 54900 seconds.
    int32_t marker = 0;
    size_t end = length;
    if (endsWith(settings.amWord)) {
        marker = 1;
        end = length - settings.amWord.size();
    } else if (endsWith(settings.pmWord)) {
        marker = 13;
        end = length - settings.pmWord.size();
    }
    if (marker != 0)
        while (end > 0 && text[end - 1] == u' ')
            --end;

    // -1 means that no digit was seen, which sets a missing field apart from a zero: "5:" is
    // refused while "5:0" is five o'clock.
    int64_t fields[3] = { -1, -1, -1 };
    int32_t separators = 0;
    bool negative = false;
    for (size_t i = 0; i < end; ++i) {
        char16_t c = text[i];
        if (c == u'-' && i == 0) {
            negative = true;
        } else if (c == settings.timeSeparator && i > 0) {
            if (++separators == 3)
                return kInvalidTimeText;
        } else if (IsDigit(c)) {
            int64_t& f = fields[separators];
            if (f < 0)
                f = 0;
            // Hours have no range; past 12 digits the result wraps anyway.
            if (f < 1000000000000)
                f = f * 10 + (c - u'0');
        } else {
            return kInvalidTimeText;
        }
    }
    // A bare number is no time without a word for the half of the day: "5" is refused and "5 PM"
    // is 17:00.
    if (separators == 0 && marker == 0)
        return kInvalidTimeText;
    int64_t hours = fields[0];
    int64_t minutes = separators == 0 ? 0 : fields[1];
    int64_t seconds = separators < 2 ? 0 : fields[2];
    // A missing hour would otherwise count as -1 (":30" as -00:59:30, "PM" as 11:00).
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return kInvalidTimeText;
    if (marker != 0)
        hours += marker - 1;
    int64_t total = 3600 * hours + 60 * minutes + seconds;
    if (negative)
        total = -total;
    // The conversion through unsigned keeps the low 32 bits, so very large hours wrap: "596524:00"
    // gives -2147480896.
    return static_cast<int32_t>(uint32_t(uint64_t(total)));
}

DateRecord ParseDateText(std::u16string_view text, const TextFormSettings& settings, int32_t currentYear)
{
    int64_t fields[3] = { 0, 0, 0 };
    bool given[3] = { false, false, false };
    bool negative[3] = { false, false, false };
    int32_t separators = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // A minus is a sign only before the field's first digit. After a digit it can still be the
        // date separator, so "1-2-2020" splits into three fields when the separator is a minus.
        if (c == u'-' && !given[separators]) {
            negative[separators] = true;
        } else if (c == settings.dateSeparator && i > 0) {
            if (++separators == 3)
                return DateRecord{};
        } else if (IsDigit(c)) {
            given[separators] = true;
            if (fields[separators] < 1000000)
                fields[separators] = fields[separators] * 10 + (c - u'0');
        } else {
            return DateRecord{};
        }
    }
    if (separators == 0)
        return DateRecord{};
    int64_t v[3];
    // A field without digits becomes -10, which lies outside the two-digit years and fails the
    // range test below; "3/4" in order 0 thus gives the empty date for want of a year.
    for (int k = 0; k < 3; ++k)
        v[k] = given[k] ? (negative[k] ? -fields[k] : fields[k]) : -10;
    int64_t day, month, year;
    switch (settings.dateOrder) {
    case 0: month = v[0], day = v[1], year = v[2]; break;
    case 1: day = v[0], month = v[1], year = v[2]; break;
    case 2: year = v[0], month = v[1], day = v[2]; break;
    case 3: month = v[0], year = v[1], day = v[2]; break;
    case 4: day = v[0], year = v[1], month = v[2]; break;
    case 5: year = v[0], day = v[1], month = v[2]; break;
    default: return DateRecord{};
    }
    // Decided by the value, not by the digits typed, so "0005" gets a century as well. With pivot
    // 30 and century 19, the year 29 becomes 2029 and 30 becomes 1930; with pivot 0 the century of
    // currentYear is used.
    if (year >= 0 && year <= 99) {
        CenturySettings century = CenturySettingsOfEngine();
        if (century.pivot != 0)
            year += 100 * int64_t(year < century.pivot ? century.century + 1 : century.century);
        else
            year += 100 * int64_t(currentYear / 100);
    }
    // A field that a date record cannot hold would come back as another date.
    if (day < 1 || month < 1 || year < 0 || day > INT16_MAX || month > INT16_MAX || year > INT16_MAX)
        return DateRecord{};
    return DateRecord{ int16_t(day), int16_t(month), int16_t(year) };
}

int32_t CurrentLocalYear()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return 2000;
    return local.tm_year + 1900;
}

void SetValueText(VValue& target, std::string_view macRomanText)
{
    // The target is cleared before its type is tested, so a value that is not a string ends up
    // cleared and gets no text.
    target.Clear();
    auto* string = dynamic_cast<VString*>(&target);
    if (string == nullptr)
        return;
    // A view need not end in a zero, which a C string must, hence the copy. Text after a zero byte
    // inside it is not passed on.
    std::string text(macRomanText);
    string->AppendCString(text.c_str(), kCharSetMac);
}

std::string ValueText(const VValue& source)
{
    auto* string = dynamic_cast<const VString*>(&source);
    if (string == nullptr)
        return {};
    // Mac Roman has one byte per character.
    std::vector<char> buffer(size_t(string->GetLength()) + 1);
    string->ToCString(buffer.data(), int32_t(buffer.size()), kCharSetMac);
    return buffer.data();
}

namespace {

// Engine request 61: the time a text denotes.
constexpr int16_t kEngineTimeText = 61;
constexpr int32_t kEngineTimeTextLimit = 81;
constexpr int32_t kEngineTimeType = 11;
// Engine request 531: the default century.
constexpr int16_t kEngineCentury = 531;

// The answer when no engine serves the request: [-]h[:m[:s]], 0 for anything else.
int32_t LocalTimeTextSeconds(std::string_view text)
{
    // Fields that are not given stay 0, and a single number counts as hours: "2" gives 7200.
    // Minutes and seconds have no upper bound here, so "1:90" gives 9000, where ParseHourText
    // would refuse it.
    int64_t fields[3] = { 0, 0, 0 };
    int field = 0;
    bool negative = false, digits = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '-' && i == 0) {
            negative = true;
        } else if (c == ':' && field < 2) {
            ++field;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            // Stops each field at nine digits, so the sum in seconds cannot overflow 64 bits.
            if (fields[field] < 100000000)
                fields[field] = fields[field] * 10 + (c - '0');
        } else if (c != ' ') {
            return 0;
        }
    }
    if (!digits)
        return 0;
    int64_t seconds = 3600 * fields[0] + 60 * fields[1] + fields[2];
    return static_cast<int32_t>(negative ? -seconds : seconds);
}

} // namespace

int32_t TimeTextToSecondsOfEngine(std::string_view macRomanText)
{
    // Cut to the limit first, because the Pascal buffer below has room for just that many bytes
    // and the length byte. The local answer reads the same cut text.
    std::string_view text = macRomanText.substr(0, kEngineTimeTextLimit);
    PluginParamBlock block;
    uint8_t pascal[kEngineTimeTextLimit + 1];
    pascal[0] = uint8_t(text.size());
    std::memcpy(pascal + 1, text.data(), text.size());
    // The engine reads the text at 310 as a value of the type at 272.
    block.SetInt32(kPbArg1, kEngineTimeType);
    block.SetPString(kPbText2, pascal, kEngineTimeTextLimit);
    CallEngine(kEngineTimeText, block);
    // Only a request that is not served gets the local answer; after other errors the block's own
    // result is returned.
    if (block.GetError() == kEngineNotServed)
        return LocalTimeTextSeconds(text);
    return block.GetInt32(kPbLong);
}

CenturySettings CenturySettingsOfEngine()
{
    PluginParamBlock block;
    CallEngine(kEngineCentury, block);
    if (block.GetError() == kEngineNotServed) {
        // The program's own setting (the language's default century), else 19 and 30.
        int32_t base = 0, pivot = 0;
        CenturyBaseAndPivot(&base, &pivot);
        // The base is a full year and the setting counts centuries: 1900 is kept as 19.
        return CenturySettings{ pivot, base / 100 };
    }
    return CenturySettings{ block.GetInt32(kPbArg1), block.GetInt32(kPbArg2) };
}

namespace {

// The text of a string value as a Pascal string of Mac Roman bytes, cut to 255.
bool PascalOfString(const VValue& value, Str255 out)
{
    if (dynamic_cast<const VString*>(&value) == nullptr)
        return false;
    // The text is copied out of the value, so formatting works on the copy and storing the result
    // cannot disturb its own source.
    const std::string text = ValueText(value);
    const size_t n = text.size() > 255 ? 255 : text.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
    return true;
}

// Both texts ready for a display format; false when there is nothing to do.
bool FormatOperands(const VValue& target, const VValue& format, Str255 text, Str255 shape)
{
    // The format is read first: if it is empty or not a string, the target is not even read and
    // stays as it is. An empty target still passes and is formatted.
    return PascalOfString(format, shape) && shape[0] > 0 && PascalOfString(target, text);
}

} // namespace

void ApplyNumberFormatTo(VValue& target, const VValue& format)
{
    Str255 text, shape;
    if (!FormatOperands(target, format, text, shape))
        return;
    // The scientific formats read the value behind the text; the text says it.
    if (text[0] + 1 + sizeof(double) <= sizeof(Str255)) {
        double value = 0;
        PStringToReal(text, &value, false);
        std::memcpy(text + 1 + text[0], &value, sizeof value);
    }
    ApplyNumberFormat(text, shape);
    // The target is cleared and filled only now, when both operands are held in local buffers, so
    // target and format may even be the same value.
    SetValueText(target, PascalText(text));
}

void ApplyTextFormatTo(VValue& target, const VValue& format)
{
    Str255 text, shape;
    if (!FormatOperands(target, format, text, shape))
        return;
    // Formats in place as for numbers, but no real is put behind the text.
    ApplyTextFormat(text, shape);
    SetValueText(target, PascalText(text));
}
