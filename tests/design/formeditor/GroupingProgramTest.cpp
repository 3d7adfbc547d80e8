// Grouping the way a person does in the running program: Design > Forms opens the
// demo's first form (three texts), two of them are selected, Object > Group makes them
// one group, File > Save stores the form and Control-Q quits. The next process reads
// the group and its children from the file, in the editor and in the form runtime.
#include "design/formeditor/FormEditorWindow.h"
#include "forms/runtime/FormRecords.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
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

using namespace dbrun;
using demoform::FirstFormId;

// A click on the text whose top is `top` (the form's coordinates), Shift held when asked.
void ClickText(int16_t top, bool shift)
{
    // Without an open editor window no click is sent; the missing selection then shows in the
    // reported state.
    LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor();
    if (!e || !e->layoutWindow)
        return;
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    // The point goes through two conversions, form to window and then window to screen by adding
    // the origin. Horizontal 60 falls inside the texts, which run from 40 to 160.
    const TbPoint at = e->FormToWindow(TbPoint { top, 60 });
    if (shift)
        testsupport::InjectKey(SDL_KEYDOWN, SDLK_LSHIFT);
    testsupport::InjectClick(ox + at.h, oy + at.v);
    // Shift is released again here, so that it does not stay down for later clicks and menu
    // choices.
    if (shift)
        testsupport::InjectKey(SDL_KEYUP, SDLK_LSHIFT);
}

class GroupingProgramTest : public demoform::DemoDatabaseFixture {};

TEST_F(GroupingProgramTest, TwoTextsGroupedThroughTheObjectMenuAreOneGroupInTheSavedForm)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            testsupport::ChildReport("id", int64_t(id));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            demoform::EmptyToOnePage(e);
            // The tops come out as 40, 100 and 160 with a height of 24, so the later clicks at 50
            // and 170 land in Alpha (40 to 64) and Gamma (160 to 184) and miss Beta (100 to 124).
            int16_t top = 40;
            for (const char* word : { "Alpha", "Beta", "Gamma" }) {
                auto* text = new TextObject(&e);
                text->InitDefaults();
                text->SetText(word, int32_t(std::strlen(word)));
                uint8_t name[32] = { uint8_t(std::strlen(word)) };
                std::memcpy(name + 1, word, name[0]);
                text->SetName(name);
                text->fBounds = TbRect { top, 40, int16_t(top + 24), 160 };
                // Appending keeps the order Alpha, Beta, Gamma, which the expected strings at the
                // end depend on.
                e.InsertObjectAfter(text, kAfterLastObject);
                top = int16_t(top + 60);
            }
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    const int16_t id = int16_t(made.Int("id"));
    ASSERT_NE(id, 0);
    newDatabase = false;
    // This run has to stay alive for the steps below and ends by Control-Q; the flag is set back
    // before the reading run.
    quitAfterMain = false;

    testsupport::ChildOutcome road = RunInNewProcess(
        [] {
            // The steps are spread over phases so that each one looks at what an earlier one
            // caused: the clicks come first, the selection is read in a later phase, and the group
            // is checked in the phase after the menu choice. The list has to be filled before
            // BeginSettledSteps is called.
            settled::sPhases = {
                demoform::OpenTheFirstForm,
                [] {
                    testsupport::ChildReport("editors", int64_t(FormEditorWindows().size()));
                    ClickText(50, false); // Alpha
                },
                [] { ClickText(170, true); }, // Gamma, with Shift held
                [] {
                    LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor();
                    std::string state;
                    if (e) {
                        // This text is only shown when the grouping check fails. With Alpha and
                        // Gamma selected, the part after "sel" reads 101, one digit for each
                        // object in page order.
                        state = std::string("editable ") + (e->editable ? "1" : "0") + " beeps " + std::to_string(e->beeps) + " sel ";
                        for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
                            state += std::to_string(o->fSelected);
                    }
                    TbMenu* object = TbMenuFindById(288);
                    state += std::string(" menu ") + (object ? "1" : "0") + " enabled "
                        + (object && TbMenuItemIsEnabled(object, 13) ? "1" : "0");
                    testsupport::ChildReport("state", state);
                    // Chosen after the state is collected, so the state describes the selection
                    // before grouping.
                    testsupport::ChildReport("group", menuclicks::ChooseMenuItem(288, 13));
                },
                [] {
                    LayoutEditor* e = FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor();
                    // Only the first object is looked at, which is enough because the group takes
                    // the place of Alpha, the first text. The leading checks turn a missing editor
                    // or an empty page into false.
                    testsupport::ChildReport("grouped", e && e->PageFirst() && e->PageFirst()->IsGroup());
                    testsupport::ChildReport("save", menuclicks::ChooseMenuItem(1400, 5));
                },
                [] {
                    testsupport::InjectControlKey(SDLK_q);
                },
            };
            demoform::BeginSettledSteps();
        },
        ProgramLayers());
    EXPECT_TRUE(road.Bool("forms"));
    EXPECT_EQ(road.Int("editors"), 1) << "Design > Forms opened no editor";
    EXPECT_TRUE(road.Bool("group")) << "Object > Group was not open to the two texts";
    EXPECT_TRUE(road.Bool("grouped")) << "the editor shows no group " << road.Text("state");
    EXPECT_TRUE(road.Bool("save"));

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // PageFirst takes no page number, so page 1 is made current before the walk.
            e.SetCurrentPage(1);
            std::string page;
            // Every name is followed by a space, also the last one in a group, hence "Gamma )" and
            // the space at the end of the expected text.
            for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext()) {
                if (o->IsGroup()) {
                    page += "group(";
                    for (LayoutObject* c = o->GetFirstChild(); c; c = c->GetNext())
                        page += std::string(reinterpret_cast<const char*>(c->fName + 1), c->fName[0]) + " ";
                    page += ") ";
                } else {
                    page += std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]) + " ";
                }
            }
            testsupport::ChildReport("page", page);
            // The runtime reads the group record before its children.
            Handle resource = nullptr;
            CallWithStructureResFile([&] { resource = PseudoGet1Resource(kFormType, id); });
            int32_t result = 0;
            // A resource that is not found leaves the form null and kinds empty, so the comparison
            // below fails instead of the child reading through null.
            Handle form = resource ? ReadFormForRuntime(resource, false, &result) : nullptr;
            std::string kinds;
            if (form)
                formrec::ForEachObject(form, [&](Handle h, int32_t) {
                    const uint8_t kind = reinterpret_cast<const uint8_t*>(*h)[formrec::kKindOffset];
                    // Records of other kinds add no letter, so the string shows just the order of
                    // groups and texts.
                    if (kind == kLayoutKindGroup || kind == kLayoutKindText)
                        kinds += kind == kLayoutKindGroup ? "G" : "T";
                    return true;
                });
            testsupport::ChildReport("kinds", kinds);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("page"), "group(Alpha Gamma ) Beta ") << "the group stands where Alpha stood";
    // G is the group, the next two T are its children Alpha and Gamma, and the last T is Beta. A
    // form saved without the group would give "TTT".
    EXPECT_EQ(next.Text("kinds"), "GTTT");
}

} // namespace
