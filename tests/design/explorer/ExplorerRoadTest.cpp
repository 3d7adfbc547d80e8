// The Explorer the way a designer uses it, in the real program on a structure with
// three methods: Design > Explorer opens its window, a click on the methods page's
// button shows the methods (their lines read back from the list and seen on the
// screen), a double click on one opens it in the method editor, a click on another
// and on "Delete" moves that one into the trash. The next run, in a new process,
// offers the trashed method no more in Design > Methods' chooser, lists it on the
// Explorer's trash page, and reads the Explorer's place and page back from 'expl'.
#include "tests/design/explorer/ExplorerRoadFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/OwnWindows.h"
#include "app/ProgramMain.h"
#include "design/explorer/ExplorerGroupCommands.h"
#include "design/explorer/ExplorerItems.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formwizard/DefaultForms.h"
#include "design/formwizard/WizardForms.h"
#include "forms/runtime/FormRef.h"
#include "storage/PseudoResources.h"
#include "support/resources/CommentRecord.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/ProjectMethods.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/runtime/ProgramForms.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/WindowDescriptions.h"
#include "forms/windows/WindowKinds.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace explorerroad;
using steprun::gSteps;

// Asks the Explorer anew at each call, since the window comes and goes during a run. The result is
// null while no Explorer is open or when the page's view is not an item list, and the helpers
// below turn that into an empty text, 0 or an off-screen point.
AItemListView* MethodsList()
{
    ExplorerDialog* e = TheExplorer();
    return e ? dynamic_cast<AItemListView*>(e->PageList(kExplorerMethodsPage)) : nullptr;
}

// The texts of the list's lines, ";" after each.
std::string Lines(AItemListView* list)
{
    std::string out;
    // Goes by the lines the list counts, from 1, so items inside a closed group are not in the
    // text. A null list gives an empty text.
    for (int16_t line = 1; list && line <= list->List()->lineCount; ++line) {
        Str255 text {};
        GetListItemText(list->GetListItem(line), text);
        out += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + ";";
    }
    return out;
}

// The methods list's line of the project methods' title; 0 when not shown.
int16_t ProjectMethodsTitleLine()
{
    AItemListView* list = MethodsList();
    for (int16_t line = 1; list && line <= list->List()->lineCount; ++line) {
        ListItemHandle h = list->GetListItem(line);
        // The title is known by its data value and by having no parent, not by its text, so a
        // method that happens to carry the title's name is not taken for it.
        if (h && !(*h)->parent && (*h)->data == kExplorerProjectMethodsLine)
            return line;
    }
    return 0;
}

// The list line of the n-th project method (its title's sub-list, open).
int16_t MethodLine(int16_t n) { return int16_t(ProjectMethodsTitleLine() + n); }

// The project methods' lines listed, ";" after each.
std::string MethodLines()
{
    std::string out;
    AItemListView* list = MethodsList();
    const int16_t title = ProjectMethodsTitleLine();
    for (int16_t line = int16_t(title + 1); list && title > 0 && line <= list->List()->lineCount; ++line) {
        ListItemHandle h = list->GetListItem(line);
        if (!h || !(*h)->parent || (*h)->parent != list->GetListItem(title))
            break;
        Str255 text {};
        GetListItemText(h, text);
        out += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + ";";
    }
    return out;
}

// Counts the ";" that end the listed names, so it equals the number of methods as long as no name
// holds that character, which is true of the names used here.
int16_t MethodCount()
{
    const std::string lines = MethodLines();
    return int16_t(std::count(lines.begin(), lines.end(), ';'));
}

// The screen point of the middle of the n-th project method's line.
TbPoint LineCentre(int16_t n)
{
    const int16_t line = MethodLine(n);
    TbRect r {};
    AItemListView* list = MethodsList();
    // A missing list or line gives (-1, -1), a point that lies on no line, so the click has no
    // effect and the step waiting for its result is not reached.
    if (!list || !GetListLineRect(list->List(), line, &r, nullptr))
        return TbPoint { -1, -1 };
    const TbRect& w = TheExplorer()->Window()->bounds;
    // The line's rectangle is relative to the window, so the window's origin is added. For a
    // window top of 60 and a line from 100 to 116 the result is 60 + 108 = 168. Across, the point
    // is 20 pixels in from the line's left and not its middle, which lands near the start of the
    // name.
    return TbPoint { int16_t(w.top + (r.top + r.bottom) / 2), int16_t(w.left + r.left + 20) };
}

// The screen point of the middle of a button of the form "Explorer".
TbPoint ButtonCentre(const std::string& name)
{
    // The place comes from the form's description, not from the window on the screen, so `name`
    // has to be the object's name in the form "Explorer". The rectangle is moved by the window's
    // origin; an unknown name or no open Explorer gives (-1, -1).
    ProgramForm form;
    const ProgramFormObject* o = ReadProgramForm("Explorer", &form) ? form.Find(name) : nullptr;
    if (!o || !TheExplorer())
        return TbPoint { -1, -1 };
    const TbRect& w = TheExplorer()->Window()->bounds;
    return TbPoint { int16_t(w.top + (o->rect.top + o->rect.bottom) / 2), int16_t(w.left + (o->rect.left + o->rect.right) / 2) };
}

// TbPoint holds the vertical coordinate first, while the injected click takes the horizontal one
// first; this is the place where the two orders meet.
void Click(TbPoint p) { testsupport::InjectClick(p.h, p.v); }

// Dark pixels of the n-th project method's line on the screen saved now (the project
// methods come last: past them lies the list's empty part).
int64_t InkOfLine(const std::filesystem::path& png, int16_t n)
{
    // Counts from a saved picture of the screen, so it sees what was drawn and not what the list
    // holds. A result of -1 means that it could not be measured, which differs from 0, a line with
    // no dark pixel.
    const int16_t line = MethodLine(n);
    AItemListView* list = MethodsList();
    TbRect r {};
    if (!list || !testsupport::SaveScreenPng(png))
        return -1;
    if (line <= list->List()->lineCount) {
        if (!GetListLineRect(list->List(), line, &r, nullptr))
            return -1;
    } else {
        // Below the last line: as high as a line, inside the list.
        GetListLineRect(list->List(), list->List()->lineCount, &r, nullptr);
        const int16_t h = int16_t(r.bottom - r.top);
        r.top = int16_t(r.top + h * (line - list->List()->lineCount));
        r.bottom = int16_t(r.top + h);
    }
    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
    if (!screen)
        return -1;
    const TbRect& w = TheExplorer()->Window()->bounds;
    int64_t ink = 0;
    // One row at the top and bottom, 2 columns at the left and 20 at the right are left out, so
    // that what is drawn along the line's edges does not count as ink of the name.
    for (int y = w.top + r.top + 1; y < w.top + r.bottom - 1; ++y)
        for (int x = w.left + r.left + 2; x < w.left + r.right - 20; ++x)
            ink += listroad::Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    cairo_surface_destroy(screen);
    return ink;
}

// Empty when the method editor is not in front. Steps use it both to wait for an editor to open
// with the right method and to show that none did.
std::string FrontEditorName()
{
    MethodEditor* front = FrontMethodEditor();
    return front ? std::string(front->Document().Name().begin(), front->Document().Name().end()) : std::string();
}

// The name of T's first field.
std::string FirstFieldName()
{
    // The descriptor begins with the name's length byte. It is read from the table's structure and
    // not from the Explorer's list, so it shows that a rename reached the field itself.
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(1)->fieldArray, 1);
    return d ? std::string(reinterpret_cast<const char*>(d + 1), d[0]) : std::string();
}

// The methods page shown with that many lines.
bool MethodsListed(int16_t lines)
{
    // The tests stand in this order because steps ask this repeatedly, also before the window
    // exists: the Explorer first, then its page, then its list, and the count last.
    return TheExplorer() && TheExplorer()->Page() == kExplorerMethodsPage && MethodsList() && MethodCount() == lines;
}

// A step once the methods page lists that many methods: a click on the first.
steprun::Step ChooseTheFirstMethod(int16_t lines)
{
    // The number is captured by value, because the step is run after this function has returned.
    // The click is made once the count matches, so it does not land on a list that is still being
    // filled.
    return { [lines] { return MethodsListed(lines); }, [] { Click(LineCentre(1)); } };
}

// A step once the Explorer is in front: a click on a page's button.
steprun::Step ToPage(const std::string& button)
{
    // The button's name is copied into the step for the same reason: the string passed in is gone
    // by the time the step runs. Its place is worked out only then, when the window is known to be
    // open.
    return { ExplorerInFront, [button] { Click(ButtonCentre(button)); } };
}

class ExplorerRoadTest : public ExplorerRoadFixture {};

TEST_F(ExplorerRoadTest, DesignExplorerListsOpensAndTrashesMethodsAndTheChooserLeavesTheTrashedOut)
{
    MakeStructure();
    // Made in an order that is not alphabetical, so the lines "Alpha;Beta;Gamma;" checked later
    // show that the page sorts them.
    ASSERT_EQ(MethodsMadeInNewProcess({ "Gamma", "Alpha", "Beta" }), 3);

    const std::filesystem::path png = home.path() / "explorer.png";
    // The steps are filled in and run inside the child process. Each step pairs a condition that
    // is waited for with an action; the actions report values and inject input, and the program's
    // own loop handles that input afterwards.
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("explorer item", menuclicks::ChooseMenuItem(1501, 1)); } },
            { ExplorerInFront,
                [] {} },
            { [] { return true; },
                [] {
                    // Reached through an empty step that only waits for the Explorer to be in
                    // front, so the window has been through one more wait of the loop before it is
                    // examined.
                    testsupport::ChildReport("kind", int64_t(WindowKindOf(TheExplorer()->Window())));
                    testsupport::ChildReport("first page", int64_t(TheExplorer()->Page()));
                    testsupport::ChildReport("below the bars", TheExplorer()->Window()->bounds.top >= kTbMenuBarHeight);
                    // The groups page: the top group, what it holds as its line's sub-list.
                    auto* groups = dynamic_cast<AItemListView*>(TheExplorer()->PageList(kExplorerGroupsPage));
                    std::string shown;
                    for (int16_t line = 1; groups && line <= groups->List()->lineCount; ++line) {
                        Str255 text {};
                        GetListItemText(groups->GetListItem(line), text);
                        shown += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + "{";
                        // Reads one level of what the line holds, whether the group is open or
                        // closed. The braces are written even without a sub-list, so an ungrouped
                        // method shows as "Alpha{}" and a group with its content as "All
                        // objects{Forms;Methods;Tables;}".
                        for (ListItemHandle sub = SublistOf(groups->GetListItem(line)); sub; sub = (*sub)->next) {
                            GetListItemText(sub, text);
                            shown += std::string(reinterpret_cast<const char*>(text + 1), text[0]) + ";";
                        }
                        shown += "}";
                    }
                    testsupport::ChildReport("groups page", shown);
                    Click(ButtonCentre("BtnExploMethods"));
                } },
            // Drawn once the loop waits again with the page shown.
            { [] { return TheExplorer() && TheExplorer()->Page() == kExplorerMethodsPage; }, [] {} },
            { [] { return true; },
                [png] {
                    testsupport::ChildReport("lines", MethodLines());
                    testsupport::ChildReport("ink of line 2", InkOfLine(png, 2));
                    testsupport::ChildReport("ink below", InkOfLine(png, 5));
                    // Beta, the second line, opened by a double click.
                    Click(LineCentre(2));
                    // The second click follows at the same point within the same step, with no
                    // wait between them, so the two are taken as one double click.
                    Click(LineCentre(2));
                } },
            { [] { return FrontEditorName() == "Beta"; },
                [] {
                    testsupport::ChildReport("editor", FrontEditorName());
                    // Alpha chosen in the Explorer (its window comes to the front), then Delete.
                    Click(LineCentre(1));
                } },
            { [] {
                  // Both conditions are needed: the editor was in front, so the click has to bring
                  // the Explorer forward as well as select the line, before the Delete button is
                  // pressed.
                  Object7Q* item = TheExplorer() ? TheExplorer()->SelectedItem() : nullptr;
                  return item && TbWindowGetFront() == TheExplorer()->Window();
              },
                [] {
                    uint8_t name[256] = {};
                    TheExplorer()->SelectedItem()->GetName(name, false);
                    testsupport::ChildReport("selected", std::string(reinterpret_cast<char*>(name + 1), name[0]));
                    Click(ButtonCentre("bDel"));
                } },
            { [] { return TheExplorer() && MethodLines().find("Alpha") == std::string::npos; },
                [] {
                    // The step is entered only when Alpha has left the list, so this report shows
                    // what stayed and in which order.
                    testsupport::ChildReport("lines after", MethodLines());
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    // The number of steps given is checked first: a run whose condition did not come true stops
    // short of 8, and the later expectations would then fail for want of their reports.
    EXPECT_EQ(out.Int("steps"), 8) << "every step was given";
    EXPECT_TRUE(out.Bool("explorer item"));
    EXPECT_EQ(out.Int("kind"), int64_t(kExplorerWindowKind));
    EXPECT_EQ(out.Int("first page"), kExplorerGroupsPage) << "no page remembered yet";
    EXPECT_TRUE(out.Bool("below the bars"));
    EXPECT_EQ(out.Text("groups page"), "Alpha{}Beta{}Gamma{}All objects{Forms;Methods;Tables;}")
        << "the methods made after the groups lie in none";
    EXPECT_EQ(out.Text("lines"), "Alpha;Beta;Gamma;");
    EXPECT_GT(out.Int("ink of line 2"), 10) << "the line's name is drawn";
    EXPECT_EQ(out.Int("ink below"), 0) << "nothing below the last line";
    EXPECT_EQ(out.Text("editor"), "Beta");
    EXPECT_EQ(out.Text("selected"), "Alpha");
    EXPECT_EQ(out.Text("lines after"), "Beta;Gamma;");
    EXPECT_EQ(out.Int("code"), 0);

    // The next run sees what the files hold.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            // The chooser's dialog is answered with Cancel, so no editor opens; what it offered is
            // still kept in the script's variables and can be read afterwards.
            script.Push(DialogScriptStep::Cancel(DialogKind::Form));
            ChooseMethodToEdit();
            // The text "not asked" stands for a dialog that did not offer the variable. It holds
            // no "Alpha" and would pass the first check below, but the check for "Beta" then
            // fails, so a chooser that was not shown is noticed.
            testsupport::ChildReport("offered", script.LastFormVariables().count("vMethods")
                                                    ? script.LastFormVariables().at("vMethods")
                                                    : std::string("not asked"));
            testsupport::ChildReport("trash", PageLinesText(kExplorerTrashPage));
            // Default values are handed in and the stored ones are expected back, so the methods
            // page here comes from what the run before saved when it quit.
            testsupport::ChildReport("remembered page", int64_t(LoadExplorerPrefs(ExplorerPrefs {}).page));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("offered").find("Alpha"), std::string::npos) << next.Text("offered");
    EXPECT_NE(next.Text("offered").find("Beta"), std::string::npos) << next.Text("offered");
    // A trashed object's name is listed in parentheses, which is how the trash page's lines are
    // looked up in the other tests too.
    EXPECT_EQ(next.Text("trash"), "(Alpha);");
    EXPECT_EQ(next.Int("remembered page"), kExplorerMethodsPage);
}

// A method renamed in place on the methods page: its line chosen, Ctrl-Return edits its
// name, the typed name replaces it and Return keeps it; the next run lists the method
// under its new name only.
TEST_F(ExplorerRoadTest, CtrlReturnRenamesTheChosenMethodInItsLineAndTheNextRunKeepsTheName)
{
    MakeStructure();
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha", "Beta" }), 2);

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploMethods"),
            ChooseTheFirstMethod(2),
            { [] { return TheExplorer()->SelectedItem() != nullptr; },
                [] {
                    // Sent only when an item is selected, because the key acts on the chosen line;
                    // plain Return would open the method instead.
                    testsupport::InjectControlKey(SDLK_RETURN);
                } },
            { [] { return MethodsList()->List()->editor != nullptr; },
                [] {
                    testsupport::ChildReport("editor open", FrontEditorName());
                    // The five keys share one key code and differ only in the text given with
                    // them, so the name is built from the text. The name being edited is replaced
                    // by what is typed, not added to.
                    for (const char* c : { "O", "m", "e", "g", "a" })
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_o, c);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RETURN);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RETURN);
                } },
            { [] { return MethodsList()->List()->editor == nullptr && MethodLines().find("Omega") != std::string::npos; },
                [] {
                    testsupport::ChildReport("lines after", MethodLines());
                    // Stays empty if nothing is selected, so a lost selection shows as an empty
                    // name in the report. Alpha was the first line and Omega sorts last, so the
                    // selection has to move with the method.
                    uint8_t name[256] = {};
                    if (Object7Q* item = TheExplorer()->SelectedItem())
                        item->GetName(name, false);
                    testsupport::ChildReport("selected", std::string(reinterpret_cast<char*>(name + 1), name[0]));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 6) << "every step was given";
    EXPECT_EQ(out.Text("editor open"), "") << "Ctrl-Return edits the name, it opens no method";
    EXPECT_EQ(out.Text("lines after"), "Beta;Omega;");
    EXPECT_EQ(out.Text("selected"), "Omega") << "the renamed method stays chosen";
    EXPECT_EQ(out.Int("code"), 0);

    // A new process reads the page, so the name must have been written to the files; a change made
    // only in the list of the run before would not be found.
    EXPECT_EQ(PageLinesInNewProcess(kExplorerMethodsPage), "Beta;Omega;");
}

// The same lookup as for the methods list, for a page given by number. It is null when no Explorer
// is open or when the page does not show an item list.
AItemListView* PageListOf(int16_t page)
{
    ExplorerDialog* e = TheExplorer();
    return e ? dynamic_cast<AItemListView*>(e->PageList(page)) : nullptr;
}

// The screen point of a line of a page's list; a line past the last stands that many
// line heights below it, on the list's background.
TbPoint PageLineCentre(int16_t page, int16_t line)
{
    AItemListView* list = PageListOf(page);
    TbRect r {};
    // An empty list has no line to measure from and gives (-1, -1). For a line past the end the
    // last line's rectangle is fetched and shifted below.
    if (!list || list->List()->lineCount < 1 || !GetListLineRect(list->List(), std::min(line, list->List()->lineCount), &r, nullptr))
        return TbPoint { -1, -1 };
    if (line > list->List()->lineCount)
        r.top = int16_t(r.top + (r.bottom - r.top) * (line - list->List()->lineCount));
    const TbRect& w = TheExplorer()->Window()->bounds;
    // The point is a fixed 8 pixels under the line's top and 20 in from its left, moved by the
    // window's origin, so it does not depend on how wide the line is.
    return TbPoint { int16_t(w.top + r.top + 8), int16_t(w.left + r.left + 20) };
}

// Gives the first shown line with exactly this text, at whatever level it stands, and 0 when there
// is none. An item inside a closed group counts as not shown, so 0 can mean moved into a group as
// well as gone.
int16_t LineNamed(int16_t page, const std::string& text)
{
    AItemListView* list = PageListOf(page);
    for (int16_t line = 1; list && line <= list->List()->lineCount; ++line) {
        Str255 t {};
        GetListItemText(list->GetListItem(line), t);
        if (std::string(reinterpret_cast<const char*>(t + 1), t[0]) == text)
            return line;
    }
    return 0;
}

// A right press and release, and a click with the control key held: both the lists'
// context click.
void RightClick(TbPoint p)
{
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, p.h, p.v, SDL_BUTTON_RIGHT);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, p.h, p.v, SDL_BUTTON_RIGHT);
}

void ControlClick(TbPoint p)
{
    // The key goes down before the click and up after it, so the click is handled with the control
    // key held and the clicks after it are plain again.
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectClick(p.h, p.v);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// On the tables page, T's line opened (the right arrow), its field chosen and Ctrl-Return
// pressed: the name typed over the field's line is the field's, in the next run too.
TEST_F(ExplorerRoadTest, CtrlReturnOnAFieldsLineRenamesTheField)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        // Local names for the helpers, so that the steps can capture them by value; they are
        // called anew at each use and see the list as it is at that moment.
        const auto list = explorerroad::TablesList;
        const auto lineOf = explorerroad::TablesLine;
        const auto fieldName = FirstFieldName;
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploTables"),
            { [=] { return TheExplorer()->Page() == kExplorerTablesPage && lineOf("T", false) > 0; },
                [=] {
                    // The click chooses the table's line and the right arrow then opens it; only
                    // after that does the field have a line that can be found. The following step
                    // waits for that line and for the injected events to be used up, so its click
                    // does not overtake the arrow key.
                    Click(PageLineCentre(kExplorerTablesPage, lineOf("T", false)));
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RIGHT);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RIGHT);
                } },
            { [=] { return lineOf("F", true) > 0 && !settled::EventsWaiting(); },
                [=] { Click(PageLineCentre(kExplorerTablesPage, lineOf("F", true))); } },
            { [=] { return list()->List()->selectedLine == lineOf("F", true) && !settled::EventsWaiting(); },
                [] {
                    // Sent once the list's selected line is the field's. While the table's line
                    // was still selected, the key would act on the table and not on the field.
                    testsupport::InjectControlKey(SDLK_RETURN);
                } },
            { [=] { return list()->List()->editor != nullptr; },
                [] {
                    for (const char* c : { "S", "u", "m" })
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_s, c);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RETURN);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RETURN);
                } },
            { [=] { return list()->List()->editor == nullptr && fieldName() != "F"; },
                [=] {
                    // The condition looks at the field's name in the structure as well as at the
                    // closed editor, so the program does not quit between the end of typing and
                    // the rename.
                    testsupport::ChildReport("field", fieldName());
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 7) << "every step was given";
    EXPECT_EQ(out.Text("field"), "Sum");
    EXPECT_EQ(out.Int("code"), 0);

    // The name is read again by a new process, which shows that the rename was saved with the
    // structure.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("field", FirstFieldName());
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("field"), "Sum");
}

std::string FormNames()
{
    Handle list = TableFormList(0);
    std::string out;
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* e = FormListEntry(list, i);
        // An entry starts with a length byte and the name follows; the length is capped at 31, so
        // a larger value cannot make the name run on into the rest of the entry. The names come in
        // the list's own order, not sorted.
        out += std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31)) + ";";
    }
    return out;
}

// A form deleted on the forms page, the trash emptied from its page's context menu
// (a right press) after the question, and a group made from the groups page's (a control-click): the next run finds
// the form gone from the table's list with its 'FO7Q', and the group kept.
TEST_F(ExplorerRoadTest, AFormTrashedAndTheTrashEmptiedIsGoneAndAGroupMadeStaysNextRun)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Default forms are made first so that there is a form whose data can be copied; the
            // new form Extra then has stored data of its own, and its removal can be checked by
            // id.
            EnsureDefaultForms(1, nullptr, nullptr, nullptr);
            Handle list = TableFormList(0);
            int16_t sourceId = 0;
            std::memcpy(&sourceId, FormListEntry(list, 1) + kFormEntryIdOffset, 2);
            Handle source = PseudoGet1Resource("FO7Q"_os, sourceId);
            Handle copy = TbHandleNew(TbHandleGetSize(source));
            std::memcpy(*copy, *source, size_t(TbHandleGetSize(source)));
            uint8_t entry[kFormListEntrySize] = { 5, 'E', 'x', 't', 'r', 'a' };
            int16_t position = 0;
            testsupport::ChildReport("added", AddFormToTable(1, entry, copy, &position));
            int16_t id = 0;
            std::memcpy(&id, FormListEntry(list, position) + kFormEntryIdOffset, 2);
            // The id is handed back to the test, because the process that checks the stored data
            // later is a different one and the form can no longer be looked up by then.
            testsupport::ChildReport("id", id);
            testsupport::ChildReport("forms", FormNames());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("added"));
    const int16_t extra = int16_t(made.Int("id"));

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploForms"),
            { [] { return TheExplorer()->Page() == kExplorerFormsPage && LineNamed(kExplorerFormsPage, "[T]Extra") > 0; },
                [] { Click(PageLineCentre(kExplorerFormsPage, LineNamed(kExplorerFormsPage, "[T]Extra"))); } },
            { [] {
                  // Waits for a selected item that is a form, in a window that is in front, before
                  // Delete is pressed; the button works on whatever is selected at that moment.
                  Object7Q* item = TheExplorer()->SelectedItem();
                  return item && item->GetKindCode() == kItemForm && TbWindowGetFront() == TheExplorer()->Window();
              },
                [] {
                    uint8_t name[256] = {};
                    TheExplorer()->SelectedItem()->GetName(name, false);
                    testsupport::ChildReport("selected", std::string(reinterpret_cast<char*>(name + 1), name[0]));
                    Click(ButtonCentre("bDel"));
                } },
            { [] { return LineNamed(kExplorerFormsPage, "[T]Extra") == 0; },
                [] {
                    testsupport::ChildReport("forms page", Lines(PageListOf(kExplorerFormsPage)));
                    Click(ButtonCentre("BtnExploTrash"));
                } },
            { [] { return TheExplorer()->Page() == kExplorerTrashPage; },
                [] {
                    testsupport::ChildReport("trash page", Lines(PageListOf(kExplorerTrashPage)));
                    // The background's menu holds emptying the trash only; it asks first.
                    DialogScript().Reset();
                    // The answer and the menu choice are both set before the click, since the
                    // pop-up and the question run inside the handling of that click and no step
                    // gets a turn between them.
                    DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
                    TbMenuPopUpScriptItem(1);
                    // Three line heights under the last line is the list's background, so the menu
                    // that opens is the one for the page and not the one for the trashed form.
                    RightClick(PageLineCentre(kExplorerTrashPage, int16_t(PageListOf(kExplorerTrashPage)->List()->lineCount + 3)));
                } },
            { [] { return PageListOf(kExplorerTrashPage)->List()->lineCount == 0; },
                [] {
                    // The question's text is read from the variables of the last scripted dialog;
                    // an empty text means that the question was not asked. The condition of this
                    // step has already seen the trash page without lines.
                    testsupport::ChildReport("asked", DialogScript().LastFormVariables().count("mess0")
                                                          ? DialogScript().LastFormVariables().at("mess0") : "");
                    Click(ButtonCentre("BtnExploGroups"));
                } },
            { [] { return TheExplorer()->Page() == kExplorerGroupsPage; },
                [] {
                    // The new group is made through an item inside the submenu, so the submenu and
                    // its item are both named; the control-click on the background then opens the
                    // menu.
                    TbMenuPopUpScriptSubmenuItem(kExplorerNewMenu, 1);
                    ControlClick(PageLineCentre(kExplorerGroupsPage, int16_t(PageListOf(kExplorerGroupsPage)->List()->lineCount + 3)));
                } },
            { [] { return LineNamed(kExplorerGroupsPage, "Group") > 0; },
                [] {
                    testsupport::ChildReport("groups page", Lines(PageListOf(kExplorerGroupsPage)));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 9) << "every step was given";
    EXPECT_EQ(out.Text("selected"), "[T]Extra");
    EXPECT_EQ(out.Text("forms page").find("Extra"), std::string::npos) << out.Text("forms page");
    // The table stays outside the parentheses, which are put round the form's own name only.
    EXPECT_EQ(out.Text("trash page"), "[T](Extra);");
    EXPECT_EQ(out.Text("asked"), "The trash holds:\r     1 Form\rDelete them for good?");
    EXPECT_NE(out.Text("groups page").find("Group;"), std::string::npos) << out.Text("groups page");
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [extra] {
            testsupport::ChildReport("forms", FormNames());
            testsupport::ChildReport("stored", PseudoGet1Resource("FO7Q"_os, extra) != nullptr);
            GroupMgr* groups = TheGroupMgr();
            testsupport::ChildReport("group", groups && groups->FindItemByName(kItemGroup, Pascal("Group").data()) != nullptr);
        },
        ProgramLayers());
    std::string expected = made.Text("forms");
    // Takes the six characters of "Extra;" out of the list noted when the form was made. What is
    // left must match exactly, so the other forms also have to keep their names and their order.
    // The name is sure to be found, as the form was asserted to have been added.
    expected.erase(expected.find("Extra;"), 6);
    EXPECT_EQ(next.Text("forms"), expected);
    EXPECT_FALSE(next.Bool("stored"));
    EXPECT_TRUE(next.Bool("group"));
}

// Lines dragged in the Explorer: a method dropped on a group's line goes into that
// group, others dropped on the trash button go into the trash, and one dragged from
// the trash page onto the methods page's button comes back; the next run finds each
// where it was dropped.
TEST_F(ExplorerRoadTest, MethodsDraggedOntoAGroupOrTheTrashButtonGoThereAndOneDraggedOutOfTheTrashComesBack)
{
    MakeStructure();
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha", "Beta", "Gamma" }), 3);

    // A press on a line and a move past the drag distance; once the drag is under way
    // the release on the target.
    auto press = [](TbPoint from) {
        // Moves to the line, presses, and moves 8 pixels both ways with the button reported as
        // held. The release is left to a later step that waits for `dragging`, because the program
        // first has to notice the movement and start the drag.
        testsupport::InjectMotion(from.h, from.v);
        testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, from.h, from.v);
        testsupport::InjectMotion(from.h + 8, from.v + 8, SDL_BUTTON_LMASK);
    };
    auto release = [](TbPoint to) {
        testsupport::InjectMotion(to.h, to.v, SDL_BUTTON_LMASK);
        testsupport::InjectButton(SDL_MOUSEBUTTONUP, to.h, to.v);
    };
    auto dragging = [] {
        // Each link is checked before the next is used, since the steps ask this at moments when
        // the window may not be there. A drag counts as under way while the event handler holds
        // drag data.
        return TheExplorer() && TheExplorer()->Desc() && TheExplorer()->Desc()->EventHandler() &&
               TheExplorer()->Desc()->EventHandler()->DragData() != nullptr;
    };
    auto parentOf = [](const char* name) {
        // Has three kinds of answer: the group's name, an empty text for a method at the top
        // level, and "missing" when no method has that name. A lost method is therefore not
        // mistaken for an ungrouped one.
        Object7Q* item = TheGroupMgr() ? TheGroupMgr()->FindItemByName(kItemMethod, Pascal(name).data()) : nullptr;
        uint8_t text[256] = {};
        if (item && item->Parent())
            item->Parent()->GetName(text, false);
        return item ? std::string(reinterpret_cast<char*>(text + 1), text[0]) : std::string("missing");
    };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            { [] { return ExplorerInFront() &&
                          TheExplorer()->Page() == kExplorerGroupsPage && LineNamed(kExplorerGroupsPage, "All objects") > 0 &&
                          !settled::EventsWaiting(); },
                [=] { press(PageLineCentre(kExplorerGroupsPage, LineNamed(kExplorerGroupsPage, "Alpha"))); } },
            { dragging,
                [=] { release(PageLineCentre(kExplorerGroupsPage, LineNamed(kExplorerGroupsPage, "All objects"))); } },
            { [=] { return !dragging() && !settled::EventsWaiting() && parentOf("Alpha") == "All objects" && LineNamed(kExplorerGroupsPage, "Beta") > 0; },
                [=] {
                    // Alpha is now inside "All objects", which is closed, so it has no line and
                    // the number is 0. Its parent was already checked by this step's condition.
                    testsupport::ChildReport("alpha line", int64_t(LineNamed(kExplorerGroupsPage, "Alpha")));
                    press(PageLineCentre(kExplorerGroupsPage, LineNamed(kExplorerGroupsPage, "Beta")));
                } },
            { dragging, [=] { release(ButtonCentre("BtnExploTrash")); } },
            { [=] { return !dragging() && !settled::EventsWaiting() && LineNamed(kExplorerGroupsPage, "Beta") == 0; },
                [=] { press(PageLineCentre(kExplorerGroupsPage, LineNamed(kExplorerGroupsPage, "Gamma"))); } },
            { dragging, [=] { release(ButtonCentre("BtnExploTrash")); } },
            // On the trash page a line dropped on another page's button comes back.
            { [=] { return !dragging() && LineNamed(kExplorerGroupsPage, "Gamma") == 0; },
                [] { Click(ButtonCentre("BtnExploTrash")); } },
            { [] { return TheExplorer()->Page() == kExplorerTrashPage && LineNamed(kExplorerTrashPage, "(Gamma)") > 0 &&
                          !settled::EventsWaiting(); },
                [=] { press(PageLineCentre(kExplorerTrashPage, LineNamed(kExplorerTrashPage, "(Gamma)"))); } },
            { dragging, [=] { release(ButtonCentre("BtnExploMethods")); } },
            { [=] { return !dragging() && LineNamed(kExplorerTrashPage, "(Gamma)") == 0; },
                [=] {
                    // Of the two methods dropped on the trash button, Gamma has been dragged out
                    // again, so one line is left.
                    testsupport::ChildReport("trash lines", int64_t(PageListOf(kExplorerTrashPage)->List()->lineCount));
                    testsupport::ChildReport("gamma", parentOf("Gamma"));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 11) << "every step was given";
    EXPECT_EQ(out.Int("trash lines"), 1) << "Beta stays in the trash";
    EXPECT_EQ(out.Int("alpha line"), 0) << "Alpha left the top level for the group's closed line";
    EXPECT_EQ(out.Text("gamma"), "") << "restored to the top level";
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [=] {
            testsupport::ChildReport("alpha", parentOf("Alpha"));
            Object7Q* gamma = TheGroupMgr()->FindItemByName(kItemMethod, Pascal("Gamma").data());
            // Checks the object's state as well as its place: it must exist, no longer be trashed
            // and have no parent, as the drag out of the trash restores it to the top level.
            testsupport::ChildReport("gamma kept", gamma && !gamma->Trashed() && !gamma->Parent());
            testsupport::ChildReport("trash", PageLinesText(kExplorerTrashPage));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("alpha"), "All objects");
    EXPECT_TRUE(next.Bool("gamma kept"));
    EXPECT_EQ(next.Text("trash"), "(Beta);");
}

// On the forms page the "Input" box of the table's output form makes it the input form
// too; the box of the input form, clicked, stays on. The next run reads the table's
// form list with the new input form.
TEST_F(ExplorerRoadTest, TheInputBoxMakesTheChosenFormTheTablesInputFormAndTheNextRunKeepsIt)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            testsupport::ChildReport("forms", EnsureDefaultForms(1, nullptr, nullptr, nullptr));
            int32_t input = 0, output = 0;
            TableFormIds(1, &input, &output);
            testsupport::ChildReport("input", int64_t(input));
            testsupport::ChildReport("output", int64_t(output));
            testsupport::ChildReport("names", FormNames());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("forms"));
    // The two forms must differ at the start; if one form were both already, the boxes would not
    // change and the test would show nothing.
    ASSERT_NE(made.Int("input"), made.Int("output")) << made.Text("names");

    auto checked = [](const char* name) { return TheExplorer()->GetLong(name) != 0; };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploForms"),
            { [] { return TheExplorer()->Page() == kExplorerFormsPage && LineNamed(kExplorerFormsPage, "[T]Input") > 0; },
                [] { Click(PageLineCentre(kExplorerFormsPage, LineNamed(kExplorerFormsPage, "[T]Input"))); } },
            { [] { return TheExplorer()->SelectedItem() != nullptr; },
                [=] {
                    // The two digits are the boxes "cinput" and "coutput" in that order, so "10"
                    // is a form that is the input form only.
                    testsupport::ChildReport("input form boxes", std::to_string(checked("cinput")) + std::to_string(checked("coutput")));
                    Click(ButtonCentre("cinput"));
                } },
            { [] { return !settled::EventsWaiting(); },
                [=] {
                    // A click that is expected to change nothing leaves no state to wait for, so
                    // the step waits just for the events to be used up and then checks that the
                    // box is still on.
                    testsupport::ChildReport("input kept", checked("cinput"));
                    Click(PageLineCentre(kExplorerFormsPage, LineNamed(kExplorerFormsPage, "[T]Output")));
                } },
            { [] {
                  // Waits for the selection by name, since an item was selected before the click
                  // as well; the boxes read next must be those of the output form.
                  uint8_t name[256] = {};
                  if (Object7Q* item = TheExplorer()->SelectedItem())
                      item->GetName(name, false);
                  return std::string(reinterpret_cast<char*>(name + 1), name[0]) == "[T]Output";
              },
                [=] {
                    testsupport::ChildReport("output form boxes", std::to_string(checked("cinput")) + std::to_string(checked("coutput")));
                    Click(ButtonCentre("cinput"));
                } },
            { [=] { return checked("cinput") && !settled::EventsWaiting(); },
                [=] {
                    // The box of the output form is now on as well: "11" means that one form has
                    // both roles.
                    testsupport::ChildReport("after", std::to_string(checked("cinput")) + std::to_string(checked("coutput")));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 7) << "every step was given";
    EXPECT_EQ(out.Text("input form boxes"), "10");
    EXPECT_TRUE(out.Bool("input kept")) << "a table always has an input form";
    EXPECT_EQ(out.Text("output form boxes"), "01");
    EXPECT_EQ(out.Text("after"), "11") << "the output form is the input form as well";
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            // The positions the table's form list holds, as the form ids there.
            Handle list = TableFormList(0);
            // The form list holds two 16-bit positions from its third byte on, input first and
            // then output, so at least 2 + 2 * 2 = 6 bytes must be there. With a shorter or
            // missing list both positions stay 0.
            int16_t positions[2] = { 0, 0 };
            if (list && TbHandleGetSize(list) >= 6)
                std::memcpy(positions, *list + 2, sizeof positions);
            for (int k = 0; k < 2; ++k) {
                int16_t id = 0;
                // The positions count from 1. One that is 0 or past the list's end leaves the id
                // at 0, which matches no form id expected below, so a bad position is seen as a
                // failure instead of reading outside the list.
                if (positions[k] >= 1 && positions[k] <= FormListCount(list))
                    std::memcpy(&id, FormListEntry(list, positions[k]) + kFormEntryIdOffset, 2);
                testsupport::ChildReport(k == 0 ? "input" : "output", int64_t(id));
            }
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("input"), made.Int("output")) << "the output form became the input form";
    EXPECT_EQ(next.Int("output"), made.Int("output"));
}

// "Properties" on a method's line runs the method's properties dialog; the name given
// there shows in the list and stays the method's in the next run.
TEST_F(ExplorerRoadTest, PropertiesOnAMethodsLineRenamesItThroughItsDialog)
{
    MakeStructure();
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha" }), 1);

    testsupport::ChildOutcome out = RunWithSteps([&] {
        DialogSetEcho(false);
        ScriptedDialogProvider& script = DialogScript();
        script.Reset();
        // Holds the dialog expected, the value to enter and the button to press. It is pushed
        // before the steps start, in the same process that runs them, so it is ready when the
        // Properties button is clicked.
        script.Push(DialogScriptStep::Form("Proc_Info", { { "vName101", "Zeta" } }, "bOK"));
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploMethods"),
            ChooseTheFirstMethod(1),
            { [] { return TheExplorer()->SelectedItem() != nullptr && !settled::EventsWaiting(); },
                [] { Click(ButtonCentre("bProperties")); } },
            { [] { return MethodLines() == "Zeta;"; },
                [] {
                    // A scripted answer is used up when its dialog runs, so 0 pending shows that
                    // the dialog was really shown and that the rename did not come about in
                    // another way.
                    testsupport::ChildReport("unanswered", int64_t(DialogScript().Pending()));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 5) << "every step was given";
    EXPECT_EQ(out.Int("unanswered"), 0) << "the dialog was shown";
    EXPECT_EQ(out.Int("code"), 0);

    EXPECT_EQ(PageLinesInNewProcess(kExplorerMethodsPage), "Zeta;");
}

// "Properties" on a form's line runs the form's properties dialog without opening the
// form; the name given there shows on the forms page and is the form's in the next run.
TEST_F(ExplorerRoadTest, PropertiesOnAFormsLineRenamesItThroughTheFormsDialog)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] { testsupport::ChildReport("forms", EnsureDefaultForms(1, nullptr, nullptr, nullptr)); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("forms"));

    testsupport::ChildOutcome out = RunWithSteps([&] {
        DialogSetEcho(false);
        ScriptedDialogProvider& script = DialogScript();
        script.Reset();
        // The new name is given without its table; the forms page puts the table in front and
        // lists "[T]Entry", while the table's own form list holds just "Entry".
        script.Push(DialogScriptStep::Form("Layout_Info", { { "vName101", "Entry" } }, "bOK"));
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploForms"),
            { [] { return TheExplorer()->Page() == kExplorerFormsPage && LineNamed(kExplorerFormsPage, "[T]Input") > 0; },
                [] { Click(PageLineCentre(kExplorerFormsPage, LineNamed(kExplorerFormsPage, "[T]Input"))); } },
            { [] { return TheExplorer()->SelectedItem() != nullptr && !settled::EventsWaiting(); },
                [] { Click(ButtonCentre("bProperties")); } },
            { [] { return LineNamed(kExplorerFormsPage, "[T]Entry") > 0; },
                [] {
                    testsupport::ChildReport("unanswered", int64_t(DialogScript().Pending()));
                    // No form editor window may exist at this point: the properties are changed
                    // from the Explorer without the form being opened.
                    testsupport::ChildReport("editors", int64_t(FormEditorWindows().size()));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 5) << "every step was given";
    EXPECT_EQ(out.Int("unanswered"), 0) << "the dialog was shown";
    EXPECT_EQ(out.Int("editors"), 0) << "no form editor opened";
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("names", FormNames()); }, ProgramLayers());
    EXPECT_EQ(next.Text("names"), "Entry;Output;");
}

// The Explorer's close box clicked with the Option key down closes the other design
// windows too: the method editor opened from it goes with it; a plain click leaves it.
TEST_F(ExplorerRoadTest, ClosingWithTheOptionKeyClosesTheOtherDesignWindows)
{
    MakeStructure();
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha" }), 1);

    // Both rounds run on the same structure and differ in the key alone, so a difference in
    // whether the editor stays can only come from the Option key.
    for (const bool option : { true, false }) {
        SCOPED_TRACE(option ? "with the Option key" : "without it");
        steprun::gNext = 0;
        testsupport::ChildOutcome out = RunWithSteps([&] {
            // A point of the Explorer's close box, found along its title band.
            auto closeBox = [] {
                TbWindow* w = TheExplorer()->Window();
                // Tries the points of the band above the window's content, column by column from
                // the left, and takes the first that is reported as the close box of this very
                // window; a window lying over it would be reported instead. The point returned is
                // 2 pixels further in on both axes, away from the box's edge. If none is found the
                // result is (-1, -1).
                for (int16_t h = w->bounds.left; h < w->bounds.right; ++h)
                    for (int16_t v = int16_t(w->bounds.top - kTbTitleBarHeight); v < w->bounds.top; ++v) {
                        TbWindow* at = nullptr;
                        if (TbWindowFindAtPoint(TbPoint { v, h }, &at) == kTbInGoAway && at == w)
                            return TbPoint { int16_t(v + 2), int16_t(h + 2) };
                    }
                return TbPoint { -1, -1 };
            };
            gSteps = {
                OpenExplorer(),
                ToPage("BtnExploMethods"),
                ChooseTheFirstMethod(1),
                // Return on the chosen line opens it.
                { [] { return TheExplorer()->SelectedItem() != nullptr && !settled::EventsWaiting(); },
                    [] {
                        // The editor has to be open before the Explorer is closed, since what is
                        // tested is whether it is still there afterwards.
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_RETURN);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_RETURN);
                    } },
                // The Explorer brought back in front, where the editor may cover its lines.
                { [] { return FrontEditorName() == "Alpha"; }, [] { TbWindowSelect(TheExplorer()->Window()); } },
                { [] { return TbWindowGetFront() == TheExplorer()->Window() && !settled::EventsWaiting(); },
                    [=] {
                        // Searched for only when the Explorer is in front again, as the editor
                        // could otherwise cover the title band and hide the box from the search.
                        const TbPoint box = closeBox();
                        testsupport::ChildReport("box", box.h >= 0);
                        if (option)
                            testsupport::InjectKey(SDL_KEYDOWN, SDLK_LALT);
                        testsupport::InjectClick(box.h, box.v);
                        if (option)
                            testsupport::InjectKey(SDL_KEYUP, SDLK_LALT);
                    } },
                { [] { return TheExplorer() == nullptr && !settled::EventsWaiting(); },
                    [] {
                        // Looks for a method editor at all, not just one in front. It must be gone
                        // in the round with the key and still there in the round without it.
                        testsupport::ChildReport("editor left", TopmostMethodEditor() != nullptr);
                        explorerroad::Quit();
                    } },
            };
            RunTheSteps();
        });
        EXPECT_EQ(out.Int("steps"), 7) << "every step was given";
        EXPECT_TRUE(out.Bool("box"));
        EXPECT_EQ(out.Bool("editor left"), !option);
        EXPECT_EQ(out.Int("code"), 0);
    }
}

// "New" on the tables page asks the new table's name and makes it: the page lists it
// and the next run opens a structure with both tables.
TEST_F(ExplorerRoadTest, NewOnTheTablesPageMakesANamedTable)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        DialogSetEcho(false);
        DialogScript().Reset();
        // The name is entered with two spaces on each side and the page is expected to list plain
        // "Orders", so the spaces must be dropped before the table is made.
        DialogScript().Push(DialogScriptStep::Form("GetTableName", { { "Ent0", "  Orders  " } }, "bOK"));
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploTables"),
            { [] { return TheExplorer()->Page() == kExplorerTablesPage && LineNamed(kExplorerTablesPage, "T") > 0 &&
                          !settled::EventsWaiting(); },
                [] { Click(ButtonCentre("bNew")); } },
            { [] { return LineNamed(kExplorerTablesPage, "Orders") > 0; },
                [] {
                    testsupport::ChildReport("unanswered", int64_t(DialogScript().Pending()));
                    // Orders was made after T but is listed before it, so the page sorts the
                    // tables by name.
                    testsupport::ChildReport("lines", Lines(PageListOf(kExplorerTablesPage)));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 4) << "every step was given";
    EXPECT_EQ(out.Int("unanswered"), 0);
    EXPECT_EQ(out.Text("lines"), "Orders;T;");
    EXPECT_EQ(out.Int("code"), 0);

    EXPECT_EQ(PageLinesInNewProcess(kExplorerTablesPage), "Orders;T;");
}

// A control-click on a page button pops the page menu up with the shown page's item
// checked; the item chosen shows its page, which the menu's check then follows.
TEST_F(ExplorerRoadTest, APageButtonsControlClickPopsThePageMenuUpWithTheShownPageChecked)
{
    MakeStructure();
    const auto checked = [] {
        std::string out;
        // The menu is read afresh at each call and the numbers of all checked items are joined. A
        // single number such as "3;" therefore also shows that the page shown before is no longer
        // checked.
        TbMenu* menu = TheExplorer() ? TheExplorer()->PageMenu() : nullptr;
        for (int16_t item = 1; menu && item <= TbMenuItemCount(menu); ++item)
            if (TbMenuItemGetMark(menu, item) != 0)
                out += std::to_string(item) + ";";
        return out;
    };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploForms"),
            { [] { return TheExplorer()->Page() == kExplorerFormsPage && !settled::EventsWaiting(); },
                [=] {
                    testsupport::ChildReport("on forms", checked());
                    // The item is set before the click, and it names another page than the button
                    // that is clicked: item 2 is the tables page while the click goes to the
                    // groups button. The page that shows up tells which of the two counts.
                    TbMenuPopUpScriptItem(2);
                    ControlClick(ButtonCentre("BtnExploGroups"));
                } },
            { [] { return TheExplorer()->Page() != kExplorerFormsPage && !settled::EventsWaiting(); },
                [=] {
                    // The condition asks just for a page other than forms, so a wrong page is
                    // reported here and fails the comparison with both values given, instead of
                    // leaving the run waiting.
                    testsupport::ChildReport("page", int64_t(TheExplorer()->Page()));
                    testsupport::ChildReport("on tables", checked());
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 4) << "every step was given";
    EXPECT_EQ(out.Text("on forms"), "3;");
    EXPECT_EQ(out.Int("page"), kExplorerTablesPage) << "the item chosen, not the button pressed";
    EXPECT_EQ(out.Text("on tables"), "2;");
    EXPECT_EQ(out.Int("code"), 0);
}

// "bplus" folds the pane away: the window as wide as the lists' column, a method chosen
// meanwhile computes no preview; pressed again the pane comes back at its width with
// the chosen method's preview. Folded again and quit, the next run reads the pane
// folded and the width it comes back to.
TEST_F(ExplorerRoadTest, ThePlusButtonFoldsThePaneAwayAndBringsItBackAtItsWidth)
{
    MakeStructure();
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha" }), 1);
    // Worked out from the window's bounds at each call, so the same expression measures the open,
    // the folded and the restored window.
    const auto width = [] { return int64_t(TheExplorer()->Window()->bounds.right - TheExplorer()->Window()->bounds.left); };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploMethods"),
            { [] { return MethodsListed(1) && !settled::EventsWaiting(); },
                [=] {
                    testsupport::ChildReport("width at first", width());
                    Click(ButtonCentre("bplus"));
                } },
            { [] { return !TheExplorer()->PaneExpanded() && !settled::EventsWaiting(); },
                [=] {
                    testsupport::ChildReport("folded width", width());
                    testsupport::ChildReport("folded plus", int64_t(TheExplorer()->GetLong("plus")));
                    // The method is chosen while the pane is folded; the lists' column is what
                    // remains of the window, so the line can still be clicked.
                    Click(LineCentre(1));
                } },
            { [] { return TheExplorer()->SelectedItem() != nullptr && !settled::EventsWaiting(); },
                [] {
                    // No preview may have been computed for the method just chosen. The next step
                    // unfolds the pane without a new choice, so the preview found there must come
                    // from the unfolding itself.
                    testsupport::ChildReport("folded preview", TheExplorer()->PreviewPicture() != nullptr);
                    Click(ButtonCentre("bplus"));
                } },
            { [] { return TheExplorer()->PaneExpanded() && !settled::EventsWaiting(); },
                [=] {
                    testsupport::ChildReport("shown width", width());
                    testsupport::ChildReport("shown preview", TheExplorer()->PreviewPicture() != nullptr);
                    // Folded once more before quitting, so that the folded state is the one saved
                    // and read by the next process.
                    Click(ButtonCentre("bplus"));
                } },
            { [] { return !TheExplorer()->PaneExpanded() && !settled::EventsWaiting(); }, [] { explorerroad::Quit(); } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 7) << "every step was given";
    EXPECT_GT(out.Int("width at first"), kExplorerCollapsedWidth);
    EXPECT_EQ(out.Int("folded width"), kExplorerCollapsedWidth);
    EXPECT_EQ(out.Int("folded plus"), 0);
    EXPECT_FALSE(out.Bool("folded preview")) << "nothing is drawn while the pane is folded";
    EXPECT_EQ(out.Int("shown width"), out.Int("width at first"));
    EXPECT_TRUE(out.Bool("shown preview"));
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            // Two rectangles are kept: the window as it was when closed, which is folded, and the
            // one it returns to. Were the second not saved, the width from before the folding
            // would be lost with the run.
            const ExplorerPrefs p = LoadExplorerPrefs(ExplorerPrefs {});
            testsupport::ChildReport("mode", int64_t(p.mode));
            testsupport::ChildReport("window width", int64_t(p.window.right - p.window.left));
            testsupport::ChildReport("expanded width", int64_t(p.expanded.right - p.expanded.left));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("mode"), 1);
    EXPECT_EQ(next.Int("window width"), kExplorerCollapsedWidth);
    EXPECT_EQ(next.Int("expanded width"), out.Int("width at first"));

    // Opened again, the window comes folded; "bplus" brings the pane back at its width.
    testsupport::ChildOutcome again = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            { [] { return TheExplorer() && !settled::EventsWaiting(); },
                [=] {
                    // The window must already be folded when it opens, without a click; the pane
                    // is then brought back to the width measured in the first run, two processes
                    // earlier.
                    testsupport::ChildReport("opened width", width());
                    Click(ButtonCentre("bplus"));
                } },
            { [] { return TheExplorer()->PaneExpanded() && !settled::EventsWaiting(); },
                [=] {
                    testsupport::ChildReport("shown again", width());
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(again.Int("opened width"), kExplorerCollapsedWidth);
    EXPECT_EQ(again.Int("shown again"), out.Int("width at first"));
}

// "New" on the groups page pops the new-object menu up: a new group, chosen with a
// group's line selected, goes into that group; the next run finds it there.
std::string& InsideBefore()
{
    // One step stores the names here and the condition of the next compares with them. The steps
    // capture by value, so a local variable would not carry the text from one to the other, while
    // this static string lasts as long as the process.
    static std::string before;
    return before;
}

TEST_F(ExplorerRoadTest, NewOnTheGroupsPageMakesAGroupInTheSelectedGroup)
{
    MakeStructure();
    // The structure's own groups inside "All objects".
    const auto inside = [] {
        std::string out;
        GroupMgr* groups = TheGroupMgr();
        // Takes a copy of the groups' list, or an empty one when there is no manager, so the
        // result is then an empty text. A group is counted if its direct parent is named "All
        // objects" and it does not belong to a module; groups nested deeper are left out.
        for (Object7Q* g : groups ? *groups->ListFor(kItemGroup) : Object7QList {}) {
            Object7Q* parent = g->Parent();
            const uint8_t* p = parent ? parent->GetStoredName() : nullptr;
            if (p && std::string(reinterpret_cast<const char*>(p + 1), p[0]) == "All objects" && !g->IsInModule()) {
                uint8_t name[256] = {};
                g->GetName(name, false);
                out += std::string(reinterpret_cast<char*>(name + 1), name[0]) + ";";
            }
        }
        return out;
    };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            { [] { return TheExplorer()->Page() == kExplorerGroupsPage && LineNamed(kExplorerGroupsPage, "All objects") > 0 &&
                          !settled::EventsWaiting(); },
                [] { Click(PageLineCentre(kExplorerGroupsPage, LineNamed(kExplorerGroupsPage, "All objects"))); } },
            { [] { return TheExplorer()->SelectedItem() != nullptr && !settled::EventsWaiting(); },
                [=] {
                    // Stored before the click on New: the next step waits for the text to differ
                    // from this one, so a later copy could already hold the new group and the wait
                    // would not end.
                    InsideBefore() = inside();
                    testsupport::ChildReport("before", InsideBefore());
                    TbMenuPopUpScriptItem(1);
                    Click(ButtonCentre("bNew"));
                } },
            { [=] { return inside() != InsideBefore() && !settled::EventsWaiting(); },
                [=] {
                    testsupport::ChildReport("after", inside());
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 4) << "every step was given";
    const std::string before = out.Text("before"), after = out.Text("after");
    EXPECT_EQ(before, "Forms;Methods;Tables;") << "the default groups";
    // Compares the number of names and not the names, as the new group is named by the program.
    // Three groups before must become four.
    EXPECT_EQ(std::count(after.begin(), after.end(), ';'), std::count(before.begin(), before.end(), ';') + 1)
        << "one group more in it: " << after;
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess([=] { testsupport::ChildReport("inside", inside()); }, ProgramLayers());
    EXPECT_EQ(next.Text("inside"), out.Text("after")) << "the new group is kept in the group chosen";
}

// The methods page lists its three categories by title; the database methods' line
// opened (the right arrow), a stored one chosen and Delete answered yes: it is gone from
// the structure, its code too, in the next run; the one not stored cannot be deleted.
TEST_F(ExplorerRoadTest, TheMethodsPagesDatabaseMethodIsDeletedOnceTheQuestionIsAnswered)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // There are ten slots and -1 marks an empty one. The second slot holds 901, the id
            // under which the code and the comment are stored as well, so method number 2, "On
            // Exit", exists and method number 1, "On Startup", does not.
            const int16_t slots[10] = { -1, 901, -1, -1, -1, -1, -1, -1, -1, -1 };
            const uint8_t code[8] = {};
            CommentRecord note;
            note.text = "runs when the database closes";
            // The three writes are joined with &&, so the report is true only if the slots, the
            // code and the comment were all stored; the test stops right after when they were not.
            testsupport::ChildReport("stored", WriteResourceData("DBPR"_os, 0, slots, int32_t(sizeof slots), true) == noErr &&
                                                   WriteResourceData("CC7Q"_os, 901, code, int32_t(sizeof code), true) == noErr &&
                                                   WriteComment(kMethodCommentType, 901, note));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("stored"));
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha" }), 1);

    const auto line = [](const std::string& text) { return LineNamed(kExplorerMethodsPage, text); };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploMethods"),
            { [=] { return TheExplorer()->Page() == kExplorerMethodsPage && line("Database methods") > 0 && !settled::EventsWaiting(); },
                [=] {
                    AItemListView* list = PageListOf(kExplorerMethodsPage);
                    std::string titles;
                    // Follows the items of the top level through `next` and does not go into their
                    // sub-lists, so the text holds the titles alone, whichever of them is open.
                    for (ListItemHandle h = list->List()->firstItem; h; h = (*h)->next) {
                        Str255 t {};
                        GetListItemText(h, t);
                        titles += std::string(reinterpret_cast<const char*>(t + 1), t[0]) + ";";
                    }
                    testsupport::ChildReport("titles", titles);
                    Click(PageLineCentre(kExplorerMethodsPage, line("Database methods")));
                    // The right arrow opens the title that was just clicked. Until then the
                    // database methods have no lines, and the next step waits for "On Startup" to
                    // appear.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RIGHT);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RIGHT);
                } },
            { [=] { return line("On Startup") > 0 && !settled::EventsWaiting(); },
                [=] { Click(PageLineCentre(kExplorerMethodsPage, line("On Startup"))); } },
            { [=] { return PageListOf(kExplorerMethodsPage)->List()->selectedLine == line("On Startup") && !settled::EventsWaiting(); },
                [=] {
                    // Slot 1 is empty, so there is a line for the method but nothing to delete,
                    // and the button must be disabled.
                    testsupport::ChildReport("not stored, delete", TheExplorer()->IsEnabled("bDel"));
                    Click(PageLineCentre(kExplorerMethodsPage, line("On Exit")));
                } },
            { [=] { return PageListOf(kExplorerMethodsPage)->List()->selectedLine == line("On Exit") && !settled::EventsWaiting(); },
                [] {
                    testsupport::ChildReport("stored, delete", TheExplorer()->IsEnabled("bDel"));
                    Click(ButtonCentre("cShowb2"));
                } },
            { [] { return TheExplorer()->CommentShown() && !settled::EventsWaiting(); },
                [] {
                    testsupport::ChildReport("comment", TheExplorer()->CommentView()->Text());
                    DialogScript().Reset();
                    // The answer is scripted before the click, because the question is asked while
                    // the click is being handled. With "OK" given, the deletion goes ahead.
                    DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
                    Click(ButtonCentre("bDel"));
                } },
            { [] { return ExplorerDatabaseMethodId(2) == 0 && !settled::EventsWaiting(); },
                [] {
                    testsupport::ChildReport("asked", DialogScript().LastFormVariables().count("mess0")
                                                          ? DialogScript().LastFormVariables().at("mess0") : "");
                    // The line of "On Exit" is still the chosen one, but its slot is now empty, so
                    // the button must have gone back to disabled without a new selection.
                    testsupport::ChildReport("delete after", TheExplorer()->IsEnabled("bDel"));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 8) << "every step was given";
    EXPECT_EQ(out.Text("titles"), "Database methods;Form and table methods;Project methods;");
    EXPECT_EQ(out.Text("comment"), "runs when the database closes") << "the database method's own comment";
    EXPECT_FALSE(out.Bool("not stored, delete"));
    EXPECT_TRUE(out.Bool("stored, delete"));
    EXPECT_NE(out.Text("asked").find("On Exit"), std::string::npos) << out.Text("asked");
    EXPECT_FALSE(out.Bool("delete after"));
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("slot", int64_t(ExplorerDatabaseMethodId(2)));
            // The code is looked up by its id and not through the slot, so clearing the slot while
            // leaving the code behind would be noticed.
            testsupport::ChildReport("code kept", PseudoGetResource("CC7Q"_os, 901, true) != nullptr);
            testsupport::ChildReport("methods", PageLinesText(kExplorerMethodsPage));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("slot"), 0);
    EXPECT_FALSE(next.Bool("code kept"));
    EXPECT_EQ(next.Text("methods"), "Alpha;") << "the project methods stay";
}

// The forms and methods pages' context menus (a right press on a line): "Set as Input
// Form" on the output form makes it the table's input form, "Move Method to Trash" on
// a method trashes it; the next run finds both.
TEST_F(ExplorerRoadTest, TheFormsAndMethodsContextMenusActOnTheirLine)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            int16_t number = 0;
            testsupport::ChildReport("forms", EnsureDefaultForms(1, nullptr, nullptr, nullptr));
            testsupport::ChildReport("method", MakeProjectMethod(Pascal("Alpha").data(), "", &number) >= 0);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("forms"));
    ASSERT_TRUE(made.Bool("method"));

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploForms"),
            { [] { return TheExplorer()->Page() == kExplorerFormsPage && LineNamed(kExplorerFormsPage, "[T]Output") > 0 &&
                          !settled::EventsWaiting(); },
                [] {
                    // The sixth item is "Set as Input Form". The right press is made on the line
                    // itself, which gives the line's menu and not the page's. The next step waits
                    // for the input box, so it also shows that the form became the chosen one.
                    TbMenuPopUpScriptItem(6);
                    RightClick(PageLineCentre(kExplorerFormsPage, LineNamed(kExplorerFormsPage, "[T]Output")));
                } },
            { [] { return TheExplorer()->GetLong("cinput") != 0 && !settled::EventsWaiting(); },
                [] { Click(ButtonCentre("BtnExploMethods")); } },
            { [] { return MethodsListed(1) && !settled::EventsWaiting(); },
                [] {
                    // On the methods page the second item moves the method under the pointer to
                    // the trash. The condition before it makes sure that the page has changed and
                    // lists the one method.
                    TbMenuPopUpScriptItem(2);
                    RightClick(LineCentre(1));
                } },
            { [] { return MethodCount() == 0; },
                [] {
                    testsupport::ChildReport("trash full", TheExplorer()->GetLong("explo_etat_corbeille"));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 6) << "every step was given";
    EXPECT_TRUE(out.Bool("trash full"));
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            int32_t input = 0, output = 0;
            TableFormIds(1, &input, &output);
            // Both ids come from the table's stored forms, read by a new process. They are equal
            // only if the output form was saved as the input form too.
            testsupport::ChildReport("same", input == output);
            testsupport::ChildReport("trash", PageLinesText(kExplorerTrashPage));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("same")) << "the output form is the input form too";
    EXPECT_EQ(next.Text("trash"), "(Alpha);");
}

// A control-click on the trash's button pops its menu up: its item empties the trash
// once the question is answered, the page shown stays, and the next run finds the
// trashed method gone.
TEST_F(ExplorerRoadTest, TheTrashButtonsPopUpEmptiesTheTrash)
{
    MakeStructure();
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha", "Beta" }), 2);

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            ToPage("BtnExploMethods"),
            ChooseTheFirstMethod(2),
            { [] { return TheExplorer()->SelectedItem() != nullptr && !settled::EventsWaiting(); },
                [] { Click(ButtonCentre("bDel")); } },
            { [] { return MethodCount() == 1 && !settled::EventsWaiting(); },
                [] {
                    testsupport::ChildReport("full", TheExplorer()->GetLong("explo_etat_corbeille"));
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
                    // The menu's item and the answer to the question are both ready before the
                    // control-click, as the pop-up and the dialog run one after the other while
                    // that click is handled.
                    TbMenuPopUpScriptItem(1);
                    ControlClick(ButtonCentre("BtnExploTrash"));
                } },
            { [] { return TheExplorer()->GetLong("explo_etat_corbeille") == 0 && !settled::EventsWaiting(); },
                [] {
                    // The methods page must still be shown: the button would switch to the trash
                    // page on a plain click, but with the control key it only opens its menu.
                    testsupport::ChildReport("page", int64_t(TheExplorer()->Page()));
                    testsupport::ChildReport("item", int64_t(TheExplorer()->GetLong("popup_value2")));
                    testsupport::ChildReport("asked", DialogScript().LastFormVariables().count("mess0") != 0);
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 6) << "every step was given";
    EXPECT_TRUE(out.Bool("full"));
    EXPECT_EQ(out.Int("page"), kExplorerMethodsPage) << "the click shows no other page";
    EXPECT_TRUE(out.Bool("asked"));
    EXPECT_EQ(out.Int("item"), 1) << "the item chosen in the pop-up";
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::string names;
            // Goes through the program's own method records, counted from 0, and not through the
            // Explorer's lines. A method that was merely hidden from the pages would still be
            // named here.
            for (int32_t i = 0; i < ProjectMethodCount(); ++i) {
                uint8_t r[kMethodRecordBytes];
                ReadMethodRecord(i, r);
                names += std::string(reinterpret_cast<const char*>(r + 1), r[0]) + ";";
            }
            testsupport::ChildReport("methods", names);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("methods"), "Beta;");
}

} // namespace

// The pop-up buttons of the forms and methods pages: "New Form"'s first item runs the
// form wizard, its second the empty form's dialog (each for the first table, nothing
// being selected); "New Method"'s first item names a new project method, its second
// runs the web service wizard (a method's line chosen, as the button is enabled only
// where a new method can be made). The item chosen is in "popup_value"; a cancelled
// dialog makes nothing.
TEST_F(ExplorerRoadTest, TheNewFormAndNewMethodButtonsMenusRunTheirItemsDialogs)
{
    MakeStructure();
    ASSERT_EQ(MethodsMadeInNewProcess({ "Alpha" }), 1);
    // One round of the test: the button of the page to show, the pop-up button to press, the item
    // to choose, the form of the dialog it should run, and whether a method's line has to be
    // chosen first so that the button is enabled.
    struct Case {
        const char* page;
        const char* button;
        int16_t item;
        const char* form;
        bool chooseMethod;
    };
    // Static, because the steps keep pointers to these entries and use them after the loop that
    // built the steps has ended.
    static const Case kCases[] = {
        { "BtnExploForms", "btNewForm", 1, "NewLayout", false },
        { "BtnExploForms", "btNewForm", 2, "NewLayoutEmpty", false },
        { "BtnExploMethods", "btNewMethod", 1, "ProcType", true },
        { "BtnExploMethods", "btNewMethod", 2, "SoapWizard", true },
    };

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = { OpenExplorer() };
        const Case* previous = nullptr;
        // Reports the item under the names of the button and of the dialog, for example "btNewForm
        // NewLayout". For the first round there is no round before it, the pointer is null and
        // nothing is reported.
        auto report = [](const Case* c) {
            if (c)
                testsupport::ChildReport(std::string(c->button) + " " + c->form,
                    int64_t(TheExplorer()->GetLong("popup_value")));
        };
        for (const Case& c : kCases) {
            // A round's result is read by the first step of the round after it, once the dialog
            // last shown is the one expected. The pointer to the earlier round is captured by
            // value, so each step keeps its own although the variable moves on.
            gSteps.push_back({ [previous] {
                                  return ExplorerInFront() &&
                                         (!previous || DialogScript().LastFormName() == previous->form) &&
                                         !settled::EventsWaiting();
                              },
                [c, previous, report] {
                    report(previous);
                    Click(ButtonCentre(c.page));
                } });
            if (c.chooseMethod)
                gSteps.push_back(ChooseTheFirstMethod(1));
            gSteps.push_back({ [c] {
                                  return ExplorerPageOfButton(c.page) == TheExplorer()->Page() &&
                                         (!c.chooseMethod || TheExplorer()->SelectedItem() != nullptr) &&
                                         !settled::EventsWaiting();
                              },
                [c] {
                    // The script is reset for each round, so the Cancel pushed here is the only
                    // answer waiting, and the dialog's name checked afterwards comes from this
                    // round's click.
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    TbMenuPopUpScriptItem(c.item);
                    Click(ButtonCentre(c.button));
                } });
            previous = &c;
        }
        // The last round has no round after it, so this extra step waits for its dialog, reports
        // its item and then counts what exists.
        gSteps.push_back({ [previous] { return DialogScript().LastFormName() == previous->form && !settled::EventsWaiting(); },
            [previous, report] {
                report(previous);
                int32_t forms = 0;
                if (Handle list = TableFormList(0))
                    forms = FormListCount(list);
                testsupport::ChildReport("forms", int64_t(forms));
                testsupport::ChildReport("methods", int64_t(ProjectMethodCount()));
                explorerroad::Quit();
            } });
        // The number of steps is reported by the process that built them: 1 to open, 2 for each of
        // the two form rounds, 3 for each of the two method rounds and 1 at the end, 12 in all.
        testsupport::ChildReport("built", int64_t(gSteps.size()));
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), out.Int("built")) << "every step was given";
    for (const Case& c : kCases)
        EXPECT_EQ(out.Int(std::string(c.button) + " " + c.form), c.item) << c.button << " " << c.form;
    EXPECT_EQ(out.Int("forms"), 0) << "a cancelled dialog makes no form";
    // The one method is Alpha, made before the run, so the two cancelled dialogs added none.
    EXPECT_EQ(out.Int("methods"), 1) << "a cancelled name makes no method";
    EXPECT_EQ(out.Int("code"), 0);
}

// Command and a digit show the page of that item of the page menu, through the form's
// hidden "zshortcut"; a digit past the menu's pages changes nothing.
TEST_F(ExplorerRoadTest, CommandAndADigitShowThePageOfThatPageMenuItem)
{
    MakeStructure();
    struct Case {
        SDL_Keycode key;
        int16_t page;
    };
    // The keys are ordered so that the page changes with each of them, except for 9. That one
    // follows 2 and is expected to leave the tables page showing, and the round after it waits for
    // exactly that.
    static const Case kCases[] = {
        { SDLK_3, kExplorerFormsPage },     { SDLK_8, kExplorerTrashPage }, { SDLK_2, kExplorerTablesPage },
        { SDLK_9, kExplorerTablesPage },    { SDLK_5, kExplorerCommandsPage }, { SDLK_6, kExplorerConstantsPage },
        { SDLK_7, kExplorerComponentsPage }, { SDLK_4, kExplorerMethodsPage }, { SDLK_1, kExplorerGroupsPage },
    };

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = { OpenExplorer() };
        int16_t shown = -1;
        for (const Case& c : kCases) {
            // The page that the key before should have shown is captured by value; -1 stands for
            // the first key, which has no page to wait for. The wait for the events to be used up
            // matters for 9, where the expected page is showing already.
            gSteps.push_back({ [shown] {
                                  return ExplorerInFront() && (shown < 0 || TheExplorer()->Page() == shown) &&
                                         !settled::EventsWaiting();
                              },
                [c] { testsupport::InjectControlKey(c.key); } });
            shown = c.page;
        }
        gSteps.push_back({ [] { return ExplorerInFront() && !settled::EventsWaiting(); },
            [] {
                // This step does not wait for a given page, so if the last key showed the wrong
                // one it is reported and compared below instead of stopping the run.
                testsupport::ChildReport("page", int64_t(TheExplorer()->Page()));
                explorerroad::Quit();
            } });
        RunTheSteps();
    });
    // Each step waits for the page the key before it shows.
    EXPECT_EQ(out.Int("steps"), int64_t(std::size(kCases) + 2)) << "every key showed its page";
    EXPECT_EQ(out.Int("page"), kCases[std::size(kCases) - 1].page);
    EXPECT_EQ(out.Int("code"), 0);
}
