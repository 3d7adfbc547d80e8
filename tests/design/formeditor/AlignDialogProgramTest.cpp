// Aligning the way a person does in the running program: Design > Forms opens the demo's
// first form (two texts at different places), both are selected, Object >
// Alignment > Align... opens the dialog where left edges are chosen and applied, then
// a right-button press on a text pops up the context menu whose layer submenu moves
// both to the third layer, File > Save stores the form and Control-Q quits. The next
// process reads the aligned bounds and the layer.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/EditorDialogs.h"
#include "design/formobjects/TextObject.h"

#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Checks aligning and layering through the program's own menus, dialog and mouse input, in three
// processes linked by the database on disk and the form's id. The first builds and saves a form
// with two texts, the second runs the program through a list of phases, and the third loads the
// form and reports its bounds. Later phases check what earlier ones set going, so their order
// matters. The phase lambdas capture nothing, so the pop-up count one of them takes is kept in
// this variable for the next.
uint32_t sPopUps = 0;
using namespace dbrun;
using demoform::FirstFormId;

class AlignDialogProgramTest : public demoform::DemoDatabaseFixture {};

TEST_F(AlignDialogProgramTest, AlignedThroughTheMenuAndDialogTheSavedFormKeepsTheLeftEdges)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            testsupport::ChildReport("id", int64_t(id));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            demoform::EmptyToOnePage(e);
            // TbRect runs top, left, bottom, right, so Alpha gets 40, 40, 64, 160 and Beta, 60
            // lower and 90 further right, gets 100, 130, 124, 250. The differing left edges give
            // the alignment something to change.
            int16_t top = 40, left = 40;
            for (const char* word : { "Alpha", "Beta" }) {
                auto* text = new TextObject(&e);
                text->InitDefaults();
                text->SetText(word, int32_t(std::strlen(word)));
                text->fBounds = TbRect { top, left, int16_t(top + 24), int16_t(left + 120) };
                // Adding after the last object keeps Alpha before Beta, the order in which the
                // bounds are read back at the end.
                e.InsertObjectAfter(text, kAfterLastObject);
                top = int16_t(top + 60);
                left = int16_t(left + 90);
            }
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    const int16_t id = int16_t(made.Int("id"));
    ASSERT_NE(id, 0);
    // The next process has to work on the database that holds this form, and to keep running until
    // the Control-Q of its last phase.
    newDatabase = false;
    quitAfterMain = false;

    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            settled::sPhases = {
                demoform::OpenTheFirstForm,
                [] {
                    testsupport::ChildReport("editors", int64_t(FormEditorWindows().size()));
                    // Both texts selected as a click and a shift-click leave them.
                    if (LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor()) {
                        e->SelectAllSelectable(true);
                        e->InvalidateArea();
                    }
                },
                [] {
                    // Counted one phase after selecting, to show that the selection still stands
                    // when Align is chosen.
                    int64_t selected = 0;
                    if (LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor())
                        for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
                            selected += o->fSelected ? 1 : 0;
                    testsupport::ChildReport("selected", selected);
                    // The answers go in before the menu item is chosen, since the dialog takes
                    // them as it runs.
                    DialogScript().Push(DialogScriptStep::Form(kAlignForm, {}, "h1"));
                    DialogScript().Push(DialogScriptStep::Form(kAlignForm, {}, "bApply"));
                    DialogScript().Push(DialogScriptStep::Form(kAlignForm, {}, "bOK"));
                    testsupport::ChildReport("align", menuclicks::ChooseMenuItem(288, 7, 109, 11));
                },
                [] {
                    // A right-button press on Alpha pops up the context menu, whose
                    // layer submenu (the first free menu id) moves the selection to
                    // the third layer.
                    int16_t layers = 1;
                    // Ends at the lowest id used by neither a menu nor a submenu: with 1 and 2
                    // taken it gives 3. It is worked out just before the press, as the pop-up will
                    // claim the id that is free then.
                    while (TbMenuFindById(layers) || TbMenuFindSubmenu(layers))
                        ++layers;
                    TbMenuPopUpScriptSubmenuItem(layers, 3);
                    // Taken before the press, so that the difference in the next phase counts this
                    // press alone.
                    sPopUps = TbMenuPopUpCount();
                    LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor();
                    // Without a window no press is sent; the pop-up count then does not move and
                    // the expected 1 fails.
                    if (!e || !e->layoutWindow)
                        return;
                    int32_t ox = 0, oy = 0;
                    e->layoutWindow->GetScreenOrigin(&ox, &oy);
                    // The point, 50 down and 60 across, lies inside Alpha, which aligning leaves
                    // at 40 to 64 down and 40 to 160 across. The press is given in screen
                    // coordinates, so the window's origin is added below.
                    const TbPoint at = e->FormToWindow(TbPoint { 50, 60 });
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, ox + at.h, oy + at.v, SDL_BUTTON_RIGHT);
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, ox + at.h, oy + at.v, SDL_BUTTON_RIGHT);
                },
                [] {
                    testsupport::ChildReport("popups", int64_t(TbMenuPopUpCount() - sPopUps));
                    testsupport::ChildReport("save", menuclicks::ChooseMenuItem(1400, 5));
                },
                [] {
                    // Read before quitting: 0 means that all three dialog answers were used.
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("shown", DialogScript().LastFormName());
                    testsupport::InjectControlKey(SDLK_q);
                },
            };
            demoform::BeginSettledSteps();
        },
        ProgramLayers());
    EXPECT_TRUE(road.Bool("forms"));
    EXPECT_EQ(road.Int("editors"), 1) << "Design > Forms opened no editor";
    EXPECT_EQ(road.Int("selected"), 2);
    EXPECT_TRUE(road.Bool("align"));
    EXPECT_TRUE(road.Bool("save"));
    EXPECT_EQ(road.Int("pending"), 0) << "a dialog was not asked; the last one shown: " << road.Text("shown");

    // Reading the form back needs no running program, so this process may end once its work is
    // done.
    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            e.SetCurrentPage(1);
            std::string bounds;
            // Writes left before top, the other way round from TbRect.
            for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
                bounds += std::to_string(o->fBounds.left) + "," + std::to_string(o->fBounds.top) + " layer "
                    + std::to_string(o->Layer()) + " ";
            testsupport::ChildReport("bounds", bounds);
        },
        ProgramLayers());
    EXPECT_EQ(road.Int("popups"), 1) << "the right-button press popped up no menu";
    // Beta's left edge goes from 130 to 40 while its top stays at 100. Layers count from 0, so the
    // menu's third item is layer 2.
    EXPECT_EQ(next.Text("bounds"), "40,40 layer 2 40,100 layer 2 ")
        << "both left edges on the leftmost, the tops kept, both on the layer the context menu chose";
}

} // namespace
