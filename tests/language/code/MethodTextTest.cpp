// Method text: the run-time tokeniser and the editors' line parser over the shipped
// word lists and a small structure, tokens back to text, and the round trip of every
// token kind through text.
#include "tests/language/code/MethodTextFixture.h"

#include "app/CharacterOrder.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/MethodCodeServices.h"

#include "app/services/SettingsServices.h"
#include "tests/toolbox/PortTestSupport.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace codetest {
namespace {

using Tokens = std::vector<std::string>;

// A source line and the tokens expected from it, each token written as a word for its kind
// followed by its value. "field 1.3 2 1" is field 3 of table 1 with the path steps 2 and 1 below
// it, and "op 0" is an operator by its number.
struct TextCase {
    const char* text;
    Tokens tokens;
};

class TokeniserTest : public MethodTextFixture {};

TEST_F(TokeniserTest, TextBecomesTheTokensOfTheLanguage)
{
    const std::string comment100(100, 'c');
    // Rows that look alike fix where one lexeme ends. "a<<" at the end of the text is the single
    // operator 21, but in "a<<>b" the same two characters become two operators 4 followed by
    // operator 5. A name may run on through a colon and a space, as in "a: b", while ":=" ends it.
    const TextCase cases[] = {
        {"a:=b", {"var a", "kind 7", "var b"}},
        {"a: b", {"var a: b"}},
        {": (x)", {"kind 20", "kind 4", "var x", "kind 5"}},
        {"${1}", {"param -1", "kind 24", "real 1", "kind 25"}},
        {"$12", {"param 12"}},
        {"$x 1", {"local x 1"}},
        {"$", {"param 0"}},
        {"◊shared", {"ipvar shared"}},
        {"0x1F", {"long 31"}},
        {"1.5", {"real 1.5"}},
        {"1e5", {"real 100000"}},
        {"[Customers]", {"field 1.0"}},
        {"[Customers]Nope", {"text [Customers]Nope"}},
        {"[Nowhere]Age", {"text [Nowhere]Age"}},
        {"[Customers]Age:=[Invoices]Total*2", {"field 1.2", "kind 7", "field 2.1", "op 3", "real 2"}},
        {"[Customers]Orders'Lines'Qty", {"field 1.3 2 1"}},
        {"[Customers]Orders'Nope", {"text [Customers]Orders'Nope"}},
        {"[Customers]Age'Qty", {"text [Customers]Age'Qty"}},
        {"\"no end", {"str no end"}},
        {"a<<", {"var a", "op 21"}},
        {"a<<>b", {"var a", "op 4", "op 4", "op 5", "var b"}},
        {"a\\\\b\\c", {"var a", "op 21", "var b", "op 16", "var c"}},
        {"x->y»z", {"var x", "kind 28", "var y", "kind 28", "var z"}},
        {"a†+b†-c††d", {"var a", "op 22", "var b", "op 23", "var c", "op 24", "var d"}},
        {"a?+b??c?d", {"var a", "op 22", "var b", "op 24", "var c", "op 24", "var d"}},
        {"a & b | c", {"var a", "op 8", "var b", "op 9", "var c"}},
        {"a^|b^c~d%e±f", {"var a", "op 18", "var b", "op 10", "var c", "op 19", "var d", "op 17", "var e", "op 13", "var f"}},
        {"a<=b>=c*+d*/e//f>>g", {"var a", "op 11", "var b", "op 12", "var c", "op 14", "var d", "op 15", "var e", "op 20", "var f", "op 20", "var g"}},
        {"≤1≥§\"v\"", {"kind 33", "real 1", "kind 34", "kind 12", "str v"}},
        {"If(a=1)", {"kind 16", "kind 4", "var a", "op 6", "real 1", "kind 5"}},
        {"End if", {"kind 18"}},
        {"Case of", {"kind 19"}},
        {"SAVE RECORD", {"cmd 53"}},
        {"save record", {"cmd 53"}},
        {"Current process", {"cmd 322"}},
        {"CREATE REC@", {"cmd 68"}},
        {"Compute(1;2)", {"method Compute", "kind 4", "real 1", "kind 6", "real 2", "kind 5"}},
        {"†01:02:03†", {"time 3723"}},
        {"a:=1 `note", {"var a", "kind 7", "real 1", "comment note"}},
        {"thisnameislongerthanthirtyonecharacters", {"text thisnameislongerthanthirtyonecharacters"}},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Tokenise(c.text), c.tokens) << c.text;
    // The run-time tokeniser keeps the first 80 of the 100 characters and adds no second token for
    // the other 20. The line parser treats the same excess differently: it goes on in further
    // tokens.
    EXPECT_EQ(Tokenise("`" + comment100), Tokens{"comment " + comment100.substr(0, 80)});
    // The closing quote lies beyond the cut and must still be consumed: a rest left over after the
    // 80 characters would show as further tokens.
    EXPECT_EQ(Tokenise("\"" + comment100 + "\""), Tokens{"str " + comment100.substr(0, 80)});
}

TEST_F(TokeniserTest, FieldsOfTheDefaultTableAndNumberedReferences)
{
    // With a default table passed and the third argument left out, a field without brackets is
    // stored with table number 0, so the token stays relative to whichever table is the default
    // when it is used.
    EXPECT_EQ(Tokenise("Age:=Name", Customers()), (Tokens{"field 0.2", "kind 7", "field 0.1"}));
    // Not unbound: the calling process's default table.
    gInterpreterServices.DefaultTable = [] { return int16_t(1); };
    // With false as the third argument the number from the DefaultTable service is written into
    // the token: "field 1.2" where the call above gave "field 0.2". The service has to be replaced
    // before this call.
    EXPECT_EQ(Tokenise("Age", Customers(), false), Tokens{"field 1.2"});
    // The path below the field is kept in the same way: Orders is field 3 of table 1 and Item is
    // step 1 below it.
    EXPECT_EQ(Tokenise("Orders'Item", Customers(), false), Tokens{"field 1.3 1"});

    // Named constants: by a coded reference to their list's item.
    const std::string coded = "constant " + std::string("\x02\x02\x00\x04\x00", 5);
    // A constant's name and its coded form "‘k2;4‘" must give the same five bytes. The length 5 is
    // passed to std::string explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    EXPECT_EQ(Tokenise("Smallest Long"), Tokens{coded});
    EXPECT_EQ(Tokenise("‘k2;4‘"), Tokens{coded});
    // The closing quote mark may be missing. Both numbers are stored as 16 bits with the low byte
    // first, so -7, which is 0xFFF9, appears as F9 FF.
    EXPECT_EQ(Tokenise("‘3;-7"), Tokens{"routine " + std::string("\x02\x03\x00\xF9\xFF", 5)});

    uint8_t token[kTokenBufferSize];
    ParseFieldReferenceText(reinterpret_cast<const uint8_t*>("\x0F[Customers]Age"), token);
    EXPECT_EQ(Describe(token), "field 1.2");
    // The literal is split after the length byte because "a" is a hexadecimal digit: written as
    // one literal, the escape would read on and become \x05a.
    ParseFieldReferenceText(reinterpret_cast<const uint8_t*>("\x05" "a:= 1"), token);
    // Not a field: the kind stays, field, table and path count are 0.
    EXPECT_EQ(token[0], kTokProcessVariable);
    // The bytes are joined by OR, so one comparison with 0 proves all six are zero: a single bit
    // set in one of them would make the result non-zero.
    EXPECT_EQ(token[2] | token[3] | token[4] | token[5] | token[6] | token[7], 0);
    ParseFieldReferenceText(reinterpret_cast<const uint8_t*>("\x08[Nope]Ag"), token);
    EXPECT_EQ(token[0], kTokTextLine);
    int16_t fieldTablePath[3];
    // The three 16-bit values are copied out of the byte buffer rather than read through a cast
    // pointer, which would break the aliasing rules.
    std::memcpy(fieldTablePath, token + 2, 6);
    EXPECT_EQ(fieldTablePath[0] | fieldTablePath[1] | fieldTablePath[2], 0);
}

// The limit counts the steps below the first field. S1 to S6 is field 1 with five steps and still
// fits in a field token; adding S7 makes six, and the complete reference becomes a text token
// instead of a shortened path, which would point to another field.
TEST_F(TokeniserTest, APathOfMoreThanFiveStepsIsKeptAsText)
{
    // Table 3 "Deep": S1 holds S2 ... holds S7, which holds X.
    Handle inner = NewFieldArray(0, {FieldDesc{kFieldLongValue}});
    SetFieldName(inner, 1, "X");
    // The structure is built from the inside out, since each level needs the finished array of the
    // level below as its subtable. The loop runs from 7 down to 1, so the array made last is the
    // one named S1, and it alone is made with table number 3.
    for (int level = 7; level >= 1; --level) {
        FieldDesc sub{kFieldSubtable};
        sub.subtable = inner;
        inner = NewFieldArray(level == 1 ? 3 : 0, {sub});
        SetFieldName(inner, 1, "S" + std::to_string(level));
    }
    // The entry has to land in third place: the expected tokens and the name function below both
    // refer to this table as number 3.
    TableEntries().push_back(TableEntry{inner, nullptr, 0});
    // The name is returned as a Pascal string with its length in the first byte. The length is set
    // to 0 first, so a number outside 1 to 3 gives an empty name and does not index the array.
    gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
        const char* names[] = {"", "Customers", "Invoices", "Deep"};
        out[0] = 0;
        if (table >= 1 && table <= 3) {
            out[0] = uint8_t(std::strlen(names[table]));
            std::memcpy(out + 1, names[table], out[0]);
        }
    };
    EXPECT_EQ(Tokenise("[Deep]S1'S2'S3'S4'S5'S6"), Tokens{"field 3.1 1 1 1 1 1"});
    EXPECT_EQ(Tokenise("[Deep]S1'S2'S3'S4'S5'S6'S7"), Tokens{"text [Deep]S1'S2'S3'S4'S5'S6'S7"});
    // The line parser keeps the same limit. This reference ends in the plain field X, so the
    // number of steps is what turns it into text, not the fact that it stops at a subtable.
    EXPECT_EQ(Parse("[Deep]S1'S2'S3'S4'S5'S6'S7'X"), Tokens{"text [Deep]S1'S2'S3'S4'S5'S6'S7'X"});
}

TEST_F(TokeniserTest, TheOutputLineKeepsItsFirstWordAndIsCutToItsTokens)
{
    Handle line = TbHandleNew(64);
    // The handle starts out larger than the result needs and full of non-zero bytes, so what the
    // tokeniser leaves unwritten does not pass for a cleared line by chance.
    std::memset(*line, 0x55, 64);
    const int16_t mark = 77;
    // The first two bytes of a line belong to the caller. The tokeniser has to write the rest of
    // the header and the tokens without touching them, and the value 77 read back below proves it.
    std::memcpy(*line, &mark, 2);
    const char text[] = "a:=1";
    Handle h = TbHandleNew(4);
    // Only the four characters are copied, without the terminating zero, so the tokeniser depends
    // on the length it is given and on the size of the handle.
    std::memcpy(*h, text, 4);
    TokeniseText(nullptr, line, h, 4, true);
    EXPECT_EQ(LineTokens(line), (Tokens{"var a", "kind 7", "real 1"}));
    int16_t first;
    std::memcpy(&first, *line, 2);
    EXPECT_EQ(first, mark);
    // The 64 bytes are cut to the header, the tokens and the fixed spare space behind them. Code
    // that adds up line sizes can count on this sum.
    EXPECT_EQ(TbHandleGetSize(line), kLineHeaderSize + LineTokenLength(line) + kLineSpare);
    // A length beyond the text reads only the text.
    TokeniseText(nullptr, line, h, 4000, true);
    EXPECT_EQ(LineTokens(line).size(), 3u);
    TbHandleDispose(h);
    TbHandleDispose(line);
}

// The search ignores case, and "@" stands for any run of characters at the end, in the middle or
// at the start of the name. A pattern with "@" at the start gives the index no leading letters to
// go by and must still find its command. An unknown or empty name gives 0.
TEST_F(TokeniserTest, CommandsAreFoundThroughTheSortedIndexOfTheStart)
{
    // The index has to be built before the first search. If it were empty, each row would fail
    // with 0, so the assertion below reports that cause first.
    BuildNameTables();
    ASSERT_FALSE(CommandNameIndex().empty()) << "the shipped command names";
    struct CommandCase {
        const char* name;
        int16_t number;
    };
    const CommandCase cases[] = {
        {"SAVE RECORD", 53}, {"save record", 53}, {"Random", 100}, {"True", 214}, {"BRING TO FRONT", 326},
        {"CREATE REC@", 68}, {"C@ RECORD", 68}, {"@TRANSACTION", 239}, {"Nope", 0}, {"", 0},
    };
    for (const CommandCase& c : cases) {
        // FindCommandByName takes a Pascal string: the length goes into the first byte and the
        // characters follow without a terminating zero. For the empty name only the length byte 0
        // counts.
        uint8_t name[256];
        name[0] = uint8_t(std::strlen(c.name));
        std::memcpy(name + 1, c.name, name[0]);
        EXPECT_EQ(FindCommandByName(name), c.number) << c.name;
    }
}

class LineParserTest : public MethodTextFixture {};

TEST_F(LineParserTest, TheEditorsRulesAndTheirStatus)
{
    struct ParseCase {
        const char* text;
        Tokens tokens;
        uint8_t status;
    };
    // The parser is stricter than the run-time tokeniser in some places and more lenient in
    // others. An exponent needs its sign: "1e+5" is a real, "1e5" a variable. A comma between
    // digits is passed over, so "1,5" is 15. An unknown or incomplete escape such as \q or \x1
    // keeps its backslash. A reference that ends at the subtable Lines is kept as text with status
    // 0, while an unfinished "[Customers" is reported as a bad reference.
    const ParseCase cases[] = {
        {"a := 1 ` note", {"var a", "kind 7", "real 1", "comment  note"}, 0},
        {"x?y", {"var x", "var y"}, kParseLoneQuestionMark},
        {"T]F", {"var T]F"}, 0},
        {"a[Customers]Age", {"text a[Customers]Age"}, kParseBadFieldReference},
        {"[Customers", {"text [Customers"}, kParseBadFieldReference},
        {"1e5", {"var 1e5"}, 0},
        {"1e+5", {"real 100000"}, 0},
        {"2.5E-3", {"real 0.0025000000000000001"}, 0},
        {"1e+", {"var 1e+"}, 0},
        {"0x10", {"long 16"}, 0},
        {"1,5", {"real 15"}, 0},
        {"\"a\\tb\"", {"str a\tb"}, 0},
        {"\"a\\qb\"", {"str a\\qb"}, 0},
        {"\"\\x01\\X7e\\n\\R\\\"\\\\\\'\\?\"", {"str \x01~\n\r\"\\'?"}, 0},
        {"\"\\x1\"", {"str \\x1"}, 0},
        {"[Customers]Orders'Lines", {"text [Customers]Orders'Lines"}, 0},
        {"[Customers]Orders'Lines'Qty", {"field 1.3 2 1"}, 0},
        {"$a$b", {"local a", "local b"}, 0},
        {"$ 7", {"param 7"}, 0},
        {"!1/2/2003x", {"text !1/2/2003", "var x"}, 0},
        {"†12:00:00:00:00†", {"text †12:00:00:00", "var :00", "time 0"}, 0},
        {"a~b", {"var a", "op 19", "var b"}, 0},
        {"thisnameislongerthanthirtyonecharacters", {"text thisnameislongerthanthirtyonecharacters"}, kParseNameRefused},
    };
    for (const ParseCase& c : cases) {
        // The value 99 is none of the expected results, so a parse that forgets to set the status
        // fails the comparison.
        uint8_t status = 99;
        Tokens expected;
        // The expected tokens are written in UTF-8 in this source but the parsed ones hold
        // characters of the code's own character set, so they are converted before the comparison.
        for (const std::string& t : c.tokens)
            expected.push_back(MacOf(t));
        EXPECT_EQ(Parse(c.text, &status), expected) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
    }
}

TEST_F(LineParserTest, TheStyledTextKeepsTheSourceBehindAMarkerPerToken)
{
    CParser parser;
    ASSERT_EQ(parser.ParseLine(nullptr, u"a := 1\t` note"), 0);
    // The space behind "a" comes before the next marker and the one behind ":=" comes after that
    // token's text. White space from the source, the tab included, is kept where it was written,
    // so the styled text can replace the source in an editor.
    std::u16string expected = StyleMarker(kStyleProcessVariable) + u"a " + StyleMarker(kStylePlain) + u":=" + u" " +
                              StyleMarker(kStylePlain) + u"1\t" + StyleMarker(kStyleComment) + u"` note";
    EXPECT_EQ(parser.StyledText(), expected);
    ASSERT_EQ(parser.TokenCount(), 4);
    // Token positions count the markers. A marker is three characters long, so the second token
    // starts at 3 + 2 = 5, behind the first marker and "a ".
    EXPECT_EQ(parser.TokenAt(1)->start, 5);
    // The token's text begins with its marker but leaves out the space that follows ":=" in the
    // styled text.
    EXPECT_EQ(parser.TokenAt(1)->text, StyleMarker(kStylePlain) + u":=");
    EXPECT_EQ(parser.TokenAt(4), nullptr);
    // Offset 5 is the border between the first two tokens. The flag decides which side it belongs
    // to: false gives the token that ends there, true the one that begins there.
    EXPECT_EQ(parser.TokenIndexAt(5, false), 0);
    EXPECT_EQ(parser.TokenIndexAt(5, true), 1);
    // Source offset 2 (the ":") is styled offset 8, after the marker.
    int32_t position = 2;
    std::u16string out;
    // The position goes in as a source offset and comes back as an offset in the styled text. The
    // colon moves from 2 to 8: the two characters before it plus two markers of three characters
    // each.
    parser.TokensToText(out, &position, false);
    EXPECT_EQ(out[size_t(position)], u':');
    // An offset before the text is brought to 0, so the caller can use the result as an index
    // without a check of its own.
    position = -4;
    parser.TokensToText(out, &position, false);
    EXPECT_EQ(position, 0);
    // Markers already in the text are skipped as if absent.
    CParser again;
    again.ParseLine(nullptr, parser.StyledText());
    EXPECT_EQ(LineTokens(again.Line()), LineTokens(parser.Line()));
    EXPECT_EQ(again.StyledText(), parser.StyledText());
}

TEST_F(LineParserTest, ALongStringBecomesPiecesJoinedByPlus)
{
    // The first and last characters differ from the rest, so a character lost or doubled at either
    // end shows in the comparison.
    std::string text(200, 'x');
    text[0] = 'a';
    text[199] = 'z';
    CParser parser;
    parser.ParseLine(nullptr, Wide("\"" + text + "\""));
    // 200 characters make pieces of 80, 80 and 40. Operator 0 is "+", so evaluating the line joins
    // them to the same string again.
    EXPECT_EQ(LineTokens(parser.Line()), (Tokens{"str " + text.substr(0, 80), "op 0", "str " + text.substr(80, 80),
                                                 "op 0", "str " + text.substr(160)}));
    // The styled text keeps every character of the literal once.
    EXPECT_EQ(Mac(WithoutMarkers(parser.StyledText())), "\"" + text + "\"");
    // A comment of 200 characters continues in further comment tokens.
    parser.ParseLine(nullptr, Wide("`" + text));
    // The three pieces of the comment follow one another directly. No operator stands between
    // them, unlike the pieces of a string.
    EXPECT_EQ(LineTokens(parser.Line()).size(), 3u);
}

// A line whose tokens would keep less than was written, or a stand-in for a character,
// says so: the editors store no such line.
TEST_F(LineParserTest, ALineItsTokensCannotHoldWholeSaysWhy)
{
    // The first character takes one UTF-16 unit and the second two, a surrogate pair. Offsets in
    // this test count such units.
    const std::u16string cjk = u"\u4E2D", smile = u"\U0001F600";
    struct Case {
        const char* what;
        std::u16string text;
        uint8_t status;
        // The offset in the source of the character that could not be converted, or -1 if there is
        // none. In a:="x followed by the CJK character it is 5, the units before it being a, :, =,
        // the quote and x. For a surrogate pair it is the offset of the first half.
        int32_t unmapped = -1;
    } const cases[] = {
        {"a name of 81 characters, kept as text", std::u16string(81, u'n'), kParseNameRefused},
        {"a name of 82 characters", std::u16string(82, u'n'), kParseLineTooLong},
        {"a name of 300 characters", u"a:=" + std::u16string(300, u'n'), kParseLineTooLong},
        {"a local variable of 31 characters", u"$" + std::u16string(31, u'n') + u":=1", kParseAccepted},
        {"a local variable of 32 characters", u"$" + std::u16string(32, u'n') + u":=1", kParseLineTooLong},
        {"an interprocess variable of 32 characters", u"\u25CA" + std::u16string(32, u'n'), kParseLineTooLong},
        {"a numbered reference of 90 characters", u"\u2018" + std::u16string(90, u'9') + u"\u2018", kParseLineTooLong},
        {"a comment of 3,000 characters", u"`" + std::u16string(3000, u'c'), kParseAccepted},
        {"a string of 3,000 characters", u"a:=\"" + std::u16string(3000, u's') + u"\"", kParseAccepted},
        {"a CJK character", u"a:=\"x" + cjk + u"\"", kParseCharacterUnmapped, 5},
        {"a surrogate pair in a comment", u"` " + smile, kParseCharacterUnmapped, 2},
        {"the stand-in a stored byte shows", u"a:=\"\uFFFD\"", kParseAccepted},
    };
    for (const Case& c : cases) {
        CParser parser;
        EXPECT_EQ(parser.ParseLine(Customers(), c.text), c.status) << c.what;
        EXPECT_EQ(parser.UnmappedOffset(), c.unmapped) << c.what;
        // Only these two statuses mean that something was lost. A refused name also has a status
        // of its own, but its text is still complete in the line.
        EXPECT_EQ(ParsedLineIsWhole(c.status), c.status != kParseLineTooLong && c.status != kParseCharacterUnmapped);
        // Refused names are left out because parsing them again would report the refusal again,
        // not kParseAccepted. Their text is checked after the loop.
        if (ParsedLineIsWhole(c.status) && c.status != kParseNameRefused) {
            // What is held whole renders to what parses back to the same tokens.
            std::u16string rendered;
            parser.TokensToText(rendered, nullptr, true);
            CParser again;
            EXPECT_EQ(again.ParseLine(Customers(), rendered), kParseAccepted) << c.what;
            EXPECT_EQ(LineTokens(again.Line()), LineTokens(parser.Line())) << c.what;
        }
    }
    // A name kept as text comes back whole.
    CParser kept;
    kept.ParseLine(nullptr, std::u16string(81, u'n'));
    EXPECT_EQ(LineTokens(kept.Line()), Tokens{"text " + std::string(81, 'n')});
}

TEST_F(LineParserTest, SwapAssignmentExchangesTheSidesAndKeepsTheComment)
{
    CParser parser;
    parser.ParseLine(nullptr, u"a := b + c ` x");
    parser.SwapAssignment();
    // The whole expression on the right moves, not just its first operand, and the comment is no
    // part of the exchange. The line is rebuilt from its tokens, so the spaces of the source are
    // gone and two no-break spaces (\xCA in Mac Roman) stand before the comment.
    EXPECT_EQ(LineTokens(parser.Line()), (Tokens{"var b", "op 0", "var c", "kind 7", "var a", "comment  x"}));
    EXPECT_EQ(Mac(WithoutMarkers(parser.StyledText())), "b+c:=a\xCA\xCA` x");
    ASSERT_EQ(parser.TokenCount(), 6);
    // The token list must follow the new order as well: behind b, + and c the assignment is now at
    // index 3.
    EXPECT_EQ(parser.TokenAt(3)->Kind(), kTokAssign);
    // A long comment is several tokens: every piece stays behind the swapped sides.
    const std::string note(200, 'n');
    parser.ParseLine(nullptr, Wide("a := b ` " + note));
    parser.SwapAssignment();
    // The comment is the space and 200 letters, 201 characters. The first piece holds the space
    // and 79 letters, the second 80 letters and the third the remaining 41.
    EXPECT_EQ(LineTokens(parser.Line()), (Tokens{"var b", "kind 7", "var a", "comment  " + note.substr(0, 79),
                                                 "comment " + note.substr(79, 80), "comment " + note.substr(159)}));
    EXPECT_EQ(Mac(WithoutMarkers(parser.StyledText())), "b:=a\xCA\xCA` " + note);
    // Without an assignment, or beginning with it, nothing changes.
    for (const char16_t* text : {u"a + b", u":= b"}) {
        parser.ParseLine(nullptr, text);
        const Tokens before = LineTokens(parser.Line());
        parser.SwapAssignment();
        EXPECT_EQ(LineTokens(parser.Line()), before);
    }
}

// Refuses command 53 and every method name, and allows all other commands. The parser asks it
// about each name it has recognised, so one line can be refused while the same line without an
// enabler gives a command or method token.
class AllowsOnlyMethods : public ACommandEnabler {
public:
    bool IsCommandAllowed(int16_t command) const override { return command != 53; }
    bool IsMethodAllowed(ConstStringPtr) const override { return false; }
};

TEST_F(LineParserTest, AnEnablerKeepsRefusedNamesAsText)
{
    AllowsOnlyMethods enabler;
    CParser parser;
    // A refused command and a refused method both become text, but only the method reports
    // kParseNameRefused. The command leaves the status at 0, so a caller that looks at the status
    // alone does not notice it.
    EXPECT_EQ(parser.ParseLine(nullptr, u"SAVE RECORD", &enabler), 0);
    EXPECT_EQ(LineTokens(parser.Line()), Tokens{"text SAVE RECORD"});
    EXPECT_EQ(parser.ParseLine(nullptr, u"Compute", &enabler), kParseNameRefused);
    EXPECT_EQ(LineTokens(parser.Line()), Tokens{"text Compute"});
    EXPECT_EQ(parser.ParseLine(nullptr, u"Random", &enabler), 0);
    EXPECT_EQ(LineTokens(parser.Line()), Tokens{"cmd 100"});
}

TEST_F(LineParserTest, BlocksAndNames)
{
    CParser parser;
    parser.ParseLine(nullptr, u"Case of");
    EXPECT_TRUE(parser.FirstTokenOpensBlock());
    // The argument 0 asks for the change of indentation behind the line, 1 for the change at the
    // line itself. "Case of" indents by two steps, one for its branches and one for the lines in
    // them, and "End case" takes both back.
    EXPECT_EQ(parser.FirstTokenIndent(0), 2);
    parser.ParseLine(nullptr, u"End case");
    EXPECT_EQ(parser.FirstTokenIndent(1), -2);
    EXPECT_FALSE(parser.FirstTokenOpensBlock());
    parser.ParseLine(nullptr, u"");
    // An empty line still has its end token, so asking for the first token is allowed and gives no
    // indentation.
    EXPECT_EQ(parser.FirstTokenKind(), kTokEnd);
    EXPECT_EQ(parser.FirstTokenIndent(0), 0);
    // A space inside a name belongs to it, but a leading space does not.
    EXPECT_TRUE(parser.IsSingleName(u"my name"));
    EXPECT_FALSE(parser.IsSingleName(u"a+b"));
    EXPECT_FALSE(parser.IsSingleName(u" a"));
    EXPECT_TRUE(IsValidName(reinterpret_cast<const uint8_t*>("\x05total")));
    // 32 letters are one more than a name may have. The literal is split behind its length byte
    // because the letters a to f would be read as part of the hexadecimal escape.
    EXPECT_FALSE(IsValidName(reinterpret_cast<const uint8_t*>("\x20" "abcdefghijklmnopqrstuvwxyzabcdef")));
}

class TokensToTextTest : public MethodTextFixture {};

TEST_F(TokensToTextTest, EveryKindOfTokenHasItsText)
{
    // The line is built token by token rather than parsed, so it can hold tokens and combinations
    // that no source text would produce.
    struct RenderCase {
        std::function<void(TokenLineBuilder&)> build;
        std::string text;
    };
    // Tokens that cannot be resolved must not break the line. A field path that does not exist,
    // operator 25 and command 0 write nothing, an unknown field number of a known table leaves
    // just the table's name, and a constant from an unknown list falls back to its coded form.
    // Characters that cannot stand in a string as they are, such as quotes and control characters,
    // are written as escapes, so the text can be parsed again.
    const RenderCase cases[] = {
        {[](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "v").Kind(kTokAssign).Real(1); }, "v:=1"},
        {[](TokenLineBuilder& b) { b.Parameter(0); }, "$0"},
        {[](TokenLineBuilder& b) { b.Parameter(-1).Kind(kTokOpenBrace).Real(2).Kind(kTokCloseBrace); }, "${2}"},
        {[](TokenLineBuilder& b) { b.Alpha(std::string("\x01", 1)); }, "\"\\x01\""},
        {[](TokenLineBuilder& b) { b.Alpha("q\"b\\t\tn\nr\r"); }, "\"q\\\"b\\\\t\\tn\\nr\\r\""},
        {[](TokenLineBuilder& b) { b.Long(31).Operator(0).Long(-1); }, "0x1F+0xFFFFFFFF"},
        {[](TokenLineBuilder& b) { b.Real(0.1).Operator(1).Real(1e21); }, "0.1-1e+21"},
        {[](TokenLineBuilder& b) { b.Long8(5); }, ""},
        {[](TokenLineBuilder& b) { b.Time(3723); }, "†01:02:03†"},
        {[](TokenLineBuilder& b) { b.Field(1, 9, {2}); }, ""},
        {[](TokenLineBuilder& b) { b.Field(0, 1); }, "[Customers]"},
        {[](TokenLineBuilder& b) { b.Field(7, 1); }, "[Customers]"},
        {[](TokenLineBuilder& b) { b.Field(3, 1, {2, 1}); }, "[Customers]Orders'Lines'Qty"},
        {[](TokenLineBuilder& b) { b.Kind(kTokIf).Kind(kTokOpenParen).Named(kTokLocalVariable, "x").Kind(kTokCloseParen); }, "If ($x)"},
        {[](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "a").Operator(8).Named(kTokInterprocessVariable, "b"); }, "a\u00A0&\u00A0◊b"},
        {[](TokenLineBuilder& b) { b.Operator(20).Operator(19).Operator(25); }, "\u00A0>>\u00A0~"},
        {[](TokenLineBuilder& b) { b.Text(kTokComment, "ab").Text(kTokComment, "cd"); }, "\u00A0\u00A0`abcd"},
        {[](TokenLineBuilder& b) { b.Command(53).Command(0); }, "SAVE RECORD"},
        {[](TokenLineBuilder& b) { b.Named(kTokMethodCall, "Compute").Kind(kTokOpenParen); }, "Compute ("},
        {[](TokenLineBuilder& b) { b.Named(kTokNamedConstant, std::string("\x02\x02\x00\x04\x00", 5)); }, "Smallest Long "},
        {[](TokenLineBuilder& b) { b.Named(kTokNamedConstant, std::string("\x02\x63\x00\x04\x00", 5)); }, "‘k99;4‘ "},
        {[](TokenLineBuilder& b) { b.Named(kTokExternalCall, std::string("\x02\x03\x00\x07\x00", 5)); }, "‘3;7‘ "},
        {[](TokenLineBuilder& b) { b.Text(kTokTextLine, "[Nope]X").Kind(kTokPointer).Kind(kTokVariableByText); }, "[Nope]X->§"},
        // Tokens that would read as one lexeme are kept apart.
        {[](TokenLineBuilder& b) { b.Operator(4).Operator(4).Operator(5).Operator(6); }, "< <> ="},
        {[](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "a:").Operator(6); }, "a: ="},
        {[](TokenLineBuilder& b) { b.Operator(3).Operator(0).Operator(1).Kind(kTokPointer); }, "* +-->"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TokenLineBuilder b;
        cases[i].build(b);
        Handle line = b.Take();
        EXPECT_EQ(Render(line), MacOf(cases[i].text)) << "case " << i;
        TbHandleDispose(line);
    }
}

// A real of any magnitude, rendered and read again by either scanner, has its value
// again; infinity is written as a number beyond the range, not-a-number as the
// difference of two infinities.
TEST_F(TokensToTextTest, RealsOfEveryMagnitudeReadBackToTheirValue)
{
    // No literal in the code can name infinity or not-a-number, so both are written as expressions
    // that produce them: 1e+999 overflows to infinity when it is read, and infinity minus infinity
    // is not-a-number. Negative zero is written as "0", which passes because the two zeros compare
    // equal.
    const double inf = std::numeric_limits<double>::infinity();
    struct RealCase {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789.125, "123456789.125"},
        {1e100, "1e+100"},
        {1e-100, "1e-100"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-2.5, "-2.5"},
        {inf, "1e+999"},
        {-inf, "-1e+999"},
        {std::numeric_limits<double>::quiet_NaN(), "(1e+999-1e+999)"},
    };
    // The line is executed rather than its tokens compared, because a negative or not-a-number
    // value comes back as several tokens: "-2.5" is an operator and a real. The result alone has
    // to agree.
    auto value = [](Handle line) {
        LanguageValueRecord out;
        ExecuteTokens(nullptr, 0, line, kExpressionMode, out, 0, 0, 0, 0, nullptr, nullptr);
        EXPECT_EQ(out.type, kLvReal);
        return out.Real();
    };
    // Not-a-number is unequal even to itself, so it needs a test of its own. All other values must
    // be exactly equal, without a tolerance.
    auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        Handle line = TokenLineBuilder().Real(c.value).Take();
        EXPECT_EQ(Render(line), c.text);
        TbHandleDispose(line);
        CParser parser;
        EXPECT_EQ(parser.ParseLine(nullptr, Wide(c.text)), kParseAccepted);
        EXPECT_TRUE(same(c.value, value(parser.Line())));
        line = NewTokenLine();
        // These texts are plain ASCII, so their bytes are the same in the code's character set and
        // can be passed without conversion.
        EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(c.text), int32_t(std::strlen(c.text)), true));
        EXPECT_TRUE(same(c.value, value(line)));
        TbHandleDispose(line);
    }
}

TEST_F(TokensToTextTest, EachTokenStandsBehindItsStyleMarker)
{
    Handle line = TokenLineBuilder().Named(kTokProcessVariable, "v").Kind(kTokAssign).Real(1).Field(2, 0).Take();
    CTokens2Text render(line, Customers());
    // A field of table 0 takes its name from the default table given to the renderer. The "…"
    // keeps the number and the name apart: run together, "1Age" would start like the names with
    // leading digits that the line parser accepts, such as "1e5".
    EXPECT_EQ(render.GetText(), StyleMarker(kStyleProcessVariable) + u"v" + StyleMarker(kStylePlain) + u":=" +
                                    StyleMarker(kStylePlain) + u"1\u2026" + StyleMarker(kStyleField) + u"Age");
    // Without the default table the field writes nothing.
    CTokens2Text bare(line, nullptr);
    // The separator disappears together with the field, so no stray "…" is left behind the number.
    EXPECT_EQ(Mac(WithoutMarkers(bare.GetText())), "v:=1");
    TbHandleDispose(line);
    // The 16-bit values behind the kind are the field, the table and the path count. Field 0 of
    // table 1 is the table itself and takes the table style, and so does the second token, whose
    // table 9 does not exist.
    uint8_t table[8] = {kTokField, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(TokenStyleKind(table), kStyleTable);
    uint8_t unknown[8] = {kTokField, 0, 1, 0, 9, 0, 0, 0};
    EXPECT_EQ(TokenStyleKind(unknown), kStyleTable);
}

TEST_F(TokensToTextTest, IndentationSteps)
{
    struct IndentCase {
        uint8_t kind;
        int16_t opening, closing;
    };
    // The steps of a complete block add up to zero: If, Else and End if give 1 - 1 + 1 - 1, and
    // Case of, one branch and End case give 2 - 1 + 1 - 2. A new block word has to keep this
    // balance, or the lines behind the block would stay shifted.
    const IndentCase cases[] = {
        {kTokIf, 1, 0}, {kTokElse, 1, -1}, {kTokEndIf, 0, -1}, {kTokWhile, 1, 0}, {kTokEndWhile, 0, -1},
        {kTokCase, 2, 0}, {kTokCaseBranch, 1, -1}, {kTokEndCase, 0, -2}, {kTokFor, 1, 0}, {kTokEndFor, 0, -1},
        {kTokRepeat, 1, 0}, {kTokUntil, 0, -1}, {kTokCommand, 0, 0}, {kTokEnd, 0, 0},
    };
    for (const IndentCase& c : cases) {
        EXPECT_EQ(IndentDelta(0, c.kind), c.opening) << int(c.kind);
        EXPECT_EQ(IndentDelta(1, c.kind), c.closing) << int(c.kind);
        EXPECT_EQ(OpensBlock(c.kind), c.opening > 0) << int(c.kind);
    }
}

TEST_F(TokensToTextTest, ADamagedLineRendersWhatIsSoundAndStops)
{
    Handle line = TokenLineBuilder().Named(kTokProcessVariable, "ok").Kind(kTokAssign).Alpha("abcdef").Take();
    // The string's length byte now claims more than the line holds.
    const int16_t length = LineTokenLength(line);
    uint8_t* area = reinterpret_cast<uint8_t*>(*line) + kLineHeaderSize;
    // The tokens are searched byte by byte for a constant of the string type, whose length byte is
    // at offset 4 of the token. The bound keeps that byte inside the token area.
    for (int16_t i = 0; i + 4 < length; ++i)
        if (area[i] == kTokConstant && area[i + 2] == kLvAlpha)
            area[i + 4] = 200;
    // The renderer has to compare the claimed length with the end of the tokens before it reads
    // the string. What stands before the damaged token is still shown, and nothing of the string
    // is.
    EXPECT_EQ(Render(line), "ok:=");
    int32_t start = -1, size = -1;
    // The path used for showing an error gives the same shortened text instead of failing. The
    // returned handle belongs to the caller, who disposes of it.
    Handle text = LineTextWithToken(nullptr, line, 0, &start, &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(*text, size_t(TbHandleGetSize(text))), "ok:=");
    TbHandleDispose(text);
    TbHandleDispose(line);
}

TEST_F(TokensToTextTest, TheRuntimeErrorDialogShowsTheLineWithTheFailingToken)
{
    // StartMethodText changes global services, which the tests of this process share, so the old
    // ones are kept here and put back at the end.
    const ErrorDialogServices saved = gErrorDialogServices;
    StartMethodText();
    Handle line = TokenLineBuilder().Named(kTokProcessVariable, "total").Kind(kTokAssign).Command(53).Take();
    std::string text;
    int32_t start = 0, end = 0;
    // Offset 10 lies in the assignment token (the variable's token is 8 bytes).
    ASSERT_TRUE(gErrorDialogServices.LineText(line, 10, text, &start, &end));
    EXPECT_EQ(text, "total:=SAVE RECORD");
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 7);
    uint8_t token[kTokenBufferSize];
    // The other direction: a character offset gives the token's number, counted from 1. Character
    // 6 lies in ":=", the second token. An offset beyond the text gives the end token, number 4
    // behind the three real ones.
    EXPECT_EQ(TokenIndexAtTextOffset(nullptr, line, 6, token), 2);
    EXPECT_EQ(token[0], kTokAssign);
    EXPECT_EQ(TokenIndexAtTextOffset(nullptr, line, 99, token), 4);
    EXPECT_EQ(token[0], kTokEnd);
    // The drawn line selects the failing token, with the same range as above. The edit record
    // belongs to the caller.
    TbTextEdit* edit = DrawTokenizedLine(nullptr, line, nullptr, 10, true);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selStart, 5);
    EXPECT_EQ(edit->selEnd, 7);
    TbTextEditDispose(edit);
    TbHandleDispose(line);
    gErrorDialogServices = saved;
    gMethodCodeServices = MethodCodeServices{};
}

// The styled line is drawn with the port's own text calls: each token in its style's
// face, the pen moved past the whole line, the colour put back.
TEST_F(TokensToTextTest, AStyledLineIsDrawnIntoTheCurrentPort)
{
    porttest::ScopedPort port(300, 40);
    TbTextSetSize(12);
    Handle line = TokenLineBuilder().Named(kTokProcessVariable, "v").Kind(kTokAssign).Real(1).Take();
    TbPenSetLocation(2, 20);
    RGBColor before{1000, 2000, 3000};
    TbForeColorSet(before);
    DrawLineStyled(nullptr, line, false);
    // The same text as a Pascal string, length first, to measure how far the pen should have
    // moved.
    const uint8_t text[] = {4, 'v', ':', '=', '1'};
    EXPECT_EQ(port.port().penLocation.h, 2 + TbTextMeasurePascal(text));
    // The pixel in the bottom right corner is background, since the short line does not reach it.
    // Pixels of another colour must therefore come from the drawing.
    EXPECT_GT(porttest::CountOther(port.port(), TbRect{0, 0, 40, 300}, port.at(299, 39)), 0) << "ink on the surface";
    RGBColor after{};
    TbForeColorGet(&after);
    EXPECT_EQ(after.red, before.red);
    EXPECT_EQ(after.blue, before.blue);
    // A bold variable moves the pen further than a plain one.
    const SettingsServices saved = gSettingsServices;
    // Only the variable gets style 1, so a difference in width comes from that one token.
    gSettingsServices.GetSyntaxStyle = [](int kind) {
        SyntaxStyle s;
        s.style = kind == kStyleProcessVariable ? 1 : 0;
        return s;
    };
    TbPenSetLocation(2, 20);
    DrawLineStyled(nullptr, line, true);
    EXPECT_GE(port.port().penLocation.h, 2 + TbTextMeasurePascal(text));
    gSettingsServices = saved;
    TbHandleDispose(line);
}

// Random lines of every token kind the parser makes, with any character of the code's
// character set in their names, strings and comments and reals from the whole range:
// rendered and parsed again, they give the same tokens. A lone "?", which the parser
// drops, leaves names side by side.
TEST_F(TokensToTextTest, RenderedLinesParseBackToTheSameTokens)
{
    // The fixed seed makes each run produce the same lines, so a failure can be repeated. The
    // numbers are taken with a plain remainder because the results of the standard distributions
    // differ between libraries, while those of the generator do not.
    std::mt19937 random(20261231);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    static const char* const kLetters[] = {"é", "ü", "à", "ç", "Ø", "ß", "\t", " "};
    // The first character is "v" or one of the first four accented letters and the last is a plain
    // letter. Tab and space can therefore stand only inside the name, where they belong to it.
    // With at most ten characters the name stays below the limit of 31.
    auto name = [&] {
        std::string s = pick(3) ? "v" : std::string(kLetters[pick(4)]);
        for (int i = pick(8); i >= 0; --i)
            s += pick(5) ? std::string(1, char('a' + pick(26))) : std::string(kLetters[pick(8)]);
        return s + char('a' + pick(26));
    };
    // Any character of the code's character set: a quote only as its escape (it would
    // end the string), a backslash also on its own.
    auto stringLiteral = [&] {
        static const char* escapes[] = {"\\t", "\\n", "\\r", "\\\"", "\\\\", "\\x01", "\\x1f", "\\q", "\\'", "\\?", "\\N"};
        std::string s = "\"";
        // A quarter of the strings have up to 199 parts, enough to pass 80 characters and be split
        // into pieces joined by "+". The others stay short.
        const int n = pick(4) == 0 ? pick(200) : pick(20);
        for (int i = 0; i < n; ++i)
            if (pick(5) == 0) {
                s += escapes[pick(11)];
            } else if (pick(6) == 0) {
                s += kLetters[pick(8)];
            } else {
                // The range runs from the space to "}". A backslash is written as the unknown
                // escape \z, so it cannot join with the next part or with the closing quote.
                const char c = char(' ' + pick(94));
                s += c == '"' ? std::string("\\\"") : c == '\\' ? std::string("\\z") : std::string(1, c);
            }
        return s + "\"";
    };
    // A real from anywhere in the range of doubles (the sign is an operator of its own).
    auto real = [&] {
        // All bit patterns are equally likely, which spreads the values over every exponent, very
        // small ones included. The highest bit is the sign and is cleared.
        uint64_t bits = (uint64_t(random()) << 32 | random()) & ~(uint64_t(1) << 63);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value))
            return std::string("1e+999");
        char b[40];
        auto r = std::to_chars(b, b + sizeof b, value, pick(2) ? std::chars_format::scientific : std::chars_format::general, 17);
        std::string text(b, r.ptr);
        // Text never writes an exponent without its sign ("1e5" is a name).
        return text.find('e') == std::string::npos || text.find("e+") != std::string::npos ||
                       text.find("e-") != std::string::npos
                   ? text
                   : std::string("1e+999");
    };
    // Each entry makes one lexeme, and some are broken on purpose, such as an open "${", an
    // unfinished date or an overlong name. The number given to pick must match the size of the
    // list beside it: a smaller one leaves entries untested and a larger one reads past the end.
    const std::vector<std::function<std::string()>> lexemes = {
        name,
        [&] { return "$" + name(); },
        [&] { return "◊" + name(); },
        [&] { return "$" + std::to_string(pick(40)); },
        [&] { return std::string("${"); },
        [&] { return std::to_string(pick(100000)); },
        [&] { return std::to_string(pick(1000)) + "." + std::to_string(pick(100000)); },
        [&] { return "0." + std::string(size_t(pick(5)), '0') + std::to_string(1 + pick(999)); },
        real,
        [&] { char b[16]; std::snprintf(b, sizeof b, "0x%X", unsigned(random())); return std::string(b); },
        stringLiteral,
        [&] { return "!" + std::to_string(1 + pick(12)) + "/" + std::to_string(1 + pick(28)) + "/" + std::to_string(1990 + pick(40)) + "!"; },
        [&] { return "†" + std::to_string(pick(30)) + ":" + std::to_string(pick(60)) + ":" + std::to_string(pick(60)) + "†"; },
        [&] { static const char* f[] = {"[Customers]Age", "[Invoices]Total", "[Customers]Orders'Lines'Qty", "[Customers]", "[Nope]X", "Age", "Orders'Item"}; return std::string(f[pick(7)]); },
        [&] { static const char* c[] = {"SAVE RECORD", "Random", "Not", "Current process", "Compute", "Number Pi", "Largest Long", "‘k1;3‘", "‘5;2‘"}; return std::string(c[pick(9)]); },
        [&] { static const char* k[] = {"If", "Else", "End if", "While", "End while", "Case of", ":", "End case", "For", "End for", "Repeat", "Until"}; return std::string(k[pick(12)]); },
        [&] { static const char* o[] = {"+", "-", "*", "/", "<", ">", "=", "#", "&", "|", "^", "<=", ">=", "*+", "*/", "\\", "%", "~", "±", "^|", ">>", "<<", "?+", "?-", "??", "//", "\\\\", "†+", "†-", "††"}; return std::string(o[pick(30)]); },
        [&] { static const char* p[] = {"(", ")", ";", ":=", "{", "}", "§", "->", "»", "≤", "≥"}; return std::string(p[pick(11)]); },
        [&] { static const char* t[] = {"!1/2x", "†1:2x", "a[Customers]Age", "thisnameislongerthanthirtyonecharacters"}; return std::string(t[pick(4)]); },
        [&] { return std::string("?"); },
    };
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        for (int n = 1 + pick(8); n > 0; --n) {
            text += lexemes[size_t(pick(int(lexemes.size())))]();
            // One time in three nothing separates two lexemes, so they may merge into something
            // else. The test therefore predicts no tokens and compares only the first parse with
            // the second.
            text += pick(3) == 0 ? "" : " ";
        }
        // The comment comes last because it takes in everything up to the end of the line.
        if (pick(6) == 0)
            text += "` " + name() + stringLiteral();
        CParser first;
        // The status is ignored: a line with refused names or a lone "?" still has tokens, and
        // those have to survive the round trip.
        first.ParseLine(Customers(), Wide(text));
        const Tokens tokens = LineTokens(first.Line());
        std::u16string rendered;
        first.TokensToText(rendered, nullptr, true);
        CParser second;
        second.ParseLine(Customers(), rendered);
        ASSERT_EQ(LineTokens(second.Line()), tokens) << "text: " << text << "\nrendered: " << Mac(WithoutMarkers(rendered));
        // The records themselves are equal byte for byte.
        ASSERT_EQ(LineTokenLength(second.Line()), LineTokenLength(first.Line()));
        ASSERT_EQ(std::memcmp(*second.Line() + kLineHeaderSize, *first.Line() + kLineHeaderSize,
                              size_t(LineTokenLength(first.Line()))),
                  0)
            << text;
    }
}

// The same through the run-time tokeniser: expressions of every operand and operator
// it reads (strings with their escapes, reals from the whole range, names beyond
// ASCII), tokenised, rendered and tokenised again, give the same tokens. (Operands
// alternate with operators: the tokeniser reads a "$" name on through spaces and "$".)
TEST_F(TokensToTextTest, RenderedLinesTokeniseBackToTheSameTokens)
{
    std::mt19937 random(1231);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    auto name = [&] {
        std::string s = "v";
        for (int i = pick(8); i >= 0; --i)
            s += char('a' + pick(26));
        return s;
    };
    // Up to most - 1 characters from the space to "}", with nothing escaped, which suits a comment
    // but not a string.
    auto plain = [&](int most) {
        std::string s;
        for (int i = pick(most); i > 0; --i)
            s += char(' ' + pick(94));
        return s;
    };
    // A string with escapes, a quote only as its escape.
    auto stringLiteral = [&] {
        static const char* escapes[] = {"\\t", "\\n", "\\r", "\\\"", "\\\\", "\\x01", "\\q", "\t", "é", "ü"};
        std::string s = "\"";
        for (int i = pick(40); i > 0; --i) {
            // A backslash goes in unchanged here and may join with whatever follows, even the
            // closing quote. That is allowed, since the test asks only that both passes agree.
            const char c = char(' ' + pick(94));
            s += pick(5) == 0 ? std::string(escapes[pick(10)]) : c == '"' ? std::string("\\\"") : std::string(1, c);
        }
        return s + "\"";
    };
    auto real = [&] {
        uint64_t bits = (uint64_t(random()) << 32 | random()) & ~(uint64_t(1) << 63);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        char b[40];
        // Without a precision, to_chars writes the shortest digits that read back to exactly the
        // same double. The returned pointer marks the end, as no terminating zero is written.
        auto r = std::to_chars(b, b + sizeof b, value, std::chars_format::scientific);
        return std::isnan(value) ? std::string("1e+999") : std::string(b, r.ptr);
    };
    const std::vector<std::function<std::string()>> operands = {
        name,
        [&] { return "$" + name(); },
        [&] { return "◊" + name(); },
        [&] { return "$" + std::to_string(pick(40)); },
        [&] { return std::to_string(pick(100000)); },
        [&] { return std::to_string(pick(1000)) + "." + std::to_string(pick(100000)); },
        [&] { char b[16]; std::snprintf(b, sizeof b, "0x%X", unsigned(random())); return std::string(b); },
        stringLiteral,
        real,
        [&] { return "vé" + name() + "ü"; },
        [&] { return "!" + std::to_string(1 + pick(12)) + "/" + std::to_string(1 + pick(28)) + "/" + std::to_string(1990 + pick(40)) + "!"; },
        [&] { return "†" + std::to_string(pick(30)) + ":" + std::to_string(pick(60)) + ":" + std::to_string(pick(60)) + "†"; },
        [&] { static const char* f[] = {"[Customers]Age", "[Invoices]Total", "[Customers]Orders'Lines'Qty", "[Customers]", "[Nope]X", "Age", "Orders'Item"}; return std::string(f[pick(7)]); },
        [&] { static const char* c[] = {"SAVE RECORD", "Random", "Current process", "Compute", "Number Pi", "Largest Long", "‘k1;3‘", "‘5;2‘", "If", "End case", ":"}; return std::string(c[pick(11)]); },
    };
    // A lone "?" is in this list because the run-time tokeniser reads it as an operator instead of
    // dropping it.
    static const char* operators[] = {"+", "-", "*", "/", "<", ">", "=", "#", "&", "|", "^", "<=", ">=", "*+", "*/", "\\", "%", "~", "±", "^|", ">>", "<<", "?+", "?-", "??", "?", "//", "\\\\", "†+", "†-", "††", "(", ")", ";", ":=", "{", "}", "§", "->", "»", "≤", "≥"};
    for (int round = 0; round < 1000; ++round) {
        std::string text = operands[size_t(pick(int(operands.size())))]();
        for (int n = pick(6); n > 0; --n) {
            text += pick(2) ? " " : "";
            text += operators[pick(int(std::size(operators)))];
            text += pick(2) ? " " : "";
            text += operands[size_t(pick(int(operands.size())))]();
        }
        if (pick(6) == 0)
            text += " `" + plain(70);
        // The tokeniser works on bytes of the code's character set, so the UTF-8 text is converted
        // first. The rendered text already has that form and goes back in as it is.
        const std::string mac = MacOf(text);
        Handle first = NewTokenLine();
        TokeniseBytes(Customers(), first, reinterpret_cast<const uint8_t*>(mac.data()), int32_t(mac.size()), true);
        const std::string rendered = Render(first, Customers());
        Handle second = NewTokenLine();
        TokeniseBytes(Customers(), second, reinterpret_cast<const uint8_t*>(rendered.data()), int32_t(rendered.size()),
                      true);
        EXPECT_EQ(LineTokens(second), LineTokens(first)) << "text: " << text << "\nrendered: " << rendered;
        // The comparison is finished before the handles are disposed of and asserted afterwards,
        // so both are released even when the assertion ends the test.
        const bool same = LineTokenLength(second) == LineTokenLength(first) &&
                          std::memcmp(*second + kLineHeaderSize, *first + kLineHeaderSize,
                                      size_t(LineTokenLength(first))) == 0;
        TbHandleDispose(first);
        TbHandleDispose(second);
        ASSERT_TRUE(same) << text;
    }
}

} // namespace
} // namespace codetest
