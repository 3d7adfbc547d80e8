// Variables' controls as a person meets them in the form editor: the demo's first form
// is given a check box, a default button, a pop-up list, a plug-in area and an
// enterable variable with a method, and saved; a new process reads them back; in the
// built 7q on an X server Design > Forms opens the form and the saved screen shows
// each control drawn by the program's look inside its bounds and the method's badge at the variable's
// corner.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/VarObject.h"

#include "tests/app/XProgram.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/ScreenSupport.h"

#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"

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

constexpr int32_t kRed = 0xDD0806;

int R(uint32_t argb) { return (argb >> 16) & 0xFF; }
int G(uint32_t argb) { return (argb >> 8) & 0xFF; }
int B(uint32_t argb) { return argb & 0xFF; }
bool Red(uint32_t p) { return R(p) > 160 && G(p) < 90 && B(p) < 90; }
bool Black(uint32_t p) { return R(p) + G(p) + B(p) < 60; }
bool White(uint32_t p) { return R(p) > 240 && G(p) > 240 && B(p) > 240; }
bool Near(uint32_t p, int r, int g, int b)
{
    return std::abs(R(p) - r) < 24 && std::abs(G(p) - g) < 24 && std::abs(B(p) - b) < 24;
}

struct Control {
    const char* name;
    int32_t subKind;
    TbRect bounds;
};

// Bounds in the form's coordinates; the red rectangle marks the form's origin.
const TbRect kAnchor { 20, 20, 40, 60 };
const std::vector<Control> kControls = {
    { "c1", 4, { 60, 20, 80, 160 } },    // check box
    { "c2", 28, { 90, 20, 116, 140 } },  // default button
    { "c3", 5, { 130, 20, 150, 180 } },  // pop-up list
    { "c4", 10, { 60, 200, 110, 280 } }, // plug-in area
    { "c5", 0, { 130, 200, 150, 300 } }, // enterable variable with a method
};

void PlaceControls(LayoutEditor& e)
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
    auto* anchor = new RectObject(&e);
    anchor->fDrawing.filled = 1;
    std::memset(anchor->fDrawing.fillPattern, 0xFF, 8);
    anchor->fForeColor = kRed;
    anchor->fBounds = kAnchor;
    objects.push_back(anchor);
    for (const Control& c : kControls) {
        auto* v = new VarObject(&e);
        v->SetDataType(c.subKind, true);
        v->InitDefaults();
        v->fBounds = c.bounds;
        if (c.subKind == 0)
            v->SetMethodNumber(20001);
        objects.push_back(v);
    }
    LayoutObject* last = nullptr;
    int n = 0;
    for (LayoutObject* o : objects) {
        const std::string named = n == 0 ? std::string("anchor") : std::string(kControls[size_t(n - 1)].name);
        ++n;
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

// What of the controls' marks the screen lacks (through `at`, a form point to a
// pixel); empty when all show.
std::string Missing(const std::function<uint32_t(int, int)>& at)
{
    std::string missing;
    auto count = [&](int l, int t, int r, int b, const std::function<bool(uint32_t)>& is) {
        int n = 0;
        for (int v = t; v < b; ++v)
            for (int h = l; h < r; ++h)
                n += is(at(h, v)) ? 1 : 0;
        return n;
    };
    auto ink = [&](int l, int t, int r, int b) { return count(l, t, r, b, Black); };
    auto dark = [](uint32_t p) { return R(p) + G(p) + B(p) < 400; };
    // The check box, drawn by the program's look: its box at the left, edged dark and
    // white inside.
    const TbRect& box = kControls[0].bounds;
    if (count(box.left, box.top, box.left + 16, box.bottom, dark) < 8 ||
        count(box.left, box.top, box.left + 16, box.bottom, White) < 10)
        missing += " check box";
    // Its title ("Check Box", the new check box's) and the button's ("Button") in ink.
    if (ink(box.left + 16, box.top, box.right, box.bottom) < 10)
        missing += " check box title";
    // The default button: the editor's black ring at the bounds' top edge, the look's
    // button inside it.
    const TbRect& button = kControls[1].bounds;
    const int mid = (button.left + button.right) / 2;
    if (!Black(at(mid, button.top)) || !Black(at(mid, button.top + 1)) ||
        count(button.left + 3, button.top + 3, button.right - 3, button.top + 5, dark) +
                count(button.left + 3, button.bottom - 5, button.right - 3, button.bottom - 3, dark) < 20)
        missing += " default button";
    if (ink(button.left + 8, button.top + 6, button.right - 8, button.bottom - 6) < 10)
        missing += " button title";
    // The pop-up: the look's arrow at the right.
    const TbRect& popup = kControls[2].bounds;
    if (count(popup.right - 18, popup.top + 3, popup.right - 2, popup.bottom - 3, Black) < 3)
        missing += " pop-up";
    // The plug-in area: its picture's blue plug.
    const TbRect& area = kControls[3].bounds;
    int plug = 0;
    for (int v = area.top; v < area.bottom; ++v)
        for (int h = area.left; h < area.right; ++h)
            plug += Near(at(h, v), 0x44, 0x44, 0x88) ? 1 : 0;
    if (plug < 20)
        missing += " plug-in area";
    // The method's badge at the variable's top left.
    const TbRect& variable = kControls[4].bounds;
    if (!Near(at(variable.left + 3, variable.top + 2), 0x22, 0x44, 0xCC))
        missing += " method badge";
    return missing;
}

bool FindOrigin(cairo_surface_t* screen, int left, int top, int right, int bottom, int* x, int* y)
{
    for (int v = top; v < bottom; ++v)
        for (int h = left; h < right; ++h)
            if (Red(testsupport::PixelAt(screen, h, v))) {
                *x = h - kAnchor.left;
                *y = v - kAnchor.top;
                return true;
            }
    return false;
}

class DrawnControlsRoadTest : public DatabaseRunFixture {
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

TEST_F(DrawnControlsRoadTest, TheEditorShowsEachControlsMarksAndTheMethodsBadge)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const DatabaseContext& c = TheDatabaseContext();
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            int16_t id;
            std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            testsupport::ChildReport("id", int64_t(id));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            testsupport::ChildReport("loaded", e.LoadForm());
            PlaceControls(e);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("loaded"));
    ASSERT_TRUE(made.Bool("saved"));
    newDatabase = false;

    // A new process reads the controls back: sub-kinds, bounds and the method number.
    const int16_t id = int16_t(made.Int("id"));
    testsupport::ChildOutcome reread = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            if (!e.LoadForm())
                return;
            // In the order of the controls' names (the page keeps its reading order).
            std::vector<int32_t> read;
            for (const Control& c : kControls)
                for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
                    uint8_t name[32] = { 0 };
                    o->GetName(name);
                    auto* v = dynamic_cast<VarObject*>(o);
                    if (v && std::string(reinterpret_cast<char*>(name + 1), name[0]) == c.name)
                        read.insert(read.end(), { v->fSubKind, v->fBounds.top, v->fBounds.left, v->GetMethodNumber() });
                }
            testsupport::ChildReport("read", read);
        },
        ProgramLayers());
    EXPECT_EQ(reread.Ints("read"),
        (std::vector<int32_t> { 4, 60, 20, 0, 28, 90, 20, 0, 5, 130, 20, 0, 10, 60, 200, 0, 0, 130, 200, 20001 }));

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    std::string missing = " anchor";
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, x.Png());
        int ox = -1, oy = -1;
        if (!FindOrigin(shot.surface, editorLeft, editorTop + 20, editorLeft + 700, editorTop + 400, &ox, &oy)) {
            missing = " anchor";
            return false;
        }
        missing = Missing([&](int h, int v) { return testsupport::PixelAt(shot.surface, ox + h, oy + v); });
        return missing.empty();
    }, 60)) << "not shown in the editor:" << missing;
    [[maybe_unused]] const bool sent = std::system(("xdotool key --window " + window + " ctrl+q").c_str()) == 0;
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();
}

} // namespace
