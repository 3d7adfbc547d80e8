// The chooser of the pictures page and of the picture library window as the source of
// drags, on the demo database with a form editor open beside them: a picture pressed in the page's area "ext_ListImage"
// (through the dialog layer's routine of the area) and held is dragged into the editor
// with the scripted mouse the tracking loops poll, as thumbnails and as rows; a picture
// without cells lands as the library's picture itself, one cut into cells as a picture
// button of one cell; a press moved 3 pixels only chooses the picture. The next run
// reads the dropped objects back from the stored form.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/toolkit/PictureLibraryPageFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "design/toolkit/IconEditorArea.h"
#include "design/toolkit/PictureLibraryDialog.h"
#include "design/toolkit/ToolKitPictLib.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "framework/windows/VNativeEvent.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace pictlibtest;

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

// What the form holds of dropped pictures: "image n" for the library's picture n,
// "button <format> wxh" for a picture button, one per object, in the form's order.
std::string DroppedPictures(LayoutEditor* e)
{
    std::string seen;
    for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext()) {
        if (auto* image = dynamic_cast<LibraryImageObject*>(o))
            seen += "image " + std::to_string(image->fLibraryId) + ";";
        else if (auto* b = dynamic_cast<EditableObject*>(o); b && b->DisplayFormat().find(";?") != std::string::npos)
            seen += "button " + b->DisplayFormat() + " " + std::to_string(o->fBounds.right - o->fBounds.left) + "x" +
                    std::to_string(o->fBounds.bottom - o->fBounds.top) + ";";
    }
    return seen;
}

// A global point of the editor's content, at its centre.
TbPoint EditorPoint(LayoutEditor* e)
{
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    const TbRect& c = e->contentRect;
    return TbPoint { int16_t(oy + (c.top + c.bottom) / 2), int16_t(ox + (c.left + c.right) / 2) };
}

// A press at a point of the dialog's area "ext_ListImage" as the dialog layer hands it
// to the area's routine, the scripted mouse then moved by `moved` pixels and let go at
// `end` (the press's own point moved when `end` is null).
// With `late` the program first looks at the mouse once it was already let go at `end`.
void PressAndDrag(DialogHandle dialog, TbWindow* window, const TbRect& area, int16_t x, int16_t y, int16_t moved,
                  const TbPoint* end, uint32_t when, bool late = false)
{
    const TbPoint start { int16_t(window->bounds.top + area.top + y), int16_t(window->bounds.left + area.left + x) };
    const TbPoint last = end != nullptr ? *end : TbPoint { start.v, int16_t(start.h + moved) };
    std::vector<formtest::MouseStep> steps { { int16_t(start.h + moved), start.v, true, 1 },
                                             { last.h, last.v, true, 1 },
                                             { last.h, last.v, false, 1 } };
    if (late)
        steps = { { last.h, last.v, false, 1 } };
    formtest::ScriptedMouse mouse(steps);
    formtest::ScriptedMouse::MoveTo(start.h, start.v);
    TbEventRecord press {};
    press.what = kEventMouseDown;
    press.message = 1;
    press.when = when;
    press.where = TbPoint { int16_t(area.top + y), int16_t(area.left + x) };
    const TbPoint inArea { y, x };
    SendEventToDialogArea(dialog, "ext_ListImage", press, &inArea);
}

class PictureLibraryDragTest : public DatabaseRunFixture {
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

TEST_F(PictureLibraryDragTest, APictureHeldAndMovedOutOfThePagesChooserLandsInTheFormEditor)
{
    struct Case {
        const char* name;
        int16_t mode;      // the chooser's display mode: 0 thumbnails, 1 rows
        int16_t cell;      // the cell pressed (from 1; the pictures by name)
        bool toEditor;     // the path ends over the editor, else 3 pixels away
        const char* added; // what the form gains
        int16_t chosen;    // the page's picture afterwards
        bool late = false; // let go before the program looked at the mouse
    };
    // "Arrow" is cut into two columns, "Badge" is no array.
    const std::vector<Case> cases = {
        { "a thumbnail into the editor", 0, 2, true, "image 712;", 712 },
        { "a row cut into cells into the editor", 1, 1, true, "button 2;1;?711;1 10x8;", 711 },
        { "3 pixels and let go: only chosen", 0, 2, false, "", 712 },
        { "let go over the editor before the page followed", 0, 1, true, "button 2;1;?711;1 10x8;", 711, true },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            AddPicture(library, "Arrow", 711, SolidPicture(20, 8, kRed));
            ASSERT_TRUE(WritePictureArrayRecord(711, 0, 1, 1, 2));
            AddPicture(library, "Badge", 712, SolidPicture(6, 4, gdi::RGB(0, 0, 255)));
            ASSERT_TRUE(WritePictureArrayRecord(712, 0, 0, 1, 1));
            LayoutEditor* e = OpenFirstForm();
            if (!e)
                return;
            RunFormDialogsOnHeadlessScreen(true);
            DialogScript().Reset();
            ToolKitPictLibWindow page(1);
            if (!page.OpenModeless())
                return;
            DialogHandle dialog = DialogOfContextId(page.Context());
            TbWindow* window = page.GetWindow() != 0 ? TbWindowFromId(page.GetWindow()) : nullptr;
            TbRect area {};
            GetDialogObjectRect(dialog, "ext_ListImage", &area);
            if (!dialog || !window || area.right <= area.left)
                return;
            testsupport::ChildReport("ready", true);
            for (const Case& c : cases) {
                page.DoCommand(4000, c.mode == 1 ? 4002 : 4003);
                const std::string before = DroppedPictures(e);
                TbWindowSelect(c.toEditor ? FormEditorWindows()[0]->GetToolboxWindow() : window);
                int16_t cw = 0, ch = 0;
                page.Chooser()->CellSize(&cw, &ch);
                const int16_t x = int16_t(c.mode == 0 ? (c.cell - 1) * cw + 30 : 30);
                const int16_t y = int16_t(c.mode == 0 ? 30 : (c.cell - 1) * ch + ch / 2);
                const TbPoint end = EditorPoint(e);
                PressAndDrag(dialog, window, area, x, y, int16_t(c.toEditor ? 10 : 3), c.toEditor ? &end : nullptr,
                             uint32_t(1000 * (&c - cases.data() + 1)), c.late);
                const std::string after = DroppedPictures(e);
                testsupport::ChildReport(std::string(c.name) + " added", after.substr(before.size()));
                testsupport::ChildReport(std::string(c.name) + " chosen", int64_t(page.GetSelectedPictureId()));
            }
            testsupport::ChildReport("saved", e->SaveForm());
            testsupport::ChildReport("form", DroppedPictures(e));
            page.CloseModeless();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ready")) << "the demo's form or the page did not open with its area";
    for (const Case& c : cases) {
        EXPECT_EQ(out.Text(std::string(c.name) + " added"), c.added) << c.name;
        EXPECT_EQ(out.Int(std::string(c.name) + " chosen"), c.chosen) << c.name;
    }
    ASSERT_TRUE(out.Bool("saved"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            if (LayoutEditor* e = OpenFirstForm())
                testsupport::ChildReport("form", DroppedPictures(e));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("form"), out.Text("form")) << "the next run finds the dropped pictures in the form";
    EXPECT_NE(next.Text("form").find("image 712;"), std::string::npos);
}

TEST_F(PictureLibraryDragTest, APictureOfTheLibraryWindowsThumbnailsIsDraggedIntoTheFormEditor)
{
    struct Case {
        const char* name;
        int16_t cell;
        bool toEditor;
        const char* added;
    };
    const std::vector<Case> cases = {
        { "the second thumbnail into the editor", 2, true, "image 722;" },
        { "3 pixels and let go", 1, false, "" },
        { "the first, cut into cells, into the editor", 1, true, "button 1;2;?721;1 8x5;" },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            AddPicture(library, "Cup", 721, SolidPicture(8, 10, kRed));
            ASSERT_TRUE(WritePictureArrayRecord(721, 0, 1, 2, 1));
            AddPicture(library, "Door", 722, SolidPicture(6, 4, gdi::RGB(0, 0, 255)));
            ASSERT_TRUE(WritePictureArrayRecord(722, 0, 0, 1, 1));
            LayoutEditor* e = OpenFirstForm();
            if (!e)
                return;
            RunFormDialogsOnHeadlessScreen(true);
            DialogScript().Reset();
            OpenPictureLibDial(nullptr, kPictureLibraryDialogForm, -1);
            VPictureLibDial* dial = CurrentPictureLibDial();
            if (dial == nullptr)
                return;
            dial->DoCommand(kBarDisplay, kBarAsThumbnails);
            DialogHandle dialog = DialogOfContextId(dial->Context());
            TbWindow* window = dial->GetWindow() != 0 ? TbWindowFromId(dial->GetWindow()) : nullptr;
            TbRect area {};
            GetDialogObjectRect(dialog, "ext_ListImage", &area);
            if (!dialog || !window || area.right <= area.left)
                return;
            testsupport::ChildReport("ready", true);
            for (const Case& c : cases) {
                const std::string before = DroppedPictures(e);
                TbWindowSelect(c.toEditor ? FormEditorWindows()[0]->GetToolboxWindow() : window);
                const TbPoint end = EditorPoint(e);
                PressAndDrag(dialog, window, area, int16_t((c.cell - 1) * kPictCellWidth + 30), 30,
                             int16_t(c.toEditor ? 10 : 3), c.toEditor ? &end : nullptr,
                             uint32_t(1000 * (&c - cases.data() + 1)));
                testsupport::ChildReport(std::string(c.name) + " added", DroppedPictures(e).substr(before.size()));
            }
            testsupport::ChildReport("chosen", int64_t(dial->SelectedId()));
            // An arrow key in the area chooses the next picture, loaded for editing.
            TbEventRecord key {};
            key.what = kEventKeyDown;
            key.message = uint32_t(VirtualKeyCode(39)) << 8;
            CallDialogArea(dialog, "ext_ListImage", kDialogAreaKeyMessage, key);
            testsupport::ChildReport("key", std::to_string(dial->SelectedId()) + "," +
                                                std::to_string(dial->Editor().Loaded() == dial->SelectedIndex()) + "," +
                                                std::to_string(dial->List()->selectedLine));
            testsupport::ChildReport("saved", e->SaveForm());
            testsupport::ChildReport("form", DroppedPictures(e));
            ClosePictureLibDial();
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ready")) << "the demo's form or the library window did not open with its area";
    for (const Case& c : cases)
        EXPECT_EQ(out.Text(std::string(c.name) + " added"), c.added) << c.name;
    EXPECT_EQ(out.Int("chosen"), 721);
    EXPECT_EQ(out.Text("key"), "722,1,2") << "the arrow key's picture, loaded, its line chosen";
    ASSERT_TRUE(out.Bool("saved"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            if (LayoutEditor* e = OpenFirstForm())
                testsupport::ChildReport("form", DroppedPictures(e));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("form"), out.Text("form")) << "the next run finds the dropped pictures in the form";
}

} // namespace
