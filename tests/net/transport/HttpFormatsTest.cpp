/*
 * Checks HTTP date text, UTC offsets, XML name rules and base64 on handles, mostly by running
 * tables of cases through the calls. The helpers at the top convert between std::string and the
 * two forms those calls take: strings led by a length byte, and handles to sized blocks. Each test
 * stands alone; those that create handles dispose of them at the end. The time zone test changes
 * state shared by the whole process, so it reloads the zone before it leaves.
 */
#include "net/transport/HttpFormats.h"

#include "host/Base64.h"
#include "toolbox/Memory.h"

#include "tests/host/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Copies by the handle's size, not up to a terminator, so zero bytes inside binary data survive
// the comparison.
std::string Of(Handle h) { return std::string(*h, *h + TbHandleGetSize(h)); }

// The caller owns the returned handle. An empty string gives a handle of size 0.
Handle HandleOf(const std::string& s)
{
    Handle h = TbHandleNew(int32_t(s.size()));
    if (!s.empty())
        std::memcpy(*h, s.data(), s.size());
    return h;
}

std::string Pascal(const std::string& s)
{
    // The length sits in one byte, so s must not exceed 255 characters.
    return std::string(1, char(s.size())) + s;
}

// 6 November 1994, 08:49:37 UTC.
constexpr std::time_t kRfcExample = 784111777;

TEST(HttpDates, Rfc1123FieldsAreWrittenAsHeadersWantThem)
{
    struct Case {
        // The last field is the weekday, with 1 for Sunday, 5 for Thursday and 6 for Friday. The
        // text takes it from there, and year 999 comes out unpadded.
        HttpDateFields fields;
        const char* text;
    } cases[] = {
        { { 1994, 11, 6, 8, 49, 37, 1 }, "Sun, 06 Nov 1994 08:49:37 GMT" },
        { { 999, 1, 1, 0, 0, 0, 6 }, "Fri, 01 Jan 999 00:00:00 GMT" },
        { { 2026, 12, 31, 23, 59, 9, 5 }, "Thu, 31 Dec 2026 23:59:09 GMT" },
    };
    for (const Case& c : cases) {
        Str255 out = {};
        FormatRfc1123Date(c.fields, out);
        EXPECT_EQ(Text(out), c.text);
    }
}

TEST(HttpDates, ModesMoveNowOrLeaveTheDateEmpty)
{
    // Ticks run at 60 a second, so 600 moves 08:49:37 to 08:49:47. kNoWebExpiry empties the expiry
    // and tomorrow dates but leaves now and yesterday unaffected.
    struct Case {
        int16_t mode;
        int32_t expiryTicks;
        const char* text;
    } cases[] = {
        { kHttpDateNow, kNoWebExpiry, "Sun, 06 Nov 1994 08:49:37 GMT" },
        { 7, 0, "Sun, 06 Nov 1994 08:49:37 GMT" },              // any other mode: now
        { kHttpDateExpiry, 600, "Sun, 06 Nov 1994 08:49:47 GMT" }, // ten seconds of ticks
        { kHttpDateExpiry, kNoWebExpiry, "" },
        { kHttpDateTomorrow, 0, "Mon, 07 Nov 1994 08:49:37 GMT" },
        { kHttpDateTomorrow, kNoWebExpiry, "" },
        { kHttpDateYesterday, kNoWebExpiry, "Sat, 05 Nov 1994 08:49:37 GMT" },
    };
    for (const Case& c : cases) {
        // Starts with old text, so an empty result proves that the call cleared the length byte.
        Str255 out = { 3, 'o', 'l', 'd' };
        FormatHttpDateAt(kRfcExample, c.expiryTicks, out, c.mode);
        EXPECT_EQ(Text(out), c.text) << c.mode << " " << c.expiryTicks;
    }
    // Outside a process there is no expiry delay.
    Str255 out = { 3, 'o', 'l', 'd' };
    FormatHttpDate(out, kHttpDateExpiry);
    EXPECT_EQ(out[0], 0);
    FormatHttpDate(out, kHttpDateNow);
    // This call reads the real clock, so only the length can be checked: the fixed form with a
    // four-digit year has 29 characters.
    EXPECT_EQ(out[0], 29);
}

TEST(HttpDates, TheUtcOffsetFollowsTheLocalZone)
{
    struct Case {
        const char* zone;
        std::time_t when;
        int32_t offset;
    } cases[] = {
        { "UTC", kRfcExample, 0 },
        { "Asia/Kolkata", kRfcExample, 19800 },
        { "America/New_York", kRfcExample, -5 * 3600 },      // November: standard time
        { "America/New_York", kRfcExample - 120 * 86400, -4 * 3600 }, // July: summer time
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.Set("TZ", c.zone);
        // The C library keeps its own copy of the zone, so it must reread TZ after each change.
        tzset();
        EXPECT_EQ(GetUtcOffsetAt(c.when), c.offset) << c.zone;
    }
    // The last ScopedEnv is gone by now; without this the library would keep the zone of the final
    // case.
    tzset();
}

TEST(XmlNames, LettersFirstThenLettersDigitsAndThreeMarks)
{
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        { "a-1.b_c", true }, { "Z", true },     { "GetCustomer2", true },
        { "", false },       { "1a", false },   { "_a", false },  { "-a", false },
        { "a b", false },    { "a:b", false },  { "\x82\xA0", false }, { "a\x8E", false },
    };
    for (const Case& c : cases) {
        const std::string p = Pascal(c.name);
        EXPECT_EQ(IsValidXmlName(reinterpret_cast<ConstStringPtr>(p.data())), c.valid) << c.name;
    }
}

TEST(Base64Handles, RoundTripsOfEveryLengthLeaveTheSourceAlone)
{
    // These lengths cover every remainder modulo 3 and cross several line breaks. 57 bytes fill
    // exactly 76 characters with no line feed, while 58 give 76, a line feed and 4 more.
    for (int32_t n = 0; n <= 300; ++n) {
        std::string bytes(size_t(n), '\0');
        for (int32_t i = 0; i < n; ++i)
            bytes[size_t(i)] = char((i * 131 + n) & 0xFF);
        Handle source = HandleOf(bytes);
        Handle text = EncodeBase64Handle(source);
        ASSERT_NE(text, nullptr) << n;
        const std::string encoded = Of(text);
        // Lines of 76 characters, one line feed between them and none at the end.
        size_t at = 0;
        while (at < encoded.size()) {
            const size_t end = encoded.find('\n', at);
            if (end == std::string::npos) {
                EXPECT_LE(encoded.size() - at, 76u) << n;
                break;
            }
            EXPECT_EQ(end - at, 76u) << n;
            at = end + 1;
        }
        // back() is undefined on an empty string, which is what n = 0 produces.
        if (!encoded.empty()) {
            EXPECT_NE(encoded.back(), '\n') << n;
        }
        const int32_t sizeBefore = TbHandleGetSize(text);
        Handle back = DecodeBase64Handle(text);
        ASSERT_NE(back, nullptr) << n;
        EXPECT_EQ(Of(back), bytes) << n;
        EXPECT_EQ(TbHandleGetSize(text), sizeBefore) << "the caller's handle keeps its size";
        // The same text on one line decodes alike.
        std::string flat;
        for (char c : encoded)
            if (c != '\n')
                flat += c;
        Handle flatText = HandleOf(flat);
        Handle again = DecodeBase64Handle(flatText);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Of(again), bytes);
        for (Handle h : { source, text, back, flatText, again })
            TbHandleDispose(h);
    }
}

TEST(Base64Handles, EmptyAndBadSources)
{
    // A null source counts as empty data and yields a real handle of size 0, whereas null is the
    // answer to undecodable text.
    Handle empty = EncodeBase64Handle(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(TbHandleGetSize(empty), 0);
    Handle decodedEmpty = DecodeBase64Handle(nullptr);
    ASSERT_NE(decodedEmpty, nullptr);
    EXPECT_EQ(TbHandleGetSize(decodedEmpty), 0);
    Handle bad = HandleOf("not base64!");
    EXPECT_EQ(DecodeBase64Handle(bad), nullptr);
    EXPECT_EQ(Of(bad), "not base64!");
    Handle credentials = HandleOf("dXNlcjpwYXNz");
    Handle plain = DecodeBase64Handle(credentials);
    EXPECT_EQ(Of(plain), "user:pass");
    // The failed decode returned null, so only its source, bad, needs disposing.
    for (Handle h : { empty, decodedEmpty, bad, credentials, plain })
        TbHandleDispose(h);
}

} // namespace
