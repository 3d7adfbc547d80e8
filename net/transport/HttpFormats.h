// Small formats shared by the HTTP client, the SOAP client and server and the web
// server: dates of HTTP headers (RFC 1123, always GMT), the local offset from UTC, the
// test of XML element names written from user input, and Base64 over handles.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <ctime>

// The broken-down time FormatRfc1123Date writes: month 1 to 12, day of week 1
// (Sunday) to 7.
struct HttpDateFields {
    int32_t year = 1970;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t dayOfWeek = 5;
};

// "Sun, 06 Nov 1994 08:49:37 GMT" into the Pascal string out (256 bytes). The year
// is written without padding; fields outside their ranges are written as numbers.
void FormatRfc1123Date(const HttpDateFields& fields, StringPtr out);

// What FormatHttpDate adds to now.
enum HttpDateMode : int16_t {
    kHttpDateNow = 0,
    kHttpDateExpiry = 1,   // plus the process's web expiry delay
    kHttpDateTomorrow = 2, // plus one day
    kHttpDateYesterday = -1,
};
// The expiry delay that means none (ticks).
inline constexpr int32_t kNoWebExpiry = 0x7FFFFFFE;

// The current time in the mode; modes 1 and 2 leave out empty while the current
// process has no expiry delay. Any other mode is now.
void FormatHttpDate(StringPtr out, int16_t mode);
// The same at a given time with a given expiry delay in ticks.
void FormatHttpDateAt(std::time_t now, int32_t expiryTicks, StringPtr out, int16_t mode);
// The current process's web expiry delay in ticks (none outside a process).
int32_t CurrentWebExpiryTicks();

// Seconds of local time minus UTC at this moment (positive east of Greenwich).
int32_t GetUtcOffset();
int32_t GetUtcOffsetAt(std::time_t now);

// Not empty, an ASCII letter first, then ASCII letters, digits, "-", "." or "_".
bool IsValidXmlName(ConstStringPtr name);

// A new handle with the Base64 text of the handle's bytes, in lines of 76 characters
// without a final line feed; a null or empty source gives a new empty handle; null
// when memory runs out.
Handle EncodeBase64Handle(Handle source);
// A new handle with the bytes of the Base64 text (wrapped or not); the source is left
// as it is. A null or empty source gives a new empty handle; null when the text does
// not decode or memory runs out.
Handle DecodeBase64Handle(Handle source);
