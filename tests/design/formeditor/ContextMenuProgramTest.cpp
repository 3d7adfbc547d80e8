// A variable's choice list chosen the way a person does in the running program: Design >
// Forms opens the demo's first form (one variable), the variable is selected, a
// right-button press on it pops up the context menu whose object item offers the
// structure's choice lists, "Sizes" is chosen, a second press chooses an appearance,
// File > Save stores the form and Control-Q quits. The next process reads the
// variable's list and appearance back.
#include "design/formeditor/EditorContextMenu.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formobjects/VarObject.h"

#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using demoform::FirstFormId;

uint32_t sPopUps = 0;
int16_t sSizes = 0;

// The ids the pop-up's submenus take: free ones counted up from 1, the layers' first,
// then the appearances' and the object's own.
int16_t FreeIdAfter(const std::vector<int16_t>& taken)
{
    int16_t id = 1;
    while (std::find(taken.begin(), taken.end(), id) != taken.end() || TbMenuFindById(id) || TbMenuFindSubmenu(id))
        ++id;
    return id;
}

// A right-button press and release on the form point of the first editor's window.
void RightClickAt(TbPoint point)
{
    LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor();
    if (!e || !e->layoutWindow)
        return;
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    const TbPoint at = e->FormToWindow(point);
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, ox + at.h, oy + at.v, SDL_BUTTON_RIGHT);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, ox + at.h, oy + at.v, SDL_BUTTON_RIGHT);
}

class ContextMenuProgramTest : public demoform::DemoDatabaseFixture {};

TEST_F(ContextMenuProgramTest, AVariablesChoiceListAndAppearanceChosenInTheContextMenuAreSavedWithTheForm)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            testsupport::ChildReport("id", int64_t(id));
            // Two lists, so that the one chosen is not simply the first.
            for (const char* name : { "Sizes", "Colours" }) {
                ChoiceList list;
                uint8_t pascal[32] = { uint8_t(std::strlen(name)) };
                std::memcpy(pascal + 1, name, pascal[0]);
                int16_t number = 0;
                const int16_t at = AddChoiceListRecord(list, pascal, &number);
                testsupport::ChildReport(std::string("list") + name, int64_t(at > 0 ? number : 0));
            }
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            demoform::EmptyToOnePage(e);
            auto* v = new VarObject(&e);
            v->InitDefaults();
            v->fBounds = TbRect { 40, 40, 64, 200 };
            e.InsertObjectAfter(v, kAfterLastObject);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    const int16_t id = int16_t(made.Int("id"));
    ASSERT_NE(id, 0);
    const int16_t sizes = int16_t(made.Int("listSizes"));
    ASSERT_GT(sizes, 0);
    ASSERT_GT(made.Int("listColours"), 0);
    newDatabase = false;
    quitAfterMain = false;

    testsupport::ChildOutcome road = RunInNewProcess(
        [sizes] {
            sSizes = sizes;
            settled::sPhases = {
                demoform::OpenTheFirstForm,
                [] {
                    testsupport::ChildReport("editors", int64_t(FormEditorWindows().size()));
                    if (LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor()) {
                        e->SelectAllSelectable(true);
                        e->InvalidateArea();
                    }
                },
                [] {
                    // The lists' submenu follows the layers' and the appearances' ones:
                    // item 1 none, then the structure's lists by name.
                    MarkChoiceListsChanged();
                    const std::vector<int16_t>& numbers = ChoiceListNumbersByName();
                    int16_t item = 0;
                    for (size_t i = 0; i < numbers.size(); ++i)
                        if (numbers[i] == sSizes)
                            item = int16_t(i + 2);
                    testsupport::ChildReport("item", int64_t(item));
                    const int16_t layers = FreeIdAfter({});
                    const int16_t appearances = FreeIdAfter({ layers });
                    TbMenuPopUpScriptSubmenuItem(FreeIdAfter({ layers, appearances }), item);
                    sPopUps = TbMenuPopUpCount();
                    RightClickAt(TbPoint { 50, 60 });
                },
                [] {
                    // Then the appearances' submenu: item 4, appearance 3.
                    const int16_t layers = FreeIdAfter({});
                    TbMenuPopUpScriptSubmenuItem(FreeIdAfter({ layers }), 4);
                    // Far from the first press, so that it is no double click.
                    RightClickAt(TbPoint { 58, 180 });
                },
                [] {
                    testsupport::ChildReport("popups", int64_t(TbMenuPopUpCount() - sPopUps));
                    testsupport::ChildReport("save", menuclicks::ChooseMenuItem(1400, 5));
                },
                [] {
                    testsupport::InjectControlKey(SDLK_q);
                },
            };
            demoform::BeginSettledSteps();
        },
        ProgramLayers());
    EXPECT_GT(road.Int("item"), 1) << "the new list is among the structure's";
    EXPECT_TRUE(road.Bool("forms"));
    EXPECT_EQ(road.Int("editors"), 1) << "Design > Forms opened no editor";
    EXPECT_EQ(road.Int("popups"), 2) << "the right-button presses popped up no menu";
    EXPECT_TRUE(road.Bool("save"));

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            e.SetCurrentPage(1);
            auto* v = dynamic_cast<VarObject*>(e.PageFirst());
            testsupport::ChildReport("list", int64_t(v ? v->GetChoiceList() : 0));
            testsupport::ChildReport("appearance", int64_t(v ? v->fAppearance : -1));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("list"), sizes) << "the variable keeps the list the context menu chose";
    EXPECT_EQ(next.Int("appearance"), 3) << "and the appearance";
}

} // namespace
