// Helps while code is typed: the diagnosis of a line, the completion list and the
// completion text, the commands' syntax texts, and the tip window: where it lies on the
// screen, what it shows there, how long it stays, and the framework's tip request that
// reaches it through the engine.
#include "language/code/CommandTips.h"

#include "app/EngineDispatch.h"
#include "framework/core/VEngine.h"
#include "framework/windows/VCursor.h"
#include "host/Clock.h"
#include "language/code/MethodParser.h"
#include "language/services/CodeHelpServices.h"
#include "tests/language/code/MethodTextFixture.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using codetest::Mac;
using codetest::MethodTextFixture;
using codetest::Wide;

std::string ItemOf872(int16_t item)
{
    uint8_t text[256];
    TbStringListGetItem(text, kCodeMessages, item);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

class CommandTipsTest : public MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        HostClockInstall([](void* self) { return static_cast<CommandTipsTest*>(self)->now; }, this);
        // Local coordinates are global ones without a current port.
        TbPortSetCurrent(nullptr);
    }
    void TearDown() override
    {
        ReleaseCommandTips();
        HostClockRemove();
        gCodeHelpServices = CodeHelpServices {};
        MethodTextFixture::TearDown();
    }
    void AdvanceTicks(int ticks) { now += (int64_t(ticks) * 1000000000 + 59) / 60; }

    std::string Diagnose(const std::string& line, int32_t caret = 0, bool preferSyntax = false, bool* used = nullptr)
    {
        CParser parser;
        parser.ParseLine(Customers(), Wide(line));
        std::u16string message;
        DiagnoseLine(parser, message, caret, used, preferSyntax);
        return Mac(message);
    }

    std::vector<std::string> Completions(const std::string& typed, int16_t table = 1)
    {
        std::vector<std::string> out;
        std::unique_ptr<CTipInfoArray> list = CompletionListFor(Wide(typed), table);
        if (!list)
            return {"<none>"};
        for (int32_t i = 0; i < list->Count(); ++i) {
            const CTipInfo* tip = list->TipAt(i);
            out.push_back(tip->separator ? "--" : Mac(tip->text) + "/" + std::to_string(tip->kind));
        }
        return out;
    }

    int64_t now = 1000000000;
};

TEST_F(CommandTipsTest, TheFirstProblemOfALineNamesItsMessage)
{
    struct Case {
        const char* line;
        int16_t item; // 0: no message
    };
    const Case cases[] = {
        {"(vX", 4},             // more opened than closed
        {")vX(", 3},            // a closing before its opening, though the counts agree
        {"vX:=(1)", 0},
        {"vX:=vA{1", 2},
        {"vX:=vA}1{", 1},
        {"vX:=vA≤1", 6},
        {"vX:=vA≥1≤", 5},
        {"vX:=If(vA)", 12},     // a keyword after another token
        {"Else", 0},            // a keyword without a condition, alone
        {"Else;vA;vB", 11},     // ... on a line of more tokens
        {"!12x05!", 8},         // kept as text
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.item == 0 ? std::string() : ItemOf872(c.item), Diagnose(c.line)) << c.line;
    EXPECT_FALSE(ItemOf872(4).empty()) << "the messages are the program's";
}

TEST_F(CommandTipsTest, TheCaretInACommandGivesThatCommandsSyntax)
{
    uint8_t syntax[256];
    GetCommandSyntax(68, syntax);
    const std::string create(reinterpret_cast<char*>(syntax + 1), syntax[0]);
    ASSERT_FALSE(create.empty()) << "the syntax texts are shipped";
    EXPECT_EQ(std::string::npos, create.find('\r')) << "only the first line";
    bool used = false;
    const std::string line = "CREATE RECORD([Customers]";
    EXPECT_EQ(create, Diagnose(line, int32_t(line.size()), true, &used));
    EXPECT_TRUE(used);
    // Without a caret inside a command the syntax is empty, and so is the answer.
    EXPECT_EQ("", Diagnose("vX:=1", 3, true, &used));
    GetCommandSyntax(69, syntax);
    EXPECT_EQ(0, syntax[0]) << "a number that runs nothing has no syntax text";
}

TEST_F(CommandTipsTest, TheOdbcCommandsAreFoundByTheirWordsAndShowTheirSyntax)
{
    struct Case {
        int16_t command;
        const char* line;
        const char* syntax;
    };
    const Case cases[] = {
        {817, "OdbcLogin(\"src\"", "OdbcLogin{(data source; user; password)}"},
        {818, "OdbcSetOption(2", "OdbcSetOption(option; value)"},
        {819, "OdbcGetOption(2", "OdbcGetOption(option; variable)"},
        {820, "OdbcExecute(\"SELECT 1\"", "OdbcExecute(sql text {; result {; result...}})"},
        {821, "vX:=OdbcEndSelection", "OdbcEndSelection -> boolean"},
        {822, "OdbcLoadRecords(", "OdbcLoadRecords{(count)}"},
        {823, "OdbcBindParameter(vX", "OdbcBindParameter(variable | field {; direction})"},
        {824, "OdbcCancelLoad", "OdbcCancelLoad"},
        {825, "OdbcGetLastError(vA", "OdbcGetLastError(code; text; sqlstate; native error)"},
        {872, "OdbcLogout", "OdbcLogout"},
    };
    for (const Case& c : cases) {
        uint8_t syntax[256];
        GetCommandSyntax(c.command, syntax);
        EXPECT_EQ(c.syntax, std::string(reinterpret_cast<char*>(syntax + 1), syntax[0])) << c.command;
        // The typed word is the command's: its syntax is the tip at the end of the line.
        bool used = false;
        const std::string line = c.line;
        EXPECT_EQ(c.syntax, Diagnose(line, int32_t(line.size()), true, &used)) << line;
        EXPECT_TRUE(used) << line;
    }
}

TEST_F(CommandTipsTest, TheCompletionListGroupsWhatTheTypedTextBegins)
{
    gCodeHelpServices.MacroCount = [] { return int32_t(3); };
    gCodeHelpServices.Macro = [](int32_t i, CodeMacro& m) {
        const CodeMacro macros[] = {{"CReate all", "CREATE RECORD\rSAVE RECORD", false},
                                    {"CRoss", "x", true},
                                    {"Cut", "y", false}};
        if (i < 0 || i > 2)
            return false;
        m = macros[i];
        return true;
    };
    EXPECT_EQ((std::vector<std::string>{"<none>"}), Completions(""));
    EXPECT_EQ((std::vector<std::string>{"<none>"}), Completions("`note"));
    EXPECT_EQ((std::vector<std::string>{"<none>"}), Completions("\"text"));
    // Macros first in their order (the disabled one left out), then each group sorted
    // after a separator.
    EXPECT_EQ((std::vector<std::string>{"CReate all/6", "--", "CREATE DATA FILE/5", "Create document/5", "CREATE EMPTY SET/5", "CREATE FOLDER/5", "CREATE RECORD/5",
                                        "CREATE RELATED ONE/5", "Create resource file/5", "CREATE SET/5", "CREATE SHORTCUT/5", "CREATE SUBRECORD/5",
                                        "CREATE THUMBNAIL/5", "CREATE USER FORM/5"}),
              Completions("CRE"));
    EXPECT_EQ((std::vector<std::string>{"[Customers]/2"}), Completions("[Cu"));
    EXPECT_EQ((std::vector<std::string>{"[Customers]/2", "--", "[Customers]Name/1"}), Completions("[Customers]Na"));
    // Without a bracket: the default table's fields, the keywords, the methods.
    EXPECT_EQ((std::vector<std::string>{"Age/1"}), Completions("Ag"));
    EXPECT_EQ((std::vector<std::string>{"End selection/5", "End subselection/5", "--", "End case/6", "End for/6", "End if/6", "End while/6"}), Completions("End"));
    EXPECT_EQ((std::vector<std::string>{"COMPRESS BLOB/5", "COMPRESS PICTURE/5", "COMPRESS PICTURE DOCUMENT/5", "--", "Compute/4"}), Completions("Comp"));
    // One character: a list, but no completion text.
    EXPECT_NE((std::vector<std::string>{"<none>"}), Completions("C"));
    std::u16string completion;
    int32_t macro = 5;
    gCodeHelpServices.MacroCount = [] { return int32_t(0); };
    EXPECT_FALSE(AutoCompleteText(u"C", 1, completion, &macro));
    EXPECT_EQ(-1, macro);
}

TEST_F(CommandTipsTest, AutoCompletionLengthensWhatWasTyped)
{
    gCodeHelpServices.MacroCount = [] { return int32_t(1); };
    gCodeHelpServices.Macro = [](int32_t i, CodeMacro& m) {
        m = {"CReate all", "CREATE RECORD\rSAVE RECORD", false};
        return i == 0;
    };
    std::u16string completion;
    int32_t macro = -1;
    ASSERT_TRUE(AutoCompleteText(u"CRe", 1, completion, &macro));
    EXPECT_EQ("CREATE RECORD", Mac(completion)) << "the macro's first line";
    EXPECT_EQ(0, macro);
    gCodeHelpServices.MacroCount = [] { return int32_t(0); };
    ASSERT_TRUE(AutoCompleteText(u"Ag", 1, completion, &macro));
    EXPECT_EQ("Age", Mac(completion));
    EXPECT_EQ(-1, macro);
    // What would not lengthen the text is no completion.
    EXPECT_FALSE(AutoCompleteText(u"Age", 1, completion, &macro));
    EXPECT_FALSE(AutoCompleteText(u"vX:=1", 1, completion, &macro)) << "more than one token";
}

TEST_F(CommandTipsTest, TheTipLiesOnTheScreenShowsItsTextAndGoesAfterItsTime)
{
    const TbRect screen = TbDesktopRect();
    uint8_t text[] = {11, 'A', ' ', 'u', 's', 'e', 'f', 'u', 'l', ' ', 't', 'i'};
    for (TbPoint at : {TbPoint {2, 10}, TbPoint {int16_t(screen.bottom - 2), int16_t(screen.right - 2)},
                       TbPoint {-50, -50}}) {
        const TbRect anchor {0, 0, 10, 10};
        ShowCommandTip(text, anchor, &at);
        TbWindow* tip = TipWindow();
        ASSERT_NE(nullptr, tip);
        EXPECT_EQ(kTipWindowKind, tip->kind);
        EXPECT_GE(tip->bounds.top, screen.top + kTipMainScreenTop);
        EXPECT_GE(tip->bounds.left, screen.left);
        EXPECT_LE(tip->bounds.right, screen.right);
        EXPECT_LE(tip->bounds.bottom, screen.bottom);
        HideCommandTip(false);
        EXPECT_EQ(nullptr, TipWindow());
    }

    // Shown at a place in the middle: its pixels on the screen are the tip's colour.
    TbPoint at {200, 150};
    ShowCommandTip(text, TbRect {190, 140, 230, 260}, &at);
    TbWindow* tip = TipWindow();
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(200, tip->bounds.top);
    EXPECT_EQ(150, tip->bounds.left);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, screen.right - screen.left, screen.bottom - screen.top);
    TbWindowsComposite(surface);
    cairo_surface_flush(surface);
    EXPECT_EQ(0xFFFCFCA0u, testsupport::PixelAt(surface, tip->bounds.left + 1, tip->bounds.top + 1));
    cairo_surface_destroy(surface);

    // While the mouse stays in the anchor the tip stays; 300 ticks after it was shown it
    // goes, and no tip comes back until the mouse moves.
    TbEventRecord idle {};
    idle.where = TbPoint {200, 160};
    AdvanceTicks(299);
    TipWindowEventFilter(idle);
    EXPECT_NE(nullptr, TipWindow());
    AdvanceTicks(1);
    TipWindowEventFilter(idle);
    EXPECT_EQ(nullptr, TipWindow());

    // Leaving the anchor takes it away at once; a click does too.
    ShowCommandTip(text, TbRect {190, 140, 230, 260}, &at);
    idle.where = TbPoint {10, 10};
    TipWindowEventFilter(idle);
    EXPECT_EQ(nullptr, TipWindow());
    ShowCommandTip(text, TbRect {190, 140, 230, 260}, &at);
    TbEventRecord click {};
    click.what = kEventMouseDown;
    EXPECT_EQ(kEventMouseDown, TipWindowEventFilter(click));
    EXPECT_EQ(nullptr, TipWindow());

    // Off, or held off: nothing shows.
    SetTipsOn(false);
    ShowCommandTip(text, TbRect {190, 140, 230, 260}, &at);
    EXPECT_EQ(nullptr, TipWindow());
    SetTipsOn(true);
    SetTipsHeldOff(true);
    ShowCommandTip(text, TbRect {190, 140, 230, 260}, &at);
    EXPECT_EQ(nullptr, TipWindow());
    SetTipsHeldOff(false);
}

TEST_F(CommandTipsTest, TheFrameworksTipRequestReachesTheTipWindow)
{
    InstallCommandTips();
    VEngine engine(HostPluginDispatcher);
    PluginParamBlock block {};
    uint8_t text[] = {4, 'H', 'e', 'l', 'p'};
    block.SetPString(kPbText, text, 247);
    block.SetInt32(kPbArg1, 40);
    block.SetInt32(kPbArg2, 60);
    block.SetInt32(kPbArg3, 140);
    block.SetInt32(kPbArg4, 90);
    block.SetInt32(kPbLong, int32_t(kTipPointMarker));
    block.SetInt16(kPbTable, 100);
    block.SetInt16(kPbField, 300);
    EXPECT_EQ(0, engine.Call(kEngineSelectorShowTip, block));
    EXPECT_EQ(0, block.GetInt16(kPbError));
    ASSERT_NE(nullptr, TipWindow());
    EXPECT_EQ(300, TipWindow()->bounds.top);
    EXPECT_EQ(100, TipWindow()->bounds.left);
    // An empty text takes it away.
    block.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\0"), 247);
    engine.Call(kEngineSelectorShowTip, block);
    EXPECT_EQ(nullptr, TipWindow());
    // Other selectors still go where they went.
    EXPECT_EQ(-1, engine.Call(-7777, block));
}

// A plug-in's 305 has its own layout: the text at 310 (at 10 with 'TIPS' at 304), the
// point at 280 and 284 with 'WHER' at 276; each request replaces the tip shown, an
// empty text takes it away, and nothing shows while tips are off.
TEST_F(CommandTipsTest, APluginsTipRequestShowsItsTextWhereItAsks)
{
    InstallCommandTips();
    VEngine engine(HostPluginDispatcher);
    struct Case {
        const char* what;
        const char* text;
        bool atTen;
        bool point;
        bool on;
        const char* shown; // null: no tip
    };
    for (const Case& c : {
             Case { "the text at 310 at the point", "Near", false, true, true, "Near" },
             Case { "a second request replaces the first", "Other", false, true, true, "Other" },
             Case { "'TIPS': the text at 10", "Ten", true, true, true, "Ten" },
             Case { "by the mouse without a point", "Mouse", false, false, true, "Mouse" },
             Case { "an empty text", "", false, true, true, nullptr },
             Case { "tips off", "Off", false, true, false, nullptr },
         }) {
        SCOPED_TRACE(c.what);
        SetTipsOn(c.on);
        PluginParamBlock block {};
        uint8_t text[32] = { uint8_t(std::strlen(c.text)) };
        std::memcpy(text + 1, c.text, text[0]);
        // The other place holds a text that must not show.
        block.SetPString(c.atTen ? kPbText2 : kPbText, reinterpret_cast<const uint8_t*>("\005Wrong"), 247);
        block.SetPString(c.atTen ? kPbText : kPbText2, text, 80);
        if (c.atTen)
            block.SetInt32(kPbLong, int32_t(kTipTextMarker));
        if (c.point) {
            block.SetInt32(kPbArg2, int32_t(kTipPointMarker));
            block.SetInt32(kPbArg3, 120);
            block.SetInt32(kPbArg4, 250);
        }
        EXPECT_EQ(0, engine.Call(305, block));
        if (c.shown == nullptr) {
            EXPECT_EQ(nullptr, TipWindow());
            continue;
        }
        ASSERT_NE(nullptr, TipWindow());
        ASSERT_NE(nullptr, TipShownText());
        EXPECT_EQ(std::string(c.shown), std::string(reinterpret_cast<const char*>(TipShownText() + 1), TipShownText()[0]));
        if (c.point) {
            EXPECT_EQ(250, TipWindow()->bounds.top);
            EXPECT_EQ(120, TipWindow()->bounds.left);
        }
    }
    SetTipsOn(true);
}

} // namespace
