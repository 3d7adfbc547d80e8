// Macros: the tag scanner and the attributes, a file's macros, the placeholders, the
// caret left at its place with one undo step for the whole insertion, a statement
// without its end left as text, and the files of the settings folder (the main one
// made from the shipped default with CR LF line ends, read back, and read again when
// a file changes).
#include "design/methodeditor/MethodClipboards.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodMacros.h"

#include "host/DialogProvider.h"
#include "host/Folders.h"
#include "language/services/ListServices.h"
#include "language/code/MethodParser.h"
#include "tests/host/ScopedEnv.h"
#include "tests/language/code/MethodTextFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using codetest::Wide;

// Gives text as one readable ASCII string: the markers are stripped, each CR becomes '|', and a
// character of 128 or more becomes '?'. "vA:=1" followed by a CR reads "vA:=1|".
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

// The macros, the numbered clipboards and the dialog script outlive a single test, so SetUp and
// TearDown both clear what they hold. Without that a test could see the macros read from the
// folder of the test before it.
class MethodMacrosTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
        // Set before any macro is read, so that the settings folder is one of this test's own and
        // starts without a Macros.xml.
        env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
        ForgetMacros();
    }
    void TearDown() override
    {
        ForgetMacros();
        // The placeholder test fills a numbered clipboard entry, which must not reach the next
        // test.
        ClearMethodClipboards();
        DialogScript().Reset();
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    testsupport::TempDir dir;
    // Members are destroyed in reverse order, so env goes before the folder its variable points
    // into.
    ScopedEnv env;
};

TEST_F(MethodMacrosTest, AFilesMacrosWithTheirAttributes)
{
    // Six elements, of which three count as macros. "Cut" comes last because it has no close tag.
    const std::u16string text = Wide(
        "<macros>\r"
        "<macro name=\"Twice\" type_ahead=\"TRUE\">\r<text>\rvA:=<selection/>+<selection/>\r</text>\r</macro>\r"
        "<macro name=\"Plain\" type_ahead_text=\"pl\" in_menu=\"yes\" type_ahead=\"1\"><text>ALERT(\"x\")</text></macro>\r"
        "<macro name=\"\"><text>no name</text></macro>\r"
        "<macro name=\"No text\"><text></text></macro>\r"
        "<macro name=\"Off\" type_ahead=\"false\"><text>vOff:=1</text></macro>\r"
        "<macro name=\"Cut\"><text>lost</text>\r");
    const std::vector<ME_Macro> macros = ParseMacroText(text);
    // An ASSERT, because the loop below indexes macros by the three cases.
    ASSERT_EQ(macros.size(), 3u) << "no name, no text, no close tag: left out";
    struct Case {
        const char* name;
        const char* body;
        // The key is the type_ahead_text where one is given ("pl"), otherwise the macro's name, as
        // for Twice and Off.
        const char* key;
        // hidden follows in_menu: absent means shown, while "yes" hides the macro. Twice is
        // expected as not offered although its type_ahead is "TRUE"; its body is the one that uses
        // the selection.
        bool usesSelection, notOffered, hidden;
    };
    const Case cases[] = {
        { "Twice", "vA:=<selection/>+<selection/>", "Twice", true, true, false },
        { "Plain", "ALERT(\"x\")", "pl", false, false, true }, // "yes" is not true
        { "Off", "vOff:=1", "Off", false, true, false },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(codetest::Mac(macros[i].name), c.name);
        EXPECT_EQ(codetest::Mac(macros[i].body), c.body) << "one CR after the open and before the close tag dropped";
        EXPECT_EQ(codetest::Mac(macros[i].typeAheadKey), c.key);
        EXPECT_EQ(macros[i].usesSelection, c.usesSelection) << c.name;
        EXPECT_EQ(macros[i].notOffered, c.notOffered) << c.name;
        EXPECT_EQ(macros[i].hidden, c.hidden) << c.name;
    }
    // The scanner: a longer name is not the tag; the attributes come trimmed.
    int32_t length = 0;
    std::u16string attributes;
    // "<macros>" fills offsets 0 to 7 and is passed over, so the tag is found at 8. Its length of
    // 15 counts the two spaces before the attribute and the one after it: 6 + 2 + 5 + 1 + 1.
    EXPECT_EQ(FindTag(u"<macros><macro  a=\"1\" >", 0, 2, length, kTagOpen, &attributes), 8);
    EXPECT_EQ(attributes, u"a=\"1\"");
    EXPECT_EQ(length, 15);
    EXPECT_EQ(FindTag(u"x<caret/>y", 0, 7, length, kTagEmpty), 1);
    EXPECT_EQ(length, 8);
    // "caretaker" begins with the name looked for but goes on, so nothing is found and the result
    // is -1.
    EXPECT_EQ(FindTag(u"<caretaker/>", 0, 7, length, kTagEmpty), -1);
    EXPECT_EQ(FindTag(u"<text>a</text>", 0, 5, length, kTagClose), 7);
    int32_t number = 0;
    // 18 selects the attribute called number, so the 2 of format is not taken by mistake.
    EXPECT_TRUE(GetNumberAttribute(u"format=\"2\" number=\"7\"", 18, number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(GetNumberAttribute(u"number=\"x\"", 18, number));
    EXPECT_TRUE(GetBooleanAttribute(u"", 12, true)) << "absent: the default";
}

TEST_F(MethodMacrosTest, PlaceholdersAreReplacedAndAStatementWithoutItsEndStaysAsText)
{
    // Entries count from 0 here and from 1 in a macro: entry 2 is what number="3" puts in below.
    SetMethodNumberedEntry(2, u"vClip");
    ME_Macro m;
    m.body = u"<selection/>:=<selection/>;<method_name/>;<clipboard number=\"3\"/>;<caret/>";
    // Starts as true so that the false checked afterwards must have been set by the call.
    bool all = true;
    // The caret placeholder is left in the expanded text, where it still marks the place for the
    // caret.
    EXPECT_EQ(ExpandMacro(m, u"vX", u"Compute", false, all), u"vX:=vX;Compute;vClip;<caret/>");
    EXPECT_FALSE(all);
    m.body = u"a<date format=\"0\"/>b<time/>c";
    // Date and time depend on the clock, so the test only checks that no placeholder is left.
    const std::u16string dated = ExpandMacro(m, u"", u"", false, all);
    EXPECT_EQ(dated.find(u"<"), std::u16string::npos) << codetest::Mac(dated);
    m.body = u"before <METHOD>vX:=1</METHOD> after";
    EXPECT_EQ(ExpandMacro(m, u"", u"", true, all), m.body) << "type-ahead asks without running the statement";
    // Starts as true for the same reason as all: the call has to clear it, even when it runs no
    // statement.
    bool failed = true;
    m.body = u"<METHOD>vX:=1 without its end";
    EXPECT_EQ(ExpandMacro(m, u"", u"", false, all, u"", &failed), m.body);
    EXPECT_FALSE(failed) << "nothing was run";
}

TEST_F(MethodMacrosTest, TheMainFileIsMadeFromTheDefaultAndAMacroGoesInAtTheCaret)
{
    const fs::path main = fs::path(HostSettingsFolder()) / "Macros.xml";
    // Has to hold before the first TheMacros() call, or the file found afterwards would not show
    // that the call made it.
    ASSERT_FALSE(fs::exists(main));
    const std::vector<ME_Macro>& macros = TheMacros();
    ASSERT_TRUE(fs::exists(main)) << "made from 'TEXT' 1000";
    // Read as binary, so that the line ends are compared as they are on disk.
    std::ifstream in(main, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("\r\n<macro name=\"If ... End if\""), std::string::npos) << "CR LF line ends";
    EXPECT_EQ(bytes.find("\r<"), std::string::npos);
    ASSERT_GE(macros.size(), 3u);
    // ShownMacroIndex counts the shown macros from 1 and gives the index in the whole list, or a
    // negative number past the last one.
    const int32_t ifMacro = ShownMacroIndex(2);
    ASSERT_GE(ifMacro, 0);
    EXPECT_EQ(codetest::Mac(macros[size_t(ifMacro)].name), "If ... End if");

    ME_Document doc;
    doc.SetText(Wide("vA:=1\r"));
    const int32_t end = int32_t(doc.Text().size());
    doc.SetSelection(end, end);
    ASSERT_TRUE(RunMethodMacro(doc, ifMacro));
    EXPECT_EQ(Plain(doc.Text()), "vA:=1|If ()||End if ");
    int32_t ls, le;
    doc.LineRange(1, &ls, &le);
    // The text holds markers, so a plain offset would be wrong. Four steps of NextPosition from
    // the line's start pass "I", "f", the space and "(", which leaves the position before ")".
    int32_t at = ls;
    for (int i = 0; i < 4; ++i)
        doc.NextPosition(at);
    EXPECT_EQ(doc.Selection().start, at) << "the caret where its placeholder was: in the parentheses";
    EXPECT_EQ(doc.Selection().end, at);
    doc.Undo();
    EXPECT_EQ(Plain(doc.Text()), "vA:=1|") << "one undo takes the whole insertion back";
    EXPECT_FALSE(RunMethodMacro(doc, int32_t(macros.size()))) << "no such macro";

    // A file of the "Macros" folder joins at the next check; hidden ones are not shown.
    const size_t before = macros.size();
    fs::create_directories(main.parent_path() / "Macros");
    {
        // The inner block closes the stream, so the whole file is on disk before the reload looks
        // at the folder.
        std::ofstream more(main.parent_path() / "Macros" / "Mine.xml", std::ios::binary);
        more << "<macro name=\"Mine\" in_menu=\"false\">\n<text>\nvMine:=1\n</text>\n</macro>\n";
    }
    ReloadMacrosIfChanged();
    ASSERT_EQ(TheMacros().size(), before + 1);
    EXPECT_EQ(codetest::Mac(TheMacros().back().body), "vMine:=1") << "LF read as CR";
    EXPECT_TRUE(TheMacros().back().hidden);
    // Counts positions until the first negative answer. The total equals the list's size before
    // Mine was added, so none of the default macros is hidden.
    int32_t shown = 0;
    while (ShownMacroIndex(shown + 1) >= 0)
        ++shown;
    EXPECT_EQ(size_t(shown), before) << "the hidden macro is not shown";

    // Within a line: the caret after the text before its placeholder.
    {
        std::ofstream sum(main.parent_path() / "Macros" / "Sum.xml", std::ios::binary);
        sum << "<macro name=\"Sum\"><text>vB+<caret/>vC</text></macro>";
    }
    ReloadMacrosIfChanged();
    ASSERT_EQ(codetest::Mac(TheMacros().back().name), "Sum");
    ME_Document line;
    line.SetText(Wide("vA:="));
    const int32_t lineEnd = int32_t(line.Text().size());
    line.SetSelection(lineEnd, lineEnd);
    ASSERT_TRUE(RunMethodMacro(line, int32_t(TheMacros().size()) - 1));
    EXPECT_EQ(Plain(line.Text()), "vA:=vB+vC");
    line.LineRange(0, &ls, &le);
    // Seven steps pass "vA:=vB+", the four characters already in the line and the three the macro
    // puts before its placeholder.
    at = ls;
    for (int i = 0; i < 7; ++i)
        line.NextPosition(at);
    EXPECT_EQ(line.Selection().start, at);
}

} // namespace

namespace {

TEST_F(MethodMacrosTest, TheMacroListHoldsTheShownMacrosWithTheirCommandAndIndex)
{
    // The file is written before anything asks for the macros, so the first reading already
    // includes it.
    const fs::path folder = fs::path(HostSettingsFolder()) / "Macros";
    fs::create_directories(folder);
    {
        std::ofstream file(folder / "Listed.xml", std::ios::binary);
        file << "<macro name=\"Hidden\" in_menu=\"0\"><text>x</text></macro>"
                "<macro name=\"Shown\"><text>y</text></macro>";
    }
    struct Item {
        std::string text;
        HierItemFields fields;
    };
    // Static, so that the lambda below can reach it without a capture. It therefore keeps its
    // content between runs of the test and is cleared first.
    static std::vector<Item> items;
    items.clear();
    // The service table is global: it is saved here and put back right after the one call, before
    // any check can leave the test.
    const HierListServices saved = gHierListServices;
    gHierListServices.AppendItem = [](void*, void*, ConstStringPtr text, const HierItemFields& fields) -> void* {
        // The text is a Pascal string: byte 0 holds the length and the characters start at byte 1.
        items.push_back({ std::string(reinterpret_cast<const char*>(text + 1), text[0]), fields });
        return &items;
    };
    // Only an address to pass as the list; the replaced AppendItem ignores it.
    int list = 0;
    FillMacroList(&list);
    gHierListServices = saved;
    const std::vector<ME_Macro>& all = TheMacros();
    size_t shown = 0;
    for (const ME_Macro& m : all)
        shown += m.hidden ? 0 : 1;
    ASSERT_EQ(items.size(), shown);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().text, "Shown") << "the hidden macro left out";
    EXPECT_EQ(items.back().fields.data, kRunMacroCommand);
    // ref is one more than the index in the whole list, hidden macros included, so 1 is taken off
    // before indexing.
    EXPECT_EQ(codetest::Mac(all[size_t(items.back().fields.ref - 1)].name), "Shown") << "the index + 1";
}

} // namespace
