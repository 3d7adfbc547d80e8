// Number texts of the toolbox layer.
#include "toolbox/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

// Writes a Pascal string: a length byte, then the bytes. That byte counts to 255, so longer text
// is cut there: 1e300 in fixed style with 2 digits makes 305 characters and keeps the first 255.
void SetPascal(StringPtr out, const std::string& text)
{
    const size_t n = text.size() > 255 ? 255 : text.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The C locale, so that the conversion never sees the host's decimal comma.
locale_t CLocale()
{
    // Made on the first call and kept for the life of the process.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

void TbNumberToPascal(int32_t value, StringPtr out) { SetPascal(out, std::to_string(value)); }

void TbRealToDecimalText(const TbDecimalFormat& format, double value, StringPtr out)
{
    // signbit also sees negative zero, which compares equal to 0 but still gets its "-".
    std::string text = std::signbit(value) && !std::isnan(value) ? "-" : " ";
    if (std::isnan(value)) {
        SetPascal(out, " NAN");
        return;
    }
    if (std::isinf(value)) {
        SetPascal(out, text + "INF");
        return;
    }
    const double magnitude = std::fabs(value);
    char buffer[400];
    if (format.style == kTbDecimalFixed) {
        const int digits = format.digits < 0 ? 0 : (format.digits > 40 ? 40 : format.digits);
        // The largest double has 309 integer digits: the buffer always holds the text.
        auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, digits);
        // A failed conversion leaves the sign character alone as the text.
        if (r.ec != std::errc())
            r.ptr = buffer;
        text.append(buffer, r.ptr);
        SetPascal(out, text);
        return;
    }
    const int digits = format.digits < 1 ? 1 : (format.digits > 40 ? 40 : format.digits);
    // The scientific precision counts digits after the point, so 19 significant digits ask for 18.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, digits - 1);
    std::string s(buffer, r.ec == std::errc() ? r.ptr : buffer);
    if (s.find('e') == std::string::npos) {
        SetPascal(out, text);
        return;
    }
    // "1.5e+20" / "1e-07": keep the sign of the exponent, drop its leading zeros.
    const size_t e = s.find('e');
    // Skips the "e" and the sign. "1e-07" leaves "07", cut to "7"; "e+00" keeps its last zero.
    std::string exponent = s.substr(e + 2);
    while (exponent.size() > 1 && exponent[0] == '0')
        exponent.erase(0, 1);
    text += s.substr(0, e + 2) + exponent;
    SetPascal(out, text);
}

int32_t TbDecimalTextScan(const char* text, int32_t length)
{
    if (text == nullptr || length <= 0)
        return 0;
    int32_t i = 0;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    int32_t digits = 0;
    while (i < length && IsDigit(text[i]))
        ++i, ++digits;
    if (i < length && text[i] == '.') {
        ++i;
        while (i < length && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    // The text is already valid up to here. An exponent extends it once a digit follows: "1.5e+"
    // answers 3, "12e5x" answers 4.
    int32_t end = i;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        int32_t j = i + 1;
        if (j < length && (text[j] == '+' || text[j] == '-'))
            ++j;
        int32_t expDigits = 0;
        while (j < length && IsDigit(text[j]))
            ++j, ++expDigits;
        if (expDigits > 0)
            end = j;
    }
    return end;
}

bool TbDecimalTextToReal(const char* text, int32_t length, double* value)
{
    *value = 0;
    // The scan must cover every byte, which also keeps out forms strtod would take, such as "inf"
    // or "0x10". The length test is needed because an empty text scans to 0, equal to its length.
    if (TbDecimalTextScan(text, length) != length || length == 0)
        return false;
    const std::string copy(text, size_t(length));
    // strtod_l rounds correctly and gives infinities or zeros beyond the range.
    *value = strtod_l(copy.c_str(), nullptr, CLocale());
    return true;
}
