// The object properties dialog the way a person reaches it in the running program:
// Design > Forms opens the demo's first form (one variable on it), the variable is
// selected, Object > Object Properties... opens the dialog on its Entry tab, the Help
// tab is chosen, a choice list and a help tip are answered, File > Save stores the form
// and Control-Q quits. The next process reads the variable's list and tip.
#include "design/explorer/HelpTips.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/VarObject.h"

#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "forms/lists/ChoiceLists.h"
#include "host/DialogProvider.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;
using demoform::FirstFormId;

// Three processes run in turn: one prepares the list, the tip and a form with a single variable,
// one drives the program through its menus, and one reads the result. The numbers reported by the
// first are what the last is checked against. The middle run is a row of settled steps in which
// dialog answers are queued before the menu command that opens the dialog. The two fixture flags
// are switched between the runs, so that the database is kept and the driven program stays open
// until its last step quits it.
class ObjectPropertiesProgramTest : public demoform::DemoDatabaseFixture {};

// Gives the first variable in the chain of the editor's current page, or null if there is none.
// The test leaves exactly one variable on the form, so the first is the right one.
VarObject* TheVariable(LayoutEditor& e)
{
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        if (auto* v = dynamic_cast<VarObject*>(o))
            return v;
    return nullptr;
}

TEST_F(ObjectPropertiesProgramTest, TheListAndTipAnsweredInTheDialogAreInTheSavedFormNextRun)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            testsupport::ChildReport("id", int64_t(id));
            // A list named to sort first, and a tip, for the dialog to offer.
            const uint8_t name[] = { 5, 'A', 'A', 'A', 'A', 'A' };
            int16_t list = 0;
            // Stores an empty list and receives its number in the last argument; that number is
            // what the saved variable must refer to in the end.
            AddChoiceListRecord(ChoiceList {}, name, &list);
            testsupport::ChildReport("list", int64_t(list));
            int16_t tip = 0;
            DesignTipsManager* tips = TheDesignTipsManager();
            // The calls are chained, so a missing manager or a failed open reports false and no
            // tip is created.
            testsupport::ChildReport("tip made", tips && tips->Open() && tips->CreateTip(&tip, "AAA tip", "Read me"));
            testsupport::ChildReport("tip", int64_t(tip));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // Emptying the form first makes the new variable its only object, which lets the
            // driven run pick it by selecting everything.
            demoform::EmptyToOnePage(e);
            auto* v = new VarObject(&e);
            v->InitDefaults();
            v->fBounds = TbRect { 40, 40, 60, 200 };
            e.InsertObjectAfter(v, kAfterLastObject);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    ASSERT_TRUE(made.Bool("tip made"));
    const int16_t id = int16_t(made.Int("id")), list = int16_t(made.Int("list")), tip = int16_t(made.Int("tip"));
    ASSERT_NE(id, 0);
    ASSERT_GT(list, 0);
    ASSERT_NE(tip, 0);
    newDatabase = false;
    // The program has to keep running after its start so that the steps can act on it; the last
    // step ends it with Control-Q.
    quitAfterMain = false;

    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            settled::sPhases = {
                demoform::OpenTheFirstForm,
                [] {
                    testsupport::ChildReport("editors", int64_t(FormEditorWindows().size()));
                    // With no editor open this step does nothing, and the reported count of
                    // editors shows the reason.
                    if (LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor()) {
                        e->SelectAllSelectable(true);
                        e->InvalidateArea();
                    }
                },
                [] {
                    // The Help tab, then the answers: the first list and the first tip.
                    DialogScript().Push(DialogScriptStep::Form("ObjectProps", { { "tObjTab1", "8" } }, "tObjTab1"));
                    // The same dialog is answered in two rounds: the first only switches the tab,
                    // the second fills in both lists and presses bOK. Answer "2" is the second
                    // item of each list, because the first is not one of the prepared entries.
                    DialogScript().Push(
                        DialogScriptStep::Form("ObjectProps", { { "tChList801", "2" }, { "lHlp1101", "2" } }, "bOK"));
                    testsupport::ChildReport("dialog", menuclicks::ChooseMenuItem(288, 33));
                },
                [] {
                    const DialogVariables& shown = DialogScript().LastFormVariables();
                    // A variable the dialog did not show gives an empty string, so the text checks
                    // fail with a readable value.
                    auto at = [&](const char* name) {
                        const auto it = shown.find(name);
                        return it == shown.end() ? std::string() : it->second;
                    };
                    testsupport::ChildReport("lists", at("tChList801.items"));
                    testsupport::ChildReport("tips", at("lHlp1101.items"));
                    testsupport::ChildReport("page", at("_page"));
                    testsupport::ChildReport("save", menuclicks::ChooseMenuItem(1400, 5));
                },
                [] {
                    // Answers still queued here mean that the dialog came up fewer times than
                    // expected.
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("shown", DialogScript().LastFormName());
                    testsupport::InjectControlKey(SDLK_q);
                },
            };
            // The steps have to be in place before they are started.
            demoform::BeginSettledSteps();
        },
        ProgramLayers());
    EXPECT_TRUE(road.Bool("forms"));
    EXPECT_EQ(road.Int("editors"), 1) << "Design > Forms opened no editor";
    EXPECT_TRUE(road.Bool("dialog")) << "Object > Object Properties... was not there to choose";
    // rfind with position 0 tests only the start of the text. Items are separated by \r, so None
    // is item 1 and AAAAA item 2, the one answered above.
    EXPECT_EQ(road.Text("lists").rfind("None\rAAAAA", 0), 0u) << road.Text("lists");
    // The leading \r shows that the tip is not the first item; its exact place is proved by the
    // tip number read in the next run.
    EXPECT_NE(road.Text("tips").find("\rAAA tip"), std::string::npos) << road.Text("tips");
    EXPECT_EQ(road.Text("page"), "2") << "the Help tab's page";
    EXPECT_TRUE(road.Bool("save"));
    EXPECT_EQ(road.Int("pending"), 0) << "a dialog was not asked; the last one shown: " << road.Text("shown");

    // The reading process has no step that quits it, so it must end by itself again.
    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // TheVariable walks the current page, so the page is set before the search.
            e.SetCurrentPage(1);
            VarObject* v = TheVariable(e);
            testsupport::ChildReport("found", v != nullptr);
            // Without a variable 0 is reported, which cannot equal the list or tip number, as both
            // were checked to be other than 0.
            testsupport::ChildReport("list", int64_t(v ? v->GetChoiceList() : 0));
            testsupport::ChildReport("tip", int64_t(v ? v->fTipId : 0));
        },
        ProgramLayers());
    ASSERT_TRUE(next.Bool("found"));
    EXPECT_EQ(next.Int("list"), list);
    EXPECT_EQ(next.Int("tip"), tip);
}

} // namespace
