// The List Editor and the menu-bar editor the way a designer goes: the program started
// on its database, Design > Choice Lists... and Design > Menu Bars... chosen with
// injected clicks on the design bar, the editors' forms answered by the script; what
// they stored is read by the next run, in a new process.
#include "tests/design/MenuClicks.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/support/InjectedInput.h"

#include "app/DialogArrays.h"
#include "app/ProgramMain.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ProcessMenuBars.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;
using steprun::gSteps;

constexpr int16_t kColours = 5000;

void ControlQ()
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

bool DesignBarShown() { return TbMenuFindById(1501) != nullptr && TbMenuAtIndex(2) != nullptr; }

std::string Field(const DialogVariables& v, const std::string& name)
{
    const auto it = v.find(name);
    return it == v.end() ? std::string("?") : it->second;
}

menutest::Menu OpenMenu()
{
    menutest::Item open;
    open.text = "Open";
    return menutest::Menu { "Records", { open } };
}

class ListEditorsProgramTest : public DatabaseRunFixture {
protected:
    // A choice list "Colours" (Red, Green) in the structure, made by a run of its own.
    void MakeColours()
    {
        testsupport::ChildOutcome made = RunInNewProcess(
            [] {
                ChoiceList colours;
                for (const char* text : { "Red", "Green" }) {
                    ChoiceItem item;
                    item.text = text;
                    colours.items.push_back(item);
                }
                int16_t number = kColours;
                const uint8_t name[] = { 7, 'C', 'o', 'l', 'o', 'u', 'r', 's' };
                testsupport::ChildReport("index", int64_t(AddChoiceListRecord(colours, name, &number)));
            },
            ProgramLayers());
        ASSERT_GT(made.Int("index"), 0);
    }
};

// Design > Choice Lists...: the editor shows the list, an item added after "Red" and
// named "Violet"; closing the editor saves the list, which the next run reads.
TEST_F(ListEditorsProgramTest, AnItemAddedInTheListEditorIsInTheListForTheNextRun)
{
    MakeStructure();
    MakeColours();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return DesignBarShown(); },
              [] {
                  DialogScript().Push(DialogScriptStep::Form("List Editor", {}, "bnewitem"));
                  DialogScript().Push(DialogScriptStep::Form("List Editor", { { "lalistEdit", "Violet" } }, "bCancel"));
                  testsupport::ChildReport("item", menuclicks::ChooseMenuItem(1501, 8));
              } },
            { [] { return DialogScript().Pending() == 0; },
              [] {
                  const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
                  testsupport::ChildReport("form", DialogScript().LastFormName());
                  testsupport::ChildReport("lists", rounds.empty() ? "" : Field(rounds.front(), "leslistsLines"));
                  testsupport::ChildReport("first items", rounds.empty() ? "" : Field(rounds.front(), "lalistLines"));
                  testsupport::ChildReport("added", rounds.size() < 2 ? "" : Field(rounds[1], "lalist"));
                  ControlQ();
              } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    ASSERT_EQ(out.Int("steps"), 2) << "every step was given";
    EXPECT_TRUE(out.Bool("item"));
    EXPECT_EQ(out.Text("form"), "List Editor");
    EXPECT_EQ(out.Text("lists"), "Colours");
    EXPECT_EQ(out.Text("first items"), JoinDialogArray({ "Red", "Green" }));
    EXPECT_EQ(out.Text("added"), "2") << "the new item follows the selected one and is selected";
    EXPECT_EQ(out.Int("code"), 0);

    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const ChoiceList* colours = OpenChoiceList(kColours);
            std::string items;
            for (const ChoiceItem& item : colours ? colours->items : std::vector<ChoiceItem> {})
                items += item.text + "/" + std::to_string(item.editable) + " ";
            testsupport::ChildReport("items", items);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("items"), "Red/0 Violet/1 Green/0 ") << "a new item is editable";
}

// Design > Menu Bars...: an item of bar 1 gets a key and a method; the stored menu
// the next run reads holds them.
TEST_F(ListEditorsProgramTest, AnItemChangedInTheMenuBarEditorIsStoredForTheNextRun)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            menutest::PutStoredBars({ { { 2000 }, 1 } }, { { 2000, OpenMenu() } });
            Handle list = PseudoGetResource(kMenuBarListType, 0, true);
            int16_t file = 0, type = 0, entry = 0;
            PseudoHomeResFile(list, &file, &type, &entry);
            testsupport::ChildReport("written", int64_t(PseudoUpdateResFile(file)));
        },
        ProgramLayers());
    ASSERT_EQ(made.Int("written"), 0);
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return DesignBarShown(); },
              [] {
                  DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_3", { { "vList1", "2" } }, "vList1"));
                  DialogScript().Push(DialogScriptStep::Form(
                      "BAT_Dialog_3", { { "vKey7", "K" }, { "vProc9", "M_Open" }, { "vStandardAct22", "14" } },
                      "bCancel"));
                  testsupport::ChildReport("item", menuclicks::ChooseMenuItem(1501, 7));
              } },
            { [] { return DialogScript().Pending() == 0; },
              [] {
                  const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
                  testsupport::ChildReport("rows", rounds.empty() ? "" : Field(rounds.front(), "vList1Lines"));
                  ControlQ();
              } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    ASSERT_EQ(out.Int("steps"), 2) << "every step was given";
    EXPECT_TRUE(out.Bool("item"));
    EXPECT_EQ(out.Text("rows"), JoinDialogArray({ "Records", "  Open" }));

    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            StoredMenuItem item;
            const bool read = ReadStoredMenuItem(PseudoGetResource(kStoredMenuType, 2000, true), 1, &item);
            testsupport::ChildReport("read", read);
            testsupport::ChildReport("key", std::string(1, char(item.key)));
            testsupport::ChildReport("has key", (item.flags & kStoredItemHasKey) != 0);
            testsupport::ChildReport("method", std::string(reinterpret_cast<char*>(item.method + 1), item.method[0]));
            testsupport::ChildReport("action", int64_t(item.action));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("read"));
    EXPECT_EQ(next.Text("key"), "K");
    EXPECT_TRUE(next.Bool("has key"));
    EXPECT_EQ(next.Text("method"), "M_Open");
    EXPECT_EQ(next.Int("action"), 31) << "position 14 of the standard actions";
}

} // namespace
