// The form wizard the way a designer reaches it: the started program's design
// environment, File > New > Form; the new-form dialog takes every field and asks for
// the wizard, the wizard's options page sets one field per line, the accept dialog
// makes the form the table's input form. The next run finds the form in the structure
// and reads its fields.
#include "tests/design/formwizard/WizardFixture.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "design/formobjects/FieldObject.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace wizardtest;

void Say(const std::string& form, DialogVariables values, const std::string& button)
{
    DialogScript().Push(DialogScriptStep::Form(form, std::move(values), button));
}

class WizardMenuRoadTest : public WizardFixture {};

TEST_F(WizardMenuRoadTest, FileNewFormRunsTheWizardAndTheFormIsSaved)
{
    quitAfterMain = false;
    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            settled::sPhases = {
                [] {
                    DialogScript().Reset();
                    Say("NewLayout", {}, "bAll");
                    Say("NewLayout", { { "vName", "Wizard Form" } }, "bWizard");
                    Say("LayoutWizard", { { "fTab", "3" } }, "fTab");
                    Say("LayoutWizard", { { "b1FieldPerL", "1" } }, "b1FieldPerL");
                    Say("LayoutWizard", {}, "bOK");
                    Say("AcceptLayout", {}, "bCreateUse");
                    testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1400, 1, 141, 2));
                },
                [] {
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("last", DialogScript().LastFormName());
                    std::string forms;
                    for (const DialogVariables& round : DialogScript().FormRounds())
                        forms += round.count("fTab.items") ? "wizard;" : round.count("vSampleName") ? "accept;" : "new;";
                    testsupport::ChildReport("rounds", forms);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            static testsupport::PresentedScreens screens;
            settled::Begin(screens);
        },
        ProgramLayers());
    EXPECT_TRUE(road.Bool("menu"));
    EXPECT_EQ(0, road.Int("pending")) << "a dialog was not asked; the last one shown: " << road.Text("last");
    EXPECT_EQ("new;new;wizard;wizard;wizard;accept;", road.Text("rounds"));

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess([] {
        Handle list = TheDatabaseContext().formLists.at(0);
        testsupport::ChildReport("count", int64_t(FormListCount(list)));
        testsupport::ChildReport("input", int64_t(FormListInputNumber(list)));
        const uint8_t* e = FormListEntry(list, 1);
        if (!e)
            return;
        testsupport::ChildReport("name", PascalText(e, 31));
        int16_t id = 0;
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        Handle h = nullptr;
        CallWithStructureResFile([&] { h = PseudoGet1Resource(kFormType, id); });
        if (!h)
            return;
        RegisterLayoutObjectKinds();
        LayoutEditor editor;
        if (editor.LoadForm(h) < 0)
            return;
        int64_t fields = 0;
        for (size_t p = 0; p < editor.fPages.pages.size(); ++p)
            for (LayoutObject* o : PageObjects(editor, p))
                fields += o->IsField() ? 1 : 0;
        testsupport::ChildReport("fields", fields);
    });
    EXPECT_EQ(1, next.Int("count"));
    EXPECT_EQ(1, next.Int("input"));
    EXPECT_EQ("Wizard Form", next.Text("name"));
    EXPECT_EQ(7, next.Int("fields")) << "every field of the table is on the form";
}

} // namespace
