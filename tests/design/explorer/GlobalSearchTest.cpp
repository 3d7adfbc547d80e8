// Find in Design: the kinds of search and their flags, the name and text comparisons,
// the token matching of methods, and, in the program's run on a real structure, the
// scan of stored forms (pages, pictures, help tips, a damaged chunk), the phases over
// methods, comments and forms, and what a double click on a result opens.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/TestSupport.h"

#include "app/ProcessTable.h"
#include "app/ProgramMain.h"
#include "app/StandardMenuBars.h"
#include "app/VSecurityManager.h"
#include "forms/windows/WindowKinds.h"
#include "toolbox/Windows.h"
#include "app/ToolboxStart.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/GlobalSearch.h"
#include "design/explorer/ProjectMethods.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/WizardForms.h"
#include "forms/services/RecentSearchServices.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/MenuBarEditor.h"
#include "forms/lists/MenuCommands.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/FormRef.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/windows/VDial7Q.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "support/services/ListServices.h"
#include "support/resources/CommentRecord.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

GlobalSearchOptions OptionsOfKind(int16_t kind, bool whole = false, bool caseSensitive = false)
{
    GlobalSearchOptions o;
    o.whole = whole ? 1 : 0;
    o.caseSensitive = caseSensitive ? 1 : 0;
    ApplySearchKind(kind, &o);
    return o;
}

std::string Flags(const GlobalSearchOptions& o)
{
    std::string out;
    for (int f = 0; f < kSearchFlagCount; ++f)
        if (o.Flag(f))
            out += std::to_string(f) + " ";
    return out + "forms " + std::to_string(o.searchForms) + " methods " + std::to_string(o.searchMethods);
}

// The lines as "kind:text@number/data", children in braces.
std::string Shown(const std::vector<SearchLine>& lines)
{
    std::string out;
    for (const SearchLine& l : lines) {
        out += std::to_string(l.kind) + ":" + l.text + "@" + std::to_string(l.number) + "/" + std::to_string(l.data);
        if (!l.children.empty())
            out += "{" + Shown(l.children) + "}";
        out += ";";
    }
    return out;
}

class GlobalSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << path;
        UseProgramByteOrder(fProgram);
    }
    void TearDown() override
    {
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
};

TEST_F(GlobalSearchTest, EachKindSelectsItsFlagsAndTheFirstRecordSearchesEverythingButTokens)
{
    const struct {
        int16_t kind;
        bool skipForms, skipMethods;
        const char* flags;
    } cases[] = {
        { 1, false, false, "0 2 4 5 10 forms 1 methods 1" },
        { 2, false, false, "4 10 forms 1 methods 1" },
        { 3, false, false, "2 5 10 forms 1 methods 1" },
        { 4, true, false, "7 forms 1 methods 0" }, // whatever the check boxes say
        { 5, false, false, "3 10 forms 1 methods 1" },
        { 6, false, false, "0 1 2 3 4 5 6 7 8 9 11 forms 1 methods 1" },
    };
    for (const auto& c : cases) {
        GlobalSearchOptions o;
        o.searchForms = c.skipForms ? 0 : 1;
        o.searchMethods = c.skipMethods ? 0 : 1;
        o.flags.fill(1);
        ApplySearchKind(c.kind, &o);
        EXPECT_EQ(Flags(o), c.flags) << "kind " << c.kind;
    }
    InitGlobalSearchSettings();
    EXPECT_EQ(LastSearchKind(), 6);
    const GlobalSearchOptions first = LastSearchOptions();
    EXPECT_EQ(Flags(first), "0 1 2 3 4 5 6 7 8 9 11 forms 1 methods 1");
    EXPECT_EQ(first.whole + first.caseSensitive, 0);
    // What is stored is read back.
    StoreLastSearch("Invoice", 2, OptionsOfKind(2, true, true));
    EXPECT_EQ(LastSearchText(), "Invoice");
    EXPECT_EQ(LastSearchKind(), 2);
    EXPECT_EQ(Flags(LastSearchOptions()), "4 10 forms 1 methods 1");
    EXPECT_EQ(LastSearchOptions().caseSensitive, 1);
}

TEST_F(GlobalSearchTest, NamesMatchByThePatternAndCaseRuleTextsByContainmentWhateverTheCase)
{
    const struct {
        bool whole, caseSensitive;
        const char* name;
        bool matches;
    } names[] = {
        { false, false, "InvoiceTotal", true },  { false, false, "my_invoice", true },
        { false, false, "Invoic", false },       { true, false, "invoice", true },
        { true, false, "InvoiceTotal", false },  { false, true, "InvoiceTotal", true },
        { false, true, "my_invoice", false },    { true, true, "Invoice", true },
        { true, true, "INVOICE", false },
    };
    for (const auto& c : names) {
        GlobalSearchRun run("Invoice", OptionsOfKind(6, c.whole, c.caseSensitive));
        run.Prepare();
        EXPECT_EQ(run.NamePattern(), c.whole ? "Invoice" : "@Invoice@");
        EXPECT_EQ(run.TextPattern(), "@Invoice@");
        EXPECT_EQ(run.NameMatches(c.name), c.matches)
            << c.name << (c.whole ? " whole" : "") << (c.caseSensitive ? " case" : "");
    }
    // Texts: containment, case never counts, even with whole word and case on.
    GlobalSearchRun run("Invoice", OptionsOfKind(6, true, true));
    run.Prepare();
    EXPECT_TRUE(run.TextMatches("Send the INVOICE twice"));
    EXPECT_TRUE(run.TextMatches("invoice"));
    EXPECT_FALSE(run.TextMatches("an invoic"));
    EXPECT_FALSE(run.TextMatches(""));
}

// Method lines built token by token: kinds 1 and 2 need the searched tokens side by
// side in one line; kind 5 takes one comment that holds the text.
TEST_F(GlobalSearchTest, TokensMatchWhereTheyStandTogetherAndCommentsByTheirText)
{
    auto line = [](std::initializer_list<std::pair<char, std::string>> tokens) {
        TokenLineBuilder b;
        for (const auto& [kind, text] : tokens) {
            if (kind == 'v')
                b.Named(kTokProcessVariable, text);
            else if (kind == 'l')
                b.Named(kTokLocalVariable, text);
            else if (kind == 'o')
                b.Operator(uint8_t(text[0]));
            else if (kind == 'n')
                b.Long(std::stoi(text));
            else if (kind == 'c')
                b.Text(kTokComment, text);
        }
        return b.Take();
    };
    MethodCodeBuilder method;
    method.AddLine(line({ { 'v', "vTotal" }, { 'o', "\1" }, { 'v', "vCount" } }));
    method.AddLine(line({ { 'v', "vCount" }, { 'o', "\2" }, { 'n', "3" }, { 'c', "check the Invoice twice" } }));
    method.AddLine(line({ { 'l', "$Invoice" } }));
    MethodCode code = method.Take();
    // Kinds 1 and 3 compare token with token; kinds 2 and 5 compare the line's tokens
    // with the searched text itself.
    const struct {
        const char* what;
        int16_t kind;
        bool whole;
        const char* text;
        Handle search;
        bool matches;
    } cases[] = {
        { "two tokens side by side", 1, false, "x", line({ { 'v', "vTotal" }, { 'o', "\1" } }), true },
        { "the same tokens apart", 1, false, "x", line({ { 'v', "vTotal" }, { 'n', "3" } }), false },
        { "three in a row", 1, false, "x", line({ { 'v', "vCount" }, { 'o', "\2" }, { 'n', "3" } }), true },
        { "a different constant", 1, false, "x", line({ { 'v', "vCount" }, { 'o', "\2" }, { 'n', "4" } }), false },
        { "a part of a variable's name", 1, false, "x", line({ { 'v', "Total" } }), true },
        { "a variable by its whole name", 2, true, "vCount", line({ { 'v', "vCount" } }), true },
        { "not by a part with whole word", 2, true, "Count", line({ { 'v', "Count" } }), false },
        { "a local by a part without whole word", 2, false, "Invoice", line({ { 'v', "Invoice" } }), true },
        { "a local is no process variable with whole word", 2, true, "$Invoice", line({ { 'v', "$Invoice" } }), false },
        { "one comment holding the text", 5, false, "INVOICE", line({ { 'v', "INVOICE" } }), true },
        { "no comment holding it", 5, false, "vTotal", line({ { 'v', "vTotal" } }), false },
    };
    for (const auto& c : cases) {
        GlobalSearchRun run(c.text, OptionsOfKind(c.kind, c.whole));
        run.Prepare();
        EXPECT_EQ(run.MatchMethodTokens(code, c.search), c.matches) << c.what;
        TbHandleDispose(c.search);
    }
    GlobalSearchRun run("x", OptionsOfKind(1));
    run.Prepare();
    MethodCode none;
    Handle search = line({ { 'v', "vTotal" } });
    EXPECT_FALSE(run.MatchMethodTokens(none, search)) << "a method without lines";
    EXPECT_FALSE(run.MatchMethodTokens(code, nullptr)) << "a search without tokens";
    TbHandleDispose(search);
    DisposeMethodCode(&code);
}

// ---- In the program's run on a structure

class GlobalSearchRunTest : public DatabaseRunFixture {};

void SetName(LayoutObject* o, const std::string& name)
{
    uint8_t n[32] = { uint8_t(name.size()) };
    std::memcpy(n + 1, name.data(), name.size());
    o->SetName(n);
}

// A form of three pages written by the editor's own writer: page 0 a rectangle, page 1
// a static text, a variable with a help tip and a picture object without a picture,
// page 2 another rectangle.
Handle WriteTestForm()
{
    RegisterLayoutObjectKinds();
    LayoutEditor editor;
    auto* box = new RectObject(&editor);
    SetName(box, "InvBox");
    box->fBounds = TbRect { 10, 10, 40, 90 };
    auto* label = new TextObject(&editor);
    SetName(label, "Label1");
    label->fBounds = TbRect { 10, 10, 30, 200 };
    label->SetText("Invoice total", 13);
    auto* var = new VarObject(&editor);
    SetName(var, "Var1");
    var->fBounds = TbRect { 40, 10, 60, 200 };
    var->fVariableName[0] = 6;
    std::memcpy(var->fVariableName + 1, "vTotal", 6);
    var->fTipId = 5;
    auto* picture = new ImageObject(&editor);
    SetName(picture, "InvPicture");
    picture->fBounds = TbRect { 70, 10, 90, 50 };
    auto* last = new RectObject(&editor);
    SetName(last, "InvLast");
    last->fBounds = TbRect { 10, 10, 40, 90 };
    label->SetNext(var);
    var->SetPrevious(label);
    var->SetNext(picture);
    picture->SetPrevious(var);
    FormPageTable pages;
    pages.lastPage = 2;
    pages.pages = { { box, box }, { label, picture }, { last, last } };
    Handle h = TbHandleNew(0);
    const bool written = editor.WriteForm(h, pages, FormProperties {}, nullptr);
    FreePageTable(&pages);
    if (!written) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

TEST_F(GlobalSearchRunTest, TheFormScanListsObjectsByPageAndADamagedChunkKeepsWhatWasFound)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Help tip 5, a Pascal string.
            const char tip[] = "\021Shows the invoice";
            Handle h = TbHandleNew(18);
            std::memcpy(*h, tip, 18);
            PseudoAddResource(h, "HE7Q"_os, 5);
            Handle form = WriteTestForm();
            testsupport::ChildReport("written", form != nullptr);
            if (!form)
                return;
            GlobalSearchRun run("inv", OptionsOfKind(6));
            run.Prepare();
            std::vector<SearchLine> lines;
            testsupport::ChildReport("whole read", run.SearchFormBytes(form, 77, &lines));
            testsupport::ChildReport("whole", Shown(lines));
            // Variables only: the help tip is not looked at.
            GlobalSearchRun variables("tot", OptionsOfKind(2));
            variables.Prepare();
            lines.clear();
            variables.SearchFormBytes(form, 77, &lines);
            testsupport::ChildReport("variables", Shown(lines));
            // The last rectangle's name runs past its chunk.
            std::string bytes(*form, size_t(TbHandleGetSize(form)));
            const size_t at = bytes.find("\007InvLast");
            testsupport::ChildReport("name found", at != std::string::npos);
            if (at != std::string::npos)
                (*form)[at] = char(0xF0);
            lines.clear();
            testsupport::ChildReport("damaged read", run.SearchFormBytes(form, 77, &lines));
            testsupport::ChildReport("damaged", Shown(lines));
            // Bytes that are no form.
            Handle junk = TbHandleNew(6);
            std::memcpy(*junk, "JUNK!!", 6);
            lines.clear();
            testsupport::ChildReport("junk read", run.SearchFormBytes(junk, 78, &lines));
            testsupport::ChildReport("junk", Shown(lines));
            TbHandleDispose(junk);
            TbHandleDispose(form);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("code"), 0);
    ASSERT_TRUE(out.Bool("written"));
    EXPECT_TRUE(out.Bool("whole read"));
    // Page 0, then page 1 in chunk order (the text by its object's name, the variable,
    // its help tip by the variable's name; the picture without picture has no name to
    // compare), then page 2.
    EXPECT_EQ(out.Text("whole"), "454:InvBox@77/0;455:Label1@77/1;457:vTotal@77/1;454:InvLast@77/2;");
    EXPECT_EQ(out.Text("variables"), "456:vTotal@77/1;");
    ASSERT_TRUE(out.Bool("name found"));
    EXPECT_FALSE(out.Bool("damaged read"));
    EXPECT_EQ(out.Text("damaged"), "454:InvBox@77/0;455:Label1@77/1;457:vTotal@77/1;")
        << "what was found before the damage stays";
    EXPECT_FALSE(out.Bool("junk read"));
    EXPECT_EQ(out.Text("junk"), "");
}

std::string MethodLines(const std::vector<SearchLine>& lines)
{
    std::string out;
    for (const SearchLine& l : lines)
        if (l.kind == kSearchLineMethod || l.kind == kSearchLineComment)
            out += std::to_string(l.kind) + ":" + l.text + ";";
    return out;
}

TEST_F(GlobalSearchRunTest, ThePhasesFindMethodsOnceCommentsAndFormsWithTheirObjects)
{
    MakeStructure({ { "Amount", kFieldLongValue, 0, 0 }, { "Note", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            auto name = [](const std::string& s) {
                static uint8_t n[32];
                std::memset(n, 0, sizeof n);
                n[0] = uint8_t(s.size());
                std::memcpy(n + 1, s.data(), s.size());
                return n;
            };
            int16_t a = 0, b = 0, c = 0;
            MakeProjectMethod(name("Totals"), "vTotal:=vTotal+1\rvTotal:=vTotal+1\r[T]Amount:=vTotal", &a);
            MakeProjectMethod(name("Apart"), "vTotal:=0\rvCount:=vTotal", &b);
            MakeProjectMethod(name("Quiet"), "vCount:=1", &c);
            CommentRecord comment;
            comment.text = "Adds up the TOTAL of an invoice";
            WriteComment(kMethodCommentType, c, comment);
            // A form holding a matching object, and one matching by its name alone.
            uint8_t entry[kFormListEntrySize] = {};
            std::memcpy(entry, "\010Entering", 9);
            Handle form = WriteTestForm();
            int16_t position = 0;
            testsupport::ChildReport("form added", form && AddFormToTable(1, entry, form, &position));
            uint8_t named[kFormListEntrySize] = {};
            std::memcpy(named, "\011InvOutput", 10);
            Handle empty = WriteTestForm();
            testsupport::ChildReport("second added", empty && AddFormToTable(1, named, empty, &position));

            // A choice list with a sub-level, and the picture library's directory.
            ChoiceList states;
            ChoiceItem paid;
            paid.text = "Paid";
            ChoiceItem late;
            late.text = "Invoice late";
            paid.children.push_back(late);
            paid.hasChildren = true;
            states.items.push_back(paid);
            int16_t listNumber = 0;
            testsupport::ChildReport("list added", AddChoiceListRecord(states, name("InvStates"), &listNumber) > 0);
            Handle pictures = TbHandleNewZeroed(2 * 34);
            std::memcpy(*pictures, "InvLogo", 8);
            std::memcpy(*pictures + 34, "Other", 6);
            const int16_t pictureNumbers[2] = { 4, 5 };
            std::memcpy(*pictures + 32, &pictureNumbers[0], 2);
            std::memcpy(*pictures + 34 + 32, &pictureNumbers[1], 2);
            PseudoAddResource(pictures, "PIC#"_os, 128);

            auto search = [](const std::string& text, int16_t kind, bool skipForms = false, bool skipMethods = false) {
                GlobalSearchOptions o;
                o.searchForms = skipForms ? 0 : 1;
                o.searchMethods = skipMethods ? 0 : 1;
                ApplySearchKind(kind, &o);
                auto run = std::make_unique<GlobalSearchRun>(text, o);
                run->Prepare();
                while (run->Step()) {
                }
                return run;
            };
            // As text (kind 6), each method once at its first matching line.
            auto text = search("total", 6);
            testsupport::ChildReport("text", MethodLines(text->Lines()));
            // By tokens (kind 1): "vTotal:=vTotal" stands together only in Totals.
            auto tokens = search("vTotal:=vTotal", 1);
            testsupport::ChildReport("tokens", MethodLines(tokens->Lines()));
            // A field's reference (kind 3).
            auto field = search("Amount", 3);
            testsupport::ChildReport("field", MethodLines(field->Lines()));
            std::string fieldLines;
            for (const SearchLine& l : field->Lines())
                if (l.kind >= kSearchLineFieldBase)
                    fieldLines += l.text + "/" + std::to_string(l.number) + "/" + std::to_string(l.data) + ";";
            testsupport::ChildReport("field lines", fieldLines);
            // The table by its whole name, and its comment.
            CommentRecord tableComment;
            tableComment.text = "Every invoice of the year";
            WriteComment("FIHE"_os, 1, tableComment);
            GlobalSearchOptions whole;
            ApplySearchKind(6, &whole);
            whole.whole = 1;
            GlobalSearchRun table("T", whole);
            table.Prepare();
            while (table.Step()) {
            }
            std::string tableLines;
            for (const SearchLine& l : table.Lines())
                if (l.kind == kSearchLineTable)
                    tableLines += l.text + "/" + std::to_string(l.number) + ";";
            testsupport::ChildReport("table", tableLines);
            // Comments (kind 5): the comment line names its method.
            auto comments = search("invoice", 5);
            testsupport::ChildReport("comments", MethodLines(comments->Lines()));
            SearchCommentItem item;
            const bool referenced = !comments->Lines().empty() &&
                                    comments->CommentItem(comments->Lines().back().reference, &item);
            testsupport::ChildReport("comment item",
                                     referenced ? std::to_string(item.kind) + "/" + std::to_string(item.number == c) : "none");
            testsupport::ChildReport("forged", comments->CommentItem(0x12345, &item));
            // Without the methods (kind 6, "Ck_Methods" on).
            auto noMethods = search("total", 6, false, true);
            testsupport::ChildReport("no methods", MethodLines(noMethods->Lines()));
            // The forms: one listed with what it holds (its name matching or not), one
            // by its name; the parent line is not counted.
            auto forms = search("inv", 4);
            std::string formLines;
            for (const SearchLine& l : forms->Lines())
                formLines += std::to_string(l.kind) + ":" + l.text + "(" + std::to_string(l.children.size()) + ");";
            testsupport::ChildReport("forms", formLines);
            testsupport::ChildReport("forms found", int64_t(forms->Found()));
            auto skipped = search("inv", 6, true);
            std::string skippedForms;
            for (const SearchLine& l : skipped->Lines())
                if (l.kind == kSearchLineForm)
                    skippedForms += l.text + ";";
            testsupport::ChildReport("skipped forms", skippedForms);
            // The choice list by its name and an item of its sub-level.
            auto lists = search("inv", 6);
            std::string listLines;
            for (const SearchLine& l : lists->Lines())
                if (l.kind == kSearchLineChoiceList)
                    listLines += l.text + "/" + std::to_string(l.number == listNumber ? 1 : l.number) + ";";
            testsupport::ChildReport("lists", listLines);
            // The menu bars: the first bar's first menu, its title and its first item.
            MakeFirstMenuBar();
            LoadStructureMenuBars();
            const int16_t barId = StructureMenuBarResource(1);
            Handle bar = barId >= 0 ? PseudoGetResource("BA7Q"_os, barId, true) : nullptr;
            const int16_t menuNumber = bar ? StoredBarMenuNumber(bar, 1) : int16_t(0);
            Handle menu = menuNumber ? PseudoGetResource("MEN4"_os, menuNumber, true) : nullptr;
            Str255 title = { 0 };
            StoredMenuItem first;
            if (menu && IsSoundStoredMenu(menu) && ReadStoredMenuItem(menu, 1, &first)) {
                StoredMenuTitle(menu, title);
                const std::string itemText(reinterpret_cast<const char*>(first.text + 1), first.text[0]);
                GlobalSearchOptions o;
                ApplySearchKind(1, &o);
                o.whole = 1;
                for (const std::string& wanted : { std::string(reinterpret_cast<const char*>(title + 1), title[0]), itemText }) {
                    GlobalSearchRun run(wanted, o);
                    run.Prepare();
                    while (run.Step()) {
                    }
                    std::string found;
                    for (const SearchLine& l : run.Lines())
                        if (l.kind == kSearchLineMenu && l.number == menuNumber)
                            found += l.text + "/" + std::to_string(l.data) + ";";
                    testsupport::ChildReport(wanted == itemText ? "menu item" : "menu title",
                                             found == wanted + "/" + (wanted == itemText ? "1;" : "0;"));
                }
            }
            // Nothing to find.
            auto nothing = search("zzqq", 6);
            testsupport::ChildReport("nothing", nothing->Message());
            testsupport::ChildReport("nothing lines", int64_t(nothing->Lines().size()));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("code"), 0);
    ASSERT_TRUE(out.Bool("form added"));
    ASSERT_TRUE(out.Bool("second added"));
    EXPECT_EQ(out.Text("text"), "458:Totals;458:Apart;459:Method: Quiet;")
        << "each method once; the comment of Quiet holds the text";
    EXPECT_EQ(out.Text("tokens"), "458:Totals;");
    EXPECT_EQ(out.Text("field"), "458:Totals;");
    EXPECT_EQ(out.Text("field lines"), "[T]Amount/1/0;");
    EXPECT_EQ(out.Text("table"), "T/1;");
    EXPECT_EQ(out.Text("comments"), "459:Table comment: T;459:Method: Quiet;") << "the tables first, then the methods";
    EXPECT_EQ(out.Text("comment item"), "1/1");
    EXPECT_FALSE(out.Bool("forged"));
    EXPECT_EQ(out.Text("no methods"), "");
    ASSERT_TRUE(out.Bool("list added"));
    EXPECT_EQ(out.Text("forms"), "453:[T]Entering(2);453:[T]InvOutput(2);462:InvLogo(0);")
        << "kind 4: the forms and the library's pictures, no method";
    EXPECT_EQ(out.Int("forms found"), 5) << "the objects' and the picture's names, not the forms' lines";
    EXPECT_EQ(out.Text("lists"), "InvStates/1;Invoice late/0;");
    EXPECT_TRUE(out.Bool("menu title")) << "the menu's title, data 0";
    EXPECT_TRUE(out.Bool("menu item")) << "its first item, data 1";
    EXPECT_EQ(out.Text("skipped forms"), "");
    EXPECT_EQ(out.Text("nothing"), "Found: 0");
    EXPECT_EQ(out.Int("nothing lines"), 0);
}

} // namespace

namespace {

// The user of the run as a user of every group but 77.
class NotInGroup77 : public VSecurityToken {
public:
    NotInGroup77() : VSecurityToken(1) {}
    bool IsDesigner() override { return true; }
    bool IsDesignerOrAdministrator() override { return true; }
    int32_t UserAttribute() override { return 0; }
    bool CheckPassword(const std::string*) override { return true; }
    bool SetPassword(const std::string&) override { return false; }
    bool IsInGroup(int16_t group) override { return group != 77; }
};

// Tools > Find in Design in the program's run: the dialog (its kinds from 'STR#' 442,
// its enabling), the results window of kind 'SRCH' run by the design process's idle to
// its end, and the lines opened by what they name: a form only from a table whose
// entry's access group takes the user (else the alert of 'STR#' 444 item 2), a method
// in the code editor.
TEST_F(GlobalSearchRunTest, TheDialogOpensAResultsWindowWhoseLinesOpenWhatTheyName)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            uint8_t n[32] = { 9 };
            std::memcpy(n + 1, "InvMethod", 9);
            int16_t method = 0;
            MakeProjectMethod(n, "vCount:=1", &method);
            CommentRecord note;
            note.text = "Called by InvMethod's caller";
            WriteComment(kMethodCommentType, method, note);
            uint8_t entry[kFormListEntrySize] = {};
            std::memcpy(entry, "\007InvOpen", 8);
            int16_t position = 0;
            AddFormToTable(1, entry, WriteTestForm(), &position);
            uint8_t locked[kFormListEntrySize] = {};
            std::memcpy(locked, "\011InvLocked", 10);
            const int16_t group = 77;
            std::memcpy(locked + 44, &group, 2);
            AddFormToTable(1, locked, WriteTestForm(), &position);
            auto* token = new NotInGroup77();
            SetProcessToken(CurrentProcessNumber(), token);
            token->Release(); // the process holds it
            testsupport::ChildReport("user in 77", ProcessUserInGroup(group, CurrentProcessNumber()));

            std::string log;
            DesignServices& d = TheDesignServices();
            d.OpenForm = [&](int16_t table, int16_t form, const std::string& title) {
                log += "form " + std::to_string(table) + "/" + std::to_string(form) + " " + title + ";";
                return true;
            };
            d.OpenExplorer = [&](int16_t page) { log += "explorer " + std::to_string(page) + ";"; };
            d.OpenCodeEditor = [&](DesignCodeKind, int16_t number, const std::string& name, const std::string&) {
                log += "code " + std::to_string(number == method) + " " + name + ";";
                return true;
            };
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            // A change of kind first (the dialog stays), then the search.
            script.Push(DialogScriptStep::Form("GlobalSearch", { { "a_Type", "5" } }, "a_Type"));
            script.Push(DialogScriptStep::Form("GlobalSearch", { { "cFind", "inv" }, { "a_Type", "4" } }, "bOK"));
            testsupport::ChildReport("opened", RunGlobalSearch());
            const DialogVariables& shown = script.LastFormVariables();
            auto value = [&](const char* name) { return shown.count(name) ? shown.at(name) : std::string("-"); };
            testsupport::ChildReport("kinds", value("a_Type.items"));
            testsupport::ChildReport("whole after kind 5", value("bWhole.enabled"));
            testsupport::ChildReport("kind stored", int64_t(LastSearchKind()));
            std::vector<SearchList_Dialog*> windows = OpenSearchWindows();
            testsupport::ChildReport("windows", int64_t(windows.size()));
            if (windows.empty())
                return;
            SearchList_Dialog* w = windows.front();
            // The design process's idle hands out the slices.
            for (int i = 0; i < 100000 && !SearchOf(w)->Done(); ++i)
                SearchWindowsIdle();
            const GlobalSearchRun* run = SearchOf(w);
            testsupport::ChildReport("message", run->Message());
            std::string top;
            for (const SearchLine& l : run->Lines())
                top += std::to_string(l.kind) + ":" + l.text + ";";
            testsupport::ChildReport("lines", top);
            testsupport::ChildReport("open 0", OpenSearchLine(w, { 0 }));
            script.Push(DialogScriptStep::Form("", {}, "OK"));
            testsupport::ChildReport("open 1", OpenSearchLine(w, { 1 }));
            std::string told;
            for (const auto& [name, text] : script.LastFormVariables())
                told += text + ";";
            testsupport::ChildReport("alert", told);
            testsupport::ChildReport("object opens its form", OpenSearchLine(w, { 0, 0 }));
            testsupport::ChildReport("no such line", OpenSearchLine(w, { 9 }));
            testsupport::ChildReport("log", log);
            // The tool bar's field: its text becomes the search text, and 'SRCH' opens
            // a window on it with the last kind (6 here).
            GlobalSearchOptions all;
            ApplySearchKind(6, &all);
            StoreLastSearch(LastSearchText(), 6, all);
            TheRecentSearchServices().Add("InvMethod");
            testsupport::ChildReport("second", OpenSearchResults());
            windows = OpenSearchWindows();
            SearchList_Dialog* second = windows.back();
            testsupport::ChildReport("second text", SearchOf(second)->Text());
            for (int i = 0; i < 100000 && !SearchOf(second)->Done(); ++i)
                SearchWindowsIdle();
            std::string methods;
            for (size_t i = 0; i < SearchOf(second)->Lines().size(); ++i)
                if (SearchOf(second)->Lines()[i].kind == kSearchLineMethod ||
                    SearchOf(second)->Lines()[i].kind == kSearchLineComment) {
                    methods += SearchOf(second)->Lines()[i].text + ";";
                    log.clear();
                    OpenSearchLine(second, { i });
                    methods += log;
                }
            testsupport::ChildReport("methods", methods);
            testsupport::ChildReport("kind", int64_t(WindowKindOf(TbWindowGetFront())));
            CloseSearchWindows();
            testsupport::ChildReport("closed", int64_t(OpenSearchWindows().size()));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("code"), 0);
    EXPECT_TRUE(out.Bool("opened"));
    EXPECT_EQ(out.Text("kinds"), "Names\rVariables\rFields\rObjects\rComments\rEverything");
    EXPECT_EQ(out.Text("whole after kind 5"), "0");
    EXPECT_EQ(out.Int("kind stored"), 4);
    ASSERT_EQ(out.Int("windows"), 1);
    EXPECT_EQ(out.Text("message"), "Found: 4");
    EXPECT_EQ(out.Text("lines"), "453:[T]InvOpen;453:[T]InvLocked;");
    EXPECT_TRUE(out.Bool("open 0"));
    ASSERT_FALSE(out.Bool("user in 77"));
    EXPECT_FALSE(out.Bool("open 1")) << "the form's group does not take the user";
    EXPECT_NE(out.Text("alert").find("You are not allowed to open this form."), std::string::npos) << out.Text("alert");
    EXPECT_TRUE(out.Bool("object opens its form"));
    EXPECT_FALSE(out.Bool("no such line"));
    EXPECT_NE(out.Text("log").find("Form: [T]InvOpen;"), std::string::npos) << out.Text("log");
    EXPECT_EQ(out.Text("methods"), "InvMethod;code 1 InvMethod;Method: InvMethod;explorer 3;")
        << "the method by its name, its comment in the Explorer's methods page";
    EXPECT_TRUE(out.Bool("second"));
    EXPECT_EQ(out.Text("second text"), "InvMethod");
    EXPECT_EQ(out.Int("kind"), int64_t("SRCH"_os));
    EXPECT_EQ(out.Int("closed"), 0);
}

// The results window's kind, as the design process's loop sends its messages: the
// activation shows the design menu bar, the events reach the window, 2 and 7 close it
// (gone from the screen and the Windows menu); a menu choice over it is left pending;
// the Windows menu checks the front window's row, also after a rebuild.
TEST_F(GlobalSearchRunTest, TheResultsWindowsKindClosesItShowsTheDesignBarAndChecksTheFrontRow)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GlobalSearchOptions all;
            ApplySearchKind(6, &all);
            StoreLastSearch("inv", 6, all);
            OpenSearchResults();
            OpenSearchResults();
            const std::vector<SearchList_Dialog*> windows = OpenSearchWindows();
            testsupport::ChildReport("opened", int64_t(windows.size()));
            if (windows.size() != 2)
                return;
            TbWindow* first = SearchWindowOf(windows[0]);
            TbWindow* second = SearchWindowOf(windows[1]);
            TbMenu* menu = KeptMenu(kWindowsMenuId) ? KeptMenu(kWindowsMenuId) : StandardMenu(kWindowsMenuId);
            // Each window's row: "+" checked, "-" not, "none" without a row.
            auto rows = [&] {
                std::string text;
                for (TbWindow* w : { first, second }) {
                    std::string mark = "none";
                    const std::vector<WindowsMenuRow>& all = WindowsMenuRows();
                    for (size_t r = 0; r < all.size(); ++r)
                        if (all[r].window == w)
                            mark = TbMenuItemGetMark(menu, int16_t(kWindowsMenuFirstRow + r)) != 0 ? "+" : "-";
                    text += mark + ";";
                }
                return text;
            };
            TbWindowSelect(second);
            UpdateDesignMenus();
            std::string checks = rows();
            RebuildWindowsMenu();
            checks += rows();
            TbWindowSelect(first);
            UpdateDesignMenus();
            checks += rows();
            testsupport::ChildReport("checks", checks);

            std::string bars;
            auto draw = TheListServices().DrawProcessMenuBar;
            TheListServices().DrawProcessMenuBar = [&](int16_t bar) { bars += std::to_string(bar) + ";"; };
            struct Row {
                int32_t message;
                int16_t what;
                uint16_t modifiers;
                bool event, handled;
            };
            const Row cases[] = {
                { kWindowMessageActivate, kEventActivate, kModifierActive, true, true },
                { kWindowMessageEvent, kEventMouseUp, 0, true, true },
                { kWindowMessageRedraw, kEventUpdate, 0, true, true },
                { kWindowMessageDeactivate, kEventActivate, 0, true, true },
                { kWindowMessageEvent, kEventMouseUp, 0, false, false },
                { kWindowMessageIdle, kEventNull, 0, false, false },
            };
            std::string answers;
            for (const Row& c : cases) {
                TbEventRecord event { uint16_t(c.what), second->id, TbTicksGet(), TbPoint { 0, 0 }, c.modifiers };
                answers += std::to_string(c.message) + ":" +
                           std::to_string(WindowKindHandler(second)(second, 0, c.message, nullptr,
                                                                    c.event ? &event : nullptr) == c.handled) + ";";
            }
            TheListServices().DrawProcessMenuBar = draw;
            testsupport::ChildReport("answers", answers);
            testsupport::ChildReport("bars", bars);

            std::string pending;
            for (int32_t command : { 1400 * 65536 + 9, 1703 * 65536 + 6 }) {
                SearchDialogOf(windows[1])->DispatchFormEvent(18, "", command);
                int16_t menuChosen = 0, item = 0;
                VDial7Q::PendingMenuChoice(&menuChosen, &item);
                pending += std::to_string(menuChosen) + "/" + std::to_string(item) + ";";
            }
            testsupport::ChildReport("pending", pending);

            // 2 closes one window; closing all design windows sends 7 to the others.
            const bool sent = SendWindowMessage(kWindowMessageClose, second, nullptr, nullptr);
            std::string closed = std::to_string(sent) + " " + std::to_string(OpenSearchWindows().size()) + " " +
                                 std::to_string(TbWindowIsListed(second)) + " " + rows();
            CloseAllDesignWindows();
            closed += std::to_string(OpenSearchWindows().size()) + " " + std::to_string(TbWindowIsListed(first)) + " " +
                      rows();
            testsupport::ChildReport("closed", closed);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("code"), 0);
    ASSERT_EQ(out.Int("opened"), 2);
    EXPECT_EQ(out.Text("checks"), "-;+;-;+;+;-;");
    EXPECT_EQ(out.Text("answers"), "3:1;1:1;4:1;6:1;1:1;10:1;");
    EXPECT_EQ(out.Text("bars"), "2;") << "only the activation shows the design bar";
    EXPECT_EQ(out.Text("pending"), "1400/9;1703/6;");
    EXPECT_EQ(out.Text("closed"), "1 1 0 +;none;0 0 none;none;");
}

} // namespace
