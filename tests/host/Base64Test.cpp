/*
 * Checks the Base64 pair by encoding generated bytes at several line lengths, inspecting the
 * breaks and decoding back, then feeds the decoder good and bad text. A last test starts the XML
 * library and calls curl's global start directly.
 */
#include "host/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Since 37 is odd, the values 11, 48, 85 and so on repeat only after 256 steps, so 300 bytes cover
// every byte value.
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 37 + 11) & 0xFF);
    return s;
}

TEST(HostBase64, LinesHaveTheAskedLengthAndNoFinalLineFeed)
{
    struct Case {
        int32_t lineLength;
        size_t bytes;
    } cases[] = { { 0, 300 }, { 76, 0 }, { 76, 56 }, { 76, 57 }, { 76, 58 }, { 76, 300 }, { 10, 100 } };
    for (const Case& c : cases) {
        const std::string text = HostEncodeBase64(Bytes(c.bytes), c.lineLength);
        // Four characters per started group of three: 57 bytes give 76, exactly one line, while 58
        // give 80, a line and four more.
        EXPECT_EQ(text.size() - std::count(text.begin(), text.end(), '\n'), (c.bytes + 2) / 3 * 4) << c.bytes;
        if (!text.empty()) {
            EXPECT_NE(text.back(), '\n') << c.bytes;
        }
        size_t column = 0;
        for (char ch : text) {
            if (ch == '\n') {
                EXPECT_EQ(column, size_t(c.lineLength)) << "a full line before each break";
                column = 0;
            } else {
                ++column;
            }
        }
        if (c.lineLength == 0)
            EXPECT_EQ(text.find('\n'), std::string::npos);
        else
            EXPECT_LE(column, size_t(c.lineLength));
        std::string back;
        ASSERT_TRUE(HostDecodeBase64(text, back)) << c.bytes;
        EXPECT_EQ(back, Bytes(c.bytes)) << c.bytes;
    }
}

TEST(HostBase64, DecodingAcceptsLayoutAndRefusesOtherText)
{
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        { "", true, "" },
        { " \r\n\t", true, "" },
        { "aGVsbG8=", true, "hello" },
        { "aGVs\r\nbG8=\n", true, "hello" },
        { "aG Vs bG8=", true, "hello" },
        { "aGVsbG8", false, "" },
        { "aGVs*G8=", false, "" },
        { "aGVsbG8=aGVs", false, "" },
    };
    for (const Case& c : cases) {
        // The old content must be gone even after a refusal, as the refused rows expect an empty
        // result.
        std::string bytes = "stale";
        EXPECT_EQ(HostDecodeBase64(c.text, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    std::string bytes;
    // The explicit length keeps the zero inside the string; without it the text would end at
    // "aGVs", which is valid.
    EXPECT_FALSE(HostDecodeBase64(std::string("aGVs\0bG8=", 9), bytes)) << "a zero byte never ends the text early";
}

} // namespace

// The start of the XML library skips the URL library's start for the accessor it
// throws away; any other caller still reaches that library's own start and end.
extern "C" int curl_global_init(long flags);
extern "C" void curl_global_cleanup(void);

TEST(HostXercesStart, TheUrlLibrarysStartStillServesItsOtherCallers)
{
    HostInitializeXerces();
    std::string why;
    EXPECT_TRUE(HostStartXerces(why)) << why;
    EXPECT_EQ(curl_global_init(3), 0); // everything: the library's own start ran
    curl_global_cleanup();
}
