// Storing an object as a template the way a person does in the built 7q on an X server:
// Design > Forms opens the demo's first form, a click selects its red rectangle, a
// right-button press on it pops up the context menu and a click on Store as Template
// chooses it; Control-Q quits. A new process reads the templates from the per-user
// overlay: the rectangle's template is the red one.
#include "design/formeditor/EditorContextMenu.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/ObjectTemplates.h"

#include "tests/app/XProgram.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/ScreenSupport.h"

#include "app/GlobalInit.h"
#include "app/ProgramMain.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "host/Menus.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// As the form stores it, red 221, green 8 and blue 6, which lies well inside the limits IsRed sets
// for a pixel read back from the screen.
constexpr int32_t kRed = 0xDD0806;

// Ranges instead of one exact value, since the pixel comes from a screenshot. White fails on green
// and blue, black fails on red, and the alpha byte is ignored.
bool IsRed(uint32_t argb) { return ((argb >> 16) & 0xFF) > 160 && ((argb >> 8) & 0xFF) < 90 && (argb & 0xFF) < 90; }

class TemplateRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        // Holds for the first child process alone; the test body clears it before the program
        // starts, so the later runs work on the database that already has the red rectangle.
        newDatabase = true;
        newSwitch = "--demo";
    }
};

TEST_F(TemplateRoadTest, ARectangleStoredAsTemplateFromTheContextMenuIsTheNextRunsTemplate)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    // The demo's first form gets one red rectangle; the context menu's rows as the
    // program lays them out.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ProgramForm editorForm;
            // The editor area's corner is reported as top, then left. The pixel scan below adds
            // both to the window position to skip what lies above and beside the area.
            if (ReadProgramForm(kFormEditorForm, &editorForm))
                if (const ProgramFormObject* area = editorForm.Find(kEditorAreaName))
                    testsupport::ChildReport("area", std::vector<int32_t> { area->rect.top, area->rect.left });
            const DatabaseContext& c = TheDatabaseContext();
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            int16_t id;
            // The id sits at a byte offset inside a raw list entry, so it is copied out bytewise
            // instead of being read through a cast pointer that might be misaligned.
            std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // The rectangle goes on page 1, so the vector needs the two entries 0 and 1 before
            // pages[1] is touched.
            if (e.fPages.pages.size() < 2) {
                e.fPages.lastPage = 1;
                e.fPages.pages.resize(2, { nullptr, nullptr });
            }
            for (LayoutObject* o = e.fPages.pages[1].first; o;) {
                // The successor is read before the delete, because the link is part of the object
                // being destroyed.
                LayoutObject* next = o->GetNext();
                delete o;
                o = next;
            }
            // Both ends of the chain still point at deleted objects here; they must be null before
            // the page is made current and a new object is linked in.
            e.fPages.pages[1] = { nullptr, nullptr };
            e.SetCurrentPage(1);
            auto* r = new RectObject(&e);
            r->fDrawing.filled = 1;
            std::memset(r->fDrawing.fillPattern, 0xFF, 8);
            r->fForeColor = kRed;
            // Order is top, left, bottom, right: 40 high and 80 wide. The later clicks at 40
            // across and 30 down fall inside it, and the corner at 20, 20 is what the pixel scan
            // looks for.
            r->fBounds = TbRect { 20, 20, 60, 100 };
            e.InsertObjectAfter(r, kAfterLastObject);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
            if (TbMenu* menu = TbMenuGetResource(kContextSelectionMenu)) {
                const int16_t item = ContextMenuItem(kContextSelectionMenu, kContextTemplate);
                uint8_t text[256] = { 0 };
                // A length-prefixed string: byte 0 holds the count and the characters start at
                // byte 1.
                TbMenuItemGetText(menu, item, text);
                testsupport::ChildReport("item", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
                host::HMENU popup = TbMenuMakeNative(menu);
                // Laid out at 0, 0, so the rows are offsets from the pop-up's own corner and can
                // be added to wherever it turns up on the screen. Menu items count from 1 and the
                // vector from 0, hence item - 1.
                const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(popup, 0, 0, nullptr);
                host::DestroyMenu(popup);
                if (rows.size() >= size_t(item))
                    testsupport::ChildReport("row", std::vector<int32_t> { rows[size_t(item - 1)].left,
                                                                          rows[size_t(item - 1)].top,
                                                                          rows[size_t(item - 1)].bottom });
                TbMenuDispose(menu);
            }
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    EXPECT_EQ(made.Text("item"), "Store as Template");
    const std::vector<int32_t> row = made.Ints("row");
    ASSERT_EQ(row.size(), 3u);
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u);
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    // Builds just the move; the caller appends the click, so both go to one xdotool command and
    // the pointer is in place when the button is pressed.
    auto at = [&](int x0, int y0) { return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0); };
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    int originX = -1, originY = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, x.Png());
        originX = originY = -1;
        // Row by row from the top, so the first red pixel is the rectangle's top left corner. That
        // corner is 20, 20 in the form, and subtracting 20 from both gives the form's origin in
        // the window. A found originX ends both loops.
        for (int v = editorTop + 20 + area[0]; v < editorTop + 366 && originX < 0; ++v)
            for (int h = editorLeft + area[1]; h < editorLeft + 666 && originX < 0; ++h)
                if (IsRed(testsupport::PixelAt(shot.surface, h, v))) {
                    originX = h - 20;
                    originY = v - 20;
                }
        return originX >= 0;
    }, 60)) << "the red rectangle is not drawn: " << program.Errors();

    // Selected by a click; once its knobs show, the screen is the one the pop-up covers.
    ASSERT_TRUE(run(at(originX + 40, originY + 30) + " click 1"));
    auto pixels = [&] {
        xshots::Shot shot(window, x.Png());
        std::vector<uint32_t> all;
        for (int v = 0; v < shot.Height(); ++v)
            for (int h = 0; h < shot.Width(); ++h)
                all.push_back(shot.At(h, v));
        return std::make_pair(all, shot.Width());
    };
    // A knob covering the corner pixel shows that the selection is drawn. Without this wait the
    // knobs could appear after the reference picture and be taken for part of the pop-up.
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, x.Png());
        return !IsRed(testsupport::PixelAt(shot.surface, originX + 20, originY + 20));
    }, 60)) << "the rectangle's knob did not show: " << program.Errors();
    auto [still, width] = pixels();
    ASSERT_GT(width, 0);
    ASSERT_TRUE(run(at(originX + 40, originY + 30) + " click 3"));
    // The pop-up: the box of pixels that changed.
    int top = -1, left = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        auto [now, w] = pixels();
        if (w != width || now.size() != still.size())
            return false;
        // Cleared at each attempt, so that a box from an earlier picture does not survive. The
        // first differing pixel gives the top, but the left edge needs the smallest column of all
        // rows. With a width of 1000, index 2050 is row 2, column 50.
        top = left = -1;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != still[i]) {
                const int v = int(i) / w, h = int(i) % w;
                if (top < 0)
                    top = v;
                if (left < 0 || h < left)
                    left = h;
            }
        return top >= 0 && left >= 0;
    }, 60)) << "the right-button press popped up no menu: " << program.Errors();
    // Row holds left, top and bottom: the click lands 30 pixels into the row and halfway down it,
    // after a short pause with the pointer already there.
    ASSERT_TRUE(run(at(left + row[0] + 30, top + (row[1] + row[2]) / 2) + " sleep 0.3 click 1"));
    // The pop-up goes: the pixels under it are the editor's again.
    EXPECT_TRUE(programrun::WaitFor([&] { return pixels().first == still; }, 60)) << "the pop-up stayed";
    // The result is not checked here; whether the program really quit is judged by its exit code
    // on the next line.
    [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 150 ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();
    // The started program's settings folder holds the overlay it wrote.
    std::string overlay;
    for (const auto& entry : fs::recursive_directory_iterator(x.Sandbox()))
        if (entry.path().filename() == "Res7Q.RSR")
            overlay = entry.path().string();
    ASSERT_FALSE(overlay.empty()) << "the program wrote no overlay";

    testsupport::ChildOutcome read = RunInNewProcess(
        [overlay] {
            // Emptied before the overlay is opened and loaded, so a template found afterwards can
            // come from nothing but the load.
            ClearObjectTemplates();
            const int16_t file = TbResFileOpenByName(overlay, kTbResPermRead);
            testsupport::ChildReport("opened", file != kTbResNoFile);
            testsupport::ChildReport("loaded", int64_t(LoadObjectTemplates()));
            // Needs no editor: it serves just to find the slot that rectangles use.
            RectObject probe(nullptr);
            const LayoutObject* kept = TemplateAt(TemplateSlotOf(probe));
            testsupport::ChildReport("kept", kept != nullptr);
            // -1 stands for no template and cannot equal kRed.
            testsupport::ChildReport("color", int64_t(kept ? kept->fForeColor : -1));
        },
        ProgramLayers());
    ASSERT_TRUE(read.Bool("opened"));
    EXPECT_EQ(read.Int("loaded"), 0);
    ASSERT_TRUE(read.Bool("kept")) << "no rectangle template in the next run";
    EXPECT_EQ(read.Int("color"), kRed) << "the template is the rectangle chosen";
}

} // namespace
