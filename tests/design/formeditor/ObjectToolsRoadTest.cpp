// Drawing, moving and resizing objects as a person does it in the built 7q on an X
// server: Design > Forms opens the demo's first form, the palette's Shape button and
// a drag draw a rectangle, a field is made larger by its bottom-right knob and then
// dragged 20 pixels down, Control-S saves and the program quits. A new process reads
// the stored form: the rectangle is there and the field stands at the bounds the
// editor left (the anchors may pull a drag by up to 4 pixels); another one's user
// environment shows both there through New Record. A second run drags the
// field, takes the drag back with Control-Z and saves: every object is where it was.
#include "design/formeditor/FormEditorWindow.h"

#include "tests/app/XProgram.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "app/services/SettingsServices.h"
#include "design/formobjects/FieldObject.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

constexpr uint32_t kAreaWhite = 0xFFFFFF;

class ObjectToolsRoadTest : public DatabaseRunFixture {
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

// One object of the first page of the demo's first form, as a process of the program
// reads the stored form.
struct Stored {
    int32_t kind = 0;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::string name;
};

void ReportFirstPage()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return;
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    LayoutEditor e(id, 0, -1);
    e.SetTable(1);
    e.LoadForm();
    std::vector<int32_t> values;
    std::string names;
    for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
        values.insert(values.end(), { int32_t(o->GetKind()), o->fBounds.top, o->fBounds.left, o->fBounds.bottom,
                                      o->fBounds.right });
        uint8_t name[32];
        o->GetName(name);
        names += std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "|";
    }
    testsupport::ChildReport("objects", values);
    testsupport::ChildReport("names", names);
}

std::vector<Stored> StoredObjects(const testsupport::ChildOutcome& outcome)
{
    const std::vector<int32_t> v = outcome.Ints("objects");
    const std::string names = outcome.Text("names");
    std::vector<Stored> out;
    size_t from = 0;
    for (size_t i = 0; i + 4 < v.size(); i += 5) {
        Stored s { v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], {} };
        const size_t bar = names.find('|', from);
        if (bar != std::string::npos) {
            s.name = names.substr(from, bar - from);
            from = bar + 1;
        }
        out.push_back(s);
    }
    return out;
}

// argb: 0xAARRGGBB; dark enough to be a frame or text.
bool IsInk(uint32_t argb) { return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF) < 3 * 110; }

// How much of a rectangle's frame is ink (of every other pixel along its edges, a
// pixel either side), 0 to 1.
double FrameInk(cairo_surface_t* screen, int ox, int oy, int top, int left, int bottom, int right)
{
    const int w = cairo_image_surface_get_width(screen), h = cairo_image_surface_get_height(screen);
    auto inkNear = [&](int x, int y) {
        for (int d = -1; d <= 1; ++d)
            for (const auto& [dx, dy] : { std::pair { d, 0 }, std::pair { 0, d } })
                if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h
                    && IsInk(testsupport::PixelAt(screen, x + dx, y + dy)))
                    return true;
        return false;
    };
    int seen = 0, ink = 0;
    for (int x = left + 2; x < right - 2; x += 2)
        for (const int y : { top, bottom - 1 }) {
            ++seen;
            ink += inkNear(ox + x, oy + y) ? 1 : 0;
        }
    for (int y = top + 2; y < bottom - 2; y += 2)
        for (const int x : { left, right - 1 }) {
            ++seen;
            ink += inkNear(ox + x, oy + y) ? 1 : 0;
        }
    return seen ? double(ink) / seen : 0;
}

bool Near(const Stored& o, int top, int left, int bottom, int right, int margin)
{
    return o.top <= bottom + margin && top - margin <= o.bottom && o.left <= right + margin && left - margin <= o.right;
}

// The editor's window on the X server with the demo's first form open.
struct Editor {
    xprogram::XProgram& x;
    std::string window;
    int originX = 0, originY = 0, contentTop = 0, contentLeft = 0;
    bool Run(const std::string& command) const { return std::system(("xdotool " + command).c_str()) == 0; }
    std::string At(int h, int v) const
    {
        return "mousemove --window " + window + " " + std::to_string(h) + " " + std::to_string(v);
    }
    // The pixels of a form rectangle (every other one), widened by 30.
    std::vector<uint32_t> Region(int top, int left, int bottom, int right) const
    {
        const xshots::Shot shot(window, x.Png());
        std::vector<uint32_t> out;
        for (int v = std::min(top, bottom) - 30; v <= std::max(top, bottom) + 30; v += 2)
            for (int h = std::min(left, right) - 30; h <= std::max(left, right) + 30; h += 2)
                out.push_back(shot.At(originX + h, originY + v) & 0xFFFFFF);
        return out;
    }
    // The pixels of a window rectangle (every other one).
    std::vector<uint32_t> WindowRegion(int top, int left, int bottom, int right) const
    {
        const xshots::Shot shot(window, x.Png());
        std::vector<uint32_t> out;
        for (int v = top; v <= bottom; v += 2)
            for (int h = left; h <= right; h += 2)
                out.push_back(shot.At(h, v) & 0xFFFFFF);
        return out;
    }
    // A click at a window point, and a wait until the window rectangle given changed:
    // the program took the click before the next step presses again.
    void ClickAndSettle(int h, int v, int top, int left, int bottom, int right, const char* what) const
    {
        const std::vector<uint32_t> before = WindowRegion(top, left, bottom, right);
        EXPECT_TRUE(Run(At(h, v) + " click 1"));
        EXPECT_TRUE(programrun::WaitFor([&] { return WindowRegion(top, left, bottom, right) != before; }, 60))
            << what << " is not shown";
    }
    // Pressed at one form point, moved in two steps to another and, once the area
    // there changed (the program follows the mouse), released.
    void Drag(int v0, int h0, int v1, int h1) const
    {
        const std::vector<uint32_t> before = Region(v0, h0, v1, h1);
        EXPECT_TRUE(Run(At(originX + h0, originY + v0) + " mousedown 1"));
        EXPECT_TRUE(Run(At(originX + (h0 + h1) / 2, originY + (v0 + v1) / 2)));
        EXPECT_TRUE(Run(At(originX + h1, originY + v1)));
        EXPECT_TRUE(programrun::WaitFor([&] { return Region(v0, h0, v1, h1) != before; }, 60))
            << "the drag to " << v1 << "," << h1 << " is not followed";
        EXPECT_TRUE(Run(At(originX + h1, originY + v1) + " mouseup 1"));
    }
};

TEST_F(ObjectToolsRoadTest, ARectangleDrawnAFieldMovedAndResizedAreInTheSavedFormAndAnUndoneMoveIsNot)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ProgramForm editorForm;
            if (ReadProgramForm(kFormEditorForm, &editorForm)) {
                if (const ProgramFormObject* area = editorForm.Find(kEditorAreaName))
                    testsupport::ChildReport("area", std::vector<int32_t> { area->rect.top, area->rect.left });
                if (const ProgramFormObject* shape = editorForm.Find("P9"))
                    testsupport::ChildReport("shape", std::vector<int32_t> { shape->rect.top, shape->rect.left,
                                                                             shape->rect.bottom, shape->rect.right });
            }
            // The Database Properties' magnetism is the editor's 'FOpt' 1000.
            FormEditorOptions options = gSettingsServices.GetFormEditorOptions();
            options.magneticAnchors = false;
            gSettingsServices.SetFormEditorOptions(options);
            testsupport::ChildReport("off", int64_t(FormEditorSetting(1000, 1)));
            options.magneticAnchors = true;
            gSettingsServices.SetFormEditorOptions(options);
            testsupport::ChildReport("on", int64_t(FormEditorSetting(1000, 0)));
            // A new field of the first table shows its first field a form can show.
            LayoutEditor e;
            e.SetTable(1);
            e.fPages.lastPage = 0;
            e.fPages.pages.assign(1, { nullptr, nullptr });
            if (auto* f = dynamic_cast<FieldObject*>(e.CreateObject(40, { 0, 0 }, false, false))) {
                std::vector<int32_t> types;
                const TableEntry* table = TableEntryOf(1);
                for (int16_t n = 1; table && n <= f->fFieldNumber; ++n)
                    types.push_back(FieldArrayType(table->fieldArray, n));
                testsupport::ChildReport("bound", std::vector<int32_t> { f->fTableNumber, f->fFieldNumber });
                testsupport::ChildReport("types", types);
                delete f;
            }
            ReportFirstPage();
        },
        ProgramLayers());
    const std::vector<int32_t> bound = made.Ints("bound"), types = made.Ints("types");
    ASSERT_EQ(bound.size(), 2u) << "no field object made";
    EXPECT_EQ(bound[0], 1) << "the editor's table";
    ASSERT_EQ(types.size(), size_t(bound[1]));
    for (size_t i = 0; i < types.size(); ++i) {
        const bool showable = types[i] != 3 && types[i] != 7 && types[i] != 30;
        EXPECT_EQ(showable, i + 1 == types.size()) << "field " << i + 1 << " of type " << types[i];
    }
    EXPECT_EQ(made.Int("off"), 0) << "the options' magnetism is not 'FOpt' 1000";
    EXPECT_EQ(made.Int("on"), 1);
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u) << "the editor's shipped form has no area";
    const std::vector<int32_t> shape = made.Ints("shape");
    ASSERT_EQ(shape.size(), 4u) << "the editor's shipped palette has no Shape button (P9)";
    const std::vector<Stored> before = StoredObjects(made);
    ASSERT_FALSE(before.empty());
    newDatabase = false;

    // The field to move and resize: well inside the window, and no other object near
    // the point 4 below its top, where it is pressed, before and after the move (its
    // knob goes before the objects under it).
    constexpr int kDv = 20, kGrowH = 16, kGrowV = 12;
    int chosen = -1;
    for (size_t i = 0; i < before.size() && chosen < 0; ++i) {
        const Stored& f = before[i];
        if (f.kind != kLayoutKindField || f.name.empty() || f.bottom - f.top < 12 || f.right - f.left < 24
            || f.top < 10 || f.left < 10 || f.right + kGrowH > 666 - 160 || f.bottom + kDv + kGrowV > 366 - 60)
            continue;
        const int pressV = f.top + 4, midH = (f.left + f.right) / 2;
        bool clear = true;
        for (size_t j = 0; j < before.size(); ++j)
            clear = clear && (j == i || (!Near(before[j], pressV, midH, pressV, midH, 2)
                                         && !Near(before[j], pressV + kDv, midH, pressV + kDv, midH, 2)));
        if (clear)
            chosen = int(i);
    }
    ASSERT_GE(chosen, 0) << "no field of the demo's first form stands clear to be moved: " << [&] {
        std::string t;
        for (const Stored& o : before)
            t += o.name + " " + std::to_string(o.kind) + " (" + std::to_string(o.top) + "," + std::to_string(o.left) + ","
                 + std::to_string(o.bottom) + "," + std::to_string(o.right) + ") ";
        return t;
    }();
    const Stored field = before[size_t(chosen)];
    // Where the rectangle goes: a free place of 60 by 30 in sight.
    int rectTop = -1, rectLeft = -1;
    for (int top = 20; top + 30 < 366 - 60 && rectTop < 0; top += 10)
        for (int left = 20; left + 60 < 666 - 160 && rectTop < 0; left += 10) {
            bool clear = !Near(field, top, left, top + 30, left + 60, 10)
                         && !Near(field, top - kDv, left, top + 30 - kDv, left + 60, 10)
                         && !(top <= field.bottom + kDv + kGrowV + 10 && field.top + kDv - 10 <= top + 30
                              && left <= field.right + kGrowH + 10 && field.left - 10 <= left + 60);
            for (const Stored& o : before)
                clear = clear && !Near(o, top, left, top + 30, left + 60, 10);
            if (clear) {
                rectTop = top;
                rectLeft = left;
            }
        }
    ASSERT_GE(rectTop, 0) << "no free place on the demo's form for a rectangle";

    auto runEditor = [&](xprogram::XProgram& x, const Stored& target, int dv, bool undoTheMove) {
        // The next run opens again the editor window the last one left open.
        ASSERT_TRUE(x.Start({ "--demo", structure }, undoTheMove ? 10 : 8))
            << "no window with the " << (undoTheMove ? "form editor's" : "design") << " bar came: " << x.Errors();
        programrun::Program& program = x.Process();
        int editorTop = -1, editorLeft = -1;
        if (undoTheMove) {
            ASSERT_TRUE(methodeditorx::FindBand(x, editorTop, editorLeft)) << "no title band of the editor";
        } else {
            ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
        }
        Editor ed { x, x.Window() };
        ed.contentTop = editorTop + 20;
        ed.contentLeft = editorLeft;
        ed.originX = editorLeft + area[1] + 20;
        ed.originY = editorTop + 20 + area[0] + 20;
        // The field drawn where it is stored, before anything is done: its frame lies on
        // its top edge, or just above it where the form's look frames the entry area.
        auto inkOnTop = [&](int top) {
            const xshots::Shot shot(ed.window, x.Png());
            for (int v = top - 1; v <= top; ++v)
                for (int h = target.left + 3; h < target.right - 3; ++h)
                    if ((shot.At(ed.originX + h, ed.originY + v) & 0xFFFFFF) != kAreaWhite)
                        return true;
            return false;
        };
        ASSERT_TRUE(programrun::WaitFor([&] { return inkOnTop(target.top); }, 60)) << "the field is not drawn";

        const int midV = target.top + 4, midH = (target.left + target.right) / 2;
        if (!undoTheMove) {
            // The Shape button, then a drag over the free place: a rectangle.
            const int buttonX = ed.contentLeft + (shape[1] + shape[3]) / 2, buttonY = ed.contentTop + (shape[0] + shape[2]) / 2;
            ASSERT_TRUE(ed.Run(ed.At(buttonX, buttonY) + " click 1"));
            ed.Drag(rectTop, rectLeft, rectTop + 30, rectLeft + 60);
        }
        if (!undoTheMove) {
            // The field clicked (selected) and its bottom-right knob pulled down and
            // right.
            // The knobs come with the selection: waited for around the corner.
            ed.ClickAndSettle(ed.originX + midH, ed.originY + midV, ed.originY + target.bottom - 6,
                              ed.originX + target.right - 6, ed.originY + target.bottom + 6, ed.originX + target.right + 6,
                              "the field's knobs");
            ed.Drag(target.bottom, target.right, target.bottom + kGrowV, target.right + kGrowH);
        }
        // Pressed near its top and dragged 20 down (or up).
        ed.Drag(midV, midH, midV + dv, midH);
        if (undoTheMove) {
            ASSERT_TRUE(ed.Run("key --window " + ed.window + " --delay 100 ctrl+z"));
        }
        ASSERT_TRUE(ed.Run("key --window " + ed.window + " --delay 100 ctrl+s"));
        [[maybe_unused]] const bool sent = ed.Run("key --window " + ed.window + " --delay 100 ctrl+q");
        EXPECT_EQ(program.Finish(120), 0) << program.Errors();
    };

    ASSERT_NO_FATAL_FAILURE(runEditor(x, field, kDv, false));
    testsupport::ChildOutcome next = RunInNewProcess([] { ReportFirstPage(); }, ProgramLayers());
    const std::vector<Stored> after = StoredObjects(next);
    ASSERT_EQ(after.size(), before.size() + 1) << "one object more: the rectangle";
    bool rectangle = false, moved = false;
    for (const Stored& o : after) {
        if (o.kind == kLayoutKindRect && std::abs(o.top - rectTop) <= 4 && std::abs(o.left - rectLeft) <= 4
            && std::abs(o.bottom - (rectTop + 30)) <= 4 && std::abs(o.right - (rectLeft + 60)) <= 4)
            rectangle = true;
        if (o.name == field.name) {
            moved = true;
            EXPECT_NEAR(o.top, field.top + kDv, 4) << "moved down by the drag";
            EXPECT_NEAR(o.left, field.left, 4);
            EXPECT_NEAR(o.bottom, field.bottom + kDv + kGrowV, 8) << "grown by the knob, then moved";
            EXPECT_NEAR(o.right, field.right + kGrowH, 8);
            EXPECT_GT(o.bottom - o.top, field.bottom - field.top) << "higher";
            EXPECT_GT(o.right - o.left, field.right - field.left) << "wider";
        }
    }
    EXPECT_TRUE(rectangle) << "the drawn rectangle is not in the saved form";
    EXPECT_TRUE(moved) << field.name << " is gone from the saved form";

    // A new process: the user environment's New Record shows the input form with the
    // rectangle's frame and, placed from it, the field's at the bounds the editor left.
    const Stored* drawn = nullptr;
    const Stored* placed = nullptr;
    for (const Stored& o : after) {
        if (o.kind == kLayoutKindRect && std::abs(o.top - rectTop) <= 4 && std::abs(o.left - rectLeft) <= 4)
            drawn = &o;
        if (o.name == field.name)
            placed = &o;
    }
    ASSERT_TRUE(drawn && placed);
    static std::vector<int32_t> sShapes;
    sShapes = { drawn->top, drawn->left, drawn->bottom, drawn->right, placed->top, placed->left, placed->bottom,
                placed->right };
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
            const std::vector<int32_t>& r = sShapes;
            double best = 0, fieldInk = 0;
            for (size_t i = 0; i < screens.Count(); ++i) {
                cairo_surface_t* screen = screens.Shown(i);
                if (!screen)
                    continue;
                const int w = cairo_image_surface_get_width(screen), h = cairo_image_surface_get_height(screen);
                // The form's origin: where the rectangle's whole frame is ink.
                for (int oy = 0; oy + r[2] < h; ++oy)
                    for (int ox = 0; ox + r[3] < w; ++ox) {
                        if (!IsInk(testsupport::PixelAt(screen, ox + r[1], oy + r[0])))
                            continue;
                        const double ink = FrameInk(screen, ox, oy, r[0], r[1], r[2], r[3]);
                        if (ink > best) {
                            best = ink;
                            fieldInk = FrameInk(screen, ox, oy, r[4], r[5], r[6], r[7]);
                        }
                    }
            }
            testsupport::ChildReport("rectangle", int64_t(best * 100));
            testsupport::ChildReport("field", int64_t(fieldInk * 100));
        },
        ProgramLayers());
    EXPECT_GE(entered.Int("rectangle"), 95) << "New Record's form shows no frame of the drawn rectangle";
    EXPECT_GE(entered.Int("field"), 80) << "the field is not framed at the bounds the editor left";

    // The next run: the field dragged back up and the drag undone before saving.
    const std::vector<Stored> saved = after;
    Stored movedField;
    for (const Stored& o : saved)
        if (o.name == field.name)
            movedField = o;
    xprogram::XProgram second;
    ASSERT_EQ(second.Missing(), "");
    ASSERT_NO_FATAL_FAILURE(runEditor(second, movedField, -kDv, true));
    testsupport::ChildOutcome third = RunInNewProcess([] { ReportFirstPage(); }, ProgramLayers());
    const std::vector<Stored> last = StoredObjects(third);
    ASSERT_EQ(last.size(), saved.size());
    for (size_t i = 0; i < last.size(); ++i) {
        EXPECT_EQ(last[i].top, saved[i].top) << last[i].name;
        EXPECT_EQ(last[i].left, saved[i].left) << last[i].name;
        EXPECT_EQ(last[i].bottom, saved[i].bottom) << last[i].name;
        EXPECT_EQ(last[i].right, saved[i].right) << last[i].name;
    }
}

} // namespace
