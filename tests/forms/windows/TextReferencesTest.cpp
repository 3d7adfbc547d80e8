// References in texts: the passes and their limit, literal field values, titles,
// formats, and the program's own variables through the default resolver.
#include "forms/windows/TextReferences.h"

#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Fields of table 2 "Contacts" (its current record) and variables of a fake world.
TextReferenceValue FakeResolver(const TextReference& r, int16_t defaultTable)
{
    // The value of Note looks like a reference itself, which lets a test tell a literal value from
    // one that is read again.
    static const std::map<std::string, std::string> fields = {
        { "Name", "Ann" }, { "Note", "<vSecret>" }, { "Amount", "1234.5" } };
    // The values of vLoop and vRef hold references, so they need more than one pass; vLoop brings
    // itself back each time.
    static const std::map<std::string, std::string> variables = {
        { "vName", "Bob" },     { "vSecret", "hidden" }, { "vLoop", "again <vLoop>" },
        { "vInner", "Name" },   { "<>vShared", "shared" }, { "vRef", "<vName>" } };
    TextReferenceValue v;
    // A table written in the reference wins over the default one, by name or by number. The
    // default counts only when none is written.
    const bool contacts = r.hasTable ? (r.table == "Contacts" || r.table == "2") : defaultTable == 2;
    // Titles are answered before values, so "?[Contacts]Name" gives "Title of Name" and not "Ann".
    // An empty name asks for the table's own title.
    if (r.title && contacts) {
        v.found = true;
        v.text = r.name.empty() ? "Table of contacts" : "Title of " + r.name;
        return v;
    }
    if (contacts && fields.count(r.name)) {
        // Marking the value literal keeps the expansion from looking for references in it; the
        // variables below leave the mark unset.
        v.found = v.literal = true;
        v.text = fields.at(r.name) + (r.hasFormat ? " as " + r.format : "");
        return v;
    }
    // Variables come after fields and only without a table part, so a name written with a table
    // never falls through to a variable.
    if (!r.hasTable && variables.count(r.name)) {
        v.found = true;
        v.text = variables.at(r.name);
    }
    return v;
}

class TextReferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resolver is one shared setting, so it is saved here and put back in TearDown;
        // otherwise later tests would get the fake's answers.
        fSaved = TheTextReferenceResolver();
        TheTextReferenceResolver() = FakeResolver;
    }
    void TearDown() override { TheTextReferenceResolver() = fSaved; }
    TextReferenceResolver fSaved;
};

TEST_F(TextReferencesTest, ReferencesAreReplacedByWhatTheyName)
{
    // An unknown or empty reference vanishes but the spaces around it stay, hence the double
    // spaces. In "<<>vShared>" the inner pair is part of the variable's name, not an empty
    // reference.
    struct Case {
        const char* text;
        int16_t table;
        const char* expanded;
    } cases[] = {
        { "no references at all", 0, "no references at all" },
        { "Hello <vName>!", 0, "Hello Bob!" },
        { "<[Contacts]Amount;###,##0.00>", 0, "1234.5 as ###,##0.00" },
        { "<[2]Name>", 0, "Ann" },
        { "<Name> in the default table", 2, "Ann in the default table" },
        { "<?[Contacts]Name>", 0, "Title of Name" },
        { "<[Contacts]?>", 0, "Table of contacts" },
        { "empty <> goes", 0, "empty  goes" },
        { "unknown <vNothing> goes", 0, "unknown  goes" },
        { "<<>vShared>", 0, "shared" },
        { "a variable's value is read again: <vRef>", 0, "a variable's value is read again: Bob" },
        { "a < without its end", 0, "a < without its end" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandReferences(c.text, c.table), c.expanded) << c.text;
}

TEST_F(TextReferencesTest, AFieldsValueIsShownAsTypedAndNeverReadAgain)
{
    // The fake resolver knows vSecret as "hidden", so a second reading of the note would show that
    // word here.
    EXPECT_EQ(ExpandReferences("note: <[Contacts]Note> and <vName>", 0), "note: <vSecret> and Bob");
}

// Each pass turns "<vLoop>" into "again <vLoop>". After five there are five words and one
// reference, whose removal leaves the trailing space.
TEST_F(TextReferencesTest, AValueHoldingItsOwnReferenceStopsAtThePassLimit)
{
    // One reference at the start: five passes, then the brackets left are removed.
    EXPECT_EQ(ExpandReferences("<vLoop>", 0), "again again again again again ");
}

TEST_F(TextReferencesTest, BlocksAndStringsAreExpandedCountedAndStripped)
{
    const std::string text = "a<vName>b<x>c";
    Handle h = TbHandleNew(int32_t(text.size()));
    std::memcpy(*h, text.data(), text.size());
    // Counting does not ask whether a name is known: <x> counts although nothing resolves it.
    EXPECT_EQ(CountTextReferences(h), 2);
    ExpandTextReferences(h, 0, 0);
    EXPECT_EQ(std::string(*h, size_t(TbHandleGetSize(h))), "aBobbc");
    // Puts the 3 bytes of "<q>" at offset 1, just after the "a"; the handle grows to hold them.
    ASSERT_TRUE(InsertTextAt(3, "<q>", h, 1));
    EXPECT_EQ(std::string(*h, size_t(TbHandleGetSize(h))), "a<q>Bobbc");
    // Stripping removes a reference with its brackets and puts nothing in its place.
    StripTextReferences(h);
    EXPECT_EQ(std::string(*h, size_t(TbHandleGetSize(h))), "aBobbc");
    TbHandleDispose(h);

    Str255 s = { 13, 'H', 'i', ' ', '<', 'v', 'N', 'a', 'm', 'e', '>', ' ', 'y', 'o' };
    // The limit applies to the result: "Hi Bob yo" has 9 characters and is cut to 5, and the
    // length byte follows.
    ExpandReferencesInString(s, 5, 0, 0, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 1), s[0]), "Hi Bo");
}

// With `resolve` a ":list,item" string is first the item of that string list, then
// expanded; without it the text stays as written.
TEST_F(TextReferencesTest, AStringListReferenceIsResolvedOnlyWhenAskedFor)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "strings.rsrc").string();
    TbResFileCreateByName(path);
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_GT(file, 0);
    // A two-byte count of 2, then each string behind its length byte: 3 for "one" and 0x0B, which
    // is 11, for "hi <vName>!". The handle leaves out the literal's closing zero.
    const char bytes[] = "\0\2\3one\x0Bhi <vName>!";
    Handle h = TbHandleNew(sizeof bytes - 1);
    std::memcpy(*h, bytes, sizeof bytes - 1);
    // From here the handle belongs to the resource file, so the test does not dispose of it.
    TbResourceAdd(h, "STR#"_os, 104, nullptr);
    // Items count from 1, so ":104,2" is the second string, whose own reference is then expanded.
    // A lone ":" names no list and stays as written even when resolving is asked for.
    struct Case {
        const char* text;
        bool resolve;
        const char* shown;
    } cases[] = {
        { ":104,2", true, "hi Bob!" },
        { ":104,2", false, ":104,2" },
        { ":104,1", true, "one" },
        { ":", true, ":" },
    };
    for (const Case& c : cases) {
        Str255 s = {};
        s[0] = uint8_t(std::strlen(c.text));
        std::memcpy(s + 1, c.text, s[0]);
        ExpandReferencesInString(s, 255, 0, 0, c.resolve);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 1), s[0]), c.shown) << c.text << " " << c.resolve;
    }
    TbResFileClose(file);
}

// The program's own resolver: process and interprocess variables of the language,
// numbers through the number format; without a database no field is looked for.
class ProgramTextReferencesTest : public interptest::InterpreterFixture {};

// This fixture installs no fake resolver, so the values come from the interpreter's variables set
// below.
TEST_F(ProgramTextReferencesTest, VariablesOfTheProcessAndBetweenProcessesAreShown)
{
    LanguageValueRecord name = MakeText("Zed", 3);
    SetProcessVariable(PString("vName"), name);
    LanguageValueRecord count = MakeLong(42);
    SetProcessVariable(PString("vCount"), count);
    EXPECT_EQ(ExpandReferences("<vName> has <vCount>; <vMissing>.", 0), "Zed has 42; .");
    EXPECT_EQ(ExpandReferences("<[Table]Field>", 0), "") << "no database is open";
}

// Dates and times take the display format the format's digits number; 8-byte integers
// show all their digits.
TEST_F(ProgramTextReferencesTest, DatesTimesAndEightByteIntegersShowTheirValues)
{
    // The arguments are day, month, year: the ninth of March.
    LanguageValueRecord date = MakeDate(9, 3, 2026);
    SetProcessVariable(PString("vDay"), date);
    // 3725 seconds are 3600 + 120 + 5, or 1:02:05. Format 2 leaves the seconds out, and format 7
    // the leading zeros.
    LanguageValueRecord time = MakeTime(3725);
    SetProcessVariable(PString("vAt"), time);
    // Larger than 32 bits can hold; cut to its low 32 bits it would show as 705032704.
    LanguageValueRecord big = MakeLong8(int64_t(5000000000));
    SetProcessVariable(PString("vBig"), big);
    // The long format has room for all ten digits and adds no padding. The short one has four
    // places, and the overflow fills each of them with "<" instead of showing part of the number.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        { "<vDay;8>", "2026-03-09T00:00:00" },
        { "<vAt;2>", "01:02" },
        { "<vAt>", "01:02:05" },
        { "<vAt;7>", "1:2:5" },
        { "<vBig>", "5000000000" },
        { "[<vBig;###########0>]", "[5000000000]" },
        { "<vBig;###0>", "<<<<" }, // too long for its format
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandReferences(c.text, 0), c.shown) << c.text;
}

TEST(TextReferenceParse, FormatTitleAndTablePartsAreSplitOff)
{
    // The parser takes the text between the outer brackets, without them. The leading "?" sets the
    // title mark, the square brackets give the table, and what follows the semicolon is the
    // format.
    const TextReference r = ParseTextReference("?[Contacts]Amount;###.00");
    EXPECT_TRUE(r.title);
    EXPECT_TRUE(r.hasTable);
    EXPECT_EQ(r.table, "Contacts");
    EXPECT_EQ(r.name, "Amount");
    EXPECT_TRUE(r.hasFormat);
    EXPECT_EQ(r.format, "###.00");
    const TextReference v = ParseTextReference(std::string(100, 'v'));
    EXPECT_EQ(v.name.size(), 80u) << "the reference proper is cut to 80 characters";
}

} // namespace
