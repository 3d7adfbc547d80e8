// Grouping as a person does it in the built 7q on an X server: Design > Forms opens the
// demo's first form, a click selects the red rectangle, a Shift-click adds the blue
// one, Object > Group makes them one group (the knobs show at the group's corners, not
// at the red one's), Control-S saves and Control-Q quits; a new process reads the
// form's group with both rectangles as its children.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/GroupObject.h"

#include "tests/app/XProgram.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "app/StandardMenuBars.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "host/Menus.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// Taken as 0xRRGGBB, kRed splits into red 221, green 8 and blue 6, which passes the limits in
// IsRed, while kBlue has no red at all and fails the first one. A new colour for the first
// rectangle has to stay inside those limits, or the search for it in the screenshot finds nothing.
constexpr int32_t kRed = 0xDD0806, kBlue = 0x0000D4;

bool IsRed(uint32_t argb) { return ((argb >> 16) & 0xFF) > 160 && ((argb >> 8) & 0xFF) < 90 && (argb & 0xFF) < 90; }
bool IsWhite(uint32_t argb) { return (argb & 0xFFFFFF) == 0xFFFFFF; }

// Page 1 becomes a red rectangle (20, 20)-(60, 100) and a blue one (80, 20)-(120, 100).
void PlaceRectangles(LayoutEditor& e)
{
    // Page 1 is the second entry of the vector, so it needs two entries, and lastPage is raised
    // together with the size.
    if (e.fPages.pages.size() < 2) {
        e.fPages.lastPage = 1;
        e.fPages.pages.resize(2, { nullptr, nullptr });
    }
    // The next pointer is read before the delete, because o can't be followed afterwards.
    for (LayoutObject* o = e.fPages.pages[1].first; o;) {
        LayoutObject* next = o->GetNext();
        delete o;
        o = next;
    }
    // The page still points at the deleted objects here, so both pointers are cleared before
    // anything is inserted.
    e.fPages.pages[1] = { nullptr, nullptr };
    e.SetCurrentPage(1);
    const struct {
        const char* name;
        TbRect bounds;
        int32_t colour;
    } placed[] = { { "R", { 20, 20, 60, 100 }, kRed }, { "B", { 80, 20, 120, 100 }, kBlue } };
    for (const auto& p : placed) {
        auto* r = new RectObject(&e);
        r->fBounds = p.bounds;
        r->fDrawing.filled = 1;
        // Eight bytes of 0xFF set every bit of the pattern, which gives the solid colour the pixel
        // search relies on.
        std::memset(r->fDrawing.fillPattern, 0xFF, 8);
        r->fForeColor = p.colour;
        // Names are a length byte followed by the characters: "R" becomes 1, 'R'. The 32 bytes
        // leave room for 31 characters.
        uint8_t name[32] = { uint8_t(std::strlen(p.name)) };
        std::memcpy(name + 1, p.name, name[0]);
        r->SetName(name);
        // Each rectangle goes behind the last one, so the page order is R, B. The final check
        // reads the group's children in that order.
        e.InsertObjectAfter(r, kAfterLastObject);
    }
}

class GroupCommandRoadTest : public DatabaseRunFixture {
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

TEST_F(GroupCommandRoadTest, ObjectGroupMakesTheSelectedRectanglesOneGroupThatTheNextRunReads)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    // The child is a process of its own, so what it finds out comes back through ChildReport under
    // a key, not through captured variables.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ProgramForm editorForm;
            if (ReadProgramForm(kFormEditorForm, &editorForm))
                if (const ProgramFormObject* area = editorForm.Find(kEditorAreaName))
                    testsupport::ChildReport("area", std::vector<int32_t> { area->rect.top, area->rect.left });
            const DatabaseContext& c = TheDatabaseContext();
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            int16_t id;
            // The id sits at a byte offset inside the entry, so it is copied out rather than read
            // through an int16_t pointer that might be misaligned.
            std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            testsupport::ChildReport("id", int64_t(id));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            PlaceRectangles(e);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
            // The Object menu's "Group" row as the program lays it out.
            if (TbMenu* object = KeptMenu(288)) {
                host::HMENU popup = TbMenuMakeNative(object);
                const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(popup, 0, 0, nullptr);
                host::DestroyMenu(popup);
                // Menu items count from 1 and the laid out rows from 0, so item 13 is rows[12] and
                // at least 13 rows are needed.
                if (rows.size() >= 13)
                    testsupport::ChildReport("group", std::vector<int32_t> { rows[12].left, rows[12].top, rows[12].bottom });
                uint8_t text[256] = { 0 };
                TbMenuItemGetText(object, 13, text);
                testsupport::ChildReport("item", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
            }
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    EXPECT_EQ(made.Text("item"), "Group");
    const std::vector<int32_t> row = made.Ints("group");
    ASSERT_EQ(row.size(), 3u);
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u);
    const int16_t id = int16_t(made.Int("id"));
    // The runs that follow must open the structure just saved, not make a new one.
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    int editorTop = -1, editorLeft = -1;
    // A fatal assertion inside a helper only leaves the helper, so this macro is what stops the
    // test when the form did not open.
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    int originX = -1, originY = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, x.Png());
        // The scan goes row by row from the top, so the first red pixel is the rectangle's top
        // left corner, form point (20, 20). Found at h 150, v 130, it puts the form's origin at
        // (130, 110). originX also serves as the found flag that ends both loops.
        for (int v = editorTop + 20 + area[0]; v < editorTop + 366 && originX < 0; ++v)
            for (int h = editorLeft + area[1]; h < editorLeft + 666 && originX < 0; ++h)
                if (IsRed(testsupport::PixelAt(shot.surface, h, v))) {
                    originX = h - 20;
                    originY = v - 20;
                }
        return originX >= 0;
    }, 60)) << "the red rectangle is not drawn: " << program.Errors();
    // A knob at a form point: the knob reaches 3 pixels left of it, where the page is white.
    auto knobAt = [&](int h, int v) {
        // Arguments are horizontal first, unlike the rectangles, which start with top. A new
        // screenshot is taken on every call, so polling sees the current state.
        xshots::Shot shot(window, x.Png());
        return !IsWhite(testsupport::PixelAt(shot.surface, originX + h - 3, originY + v));
    };
    // Horizontal 60, vertical 40 lies inside the red rectangle; 60, 100 below lies inside the blue
    // one.
    ASSERT_TRUE(run(at(originX + 60, originY + 40) + " click 1"));
    // (20, 60) is the red rectangle's bottom left corner.
    ASSERT_TRUE(programrun::WaitFor([&] { return knobAt(20, 60); }, 60)) << "the red rectangle is not selected";
    ASSERT_TRUE(run("keydown --window " + window + " shift"));
    ASSERT_TRUE(run(at(originX + 60, originY + 100) + " click 1"));
    ASSERT_TRUE(run("keyup --window " + window + " shift"));
    // Both bottom left corners must show a knob: (20, 120) alone would mean that the second click
    // replaced the selection instead of adding to it.
    ASSERT_TRUE(programrun::WaitFor([&] { return knobAt(20, 60) && knobAt(20, 120); }, 60))
        << "the blue one was not added to the selection";
    const std::vector<std::pair<int, int>> bar = xshots::MenuTitles(window, x.Png());
    // The title is picked by position, so a bar with another number of titles must stop the test
    // before bar[7] is used.
    ASSERT_EQ(bar.size(), 10u);
    ASSERT_TRUE(run(at((bar[7].first + bar[7].second) / 2, 10) + " click 1"));
    // The rows were laid out from 0, 0, so the title's left edge and the bar's height are added to
    // reach the window's coordinates. A row from 200 to 216 is clicked 208 below the bar.
    ASSERT_TRUE(run(at(bar[7].first + row[0] + 30, kTbMenuBarHeight + (row[1] + row[2]) / 2) + " sleep 0.3 click 1"));
    // The group's knobs: at its corners (20, 120) and none at the red one's own (20, 60).
    EXPECT_TRUE(programrun::WaitFor([&] { return !knobAt(20, 60) && knobAt(20, 120) && knobAt(20, 20); }, 60))
        << "Object > Group did not make one group: " << program.Errors();
    ASSERT_TRUE(run("key --window " + window + " --delay 150 ctrl+s"));
    // The result is not asserted; the program's own exit code on the next line decides whether
    // quitting worked.
    [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 150 ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome read = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            std::string shape;
            // A group is written as its children's names in brackets followed by its top and
            // bottom. Red spans 20 to 60 and blue 80 to 120, so the group gives "(RB)20,120"; the
            // same page without a group would give "RB".
            for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
                shape += o->IsGroup() ? "(" : std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]);
                for (LayoutObject* c = o->GetFirstChild(); c; c = c->GetNext())
                    shape += std::string(reinterpret_cast<const char*>(c->fName + 1), c->fName[0]);
                if (o->IsGroup())
                    shape += ")" + std::to_string(o->Bounds().top) + "," + std::to_string(o->Bounds().bottom);
            }
            testsupport::ChildReport("shape", shape);
        },
        ProgramLayers());
    EXPECT_EQ(read.Text("shape"), "(RB)20,120") << "the saved form holds the group of both";
}

} // namespace
