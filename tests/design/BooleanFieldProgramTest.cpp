// A click on the demo's Boolean field "Favourite", shown as a check box in the input form
// of its table, loaded by a record-entry context of the real program: outside query mode
// it stores the field, in query mode it steps the field's
// criterion and leaves the record alone; the click event follows only a change.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/InjectedInput.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/appearance/ControlProcedures.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/RecordEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormWindow.h"
#include "toolbox/Windows.h"
#include "language/runtime/QueryLines.h"
#include "language/runtime/QueryRoad.h"
#include "language/services/QueryServices.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/FieldConversion.h"
#include "support/resources/FormResources.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

class BooleanFieldTest : public DatabaseRunFixture {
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

bool StoredFavourite()
{
    LanguageValueRecord v;
    const bool on = ReadFieldOperand(FieldOperand { 1, 4 }, v) == 0 && v.type == kLvBoolean && v.Boolean();
    ClearValue(v);
    return on;
}

// The input form in an entry context over a new record, the check box's object found;
// each step clicks it (no button held: released where pressed) and reports
// "criterion/stored/object modified/events".
void ClickTheCheckBox(bool queryMode)
{
    formtest::RecordingPort port(500, 300);
    port.MakeCurrent();
    if (!GotoRecord(kRecordNew, 1)) {
        testsupport::ChildReport("steps", "no new record");
        return;
    }
    Handle list = TheFormResourceServices().TableFormList(1);
    FormRef reference;
    reference.Init(list);
    reference.SetByIndex(1, FormListEntry(list, 1));
    saisierec context(Handle(nullptr), true, TableFieldArrayOf(1));
    context.queryMode_ = queryMode ? 1 : 0;
    // The context is the one in front (else it reads its values from its cache).
    context.SetEntryWindow(FrontWindowOfProcessStack());
    if (!context.LoadForm(reference, true)) {
        testsupport::ChildReport("steps", "the form did not load");
        return;
    }
    context.SetEntryWindow(FrontWindowOfProcessStack());
    context.SetCurrentPage(1);
    const uint8_t name[] = { 10, 'f', 'F', 'a', 'v', 'o', 'u', 'r', 'i', 't', 'e' };
    auto* box = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context.Form(), name)));
    if (!box) {
        testsupport::ChildReport("steps", "no check box");
        return;
    }
    int events = 0;
    TheControlServices().RunEvent = [&](VFormObject_Control& o, int16_t event) {
        events += &o == box && event == 4 ? 1 : 100;
    };
    const TbRect r = box->GetRectInWindow();
    const TbPoint inside { int16_t((r.top + r.bottom) / 2), int16_t(r.left + 6) };
    std::string steps;
    for (int i = 0; i < 3; ++i) {
        box->Click(inside, false);
        auto it = context.booleanCriteria_.find(4);
        steps += std::to_string(it == context.booleanCriteria_.end() ? -1 : it->second) + "/" +
                 std::to_string(StoredFavourite()) + "/" +
                 std::to_string(box->Modified()) + "/" + std::to_string(events) + " ";
    }
    // A click that is released outside changes nothing and raises nothing.
    const int before = events;
    appearance::TrackBooleanField(*box, TbPoint { int16_t(r.bottom + 50), int16_t(r.right + 50) }, false, false);
    steps += std::to_string(events - before);
    testsupport::ChildReport("steps", steps);
    UnloadRecord(1);
}

TEST_F(BooleanFieldTest, OutsideQueryModeAClickStoresTheField)
{
    testsupport::ChildOutcome out = RunInNewProcess([] { ClickTheCheckBox(false); }, ProgramLayers());
    EXPECT_EQ(out.Text("steps"), "-1/1/1/1 -1/0/1/2 -1/1/1/3 0");
}

TEST_F(BooleanFieldTest, InQueryModeAClickStepsTheCriterionAndLeavesTheRecord)
{
    // None, then false (2), true (1) and none (0) again; the record's field stays false.
    testsupport::ChildOutcome out = RunInNewProcess([] { ClickTheCheckBox(true); }, ProgramLayers());
    EXPECT_EQ(out.Text("steps"), "2/0/1/1 1/0/1/2 0/0/1/3 0");
}

// Query by form in the demo's input form: the Favourite check box clicked `clicks`
// times by the mouse, then Return accepts; the lines of the query as
// "field comparison value" each.
void QueryByClicks(int clicks)
{
    // The form shows in the entry window, whose content lies where a new one's does.
    TbPoint box { 113, 110 };
    {
        VFormWindow* probe = NewEntryWindow();
        {
            PortSetter port(&probe->GetToolboxWindow()->port);
            TbPortLocalToGlobal(&box);
        }
        delete probe;
    }
    for (int i = 0; i < clicks; ++i) {
        // Apart by more than the double-click distance's time: a move away between.
        testsupport::InjectClick(box.h, box.v);
        testsupport::InjectMotion(box.h + 200, box.v + 200);
    }
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RETURN);
    testsupport::InjectKey(SDL_KEYUP, SDLK_RETURN);
    QueryEditorContext query;
    query.table = 1;
    // The test plays the user at the headless screen.
    RunFormDialogsOnHeadlessScreen(true);
    const bool accepted = gQueryServices.RunQueryByForm && gQueryServices.RunQueryByForm(query, 0);
    RunFormDialogsOnHeadlessScreen(false);
    testsupport::ChildReport("accepted", accepted);
    std::string lines;
    for (const QueryLine& line : query.lines.lines) {
        LanguageValueRecord v = QueryLineValue(line);
        lines += std::to_string(line.field) + " " + std::to_string(line.comparison) + " " +
                 (v.type == kLvBoolean ? std::to_string(v.Boolean()) : "type " + std::to_string(v.type)) + ";";
        ClearValue(v);
    }
    testsupport::ChildReport("lines", lines);
}

TEST_F(BooleanFieldTest, QueryByFormTakesTheCheckBoxsCriterion)
{
    struct Case {
        int clicks;
        const char* line; // "" for no line
    };
    // From none the box steps to false, true and none again.
    const Case cases[] = { { 0, "" }, { 1, "false" }, { 2, "true" }, { 3, "" } };
    std::string equal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        testsupport::ChildOutcome out = RunInNewProcess([n = c.clicks] { QueryByClicks(n); }, ProgramLayers());
        EXPECT_TRUE(out.Bool("accepted"));
        const std::string lines = out.Text("lines");
        if (!*c.line) {
            EXPECT_EQ(lines, "");
        } else {
            // One line on field 4 whose value is the criterion.
            EXPECT_EQ(lines.substr(0, 2), "4 ") << lines;
            EXPECT_EQ(lines.substr(lines.size() - 2), std::string(c.line[0] == 't' ? "1" : "0") + ";") << lines;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), ';'), 1) << lines;
            if (equal.empty())
                equal = lines.substr(2, lines.find(' ', 2) - 2);
            EXPECT_EQ(lines.substr(2, lines.find(' ', 2) - 2), equal) << "the same comparison for both";
        }
    }
}

} // namespace
