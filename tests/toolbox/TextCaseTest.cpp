// Mac Roman case mapping.
#include "toolbox/TextCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCase, LettersOfBothCases)
{
    std::string text = "abc XYZ \x8A\x8E\xBF 1!";
    TbTextCaseFold(text.data(), int32_t(text.size()), 1);
    EXPECT_EQ(text, "ABC XYZ \x80\x83\xAF 1!");
    TbTextCaseFold(text.data(), int32_t(text.size()), 0);
    EXPECT_EQ(text, "abc xyz \x8A\x8E\xBF 1!");
}

TEST(TextCase, TwoByteCharactersStayAsTheyAre)
{
    // 0x82 starts a two-byte character in the Japanese script; its second byte is 'a'.
    std::string text = "a\x82" "ab";
    TbTextCaseFold(text.data(), int32_t(text.size()), 1, kTbScriptJapanese);
    EXPECT_EQ(text, "A\x82" "aB");
}

} // namespace
