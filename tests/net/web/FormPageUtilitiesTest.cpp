// The small decisions the form pages share: grid rounding, input sizes and names, the
// entry checks the browser runs, colours and Boolean inputs, and the escaping of every
// value and label written into a page.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/entry/saisierec.h"
#include "forms/entry/ValueChecks.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/EntryServices.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "net/web/WebDispatch.h"
#include "net/web/WebFormPages.h"
#include "tests/net/xml/XmlFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace formtest;
using namespace formrec;

// Gives each test one loaded form to question: variables are set first, Load then builds a form
// from Active descriptions, and Object reaches its objects by position. The control and
// value-check services are shared by the whole program, so they are saved before a test may
// replace their hooks and put back afterwards.
class FormPageUtilitiesTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        saved_ = TheControlServices();
        checks_ = TheValueCheckServices();
        RegisterControlObjectClass();
    }
    void TearDown() override
    {
        // The form context goes first, while the services it was used with are still installed and
        // before FormFixture tears down what lies beneath it.
        context_.reset();
        TheValueCheckServices() = checks_;
        TheControlServices() = saved_;
        FormFixture::TearDown();
    }
    // The object's name is also the name of its variable. No scope is given here, so a test that
    // needs an interprocess binding sets it on the loaded record.
    static ObjectDesc Active(int16_t subtype, const std::string& variable, TbRect rect)
    {
        ObjectDesc s;
        s.kind = kKindActive;
        s.name = variable;
        s.subtype = subtype;
        s.variable = variable;
        s.rect = rect;
        return s;
    }
    // The ASSERT leaves only Load itself, so callers wrap the call in ASSERT_NO_FATAL_FAILURE;
    // otherwise a test would go on with a form that did not load.
    void Load(int32_t key, const std::vector<ObjectDesc>& objects)
    {
        // The builder captures the list by value, so it does not depend on the caller's vector,
        // which is a temporary in these tests.
        AddForm(key, [objects] { return MakeForm({ {}, objects }, 0); });
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        ASSERT_TRUE(context_->LoadForm(RefTo(key), false));
        context_->SetCurrentPage(1);
        context_->entryEnabled_ = 1;
    }
    // Positions count from 0 in the order of the list given to Load; at() throws beyond the end.
    VFormObject* Object(size_t n) { return context_->Objects().at(n); }

    ControlServices saved_;
    ValueCheckServices checks_;
    std::unique_ptr<saisierec> context_;
};

TEST(FormPageNumbersTest, PositionsRoundToTheNearestGridLineAndInputsAreSizedByType)
{
    struct Round {
        int32_t grid, value, expected;
    };
    // The remainder decides: on a grid of 8, 11 is 3 past the line and falls to 8, 13 is 5 past
    // and rises to 16, and 12, exactly half way, rises too. On a grid of 5, 2 falls to 0 and 3
    // rises to 5.
    for (const Round& r : { Round { 8, 13, 16 }, Round { 8, 11, 8 }, Round { 8, 12, 16 }, Round { 5, 2, 0 },
                            Round { 5, 3, 5 }, Round { 5, 0, 0 }, Round { 5, 102, 100 } })
        EXPECT_EQ(RoundToGrid(r.grid, r.value), r.expected) << r.grid << " " << r.value;

    struct Sizes {
        uint8_t type;
        int32_t alpha, maximum, size;
    };
    // Only the alpha type follows the declared length, 20 giving both a maximum and a visible size
    // of 20. The other types are passed 0 and have fixed sizes, and an undefined value is treated
    // like a text.
    for (const Sizes& s : { Sizes { kLvAlpha, 20, 20, 20 }, Sizes { kLvReal, 0, 80, 15 }, Sizes { kLvInteger, 0, 80, 15 },
                            Sizes { kLvLong, 0, 80, 15 }, Sizes { kLvText, 0, 32700, 30 },
                            Sizes { kLvUndefined, 0, 32700, 30 }, Sizes { kLvDate, 0, 80, 10 },
                            Sizes { kLvTime, 0, 80, 10 } }) {
        const InputSizes got = InputSizesForType(s.type, s.alpha);
        EXPECT_EQ(got.maximum, s.maximum) << int(s.type);
        EXPECT_EQ(got.size, s.size) << int(s.type);
    }
}

TEST(FormPageNamesTest, InputNamesAreTheOnesThePostingSideReads)
{
    // The separator carries the scope: "-" when the second argument is true, "." when it is false.
    // A true third argument leaves the prefix out altogether.
    EXPECT_EQ(MakePostedVariableName("vName", true), "7QVar-vName");
    EXPECT_EQ(MakePostedVariableName("vName", false), "7QVar.vName");
    EXPECT_EQ(MakePostedVariableName("vName", false, true), "vName");
    // A compiled database's encoded reference goes out as hexadecimal pairs.
    EXPECT_EQ(MakePostedVariableName(std::string("\x02\x00\x1F\xAB\x10", 5), false), "7QVar.0x02001FAB10");
    // A bare name is cut at 80 characters, so the 100 given here lose their last 20.
    EXPECT_EQ(MakePostedVariableName(std::string(100, 'a'), false, true).size(), 80u);
    EXPECT_EQ(MakeFieldInputName(2, 5), "7QField-2-5");

    const std::string text = "  ab1 <x\r\n\tY7-";
    size_t at = 0;
    std::vector<std::string> tokens;
    // An empty token marks the end of the text. Blanks, tabs and line ends only separate, letters
    // and digits run together in capitals, and a sign stands alone even when it touches a word:
    // "<x" gives "<" and "X", "Y7-" gives "Y7" and "-".
    for (std::string t = NextUpperToken(text, at); !t.empty(); t = NextUpperToken(text, at))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string> { "AB1", "<", "X", "Y7", "-" }));
    EXPECT_EQ(at, text.size());

    // The first byte is the length, and there is no closing zero. Case is ignored but the lengths
    // must agree, so neither the shorter "vNam" nor the longer "vNames" matches.
    const uint8_t name[] = { 5, 'v', 'N', 'a', 'm', 'e' };
    EXPECT_TRUE(NameEqualsCString(name, "vName"));
    EXPECT_TRUE(NameEqualsCString(name, "VNAME"));
    EXPECT_FALSE(NameEqualsCString(name, "vNam"));
    EXPECT_FALSE(NameEqualsCString(name, "vNames"));
}

TEST(FormPageScriptTest, TheScriptHoldsTheThreeChecksWithTheirShippedTexts)
{
    xmltest::ProgramResources resources; // the alert texts
    const std::string script = WriteJavaScriptChecks();
    // A match at position 0 means the element opens the text, with nothing written before it.
    ASSERT_EQ(script.rfind("<SCRIPT LANGUAGE=\"JAVASCRIPT\">\r\n", 0), 0u) << script;
    const size_t min = script.find("function check_min_num(obj,min)\r\n{\r\n\tif (parseFloat(obj.value) < min)\r\n");
    const size_t max = script.find("function check_max_num(obj,max)\r\n{\r\n\tif (parseFloat(obj.value) > max)\r\n");
    const size_t null = script.find("function check_null(obj)\r\n{\r\n\tif (obj.value == \"\")\r\n");
    ASSERT_NE(min, std::string::npos) << script;
    ASSERT_NE(max, std::string::npos) << script;
    ASSERT_NE(null, std::string::npos) << script;
    EXPECT_LT(min, max);
    EXPECT_LT(max, null);
    // The limit texts are cut before their value's place; the mandatory text holds a
    // double quote, which must not end the script's string.
    EXPECT_NE(script.find("\t\talert(\"The value must not be less than \" + String(min));\r\n"), std::string::npos)
        << script;
    EXPECT_NE(script.find("\t\talert(\"The value must not be greater than \" + String(max));\r\n"), std::string::npos)
        << script;
    EXPECT_NE(script.find("\t\talert(\"The field \\\" must be filled in.\");\r\n"), std::string::npos) << script;
    // The closing tag and its line end are 9 + 2 = 11 characters. The size is tested first because
    // size() - 11 would wrap round on a shorter text and make compare throw.
    EXPECT_TRUE(script.size() > 12 && script.compare(script.size() - 11, 11, "</SCRIPT>\r\n") == 0) << script;
}

TEST(FormPageColoursTest, ColoursAreFontElementsAndCssNames)
{
    struct Colour {
        int32_t value;
        const char* font;
        const char* css;
    };
    // Negative values give no colour at all, which has to be decided before the high byte is
    // dropped, or -1 would come out as FFFFFF. In 0x7F000080 the high byte is ignored and 000080
    // remains. Black gets no FONT element but does get its CSS name, and a colour without a CSS
    // name is written as hexadecimal digits.
    for (const Colour& c : { Colour { 0, "", "black" }, Colour { -1, "", "" }, Colour { -2, "", "" },
                             Colour { 0x00FF00, "<FONT color=\"#00FF00\">", "lime" },
                             Colour { 0x123456, "<FONT color=\"#123456\">", "#123456" },
                             Colour { int32_t(0x7F000080), "<FONT color=\"#000080\">", "navy" } }) {
        EXPECT_EQ(WriteFontColor(c.value), c.font) << c.value;
        EXPECT_EQ(WriteCssColor(c.value), c.css) << c.value;
    }
}

TEST(FormPageBooleanTest, ABooleanIsACheckBoxOrTwoRadioButtonsWithEscapedLabels)
{
    EXPECT_EQ(WriteBooleanInput("7QField-1-3", "Paid", true),
              "<INPUT Type=\"checkbox\" Name=\"7QField-1-3\" checked>Paid\r\n");
    // A semicolon in the title splits it into two labels, the first for "on" and the second for
    // "off"; false therefore checks "No".
    EXPECT_EQ(WriteBooleanInput("7QField-1-3", "Yes;No", false),
              "<INPUT Type=\"radio\" Name=\"7QField-1-3\" Value=\"on\">Yes\r\n"
              "<INPUT Type=\"radio\" Name=\"7QField-1-3\" Value=\"off\" checked>No\r\n");
    // The semicolon makes this a radio pair with the labels <b>"x" and </td>, so both halves are
    // tested. Escapes such as &#60; contain a semicolon themselves, so a title has to be split
    // before its labels are escaped.
    const std::string hostile = WriteBooleanInput("7QField-1-3", "<b>\"x\";</td>", true);
    EXPECT_EQ(hostile.find("<b>"), std::string::npos) << hostile;
    EXPECT_EQ(hostile.find("</td>"), std::string::npos) << hostile;
    EXPECT_EQ(hostile.find("\"x\""), std::string::npos) << hostile;
}

// A number variable with limits 1 and 10 checks both; a mandatory-free text checks
// nothing; an undefined value gets nothing.
TEST_F(FormPageUtilitiesTest, TheEntryChecksFollowTheLimitsOfTheObject)
{
    // The hook gives every control the same limits, whatever its variable. The differing results
    // below therefore come from the type of the value alone: the text gets no check although it
    // has number limits too.
    TheValueCheckServices().TextSettings = [](VFormObject_Control&, EntryTextSettings& s) {
        s.minimumKind = s.maximumKind = kLimitNumber;
        s.minimum = 1;
        s.maximum = 10;
        return true;
    };
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeLong(4), PString("vCount"), 0));
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeText("t", 1), PString("vWords"), 0));
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeReal(2.5), PString("vShare"), 0));
    // vNothing has not been set, so it is the undefined value among the four.
    ASSERT_NO_FATAL_FAILURE(Load(41, { Active(kCtlEnterable, "vCount", { 10, 10, 30, 110 }),
                                       Active(kCtlEnterable, "vWords", { 40, 10, 60, 110 }),
                                       Active(kCtlEnterable, "vNothing", { 70, 10, 90, 110 }),
                                       Active(kCtlEnterable, "vShare", { 100, 10, 120, 110 }) }));
    EXPECT_EQ(WriteFieldCheckAttributes(*context_, Object(0)),
              " onBlur=\"check_min_num(this,1); check_max_num(this,10);\"");
    EXPECT_EQ(WriteFieldCheckAttributes(*context_, Object(1)), "");
    EXPECT_EQ(WriteFieldCheckAttributes(*context_, Object(2)), "");
    // The hook is replaced after the form was loaded, so the limits have to be asked for when the
    // attribute is written. Only the minimum is filled in this time, and no maximum check may
    // appear. -0.25 is exact in binary, so its text does not depend on rounding.
    TheValueCheckServices().TextSettings = [](VFormObject_Control&, EntryTextSettings& s) {
        s.minimumKind = kLimitNumber;
        s.minimum = -0.25;
        return true;
    };
    EXPECT_EQ(WriteFieldCheckAttributes(*context_, Object(3)), " onBlur=\"check_min_num(this,-0.25);\"");
}

// What a user typed comes back inside attributes and elements: a double quote or a
// "<" in a value can never end them.
TEST_F(FormPageUtilitiesTest, ValuesAndTitlesAreEscapedWhereverTheyAreWritten)
{
    // The first three characters would end a quoted attribute and then its tag, so whatever
    // follows would become markup.
    const std::string hostile = "a\"><script>x()</script>";
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeText(hostile.data(), int32_t(hostile.size())), PString("vIn"), 0));
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeText(hostile.data(), int32_t(hostile.size())), PString("vOut"), 0));
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeLong(0), PString("bGo"), 0));
    ObjectDesc go = Active(kCtlButton, "bGo", { 100, 10, 120, 110 });
    // The same text goes through both ways of writing a value: vIn becomes the Value of an input,
    // vOut is shown as plain content.
    ASSERT_NO_FATAL_FAILURE(Load(42, { Active(kCtlEnterable, "vIn", { 10, 10, 25, 210 }),
                                       Active(kCtlNonEnterable, "vOut", { 40, 10, 55, 210 }), go }));
    const std::string page = WriteWebFormPage(*context_, 3, "", "");
    // The search respects case, so a capital <SCRIPT tag like the one WriteJavaScriptChecks writes
    // does not count; only the variable's own text could match.
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("a\">"), std::string::npos) << page;
    // The escapes are decimal character codes: the quote is 34, ">" is 62 and "<" is 60. Finding
    // them also shows that the value was written and not just left out.
    EXPECT_NE(page.find("Name=\"7QVar.vIn\" Value=\"a&#34;&#62;&#60;script&#62;"), std::string::npos) << page;
}

// A picture URL names its variable by scope and name; the answer is the form's object
// bound to it, and a click reaches only a plug-in area.
TEST_F(FormPageUtilitiesTest, APictureSegmentReadsItsVariableAndFindsItsObject)
{
    ASSERT_TRUE(SetVariable(kScopeProcess, MakeLong(7), PString("vPic"), 0));
    ASSERT_TRUE(SetVariable(kScopeInterprocess, MakeLong(9), PString("vShared"), 0));
    ASSERT_NO_FATAL_FAILURE(Load(43, { Active(kCtlNonEnterable, "vPic", { 10, 10, 30, 110 }),
                                       Active(kCtlNonEnterable, "vShared", { 40, 10, 60, 110 }) }));
    // The descriptions carry no scope, so the second object is bound to the interprocess variable
    // here. This has to follow Load, which creates the record.
    SetByte(Object(1)->Record(), kActiveScopeOffset, 1);
    struct Case {
        const char* segment;
        int object; // -1: none
        int32_t value; // -1: nothing read
    };
    // The prefix matches in any case, but the separator must be there and must name the right
    // scope: "7QVar.vShared" asks for a process variable, and vShared exists only as an
    // interprocess one.
    for (const Case& c : { Case { "7QVar.vPic", 0, 7 }, Case { "7qvar.vPic", 0, 7 }, Case { "7QVar-vShared", 1, 9 },
                           Case { "7QVar.vShared", -1, -1 }, Case { "vPic", -1, -1 }, Case { "7QVarvPic", -1, -1 },
                           Case { "7QVar.vNone", -1, -1 } }) {
        // Each round starts from an undefined value, so a result left over from the round before
        // cannot pass for a new one.
        LanguageValueRecord value = MakeUndefined();
        VFormObject* found = PictureVariableValue(*context_, c.segment, &value);
        EXPECT_EQ(found, c.object < 0 ? nullptr : Object(size_t(c.object))) << c.segment;
        // Both variables hold longs, so any type other than long shows that neither was read.
        if (c.value < 0)
            EXPECT_NE(value.type, kLvLong) << c.segment;
        else
            EXPECT_TRUE(value.type == kLvLong && value.Long() == c.value) << c.segment;
        ClearValue(value);
    }
    // Not an area: the click is not sent.
    EventEnablingServices& areas = TheEventEnablingServices();
    // The fixture does not save this service, so the test puts it back itself. The replacement
    // hook refers to the local counter and must not outlive the test; EXPECT_FALSE does not return
    // on failure, so the restoring line is still reached.
    const auto saved = areas.SendPluginAreaEvent;
    int sent = 0;
    areas.SendPluginAreaEvent = [&](Handle, PluginAreaEventRecord&) -> int32_t { return ++sent; };
    // vPic does belong to an object, as the cases above show, but that object is an ordinary
    // non-enterable one. The click must be refused before the hook is called, which the counter
    // confirms.
    EXPECT_FALSE(WebFormAreaClick(*context_, "7QVar.vPic", 3, 4));
    areas.SendPluginAreaEvent = saved;
    EXPECT_EQ(sent, 0);
}

TEST(MultipartBoundaryTest, TheBoundaryIsTheTextAfterTheEqualSignOfTheContentType)
{
    struct Case {
        std::string head, boundary;
    };
    // The header name and the type match in any case, while the boundary keeps its own: "AbC"
    // stays "AbC". An empty result stands for every refusal: no boundary given, a header line
    // without its line end, another content type, or a boundary of 256 characters.
    for (const Case& c : {
             Case { "POST / HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=xyz\r\n\r\n", "xyz" },
             Case { "POST / HTTP/1.0\r\ncontent-type: MULTIPART/form-data; boundary=AbC\r\n\r\n", "AbC" },
             Case { "POST / HTTP/1.0\r\nContent-Type: multipart/form-data\r\n\r\n", "" },
             Case { "POST / HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=x", "" },
             Case { "POST / HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n", "" },
             Case { "POST / HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=" + std::string(256, 'b') + "\r\n",
                    "" },
         })
        EXPECT_EQ(MultipartBoundary(c.head), c.boundary) << c.head;
}

} // namespace
