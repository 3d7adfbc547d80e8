/*
 * Checks the conversion between the Windows and Mac character sets, and how bytes are sorted into
 * single ones and halves of two-byte characters. The conversion works in place on a counted run of
 * bytes, while the byte kind depends on script and position.
 */
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, TablesMapTheUpperHalfAsGiven)
{
    struct Case {
        uint8_t ansi, mac;
    } cases[] = {
        {0x80, 0xAD}, {0x81, 0xB0}, {0x8F, 0xB6}, {0xA0, 0xCA}, {0xC4, 0x80}, {0xE9, 0x8E},
        {0xFC, 0x9F}, {0xFF, 0xD8}, {0xDF, 0xA7}, {0x41, 0x41}, {0x00, 0x00}, {0x7F, 0x7F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kAnsiToMac[c.ansi], c.mac) << std::hex << int(c.ansi);
        // Looked up the other way as well, since the two tables must undo each other.
        EXPECT_EQ(kMacToAnsi[c.mac], c.ansi) << std::hex << int(c.mac);
    }
}

TEST(Text, EveryByteRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));
    std::string s = all;
    TbTextFromNative(s.data(), int32_t(s.size()));
    // Without this, a conversion that did nothing would pass the round trip.
    EXPECT_NE(s, all);
    TbTextToNative(s.data(), int32_t(s.size()));
    EXPECT_EQ(s, all);
    TbTextToNative(s.data(), int32_t(s.size()));
    TbTextFromNative(s.data(), int32_t(s.size()));
    EXPECT_EQ(s, all);
}

TEST(Text, ConvertsOnlyTheCountGiven)
{
    char text[] = "\x8E\x8E\x8E";  // Mac e acute, three times
    TbTextToNative(text, 2);
    EXPECT_EQ(std::string(text), "\xE9\xE9\x8E");
    TbTextToNative(text, 0);
    // A null pointer is accepted even with a positive count.
    TbTextToNative(nullptr, 5);
    EXPECT_EQ(std::string(text), "\xE9\xE9\x8E");
}

TEST(Text, ByteKinds)
{
    // Kind 0 is a single byte, -1 the first of a pair and 1 the second. An offset before the text
    // gives 0.
    const char text[] = "a\x82\xA0z\x81";  // a, a pair, z, a first byte at the end
    struct Case {
        int16_t script;
        int32_t offset;
        int16_t kind;
    } cases[] = {
        {kTbScriptJapanese, 0, 0},  {kTbScriptJapanese, 1, -1}, {kTbScriptJapanese, 2, 1},
        {kTbScriptJapanese, 3, 0},  {kTbScriptJapanese, 4, -1}, {kTbScriptJapanese, -1, 0},
        {kTbScriptKorean, 2, 1},    {kTbScriptRoman, 1, 0},     {kTbScriptSystem, 1, 0},
        {kTbScriptCurrent, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbTextByteKind(text, c.offset, c.script), c.kind) << c.script << " @" << c.offset;
    // \xA0 is a first byte in Korean but not in Japanese, so the pairs fall differently.
    const char run[] = "\xA0\xA0\xA0";
    EXPECT_EQ(TbTextByteKind(run, 1, kTbScriptKorean), 1);
    // The same byte changes kind with its place: in Korean 0 and 1 form a pair, so 2 starts
    // another.
    EXPECT_EQ(TbTextByteKind(run, 2, kTbScriptKorean), -1);
    EXPECT_EQ(TbTextByteKind(run, 2, kTbScriptJapanese), 0);
}

}  // namespace
