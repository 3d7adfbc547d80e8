#include "net/transport/HttpFormats.h"

#include "app/ProcessLaunch.h"
#include "framework/core/VStringUtils.h"
#include "host/Base64.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <charconv>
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
    // Written digit by digit ("%02d" for the two-digit fields, "%d" for the year): a
    // date goes into every head.
    char text[96];
    char* p = text;
    auto put = [&](const char* t) {
        while (*t)
            *p++ = *t++;
    };
    auto two = [&](int v) {
        if (v >= 0 && v < 100) {
            *p++ = char('0' + v / 10);
            *p++ = char('0' + v % 10);
        } else {
            p = std::to_chars(p, text + sizeof text - 40, v).ptr;
        }
    };
    put(day);
    put(", ");
    two(int(f.day));
    *p++ = ' ';
    put(month);
    *p++ = ' ';
    p = std::to_chars(p, text + sizeof text - 30, int(f.year)).ptr;
    *p++ = ' ';
    two(int(f.hours));
    *p++ = ':';
    two(int(f.minutes));
    *p++ = ':';
    two(int(f.seconds));
    put(" GMT");
    *p = 0;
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
    // The last two dates written (the head's own date and a file's) are kept with
    // their texts.
    struct Kept {
        std::time_t when = 0;
        Str255 text = {};
    };
    thread_local Kept kept[2];
    thread_local int next = 0;
    for (const Kept& k : kept)
        if (k.text[0] != 0 && k.when == when) {
            std::memcpy(out, k.text, size_t(k.text[0]) + 1);
            return;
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
    Kept& k = kept[next];
    next ^= 1;
    k.when = when;
    std::memcpy(k.text, out, size_t(out[0]) + 1);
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
