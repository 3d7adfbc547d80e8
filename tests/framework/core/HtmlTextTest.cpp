/*
 * Checks the conversion of single characters, colours and whole strings to HTML text. HtmlEntityOf
 * and HtmlColorOf answer a pointer into one shared buffer, so a result has to be read before the
 * next such call, while WriteHtmlText puts a string onto a stream and leaves that buffer as it
 * was. Tables pair each input with the markup expected for it. The fixture's helper writes through
 * a handle-backed stream and reads the bytes back from the handle.
 */
#include "framework/core/HtmlText.h"

#include "framework/core/VString.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VPtrStream.h"
#include "tests/framework/files/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads a Pascal string: p[0] is the length and the characters start at p[1]. For "red" the length
// is 3 and the zero byte is looked for at p[4]. The answer is a copy, so it outlives a later
// conversion into the shared buffer.
std::string Text(ConstStringPtr p)
{
    EXPECT_EQ(p[1 + p[0]], 0) << "zero byte after the characters";
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

TEST(HtmlTextTest, EntityOfCharacter)
{
    struct Case {
        char32_t c;
        const char* html;
    };
    // Codes below 32 are written by number except 13, which becomes a line break. From 32 to 127 a
    // character without a name passes through as it is, and from 128 on it gets its decimal code,
    // as 0x3042 gives 12354.
    const std::vector<Case> cases = {
        {233, "&eacute;"}, {'<', "&lt;"},      {'>', "&gt;"},           {'&', "&amp;"},
        {'"', "&quot;"},   {'A', "A"},         {' ', " "},              {127, "\x7f"},
        {13, "<br>"},      {10, "&#10;"},      {0, "&#0;"},             {31, "&#31;"},
        {128, "&#128;"},   {160, "&nbsp;"},    {255, "&yuml;"},         {913, "&Alpha;"},
        {945, "&alpha;"},  {930, "&#930;"},    {977, "&thetasym;"},     {8364, "&euro;"},
        {9830, "&diams;"}, {9831, "&#9831;"},  {0x3042, "&#12354;"},    {0xD83D, "&#55357;"},
        {0xFFFF, "&#65535;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(HtmlEntityOf(char16_t(c.c))), c.html) << unsigned(c.c);
        EXPECT_EQ(Text(HtmlEntityOfCodePoint(c.c)), c.html) << unsigned(c.c);
    }
    // This code does not fit in a char16_t, so only the code point form can be asked; 0x1F600 is
    // 128512.
    EXPECT_EQ(Text(HtmlEntityOfCodePoint(0x1F600)), "&#128512;");
}

TEST(HtmlTextTest, ResultIsSharedUntilTheNextCall)
{
    ConstStringPtr first = HtmlEntityOf(u'<');
    ConstStringPtr second = HtmlColorOf(0x0000FF, false);
    // The second call has written over the first result, so first now reads as the colour and no
    // longer as the entity.
    EXPECT_EQ(first, second);
    EXPECT_EQ(Text(first), "red");
}

TEST(HtmlTextTest, ColorOf)
{
    struct Case {
        uint8_t red, green, blue;
        bool quote;
        const char* html;
    };
    const std::vector<Case> cases = {
        {255, 0, 0, false, "red"},
        {255, 0, 0, true, "red"}, // names are never quoted
        {0, 255, 255, false, "aqua"}, // before "cyan"
        {255, 0, 255, false, "fuchsia"}, // before "magenta"
        {0, 0, 0, false, "black"},
        {255, 255, 255, true, "white"},
        {0xD3, 0xD3, 0xD3, false, "lightgrey"},
        {0x80, 0x80, 0x80, false, "gray"},
        {0x9A, 0xCD, 0x32, false, "yellowgreen"},
        {1, 2, 3, true, "\"#010203\""},
        {1, 2, 3, false, "#010203"},
        {0xAB, 0xCD, 0xEF, false, "#ABCDEF"},
        {254, 0, 0, false, "#FE0000"},
    };
    for (const Case& c : cases) {
        // Red sits in the lowest byte, then green, then blue: 1, 2, 3 makes 0x030201, while the
        // text lists red first as #010203.
        const uint32_t colour = c.red | (uint32_t(c.green) << 8) | (uint32_t(c.blue) << 16);
        EXPECT_EQ(Text(HtmlColorOf(colour, c.quote)), c.html) << c.html;
    }
    // The top byte is not part of the colour.
    EXPECT_EQ(Text(HtmlColorOf(0xFF0000FF, true)), "red");
}

class WriteHtmlTextTest : public WithMemoryMgr {
protected:
    // Sends the text through WriteHtmlText into a new handle and answers the bytes that arrived
    // there. The stream is closed before the handle is read.
    std::string Written(const VString& text, int16_t expectedError = 0)
    {
        Handle h = Track(gMemoryMgr->NewEmptyHandle());
        VHandleStream stream(h);
        EXPECT_EQ(stream.OpenWriting(), 0);
        EXPECT_EQ(WriteHtmlText(text, &stream), expectedError);
        EXPECT_EQ(stream.CloseWriting(true), 0);
        const std::vector<uint8_t> bytes = BytesOf(h);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(WriteHtmlTextTest, EveryCharacterInItsEscapedForm)
{
    struct Case {
        std::u16string text;
        const char* html;
    };
    const std::vector<Case> cases = {
        {u"", ""},
        {u"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {u"caf\u00e9\r\nx", "caf&eacute;<br>&#10;x"},
        {u"\u3042\u20ac", "&#12354;&euro;"},
        // A surrogate pair is one character; halves on their own keep their codes.
        {u"\U0001F600", "&#128512;"},
        {std::u16string{u'\xD83D', u'x'}, "&#55357;x"},
        {std::u16string{u'\xDE00', u'\xD83D'}, "&#56832;&#55357;"},
        {std::u16string{u'a', u'\0', u'b'}, "a&#0;b"},
    };
    for (const Case& c : cases) {
        // The text is built from a counted run of UTF-16 units and not up to a terminator, so the
        // zero unit in the last case stays a character.
        VStr<255> text;
        text.FromUniChars(c.text.data(), 0, int32_t(c.text.size()));
        EXPECT_EQ(Written(text), c.html);
    }
}

TEST_F(WriteHtmlTextTest, EightBitStringsAreConvertedFirst)
{
    VAnsiStr<255> ansi;
    const uint8_t bytes[] = {'<', 0xE9, '>'}; // e acute in the ANSI set
    ansi.FromBytes(bytes, 0, 3, kCharSetAnsi);
    EXPECT_EQ(Written(ansi), "&lt;&eacute;&gt;");
}

TEST_F(WriteHtmlTextTest, LeavesTheSharedResultAlone)
{
    ConstStringPtr result = HtmlColorOf(0x0000FF, false);
    VStr<255> text("<&>");
    // Three entities are produced here, so they must not pass through the shared buffer, or the
    // colour behind result would be lost.
    EXPECT_EQ(Written(text), "&lt;&amp;&gt;");
    EXPECT_EQ(Text(result), "red");
}

TEST_F(WriteHtmlTextTest, AnswersTheStreamError)
{
    const uint8_t block[4] = {};
    VPtrStream readOnly(block, 4);
    VStr<255> text("ab");
    const int16_t error = WriteHtmlText(text, &readOnly);
    EXPECT_NE(error, 0);
    // A further write on the same stream answers the same code, which shows that WriteHtmlText
    // passed on the stream's error and not one of its own.
    EXPECT_EQ(error, readOnly.PutBytes("x", 1)) << "the stream's kept error";
}

} // namespace
