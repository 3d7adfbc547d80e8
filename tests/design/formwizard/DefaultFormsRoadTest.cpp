// A table without forms, the way a user meets it: the started program's user
// environment, Records > New Record. The table's default input and output forms are
// made, the input form is shown (its labels drawn on the screen) with the caret in its
// first field, a name is typed and Enter saves the record; the next run finds both
// forms and the record with the typed name.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "engine/records/CurrentRecord.h"
#include "language/runtime/FieldConversion.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

void Key(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

// Dark pixels in the top left of the entry window: the input form's labels.
int64_t InkOfLabels(cairo_surface_t* screen)
{
    if (!screen)
        return -1;
    const TbPoint from = listroad::Global(0, 0);
    int64_t ink = 0;
    for (int y = from.v; y < from.v + 120; ++y)
        for (int x = from.h; x < from.h + 120; ++x)
            ink += listroad::Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    return ink;
}

class DefaultFormsRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Count", kFieldLongValue, 0, 0 } });
    }
};

TEST_F(DefaultFormsRoadTest, NewRecordOnATableWithoutFormsMakesAndShowsItsInputForm)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("before", int64_t(FormListCount(TheDatabaseContext().formLists.at(0))));
            settled::sPhases = {
                [] { testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1800, 1)); },
                [] {
                    saisierec* front = EntryContextOfWindow(TbWindowGetFront());
                    testsupport::ChildReport("table", int64_t(front ? front->entryTable_ : 0));
                    testsupport::ChildReport("form", int64_t(front ? front->formNumber_ : 0));
                    testsupport::ChildReport("fields", int64_t(front ? front->Objects().size() : 0));
                    Key(SDLK_a, "A");
                    Key(SDLK_d, "d");
                    Key(SDLK_a, "a");
                },
                // Enter accepts the record (Return would go to the next field).
                [] { Key(SDLK_KP_ENTER); },
                [] {
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    Key(SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
            // The screen the second step found: the input form as it opened.
            if (settled::sSettled.size() > 1)
                testsupport::ChildReport("ink", InkOfLabels(settled::sSettled[1]));
        },
        ProgramLayers());
    EXPECT_EQ(0, run.Int("before"));
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_EQ(4, run.Int("steps")) << "every step was given";
    EXPECT_EQ(1, run.Int("table")) << "the table's input form was entered";
    EXPECT_GT(run.Int("fields"), 0) << "the input form has its objects";
    EXPECT_EQ(1, run.Int("form")) << "the form made first is the input form";
    EXPECT_GT(run.Int("ink"), 20) << "the input form's labels are drawn";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        Handle list = TheDatabaseContext().formLists.at(0);
        testsupport::ChildReport("count", int64_t(FormListCount(list)));
        testsupport::ChildReport("input", int64_t(FormListInputNumber(list)));
        testsupport::ChildReport("output", int64_t(FormListOutputNumber(list)));
        SelectAllRecords(1);
        testsupport::ChildReport("records", int64_t(SelectionOf(1)->count));
        FieldValue value;
        if (GotoRecord(0, 1))
            ConvertFieldValue(1, TableState(1).image, 1, value);
        testsupport::ChildReport("name", std::string(reinterpret_cast<const char*>(value.alpha + 1), value.alpha[0]));
    });
    EXPECT_EQ(2, next.Int("count"));
    EXPECT_EQ(1, next.Int("input"));
    EXPECT_EQ(2, next.Int("output"));
    EXPECT_EQ(1, next.Int("records"));
    EXPECT_EQ("Ada", next.Text("name"));
}

} // namespace
