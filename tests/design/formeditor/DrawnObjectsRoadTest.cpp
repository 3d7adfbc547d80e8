// A form holding a rectangle, an oval, a line, a static text, a picture and a field, as
// a person meets it: in the built 7q on an X server, Design > Forms opens it in the
// form editor and the saved screen shows each object drawn inside the bounds it was
// given; stored as its table's input form, a new process's user environment shows the
// same objects through New Record.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"

#include "tests/app/XProgram.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "app/ApplicationWindowLoop.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using methodeditorx::FindBand;

// The classic red, blue, green and magenta: the form runtime keeps them as colour
// codes, the editor as the same values.
constexpr int32_t kRed = 0xDD0806, kBlue = 0x0000D4, kGreen = 0x008011;

// What an object's pixels look like.
enum class Look { Red, Blue, Green, Magenta, Ink };

// argb: 0xAARRGGBB.
bool Looks(uint32_t argb, Look look)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (look) {
    case Look::Red: return r > 160 && g < 90 && b < 90;
    case Look::Blue: return r < 90 && g < 90 && b > 150;
    case Look::Green: return r < 90 && g > 90 && b < 90;
    case Look::Magenta: return r > 160 && g < 90 && b > 100;
    case Look::Ink: return r + g + b < 3 * 110;
    }
    return false;
}

struct Placed {
    const char* what;
    TbRect bounds;
    Look look;
};

// Bounds in the form's coordinates.
const std::vector<Placed> kPlaced = {
    { "rectangle", { 20, 20, 60, 100 }, Look::Red },
    { "oval", { 20, 120, 60, 200 }, Look::Blue },
    { "line", { 78, 20, 82, 180 }, Look::Green },
    { "text", { 95, 20, 120, 150 }, Look::Ink },
    { "picture", { 130, 20, 150, 60 }, Look::Magenta },
};

Handle MagentaPicture()
{
    VOffscreenPainter p(20, 10, 32);
    p.SetFillRGB(0xF2, 0x08, 0x84);
    p.PaintRect(0, 0, 20, 10);
    VPictData* data = p.MakePict();
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

// Page 1 of the editor's form becomes the objects of kPlaced and a field of table 1.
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
    std::vector<LayoutObject*> objects;
    auto* rect = new RectObject(&e);
    rect->fDrawing.filled = 1;
    std::memset(rect->fDrawing.fillPattern, 0xFF, 8);
    rect->fForeColor = kRed;
    objects.push_back(rect);
    auto* oval = new OvalObject(&e);
    oval->fDrawing.filled = 1;
    std::memset(oval->fDrawing.fillPattern, 0xFF, 8);
    oval->fForeColor = kBlue;
    objects.push_back(oval);
    auto* line = new LineObject(&e);
    line->SetPenSize(3, 3);
    line->fForeColor = kGreen;
    objects.push_back(line);
    auto* text = new TextObject(&e);
    text->InitDefaults();
    text->fSize = 14;
    text->fStyle = 1;
    text->SetText("MMMMMM", 6);
    objects.push_back(text);
    auto* picture = new ImageObject(&e);
    picture->SetPicture(MagentaPicture());
    objects.push_back(picture);
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i]->fBounds = kPlaced[i].bounds;
    // The line runs along the middle of its band, three pixels thick.
    objects[2]->fBounds = TbRect { 79, 20, 79, 180 };
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    field->fBounds = TbRect { 160, 20, 180, 200 };
    objects.push_back(field);
    LayoutObject* last = nullptr;
    int n = 0;
    for (LayoutObject* o : objects) {
        const std::string named = "d" + std::to_string(++n);
        uint8_t pascal[32] = { uint8_t(named.size()) };
        std::memcpy(pascal + 1, named.data(), named.size());
        o->SetName(pascal);
        if (last) {
            last->SetNext(o);
            o->SetPrevious(last);
        } else {
            e.fPages.pages[1].first = o;
        }
        e.fPages.pages[1].second = last = o;
    }
}

// Which of the placed objects show no pixel of their look inside their bounds (seen
// through `at`, a form point to a screen pixel); empty when all do.
std::string Missing(const std::function<uint32_t(int, int)>& at)
{
    std::string missing;
    for (const Placed& p : kPlaced) {
        int hits = 0;
        for (int v = p.bounds.top; v < p.bounds.bottom; ++v)
            for (int h = p.bounds.left; h < p.bounds.right; ++h)
                hits += Looks(at(h, v), p.look) ? 1 : 0;
        if (hits == 0)
            missing += std::string(" ") + p.what;
    }
    return missing;
}

// What the objects draw outside their bounds: pixels of their looks just past the
// rectangle's and the oval's right edges and below the picture.
std::string Spilled(const std::function<uint32_t(int, int)>& at)
{
    std::string spilled;
    for (int v = 22; v < 58; ++v)
        if (Looks(at(102, v), Look::Red) || Looks(at(202, v), Look::Blue))
            spilled += " right of a shape at " + std::to_string(v);
    for (int h = 22; h < 58; ++h)
        if (Looks(at(h, 152), Look::Magenta))
            spilled += " below the picture at " + std::to_string(h);
    return spilled;
}

// The form's origin on a screen: where the rectangle's top-left corner lies (the first
// red pixel from the top within the region), less its (20, 20).
bool FindOrigin(cairo_surface_t* screen, int left, int top, int right, int bottom, int* x, int* y)
{
    for (int v = top; v < bottom; ++v)
        for (int h = left; h < right; ++h)
            if (Looks(testsupport::PixelAt(screen, h, v), Look::Red)) {
                *x = h - 20;
                *y = v - 20;
                return true;
            }
    return false;
}

class DrawnObjectsRoadTest : public DatabaseRunFixture {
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

TEST_F(DrawnObjectsRoadTest, TheEditorAndNewRecordShowEachObjectInsideItsBounds)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    // The demo made; the first form of its first table (the one the chooser opens
    // first) takes the objects and is saved; it is also the table's input form.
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
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            testsupport::ChildReport("loaded", e.LoadForm());
            PlaceObjects(e);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("loaded"));
    ASSERT_TRUE(made.Bool("saved"));
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u);
    newDatabase = false;

    // A new process reads the saved form back: its objects and their bounds.
    const int16_t id = int16_t(made.Int("id"));
    testsupport::ChildOutcome reread = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            if (!e.LoadForm())
                return;
            std::vector<int32_t> kinds;
            for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext())
                kinds.insert(kinds.end(), { o->GetClassKind(), o->fBounds.top, o->fBounds.left });
            testsupport::ChildReport("kinds", kinds);
        },
        ProgramLayers());
    EXPECT_EQ(reread.Ints("kinds"), (std::vector<int32_t> { 1, 20, 20, 3, 20, 120, 4, 79, 20, 7, 95, 20, 5, 130, 20, 12, 160, 20 }));

    // The editor through Design > Forms, as the form editor's road test goes.
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    ASSERT_GE(x.Titles().size(), 8u);
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    // The objects are drawn right of the palette at their stored bounds: the form's
    // origin is where the rectangle's top-left corner lies less its (20, 20); every
    // other object is then looked for at its own bounds from there.
    std::string missing, spilled;
    int originX = -1, originY = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, x.Png());
        originX = originY = -1;
        if (!FindOrigin(shot.surface, editorLeft + area[1], editorTop + 20, editorLeft + 666, editorTop + 366, &originX,
                &originY)) {
            missing = " rectangle";
            return false;
        }
        auto pixel = [&](int h, int v) { return testsupport::PixelAt(shot.surface, originX + h, originY + v); };
        missing = Missing(pixel);
        spilled = Spilled(pixel);
        return missing.empty();
    }, 60)) << "not drawn inside their bounds in the editor:" << missing;
    EXPECT_GE(originX, editorLeft + area[1]) << "the form starts right of the palette";
    EXPECT_LE(originX, editorLeft + area[1] + 21);
    EXPECT_GE(originY, editorTop + area[0]);
    EXPECT_LE(originY, editorTop + 20 + area[0] + 21);
    EXPECT_EQ(spilled, "") << "drawn outside their bounds in the editor";
    {
        // The field's label: ink inside its area.
        xshots::Shot shot(window, x.Png());
        int ink = 0;
        for (int v = 162; v < 178; ++v)
            for (int h = 22; h < 198; ++h)
                ink += Looks(testsupport::PixelAt(shot.surface, originX + h, originY + v), Look::Ink) ? 1 : 0;
        EXPECT_GT(ink, 0) << "the field's label";
    }
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    // A new process: the user environment's New Record shows the same objects in the
    // table's input form.
    testsupport::ChildOutcome entered = RunInNewProcess(
        [] {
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
            testsupport::ChildReport("steps", int64_t(settled::sNext));
            std::string missing = "no screen";
            std::string spilled;
            // The entry window sits below the tool bar; its form right of the record
            // controls.
            int64_t originX = -1, originY = -1;
            for (size_t i = 0; i < screens.Count() && !missing.empty(); ++i) {
                cairo_surface_t* screen = screens.Shown(i);
                int ox = 0, oy = 0;
                if (!screen || !FindOrigin(screen, 0, 80, cairo_image_surface_get_width(screen),
                        cairo_image_surface_get_height(screen), &ox, &oy))
                    continue;
                auto pixel = [&](int h, int v) { return testsupport::PixelAt(screen, ox + h, oy + v); };
                missing = Missing(pixel);
                if (missing.empty()) {
                    spilled = Spilled(pixel);
                    originX = ox;
                    originY = oy;
                }
            }
            testsupport::ChildReport("origin", std::vector<int32_t> { int32_t(originX), int32_t(originY) });
            testsupport::ChildReport("missing", missing);
            testsupport::ChildReport("spilled", spilled);
        },
        ProgramLayers());
    EXPECT_EQ(entered.Int("steps"), 3);
    EXPECT_EQ(entered.Text("missing"), "") << "not drawn inside their bounds in New Record's form";
    EXPECT_EQ(entered.Text("spilled"), "");
    const std::vector<int32_t> origin = entered.Ints("origin");
    ASSERT_EQ(origin.size(), 2u);
    EXPECT_GE(origin[0], 0);
    EXPECT_GE(origin[1], 80) << "the form lies below the tool bar";
}

} // namespace
