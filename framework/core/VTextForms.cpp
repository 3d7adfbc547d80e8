// Plain text forms of scalar values, until the display formats and the system's
// separators replace them.
#include "framework/core/VTextForms.h"

#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "toolbox/Reals.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

std::string DecimalText(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

std::string RealText(double value)
{
    if (std::isnan(value))
        return "NaN";
    char text[40];
    std::snprintf(text, sizeof text, "%.14G", value);
    return text;
}

std::string TimeText(int32_t seconds, int32_t)
{
    // Magnitude in 64 bits: the most negative count has no 32-bit negation.
    int64_t magnitude = seconds < 0 ? -int64_t(seconds) : int64_t(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld", seconds < 0 ? "-" : "",
        static_cast<long long>(magnitude / 3600), static_cast<long long>(magnitude / 60 % 60),
        static_cast<long long>(magnitude % 60));
    return text;
}

std::string DateText(const DateRecord& date, int32_t)
{
    if (date == DateRecord{})
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
    return text;
}

int32_t ParseLongText(std::string_view text)
{
    uint32_t value = 0;
    bool negative = false;
    size_t i = 0;
    bool exponentFollows = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '-' && value == 0) {
            negative = true;
        } else if (c == '.') {
            // The fraction does not count; only an exponent after it does.
            size_t e = text.find_first_of("eE", i + 1);
            i = e == std::string_view::npos ? text.size() : e;
            exponentFollows = e != std::string_view::npos;
            break;
        } else if (c >= '0' && c <= '9') {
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
            if (c >= '0' && c <= '9') {
                // Beyond a few hundred every power saturates; stop growing there.
                if (exponent < 1000)
                    exponent = exponent * 10 + (c - '0');
            } else if (c == '-') {
                negativeExponent = true;
            }
        }
        double scaled = std::pow(10.0, negativeExponent ? -exponent : exponent) * double(int32_t(value));
        value = uint32_t(static_cast<int32_t>(RealTruncToInt64(scaled)));
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

void SetValueText(VValue& target, std::string_view macRomanText)
{
    target.Clear();
    auto* string = dynamic_cast<VString*>(&target);
    if (string == nullptr)
        return;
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
// Engine request 531: the default century.
constexpr int16_t kEngineCentury = 531;

// The answer when no engine serves the request: [-]h[:m[:s]], 0 for anything else.
int32_t LocalTimeTextSeconds(std::string_view text)
{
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
    std::string_view text = macRomanText.substr(0, kEngineTimeTextLimit);
    PluginParamBlock block;
    uint8_t pascal[kEngineTimeTextLimit + 1];
    pascal[0] = uint8_t(text.size());
    std::memcpy(pascal + 1, text.data(), text.size());
    block.SetPString(kPbText, pascal, kEngineTimeTextLimit);
    CallEngine(kEngineTimeText, block);
    if (block.GetError() == kEngineNotServed)
        return LocalTimeTextSeconds(text);
    return block.GetInt32(kPbLong);
}

CenturySettings CenturySettingsOfEngine()
{
    PluginParamBlock block;
    CallEngine(kEngineCentury, block);
    if (block.GetError() == kEngineNotServed)
        return CenturySettings{ 30, 19 };
    return CenturySettings{ block.GetInt32(kPbArg1), block.GetInt32(kPbArg2) };
}

void ApplyNumberFormatTo(VValue&, const VValue&)
{
}

void ApplyTextFormatTo(VValue&, const VValue&)
{
}
