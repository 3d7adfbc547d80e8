// The form editor's commands the way a person gives them in the running program: Design
// > Forms opens the demo's first form (two static texts, events set), Form > Form
// Properties is accepted unchanged, File > Print prints to the PDF printer, Form >
// Append Page adds a page, File > Save stores the form and Control-Q quits. The next process
// reads the form back: every event is still set and the page is there; the PDF holds
// both texts.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/TextObject.h"

#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"
#include "toolbox/Print.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using demoform::FirstFormId;

// A namespace variable because the menu steps are lambdas without captures; it has to be set
// before the process that prints is started.
std::string sPdf;

class FormEditorCommandsProgramTest : public demoform::DemoDatabaseFixture {};

// Three processes work on one database: the first builds the form by direct editor calls, the
// second goes through the menus and the third only reads. What a child finds out comes back by
// name through ChildReport and is checked here in the parent.
TEST_F(FormEditorCommandsProgramTest, PropertiesAcceptedUnchangedKeepTheEventsAndPrintingGivesBothTexts)
{
    sPdf = (home.path() / "form.pdf").string();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            testsupport::ChildReport("id", int64_t(id));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // Entry 0 of the page list comes before page 1, so a form with one page has lastPage 1
            // and two entries. The check for lastPage 2 at the end counts on this start.
            if (e.fPages.pages.size() < 2) {
                e.fPages.lastPage = 1;
                e.fPages.pages.resize(2, { nullptr, nullptr });
            }
            demoform::EmptyToOnePage(e);
            int16_t top = 40;
            for (const char* word : { "Alpha", "Beta" }) {
                auto* text = new TextObject(&e);
                text->InitDefaults();
                text->fSize = 14;
                text->SetText(word, int32_t(std::strlen(word)));
                // The two texts lie clear of each other: Alpha from 40 to 64, Beta from 100 to
                // 124. The casts are needed because int16_t sums become int, which braces refuse
                // to narrow.
                text->fBounds = TbRect { top, 40, int16_t(top + 24), 200 };
                e.InsertObjectAfter(text, kAfterLastObject);
                top = int16_t(top + 60);
            }
            // Events of the list's rows (1, 3, 24, 41) and bits it leaves out (0, 2, 9).
            e.fProperties.formFlags[0] = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 9) | (1u << 24);
            // Events run on across the two 32-bit words, so event 41 is bit 9 here (41 - 32 = 9),
            // while bit 9 of the first word is event 9.
            e.fProperties.formFlags[1] = 1u << 9;
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
            // The events as the stored form gives them back.
            LayoutEditor stored(id, id, -1);
            stored.SetTable(1);
            stored.LoadForm();
            // Read through a second editor, so the baseline for the last process is what storage
            // gave back and not what was assigned above.
            testsupport::ChildReport("low", int64_t(stored.fProperties.formFlags[0]));
            testsupport::ChildReport("high", int64_t(stored.fProperties.formFlags[1]));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    const int16_t id = int16_t(made.Int("id"));
    ASSERT_NE(id, 0);
    // The later processes must find the form just saved, so no new database is made. The next run
    // also has to stay up after its main function until the last step sends Control-Q.
    newDatabase = false;
    quitAfterMain = false;

    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            // The order matters: the form is printed before the page is added, and saved after it,
            // so that the stored form has the new page.
            settled::sPhases = {
                demoform::OpenTheFirstForm,
                [] {
                    testsupport::ChildReport("editors", int64_t(FormEditorWindows().size()));
                    // The answer is queued before the menu item is chosen, ready for the dialog
                    // that the choice brings up. The empty list changes no field.
                    DialogScript().Push(DialogScriptStep::Form("Layout_Info", {}));
                    testsupport::ChildReport("properties", menuclicks::ChooseMenuItem(289, 6));
                },
                [] {
                    TbPrintDestinationSet(2, sPdf);
                    testsupport::ChildReport("printOn", TbMenuItemIsEnabled(TbMenuFindById(1400), 9));
                    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
                    testsupport::ChildReport("print", menuclicks::ChooseMenuItem(1400, 9));
                },
                [] {
                    testsupport::ChildReport("append", menuclicks::ChooseMenuItem(289, 15));
                },
                [] { testsupport::ChildReport("save", menuclicks::ChooseMenuItem(1400, 5)); },
                [] {
                    // Reported before the quit key goes in; zero means that both queued dialogs
                    // were asked for.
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
    EXPECT_TRUE(road.Bool("properties"));
    EXPECT_TRUE(road.Bool("append"));
    EXPECT_TRUE(road.Bool("print"));
    EXPECT_TRUE(road.Bool("printOn"));
    EXPECT_TRUE(road.Bool("save"));
    EXPECT_EQ(road.Int("pending"), 0) << "a dialog was not asked; the last one shown: " << road.Text("shown");

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            testsupport::ChildReport("low", int64_t(e.fProperties.formFlags[0]));
            testsupport::ChildReport("high", int64_t(e.fProperties.formFlags[1]));
            testsupport::ChildReport("lastPage", int64_t(e.fPages.lastPage));
        },
        ProgramLayers());
    // The low word is only compared between runs; this one is also held to the value set, so
    // losing event 41 in the first save would show.
    EXPECT_EQ(made.Int("high"), int64_t(1u << 9));
    EXPECT_EQ(next.Int("low"), made.Int("low"));
    EXPECT_EQ(next.Int("high"), made.Int("high"));
    EXPECT_EQ(next.Int("lastPage"), 2) << "the page appended was saved";
    // Stops the test here, since the text can't be read from a PDF that doesn't exist.
    ASSERT_TRUE(fs::exists(sPdf)) << "nothing was printed";
    const std::string text = printtest::PdfPageText(sPdf, 1);
    EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("Beta"), std::string::npos) << text;
}

} // namespace
