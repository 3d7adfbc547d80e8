/*
 * Checks how Mac Roman text is turned into bytes for HTML and URLs, against exact expected
 * strings. A byte first goes through the table the character set selects, and the mode then
 * decides whether the result is written raw, as a decimal HTML reference or as a percent escape.
 * The outcome also depends on shared state: the extended-characters switch, the web settings and
 * the lead byte table. Each test therefore sets the state it relies on before it encodes.
 */
#include "net/web/WebTextEncoding.h"

#include "tests/net/web/WebFixture.h"

namespace {

using namespace webtest;
using WebTextEncodingTest = WebFixture;

// The length is passed explicitly, so the encoder gets the exact byte count and an empty string
// arrives as length 0.
std::string Encode(const std::string& text, int16_t mode, int32_t set)
{
    return Take(EncodeWebText(text.data(), int32_t(text.size()), mode, set));
}

TEST_F(WebTextEncodingTest, TheShippedIsoTablesMapMacRomanAndLatin1)
{
    // These stop the test if a table is absent, because both are indexed directly below.
    ASSERT_TRUE(WebIsoTableLoaded(0)) << "'ISO ' 0 is shipped with the program";
    ASSERT_TRUE(WebIsoTableLoaded(1)) << "'ISO ' 1 is shipped with the program";
    // Table 0 is indexed by the Mac byte and gives the web byte; table 1 goes the other way.
    const uint8_t* out = WebIsoTable(0);
    const uint8_t* in = WebIsoTable(1);
    struct Case {
        uint8_t mac;
        uint8_t iso;
        const char* what;
    } cases[] = {
        { 'A', 'A', "ASCII" },        { 0x8E, 0xE9, "e acute" },  { 0x8A, 0xE4, "a umlaut" },
        { 0xA7, 0xDF, "sharp s" },    { 0xCA, 0xA0, "no-break space" },
        { 0xAA, 0x99, "trade mark, as browsers read ISO-8859-1" }, { 0xDB, 0x80, "euro sign" },
    };
    for (const Case& c : cases) {
        // Each pair is checked in both directions: out[0x8E] must be 0xE9 and in[0xE9] must be
        // 0x8E.
        EXPECT_EQ(out[c.mac], c.iso) << c.what;
        EXPECT_EQ(in[c.iso], c.mac) << c.what;
    }
    // A character without a counterpart becomes '?', so the two tables are not full inverses of
    // each other.
    EXPECT_EQ(out[0xBD], '?') << "omega has no Latin-1 form";
    EXPECT_EQ(in[0xD7], '?') << "the multiplication sign has no Mac Roman form";
}

TEST_F(WebTextEncodingTest, ModesEscapeForHtmlAndUrls)
{
    // Escapes carry the converted byte, not the Mac one: 0x8E becomes 0xE9, written as &#233;
    // (decimal) in HTML and %E9 in a URL. With extended on, HTML leaves 0x8E both unconverted and
    // unescaped.
    struct Case {
        const char* what;
        std::string text;
        int16_t mode;
        int32_t set;
        bool extended;
        std::string encoded;
    } cases[] = {
        { "HTML specials", "a<b", kWebEncodeHtml, 0, false, "a&#60;b" },
        { "HTML quotes, percent, ampersand, equals", "\"%&=>", kWebEncodeHtml, 0, false, "&#34;&#37;&#38;&#61;&#62;" },
        { "HTML accented letter", "caf\x8E", kWebEncodeHtml, 0, false, "caf&#233;" },
        { "HTML with xchr: the raw system byte", "caf\x8E", kWebEncodeHtml, 0, true, "caf\x8E" },
        { "HTML with xchr still escapes <", "<\x8E", kWebEncodeHtml, 0, true, "&#60;\x8E" },
        { "URL blank, colon, slash", "a b:/c", kWebEncodeUrl, 0, false, "a%20b%3A/c" },
        { "URL specials", "\"%&<=>", kWebEncodeUrl, 0, false, "%22%25%26%3C%3D%3E" },
        { "URL accented letter in ISO-8859-1", "\x8E", kWebEncodeUrl, 0, false, "%E9" },
        { "URL ignores xchr", "\x8E", kWebEncodeUrl, 0, true, "%E9" },
        { "conversion only", "a<b \x8E", kWebEncodeConvertOnly, 0, false, "a<b \xE9" },
        { "double-byte sets pass single bytes", "a<\x8E", kWebEncodeConvertOnly, 2, false, "a<\x8E" },
        { "an unknown mode writes nothing", "abc", 3, 0, false, "" },
        { "empty input", "", kWebEncodeHtml, 0, false, "" },
    };
    for (const Case& c : cases) {
        // Set for every row, so a true from one row does not leak into the next.
        SetExtendedCharacters(c.extended);
        EXPECT_EQ(Encode(c.text, c.mode, c.set), c.encoded) << c.what;
    }
    // The table's empty row passes a non-null pointer; this call covers a null one with length 0.
    // The caller disposes of the handle.
    Handle empty = EncodeWebText(nullptr, 0, kWebEncodeHtml, 0);
    ASSERT_NE(empty, nullptr) << "an empty input gives an empty handle";
    EXPECT_EQ(TbHandleGetSize(empty), 0);
    TbHandleDispose(empty);
}

TEST_F(WebTextEncodingTest, OtherSetsGoThroughTheToWebTableUnescapedInMode5)
{
    uint8_t* toWeb = TheWebSettings().toWeb;
    // Start from the identity, so only the three entries changed below can alter the output.
    for (int i = 0; i < 256; ++i)
        toWeb[i] = uint8_t(i);
    toWeb['a'] = 'A';
    toWeb[0x8E] = 0xC9;
    toWeb['<'] = '[';
    EXPECT_EQ(Encode("a<\x8E", kWebEncodeConvertOnly, kWebUserDefinedCharset), "A[\xC9");
    // The table is applied before the escape: 0x8E maps to 0xC9, which is 201 in decimal.
    EXPECT_EQ(Encode("a\x8E", kWebEncodeHtml, kWebUserDefinedCharset), "A&#201;");
    // ConvertToWebCharset takes no set argument; it follows characterSet in the settings.
    TheWebSettings().characterSet = kWebUserDefinedCharset;
    EXPECT_EQ(Take(ConvertToWebCharset("a<\x8E", 3)), "A[\xC9");
    // The source handle is still the test's to dispose of after the conversion.
    Handle source = HandleOf("aa");
    EXPECT_EQ(Take(ConvertHandleToWebCharset(source)), "AA");
    TbHandleDispose(source);
    TheWebSettings().characterSet = 0;
    // The toWeb entry for 'a' is still 'A' here, so the unchanged 'a' shows that set 0 does not
    // use that table.
    EXPECT_EQ(Take(ConvertToWebCharset("a\x8E", 2)), "a\xE9");
    TheWebSettings().characterSet = 1;
    EXPECT_EQ(Take(ConvertToWebCharset("a\x8E", 2)), "a\x8E");
}

TEST_F(WebTextEncodingTest, TwoByteCharactersStayWholeAndALastLeadByteIsOneByte)
{
    BuildLeadByteTable(1); // the Japanese script's Shift_JIS
    // The rows below mean nothing unless the table classes these bytes this way.
    ASSERT_TRUE(IsWebLeadByte(0x82));
    ASSERT_FALSE(IsWebLeadByte('a'));
    ASSERT_FALSE(IsWebLeadByte(0xA0)) << "half-width katakana are single bytes";
    // With extended characters off, a lone lead byte in HTML is escaped like any other high byte:
    // 0x82 gives &#130;.
    SetExtendedCharacters(false);
    struct Case {
        const char* what;
        std::string text;
        int16_t mode;
        std::string encoded;
    } cases[] = {
        { "URL: two escapes of the raw bytes", "\x82\xA0", kWebEncodeUrl, "%82%A0" },
        { "URL: a second byte that looks like a blank", "\x81\x40=", kWebEncodeUrl, "%81%40%3D" },
        { "HTML: the pair unchanged", "<\x82\xA0>", kWebEncodeHtml, "&#60;\x82\xA0&#62;" },
        { "a lead byte at the end, URL", "a\x82", kWebEncodeUrl, "a%82" },
        { "a lead byte at the end, HTML", "a\x82", kWebEncodeHtml, "a&#130;" },
        { "a lead byte at the end, conversion", "\x82", kWebEncodeConvertOnly, "\x82" },
    };
    for (const Case& c : cases) {
        // The text alone in a block of its own size: a read past its end is caught.
        std::vector<char> exact(c.text.begin(), c.text.end());
        // The vector has no terminator after the text, unlike std::string, so a lead byte in last
        // place has nothing behind it to read.
        Handle h = EncodeWebText(exact.data(), int32_t(exact.size()), c.mode, 1);
        EXPECT_EQ(Take(h), c.encoded) << c.what;
    }
}

} // namespace
