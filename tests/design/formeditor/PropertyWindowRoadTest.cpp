// The property window as a person reaches it in the built 7q on an X server: a form
// opened through Design > Forms, an object clicked, Form > Object Properties opens the
// window; "wi" finds the Width row, the right arrow enters it, a width typed and
// Return narrow the object on screen; Ctrl+Z puts it back in one step, Edit > Redo
// narrows it again, Ctrl+S saves, and a new process reads the form with the typed
// width.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropsDialog.h"
#include "design/explorer/FormItems.h"

#include "tests/app/XProgram.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/core/VArrayValue.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VTabStrip.h"
#include "host/Display.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

constexpr uint32_t kAreaWhite = 0xFFFFFF;

class PropertyWindowRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

// The objects of the first page of the demo's first form: names joined by '|' and
// bounds, as a process of the program reads them.
void ReportFirstForm()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return;
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    LayoutEditor e(id, 0, -1);
    e.SetTable(1);
    e.LoadForm();
    std::vector<int32_t> bounds;
    std::string names;
    for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
        bounds.insert(bounds.end(), { o->fBounds.top, o->fBounds.left, o->fBounds.bottom, o->fBounds.right });
        uint8_t name[32];
        o->GetName(name);
        names += std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "|";
    }
    testsupport::ChildReport("bounds", bounds);
    testsupport::ChildReport("names", names);
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find('|', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    return out;
}

uint32_t Rgb(int16_t systemColor)
{
    const RGBColor c = TbSystemColorGet(systemColor);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

TEST_F(PropertyWindowRoadTest, AWidthTypedInThePropertyWindowNarrowsTheObjectUndoRedoAndTheSavedFormHoldsIt)
{
    // The property window at the screen's right leaves the form's objects in sight.
    xprogram::XProgram x("1024x768x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ProgramForm editorForm, props;
            if (ReadProgramForm(kFormEditorForm, &editorForm))
                if (const ProgramFormObject* area = editorForm.Find(kEditorAreaName))
                    testsupport::ChildReport("area", std::vector<int32_t> { area->rect.top, area->rect.left });
            testsupport::ChildReport("props", ReadProgramForm(kPropsDialogForm, &props) && props.Find(kPropsListArea));
            ReportFirstForm();
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("props")) << "the property window's shipped form is missing";
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u);
    const std::vector<int32_t> bounds = made.Ints("bounds");
    const std::vector<std::string> names = Split(made.Text("names"));
    ASSERT_EQ(names.size() * 4, bounds.size());
    newDatabase = false;

    // The object to narrow by 100: named, wide, clear of the screen's right where the
    // property window stands, nothing near it.
    constexpr int kShrink = 100;
    int chosen = -1;
    for (size_t i = 0; i < names.size() && chosen < 0; ++i) {
        const int top = bounds[4 * i], left = bounds[4 * i + 1], bottom = bounds[4 * i + 2], right = bounds[4 * i + 3];
        if (names[i].empty() || bottom - top < 12 || right - left < kShrink + 40 || top < 8 || left < 8
            || right > 420 || bottom > 366 - 80)
            continue;
        bool covered = false;
        for (size_t j = 0; j < names.size(); ++j)
            covered = covered
                      || (j != i && bounds[4 * j] <= bottom + 4 && top - 4 <= bounds[4 * j + 2]
                          && bounds[4 * j + 1] <= right + 4 && left - 4 <= bounds[4 * j + 3]);
        if (!covered)
            chosen = int(i);
    }
    ASSERT_GE(chosen, 0) << "no object of the demo's form stands clear: " << made.Text("names");
    const int top = bounds[4 * chosen], left = bounds[4 * chosen + 1], bottom = bounds[4 * chosen + 2],
              right = bounds[4 * chosen + 3];
    const int typed = right - left - kShrink;
    // Where the object's top edge is no more once narrowed.
    const int goneFrom = left + typed + 6, goneTo = right - 3;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    auto under = [&](int titleX) { return xshots::ColumnPixels(x.Shot(), titleX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 440); };
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    const int originX = editorLeft + area[1] + 20, originY = editorTop + 20 + area[0] + 20;
    // Ink along the object's top edge between two places (a pixel up or down).
    auto inkAlongTop = [&](const xshots::Shot& shot, int from, int to) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int h = from; h < to; ++h)
                if ((shot.At(originX + h, originY + top + dy) & 0xFFFFFF) != kAreaWhite)
                    return true;
        return false;
    };
    ASSERT_TRUE(programrun::WaitFor([&] { return inkAlongTop(x.Shot(), left + 3, right - 3); }, 60))
        << "the object is not drawn at its bounds";

    // The object clicked: it is the selection.
    ASSERT_TRUE(run(at(originX + (left + right) / 2, originY + (top + bottom) / 2) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot(window, x.Png());
        return (shot.At(originX + right + 3, originY + top - 3) & 0xFFFFFF) != kAreaWhite;
    }, 60)) << "no knob at the clicked object's corner: " << program.Errors();

    // Form > Object Properties: the second item of the seventh title. The window shows
    // its section rows at the screen's right.
    const std::vector<std::pair<int, int>> bar = xshots::MenuTitles(window, x.Png());
    ASSERT_EQ(bar.size(), 10u);
    const int formX = (bar[6].first + bar[6].second) / 2;
    const std::vector<uint32_t> formClosed = under(formX);
    ASSERT_TRUE(run(at(formX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return under(formX) != formClosed; }, 60)) << "the Form menu did not open";
    ASSERT_TRUE(run(at(bar[6].first + 20, kTbMenuBarHeight + 8 + 19) + " click 1"));
    const uint32_t sectionColor = Rgb(18);
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot(window, x.Png());
        int rows = 0;
        for (int y = 0; y < shot.Height(); ++y)
            rows += (shot.At(shot.Width() - 60, y) & 0xFFFFFF) == sectionColor;
        return rows > 10;
    }, 60)) << "no property window with its sections: " << program.Errors();

    // "wi" finds Width, the right arrow enters it; the width typed and Return.
    ASSERT_TRUE(run("type --window " + window + " --delay 100 wi"));
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Right"));
    ASSERT_TRUE(run("type --window " + window + " --delay 100 " + std::to_string(typed)));
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return !inkAlongTop(x.Shot(), goneFrom, goneTo); }, 60))
        << "the object was not narrowed: " << program.Errors();

    // Ctrl+Z, the property window in front: the editor it shows takes the command, one
    // step puts the width back.
    ASSERT_TRUE(run("key --window " + window + " --delay 100 ctrl+z"));
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot(window, x.Png());
        return inkAlongTop(shot, goneFrom, goneTo);
    }, 60)) << "Ctrl+Z did not put the width back: " << program.Errors();

    // Edit > Redo (its second item), Ctrl+S, and the program quits.
    const int editX = (bar[2].first + bar[2].second) / 2;
    const std::vector<uint32_t> editClosed = under(editX);
    ASSERT_TRUE(run(at(editX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return under(editX) != editClosed; }, 60)) << "the Edit menu did not open";
    ASSERT_TRUE(run(at(bar[2].first + 20, kTbMenuBarHeight + 8 + 19) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return !inkAlongTop(x.Shot(), goneFrom, goneTo); }, 60))
        << "Edit > Redo did not narrow the object again";
    ASSERT_TRUE(run("key --window " + window + " --delay 100 ctrl+s"));
    [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 100 ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess([] { ReportFirstForm(); }, ProgramLayers());
    const std::vector<int32_t> after = next.Ints("bounds");
    const std::vector<std::string> afterNames = Split(next.Text("names"));
    ASSERT_EQ(afterNames.size() * 4, after.size());
    bool found = false;
    for (size_t i = 0; i < afterNames.size(); ++i) {
        if (afterNames[i] != names[size_t(chosen)])
            continue;
        found = true;
        EXPECT_EQ(after[4 * i + 3] - after[4 * i + 1], typed) << "the typed width";
        EXPECT_EQ(after[4 * i + 1], left) << "the left kept";
        EXPECT_EQ(after[4 * i], top) << "the top kept";
    }
    EXPECT_TRUE(found) << names[size_t(chosen)] << " is gone from the saved form";
}

} // namespace

namespace {

// The first form of the demo open in its editor window and Form > Object Properties
// chosen, as a process of the program does it; the expanded flags of the window's
// shown sections ('1' or '0' each).
std::string OpenWindowFlags()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return "no form";
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
        return "no editor";
    if (!FormEditorWindows()[0]->DoMenuCommand(kFormMenu, kObjectPropertiesItem) || !ThePropsDialog())
        return "no property window";
    std::string flags;
    for (const ThemePropertyDisplayer* s : ThePropsDialog()->List()->ShownSections())
        flags += s->Expanded() ? '1' : '0';
    return flags;
}

TEST_F(PropertyWindowRoadTest, TheSectionsClosedInOneRunAreClosedInTheNextRunsWindow)
{
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            testsupport::ChildReport("opened", OpenWindowFlags());
            PropsDialog* dialog = ThePropsDialog();
            if (!dialog)
                return;
            // The first section with a row (the form's own properties: nothing is
            // selected) closed by a click on its toggle, then the window closed.
            PropertyList* list = dialog->List();
            const std::vector<ThemePropertyDisplayer*>& shown = list->ShownSections();
            size_t k = 0;
            while (k < shown.size() && shown[k]->Row() == 0)
                ++k;
            if (k == shown.size())
                return;
            testsupport::ChildReport("section", int64_t(k));
            list->ClickRow(shown[k]->Row(), 1, 10, 0, nullptr);
            std::string flags;
            for (const ThemePropertyDisplayer* s : shown)
                flags += s->Expanded() ? '1' : '0';
            testsupport::ChildReport("closed", flags);
            ClosePropsDialog();
        },
        ProgramLayers());
    const std::string opened = first.Text("opened");
    ASSERT_GE(opened.size(), 3u) << opened;
    EXPECT_EQ(opened, std::string(opened.size(), '1')) << "never saved: every section open";
    const std::string closed = first.Text("closed");
    ASSERT_EQ(closed.size(), opened.size());
    EXPECT_EQ(closed[size_t(first.Int("section"))], '0');
    EXPECT_EQ(std::count(closed.begin(), closed.end(), '0'), 1);
    newDatabase = false;

    testsupport::ChildOutcome next = RunInNewProcess(
        [] { testsupport::ChildReport("opened", OpenWindowFlags()); }, ProgramLayers());
    EXPECT_EQ(next.Text("opened"), closed) << "the next run's window keeps the closed section";
}

} // namespace

namespace {

TEST_F(PropertyWindowRoadTest, TheWindowsChooserAndItsButtonsSelectTheObjectsOfTheForm)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("opened", OpenWindowFlags());
            PropsDialog* dialog = ThePropsDialog();
            if (!dialog || !dialog->Window())
                return;
            PropsWindow* props = dialog->Window();
            LayoutEditor* e = dialog->Editor();
            VControl* chooser = props->Control("dropObject");
            VControl* next = props->Control("pl_b_plus");
            VControl* previous = props->Control("pl_b_moins");
            testsupport::ChildReport("controls", chooser && next && previous && props->Control("chkThemes")
                                                      && props->Control("onglet_domaine"));
            if (!chooser || !next || !previous || !e)
                return;
            VCommand* choice = props->Commands().GetCommand(kObjectChooserCommand);
            testsupport::ChildReport("items", int64_t(choice->GetChoices() ? choice->GetChoices()->GetCount() : 0));
            testsupport::ChildReport("names", int64_t(dialog->ObjectNames().size()));
            testsupport::ChildReport("first", int64_t(choice->FindChoice(nullptr)));
            // What a press of each button tells the window.
            next->Notify(next, kNextObjectCommand, 0);
            testsupport::ChildReport("after next", int64_t(choice->FindChoice(nullptr)));
            testsupport::ChildReport("selected", int64_t(e->CountSelected()));
            const std::vector<LayoutObject*>& refs = dialog->ObjectRefs();
            testsupport::ChildReport("the third", refs.size() > 2 && refs[2] && refs[2]->fSelected);
            testsupport::ChildReport("rows", int64_t(dialog->List()->GetRowCount()));
            previous->Notify(previous, kPreviousObjectCommand, 0);
            testsupport::ChildReport("back", int64_t(e->CountSelected()));
            choice->SelectChoice(nullptr, 4, false);
            chooser->Notify(chooser, kObjectChooserCommand, 0);
            testsupport::ChildReport("the fourth", refs.size() > 3 && refs[3] && refs[3]->fSelected);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("controls")) << run.Text("opened");
    EXPECT_EQ(run.Int("items"), run.Int("names"));
    EXPECT_GE(run.Int("items"), 4) << "the form, a separator and the form's named objects";
    EXPECT_EQ(run.Int("first"), 1) << "nothing selected: the form";
    EXPECT_EQ(run.Int("after next"), 3) << "over the separator";
    EXPECT_EQ(run.Int("selected"), 1);
    EXPECT_TRUE(run.Bool("the third"));
    EXPECT_GT(run.Int("rows"), 0);
    EXPECT_EQ(run.Int("back"), 0) << "item 1: the form again";
    EXPECT_TRUE(run.Bool("the fourth"));
}


// The first form's name in table 1's list of forms, as the structure holds it.
std::string FirstFormListName()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return "";
    const uint8_t* e = FormListEntry(c.formLists[0], 1);
    return std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
}

// The form's name typed in the property window (nothing selected: the form's own
// rows) renames the form in the structure at once: its list of forms and its window's
// title have it, and the next run finds it though the form was never saved. A user's
// form of the same number renamed leaves the structure's alone.
TEST_F(PropertyWindowRoadTest, AFormRenamedInThePropertyWindowIsRenamedInTheStructureAtOnce)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("before", FirstFormListName());
            testsupport::ChildReport("opened", OpenWindowFlags());
            PropsDialog* dialog = ThePropsDialog();
            if (!dialog || !dialog->List() || !dialog->Editor())
                return;
            LayoutEditor* e = dialog->Editor();
            VCommand* name = dialog->List()->PropertyCommand(100);
            testsupport::ChildReport("row", name != nullptr);
            if (!name)
                return;
            name->SetString(nullptr, VStr<255>("Renamed Entry"), false);
            dialog->List()->CommandChanged(100);
            testsupport::ChildReport("list", FirstFormListName());
            testsupport::ChildReport("entry", std::string(reinterpret_cast<const char*>(e->entry + 1), e->entry[0]));
            uint8_t title[256] = { 0 };
            if (TbWindow* w = FormEditorWindows()[0]->GetToolboxWindow())
                TbWindowGetTitle(w, title);
            testsupport::ChildReport("title", std::string(reinterpret_cast<const char*>(title + 1), title[0]));
            // A user's form of the same number names itself, never the structure's.
            LayoutEditor user(int16_t(e->formNumber), 0, -1);
            user.SetTable(1);
            user.SetUserFormMode(true);
            const uint8_t users[] = { 5, 'U', 's', 'e', 'r', 's' };
            testsupport::ChildReport("user renamed", user.SetFormName(users));
            testsupport::ChildReport("list after the user's", FirstFormListName());
            // Nothing else changed: the window goes unsaved.
            e->modified = false;
            FormEditorWindows()[0]->Close(2);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("row")) << run.Text("opened");
    ASSERT_NE(run.Text("before"), "Renamed Entry");
    EXPECT_EQ(run.Text("list"), "Renamed Entry");
    EXPECT_EQ(run.Text("entry"), "Renamed Entry");
    EXPECT_NE(run.Text("title").find("Renamed Entry"), std::string::npos) << run.Text("title");
    EXPECT_TRUE(run.Bool("user renamed"));
    EXPECT_EQ(run.Text("list after the user's"), "Renamed Entry");
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] { testsupport::ChildReport("name", FirstFormListName()); }, ProgramLayers());
    EXPECT_EQ(next.Text("name"), "Renamed Entry") << "the next run reads the new name";
}

// The domains are tabs along the window's top, one per 'XDOM' of the resource chain
// when they are first read (here a file of three opened over the program's files): a
// press on a tab, through the window as the event loop hands it over, lists that
// domain's sections and draws the tab open; a press on the chosen tab or past the last
// changes nothing.
struct DomainPress {
    const char* what;
    int32_t tab; // 0: just past the last tab
    int32_t chosen;
    std::vector<int32_t> sections;
};

const std::vector<int32_t> kAllSections = { 2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007 };

TEST_F(PropertyWindowRoadTest, APressOnADomainsTabListsThatDomainsSections)
{
    const std::vector<DomainPress> presses = {
        { "the third tab", 3, 3, { 2003, 2000 } },
        { "the chosen tab again", 3, 3, { 2003, 2000 } },
        { "past the last tab", 0, 3, { 2003, 2000 } },
        { "the second tab", 2, 2, { 2001 } },
        { "the first tab", 1, 1, kAllSections },
    };
    const std::string file = (home.path() / "Domains.RSR").string();
    const std::string png = (home.path() / "screen.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            const int16_t before = TbResFileGetCurrent();
            TbResFileCreateByName(file);
            const int16_t domains = TbResFileOpenByName(file);
            if (domains == kTbResNoFile)
                return;
            const std::vector<std::pair<std::string, std::vector<int32_t>>> made = {
                { "All", kAllSections }, { "Place", { 2001 } }, { "Words", { 2003, 2000 } } };
            for (size_t i = 0; i < made.size(); ++i) {
                std::vector<uint8_t> b;
                auto put32 = [&](uint32_t v) {
                    for (int shift = 24; shift >= 0; shift -= 8)
                        b.push_back(uint8_t(v >> shift));
                };
                put32(uint32_t(900 + i));
                b.push_back(uint8_t(made[i].first.size()));
                b.insert(b.end(), made[i].first.begin(), made[i].first.end());
                put32(0);
                put32(1);
                for (int32_t section : made[i].second)
                    put32(uint32_t(section));
                Handle h = TbHandleNew(int32_t(b.size()));
                std::memcpy(*h, b.data(), b.size());
                const uint8_t noName[] = { 0 };
                TbResourceAdd(h, kDomainType, int16_t(kFirstDomain + i), noName);
            }
            TbResFileUpdate(domains);
            testsupport::ChildReport("read", int64_t(PropertyDomains().size()));
            TbResFileClose(domains);
            TbResFileSetCurrent(before);

            testsupport::ChildReport("opened", OpenWindowFlags());
            PropsDialog* dialog = ThePropsDialog();
            if (!dialog || !dialog->Window())
                return;
            PropsWindow* props = dialog->Window();
            auto* tabs = dynamic_cast<VTabStrip*>(props->Control("onglet_domaine"));
            testsupport::ChildReport("tabs", tabs != nullptr);
            if (!tabs)
                return;
            testsupport::ChildReport("count", int64_t(tabs->CountTabs()));
            auto shown = [&] {
                std::vector<int32_t> numbers;
                for (const ThemePropertyDisplayer* section : dialog->List()->ShownSections())
                    numbers.push_back(section->Number());
                return numbers;
            };
            testsupport::ChildReport("first", std::vector<int32_t> { tabs->ChosenTab(), dialog->DomainIndex() });
            testsupport::ChildReport("first sections", shown());
            // Side by side in their order, each with room, all inside the strip.
            bool placed = true;
            for (int32_t i = 1; i <= tabs->CountTabs(); ++i) {
                const VRect r = tabs->TabRect(i);
                const int32_t left = i == 1 ? 0 : tabs->TabRect(i - 1).x + tabs->TabRect(i - 1).width;
                placed = placed && r.width > 0 && r.x == left && r.x + r.width <= tabs->GetWidth();
            }
            testsupport::ChildReport("placed", placed);
            const VRect last = tabs->TabRect(tabs->CountTabs());
            for (size_t i = 0; i < presses.size(); ++i) {
                const VRect r = tabs->TabRect(presses[i].tab);
                const int32_t x = presses[i].tab == 0 ? last.x + last.width + 2 : r.x + r.width / 2;
                VClic press(tabs->GetX() + x, tabs->GetY() + tabs->GetHeight() / 2, 0, false, false, false, false,
                    false, 1, 0);
                props->DispatchClick(press);
                testsupport::ChildReport("chosen " + std::to_string(i),
                    std::vector<int32_t> { tabs->ChosenTab(), dialog->DomainIndex() });
                testsupport::ChildReport("sections " + std::to_string(i), shown());
            }

            // On screen, with the third chosen: that tab is open (white), the others not.
            VClic third(tabs->GetX() + tabs->TabRect(3).x + 4, tabs->GetY() + 10, 0, false, false, false, false,
                false, 1, 0);
            props->DispatchClick(third);
            for (VWindow* w : { static_cast<VWindow*>(FormEditorWindows()[0]), static_cast<VWindow*>(props) })
                if (VPainter* painter = w->GetPainter()) {
                    w->DrawAll(*painter);
                    w->ReleasePainter();
                }
            TbWindowsComposite(HostDisplayScreenSurface());
            if (!testsupport::SaveScreenPng(png))
                return;
            cairo_surface_t* screen = testsupport::LoadPngArgb(png);
            if (!screen)
                return;
            const TbRect at = props->GetToolboxWindow()->bounds;
            std::string white;
            for (int32_t i = 1; i <= 3; ++i) {
                const VRect r = tabs->TabRect(i);
                const uint32_t c = testsupport::ColorAt(screen, at.left + tabs->GetX() + r.x + 3, at.top + tabs->GetY() + 3);
                white += (c & 0xFFFFFF) == 0xFFFFFF ? '1' : '0';
            }
            cairo_surface_destroy(screen);
            testsupport::ChildReport("white", white);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("read"), 3);
    ASSERT_TRUE(run.Bool("tabs")) << run.Text("opened");
    EXPECT_EQ(run.Int("count"), 3);
    EXPECT_EQ(run.Ints("first"), (std::vector<int32_t> { 1, 0 }));
    EXPECT_EQ(run.Ints("first sections"), kAllSections);
    EXPECT_TRUE(run.Bool("placed"));
    for (size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(presses[i].what);
        EXPECT_EQ(run.Ints("chosen " + std::to_string(i)),
            (std::vector<int32_t> { presses[i].chosen, presses[i].chosen - 1 }));
        EXPECT_EQ(run.Ints("sections " + std::to_string(i)), presses[i].sections);
    }
    EXPECT_EQ(run.Text("white"), "001") << "only the chosen third tab is drawn open";
}

} // namespace
