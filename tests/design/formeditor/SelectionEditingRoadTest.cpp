// Editing a form the way a person does in the built 7q on an X server: Design > Forms
// opens the demo's first form, a click selects the red rectangle and Object > Bring to
// Front puts it over the blue one, a double click edits a text in place (typed over),
// the wheel scrolls the page and back, Form > Layer Palette hides the objects' layer,
// a click selects the field whose object method is
// stored and Backspace deletes it (with Control-Z undoing that in the second run),
// Control-S saves and Control-Q quits. A new process reads the form back (the order,
// the field, the method's code and comment) and shows it through New Record in the
// user environment, where the rectangle that came to the front covers the other.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"

#include "tests/app/XProgram.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "app/StandardMenuBars.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "host/Menus.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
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

constexpr int32_t kRed = 0xDD0806, kBlue = 0x0000D4;
constexpr int16_t kMethod = 30001;
constexpr ResType kCode = MakeOSType('C', 'C', '7', 'Q');
constexpr ResType kComment = MakeOSType('C', 'C', 'H', 'E');
// Where the rectangles overlap, in form coordinates: blue lies over red at first.
constexpr int kOverlapH = 80, kOverlapV = 50;

bool IsRed(uint32_t argb) { return ((argb >> 16) & 0xFF) > 160 && ((argb >> 8) & 0xFF) < 90 && (argb & 0xFF) < 90; }
bool IsBlue(uint32_t argb) { return ((argb >> 16) & 0xFF) < 90 && ((argb >> 8) & 0xFF) < 90 && (argb & 0xFF) > 150; }

void Named(LayoutObject* o, const char* name)
{
    uint8_t pascal[32] = { uint8_t(std::strlen(name)) };
    std::memcpy(pascal + 1, name, pascal[0]);
    o->SetName(pascal);
}

// Page 1 becomes: red "R" (20, 20)-(60, 100), blue "B" (40, 60)-(80, 140) in front of
// it, and field "F" of table 1 at (160, 20)-(180, 200) with method kMethod.
void PlaceObjects(LayoutEditor& e)
{
    if (e.fPages.pages.size() < 2) {
        e.fPages.lastPage = 1;
        e.fPages.pages.resize(2, { nullptr, nullptr });
    }
    for (LayoutObject* o = e.fPages.pages[1].first; o;) {
        LayoutObject* next = o->GetNext();
        delete o;
        o = next;
    }
    e.fPages.pages[1] = { nullptr, nullptr };
    e.SetCurrentPage(1);
    for (auto [name, color, bounds] : { std::tuple { "R", kRed, TbRect { 20, 20, 60, 100 } },
                                        std::tuple { "B", kBlue, TbRect { 40, 60, 80, 140 } } }) {
        auto* r = new RectObject(&e);
        r->fDrawing.filled = 1;
        std::memset(r->fDrawing.fillPattern, 0xFF, 8);
        r->fForeColor = color;
        r->fBounds = bounds;
        Named(r, name);
        e.InsertObjectAfter(r, kAfterLastObject);
    }
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    field->fBounds = TbRect { 160, 20, 180, 200 };
    field->SetMethodNumber(kMethod);
    Named(field, "F");
    e.InsertObjectAfter(field, kAfterLastObject);
    auto* text = new TextObject(&e);
    text->InitDefaults();
    text->fSize = 14;
    text->SetText("Old", 3);
    text->fBounds = TbRect { 100, 20, 125, 150 };
    Named(text, "T");
    e.InsertObjectAfter(text, kAfterLastObject);
}

class SelectionEditingRoadTest : public DatabaseRunFixture {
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

TEST_F(SelectionEditingRoadTest, BringToFrontAndDeletingAFieldWithItsMethodReachTheUserEnvironment)
{
    for (const bool undo : { false, true }) {
        xprogram::XProgram x;
        ASSERT_EQ(x.Missing(), "");
        SCOPED_TRACE(undo ? "deleted, undone, saved" : "deleted and saved");
        fs::remove_all(home.path() / "examples");
        fs::create_directories(home.path() / "examples");
        newDatabase = true;
        // The demo made; its first form takes the objects, the field's method is stored;
        // the Object menu's rows as the program lays them out.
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
                std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
                testsupport::ChildReport("id", int64_t(id));
                PseudoUseResFile(c.structureRef);
                for (ResType type : { kCode, kComment }) {
                    Handle h = TbHandleNew(16);
                    std::memset(*h, 1, 16);
                    testsupport::ChildReport(type == kCode ? "methodCode" : "methodComment",
                                             PseudoAddResource(h, type, kMethod) == noErr
                                                 && PseudoUpdateResFile(c.structureRef) == noErr);
                }
                LayoutEditor e(id, id, -1);
                e.SetTable(1);
                e.LoadForm();
                PlaceObjects(e);
                e.modified = true;
                testsupport::ChildReport("saved", e.SaveForm());
                if (TbMenu* form = KeptMenu(289)) {
                    host::HMENU popup = TbMenuMakeNative(form);
                    const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(popup, 0, 0, nullptr);
                    host::DestroyMenu(popup);
                    if (rows.size() >= 4)
                        testsupport::ChildReport("palette", std::vector<int32_t> { rows[3].left, rows[3].top, rows[3].bottom });
                }
                if (TbMenu* object = KeptMenu(288)) {
                    host::HMENU popup = TbMenuMakeNative(object);
                    const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(popup, 0, 0, nullptr);
                    host::DestroyMenu(popup);
                    if (rows.size() >= 8)
                        testsupport::ChildReport("front", std::vector<int32_t> { rows[7].left, rows[7].top, rows[7].bottom });
                    uint8_t text[256] = { 0 };
                    TbMenuItemGetText(object, 8, text);
                    testsupport::ChildReport("item", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
                }
            },
            ProgramLayers());
        ASSERT_TRUE(made.Bool("saved"));
        ASSERT_TRUE(made.Bool("methodCode") && made.Bool("methodComment"));
        EXPECT_EQ(made.Text("item"), "Bring to Front");
        const std::vector<int32_t> front = made.Ints("front");
        ASSERT_EQ(front.size(), 3u);
        const std::vector<int32_t> area = made.Ints("area");
        ASSERT_EQ(area.size(), 2u);
        const int16_t id = int16_t(made.Int("id"));
        newDatabase = false;

        ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
        const std::string window = x.Window();
        programrun::Program& program = x.Process();
        auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
        auto at = [&](int x0, int y0) {
            return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
        };
        int editorTop = -1, editorLeft = -1;
        ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
        // The form's origin: the red rectangle's top-left corner less (20, 20).
        auto findOrigin = [&](int* ox, int* oy) {
            xshots::Shot shot(window, x.Png());
            *ox = *oy = -1;
            for (int v = editorTop + 20 + area[0]; v < editorTop + 366 && *ox < 0; ++v)
                for (int h = editorLeft + area[1]; h < editorLeft + 666 && *ox < 0; ++h)
                    if (IsRed(testsupport::PixelAt(shot.surface, h, v))) {
                        *ox = h - 20;
                        *oy = v - 20;
                    }
            return *ox >= 0;
        };
        int originX = -1, originY = -1;
        ASSERT_TRUE(programrun::WaitFor([&] { return findOrigin(&originX, &originY); }, 60))
            << "the red rectangle is not drawn: " << program.Errors();
        if (undo) {
            // The wheel scrolls the content down and back: the pixels that moved and the
            // strip drawn again give the same page.
            int scrolledX = -1, scrolledY = -1;
            ASSERT_TRUE(run(at(originX + 300, originY + 120) + " click 5"));
            EXPECT_TRUE(programrun::WaitFor([&] { return findOrigin(&scrolledX, &scrolledY) && scrolledY < originY; }, 60))
                << "the wheel did not scroll the page";
            EXPECT_EQ(scrolledX, originX);
            ASSERT_TRUE(run(at(originX + 300, originY + 120) + " click 4"));
            EXPECT_TRUE(programrun::WaitFor([&] { return findOrigin(&scrolledX, &scrolledY) && scrolledY == originY; }, 60))
                << "the wheel did not scroll back";
            xshots::Shot shot(window, x.Png());
            for (auto [h, v, red] : { std::tuple { 30, 30, true }, std::tuple { 90, 25, true }, std::tuple { 130, 75, false } })
                EXPECT_TRUE(red ? IsRed(testsupport::PixelAt(shot.surface, originX + h, originY + v))
                                : IsBlue(testsupport::PixelAt(shot.surface, originX + h, originY + v)))
                    << h << "," << v;
        }
        auto overlap = [&] {
            xshots::Shot shot(window, x.Png());
            return testsupport::PixelAt(shot.surface, originX + kOverlapH, originY + kOverlapV);
        };
        EXPECT_TRUE(IsBlue(overlap())) << "blue lies in front at first";
        // Select the red rectangle where nothing covers it, then Object > Bring to Front.
        ASSERT_TRUE(run(at(originX + 30, originY + 30) + " click 1"));
        const std::vector<std::pair<int, int>> bar = xshots::MenuTitles(window, x.Png());
        ASSERT_EQ(bar.size(), 10u);
        ASSERT_TRUE(run(at((bar[7].first + bar[7].second) / 2, 10) + " click 1"));
        const int rowY = kTbMenuBarHeight + (front[1] + front[2]) / 2;
        ASSERT_TRUE(run(at(bar[7].first + front[0] + 30, rowY) + " sleep 0.3 click 1"));
        EXPECT_TRUE(programrun::WaitFor([&] { return IsRed(overlap()); }, 60))
            << "the red rectangle did not come to the front: " << program.Errors();
        if (!undo) {
            // A double click on the text edits it in place: typed over, then a press on
            // empty ground gives the text back to the object.
            ASSERT_TRUE(run(at(originX + 40, originY + 110) + " click --repeat 2 --delay 60 1"));
            ASSERT_TRUE(run("type --window " + window + " --delay 100 New"));
            ASSERT_TRUE(run(at(originX + 400, originY + 250) + " sleep 0.3 click 1"));
        }
        // Select the field and delete it; the second run undoes the deletion.
        ASSERT_TRUE(run(at(originX + 100, originY + 170) + " click 1"));
        ASSERT_TRUE(run("key --window " + window + " --delay 150 BackSpace"));
        if (undo) {
            ASSERT_TRUE(run("key --window " + window + " --delay 150 ctrl+z"));
            // Form > Layer Palette: layer 1 hidden and OK; the page's objects (all on
            // layer 1) are no longer drawn.
            const std::vector<int32_t> palette = made.Ints("palette");
            ASSERT_EQ(palette.size(), 3u);
            ASSERT_TRUE(run(at((bar[6].first + bar[6].second) / 2, 10) + " click 1"));
            ASSERT_TRUE(run(at(bar[6].first + palette[0] + 30, kTbMenuBarHeight + (palette[1] + palette[2]) / 2)
                            + " sleep 0.3 click 1"));
            // The palette's title band: another band than the editor's.
            int paletteTop = -1, paletteLeft = -1;
            ASSERT_TRUE(programrun::WaitFor([&] {
                xshots::Shot shot(window, x.Png());
                paletteTop = paletteLeft = -1;
                for (int y = kTbMenuBarHeight + 2; y < shot.Height() / 2 && paletteTop < 0; ++y)
                    if (y != editorTop && (shot.At(shot.Width() / 2, y) & 0xFFFFFF) == methodeditorx::kTitleBand
                        && (shot.At(shot.Width() / 2, y - 1) & 0xFFFFFF) != methodeditorx::kTitleBand)
                        paletteTop = y;
                for (int x0 = 0; paletteTop >= 0 && x0 < shot.Width() && paletteLeft < 0; ++x0)
                    if ((shot.At(x0, paletteTop + 2) & 0xFFFFFF) == methodeditorx::kTitleBand)
                        paletteLeft = x0;
                return paletteTop >= 0 && paletteLeft > 0;
            }, 60)) << "the layer palette did not open: " << program.Errors();
            // Layer 2 made current (the current layer always shows), then layer 1's Show
            // box cleared: rows begin 30 below the content's top, 22 apart; the boxes
            // lie 156 and the radio buttons 296 right.
            ASSERT_TRUE(run(at(paletteLeft + 306, paletteTop + 20 + 61) + " click 1"));
            ASSERT_TRUE(run(at(paletteLeft + 166, paletteTop + 20 + 39) + " sleep 0.2 click 1"));
            ASSERT_TRUE(run("key --window " + window + " --delay 200 Return"));
            EXPECT_TRUE(programrun::WaitFor([&] {
                xshots::Shot shot(window, x.Png());
                return !IsRed(testsupport::PixelAt(shot.surface, originX + 30, originY + 30));
            }, 60)) << "the hidden layer's objects are still drawn: " << program.Errors();
        }
        ASSERT_TRUE(run("key --window " + window + " --delay 150 ctrl+s"));
        [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 150 ctrl+q");
        EXPECT_EQ(program.Finish(120), 0) << program.Errors();

        // A new process: the stored form, the method, and New Record's screens.
        testsupport::ChildOutcome read = RunInNewProcess(
            [id] {
                {
                    LayoutEditor e(id, id, -1);
                    e.SetTable(1);
                    e.LoadForm();
                    std::string names;
                    int32_t method = -1;
                    for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
                        names += std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]);
                        if (o->IsField())
                            method = o->GetMethodNumber();
                        if (auto* t = dynamic_cast<TextObject*>(o))
                            testsupport::ChildReport("text", t->Text());
                    }
                    testsupport::ChildReport("names", names);
                    testsupport::ChildReport("layer1", e.fProperties.layerVisible[0]);
                    testsupport::ChildReport("method", int64_t(method));
                }
                testsupport::ChildReport("methodCode", PseudoGet1Resource(kCode, kMethod) != nullptr);
                testsupport::ChildReport("methodComment", PseudoGet1Resource(kComment, kMethod) != nullptr);
                settled::sPhases = {
                    [] {
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_n);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_n);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                    },
                    [] {
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                    },
                    [] {
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                    },
                };
                testsupport::PresentedScreens screens;
                settled::Begin(screens);
                RunMenuCommand(kDesignUserModeCommand);
                settled::End();
                // The entry form's red rectangle: its top-left corner, then the overlap.
                bool redInFront = false, seen = false;
                for (size_t i = 0; i < screens.Count() && !seen; ++i) {
                    cairo_surface_t* screen = screens.Shown(i);
                    if (!screen)
                        continue;
                    const int w = cairo_image_surface_get_width(screen), h = cairo_image_surface_get_height(screen);
                    for (int v = 80; v < h && !seen; ++v)
                        for (int u = 0; u < w && !seen; ++u)
                            if (IsRed(testsupport::PixelAt(screen, u, v))) {
                                seen = true;
                                redInFront = IsRed(testsupport::PixelAt(screen, u - 20 + kOverlapH, v - 20 + kOverlapV));
                            }
                }
                testsupport::ChildReport("seen", seen);
                testsupport::ChildReport("redInFront", redInFront);
            },
            ProgramLayers());
        EXPECT_EQ(read.Text("names"), undo ? "BFTR" : "BTR") << "the red rectangle last (in front)";
        EXPECT_EQ(read.Text("text"), undo ? "Old" : "New") << "the text edited in place";
        EXPECT_EQ(read.Bool("layer1"), !undo) << "the layer hidden in the palette is stored so";
        EXPECT_EQ(read.Bool("methodCode"), undo) << "the method's code goes only with the saved deletion";
        EXPECT_EQ(read.Bool("methodComment"), undo);
        if (undo) {
            EXPECT_EQ(read.Int("method"), kMethod);
        }
        EXPECT_TRUE(read.Bool("seen")) << "New Record showed no red rectangle";
        EXPECT_TRUE(read.Bool("redInFront")) << "New Record draws the red rectangle over the blue one";
    }
}

} // namespace
