#include "net/transport/HttpFormats.h"

#include "app/ProcessLaunch.h"
#include "framework/core/VStringUtils.h"
#include "host/Base64.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kDayNames[7] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
constexpr const char* kMonthNames[12] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
constexpr std::time_t kOneDay = 86400;

void SetPString(StringPtr out, const char* text) { CStringToPString(text, out, 256); }

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Handle NewHandleWith(const void* bytes, size_t size)
{
    if (size > size_t(INT32_MAX))
        return nullptr;
    Handle h = TbHandleNew(int32_t(size));
    if (h == nullptr)
        return nullptr;
    if (size > 0)
        std::memcpy(*h, bytes, size);
    return h;
}

std::string HandleBytes(Handle h)
{
    if (h == nullptr || *h == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(*h), size_t(TbHandleGetSize(h)));
}

} // namespace

void FormatRfc1123Date(const HttpDateFields& f, StringPtr out)
{
    const char* day = f.dayOfWeek >= 1 && f.dayOfWeek <= 7 ? kDayNames[f.dayOfWeek - 1] : "???";
    const char* month = f.month >= 1 && f.month <= 12 ? kMonthNames[f.month - 1] : "???";
    char text[96];
    std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d GMT", day, int(f.day), month, int(f.year),
                  int(f.hours), int(f.minutes), int(f.seconds));
    SetPString(out, text);
}

int32_t CurrentWebExpiryTicks()
{
    // A web process keeps its copy of the context time-out, which is also how long
    // its pages stay fresh.
    const taskuser* process = CurrentTaskUser();
    return process ? process->webSettings[0] : kNoWebExpiry;
}

void FormatHttpDateAt(std::time_t now, int32_t expiryTicks, StringPtr out, int16_t mode)
{
    out[0] = 0;
    std::time_t when = now;
    switch (mode) {
    case kHttpDateExpiry:
        if (expiryTicks == kNoWebExpiry)
            return;
        when += std::time_t(expiryTicks / 60);
        break;
    case kHttpDateTomorrow:
        if (expiryTicks == kNoWebExpiry)
            return;
        when += kOneDay;
        break;
    case kHttpDateYesterday: when -= kOneDay; break;
    default: break;
    }
    std::tm utc {};
    if (gmtime_r(&when, &utc) == nullptr)
        return;
    HttpDateFields f;
    f.year = utc.tm_year + 1900;
    f.month = utc.tm_mon + 1;
    f.day = utc.tm_mday;
    f.hours = utc.tm_hour;
    f.minutes = utc.tm_min;
    f.seconds = utc.tm_sec;
    f.dayOfWeek = utc.tm_wday + 1;
    FormatRfc1123Date(f, out);
}

void FormatHttpDate(StringPtr out, int16_t mode)
{
    FormatHttpDateAt(std::time(nullptr), CurrentWebExpiryTicks(), out, mode);
}

int32_t GetUtcOffsetAt(std::time_t now)
{
    std::tm local {};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    // The local fields read back as if they were UTC.
    const std::time_t asUtc = timegm(&local);
    return int32_t(asUtc - now);
}

int32_t GetUtcOffset() { return GetUtcOffsetAt(std::time(nullptr)); }

bool IsValidXmlName(ConstStringPtr name)
{
    if (name == nullptr || name[0] == 0 || !IsAsciiLetter(name[1]))
        return false;
    for (int i = 2; i <= name[0]; ++i) {
        const uint8_t c = name[i];
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
            return false;
    }
    return true;
}

Handle EncodeBase64Handle(Handle source)
{
    std::string text;
    if (!HostEncodeBase64(HandleBytes(source), kBase64MimeLineLength, text))
        return nullptr;
    return NewHandleWith(text.data(), text.size());
}

Handle DecodeBase64Handle(Handle source)
{
    std::string bytes;
    if (!HostDecodeBase64(HandleBytes(source), bytes))
        return nullptr;
    return NewHandleWith(bytes.data(), bytes.size());
}
