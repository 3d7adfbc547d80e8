// The form wizard the way a designer reaches it: the started program's design
// environment, File > New > Form; the new-form dialog takes every field and asks for
// the wizard, the wizard's options page sets one field per line, the accept dialog
// makes the form the table's input form. The buttons page takes the sample's buttons
// away and chooses two, one with a label of the designer's own, above the fields
// (the sample has its bar at the bottom). The
// next run finds the form in the structure and reads its fields and buttons.
#include "tests/design/formwizard/WizardFixture.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/toolkit/PictureLibrary.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace wizardtest;

// Drives the started program through scripted dialogs, then reads the saved form back in a second
// process. Say queues one answer: the form expected, the variables to set and the object to press.
// The first phase fills the queue before it chooses the menu item, since the dialogs take their
// answers from it; the second phase reports what was left over and quits with Ctrl+Q. The next
// process loads the form from the structure and reports its contents, so the final checks rest on
// stored data and not on the editor's memory.
void Say(const std::string& form, DialogVariables values, const std::string& button)
{
    DialogScript().Push(DialogScriptStep::Form(form, std::move(values), button));
}

class WizardMenuRoadTest : public WizardFixture {};

TEST_F(WizardMenuRoadTest, FileNewFormRunsTheWizardAndTheFormIsSaved)
{
    // The first run has to stay alive through both phases and is ended by the injected Ctrl+Q. The
    // run that reads the result needs no such stay, so the flag is set back before it.
    quitAfterMain = false;
    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            settled::sPhases = {
                [] {
                    DialogScript().Reset();
                    Say("NewLayout", {}, "bAll");
                    // The dialog comes round again after a press that does not close it, so one
                    // dialog takes several steps. The name is set in the same step as the press on
                    // the wizard button, which leaves this dialog.
                    Say("NewLayout", { { "vName", "Wizard Form" } }, "bWizard");
                    // The tab control is both the variable set and the object pressed, so the
                    // dialog gets the new value together with the event that makes it act. The
                    // steps for the other controls work the same way.
                    Say("LayoutWizard", { { "fTab", "3" } }, "fTab");
                    Say("LayoutWizard", { { "b1FieldPerL", "1" } }, "b1FieldPerL");
                    // The page form's actions by label: Accept, Cancel, Delete, Next
                    // Page, Previous Page, Separator (the page buttons stay off a form of one page).
                    Say("LayoutWizard", { { "fTab", "4" } }, "fTab");
                    // The sample's buttons must go before others are added, or they would stand in
                    // the saved form beside the two chosen.
                    Say("LayoutWizard", {}, "bDelBut");
                    Say("LayoutWizard", { { "tButtons", "2" } }, "bAddBut");
                    Say("LayoutWizard", {}, "bAddBut"); // the selection moved on
                    // The label goes to the selected chosen button, so the first one, Cancel, is
                    // selected before the text is entered. That is why the saved form shows
                    // bCancel with "Onward".
                    Say("LayoutWizard", { { "tSelButtons", "1" } }, "tSelButtons");
                    Say("LayoutWizard", { { "vButLabel", "Onward" } }, "vButLabel");
                    Say("LayoutWizard", { { "mPos2", "1" } }, "mPos2");
                    Say("LayoutWizard", {}, "bOK");
                    Say("AcceptLayout", {}, "bCreateUse");
                    testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1400, 1, 141, 2));
                },
                [] {
                    // A count of 0 shows that all the queued answers were used. If a dialog did
                    // not appear, its answer stays here and the last form's name tells how far the
                    // run came.
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("last", DialogScript().LastFormName());
                    std::string forms;
                    // Rounds are told apart by a variable their dialog holds: "fTab.items" for the
                    // wizard and "vSampleName" for the accept dialog. Whatever has neither counts
                    // as the new-form dialog.
                    for (const DialogVariables& round : DialogScript().FormRounds())
                        forms += round.count("fTab.items") ? "wizard;" : round.count("vSampleName") ? "accept;" : "new;";
                    testsupport::ChildReport("rounds", forms);
                    // Control goes down before Q and up after it, so that the key arrives as the
                    // shortcut.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            // Static, so that the screens outlive this lambda, which returns once the phases are
            // set up.
            static testsupport::PresentedScreens screens;
            settled::Begin(screens);
        },
        ProgramLayers());
    EXPECT_TRUE(road.Bool("menu"));
    EXPECT_EQ(0, road.Int("pending")) << "a dialog was not asked; the last one shown: " << road.Text("last");
    // One word stands for each queued step: two for the new-form dialog, ten for the wizard and
    // one for the accept dialog.
    EXPECT_EQ("new;new;wizard;wizard;wizard;wizard;wizard;wizard;wizard;wizard;wizard;wizard;accept;",
              road.Text("rounds"));

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess([] {
        Handle list = TheDatabaseContext().formLists.at(0);
        testsupport::ChildReport("count", int64_t(FormListCount(list)));
        testsupport::ChildReport("input", int64_t(FormListInputNumber(list)));
        const uint8_t* e = FormListEntry(list, 1);
        // An early return leaves the later values unreported, and the parent's checks on them then
        // fail.
        if (!e)
            return;
        testsupport::ChildReport("name", PascalText(e, 31));
        int16_t id = 0;
        // The id is copied out bytewise, as its place inside the entry need not be aligned for a
        // 16-bit read.
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        Handle h = nullptr;
        // The resource is looked up while the structure's file is the current one, since the call
        // itself names no file.
        CallWithStructureResFile([&] { h = PseudoGet1Resource(kFormType, id); });
        if (!h)
            return;
        // The object kinds are registered before LoadForm, which has to make objects of them from
        // the stored form.
        RegisterLayoutObjectKinds();
        LayoutEditor editor;
        if (editor.LoadForm(h) < 0)
            return;
        int64_t fields = 0;
        std::string buttons;
        // The start values lose against any real bounds: the top is lowered by min and the bottom
        // raised by max. Without a button the bottom stays 0, which the report below does not
        // accept as above the fields.
        int16_t fieldsTop = 32767, buttonBottom = 0;
        for (size_t p = 0; p < editor.fPages.pages.size(); ++p)
            for (LayoutObject* o : PageObjects(editor, p)) {
                fields += o->IsField() ? 1 : 0;
                if (o->IsField())
                    fieldsTop = std::min(fieldsTop, o->Bounds().top);
                uint8_t name[32] = {};
                // GetName writes a length byte followed by the characters, so 32 bytes hold a name
                // of up to 31.
                o->GetName(name);
                const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
                auto* editable = dynamic_cast<EditableObject*>(o);
                // A button is taken to be an editable object that is not a field and whose name
                // begins with "b". Its label is read from the display format.
                if (editable && !o->IsField() && text.rfind("b", 0) == 0) {
                    buttons += text + "=" + editable->DisplayFormat() + ";";
                    buttonBottom = std::max(buttonBottom, o->Bounds().bottom);
                }
            }
        testsupport::ChildReport("fields", fields);
        testsupport::ChildReport("buttons", buttons);
        // A bar that ends at 40 over fields that start at 52 gives 1; one that ends at 60 gives 0.
        testsupport::ChildReport("aboveFields", int64_t(buttonBottom > 0 && buttonBottom <= fieldsTop));
    });
    EXPECT_EQ(1, next.Int("count"));
    EXPECT_EQ(1, next.Int("input"));
    EXPECT_EQ("Wizard Form", next.Text("name"));
    EXPECT_EQ(7, next.Int("fields")) << "every field of the table is on the form";
    EXPECT_EQ("bCancel=Onward;bDelete=Delete;", next.Text("buttons"))
        << "the chosen buttons, in their order, and none of the sample's own";
    EXPECT_EQ(1, next.Int("aboveFields")) << "the bar sits at the top";
}

// The buttons page's family pop-up chooses the picture buttons: the saved form's
// pictures are the structure library's copies, which the next run finds by their ids.
TEST_F(WizardMenuRoadTest, APictureButtonFamilyChosenInTheWizardPutsItsPicturesIntoTheStructuresLibrary)
{
    quitAfterMain = false;
    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            settled::sPhases = {
                [] {
                    DialogScript().Reset();
                    Say("NewLayout", {}, "bAll");
                    Say("NewLayout", { { "vName", "Picture Form" } }, "bWizard");
                    Say("LayoutWizard", { { "fTab", "4" } }, "fTab");
                    // Bevel buttons, Picture buttons, Text buttons.
                    Say("LayoutWizard", { { "tButFamilies", "2" } }, "tButFamilies");
                    // The chosen buttons are left as the sample has them, so the family is the one
                    // thing changed on this page.
                    Say("LayoutWizard", {}, "bOK");
                    Say("AcceptLayout", {}, "bCreateUse");
                    testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1400, 1, 141, 2));
                },
                [] {
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("last", DialogScript().LastFormName());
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

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess([] {
        Handle list = TheDatabaseContext().formLists.at(0);
        const uint8_t* e = FormListEntry(list, 1);
        if (!e)
            return;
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
        std::string pictures;
        // The whole search runs with the structure's file current, because both the library's
        // directory and the pictures are looked up there.
        CallWithStructureResFile([&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            for (size_t p = 0; p < editor.fPages.pages.size(); ++p)
                for (LayoutObject* o : PageObjects(editor, p))
                    if (auto* picture = dynamic_cast<LibraryImageObject*>(o)) {
                        const int16_t index = library.FindIndexOfId(picture->fLibraryId);
                        // A picture counts as found when the directory lists its id and the
                        // picture resource itself exists. If either is lacking, the id is reported
                        // as missing, so a failure shows which one.
                        pictures += (index >= 0 && PseudoGet1Resource(kPictureType, picture->fLibraryId)
                                         ? library.GetItemName(index)
                                         : "missing " + std::to_string(picture->fLibraryId)) +
                                    ";";
                    }
        });
        testsupport::ChildReport("pictures", pictures);
    });
    // The library name is the family's name followed by the action's. The page buttons are absent,
    // as this form too has a single page.
    EXPECT_EQ("Picture buttons Accept;Picture buttons Cancel;Picture buttons Delete;", next.Text("pictures"));
}

} // namespace
