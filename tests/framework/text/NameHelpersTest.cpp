// Pascal-string, four-character code and file-name helpers.
#include "framework/text/NameHelpers.h"

#include "framework/formats/FormatSettings.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A writable Pascal string, since several helpers edit their argument in place. The length is
// stored in one byte, so text must not exceed 255 characters.
struct P {
    Str255 s;
    explicit P(const std::string& text)
    {
        s[0] = uint8_t(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            s[1 + i] = uint8_t(text[i]);
    }
};

std::string Str(ConstStringPtr s)
{
    return std::string(s + 1, s + 1 + s[0]);
}

class NameHelpers : public ::testing::Test {
protected:
    void TearDown() override
    {
        gIndexedStringServices.DoubleByteScript = [] { return false; };
        SetDoubleByteScript(kTbScriptSystem);
    }
    // Turns two switches together, the service callback and the script setting. TearDown puts both
    // back, so a test that calls this needs no cleanup of its own.
    static void UseDoubleByteText()
    {
        gIndexedStringServices.DoubleByteScript = [] { return true; };
        SetDoubleByteScript(kTbScriptJapanese);
    }
};

TEST_F(NameHelpers, OSTypesAndTheirTexts)
{
    Str255 out;
    // Leading zero bytes are dropped: 0x00414243 gives three characters, and 0 gives an empty
    // string.
    OSTypeToPString(out, 0x00414243);
    EXPECT_EQ(Str(out), "ABC");
    OSTypeToPString(out, 0);
    EXPECT_EQ(out[0], 0);
    OSTypeToPString(out, "TEXT"_os);
    EXPECT_EQ(Str(out), "TEXT");

    EXPECT_EQ(PStringToOSType(P("TEXT").s), uint32_t("TEXT"_os));
    // Fewer than four characters are packed at the low end, so "ABC" becomes 0x00414243 and
    // converts back unchanged. Characters after the fourth are ignored.
    EXPECT_EQ(PStringToOSType(P("ABC").s), 0x00414243u);
    EXPECT_EQ(PStringToOSType(P("ABCDEF").s), uint32_t("ABCD"_os));
    EXPECT_EQ(PStringToOSType(P("").s), 0u);

    const uint8_t text[] = {'x', 'P', 'I', 'C', 'T', 'y'};
    int32_t taken = 0;
    // The end offset is exclusive: offsets 1 to 4 hold PICT, so four bytes are taken.
    EXPECT_EQ(TextToOSType(text, 1, 5, &taken), uint32_t("PICT"_os));
    EXPECT_EQ(taken, 4);
    // An empty range answers 1 and a negative start answers 0. The empty range also has to reset
    // taken from the 4 left by the call before.
    EXPECT_EQ(TextToOSType(text, 3, 3, &taken), 1u);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(TextToOSType(text, -1, 0, &taken), 0u);
}

TEST_F(NameHelpers, APackedCodeNeverCutsATwoByteCharacter)
{
    UseDoubleByteText();
    // 0x82 0xA0 is one character: the fourth byte cannot start it.
    P text(std::string("ABC\x82\xA0"));
    // Packing four bytes would give 0x41424382, with half a character at the end; the result stops
    // at three instead.
    EXPECT_EQ(PStringToOSType(text.s), 0x00414243u);
}

TEST_F(NameHelpers, ClipKeepsWholeCharacters)
{
    P plain("0123456789");
    // The limit counts the length byte too, so 10 leaves room for 9 characters.
    ClipPString(plain.s, 10);
    EXPECT_EQ(plain.s[0], 9);
    P shorter("abc");
    ClipPString(shorter.s, 10);
    EXPECT_EQ(shorter.s[0], 3);

    UseDoubleByteText();
    P mixed(std::string("01234567\x82\xA0"));
    // Nine bytes would end on the lead byte 0x82, so the whole character goes and 8 remain.
    ClipPString(mixed.s, 10);
    EXPECT_EQ(mixed.s[0], 8);
}

TEST_F(NameHelpers, Positions)
{
    // Positions start at 1 and 0 means no match; an empty pattern counts as no match.
    EXPECT_EQ(PosPString(P("").s, P("abc").s), 0);
    EXPECT_EQ(PosPString(P("abc").s, P("abc").s), 1);
    EXPECT_EQ(PosPString(P("c").s, P("abcabc").s), 3);
    EXPECT_EQ(PosPString(P("x").s, P("abc").s), 0);
    EXPECT_EQ(CharPosInPString('b', P("abcb").s), 2);
    EXPECT_EQ(CharPosInPString('z', P("abc").s), 0);

    UseDoubleByteText();
    // The 'A' inside the two-byte character 0x82 'A' is no match.
    P text(std::string("\x82" "AxA"));
    EXPECT_EQ(PosPString(P("A").s, text.s), 4);
    EXPECT_EQ(CharPosInPString('A', text.s), 4);
}

TEST_F(NameHelpers, Placeholders)
{
    Str255 out;
    ReplacePlaceholder(out, P("Delete ^ now?").s, P("file").s);
    EXPECT_EQ(Str(out), "Delete file now?");
    ReplacePlaceholder(out, P("plain").s, P("x").s);
    EXPECT_EQ(Str(out), "plain");
}

TEST_F(NameHelpers, TrimAndClean)
{
    // Outer spaces go and inner ones stay, while the tab and 0x01 become underscores.
    P a(std::string("  a\tb\x01 c  "));
    TrimAndCleanPString(a.s);
    EXPECT_EQ(Str(a.s), "a_b_ c");
    P one(std::string("\x07"));
    TrimAndCleanPString(one.s);
    EXPECT_EQ(Str(one.s), "\x07");
    // A control code in last place is kept, as in the one-character string above.
    P last(std::string("ab\r"));
    TrimAndCleanPString(last.s);
    EXPECT_EQ(Str(last.s), "ab\r");
}

TEST_F(NameHelpers, CaseMapping)
{
    EXPECT_EQ(UpperCaseChar('a'), 'A');
    EXPECT_EQ(LowerCaseChar('Q'), 'q');
    EXPECT_EQ(UpperCaseChar(0x8A), 0x80);  // a with diaeresis
    EXPECT_EQ(LowerCaseChar(0x83), 0x8E);  // E acute
    EXPECT_EQ(UpperCaseChar('1'), '1');
    char bytes[] = "ab\x8E" "c";
    UpperCaseBytes(bytes, 4);
    EXPECT_EQ(std::string(bytes), "AB\x83" "C");
}

TEST_F(NameHelpers, FileExtensions)
{
    // Up to three characters after the dot count as an extension, so "abc.defg" with four stays
    // whole. A bare trailing dot is removed, and the return value is the new length.
    struct Case {
        const char* name;
        const char* stripped;
    } cases[] = {
        {"report.txt", "report"}, {"a.b", "a"}, {"abc.defg", "abc.defg"}, {"name.", "name"}, {"none", "none"},
    };
    for (const Case& c : cases) {
        P name(c.name);
        EXPECT_EQ(StripFileExtension(name.s), int16_t(std::string(c.stripped).size())) << c.name;
        EXPECT_EQ(Str(name.s), c.stripped);
    }
    P name("report.txt");
    // The old extension is replaced, not followed by a second one.
    AppendFileExtension(name.s, "RSR");
    EXPECT_EQ(Str(name.s), "report.RSR");
}

TEST_F(NameHelpers, SafeBaseNames)
{
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"twelve_chars", "twelve_c"},
        {"my file.txt", "my_file"},
        {"a*b?c:d/e\\f.x", "a_b_c_d_e_f"},
        {".hidden", ".hidden"},
        {"short", "short"},
    };
    for (const Case& c : cases) {
        Str255 out;
        SafeFileBaseName(P(c.name).s, out);
        EXPECT_EQ(Str(out), c.safe) << c.name;
    }
    std::string longName(100, 'n');
    Str255 out;
    // The ".x" is dropped and the 100 characters before it are cut to 79.
    SafeFileBaseName(P(longName + ".x").s, out);
    EXPECT_EQ(out[0], 79);
}

std::string FoldText(const std::string& text)
{
    // Folds a copy in place. The new length comes from TransformedTextLength, which reports on the
    // latest transform, so it has to be read before another one runs.
    std::string buffer = text;
    FoldDoubleByteText(reinterpret_cast<uint8_t*>(buffer.data()), int32_t(buffer.size()));
    EXPECT_LE(TransformedTextLength(), int32_t(buffer.size()));
    return buffer.substr(0, size_t(TransformedTextLength()));
}

TEST_F(NameHelpers, NormalizingSingleByteTextKeepsItAndLeavesTheLength)
{
    std::string text = "Caf\x8E x";
    NormalizeSingleByteText(reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size()));
    EXPECT_EQ(text, "Caf\x8E x");
    EXPECT_EQ(TransformedTextLength(), 6);
    // Null with a negative length is taken as no text; the 0 must replace the 6 left by the call
    // before.
    NormalizeSingleByteText(nullptr, -3);
    EXPECT_EQ(TransformedTextLength(), 0);
}

TEST_F(NameHelpers, FoldingSingleByteTextGoesToUpperCase)
{
    struct Case {
        std::string text, folded;
    } const cases[] = {
        { "abc XYZ 123", "ABC XYZ 123" },
        // Mac Roman accented letters that have both cases.
        { "\x8E\x9A\x8A", "\x83\x85\x80" },
        // Sharp s has no single-byte capital and stays.
        { "stra\xA7" "e", "STRA\xA7" "E" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldText(c.text), c.folded) << c.text;
}

class DoubleByteFolding : public NameHelpers {
protected:
    void SetUp() override
    {
        UseDoubleByteText();
        saved_ = CurrentFormatPreferences();
    }
    // The preferences are global and outlive the test, so the saved ones go back here; the base
    // class then leaves double-byte text, which this override would otherwise skip.
    void TearDown() override
    {
        SetFormatPreferences(saved_);
        NameHelpers::TearDown();
    }
    static void UseSetting(int16_t setting)
    {
        // Starts from the current preferences so that only textComparison differs.
        FormatPreferences p = CurrentFormatPreferences();
        p.textComparison = setting;
        SetFormatPreferences(p);
    }
    FormatPreferences saved_;
};

TEST_F(DoubleByteFolding, WidthAndCaseFoldToTheCommonForm)
{
    UseSetting(0);
    struct Case {
        std::string text, folded;
    } const cases[] = {
        // Full-width "A", "b", "7" and the full-width space become single bytes.
        { "\x82\x60\x82\x82\x82\x56\x81\x40", "AB7 " },
        { "ab\x82\x79z", "ABZZ" },
        // Kana stay apart without a kana setting; a kanji is kept whole.
        { "\x82\xA0\x83\x41\x88\x9F", "\x82\xA0\x83\x41\x88\x9F" },
        // A lead byte at the very end stays.
        { "a\x82", "A\x82" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldText(c.text), c.folded);
}

TEST_F(DoubleByteFolding, KanaSettingsFoldHiraganaToKatakana)
{
    // Hiragana map to katakana by their distance from 0x829F: 0x82DD is 0x3E further on and gives
    // 0x8340 + 0x3E = 0x837E. The next one, 0x82DE, would land on 0x837F, which is skipped, so
    // from there one more is added and 0x82F1 ends at 0x8393.
    struct Case {
        std::string text, folded;
    } const cases[] = {
        // The first and last hiragana, and the two sides of the gap at 0x837F.
        { "\x82\x9F", "\x83\x40" },
        { "\x82\xDD", "\x83\x7E" },
        { "\x82\xDE", "\x83\x80" },
        { "\x82\xF1", "\x83\x93" },
        // Katakana stay; width folds as well.
        { "\x83\x41\x82\x60", "\x83\x41" "A" },
    };
    for (int16_t setting : { 10, 11, 12 }) {
        UseSetting(setting);
        for (const Case& c : cases)
            EXPECT_EQ(FoldText(c.text), c.folded) << "setting " << setting;
    }
    // With 130 the hiragana stays as it is, so a nonzero setting alone does not turn kana folding
    // on.
    UseSetting(130);
    EXPECT_EQ(FoldText("\x82\x9F"), "\x82\x9F");
}

} // namespace
