// The List Editor's lists dragged into a form editor the way a designer goes: the demo
// database's first form open in an editor, the List Editor's form run on the headless
// screen, a line of its lists pressed and held (the scripted mouse the tracking loops
// poll) and let go over the editor; the form saved and read back by a new process.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "design/formeditor/DragIn.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListEditor.h"
#include "forms/runtime/VFormWindow.h"
#include "host/DialogProvider.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

constexpr int16_t kDragged = 5100;

LayoutEditor* OpenFirstForm()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return nullptr;
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
        return nullptr;
    return FormEditorWindows()[0]->Editor();
}

// The objects of the editor's page that show the choice list.
int64_t CountShowing(LayoutEditor* e, int16_t list)
{
    int64_t n = 0;
    for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
        if (auto* editable = dynamic_cast<EditableObject*>(o); editable && editable->GetChoiceList() == list)
            ++n;
    return n;
}

int64_t CountObjects(LayoutEditor* e)
{
    int64_t n = 0;
    for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
        ++n;
    return n;
}

// A global point of the editor's area outside the dialog's window that no other window
// covers; a null point when none.
TbPoint UncoveredEditorPoint(LayoutEditor* e, const TbRect& dialog)
{
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    const TbRect& c = e->contentRect;
    for (int32_t v = c.top + 20; v < c.bottom - 20; v += 8)
        for (int32_t h = c.left + 20; h < c.right - 20; h += 8) {
            const TbPoint p { int16_t(oy + v), int16_t(ox + h) };
            TbPoint local {};
            if (!TbPointInRect(p, dialog) && FormEditorAreaAt(p, &local))
                return p;
        }
    return TbPoint { 0, 0 };
}

struct Press {
    int16_t moved = 0;     // how far the mouse goes from the press first
    bool toEditor = false; // then over the editor before the release
};
Press gPress;
LayoutEditor* gEditor = nullptr;
std::unique_ptr<formtest::ScriptedMouse> gMouse;
bool gPressed = false, gEditorReached = false;
TbPoint gRow {}, gClose {};
constexpr size_t kScriptSteps = 7;

// The List Editor's window comes up: its first line is pressed (held as the script
// says); once the script is played its Close button is clicked.
void PlayTheDesigner()
{
    gPressed = false;
    SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
        VFormWindow* window = MakeStandardDialogWindow(request);
        TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
        if (!w || gPressed)
            return window;
        gPressed = true;
        TbRect lists {}, close {};
        GetDialogObjectRect(request.dialog, "leslists", &lists);
        GetDialogObjectRect(request.dialog, "bCancel", &close);
        const TbPoint row { int16_t(w->bounds.top + lists.top + 8), int16_t(w->bounds.left + lists.left + 30) };
        const TbPoint far { row.v, int16_t(row.h + gPress.moved) };
        const TbPoint editor = UncoveredEditorPoint(gEditor, w->bounds);
        gEditorReached = editor.h != 0 || editor.v != 0;
        const TbPoint end = gPress.toEditor ? editor : far;
        // The press is polled a few times where it was before the mouse moves.
        const std::vector<formtest::MouseStep> script = { { row.h, row.v, true, 1 },
                                                          { row.h, row.v, true, 1 },
                                                          { row.h, row.v, true, 1 },
                                                          { far.h, far.v, true, 1 },
                                                          { end.h, end.v, true, 1 },
                                                          { end.h, end.v, true, 1 },
                                                          { end.h, end.v, false, 1 } };
        gRow = row;
        gClose = TbPoint { int16_t(w->bounds.top + (close.top + close.bottom) / 2),
                           int16_t(w->bounds.left + (close.left + close.right) / 2) };
        // The mouse takes over once the dialog waits for its first event.
        steprun::gSteps = { { [] { return true; },
                              [script] {
                                  gMouse = std::make_unique<formtest::ScriptedMouse>(script);
                                  gMouse->PressAt(gRow.h, gRow.v);
                              } },
                            { [] { return gMouse->Polls() >= kScriptSteps; },
                              [] { gMouse->Click(gClose.h, gClose.v); } } };
        steprun::gNext = 0;
        return window;
    });
}

class ListEditorDragTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
        RunFormDialogsOnHeadlessScreen(true);
        eventWait = steprun::SteppingWait;
    }
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
};

TEST_F(ListEditorDragTest, AChoiceListDraggedOutOfTheListEditorBecomesAnObjectOfTheFormItIsLetGoOver)
{
    struct Case {
        const char* name;
        int16_t moved;
        bool toEditor;
        int64_t added; // objects showing the list that the editor gains
    };
    const std::vector<Case> cases = {
        { "dragged over the editor", 10, true, 1 },
        { "moved 3 pixels and let go", 3, false, 0 },
        { "dragged but let go away from the editor", 10, false, 0 },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            ChoiceList list;
            ChoiceItem item;
            item.text = "Red";
            list.items.push_back(item);
            int16_t number = kDragged;
            const uint8_t name[] = { 1, 'A' };
            if (AddChoiceListRecord(list, name, &number) <= 0)
                return;
            LayoutEditor* e = OpenFirstForm();
            if (!e)
                return;
            testsupport::ChildReport("ready", true);
            DialogScript().Reset();
            gEditor = e;
            for (const Case& c : cases) {
                gPress = Press { c.moved, c.toEditor };
                const int64_t before = CountShowing(e, number), objects = CountObjects(e);
                PlayTheDesigner();
                OpenListEditor(number, false);
                gMouse.reset();
                const std::string key = c.name;
                testsupport::ChildReport(key + " pressed", gPressed);
                testsupport::ChildReport(key + " reached", gEditorReached);
                testsupport::ChildReport(key + " added", CountShowing(e, number) - before);
                testsupport::ChildReport(key + " objects", CountObjects(e) - objects);
            }
            SetDialogWindowMaker(nullptr);
            testsupport::ChildReport("left open", OpenedListEditor() != nullptr);
            testsupport::ChildReport("saved", e->SaveForm());
            testsupport::ChildReport("showing", CountShowing(e, number));
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ready")) << "the choice list or the demo's form was not made";
    for (const Case& c : cases) {
        EXPECT_TRUE(out.Bool(std::string(c.name) + " pressed")) << c.name << ": the List Editor's window came up";
        EXPECT_TRUE(out.Bool(std::string(c.name) + " reached")) << c.name << ": some of the editor lies beside the List Editor";
        EXPECT_EQ(out.Int(std::string(c.name) + " added"), c.added) << c.name;
        EXPECT_EQ(out.Int(std::string(c.name) + " objects"), c.added) << c.name;
    }
    EXPECT_FALSE(out.Bool("left open"));
    ASSERT_TRUE(out.Bool("saved"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            if (LayoutEditor* e = OpenFirstForm())
                testsupport::ChildReport("showing", CountShowing(e, kDragged));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("showing"), out.Int("showing")) << "the next run finds the dropped object in the form";
    EXPECT_GE(next.Int("showing"), 1);
}

} // namespace
